// Selection by range and extreme values, and the colour classification of
// the shading and gradient drawing commands over the same test of each
// object's value against lo and hi.
#include "mapfiles/openfile.h"
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "project/state.h"
#include "selection/range.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "selection/walk.h"
#include "shell/iomode.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/state.h"

#include <cmath>
#include <optional>
#include <vector>

namespace qv {

namespace range_detail {
namespace {

enum class RangeMode { none, selection, gradient_shading, interval_shading, gradient_drawing };

RangeMode range_mode()
{
    if (command_is_caption(sele_caption::origin) || command_is_caption(sele_caption::destination) ||
        command_is_caption(sele_caption::map))
        return RangeMode::selection;
    if (command_is_caption(sele_caption::gradient_shading))
        return RangeMode::gradient_shading;
    if (command_is_caption(sele_caption::interval_shading))
        return RangeMode::interval_shading;
    if (command_is_caption(sele_caption::gradient_drawing))
        return RangeMode::gradient_drawing;
    return RangeMode::none;
}

// The value of object k; false when the field has none for it.
bool object_value(std::int32_t k, float& v)
{
    if (k < 1 || static_cast<std::size_t>(k) >= object_values.size())
        return false;
    const dbase::Value& value = object_values[static_cast<std::size_t>(k)];
    if (const double* number = std::get_if<double>(&value)) {
        v = static_cast<float>(*number);
        return true;
    }
    if (const std::string* text = std::get_if<std::string>(&value)) {
        v = text2single(trim_blanks(*text));
        return true;
    }
    if (const bool* flag = std::get_if<bool>(&value)) {
        v = *flag ? -1.0f : 0.0f;
        return true;
    }
    return false;
}

std::int32_t nearest(double x)
{
    return static_cast<std::int32_t>(std::nearbyint(x));
}

std::string thousands(float value)
{
    const long long whole = std::llround(static_cast<double>(value));
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return (whole < 0 ? "-" : "") + digits;
}

} // namespace
} // namespace range_detail

double ramp_position(int mode, float v, float lo, float hi, float width)
{
    if (mode == 0) // gradient shading
        return hi <= lo ? 0.0 : (v - lo) / static_cast<double>(hi - lo);
    if (mode == 2) // gradient drawing
        return hi == lo ? 0.5 : (v - lo) / static_cast<double>(hi - lo);
    const double f = hi <= lo ? 1.0 : width / static_cast<double>(hi - lo);
    const double n = f <= 1 ? std::floor(1 / f) : 1.0;
    const double step = f * (1 / (n * f));
    if (static_cast<float>(v - lo) < width)
        return 0;
    if (f == 0.5)
        return 1;
    const double t = std::floor((v - lo) / static_cast<double>(width)) * step;
    return t > 0.998 ? 1.0 : t;
}

std::int32_t ramp_color(double t)
{
    const auto& g = mapview.gradient_rgb;
    std::int32_t channel[3];
    for (int i = 0; i < 3; ++i)
        channel[i] = range_detail::nearest((g[static_cast<std::size_t>(i)] +
                                            (g[static_cast<std::size_t>(i + 3)] - g[static_cast<std::size_t>(i)]) * t) *
                                           2.55);
    return channel[0] + 256 * channel[1] + 65536 * channel[2];
}

void subset_range_effe()
{
    std::optional<LogSection> section;
    guarded("subset_range_effe", [&] {
        // Gradient drawing colours the lines of a line map; a polygon map
        // has none.
        if (range_detail::range_mode() == range_detail::RangeMode::gradient_drawing) {
            Mapfile_check(2);
            if (shell.abort_flag != 0)
                return;
        }
        if (project.batch_file_number > 0) {
            shell.abort_flag = 0;
            subset1_set();
            if (shell.abort_flag && !project.model_abort_flag)
                return;
        }
        const range_detail::RangeMode mode = range_detail::range_mode();
        if (mode == range_detail::RangeMode::none)
            return;
        const bool selecting = mode == range_detail::RangeMode::selection;
        const SelectionFile file = selection_file();
        if (selecting && trim_blanks(*file.path).empty()) {
            shell.abort_flag = -1;
            project.batch_error_code = file.missing_code;
            return;
        }
        const float lo = mapview.cutoff_min, hi = mapview.cutoff_max;
        const float width = mapview.range_interval_width;
        if (mode == range_detail::RangeMode::interval_shading && !(width > 0)) {
            message_wait("Interval width must be larger than zero", kind::retry);
            shell.abort_flag = -1;
            project.batch_error_code = halt::reported;
            return;
        }
        const bool simple = mapview.subset_type_flags[0] != 0;
        const bool negated = mapview.subset_type_flags[1] != 0;
        const bool either = mapview.subset_or_expand != 0;
        if (selecting && simple && mapfiles.selection_menu_checked[static_cast<std::size_t>(file.menu)])
            undo_subset_effe();
        subset_randomrange_dump(section);

        const std::string code = selecting ? file.code : mode == range_detail::RangeMode::gradient_drawing ? "L" : "P";
        message_init("Applying selection");
        std::int32_t outside = 0;
        std::vector<bool> before;
        walk_objects(code, [&](std::int32_t, RcRow& row) {
            before.push_back(row.selectcode);
            if (!row.selectcode)
                ++outside;
        });
        selection.subset_flag_list.clear();
        SelectedTally tally(code);
        float minimum = 0, maximum = 0, sum = 0;
        const int ramp = mode == range_detail::RangeMode::gradient_shading   ? 0
                         : mode == range_detail::RangeMode::interval_shading ? 1
                                                                             : 2;
        walk_objects(code, [&](std::int32_t k, RcRow& row) {
            float v = 0;
            const bool valued = range_detail::object_value(k, v);
            const bool in_range = valued && lo <= v && v <= hi;
            if (selecting) {
                const bool match = negated ? valued && !in_range : in_range;
                const bool flag = simple ? match : either ? row.selectcode || match : row.selectcode && match;
                row.selectcode = flag;
                selection.subset_flag_list += flag ? "1" : "0";
                if (!flag)
                    return;
                tally.add(row);
                if (tally.count == 1) {
                    minimum = maximum = sum = v;
                } else {
                    minimum = std::min(minimum, v);
                    maximum = std::max(maximum, v);
                    sum += v;
                }
                return;
            }
            if (!row.selectcode)
                return;
            if (!in_range) {
                row.color = -1;
                row.total = mode == range_detail::RangeMode::gradient_drawing ? 0 : 1;
                return;
            }
            const double t = ramp_position(ramp, v, lo, hi, width);
            row.color = ramp_color(t);
            if (mode != range_detail::RangeMode::gradient_drawing)
                row.total = 1;
            else if (!mapview.gradient_proportional)
                row.total = width;
            else
                row.total =
                    range_detail::nearest(mapview.gradient_base_width + (width - mapview.gradient_base_width) * t);
        });
        message_remove();

        if (!selecting) {
            draw_set();
            mapview.picture.pen.tag = "16777215";
            const std::string field = to_upper(trim_blanks(tables.model_origin_field));
            std::string text = "  " + field + ": " + single2text(lo) + " - " + single2text(hi);
            if (mode == range_detail::RangeMode::interval_shading)
                text = "  " + field + " Range: " + single2text(lo) + " - " + single2text(hi) + " step " +
                       single2text(width);
            if (mode == range_detail::RangeMode::gradient_drawing)
                mapfile_draw(mapfiles.map_file_path);
            else
                mapfile_shade();
            std::string name = path_filename(trim_blanks(mapfiles.map_file_path));
            if (!name.empty())
                name.back() = 'x';
            legend_update(" " + name + crlf + text);
            return;
        }

        const std::int16_t mode_of_operation = shell.io_mode;
        if (tally.count == 0 &&
            (mode_of_operation == 1 || mode_of_operation == 2 || mode_of_operation == 4 || mode_of_operation == 6)) {
            std::size_t i = 0;
            walk_objects(code, [&](std::int32_t, RcRow& row) {
                if (i < before.size())
                    row.selectcode = before[i++];
            });
            message_wait(std::string("No objects meet selection criteria") + crlf +
                             "Previous selection (if any) retained",
                         kind::ok);
            return;
        }
        const std::string labels = label_text_cut(selection.subset_label_list);
        tables.selected_item_count = tally.count;

        const std::string method = trim_blanks(tables.select_method);
        const std::string f = to_lower(trim_blanks(mapview.attribute_field));
        const std::string range_label = "  " + single2text(minimum) + " <= " + f + " <= " + single2text(maximum);
        std::string label;
        if (file.code == "P" || file.code == "L") {
            label = outside >= 1 ? "  Multiple Select" : range_label;
        } else {
            if (method == "MINIMUM")
                label =
                    "  " + f + " = " +
                    (file.code == "R" ? range_detail::thousands(mapview.cutoff_min) : single2text(mapview.cutoff_min)) +
                    "(minimum)";
            else if (method == "MAXIMUM")
                label = "  " + f + " = " + single2text(mapview.cutoff_max) + "(maximum)";
            else if (method == "LOWPOS")
                label = "  " + f + " = " + single2text(mapview.cutoff_min) + "(lowest positive)";
            else
                label = range_label;
            if (outside > 0)
                label = "  (" + trim_blanks(*file.label) + (either ? " OR " : " AND ") + trim_blanks(label) + ")";
        }
        *file.label = label;
        mapfiles.selection_menu_checked[static_cast<std::size_t>(file.menu)] = true;
        const std::string count_text = std::to_string(tally.count) + " " + file.noun + " selected";
        tables.range_min = tally.count ? minimum : 0;
        tables.range_max = tally.count ? maximum : 0;
        selection.selection_total = tally.count ? sum : 0;

        std::string info;
        if (method == "MINIMUM")
            info = "Minimum found: " + single2text(tables.range_min);
        else if (method == "MAXIMUM")
            info = "Maximum found: " + single2text(tables.range_max);
        else if (method == "LOWPOS")
            info = "Value found: " + single2text(tables.range_min);
        else
            info = "Search range: " + single2text(lo) + " - " + single2text(hi) + crlf +
                   "Actual range: " + single2text(tables.range_min) + " - " + single2text(tables.range_max);

        slot_write(file, tally);
        mapfiles.work_extent = {tally.xmin, tally.ymin, tally.xmax, tally.ymax};
        environment_change();
        mapfiles.selection_menu_checked[static_cast<std::size_t>(file.menu)] =
            mapfiles.active_file_slots[static_cast<std::size_t>(file.slot)].subset_flag != 0;
        message_wait(tally.count == 0 ? std::string("No objects selected")
                                      : info + crlf + count_text + crlf + "Label: " + labels,
                     kind::ok);
    });
}

namespace range_detail {
namespace {
// A replayed DRAW SECTION of the shading and gradient commands comes here.
const bool range_drawn = range_draw_hook.fill([] { subset_range_effe(); });
} // namespace
} // namespace range_detail

} // namespace qv
