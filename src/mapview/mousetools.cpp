// The mouse tools of the map picture.
#include "mapview/mousetools.h"

#include "mapfiles/state.h"
#include "mapview/hooks.h"
#include "mapview/state.h"
#include "mapview/viewcmd.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <utility>

namespace qv {

// The tool chosen here decides what a press, move or release on the map picture does. A finished
// zoom box or a picked point sets it back to measure, while register_bitmap stays in force from
// click to click.
MouseToolsState mousetools;

namespace mousetools_detail {
namespace {

// The saved mode counts as well, so a run whose current mode differs for the moment still passes
// as windowless.
bool windowless()
{
    return shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless;
}

float map_x(float px)
{
    const ViewTransform& t = mapview.view_transform;
    return t.view_x_scale * px - t.view_x_offset;
}

// Picture rows grow downwards, so the scaled row is taken off the offset: with an offset of 1000
// and a scale of 2, row 0 gives 1000 and row 100 gives 800.
float map_y(float py)
{
    const ViewTransform& t = mapview.view_transform;
    return t.view_y_offset - t.view_y_scale * py;
}

// A map coordinate that a Single cannot hold is a run-time error.
float checked(float value)
{
    if (!std::isfinite(value))
        throw std::overflow_error("Overflow");
    return value;
}

// The plain conversion of a Single: a blank before a value that is not negative.
std::string plain_text(float value)
{
    std::string text = single2text(value);
    return value < 0 ? text : " " + text;
}

} // namespace
} // namespace mousetools_detail

// The wider the view, the fewer decimals: n is the power of ten in a twenty-fifth of the width,
// which must be above zero. A width of 1000 gives 40, n = 1 and "##0.0000"; a width of 10 gives
// 0.4, n = -1 and "0." with seven zeros.
std::string measure_pattern(float view_width)
{
    const int n = static_cast<int>(std::floor(std::log10(static_cast<double>(view_width) / 25)));
    if (n < 0)
        return "0." + std::string(static_cast<std::size_t>(std::min(6 - n, 11)), '0');
    // The window of eight characters slides left as n grows. At n = 5 it ends on the point,
    // "######0.", and at n = 6 the point is gone.
    if (n <= 6)
        return std::string("#######0.0000000").substr(static_cast<std::size_t>(6 - n), 8);
    return std::string(static_cast<std::size_t>(n), '#') + ".0";
}

std::string format_picture(double value, const std::string& picture)
{
    const std::size_t point = picture.find('.');
    const std::string whole = picture.substr(0, point);
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(picture.size() - point - 1);
    const auto required = static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '0'));
    // Halves away from zero, as pictures round.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    std::string digits = buffer;
    std::string integer = digits.substr(0, digits.find('.'));
    std::string fraction = decimals > 0 ? digits.substr(digits.find('.') + 1) : "";
    // A lone zero is dropped and put back only if the picture requires it: 0.5 becomes ".5" with
    // "#.0" but "0.5" with "0.0". Digits beyond the picture's length are kept.
    if (integer == "0")
        integer.clear();
    if (integer.size() < required)
        integer.insert(0, required - integer.size(), '0');
    std::string text = integer;
    if (point != std::string::npos)
        text += "." + fraction;
    // The sign follows the rounded value, so -0.001 with "0.00" shows as "0.00" without a minus.
    const bool negative = value < 0 && rounded != 0;
    return negative ? "-" + text : text;
}

std::string measure_text(float x, float y)
{
    std::string text = "X_coordinate: " + single2text(x) + crlf + "Y_coordinate: " + single2text(y);
    const WorkExtent& v = workspace.view_extent;
    // A previous point left of or below the view's lower left corner counts as none, and no
    // distance is shown.
    if (mapview.measure_previous_x >= v.xmin && mapview.measure_previous_y >= v.ymin) {
        const float dx = x - mapview.measure_previous_x;
        const float dy = y - mapview.measure_previous_y;
        // The squares are summed as doubles, since those of large Single differences could
        // overflow a Single.
        const auto d = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
        text += std::string(crlf) + crlf + "Distance from previous point:" + crlf +
                format_picture(d, measure_pattern(v.xmax - v.xmin));
        const std::string unit = trim_blanks(workspace.project_record.map_unit);
        if (!unit.empty() && unit != "[Unknown]")
            text += " " + unit;
    }
    mapview.measure_previous_x = x;
    mapview.measure_previous_y = y;
    return text;
}

