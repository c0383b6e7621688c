// The journalled commit of several work files, its completion after a kill,
// and what clean-ups must leave to a journal or a running process.
#include "platform/journal.h"

#include "platform/faults.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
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

std::string absolute_of(const std::string& path)
{
    std::error_code ec;
    const fs::path a = fs::absolute(path, ec);
    return ec ? path : a.lexically_normal().string();
}

fs::path resolved(const fs::path& folder, const std::string& name)
{
    return name.starts_with('/') ? fs::path(name).lexically_normal() : (folder / name).lexically_normal();
}

// The journals and markers this process is committing: it holds their
// locks and must never wait on them itself.
std::mutex committing_mutex;
std::set<std::string> committing;

bool is_committing(const std::string& absolute)
{
    const std::lock_guard<std::mutex> lock(committing_mutex);
    return committing.count(absolute) != 0;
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
    void claim(const std::string& absolute)
    {
        const std::lock_guard<std::mutex> lock(committing_mutex);
        committing.insert(absolute);
        paths_.push_back(absolute);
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

// The lines of a small text file open at `fd`, without their line ends.
std::vector<std::string> lines_of(int fd)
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
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

std::vector<std::string> lines_of_file(const std::string& path)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.get() < 0 ? std::vector<std::string>() : lines_of(fd.get());
}

bool is_mark_name(const std::string& name)
{
    return name.size() > 2 + mark_suffix.size() && name.starts_with(".~") && name.ends_with(mark_suffix) &&
           work_file_process(name) == 0;
}

// ".~<NAME>.commit" beside `target`, absolute.
std::string commit_mark(const std::string& target)
{
    const fs::path p(absolute_of(target));
    std::string name = p.filename().string();
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return (p.parent_path() / (".~" + name + std::string(mark_suffix))).string();
}

// A work file made for `target` beside it: ".~<pid>-<n>-<name>...tyd".
bool made_for(const fs::path& work, const fs::path& target)
{
    const std::string name = work.filename().string();
    if (work.parent_path() != target.parent_path() || work_file_process(name) == 0)
        return false;
    const std::size_t first = name.find('-');
    const std::string rest = name.substr(name.find('-', first + 1) + 1);
    return rest.starts_with(target.filename().string()) && rest.ends_with(".tyd");
}

// A name as a journal in `folder` writes it: plain for a file of its own folder.
std::string as_written(const fs::path& folder, const std::string& absolute)
{
    const fs::path p(absolute);
    return p.parent_path() == folder ? p.filename().string() : p.string();
}

struct Line {
    char kind = 0; // 'R', 'D', 'J' or 0 for a line of no kind
    fs::path first, second;
};

Line parse(const fs::path& folder, const std::string& line)
{
    Line out;
    if (line.size() < 3 || line[1] != ' ')
        return out;
    const std::string body = line.substr(2);
    if (line[0] == 'R') {
        const std::size_t tab = body.find('\t');
        if (tab == std::string::npos)
            return out;
        out = {'R', resolved(folder, body.substr(0, tab)), resolved(folder, body.substr(tab + 1))};
        if (!made_for(out.first, out.second))
            out.kind = 0; // a journal moves only a work file made for its target
    } else if (line[0] == 'D') {
        out = {'D', resolved(folder, body), {}};
        if (out.first.parent_path() != folder && !is_mark_name(out.first.filename().string()))
            out.kind = 0; // elsewhere only markers go
    } else if (line[0] == 'J') {
        out = {'J', resolved(folder, body), {}};
    }
    return out;
}

void sync_folders(const std::set<std::string>& folders)
{
    for (const std::string& folder : folders)
        sync_folder_of((fs::path(folder) / "x").string());
}

// Finishes the journal at `path`, holding its lock; `wait` false leaves one
// that a running process holds.
void recover(const std::string& path, bool wait)
{
    const std::string absolute = absolute_of(path);
    if (is_committing(absolute))
        return;
    const Descriptor fd(open_locked(absolute, wait));
    if (fd.get() < 0)
        return;
    const fs::path folder = fs::path(absolute).parent_path();
    const std::vector<std::string> lines = lines_of(fd.get());
    if (lines.empty() || lines.front().starts_with("J "))
        return; // nothing to carry out: not a journal
    std::set<std::string> folders{folder.string()};
    for (const std::string& text : lines) {
        const Line line = parse(folder, text);
        std::error_code ec;
        if (line.kind == 'R') {
            if (fs::exists(line.first, ec)) {
                fs::rename(line.first, line.second, ec);
                if (ec)
                    return; // the journal stays for the next try
            }
            folders.insert(line.second.parent_path().string());
        } else if (line.kind == 'D') {
            fs::remove(line.first, ec);
            folders.insert(line.first.parent_path().string());
        }
    }
    sync_folders(folders);
    ::unlink(absolute.c_str());
    sync_folder_of(absolute);
}

// Finishes what the marker at `mark` stands for: its journal, or, when that
// is gone, the marker itself (a commit that never came or is done).
void settle_mark(const std::string& mark, bool wait)
{
    const std::string absolute = absolute_of(mark);
    if (is_committing(absolute))
        return;
    fs::path journal;
    {
        const Descriptor fd(open_locked(absolute, wait));
        if (fd.get() < 0)
            return;
        const std::vector<std::string> lines = lines_of(fd.get());
        const Line first = lines.empty() ? Line{} : parse(fs::path(absolute).parent_path(), lines.front());
        if (first.kind == 'R' || first.kind == 'D') {
            journal = absolute; // the journal of a spread commit, at its first target's marker
        } else {
            std::error_code ec;
            if (first.kind == 'J' && journal_file_name(first.first.filename().string()) &&
                fs::is_regular_file(first.first, ec))
                journal = first.first;
            else
                ::unlink(absolute.c_str());
        }
    }
    if (!journal.empty())
        recover(journal.string(), wait);
}

} // namespace
} // namespace journal_detail

