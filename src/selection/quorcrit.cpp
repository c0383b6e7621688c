// The flow criteria dialog's logic and its command. Setting a button or a
// scroll bar from code runs its handler as a click would; the Check1 flag
// keeps a text the user typed from being overwritten by the change handler
// that moving the scroll bar to it raises.
#include "selection/quorcrit.h"

#include "mapfiles/loaders.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/flowdraw.h"
#include "project/logwriter.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace qv {

namespace quorcrit_detail {
namespace {

// Lets the user choose which flows count, what the bounds are scaled to and the smallest and
// largest flow, and commits the choice for the flow selection. An option runs from Opt_Set through
// Opt_Click, which copies the buttons to the edit flags, and on to flowbounds_set, which rescales
// both scroll bars. Each bound exists as a text and as a position, and a position times the factor
// gives the text's value. Until OK, option changes live in flow_selection_options_edit; OK writes
// flow_selection_options, and Cancel copies the committed options back. subset2_set loads the
// committed state, shows the form and acts on abort_flag.
constexpr int percentages = 10;
constexpr int absolute_numbers = 9;

// The option groups: flows considered, intrazonal flows, scale to, scale in.
std::pair<int, int> group_of(int index)
{
    // Both ends are inclusive: index 6 gives 5 to 8, so Opt_Set turns 5, 7 and 8 off.
    if (index <= 2)
        return {0, 2};
    if (index <= 4)
        return {3, 4};
    if (index <= 8)
        return {5, 8};
    return {9, 10};
}

std::int32_t whole(double value)
{
    // Rounds to the nearest whole number, under the default rounding mode with halves going to the
    // even one: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// A scroll position's bound as a Single: 100 positions of 0.1 are 10, not
// 10.0000001.
float position_value(std::int32_t position, float factor)
{
    return static_cast<float>(position) * factor;
}

std::string summary()
{
    const MapfilesState& m = mapfiles;
    const auto& edit = m.flow_selection_options_edit;
    std::string text = "Flowfile: " + trim_blanks(m.flow_file_path) + crlf;
    text += (!edit[0] || edit[4]) ? "Selected flows considered only!" : "All flows considered";
    text += std::string(crlf) + crlf;
    text += "Overall total amount of flows: " + shown_text(m.flow_total) + crlf;
    text += "Flow sizes overall range from: " + shown_text(m.flow_size_min) + " to " + shown_text(m.flow_size_max) + crlf;
    if (m.intrazonal_flow_total > 0)
        text += "Total amount of intrazonal flows: " + shown_text(m.intrazonal_flow_total) + crlf +
                "Intrazonal flow sizes range from: " + shown_text(m.intrazonal_flow_min) + " to " +
                shown_text(m.intrazonal_flow_max) + crlf;
    else
        text += std::string("File(-selection) contains no intrazonal flows") + crlf;
    // Puts a space where a minus sign would stand.
    const auto lead = [](float v) { return v < 0 ? shown_text(v) : " " + shown_text(v); };
    text += "Highest flow total per origin:" + lead(m.origin_total_max) + crlf;
    text += "Highest flow total per destination:" + lead(m.destination_total_max);
    return text;
}

void flow_statistics()
{
    if (!trim_blanks(mapfiles.flow_file_path).empty())
        flow_calc_stat();
}

} // namespace
} // namespace quorcrit_detail

// Option 6 scales to the highest destination total and 7 to the highest origin total; 8 and any
// other value give the largest single flow.
float flow_scale_statistic(int option)
{
    switch (option) {
    case 5: return mapfiles.flow_total;
    case 6: return mapfiles.destination_total_max;
    case 7: return mapfiles.origin_total_max;
    default: return mapfiles.flow_size_max;
    }
}

float QuorcritForm::factor() const
{
    return text2single(zfac);
}

void QuorcritForm::Opt_Set(int index)
{
    // An option already on does nothing, which also ends the recursion: Opt_Click sets absolute
    // numbers through this method, and the nested click finds it on.
    if (Opt[static_cast<std::size_t>(index)])
        return;
    const auto [first, last] = quorcrit_detail::group_of(index);
    for (int i = first; i <= last; ++i)
        Opt[static_cast<std::size_t>(i)] = i == index;
    Opt_Click(index);
}

void QuorcritForm::Opt_Click(int index)
{
    // Bounds the user set while the bounds stay flow sizes outlive the
    // click: a choice of the flows counted must not drop a typed minimum. A
    // bound at the end of its range stays at the end of the new one.
    const bool shown = Upper.Max > 0;
    // Must be read before the loop below overwrites the edit flags, as it asks what the bounds
    // meant before this click.
    const bool were_sizes = !mapfiles.flow_selection_options_edit[quorcrit_detail::percentages];
    const std::string set_min = SelMin;
    // An empty text marks a maximum at the end of its range; it is then not restored, and the new
    // Maxval from flowbounds_set stands.
    const std::string set_max = text2single(SelMax) >= text2single(Maxval) ? std::string() : SelMax;
    for (std::size_t i = 0; i <= 10; ++i)
        mapfiles.flow_selection_options_edit[i] = Opt[i];
    if (index <= 4) {
        quorcrit_detail::flow_statistics();
        Opt_Set(quorcrit_detail::absolute_numbers);
        flowbounds_set(*this);
    } else if (index <= 9) {
        Opt_Set(quorcrit_detail::absolute_numbers);
        flowbounds_set(*this);
    } else {
        flowbounds_set(*this);
    }
    if (shown && were_sizes && Opt[quorcrit_detail::absolute_numbers]) {
        // The maximum is restored before the minimum, because SelMin_LostFocus limits the minimum
        // to the text in SelMax.
        if (!set_max.empty()) {
            SelMax = set_max;
            SelMax_LostFocus();
        }
        SelMin = set_min;
        SelMin_LostFocus();
    } else if (mapfiles.flow_selection_options[12] > 0) {
        // Check1 must be on here, or the change handlers would move the bars without writing the
        // texts.
        Check1 = true;
        committed_bounds_apply();
    }
}

void QuorcritForm::committed_bounds_apply()
{
    const auto& o = mapfiles.flow_selection_options;
    const float f = factor();
    if (!(f > 0))
        return;
    // The comparison is made before rounding, so a quotient beyond the bar never reaches the
    // conversion to a 32-bit integer. With a factor of .1 a committed 25 becomes position 250.
    Upper_Set(o[12] / f > static_cast<float>(Upper.Max) ? Upper.Max : quorcrit_detail::whole(o[12] / f));
    Lower_Set(o[11] / f > static_cast<float>(Lower.Max) ? Lower.Max : quorcrit_detail::whole(o[11] / f));
}

void QuorcritForm::Lower_Set(std::int32_t value)
{
    // std::clamp needs a low end not above the high end; the inner max keeps that true for a bar
    // whose Max lies below its Min.
    value = std::clamp(value, Lower.Min, std::max(Lower.Min, Lower.Max));
    if (value == Lower.Value)
        return;
    Lower.Value = value;
    Lower_Change();
}

void QuorcritForm::Upper_Set(std::int32_t value)
{
    value = std::clamp(value, Upper.Min, std::max(Upper.Min, Upper.Max));
    if (value == Upper.Value)
        return;
    Upper.Value = value;
    Upper_Change();
}

void QuorcritForm::Lower_Change()
{
    const float f = factor();
    // The lower bar may not pass the upper: moved to 80 with the upper at 50, it beeps and goes
    // back to 50. Value is assigned directly so the handler is not entered again, and the text is
    // rewritten even with Check1 off, as a typed text would no longer fit the position.
    if (Upper.Value < Lower.Value) {
        ++beeps;
        ui_driver().beep();
        Lower.Value = Upper.Value;
        SelMin = bound_text(quorcrit_detail::position_value(Lower.Value, f));
    } else if (Check1) {
        SelMin = bound_text(quorcrit_detail::position_value(Lower.Value, f));
    }
    // The last step stands for the end of the range, as for the upper bound.
    if (!Maxval.empty() && text2single(SelMin) > text2single(Maxval))
        SelMin = Maxval;
}

void QuorcritForm::Upper_Change()
{
    // While flowbounds_set rescales, Lower may still hold a position from a longer range. With
    // Lower at 800 and a new Max of 500, the test below would push Upper to 800, past its own end;
    // flowbounds_set writes the texts itself afterwards.
    if (Lower.Value >= Upper.Max || Upper.Max == 0)
        return;
    const float f = factor();
    if (Upper.Value < Lower.Value) {
        ++beeps;
        ui_driver().beep();
        Upper.Value = Lower.Value;
        SelMax = bound_text(quorcrit_detail::position_value(Upper.Value, f));
    } else if (Check1) {
        SelMax = bound_text(quorcrit_detail::position_value(Upper.Value, f));
    }
    if (text2single(SelMax) > text2single(Maxval))
        SelMax = Maxval;
}

void QuorcritForm::SelMax_LostFocus()
{
    std::string text = SelMax;
    text = numtext_clean(text);
    float v = text2single(text);
    const float lo = text2single(SelMin), mx = text2single(Maxval);
    const float f = factor();
    // A value from the minimum up to just below Maxval is kept, a lower one is raised to the
    // minimum, and one at or above Maxval becomes the end of the range, with v chosen so that the
    // division below leads back to Upper.Max.
    if (lo <= v && v < mx) {
        SelMax = bound_text(v);
    } else if (v < lo) {
        v = lo;
        SelMax = bound_text(v);
    } else {
        SelMax = Maxval;
        v = static_cast<float>(Upper.Max * static_cast<double>(f));
    }
    // The bar is coarser than the text. With a factor of .1 a typed 12.34 moves the bar to 123,
    // and with Check1 on the handler would replace the text by 12.3.
    Check1 = false;
    if (f > 0)
        Upper_Set(quorcrit_detail::whole(v / f));
    Check1 = true;
}

void QuorcritForm::SelMin_LostFocus()
{
    std::string text = SelMin;
    text = numtext_clean(text);
    const float v = text2single(text);
    const float mn = text2single(Minval), hi = text2single(SelMax);
    // A minimum below Minval becomes Minval and one above the maximum takes the maximum's text, so
    // the two bounds never cross.
    if (mn <= v && v <= hi)
        SelMin = bound_text(v);
    else if (v < mn)
        SelMin = Minval;
    else
        SelMin = SelMax;
    Check1 = false;
    if (const float f = factor(); f > 0)
        Lower_Set(quorcrit_detail::whole(text2single(SelMin) / f));
    Check1 = true;
}

void QuorcritForm::OK_Click()
{
    auto& o = mapfiles.flow_selection_options;
    int scale = 8;
    // Slots 0 to 10 hold the options as -1 or 0, slots 11 and 12 the bounds and slot 13 the
    // statistic scaled to. The bounds come from the texts, not the bars, so digits finer than one
    // step survive.
    for (std::size_t i = 0; i <= 10; ++i) {
        o[i] = Opt[i] ? -1.0f : 0.0f;
        if (Opt[i] && i >= 5 && i <= 8)
            scale = static_cast<int>(i);
    }
    o[11] = text2single(SelMin);
    o[12] = text2single(SelMax);
    o[13] = flow_scale_statistic(scale);
    shell.abort_flag = 0;
    close();
}

void QuorcritForm::Cancel_Click()
{
    // The edit flags were changed with each click, so they are set back here; subset2_set then
    // recalculates the statistics from them.
    for (std::size_t i = 0; i <= 10; ++i)
        mapfiles.flow_selection_options_edit[i] = mapfiles.flow_selection_options[i] != 0;
    shell.abort_flag = -1;
    close();
}

// Resets both bounds to the full range, so callers that want to keep bounds must put them back
// afterwards. The edit flags must be up to date before the call, since Opt is reloaded from them
// at the end.
void flowbounds_set(QuorcritForm& form)
{
    form.Lower.Min = 0;
    form.Lower.SmallChange = form.Upper.SmallChange = 1;
    if (form.Opt[quorcrit_detail::percentages]) {
        // 1001 steps of .1 end at 100.1, matching Maxval.
        form.Upper.Max = 1001;
        form.zfac = ".1";
        form.Maxval = "100.1";
    } else {
        int scale = 8;
        for (int i = 5; i <= 8; ++i)
            if (form.Opt[static_cast<std::size_t>(i)])
                scale = i;
        const FlowBounds b = flowbounds_check(flow_scale_statistic(scale));
        form.R = static_cast<float>(b.value);
        form.Upper.Max = b.upper_max;
        form.Maxval = b.maxval_caption;
        form.zfac = b.factor_caption;
    }
    form.Upper_Set(form.Upper.Max);
    // A page step is the square root of the range, so 1001 gives 32; it is at least 1 even when
    // the range is 0.
    form.Lower.LargeChange = form.Upper.LargeChange =
        std::max(1, quorcrit_detail::whole(std::sqrt(static_cast<double>(form.Upper.Max))));
    form.Upper.Min = form.Lower.Min;
    form.Lower.Max = form.Upper.Max;
    form.Minval = std::to_string(form.Lower.Min);
    form.Lower_Set(form.Lower.Min);
    // Written after both bars have moved, because the change handlers may have left older texts
    // standing, as when Check1 is off.
    form.SelMax = trim_blanks(form.Maxval);
    form.SelMin = trim_blanks(form.Minval);
    form.Label5 = quorcrit_detail::summary();
    for (std::size_t i = 0; i <= 10; ++i)
        form.Opt[i] = mapfiles.flow_selection_options_edit[i];
    statusbar_change(10);
}

void subset2_set()
{
    // Declared outside the guarded body, so whatever subset_flow_dump puts in it lasts until
    // guarded has returned.
    std::optional<LogSection> section;
    guarded("subset2_set", [&] {
        QuorcritForm form;
        const auto& committed = mapfiles.flow_selection_options;
        shell.abort_flag = 0;
        quorcrit_detail::flow_statistics();
        // The upward order matters: setting an option up to 8 switches to absolute numbers, so a
        // committed percentages choice, index 10, has to come last to hold. The edit flag is
        // written after Opt_Set because Opt_Click overwrites the edit flags from Opt.
        for (int i = 0; i <= 10; ++i) {
            if (committed[static_cast<std::size_t>(i)] != 0)
                form.Opt_Set(i);
            mapfiles.flow_selection_options_edit[static_cast<std::size_t>(i)] =
                committed[static_cast<std::size_t>(i)] != 0;
        }
        // An abort raised during the preparation ends the command before the dialog is shown, and
        // the flag is cleared for whatever runs next.
        if (shell.abort_flag) {
            shell.abort_flag = 0;
            return;
        }
        // Starts from the full range; committed bounds are laid over it only when a maximum above
        // 0 was stored.
        flowbounds_set(form);
        if (committed[12] > 0)
            form.committed_bounds_apply();
        ui_driver().show_form(form);
        if (shell.abort_flag) {
            // The statistics follow the committed options again.
            quorcrit_detail::flow_statistics();
            statusbar_change(prompt::idle);
            return;
        }
        // Reached only after OK, so a cancelled dialog leaves the menu mark as it was.
        subset_flow_dump(section);
        mapfiles.selection_menu_checked[selection_menu::flow] = true;
        environment_change();
        message_wait("Flow selection criteria activated", kind::ok);
        statusbar_change(prompt::idle);
    });
}

namespace quorcrit_detail {
namespace {
// The menu command is connected while this constant is initialised. The flow file check comes
// first, and a nonzero abort_flag after it keeps the dialog from opening.
const bool item = connect_menu_command("MainSeleFlow", [](int) {
    Flowfile_check();
    if (shell.abort_flag)
        return;
    subset2_set();
});
} // namespace
} // namespace quorcrit_detail

} // namespace qv
