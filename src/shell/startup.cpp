// Start-up steps that need no window.
#include "shell/startup.h"

#include "shell/cmdline.h"
#include "shell/finale.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace {
// Creates and deletes "test.tyd" in the folder.
bool folder_writable(const std::string& folder)
{
    const std::string probe = path_strip_backslash(folder) + "/test.tyd";
    std::FILE* file = std::fopen(probe.c_str(), "wb");
    if (!file)
        return false;
    std::fclose(file);
    return std::remove(probe.c_str()) == 0;
}
}  // namespace

void start_up()
{
    TraceFrame frame("start_up");
    const int major = 7;
    const int minor = 4;
    shell.version_text = format_pattern((major * 10 + minor) / 10.0, "##.0", '.');
    const std::string version = cmdline_switch_value("VERSION");
    if (!version.empty())
        shell.version_text = version;
    shell.support_text_file = "TechSup" + shell.version_text.substr(0, 1) + shell.version_text.substr(shell.version_text.size() - 1) + ".txt";
}

void locale_check()
{
    shell.decimal_separator = '.';
}

bool workspace_choose()
{
    TraceFrame frame("workspace_choose");
    if (switch_present(Switch::TRACE)) {
        std::ofstream trace(path_strip_backslash(shell.program_folder) + "/trace.txt", std::ios::binary | std::ios::trunc);
    }
    if (switch_present(Switch::DIR)) {
        shell.io_mode = io::interactive;
        const std::string folder = cmdline_switch_value("DIR");
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec)) {
            message_wait(std::string("Directory defined with /DIR switch not found") + crlf + folder, kind::ok);
            shell.exit_status = 1;
            finale();
        }
        if (!folder_writable(folder)) {
            message_wait(std::string("User does not have write access to") + crlf +
                             "directory defined with /DIR switch not found" + crlf + folder,
                         kind::end);
            return false;
        }
        shell.application_folder = folder;
    } else {
        shell.application_folder = shell.program_folder;
    }
    shell.application_folder = path_strip_backslash(fs::absolute(shell.application_folder).lexically_normal().string());
    if (::chdir(shell.application_folder.c_str()) != 0)
        return false;
    shell.application_folder = path_expand(shell.application_folder);
    shell.workspace_folder = shell.application_folder;
    return folder_writable(shell.workspace_folder);
}

std::string shell_result_path()
{
    return path_strip_backslash(shell.program_folder) + "/Quorvan.shl";
}

void shell_result_write(const std::string& batch_path, bool succeeded)
{
    const std::string path = shell_result_path();
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << (succeeded ? "Done processing batch file " : "Failed processing batch file ") << batch_path << "\r\n"
            << "Results written in " << extension_strip(batch_path) << "_shell.txt\r\n";
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
}

}  // namespace qv

namespace qv {

int unattended_run(const std::string& batch_path)
{
    TraceFrame frame("unattended_run");
    const bool shell_run = !switch_present(Switch::RUN);
    // A result file of an earlier run must never stand for this one.
    if (shell_run)
        std::remove(shell_result_path().c_str());
    shell.error_detail_text = batch_path;
    std::string first_line;
    {
        std::ifstream batch(batch_path, std::ios::binary);
        std::getline(batch, first_line);
    }
    if (first_line.find("QUORVAN FULL LOG FILE") == std::string::npos) {
        if (shell_run)
            shell_result_write(batch_path, false);
        message_wait("Batch file defined with /RUN or /SHELL switch must be a 'Full' logfile", kind::end);
    }
    if (shell_run)
        shell_result_write(batch_path, false);
    message_wait("Batch replay is not available in this build", kind::end);
    return shell.exit_status;
}

int program_main(int (*interactive)())
{
    try {
        TraceFrame frame("main");
        shell.developer_stop = false;
        trace_at(110);
        start_up();
        locale_check();
        trace_at(120);
        if (!workspace_choose()) {
            message_wait("The application folder cannot be accessed for writing purposes due to network or user "
                         "restrictions.",
                         kind::end);
        }
        trace_at(290);
        std::string batch = cmdline_switch_value("RUN");
        if (batch.empty())
            batch = cmdline_switch_value("SHELL");
        if (!batch.empty())
            return unattended_run(path_expand(batch));
        trace_at(500);
        const int status = interactive ? interactive() : 0;
        trace_at(900);
        return status;
    } catch (const ProgramEnd& end) {
        return end.exit_status;
    }
}

}  // namespace qv
