/*
 * Holds the logic of the gravity and Garin-Lowry dialogs apart from their widgets: handlers read
 * and change text, value and enabled state in a map of named controls. gravity_init and
 * lowry_init, hooked to the model commands by a static initialiser, set the defaults, fill the
 * field combos and show the form. Choosing a field loads its values into the model's balancing
 * records, and choosing a decay function settles which boxes apply and the start values. OK_Click
 * checks the boxes and copies them into the shared model, lowry and tables state; an accepted OK
 * leaves shell.abort_flag at 0, Cancel leaves it at -1.
 */
#include "models/quormodelling.h"

#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/gravmod.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "models/models.h"
#include "project/questions.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/fieldstats.h"
#include "tables/state.h"

#include <cmath>
#include <cstdlib>

namespace qv {

namespace quormodelling_detail {
namespace {

constexpr int prompt_set_options = 17;

std::string f10(double value)
{
    return significant2text(value, -10);
}

// The number text of the boxes: seven significant digits, "." as decimal
// point, a blank in the sign position.
std::string plain(float value)
{
    return print_form(value);
}

bool is_number(const std::string& text)
{
    return text_number(text).has_value();
}

float value_of(const std::string& text)
{
    return text2single(text);
}

std::string cleaned(std::string text)
{
    return numtext_clean(text);
}

float table_minimum()
{
    return distance.disttable_minimum;
}
float table_diameter()
{
    return distance.disttable_diameter;
}

bool explore()
{
    // The flag must be right before Form_Load picks a decay option, since Option1_Click already
    // branches on it.
    return model.model_flags[1] == 255;
}
bool potential_type()
{
    return model.model_type == model_type_code::origin_potential ||
           model.model_type == model_type_code::destination_potential;
}
bool gravity_type()
{
    // Reads whatever type the model holds at the moment. Form_Load runs Option1_Click before
    // gravity_prepare sets the type, which is why gravity_prepare settles the enabled states again
    // afterwards.
    return model.model_type == model_type_code::unconstrained ||
           model.model_type == model_type_code::origin_constrained ||
           model.model_type == model_type_code::destination_constrained ||
           model.model_type == model_type_code::doubly_constrained;
}

// A combo's chosen field, "" when none of its entries is chosen.
std::string chosen(const FormControl& combo)
{
    // Both sides are trimmed, so "POP  " matches "POP". The last test keeps an empty combo from
    // matching a blank item.
    for (const std::string& item : combo.items)
        if (trim_blanks(item) == trim_blanks(combo.text) && !trim_blanks(combo.text).empty())
            return trim_blanks(item);
    return {};
}

// The numeric fields of a table into a combo box.
void fill_numeric_fields(const std::string& path, FormControl& combo)
{
    ListControl list;
    std::int32_t records = 0, fields = 0;
    LoadVarCombo(path_expand(path), list, 1, records, fields);
    combo.items = list.items;
    // Drops an earlier choice, so that chosen() returns "" until a field of the new list is
    // picked.
    combo.text.clear();
}

// Loads a field into one side's balancing records; the field's smallest
// value, largest value and sum as the information label shows them, or
// nothing when the field was refused (the refusal has been shown).
std::string load_side(const std::string& path, const std::string& field, bool origins, double& total,
                      std::string* smallest = nullptr)
{
    std::vector<LocationRecord> records;
    float sum = 0;
    // dbase_storefield reports a refusal through this flag, so a value left from before must not
    // be mistaken for one.
    shell.abort_flag = 0;
    dbase_storefield(path_expand(path), field, records, sum);
    if (shell.abort_flag != 0)
        return {};
    auto& side = origins ? model.origin_balancing : model.destination_balancing;
    // Element 0 of the records is not a location: 4 records give 3 entries, and records[1] goes to
    // side[0]. The test for empty keeps size() - 1 from wrapping to a huge number.
    side.resize(records.empty() ? 0 : records.size() - 1);
    for (std::size_t k = 1; k < records.size(); ++k) {
        // A factor of 1 leaves the value unchanged when it is multiplied in, so a newly loaded
        // side starts unbalanced.
        side[k - 1].factor = 1;
        side[k - 1].value = records[k][1];
    }
    // The sum of the values the table holds, as Field Statistics gives it: a
    // sum of the Singles drifts from it.
    const double exact = field_sum(path_expand(path), field);
    // Reached only for an accepted field; after a refusal the caller's total keeps its former
    // value.
    total = exact;
    if (smallest)
        *smallest = single2text(tables.range_min);
    return shown_text(tables.range_min) + " <= Actual Values <= " + shown_text(tables.range_max) +
           ". Sum: " + shown_text(exact);
}

// The caption is also a key: gravity_prepare compares it after caption2command, and the
// initialiser at the end hooks gravity_init to it. The frame texts say "Constraint" for a side
// whose totals the model must meet and "Attraction" otherwise.
struct Command {
    const char* caption;
    const char* origin_frame;
    const char* destination_frame;
};

// The ten commands in the order they are compared.
const Command commands[] = {
    {"&Unconstrained Gravity Model", "Origin Attraction Value", "Destination Attraction Value"},
    {"Exploration &Unconstrained Model", "Origin Attraction Value", "Destination Attraction Value"},
    {"&Origin Constrained Gravity Model", "Origin Constraint Value", "Destination Attraction Value"},
    {"Exploration &Origin Constrained Model", "Origin Constraint Value", "Destination Attraction Value"},
    {"&Origin Constrained Potential Model", "Origin Attraction Value", "Destination Attraction Value"},
    {"&Destination Constrained Gravity Model", "Origin Attraction Value", "Destination Constraint Value"},
    {"Exploration &Destination Constrained Model", "Origin Attraction Value", "Destination Constraint Value"},
    {"&Destination Constrained Potential Model", "Origin Attraction Value", "Destination Attraction Value"},
    {"Dou&bly Constrained Gravity Model", "Origin Constraint Value", "Destination Constraint Value"},
    {"Exploration Dou&bly Constrained Model", "Origin Constraint Value", "Destination Constraint Value"},
};

// Leaves the dialog open: the caller returns without close(), and focus names the control the user
// is sent back to.
void refuse(std::string& focus, const std::string& control, const std::string& text, const char* kind_text)
{
    message_wait(text, kind_text);
    focus = control;
}

} // namespace
} // namespace quormodelling_detail

void QuorModellingForm::set_value(const std::string& control, bool value)
{
    FormControl& c = controls[control];
    // Stands for a click, so handlers run on a change and not when the value is already there.
    // Code that wants a handler to run again has to change the value first.
    if (c.value == value)
        return;
    c.value = value;
    // The check box reacts to being cleared as well as ticked, so it is served before the test
    // that lets options react to being turned on.
    if (control == "Check1") {
        Check1_Click();
        return;
    }
    if (!value)
        return;
    if (control.rfind("Option1_", 0) == 0) {
        // The other options are cleared directly and not through set_value, which keeps this to
        // one handler call per choice.
        for (int k = 0; k < 4; ++k)
            if (control != "Option1_" + std::to_string(k))
                controls["Option1_" + std::to_string(k)].value = false;
        // The last character gives the index, "Option1_2" being 2; this holds for single digits.
        Option1_Click(control.back() - '0');
    } else if (control == "FixedBeta") {
        controls["CalibBeta"].value = false;
        FixedBeta_Click();
    } else if (control == "CalibBeta") {
        controls["FixedBeta"].value = false;
        CalibBeta_Click();
    }
}

void QuorModellingForm::Form_Load()
{
    TraceFrame frame("QUORMODE:Form_Load");
    FormControl& scale = controls["TBScalVal"];
    scale.text = "100";
    controls["Check1"].text = "Scale Highest Score";
    controls["Label1_13"].text = "Scale Value: ";
    controls["FixedBeta"].text = "Fixed";
    controls["CalibBeta"].text = "Calibrate to MTL";
    // Set directly, so CalibBeta_Click does not run; the boxes below are then disabled and opened
    // later by the decay option's handler.
    controls["CalibBeta"].value = true;
    for (const char* box : {"txtMTL", "txtlnMTL", "txtInitBeta", "txtCrit"}) {
        controls[box].text = "-";
        controls[box].enabled = false;
    }
    controls["Label1_11"].text = "Convergence Criterion in %:";
    controls["FrmDParam"].text = "Destination Attract./Constr. Values";
    controls["FrmOParam"].text = "Origin Attract./Constr. Values";
    controls["LBLinfo_0"].text = controls["LBLinfo_1"].text = "Inactive";
    const char* decay[] = {"Neutral ", "Power ", "Exponential ", "Tanner "};
    for (int k = 0; k < 4; ++k)
        controls["Option1_" + std::to_string(k)].text = decay[k];
    controls["Option1_3"].enabled = false;

    // The criterion is held in tenths of a percent: 10 appears as "1.0", and OK_Click multiplies
    // by 10 on the way back.
    controls["txtCrit"].text = format_pattern(model.convergence_criterion / 10, "##0.0", '.');
    controls["Label1_8"].text = "Mean Trip Length:";
    controls["Label1_9"].text = "Ln Mean Trip Length:";
    controls["Label1_10"].text = "Initial Beta Value:";
    model.disttable_minimum = quormodelling_detail::table_minimum();
    model.disttable_diameter = quormodelling_detail::table_diameter();
    models_defaults();
    tables.model_kind_text = "gravity model";
    // Goes through set_value so that Option1_Click stores 'E', sets the beta range and settles the
    // boxes. The table's shortest and longest distances have been read by then.
    set_value("Option1_2", true);
    if (quormodelling_detail::explore()) {
        for (const char* c : {"Option1_0", "txtMTL", "txtlnMTL", "txtInitBeta", "Label1_10", "FrmBParam"})
            controls[c].enabled = false;
        model.beta = 0;
    } else {
        controls["FrmBParam"].enabled = true;
        controls["txtMTL"].text = quormodelling_detail::plain(std::fabs(model.target_mtl));
        controls["txtlnMTL"].text = quormodelling_detail::plain(model.target_ln_mtl);
        // The start value for beta is the reciprocal of the mean trip length, 0.05 for a length of
        // 20. A target of 0 has no reciprocal and shows "-".
        controls["txtInitBeta"].text =
            model.target_mtl != 0 ? quormodelling_detail::f10(std::fabs(1 / model.target_mtl)) : "-";
    }
}

void QuorModellingForm::Form_Activate()
{
    TraceFrame frame("QUORMODE:Form_Activate");
    // Marks whether the combos have been filled: 0 means not yet, and -1 afterwards keeps a later
    // activation from wiping the user's choice. A new form therefore needs the value to be 0 on
    // entry, or its combos stay empty.
    if (shell.progress_start_time != 0) {
        shell.progress_start_time = -1;
    } else {
        quormodelling_detail::fill_numeric_fields(mapfiles.destination_file_path, controls["CBXattr_1"]);
        controls["LBLinfo_1"].text = "No information";
        quormodelling_detail::fill_numeric_fields(mapfiles.origin_file_path, controls["CBXattr_0"]);
        controls["LBLinfo_0"].text = "No information";
        focus = "CBXattr_0";
        shell.progress_start_time = -1;
    }
    // From here the two trip length handlers act; while the guard is set they return at once.
    text_change_guard = false;
}

void QuorModellingForm::Option1_Click(int index)
{
    TraceFrame frame("QUORMODE:Option1_Click");
    // The Power function works with ln of the mean trip length. With a shortest distance of 1 the
    // lower bound ln(1) is 0, and the reciprocal used as beta would not exist there.
    if (index == 1 && quormodelling_detail::table_minimum() <= 1) {
        controls["Option1_1"].enabled = false;
        controls["Option1_1"].value = false;
        message_wait("Shortest distance in distance table must exceed 1 to allow usage of Power function",
                     kind::regret);
        // When set_value made this call it had already cleared Option1_2, so turning it on counts
        // as a change and runs this handler again with index 2.
        set_value("Option1_2", true);
        return;
    }
    // Opens the boxes first (except in an exploration) so that nothing stays closed from the
    // previous option; the branches below then close what the type and function do not use.
    for (const char* box : {"txtMTL", "txtlnMTL", "txtInitBeta"})
        controls[box].enabled = !quormodelling_detail::explore();
    controls["txtCrit"].enabled = true;
    // The letters follow the option order of Form_Load: 0 Neutral, 1 Power, 2 Exponential, 3
    // Tanner. The index must lie between 0 and 3.
    const char code = "NPET"[index];
    model.decay_function = code;
    // A potential model is not calibrated, so it takes neither a target trip length nor a
    // convergence criterion.
    if (quormodelling_detail::potential_type()) {
        for (const char* box : {"txtMTL", "txtlnMTL", "txtCrit"})
            controls[box].enabled = false;
    } else if (quormodelling_detail::gravity_type()) {
        // One target box stays open per function: Exponential takes the mean trip length and Power
        // its logarithm. Neutral has no beta and closes the beta box too.
        if (code == 'N')
            for (const char* box : {"txtMTL", "txtlnMTL", "txtInitBeta"})
                controls[box].enabled = false;
        else if (code == 'P')
            controls["txtMTL"].enabled = false;
        else if (code == 'E')
            controls["txtlnMTL"].enabled = false;
    }
    const auto beta_options = [&](bool enabled) {
        for (const char* c : {"FixedBeta", "CalibBeta", "FrmBParam"})
            controls[c].enabled = enabled;
    };
    if (index == 0) {
        model.decay_function_text = "Neutral";
        beta_options(false);
    } else if (index == 1) {
        if (quormodelling_detail::gravity_type() && !quormodelling_detail::explore())
            beta_options(true);
        // With a fixed beta there is no target to calibrate to, so the box opened above is closed
        // again.
        if (controls["FixedBeta"].value)
            controls["txtlnMTL"].enabled = false;
        // Comes before the hint, which shows the range as text; OK_Click later tests the beta box
        // against the same two limits.
        estim_power_range();
        controls["txtInitBeta"].hint =
            quormodelling_detail::f10(model.range_beta_start) +
            " <= Acceptable Beta Values <= " + quormodelling_detail::f10(model.range_beta_end);
        model.decay_function = 'P';
        model.decay_function_text = "Power";
        if (model.target_ln_mtl > 0)
            controls["txtInitBeta"].text = "2";
        if (!quormodelling_detail::explore())
            controls["CalibBeta"].text = "Calibrate to lnMTL";
    } else if (index == 2) {
        if (quormodelling_detail::gravity_type() && !quormodelling_detail::explore())
            beta_options(true);
        model.decay_function_text = "Exponential";
        // Keeps beta times the longest distance between -51 and 100. A longest distance of 200
        // allows a beta from -0.255 to 0.5.
        model.range_beta_end = 100.0 / quormodelling_detail::table_diameter();
        model.range_beta_start = -51.0 / quormodelling_detail::table_diameter();
        controls["txtInitBeta"].hint =
            quormodelling_detail::f10(model.range_beta_start) +
            " <= Acceptable Beta Values <= " + quormodelling_detail::f10(model.range_beta_end);
        // The test keeps a target of 0 out of the division; a target of 20 suggests 0.05.
        if (std::fabs(model.target_mtl) > 0)
            controls["txtInitBeta"].text = quormodelling_detail::f10(1 / model.target_mtl);
        if (controls["FixedBeta"].value)
            controls["txtMTL"].enabled = false;
        if (!quormodelling_detail::explore())
            controls["CalibBeta"].text = "Calibrate to MTL";
    }
    if (quormodelling_detail::explore())
        controls["txtInitBeta"].text = "-";
    // The labels copy their boxes at the end, once the branches above have settled them.
    controls["Label1_8"].enabled = controls["txtMTL"].enabled;
    controls["Label1_9"].enabled = controls["txtlnMTL"].enabled;
    controls["Label1_10"].enabled = controls["txtInitBeta"].enabled;
    controls["Label1_11"].enabled = controls["txtCrit"].enabled;
}

void QuorModellingForm::FixedBeta_Click()
{
    // OK_Click looks at enabled, so closing these boxes also skips their range checks and leaves
    // the model's targets as they are.
    for (const char* c : {"txtlnMTL", "txtMTL", "Label1_8", "Label1_9"})
        controls[c].enabled = false;
}

void QuorModellingForm::CalibBeta_Click()
{
    // Reopens just the box that fits the function, ln for Power and the plain length for
    // Exponential; Neutral gets neither.
    if (controls["Option1_1"].value)
        controls["txtlnMTL"].enabled = true;
    else if (controls["Option1_2"].value)
        controls["txtMTL"].enabled = true;
    controls["Label1_8"].enabled = controls["txtMTL"].enabled;
    controls["Label1_9"].enabled = controls["txtlnMTL"].enabled;
}

void QuorModellingForm::CBXattr_Click(int index)
{
    const std::string field = quormodelling_detail::chosen(controls["CBXattr_" + std::to_string(index)]);
    if (field.empty())
        return;
    guarded("QUORMODE:cbxattr_Click", [&] {
        // Index 0 is the origin side and 1 the destination side. The name is cut to the 10
        // characters a dBASE field name can have.
        const bool origins = index == 0;
        (origins ? tables.model_origin_field : tables.model_destination_field) = field.substr(0, 10);
        double& total = origins ? model.origin_field_total : model.destination_field_total;
        // The total is a reference into the model, so load_side stores it there. The smallest
        // value is kept for origins alone, because OK_Click uses it to judge a beta outside the
        // range.
        const std::string info =
            quormodelling_detail::load_side(origins ? mapfiles.origin_file_path : mapfiles.destination_file_path, field,
                                            origins, total, origins ? &origin_smallest : nullptr);
        controls["LBLinfo_" + std::to_string(index)].text = info;
        // A refused field is no choice: Ok asks for another.
        if (info.empty())
            controls["CBXattr_" + std::to_string(index)].text.clear();
        statusbar_change(quormodelling_detail::prompt_set_options);
    });
}

void QuorModellingForm::Check1_Click()
{
    // Clearing the box replaces the scale by "-", and ticking it again starts from 100, so a value
    // typed earlier is not restored.
    const bool ticked = controls["Check1"].value;
    controls["TBScalVal"].enabled = ticked;
    controls["Label1_13"].enabled = ticked;
    controls["TBScalVal"].text = ticked ? "100" : "-";
}

void QuorModellingForm::TBScalVal_Change()
{
    controls["TBScalVal"].text = quormodelling_detail::cleaned(controls["TBScalVal"].text);
}

void QuorModellingForm::txtInitBeta_Change()
{
    // Text that is not a number stays as typed, and OK_Click judges it later.
    FormControl& c = controls["txtInitBeta"];
    if (quormodelling_detail::is_number(c.text))
        c.text = quormodelling_detail::cleaned(c.text);
}

void QuorModellingForm::txtCrit_Change()
{
    FormControl& c = controls["txtCrit"];
    // Rounds to one decimal, the precision the model keeps: 2.34 becomes "2.3" and 1 becomes
    // "1.0".
    if (quormodelling_detail::is_number(c.text))
        c.text = format_pattern(quormodelling_detail::value_of(quormodelling_detail::cleaned(c.text)), "##0.0", '.');
}

void QuorModellingForm::txtMTL_Change()
{
    // The two trip length boxes write into each other. The guard marks a change that came from the
    // partner box, so that it is not computed back and rounded again.
    if (text_change_guard)
        return;
    FormControl& c = controls["txtMTL"];
    if (quormodelling_detail::is_number(c.text))
        c.text = quormodelling_detail::cleaned(c.text);
    const float v = quormodelling_detail::value_of(c.text);
    // A closed or empty box, or a value outside the table's distances, leaves the partner and beta
    // alone. Half-typed numbers pass through here, so no message appears before OK.
    if (!c.enabled || trim_blanks(c.text).empty() || v < quormodelling_detail::table_minimum() ||
        v > quormodelling_detail::table_diameter())
        return;
    text_change_guard = true;
    // A length of 20 gives 2.995732 here and an initial beta of 0.05 below.
    controls["txtlnMTL"].text = quormodelling_detail::plain(static_cast<float>(std::log(v)));
    text_change_guard = false;
    controls["txtInitBeta"].text = quormodelling_detail::plain(1 / v);
}

void QuorModellingForm::txtlnMTL_Change()
{
    if (text_change_guard)
        return;
    FormControl& c = controls["txtlnMTL"];
    if (quormodelling_detail::is_number(c.text))
        c.text = quormodelling_detail::cleaned(c.text);
    const float v = quormodelling_detail::value_of(c.text);
    // The limits are cut to float like the typed value; compared as doubles, a value exactly at a
    // limit could fall outside through its extra digits.
    const float low = static_cast<float>(std::log(quormodelling_detail::table_minimum()));
    const float high = static_cast<float>(std::log(quormodelling_detail::table_diameter()));
    if (!c.enabled || trim_blanks(c.text).empty() || v < low || v > high)
        return;
    // The reverse of txtMTL_Change: 3 gives a length of 20.08554. Beta is the reciprocal of the
    // logarithm here, 0.3333333, not of the length.
    text_change_guard = true;
    controls["txtMTL"].text = quormodelling_detail::plain(static_cast<float>(std::exp(v)));
    text_change_guard = false;
    controls["txtInitBeta"].text = quormodelling_detail::plain(1 / v);
}

void QuorModellingForm::Cancel_Click()
{
    close();
    statusbar_change(prompt::idle);
    shell.abort_flag = -1;
}

void QuorModellingForm::OK_Click()
{
    TraceFrame frame("QUORMODE:Ok_Click");
    // Shows the refusal and sets the focus; "return retry(...)" then leaves OK_Click with the
    // dialog open. Model values stored by earlier checks stay until the next OK writes them again.
    const auto retry = [this](const std::string& control, const std::string& text) {
        quormodelling_detail::refuse(focus, control, text, kind::retry);
    };
    if (model.model_type <= model_type_code::none)
        return retry("OK", "Please select type of Model");
    if (model.decay_function != 'N' && model.decay_function != 'P' && model.decay_function != 'E' &&
        model.decay_function != 'T')
        return retry("OK", "Please select type of Distance Decay Function");
    const int type = model.model_type;
    if (type == 1 || type == 3 || type == 5) {
        // A scale value of 0 stands for no scaling; an exploration gets it even though its box is
        // ticked.
        if (!controls["Check1"].value || quormodelling_detail::explore()) {
            model.scale_value = 0;
        } else {
            const float v = quormodelling_detail::value_of(controls["TBScalVal"].text);
            // Written as a negated range so that a NaN, which fails both comparisons, is refused
            // as well.
            if (!(v >= 100 && v <= 1000000))
                return retry("TBScalVal", "Scaling factor out of range.  Please re-enter scalling factor.");
            model.scale_value = v;
        }
    }
    const bool origin_chosen = !quormodelling_detail::chosen(controls["CBXattr_0"]).empty();
    const bool destination_chosen = !quormodelling_detail::chosen(controls["CBXattr_1"]).empty();
    // The refusal names the box by its frame's caption, and says when its
    // table offers no numeric field to choose.
    const auto missing = [&](int side) {
        const std::string combo = side == 0 ? "CBXattr_0" : "CBXattr_1";
        const std::string frame = trim_blanks(controls[side == 0 ? "FrmOParam" : "FrmDParam"].text);
        if (controls[combo].items.empty()) {
            const std::string& table = side == 0 ? mapfiles.origin_file_path : mapfiles.destination_file_path;
            return retry(combo, to_upper(path_filename(trim_blanks(table))) + " has no numeric field for the " +
                                    frame + ".");
        }
        // Picks the article by the first letter: "an Origin Constraint Value" but "a Destination
        // Constraint Value". The empty test guards frame[0].
        const char* article = !frame.empty() && std::string_view("AEIOU").find(frame[0]) != std::string_view::npos
                                  ? "an "
                                  : "a ";
        retry(combo, "Please select " + std::string(article) + frame + " variable");
    };
    // A gravity model needs a field on both sides, a potential model just the one on its own side.
    if (quormodelling_detail::gravity_type()) {
        if (!origin_chosen)
            return missing(0);
        if (!destination_chosen)
            return missing(1);
    } else if (type == 3 && !origin_chosen) {
        return missing(0);
    } else if (type == 5 && !destination_chosen) {
        return missing(1);
    }
    // The two totals must agree closely, as the model has to meet both. The permitted gap in
    // percent is the criterion divided by the number of origins: totals of 1000 and 1001 differ by
    // 0.0999, so 1 % over 50 origins (0.02) refuses and 5 % (0.1) accepts. The tests for 0 skip
    // the check until both fields are loaded and keep the divisions defined.
    if (type == 6 && model.origin_field_total != 0 && model.destination_field_total != 0 && mapfiles.origin_count > 0) {
        const double c = quormodelling_detail::value_of(controls["txtCrit"].text);
        const double d =
            std::fabs(model.origin_field_total - model.destination_field_total) * 100 / model.destination_field_total;
        if (c / mapfiles.origin_count < d)
            return retry("CBXattr_0", std::string("Doubly Constrained Model cannot be run.") + crlf +
                                          "Row and Column Totals (Sum of Values) differ too much." + crlf + crlf +
                                          " Please re-select variable(s) that produce more similar totals," + crlf +
                                          "or enlarge the convergence criterion");
    }
    // The box that is open decides which target leads. This branch derives the logarithm from the
    // length, the next one the length from the logarithm, so both targets agree in either case.
    if (controls["txtMTL"].enabled) {
        const float v = quormodelling_detail::value_of(controls["txtMTL"].text);
        if (v < quormodelling_detail::table_minimum() || v > quormodelling_detail::table_diameter())
            return retry("txtMTL", "Mean Trip Length value out of range.  Please re-enter.");
        model.target_mtl = v;
        model.beta = 1 / v;
        model.target_ln_mtl = static_cast<float>(std::log(v));
    }
    if (controls["txtlnMTL"].enabled) {
        const float v = quormodelling_detail::value_of(controls["txtlnMTL"].text);
        if (v < static_cast<float>(std::log(quormodelling_detail::table_minimum())) ||
            v > static_cast<float>(std::log(quormodelling_detail::table_diameter())))
            return retry("txtlnMTL", "Ln Mean Trip Length value out of range.  Please re-enter.");
        model.target_ln_mtl = v;
        model.beta = 1 / v;
        model.target_mtl = static_cast<float>(std::exp(v));
    }
    if (controls["txtCrit"].enabled) {
        const float v = quormodelling_detail::value_of(controls["txtCrit"].text);
        if (v < 0.1f || v > 100)
            return retry("txtCrit", "Convergence Criterion value out of range.  Please re-enter.");
        // Stored in tenths of a percent, 1.5 becoming 15. Rounding matters because 0.1 as a float
        // is slightly more than 0.1; the smallest accepted entry becomes exactly 1.
        model.convergence_criterion = static_cast<float>(std::nearbyint(10 * static_cast<double>(v)));
    }
    if (controls["txtInitBeta"].enabled) {
        const float v = quormodelling_detail::value_of(controls["txtInitBeta"].text);
        // The limits are doubles and are cut to float, so that the comparison is made at the
        // precision of the typed value.
        if (v < static_cast<float>(model.range_beta_start) || v > static_cast<float>(model.range_beta_end)) {
            // When the smallest origin value is 0 the range is treated as a warning the user may
            // override; otherwise the value is refused outright.
            if (quormodelling_detail::value_of(origin_smallest) == 0) {
                if (question_ask(std::string("Initial Beta Value may be out of range") + crlf +
                                     "Do you want to do continue regardless?",
                                 4, "Warning") == 7) {
                    focus = "txtInitBeta";
                    return;
                }
            } else {
                return retry("txtInitBeta", "Initial Beta Value out of range.  Please re-enter.");
            }
        }
    }
    // Replaces the 1 / v stored by the trip length branches: the value shown in the beta box
    // counts, even if the user changed it after entering the length.
    model.beta = quormodelling_detail::value_of(controls["txtInitBeta"].text);
    // An empty text means the parameter is accepted. The test also covers a beta the user chose to
    // keep after the warning above.
    if (const std::string refusal = decay_parameter_refusal(model.beta, quormodelling_detail::table_minimum(),
                                                            quormodelling_detail::table_diameter());
        !refusal.empty())
        return retry("txtInitBeta", refusal);
    // 0 keeps beta fixed and 255 has it calibrated; the Garin-Lowry dialog stores the same two
    // values.
    model.model_flags[0] = controls["FixedBeta"].value ? 0 : 255;
    shell.abort_flag = 0;
    close();
}

void gravity_prepare(QuorModellingForm& f)
{
    statusbar_change(quormodelling_detail::prompt_set_options);
    // Goes first, since it writes the general defaults that the lines below overrule for the
    // command's model type.
    f.Form_Load();
    tables.cutoff_min = tables.cutoff_max = -1;
    f.caption = trim_blanks(shell.current_command);
    // Opens the boxes that Form_Load's option click may have closed under the previous model type;
    // the branches for the new type close what they do not need.
    if (!quormodelling_detail::explore())
        for (const char* c : {"txtMTL", "txtlnMTL", "txtInitBeta"})
            f[c].enabled = true;
    for (const char* c : {"txtCrit", "FrmOParam", "FrmDParam", "FrmSParam"})
        f[c].enabled = true;
    for (const char* c : {"Check1", "TBScalVal", "Label1_13"})
        f[c].enabled = false;
    const std::string command = caption2command(std::string_view(trim_blanks(shell.current_command)));
    // Both texts pass through caption2command, so they are compared in the same form, whatever
    // ampersands the captions carry.
    for (const quormodelling_detail::Command& c : quormodelling_detail::commands) {
        if (command != caption2command(std::string_view(c.caption)))
            continue;
        // The pointer is used without a test, so a caption added to the table also needs its entry
        // among the model kinds.
        const ModelKind* kind = model_kind(command);
        set_model_type(kind->type);
        model.model_type_text = kind->type_text;
        f["FrmOParam"].text = c.origin_frame;
        f["FrmDParam"].text = c.destination_frame;
        break;
    }
    const int type = model.model_type;
    // A potential model reads one side: type 3 the origins, type 5 the destinations. The frame of
    // the other side is closed, and OK_Click does not ask for its field.
    if (type == 3)
        f["FrmDParam"].enabled = false;
    if (type == 5)
        f["FrmOParam"].enabled = false;
    if (type == 1) {
        model.scale_value = 100;
        // Check1_Click opens the scale box and writes "100", so the enabling loop and the final
        // text have to follow it. For an exploration they close the box again and show "[]".
        f.set_value("Check1", true);
        f["Check1"].text = "Scale Total Score";
        for (const char* c : {"FrmSParam", "Check1", "Label1_13", "TBScalVal"})
            f[c].enabled = !quormodelling_detail::explore();
        f["TBScalVal"].text = quormodelling_detail::explore() ? "[]" : single2text(model.scale_value);
    }
    if (type == 3 || type == 5) {
        // Chosen before the two options are closed, so that OK_Click later finds FixedBeta set and
        // stores 0 in model_flags[0].
        f.set_value("FixedBeta", true);
        for (const char* c : {"FixedBeta", "CalibBeta"})
            f[c].enabled = false;
        for (const char* c : {"txtMTL", "txtlnMTL", "txtCrit"}) {
            f[c].enabled = false;
            f[c].text = "-";
        }
        if (f["Option1_0"].value)
            f.set_value("Option1_1", true);
        f["Option1_0"].enabled = false;
        f["Option1_3"].enabled = false;
        tables.model_kind_text = "potential model";
        model.scale_value = 100;
        f["Check1"].enabled = true;
        f.set_value("Check1", true);
        f["Label1_13"].enabled = true;
        f["TBScalVal"].text = single2text(100);
        f["TBScalVal"].enabled = true;
        f["FrmBParam"].enabled = false;
        // Potential models start with Power where the table allows it, that is with a shortest
        // distance above 1, and otherwise with Exponential. The option is already closed if an
        // earlier click on it was refused.
        if (f["Option1_1"].enabled) {
            if (quormodelling_detail::table_minimum() > 1) {
                f.set_value("Option1_1", true);
                estim_power_range();
                for (const char* c : {"Label1_8", "Label1_9", "Label1_11"})
                    f[c].enabled = false;
                f["Label1_10"].text = "Fixed Beta Value:";
                f["txtInitBeta"].hint = quormodelling_detail::f10(model.range_beta_start) +
                                        "< Acceptable Beta Value <" +
                                        quormodelling_detail::f10(model.range_beta_end);
                model.decay_function = 'P';
                model.decay_function_text = "Power";
                if (model.target_ln_mtl > 0)
                    f["txtInitBeta"].text = "2";
            } else {
                f.set_value("Option1_2", true);
            }
        }
        // Set once more, because the set_value calls above ran Option1_Click, which writes these
        // enabled states itself.
        for (const char* c : {"txtMTL", "txtlnMTL", "txtCrit"})
            f[c].enabled = false;
    }
    if (quormodelling_detail::gravity_type()) {
        if (quormodelling_detail::explore()) {
            for (const char* c : {"Label1_8", "Label1_9", "txtInitBeta"})
                f[c].enabled = false;
            f["CalibBeta"].text = "Explore";
        } else {
            f["Option1_0"].enabled = true;
        }
        // Repeats the choice of boxes by decay function, since Form_Load made it before the
        // command's type was known and the boxes were opened again above.
        if (model.decay_function == 'N') {
            for (const char* c : {"txtMTL", "txtlnMTL", "txtInitBeta", "FrmBParam"})
                f[c].enabled = false;
        } else if (model.decay_function == 'P') {
            if (!quormodelling_detail::explore())
                f["FrmBParam"].enabled = true;
            f["txtMTL"].enabled = false;
        } else if (model.decay_function == 'E') {
            if (!quormodelling_detail::explore())
                f["FrmBParam"].enabled = true;
            f["txtlnMTL"].enabled = false;
        }
        if (!quormodelling_detail::explore())
            f["FrmBParam"].enabled = true;
    }
    // The two beta options follow their frame, so a closed frame leaves no option that can still
    // be clicked.
    if (!f["FrmBParam"].enabled) {
        f["FixedBeta"].enabled = false;
        f["CalibBeta"].enabled = false;
    }
    // Comes last: it fills the combos, sets the first focus and releases the text guard, after
    // which typing has its effects.
    f.Form_Activate();
}

void gravity_init()
{
    QuorModellingForm form;
    const bool prepared = guarded("gravity_init", [&] {
        gravity_prepare(form);
        return true;
    });
    // A failure during preparation shows no dialog and counts as a cancel, so no model runs on
    // half-set parameters.
    if (!prepared) {
        shell.abort_flag = -1;
        return;
    }
    // A dialog closed without OK or Cancel is cancelled.
    shell.abort_flag = -1;
    ui_driver().show_form(form);
    shell.error_context = 0;
}

// The Garin-Lowry dialog.

void QuorlowryForm::set_value(const std::string& control, bool value)
{
    // Behaves like its gravity counterpart: an unchanged value runs no handler.
    FormControl& c = controls[control];
    if (c.value == value)
        return;
    c.value = value;
    if (!value)
        return;
    // Clears the other members directly, without their handlers. The comparison is between a
    // std::string and a literal, so it goes by content and not by address.
    const auto group = [&](std::initializer_list<const char*> members) {
        for (const char* m : members)
            if (control != m)
                controls[m].value = false;
    };
    if (control == "Exponential" || control == "Power" || control == "Neutral" || control == "Tanner") {
        // Tanner shares the group but has no branch below, so choosing it clears the others and
        // changes no box.
        group({"Exponential", "Power", "Neutral", "Tanner"});
        if (control == "Exponential")
            Exponential_Click();
        else if (control == "Power")
            Power_Click();
        else if (control == "Neutral")
            Neutral_Click();
    } else if (control == "FixedBeta" || control == "CalibBeta") {
        group({"FixedBeta", "CalibBeta"});
        if (control == "FixedBeta")
            FixedBeta_Click();
        else
            CalibBeta_Click();
    } else if (control == "Percentage" || control == "Absolute") {
        group({"Percentage", "Absolute"});
    }
}

void QuorlowryForm::Form_Load()
{
    // Keeps the model's two targets as text for Form_Unload, because the Garin-Lowry run has its
    // own targets and must not disturb those of the gravity models.
    tempmtl = single2text(model.target_mtl);
    tempLnmtl = single2text(model.target_ln_mtl);
    for (const char* box : {"BasModBeta", "BasmodCC", "BasModMTL", "BasModPR", "SrvModBeta", "SrvModCC", "SrvModMTL",
                            "SrvModSR", "StopValue"})
        controls[box].text = "-";
    controls["Tanner"].enabled = false;
    // Ticked but hidden: the user cannot reach it, yet OK_Click copies its value to
    // lowry_halt_flag.
    controls["Halt"].value = true;
    controls["Halt"].visible = false;
    controls["Halt"].text = "Halt between cycles";
    controls["CalibBeta"].value = true;
    controls["Percentage"].value = true;
    controls["LBLinfo_0"].text = controls["LBLinfo_1"].text = controls["LBLinfo_2"].text = "No Information";
    set_value("Exponential", true);
    // The default ratios satisfy OK_Click: 2.9 times 0.25 is 0.725, below the 1 at which the
    // cycles would stop shrinking.
    controls["BasModPR"].text = format_pattern(2.9, "###.#", '.');
    controls["BasmodCC"].text = format_pattern(1, "###.#", '.');
    controls["SrvModSR"].text = format_pattern(.25, "##.##", '.');
    controls["SrvModCC"].text = format_pattern(1, "###.#", '.');
    controls["StopValue"].text = "1";
    // A detour: choosing Tanner clears Exponential, so the next line counts as a change and runs
    // Exponential_Click once more, writing the start values after the defaults are in place.
    set_value("Tanner", true);
    set_value("Exponential", true);
}

void QuorlowryForm::Form_Activate()
{
    // As in the gravity dialog, 0 means the combos are still to be filled. Employment and service
    // fields come from the destination table, the residential field from the origin table.
    if (shell.progress_start_time == 0) {
        quormodelling_detail::fill_numeric_fields(mapfiles.destination_file_path, controls["CBXempl"]);
        quormodelling_detail::fill_numeric_fields(mapfiles.origin_file_path, controls["CBXresi"]);
        quormodelling_detail::fill_numeric_fields(mapfiles.destination_file_path, controls["CBXserv"]);
        controls["LBLinfo_0"].text = controls["LBLinfo_1"].text = controls["LBLinfo_2"].text = "No information";
    }
    shell.progress_start_time = -1;
    focus = "Cancel";
}

void QuorlowryForm::Form_Unload()
{
    // Both Cancel_Click and OK_Click end with this, so the targets return to the values Form_Load
    // found.
    model.target_mtl = quormodelling_detail::value_of(tempmtl);
    model.target_ln_mtl = quormodelling_detail::value_of(tempLnmtl);
}

namespace quormodelling_detail {
namespace {

void lowry_field(QuorlowryForm& f, const char* combo, const char* info, bool origins)
{
    const std::string field = chosen(f[combo]);
    if (field.empty())
        return;
    guarded("QUORLOWR:field_Click", [&] {
        // A local total, so the field totals the gravity dialog compares stay untouched.
        // Employment and service both load into the destination records, where the later choice
        // replaces the earlier; the information labels keep their own texts.
        double total = 0;
        f[info].text =
            load_side(origins ? mapfiles.origin_file_path : mapfiles.destination_file_path, field, origins, total);
        if (f[info].text.empty())
            f[combo].text.clear();
    });
}

// The decay options' start values from the distance table.
void lowry_decay(QuorlowryForm& f, const char* mtl_label, double mtl, double beta)
{
    // Undoes what Neutral_Click closed, so switching back to a distance function makes the boxes
    // usable again.
    for (const char* c : {"BasModBeta", "SrvModBeta", "BasModMTL", "SrvModMTL", "Label_BasBeta", "Label_SrvBeta",
                          "Label_BasMTL", "Label_SrvMTL"})
        f[c].enabled = true;
    f["Label_BasMTL"].text = f["Label_SrvMTL"].text = mtl_label;
    f.text_change_guard = false;
    // The length goes in before beta: a change of the length box makes box_Change write its own 1
    // / v into the beta box, and the beta given here should be the one that remains.
    f["BasModMTL"].text = f["SrvModMTL"].text = f10(mtl);
    f["BasModBeta"].text = f["SrvModBeta"].text = f10(beta);
    f.focus = "Cancel";
}

} // namespace
} // namespace quormodelling_detail

void QuorlowryForm::CBXempl_Click()
{
    quormodelling_detail::lowry_field(*this, "CBXempl", "LBLinfo_0", false);
    statusbar_change(quormodelling_detail::prompt_set_options);
}

void QuorlowryForm::CBXresi_Click()
{
    quormodelling_detail::lowry_field(*this, "CBXresi", "LBLinfo_1", true);
}

void QuorlowryForm::CBXserv_Click()
{
    quormodelling_detail::lowry_field(*this, "CBXserv", "LBLinfo_2", false);
}

void QuorlowryForm::Exponential_Click()
{
    // The start length is a quarter of shortest plus longest distance: 2 and 78 give 20, with a
    // beta of 4 / 80 = 0.05. The cast makes the addition run in double.
    const double sum =
        static_cast<double>(quormodelling_detail::table_minimum()) + quormodelling_detail::table_diameter();
    quormodelling_detail::lowry_decay(*this, "Mean Trip Length:", sum / 4, 4 / sum);
}

void QuorlowryForm::Power_Click()
{
    const double min = quormodelling_detail::table_minimum();
    const double sum = min + quormodelling_detail::table_diameter();
    // ln((min + diam) / 4) must be a number other than 0, and the bounds
    // ln(min) of the mean trip lengths must exist.
    if (min <= 0 || sum == 4) {
        message_wait("The Power function cannot be used with this distance table: its shortest distance must exceed "
                     "0 and its shortest and longest distances must not add up to 4",
                     kind::regret);
        // The option is cleared and closed directly. If the click came through set_value,
        // Exponential was cleared before, so the call below runs its handler and fills in valid
        // start values.
        controls["Power"].value = false;
        controls["Power"].enabled = false;
        set_value("Exponential", true);
        return;
    }
    // Uses the same quarter as Exponential but takes its logarithm: 2 and 78 give ln 20 = 2.995732
    // and a beta of about 0.3338.
    const double ln = std::log(sum / 4);
    quormodelling_detail::lowry_decay(*this, "Ln Mean Trip Length:", ln, 1 / ln);
}

void QuorlowryForm::Neutral_Click()
{
    // Without a distance effect there is neither a beta nor a target. OK_Click skips the trip
    // length checks for this option, so the "-" written below is not refused.
    for (const char* c : {"Label_BasBeta", "Label_SrvBeta", "Label_BasMTL", "Label_SrvMTL"})
        controls[c].enabled = false;
    controls["Label_BasMTL"].text = controls["Label_SrvMTL"].text = "(Ln) Mean Trip Length:";
    for (const char* c : {"BasModBeta", "SrvModBeta", "BasModMTL", "SrvModMTL"}) {
        controls[c].text = "-";
        controls[c].enabled = false;
    }
}

void QuorlowryForm::FixedBeta_Click()
{
    // With a fixed beta the lengths have no part in the run, and OK_Click leaves them unchecked
    // unless CalibBeta is set.
    controls["BasModMTL"].enabled = controls["SrvModMTL"].enabled = false;
}

void QuorlowryForm::CalibBeta_Click()
{
    controls["BasModMTL"].enabled = controls["SrvModMTL"].enabled = true;
}

void QuorlowryForm::box_Change(const std::string& control)
{
    // Here the guard is used up: the call that finds it set clears it and returns, so it swallows
    // one change, the one raised by writing cleaned text back.
    if (text_change_guard) {
        text_change_guard = false;
        return;
    }
    FormControl& c = controls[control];
    text_change_guard = true;
    c.text = quormodelling_detail::cleaned(c.text);
    text_change_guard = false;
    if (control != "BasModMTL" && control != "SrvModMTL")
        return;
    // Only a length box gets this far, and it updates the beta of its own model: 25 in BasModMTL
    // puts 1 / 25 = 0.04 into BasModBeta. The test for 0 protects the division, and Neutral keeps
    // its "-".
    const float v = quormodelling_detail::value_of(c.text);
    if (v != 0 && (controls["Exponential"].value || controls["Power"].value))
        controls[control == "BasModMTL" ? "BasModBeta" : "SrvModBeta"].text = significant2text(1 / v, -9);
}

void QuorlowryForm::Cancel_Click()
{
    close();
    Form_Unload();
    shell.abort_flag = -1;
}

void QuorlowryForm::OK_Click()
{
    // Shows the message under a common opening and returns nothing, so "return again(...)" leaves
    // OK_Click with the dialog open.
    const auto again = [this](const std::string& text, const char* kind_text = kind::retry) {
        message_wait("Please try again: " + text, kind_text);
    };
    if (quormodelling_detail::chosen(controls["CBXempl"]).empty())
        return again("Basic employment variable not set", kind::done);
    if (quormodelling_detail::chosen(controls["CBXresi"]).empty())
        return again("Residential attraction variable not set");
    if (quormodelling_detail::chosen(controls["CBXserv"]).empty())
        return again("Service attraction variable not set");
    const float pr = quormodelling_detail::value_of(controls["BasModPR"].text);
    const float sr = quormodelling_detail::value_of(controls["SrvModSR"].text);
    if (pr < 1.0f)
        return again("Population Ratio must be 1.0 or larger");
    // A ratio of exactly 1 passes here but is stopped by the product test below, since the
    // population ratio is at least 1.
    if (sr > 1.0f)
        return again("Service Ratio must be smaller then 1.0");
    if (pr * sr == 0)
        return again("Ratios shouldn't be equal to 0");
    // One cycle's service employment is the previous employment times both ratios, so the cycles
    // shrink only below 1: 2.9 times 0.25 gives 0.725 and passes, 2.9 times 0.35 gives 1.015 and
    // is refused.
    if (static_cast<float>(pr * sr) >= 1.0f)
        return again("Lowry model can't converge with current ratio settings");
    const bool exponential = controls["Exponential"].value;
    const bool power = controls["Power"].value;
    // Targets matter only when beta is calibrated for a function of distance. For Exponential they
    // are lengths, for Power logarithms, so the bounds change with them: distances from 2 to 200
    // allow 2 to 200, or 0.693 to 5.298.
    if (controls["CalibBeta"].value && (exponential || power)) {
        const float low = exponential ? quormodelling_detail::table_minimum()
                                      : static_cast<float>(std::log(quormodelling_detail::table_minimum()));
        const float high = exponential ? quormodelling_detail::table_diameter()
                                       : static_cast<float>(std::log(quormodelling_detail::table_diameter()));
        const float base = quormodelling_detail::value_of(controls["BasModMTL"].text);
        const float service = quormodelling_detail::value_of(controls["SrvModMTL"].text);
        if (base < low)
            return again("Residential model MTL must be considerably larger then" + single2text(low));
        if (base > high)
            return again("Residential model MTL must be considerably smaller then" + single2text(high));
        if (service < low)
            return again("Service model MTL must be considerably larger then" + single2text(low));
        if (service > high)
            return again("Service model MTL must be considerably smaller then" + single2text(high));
    }
    // A criterion of 0 or less could not be met by a calibration that approaches its target step
    // by step.
    if (quormodelling_detail::value_of(controls["BasmodCC"].text) <= 0)
        return again("Residential model convergence criterion too small");
    if (quormodelling_detail::value_of(controls["SrvModCC"].text) <= 0)
        return again("Service model convergence criterion too small");
    // Cycles end only when a cycle's service employment falls to the stop value.
    if (quormodelling_detail::value_of(controls["StopValue"].text) <= 0)
        return again("Stop value must be larger than 0");
    // No refusal follows from here on, so the lowry values are written as one set and a refused OK
    // leaves them as they were.
    lowry.lowry_stop_value = quormodelling_detail::value_of(controls["StopValue"].text);
    lowry.lowry_stop_is_percentage = controls["Percentage"].value;
    lowry.lowry_base_beta = quormodelling_detail::value_of(controls["BasModBeta"].text);
    // In tenths, like the criterion of the gravity dialog: the default 1 becomes 10.
    lowry.lowry_base_criterion = quormodelling_detail::value_of(controls["BasmodCC"].text) * 10;
    lowry.lowry_base_mtl = quormodelling_detail::value_of(controls["BasModMTL"].text);
    lowry.lowry_population_ratio = pr;
    lowry.lowry_service_beta = quormodelling_detail::value_of(controls["SrvModBeta"].text);
    lowry.lowry_service_criterion = quormodelling_detail::value_of(controls["SrvModCC"].text) * 10;
    lowry.lowry_service_mtl = quormodelling_detail::value_of(controls["SrvModMTL"].text);
    lowry.lowry_service_ratio = sr;
    lowry.lowry_halt_flag = controls["Halt"].value;
    model.decay_function = power ? 'P' : exponential ? 'E' : 'N';
    model.decay_function_text = power ? "Power" : exponential ? "Exponential" : "Neutral";
    // Employment takes the destination field, residential attraction the origin field and service
    // attraction the third. Names are cut to the 10 characters of a dBASE field name.
    tables.model_destination_field = quormodelling_detail::chosen(controls["CBXempl"]).substr(0, 10);
    tables.model_origin_field = quormodelling_detail::chosen(controls["CBXresi"]).substr(0, 10);
    model.model_third_field = quormodelling_detail::chosen(controls["CBXserv"]).substr(0, 10);
    model.model_flags[0] = controls["FixedBeta"].value ? 0 : 255;
    shell.abort_flag = 0;
    close();
    // Restores the gravity targets; those typed here are already stored in the lowry values and
    // are not lost.
    Form_Unload();
}

void lowry_init()
{
    statusbar_change(11);
    model.model_type_text = "Garin-Lowry";
    set_model_type(model_type_code::garin_lowry);
    // Clears a mark left by an earlier exploration command, which explore() would still report.
    model.model_flags[1] = 0;
    QuorlowryForm form;
    const bool prepared = guarded("lowry_init", [&] {
        form.Form_Load();
        form.Form_Activate();
        return true;
    });
    // As in gravity_init, a failed preparation ends as a cancel and the dialog is not shown.
    if (!prepared) {
        shell.abort_flag = -1;
        return;
    }
    shell.abort_flag = -1;
    ui_driver().show_form(form);
}

namespace quormodelling_detail {
namespace {

// The constant exists so that its initialiser runs at program start and hooks the dialogs to their
// commands. It reads the commands table, which stands earlier in the same source and is therefore
// ready.
const bool dialogs = [] {
    for (const Command& c : commands)
        model_command(c.caption).dialog = gravity_init;
    model_command("Integrated &Gravity Model (Garin-Lowry)").dialog = lowry_init;
    return true;
}();

} // namespace
} // namespace quormodelling_detail

} // namespace qv
