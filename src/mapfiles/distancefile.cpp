// Cells, index entries and header lines of the distance table family.
#include "mapfiles/distancefile.h"
#include "platform/plainfile.h"

#include "platform/file_lookup.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/numberread.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace qv::distfile {

namespace distancefile_detail {
namespace {
bool singles_forced = false;
} // namespace
} // namespace distancefile_detail

void force_single_cells(bool on)
{
    distancefile_detail::singles_forced = on;
}

int cell_size(std::int64_t rows, std::int64_t cols, bool& single)
{
    single = distancefile_detail::singles_forced || rows * cols + 2 >= double_limit;
    return single ? 4 : 8;
}

void family_recover(const std::string& member)
{
    // Every member of a journalled family has a marker that leads to it.
    journal_settle(member);
}

namespace distancefile_detail {
namespace {
// The member's name once a commit a kill left is finished.
const std::string& recovered(const std::string& path)
{
    family_recover(path);
    return path;
}
} // namespace
} // namespace distancefile_detail

RecordFile::RecordFile(const std::string& path, Mode mode, int record_length)
    : path_(mode == create ? path : file_lookup_nocase(distancefile_detail::recovered(path))), length_(record_length)
{
    int flags = O_RDONLY;
    if (mode == update)
        flags = O_RDWR | O_CREAT;
    // A member is made as a work file beside its target, anew; a file made
    // at a name of its own empties what stands there, which the rule of
    // every output is asked about first.
    if (mode == create && work_file_process(std::filesystem::path(path_).filename().string()) == 0)
        output_pass(file_lookup_nocase(path_));
    fd_ = mode == create ? work_file_create(path_) : open_plain_file(path_, flags, 0644);
    if (fd_ < 0)
        raise_io_error(errno, path);
}

RecordFile::~RecordFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RecordFile::close()
{
    if (fd_ < 0)
        return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        raise_io_error(errno, path_);
}

std::int64_t RecordFile::size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        raise_io_error(errno, path_);
    return st.st_size;
}

void RecordFile::read(std::int64_t first, char* data, std::int64_t count) const
{
    std::int64_t offset = (first - 1) * length_;
    std::int64_t left = count * length_;
    while (left > 0) {
        const ssize_t got = ::pread(fd_, data, static_cast<std::size_t>(left), offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raise_io_error(errno, path_);
        }
        if (got == 0)
            raise_damaged(path_, "it ends before its record " + std::to_string(offset / length_ + 1));
        data += got;
        offset += got;
        left -= got;
    }
}

void RecordFile::write(std::int64_t first, const char* data, std::int64_t count)
{
    std::int64_t offset = (first - 1) * length_;
    std::int64_t left = count * length_;
    while (left > 0) {
        const ssize_t put = ::pwrite(fd_, data, static_cast<std::size_t>(left), offset);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            raise_io_error(errno, path_);
        }
        if (put == 0)
            raise_io_error(ENOSPC, path_);
        data += put;
        offset += put;
        left -= put;
    }
    writeback_.wrote(fd_, count * length_);
}

void raise_damaged(const std::string& path, const std::string& why)
{
    raise_error(err::unreadable_table, "Distance table " + path + " is damaged: " + why);
}

void raise_entry_damaged(const std::string& path, std::int64_t record, std::int32_t entry, std::int32_t locations)
{
    raise_damaged(path, "sort index record " + std::to_string(record) + " gives location " + std::to_string(entry) +
                            ", but its lists hold the locations 1 to " + std::to_string(locations));
}

MatrixFile::MatrixFile(const std::string& path, RecordFile::Mode mode, bool single)
    : file_(path, mode, single ? 4 : 8), single_(single)
{
}

float MatrixFile::get(std::int64_t record) const
{
    float value = 0;
    get(record, &value, 1);
    return value;
}

void MatrixFile::put(std::int64_t record, float value)
{
    put(record, &value, 1);
}

void MatrixFile::get(std::int64_t first, float* values, std::int64_t count) const
{
    // Single cells are read straight into `values`; double cells pass through
    // a buffer of this call, so that threads may read parts of one matrix at
    // once and a whole table never needs a second copy of itself.
    constexpr std::int64_t chunk = 1 << 13;
    double doubles[chunk];
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(chunk, count - done);
        float* out = values + done;
        if (single_)
            file_.read(first + done, reinterpret_cast<char*>(out), n);
        else
            file_.read(first + done, reinterpret_cast<char*>(doubles), n);
        for (std::int64_t k = 0; k < n; ++k) {
            double d = 0;
            if (single_) {
                d = out[k];
            } else {
                d = doubles[k];
                out[k] = static_cast<float>(d);
            }
            // Every reader of a table comes here, so a damaged cell is refused
            // once for exports, models and statistics alike.
            if (!(std::fabs(d) < cell_limit)) {
                char value[32];
                std::snprintf(value, sizeof value, "%g", d);
                raise_damaged(file_.path(), "record " + std::to_string(first + done + k) + " holds " + value +
                                                ", which is no distance or count");
            }
            const std::int64_t record = first + done + k;
            if (distances_ && d < 0 && d != no_path_cell && record > 2) {
                // Record 2 holds the columns: the cell is named as the user
                // knows it.
                double cols = 0;
                if (single_) {
                    float c = 0;
                    file_.read(2, reinterpret_cast<char*>(&c), 1);
                    cols = c;
                } else {
                    file_.read(2, reinterpret_cast<char*>(&cols), 1);
                }
                char value[32];
                std::snprintf(value, sizeof value, "%g", d);
                std::string cell = "record " + std::to_string(record);
                if (cols >= 1 && cols < cell_limit) {
                    const auto c = static_cast<std::int64_t>(cols);
                    cell = "the cell of row " + std::to_string((record - 3) / c + 1) + " and column " +
                           std::to_string((record - 3) % c + 1);
                }
                raise_damaged(file_.path(), cell + " holds " + value + ", which is no distance");
            }
        }
        done += n;
    }
}

