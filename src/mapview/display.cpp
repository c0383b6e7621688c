// The display executor and its DISPLAY SECTION.
#include "mapview/display.h"

#include "convert/quorcutoff.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "mapview/drawing.h"
#include "mapview/extents.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/batchfile.h"
#include "platform/ui_driver.h"
#include "platform/ui_presence.h"
#include "shell/iomode.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <cmath>
#include <optional>

namespace qv {

namespace display_detail {
namespace {

// Shows one file on the map, either as an extra layer in the current view or as a preview in the
// view of the file's own extent. The front end, display_set, picks the file and its symbol class,
// leaves both in shared state (the common dialog's file name, draw_kind, palette_number) and runs
// display_effe. A replay fills the file name and palette through display_load and enters the same
// executor. The executor works out the file type again from the last three characters of the name,
// draws, and hands the text it built to the legend.
constexpr const char* section_name = "DISPLAY";
constexpr const char* caption = "Display &Outlines && Locations";

std::string ending(const std::string& file)
{
    // The whole name is taken when it is shorter than three characters, because the subtraction
    // would wrap around. Upper case lets callers compare with plain constants: "towns.bna" gives
    // "BNA" and "land.006" gives "006".
    return to_upper(file.size() >= 3 ? file.substr(file.size() - 3) : file);
}

// Without a view the file's own extent becomes the view.
bool view_from_slot(int number)
{
    // A view that is already set stays untouched, so a layer added to a project never moves the
    // map.
    if (workspace.view_is_set)
        return true;
    // The slot must have been filled by the scan of the file about to be drawn, so callers run the
    // scan first. The result is false when view_apply does not accept the extent, and the caller
    // then draws nothing.
    const active_file_slot& s = mapfiles.view_file_slots[static_cast<std::size_t>(number)];
    workspace.view_extent = {s.xmin, s.ymin, s.xmax, s.ymax};
    return view_apply() == ViewOutcome::applied;
}

// The BNA scan's object mix: draw_kind and the legend's option text.
struct Mix {
    std::int16_t kind;
    const char* text;
};
// Indexed by object_mode - 1. The modes add up as 1 for points, 2 for polygons and 4 for curves,
// so mode 5 takes the fifth row, "All Points / Curves" with kind 8. The order of the rows must not
// change. Points mixed with anything else have kind 8.
constexpr Mix mixes[] = {{0, "  All Points"},
                         {1, "  All Polygons"},
                         {8, "  All Points / Polygons "},
                         {1, "  All Curves"},
                         {8, "  All Points / Curves"},
                         {1, "  All Curves / Polygons"},
                         {8, "  All Points / Curves / Polygons"}};

} // namespace
} // namespace display_detail

void display_set()
{
    guarded("display_set", [] {
        CmDlg& dialog = shell.cmdlg;
        if (workspace.view_is_set) {
            // With a view the layer needs a legend entry, so the legend is checked before the user
            // is asked for a file. A preview skips this and asks for consent instead.
            legend_check();
            if (shell.abort_flag)
                return;
            dialog.dialog_title = "Select Outlines / Location to Display";
        } else {
            const int answer = question_ask("Without setting a View in the current project you can only do simple "
                                            "previews.\r\n\r\nDo you wish to continue?",
                                            reply::style_yes_no, "Are you sure?");
            if (answer == reply::no)
                return;
            dialog.dialog_title = "Select Map to Preview";
        }
        const std::string x = tables.db_extension;
        dialog.filter = "Display files|*.006;???????1." + x + ";*.bna|Quorvan Map files (*.00x)|*.006|" +
                        "Origin & Destination files ( *1." + x + ")|???????1." + x + "|" +
                        "BNA files (*.BNA)|*.bna|Fusion reports (*.txt)|*.txt|";
        const std::string folder = trim_blanks(shell.input_dataset_name);
        // The folder of the input dataset is preferred. A name that is empty or holds a NUL
        // character falls back to the workspace folder.
        dialog.init_dir = !folder.empty() && folder.find('\0') == std::string::npos ? folder : shell.workspace_folder;
        // A name left in the dialog by another command is dropped unless its ending is one of the
        // four this command can display.
        if (dialog.file_name.size() > 2) {
            const std::string end = display_detail::ending(dialog.file_name);
            if (end != "006" && end != "BNA" && end != "DBF" && end != "TXT")
                dialog.file_name.clear();
        }
        // Cleared just before the dialog, so that a flag set afterwards comes from fileshow_open.
        shell.abort_flag = 0;
        fileshow_open();
        if (shell.abort_flag)
            return;
        const std::string kind = display_detail::ending(dialog.file_name);
        // The class is set before the symbology picker runs. display_effe may replace it once it
        // knows the content, for example when a BNA file turns out to hold polygons alone and 8
        // becomes 1.
        mapview.draw_kind = kind == "BNA" ? 8 : kind == "006" ? 1 : kind == "TXT" ? 2 : 0;
        if (kind == "006") {
            shell.abort_flag = 0;
            quorvanfile_check_version("006", dialog.file_name);
            if (shell.abort_flag)
                return;
        }
        call_if_filled(symbology_picker_hook);
        if (shell.abort_flag == 0)
            display_effe();
        // The early returns above leave the name in place; it is cleared once the file has passed
        // its checks, whether or not the drawing succeeded.
        shell.input_dataset_name.clear();
    });
}

void display_dump()
{
    if (!log_writing())
        return;
    TraceFrame frame("display_dump");
    // The key texts must stay equal to those display_load compares, which are the same words
    // behind "# ".
    log_key("DISPLAY FILE:");
    log_text_value(trim_blanks(shell.cmdlg.file_name));
    log_key("PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):");
    log_line(project.log_indent + 2, print_form(static_cast<float>(mapview.palette_number)) + " ");
}

void display_load()
{
    TraceFrame frame("display_load");
    menubutton_dump(display_detail::caption);
    tables.select_method = "[NULL]";
    // The number of legend entries still free: with five in use it is palette_classes - 5.
    mapview.cutoff_max = static_cast<float>(palette_classes - mapview.legend_count);
    section_read(display_detail::section_name, [&](const std::string& key) {
        if (key == "# DISPLAY FILE:") {
            std::string value = batch_value();
            // Strips leading blanks. For a value of nothing but blanks the search returns npos,
            // which the minimum turns into the length, so the result is an empty string and substr
            // does not throw.
            shell.cmdlg.file_name = value.substr(std::min(value.size(), value.find_first_not_of(' ')));
        } else if (key == "# PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):") {
            const float number = batch_number();
            mapview.palette_number = std::isfinite(number) && std::fabs(number) < 32768
                                         ? static_cast<std::int16_t>(std::nearbyint(number))
                                         : static_cast<std::int16_t>(-1);
        } else {
            return false;
        }
        return true;
    });
}

void display_effe()
{
    // Declared outside the guarded body, so the section lives until display_effe itself returns.
    std::optional<LogSection> section;
    guarded("display_effe", [&] {
        if (trim_blanks(shell.current_command) != caption2command(std::string_view("&Full Log"))) {
            // Closed on every way out, so the log replays.
            section.emplace(display_detail::section_name);
            display_dump();
        }
        const std::string file = trim_blanks(shell.cmdlg.file_name);
        // A replay had no dialog to prove that the file exists. The size starts at 0, so a file
        // whose size is not found halts the run in the same way as an empty one.
        if (project.batch_file_number > 0) {
            float size = 0;
            filename_check(file, size);
            if (size <= 0) {
                project.batch_error_code = halt::display_file_not_found;
                project.batch_error_detail = file;
                shell.abort_flag = -1;
                return;
            }
        }
        const std::string kind = display_detail::ending(file);
        std::string text;
        if (kind == "BNA") {
            bnafile_mbr(file);
            if (shell.abort_flag == -1)
                return;
            const active_file_slot& s = mapfiles.view_file_slots[slot::import_file];
            // A refused scan leaves the slot of another file: nothing to draw.
            if (to_upper(path_filename(trim_blanks(s.file_name))) != to_upper(path_filename(file))) {
                shell.abort_flag = -1;
                if (project.batch_file_number > 0)
                    project.batch_error_code = halt::reported;
                return;
            }
            std::string mix;
            // A mode outside 1 to 7 has no row in the table: draw_kind stays as it was and the
            // legend shows the file name alone.
            if (s.object_mode >= 1 && s.object_mode <= 7) {
                mapview.draw_kind = display_detail::mixes[s.object_mode - 1].kind;
                mix = display_detail::mixes[s.object_mode - 1].text;
            }
            if (display_detail::view_from_slot(slot::import_file)) {
                draw_set();
                bnafile_draw(file);
                outside_view_tell(file, slot::import_file);
            }
            text = " " + path_filename(file) + crlf + mix;
        } else if (kind == "006") {
            mapview.draw_kind = 1;
            // The kind of the active map is kept before the scan, replaced by that of the
            // displayed file while it is drawn, and put back afterwards.
            const std::int16_t kept = mapfiles.map_kind;
            mapfile_mbr(file);
            if (shell.abort_flag == -1)
                return;
            if (display_detail::view_from_slot(slot::map_file)) {
                draw_set();
                const bool areas = mapfiles.view_file_slots[slot::map_file].object_mode == map_kind_code::area;
                mapfiles.map_kind = areas ? map_kind_code::area : map_kind_code::line;
                mapview.draw_kind = -3;
                mapfile_draw(file);
                mapfiles.map_kind = kept;
                outside_view_tell(file, slot::map_file);
                std::string name = path_filename(file);
                // The name ends in "006" in this branch, so there is a last character to replace:
                // "land.006" is shown as "land.00x", the whole file set.
                name.back() = 'x';
                text = " " + name + crlf + "  " + (areas ? "All Edges" : "All Lines");
            }
        } else if (kind == "TXT") {
            if (!fusion_report_draw_hook) {
                project.batch_error_code = halt::command_not_built;
                project.batch_error_detail = "fusion report " + file;
                shell.abort_flag = -1;
                if (project.batch_file_number <= 0)
                    message_wait("Command is not available in this program:\r\nfusionreport_draw", kind::regret);
                return;
            }
            // No extent is scanned for a report, so unlike the other file types it cannot supply a
            // view of its own.
            if (!workspace.view_is_set) {
                message_wait("View must be set before fusion report can be drawn", kind::ok);
                shell.abort_flag = -1;
                return;
            }
            // Every step of the areas: the range the step dialog opens on. A
            // replay has no range to read: with a window it asks, without
            // one it draws them all.
            const bool two_files = !names_one_file(mapfiles.origin_file_path, mapfiles.destination_file_path);
            mapview.cutoff_min = 1;
            // When both paths name one file its count is taken once: 10 origins and 15
            // destinations in two files give an upper bound of 25, one shared file of 10 gives 10.
            mapview.cutoff_max =
                static_cast<float>(mapfiles.origin_count + (two_files ? mapfiles.destination_count : 0));
            const bool window = forms_can_show() && shell.io_mode != io::batch_windowless &&
                                shell.io_mode_saved != io::batch_windowless;
            if (project.batch_file_number <= 0 || window) {
                QuorCutOffForm steps(mapview.cutoff_min, mapview.cutoff_max, 0);
                steps.Form_Load();
                // Set after Form_Load, so these texts replace whatever the load put into the two
                // fields.
                steps.CutOff[0] = "1";
                steps.CutOff[1] = single2text(mapview.cutoff_max);
                steps.Label1 = "Optionally indicate for which steps fusionlines must be drawn";
                // Its own prompt, not the symbology picker's before it.
                statusbar_window_prompt(prompt::ok_when_done);
                ui_driver().show_form(steps);
            }
            // Fusion lines are flows: their legend sample is the flow class
            // drawn, also in a replay, which comes without the file dialog.
            mapview.draw_kind = 2;
            fusion_report_draw_hook(file);
            if (shell.abort_flag != 0)
                return;
            text = " " + path_filename(file) + crlf + "  Fusion Report";
        } else {
            mapview.draw_kind = 0;
            bool viewed = workspace.view_is_set != 0;
            if (!viewed) {
                // The table is scanned for its extent when there is no view to draw in. With a
                // view the scan is skipped and the table is drawn directly.
                dbffile_mbr(file, slot::origin_file);
                viewed = shell.abort_flag != -1 && display_detail::view_from_slot(slot::origin_file);
            }
            if (viewed) {
                draw_set();
                dbf1file_draw(file, "N");
            }
            text = " " + path_filename(file) + crlf + "  All Locations";
        }
        // A legend entry belongs to a view. The text stays empty when a map file set was not
        // drawn, and then no entry is added.
        if (workspace.view_is_set && !text.empty())
            legend_update(text);
        statusbar_change(prompt::idle);
    });
}

namespace display_detail {
namespace {
const bool display_row = connect_section(section_name, &display_load, &display_effe);
// "&Maps" always previews.
const bool menu_connected =
    connect_menu_command("MainDispOutl", [](int) { display_set(); }) && connect_menu_command("Maindisp", [](int index) {
        // Index 0 drops the current view, which makes display_set take its preview path. Another
        // index opens the command while no view is set and does nothing otherwise.
        if (index == 0 || !workspace.view_is_set) {
            workspace.view_is_set = 0;
            display_set();
        }
    });
} // namespace
} // namespace display_detail

} // namespace qv
