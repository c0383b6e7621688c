// The journalled commit of several work files, its completion after a kill,
// and what clean-ups must leave to a journal or a running process.
#include "platform/journal.h"
#include "platform/plainfile.h"

#include "platform/faults.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/fingerprint.h"
#include "platform/folderlist.h"
#include "platform/namefind.h"
#include "platform/run_error.h"
#include "platform/tablelock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace journal_detail {
namespace {

constexpr std::string_view mark_suffix = ".commit";
// A journal names a few files a line: anything larger was not written by a
// commit and is not read.
constexpr std::size_t most_journal_bytes = 256 * 1024;
// How long a commit waits for another copy's commit in the same folder, and
// a reader for whoever holds a journal or marker: a commit holds them for
// the moments its renames take, so a lock held longer is held by something
// else, and is reported, not waited on. QUORVAN_LOCK_WAIT gives another
// number of seconds, for tests.
std::chrono::milliseconds lock_wait()
{
    if (const char* set = std::getenv("QUORVAN_LOCK_WAIT")) {
        char* end = nullptr;
        const double seconds = std::strtod(set, &end);
        if (end != set && *end == '\0' && seconds >= 0 && seconds <= 3600)
            return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return std::chrono::seconds(120);
}

// Any user who can read a file or folder can lock it, and a user can
// neither see nor end another user's process: what a refusal of a held one
// advises then.
constexpr const char* held_by_another_user =
    "The process may be another user's, which you can neither see nor end: then ask that user to end it, or work "
    "on a copy of the files in a folder of your own.";

// Takes the lock of the file or folder open at `fd`, trying until `until`
// when `wait`: false when another holds it still. A file system that cannot
// lock counts as locked, so that its files are committed and read as before.
bool lock_by(int fd, bool wait, std::chrono::steady_clock::time_point until)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (errno == EINTR)
            continue;
        if (!wait || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The path with its folder's symbolic links resolved, the file's own name
// kept: a journal renames over a link itself, as a plain rename does.
fs::path placed(const std::string& path)
{
    return folder_resolved(path);
}

std::string key_of(const std::string& path)
{
    return placed(path).string();
}

// The journals and markers this process is committing: it holds their
// locks and must never wait on them itself.
std::mutex committing_mutex;
std::set<std::string> committing;

bool is_committing(const std::string& key)
{
    const std::lock_guard<std::mutex> lock(committing_mutex);
    return committing.count(key) != 0;
}

// The files of one commit of this process, locked until it ends however it
// ends.
class CommitLocks {
public:
    ~CommitLocks()
    {
        const std::lock_guard<std::mutex> lock(committing_mutex);
        for (const std::string& path : paths_)
            committing.erase(path);
        for (const int fd : fds_)
            ::close(fd);
    }
    void claim(const std::string& key)
    {
        const std::lock_guard<std::mutex> lock(committing_mutex);
        committing.insert(key);
        paths_.push_back(key);
    }
    void hold(int fd) { fds_.push_back(fd); }

private:
    std::vector<std::string> paths_;
    std::vector<int> fds_;
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Why a journal cannot be carried out, for the advice the refusal gives.
enum class Cause {
    damaged,    // cut, crafted, of another set, no plain file, or torn: rebuild the set
    foreign,    // another user's: not ours to obey
    held,       // locked by another process for long: end it, or wait
    unwritable, // a rename the folder refused: finished once it can be written
    other_user, // another owner of the set's files made it, and only that user may finish it
    orphaned,   // its markers and second names stand, the journal is gone, and the set cannot be made whole
    not_one,    // what stands at the name is no plain file: no journal or marker at all
    failed,     // a step failed with a fault of the system (`failure`), and is tried again
};

// The error number of a failure of the system while files are put in
// place or back: a fault of the disk or device, a full disk, else a
// refused access.
int failure_number(int failure)
{
    switch (failure) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::disk_full;
    case EIO:
    case ENXIO:
    case ENODEV:
    case EUCLEAN:
    case ENOMEDIUM:
    case ESTALE: return err::device_io_error;
    default: return err::path_file_access;
    }
}

// Whether a rename or removal failed for want of leave, which a writable
// folder mends.
bool refused_access(int failure)
{
    return failure == EACCES || failure == EPERM || failure == EROFS;
}

// A step back of an undo or a recovery, tried once more when it fails: only
// a failure that lasts counts. 0, else -1 with errno the second failure's.
template <typename Step> int tried_twice(const Step& step)
{
    return step() == 0 ? 0 : step();
}

// The folders where this process left a journal whose undo failed, which
// the end of the run settles again (journal_settle_left).
std::mutex left_mutex;
std::set<std::string> left_folders;

void leave_to_end_of_run(const fs::path& journal)
{
    const std::lock_guard<std::mutex> lock(left_mutex);
    left_folders.insert(journal.parent_path().empty() ? std::string(".") : journal.parent_path().string());
}

// A journal or marker opened for reading: never through a link, never
// waiting on a pipe or a device, only a small plain file, and only one of
// the user who runs the program. `why` says why something that stands at
// the name cannot be one.
struct Opened {
    int fd = -1;
    std::string why;
    Cause cause = Cause::damaged;
};

// The user who runs the program, asked once a process: every lookup of a
// file names its marker by it, and a call to the system costs more than the
// rest of the lookup. A forked child asks anew: it may run as another user.
std::atomic<long long> asked_user{-1};

uid_t running_user()
{
    static const bool forget_in_child = [] {
        ::pthread_atfork(nullptr, nullptr, [] { asked_user.store(-1, std::memory_order_relaxed); });
        return true;
    }();
    (void)forget_in_child;
    long long user = asked_user.load(std::memory_order_relaxed);
    if (user < 0) {
        user = static_cast<long long>(::geteuid());
        asked_user.store(user, std::memory_order_relaxed);
    }
    return static_cast<uid_t>(user);
}

// Whether what `st` describes was made by the user who runs the program:
// what another user left in a shared folder is never obeyed.
bool ours(const struct stat& st)
{
    return st.st_uid == running_user();
}

// The user whose journal this thread settles: the one who runs the
// program, or another owner of the set's files whose change it finishes
// (JournalOf).
thread_local long long settled_owner = -1;

uid_t journal_owner()
{
    return settled_owner >= 0 ? static_cast<uid_t>(settled_owner) : running_user();
}

// Whether what `st` describes is of the user whose journal is settled.
bool owners(const struct stat& st)
{
    return st.st_uid == journal_owner();
}

class JournalOf {
public:
    explicit JournalOf(uid_t user) : before_(settled_owner) { settled_owner = user; }
    ~JournalOf() { settled_owner = before_; }
    JournalOf(const JournalOf&) = delete;
    JournalOf& operator=(const JournalOf&) = delete;

private:
    long long before_;
};

// What `st` describes, for a message: "a file", "a folder", ...
std::string kind_text(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return "a file";
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISLNK(st.st_mode))
        return "a link";
    if (S_ISFIFO(st.st_mode))
        return "a pipe";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return "a special file";
}

std::string owner_text(const struct stat& st)
{
    return "belongs to another user (user id " + std::to_string(static_cast<unsigned long>(st.st_uid)) + ")";
}

Opened open_plain(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        const int failure = errno;
        // A journal is a plain file readable by all: a link or a socket at
        // its name records no change, and another user's file is not ours
        // to obey; neither tells of a set part old and part new.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return {-1, "is " + kind_text(st) + ", not a plain file", Cause::not_one};
            if (!owners(st))
                return {-1, owner_text(st), Cause::foreign};
        }
        return {-1, std::string("cannot be read (") + std::strerror(failure) + ")"};
    }
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = "is not a plain file";
    } else if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, "is " + kind_text(st) + ", not a plain file", Cause::not_one};
    } else if (static_cast<unsigned long long>(st.st_size) > most_journal_bytes)
        why = "is far too large to be one";
    else if (!owners(st)) {
        ::close(fd);
        return {-1, owner_text(st), Cause::foreign};
    }
    if (!why.empty()) {
        ::close(fd);
        return {-1, why};
    }
    return {fd, {}};
}

// Opens `path` as above and takes its lock, waiting for whoever holds it
// unless `wait` is false, and no longer than lock_wait(); the descriptor is
// of the file that stands at `path` once locked. None when there is none,
// or when another holds it and we do not wait; refused when it is held
// past the wait.
Opened open_locked(const std::string& path, bool wait)
{
    const auto until = std::chrono::steady_clock::now() + lock_wait();
    for (;;) {
        Opened opened = open_plain(path);
        if (opened.fd < 0)
            return opened;
        if (!lock_by(opened.fd, wait, until)) {
            ::close(opened.fd);
            if (!wait)
                return {};
            return {-1, "has been held by another process for longer than a commit takes", Cause::held};
        }
        struct stat held {
        }, now{};
        if (::fstat(opened.fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            return opened;
        // Finished and removed, or replaced, while we waited: look again.
        ::close(opened.fd);
    }
}

// The bytes of a small file open at `fd`, no more than a journal holds.
std::string text_of(int fd)
{
    std::string text;
    char buffer[4096];
    for (off_t at = 0; text.size() <= most_journal_bytes;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return text;
}

std::string text_of_file(const std::string& path)
{
    const Opened opened = open_plain(path);
    const Descriptor fd(opened.fd);
    return fd.get() < 0 ? std::string() : text_of(fd.get());
}

std::vector<std::string> split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find(at, from);
        parts.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            return parts;
        from = end + 1;
    }
}

// The checksum that closes a journal or marker: FNV-1a, 64 bits.
std::string checksum(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016" PRIx64, hash);
    return out;
}

std::string sealed(const std::string& body)
{
    return body + "S " + checksum(body) + "\n";
}

// The lines of a sealed text; false when the text is not whole (cut,
// emptied or overwritten).
bool unsealed(const std::string& text, std::vector<std::string>& lines)
{
    if (text.size() < 20 || text.size() > most_journal_bytes || text.back() != '\n')
        return false;
    const std::size_t last = text.rfind('\n', text.size() - 2);
    const std::size_t from = last == std::string::npos ? 0 : last + 1;
    const std::string seal = text.substr(from, text.size() - 1 - from);
    const std::string body = text.substr(0, from);
    if (seal != "S " + checksum(body) || body.empty())
        return false;
    lines = split(body.substr(0, body.size() - 1), '\n');
    return true;
}

bool is_mark_name(const std::string& name)
{
    return name.size() > 2 + mark_suffix.size() && name.starts_with(".~") && name.ends_with(mark_suffix) &&
           work_file_process(name) == 0;
}

// A name a journal may hold: a file of its own folder, nothing more.
bool plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// ".~<NAME>.commit" for a file named `name`.
std::string upper_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string mark_name(const std::string& name)
{
    return ".~" + upper_ascii(name) + std::string(mark_suffix);
}

// ".~<NAME>.commit" beside `target`.
fs::path commit_mark(const fs::path& target)
{
    return target.parent_path() / mark_name(target.filename().string());
}

// ".~<NAME>~<user id>.commit": where a commit of the user who runs the
// program puts its marker when another user's file stands at the first
// name, which it may not replace in a shared folder.
std::string own_mark_name(const std::string& name)
{
    return ".~" + upper_ascii(name) + "~" + std::to_string(static_cast<unsigned long>(journal_owner())) +
           std::string(mark_suffix);
}

fs::path own_mark(const fs::path& target)
{
    return target.parent_path() / own_mark_name(target.filename().string());
}

// Whether `mark` is a name of the marker of a file named `name`.
bool mark_of(const std::string& mark, const std::string& name)
{
    return mark == mark_name(name) || mark == own_mark_name(name);
}

// A file's name without its extension, in capitals: what names its set.
std::string stem_of(const fs::path& path)
{
    const std::string name = path.filename().string();
    return upper_ascii(name.substr(0, name.rfind('.')));
}

// What follows ".~w<pid>-<n>-" in the name of a work file: the name of the
// file it was made for, and its own suffix.
std::string after_work_mark(const std::string& work)
{
    return work.substr(work.find('-', work.find('-') + 1) + 1);
}

// A work file made for a target named `target` beside it:
// ".~w<pid>-<n>-<target>...".
bool made_for(const std::string& work, const std::string& target)
{
    return work_file_process(work) != 0 && after_work_mark(work).starts_with(target);
}

// What stands at a path: "-" for nothing, else its size and a hash of
// every byte ("<size>=<hash>"), which a move, a copy and a touch all keep
// and any change of a byte does not; "?" for anything else (a link, a
// folder, a pipe, a file that cannot be read), which no journal records: a
// journal acts only on plain files whose every byte it knows, and one that
// records a file by anything less (its times, a sample of its bytes) was
// not written by a commit and is damaged.
// `seen`, when given, is what stood at the name when it was looked at or
// opened, so that whose it was is known after it is gone.
std::string identity(const fs::path& path, struct stat* seen = nullptr)
{
    // A file that another process removes between the look and the open
    // is looked at again: what stands there is nothing, or the next file.
    for (int look = 0; look < 16; ++look) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return "-";
        if (seen)
            *seen = st;
        if (!S_ISREG(st.st_mode))
            return "?";
        const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (fd.get() < 0 && errno == ENOENT)
            continue;
        struct stat opened {};
        std::string hash;
        if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            !bytes_fingerprint(fd.get(), static_cast<std::uint64_t>(opened.st_size), hash, Coverage::every_byte))
            return "?";
        if (seen)
            *seen = opened;
        return std::to_string(static_cast<long long>(opened.st_size)) + "=" + hash;
    }
    return "?";
}

