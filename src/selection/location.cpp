// Selection by location. The clicks are collected first, each marked on the
// map picture, and only then applied, so that Escape leaves the selection
// and the log as they were. A click that picks nothing is asked again. A run
// without a window, where nobody can click, refuses the command.
#include "selection/location.h"

#include "geometry/pip.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/mousetools.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "selection/walk.h"
#include "shell/cmdline.h"
#include "shell/iomode.h"
#include "shell/longops.h"
#include "shell/mappicture.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/ui_presence.h"
#include "tables/state.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

namespace location_detail {
namespace {

// Lets the user pick a set number of objects by clicking, then applies the picks to the selection
// in one walk. For each click subset_location_effe arms the tool with pick_state(true) and calls
// pick_wait_hook, which by default runs pick_wait_window; that yields to the interface until the
// tool state leaves pick_point, pick_escape raises escape_pressed, or no window is left. The
// clicked position arrives through mapfiles.work_extent. Each point is resolved to an object
// number, and pick_of holds the order of the picks until all are in.
bool escape_pressed = false;
bool no_window = false; // the last wait ended because no window was left

const char* const needs_window = "Selection by location waits for clicks on the map window and cannot run without it";

// Sets both tool states together: pick_wait_window watches the one in mousetools, while the one in
// shell is also set by polygon_at around its polygon test.
void pick_state(bool waiting)
{
    mousetools.map_tool_state = waiting ? MapToolState::pick_point : MapToolState::measure;
    shell.map_tool_state = waiting ? 3 : 0;
}

// Nobody can click: a run without a display, "/RUN /MUTE" or "/SHELL". A
// watched replay ("/RUN" on a display) has its window, and asks there.
bool windowless()
{
    return !forms_can_show() || switch_present(Switch::SHELL);
}

// A circle of radius 2 and a cross around the picked point, in the
// picture's drawing colour.
void pick_mark(const PickedPoint& p)
{
    QImage& image = mapview.picture.image;
    if (image.isNull())
        return;
    // The abort flag is put back after the conversion, so that a point that cannot be placed on
    // the screen costs only its mark and not the whole command.
    const std::int16_t abort = shell.abort_flag;
    const int x = world2screen_x(p.x), y = world2screen_y(p.y);
    shell.abort_flag = abort;
    if (x == no_position || y == no_position)
        return;
    const std::int32_t c = mapview.picture.pen.fore_color;
    QPainter painter(&image);
    // The colour keeps red in the lowest byte, then green, then blue: 0xFF8000 is drawn with red
    // 0, green 128 and blue 255.
    painter.setPen(QPen(QColor(c & 255, (c >> 8) & 255, (c >> 16) & 255), 1));
    painter.drawEllipse(QPoint(x, y), 2, 2);
    painter.drawLine(x - 4, y, x + 4, y);
    painter.drawLine(x, y - 4, x, y + 4);
    call_if_filled(map_picture_changed_hook);
}

// fresh replaces the selection by the picked objects, expand adds picked objects to it, and subset
// keeps only those selected objects that were picked.
enum class PickType { fresh, expand, subset };

// Element k of the candidate list describes object k, and element 0 is a filler. The position is
// the object's xmin and ymin; only nearest_location reads it, while polygons are found by
// polygon_at.
struct Candidate {
    float x = 0, y = 0;
    bool eligible = false;
};

// The first eligible location nearest to the point; 0 for none.
std::int32_t nearest_location(const std::vector<Candidate>& objects, const PickedPoint& p)
{
    std::int32_t best = 0;
    float best_d = std::numeric_limits<float>::max();
    for (std::size_t k = 1; k < objects.size(); ++k) {
        if (!objects[k].eligible)
            continue;
        const double dx = static_cast<double>(objects[k].x) - p.x, dy = static_cast<double>(objects[k].y) - p.y;
        // The squared distance ranks the locations without a root: from the point (0, 0), a
        // location at (3, 4) scores 25 and one at (6, 0) scores 36, so the first is nearer.
        const auto d = static_cast<float>(dx * dx + dy * dy);
        // The test for 0 accepts the first eligible location whatever its distance; after that the
        // strict comparison leaves a tie with the lower object number.
        if (best == 0 || d < best_d) {
            best = static_cast<std::int32_t>(k);
            best_d = d;
        }
    }
    return best;
}

// The polygon that holds the point, any selected or not; 0 for none.
std::int32_t polygon_at(const PickedPoint& p)
{
    // Element 0 of the four arrays is a filler and the point stands at index 1. The result starts
    // at 0, the value the caller takes as no polygon.
    std::vector<std::int32_t> ring(2, 0), area(2, 0);
    const std::vector<double> x{0, p.x}, y{0, p.y};
    rc_table.set_index(RcIndex::Iorder);
    shell.map_tool_state = 3; // every polygon is tested
    PIP_proc(ring, area, x, y, 1);
    // Only the state in shell is put back here; pick_state(true) sets it to 3 again before the
    // next click.
    shell.map_tool_state = 0;
    return area[1];
}

// The texts begin with a blank because callers append them directly to a number or a word.
const char* pick_word(const std::string& code)
{
    if (code == "R")
        return " origin location";
    if (code == "C")
        return " destination location";
    return " map object";
}

// Shows the reason itself and then stops the run with halt::reported. It returns nothing, so that
// the guarded body can leave with "return refuse(...)".
void refuse(const std::string& text)
{
    message_wait(text, kind::regret);
    shell.abort_flag = -1;
    project.batch_error_code = halt::reported;
}

} // namespace
} // namespace location_detail

