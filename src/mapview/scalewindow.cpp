/*
 * Toggles the main window between two layouts and replays that toggle from a log. The menu command
 * and the section reader share one executor, scalewindow_effe, which flips the menu item's check
 * mark, rescales the window if there is one, and redraws the map. The check mark is the only
 * record of the current layout, so the reader works by setting it before the executor runs. The
 * constants at the end connect both routes during static initialisation.
 */
#include "mapview/scalewindow.h"

#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "platform/ui_driver.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "shell/frame.h"
#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/scaling.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <optional>

namespace qv {

namespace scalewindow_detail {
namespace {

constexpr const char* item_caption = "&Scale Windows to 800x600 Proportions";
constexpr const char* scalewindow_section_name = "SCALE WINDOW";

MenuItemState& scale_item()
{
    return menu_item("MainOptiWind");
}

} // namespace
} // namespace scalewindow_detail

void MainOptiWind_Go()
{
    TraceFrame frame("QUORGO:MainOptiWind_Go");
    menubutton_dump(scalewindow_detail::item_caption);
    scalewindow_effe();
}

void scalewindow_effe()
{
    // Declared outside the guarded body, so the section stays open until the function returns,
    // even when the body fails.
    std::optional<LogSection> section;
    guarded(
        "scalewindow_effe",
        [&] {
            pointer_busy(true);
            trace_at(100);
            section.emplace(scalewindow_detail::scalewindow_section_name);
            trace_at(130);
            if (!mapview.picture.image.isNull())
                mapview.picture.image.fill(Qt::white);
            trace_at(140);
            legend_clear();
            trace_at(150);
            environment_change();
            MenuItemState& item = scalewindow_detail::scale_item();
            // Without a main window the hook is empty and window is null. The check mark still
            // flips and is logged, so a replay without a window keeps the same state.
            ScalableWindow* window = main_window_scaling_hook() ? main_window_scaling_hook()() : nullptr;
            mapview.legend_visible_entries = 12;
            if (item.checked) {
                item.checked = false;
                if (window) {
                    window->maximise_button(true);
                    ScaleUp(*window);
                }
            } else {
                item.checked = true;
                if (window) {
                    ScaleDown(*window, ui_driver().screen_width_twips(), ui_driver().screen_height_twips());
                    window->maximise_button(false);
                }
            }
            // Comes after the scaling, so that the view is applied to the new layout. Without a
            // set view the picture stays white.
            if (workspace.view_is_set != 0)
                view_apply();
            call_if_filled(map_picture_changed_hook);
            pointer_busy(false);
            trace_at(160);
            // Logs the state after the flip, which is the value scalewindow_load expects.
            if (log_writing()) {
                log_key("ACTIVATION:");
                bool2text(item.checked);
            }
        },
        [] { pointer_busy(false); });
}

void scalewindow_load()
{
    TraceFrame frame("scalewindow_load");
    section_read(scalewindow_detail::scalewindow_section_name, [](const std::string& key) {
        if (key != "# ACTIVATION:")
            return false;
        // Preset to the opposite, so that the executor ends in the logged state.
        const std::string value = trim_blanks(batch_value());
        // A logged TRUE clears the mark, and the executor then sets it and scales down. Any other
        // text leaves the mark alone, so the executor simply toggles.
        if (value == "TRUE")
            scalewindow_detail::scale_item().checked = false;
        else if (value == "FALSE")
            scalewindow_detail::scale_item().checked = true;
        menubutton_dump(scalewindow_detail::item_caption);
        return true;
    });
}

namespace scalewindow_detail {
namespace {
// These constants exist for the registration that their initialisers perform.
const bool section_row = connect_section(scalewindow_section_name, &scalewindow_load, &scalewindow_effe);
const bool menu_row = connect_menu_command("MainOptiWind", [](int) { MainOptiWind_Go(); });
} // namespace
} // namespace scalewindow_detail

} // namespace qv
