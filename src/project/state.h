// Program-wide state of the command log, the batch runner and the report:
// one instance, `project`. A log is open while log_file_number is above 0; a
// batch runs while batch_file_number is above 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr std::size_t edit_text_width = 1024;

// The halt codes of a batch run, kept in batch_error_code; batch_error_text
// gives the text the halt message shows for each.
namespace halt {
inline constexpr int none = 0;
inline constexpr int reported = -1; // the error handler has reported the error
inline constexpr int illegal_key = 10;
inline constexpr int project_file_undefined = 11;
inline constexpr int import_file_undefined = 12;
inline constexpr int map_file_undefined = 13;
inline constexpr int origin_file_undefined = 14;
inline constexpr int destination_file_undefined = 15;
inline constexpr int flow_file_undefined = 16;
inline constexpr int display_file_not_found = 17;
inline constexpr int section_cut_off = 18;   // the file ends inside a section
inline constexpr int command_not_built = 19; // the section's command is not in this program
inline constexpr int unknown_section = 20;   // the table holds no such section
inline constexpr int block_not_closed = 21;  // a question, reply or message runs past its section or the file
inline constexpr int cancelled = 22;         // the user cancelled a dialog of a replay from the menu
inline constexpr int number_out_of_range = 23; // a value is nan, infinite or beyond a Single's range
inline constexpr int path_too_long = 24;       // a path is longer than the project file holds
inline constexpr int value_refused = 25;       // a value no command can take (an empty name, a word for a count)
inline constexpr int distance_table_undefined = 26;
inline constexpr int window_title_not_found = 1002;
inline constexpr int file_missing = 1004;
inline constexpr int file_empty = 1005; // the file a section names is there but holds no byte
inline constexpr int field_missing = 2002;
inline constexpr int field_type_differs = 2012;
inline constexpr int file_not_opened = 3001;
} // namespace halt

struct ProjectState {
    std::int16_t log_file_number = 0;
    std::string log_file_name;
    std::int16_t log_indent = 0;        // blanks before each log line
    std::int16_t menu_log_indent = 0;   // blanks before "# MENU BUTTON: " lines
    std::int16_t log_quiet = 0;         // -1 while a command runs inside another one
    std::int16_t model_quiet = 0;       // -1 while a model step runs
    std::string edit_text;              // the last message text logged
    std::int16_t log_project_reset = 0; // -1 while a Full log's opening project section is written
    std::string file_kind_code;         // "RST" while the map window is reset: nothing is recorded

    std::int16_t batch_file_number = 0;
    std::int16_t batch_error_code = 0; // a halt code
    std::string batch_error_detail;    // what the halt message names
    std::int32_t batch_line_count = 0; // lines consumed from the batch file
    std::string batch_line;            // the line last read
    bool batch_line_again = false;     // batch_unread_line: the next read gives batch_line once more
    // Byte positions of batch_line in the batch file: where it begins and
    // where the line after it begins. The runner resumes after a section at
    // the second (at the first while the line is given back).
    std::int64_t batch_line_start = 0;
    std::int64_t batch_line_end = 0;
    bool batch_run_succeeded = false; // the last run ended "processed successfully!"
    std::string batch_last_section; // the section the last run started last: where a failed run stopped
    std::string batch_file_path;
    std::string batch_section_name; // the section being read, as its begin line names it
    std::string batch_alias;

    std::int16_t batch_paused = 0;     // -1 while a break waits for Resume
    std::int16_t model_abort_flag = 0; // -1: the report window's Abort ended a model run

    // Questions and replies stored by a section's reader for its executor:
    // the k-th question of the section in slot k (from 1), with its reply.
    // Slot 0 is the last text and reply written to the log.
    std::vector<std::string> question_texts = std::vector<std::string>(6);
    std::vector<std::int16_t> question_replies = std::vector<std::int16_t>(6);
    std::int16_t question_slot = 0;

    // The report: its lines, and the report window's state. In window-less
    // runs the report file is the file of log_file_number.
    std::int16_t report_indent = 0;
    bool report_file_failed = false; // a write to the report file failed: the run cannot succeed
    std::vector<std::string> pending_report_lines; // told before the report was open: its first lines
    std::vector<std::string> report_lines;
    // The first line that may differ from what the report window last
    // showed; the window sets it to the count it shows.
    std::size_t report_lines_shown_intact = 0;
    bool report_loaded = false;  // the main window's tag reads "Report"
    bool report_buttons = false; // a report window shows its buttons to press
    std::string report_caption = "Quorvan Report";
    std::string report_ok_caption = "&Abort";
    bool report_ok_enabled = true;
    bool report_resume_visible = false;
    bool report_print_save_visible = false;
    bool report_picture_visible = false; // blinks while a break waits
    std::string report_list_tip;         // the list's tooltip: the line clicked last

    std::string project_file_name;
};

extern ProjectState project;

} // namespace qv