Hook<PickWait>& pick_wait_hook()
{
    // Created at the first call, so the hook can be used or refilled from other static
    // initialisers whatever their order.
    static Hook<PickWait> hook("pick wait", &pick_wait_window);
    return hook;
}

std::optional<PickedPoint> pick_wait_window()
{
    location_detail::no_window = false;
    const MapPictureWait waiting;
    while (mousetools.map_tool_state == MapToolState::pick_point && !location_detail::escape_pressed) {
        // A yield below 1 is taken as no window left; without this exit the loop would wait for a
        // click that cannot come.
        if (ui_driver().yield() < 1) {
            location_detail::no_window = true;
            break;
        }
        // The state is tested again because the click may have arrived during the yield; then the
        // loop ends without a pause. Otherwise the short pause keeps the wait from running the
        // processor at full load.
        if (mousetools.map_tool_state == MapToolState::pick_point)
            ui_driver().pause(0.01);
    }
    // Must be read before pick_state(false), which moves the state away from pick_point and would
    // make every wait look like a click. Escape wins when both arrived.
    const bool taken = mousetools.map_tool_state != MapToolState::pick_point && !location_detail::escape_pressed;
    location_detail::pick_state(false);
    location_detail::escape_pressed = false;
    if (!taken)
        return std::nullopt;
    // The click leaves its position in the lower corner of work_extent, so it has to be read
    // before anything else writes that extent.
    return PickedPoint{mapfiles.work_extent.xmin, mapfiles.work_extent.ymin};
}

// Ignored unless a pick is pending, so that an Escape pressed at another time does not cancel a
// later wait.
void pick_escape()
{
    if (mousetools.map_tool_state == MapToolState::pick_point)
        location_detail::escape_pressed = true;
}