bool hex_digits(std::string_view text)
{
    return text.size() == 16 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Whether `text` is an identity as identity() writes it.
bool identity_text(const std::string& text)
{
    if (text == "-")
        return true;
    const std::size_t equals = text.find('=');
    return equals != std::string::npos && equals > 0 && equals <= 19 &&
           std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(equals),
                       [](char c) { return c >= '0' && c <= '9'; }) &&
           hex_digits(std::string_view(text).substr(equals + 1));
}

// A file's device and inode as a journal records its work file's ("-" for
// none).
std::string file_text(const std::optional<FileIdentity>& file)
{
    return file ? std::to_string(static_cast<unsigned long long>(file->device)) + ":" +
                      std::to_string(static_cast<unsigned long long>(file->inode))
                : std::string("-");
}

std::string file_text_at(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "-";
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// The identities of the files a recovery looks at, each hashed once.
class Identities {
public:
    bool is(const fs::path& path, const std::string& recorded)
    {
        auto found = known_.find(path.string());
        if (found == known_.end())
            found = known_.emplace(path.string(), identity(path)).first;
        return found->second == recorded;
    }

private:
    std::map<std::string, std::string> known_;
};

// A folder's identity: its device and inode, which a move keeps and a copy
// does not.
std::string folder_identity(const fs::path& folder)
{
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return "-";
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// Whoever commits in a folder holds its lock for the whole commit, so two
// copies of the program putting the same set in place do so one after the
// other; a copy stopped in its commit for long is reported, not waited for.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            raise_io_error(errno, folder.string());
        if (!lock_by(fd_, true, std::chrono::steady_clock::now() + lock_wait())) {
            ::close(fd_);
            raise_error(err::path_file_access,
                        "Path/File access error: the folder " + folder.string() +
                            " has been held by another process for longer than a commit takes; the output is left "
                            "as it was. End the process that holds the folder open (or wait for the copy of the "
                            "program that does to end) and try again. " +
                            std::string(held_by_another_user));
        }
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// A journal as read back: its renames and removals, names resolved against
// the folder it lies in.
struct Read {
    struct Rename {
        fs::path work, target;
        std::string old_identity, new_identity;
        // The second name the commit gave the file it replaced, which holds
        // its old bytes until the set is whole; `recorded` when the journal
        // names it (made afresh, at a name no one could take first), else
        // the name an older commit would have used.
        fs::path kept;
        bool recorded = false;
        // The work file's device and inode as the commit found it, when
        // the journal names them: a file at its name that is not that one
        // is never put in place.
        std::string work_file;
    };
    struct Removal {
        fs::path path;
        std::string identity; // "*" for a marker of its own
    };
    std::vector<Rename> renames;
    std::vector<Removal> removals;
    std::string folder; // the identity of the folder it was written in

    // Whether `mark` is the marker of a file this journal renames or removes.
    bool marks(const std::string& mark) const
    {
        for (const Rename& r : renames)
            if (mark_of(mark, r.target.filename().string()))
                return true;
        for (const Removal& d : removals)
            if (d.identity != "*" && mark_of(mark, d.path.filename().string()))
                return true;
        return false;
    }
};

// Reads the lines of the journal `name` of `folder`; the empty text when
// it is whole, else why it cannot be carried out. A journal names plain
// files of its own folder only, lies at the marker of its first target,
// moves only work files made for their targets and removes markers only of
// its own files.
std::string parse_journal(const fs::path& folder, const std::string& name, const std::vector<std::string>& lines,
                          Read& out)
{
    constexpr std::string_view damaged = "is damaged";
    int folders = 0;
    for (const std::string& line : lines) {
        if (line.size() < 3 || line[1] != ' ')
            return std::string(damaged);
        const std::vector<std::string> fields = split(line.substr(2), '\t');
        if (line[0] == 'F' && fields.size() == 2) {
            if (fields[0] != "." || ++folders > 1)
                return "names files outside its own folder";
            out.folder = fields[1];
        } else if (line[0] == 'R' && fields.size() >= 4 && fields.size() <= 6) {
            if (!plain_name(fields[0]) || !plain_name(fields[1]) || (fields.size() >= 5 && !plain_name(fields[4])))
                return "names files outside its own folder";
            if (!identity_text(fields[2]) || !identity_text(fields[3]))
                return std::string(damaged); // a file known by less than its bytes
            if (!made_for(fields[0], fields[1]))
                return std::string(damaged); // a journal moves only a work file made for its target
            // A second name is another work file's name made for the same
            // target; "-" for none.
            const bool recorded = fields.size() >= 5;
            const std::string kept = recorded ? fields[4] : fields[0] + ".was";
            if (kept != "-" && (kept == fields[0] || !made_for(kept, fields[1])))
                return std::string(damaged);
            out.renames.push_back({folder / fields[0], folder / fields[1], fields[2], fields[3],
                                   kept == "-" ? fs::path() : folder / kept, recorded,
                                   fields.size() == 6 ? fields[5] : std::string()});
        } else if (line[0] == 'D' && fields.size() == 2) {
            if (!plain_name(fields[0]))
                return "names files outside its own folder";
            if (fields[1] != "*" && !identity_text(fields[1]))
                return std::string(damaged);
            out.removals.push_back({folder / fields[0], fields[1]});
        } else {
            return std::string(damaged);
        }
    }
    if (folders != 1 || out.renames.empty())
        return std::string(damaged);
    if (!mark_of(name, out.renames.front().target.filename().string()))
        return "belongs to another set of files";
    // A commit removes only what belongs to the set it puts in place: files
    // of the name of one it renames, with another extension.
    for (const Read::Removal& d : out.removals)
        if (d.identity != "*" && std::none_of(out.renames.begin(), out.renames.end(), [&](const Read::Rename& r) {
                return stem_of(r.target) == stem_of(d.path);
            }))
            return "would remove " + d.path.filename().string() + ", which is no file of its set";
    for (const Read::Removal& d : out.removals)
        if (d.identity == "*" && (!is_mark_name(d.path.filename().string()) || !out.marks(d.path.filename().string()) ||
                                  d.path.filename() == name))
            return std::string(damaged);
    return {};
}

// The names of the files a journal's text names, whole or not, for a
// message.
std::string set_names(const std::string& text)
{
    std::string names;
    for (const std::string& line : split(text, '\n')) {
        if (!line.starts_with("R "))
            continue;
        const std::vector<std::string> fields = split(line.substr(2), '\t');
        if (fields.size() < 2)
            continue;
        names += (names.empty() ? "" : ", ") + fs::path(fields[1]).filename().string();
    }
    return names;
}

// A journal that cannot be finished: the error that refuses `file`, with
// the advice its cause calls for.
[[noreturn]] void refuse(const std::string& file, const fs::path& journal, const std::string& names,
                         const std::string& why, Cause cause, bool nothing_new, int failure = 0)
{
    const std::string set = names.empty() ? std::string() : " (" + names + ")";
    const std::string cut_short = "Path/File access error: " + file +
                                  " cannot be used: the last change to its set of files" + set + " was cut short";
    std::string advice;
    switch (cause) {
    case Cause::damaged:
        advice = nothing_new ? "Nothing of the set has been replaced yet: its files are as they were. Remove the "
                               "journal to use them as they are, or rebuild the set with the command that made it."
                             : "The set may be part old and part new: remove the journal and rebuild the set with "
                               "the command that made it.";
        break;
    case Cause::foreign:
        // Only what may be true: the set is another user's, and so may be
        // the change its journal would finish.
        raise_error(err::path_file_access,
                    "Path/File access error: " + file + " cannot be used: the journal " + journal.string() +
                        " beside it " + why + ", and the set of files" + set +
                        " may be in the middle of that user's change. What another user left is not obeyed, and "
                        "nothing was renamed or removed: let that user open the set, which finishes the change.");
    case Cause::held:
        // Held, it is not known to be a journal, nor the change unfinished.
        raise_error(err::path_file_access,
                    "Path/File access error: " + file + " cannot be used: the file " + journal.string() +
                        ", at the name of a journal of its set of files" + set + ", " + why +
                        ". A commit holds it only for moments: end the process that holds the file open (or wait "
                        "for the copy of the program that does to end) and try again. Do not remove the file. " +
                        std::string(held_by_another_user));
    case Cause::other_user:
        raise_error(err::path_file_access,
                    cut_short + ", and you cannot finish it, since its journal " + journal.string() + " " + why +
                        ". Nothing was renamed or removed: let that user open the set, which finishes the change.");
    case Cause::orphaned:
        raise_error(err::path_file_access,
                    cut_short + ", and its journal " + journal.string() + " is gone: " + why +
                        ". Nothing was renamed or removed. Rebuild the set with the command that made it; until then "
                        "the markers and second names stay.");
    case Cause::not_one:
        raise_error(err::path_file_access,
                    "Path/File access error: " + file + " cannot be used: the file " + journal.string() +
                        ", at the name of a journal or marker of its set of files" + set + ", " + why +
                        ", which the program never makes there: no change of the set is recorded in it, and nothing "
                        "was renamed or removed. Remove " +
                        journal.filename().string() + " and try again.");
    case Cause::failed:
        raise_error(failure_number(failure),
                    error_description(failure_number(failure)) + ": " + file +
                        " cannot be used yet: the last change to its set of files" + set +
                        " was cut short, and its journal " + journal.string() + " " + why +
                        ". Nothing is lost: the journal keeps every file's old or new bytes, and the end of this run "
                        "of the program tries again, and else the next use of the set. Do not remove the journal.");
    case Cause::unwritable:
        advice = std::string(nothing_new ? "Nothing of the set has been replaced yet. " : "") +
                 "The change is finished at the next use of the set once its folder can be written: make the folder "
                 "writable and try again. Do not remove the journal.";
        break;
    }
    raise_error(err::path_file_access, cut_short + " and cannot be finished, since its journal " + journal.string() +
                                           " " + why + ". " + advice);
}

enum class Outcome { nothing, finished, dropped, refused };

struct Settled {
    Outcome outcome = Outcome::nothing;
    std::string why, names;
    fs::path journal;
    Cause cause = Cause::damaged;
    bool nothing_new = false; // refused before any file of the set was put in place
    int failure = 0;          // the system's cause of a step that failed, or 0
};

Settled refused(const fs::path& journal, std::string why, std::string names, Cause cause = Cause::damaged,
                bool nothing_new = false, int failure = 0)
{
    return {Outcome::refused, std::move(why), std::move(names), journal, cause, nothing_new, failure};
}

// The error that refuses `file` for what its settling found.
[[noreturn]] void refuse(const std::string& file, const Settled& settled)
{
    refuse(file, settled.journal.lexically_normal(), settled.names, settled.why, settled.cause, settled.nothing_new,
           settled.failure);
}

void notice(const std::string& text)
{
    if (journal_notice_hook())
        journal_notice_hook()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Whether what `st` says of `path` is told for the first time: another
// user's file beside a table that a model opens at every step is told once.
bool first_notice_of(const fs::path& path, const struct stat& st)
{
    static std::mutex mutex;
    static std::set<std::tuple<std::string, dev_t, ino_t>> told;
    const std::lock_guard<std::mutex> lock(mutex);
    return told.emplace(path.string(), st.st_dev, st.st_ino).second;
}

// Whether this process has the capability `cap` (as root has them all).
bool capable(int cap)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return running_user() == 0;
    return (data[cap / 32].effective & (1u << (cap % 32))) != 0;
}

// Why this user cannot replace or remove `path` in its folder `folder`
// (whose status is `dir`) the way a rename or removal will, and what would
// let it; nothing when it can, or when nothing stands there and the folder
// may be written.
struct Unreplaceable {
    std::string why, advice;
    bool any() const { return !why.empty(); }
};

Unreplaceable unreplaceable(const fs::path& path, const fs::path& folder, const struct stat& dir, bool removal)
{
    const std::string cannot = path.string() + " cannot be " + (removal ? "removed" : "replaced");
    const std::string own_folder = "work on a copy of the files in a folder of your own.";
    if (::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return {cannot + ": its folder " + folder.string() + " cannot be written by you (user id " +
                    std::to_string(static_cast<unsigned long>(running_user())) + "; " + std::strerror(errno) + ")",
                "Make the folder writable for you, or " + own_folder};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    // In a folder with its sticky bit set (a shared one, as a system's
    // temporary folder) only a file's owner, the folder's or one with the
    // right to act as any owner may replace or remove it.
    if ((dir.st_mode & S_ISVTX) != 0 && !ours(st) && dir.st_uid != running_user() && !capable(CAP_FOWNER))
        return {cannot + ": " + kind_text(st) + " that " + owner_text(st) + " stands there, and its folder " +
                    folder.string() +
                    " is shared (its sticky bit is set), so that only the owner of a file may replace or remove it",
                "Ask that user to remove " + path.filename().string() + ", or " + own_folder};
    if (S_ISREG(st.st_mode)) {
        // A file marked immutable or append-only is replaced by no one.
        const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        int flags = 0;
        if (fd.get() >= 0 && ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
            (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
            return {cannot + ": it is marked unchangeable (immutable or append-only)",
                    "Have that mark taken off, or " + own_folder};
    }
    return {};
}

// Why the file at `path`, which a journal would rename or remove, is not
// one it may touch; empty when it may. A work file (`work_for`, the target
// it was to replace) must be the journal owner's; a file of the set may be
// another user's that this user may replace in its folder and read, as the
// commit that made the journal could.
std::string untouchable(const fs::path& path, Cause* cause = nullptr, const fs::path& work_for = {})
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    const std::string named = work_for.empty() ? path.filename().string()
                                               : "the work file " + path.filename().string() + " that was to replace " +
                                                     work_for.filename().string();
    if (!work_for.empty()) {
        if (owners(st))
            return {};
    } else if (ours(st)) {
        return {};
    } else {
        const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        struct stat dir {};
        if (::stat(folder.c_str(), &dir) == 0 && !unreplaceable(path, folder, dir, false).any() &&
            (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0))
            return {};
    }
    if (cause != nullptr)
        *cause = journal_owner() == running_user() ? Cause::foreign : Cause::other_user;
    return "names " + named + ", which " + owner_text(st);
}

// "<file> has been changed since", of the work file of `target` when that
// is given: the target itself is then as it was.
std::string changed_since(const std::string& file, const std::string& target)
{
    if (target.empty())
        return file + " has been changed since";
    return "the work file " + file + " that was to replace " + target + " has been changed since (" + target +
           " itself is as it was)";
}

// Whether a plain file stands at `path` (a link counts as none).
bool plain_file(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether a whole journal or marker of ours stands at `mark`: sealed, as
// every commit leaves them.
bool whole_mark(const fs::path& mark)
{
    const Opened opened = open_plain(mark.string());
    const Descriptor fd(opened.fd);
    std::vector<std::string> lines;
    return fd.get() >= 0 && unsealed(text_of(fd.get()), lines);
}

// Whether the marker of `file` stands, as every file a commit has yet to
// rename or remove has one until the commit is done: a line naming a file
// without it was not written by a commit of that file. Only a marker of
// ours counts, one that is whole and leads to `journal` (leads_to), or the
// journal itself where it lies at the marker of its first target.
bool leads_to(const fs::path& mark, const fs::path& journal)
{
    const Opened opened = open_plain(mark.string());
    const Descriptor fd(opened.fd);
    if (fd.get() < 0)
        return false;
    std::vector<std::string> lines;
    return unsealed(text_of(fd.get()), lines) && lines.size() == 1 &&
           lines.front() == "J " + journal.filename().string();
}

bool marked(const fs::path& file, const fs::path& journal)
{
    return mark_of(journal.filename().string(), file.filename().string()) || leads_to(commit_mark(file), journal) ||
           leads_to(own_mark(file), journal);
}

// The second names a killed commit gave the files it replaced (a work
// file's name with ".was"), of no use once its journal is settled. Each is
// a name of a file the set no longer holds, whoever owned that file.
void remove_kept(const Read& journal)
{
    for (const Read::Rename& r : journal.renames)
        if (!r.kept.empty() && plain_file(r.kept))
            fault_unlink(r.kept.c_str());
}

// Why a refusal of `cause` is: of another owner's journal, its owner is
// named as the one who can finish it.
std::string made_by(Cause cause, const std::string& why)
{
    if (cause != Cause::other_user)
        return why;
    struct stat st {};
    st.st_uid = journal_owner();
    return owner_text(st) + ", who made the change, and " + why;
}

// Why this user cannot carry out `journal` (at `path`), another user's:
// move its work files, replace its targets, remove what it removes and the
// journal itself, and read what it must know every byte of. Empty when it
// can.
std::string cannot_finish(const Read& journal, const fs::path& path)
{
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return folder.string() + " cannot be read (" + std::strerror(errno) + ")";
    const auto check = [&](const fs::path& file, bool removal) -> std::string {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0)
            return {};
        if (const Unreplaceable u = unreplaceable(file, folder, dir, removal); u.any())
            return u.why;
        if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) != 0)
            return file.string() + " cannot be read by you";
        return {};
    };
    std::string why;
    for (const Read::Rename& r : journal.renames)
        for (const auto& [file, removal] : {std::pair{r.work, true}, std::pair{r.target, false}})
            if (why.empty())
                why = check(file, removal);
    for (const Read::Removal& d : journal.removals)
        if (why.empty())
            why = check(d.path, true);
    return why.empty() ? check(path, true) : why;
}

// Whether the whole journal of `user` that `mark` leads to is a change of a
// set of this user's that its owner could have made: one of its files is
// this user's, and `user` may replace every file it names in that folder
// (root; any writer of a folder without the sticky bit; the folder's owner;
// else only its own files). What another user could have planted is not.
bool change_of_another_owner(const fs::path& mark, uid_t user)
{
    const JournalOf scope(user);
    const fs::path folder = mark.parent_path().empty() ? fs::path(".") : mark.parent_path();
    fs::path journal = mark;
    std::vector<std::string> lines;
    if (!unsealed(text_of_file(mark.string()), lines) || lines.empty())
        return false;
    if (lines.front().starts_with("J ")) {
        const std::string name = lines.front().substr(2);
        if (lines.size() != 1 || !plain_name(name) || !is_mark_name(name) || name == mark.filename().string())
            return false;
        journal = folder / name;
        if (!unsealed(text_of_file(journal.string()), lines))
            return false;
    }
    Read read;
    if (!parse_journal(folder, journal.filename().string(), lines, read).empty() ||
        (journal != mark && !read.marks(mark.filename().string())))
        return false;
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return false;
    const bool may_replace_any = user == 0 || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == user;
    bool all_theirs = true, ours_among = false;
    const auto look = [&](const fs::path& file) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0)
            return;
        all_theirs = all_theirs && st.st_uid == user;
        ours_among = ours_among || ours(st);
    };
    for (const Read::Rename& r : read.renames) {
        look(r.target);
        struct stat st {};
        if (::lstat(r.work.c_str(), &st) == 0 && st.st_uid != user)
            return false;
    }
    for (const Read::Removal& d : read.removals)
        if (d.identity != "*")
            look(d.path);
    return ours_among && (may_replace_any || all_theirs);
}

