// The dBASE III table engine: file layout, value codecs, cursors, writer.
//
// Layout: a 32-byte header (version, date of last update, record count,
// header length, record length), 32 bytes per field descriptor, the byte
// 0x0D, then the records, each a deletion flag (' ' or '*') followed by the
// fields as fixed-width text; after the last record the byte 0x1A.
#include "platform/dbase.h"

#include "platform/dbase_files.h"

#include "platform/numberread.h"

#include "platform/faults.h"
#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "platform/filereplace.h"
#include "platform/plainfile.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"

#include <algorithm>
#include <cctype>
#include <cassert>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <bit>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <fcntl.h>
#include <sys/mman.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::dbase {

namespace dbase_detail {
namespace {

constexpr int header_size = 32;
constexpr int descriptor_size = 32;
constexpr char header_end = 0x0D;
constexpr char file_end = 0x1A;

int write_fault_at = 0; // 0: off; otherwise the countdown to the failing write
const bool registered = register_state_reset([] { write_fault_at = 0; });

std::string file_name_of(const std::string& path)
{
    return fs::path(path).filename().string();
}

[[noreturn]] void unreadable(const std::string& path, const std::string& why)
{
    raise_error(err::unreadable_table, "File " + file_name_of(path) + " cannot be read as a dBASE table: " + why);
}

std::uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void put_le32(char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_le16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v & 0xFF);
    p[1] = static_cast<char>(v >> 8);
}

// Letter case folding of the Windows-1252 code page.
unsigned char fold(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

int compare_nocase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = fold(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}

// The first byte of `text` that is no blank (text.size() for none), eight
// bytes at a time: a numeric field is its value after the blanks that fill
// it out to its width.
std::size_t first_not_blank(std::string_view text)
{
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            if (const std::uint64_t other = word ^ 0x2020202020202020u)
                return at + static_cast<std::size_t>(std::countr_zero(other)) / 8;
        }
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    return at;
}

// Whether two cells hold the same bytes, eight at a time and inline: a
// read of a field compares each cell with the one before it, and a call
// for a few bytes costs more than the comparison.
bool same_cell(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    std::size_t at = 0;
    for (; at + 8 <= a.size(); at += 8) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        if (x != y)
            return false;
    }
    for (; at < a.size(); ++at)
        if (a[at] != b[at])
            return false;
    return true;
}

// What a numeric field nearly always holds, blanks then plain decimals,
// read in one pass; false for anything else, Null included.
bool plain_field_number(std::string_view bytes, double& number)
{
    const std::size_t first = first_not_blank(bytes);
    return first < bytes.size() && number_read_plain(bytes.substr(first), number);
}

// The numbers of a numeric field's cells cell(0) .. cell(count - 1) as
// plain_field_number reads them, NaN where it reads none; a cell the same as
// the one before it is not read again (a model's fields hold long runs of
// one value).
template <typename Cell>
std::shared_ptr<const std::vector<double>> cell_numbers(const Field& field, std::int32_t count, Cell cell)
{
    auto out = std::make_shared<std::vector<double>>(static_cast<std::size_t>(std::max(count, 0)),
                                                     std::numeric_limits<double>::quiet_NaN());
    if (field.type != type::numeric && field.type != type::floating)
        return out;
    std::string_view last;
    for (std::int32_t r = 0; r < count; ++r) {
        const std::string_view now = cell(r);
        double& number = (*out)[static_cast<std::size_t>(r)];
        if (r > 0 && same_cell(now, last))
            number = (*out)[static_cast<std::size_t>(r) - 1];
        else
            plain_field_number(now, number);
        last = now;
    }
    return out;
}

// A number by the one rule (numberread.h), plain decimals the fast way.
bool parse_number(std::string_view text, double& out)
{
    if (number_read_plain(text, out))
        return true;
    const std::optional<double> number = number_read(text);
    if (number)
        out = *number;
    return number.has_value();
}

// The shortest text that reads back as the same double.
std::string shortest_text(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The shortest decimal form of a number without its sign: its digits in
// fixed notation, as written, and where the point stands. A double's fixed
// form has at most 327 digits and a point.
struct FixedDigits {
    char text[400];
    int length = 0; // digits and point
    int point = 0;  // digits before the point
    bool negative = false;
    bool ok = false;

    explicit FixedDigits(double value)
    {
        const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        ok = result.ec == std::errc();
        if (!ok)
            return;
        const char* from = text;
        negative = text[0] == '-';
        if (negative)
            ++from;
        length = static_cast<int>(result.ptr - from);
        std::memmove(text, from, static_cast<std::size_t>(length));
        const void* dot = std::memchr(text, '.', static_cast<std::size_t>(length));
        point = dot ? static_cast<int>(static_cast<const char*>(dot) - text) : length;
    }
    int shown() const { return point == length ? 0 : length - point - 1; }
};

// Writes `digits` with `decimals` decimals to `out` (room for 400
// characters), rounded half away from zero on the shortest decimal form, as
// a user reading the number would round it (2.25 gives 2.3, 2.675 gives
// 2.68); returns the length. A sign stands only before a value that is not
// all zeros.
int fixed_into(const FixedDigits& digits, int decimals, char* out)
{
    if (!digits.ok) {
        std::memset(out, '*', 401);
        return 401;
    }
    char* at = out + 1; // room for the sign
    const int shown = digits.shown();
    if (shown <= decimals) {
        // Nothing to round: the decimals are filled up with zeros.
        std::memcpy(at, digits.text, static_cast<std::size_t>(digits.length));
        at += digits.length;
        if (decimals > 0) {
            if (digits.point == digits.length)
                *at++ = '.';
            std::memset(at, '0', static_cast<std::size_t>(decimals - shown));
            at += decimals - shown;
        }
    } else {
        // The digits without the point, cut after `decimals` decimals and
        // rounded on the first digit cut.
        const int keep = digits.point + decimals;
        char kept[400];
        std::memcpy(kept, digits.text, static_cast<std::size_t>(digits.point));
        std::memcpy(kept + digits.point, digits.text + digits.point + 1, static_cast<std::size_t>(decimals));
        const char first_cut = digits.text[digits.point + 1 + decimals];
        int whole = digits.point;
        char* begin = kept;
        if (first_cut >= '5') {
            int i = keep;
            while (i > 0 && kept[i - 1] == '9')
                kept[--i] = '0';
            if (i == 0) {
                // 9.96 to one decimal: a digit more in front.
                std::memmove(kept + 1, kept, static_cast<std::size_t>(keep));
                kept[0] = '1';
                ++whole;
            } else {
                ++kept[i - 1];
            }
        }
        const int total = whole + decimals; // the kept digits, after a carry too
        if (whole == 0) {
            *at++ = '0';
        } else {
            std::memcpy(at, begin, static_cast<std::size_t>(whole));
            at += whole;
        }
        if (decimals > 0) {
            *at++ = '.';
            std::memcpy(at, begin + whole, static_cast<std::size_t>(total - whole));
            at += total - whole;
        }
    }
    char* first = out + 1;
    if (digits.negative && std::find_if(first, at, [](char c) { return c != '0' && c != '.'; }) != at) {
        out[0] = '-';
        first = out;
    }
    const int length = static_cast<int>(at - first);
    if (first != out)
        std::memmove(out, first, static_cast<std::size_t>(length));
    return length;
}

// A number in at most `width` characters at `out` (room for 404): fixed
// with the field's decimals, fewer decimals when the whole part needs the
// room, exponent form for the rest. Returns the length, 0 when none fits.
// With `reads`, also the number the text reads as (plain_field_number), NaN
// where it reads none.
int number_into(double value, int width, int decimals, char* out, double* reads = nullptr)
{
    if (reads)
        *reads = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(value))
        return 0;
    // A whole number below 10^15 is its own shortest form: its digits, a
    // sign unless it is 0, and the decimals as zeros.
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        const auto whole = static_cast<std::int64_t>(value);
        char digits[20];
        int n = 0;
        for (std::uint64_t u = static_cast<std::uint64_t>(whole < 0 ? -whole : whole); n == 0 || u > 0; u /= 10)
            digits[n++] = static_cast<char>('0' + u % 10);
        const int sign = whole < 0 ? 1 : 0;
        int d = decimals;
        while (d > 0 && sign + n + 1 + d > width)
            --d;
        if (sign + n + (d > 0 ? d + 1 : 0) <= width) {
            char* at = out;
            if (sign)
                *at++ = '-';
            while (n > 0)
                *at++ = digits[--n];
            if (d > 0) {
                *at++ = '.';
                std::memset(at, '0', static_cast<std::size_t>(d));
                at += d;
            }
            // Plain decimals of up to 15 digits read as the whole number itself.
            if (reads && n + d <= 15)
                *reads = static_cast<double>(whole);
            return static_cast<int>(at - out);
        }
    }
    const FixedDigits digits(value);
    for (int d = decimals; d >= 0; --d) {
        const int length = fixed_into(digits, d, out);
        if (length <= width) {
            if (reads)
                number_read_plain(std::string_view(out, static_cast<std::size_t>(length)), *reads);
            return length;
        }
    }
    for (int precision = 16; precision >= 0; --precision) {
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
        const int length = static_cast<int>(result.ptr - buffer);
        if (length <= width) {
            std::memcpy(out, buffer, static_cast<std::size_t>(length));
            return length;
        }
    }
    return 0;
}

std::string date_text(const Date& d)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
    return buffer;
}

