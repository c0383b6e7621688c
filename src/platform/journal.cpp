// The journalled commit of several work files, and its completion after a kill.
#include "platform/journal.h"

#include "platform/faults.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace journal_detail {
namespace {

void make_durable(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raise_io_error(errno, path);
    const int failed = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (failed != 0)
        raise_io_error(failed, path);
}

fs::path resolved(const fs::path& folder, const std::string& name)
{
    return name.starts_with('/') ? fs::path(name) : folder / name;
}

std::string folder_of(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Each folder the journal's files lie in, so the renames there are durable.
void sync_folders(const std::string& journal_path, const Journal& journal)
{
    std::set<std::string> folders{folder_of(journal_path)};
    const fs::path folder = folder_of(journal_path);
    for (const Journal::Rename& r : journal.renames)
        folders.insert(folder_of(resolved(folder, r.target).string()));
    for (const std::string& folder_name : folders)
        sync_folder_of((fs::path(folder_name) / "x").string());
}

// The lines of a journal or marker; false when it cannot be read, which
// leaves it for the next try.
bool left_lines(const std::string& path, std::vector<std::string>& lines)
{
    try {
        lines = read_text_lines(path);
    } catch (const RunError&) {
        return false;
    }
    return true;
}

// ".~<NAME>.commit" beside `target`.
std::string commit_mark(const std::string& target)
{
    const fs::path p(target);
    std::string name = p.filename().string();
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return (p.parent_path() / (".~" + name + ".commit")).string();
}

// Lines of a spread journal: only work files made for their targets, in the
// target's folder, and the markers of the commit.
JournalRules spread_rules()
{
    JournalRules rules;
    rules.rename = [](const std::string& from, const std::string& to) {
        const fs::path f(from), t(to);
        const std::string name = f.filename().string();
        return f.is_absolute() && t.is_absolute() && f.parent_path() == t.parent_path() && name.starts_with(".~") &&
               name.ends_with("-" + t.filename().string() + ".tyd");
    };
    rules.removal = [](const std::string& gone) {
        const fs::path g(gone);
        const std::string name = g.filename().string();
        return g.is_absolute() && name.starts_with(".~") && name.ends_with(".commit");
    };
    return rules;
}

} // namespace
} // namespace journal_detail

bool journal_plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void journal_commit(const std::string& journal_path, const Journal& journal, const std::function<void()>& at_commit)
{
    const fs::path folder = journal_detail::folder_of(journal_path);
    std::string text;
    for (const Journal::Rename& r : journal.renames) {
        journal_detail::make_durable(journal_detail::resolved(folder, r.work).string());
        text += "R " + r.work + "\t" + r.target + "\n";
    }
    for (const std::string& name : journal.removals)
        text += "D " + name + "\n";
    fault_reached(FaultPoint::commit_rename);
    file_replace(journal_path, text);
    sync_folder_of(journal_path);
    if (at_commit)
        at_commit();

    for (const Journal::Rename& r : journal.renames) {
        fault_reached(FaultPoint::commit_rename);
        std::error_code ec;
        fs::rename(journal_detail::resolved(folder, r.work), journal_detail::resolved(folder, r.target), ec);
        if (ec)
            raise_io_error(ec.value(),
                           journal_detail::resolved(folder, r.target).string()); // the next open finishes it
    }
    for (const std::string& name : journal.removals) {
        std::error_code ignored;
        fs::remove(journal_detail::resolved(folder, name), ignored);
    }
    journal_detail::sync_folders(journal_path, journal);
    std::remove(journal_path.c_str());
}

void journal_recover(const std::string& journal_path, const JournalRules& rules)
{
    std::error_code ec;
    std::vector<std::string> lines;
    if (!fs::is_regular_file(journal_path, ec) || !journal_detail::left_lines(journal_path, lines))
        return;
    const fs::path folder = journal_detail::folder_of(journal_path);
    Journal done;
    for (const std::string& line : lines) {
        if (line.rfind("R ", 0) == 0) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string from = line.substr(2, tab - 2), to = line.substr(tab + 1);
            if (!rules.rename || !rules.rename(from, to))
                continue;
            if (fs::exists(journal_detail::resolved(folder, from), ec)) {
                fs::rename(journal_detail::resolved(folder, from), journal_detail::resolved(folder, to), ec);
                if (ec)
                    return; // the journal stays for the next try
            }
            done.renames.push_back({from, to});
        } else if (line.rfind("D ", 0) == 0) {
            const std::string name = line.substr(2);
            if (!rules.removal || !rules.removal(name))
                continue;
            std::error_code ignored;
            fs::remove(journal_detail::resolved(folder, name), ignored);
        }
    }
    journal_detail::sync_folders(journal_path, done);
    std::remove(journal_path.c_str());
}

void journal_commit_spread(const Journal& journal, const std::function<void()>& at_commit)
{
    if (journal.renames.empty()) {
        if (at_commit)
            at_commit();
        return;
    }
    const std::string primary = journal_detail::commit_mark(journal.renames.front().target);
    Journal spread = journal;
    std::vector<std::string> markers;
    for (std::size_t k = 1; k < journal.renames.size(); ++k) {
        const std::string marker = journal_detail::commit_mark(journal.renames[k].target);
        if (marker != primary && std::find(markers.begin(), markers.end(), marker) == markers.end())
            markers.push_back(marker);
    }
    // Markers go first and last: one without its journal is a commit that
    // was never made or was finished.
    for (const std::string& marker : markers) {
        file_replace(marker, "J " + primary + "\n");
        spread.removals.push_back(marker);
    }
    journal_commit(primary, spread, at_commit);
}

void journal_recover_beside(const std::string& target)
{
    const std::string mark = journal_detail::commit_mark(target);
    struct stat st {};
    std::vector<std::string> lines;
    if (::stat(mark.c_str(), &st) != 0 || !journal_detail::left_lines(mark, lines))
        return;
    if (lines.size() == 1 && lines.front().starts_with("J ")) {
        const std::string primary = lines.front().substr(2);
        std::error_code ec;
        if (fs::path(primary).filename().string().ends_with(".commit") && fs::is_regular_file(primary, ec))
            journal_recover(primary, journal_detail::spread_rules());
        else
            fs::remove(mark, ec);
        return;
    }
    journal_recover(mark, journal_detail::spread_rules());
}

} // namespace qv