// Whether every file that `journal` (at `path`) renames can be given back
// the bytes it held before the commit: it holds them still, or it holds
// those the commit put there and its second name the old ones (one the
// commit made anew is removed). Every byte decides, as for the change.
bool can_go_back(const Read& journal, const fs::path& path)
{
    Identities ids;
    for (const Read::Rename& r : journal.renames) {
        if (ids.is(r.target, r.old_identity))
            continue;
        if (!ids.is(r.target, r.new_identity) || !untouchable(r.target).empty() || !marked(r.target, path))
            return false;
        if (r.old_identity == "-")
            continue;
        if (r.kept.empty() || !plain_file(r.kept) || !ids.is(r.kept, r.old_identity))
            return false;
        // A second name at the name an older commit used, which another
        // user could have taken first, counts only when it is ours.
        struct stat st {};
        if (!r.recorded && (::lstat(r.kept.c_str(), &st) != 0 || (!owners(st) && !ours(st))))
            return false;
    }
    return true;
}

// Gives every file that `journal` renames its old bytes back, the last one
// first: 0, or the failure of the first that could not be, named in
// `failed`; those go on, and the second names of those that could not
// stay for the next try.
int go_back(const Read& journal, std::string& failed)
{
    int first = 0;
    Identities ids;
    for (std::size_t k = journal.renames.size(); k-- > 0;) {
        const Read::Rename& r = journal.renames[k];
        if (ids.is(r.target, r.old_identity))
            continue;
        fault_reached(FaultPoint::undo_step);
        const auto step = [&r] {
            return r.old_identity == "-" ? fault_unlink(r.target.c_str())
                                         : fault_rename(r.kept.c_str(), r.target.c_str());
        };
        const int done = tried_twice(step);
        if (done != 0 && first == 0) {
            first = errno;
            failed = r.target.string() + " (" + std::strerror(first) + ")";
        }
    }
    if (first == 0)
        sync_folder_of(journal.renames.front().target.string());
    return first;
}