bool valid_date(const Date& d)
{
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

[[noreturn]] void conversion_error(const Field& field, const std::string& where, const std::string& what)
{
    raise_error(err::conversion, "Field " + field.name + (where.empty() ? "" : " of " + where) + " " + what);
}

// Compares two values of one field for sorting; Null first, texts ignoring
// case, Yes before No as the stored -1 and 0 order them.
int compare_values(const Value& a, const Value& b)
{
    if (a.index() != b.index())
        return a.index() < b.index() ? -1 : 1;
    switch (a.index()) {
    case 0: return 0;
    case 1: {
        const double x = std::get<double>(a), y = std::get<double>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 2: return compare_nocase(std::get<std::string>(a), std::get<std::string>(b));
    case 3: {
        const bool x = std::get<bool>(a), y = std::get<bool>(b);
        return x == y ? 0 : (x ? -1 : 1);
    }
    default: {
        const Date& x = std::get<Date>(a);
        const Date& y = std::get<Date>(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

// Whether this engine writes a field of this type, width and decimals.
bool writable_field(const Field& f)
{
    switch (f.type) {
    case type::character: return f.length >= 1 && f.length <= 254 && f.decimals == 0;
    case type::numeric:
    case type::floating:
        return f.length >= 1 && f.length <= 20 && f.decimals >= 0 && f.decimals <= 15 &&
               (f.decimals == 0 || f.decimals <= f.length - 2);
    case type::date: return f.length == 8 && f.decimals == 0;
    case type::logical: return f.length == 1 && f.decimals == 0;
    case type::memo: return f.length == 10 && f.decimals == 0;
    default: return false;
    }
}

void check_fields(const std::vector<Field>& fields, const std::string& path)
{
    if (fields.empty())
        raise_error(err::too_many_fields, "A table needs at least one field: " + file_name_of(path));
    if (static_cast<int>(fields.size()) > max_fields)
        raise_error(err::too_many_fields,
                    "Too many fields for a dBASE table (" + std::to_string(fields.size()) + "): " + file_name_of(path));
    long total = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (f.name.empty() || f.name.size() > max_name_length || f.name.find('\0') != std::string::npos ||
            f.name.find(' ') != std::string::npos)
            raise_error(err::bad_name, "'" + f.name + "' is not a valid field name (1 to 10 characters, no blanks)");
        for (std::size_t j = 0; j < i; ++j) {
            if (same_name(fields[j].name, f.name))
                raise_error(err::duplicate_field, "Field " + f.name + " is defined more than once");
        }
        if (!writable_field(f))
            raise_error(err::bad_name, "Field " + f.name + " has a type, width or decimals a dBASE table cannot hold");
        total += f.length;
    }
    if (total > max_record_length)
        raise_error(err::too_many_fields, "The fields are too wide for one dBASE record: " + file_name_of(path));
}

// A fresh temporary name beside `path`; stale ones of earlier runs go first.
std::string unique_sibling(const std::string& path)
{
    return work_file_beside(path, ".tyd");
}

// The header a writer gives `count` records of `fields`, dated today.
std::string header_of(const std::vector<Field>& fields, std::uint8_t version, std::int32_t count)
{
    const int header_length = header_size + descriptor_size * static_cast<int>(fields.size()) + 1;
    int record_length = 1;
    for (const Field& f : fields)
        record_length += f.length;
    std::string header(static_cast<std::size_t>(header_length), '\0');
    header[0] = static_cast<char>(version);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header[1] = static_cast<char>(local.tm_year % 256);
    header[2] = static_cast<char>(local.tm_mon + 1);
    header[3] = static_cast<char>(local.tm_mday);
    put_le32(&header[4], static_cast<std::uint32_t>(count));
    put_le16(&header[8], static_cast<std::uint16_t>(header_length));
    put_le16(&header[10], static_cast<std::uint16_t>(record_length));
    header[29] = 0x03; // code page mark: Windows ANSI
    int offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        char* d = &header[header_size + descriptor_size * i];
        const Field& f = fields[i];
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = f.type;
        put_le32(d + 12, static_cast<std::uint32_t>(offset));
        d[16] = static_cast<char>(f.length & 0xFF);
        d[17] = static_cast<char>(f.decimals);
        offset += f.length;
    }
    header[header_length - 1] = header_end;
    return header;
}

// The write fault of the test hook counts writes to files and to held
// bytes alike.
void count_write(const std::string& path)
{
    if (write_fault_at > 0 && --write_fault_at == 0)
        raise_io_error(ENOSPC, path);
}

void checked_write(std::FILE* file, const char* data, std::size_t size, const std::string& path)
{
    count_write(path);
    fault_reached(FaultPoint::record_write);
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        raise_io_error(errno ? errno : EIO, path);
}

} // namespace

// Writes `bytes` into a new durable file beside `to` and returns its name.
std::string write_beside(const std::string& to, std::string_view bytes, std::optional<FileIdentity>* made)
{
    const std::string temp = unique_sibling(to);
    std::FILE* out = work_file_stream(temp);
    if (!out) {
        const int e = errno;
        raise_io_error(e == ENOENT ? ENOTDIR : e, to);
    }
    try {
        constexpr std::size_t chunk = 1 << 20;
        for (std::size_t done = 0; done < bytes.size(); done += chunk)
            checked_write(out, bytes.data() + done, std::min(chunk, bytes.size() - done), to);
        if (bytes.empty())
            count_write(to);
        if (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)
            raise_io_error(errno, to);
        if (made)
            *made = file_identity_of(::fileno(out));
    } catch (...) {
        std::fclose(out);
        std::remove(temp.c_str());
        throw;
    }
    if (std::fclose(out) != 0) {
        const int e = errno;
        std::remove(temp.c_str());
        raise_io_error(e, to);
    }
    return temp;
}

namespace {

// Writes `bytes` as the file `to`: built beside it, made durable and
// renamed over it.
void write_file_over(const std::string& to, std::string_view bytes)
{
    file_put_in_place(write_beside(to, bytes), to);
}

} // namespace

std::shared_ptr<const std::string> read_whole_file(const std::string& path, bool absent_is_none)
{
    // A FIFO or a device at the name is refused, never waited on.
    std::FILE* in = open_plain_stream(path, "rb");
    if (!in && absent_is_none && errno == ENOENT)
        return nullptr;
    if (!in)
        raise_io_error(errno, path);
    auto bytes = std::make_shared<std::string>();
    // Read into the string at its size, then on for a file that grew: no
    // buffer of a megabyte, whose fresh pages cost more than the reading.
    struct stat status {};
    const std::size_t size =
        ::fstat(::fileno(in), &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    bytes->resize(size);
    const std::size_t got = size > 0 ? std::fread(bytes->data(), 1, size, in) : 0;
    bytes->resize(got);
    if (got == size) {
        char more[1 << 14];
        while (const std::size_t n = std::fread(more, 1, sizeof more, in))
            bytes->append(more, n);
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed)
        raise_io_error(EIO, path);
    return bytes;
}

// Whether the file at `path` holds exactly `bytes`, read in blocks: a file
// held unread is compared without holding a copy of it. A FIFO put in its
// place meanwhile is not waited on.
bool file_holds(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat status {};
    bool same = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_size) == bytes.size();
    char block[1 << 14];
    for (std::size_t done = 0; same && done < bytes.size();) {
        const ssize_t n = ::pread(fd, block, std::min(sizeof block, bytes.size() - done), static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && std::memcmp(block, bytes.data() + done, static_cast<std::size_t>(n)) == 0;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    ::close(fd);
    return same;
}

// The bytes of the file at `path`, or none where no file stands: one that
// another process removes between a look and the read was not there.
std::shared_ptr<const std::string> read_if_there(const std::string& path)
{
    return read_whole_file(path, true);
}

} // namespace dbase_detail

// ---------------------------------------------------------------- fields

Field character_field(std::string name, int length)
{
    return {std::move(name), type::character, length, 0};
}

Field numeric_field(std::string name, int length, int decimals)
{
    return {std::move(name), type::numeric, length, decimals};
}

Field float_field(std::string name, int length, int decimals)
{
    return {std::move(name), type::floating, length, decimals};
}

Field date_field(std::string name)
{
    return {std::move(name), type::date, 8, 0};
}

Field logical_field(std::string name)
{
    return {std::move(name), type::logical, 1, 0};
}

int dao_type(const Field& field)
{
    switch (field.type) {
    case type::character: return dao::text;
    case type::numeric:
        // Whole numbers as wide as a 32-bit Long with its sign read as Long,
        // so that a Long field created here reads back as one.
        return field.decimals == 0 && field.length <= 11 ? dao::long_integer : dao::double_;
    case type::floating: return dao::double_;
    case type::date: return dao::date;
    case type::logical: return dao::yes_no;
    case type::memo: return dao::memo;
    default: return 0;
    }
}

int dao_size(const Field& field)
{
    switch (dao_type(field)) {
    case dao::text: return field.length;
    case dao::long_integer: return 4;
    case dao::double_: return 8;
    case dao::date: return 8;
    case dao::yes_no: return 1;
    default: return 0;
    }
}

Field field_for_dao(std::string name, int dao_type, int size)
{
    switch (dao_type) {
    case dao::yes_no: return logical_field(std::move(name));
    case dao::byte: return numeric_field(std::move(name), 4, 0);
    case dao::integer: return numeric_field(std::move(name), 6, 0);
    case dao::long_integer: return numeric_field(std::move(name), 11, 0);
    case dao::currency: return numeric_field(std::move(name), 19, 4);
    case dao::single: return numeric_field(std::move(name), 19, 7);
    case dao::double_: return numeric_field(std::move(name), 19, 6);
    case dao::date: return date_field(std::move(name));
    case dao::memo: return {std::move(name), type::memo, 10, 0};
    case dao::text: return character_field(std::move(name), std::clamp(size > 0 ? size : 50, 1, 254));
    default:
        raise_error(err::conversion,
                    "Field " + name + " has a data type a dBASE table cannot hold (" + std::to_string(dao_type) + ")");
    }
}

bool same_name(std::string_view a, std::string_view b)
{
    return dbase_detail::compare_nocase(a, b) == 0;
}

void raise_field_missing(std::string_view field, std::string_view table_path)
{
    const std::size_t end = field.find_last_not_of(' ');
    field = end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
    raise_error(err::field_not_found,
                "Field does not exist: " + std::string(field) + " in table " + std::string(table_path));
}

// ---------------------------------------------------------------- values

bool number_from_text(std::string_view text, double& number)
{
    return dbase_detail::parse_number(text, number);
}

Value decode_value(const Field& field, std::string_view bytes, const std::string& where)
{
    switch (field.type) {
    case type::character: {
        std::string_view text = bytes;
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
            text.remove_suffix(1);
        if (text.find_first_not_of(' ') == std::string_view::npos)
            return {};
        return std::string(text);
    }
    case type::numeric:
    case type::floating: {
        std::string_view text = bytes;
        if (double number = 0; dbase_detail::plain_field_number(text, number))
            return number;
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        // Blanks are Null. Asterisks (a value too wide for its field) and
        // NUL bytes hold no value; read as Null they would count as 0.
        if (text.empty())
            return {};
        if (text.find('\0') != std::string_view::npos)
            dbase_detail::conversion_error(field, where, "holds NUL bytes, not a number");
        if (text.find_first_not_of('*') == std::string_view::npos)
            dbase_detail::conversion_error(field, where,
                                           "holds \"" + std::string(text) + "\", a value too wide for its field");
        double number = 0;
        if (!dbase_detail::parse_number(text, number))
            dbase_detail::conversion_error(field, where, "does not hold a number: \"" + std::string(text) + "\"");
        // "nan", "inf" or "1e400": read as a number, every command would
        // carry it into its answers.
        if (!std::isfinite(number))
            dbase_detail::conversion_error(field, where,
                                           "does not hold a finite number: \"" + std::string(text) + "\"");
        return number;
    }
    case type::date: {
        const std::string_view text = dbase_detail::trim(bytes);
        if (text.empty() || text.find_first_not_of('0') == std::string_view::npos)
            return {};
        if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string_view::npos)
            dbase_detail::conversion_error(field, where, "does not hold a date: \"" + std::string(text) + "\"");
        const std::string s(text);
        // Eight digits, checked above: a date, not a number.
        Date d{std::stoi(s.substr(0, 4)), std::stoi(s.substr(4, 2)), std::stoi(s.substr(6, 2))};
        if (!dbase_detail::valid_date(d))
            dbase_detail::conversion_error(field, where, "does not hold a date: \"" + s + "\"");
        return d;
    }
    case type::logical: {
        const char c = bytes.empty() ? ' ' : bytes[0];
        switch (c) {
        case 'T':
        case 't':
        case 'Y':
        case 'y': return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n': return false;
        case ' ':
        case '?':
        case '\0': return {};
        default:
            dbase_detail::conversion_error(field, where, std::string("does not hold a logical value: \"") + c + "\"");
        }
    }
    default: return {}; // memo: the text lies in another file
    }
}

namespace dbase_detail {
namespace {
// What a character field holds of `text`: the text without its trailing
// blanks, which must fit the field.
std::string_view character_text(const Field& field, std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    const std::size_t width = static_cast<std::size_t>(field.length);
    if (text.size() > width)
        raise_error(err::text_too_long, "The text \"" + std::string(text) + "\" is longer than field " + field.name +
                                            " (" + std::to_string(width) + " characters)");
    return text;
}

// Copies one field's bytes: widths of 8 to 32 in two overlapping moves
// each, without a call.
inline void copy_cell(char* to, const char* from, std::size_t width)
{
    if (width >= 16 && width <= 32) {
        std::memcpy(to, from, 16);
        std::memcpy(to + width - 16, from + width - 16, 16);
    } else if (width >= 8 && width < 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + width - 8, from + width - 8, 8);
    } else {
        std::memcpy(to, from, width);
    }
}

// Writes `number` as numeric field `field` holds it, right-aligned in its
// width, at `out`; with `reads`, also the number the cell reads as
// (plain_field_number), NaN where it reads none.
void numeric_into(const Field& field, double number, char* out, double* reads = nullptr)
{
    const auto width = static_cast<std::size_t>(field.length);
    if (width >= 8 && width <= 32 && std::fabs(number) < 1e15 && number == std::trunc(number)) {
        // A whole number, what a model writes nearly always: as number_into
        // writes it, straight into its place, stored and never read back.
        const auto whole = static_cast<std::int64_t>(number);
        std::uint64_t u = static_cast<std::uint64_t>(whole < 0 ? -whole : whole);
        int n = 1;
        for (std::uint64_t v = u; v >= 10; v /= 10)
            ++n;
        const int sign = whole < 0 ? 1 : 0;
        const int room = static_cast<int>(width);
        int d = field.decimals;
        while (d > 0 && sign + n + 1 + d > room)
            --d;
        if (sign + n + (d > 0 ? d + 1 : 0) <= room) {
            static constexpr char blanks[32] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
            copy_cell(out, blanks, width);
            char* at = out + width;
            if (d > 0) {
                at -= d;
                std::memset(at, '0', static_cast<std::size_t>(d));
                *--at = '.';
            }
            do {
                *--at = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u > 0);
            if (sign)
                *--at = '-';
            // Plain decimals of up to 15 digits read as the whole number itself.
            if (reads)
                *reads = n + d <= 15 ? static_cast<double>(whole) : std::numeric_limits<double>::quiet_NaN();
            return;
        }
    }
    char text[404];
    const int length = number_into(number, field.length, field.decimals, text, reads);
    if (length == 0)
        raise_error(err::numeric_overflow, "The value " + shortest_text(number) + " does not fit field " + field.name +
                                               " (" + std::to_string(field.length) + " characters)");
    if (width >= 8 && width <= 32) {
        // Right-aligned in a row of blanks by moves of a fixed size (the
        // text buffer has room to read 16 bytes past any text this short).
        char cell[64];
        std::memset(cell, ' ', 32);
        char* const end = cell + 32;
        const auto n = static_cast<std::size_t>(length);
        std::memcpy(end - n, text, 16);
        if (n > 16)
            std::memcpy(end - 16, text + n - 16, 16);
        copy_cell(out, end - width, width);
        return;
    }
    const std::size_t blanks = width - static_cast<std::size_t>(length);
    std::memset(out, ' ', blanks);
    std::memcpy(out + blanks, text, static_cast<std::size_t>(length));
}

// Writes `text` as character field `field` holds it, blanks after it.
void character_into(const Field& field, std::string_view text, char* out)
{
    text = character_text(field, text);
    std::memcpy(out, text.data(), text.size());
    std::memset(out + text.size(), ' ', static_cast<std::size_t>(field.length) - text.size());
}

// Writes `value` into exactly field.length bytes at `out`.
void encode_into(const Field& field, const Value& value, char* out)
{
    const std::size_t width = static_cast<std::size_t>(field.length);
    if (is_null(value)) {
        std::memset(out, ' ', width);
        return;
    }
    switch (field.type) {
    case type::character: {
        if (const auto* s = std::get_if<std::string>(&value))
            character_into(field, *s, out);
        else if (const auto* d = std::get_if<double>(&value))
            character_into(field, shortest_text(*d), out);
        else if (const auto* b = std::get_if<bool>(&value))
            character_into(field, *b ? "True" : "False", out);
        else
            character_into(field, date_text(std::get<Date>(value)), out);
        return;
    }
    case type::numeric:
    case type::floating: {
        double number = 0;
        if (const auto* d = std::get_if<double>(&value))
            number = *d;
        else if (const auto* b = std::get_if<bool>(&value))
            number = *b ? -1 : 0;
        else if (const auto* s = std::get_if<std::string>(&value)) {
            const std::string_view t = trim(*s);
            if (t.empty()) {
                std::memset(out, ' ', width);
                return;
            }
            if (!parse_number(t, number))
                conversion_error(field, {}, "cannot take the text \"" + *s + "\" as a number");
        } else
            conversion_error(field, {}, "cannot take a date as a number");
        numeric_into(field, number, out);
        return;
    }
    case type::date: {
        Date d;
        if (const auto* p = std::get_if<Date>(&value))
            d = *p;
        else if (const auto* s = std::get_if<std::string>(&value)) {
            const Value parsed = decode_value(field, *s);
            if (is_null(parsed)) {
                std::memset(out, ' ', width);
                return;
            }
            d = std::get<Date>(parsed);
        } else
            conversion_error(field, {}, "cannot take this value as a date");
        if (!valid_date(d))
            conversion_error(field, {}, "cannot take " + date_text(d) + " as a date");
        std::memcpy(out, date_text(d).data(), width);
        return;
    }
    case type::logical: {
        if (const auto* b = std::get_if<bool>(&value)) {
            *out = *b ? 'T' : 'F';
        } else if (const auto* d = std::get_if<double>(&value)) {
            *out = *d != 0 ? 'T' : 'F';
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            const Value parsed = decode_value(field, trim(*s).substr(0, 1));
            *out = is_null(parsed) ? ' ' : (std::get<bool>(parsed) ? 'T' : 'F');
        } else {
            conversion_error(field, {}, "cannot take a date as a logical value");
        }
        return;
    }
    default: conversion_error(field, {}, "is a memo field; only Null can be written to it");
    }
}

// A filled field's values written one record after another: a number the
// same to the bit as the one before it takes that one's bytes, where a
// model's fields hold long runs of one value.
class LastNumber {
public:
    // `before` is where the value before this one was written.
    void encode(const Field& field, const Value& value, char* out, const char* before)
    {
        const auto* d = std::get_if<double>(&value);
        if (d && held_ && std::memcmp(d, &number_, sizeof number_) == 0) {
            if (before != out)
                std::memcpy(out, before, static_cast<std::size_t>(field.length));
            return;
        }
        held_ = false;
        encode_into(field, value, out);
        if (d) {
            number_ = *d;
            held_ = true;
        }
    }

private:
    double number_ = 0;
    bool held_ = false;
};

// Whether every value of values[0 .. count) encodes into `field` without
// fail: Null, and numbers into a numeric field wide enough for any finite
// one in exponent form ("-1e+308"). False for anything else, which the
// encoding itself checks.
bool encodes_surely(const Field& field, const Value* values, std::int32_t count)
{
    if (!values || (field.type != type::numeric && field.type != type::floating) || field.length < 7)
        return false;
    for (std::int32_t r = 0; r < count; ++r) {
        const Value& value = values[r];
        if (const auto* d = std::get_if<double>(&value)) {
            if (!std::isfinite(*d))
                return false;
        } else if (!is_null(value) && !std::holds_alternative<bool>(value)) {
            return false;
        }
    }
    return true;
}

// The same for numbers at hand: every one finite.
bool encodes_surely(const Field& field, const double* numbers, std::int32_t count)
{
    if (!numbers || (field.type != type::numeric && field.type != type::floating) || field.length < 7)
        return false;
    for (std::int32_t r = 0; r < count; ++r)
        if (!std::isfinite(numbers[r]))
            return false;
    return true;
}

// The number a value at hand holds; none for a Null, a text, a date or a
// logical value.
inline const double* number_of(const Value& value)
{
    return std::get_if<double>(&value);
}
inline const double* number_of(const double& number)
{
    return &number;
}

// A value that encodes surely as one number that tells its bytes apart:
// the number itself, or a NaN of its own for Null, True and False.
double written_key(const Value& value)
{
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    const std::uint64_t bits =
        0x7ff8000000000001ULL + (std::holds_alternative<bool>(value) ? 1 + std::get<bool>(value) : 0);
    double key = 0;
    std::memcpy(&key, &bits, sizeof key);
    return key;
}
inline double written_key(double number)
{
    return number;
}

// Writes one value that encodes surely at `out`, and the number the cell
// reads as into `number` (plain_field_number, NaN where it reads none).
void encode_cell(const Field& field, const Value& value, char* out, double& number)
{
    if (const auto* d = std::get_if<double>(&value)) {
        numeric_into(field, *d, out, &number);
        return;
    }
    encode_into(field, value, out);
    number = std::numeric_limits<double>::quiet_NaN();
    plain_field_number(std::string_view(out, static_cast<std::size_t>(field.length)), number);
}
inline void encode_cell(const Field& field, double value, char* out, double& number)
{
    numeric_into(field, value, out, &number);
}

// Writes values[r] of field `field` at first + r * stride for every record
// r, as LastNumber does, and, with `numbers`, the number each cell reads
// as (plain_field_number; left as it is where it reads none), and with
// `written` the written_key of each value. The values (Value or double)
// must encode surely.
template <class V>
void encode_column(const Field& field, const V* values, std::int32_t count, char* first, std::size_t stride,
                   std::vector<double>* numbers, std::vector<double>* written = nullptr)
{
    const auto width = static_cast<std::size_t>(field.length);
    double last = 0;
    bool held = false;
    char* out = first;
    for (std::int32_t r = 0; r < count; ++r, out += stride) {
        const V& value = values[r];
        if (written)
            (*written)[static_cast<std::size_t>(r)] = written_key(value);
        const double* d = number_of(value);
        if (d && held && std::memcmp(d, &last, sizeof last) == 0) {
            copy_cell(out, out - stride, width);
            if (numbers)
                (*numbers)[static_cast<std::size_t>(r)] = (*numbers)[static_cast<std::size_t>(r) - 1];
            continue;
        }
        held = d != nullptr;
        if (d) {
            last = *d;
            numeric_into(field, *d, out, numbers ? &(*numbers)[static_cast<std::size_t>(r)] : nullptr);
        } else if constexpr (std::is_same_v<V, Value>) {
            encode_into(field, value, out);
            if (numbers)
                plain_field_number(std::string_view(out, width), (*numbers)[static_cast<std::size_t>(r)]);
        }
    }
}

// The same for cells that hold the values whose written_key `written` has,
// and read as `numbers`: only the cells of values with another key are
// written, and both are brought up to date.
template <class V>
void encode_changes(const Field& field, const V* values, std::int32_t count, char* first, std::size_t stride,
                    std::vector<double>& numbers, std::vector<double>& written)
{
    char* out = first;
    for (std::int32_t r = 0; r < count; ++r, out += stride) {
        const auto k = static_cast<std::size_t>(r);
        const double key = written_key(values[r]);
        if (std::memcmp(&key, &written[k], sizeof key) == 0)
            continue;
        written[k] = key;
        encode_cell(field, values[r], out, numbers[k]);
    }
}
} // namespace
} // namespace dbase_detail

std::string encode_value(const Field& field, const Value& value)
{
    std::string bytes(static_cast<std::size_t>(field.length), ' ');
    dbase_detail::encode_into(field, value, bytes.data());
    return bytes;
}

// ---------------------------------------------------------------- table

struct Table::Impl {
    std::string path;
    int fd = -1;
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint8_t version = 0;
    int header_length = 0;
    int record_length = 0;
    std::vector<Field> fields;
    std::vector<int> offsets;
    std::uint32_t stored_count = 0;
    std::vector<std::int32_t> live; // empty when no record is deleted
    bool deleted = false;
    std::shared_ptr<const std::string> held; // the bytes of a held table, not mapped
    std::unique_ptr<char[]> read;            // the bytes of a table read whole, not mapped
    mutable std::size_t passed = 0;          // bytes of the mapping given back by pass_over

    ~Impl()
    {
        if (mapped() && size > 0)
            ::munmap(const_cast<char*>(data), size);
        if (fd >= 0)
            ::close(fd);
    }

    const char* stored(std::uint32_t i) const
    {
        return data + header_length + static_cast<std::size_t>(i) * record_length;
    }

    std::uint32_t physical(std::int32_t record) const
    {
        return deleted ? static_cast<std::uint32_t>(live[record]) : static_cast<std::uint32_t>(record);
    }

    std::int32_t count() const
    {
        return deleted ? static_cast<std::int32_t>(live.size()) : static_cast<std::int32_t>(stored_count);
    }

    // A mapped table larger than this is scanned at opening a window at a
    // time, each window's pages mapped at once and let go once scanned, so
    // that the scan does not hold the whole file beside what its reader
    // builds from it; a smaller one is mapped whole at once.
    static constexpr std::size_t scan_window = std::size_t{4} << 20;
    bool windowed() const { return !held && size > scan_window; }
    bool mapped() const { return !held && !read && data; }

    // `each` with the first byte of every stored record in order, until it
    // returns false.
    template <class Each> void scan_first_bytes(Each each) const
    {
        std::size_t window = 0; // the window of the record scanned last
        const auto enter = [&](std::size_t w) {
            const std::size_t from = w * scan_window;
            ::madvise(const_cast<char*>(data) + from, std::min(scan_window, size - from), MADV_POPULATE_READ);
        };
        if (windowed())
            enter(0);
        std::uint32_t i = 0;
        for (; i < stored_count; ++i) {
            const std::size_t at = static_cast<std::size_t>(stored(i) - data);
            if (windowed() && at / scan_window != window) {
                ::madvise(const_cast<char*>(data) + window * scan_window, scan_window, MADV_DONTNEED);
                window = at / scan_window;
                enter(window);
            }
            if (!each(*stored(i), i))
                break;
        }
        if (windowed())
            ::madvise(const_cast<char*>(data) + window * scan_window,
                      std::min(scan_window, size - window * scan_window), MADV_DONTNEED);
    }
};

Table::Table(const std::string& path) : impl_(std::make_unique<Impl>())
{
    Impl& t = *impl_;
    t.path = path;
    journal_settle(path);
    const FileHold* holder = dbase_detail::hold_of(path);
    const std::string disk = holder ? holder->disk_file(path) : std::string();
    if (holder && disk.empty()) {
        t.held = holder->bytes(path);
        if (!t.held)
            raise_io_error(ENOENT, path);
        t.data = t.held->data();
        t.size = t.held->size();
        if (t.size < dbase_detail::header_size + 1)
            dbase_detail::unreadable(path, "the file is too short for a table header");
    } else {
        // The table that is there in any letter case: its path is the one read.
        // A held table written to its work file is read there.
        t.path = file_lookup_nocase(path);
        t.fd = open_plain_file(disk.empty() ? t.path : disk, O_RDONLY);
        if (t.fd < 0)
            raise_io_error(errno, path);
        struct stat st {};
        if (::fstat(t.fd, &st) != 0)
            raise_io_error(errno, path);
        if (S_ISDIR(st.st_mode))
            raise_io_error(EISDIR, path);
        t.size = static_cast<std::size_t>(st.st_size);
        if (t.size < dbase_detail::header_size + 1)
            dbase_detail::unreadable(path, "the file is too short for a table header");
        if (!t.windowed()) {
            // Every record's first byte is read below: a table of a few
            // megabytes is read whole, which costs less than mapping its pages
            // and leaves no map that a file cut short by another program could
            // end the program through. Cut short while read, it is what was
            // read.
            t.read = std::make_unique_for_overwrite<char[]>(t.size);
            t.size = read_full_at(t.fd, 0, t.read.get(), t.size, path);
            t.data = t.read.get();
            if (t.size < dbase_detail::header_size + 1)
                dbase_detail::unreadable(path, "the file is too short for a table header");
        } else {
            void* map = ::mmap(nullptr, t.size, PROT_READ, MAP_PRIVATE, t.fd, 0);
            if (map == MAP_FAILED)
                raise_io_error(errno, path);
            t.data = static_cast<const char*>(map);
            ::madvise(map, t.size, MADV_SEQUENTIAL);
        }
    }

    const auto* h = reinterpret_cast<const unsigned char*>(t.data);
    t.version = h[0];
    // dBASE III, IV and V and the FoxPro family all keep the low bits of
    // the version within these; anything else is no table at all.
    const int level = t.version & 0x07;
    if (level < 2 || level > 5)
        dbase_detail::unreadable(path, "its first byte is no dBASE version");
    t.stored_count = dbase_detail::le32(h + 4);
    t.header_length = dbase_detail::le16(h + 8);
    t.record_length = dbase_detail::le16(h + 10);
    if (t.header_length < dbase_detail::header_size + 1 || static_cast<std::size_t>(t.header_length) > t.size)
        dbase_detail::unreadable(path, "its header length is out of range");
    if (t.record_length < 1)
        dbase_detail::unreadable(path, "its record length is 0");

    int offset = 1;
    int end_mark = -1;
    for (int pos = dbase_detail::header_size; pos < t.header_length; pos += dbase_detail::descriptor_size) {
        const auto* d = h + pos;
        if (d[0] == static_cast<unsigned char>(dbase_detail::header_end)) {
            end_mark = pos;
            break;
        }
        if (pos + dbase_detail::descriptor_size > t.header_length)
            break;
        Field f;
        const char* name = reinterpret_cast<const char*>(d);
        f.name = std::string(dbase_detail::trim(std::string_view(name, strnlen(name, 11))));
        f.type = static_cast<char>(std::toupper(d[11]));
        f.length = d[16];
        f.decimals = d[17];
        // Long texts keep the high byte of their width in the decimals.
        if (f.type == type::character && f.decimals > 0) {
            f.length += 256 * f.decimals;
            f.decimals = 0;
        }
        switch (f.type) {
        case type::character:
        case type::numeric:
        case type::floating:
        case type::date:
        case type::logical:
        case type::memo: break;
        default:
            dbase_detail::unreadable(path, "field " + f.name + " is of type '" +
                                               std::string(1, static_cast<char>(d[11])) +
                                               "', which this program does not read");
        }
        if (f.length < 1)
            dbase_detail::unreadable(path, "field " + f.name + " has no width");
        // What a table written by this engine could not hold is refused here,
        // not when results are added to it.
        if (strnlen(name, 11) > max_name_length)
            dbase_detail::unreadable(path, "the name of field " + std::to_string(t.fields.size() + 1) + ", " + f.name +
                                               ", has 11 characters without an end");
        if (f.name.empty())
            dbase_detail::unreadable(path, "field " + std::to_string(t.fields.size() + 1) + " has no name");
        for (const Field& before : t.fields) {
            if (same_name(before.name, f.name))
                dbase_detail::unreadable(path, "field " + f.name + " is defined more than once");
        }
        if ((f.type == type::numeric || f.type == type::floating) && f.decimals > 0 &&
            (f.decimals > 15 || f.decimals > f.length - 2))
            dbase_detail::unreadable(path, "field " + f.name + " has " + std::to_string(f.decimals) +
                                               " decimals in a width of " + std::to_string(f.length));
        t.fields.push_back(f);
        t.offsets.push_back(offset);
        offset += f.length;
    }
    if (t.fields.empty())
        dbase_detail::unreadable(path, "it defines no fields");
    // The records begin right after the descriptors' end mark, or after
    // padding of zero bytes: a header length that points elsewhere would read
    // every value some bytes out of place.
    const std::string fields = std::to_string(t.fields.size()) + " fields";
    if (end_mark < 0)
        dbase_detail::unreadable(path, "its header length " + std::to_string(t.header_length) +
                                           " ends before the end mark of its " + fields);
    if (std::any_of(h + end_mark + 1, h + t.header_length, [](unsigned char c) { return c != 0; }))
        dbase_detail::unreadable(path, "its header length " + std::to_string(t.header_length) + " does not fit its " +
                                           fields + ", whose end mark makes it " + std::to_string(end_mark + 1));
    if (offset > t.record_length)
        dbase_detail::unreadable(path, "its fields are wider than its records");

    const std::size_t room = (t.size - t.header_length) / t.record_length;
    if (t.stored_count > room)
        dbase_detail::unreadable(path, "it holds " + std::to_string(room) + " records where its header says " +
                                           std::to_string(t.stored_count) + "; the file is cut short");
    if (t.stored_count > static_cast<std::uint32_t>(INT32_MAX))
        dbase_detail::unreadable(path, "its record count is out of range");

    // Held bytes found all live before and not written since are not
    // looked through again: a model's steps open its table hundreds of times.
    FileHold* hold = t.held ? dbase_detail::hold_of(path) : nullptr;
    if (hold && hold->all_live(path, t.held.get()))
        return;
    bool blanks = true; // every flag as this engine writes a live record's
    t.scan_first_bytes([&](char first, std::uint32_t) {
        blanks = blanks && first == ' ';
        t.deleted = first == '*';
        return !t.deleted;
    });
    if (hold && blanks)
        hold->mark_all_live(path, t.held.get());
    if (t.deleted) {
        t.scan_first_bytes([&](char first, std::uint32_t i) {
            if (first != '*')
                t.live.push_back(static_cast<std::int32_t>(i));
            return true;
        });
    }
}

Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

const std::string& Table::path() const
{
    return impl_->path;
}

std::uint8_t Table::version() const
{
    return impl_->version;
}

const std::vector<Field>& Table::fields() const
{
    return impl_->fields;
}

int Table::field_count() const
{
    return static_cast<int>(impl_->fields.size());
}

int Table::field_index(std::string_view name) const
{
    const std::string_view wanted = dbase_detail::trim(name);
    for (int i = 0; i < field_count(); ++i) {
        if (same_name(impl_->fields[i].name, wanted))
            return i;
    }
    return -1;
}

int Table::field_offset(int field) const
{
    return impl_->offsets.at(field);
}

int Table::record_length() const
{
    return impl_->record_length;
}

std::int32_t Table::record_count() const
{
    return impl_->count();
}

bool Table::has_deleted_records() const
{
    return impl_->deleted;
}

std::string_view Table::record_bytes(std::int32_t record) const
{
    if (record < 0 || record >= record_count())
        raise_error(err::no_current_record);
    return {impl_->stored(impl_->physical(record)), static_cast<std::size_t>(impl_->record_length)};
}

void Table::pass_over(std::int32_t record) const
{
    const Impl& t = *impl_;
    if (!t.mapped() || record <= 0 || record > record_count())
        return;
    // Given back two megabytes at a time: a call per record costs nothing
    // then, and the system, which may map a file a large page at a time, maps
    // again no page given back with the one being read.
    constexpr std::size_t step = std::size_t{2} << 20;
    const auto end = static_cast<std::size_t>(t.stored(t.physical(record - 1)) - t.data) & ~(step - 1);
    if (end < t.passed)
        t.passed = 0; // another pass, from the start
    if (end <= t.passed)
        return;
    ::madvise(const_cast<char*>(t.data) + t.passed, end - t.passed, MADV_DONTNEED);
    t.passed = end;
}

const std::string* Table::held() const
{
    return impl_->held.get();
}

bool Table::plain_number(std::int32_t record, int field, double& number) const
{
    if (field < 0 || field >= field_count())
        return false;
    const Field& f = impl_->fields[field];
    return (f.type == type::numeric || f.type == type::floating) &&
           dbase_detail::plain_field_number(
               record_bytes(record).substr(impl_->offsets[field], static_cast<std::size_t>(f.length)), number);
}

std::shared_ptr<const std::vector<double>> Table::numbers(int field) const
{
    if (field < 0 || field >= field_count())
        raise_error(err::field_not_found, "Item not found in this collection: field " + std::to_string(field) + " of " +
                                              dbase_detail::file_name_of(impl_->path));
    const Field& f = impl_->fields[static_cast<std::size_t>(field)];
    const int offset = impl_->offsets[static_cast<std::size_t>(field)];
    // Only bytes the hold holds now are known not to change unseen (the
    // hold looks).
    FileHold* hold = impl_->held ? dbase_detail::hold_of(impl_->path) : nullptr;
    const std::string* bytes = hold ? impl_->held.get() : nullptr;
    if (bytes)
        if (auto kept = hold->numbers(impl_->path, bytes, offset, f))
            return kept;
    auto out = dbase_detail::cell_numbers(f, record_count(), [&](std::int32_t r) {
        return record_bytes(r).substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(f.length));
    });
    if (bytes)
        hold->keep_numbers(impl_->path, bytes, offset, f, out);
    return out;
}

Value Table::value(std::int32_t record, int field) const
{
    if (field < 0 || field >= field_count())
        raise_error(err::field_not_found, "Item not found in this collection: field " + std::to_string(field) + " of " +
                                              dbase_detail::file_name_of(impl_->path));
    // Plain decimals, what a numeric field nearly always holds, here;
    // anything else as decode_value reads it.
    if (double number = 0; plain_number(record, field, number))
        return number;
    const std::string_view bytes = record_bytes(record).substr(impl_->offsets[field], impl_->fields[field].length);
    const Field& f = impl_->fields[field];
    try {
        return decode_value(f, bytes);
    } catch (const RunError&) {
        // Decoded again to name the record: naming it on every read
        // would cost more than the read.
        return decode_value(f, bytes,
                            "record " + std::to_string(record + 1) + " in " + dbase_detail::file_name_of(impl_->path));
    }
}

// ---------------------------------------------------------------- cursor

Recordset::Recordset(std::shared_ptr<const Table> table) : table_(std::move(table)) {}

Recordset::Recordset(std::shared_ptr<const Table> table, std::string_view order_field)
    : Recordset(std::move(table), std::vector<std::string>{std::string(order_field)})
{
}

Recordset::Recordset(std::shared_ptr<const Table> table, const std::vector<std::string>& order_fields)
    : table_(std::move(table))
{
    std::vector<int> fields;
    for (const std::string& name : order_fields) {
        const int field = table_->field_index(name);
        if (field < 0)
            raise_field_missing(name, table_->path());
        fields.push_back(field);
    }
    const std::int32_t n = table_->record_count();
    const std::size_t width = fields.size();
    if (width == 1 && order_by_number(fields[0]))
        return;
    std::vector<Value> keys;
    keys.reserve(static_cast<std::size_t>(n) * width);
    // Texts are folded once, so that the sort compares plain bytes.
    for (std::int32_t i = 0; i < n; ++i) {
        // The pages read go as the keys are taken (Table::pass_over).
        if (i % 4096 == 0)
            table_->pass_over(i);
        for (const int field : fields) {
            keys.push_back(table_->value(i, field));
            if (auto* text = std::get_if<std::string>(&keys.back()))
                for (char& c : *text)
                    c = static_cast<char>(dbase_detail::fold(static_cast<unsigned char>(c)));
        }
    }
    order_.resize(n);
    for (std::int32_t i = 0; i < n; ++i)
        order_[i] = i;
    const auto compare = [](const Value& a, const Value& b) {
        const auto* x = std::get_if<std::string>(&a);
        const auto* y = std::get_if<std::string>(&b);
        return x && y ? x->compare(*y) : dbase_detail::compare_values(a, b);
    };
    std::stable_sort(order_.begin(), order_.end(), [&](std::int32_t a, std::int32_t b) {
        for (std::size_t k = 0; k < width; ++k) {
            const int c = compare(keys[a * width + k], keys[b * width + k]);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
}

namespace dbase_detail {
namespace {

// The stable order of the records by `keys` (one per record, in stored
// order) when few keys are distinct, as a field that groups the records
// has: a count per key, the keys sorted, then each record put after the
// earlier ones of its key. False, with `order` untouched, when there are
// too many keys for that.
bool order_by_few_keys(const HugeVector<std::uint64_t>& keys, HugeVector<std::int32_t>& order)
{
    const std::size_t n = keys.size();
    const std::size_t most = std::min<std::size_t>(n / 16, 4096);
    if (most == 0)
        return false;
    // Open addressing over at least twice as many slots as keys allowed.
    std::size_t slots = 16;
    while (slots < 2 * most)
        slots *= 2;
    std::vector<std::uint64_t> slot_key(slots);
    std::vector<std::int32_t> counts(slots, -1);
    const auto slot_of = [&](std::uint64_t key) {
        std::size_t s = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 40) & (slots - 1);
        while (counts[s] >= 0 && slot_key[s] != key)
            s = (s + 1) & (slots - 1);
        return s;
    };
    std::size_t distinct = 0;
    for (const std::uint64_t key : keys) {
        const std::size_t s = slot_of(key);
        if (counts[s] < 0) {
            if (++distinct > most)
                return false;
            slot_key[s] = key;
            counts[s] = 0;
        }
        ++counts[s];
    }
    std::vector<std::size_t> used;
    used.reserve(distinct);
    for (std::size_t s = 0; s < slots; ++s)
        if (counts[s] >= 0)
            used.push_back(s);
    std::sort(used.begin(), used.end(), [&](std::size_t a, std::size_t b) { return slot_key[a] < slot_key[b]; });
    // Each count becomes the next position of its key.
    std::int32_t next = 0;
    for (const std::size_t s : used) {
        const std::int32_t count = counts[s];
        counts[s] = next;
        next += count;
    }
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        order[static_cast<std::size_t>(counts[slot_of(keys[i])]++)] = static_cast<std::int32_t>(i);
    return true;
}

} // namespace
} // namespace dbase_detail

// The order by one field that holds numbers (or Null) only, as the general
// sort below would give it, from one 64-bit key per record: Null first, then
// the numbers ascending, equal ones in stored order. False, with nothing
// done, when the field holds anything else or a value that is not a number.
bool Recordset::order_by_number(int field)
{
    const std::int32_t n = table_->record_count();
    HugeVector<std::uint64_t> keys(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        // The pages read go as the keys are taken: the records are read
        // again in their new order, a large table's pages all over.
        if (i % 4096 == 0)
            table_->pass_over(i);
        const Value value = table_->value(i, field);
        std::uint64_t key = 0;
        if (const double* number = std::get_if<double>(&value)) {
            if (std::isnan(*number))
                return false;
            std::uint64_t bits = 0;
            const double x = *number == 0 ? 0.0 : *number; // -0 sorts with 0
            std::memcpy(&bits, &x, sizeof bits);
            // Every number's key is above 0, Null's.
            key = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
        } else if (!std::holds_alternative<std::monostate>(value)) {
            return false;
        }
        keys[static_cast<std::size_t>(i)] = key;
    }
    if (dbase_detail::order_by_few_keys(keys, order_))
        return true;
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        keyed[static_cast<std::size_t>(i)] = {keys[static_cast<std::size_t>(i)], i};
    keys = {};
    std::sort(keyed.begin(), keyed.end());
    order_.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        order_[static_cast<std::size_t>(i)] = keyed[static_cast<std::size_t>(i)].second;
    return true;
}

std::int32_t Recordset::record_count() const
{
    return table_->record_count();
}

void Recordset::move_first()
{
    position_ = 0;
}

void Recordset::move_last()
{
    position_ = std::max(record_count() - 1, 0);
}

void Recordset::move_next()
{
    if (eof())
        raise_error(err::no_current_record);
    ++position_;
}

void Recordset::move_previous()
{
    if (bof())
        raise_error(err::no_current_record);
    --position_;
}

void Recordset::move(std::int32_t n)
{
    const std::int64_t target = static_cast<std::int64_t>(position_) + n;
    if (target < -1 || target > record_count())
        raise_error(err::no_current_record);
    position_ = static_cast<std::int32_t>(target);
}

bool Recordset::eof() const
{
    return position_ >= record_count();
}

bool Recordset::bof() const
{
    return position_ < 0 || record_count() == 0;
}

std::int32_t Recordset::stored_record() const
{
    if (position_ < 0 || position_ >= record_count())
        raise_error(err::no_current_record);
    return order_.empty() ? position_ : order_[position_];
}

Value Recordset::value(int field) const
{
    return table_->value(stored_record(), field);
}

Value Recordset::value(std::string_view name) const
{
    const int field = table_->field_index(name);
    if (field < 0)
        raise_field_missing(name, table_->path());
    return value(field);
}

std::string table_path(const std::string& folder, std::string_view name)
{
    std::string base = folder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    base += std::string(name);
    const std::string given = base + ".DBF";
    if (fs::exists(given))
        return given;
    const std::string found = file_lookup_nocase(given);
    return fs::exists(found) ? found : given;
}

Recordset open_select(const std::string& folder, std::string_view statement)
{
    auto refuse = [&]() -> Recordset {
        raise_error(err::unreadable_table, "The query \"" + std::string(statement) + "\" is not understood");
    };
    std::string s(dbase_detail::trim(statement));
    if (!s.empty() && s.back() == ';')
        s.pop_back();
    auto take_word = [&](std::string_view word) {
        std::size_t i = 0;
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (s.size() - i < word.size() || !same_name(std::string_view(s).substr(i, word.size()), word))
            return false;
        const std::size_t end = i + word.size();
        if (end < s.size() && s[end] != ' ')
            return false;
        s.erase(0, end);
        return true;
    };
    auto take_name = [&]() {
        std::size_t i = 0;
        while (i < s.size() && s[i] == ' ')
            ++i;
        std::string name;
        if (i < s.size() && s[i] == '[') {
            const auto close = s.find(']', i);
            if (close == std::string::npos)
                return name;
            name = s.substr(i + 1, close - i - 1);
            s.erase(0, close + 1);
            return name;
        }
        std::size_t end = s.find_first_of(" ,", i);
        if (end == std::string::npos)
            end = s.size();
        name = s.substr(i, end - i);
        s.erase(0, end);
        return name;
    };
    // A table's name is the text up to the next keyword, so that a name
    // with blanks ("Air Pairs"), bracketed or not, names its table.
    auto take_until = [&](std::string_view keyword) {
        std::string upper = s + " ";
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string mark = " " + std::string(keyword) + " ";
        // A bracketed name may hold the keyword itself.
        const std::size_t first = s.find_first_not_of(' ');
        const std::size_t close = first != std::string::npos && s[first] == '[' ? s.find(']', first) : first;
        std::size_t at = upper.find(mark, close == std::string::npos ? 0 : close);
        if (at == std::string::npos)
            at = s.size();
        std::string name(dbase_detail::trim(std::string_view(s).substr(0, at)));
        s.erase(0, at);
        if (name.size() >= 2 && name.front() == '[') {
            const auto end = name.find(']');
            if (end != std::string::npos)
                name = name.substr(1, end - 1) + name.substr(end + 1);
        }
        return name;
    };
    if (!take_word("SELECT"))
        return refuse();
    // "*" or "t.*", the table named again.
    std::string columns = take_until("FROM");
    if (columns != "*" && !(columns.size() > 2 && columns.compare(columns.size() - 2, 2, ".*") == 0))
        return refuse();
    if (!take_word("FROM"))
        return refuse();
    const std::string table = take_until("ORDER");
    if (table.empty())
        return refuse();
    if (columns != "*" && !same_name(columns.substr(0, columns.size() - 2), table))
        return refuse();
    auto shared = std::make_shared<const Table>(table_path(folder, table));
    if (dbase_detail::trim(s).empty())
        return Recordset(shared);
    if (!take_word("ORDER") || !take_word("BY"))
        return refuse();
    std::vector<std::string> fields;
    for (;;) {
        const std::string field = take_name();
        if (field.empty())
            return refuse();
        fields.push_back(field);
        const std::string rest(dbase_detail::trim(s));
        if (rest.empty())
            break;
        if (rest[0] != ',')
            return refuse();
        s = rest.substr(1);
    }
    return Recordset(shared, fields);
}

// ---------------------------------------------------------------- records

Record::Record(const std::vector<Field>& fields) : fields_(&fields)
{
    int offset = 1;
    for (const Field& f : fields) {
        offsets_.push_back(offset);
        offset += f.length;
    }
    bytes_.assign(static_cast<std::size_t>(offset), ' ');
}

void Record::set(int field, const Value& value)
{
    const Field& f = fields_->at(static_cast<std::size_t>(field));
    // Every refusal comes before the first byte is written.
    dbase_detail::encode_into(f, value, bytes_.data() + offsets_[static_cast<std::size_t>(field)]);
}

void Record::set_text(int field, std::string_view text)
{
    const Field& f = fields_->at(static_cast<std::size_t>(field));
    if (f.type != type::character)
        return set(field, std::string(text));
    dbase_detail::character_into(f, text, bytes_.data() + offsets_[static_cast<std::size_t>(field)]);
}

void Record::set_number(int field, double number)
{
    const Field& f = fields_->at(static_cast<std::size_t>(field));
    if (f.type != type::numeric && f.type != type::floating)
        return set(field, number);
    dbase_detail::numeric_into(f, number, bytes_.data() + offsets_[static_cast<std::size_t>(field)]);
}

void Record::set(std::string_view name, const Value& value)
{
    for (std::size_t i = 0; i < fields_->size(); ++i) {
        if (same_name((*fields_)[i].name, name)) {
            set(static_cast<int>(i), value);
            return;
        }
    }
    raise_error(err::field_not_found, "Field " + std::string(name) + " not found");
}

void Record::set_raw(int field, std::string_view bytes)
{
    const Field& f = fields_->at(static_cast<std::size_t>(field));
    std::string padded(bytes.substr(0, f.length));
    padded.resize(f.length, ' ');
    bytes_.replace(offsets_[field], f.length, padded);
}

void Record::clear()
{
    std::fill(bytes_.begin(), bytes_.end(), ' ');
}

// ---------------------------------------------------------------- writer

namespace dbase_detail {

// Work that trails a table's writes on a thread of its own, in the order it
// was posted: the print of the bytes written and the start of their way to
// the disk. The thread that writes a table of pairs is the one that copies
// every byte into the file's pages, the part that cannot be shared out; it
// need not read them all again for their print too.
class TrailingLane {
public:
    TrailingLane() : thread_([this] { serve(); }) {}
    ~TrailingLane()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    TrailingLane(const TrailingLane&) = delete;
    TrailingLane& operator=(const TrailingLane&) = delete;

    void post(std::function<void()> task)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Returns when every task posted has run; the first failure among them
    // is thrown once.
    void settle()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return tasks_.empty() && !running_; });
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    // Runs what is posted until told to stop with nothing left; after a
    // failure the rest is passed over, as the table is lost.
    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty())
                return;
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            running_ = true;
            const bool skip = failed_;
            lock.unlock();
            std::exception_ptr failure;
            if (!skip) {
                try {
                    task();
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            lock.lock();
            running_ = false;
            if (failure && !failed_) {
                failed_ = true;
                failure_ = failure;
            }
            if (tasks_.empty())
                idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false, stopping_ = false, failed_ = false;
    std::exception_ptr failure_;
    std::thread thread_; // last: it starts serving once the rest is made
};

} // namespace dbase_detail

TableWriter::TableWriter(std::string path, std::vector<Field> fields, std::uint8_t version)
    : path_(std::move(path)), fields_(std::move(fields)), version_(version)
{
    dbase_detail::check_fields(fields_, path_);
    journal_settle(path_);
    output_pass(path_);
    check_replaceable(path_);
    for (const Field& f : fields_)
        record_length_ += f.length;
    header_length_ = dbase_detail::header_size + dbase_detail::descriptor_size * static_cast<int>(fields_.size()) + 1;
    if (FileHold* hold = dbase_detail::hold_of(path_)) {
        // Records go straight into the bytes the hold will take: no block
        // passes through a buffer of its own on the way.
        memory_ = hold->fresh_bytes();
        memory_->assign(static_cast<std::size_t>(header_length_), '\0');
        unflushed_ = memory_->size();
        return;
    }
    open_work_file();
}

void TableWriter::open_work_file()
{
    temp_path_ = dbase_detail::unique_sibling(path_);
    file_ = work_file_stream(temp_path_);
    if (!file_) {
        const int e = errno;
        raise_io_error(e == ENOENT ? ENOTDIR : e, path_);
    }
    // The header is written again with the count at commit().
    buffer_.assign(static_cast<std::size_t>(header_length_), '\0');
    buffer_.reserve(flush_size + static_cast<std::size_t>(record_length_));
}

void TableWriter::spill()
{
    // The held table has grown past what is worth holding: what it has so
    // far goes to a work file beside its target, and the records that follow
    // go on there, so that a table of pairs costs a block of memory, not its
    // size. The hold takes the finished file at commit().
    const std::shared_ptr<std::string> held = std::move(memory_);
    open_work_file();
    buffer_.clear();
    // Its journal knows the bytes as they are written, not by reading
    // gigabytes back.
    print_.emplace();
    constexpr std::size_t chunk = flush_size;
    for (std::size_t done = 0; done < held->size(); done += chunk) {
        const std::size_t n = std::min(chunk, held->size() - done);
        std::fwrite(held->data() + done, 1, n, file_);
        print_->feed(held->data() + done, n);
    }
    if (std::ferror(file_))
        raise_io_error(errno ? errno : EIO, path_);
    unflushed_ = 0;
}

TableWriter::~TableWriter()
{
    // What trails the writes reads the file and the print: it ends first.
    trailing_.reset();
    if (file_)
        std::fclose(file_);
    if (!committed_ && !temp_path_.empty()) {
        std::error_code ec;
        fs::remove(temp_path_, ec);
    }
}

void TableWriter::flush()
{
    // The print is fed in the order of the bytes: what trails goes first.
    settle_trailing();
    try {
        if (memory_) {
            // A block's worth is counted as a write, as to a file.
            unflushed_ = 0;
            dbase_detail::count_write(path_);
            if (memory_->size() >= spill_size)
                spill();
        } else {
            dbase_detail::checked_write(file_, buffer_.data(), buffer_.size(), path_);
            if (print_)
                print_->feed(buffer_.data(), buffer_.size());
            writeback_.wrote(::fileno(file_), static_cast<std::int64_t>(buffer_.size()));
        }
    } catch (...) {
        buffer_.clear();
        throw;
    }
    buffer_.clear();
}

void TableWriter::append(const Record& record)
{
    append_raw(record.bytes());
}

void TableWriter::append(const std::vector<Value>& values)
{
    if (scratch_)
        scratch_->clear();
    else
        scratch_.emplace(fields_);
    for (std::size_t i = 0; i < values.size() && i < fields_.size(); ++i)
        scratch_->set(static_cast<int>(i), values[i]);
    append(*scratch_);
}

void TableWriter::expect(std::int64_t records)
{
    const std::int64_t bytes = std::max<std::int64_t>(records, 0) * record_length_ + header_length_ + 1;
    if (memory_ && bytes > static_cast<std::int64_t>(spill_size))
        spill();
    else if (memory_ && memory_->capacity() < static_cast<std::size_t>(bytes)) {
        // Room for the table grown by many fields: the next rebuilds of a
        // table that a model adds its working fields to write into these
        // pages again rather than fresh ones, which cost more to touch than
        // the records written into them (pages not written are never touched).
        auto room = static_cast<std::size_t>(std::min(bytes * 5 / 2, static_cast<std::int64_t>(spill_size)));
        // Rebuilds alternate between these bytes and those they replace, so
        // the smaller of the two bounds the growth either takes: room past
        // the other's is never written, yet lifts every block made after it.
        if (const FileHold* hold = dbase_detail::hold_of(path_)) {
            const std::size_t replaced = hold->held_room(path_);
            if (replaced >= static_cast<std::size_t>(bytes))
                room = std::min(room, replaced);
        }
        memory_->reserve(room);
    }
}

void TableWriter::append_raw(std::string_view bytes)
{
    if (static_cast<int>(bytes.size()) != record_length_)
        raise_error(err::bad_record_length, "Bad record length for " + dbase_detail::file_name_of(path_));
    append_records(bytes);
}

void TableWriter::append_records(std::string_view records)
{
    append_run(records, false);
}

void TableWriter::append_live_records(std::string_view records)
{
    append_run(records, true);
}

void TableWriter::settle_trailing()
{
    if (trailing_)
        trailing_->settle();
}

void TableWriter::append_run(std::string_view records, bool from_rows)
{
    assert(!committed_ && "append after commit");
    const auto length = static_cast<std::size_t>(record_length_);
    if (records.size() % length != 0)
        raise_error(err::bad_record_length, "Bad record length for " + dbase_detail::file_name_of(path_));
    // A long run of live records goes to the file as it stands, after the
    // block before it: a table of pairs is not copied through the block by
    // the one thread that writes it.
    const std::size_t count = records.size() / length;
    if (!memory_ && records.size() >= direct_size && count <= static_cast<std::size_t>(INT32_MAX - count_)) {
        bool live = true;
        for (std::size_t at = 0; at < records.size() && live && !from_rows; at += length)
            live = records[at] == ' ';
        if (live) {
            if (!buffer_.empty())
                flush();
            dbase_detail::checked_write(file_, records.data(), records.size(), path_);
            const auto feed = [this, data = records.data(), size = records.size(), fd = ::fileno(file_)] {
                if (print_)
                    print_->feed(data, size);
                writeback_.wrote(fd, static_cast<std::int64_t>(size));
            };
            if (from_rows) {
                if (!trailing_)
                    trailing_ = std::make_unique<dbase_detail::TrailingLane>();
                trailing_->post(feed);
            } else {
                settle_trailing();
                feed();
            }
            count_ += static_cast<std::int32_t>(count);
            return;
        }
    }
    while (!records.empty()) {
        if (count_ == INT32_MAX)
            raise_error(err::too_many_fields,
                        "Too many records for one dBASE table: " + dbase_detail::file_name_of(path_));
        // The records up to the one that fills the block, copied at once.
        std::string& to = memory_ ? *memory_ : buffer_;
        const std::size_t pending = memory_ ? unflushed_ : buffer_.size();
        const std::size_t to_block = flush_size - std::min(pending, flush_size);
        const std::size_t n = std::min({std::max<std::size_t>(1, (to_block + length - 1) / length),
                                        records.size() / length, static_cast<std::size_t>(INT32_MAX - count_)});
        const std::size_t at = to.size();
        to.append(records.data(), n * length);
        for (std::size_t k = 0; k < n; ++k)
            to[at + k * length] = ' ';
        count_ += static_cast<std::int32_t>(n);
        records.remove_prefix(n * length);
        if (memory_ ? (unflushed_ += n * length) >= flush_size : buffer_.size() >= flush_size)
            flush();
    }
}

void TableWriter::commit()
{
    (memory_ ? *memory_ : buffer_).push_back(dbase_detail::file_end);
    flush();

    const std::string header = dbase_detail::header_of(fields_, version_, count_);
    if (memory_) {
        dbase_detail::count_write(path_);
        memory_->replace(0, header.size(), header);
        if (FileHold* hold = dbase_detail::hold_of(path_))
            hold->set(path_, std::move(memory_));
        else
            dbase_detail::write_file_over(path_, *memory_);
        committed_ = true;
        return;
    }
    if (std::fseek(file_, 0, SEEK_SET) != 0)
        raise_io_error(errno, path_);
    dbase_detail::checked_write(file_, header.data(), header.size(), path_);
    if (print_)
        print_->overwrite(0, header.data(), header.size());
    const bool flushed = std::fflush(file_) == 0;
    const int flush_error = errno;
    FileHold* hold = dbase_detail::hold_of(path_);
    // The hold puts the file in place with the rest of its set, under its
    // journal, which takes only durable work files.
    const bool synced = !flushed || !hold || ::fsync(::fileno(file_)) == 0;
    const int sync_error = errno;
    const std::optional<FileIdentity> made = file_identity_of(::fileno(file_));
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (!flushed || !synced || !closed)
        raise_io_error(!flushed ? flush_error : !synced ? sync_error : close_error, path_);
    if (hold)
        hold->set_file(path_, temp_path_,
                       print_ ? std::to_string(print_->size()) + "=" + print_->finish() : std::string(), made);
    else
        file_put_in_place(temp_path_, path_);
    committed_ = true;
}

namespace dbase_detail {
namespace {

// Whether the rebuild of the held table `old` with `layout` would write the
// bytes it holds but for the header's date and the fields filled anew:
// the same fields in the same places, each filled one defined as before,
// every record live and marked so, nothing after the end-of-file mark.
bool same_but_filled(const Table& old, const std::vector<RebuildField>& fields, const std::vector<Field>& layout,
                     const std::string& header)
{
    const std::string* bytes = old.held();
    if (!bytes || fields.size() != old.fields().size() || old.has_deleted_records())
        return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int source = fields[i].source;
        if ((source >= 0 && source != static_cast<int>(i)) || layout[i] != old.fields()[i])
            return false;
    }
    const std::int32_t count = old.record_count();
    const auto length = static_cast<std::size_t>(old.record_length());
    if (bytes->size() != header.size() + static_cast<std::size_t>(count) * length + 1 || bytes->back() != file_end ||
        bytes->compare(0, 1, header, 0, 1) != 0 ||
        bytes->compare(4, header.size() - 4, header, 4, header.size() - 4) != 0)
        return false;
    if (FileHold* hold = hold_of(old.path()); hold && hold->all_live(old.path(), bytes))
        return true;
    for (std::int32_t r = 0; r < count; ++r)
        if ((*bytes)[header.size() + static_cast<std::size_t>(r) * length] != ' ')
            return false;
    return true;
}

// A rebuild in place of a held table that same_but_filled lets be written
// so: only the fields filled anew are written, into the held bytes, once
// every value is known, so that a stop or a failure leaves the bytes as
// they were. Each case it takes has a function of its own.
class InPlaceRebuild {
public:
    InPlaceRebuild(const Table& old, const std::vector<RebuildField>& fields, const std::vector<Field>& layout,
                   const std::string& header, FileHold& hold)
        : old_(old), fields_(fields), layout_(layout), header_(header), hold_(hold), count_(old.record_count()),
          length_(static_cast<std::size_t>(old.record_length()))
    {
        for (std::size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i].source < 0) {
                filled_.emplace_back(static_cast<std::size_t>(old_.field_offset(static_cast<int>(i))), int(i));
                if (!fields_[i].cell)
                    width_ += static_cast<std::size_t>(layout_[i].length);
                direct_ = direct_ && (fields_[i].numbers ? encodes_surely(layout_[i], fields_[i].numbers, count_)
                                                         : encodes_surely(layout_[i], fields_[i].values, count_));
            }
        given_.resize(filled_.size());
        numbers_.resize(filled_.size());
        written_.resize(filled_.size());
        held_cells_.resize(filled_.size());
    }

    // Writes the fields filled anew; false when a step stopped it, the
    // bytes as they were.
    template <class Fill>
    bool run(const Fill& fill, const std::function<bool(std::int32_t records_done)>& step,
             const std::function<std::int32_t(std::int32_t records_done)>& quiet)
    {
        if (direct_ ? !steps_first(step, quiet) : !encode_into_buffer(fill, step, quiet))
            return false;
        check_fields(layout_, old_.path());
        check_replaceable(old_.path());
        count_write(old_.path());
        std::vector<std::pair<int, int>> changes;
        for (const auto& [at, i] : filled_)
            changes.emplace_back(static_cast<int>(at), layout_[static_cast<std::size_t>(i)].length);
        find_cells_kept();
        if (direct_)
            find_numbers_kept();
        std::string& bytes = *hold_.writable(old_.path(), 1, &changes);
        char* const records = bytes.data() + header_.size();
        if (direct_)
            write_at_hand(records);
        else
            write_buffered(records);
        bytes.replace(0, header_.size(), header_);
        keep_what_was_written(bytes);
        return true;
    }

private:
    // Values that cannot fail to encode go straight into the records once
    // every step has passed: the steps run first, with nothing to do.
    bool steps_first(const std::function<bool(std::int32_t records_done)>& step,
                     const std::function<std::int32_t(std::int32_t records_done)>& quiet)
    {
        for (std::int32_t done = 1; done <= count_;) {
            if (!step(done))
                return false;
            done = (quiet ? std::max(quiet(done), done) : done) + 1;
        }
        return true;
    }

    // Any others go into a buffer first, record by record with their steps
    // (the cells a caller encodes stay where they are, and are only pointed
    // at).
    template <class Fill>
    bool encode_into_buffer(const Fill& fill, const std::function<bool(std::int32_t records_done)>& step,
                            const std::function<std::int32_t(std::int32_t records_done)>& quiet)
    {
        values_.assign(width_ * static_cast<std::size_t>(count_), ' ');
        for (std::size_t k = 0; k < filled_.size(); ++k)
            if (fields_[static_cast<std::size_t>(filled_[k].second)].cell)
                given_[k].resize(static_cast<std::size_t>(count_));
        // Only cells a caller encodes: the steps that would show
        // nothing new are passed over, as where every value is at
        // hand (the last one runs, after the last cell).
        const bool skips = quiet && width_ == 0;
        char* to = values_.data();
        for (std::int32_t r = 0, next = 1; r < count_; ++r) {
            for (std::size_t k = 0; k < filled_.size(); ++k) {
                const auto i = static_cast<std::size_t>(filled_[k].second);
                if (fields_[i].cell) {
                    given_[k][static_cast<std::size_t>(r)] = fields_[i].cell(r);
                    continue;
                }
                fill(static_cast<int>(i), r, to, to - width_);
                to += layout_[i].length;
            }
            if (r + 1 < next)
                continue;
            if (!step(r + 1))
                return false;
            next = (skips ? std::min(std::max(quiet(r + 1), r + 1), count_ - 1) : r + 1) + 1;
        }
        return true;
    }

    // What the cells given encoded hold, when this write in place
    // wrote them last: a cell that holds its bytes is not looked at.
    void find_cells_kept()
    {
        for (std::size_t k = 0; k < filled_.size(); ++k)
            if (!given_[k].empty()) {
                held_cells_[k] = hold_.cells(old_.path(), old_.held(), static_cast<int>(filled_[k].first),
                                             layout_[static_cast<std::size_t>(filled_[k].second)]);
                if (held_cells_[k] && held_cells_[k]->of.size() != static_cast<std::size_t>(count_))
                    held_cells_[k] = nullptr;
            }
    }

    // What the cells of each field hold now, when this write in place
    // wrote them last: values the same as then are not written again.
    void find_numbers_kept()
    {
        for (std::size_t k = 0; k < filled_.size(); ++k) {
            const Field& field = layout_[static_cast<std::size_t>(filled_[k].second)];
            const auto at = static_cast<int>(filled_[k].first);
            written_[k] = hold_.written(old_.path(), old_.held(), at, field);
            if (written_[k])
                numbers_[k] = hold_.numbers(old_.path(), old_.held(), at, field);
            if (!numbers_[k] || numbers_[k]->size() != static_cast<std::size_t>(count_) ||
                written_[k]->size() != static_cast<std::size_t>(count_))
                numbers_[k] = written_[k] = nullptr;
        }
    }

    // Values at hand, encoded straight into the records: only the cells
    // whose value changed where this write in place wrote them last. The
    // numbers written are read back as they stand, once: the next step
    // reads them from here.
    void write_at_hand(char* records)
    {
        // Vectors no one else holds any more are brought up to date
        // where they stand.
        const auto own = [](std::shared_ptr<const std::vector<double>>& v) {
            if (v.use_count() != 1)
                v = std::make_shared<const std::vector<double>>(*v);
            return const_cast<std::vector<double>*>(v.get());
        };
        for (std::size_t k = 0; k < filled_.size(); ++k) {
            const auto [at, i] = filled_[k];
            const Field& field = layout_[static_cast<std::size_t>(i)];
            const Value* values = fields_[static_cast<std::size_t>(i)].values;
            const double* given_numbers = fields_[static_cast<std::size_t>(i)].numbers;
            if (written_[k]) {
                if (given_numbers)
                    encode_changes(field, given_numbers, count_, records + at, length_, *own(numbers_[k]),
                                   *own(written_[k]));
                else
                    encode_changes(field, values, count_, records + at, length_, *own(numbers_[k]), *own(written_[k]));
                continue;
            }
            std::shared_ptr<std::vector<double>> read;
            std::shared_ptr<std::vector<double>> keys;
            if (field.type == type::numeric || field.type == type::floating) {
                read = std::make_shared<std::vector<double>>(static_cast<std::size_t>(count_),
                                                             std::numeric_limits<double>::quiet_NaN());
                keys = std::make_shared<std::vector<double>>(static_cast<std::size_t>(count_));
            }
            if (given_numbers)
                encode_column(field, given_numbers, count_, records + at, length_, read.get(), keys.get());
            else
                encode_column(field, values, count_, records + at, length_, read.get(), keys.get());
            numbers_[k] = std::move(read);
            written_[k] = std::move(keys);
        }
    }

    // The buffer's values copied into the records, and the cells given
    // encoded written where they differ.
    void write_buffered(char* records)
    {
        const char* from = values_.data();
        for (std::int32_t r = 0; width_ > 0 && r < count_; ++r) {
            char* record = records + static_cast<std::size_t>(r) * length_;
            for (const auto& [at, i] : filled_) {
                if (fields_[static_cast<std::size_t>(i)].cell)
                    continue;
                const auto w = static_cast<std::size_t>(layout_[static_cast<std::size_t>(i)].length);
                std::memcpy(record + at, from, w);
                from += w;
            }
        }
        std::size_t in_values = 0;
        for (std::size_t k = 0; k < filled_.size(); ++k) {
            const Field& field = layout_[static_cast<std::size_t>(filled_[k].second)];
            const auto w = static_cast<std::size_t>(field.length);
            if (!given_[k].empty()) {
                write_given_cells(k, records);
                continue;
            }
            if (field.type == type::numeric || field.type == type::floating)
                numbers_[k] = cell_numbers(field, count_, [&](std::int32_t r) {
                    return std::string_view(values_).substr(static_cast<std::size_t>(r) * width_ + in_values, w);
                });
            in_values += w;
        }
    }

    // A cell that holds its bytes already is left as it is: a model's
    // rounds change the labels of a few.
    void write_given_cells(std::size_t k, char* records)
    {
        const auto w = static_cast<std::size_t>(layout_[static_cast<std::size_t>(filled_[k].second)].length);
        const std::string& cells = *fields_[static_cast<std::size_t>(filled_[k].second)].cells;
        auto now = held_cells_[k] && held_cells_[k].use_count() == 1
                       ? std::const_pointer_cast<FileHold::Cells>(std::move(held_cells_[k]))
                       : std::make_shared<FileHold::Cells>(held_cells_[k] ? *held_cells_[k] : FileHold::Cells{});
        if (now->of.size() != static_cast<std::size_t>(count_))
            now->of.assign(static_cast<std::size_t>(count_), -1); // not known: looked at
        // Each cell given as the one of the same bytes held.
        // Found by their bytes, not by a walk of those held: a
        // table of thousands of centres has as many labels.
        std::vector<std::int32_t> as_held(cells.size() / w, -1);
        std::unordered_map<std::string, std::int32_t> held_at;
        for (std::size_t at = 0; at + w <= now->bytes.size(); at += w)
            held_at.emplace(now->bytes.substr(at, w), static_cast<std::int32_t>(at / w));
        char* out = records + filled_[k].first;
        for (std::size_t r = 0; r < given_[k].size(); ++r, out += length_) {
            const auto c = static_cast<std::size_t>(given_[k][r]);
            std::int32_t& held = as_held[c];
            if (held < 0) {
                const auto [place, added] = held_at.emplace(std::string(cells.data() + c * w, w),
                                                            static_cast<std::int32_t>(now->bytes.size() / w));
                if (added)
                    now->bytes.append(place->first);
                held = place->second;
            }
            std::int32_t& of = now->of[r];
            if (of == held)
                continue;
            if (of >= 0 || std::memcmp(out, cells.data() + c * w, w) != 0)
                std::memcpy(out, cells.data() + c * w, w);
            of = held;
        }
        held_cells_[k] = std::move(now);
    }

    // The hold keeps what was written, for the next write in place.
    void keep_what_was_written(std::string& bytes)
    {
        // Only fields and the header's date changed: every record is still live.
        hold_.mark_all_live(old_.path(), &bytes);
        for (std::size_t k = 0; k < filled_.size(); ++k)
            if (held_cells_[k] && !given_[k].empty())
                hold_.keep_cells(old_.path(), &bytes, static_cast<int>(filled_[k].first),
                                 layout_[static_cast<std::size_t>(filled_[k].second)], std::move(held_cells_[k]));
        for (std::size_t k = 0; k < filled_.size(); ++k)
            if (numbers_[k])
                hold_.keep_numbers(old_.path(), &bytes, static_cast<int>(filled_[k].first),
                                   layout_[static_cast<std::size_t>(filled_[k].second)], std::move(numbers_[k]),
                                   std::move(written_[k]));
    }

    const Table& old_;
    const std::vector<RebuildField>& fields_;
    const std::vector<Field>& layout_;
    const std::string& header_;
    FileHold& hold_;
    const std::int32_t count_;
    const std::size_t length_;
    std::vector<std::pair<std::size_t, int>> filled_; // offset, field
    std::size_t width_ = 0;                           // of the fields encoded here
    bool direct_ = true;
    std::string values_; // the buffer, when not direct
    std::vector<std::vector<std::int32_t>> given_;
    std::vector<std::shared_ptr<const std::vector<double>>> numbers_;
    std::vector<std::shared_ptr<const std::vector<double>>> written_;
    std::vector<std::shared_ptr<const FileHold::Cells>> held_cells_;
};

} // namespace
} // namespace dbase_detail

