// file_replace: a work file beside the target, renamed over it when complete.
#include "platform/filereplace.h"
#include "platform/plainfile.h"

#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

constinit Hook<PutInPlaceWatch> put_in_place_hook{"put in place watch"};

void put_in_place_told(const std::string& target)
{
    if (put_in_place_hook)
        put_in_place_hook(target);
}

namespace filereplace_detail {
namespace {

// Writes all of `bytes` at `fd`: 0, or the error that stopped it.
int write_whole(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Gives the work file open at `fd` the mode and group it takes at `target`;
// where that fails the work file goes, so nothing of it is left.
void take_mode_or_discard(int fd, const std::string& work, const std::string& target)
{
    try {
        work_file_take_mode(fd, target);
    } catch (...) {
        ::close(fd);
        ::unlink(work.c_str());
        throw;
    }
}

// Writes the parts to `work` and renames it over `target`; the descriptor
// stays open (and locked, when asked) for the caller, else it is closed.
int replace(const std::string& target, const std::string& work, std::string_view head, std::string_view body,
            const struct stat* keep, bool locked)
{
    // The mode a new file gets comes from the umask through open() itself.
    const int fd = work_file_create(work);
    if (fd < 0)
        raise_io_error(errno == ENOENT ? ENOTDIR : errno, target);
    const auto fail = [&](int failure) {
        ::close(fd);
        ::unlink(work.c_str());
        raise_io_error(failure, target);
    };
    if (locked && ::flock(fd, LOCK_EX) != 0)
        fail(errno);
    // A journal or marker is read by every owner of its set's files, any of
    // whom may finish it, whatever the umask of the one who made it.
    if (locked && ::fchmod(fd, 0644) != 0)
        fail(errno);
    for (const std::string_view bytes : {head, body})
        if (const int failure = write_whole(fd, bytes))
            fail(failure);
    if (keep != nullptr) {
        const timespec times[2] = {keep->st_atim, keep->st_mtim};
        ::futimens(fd, times);
    }
    if (!locked)
        take_mode_or_discard(fd, work, target);
    if (::fsync(fd) != 0)
        fail(errno);
    if (::rename(work.c_str(), target.c_str()) != 0)
        fail(errno);
    sync_folder_of(target);
    if (!locked)
        put_in_place_told(target);
    if (locked)
        return fd;
    if (::close(fd) != 0)
        raise_io_error(errno, target);
    return -1;
}

} // namespace
} // namespace filereplace_detail

void file_replace(const std::string& target, std::string_view bytes, Replaced old)
{
    file_replace(target, bytes, std::string_view(), old);
}

namespace filereplace_detail {
namespace {
// The file a new output at `given` replaces (output_target); a link to
// nothing is refused, naming it, as a file made through it would appear
// under another name.
std::string followed_target(const std::string& given)
{
    if (const std::string what = not_plain_name(given); what == "a link to nothing")
        raise_not_plain_file(given, what);
    return output_target(given);
}
} // namespace
} // namespace filereplace_detail

void file_replace(const std::string& given, std::string_view head, std::string_view body, Replaced old)
{
    const std::string target = filereplace_detail::followed_target(given);
    struct stat before {};
    const bool existed = ::stat(target.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode))
        raise_io_error(EISDIR, target);
    output_pass(target, old == Replaced::keeps_read_only ? ReadOnlyTarget::replaced : ReadOnlyTarget::refused);
    if (old == Replaced::refused_when_read_only)
        dbase::check_replaceable(target);
    const bool keep = existed && old != Replaced::refused_when_read_only;
    filereplace_detail::replace(target, work_file_beside(target, ".tyd"), head, body, keep ? &before : nullptr, false);
}

