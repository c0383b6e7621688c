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
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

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

} // namespace

bool journal_plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void journal_commit(const std::string& journal_path, const Journal& journal, const std::function<void()>& at_commit)
{
    const fs::path folder = folder_of(journal_path);
    std::string text;
    for (const Journal::Rename& r : journal.renames) {
        make_durable(resolved(folder, r.work).string());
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
        fs::rename(resolved(folder, r.work), resolved(folder, r.target), ec);
        if (ec)
            raise_io_error(ec.value(), resolved(folder, r.target).string()); // the next open finishes it
    }
    for (const std::string& name : journal.removals) {
        std::error_code ignored;
        fs::remove(resolved(folder, name), ignored);
    }
    sync_folders(journal_path, journal);
    std::remove(journal_path.c_str());
}

void journal_recover(const std::string& journal_path, const JournalRules& rules)
{
    std::error_code ec;
    if (!fs::is_regular_file(journal_path, ec))
        return;
    std::vector<std::string> lines;
    try {
        lines = read_text_lines(journal_path);
    } catch (const RunError&) {
        return;
    }
    const fs::path folder = folder_of(journal_path);
    Journal done;
    for (const std::string& line : lines) {
        if (line.rfind("R ", 0) == 0) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string from = line.substr(2, tab - 2), to = line.substr(tab + 1);
            if (!rules.rename || !rules.rename(from, to))
                continue;
            if (fs::exists(resolved(folder, from), ec)) {
                fs::rename(resolved(folder, from), resolved(folder, to), ec);
                if (ec)
                    return; // the journal stays for the next try
            }
            done.renames.push_back({from, to});
        } else if (line.rfind("D ", 0) == 0) {
            const std::string name = line.substr(2);
            if (!rules.removal || !rules.removal(name))
                continue;
            std::error_code ignored;
            fs::remove(resolved(folder, name), ignored);
        }
    }
    sync_folders(journal_path, done);
    std::remove(journal_path.c_str());
}

} // namespace qv