void Mapview_MouseDown(float x, float y)
{
    // Without a window only a point pick goes through; the other tools return before they touch
    // any state.
    if (mousetools.map_tool_state != MapToolState::pick_point && mousetools_detail::windowless())
        return;
    guarded("Mapview_MouseDown", [&] {
        switch (mousetools.map_tool_state) {
        case MapToolState::measure: {
            const float mx = mousetools_detail::checked(mousetools_detail::map_x(x));
            const float my = mousetools_detail::checked(mousetools_detail::map_y(y));
            // Both coordinates are checked before measure_text runs, so an overflow leaves the
            // previous point where it was.
            message_wait(measure_text(mx, my), kind::ok);
            break;
        }
        case MapToolState::zoom_box:
            // Drawn at once, so that every later draw erases what the one
            // before it showed.
            mapfiles.work_extent = {x, y, x, y};
            zoombox_draw();
            break;
        case MapToolState::register_bitmap: {
            RegisterBoxes* boxes = mousetools.register_boxes;
            const std::string text =
                mousetools_detail::plain_text(mousetools_detail::checked(mousetools_detail::map_x(x))) + " /" +
                mousetools_detail::plain_text(mousetools_detail::checked(mousetools_detail::map_y(y)));
            if (boxes == nullptr)
                break;
            // Readings go round the four boxes: after box 3 the selection returns to box 0. A
            // selection out of range is first brought to the nearest end.
            const int i = std::clamp(boxes->selected, 0, 3);
            boxes->text[static_cast<std::size_t>(i)] = text;
            boxes->selected = (i + 1) % 4;
            break;
        }
        case MapToolState::pick_point: {
            const float mx = mousetools_detail::checked(mousetools_detail::map_x(x));
            const float my = mousetools_detail::checked(mousetools_detail::map_y(y));
            // Here work_extent takes map units, whereas the zoom box keeps picture pixels in it.
            // The point is stored before the tool changes, and a failed check leaves the pick
            // pending.
            mapfiles.work_extent.xmin = mx;
            mapfiles.work_extent.ymin = my;
            mousetools.map_tool_state = MapToolState::measure;
            break;
        }
        }
    });
}

void Mapview_MouseMove(int buttons, float x, float y)
{
    if (mousetools.map_tool_state != MapToolState::zoom_box || buttons == 0)
        return;
    guarded("Mapview_MouseMove", [&] {
        // The first draw must come before the corner moves: it inverts the old outline back, and
        // the second shows the new one.
        zoombox_draw();
        mapfiles.work_extent.xmax = x;
        mapfiles.work_extent.ymax = y;
        zoombox_draw();
    });
}

void Mapview_MouseUp()
{
    if (mousetools_detail::windowless() || mousetools.map_tool_state != MapToolState::zoom_box)
        return;
    guarded("Mapview_MouseUp", [&] {
        const WorkExtent& box = mapfiles.work_extent;
        // A box without width or height is no zoom: its outline is erased and the tool dropped,
        // with no view command run.
        if (box.xmin == box.xmax || box.ymin == box.ymax) {
            zoombox_draw();
            mousetools.map_tool_state = MapToolState::measure;
            return;
        }
        const std::string command = to_lower(trim_blanks(shell.current_command));
        if (command != caption2command(std::string_view(view_caption::zoom_repaint)))
            mapwindow::legend_clear();
        mapview.network_option_flag = -1;
        // The view command runs while the tool is still zoom_box and work_extent still holds the
        // box; only then is the window told that the picture changed.
        view_effe();
        mousetools.map_tool_state = MapToolState::measure;
        call_if_filled(map_picture_changed_hook);
    });
}

void zoombox_draw()
{
    QImage& image = mapview.picture.image;
    if (image.isNull())
        return;
    const WorkExtent& box = mapfiles.work_extent;
    const auto pixel = [](float v) { return static_cast<int>(std::lround(v)); };
    // The corners are sorted because a drag may run in any direction.
    const int x0 = std::min(pixel(box.xmin), pixel(box.xmax));
    const int x1 = std::max(pixel(box.xmin), pixel(box.xmax));
    const int y0 = std::min(pixel(box.ymin), pixel(box.ymax));
    const int y1 = std::max(pixel(box.ymin), pixel(box.ymax));
    // Each outline pixel once, so that corners invert like the rest.
    std::set<std::pair<int, int>> outline;
    for (int x = x0; x <= x1; ++x) {
        outline.insert({x, y0});
        outline.insert({x, y1});
    }
    for (int y = y0; y <= y1; ++y) {
        outline.insert({x0, y});
        outline.insert({x1, y});
    }
    for (const auto& [x, y] : outline) {
        // Dotted: every other pixel.
        if ((x + y) % 2 != 0 || !image.valid(x, y))
            continue;
        // The mask flips red, green and blue and leaves the top byte alone; flipping twice
        // restores the colour.
        image.setPixel(x, y, image.pixel(x, y) ^ 0x00FFFFFFu);
    }
}

void zoom_box_menu()
{
    mousetools.map_tool_state = MapToolState::zoom_box;
}

namespace mousetools_detail {
namespace {
// The item was recorded by its click; the view command reads current_command.
void run_view_command(int)
{
    mapview.network_option_flag = -1;
    view_effe();
}

// Connected during static initialisation. The two zoom box items only arm the tool and wait for a
// drag, while zoom out and undo run the view command at once.
const bool zoom_items[] = {
    connect_menu_command("DispZoomEras", [](int) { zoom_box_menu(); }),
    connect_menu_command("DispZoomRepa", [](int) { zoom_box_menu(); }),
    connect_menu_command("DispZoomOut", run_view_command),
    connect_menu_command("MainDispUndo", run_view_command),
};
} // namespace
} // namespace mousetools_detail

} // namespace qv
