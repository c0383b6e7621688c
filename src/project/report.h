// The batch runner's report: its lines, shown in the report window while a
// batch runs from the menu or a model runs, written to the report file
// (<batch>_run.txt or <batch>_shell.txt) in window-less runs, and the report
// window's buttons as plain handlers. The window's widgets attach to this
// state; the buttons only set flags that the runner tests.
#pragma once

#include "platform/hook.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

void report_add(std::string_view line);
// Drops the report's lines from `from` up to `to` (its end when past it).
// What a window shows of them goes with them: lines added afterwards may
// bring the count back to where it was, so the count alone cannot tell.
void report_lines_erase(std::size_t from, std::size_t to = static_cast<std::size_t>(-1));
// Sends each non-empty line of `text` to the report while a batch runs.
void message2report(std::string_view text);

// Creates the report file of a window-less run under log_file_number and
// writes its three first lines. A report file that cannot be made throws
// the RunError with no file left open; one that fails later is given up by
// report_add, which says so outside the report, and report_file_failed
// stays set: such a run never ends as a success.
void report_file_create(const std::string& path);

// The report window. Showing it runs the batch or the model (Form_Activate);
// the widget that shows it registers itself, and without one the run happens
// at once.
void Quorreport_Form_Load();
void Quorreport_Form_Activate();
void Quorreport_Form_Unload();
void Quorreport_OK_Click();
void Quorreport_cmdResume_Click();
// The clicked line, trimmed, becomes the list's tooltip (report_list_tip).
void Quorreport_List1_Click(int index);
// Prints the caption, the date and time and every report line after the
// printer dialog.
void Quorreport_PrintList_Click();
// Saves the same text to a file the user chooses, appended or anew.
void Quorreport_SaveList_Click();
// The report as printed and saved: caption, date and time, an empty line,
// every line trimmed.
std::vector<std::string> report_document();
// Shows the report window modally; true when a window did so.
using ReportWindowShow = bool (*)();
extern constinit Hook<ReportWindowShow> report_window_hook;
bool register_report_window(ReportWindowShow show);
// Loads the window under `caption` with an empty list and shows it.
void report_window_show(const std::string& caption);
// Shows the report window as the report stands now, before a prompt names
// its buttons; or takes it off the screen, so that the map window behind it
// takes clicks. Nothing without a window.
using ReportWindowUpdate = void (*)(bool visible);
extern constinit Hook<ReportWindowUpdate> report_window_update_hook;
void report_window_update(bool visible);
// The run of a service-location model, which the activation starts in the
// model-run modes; filled by the library that runs the models.
using ModelRun = void (*)();
extern constinit Hook<ModelRun> model_run_hook;
bool register_model_run(ModelRun run);

// Date and time as the report and the log header write them.
std::string report_date_time();

} // namespace qv
