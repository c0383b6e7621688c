// Single running copy.
#include "shell/instance.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace instance_detail {
namespace {

std::string owner_text(const struct stat& st)
{
    return "belongs to another user (user id " + std::to_string(static_cast<unsigned long>(st.st_uid)) + ")";
}

// Opens the folder at `path` without following a link, when it is a folder
// of the user's own that no other user can write; else says why not. With
// `make`, a folder missing is made for the user alone, and one of the
// user's own that others could write is closed to them.
int open_own_folder(const std::string& path, bool make, std::string& why)
{
    if (make && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = path + " cannot be made (" + std::strerror(errno) + ")";
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = path + (errno == ELOOP || errno == ENOTDIR
                          ? " is no folder (a link or a file)"
                          : " cannot be opened (" + std::string(std::strerror(errno)) + ")");
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        why = path + " " + owner_text(st);
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 022) != 0 && (!make || ::fchmod(fd, 0700) != 0)) {
        why = path + " can be written by other users";
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder the lock lies in, open; -1 with why when there is none of the
// user's own.
int lock_folder(std::string& shown, std::string& why)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        shown = runtime;
        std::string runtime_why;
        const int fd = open_own_folder(shown, false, runtime_why);
        if (fd >= 0)
            return fd;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string temporary = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    shown = temporary + "/quorvan-" + std::to_string(static_cast<unsigned long>(::geteuid()));
    return open_own_folder(shown, true, why);
}

} // namespace
} // namespace instance_detail

void runtime_folder_settle()
{
    std::string folder, why;
    const int dir = instance_detail::lock_folder(folder, why);
    if (dir < 0)
        return;
    ::close(dir);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || folder != runtime)
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

InstanceLock instance_lock_take()
{
    std::string folder, why;
    const int dir = instance_detail::lock_folder(folder, why);
    if (dir < 0)
        return {InstanceLock::unguarded, -1, why};
    const std::string path = folder + "/quorvan.lock";
    const int fd = ::openat(dir, "quorvan.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    const int failure = errno;
    ::close(dir);
    if (fd < 0)
        return {InstanceLock::unguarded, -1,
                path + (failure == ELOOP ? " is a link"
                                         : " cannot be opened (" + std::string(std::strerror(failure)) + ")")};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return {InstanceLock::unguarded, -1,
                path + (S_ISREG(st.st_mode) ? " " + instance_detail::owner_text(st) : " is no plain file")};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {InstanceLock::another_copy, -1, {}};
    }
    return {InstanceLock::claimed, fd, {}};
}

bool instance_claim()
{
    static int held = -1;
    if (held >= 0)
        return true;
    const InstanceLock lock = instance_lock_take();
    switch (lock.outcome) {
    case InstanceLock::claimed: held = lock.fd; return true;
    case InstanceLock::another_copy: return false;
    case InstanceLock::unguarded: break;
    }
    // Another user's file where the lock would be must not keep the user's
    // program from starting: it runs, unguarded against a second copy.
    std::fprintf(stderr, "quorvan: no lock against a second copy can be kept: %s; this copy runs without it.\n",
                 lock.why.c_str());
    return true;
}

} // namespace qv