bool rebuild_table(const Table& old, const std::vector<RebuildField>& fields,
                   const std::function<Value(std::int32_t record, int field)>& value_of,
                   const std::function<bool(std::int32_t records_done)>& step,
                   const std::function<std::int32_t(std::int32_t records_done)>& quiet)
{
    // The table is written anew in its own place by design, held or not.
    const HeldRewrite own(old.path());
    std::vector<Field> layout;
    bool memo = false;
    for (const RebuildField& f : fields) {
        layout.push_back(f.field);
        if (f.source >= 0) {
            const Field& from = old.fields().at(static_cast<std::size_t>(f.source));
            assert(from.type == f.field.type && from.length == f.field.length && "taken over unchanged");
            memo = memo || from.type == type::memo;
            // Another program's table may hold a field this engine does not
            // write (a number 24 wide): it is read, but no field is added to
            // the table, before anything is written.
            if (!dbase_detail::writable_field(from))
                raise_error(err::unreadable_table,
                            "No field can be added to " + dbase_detail::file_name_of(old.path()) + ": its field " +
                                from.name + " (type '" + std::string(1, from.type) + "', " +
                                std::to_string(from.length) + " characters wide, " + std::to_string(from.decimals) +
                                " decimals) is not one a dBASE table of this program holds");
        }
    }
    const std::uint8_t version = memo ? old.version() : std::uint8_t{0x03};
    // Writes field i of record r at `out`, given or asked for; `before` is
    // where the field of record r - 1 was written.
    std::vector<dbase_detail::LastNumber> last(fields.size());
    const auto fill = [&](int i, std::int32_t r, char* out, const char* before) {
        const auto k = static_cast<std::size_t>(i);
        if (fields[k].cell) {
            const auto width = static_cast<std::size_t>(layout[k].length);
            const auto at = static_cast<std::size_t>(fields[k].cell(r));
            std::memcpy(out, fields[k].cells->data() + at * width, width);
        } else if (const Value* given = fields[k].values)
            last[k].encode(layout[k], given[r], out, before);
        else if (const double* numbers = fields[k].numbers)
            last[k].encode(layout[k], Value(numbers[r]), out, before);
        else
            last[k].encode(layout[k], value_of(r, i), out, before);
    };
    if (FileHold* hold = dbase_detail::hold_of(old.path());
        hold && old.held() && hold->bytes(old.path()).get() == old.held()) {
        const std::string header = dbase_detail::header_of(layout, version, old.record_count());
        if (dbase_detail::same_but_filled(old, fields, layout, header))
            return dbase_detail::InPlaceRebuild(old, fields, layout, header, *hold).run(fill, step, quiet);
    }
    TableWriter writer(old.path(), layout, version);
    const std::int32_t count = old.record_count();
    writer.expect(count);
    // What each record takes over from the old one, in runs of fields that
    // lie side by side in both, and the fields filled anew.
    struct Run {
        std::size_t to, from, width;
    };
    std::vector<Run> runs;
    std::vector<std::pair<std::size_t, int>> filled; // offset, field
    std::size_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto width = static_cast<std::size_t>(layout[i].length);
        if (fields[i].source < 0) {
            filled.emplace_back(offset, static_cast<int>(i));
        } else {
            const auto from = static_cast<std::size_t>(old.field_offset(fields[i].source));
            if (!runs.empty() && runs.back().to + runs.back().width == offset &&
                runs.back().from + runs.back().width == from)
                runs.back().width += width;
            else
                runs.push_back({offset, from, width});
        }
        offset += width;
    }
    std::string record(static_cast<std::size_t>(writer.record_length()), ' ');
    for (std::int32_t r = 0; r < count; ++r) {
        const std::string_view bytes = old.record_bytes(r);
        for (const Run& run : runs)
            std::memcpy(&record[run.to], bytes.data() + run.from, run.width);
        // The record is written again over the one before.
        for (const auto& [at, i] : filled)
            fill(i, r, &record[at], &record[at]);
        writer.append_raw(record);
        if (!step(r + 1))
            return false;
    }
    writer.commit();
    return true;
}