namespace distancefile_detail {
namespace {

// Cells stored as `Stored` read as `Cell`, through a buffer of this call
// when the two differ, so that threads may read parts of one matrix at once.
template <typename Cell, typename Stored>
void cells_as(const RecordFile& file, std::int64_t first, Cell* values, std::int64_t count)
{
    if constexpr (std::is_same_v<Cell, Stored>) {
        file.read(first, reinterpret_cast<char*>(values), count);
    } else {
        constexpr std::int64_t chunk = 1 << 13;
        Stored stored[chunk];
        for (std::int64_t done = 0; done < count;) {
            const std::int64_t n = std::min(chunk, count - done);
            file.read(first + done, reinterpret_cast<char*>(stored), n);
            for (std::int64_t k = 0; k < n; ++k)
                values[done + k] = static_cast<Cell>(stored[k]);
            done += n;
        }
    }
}

} // namespace
} // namespace distancefile_detail

void MatrixFile::get_unchecked(std::int64_t first, float* values, std::int64_t count) const
{
    single_ ? distancefile_detail::cells_as<float, float>(file_, first, values, count)
            : distancefile_detail::cells_as<float, double>(file_, first, values, count);
}

void MatrixFile::get_unchecked(std::int64_t first, double* values, std::int64_t count) const
{
    single_ ? distancefile_detail::cells_as<double, float>(file_, first, values, count)
            : distancefile_detail::cells_as<double, double>(file_, first, values, count);
}

void MatrixFile::put(std::int64_t first, const float* values, std::int64_t count)
{
    if (single_) {
        file_.write(first, reinterpret_cast<const char*>(values), count);
        return;
    }
    // Double cells go out a piece at a time from a buffer of this call, so
    // that threads may write rows of one matrix at once, and each piece is
    // still in the cache when the system copies it.
    constexpr std::int64_t piece = 1 << 13;
    double doubles[piece];
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(piece, count - done);
        for (std::int64_t k = 0; k < n; ++k)
            doubles[k] = values[done + k];
        file_.write(first + done, reinterpret_cast<const char*>(doubles), n);
        done += n;
    }
}

IndexFile::IndexFile(const std::string& path, RecordFile::Mode mode) : file_(path, mode, 4) {}

std::int32_t IndexFile::get(std::int64_t record) const
{
    std::int32_t value = 0;
    get(record, &value, 1);
    return value;
}

void IndexFile::put(std::int64_t record, std::int32_t value)
{
    put(record, &value, 1);
}

void IndexFile::get(std::int64_t first, std::int32_t* values, std::int64_t count) const
{
    file_.read(first, reinterpret_cast<char*>(values), count);
}

void IndexFile::put(std::int64_t first, const std::int32_t* values, std::int64_t count)
{
    file_.write(first, reinterpret_cast<const char*>(values), count);
}

std::vector<HeaderPair> header_read(const std::string& path)
{
    family_recover(path);
    PlainFileInput in(file_lookup_nocase(path));
    if (!in)
        raise_io_error(in.error() != 0 ? in.error() : ENOENT, path);
    std::vector<HeaderPair> pairs;
    HeaderPair pair;
    while (read_text_line(in, pair.key)) {
        if (!read_text_line(in, pair.value))
            pair.value.clear();
        pairs.push_back(pair);
    }
    if (in.bad())
        raise_io_error(EIO, path);
    return pairs;
}

namespace distancefile_detail {
namespace {

void write_pairs(std::ostream& out, const std::vector<HeaderPair>& pairs)
{
    for (const HeaderPair& pair : pairs)
        out << pair.key << "\r\n" << pair.value << "\r\n";
}

} // namespace
} // namespace distancefile_detail

void header_write(const std::string& path, const std::vector<HeaderPair>& pairs)
{
    std::ostringstream text;
    distancefile_detail::write_pairs(text, pairs);
    std::FILE* out = work_file_stream(path);
    if (out == nullptr)
        raise_io_error(errno ? errno : EACCES, path);
    const std::string bytes = text.str();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written)
        raise_io_error(ENOSPC, path);
}

void header_append(const std::string& given, const std::vector<HeaderPair>& pairs)
{
    // The header with its new lines replaces the old one whole, so a kill or
    // a full disk never leaves it ending in half a line.
    const std::string path = file_lookup_nocase(given);
    const HeldRewrite extended(path);
    std::string bytes;
    {
        PlainFileInput in(path);
        if (!in)
            raise_io_error(errno ? errno : ENOENT, path);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            raise_io_error(EIO, path);
    }
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r')
        bytes += "\r\n";
    for (const HeaderPair& pair : pairs)
        bytes += pair.key + "\r\n" + pair.value + "\r\n";
    file_replace(path, bytes);
}

std::string free_text(const std::string& value)
{
    const std::size_t start = value.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    const std::size_t comma = value.find(',', start);
    std::string text = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

std::optional<float> header_number(std::string_view value)
{
    return number_read_single(value);
}

std::string header_damage(const HeaderPair& pair, const std::string& header)
{
    std::string_view text = pair.value;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return "Distance table header " + header + " is damaged: its " + pair.key + " is no number: \"" +
           std::string(text.substr(0, 40)) + "\"";
}

float header_single(const HeaderPair& pair, const std::string& header)
{
    if (const std::optional<float> number = header_number(pair.value))
        return *number;
    raise_error(err::unreadable_table, header_damage(pair, header));
}

} // namespace qv::distfile
