// Menu availability by project state.
#include "menus/environment.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <cstdio>
#include <string>

namespace qv {

namespace environment_detail {
namespace {

// Hands environment_pass to the shell during static initialization, so that environment_change()
// can reach these rules. The constant itself is not read again.
const bool registered = register_environment_change(&environment_pass);

// An index of -1 addresses an item that is not part of an indexed group; callers with a group,
// such as MainOptiIOmode, pass the place in it.
void enable(std::string_view name, bool on, int index = -1)
{
    menu_item(name, index).enabled = on;
}

// Single precision, at most seven significant digits: a difference beyond
// that is no change of the view.
std::string view_text(double x)
{
    // Seven significant digits with sign, point and exponent take far fewer than 32 characters,
    // and snprintf is bounded by the buffer in any case.
    char text[32];
    // The cast to float comes before the formatting, so both sides of a comparison lose the same
    // precision. For example, 123456.78 and 123456.79 both become "123456.8" and count as equal.
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(static_cast<float>(x)));
    return text;
}

// Adds or removes the ending " Subset" on a live caption. It looks at the caption first, so
// repeated passes neither stack the word nor cut into the item's own text.
void mark(std::string_view name, int index, bool selected)
{
    std::string& caption = menu_item(name, index).caption;
    // The test covers the six letters without the blank before them; the size check keeps the
    // subtraction from wrapping on shorter captions.
    const bool marked = caption.size() >= 6 && caption.compare(caption.size() - 6, 6, "Subset") == 0;
    if (!selected && marked)
        caption.erase(caption.size() >= 7 ? caption.size() - 7 : 0);
    else if (selected && !marked)
        caption += " Subset";
}

// Ties a menu item to the selection that marks its caption. An index of -1 means the item has no
// index.
struct MarkRow {
    const char* name;
    int index;
    int selection; // slot 1 to 3, or 0 for the flow selection
};

// An item that works on a selection gets its mark by a row here; environment_apply needs no other
// change. The selection number is also the position in MenuEnvironment::subset.
constexpr MarkRow mark_rows[] = {
    {"maindispmap", 1, 1},   {"DispShad", 1, 1},      {"DispLabeMap", -1, 1},  {"CreaAddMap", -1, 1},
    {"MainDispOrig", -1, 2}, {"DispBarsOrig", -1, 2}, {"DispLabeOrig", -1, 2}, {"DrawFlowOrig", -1, 2},
    {"CreaAddOrig", -1, 2},  {"TessVoroOrig", -1, 2}, {"MainDispDest", -1, 3}, {"DispBarsDest", -1, 3},
    {"DispLabeDest", -1, 3}, {"DrawFlowDest", -1, 3}, {"TessVoroDest", -1, 3}, {"CreaAddDest", -1, 3},
    {"DrawFlowFlow", -1, 0},
};

} // namespace
} // namespace environment_detail

// Copies the facts out of the program state and changes nothing there. environment_apply works
// from this copy alone, apart from item states it has itself just set.
MenuEnvironment environment_read()
{
    MenuEnvironment e;
    // Paths are trimmed first, so one holding only blanks counts as no file.
    e.import_file = !trim_blanks(mapfiles.bna_file_path).empty();
    e.map_file = !trim_blanks(mapfiles.map_file_path).empty();
    e.origin_file = !trim_blanks(mapfiles.origin_file_path).empty();
    e.destination_file = !trim_blanks(mapfiles.destination_file_path).empty();
    e.map_kind = mapfiles.map_kind;
    // The slot number is used as the array position on both sides; position 0 keeps its default
    // values.
    for (int s = slot::map_file; s <= slot::destination_file; ++s) {
        const active_file_slot& file = mapfiles.active_file_slots[static_cast<std::size_t>(s)];
        e.subset[static_cast<std::size_t>(s)] = file.subset_flag != 0;
        e.subset_count[static_cast<std::size_t>(s)] = file.subset_count;
        e.object_count[static_cast<std::size_t>(s)] = file.object_count;
    }
    e.flow_selection = mapfiles.selection_menu_checked[selection_menu::flow];
    e.view_is_set = workspace.view_is_set != 0;
    // Asked once, so the legend count and the scale bar come from the same reading of the map
    // window.
    const MapWindowFacts map = map_window_facts();
    e.legend_count = map.legend_count;
    e.scalebar_shown = map.scalebar_shown;
    e.log_open = project.log_file_number > 0;
    // The positions 0 to 3 are the same as the first four indexes of the MainOptiIOmode items set
    // in environment_apply.
    e.interactive_checked = shell.quormain.mode_checked[0];
    e.continuous_checked = shell.quormain.mode_checked[1];
    e.incremental_log_checked = shell.quormain.mode_checked[2];
    e.full_log_checked = shell.quormain.mode_checked[3];
    e.view_x_lower_left = workspace.project_view.x_lower_left;
    e.view_x_upper_right = workspace.project_view.x_upper_right;
    e.record_x_lower_left = workspace.project_record.x_lower_left;
    e.record_x_upper_right = workspace.project_record.x_upper_right;
    return e;
}

