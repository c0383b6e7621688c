// The project procedures' hooks into later subsystems.
#include "workspace/hooks.h"

#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/viewslots.h"

namespace qv {

ProjectHook& symbology_hook()
{
    static ProjectHook hook("Symbology_effe");
    return hook;
}

ProjectHook& view_set_hook()
{
    static ProjectHook hook("view_set");
    return hook;
}

ProjectHook& undo_subset_hook()
{
    static ProjectHook hook("undo_subset_effe");
    return hook;
}

ProjectHook& recent_menu_hook()
{
    static ProjectHook hook("recent project menu");
    return hook;
}

ProjectHook& projectchange_hook()
{
    static ProjectHook hook("projectchange_effe");
    return hook;
}

bool register_projectchange_effe(ProjectService service)
{
    return projectchange_hook().fill(std::move(service));
}

bool register_symbology_effe(ProjectService service)
{
    return symbology_hook().fill(std::move(service));
}

bool register_view_set(ProjectService service)
{
    return view_set_hook().fill(std::move(service));
}

bool register_undo_subset_effe(ProjectService service)
{
    return undo_subset_hook().fill(std::move(service));
}

bool register_recent_menu(ProjectService service)
{
    return recent_menu_hook().fill(std::move(service));
}

void Symbology_effe()
{
    if (symbology_hook())
        symbology_hook()();
}

void view_set()
{
    if (view_set_hook())
        view_set_hook()();
}

void undo_subset_effe()
{
    if (undo_subset_hook())
        return undo_subset_hook()();
    const std::string command = to_lower(trim_blanks(shell.current_command));
    const std::pair<const char*, int> selections[] = {
        {"Select objects &Map File", slot::map_file},
        {"Select objects &Origin File", slot::origin_file},
        {"Select objects &Destination File", slot::destination_file},
    };
    for (const auto& [caption, n] : selections) {
        if (command != caption2command(std::string_view(caption)))
            continue;
        activefile_unselect(n);
        mapfiles.selection_menu_checked[static_cast<std::size_t>(n - 1)] = false;
    }
}

void recent_menu_changed()
{
    if (recent_menu_hook())
        recent_menu_hook()();
}

} // namespace qv
