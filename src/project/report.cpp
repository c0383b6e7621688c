// Report lines.
#include "project/report.h"

#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "platform/files.h"
#include "platform/ui_driver.h"

namespace qv {

void report_add(std::string_view line)
{
    project.report_lines.emplace_back(line);
    if (project.report_file_number > 0)
        file_print_line(project.report_file_number, line);
}

void message2report(std::string_view text)
{
    if (project.log_quiet || project.model_quiet)
        return;
    const bool windowless = shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless;
    if (project.batch_file_number <= 0 && !windowless)
        return;
    shell.error_detail_text = "Iomode:" + number_text(shell.io_mode);
    const std::string indent(static_cast<std::size_t>(project.report_indent) + 3, ' ');
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty())
            report_add(indent + std::string(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (shell.io_mode != io::batch_windowless)
        ui_driver().yield();
}

}  // namespace qv