// Until the last click is in, only the map picture, the tool states and the report window change,
// and restore undoes these. The log section, the row flags and the file's slot are written after
// the loop.
void subset_location_effe()
{
    std::optional<LogSection> section;
    QImage saved;
    bool marked = false;
    bool report_hidden = false;
    const auto report_back = [&] {
        // The exchange clears the mark while reading it, so the report window is brought back once
        // even though restore calls this again.
        if (std::exchange(report_hidden, false))
            report_window_update(true);
    };
    // Called in the body and also handed to guarded. The flags marked and report_hidden make a
    // repeated call harmless.
    const auto restore = [&] {
        location_detail::pick_state(false);
        report_back();
        if (!marked)
            return;
        mapview.picture.image = saved;
        call_if_filled(map_picture_changed_hook);
        marked = false;
    };
    guarded(
        "subset_location_effe",
        [&] {
            const SelectionFile file = selection_file();
            if (file.slot == 0)
                return;
            if (trim_blanks(*file.path).empty()) {
                shell.abort_flag = -1;
                project.batch_error_code = file.missing_code;
                return;
            }
            if (file.code == "L")
                return location_detail::refuse("Selection by location picks polygons: the active map holds lines");
            if (location_detail::windowless())
                return location_detail::refuse(location_detail::needs_window);
            // Without a view there is no map picture to click on.
            if (!mapview.picture.visible || mapview.picture.image.isNull())
                return location_detail::refuse("Selection by location waits for clicks on the map, and no map is "
                                               "shown: set a view first");

            // The fresh flag is tested first and wins over subset_or_expand.
            const location_detail::PickType type = mapview.subset_type_flags[0] != 0 ? location_detail::PickType::fresh
                                                   : mapview.subset_or_expand != 0   ? location_detail::PickType::expand
                                                                                   : location_detail::PickType::subset;
            const bool polygons = file.code == "P";
            std::vector<location_detail::Candidate> objects(1);
            std::int32_t eligible = 0;
            walk_objects(file.code, [&](std::int32_t, RcRow& row) {
                // For expand an object is eligible when it is not selected (true != false), for
                // subset when it is (false != true); for fresh every object is.
                const bool e = type == location_detail::PickType::fresh ||
                               (type == location_detail::PickType::expand) != row.selectcode;
                objects.push_back({static_cast<float>(row.xmin), static_cast<float>(row.ymin), e});
                eligible += e ? 1 : 0;
            });
            if (eligible == 0)
                return location_detail::refuse("No" + std::string(location_detail::pick_word(file.code)) +
                                               " is left to pick for this selection type");

            // Rounded to a whole number of clicks; in the default rounding mode 2.5 gives 2. With
            // 0 or less the loop is skipped and the selection is applied without picks, which for
            // fresh clears it.
            const std::int32_t n = static_cast<std::int32_t>(std::nearbyint(mapview.cutoff_max));
            std::vector<std::int32_t> pick_of(objects.size(), 0);
            // The unmarked picture is kept for restore. QImage shares its data until one copy is
            // painted on, so the marks do not reach this one.
            saved = mapview.picture.image;
            marked = true;
            // A replay's report window stands over the map until the clicks are in.
            if (project.batch_file_number > 0) {
                report_window_update(false);
                report_hidden = true;
            }
            // j advances only when an object was found, so a click that finds none repeats the
            // same request. With n = 3 the prompts count 3, 2, 1.
            for (std::int32_t j = 1; j <= n;) {
                ui_driver().beep();
                // A leftover Escape would end the wait at once, and so would a tool state other
                // than pick_point; both are therefore set before each wait.
                location_detail::escape_pressed = false;
                location_detail::pick_state(true);
                message_init("Point to " + std::to_string(n - j + 1) + " more" + location_detail::pick_word(file.code) +
                             "(s)....");
                const std::optional<PickedPoint> point = pick_wait_hook()();
                if (!point) {
                    // Escape, or no window left: nothing changes.
                    message_remove();
                    restore();
                    // Tells a lost window from Escape: the first is refused with a message and a
                    // batch code, while Escape only raises the abort flag. The exchange also
                    // clears the flag for the next run.
                    if (std::exchange(location_detail::no_window, false))
                        return location_detail::refuse(location_detail::needs_window);
                    shell.abort_flag = -1;
                    statusbar_change(prompt::idle);
                    return;
                }
                location_detail::pick_mark(*point);
                const std::int32_t k =
                    polygons ? location_detail::polygon_at(*point) : location_detail::nearest_location(objects, *point);
                if (shell.abort_flag)
                    return;
                if (k < 1 || static_cast<std::size_t>(k) >= pick_of.size())
                    continue; // outside every polygon: asked again
                // Stores the number of the click, counted from 1, so that 0 means not picked. An
                // object picked twice keeps the later number, and both clicks count.
                pick_of[static_cast<std::size_t>(k)] = j++;
            }
            location_detail::pick_state(false);
            report_back();

            subset_location_dump(section);
            // Gives each object its pick number as a value: if object 3 was clicked first and
            // object 2 second, they receive 1.0 and 2.0, and the others stay at 0.0.
            object_values.assign(pick_of.size(), dbase::Value{0.0});
            for (std::size_t k = 1; k < pick_of.size(); ++k)
                object_values[k] = static_cast<double>(pick_of[k]);
            message_init("Applying selection");
            SelectedTally tally(file.code);
            walk_objects(file.code, [&](std::int32_t k, RcRow& row) {
                const std::int32_t j = pick_of[static_cast<std::size_t>(k)];
                switch (type) {
                case location_detail::PickType::fresh:
                    row.selectcode = j > 0;
                    // Here total holds the pick number, which is 0 for an object that was not
                    // picked.
                    row.total = j;
                    break;
                case location_detail::PickType::expand:
                    // An object that was already selected keeps its total, even if it was clicked.
                    if (j > 0 && !row.selectcode) {
                        row.selectcode = true;
                        row.total = j;
                    }
                    break;
                case location_detail::PickType::subset:
                    // A selected object that was picked keeps its earlier total; only those
                    // dropped are set to 0.
                    if (row.selectcode && j == 0) {
                        row.selectcode = false;
                        row.total = 0;
                    }
                    break;
                }
                if (row.selectcode)
                    tally.add(row);
            });
            message_remove();

            const std::string labels = label_text_cut(selection.subset_label_list);
            *file.label = "  selected by location";
            mapfiles.selection_menu_checked[static_cast<std::size_t>(file.menu)] = true;
            const std::string count_text = std::to_string(tally.count) + " " + file.noun + " selected";
            tables.range_min = 0;
            tables.range_max = 0;
            selection.selection_total = 0;
            slot_write(file, tally);
            mapfiles.work_extent = {tally.xmin, tally.ymin, tally.xmax, tally.ymax};
            environment_change();
            std::string text = "No objects selected";
            if (tally.count == 1)
                text = count_text + crlf + "Label: " + labels + crlf;
            else if (tally.count >= 2)
                text = count_text + crlf + "Labels: " + labels + crlf;
            tables.selected_item_count = tally.count;
            message_wait(text, kind::ok);
            // Comes after the closing message, so the marks are still on the map when the count is
            // reported.
            restore();
        },
        restore);
}

namespace location_detail {
namespace {
// The initialiser connects pick_escape to the map's Escape hook at program start; the constant
// exists only to make that call run.
const bool escape_filled = map_escape_hook().fill(&pick_escape);
} // namespace
} // namespace location_detail

} // namespace qv
