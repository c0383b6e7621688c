// Program-wide state of the command log, the batch runner and the report:
// one instance, `project`. A log is open while log_file_number is above 0; a
// batch runs while batch_file_number is above 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr std::size_t edit_text_width = 1024;

struct ProjectState {
    std::int16_t log_file_number = 0;
    std::string log_file_name;
    std::int16_t log_indent = 0;        // blanks before each log line
    std::int16_t menu_log_indent = 0;   // blanks before "# MENU BUTTON: " lines
    std::int16_t log_quiet = 0;         // -1 while a command runs inside another one
    std::int16_t model_quiet = 0;       // -1 while a model step runs
    std::string edit_text;              // the last message text logged
    std::int16_t dump_active = 0;       // -1: a section writer opens its section, 0: closes it
    std::int16_t log_project_reset = 0; // -1 while a Full log's opening project section is written
    std::string file_kind_code;         // "RST" while the map window is reset: nothing is recorded

    std::int16_t batch_file_number = 0;
    std::int16_t batch_error_code = 0; // -1: the error handler has reported the halt
    std::string batch_error_detail;    // what the halt message names
    std::int32_t batch_line_count = 0; // lines consumed from the batch file
    std::string batch_line;            // the line last read
    std::string batch_file_path;
    std::string batch_alias;

    std::int16_t report_indent = 0;
    std::vector<std::string> report_lines;
    std::int16_t report_file_number = 0; // the report file of an unattended run

    std::string project_file_name;
};

extern ProjectState project;

} // namespace qv
