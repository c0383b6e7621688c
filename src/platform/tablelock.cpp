// The lock of a table a run will write, on a file beside it keyed by its
// name in its folder.
#include "platform/tablelock.h"

#include "platform/namefind.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace {

// The lock files this process holds, by identity: an open of a table it
// holds need not try the lock to know it is no killed run's.
std::mutex held_mutex;
std::set<std::pair<dev_t, ino_t>> held_files;

bool held_here(const struct stat& st)
{
    const std::lock_guard<std::mutex> lock(held_mutex);
    return held_files.contains({st.st_dev, st.st_ino});
}

// A file system that gives no locks, or refuses them for this file.
bool no_locks(int failure)
{
    return failure == EINVAL || failure == ENOLCK || failure == EOPNOTSUPP || failure == ENOSYS;
}

// A lock on the whole file open at `fd`: true once taken, false while
// another open file description holds it; `failure` set where the system
// gives none.
bool try_lock(int fd, int& failure)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        failure = errno;
        return false;
    }
}

[[noreturn]] void raise_held(const std::string& table, const std::string& lock)
{
    raise_error(err::path_file_access,
                error_description(err::path_file_access) + ": " + table +
                    " is held by another run of the program, which is writing it (its lock " + lock +
                    " is taken), so this command does not work on it, and nothing was changed. Wait for that run to "
                    "end and run the command again.");
}

} // namespace

std::chrono::milliseconds TableLock::table_lock_wait()
{
    if (const char* set = std::getenv("QUORVAN_LOCK_WAIT")) {
        char* end = nullptr;
        const double seconds = std::strtod(set, &end);
        if (end != set && *end == '\0' && seconds >= 0 && seconds <= 3600)
            return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return std::chrono::seconds(600);
}

std::string TableLock::lock_path(const std::string& path)
{
    // The folder as it stands, through any linked folder: every spelling
    // of the table's folder finds one lock.
    const fs::path at = folder_resolved(path);
    return (at.parent_path() / lock_name_of(at.filename().string())).string();
}

constinit Hook<LockWaitStep> table_lock_wait_hook{"table lock wait"};

TableLock::TableLock(const std::string& path, std::chrono::milliseconds wait) : lock_(lock_path(path))
{
    const auto until = std::chrono::steady_clock::now() + wait;
    // Whoever was told of the wait is told of its end, however it ends.
    struct Told {
        const std::string& table;
        bool waited = false;
        ~Told()
        {
            if (waited && table_lock_wait_hook)
                table_lock_wait_hook(table, false);
        }
    } told{path};
    for (;;) {
        int fd = ::open(lock_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(lock_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
            // Every user who may write the table's folder may lock it.
            if (fd >= 0)
                (void)::fchmod(fd, 0666);
            else if (errno == EEXIST)
                continue;
        }
        if (fd < 0) {
            const int failure = errno;
            struct stat st {};
            if (failure == ELOOP || (::lstat(lock_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
                raise_error(err::path_file_access,
                            error_description(err::path_file_access) + ": " + path + " cannot be locked: " + lock_ +
                                ", at the name of its lock, is no plain file, which the program never makes there; "
                                "nothing was changed. Remove " +
                                fs::path(lock_).filename().string() + " and try again.");
            // No lock can be made here: the commit finds what this user may
            // do in the folder.
            return;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            raise_error(err::path_file_access,
                        error_description(err::path_file_access) + ": " + path + " cannot be locked: " + lock_ +
                            ", at the name of its lock, is no plain file; nothing was changed. Remove " +
                            fs::path(lock_).filename().string() + " and try again.");
        }
        int failure = 0;
        if (try_lock(fd, failure)) {
            // The lock counts only on the file at the name: a holder that
            // let go removed the file it locked, and a new one stands.
            struct stat now {};
            if (::lstat(lock_.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
                fd_ = fd;
                dev_ = opened.st_dev;
                ino_ = opened.st_ino;
                const std::lock_guard<std::mutex> lock(held_mutex);
                held_files.insert({dev_, ino_});
                return;
            }
            ::close(fd);
            continue;
        }
        ::close(fd);
        if (no_locks(failure))
            return;
        if (std::chrono::steady_clock::now() >= until)
            raise_held(path, lock_);
        if (table_lock_wait_hook) {
            told.waited = true;
            if (!table_lock_wait_hook(path, true))
                raise_held(path, lock_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string TableLock::lock_name_of(std::string_view name)
{
    std::string stem(name.substr(0, std::min(name.size(), name.rfind('.'))));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ".~" + stem + ".lock";
}

bool TableLock::lock_name(const std::string& name)
{
    constexpr std::string_view suffix = ".lock";
    return name.size() > 2 + suffix.size() && name.starts_with(".~") && name.ends_with(suffix) &&
           name.compare(0, 3, ".~w") != 0;
}

void TableLock::clear_stale(const std::string& lock)
{
    struct stat st {};
    if (::lstat(lock.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0 || held_here(st))
        return;
    const int fd = ::open(lock.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    int failure = 0;
    struct stat opened {
    }, now{};
    if (try_lock(fd, failure) && ::fstat(fd, &opened) == 0 && ::lstat(lock.c_str(), &now) == 0 &&
        now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        (void)::unlink(lock.c_str());
    ::close(fd);
}

TableLock::~TableLock()
{
    if (fd_ < 0)
        return;
    // Removed while it is held and still the file at the name, so that no
    // one locks a file that is gone; one that cannot be removed (another
    // user's, in a folder with the sticky bit) stays for the next.
    struct stat now {};
    if (::lstat(lock_.c_str(), &now) == 0 && now.st_dev == dev_ && now.st_ino == ino_)
        (void)::unlink(lock_.c_str());
    {
        const std::lock_guard<std::mutex> lock(held_mutex);
        held_files.erase({dev_, ino_});
    }
    ::close(fd_);
}

} // namespace qv