// Finishes the journal at `path`, holding its lock; `wait` false leaves one
// that a running process holds. `mark`, when not empty, is the marker that
// led here, which the journal must name.
Settled recover(const fs::path& path, bool wait, const std::string& mark = {})
{
    if (is_committing(key_of(path.string())))
        return {};
    const Opened opened = open_locked(path.string(), wait);
    const Descriptor fd(opened.fd);
    if (!opened.why.empty())
        return refused(path, opened.why, {}, opened.cause);
    if (fd.get() < 0)
        return {};
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string text = text_of(fd.get());
    std::vector<std::string> lines;
    Read journal;
    if (!unsealed(text, lines))
        return refused(path, "is damaged", set_names(text));
    const std::string names = set_names(text);
    const std::string why = parse_journal(folder, path.filename().string(), lines, journal);
    if (!why.empty())
        return refused(path, why, names);
    if (!mark.empty() && !journal.marks(mark))
        return refused(folder / mark, "leads to a journal of another set of files", names);
    // Another owner's change of a set of this user's is finished here only
    // when this user may do all of it.
    if (journal_owner() != running_user())
        if (const std::string cannot = cannot_finish(journal, path); !cannot.empty())
            return refused(path, made_by(Cause::other_user, cannot), names, Cause::other_user, true);

    // A work file that still stands has not been put in place, whatever its
    // target holds: its rename is yet to come. Its target is then old (as
    // it was, its work file waiting) or changed since; one whose work file
    // is gone is new (as the commit left it), old again (put back by hand
    // after its rename), or changed since. Every byte decides, never times
    // or a sample of them, and the work file must hold what the commit made.
    Identities ids;
    // In the folder it was written in, each work file is the one the commit
    // found; a copy of the folder has copies of them, known by their bytes.
    const bool same_folder = journal.folder == folder_identity(folder);
    // A kill between a commit's exchange and the removal of the name that
    // the exchange left on the old file: the target is new, and the old
    // file keeps its second name.
    for (const Read::Rename& r : journal.renames)
        if (r.old_identity != "-" && r.old_identity != r.new_identity && !r.kept.empty() && plain_file(r.work) &&
            plain_file(r.kept) && ids.is(r.target, r.new_identity) && ids.is(r.work, r.old_identity) &&
            ids.is(r.kept, r.old_identity))
            fault_unlink(r.work.c_str());
    std::vector<const Read::Rename*> to_rename;
    std::string odd, odd_of; // a file changed since, and the target when it is a work file
    int is_new = 0, is_old = 0, put_back = 0, changed_after = 0, changed_before = 0;
    for (const Read::Rename& r : journal.renames) {
        std::error_code ec;
        const fs::file_status work = fs::symlink_status(r.work, ec);
        if (fs::exists(work)) {
            Cause cause = Cause::damaged;
            std::string bad = untouchable(r.work, &cause, r.target);
            if (bad.empty())
                bad = untouchable(r.target, &cause);
            if (bad.empty() && !fs::is_regular_file(work))
                bad = "names the work file " + r.work.filename().string() + " that was to replace " +
                      r.target.filename().string() + ", which is not a plain file";
            if (bad.empty() && !marked(r.target, path))
                bad = "names " + r.target.filename().string() + ", which has no marker of a commit";
            if (!bad.empty())
                return refused(path, made_by(cause, bad), names, cause, is_new + changed_after == 0);
            // A work file that no longer holds what the commit made (cut
            // short or changed since), or is another file at its name, is
            // never put in place.
            if (!ids.is(r.work, r.new_identity) ||
                (same_folder && !r.work_file.empty() && file_text_at(r.work) != r.work_file)) {
                ++changed_before;
                odd = r.work.string();
                odd_of = r.target.string();
                continue;
            }
            // The bytes the commit found, or those it would put there.
            if (ids.is(r.target, r.old_identity) || ids.is(r.target, r.new_identity)) {
                ++is_old;
                to_rename.push_back(&r);
                continue;
            }
            ++changed_before;
        } else if (ids.is(r.target, r.new_identity)) {
            ++is_new;
            continue;
        } else if (ids.is(r.target, r.old_identity)) {
            ++put_back;
            continue;
        } else {
            ++changed_after;
        }
        odd = r.target.string();
        odd_of.clear();
    }
    // The journal, its markers, work files and second names go, and the
    // user is told `why` the set is as it is.
    const auto give_up = [&](const std::string& why) {
        std::error_code ignored;
        for (const Read::Rename& r : journal.renames)
            if (untouchable(r.work, nullptr, r.target).empty() && plain_file(r.work))
                fs::remove(r.work, ignored);
        remove_kept(journal);
        for (const Read::Removal& d : journal.removals)
            if (d.identity == "*" && leads_to(d.path, path))
                fs::remove(d.path, ignored);
        if (fault_unlink(path.c_str()) != 0 && errno != ENOENT)
            return refused(path, std::string("could not be removed (") + std::strerror(errno) + ")", names,
                           Cause::unwritable, is_new == 0);
        sync_folder_of(path.string());
        notice("The last change to the set of files " + names + " was cut short" + why);
        return Settled{Outcome::dropped, {}, names, path};
    };
    const std::string changed = odd.empty() ? std::string() : ", and " + changed_since(odd, odd_of);
    const bool forward = put_back + changed_after + changed_before == 0;
    // Where the change cannot be finished, every file it put in place is
    // given back its old bytes from its second name, when all can be.
    if (!forward && can_go_back(journal, path)) {
        std::string failed;
        const int errno_of_back = go_back(journal, failed);
        if (errno_of_back == 0)
            return give_up(changed + (is_new > 0    ? ": the change is undone, and every file of the set is as it was "
                                                      "before it."
                                      : odd.empty() ? ": every file of the set is as it was before it, "
                                                      "and the change is given up."
                                                    : ": the change is given up and the files stay as "
                                                      "they are."));
        if (refused_access(errno_of_back))
            return refused(path, "could not put back " + failed, names, Cause::unwritable, false);
        leave_to_end_of_run(path);
        return refused(path, "could not put back " + failed, names, Cause::failed, false, errno_of_back);
    }
    // Torn: a file the commit put in place stands beside one it can no
    // longer finish, and some of the set is still as the commit left it.
    const bool renamed = is_new + changed_after > 0;
    const bool unfinished = put_back > 0 || (is_old + changed_before > 0 && changed_after + changed_before > 0);
    if (renamed && unfinished && is_new + is_old > 0)
        return refused(path, "was stopped after it had put some of them in place, and " + changed_since(odd, odd_of),
                       names);
    if (is_new == 0 && !odd.empty())
        return give_up(changed + ": the change is given up and the files stay as they are.");
    // A file to remove that is another user's stops the journal before it
    // changes anything.
    for (const Read::Removal& d : journal.removals) {
        Cause cause = Cause::damaged;
        if (const std::string bad = untouchable(d.path, &cause); !bad.empty())
            return refused(path, made_by(cause, bad), names, cause, is_new + changed_after == 0);
    }
    for (std::size_t k = 0; k < to_rename.size(); ++k) {
        const Read::Rename* r = to_rename[k];
        if (fault_rename(r->work.c_str(), r->target.c_str()) != 0) {
            const int failure = errno;
            const std::string could_not =
                "could not put " + r->target.string() + " in place (" + std::strerror(failure) + ")";
            // Given back its old bytes, the set is whole again.
            std::string failed;
            if (k + is_new > 0 && can_go_back(journal, path) && go_back(journal, failed) == 0)
                return give_up(", and " + r->target.string() + " could not be put in place (" + std::strerror(failure) +
                               "): the change is undone, and every file of the set is as it was before it.");
            const bool unwritable = refused_access(failure);
            if (!unwritable && failure_number(failure) != err::path_file_access) {
                // A fault of the system: the same change is tried again.
                leave_to_end_of_run(path);
                return refused(path, could_not, names, Cause::failed, false, failure);
            }
            return refused(path, could_not, names, unwritable ? Cause::unwritable : Cause::damaged,
                           k == 0 && is_new + changed_after == 0);
        }
    }
    for (const Read::Removal& d : journal.removals) {
        // A file to remove that the user has changed since stays, and so
        // does one without the marker every file a commit removes has
        // until it is gone.
        if (d.identity == "*" ? leads_to(d.path, path)
                              : ids.is(d.path, d.identity) && plain_file(d.path) && marked(d.path, path)) {
            std::error_code ignored;
            fs::remove(d.path, ignored);
        }
    }
    remove_kept(journal);
    sync_folder_of(path.string());
    ::unlink(path.c_str());
    sync_folder_of(path.string());
    return {Outcome::finished, {}, names, path};
}