void create_table(const std::string& path, const std::vector<Field>& fields)
{
    TableWriter writer(path, fields);
    writer.commit();
}

void copy_file_over(const std::string& from, const std::string& to)
{
    // A held backup that every copy leaves as it is and that holds those
    // bytes already is not written again (a model's steps each copy the
    // table they write to it): nothing would change, in the hold or on disk.
    if (const FileHold* hold = dbase_detail::hold_of(to); hold && hold->copy_keeps(from, to)) {
        dbase_detail::count_write(to);
        return;
    }
    journal_settle(from);
    journal_settle(to);
    output_pass(to);
    work_file_copies(from, to);
    if (dbase_detail::hold_of(from) || dbase_detail::hold_of(to)) {
        std::shared_ptr<const std::string> bytes =
            dbase_detail::hold_of(from) ? FileHold::current()->bytes(from) : dbase_detail::read_whole_file(from);
        if (!bytes)
            raise_io_error(ENOENT, from);
        if (FileHold* hold = dbase_detail::hold_of(to)) {
            dbase_detail::count_write(to);
            hold->set(to, std::move(bytes));
        } else {
            dbase_detail::write_file_over(to, *bytes);
        }
        return;
    }
    std::FILE* in = open_plain_stream(from, "rb");
    if (!in)
        raise_io_error(errno, from);
    const std::string temp = dbase_detail::unique_sibling(to);
    std::FILE* out = work_file_stream(temp);
    if (!out) {
        const int e = errno;
        std::fclose(in);
        raise_io_error(e == ENOENT ? ENOTDIR : e, to);
    }
    try {
        work_file_copy_mode(::fileno(out), to);
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
            if (n == 0) {
                if (std::ferror(in))
                    raise_io_error(EIO, from);
                break;
            }
            dbase_detail::checked_write(out, buffer.data(), n, to);
        }
        if (std::fflush(out) != 0)
            raise_io_error(errno, to);
    } catch (...) {
        std::fclose(in);
        std::fclose(out);
        std::remove(temp.c_str());
        throw;
    }
    std::fclose(in);
    if (std::fclose(out) != 0) {
        const int e = errno;
        std::remove(temp.c_str());
        raise_io_error(e, to);
    }
    file_put_in_place(temp, to);
}

bool replaceable(const std::string& path)
{
    return target_writable(path);
}

void check_replaceable(const std::string& path)
{
    dbase_detail::refuse_second_name(path);
    refuse_unwritable(path);
}

void inject_write_failure(int nth_write)
{
    dbase_detail::write_fault_at = nth_write;
}

} // namespace qv::dbase
