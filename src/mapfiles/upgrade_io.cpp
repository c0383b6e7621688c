// File access of the upgrade steps.
#include "mapfiles/upgrade_io.h"
#include "platform/plainfile.h"

#include "mapfiles/longop.h"
#include "platform/file_lookup.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "shell/messages.h"
#include "shell/state.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

// An existing file is found in any letter case, as the program's readers find it.
UpgradeFile::UpgradeFile(const std::string& path, Mode mode) : path_(mode == create ? path : file_lookup_nocase(path))
{
    // "rb" and "r+b" need an existing file, while "w+b" creates one or empties the one there is.
    const char* how = mode == read_only ? "rb" : mode == update ? "r+b" : "w+b";
    stream_ = open_plain_stream(path_, how);
    if (!stream_ && mode == update && errno == EACCES)
        raise_io_error(errno, path);
    if (!stream_)
        raise_io_error(errno, path);
}

UpgradeFile::~UpgradeFile()
{
    // The result is not looked at, so code that writes has to call close() or commit() to learn of
    // a failed last flush.
    if (stream_)
        std::fclose(stream_);
}

void UpgradeFile::close()
{
    if (!stream_)
        return;
    // Cleared before fclose, which ends the stream even when it fails: the destructor must not
    // close it a second time once the error is raised.
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0)
        raise_io_error(errno, path_);
}

void UpgradeFile::commit(const std::string& target)
{
    if (!stream_)
        return;
    // Flushed separately so that a failed write names the target; close() would name path_.
    if (std::fflush(stream_) != 0)
        raise_io_error(errno, target);
    close();
    file_put_in_place(path_, target);
}

void UpgradeFile::read_at(std::int64_t offset, char* bytes, std::size_t count)
{
    // Record numbers below 1 end here: record 0 of length 40 gives the offset -40.
    if (offset < 0 || fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0)
        raise_error(err::bad_record_number);
    // A short count comes from a read error as well as from the end of the file; ferror tells them
    // apart.
    if (std::fread(bytes, 1, count, stream_) != count) {
        if (std::ferror(stream_))
            raise_io_error(errno, path_);
        raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + path_);
    }
}

void UpgradeFile::write_at(std::int64_t offset, const char* bytes, std::size_t count)
{
    // There is no upper bound: a write past the end lengthens the file.
    if (offset < 0 || fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0)
        raise_error(err::bad_record_number);
    if (std::fwrite(bytes, 1, count, stream_) != count)
        raise_io_error(errno, path_);
}

ScratchFile::~ScratchFile()
{
    // The error_code form reports a failed removal without throwing, as the destructor may run
    // while an exception unwinds.
    std::error_code ignored;
    if (!kept_)
        fs::remove(path_, ignored);
}

std::int64_t file_length(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

bool backup_copy(const std::string& given, const std::string& backup, const std::string& message)
{
    const std::string member = file_lookup_nocase(given);
    std::error_code ec;
    if (!fs::is_regular_file(member, ec))
        raise_error(err::file_not_found, error_description(err::file_not_found) + ": " + member);
    shell.error_detail_text = member;
    loader_display::begin(message);
    file_copy_over(member, backup);
    // The cancel is asked for only after the copy, so the backup has been written even when the
    // result is false.
    const bool cancelled = loader_display::progress(1, 1);
    loader_display::end();
    return !cancelled;
}

bool member_rewrite(const std::string& member, const std::string& backup, int old_length, int new_length,
                    const std::string& message,
                    const std::function<bool(std::int32_t i, const char* old_record, char* new_record)>& convert,
                    bool stops_on_cancel)
{
    ScratchFile scratch(work_file_beside(member, ".tyd"));
    const std::string& fresh = scratch.path();
    std::error_code ec;

    loader_display::begin(message);
    UpgradeFile from(backup, UpgradeFile::read_only);
    UpgradeFile to(fresh, UpgradeFile::create);
    // A partial record at the end is left out: 205 bytes of 68-byte records give 3.
    const std::int64_t count = file_length(backup) / old_length;
    // Records go through in runs, so that large members are read and
    // written sequentially.
    constexpr std::int64_t run = 4096;
    std::vector<char> old_records(static_cast<std::size_t>(run * old_length));
    std::vector<char> new_records(static_cast<std::size_t>(run * new_length));
    for (std::int64_t first = 1; first <= count; first += run) {
        // The last run may be shorter: 5000 records go as 4096 from record 1 and 904 from record
        // 4097.
        const std::int64_t n = std::min(run, count - first + 1);
        from.read_at((first - 1) * old_length, old_records.data(), static_cast<std::size_t>(n * old_length));
        // Cleared for each run, so that bytes convert leaves alone are zero and not those of the
        // run before.
        std::fill(new_records.begin(), new_records.end(), '\0');
        for (std::int64_t k = 0; k < n; ++k) {
            // Returning here closes both streams and then removes the scratch file, in reverse
            // order of declaration. The display stays open; the upgrade steps end it after their
            // guarded block.
            if (!convert(static_cast<std::int32_t>(first + k), old_records.data() + k * old_length,
                         new_records.data() + k * new_length))
                return false;
            const bool cancelled =
                loader_display::progress(static_cast<std::int32_t>(first + k), static_cast<std::int32_t>(count));
            if (cancelled && stops_on_cancel)
                return false;
        }
        to.write_at((first - 1) * new_length, new_records.data(), static_cast<std::size_t>(n * new_length));
    }
    from.close();
    to.commit(member);
    // Only after the commit: until then an error has to remove the new file.
    scratch.keep();
    loader_display::end();
    return true;
}

std::string upgrade_question_title()
{
    return shell.version_text + " " + product_name + " service department";
}

void upgrade_refuse(const std::string& text)
{
    message_wait(text, kind::done);
    shell.abort_flag = -1;
}

std::int32_t short_at(const char* at)
{
    // The bytes go through uint8_t so that a high low byte does not spread its sign; the cast to
    // int16_t then gives the sign of the whole: FE FF is 0xFFFE, that is -2.
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(at[0]) | (static_cast<std::uint8_t>(at[1]) << 8));
}

} // namespace qv