// The name in capitals of the file whose marker is named `mark`
// (".~<NAME>.commit" or ".~<NAME>~<user id>.commit").
std::string marked_name(const std::string& mark)
{
    std::string name = mark.substr(2, mark.size() - 2 - mark_suffix.size());
    if (const std::size_t tilde = name.rfind('~'); tilde != std::string::npos && tilde + 1 < name.size() &&
                                                   std::all_of(name.begin() + static_cast<std::ptrdiff_t>(tilde) + 1,
                                                               name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        name.resize(tilde);
    return name;
}

// Whether `entry` is a second name a commit gave a file named `upper` in
// capitals (".~w<pid>-<n>-<name>.was<suffix>").
bool second_name_of(const std::string& entry, const std::string& upper)
{
    return work_file_process(entry) != 0 && upper_ascii(after_work_mark(entry)).starts_with(upper + ".WAS");
}

// The marker `mark` leads to the journal `journal`, which is gone: the
// commit is done, or another user removed the journal after a killed
// commit or undo. The set is whole only where no second name of its files
// holds other bytes than the file: else every file is given back the old
// bytes its second name holds, and the notice names each file of the set
// that stands without one (put back by the undo already, or made by the
// change: no journal says which). One that cannot be put back refuses the
// set, naming it. The markers go last, so that a kill on the way leaves the
// same to the next open; the second names stay until then (WorkFileKeep).
Settled settle_orphan(const fs::path& mark, const fs::path& journal)
{
    const fs::path folder = mark.parent_path().empty() ? fs::path(".") : mark.parent_path();
    const std::vector<FolderEntry> listed = folder_list(folder.string()).value_or(std::vector<FolderEntry>{});
    std::vector<std::string> members{marked_name(journal.filename().string())};
    std::vector<fs::path> marks;
    for (const FolderEntry& entry : listed)
        if (is_mark_name(entry.name) && leads_to(folder / entry.name, journal)) {
            marks.push_back(folder / entry.name);
            if (const std::string name = marked_name(entry.name);
                std::find(members.begin(), members.end(), name) == members.end())
                members.push_back(name);
        }
    struct Member {
        fs::path file, kept; // the file as it stands (or its name to be), and a second name holding other bytes
        bool stands = false, unchanged = false; // unchanged: a second name holds its bytes still
    };
    std::vector<Member> set;
    std::vector<fs::path> same; // second names of files that hold their bytes still
    std::string names, without;
    for (const std::string& upper : members) {
        Member m;
        for (const FolderEntry& entry : listed)
            if (work_file_process(entry.name) == 0 && !is_mark_name(entry.name) && upper_ascii(entry.name) == upper)
                m.file = folder / entry.name;
        struct stat file {};
        m.stands = !m.file.empty() && ::lstat(m.file.c_str(), &file) == 0;
        for (const FolderEntry& entry : listed) {
            struct stat st {};
            const fs::path at = folder / entry.name;
            if (!second_name_of(entry.name, upper) || ::lstat(at.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
                !owners(st))
                continue;
            if (m.stands && st.st_dev == file.st_dev && st.st_ino == file.st_ino) {
                same.push_back(at);
                m.unchanged = true;
                continue;
            }
            if (!m.kept.empty())
                return refused(journal,
                               "two second names of " + upper + " stand, " + m.kept.filename().string() + " and " +
                                   entry.name,
                               names, Cause::orphaned);
            m.kept = at;
            if (m.file.empty()) // gone since: its name as the second name keeps it
                m.file = folder / after_work_mark(entry.name).substr(0, upper.size());
        }
        const std::string shown = m.file.empty() ? upper : m.file.filename().string();
        names += (names.empty() ? "" : ", ") + shown;
        if (m.kept.empty() && m.stands && !m.unchanged)
            without += (without.empty() ? "" : ", ") + shown;
        set.push_back(m);
    }
    std::string put_back;
    int count = 0;
    for (const Member& m : set) {
        if (m.kept.empty())
            continue;
        if (fault_rename(m.kept.c_str(), m.file.c_str()) != 0) {
            const int failure = errno;
            return refused(journal,
                           "the old bytes of " + m.file.filename().string() + " stand under the second name " +
                               m.kept.filename().string() + ", which could not be put back (" + std::strerror(failure) +
                               ")",
                           names, Cause::orphaned, false, failure);
        }
        put_back += (put_back.empty() ? "" : ", ") + m.file.filename().string();
        ++count;
    }
    if (!put_back.empty())
        sync_folder_of(mark.string());
    for (const fs::path& at : same)
        fault_unlink(at.c_str());
    for (const fs::path& at : marks)
        ::unlink(at.c_str());
    sync_folder_of(mark.string());
    if (put_back.empty())
        return {};
    notice("The last change to the set of files " + names + " was cut short and its journal " + journal.string() +
           " is gone: " + put_back + " " + (count > 1 ? "are" : "is") +
           " given back the old bytes kept under second names" +
           (without.empty()
                ? std::string(", and every file of the set is as it was before it.")
                : "; " + without + " had none and stand" + (without.find(',') == std::string::npos ? "s" : "") +
                      " as the change left " + (without.find(',') == std::string::npos ? "it" : "them") +
                      " (put back already, or made or kept by the change)."));
    return {Outcome::dropped, {}, names, journal};
}

// Settles the marker or journal at `mark`: a journal lies at its first
// target's marker, every other marker names it ("J <journal>").
Settled settle_mark(const fs::path& mark, bool wait)
{
    if (is_committing(key_of(mark.string())))
        return {};
    fs::path journal;
    {
        const Opened opened = open_locked(mark.string(), wait);
        const Descriptor fd(opened.fd);
        if (!opened.why.empty())
            return refused(mark, opened.why, {}, opened.cause);
        if (fd.get() < 0)
            return {};
        const std::string text = text_of(fd.get());
        std::vector<std::string> lines;
        if (!unsealed(text, lines))
            return refused(mark, "is damaged", set_names(text));
        if (lines.empty() || !lines.front().starts_with("J ")) {
            journal = mark; // the journal itself: its lock is taken again once this one is let go
        } else {
            const std::vector<std::string> fields = split(lines.front().substr(2), '\t');
            if (lines.size() != 1 || fields.empty() || !plain_name(fields[0]) || !is_mark_name(fields[0]) ||
                fields[0] == mark.filename().string())
                return refused(mark, "is damaged", {});
            journal = (mark.parent_path().empty() ? fs::path(".") : mark.parent_path()) / fields[0];
            struct stat st {};
            if (::lstat(journal.c_str(), &st) != 0)
                return settle_orphan(mark, journal); // done, never come, or its journal removed
        }
    }
    return recover(journal, wait, journal == mark ? std::string() : mark.filename().string());
}

// A file of ours without a marker may be the first target of a commit
// whose journal (at its marker) never came or is gone: whether it holds its
// old bytes (a second name is then a link of it) or the new ones already,
// its set is settled from a marker that leads there before anything changes
// the file, so that no second name outlives a later change of it and puts
// its old bytes back over that change. A file with no second name costs a
// look at the folder's kept listing: one with other names, at a listing
// current now; one without, at a listing that takes the program's own
// writes of the last moments as its own (a second name of a set killed
// and stripped of its journal in those very moments may be missed), since
// a folder it writes in would otherwise be read again at each open.
void settle_first_target(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const bool linked = st.st_nlink > 1;
    if (::lstat(commit_mark(path).c_str(), &st) == 0 || ::lstat(own_mark(path).c_str(), &st) == 0)
        return;
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string upper = upper_ascii(path.filename().string());
    const std::vector<std::string> names =
        folder_names_starting(folder.string(), ".~", linked ? FolderTrust::unchanged : FolderTrust::own_writes);
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& name) { return name.starts_with(".~w") && second_name_of(name, upper); }))
        return;
    for (const std::string& name : names)
        for (const fs::path& journal : {commit_mark(path), own_mark(path)})
            if (is_mark_name(name) && leads_to(folder / name, journal)) {
                const Settled settled = settle_mark(folder / name, true);
                if (settled.outcome == Outcome::refused)
                    refuse(path.string(), settled);
                return;
            }
}

} // namespace
} // namespace journal_detail

Hook<JournalNotice>& journal_notice_hook()
{
    static Hook<JournalNotice> hook("journal notice");
    return hook;
}

std::string journal_unreplaceable(const std::string& path)
{
    const fs::path at = journal_detail::placed(path);
    const fs::path folder = at.parent_path().empty() ? fs::path(".") : at.parent_path();
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return {};
    const journal_detail::Unreplaceable why = journal_detail::unreplaceable(at, folder, dir, false);
    return why.any() ? why.why + ". Nothing was changed. " + why.advice : std::string();
}

bool journal_file_name(const std::string& name)
{
    return journal_detail::is_mark_name(name);
}

