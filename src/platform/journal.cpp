// The journalled commit of several work files, its completion after a kill,
// and what clean-ups must leave to a journal or a running process.
#include "platform/journal.h"

#include "platform/faults.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace journal_detail {
namespace {

constexpr std::string_view mark_suffix = ".commit";

// The path with its folder's symbolic links resolved, the file's own name
// kept: a journal renames over a link itself, as a plain rename does.
fs::path placed(const std::string& path)
{
    std::error_code ec;
    fs::path a = fs::absolute(path, ec);
    if (ec)
        a = fs::path(path);
    a = a.lexically_normal();
    const fs::path folder = fs::weakly_canonical(a.parent_path(), ec);
    return ec ? a : folder / a.filename();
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

// Opens `path` and takes its lock, waiting for whoever holds it unless
// `wait` is false; the descriptor is of the file that stands at `path` once
// locked. -1 when there is none, or when another holds it and we do not wait.
int open_locked(const std::string& path, bool wait)
{
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -1;
        int locked = 0;
        do
            locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(fd);
            return -1;
        }
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
            held.st_ino == now.st_ino)
            return fd;
        // Finished and removed, or replaced, while we waited: look again.
        ::close(fd);
    }
}

// The bytes of a small file open at `fd`.
std::string text_of(int fd)
{
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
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
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
    if (text.size() < 20 || text.back() != '\n')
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

// ".~<NAME>.commit" beside `target`.
fs::path commit_mark(const fs::path& target)
{
    std::string name = target.filename().string();
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return target.parent_path() / (".~" + name + std::string(mark_suffix));
}

// A work file made for `target` beside it: ".~w<pid>-<n>-<name>...".
bool made_for(const fs::path& work, const fs::path& target)
{
    const std::string name = work.filename().string();
    if (work.parent_path() != target.parent_path() || work_file_process(name) == 0)
        return false;
    const std::size_t first = name.find('-');
    const std::string rest = name.substr(name.find('-', first + 1) + 1);
    return rest.starts_with(target.filename().string());
}

// What stands at a path: "-" for nothing, else its size and time of change,
// which a move and a copy that keeps times (cp -a) both keep.
std::string identity(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "-";
    return std::to_string(static_cast<long long>(st.st_size)) + ":" +
           std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
           std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
}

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

// `path` as a file in `folder` writes it: a plain name in the folder
// itself, a relative path elsewhere.
std::string relative_to(const fs::path& folder, const fs::path& path)
{
    const fs::path rel = path.lexically_relative(folder);
    return rel.empty() ? path.string() : rel.string();
}

void sync_folders(const std::set<std::string>& folders)
{
    for (const std::string& folder : folders)
        sync_folder_of((fs::path(folder) / "x").string());
}

// A journal as read back: its folders, renames and removals, names
// resolved against the folder it lies in.
struct Read {
    struct Folder {
        std::string written, identity;
    };
    struct Rename {
        fs::path work, target;
        std::string old_identity, new_identity;
    };
    struct Removal {
        fs::path path;
        std::string identity; // "*" for a marker
    };
    std::vector<Folder> folders;
    std::vector<Rename> renames;
    std::vector<Removal> removals;
};

bool parse_journal(const fs::path& folder, const std::vector<std::string>& lines, Read& out)
{
    for (const std::string& line : lines) {
        if (line.size() < 3 || line[1] != ' ')
            return false;
        const std::vector<std::string> fields = split(line.substr(2), '\t');
        if (line[0] == 'F' && fields.size() == 2) {
            out.folders.push_back({fields[0], fields[1]});
        } else if (line[0] == 'R' && fields.size() == 4) {
            Read::Rename r{folder / fields[0], folder / fields[1], fields[2], fields[3]};
            if (!made_for(r.work, r.target))
                return false; // a journal moves only a work file made for its target
            out.renames.push_back(std::move(r));
        } else if (line[0] == 'D' && fields.size() == 2) {
            Read::Removal d{folder / fields[0], fields[1]};
            if (fs::path(fields[0]).has_parent_path() && !is_mark_name(d.path.filename().string()))
                return false; // elsewhere only markers go
            out.removals.push_back(std::move(d));
        } else {
            return false;
        }
    }
    return !out.folders.empty() && out.folders.front().written == "." && !out.renames.empty();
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

// A journal that cannot be finished: the error that refuses `file`.
[[noreturn]] void refuse(const std::string& file, const fs::path& journal, const std::string& names,
                         const std::string& why)
{
    const std::string set = names.empty() ? std::string() : " (" + names + ")";
    raise_error(err::path_file_access,
                "Path/File access error: " + file + " cannot be used: the last change to its set of files" + set +
                    " was cut short and cannot be finished, since its journal " + journal.string() + " " + why +
                    ". The set may be part old and part new: remove the journal and rebuild the set.");
}

enum class Outcome { nothing, finished, dropped, refused };

struct Settled {
    Outcome outcome = Outcome::nothing;
    std::string why, names;
    fs::path journal;
};

Settled refused(const fs::path& journal, std::string why, std::string names)
{
    return {Outcome::refused, std::move(why), std::move(names), journal};
}

void notice(const std::string& text)
{
    if (journal_notice_hook())
        journal_notice_hook()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// Finishes the journal at `path`, holding its lock; `wait` false leaves one
// that a running process holds.
Settled recover(const fs::path& path, bool wait)
{
    if (is_committing(key_of(path.string())))
        return {};
    const Descriptor fd(open_locked(path.string(), wait));
    if (fd.get() < 0)
        return {};
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string text = text_of(fd.get());
    std::vector<std::string> lines;
    Read journal;
    if (!unsealed(text, lines) || !parse_journal(folder, lines, journal))
        return refused(path, "is damaged", set_names(text));
    const std::string names = set_names(text);

    // A journal of one folder goes with it, moved or copied; one spanning
    // folders only while each is the one it was.
    if (journal.folders.size() > 1)
        for (const Read::Folder& f : journal.folders)
            if (folder_identity(folder / f.written) != f.identity)
                return refused(path,
                               "names the folder " + (folder / f.written).lexically_normal().string() +
                                   ", which is not the one it was when the change began (moved or copied apart)",
                               names);

    // Each target must still be as the commit left it: old with its work
    // file waiting, or new with the work file gone.
    std::vector<const Read::Rename*> to_rename;
    std::string changed, lost;
    for (const Read::Rename& r : journal.renames) {
        std::error_code ec;
        const bool waiting = fs::exists(fs::symlink_status(r.work, ec));
        const std::string now = identity(r.target);
        if (waiting && now == r.old_identity)
            to_rename.push_back(&r);
        else if (!waiting && now == r.new_identity)
            continue;
        else if (!waiting && now == r.old_identity)
            lost = r.work.filename().string();
        else
            changed = r.target.string();
    }
    std::vector<const Read::Removal*> to_remove;
    for (const Read::Removal& d : journal.removals) {
        const std::string now = identity(d.path);
        if (d.identity == "*" || now == d.identity)
            to_remove.push_back(&d);
        else if (now != "-")
            changed = d.path.string();
    }
    std::set<std::string> folders{folder.string()};
    if (!changed.empty()) {
        // The user's files stay: the journal, its markers and its work
        // files go.
        std::error_code ignored;
        for (const Read::Rename& r : journal.renames)
            fs::remove(r.work, ignored);
        for (const Read::Removal& d : journal.removals)
            if (d.identity == "*")
                fs::remove(d.path, ignored);
        ::unlink(path.c_str());
        sync_folder_of(path.string());
        notice("The last change to the set of files " + names + " was cut short, and " + changed +
               " has been changed since: the change is given up and the files stay as they are.");
        return {Outcome::dropped, {}, names, path};
    }
    if (!lost.empty())
        return refused(path, "names the work file " + lost + ", which is gone", names);
    for (const Read::Rename* r : to_rename) {
        if (::rename(r->work.c_str(), r->target.c_str()) != 0)
            return refused(path, "could not put " + r->target.string() + " in place (" + std::strerror(errno) + ")",
                           names);
        folders.insert(r->target.parent_path().string());
    }
    for (const Read::Removal* d : to_remove) {
        std::error_code ignored;
        fs::remove(d->path, ignored);
        folders.insert(d->path.parent_path().string());
    }
    sync_folders(folders);
    ::unlink(path.c_str());
    sync_folder_of(path.string());
    return {Outcome::finished, {}, names, path};
}

// A marker as read back: the journal it names, or why it cannot be
// followed. `journal` empty and `why` empty: the marker of a commit that
// never came (or is done).
struct Mark {
    fs::path journal;
    std::string why;
};

Mark follow(const fs::path& mark, const std::vector<std::string>& lines)
{
    const fs::path folder = mark.parent_path().empty() ? fs::path(".") : mark.parent_path();
    if (lines.size() != 1 || !lines.front().starts_with("J "))
        return {{}, "is damaged"};
    const std::vector<std::string> fields = split(lines.front().substr(2), '\t');
    if (fields.size() != 3 || !is_mark_name(fs::path(fields[0]).filename().string()))
        return {{}, "is damaged"};
    const fs::path journal = folder / fields[0];
    if (fs::path(fields[0]).has_parent_path() &&
        (folder_identity(folder) != fields[1] || folder_identity(journal.parent_path()) != fields[2]))
        return {{}, "leads to a folder moved or copied apart from this one"};
    std::error_code ec;
    if (!fs::exists(journal, ec))
        return {};
    return {journal, {}};
}

// Settles the marker or journal at `mark`, the one beside `file`.
Settled settle_mark(const fs::path& mark, bool wait)
{
    if (is_committing(key_of(mark.string())))
        return {};
    fs::path journal;
    {
        const Descriptor fd(open_locked(mark.string(), wait));
        if (fd.get() < 0)
            return {};
        const std::string text = text_of(fd.get());
        std::vector<std::string> lines;
        if (!unsealed(text, lines))
            return refused(mark, "is damaged", set_names(text));
        if (!lines.empty() && lines.front().starts_with("J ")) {
            const Mark m = follow(mark, lines);
            if (!m.why.empty())
                return refused(mark, m.why, {});
            if (m.journal.empty()) {
                ::unlink(mark.c_str());
                return {};
            }
            journal = m.journal;
        } else {
            journal = mark; // the journal itself, at its first target's marker
        }
    }
    return recover(journal, wait);
}

} // namespace
} // namespace journal_detail

Hook<JournalNotice>& journal_notice_hook()
{
    static Hook<JournalNotice> hook("journal notice");
    return hook;
}

bool journal_file_name(const std::string& name)
{
    return journal_detail::is_mark_name(name);
}

void journal_commit(const Journal& journal, const std::function<void()>& at_commit)
{
    if (journal.renames.empty()) {
        if (at_commit)
            at_commit();
        return;
    }
    using journal_detail::placed;
    const fs::path absolute = journal_detail::commit_mark(placed(journal.renames.front().target));
    const fs::path folder = absolute.parent_path();
    for (const Journal::Rename& r : journal.renames)
        for (const std::string& name : {r.work, r.target})
            if (name.find_first_of("\t\n\r") != std::string::npos)
                raise_error(err::bad_file_name, "Bad file name: " + name);

    std::vector<fs::path> marks;
    std::vector<std::string> folders{folder.string()};
    const auto note_folder = [&](const fs::path& f) {
        if (std::find(folders.begin(), folders.end(), f.string()) == folders.end())
            folders.push_back(f.string());
    };
    const auto note_mark = [&](const fs::path& target) {
        const fs::path mark = journal_detail::commit_mark(target);
        if (mark != absolute && std::find(marks.begin(), marks.end(), mark) == marks.end())
            marks.push_back(mark);
    };
    std::string lines;
    for (const Journal::Rename& r : journal.renames) {
        const fs::path work = placed(r.work), target = placed(r.target);
        const journal_detail::Descriptor fd(::open(work.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            raise_io_error(errno, work.string());
        lines += "R " + journal_detail::relative_to(folder, work) + "\t" +
                 journal_detail::relative_to(folder, target) + "\t" + journal_detail::identity(target) + "\t" +
                 journal_detail::identity(work) + "\n";
        note_folder(target.parent_path());
        note_mark(target);
    }
    for (const std::string& name : journal.removals) {
        const fs::path path = placed(name);
        if (path.parent_path() != folder)
            continue; // elsewhere only markers go
        lines += "D " + path.filename().string() + "\t" + journal_detail::identity(path) + "\n";
        note_mark(path);
    }
    for (const fs::path& mark : marks)
        lines += "D " + journal_detail::relative_to(folder, mark) + "\t*\n";
    std::string text; // the journal's own folder first, as "."
    for (const std::string& f : folders)
        text += "F " + journal_detail::relative_to(folder, fs::path(f)) + "\t" + journal_detail::folder_identity(f) +
                "\n";
    text = journal_detail::sealed(text + lines);

    // The markers first, so that whoever touches a target finds the journal
    // (or, before it, a marker of a commit that never came).
    journal_detail::CommitLocks locks;
    locks.claim(absolute.string());
    for (const fs::path& mark : marks) {
        locks.claim(mark.string());
        const fs::path mark_folder = mark.parent_path();
        locks.hold(file_replace_locked(
            mark.string(), journal_detail::sealed("J " + journal_detail::relative_to(mark_folder, absolute) + "\t" +
                                                  journal_detail::folder_identity(mark_folder) + "\t" +
                                                  journal_detail::folder_identity(folder) + "\n")));
    }
    fault_reached(FaultPoint::commit_rename);
    locks.hold(file_replace_locked(absolute.string(), text));
    if (at_commit)
        at_commit();

    for (const Journal::Rename& r : journal.renames) {
        fault_reached(FaultPoint::commit_rename);
        const fs::path target = placed(r.target);
        if (::rename(placed(r.work).c_str(), target.c_str()) != 0)
            raise_io_error(errno, target.string()); // the next open finishes it
    }
    for (const std::string& name : journal.removals) {
        const fs::path path = placed(name);
        if (path.parent_path() != folder)
            continue;
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    for (const fs::path& mark : marks)
        ::unlink(mark.c_str());
    journal_detail::sync_folders({folders.begin(), folders.end()});
    ::unlink(absolute.c_str());
    sync_folder_of(absolute.string());
}

void journal_settle(const std::string& path)
{
    if (path.empty())
        return;
    const fs::path mark = journal_detail::commit_mark(fs::path(path));
    struct stat st {};
    if (::lstat(mark.c_str(), &st) != 0)
        return;
    const journal_detail::Settled settled = journal_detail::settle_mark(mark, true);
    if (settled.outcome == journal_detail::Outcome::refused)
        journal_detail::refuse(path, settled.journal.lexically_normal(), settled.names, settled.why);
}

void journal_settle_folder(const std::string& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec))
        if (journal_file_name(it->path().filename().string()))
            found.push_back(it->path());
    for (const fs::path& path : found)
        journal_detail::settle_mark(path, false);
}

WorkFileKeep::WorkFileKeep(const std::string& folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder.empty() ? "." : folder, ec);
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    folder_ = (ec ? absolute.lexically_normal() : canonical).string();
    read_journals();
}

void WorkFileKeep::read_journals() const
{
    // Every journal the folder's markers lead to, whole or not: a damaged
    // one keeps what it seems to name until the set is rebuilt.
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!journal_file_name(it->path().filename().string()))
            continue;
        fs::path journal = it->path();
        std::string text = journal_detail::text_of_file(journal.string());
        if (text.starts_with("J ")) {
            const std::vector<std::string> fields =
                journal_detail::split(journal_detail::split(text, '\n').front().substr(2), '\t');
            journal = fs::path(folder_) / fields.front();
            text = journal_detail::text_of_file(journal.string());
        }
        const fs::path from = journal.parent_path();
        for (const std::string& line : journal_detail::split(text, '\n'))
            if (line.starts_with("R "))
                named_.insert(journal_detail::key_of((from / journal_detail::split(line.substr(2), '\t').front()).string()));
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
    return named_.count(journal_detail::key_of((fs::path(folder_) / name).string())) != 0;
}

} // namespace qv