bool journal_file_name(const std::string& name)
{
    if (!name.starts_with(".~") || work_file_process(name) != 0)
        return false;
    for (const std::string_view suffix : {std::string_view(".commit"), std::string_view(".mapset"),
                                          std::string_view(".table")})
        if (name.size() > 2 + suffix.size() && name.ends_with(suffix))
            return true;
    return false;
}

void journal_commit(const std::string& journal_path, const Journal& journal, const std::function<void()>& at_commit)
{
    const std::string absolute = journal_detail::absolute_of(journal_path);
    const fs::path folder = fs::path(absolute).parent_path();
    std::vector<std::string> marks;
    std::set<std::string> folders{folder.string()};
    std::string text;
    for (const Journal::Rename& r : journal.renames) {
        const fs::path work = journal_detail::resolved(folder, r.work);
        const journal_detail::Descriptor fd(::open(work.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            raise_io_error(errno, work.string());
        text += "R " + r.work + "\t" + r.target + "\n";
        const fs::path target = journal_detail::resolved(folder, r.target);
        folders.insert(target.parent_path().string());
        const std::string mark = journal_detail::commit_mark(target.string());
        if (mark != absolute && std::find(marks.begin(), marks.end(), mark) == marks.end())
            marks.push_back(mark);
    }
    for (const std::string& name : journal.removals)
        text += "D " + name + "\n";
    for (const std::string& mark : marks)
        text += "D " + journal_detail::as_written(folder, mark) + "\n";

    // The markers first, so that whoever touches a target finds the journal
    // (or, before it, a marker of a commit that never came).
    journal_detail::CommitLocks locks;
    locks.claim(absolute);
    for (const std::string& mark : marks) {
        locks.claim(mark);
        locks.hold(file_replace_locked(mark, "J " + absolute + "\n"));
    }
    fault_reached(FaultPoint::commit_rename);
    locks.hold(file_replace_locked(absolute, text));
    if (at_commit)
        at_commit();

    for (const Journal::Rename& r : journal.renames) {
        fault_reached(FaultPoint::commit_rename);
        const fs::path target = journal_detail::resolved(folder, r.target);
        std::error_code ec;
        fs::rename(journal_detail::resolved(folder, r.work), target, ec);
        if (ec)
            raise_io_error(ec.value(), target.string()); // the next open finishes it
    }
    for (const std::string& name : journal.removals) {
        std::error_code ignored;
        fs::remove(journal_detail::resolved(folder, name), ignored);
    }
    for (const std::string& mark : marks)
        ::unlink(mark.c_str());
    journal_detail::sync_folders(folders);
    ::unlink(absolute.c_str());
    sync_folder_of(absolute);
}

void journal_recover(const std::string& journal_path)
{
    journal_detail::recover(journal_path, true);
}

void journal_settle(const std::string& path)
{
    if (path.empty())
        return;
    const std::string mark = journal_detail::commit_mark(path);
    struct stat st {};
    if (::stat(mark.c_str(), &st) == 0)
        journal_detail::settle_mark(mark, true);
}

void journal_settle_folder(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec))
        if (journal_file_name(it->path().filename().string()))
            found.push_back(it->path().string());
    for (const std::string& path : found) {
        if (journal_detail::is_mark_name(fs::path(path).filename().string()))
            journal_detail::settle_mark(path, false);
        else
            journal_detail::recover(path, false);
    }
}

WorkFileKeep::WorkFileKeep(const std::string& folder)
    : folder_(journal_detail::absolute_of(folder.empty() ? "." : folder))
{
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        if (!journal_file_name(it->path().filename().string()))
            continue;
        std::vector<std::string> lines = journal_detail::lines_of_file(it->path().string());
        fs::path journal = it->path();
        if (!lines.empty() && lines.front().starts_with("J ")) {
            journal = journal_detail::parse(fs::path(folder_), lines.front()).first;
            lines = journal_detail::lines_of_file(journal.string());
        }
        for (const std::string& text : lines) {
            const journal_detail::Line line = journal_detail::parse(journal.parent_path(), text);
            if (line.kind == 'R')
                named_.insert(line.first.string());
        }
    }
}

bool WorkFileKeep::kept(const std::string& name) const
{
    const long pid = work_file_process(name);
    if (pid != 0 && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH))
        return true;
    return named_.count((fs::path(folder_) / name).lexically_normal().string()) != 0;
}

void journal_commit_spread(const Journal& journal, const std::function<void()>& at_commit)
{
    if (journal.renames.empty()) {
        if (at_commit)
            at_commit();
        return;
    }
    journal_commit(journal_detail::commit_mark(journal.renames.front().target), journal, at_commit);
}

} // namespace qv