namespace journal_detail {
namespace {

bool remove_or_name(const fs::path& path, std::string& left);
std::string left_text(const std::string& left);

// What another program did to a target while the command worked on it,
// each text the opening of its refusal.
std::string changed_meanwhile_text(const std::string& path)
{
    return error_description(err::path_file_access) + ": " + path +
           " was changed by another program while this command worked on it, so it is not replaced: it stays as "
           "that program left it";
}

std::string linked_meanwhile_text(const std::string& path)
{
    return error_description(err::path_file_access) + ": " + path +
           " was given another name (a hard link) while this command worked on it, which a new file put in its "
           "place would leave on its old bytes, so it is not replaced: it stays as it is";
}

std::string made_meanwhile_text(const std::string& path)
{
    return error_description(err::path_file_access) + ": " + path +
           " was made by another program while this command worked on it, so it is not replaced: it stays as that "
           "program made it";
}

std::string work_replaced_text(const fs::path& work, const fs::path& target)
{
    return error_description(err::path_file_access) + ": the work file " + work.string() + " that was to replace " +
           target.string() +
           " is no longer the file this command wrote (another program replaced or removed it), so nothing of it is "
           "put in place";
}

[[noreturn]] void refuse_work_replaced(const fs::path& work, const fs::path& target)
{
    raise_error(err::path_file_access, work_replaced_text(work, target) + ", and nothing was changed.");
}

// Whether the file at `path` is `found` (its file, length and time of
// change, and with `whole` its time of status change) with `links` names.
bool stands_as(const fs::path& path, const std::optional<FileIdentity>& found, nlink_t links, bool whole)
{
    struct stat st {};
    if (!found || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != links)
        return false;
    const std::optional<FileIdentity> now = file_identity(path.string());
    return now && now->device == found->device && now->inode == found->inode && now->length == found->length &&
           now->modified == found->modified && (!whole || now->changed == found->changed);
}

// Whether the name `path` leads to the file `file`.
bool leads_to_file(const fs::path& path, const std::optional<FileIdentity>& file)
{
    struct stat st {};
    return file && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == file->device &&
           st.st_ino == file->inode;
}

// One folder's part of a commit: its journal lies at the marker of its
// first target.
struct FolderCommit {
    fs::path folder, journal;
    std::vector<std::tuple<fs::path, fs::path, std::string>> renames; // work, target, the work's written identity
    std::vector<fs::path> removals, marks;
    std::vector<fs::path> kept;    // each rename's second name of the file it replaces, or none
    std::vector<bool> stood;       // whether a file stood at each rename's target
    std::vector<int> link_failure; // why a file that stood has no second name, or 0
    std::string text;
    std::vector<Journal::Rename> given;               // each rename as the commit was given it
    std::vector<std::optional<FileIdentity>> work_at; // each work file as the journal found it
    std::vector<std::optional<FileIdentity>> found;   // each target, with its second name, as the journal found it
    std::vector<nlink_t> links;                       // the names each target had then
    std::vector<bool> foreign;                        // whether another user's file stood there then
};

// The marker a commit puts beside `target`: at its own name, unless
// another user's file stands there.
fs::path mark_to_write(const fs::path& target)
{
    const fs::path mark = commit_mark(target);
    struct stat st {};
    if (::lstat(mark.c_str(), &st) != 0 || ours(st))
        return mark;
    const fs::path own = own_mark(target);
    struct stat own_st {};
    if (::lstat(own.c_str(), &own_st) != 0 || ours(own_st))
        return own;
    // Neither name is ours to write, and neither file ours to remove.
    raise_error(err::path_file_access,
                "Path/File access error: " + target.string() +
                    " cannot be written in its folder: both names at which "
                    "its change is marked are taken by files of other users: " +
                    mark.string() + " is " + kind_text(st) + " that " + owner_text(st) + ", and " + own.string() +
                    " is " + kind_text(own_st) + " that " + owner_text(own_st) +
                    ". Nothing was changed. Work on a copy of the files in a folder of your own, or "
                    "ask the owners to remove those files.");
}

std::vector<FolderCommit> folder_commits(const Journal& journal)
{
    std::vector<FolderCommit> commits;
    const auto of_folder = [&](const fs::path& folder) -> FolderCommit* {
        for (FolderCommit& c : commits)
            if (c.folder == folder)
                return &c;
        return nullptr;
    };
    for (const Journal::Rename& r : journal.renames) {
        for (const std::string& name : {r.work, r.target})
            if (name.find_first_of("\t\n\r") != std::string::npos)
                raise_error(err::bad_file_name, "Bad file name: " + name);
        const fs::path work = placed(r.work), target = placed(r.target);
        if (work.parent_path() != target.parent_path() ||
            !made_for(work.filename().string(), target.filename().string()))
            raise_error(err::bad_file_name,
                        "Bad file name: " + work.string() + " is no work file beside " + target.string());
        mark_to_write(target); // refuses a target whose marker names are both another's
        FolderCommit* c = of_folder(target.parent_path());
        if (c == nullptr) {
            commits.push_back({target.parent_path(), mark_to_write(target), {}, {}, {}, {}});
            c = &commits.back();
        }
        c->renames.emplace_back(work, target, r.work_identity);
        c->given.push_back(r);
    }
    for (const std::string& name : journal.removals) {
        const fs::path path = placed(name);
        if (name.find_first_of("\t\n\r") != std::string::npos)
            raise_error(err::bad_file_name, "Bad file name: " + name);
        if (FolderCommit* c = of_folder(path.parent_path())) {
            mark_to_write(path);
            c->removals.push_back(path);
        }
    }
    return commits;
}

// Refuses, before anything is written, a file this user may not replace
// (or remove) in its folder, saying why.
void refuse_unreplaceable(const fs::path& path, bool removal)
{
    const fs::path folder = path.parent_path();
    struct stat dir {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &dir) != 0)
        raise_io_error(errno, folder.string());
    if (const Unreplaceable u = unreplaceable(path, folder, dir, removal); u.any())
        raise_error(err::path_file_access, "Path/File access error: " + u.why + ". Nothing was changed. " + u.advice);
}

// A commit that cannot finish does not begin: before anything is written,
// every target of each folder is absent or replaceable by this user there,
// and every file to remove removable.
void refuse_unfinishable(const std::vector<FolderCommit>& commits)
{
    for (const FolderCommit& c : commits) {
        for (const auto& [work, target, written] : c.renames) {
            refuse_unreplaceable(target, false);
            refuse_other_names(target.string());
        }
        for (const fs::path& path : c.removals)
            refuse_unreplaceable(path, true);
    }
}

// A second name for the file at `target`, which its work file `work` is to
// replace: a hard link at a fresh name no one can guess (a work file's name
// made for the same target, with ".was" before its suffix, so that the
// sweep of a killed run's work files takes it), made only where no file
// stands, and made at another name when one is taken. None where the file
// system gives no link.
fs::path second_name(const fs::path& work, const fs::path& target, int& failure)
{
    failure = 0;
    const std::string rest = after_work_mark(work.filename().string());
    const std::string suffix = rest.substr(std::min(rest.size(), target.filename().string().size()));
    for (int tries = 0; tries < 1000; ++tries) {
        const fs::path kept(work_file_name(target.string(), ".was" + suffix));
        if (fault_link(target.c_str(), kept.c_str()) == 0)
            return kept;
        if (errno != EEXIST) {
            failure = errno;
            return {};
        }
    }
    return {};
}

Unreplaceable refused_for(const fs::path& target, int failure);

// A target another program changed while the commit began, before anything
// was changed: where another user's file was seen there, refused for that
// cause, as the check before the commit would have; else `changed` (by
// default the refusal of a file changed meanwhile).
[[noreturn]] void refuse_foreign_or_changed(const fs::path& target, bool foreign, const std::string& left,
                                            const std::string& changed = {})
{
    if (foreign)
        if (const Unreplaceable u = refused_for(target, EPERM); u.any())
            raise_error(err::path_file_access, "Path/File access error: " + u.why + ". Nothing was changed." +
                                                   left_text(left) + " " + u.advice);
    if (changed.empty())
        refuse_changed_meanwhile(target.string());
    raise_error(err::path_file_access, changed);
}

// Each folder's journal text: every file's identity, taken while the
// folders are locked, so that no other commit changes a file between.
void write_journals(std::vector<FolderCommit>& commits)
{
    std::vector<fs::path> identified;
    std::vector<std::string> identities;
    std::set<fs::path> works, removals;
    // What each target was read as, where the command says: null for others.
    std::vector<const std::optional<FileIdentity>*> expected;
    for (FolderCommit& c : commits) {
        for (std::size_t r = 0; r < c.renames.size(); ++r) {
            const auto& [work, target, written] = c.renames[r];
            const Descriptor fd(open_plain_file(work.string(), O_RDONLY | O_NOFOLLOW));
            if (fd.get() < 0)
                raise_io_error(errno, target.string());
            // Before the journal names it: a replaced file keeps its mode,
            // whoever finishes the change.
            work_file_take_mode(fd.get(), target.string());
            struct stat st {};
            if (::fsync(fd.get()) != 0 || ::fstat(fd.get(), &st) != 0)
                raise_io_error(errno, target.string());
            const std::optional<FileIdentity> at = file_identity_of(fd.get());
            const std::optional<FileIdentity>& made = c.given[r].work_file;
            if (made && (!at || at->device != made->device || at->inode != made->inode))
                refuse_work_replaced(work, target);
            c.work_at.push_back(at);
            identified.push_back(target);
            expected.push_back(c.given[r].target_read ? &c.given[r].target_as_read : nullptr);
            identified.push_back(work);
            expected.push_back(nullptr);
            works.insert(work);
            identities.emplace_back();
            // The identity its writer made stands for a plain file of its
            // length, open here without following a link; any other is read.
            const bool as_written = S_ISREG(st.st_mode) && identity_text(written) &&
                                    written.starts_with(std::to_string(static_cast<long long>(st.st_size)) + "=");
            identities.push_back(as_written ? written : std::string());
        }
        identified.insert(identified.end(), c.removals.begin(), c.removals.end());
        removals.insert(c.removals.begin(), c.removals.end());
    }
    identities.resize(identified.size());
    expected.resize(identified.size());
    // Each target as it stood when it was hashed: the file the command read,
    // where it says what it read, and unchanged while it was hashed.
    std::vector<std::optional<FileIdentity>> before(identified.size());
    std::set<fs::path> seen_foreign; // targets where another user's file was seen
    // One file after another, each hashed on all the kept threads: a large
    // table's matrix is most of the bytes.
    for (std::size_t k = 0; k < identified.size(); ++k) {
        const bool target = works.count(identified[k]) == 0 && removals.count(identified[k]) == 0;
        if (!target) {
            if (identities[k].empty())
                identities[k] = identity(identified[k]);
        } else {
            // Hashed again while another program changes it, up to a point.
            bool settled = false;
            for (int look = 0; look < 16 && !settled; ++look) {
                struct stat st {};
                if (::lstat(identified[k].c_str(), &st) == 0 && !ours(st))
                    seen_foreign.insert(identified[k]);
                before[k] = file_identity(identified[k].string());
                // Another user's file that came and went meanwhile is
                // refused as that user's, as the check would have.
                struct stat hashed {};
                identities[k] = identity(identified[k], &hashed);
                if (identities[k] != "-" && !ours(hashed))
                    seen_foreign.insert(identified[k]);
                settled = file_identity(identified[k].string()) == before[k];
            }
            if (!settled || (expected[k] && *expected[k] != before[k]))
                refuse_foreign_or_changed(identified[k], seen_foreign.count(identified[k]) > 0, {});
        }
        // What another user put at a target after the check (each work
        // file is this user's own) is refused for that cause, as the check
        // would have: nothing was changed yet.
        if (identities[k] != "-" && works.count(identified[k]) == 0)
            refuse_unreplaceable(identified[k], removals.count(identified[k]) > 0);
        // A journal knows every byte of what it replaces or removes, so it
        // acts on plain files only: a link is never followed or replaced.
        if (identities[k] == "?")
            raise_error(err::path_file_access,
                        "Path/File access error: " + identified[k].string() +
                            " is no plain file that can be read (a link, a folder, a pipe or a file without leave "
                            "to read it), so it is not replaced or removed; nothing was changed.");
    }
    std::size_t next = 0;
    for (FolderCommit& c : commits) {
        const auto note_mark = [&](const fs::path& target) {
            const fs::path mark = mark_to_write(target);
            if (mark != c.journal && std::find(c.marks.begin(), c.marks.end(), mark) == c.marks.end())
                c.marks.push_back(mark);
        };
        std::string lines = "F .\t" + folder_identity(c.folder) + "\n";
        for (const auto& [work, target, written] : c.renames) {
            // Each file that stands is given its second name now, with the
            // folders locked, and the journal names it.
            int link_failure = 0;
            fs::path kept = identities[next] == "-" ? fs::path() : second_name(work, target, link_failure);
            // A file that came and went where the command read none (or
            // read nothing) is no file that stood: what takes the name
            // meanwhile is refused at the rename.
            struct stat gone {};
            if (identities[next] != "-" && (!expected[next] || !*expected[next]) &&
                ::lstat(target.c_str(), &gone) != 0 && errno == ENOENT) {
                if (!kept.empty())
                    ::unlink(kept.c_str());
                kept.clear();
                identities[next] = "-";
            }
            c.kept.push_back(kept);
            c.link_failure.push_back(link_failure);
            c.stood.push_back(identities[next] != "-");
            // The file hashed is the one given its second name, and no
            // other name was made for it.
            std::optional<FileIdentity> found;
            nlink_t links = 0;
            bool foreign = false;
            if (identities[next] != "-") {
                found = file_identity(target.string());
                struct stat st {};
                links = ::lstat(target.c_str(), &st) == 0 ? st.st_nlink : 0;
                foreign = links > 0 && !ours(st);
                const std::optional<FileIdentity>& was = before[next];
                const std::string why = !found || !was || found->device != was->device || found->inode != was->inode ||
                                                found->length != was->length || found->modified != was->modified
                                            ? changed_meanwhile_text(target.string())
                                        : links != (kept.empty() ? 1u : 2u) ? linked_meanwhile_text(target.string())
                                                                            : std::string();
                if (!why.empty()) {
                    std::string left;
                    for (const FolderCommit& made : commits)
                        for (const fs::path& name : made.kept)
                            if (!name.empty())
                                remove_or_name(name, left);
                    refuse_foreign_or_changed(target, foreign || seen_foreign.count(target) > 0, left,
                                              why + ", and nothing was changed." + left_text(left));
                }
            }
            c.found.push_back(found);
            c.links.push_back(links);
            c.foreign.push_back(foreign || seen_foreign.count(target) > 0);
            lines += "R " + work.filename().string() + "\t" + target.filename().string() + "\t" + identities[next] +
                     "\t" + identities[next + 1] + "\t" + (kept.empty() ? "-" : kept.filename().string()) + "\t" +
                     file_text(c.work_at[c.kept.size() - 1]) + "\n";
            next += 2;
            note_mark(target);
        }
        for (const fs::path& path : c.removals) {
            lines += "D " + path.filename().string() + "\t" + identities[next++] + "\n";
            note_mark(path);
        }
        for (const fs::path& mark : c.marks)
            lines += "D " + mark.filename().string() + "\t*\n";
        c.text = sealed(lines);
    }
}

// One rename of a commit, and the second name of the file it replaces.
struct Step {
    fs::path work, target, kept;
    bool stood = false;                         // a file stood at the target before
    int link_failure = 0;                       // why it has no second name
    std::optional<FileIdentity> work_at, found; // the work file and the target as the journal found them
    nlink_t links = 0;                          // the target's names then
    bool foreign = false;                       // another user's file stood there then
};

std::vector<Step> steps_of(const std::vector<FolderCommit>& commits)
{
    std::vector<Step> steps;
    for (const FolderCommit& c : commits)
        for (std::size_t k = 0; k < c.renames.size(); ++k) {
            const auto& [work, target, written] = c.renames[k];
            steps.push_back({work, target, c.kept[k], c.stood[k], c.link_failure[k], c.work_at[k], c.found[k],
                             c.links[k], c.foreign[k]});
        }
    return steps;
}

// A failure of the system while a commit puts its files in place, told as
// what it is: a fault of the disk or device as an I/O error, a full disk
// as one, anything else as a refused access; `text` says the rest.
[[noreturn]] void raise_commit_failure(int failure, const std::string& text)
{
    raise_error(failure_number(failure), error_description(failure_number(failure)) + ": " + text);
}

// Removes what a commit made that is no longer of use; each that cannot be
// removed (another user's in a shared folder, a refused call) is named in
// `left`.
bool remove_or_name(const fs::path& path, std::string& left)
{
    if (fault_unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    // A work file of this process (a second name too) is the program's to
    // remove: the end-of-run sweep, or the next writer beside it once this
    // process has ended, takes it, so it is not told as left to the user.
    if (work_file_process(path.filename().string()) == ::getpid())
        return false;
    left += (left.empty() ? "" : ", ") + path.string() + " (" + std::strerror(errno) + ")";
    return false;
}

// The same for a work file the undo leaves unput: one that cannot be
// removed is spoilt by a byte put past its end, so that the journal, if it
// stays too, no longer finds in it what the commit made and never puts it
// in place after the set was given back.
void remove_or_spoil(const fs::path& work, std::string& left)
{
    if (remove_or_name(work, left))
        return;
    const int fd = ::open(work.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const char spoilt = 0;
    if (::write(fd, &spoilt, 1) != 1) {
        // the journal's own removal may still go; what stands is told
    }
    ::close(fd);
}

std::string left_text(const std::string& left)
{
    return left.empty() ? std::string()
                        : " These files could not be removed and are left behind: " + left +
                              "; remove them, or ask their owner to.";
}

// Why the rename onto `target` failed with `failure`, in the words a
// refusal before the commit would use, looked at as soon as it failed: a
// file that another user makes and removes meanwhile may be gone a moment
// later, and where the folder says who alone could have refused it (a
// shared one, whose sticky bit lets only a file's owner replace it), that
// is the cause told, not another.
Unreplaceable refused_for(const fs::path& target, int failure)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        return {};
    if (Unreplaceable why = unreplaceable(target, folder, dir, false); why.any())
        return why;
    if (failure != EPERM || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == running_user() || capable(CAP_FOWNER))
        return {};
    return {target.string() +
                " cannot be replaced: a file of another user stood there when it was to be put in "
                "place, and is gone again; its folder " +
                folder.string() +
                " is shared (its sticky bit is set), so that only the owner of a file may replace or remove it",
            "Ask the users of the folder not to make files at its names, or work on a copy of the files in a folder "
            "of your own."};
}

// The rename of steps[failed] failed with `failure`, and each replaced file
// before it has its second name: those renames are undone from them, the
// last first, and the journals, markers, work files and second names go, so
// that the set is as it was. An undo step that fails twice keeps every second
// name and the journal, whose next open gives the files their old bytes
// back (or finishes the change); a kill at any step leaves the same.
[[noreturn]] void undo(const std::vector<FolderCommit>& commits, const std::vector<Step>& steps, std::size_t failed,
                       int failure, const std::string& refusal = {})
{
    const fs::path& target = steps[failed].target;
    Unreplaceable why = refusal.empty() ? refused_for(target, failure) : Unreplaceable{};
    const std::string could_not =
        refusal.empty() ? target.string() + " could not be put in place (" + std::strerror(failure) + ")" : refusal;
    std::string not_back, lost;
    int back_failure = 0;
    for (std::size_t k = failed; k-- > 0;) {
        fault_reached(FaultPoint::undo_step);
        const Step& s = steps[k];
        const auto step_back = [&s] {
            return s.stood ? fault_rename(s.kept.c_str(), s.target.c_str()) : fault_unlink(s.target.c_str());
        };
        // Only a failure that lasts leaves the set to the journal, the end of
        // the run and the next open.
        if (tried_twice(step_back) != 0) {
            const int e = errno;
            if (not_back.empty()) {
                not_back = s.target.string() + " could not be put back (" + std::strerror(e) + ")";
                back_failure = e;
            }
            if (s.stood && !plain_file(s.kept))
                lost += (lost.empty() ? "" : ", ") + s.target.filename().string();
        }
    }
    if (!not_back.empty()) {
        for (const FolderCommit& c : commits)
            leave_to_end_of_run(c.journal);
        // The step back's own fault of the system is told as what it is.
        const int told =
            !refusal.empty() || failure_number(back_failure) != err::path_file_access ? back_failure : failure;
        raise_commit_failure(
            told, could_not + ", and the change could not be undone yet: " + not_back + ". " +
                      (lost.empty() ? "Nothing is lost: the journal " + commits.front().journal.string() +
                                          " keeps the files' old bytes under second names and the new ones in their "
                                          "work files, and the end of this run of the program makes the set whole "
                                          "from them, old or new, or else the next use of the set does."
                                    : "The journal " + commits.front().journal.string() +
                                          " stays, but no second name holds the old bytes of " + lost +
                                          " any more: the next use of the set finishes the change where it can."));
    }
    // The work files go before the journals, which then have nothing left
    // to put in place: from here on a kill leaves the old set.
    std::string left;
    for (std::size_t k = failed; k < steps.size(); ++k)
        remove_or_spoil(steps[k].work, left);
    for (const FolderCommit& c : commits) {
        fault_reached(FaultPoint::undo_step);
        remove_or_name(c.journal, left);
    }
    for (const Step& s : steps)
        if (!s.kept.empty())
            remove_or_name(s.kept, left);
    for (const FolderCommit& c : commits)
        for (const fs::path& mark : c.marks)
            remove_or_name(mark, left);
    for (const FolderCommit& c : commits) {
        try {
            sync_folder_of(c.journal.string());
        } catch (const RunError&) {
            // The undoing stands: what failed is said below.
        }
    }
    const std::string undone = "The change was undone: every file of its set is as it was." + left_text(left);
    if (!refusal.empty())
        raise_error(err::path_file_access,
                    failed == 0 ? refusal + ", and nothing was changed." + left_text(left) : refusal + ". " + undone);
    if (!why.any())
        why = refused_for(target, failure);
    if (why.any())
        raise_error(err::path_file_access, "Path/File access error: " + why.why + ". " + undone + " " + why.advice);
    raise_commit_failure(failure, could_not + ". " + undone);
}

// Puts the work file of steps[k] in place: only while the work file is the
// one written, and the target the file the journal recorded, with no name
// added. The file that stands is taken from its name in one exchange with
// the work file, so that whatever another program put there meanwhile is
// what is looked at, and given back where it is not what was recorded. A
// target where no file stood is taken only while none stands. 0, or the
// failure of the system that left the target as it was; a change by
// another program undoes the commit and is refused.
int take_place(const std::vector<FolderCommit>& commits, const std::vector<Step>& steps, std::size_t k)
{
    const Step& s = steps[k];
    if (!leads_to_file(s.work, s.work_at))
        undo(commits, steps, k, 0, work_replaced_text(s.work, s.target));
    if (!s.stood) {
        if (fault_rename_flags(s.work.c_str(), s.target.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) {
                // Another user's file is refused for that cause, as the
                // check before the commit would have.
                if (refused_for(s.target, EPERM).any())
                    undo(commits, steps, k, EPERM);
                undo(commits, steps, k, 0, made_meanwhile_text(s.target.string()));
            }
            // A file system without it renames as before.
            if (errno != EINVAL || ::rename(s.work.c_str(), s.target.c_str()) != 0)
                return errno;
        }
        if (!leads_to_file(s.target, s.work_at)) {
            ::renameat2(AT_FDCWD, s.target.c_str(), AT_FDCWD, s.work.c_str(), RENAME_NOREPLACE);
            undo(commits, steps, k, 0, work_replaced_text(s.work, s.target));
        }
        return 0;
    }
    const auto refusal_of = [&](const fs::path& at, bool whole) {
        struct stat st {};
        return ::lstat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > s.links && s.found &&
                       st.st_ino == s.found->inode && st.st_dev == s.found->device
                   ? linked_meanwhile_text(s.target.string())
               : stands_as(at, s.found, s.links, whole) ? std::string()
                                                        : changed_meanwhile_text(s.target.string());
    };
    if (const std::string why = refusal_of(s.target, true); !why.empty()) {
        // Another user's file (gone again, or another in its place) is
        // refused for that cause, as the check before the commit would have.
        if (s.foreign || refused_for(s.target, EPERM).any())
            undo(commits, steps, k, EPERM);
        undo(commits, steps, k, 0, why);
    }
    if (fault_rename_flags(s.work.c_str(), s.target.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL || ::rename(s.work.c_str(), s.target.c_str()) != 0)
            return errno;
        return 0;
    }
    // The exchange left the file taken at the work file's name: its status
    // changed with the exchange, its bytes and names may not have.
    std::string why = refusal_of(s.work, false);
    if (why.empty() && !leads_to_file(s.target, s.work_at))
        why = work_replaced_text(s.work, s.target);
    if (!why.empty()) {
        ::renameat2(AT_FDCWD, s.work.c_str(), AT_FDCWD, s.target.c_str(), RENAME_EXCHANGE);
        undo(commits, steps, k, 0, why);
    }
    // The old file keeps its second name until the set is whole.
    ::unlink(s.work.c_str());
    return 0;
}

// A rename failed where a file before it has no second name to go back to
// (a file system without links): the change goes on, the failed rename
// tried once more, so that only a failure that lasts stops it; the journal
// then stays, and the next use of the set finishes it.
void finish_without_undo(const std::vector<FolderCommit>& commits, const std::vector<Step>& steps, std::size_t from)
{
    // Why a file put in place has no second name: a file system that gives
    // no links, else the cause the system gave.
    std::string no_second = "(the file system gives no links)";
    for (std::size_t k = 0; k < from; ++k)
        if (steps[k].stood && steps[k].kept.empty()) {
            const int e = steps[k].link_failure;
            if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EXDEV && e != 0)
                no_second = "(no second name could be made: " + std::string(std::strerror(e)) + ")";
            break;
        }
    for (std::size_t k = from; k < steps.size(); ++k) {
        if (k > from)
            fault_reached(FaultPoint::commit_rename);
        if (fault_rename(steps[k].work.c_str(), steps[k].target.c_str()) != 0)
            raise_commit_failure(errno, steps[k].target.string() + " could not be put in place (" +
                                            std::strerror(errno) +
                                            "), and some files of its set are new already, with no second name to "
                                            "go back to " +
                                            no_second + ". The journal " + commits.front().journal.string() +
                                            " stays: the next use of the set finishes the change once " +
                                            steps[k].target.filename().string() + " can be replaced.");
        put_in_place_told(steps[k].target.string());
    }
}

// Putting a marker or journal in place failed before anything of the set
// was changed: what was put in place goes, and the refusal says why, in the
// words of a refusal before the commit where another user's file took the
// name meanwhile.
[[noreturn]] void abandon(const std::vector<FolderCommit>& commits, const std::vector<fs::path>& placed,
                          const fs::path& at)
{
    std::string left;
    for (std::size_t k = placed.size(); k-- > 0;)
        remove_or_name(placed[k], left);
    for (const FolderCommit& c : commits)
        for (const fs::path& kept : c.kept)
            if (!kept.empty())
                remove_or_name(kept, left);
    struct stat dir {};
    Unreplaceable why;
    if (::stat(at.parent_path().c_str(), &dir) == 0)
        why = unreplaceable(at, at.parent_path(), dir, false);
    if (why.any())
        raise_error(err::path_file_access, "Path/File access error: the change of " +
                                               std::get<1>(commits.front().renames.front()).string() +
                                               " and its set of files could not be marked, since " + why.why +
                                               ". Nothing was changed." + left_text(left) + " " + why.advice);
    throw;
}

} // namespace
} // namespace journal_detail

