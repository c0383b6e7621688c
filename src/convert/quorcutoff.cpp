// The cut-off dialog's logic.
#include "convert/quorcutoff.h"

#include "shell/frame.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "tables/quorsave.h"
#include "tables/state.h"
#include "mapfiles/state.h"

namespace qv {

namespace quorcutoff_detail {
namespace {

constexpr std::int64_t dbase_size_limit = 3314018;
constexpr std::int64_t dbase_size_warning = 120000;

std::string entry_of(float value)
{
    return value >= 0 ? single2text(value) : "[Inactive]";
}

// The value an unchanged entry reads as: a bound the box shows with seven
// digits must not narrow the range by the digits it lost.
float shown_value(float value)
{
    return text2single(single2text(value));
}

// The gravity models' caller: both sides inactive to start with.
const bool gravity_cutoff = register_cutoff_dialog([] {
    quorcutoff_show(tables.cutoff_min, tables.cutoff_max,
                    static_cast<std::int64_t>(mapfiles.origin_count) * mapfiles.destination_count);
});

} // namespace
} // namespace quorcutoff_detail

QuorCutOffForm::QuorCutOffForm(float& cutoff_min, float& cutoff_max, std::int64_t pairs)
    : cutoff_min_(cutoff_min), cutoff_max_(cutoff_max), pairs_(pairs)
{
}

void QuorCutOffForm::Form_Load()
{
    TraceFrame frame("QuorCutOff:Form_Load");
    pointer_busy(false);
    Label1 = "Optionally you may enter low-end and/or high-end cut-off values to reduce the size of the output file "
             "by skipping storage of all records outside the range of cut-off values.";
    // The text export has no size limit.
    if (shell.current_command != caption2command(std::string_view("Quorvan Distance Table -> &text file"))) {
        if (pairs_ > quorcutoff_detail::dbase_size_limit)
            Label1 = "The resulting dbase table exceeds the maximum size. You must enter low-end and/or high-end "
                     "cut-off values to reduce that size by skipping storage of all records outside the range of "
                     "cut-off values.";
        else if (pairs_ > quorcutoff_detail::dbase_size_warning)
            Label1 = "The resulting dbase table is likely to exceed a size of 10 Mb. Optionally you may enter "
                     "low-end and/or high-end cut-off values to reduce that size by skipping storage of all records "
                     "outside the range of cut-off values.";
    }
    Command2_Click();
}

void QuorCutOffForm::Command1_Click()
{
    TraceFrame frame("QuorCutOff:Command1_Click");
    frame_refresh();
    // An entry counts when it narrows the caller's range; on a side the
    // caller left inactive any positive entry does.
    const float v = text2single(CutOff[0]);
    tables.range_min = v;
    const bool low = v != 0 && (cutoff_min_ < 0 ? v > 0 : v > quorcutoff_detail::shown_value(cutoff_min_));
    cutoff_min_ = low ? v : -1.0f;
    const float w = text2single(CutOff[1]);
    tables.range_max = w;
    const bool high = w != 0 && (cutoff_max_ < 0 ? w > 0 : w < quorcutoff_detail::shown_value(cutoff_max_));
    cutoff_max_ = high ? w : -1.0f;

    reported.clear();
    if (cutoff_min_ > -1 && cutoff_max_ == -1.0f)
        reported = "Mimimum cutoff value set at " + single2text(cutoff_min_);
    else if (cutoff_min_ > -1)
        reported = "Cutoff range set at " + single2text(cutoff_min_) + " - " + single2text(cutoff_max_);
    else if (cutoff_max_ > -1)
        reported = "Maximum cutoff value set at " + single2text(cutoff_max_);
    if (!reported.empty())
        message_wait(reported, kind::ok);
    close();
    pointer_busy(true);
}

void QuorCutOffForm::Command2_Click()
{
    CutOff[0] = quorcutoff_detail::entry_of(cutoff_min_);
    CutOff[1] = quorcutoff_detail::entry_of(cutoff_max_);
}

void quorcutoff_show(float& cutoff_min, float& cutoff_max, std::int64_t pairs)
{
    QuorCutOffForm form(cutoff_min, cutoff_max, pairs);
    form.Form_Load();
    ui_driver().show_form(form);
}

} // namespace qv
