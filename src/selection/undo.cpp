// Undoing selections: one file's, the flows', or all of them at once, as
// current_command names; the menu items, the UNDO SUBSET section, the range
// executor before a simple selection, and the full reset all come here.
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "project/state.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/statusbar.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/viewslots.h"

namespace qv {

namespace undo_detail {
namespace {

// Makes all objects of the named kinds selected again and resets their labels, menu marks and
// subset records. undo_subset_run opens the log section, then calls undo_kind for each kind
// concerned, which resets the state in mapfiles and notes the row code and message in an Undone.
// Only afterwards are the row flags set, in one go for the collected codes. The registrations at
// the end make this run the workspace's undo_subset_effe, which the menu items call.
enum class UndoKind { destinations, flows, map, origins };

struct Undone {
    std::string codes;   // RCcodes whose objects are selected again
    std::string message; // the label of the last kind that had a mark
};

// Adds the code whether or not the kind had a menu mark. A kind without one is therefore still
// reset and reselected, but adds no message.
void undo_kind(UndoKind kind, Undone& undone)
{
    MapfilesState& m = mapfiles;
    // Clears the mark and keeps the label for the message. When several kinds are marked, the last
    // one overwrites the others.
    auto take_mark = [&](int menu, const std::string& label) {
        if (!m.selection_menu_checked[static_cast<std::size_t>(menu)])
            return;
        undone.message = label;
        m.selection_menu_checked[static_cast<std::size_t>(menu)] = false;
    };
    switch (kind) {
    case UndoKind::destinations:
        undone.codes += "C";
        m.destination_selection_label = "  All destinations";
        take_mark(selection_menu::destination, m.destination_selection_label);
        activefile_unselect(slot::destination_file);
        break;
    case UndoKind::flows:
        undone.codes += "F";
        // Must come before flowselopt_defaults, which unchecks the flow item itself; after it, no
        // mark would be found and the message would be lost.
        take_mark(selection_menu::flow, "All Flows");
        flowselopt_defaults();
        if (!trim_blanks(m.flow_file_path).empty())
            flow_calc_stat();
        // Has to follow flowselopt_defaults, which puts -1 in this option.
        m.flow_selection_options[13] = m.flow_size_max;
        break;
    case UndoKind::map: {
        const bool polygons = m.map_kind == map_kind_code::area;
        // The row code follows the kind of the map: P for areas, L for anything else.
        undone.codes += polygons ? "P" : "L";
        m.map_selection_label = polygons ? "  All polygons" : "  All lines";
        take_mark(selection_menu::map, trim_blanks(m.map_selection_label));
        activefile_unselect(slot::map_file);
        break;
    }
    case UndoKind::origins:
        undone.codes += "R";
        m.origin_selection_label = "  All origins";
        take_mark(selection_menu::origin, trim_blanks(m.origin_selection_label));
        activefile_unselect(slot::origin_file);
        break;
    }
}

void select_all_of(const std::string& codes)
{
    // Without rows there are no flags to set; the labels and marks that undo_kind has reset stay
    // reset.
    if (!rc_table.is_open() || rc_table.record_count() == 0)
        return;
    rc_table.set_index(RcIndex::Iorder);
    // The flag is in no key: every row of each kind is set at once.
    for (const char c : codes)
        rc_table.set_selected_of_code(std::string_view(&c, 1), true);
}

} // namespace
} // namespace undo_detail

void undo_subset_run()
{
    // Declared outside the guarded body, so the section stays open until the function returns and
    // the closing message still falls inside it.
    std::optional<LogSection> section;
    guarded("undo_subset_effe", [&] {
        undo_subset_dump(section);
        undo_detail::Undone undone;
        const auto& slots = mapfiles.active_file_slots;
        // Here a kind is undone only if it has a subset. Files are judged by the flag in their
        // slot, flows by their menu mark. The commands for a single kind below skip this test.
        if (command_is_caption(sele_caption::undo_all)) {
            if (slots[slot::destination_file].subset_flag)
                undo_detail::undo_kind(undo_detail::UndoKind::destinations, undone);
            if (mapfiles.selection_menu_checked[selection_menu::flow])
                undo_detail::undo_kind(undo_detail::UndoKind::flows, undone);
            if (slots[slot::map_file].subset_flag)
                undo_detail::undo_kind(undo_detail::UndoKind::map, undone);
            if (slots[slot::origin_file].subset_flag)
                undo_detail::undo_kind(undo_detail::UndoKind::origins, undone);
        } else if (command_is_caption(sele_caption::undo_destination) ||
                   command_is_caption(sele_caption::destination)) {
            // The plain Select Objects caption undoes the same file as its undo caption, so a
            // selection can clear the previous one without changing current_command.
            undo_detail::undo_kind(undo_detail::UndoKind::destinations, undone);
        } else if (command_is_caption(sele_caption::undo_flow)) {
            undo_detail::undo_kind(undo_detail::UndoKind::flows, undone);
        } else if (command_is_caption(sele_caption::undo_map) || command_is_caption(sele_caption::map)) {
            undo_detail::undo_kind(undo_detail::UndoKind::map, undone);
        } else if (command_is_caption(sele_caption::undo_origin) || command_is_caption(sele_caption::origin)) {
            undo_detail::undo_kind(undo_detail::UndoKind::origins, undone);
        }
        // Nothing to undo (a full reset without selections) leaves the
        // status bar alone.
        if (!undone.codes.empty() && undone.codes != "F") {
            // Flows alone do not get here; codes such as CF do, and both letters are then passed
            // on.
            statusbar_change(prompt::wait);
            undo_detail::select_all_of(undone.codes);
            statusbar_change(prompt::idle);
        }
        // Runs even if nothing was undone.
        environment_change();
        if (!undone.message.empty()) {
            // The number of codes decides the wording: P alone names the polygons, while CP gives
            // the general text. Without any mark there is no message at all.
            message_wait(undone.codes.size() == 1 ? "Selection undone successfully; " + undone.message + " reactivated!"
                                                  : std::string("All selections undone successfully!"),
                         kind::ok);
        }
    });
}

namespace undo_detail {
namespace {
const bool undo_filled = register_undo_subset_effe(&undo_subset_run);
// The items can share one action because the kind is read from current_command, not from the
// item's argument.
const bool undo_items[] = {
    connect_menu_command("SeleUnseAll", [](int) { undo_subset_effe(); }),
    connect_menu_command("SeleUnseOrig", [](int) { undo_subset_effe(); }),
    connect_menu_command("SeleUnseDest", [](int) { undo_subset_effe(); }),
    connect_menu_command("SeleUnseMap", [](int) { undo_subset_effe(); }),
    connect_menu_command("SeleUnseFlow", [](int) { undo_subset_effe(); }),
};
} // namespace
} // namespace undo_detail

} // namespace qv