void journal_commit(const Journal& journal, const std::function<void()>& at_commit)
{
    if (journal.renames.empty()) {
        if (at_commit)
            at_commit();
        return;
    }
    using journal_detail::FolderCommit;
    std::vector<FolderCommit> commits = journal_detail::folder_commits(journal);

    // Each folder's part is a journal of its own, which names only files of
    // that folder; they are put in place one after the other and carried out
    // once all are. The markers come first, so that whoever touches a target
    // finds the journal (or, before it, a marker of a commit that never came).
    // The folders are locked in one order, whatever the journal's, so two
    // commits across the same folders never each wait for the other.
    std::vector<fs::path> folders;
    for (const FolderCommit& c : commits)
        folders.push_back(c.folder);
    std::sort(folders.begin(), folders.end());
    std::vector<std::unique_ptr<journal_detail::FolderLock>> folder_locks;
    for (const fs::path& folder : folders)
        folder_locks.push_back(std::make_unique<journal_detail::FolderLock>(folder));
    journal_detail::refuse_unfinishable(commits);
    journal_detail::write_journals(commits);
    journal_detail::CommitLocks locks;
    std::vector<fs::path> placed;
    fs::path at;
    try {
        for (const FolderCommit& c : commits) {
            locks.claim(c.journal.string());
            for (const fs::path& mark : c.marks) {
                locks.claim(mark.string());
                at = mark;
                locks.hold(file_replace_locked(mark.string(),
                                               journal_detail::sealed("J " + c.journal.filename().string() + "\n")));
                placed.push_back(mark);
            }
        }
        for (const FolderCommit& c : commits) {
            fault_reached(FaultPoint::commit_rename);
            at = c.journal;
            locks.hold(file_replace_locked(c.journal.string(), c.text));
            placed.push_back(c.journal);
        }
    } catch (const RunError&) {
        journal_detail::abandon(commits, placed, at);
    }
    if (at_commit)
        at_commit();

    std::vector<journal_detail::Step> steps = journal_detail::steps_of(commits);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        fault_reached(FaultPoint::commit_rename);
        if (const int failure = journal_detail::take_place(commits, steps, k); failure != 0) {
            if (std::all_of(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(k),
                            [](const journal_detail::Step& s) { return !s.stood || !s.kept.empty(); }))
                journal_detail::undo(commits, steps, k, failure);
            journal_detail::finish_without_undo(commits, steps, k);
            break;
        }
        put_in_place_told(steps[k].target.string());
    }
    std::string left;
    for (const FolderCommit& c : commits) {
        for (const fs::path& path : c.removals) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        // The second names go while the journal stands, which would have
        // them removed after a kill; one that stays keeps the journal, whose
        // next settling (at the end of the run at the latest) removes it, so
        // that no second name of a set put in place outlives its journal.
        bool kept_all_gone = true;
        for (const journal_detail::Step& step : steps)
            if (!step.kept.empty() && step.target.parent_path() == c.folder)
                kept_all_gone = journal_detail::remove_or_name(step.kept, left) && kept_all_gone;
        if (!kept_all_gone) {
            journal_detail::leave_to_end_of_run(c.journal);
            continue;
        }
        for (const fs::path& mark : c.marks)
            journal_detail::remove_or_name(mark, left);
        sync_folder_of(c.journal.string());
        journal_detail::remove_or_name(c.journal, left);
        sync_folder_of(c.journal.string());
    }
    if (!left.empty())
        journal_detail::notice("The set of files of " + steps.front().target.string() + " is in place." +
                               journal_detail::left_text(left));
}

