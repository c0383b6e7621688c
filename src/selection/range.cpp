// Selection by range and extreme values, and the colour classification of
// the shading and gradient drawing commands over the same test of each
// object's value against lo and hi.
#include "mapfiles/openfile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/view.h"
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

// What one range command works with: its mode, the file it selects in and
// the bounds and flags of the test.
struct RangeRun {
    RangeMode mode = RangeMode::none;
    bool selecting = false;
    SelectionFile file;
    float lo = 0, hi = 0, width = 0;
    bool simple = false, negated = false, either = false;
    std::string code; // the objects walked
};

// What the selection found among the objects it kept.
struct RangeFound {
    explicit RangeFound(const std::string& code) : tally(code) {}
    SelectedTally tally;
    float minimum = 0, maximum = 0;
    double sum = 0; // a Single total drifts from the true sum
};

// Gradient drawing colours the lines of a line map; a polygon map has none.
// A replayed run reads its parameters first.
bool range_command_ready()
{
    if (range_mode() == RangeMode::gradient_drawing) {
        Mapfile_check(2);
        if (shell.abort_flag != 0)
            return false;
    }
    if (project.batch_file_number > 0) {
        shell.abort_flag = 0;
        subset1_set();
        if (shell.abort_flag && !project.model_abort_flag)
            return false;
    }
    return true;
}

// The run's parameters, checked; a simple selection starts from nothing and
// the section is written. Nothing when the command cannot run.
std::optional<RangeRun> range_run(RangeMode mode, std::optional<LogSection>& section)
{
    RangeRun r;
    r.mode = mode;
    r.selecting = mode == RangeMode::selection;
    r.file = selection_file();
    if (r.selecting && trim_blanks(*r.file.path).empty()) {
        shell.abort_flag = -1;
        project.batch_error_code = r.file.missing_code;
        return std::nullopt;
    }
    r.lo = mapview.cutoff_min;
    r.hi = mapview.cutoff_max;
    r.width = mapview.range_interval_width;
    if (mode == RangeMode::interval_shading && !(r.width > 0)) {
        message_wait("Interval width must be larger than zero", kind::retry);
        shell.abort_flag = -1;
        project.batch_error_code = halt::reported;
        return std::nullopt;
    }
    r.simple = mapview.subset_type_flags[0] != 0;
    r.negated = mapview.subset_type_flags[1] != 0;
    r.either = mapview.subset_or_expand != 0;
    if (r.selecting && r.simple && mapfiles.selection_menu_checked[static_cast<std::size_t>(r.file.menu)])
        undo_subset_effe();
    subset_randomrange_dump(section);
    r.code = r.selecting ? r.file.code : mode == RangeMode::gradient_drawing ? "L" : "P";
    return r;
}

