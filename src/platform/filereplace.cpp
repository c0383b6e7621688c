// file_replace: a work file beside the target, renamed over it when complete.
#include "platform/filereplace.h"

#include "platform/dbase.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

void file_replace(const std::string& target, std::string_view bytes, Replaced old)
{
    file_replace(target, bytes, std::string_view(), old);
}

void file_replace(const std::string& target, std::string_view head, std::string_view body, Replaced old)
{
    struct stat before {};
    const bool existed = ::stat(target.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode))
        raise_io_error(EISDIR, target);
    if (old == Replaced::refused_when_read_only)
        dbase::check_replaceable(target);
    std::string work = target + ".XXXXXX";
    const int fd = ::mkstemp(work.data());
    if (fd < 0)
        raise_io_error(errno, target);
    const auto fail = [&](int failure) {
        ::unlink(work.c_str());
        raise_io_error(failure, target);
    };
    for (const std::string_view bytes : {head, body}) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int failure = n < 0 ? errno : ENOSPC;
                ::close(fd);
                fail(failure);
            }
            done += static_cast<std::size_t>(n);
        }
    }
    if (::fsync(fd) != 0) {
        const int failure = errno;
        ::close(fd);
        fail(failure);
    }
    if (::close(fd) != 0)
        fail(errno);
    // mkstemp makes the work file private: give it the mode a new file gets.
    mode_t mode = 0;
    if (existed && old == Replaced::keeps_mode_and_times) {
        mode = before.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = static_cast<mode_t>(0666 & ~mask);
    }
    ::chmod(work.c_str(), mode);
    if (existed && old == Replaced::keeps_mode_and_times) {
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat(AT_FDCWD, work.c_str(), times, 0);
    }
    if (::rename(work.c_str(), target.c_str()) != 0)
        fail(errno);
}

} // namespace qv