// Applies the rules in a fixed order: first a reset, then the items each fact turns on, and last
// the placeholders and captions. The order matters because later steps read visibility set by
// earlier ones.
void environment_apply(const MenuEnvironment& e)
{
    // Reset.
    for (const char* name : {"Maindisp", "maindispmap", "DispShad", "MainDispSele"})
        menu_item(name, 1).visible = false;
    // The rules below only ever turn these items on. Without this reset, an undo or convert item
    // would stay enabled after its selection had ended.
    for (const char* name :
         {"MainSubsView", "SeleUnseMap", "SeleUnseOrig", "SeleUnseDest", "SeleUnseFlow", "SeleUnseAll", "SeleConvMap",
          "SeleConvOrig", "SeleConvDest", "SeleConvFlow", "MainDispUndo"})
        environment_detail::enable(name, false);
    int selections = 0;

    // Files: the pairs, then the undo and convert items of each selection.
    menu_item("Maindisp", 1).visible = e.import_file || e.view_is_set || e.destination_file;
    menu_item("maindispmap", 1).visible = e.map_file;
    // Shading needs areas, so an open map of another kind keeps this submenu hidden and shows its
    // item 0 instead.
    menu_item("DispShad", 1).visible = e.map_file && e.map_kind == map_kind_code::area;
    menu_item("MainDispSele", 1).visible = e.map_file || e.origin_file || e.destination_file;
    // Row 0 is a filler that makes the row number equal the slot number, so files[s] and
    // e.subset[s] speak of the same file. The loops start at 1 and never touch its null names.
    const struct {
        bool active;
        const char* undo;
        const char* convert;
        const char* select;
    } files[] = {
        {false, nullptr, nullptr, nullptr},
        {e.map_file, "SeleUnseMap", "SeleConvMap", "MainSeleMap"},
        {e.origin_file, "SeleUnseOrig", "SeleConvOrig", "MainSeleOrig"},
        {e.destination_file, "SeleUnseDest", "SeleConvDest", "MainSeleDest"},
    };
    for (std::size_t s = 1; s < std::size(files); ++s) {
        // Both conditions are needed: a subset flag whose file has no path enables nothing. Any
        // one of the three files is enough for MainSubsView; a flow selection alone is not.
        if (files[s].active && e.subset[s]) {
            environment_detail::enable(files[s].undo, true);
            environment_detail::enable(files[s].convert, true);
            environment_detail::enable("MainSubsView", true);
        }
    }

    // Map-window items that need a view and a legend entry.
    if (menu_item("Maindisp", 1).visible && e.view_is_set) {
        const bool legend = e.legend_count != 0;
        for (const char* name : {"MainDispEras", "DispZoomRepa", "MainDispRemo"})
            environment_detail::enable(name, legend);
    }
    // Item 0 stands in for item 1, so exactly one of them shows. This must come after item 1's
    // visibility is settled.
    menu_item("Maindisp", 0).visible = !menu_item("Maindisp", 1).visible;

    // Check marks of the select items and the selection count.
    for (std::size_t s = 1; s < std::size(files); ++s) {
        // A file that is not active is not counted, and its check mark is left as it stands.
        if (!files[s].active)
            continue;
        menu_item(files[s].select).checked = e.subset[s];
        selections += e.subset[s] ? 1 : 0;
    }
    menu_item("MainSeleFlow").checked = e.flow_selection;
    if (e.flow_selection) {
        environment_detail::enable("SeleUnseFlow", true);
        environment_detail::enable("SeleConvFlow", true);
        ++selections;
    }
    // Undoing all makes sense from two selections on. A map subset plus a flow selection gives 2
    // and enables it; one selection alone has its own undo item.
    if (selections >= 2)
        environment_detail::enable("SeleUnseAll", true);

    environment_detail::enable("MapcScalChan", e.scalebar_shown);

    // Command log.
    if (e.log_open) {
        environment_detail::enable("MainFileInfo", false);
        environment_detail::enable("MainGraph", false);
    } else {
        environment_detail::enable("MainFileInfo", true);
        environment_detail::enable("MainGraph", true);
        environment_detail::enable("MainModel", true);
    }

    // Modes of operation: the two log modes exclude each other and a batch.
    // One mark: the mode in force.
    const int interactive = 0, continuous = 1, incremental = 2, full = 3, batch = 7;
    menu_item("MainOptiIOmode", interactive).checked = e.interactive_checked;
    menu_item("MainOptiIOmode", continuous).checked = e.continuous_checked;
    menu_item("MainOptiIOmode", incremental).checked = e.incremental_log_checked;
    menu_item("MainOptiIOmode", full).checked = e.full_log_checked;
    // Batch is enabled first, and either log mode below may then turn it off; moved after them,
    // this line would undo their exclusion.
    environment_detail::enable("MainOptiIOmode", true, batch);
    // With the incremental log checked, full and batch end up disabled while incremental stays
    // available, so it can still be clicked. The full log works the same way with the roles
    // exchanged.
    if (e.incremental_log_checked) {
        environment_detail::enable("MainOptiIOmode", false, full);
        environment_detail::enable("MainOptiIOmode", false, batch);
    } else {
        environment_detail::enable("MainOptiIOmode", true, full);
    }
    if (e.full_log_checked) {
        environment_detail::enable("MainOptiIOmode", false, incremental);
        environment_detail::enable("MainOptiIOmode", false, batch);
    } else {
        environment_detail::enable("MainOptiIOmode", true, incremental);
    }

    // The same either-or pairing as for Maindisp: item 0 shows just when item 1 is hidden, so item
    // 1 must already be final.
    for (const char* name : {"MainDispSele", "maindispmap", "DispShad"})
        menu_item(name, 0).visible = !menu_item(name, 1).visible;

    // The values are compared as text from view_text, so rounding noise does not enable the item.
    // When both pairs agree, it stays disabled from the reset.
    if (environment_detail::view_text(e.view_x_upper_right) != environment_detail::view_text(e.record_x_upper_right) ||
        environment_detail::view_text(e.view_x_lower_left) != environment_detail::view_text(e.record_x_lower_left))
        environment_detail::enable("MainDispUndo", true);

    for (const environment_detail::MarkRow& row : environment_detail::mark_rows)
        environment_detail::mark(row.name, row.index,
                                 row.selection == 0 ? e.flow_selection
                                                    : e.subset[static_cast<std::size_t>(row.selection)]);
    // A selection outlives the command that made it (a model run's too):
    // the status bar says so for as long as it is on.
    shell.quormain.subset_panel = subset_panel_text(e);
}