// Each object's value against the range: a selection sets its flag and
// tallies the objects kept; shading and gradient drawing give each object
// in range its colour (and width). The same walk keeps the flags as they
// were and counts the objects that were outside the selection.
void apply_range(const RangeRun& r, RangeFound& found, std::vector<std::uint8_t>& before, std::int32_t& outside)
{
    if (r.selecting) {
        if (!walk_detail::walk_begin())
            return;
        // The objects in the order of a walk, by position: the flags before
        // and after, and each value, in one loop over arrays.
        const RcTable::KindSlots& kind = rc_table.iorder_slots(r.code);
        const std::size_t count = kind.slots.size();
        before.resize(count);
        std::string& flags = selection.subset_flag_list;
        flags.resize(count);
        // A number the field holds is read inline; other values as object_value reads them.
        const dbase::Value* values = object_values.data();
        const std::size_t value_count = object_values.size();
        std::optional<PercentSteps> progress;
        if (count > 0)
            progress.emplace(kind.rows);
        RcRow row; // only the objects kept are made into rows, for the tally
        for (std::size_t at = 0; at < count; ++at) {
            const std::int32_t slot = kind.slots[at];
            const auto k = static_cast<std::int32_t>(at + 1);
            const bool was = rc_table.selected_at(slot);
            before[at] = was;
            outside += !was;
            float v = 0;
            bool valued;
            if (const double* number = at + 1 < value_count ? std::get_if<double>(&values[at + 1]) : nullptr) {
                v = static_cast<float>(*number);
                valued = true;
            } else {
                valued = object_value(k, v);
            }
            const bool in_range = valued & (r.lo <= v) & (v <= r.hi);
            const bool match = r.negated ? valued & !in_range : in_range;
            const bool selected = r.simple ? match : r.either ? was | match : was & match;
            flags[at] = selected ? '1' : '0';
            if (selected != was)
                rc_table.set_selected_at(slot, selected);
            if (selected) {
                rc_table.row_into_at(slot, row);
                found.tally.add(row);
                if (found.tally.count == 1) {
                    found.minimum = found.maximum = v;
                    found.sum = held_value(v);
                } else {
                    found.minimum = std::min(found.minimum, v);
                    found.maximum = std::max(found.maximum, v);
                    found.sum += held_value(v);
                }
            }
            progress->at(k);
        }
        return;
    }
    const int ramp = r.mode == RangeMode::gradient_shading ? 0 : r.mode == RangeMode::interval_shading ? 1 : 2;
    walk_objects(r.code, [&](std::int32_t k, RcRow& row) {
        before.push_back(row.selectcode);
        if (!row.selectcode)
            ++outside;
        float v = 0;
        const bool valued = object_value(k, v);
        const bool in_range = valued && r.lo <= v && v <= r.hi;
        if (!row.selectcode)
            return;
        if (!in_range) {
            row.color = -1;
            row.total = r.mode == RangeMode::gradient_drawing ? 0 : 1;
            return;
        }
        const double t = ramp_position(ramp, v, r.lo, r.hi, r.width);
        row.color = ramp_color(t);
        if (r.mode != RangeMode::gradient_drawing)
            row.total = 1;
        else if (!mapview.gradient_proportional)
            row.total = r.width;
        else
            row.total = nearest(mapview.gradient_base_width + (r.width - mapview.gradient_base_width) * t);
    });
}

// Shading and gradient drawing: the map drawn in the colours given and its
// legend.
void draw_range_classes(const RangeRun& r)
{
    draw_set();
    mapview.picture.pen.tag = "16777215";
    const std::string field = to_upper(trim_blanks(tables.model_origin_field));
    std::string text = "  " + field + ": " + shown_text(r.lo) + " - " + shown_text(r.hi);
    if (r.mode == RangeMode::interval_shading)
        text = "  " + field + " Range: " + shown_text(r.lo) + " - " + shown_text(r.hi) + " step " + shown_text(r.width);
    if (r.mode == RangeMode::gradient_drawing)
        mapfile_draw(mapfiles.map_file_path);
    else
        mapfile_shade();
    outside_view_tell(mapfiles.map_file_path, slot::map_file);
    std::string name = path_filename(trim_blanks(mapfiles.map_file_path));
    if (!name.empty())
        name.back() = 'x';
    legend_update(" " + name + crlf + text);
}

// Nothing met the test: the selection before the run comes back.
void restore_previous_selection(const std::string& code, const std::vector<std::uint8_t>& before)
{
    std::size_t i = 0;
    walk_objects(code, [&](std::int32_t, RcRow& row) {
        if (i < before.size())
            row.selectcode = before[i++] != 0;
    });
    message_wait(std::string("No objects meet selection criteria") + crlf + "Previous selection (if any) retained",
                 kind::ok);
}