void refuse_changed_meanwhile(const std::string& path)
{
    raise_error(err::path_file_access,
                journal_detail::changed_meanwhile_text(path) +
                    ", and nothing was changed. Run the command again on the file as it is now.");
}

void journal_settle(const std::string& path)
{
    if (path.empty())
        return;
    // The lock a killed run left goes at the next use of its table.
    const std::size_t cut = path.rfind('/');
    const std::string lock_name = TableLock::lock_name_of(std::string_view(path).substr(cut + 1));
    const std::string lock = path.substr(0, cut + 1) + lock_name;
    // Every journal, marker and second name is a name of ours beginning with
    // ".~" (as are the tables' locks, which are none of them): a folder known
    // to hold none as it stands now (a watched one, or one unchanged since
    // it was read) has nothing to finish, and a run that opens many files
    // there looks at it once; its listing tells as well whether the table's
    // lock stands.
    bool lock_listed = false;
    if (path.back() != '/' && folder_known_without(cut == std::string::npos ? "."
                                                   : cut == 0               ? "/"
                                                                            : path.substr(0, cut),
                                                   ".~", [&](const std::string& name) {
                                                       if (!TableLock::lock_name(name))
                                                           return true;
                                                       lock_listed = lock_listed || name == lock_name;
                                                       return false;
                                                   })) {
        if (lock_listed)
            TableLock::clear_stale(lock);
        return;
    }
    TableLock::clear_stale(lock);
    journal_detail::settle_first_target(fs::path(path));
    // A commit's marker lies at the file's marker name, or at this user's
    // own where another user's file stood there.
    for (const fs::path& mark :
         {journal_detail::commit_mark(fs::path(path)), journal_detail::own_mark(fs::path(path))}) {
        struct stat st {};
        if (::lstat(mark.c_str(), &st) != 0)
            continue;
        // A journal or marker is a change of a set only when the owner of
        // its files made it: another user's beside a file it does not own
        // (or where there is none yet) is passed over, and only where the
        // file is that user's may it be true. One of ours beside another
        // user's file counts only when it is whole (a commit of ours that
        // could write there); anything else at its name is passed over too.
        struct stat file {};
        const bool file_stands = ::lstat(path.c_str(), &file) == 0;
        // A change another owner of the set's files made is finished by
        // whichever of them comes first and may do it all.
        if (!journal_detail::ours(st) && journal_detail::change_of_another_owner(mark, st.st_uid)) {
            const journal_detail::JournalOf scope(st.st_uid);
            const journal_detail::Settled settled = journal_detail::settle_mark(mark, true);
            if (settled.outcome == journal_detail::Outcome::refused)
                journal_detail::refuse(path, settled);
            continue;
        }
        if (!journal_detail::ours(st) && (!file_stands || file.st_uid != st.st_uid)) {
            if (journal_detail::first_notice_of(mark, st))
                journal_detail::notice("The file " + mark.string() + " beside " + path + " " +
                                       journal_detail::owner_text(st) + ", who does not own " + path +
                                       ": it is no change of that set of files, what "
                                       "another user left is not obeyed, and " +
                                       path + " is used as it is.");
            continue;
        }
        if (journal_detail::ours(st) && file_stands && !journal_detail::ours(file) &&
            !journal_detail::whole_mark(mark)) {
            if (journal_detail::first_notice_of(mark, st))
                journal_detail::notice("The file " + mark.string() + " beside " + path +
                                       " is yours and is no marker of a change of that set of files, whose file " +
                                       journal_detail::owner_text(file) + ": it is not obeyed, and " + path +
                                       " is used as it is. You may remove " + mark.string() + ".");
            continue;
        }
        const journal_detail::Settled settled = journal_detail::settle_mark(mark, true);
        if (settled.outcome == journal_detail::Outcome::refused)
            journal_detail::refuse(path, settled);
    }
}

void journal_settle_folder(const std::string& folder)
{
    // What another process left is what this looks for: the listing must be
    // as the folder stands now (a watched one is; others are read again
    // unless unchanged since). Journals and markers begin with ".~", which a
    // listing finds apart from the other names.
    std::vector<fs::path> found;
    const fs::path at = folder.empty() ? "." : folder;
    for (const std::string& name : folder_names_starting(at.string(), ".~")) {
        if (journal_file_name(name))
            found.push_back(at / name);
        else if (TableLock::lock_name(name))
            TableLock::clear_stale((at / name).string());
    }
    for (const fs::path& path : found) {
        try {
            journal_detail::settle_mark(path, false);
        } catch (const RunError&) {
            // Left for the next open of its files to report.
        }
    }
}

void journal_settle_left()
{
    std::set<std::string> folders;
    {
        const std::lock_guard<std::mutex> lock(journal_detail::left_mutex);
        folders.swap(journal_detail::left_folders);
    }
    for (const std::string& folder : folders)
        journal_settle_folder(folder);
}

WorkFileKeep::WorkFileKeep(const std::string& folder) : WorkFileKeep(folder, std::nullopt) {}

WorkFileKeep::WorkFileKeep(const std::string& folder, const std::optional<std::vector<FolderEntry>>& listed)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder.empty() ? "." : folder, ec);
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    folder_ = (ec ? absolute.lexically_normal() : canonical).string();
    if (listed)
        read_journals(listed);
    else
        read_journals();
}

void WorkFileKeep::read_journals() const
{
    read_journals(folder_list(folder_));
}

void WorkFileKeep::read_journals(const std::optional<std::vector<FolderEntry>>& listed) const
{
    // Every journal of the folder, whole or not: a damaged one keeps what it
    // seems to name until the set is rebuilt. Only names of this folder.
    if (!listed)
        return;
    for (const FolderEntry& entry : *listed) {
        if (!journal_file_name(entry.name))
            continue;
        const std::string text = journal_detail::text_of_file((fs::path(folder_) / entry.name).string());
        if (text.starts_with("J ")) {
            // A marker: its journal is one of the folder's own, or gone,
            // and then the second names of its set stay until it is settled.
            unsettled_.insert(journal_detail::marked_name(entry.name));
            if (const std::size_t end = text.find('\n'); end != std::string::npos)
                if (const std::string journal = text.substr(2, end - 2); journal_file_name(journal))
                    unsettled_.insert(journal_detail::marked_name(journal));
            continue;
        }
        for (const std::string& line : journal_detail::split(text, '\n')) {
            if (!line.starts_with("R "))
                continue;
            const std::vector<std::string> fields = journal_detail::split(line.substr(2), '\t');
            // Its work file, and the second name of the file it replaces.
            const std::string kept = fields.size() >= 5 ? fields[4] : fields.front() + ".was";
            for (const std::string& name : {fields.front(), kept})
                if (journal_detail::plain_name(name) && name != "-")
                    named_.insert(name);
        }
    }
}

bool WorkFileKeep::kept(const std::string& name) const
{
    const long pid = work_file_process(name);
    if (pid != 0 && pid != ::getpid()) {
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            return true;
        // Ended: any journal it made is in place by now.
        if (ended_before_read_.insert(pid).second)
            read_journals();
    }
    const std::string file = fs::path(name).filename().string();
    return named_.count(file) != 0 || std::any_of(unsettled_.begin(), unsettled_.end(), [&](const std::string& upper) {
               return journal_detail::second_name_of(file, upper);
           });
}

} // namespace qv