void file_put_in_place(const std::string& work, const std::string& given, OtherNames other_names, Synced synced,
                       Links links)
{
    std::string target = given;
    try {
        if (links == Links::followed)
            target = filereplace_detail::followed_target(given);
    } catch (...) {
        ::unlink(work.c_str());
        throw;
    }
    const auto fail = [&](int failure) {
        ::unlink(work.c_str());
        raise_io_error(failure, target);
    };
    try {
        journal_settle(target);
        output_pass(target);
        if (other_names == OtherNames::refused)
            refuse_other_names(target);
    } catch (...) {
        ::unlink(work.c_str());
        throw;
    }
    {
        std::string refused;
        const int fd = open_plain_file(work, O_RDONLY | O_NOFOLLOW, 0, &refused);
        if (fd < 0)
            fail(errno);
        filereplace_detail::take_mode_or_discard(fd, work, target);
        const bool done = synced == Synced::no || ::fsync(fd) == 0;
        const int sync_error = errno;
        ::close(fd);
        if (!done)
            fail(sync_error);
    }
    if (::rename(work.c_str(), target.c_str()) != 0)
        fail(errno == EISDIR ? EACCES : errno);
    if (synced == Synced::yes)
        sync_folder_of(target);
    put_in_place_told(target);
}

void work_file_copy(const std::string& from, const std::string& work, const std::string& target)
{
    const int in = open_plain_file(from, O_RDONLY);
    if (in < 0)
        raise_io_error(errno, from);
    work_file_copies(from, target);
    const int out = work_file_create(work);
    if (out < 0) {
        const int failure = errno;
        ::close(in);
        raise_io_error(failure == ENOENT ? ENOTDIR : failure, target);
    }
    const auto fail = [&](int failure, const std::string& named) {
        ::close(in);
        ::close(out);
        ::unlink(work.c_str());
        raise_io_error(failure, named);
    };
    try {
        work_file_copy_mode(out, target);
    } catch (...) {
        ::close(in);
        ::close(out);
        ::unlink(work.c_str());
        throw;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno, from);
        if (n == 0)
            break;
        if (const int failure = filereplace_detail::write_whole(out, {buffer.data(), static_cast<std::size_t>(n)}))
            fail(failure, target);
    }
    ::close(in);
    if (::close(out) != 0) {
        const int failure = errno;
        ::unlink(work.c_str());
        raise_io_error(failure, target);
    }
}

void file_copy_over(const std::string& from, const std::string& to)
{
    output_pass(to);
    const std::string work = work_file_beside(to, ".tyd");
    work_file_copy(from, work, to);
    file_put_in_place(work, to);
}

int file_replace_locked(const std::string& target, std::string_view bytes)
{
    return filereplace_detail::replace(target, work_file_name(target, ".tyd"), bytes, std::string_view(), nullptr,
                                       true);
}

void EarlyWriteback::wrote(int fd, std::int64_t bytes)
{
    constexpr std::int64_t stretch = std::int64_t{16} << 20;
    if (unstarted_.fetch_add(bytes) + bytes >= stretch) {
        unstarted_ = 0;
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

void refuse_other_names(const std::string& path)
{
    namespace fs = std::filesystem;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2)
        return;
    // The second names a commit gives the files it replaces, work files
    // beside them until the set is whole (or a journal that a killed run
    // left is settled), are the program's own: they are no user's names.
    auto others = static_cast<long long>(info.st_nlink) - 1;
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat work {};
        if (work_file_process(it->path().filename().string()) != 0 && ::lstat(it->path().c_str(), &work) == 0 &&
            work.st_dev == info.st_dev && work.st_ino == info.st_ino)
            --others;
    }
    if (others <= 0)
        return;
    const std::string names =
        others == 1 ? std::string("another name (a hard link)") : std::to_string(others) + " other names (hard links)";
    raise_error(err::permission_denied, error_description(err::permission_denied) + ": " + path +
                                            " cannot be replaced: the file has " + names +
                                            ", which a new file put in its place would leave on its old bytes. "
                                            "Nothing was changed. Work on a copy of the file, or remove its other "
                                            "names.");
}

} // namespace qv