// The label of the selection as its menu shows it.
std::string selection_label(const RangeRun& r, const RangeFound& found, std::int32_t outside)
{
    const std::string method = trim_blanks(tables.select_method);
    const std::string f = to_lower(trim_blanks(mapview.attribute_field));
    const std::string range_label = "  " + shown_text(found.minimum) + " <= " + f + " <= " + shown_text(found.maximum);
    if (r.file.code == "P" || r.file.code == "L")
        return outside >= 1 ? "  Multiple Select" : range_label;
    std::string label;
    if (method == "MINIMUM")
        label = "  " + f + " = " +
                (r.file.code == "R" ? thousands(mapview.cutoff_min) : single2text(mapview.cutoff_min)) + "(minimum)";
    else if (method == "MAXIMUM")
        label = "  " + f + " = " + single2text(mapview.cutoff_max) + "(maximum)";
    else if (method == "LOWPOS")
        label = "  " + f + " = " + single2text(mapview.cutoff_min) + "(lowest positive)";
    else
        label = range_label;
    if (outside > 0)
        label = "  (" + trim_blanks(*r.file.label) + (r.either ? " OR " : " AND ") + trim_blanks(label) + ")";
    return label;
}

// The selection stored in its slot, its label and range, and the message
// that tells what was found.
void report_selection(const RangeRun& r, const RangeFound& found, std::int32_t outside)
{
    const SelectedTally& tally = found.tally;
    const std::string labels = label_text_cut(selection.subset_label_list);
    tables.selected_item_count = tally.count;
    const std::string method = trim_blanks(tables.select_method);
    *r.file.label = selection_label(r, found, outside);
    mapfiles.selection_menu_checked[static_cast<std::size_t>(r.file.menu)] = true;
    const std::string count_text = std::to_string(tally.count) + " " + r.file.noun + " selected";
    tables.range_min = tally.count ? found.minimum : 0;
    tables.range_max = tally.count ? found.maximum : 0;
    selection.selection_total = tally.count ? found.sum : 0;

    std::string info;
    if (method == "MINIMUM")
        info = "Minimum found: " + single2text(tables.range_min);
    else if (method == "MAXIMUM")
        info = "Maximum found: " + single2text(tables.range_max);
    else if (method == "LOWPOS")
        info = "Value found: " + single2text(tables.range_min);
    else
        info = "Search range: " + single2text(r.lo) + " - " + single2text(r.hi) + crlf +
               "Actual range: " + single2text(tables.range_min) + " - " + single2text(tables.range_max);

    slot_write(r.file, tally);
    mapfiles.work_extent = {tally.xmin, tally.ymin, tally.xmax, tally.ymax};
    environment_change();
    mapfiles.selection_menu_checked[static_cast<std::size_t>(r.file.menu)] =
        mapfiles.active_file_slots[static_cast<std::size_t>(r.file.slot)].subset_flag != 0;
    message_wait(tally.count == 0 ? std::string("No objects selected")
                                  : info + crlf + count_text + crlf + "Label: " + labels,
                 kind::ok);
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
        LongOperation wait;
        if (!range_detail::range_command_ready())
            return;
        const range_detail::RangeMode mode = range_detail::range_mode();
        if (mode == range_detail::RangeMode::none)
            return;
        const std::optional<range_detail::RangeRun> run = range_detail::range_run(mode, section);
        if (!run)
            return;
        wait.open("Applying selection");
        std::int32_t outside = 0;
        std::vector<std::uint8_t> before;
        selection.subset_flag_list.clear();
        range_detail::RangeFound found(run->code);
        range_detail::apply_range(*run, found, before, outside);
        wait.close();
        if (!run->selecting) {
            range_detail::draw_range_classes(*run);
            return;
        }
        const std::int16_t mode_of_operation = shell.io_mode;
        if (found.tally.count == 0 &&
            (mode_of_operation == 1 || mode_of_operation == 2 || mode_of_operation == 4 || mode_of_operation == 6)) {
            range_detail::restore_previous_selection(run->code, before);
            return;
        }
        range_detail::report_selection(*run, found, outside);
    });
}

namespace range_detail {
namespace {
// A replayed DRAW SECTION of the shading and gradient commands comes here.
const bool range_drawn = range_draw_hook.fill([] { subset_range_effe(); });
} // namespace
} // namespace range_detail

} // namespace qv
