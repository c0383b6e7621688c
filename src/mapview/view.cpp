// view_set and the coordinate conversions.
#include "mapview/view.h"

#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "platform/hugeimage.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "mapfiles/state.h"
#include "shell/paths.h"
#include "shell/text.h"
#include "workspace/state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace view_detail {
namespace {

// Round half to even, as every real-to-integer conversion of the window.
double view_round_even(double value)
{
    return std::nearbyint(value);
}

int pixels_of(double twips)
{
    return static_cast<int>(view_round_even(twips / twips_per_pixel));
}

// The refusal text of a degenerate extent; nullptr for an extent that can
// be applied or that stands for the empty view.
const char* refusal_of(const WorkExtent& e)
{
    const bool same_x = e.xmin == e.xmax;
    const bool same_y = e.ymin == e.ymax;
    if (same_x && same_y)
        return "Impossible to set view on single point or set of identical points, please reset";
    if (same_x)
        return "Impossible to set view to coordinates on same vertical line, please reset";
    if (same_y)
        return "Impossible to set view to coordinates on same horizontal line, please reset";
    return nullptr;
}

bool finite_extent(const WorkExtent& e)
{
    return std::isfinite(e.xmin) && std::isfinite(e.ymin) && std::isfinite(e.xmax) && std::isfinite(e.ymax);
}

} // namespace
} // namespace view_detail

float legend_unit_round(float u)
{
    if (!(u > 0) || !std::isfinite(u))
        return 0;
    const int k = static_cast<int>(std::floor(std::log10(u))) - 1;
    const double power = std::pow(10.0, k);
    return static_cast<float>(view_detail::view_round_even(u / power) * power);
}

namespace view_detail {
namespace {

std::int32_t to_position(double value)
{
    if (!std::isfinite(value) || value > std::numeric_limits<std::int32_t>::max() ||
        value < std::numeric_limits<std::int32_t>::min()) {
        shell.abort_flag = -1;
        return no_position;
    }
    return static_cast<std::int32_t>(view_round_even(value));
}
} // namespace
} // namespace view_detail

namespace view_detail {
namespace {

// The map's place on the page, in lengths of the page's height: margins of
// 0.025 around it, and beside it a column of 0.32 for the title and the
// legend (what a 4:3 page leaves beside the 0.95 square).
constexpr double margin = 0.025;
constexpr double column = 0.32;

// How wide the map may be, in units of 0.95 page heights: the page's width
// less the column and the margins, never below a quarter.
double map_room()
{
    const double dh = mapview.page.display_height;
    const double dw = mapview.page.display_width;
    if (dh <= 0)
        return 1;
    const double room = (0.99 * dw / dh - column - 2 * margin) / (1 - 2 * margin);
    return std::max(room, 0.25);
}

} // namespace
} // namespace view_detail

// The map fits the room the page gives it both ways: as high as the page
// allows unless its width would pass the room beside the legend column.
void viewpar_calc(float& width_factor, float& height_factor)
{
    const WorkExtent& e = workspace.view_extent;
    const float w = e.xmax - e.xmin;
    const float h = e.ymax - e.ymin;
    const auto room = static_cast<float>(view_detail::map_room());
    if (w <= room * h) {
        height_factor = 1;
        width_factor = w / h;
        return;
    }
    width_factor = room;
    height_factor = room * h / w;
}

