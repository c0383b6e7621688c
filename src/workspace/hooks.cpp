// The project procedures' hooks into later subsystems.
#include "workspace/hooks.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

namespace qv {

// The hook is a static inside the function, so it is built on first use. A service registered from
// another file's static initialiser therefore finds it ready, whatever order the files are
// initialised in. The other hooks here rely on the same arrangement.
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

// Defines the accessor and the register function of one hook. Both names are pasted from the first
// argument, so it must match the declarations in hooks.h; the second argument is just the text
// given to the hook.
#define QV_PROJECT_HOOK(name, caption)                                                                                 \
    ProjectHook& name##_hook()                                                                                         \
    {                                                                                                                  \
        static ProjectHook hook(caption);                                                                              \
        return hook;                                                                                                   \
    }                                                                                                                  \
    bool register_##name(ProjectService service)                                                                       \
    {                                                                                                                  \
        return name##_hook().fill(std::move(service));                                                                 \
    }

// Expands to bnafile_mbr_hook() and register_bnafile_mbr().
QV_PROJECT_HOOK(bnafile_mbr, "bnafile_mbr")
QV_PROJECT_HOOK(view_effe, "view_effe")
QV_PROJECT_HOOK(draw_effe, "draw_effe")
QV_PROJECT_HOOK(backbitmap_set, "backbitmap_set")
QV_PROJECT_HOOK(backbitmap_effe, "backbitmap_effe")
QV_PROJECT_HOOK(legend_clear, "legend_clear")
QV_PROJECT_HOOK(map_picture_clear, "map picture clear")
QV_PROJECT_HOOK(cosmetics_dump, "Cosmetics_dump")
QV_PROJECT_HOOK(reference_repair, "reference repair window")
#undef QV_PROJECT_HOOK

bool register_symbology_effe(ProjectService service)
{
    // Returning fill's bool lets a subsystem register through the initialiser of a namespace-scope
    // constant.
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
    // While the hook is empty the call does nothing.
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
    // A registered service replaces the default entirely; the code below runs only without one.
    if (undo_subset_hook())
        return undo_subset_hook()();
    // Brought to the same form as caption2command's result, so the two can be compared directly.
    const std::string command = to_lower(trim_blanks(shell.current_command));
    const std::pair<const char*, int> selections[] = {
        {"Select objects &Map File", slot::map_file},
        {"Select objects &Origin File", slot::origin_file},
        {"Select objects &Destination File", slot::destination_file},
    };
    for (const auto& [caption, n] : selections) {
        // A command that matches none of the three captions leaves every subset and menu tick as
        // it was.
        if (command != caption2command(std::string_view(caption)))
            continue;
        activefile_unselect(n);
        // Slot n has its tick at index n - 1, so the index has to be shifted here but not in the
        // call above.
        mapfiles.selection_menu_checked[static_cast<std::size_t>(n - 1)] = false;
    }
}

void recent_menu_changed()
{
    if (recent_menu_hook())
        recent_menu_hook()();
}

namespace hooks_detail {
namespace {
// For the services whose default is to do nothing; those with a real default test their hook
// themselves.
void run_if_filled(ProjectHook& hook)
{
    if (hook)
        hook();
}
} // namespace
} // namespace hooks_detail

namespace mapwindow {

void bnafile_mbr()
{
    if (bnafile_mbr_hook())
        return bnafile_mbr_hook()();
    // Only the name is recorded; the extent held in the slot stays as it was.
    mapfiles.view_file_slots[slot::import_file].file_name = slot_file_name(trim_blanks(mapfiles.bna_file_path));
}

void view_effe()
{
    if (view_effe_hook())
        return view_effe_hook()();
    // The default copies the record's corners, lower left before upper right, to two places:
    // view_extent, converted to float, and project_view, assigned straight from the record. Both
    // must be written, or the two would describe different views.
    const ProjectRecord& record = workspace.project_record;
    WorkExtent& view = workspace.view_extent;
    view = {static_cast<float>(record.x_lower_left), static_cast<float>(record.y_lower_left),
            static_cast<float>(record.x_upper_right), static_cast<float>(record.y_upper_right)};
    ProjectView& stored = workspace.project_view;
    stored.x_lower_left = record.x_lower_left;
    stored.y_lower_left = record.y_lower_left;
    stored.x_upper_right = record.x_upper_right;
    stored.y_upper_right = record.y_upper_right;
}

void draw_effe()
{
    hooks_detail::run_if_filled(draw_effe_hook());
}

void backbitmap_set()
{
    hooks_detail::run_if_filled(backbitmap_set_hook());
}

void backbitmap_effe()
{
    hooks_detail::run_if_filled(backbitmap_effe_hook());
}

void legend_clear()
{
    hooks_detail::run_if_filled(legend_clear_hook());
}

void map_picture_clear()
{
    hooks_detail::run_if_filled(map_picture_clear_hook());
}

} // namespace mapwindow

void Cosmetics_dump()
{
    hooks_detail::run_if_filled(cosmetics_dump_hook());
}

} // namespace qv

namespace qv {

void reference_repair_show()
{
    // A filled hook returns before the assignments below, so these values apply only when there is
    // no repair window.
    if (reference_repair_hook())
        return reference_repair_hook()();
    workspace.references_applied = -1;
    workspace.references_update_cancelled = -1;
}

} // namespace qv
