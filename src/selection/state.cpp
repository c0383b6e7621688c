// The selection state and its small helpers.
#include "selection/state.h"

#include "mapfiles/state.h"
#include "platform/state_registry.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"

namespace qv {

// Keeps the one global selection state, which a registered reset returns to its defaults, and
// answers the questions the selection commands share. command_is_caption compares the current
// command with a menu caption, and selection_file builds on it to hand out pointers into mapfiles.
SelectionState selection;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { selection = SelectionState{}; });
} // namespace
} // namespace state_detail

bool command_is_caption(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

SelectionFile selection_file()
{
    // A command that matches no branch leaves path and label null and slot 0, so test slot before
    // following the pointers. They point at the live members of mapfiles, not at copies.
    SelectionFile f;
    MapfilesState& m = mapfiles;
    if (command_is_caption(sele_caption::origin)) {
        f = {slot::origin_file,      "R",
             &m.origin_file_path,    halt::origin_file_undefined,
             selection_menu::origin, &m.origin_selection_label,
             "origin locations"};
    } else if (command_is_caption(sele_caption::destination)) {
        f = {slot::destination_file,      "C",
             &m.destination_file_path,    halt::destination_file_undefined,
             selection_menu::destination, &m.destination_selection_label,
             "destination locations"};
    } else if (command_is_caption(sele_caption::map)) {
        f = {slot::map_file,      m.map_kind == map_kind_code::area ? "P" : "L",
             &m.map_file_path,    halt::map_file_undefined,
             selection_menu::map, &m.map_selection_label,
             "map objects"};
    }
    return f;
}

std::string label_text_cut(const std::string& list)
{
    if (list.size() <= 76)
        return list;
    std::string text = list.substr(0, 76);
    const std::size_t at = text.rfind('/');
    // With the last slash at index 70, 70 characters and the dots remain. If the first 76
    // characters hold no slash, only the dots are returned.
    text = at != std::string::npos && at >= 1 ? text.substr(0, at) : std::string();
    return text + "...";
}

void flowselopt_defaults()
{
    auto& o = mapfiles.flow_selection_options;
    for (int i = 0; i <= 10; ++i)
        o[static_cast<std::size_t>(i)] = 0;
    for (int i : {0, 3, 8, 9})
        o[static_cast<std::size_t>(i)] = -1;
    o[11] = 0;
    o[12] = -1;
    o[13] = -1;
    // Mirrors options 0 to 10 as booleans, so it must follow the writes above; 0, 3, 8 and 9 come
    // out true.
    for (std::size_t i = 0; i <= 10; ++i)
        mapfiles.flow_selection_options_edit[i] = o[i] != 0;
    mapfiles.selection_menu_checked[selection_menu::flow] = false;
}

} // namespace qv
