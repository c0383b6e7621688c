// Program-wide state of the shell: the values every subsystem reads (mode of
// operation, abort flag, error context, folders, version). One instance,
// `shell`; reset_program_state() (platform/state_registry.h) restores it.
//
// io_mode moves between these values (IoMode):
//   0 interactive without message stops, 1 interactive, 2 logging  - the mode menu
//   4 batch chosen from the menu, 6 batch run without window        - batch runner, start-up
//   3, 5, 7 to 14 service-location model runs                       - model wizard and runner
// io_mode_saved keeps the mode in force before a report, wizard or model run.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

namespace io {
inline constexpr int continuous = 0;
inline constexpr int interactive = 1;
inline constexpr int logging = 2;
inline constexpr int batch_menu = 4;
inline constexpr int batch_windowless = 6;
} // namespace io

inline constexpr const char* product_name = "Quorvan";
inline constexpr std::size_t current_command_width = 260;

struct ShellState {
    std::int16_t abort_flag = 0; // -1: the running command is to stop
    std::int16_t io_mode = 0;
    std::int16_t io_mode_saved = 0;
    std::string current_command; // at most current_command_width characters

    std::int16_t error_context = 0; // ErrorContextCode of the risky step under way
    std::string error_detail_text;  // its object, as a rule a full path
    std::int16_t error_number = 0;  // the run-time error being reported
    std::string target_table_path;  // set by the table services; named by context 62

    std::string command_line;       // the arguments joined by blanks
    std::string program_folder;     // folder of the program's file (trace.txt and Quorvan.shl go to the workspace)
    std::string application_folder; // lists and work files
    std::string workspace_folder;   // relative names are taken from here
    std::string version_text = "7.4";
    std::string support_text_file;
    char decimal_separator = '.';
    // Read through program_font() and courier_font(), which find them first.
    std::string program_font_name = "MS Sans Serif";
    std::string courier_font_name = "Courier";
    bool fonts_found = false;

    std::string printer_device_name; // set by the printer layer; named by printer errors
    std::int16_t status_prompt = 0;  // the prompt last shown in the status bar
    std::string status_panel;        // the text of the status bar's first panel
    double progress_start_time = -1; // -1 while no long operation runs
    std::int16_t progress_yield_armed = 0;
    // While a command made of inner steps runs (ProgressSpan): the stretch of
    // the bar, in percent, that its present inner steps fill, where the
    // innermost span's part ends, and the value the bar shows at least; -1
    // while no such command runs.
    double progress_low = 0;
    double progress_high = 100;
    double progress_end = 100;
    int progress_floor = -1;
    std::int16_t map_tool_state = 0; // 3: the map window waits for a picked point
    // Where the texts text2single reads now come from ("Field SIZE of record
    // 3 in SITES.DBF"), named when an unattended run refuses one; with
    // number_source_key, the log key whose value is being read.
    std::string number_source;
    bool number_source_key = false;

    // The main window's frame (caption, mode checks, menu lock, status and
    // progress display, pointer) and the report window's progress display.
    FrameView quormain;
    bool quormain_loaded = false;
    // The main window's tag: the window record of ScaleDown, or "Report"
    // while the report window is open.
    std::string quormain_tag;
    // One record per control that a ScaleDown changed, in order; never
    // emptied, so the first record of a control wins.
    std::vector<std::string> scale_records;
    std::string browser_start_address; // where the browser window opens; empty: no page

    std::int16_t browse_cancelled = 0;    // -1: the folder browser was cancelled
    std::int16_t folder_not_writable = 0; // -1: the last write test found the disk full

    // The file dialogs and their results.
    CmDlg cmdlg;
    std::string input_dataset_name; // at most 512 characters
    std::string input_file_path;
    std::string result_file_path; // at most 512 characters
    std::string output_file_path;
    std::int16_t append_output_flag = 0;
    std::int16_t file_dialog_multiselect = 0;
    bool developer_stop = false;
    int exit_status = 0; // what main() returns when the program ends
};

extern ShellState shell;

// The 14 map units; the position is the unit code.
inline constexpr std::array<const char*, 14> map_unit_names = {
    "Centimeters", "Chains", "Earth Coordinates", "Feet",           "Inches", "Kilometers",  "Links",
    "Meters",      "Miles",  "Millimeters",       "Nautical Miles", "Rods",   "Survey Feet", "Yards",
};

} // namespace qv