ViewOutcome view_apply()
{
    const WorkExtent e = workspace.view_extent;
    if (e.xmin == 0 && e.ymin == 0 && e.xmax == 0 && e.ymax == 0) {
        // The empty view.
        mapview.picture.image.fill(Qt::white);
        mapview.picture.visible = false;
        workspace.view_is_set = 0;
        shell.abort_flag = -1;
        call_if_filled(map_picture_changed_hook);
        return ViewOutcome::emptied;
    }
    if (const char* refusal = view_detail::refusal_of(e)) {
        message_wait(refusal, kind::regret);
        return ViewOutcome::refused;
    }
    bool applied = false;
    guarded("view_set", [&] {
        if (!view_detail::finite_extent(e) || e.xmin > e.xmax || e.ymin > e.ymax)
            raise_error(err::invalid_call,
                        "The view's corners are out of order or not numbers: " + single2text(e.xmin) + ", " +
                            single2text(e.ymin) + ", " + single2text(e.xmax) + ", " + single2text(e.ymax));
        float width_factor = 0;
        float height_factor = 0;
        viewpar_calc(width_factor, height_factor);

        const double dh = mapview.page.display_height;
        const double dw = mapview.page.display_width;
        MapLayout& l = mapview.layout;
        l.map_height = dh * height_factor * 0.95;
        l.map_width = dh * width_factor * 0.95;
        const int sw = view_detail::pixels_of(l.map_width);
        const int sh = view_detail::pixels_of(l.map_height);
        if (sw == 0 || sh == 0) {
            shell.abort_flag = -1;
            return;
        }
        trace_at(100);
        // Centred in its room both ways; the column follows the map.
        l.map_top = 0.025 * dh + (0.95 * dh - l.map_height) / 2;
        l.map_left = 0.025 * dh + (view_detail::map_room() * 0.95 * dh - l.map_width) / 2;
        l.register_height = l.map_height;
        l.register_top = l.map_top;
        l.register_left = l.map_left + l.map_width + 0.025 * dh;
        l.title_left = l.register_left;
        l.title_width = 0.99 * dw - l.title_left;
        l.register_width = l.title_width;
        l.legend_width = l.title_width;
        l.legtext_width = 0.99 * l.title_width - l.title_left;

        trace_at(200);
        ViewTransform& t = mapview.view_transform;
        t.view_x_scale = static_cast<float>((e.xmax - e.xmin) / (sw * 0.975));
        t.view_y_scale = static_cast<float>((e.ymax - e.ymin) / (sh * 0.975));
        t.view_x_offset = static_cast<float>((e.xmax - e.xmin) * 0.025 / 2 - e.xmin);
        t.view_y_offset = static_cast<float>(e.ymax + (e.ymax - e.ymin) * 0.025 / 2);
        mapview.measure_previous_x = e.xmin - 1;
        mapview.measure_previous_y = e.ymin - 1;
        mapview.screen_unit = static_cast<std::int16_t>(view_detail::view_round_even(dh / 1000)) + 1;
        mapview.legend_unit_map = legend_unit_round(t.view_x_scale * static_cast<float>(mapview.screen_unit));

        trace_at(300);
        mapview.picture.image = huge_image(sw, sh, QImage::Format_RGB32);
        view_reset();
        mapview.picture.visible = true;
        workspace.view_is_set = -1;
        call_if_filled(scalebar_set_hook);
        shell.abort_flag = 0;
        applied = true;
        call_if_filled(map_picture_changed_hook);
    });
    return applied ? ViewOutcome::applied : ViewOutcome::failed;
}

std::int32_t world2screen_x(const float& x)
{
    const ViewTransform& t = mapview.view_transform;
    if (t.view_x_scale == 0) {
        shell.abort_flag = -1;
        return no_position;
    }
    return view_detail::to_position((x + t.view_x_offset) / t.view_x_scale);
}

std::int32_t world2screen_y(const float& y)
{
    const ViewTransform& t = mapview.view_transform;
    if (t.view_y_scale == 0) {
        shell.abort_flag = -1;
        return no_position;
    }
    return view_detail::to_position((t.view_y_offset - y) / t.view_y_scale);
}

std::string screen2world_xtext(const float& px)
{
    const ViewTransform& t = mapview.view_transform;
    return general_text(static_cast<float>(t.view_x_scale * px - t.view_x_offset), 7, '.');
}

std::string screen2world_ytext(const float& py)
{
    const ViewTransform& t = mapview.view_transform;
    return general_text(static_cast<float>(t.view_y_offset - t.view_y_scale * py), 7, '.');
}

int map_picture_width()
{
    return mapview.picture.image.width();
}

int map_picture_height()
{
    return mapview.picture.image.height();
}

namespace view_detail {
namespace {
const bool view_set_filled = register_view_set([] { view_apply(); });
} // namespace
} // namespace view_detail

bool outside_view_tell(const std::string& name, int slot)
{
    if (!workspace.view_is_set || slot < 0 || static_cast<std::size_t>(slot) >= mapfiles.view_file_slots.size())
        return false;
    const active_file_slot& s = mapfiles.view_file_slots[static_cast<std::size_t>(slot)];
    const WorkExtent& v = workspace.view_extent;
    // A slot of another file, or with no extent, tells nothing.
    if (to_upper(path_filename(trim_blanks(s.file_name))) != to_upper(path_filename(trim_blanks(name))) ||
        (s.xmin == 0 && s.xmax == 0 && s.ymin == 0 && s.ymax == 0))
        return false;
    if (s.xmax >= v.xmin && s.xmin <= v.xmax && s.ymax >= v.ymin && s.ymin <= v.ymax)
        return false;
    message_wait(path_filename(trim_blanks(name)) + " lies outside the view: nothing of it could be drawn." + crlf +
                     "To see it, choose Zoom Out or Undo Zoom in the Maps menu, or set the view on it: File > Edit "
                     "Project, tick it under View Settings and press Set.",
                 kind::at);
    return true;
}

} // namespace qv