// Lists the selections in slot order, then the flow file. A map subset of 12 out of 340 with a
// flow selection gives "Subset on: Map File 12/340, Flow File".
std::string subset_panel_text(const MenuEnvironment& e)
{
    const struct {
        bool active;
        const char* name;
    } files[] = {{false, ""},
                 {e.map_file, "Map File"},
                 {e.origin_file, "Origin File"},
                 {e.destination_file, "Destination File"}};
    std::string text;
    // The comma is added only when text already holds an entry, so the first one found starts the
    // list whichever file it is.
    for (std::size_t s = 1; s < std::size(files); ++s)
        if (files[s].active && e.subset[s])
            text += (text.empty() ? "" : ", ") + std::string(files[s].name) + " " +
                    std::to_string(e.subset_count[s]) + "/" + std::to_string(e.object_count[s]);
    // The flow file is named without counts, because the facts carry only its on or off state.
    if (e.flow_selection)
        text += (text.empty() ? "" : ", ") + std::string("Flow File");
    // An empty list returns an empty string without the prefix, which clears the panel text when
    // the last selection ends.
    return text.empty() ? text : "Subset on: " + text;
}

void environment_pass()
{
    // The facts are read completely before the first rule runs, so changes made by the rules
    // cannot affect the facts of the same pass.
    guarded("environment_change", [] { environment_apply(environment_read()); });
}

} // namespace qv
