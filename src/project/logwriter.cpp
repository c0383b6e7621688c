// Command log writer.
#include "project/logwriter.h"

#include "project/state.h"
#include "shell/paths.h"
#include "shell/text.h"
#include "platform/files.h"

namespace qv {

void logfile()
{
    if (project.log_file_number <= 0)
        return;
    file_close(project.log_file_number);
    file_open(project.log_file_number, path_expand(project.log_file_name), OpenMode::append);
}

void log_line(int indent, std::string_view text)
{
    if (project.log_file_number <= 0)
        return;
    file_print_line(project.log_file_number, std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ') + std::string(text));
}

void message2log(std::string_view text)
{
    if (project.log_quiet || project.model_quiet)
        return;
    project.edit_text = std::string(text.substr(0, edit_text_width));
    if (project.log_file_number <= 0)
        return;
    for (const std::string& line : split_crlf(text))
        log_line(project.log_indent + 3, line);
}

}  // namespace qv
