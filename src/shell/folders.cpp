// Folder checks and folder picker.
#include "shell/folders.h"

#include "shell/cmdline.h"
#include "shell/paths.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

namespace fs = std::filesystem;

namespace qv {

namespace folders_detail {
namespace {
bool has_drive_letter(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':';
}

std::string current_folder()
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    return ec ? std::string() : here.string();
}
} // namespace
} // namespace folders_detail

void drive_check(const std::string& path)
{
    TraceFrame frame("drive_check");
    // Drive letters come from files made on other systems; no drive of that
    // kind is ever there. Other paths live on the one file tree.
    while (folders_detail::has_drive_letter(path)) {
        if (record_sink().batch_file_number() > 0) {
            shell.abort_flag = -1;
            return;
        }
        const int answer = record_sink().question(
            "Drive " + to_upper(path.substr(0, 2)) + " is no longer available. Program execution is halted!",
            reply::style_retry_cancel, std::string(product_name) + " Non Fatal Error");
        if (answer == reply::retry)
            continue;
        // Giving up stops the command, not the program.
        if (answer == reply::cancel)
            shell.abort_flag = -1;
        return;
    }
}

void dir_change(const std::string& path)
{
    TraceFrame frame("dir_change");
    trace_at(200);
    if (folders_detail::has_drive_letter(path)) {
        shell.abort_flag = -1;
        return;
    }
    trace_at(300);
    const std::string folder = to_native_separators(trim_right(path));
    if (folder.empty() || ::chdir(folder.c_str()) != 0)
        shell.abort_flag = -1;
}

void directory_check(std::string& folder, std::int16_t& write_test)
{
    TraceFrame frame("directory_check");
    shell.abort_flag = 0;
    shell.folder_not_writable = 0;
    const std::string remembered = folders_detail::current_folder();
    drive_check(folder);
    if (shell.abort_flag)
        return;
    dir_change(folder);
    if (shell.abort_flag && record_sink().batch_file_number() > 0)
        record_sink().halt_detail_clear();
    if (write_test) {
        trace_at(510);
        // A relative folder is where the check just went: below the current
        // folder, not below the workspace, which may not be settled yet.
        const std::string base = path_strip_backslash(trim_blanks(folder));
        const bool relative =
            !base.empty() && base[0] != '/' && base[0] != '\\' && !folders_detail::has_drive_letter(base);
        const int failure = folder_write_probe(
            path_expand((relative && !remembered.empty() ? remembered + "/" : std::string()) + base));
        if (failure) {
            write_test = 0;
            if (failure == ENOSPC || failure == EDQUOT)
                shell.folder_not_writable = -1;
            return;
        }
        trace_at(530);
    }
    if (!remembered.empty())
        dir_change(remembered);
}

int folder_write_probe(const std::string& folder)
{
    // A name another process made meanwhile is passed over for the next one.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string probe = work_file_beside(path_strip_backslash(folder) + "/test.tyd", "", Links::kept);
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno;
        int failure = ::close(fd) == 0 ? 0 : errno;
        if (::unlink(probe.c_str()) != 0 && !failure)
            failure = errno;
        return failure;
    }
    return EEXIST;
}

std::string browse_for_folder(const std::string& start_folder, const std::string& title)
{
    shell.browse_cancelled = 0;
    const FolderChoice choice = ui_driver().browse_for_folder(path_strip_backslash(start_folder), title);
    if (choice.cancelled) {
        shell.browse_cancelled = -1;
        return {};
    }
    return choice.path;
}

std::string name_capitalize(std::string& name)
{
    name = trim_blanks(name);
    std::string result = name;
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (i == 0 || result[i - 1] == ' ' || result[i - 1] == '.')
            result[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[i])));
    }
    return result;
}

bool file_exists(const std::string& path)
{
    return file_found_nocase(to_native_separators(path));
}

std::string system_drive()
{
    return "/";
}

namespace folders_detail {
namespace {
// Whether a file can be made in `folder`: its permissions alone do not tell
// (root, read-only mounts, /proc).
bool folder_takes_files(const std::string& folder)
{
    return !trim_blanks(folder).empty() && folder_write_probe(folder) == 0;
}
} // namespace
} // namespace folders_detail

std::string workspace_default()
{
    std::error_code ec;
    const std::string start = fs::current_path(ec).string();
    if (!ec && path_too_long(path_add_separator(start)).empty() && folders_detail::folder_takes_files(start))
        return start;
    const std::string data =
        QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).toStdString();
    if (data.empty())
        return start; // the write test fails and the user is asked for a folder
    fs::create_directories(data, ec);
    if (ec)
        return start;
    return data;
}

std::string program_files_folder()
{
    if (!trim_blanks(shell.workspace_folder).empty())
        return path_strip_backslash(trim_blanks(shell.workspace_folder));
    if (switch_present(Switch::DIR)) {
        std::error_code ec;
        const fs::path dir = fs::absolute(cmdline_switch_value("DIR"), ec);
        if (!ec)
            return dir.lexically_normal().string();
    }
    return workspace_default();
}

} // namespace qv
