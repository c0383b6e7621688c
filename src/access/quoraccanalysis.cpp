/*
 * Runs the dialog that sets up an accessibility command: which table fields feed the calculation,
 * which way the trips run, and the maximum distance and capacity. The caption of the current
 * command picks a row in each of two tables, one shaping the form when it loads and one naming the
 * check that OK runs. Handlers write straight into the shared model, tables and accessibility
 * state while the user is still choosing, so the checks mostly confirm what is already loaded and
 * add the typed numbers. The outcome is left in the shell's abort flag: 0 after an accepted OK, -1
 * after a cancel or a failed load. Loading must set the slot boxes before the direction is chosen,
 * because choosing it fills the field lists of the slots in use.
 */
#include "access/quoraccanalysis.h"

#include "access/numeric.h"
#include "access/state.h"
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "project/questions.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/fieldstats.h"
#include "tables/state.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace quoraccanalysis_detail {
namespace {

constexpr int prompt_set_analysis = 21;
constexpr int prompt_set_model = 17;
// Added to the weight list beside the real fields and recognised by this exact text, so that the
// clients can be weighted 1 each without a field.
constexpr const char* count_entry = "[Count]";
constexpr const char* insufficient = "Insufficient information:";
constexpr const char* out_of_range = "Value out of range:";
// Every centre's capacity while the capacity slot is off, as the model
// section's field loader gives it too.
const double unlimited_capacity = static_cast<double>(3.402823e38f);

// The current command is trimmed and lower-cased before the comparison, so a caption can only
// match if caption2command gives lower-case text without outer blanks.
bool is_command(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

bool is_any(std::initializer_list<const char*> captions)
{
    for (const char* c : captions)
        if (is_command(c))
            return true;
    return false;
}

// For these commands slot 2 is a numeric distance per client and is loaded into loc_array_c, the
// array slot 1 uses elsewhere. The two cannot clash, because the layouts of these commands leave
// slot 1 out.
bool competition_command()
{
    return is_any({"&Proximity Count in Competition", "Pro&ximity Coefficient in Competition",
                   "&Average Distance in Competition", "&Worst Case Distance in Competition",
                   "&Threshold Distance in Competition"});
}
bool alternate_command()
{
    return is_any({"&Lowest Mean Trip Cost Alternate ", "&Lowest Worst Case Cost Alternate "});
}
// This command reads slots 1, 2 and 3 all from the client table, and its slot 1 is a distance and
// not a capacity; several branches below turn on that difference.
bool second_statistics()
{
    return is_command("Second Best Catchment &Statistics");
}
// Picking a weight under one of these commands rewrites the capacity label and its hint, since the
// upper limit of the capacity is the sum of the weights.
bool capacity_range_command()
{
    return is_any({"Proximity &Coefficients", "&Proximity Count in Competition",
                   "Pro&ximity Coefficient in Competition", "&Location Profiles (Individual)",
                   "&Regular Threshold Distance", "&Average Threshold Distance", "&Threshold Distance in Competition"});
}
// Only chooses the wording of the capacity label. All three captions are also in
// capacity_range_command, inside whose branch this is asked.
bool threshold_command()
{
    return is_any({"&Regular Threshold Distance", "&Average Threshold Distance", "&Threshold Distance in Competition"});
}

std::string file_part(const std::string& path)
{
    // Both kinds of slash count, and the later one wins: "data\maps/shops.dbf" gives "shops.dbf".
    // A name without a slash comes back whole, and one ending in a slash gives empty text.
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// F(x): the value right-aligned in 16 characters, whole or with seven
// significant digits.
std::string wide_number(float value)
{
    std::int32_t width = -16;
    return significant2text(single2long_safe(value), value, width);
}

// The hidden minimum and maximum boxes of slot k.
std::string min_box(int slot)
{
    // Slot 3 moves on to box 4 because Text1_3 and Text2_3 are the visible boxes where the maximum
    // distance and the capacity are typed. Writing a field's range there would overwrite the
    // user's numbers.
    return control_name("Text1", slot == 3 ? 4 : slot);
}
std::string max_box(int slot)
{
    return control_name("Text2", slot == 3 ? 4 : slot);
}

// Entries are numbered from 1, so a count of 3 needs a size of 4 and sets places 1 to 3. The array
// grows when it is too short but is not cut down, so entries beyond count keep their old values.
void fill_ones(std::int32_t count)
{
    auto& a = model.loc_array_a;
    if (a.size() < static_cast<std::size_t>(count) + 1)
        a.resize(static_cast<std::size_t>(count) + 1);
    for (std::int32_t k = 1; k <= count; ++k)
        a[static_cast<std::size_t>(k)] = 1.0;
}

std::string count_label()
{
    return "Frequency Count; all values are 1. Sum:" + number_text(model.run_row_count);
}

// What picking a field of slot k stores, by slot and command.
struct SlotTarget {
    // Points into the shared tables or model state, so storing the picked name through it changes
    // that state at once.
    std::string* field;
    std::string table;
    // The shared array the column is loaded into; a later pick for the same slot and command
    // overwrites it.
    std::vector<dbase::Value>* values;
    // True when the column is read as labels, whose range is then shown as the first and last
    // label in text order instead of two numbers.
    bool labels;
};

// The answer depends on the current command as well as the slot, and on the tables set by the last
// Option2_Click. It is therefore worked out anew for each pick and should not be kept across a
// change of direction.
SlotTarget slot_target(int slot)
{
    const std::string client = tables.field_source_file;
    const std::string centre = model.target_table_path;
    switch (slot) {
    case 0: return {&tables.model_origin_field, client, &model.loc_array_a.edit(), false};
    case 1:
        // The second best statistics take a distance per client here, the other commands a
        // capacity per centre; both land in loc_array_c, so its length follows the clients in one
        // case and the centres in the other.
        return {&tables.model_destination_field, second_statistics() ? client : centre, &model.loc_array_c.edit(),
                false};
    case 2:
        if (competition_command())
            return {&model.model_third_field, client, &model.loc_array_c.edit(), false};
        if (second_statistics())
            return {&model.model_third_field, client, &model.loc_array_d.edit(), true};
        return {&model.model_third_field, centre, &model.loc_array_d.edit(), true};
    default:
        if (alternate_command())
            return {&model.model_excluded_field, centre, &model.loc_array_i.edit(), false};
        return {&model.model_location_field, client, &model.loc_array_b.edit(), false};
    }
}

// The validators' checks.

bool weight_check(QuorAccAnalysisForm& f)
{
    // The ones are written again here although Option2_Click and Combo1_Click write them too, so
    // that the weights agree with the [Count] entry shown at the moment of OK, whatever was loaded
    // before.
    if (trim_blanks(f["Combo1_0"].text) == count_entry) {
        fill_ones(model.run_row_count);
        return true;
    }
    if (f.chosen(0))
        return true;
    return f.refuse(insufficient, "Please select Weight variable (or Frequency).", "Combo1_0");
}

bool slot_check(QuorAccAnalysisForm& f, int slot, const char* request)
{
    // refuse runs only when nothing is chosen, and it returns false, so the whole expression is
    // the result of the check.
    return f.chosen(slot) || f.refuse(insufficient, request, control_name("Combo1", slot));
}

// A number box within [low, high]; `present` and `range` are the requests.
bool value_check(QuorAccAnalysisForm& f, const char* box, float low, float high, const std::string& present,
                 const std::string& range, float& stored)
{
    float value = 0;
    if (!typed_number(f[box].text, value))
        return f.refuse(insufficient, present, box);
    // Both ends are accepted: with limits 1 and 250, the values 1 and 250 pass and 250.5 is
    // refused.
    if (value < low || value > high)
        return f.refuse(out_of_range, range, box);
    // Written only after both tests, so a refused entry leaves the parameter at its previous
    // value.
    stored = value;
    return true;
}

bool maximum_check(QuorAccAnalysisForm& f, bool optional_form, const char* range_request = nullptr)
{
    // The limits are the shortest and longest distances held for the distance table. The caller
    // only varies the wording: where the box can be unticked, the request says so.
    return value_check(f, "Text1_3", distance.disttable_minimum, distance.disttable_diameter,
                       optional_form ? "Please enter Maximum Distance (or uncheck box)."
                                     : "Please enter Maximum Distance.",
                       range_request ? range_request : "Please re-enter Maximum Distance.", model.maximum_distance);
}

bool capacity_value_check(QuorAccAnalysisForm& f, const char* request, const char* range_request)
{
    // The upper limit is the current total weight, so the total must be settled before this is
    // called. With weights summing to 250 a capacity from 1 to 250 is taken.
    return value_check(f, "Text2_3", 1, static_cast<float>(model.total_weight), request, range_request,
                       model.threshold_capacity);
}

// The maximum distance of the commands in competition: 1E33 when its box
// is off.
bool competition_maximum(QuorAccAnalysisForm& f, const char* range_request = nullptr)
{
    if (!f["Check1_0"].value) {
        model.maximum_distance = 1E33f;
        return true;
    }
    // The box is ticked, so a number is now required, and the request offers unticking as the
    // other way out.
    return maximum_check(f, true, range_request);
}

// With the box off, 1.1 times the table's longest distance.
bool catchment_maximum(QuorAccAnalysisForm& f)
{
    if (!f["Check1_0"].value) {
        // The tenth on top keeps the longest trip in the table clearly inside the limit: a longest
        // distance of 50 gives 55. The product is formed in double and then narrowed to float.
        model.maximum_distance = static_cast<float>(distance.disttable_diameter * 1.1);
        return true;
    }
    return maximum_check(f, true);
}

// Called ahead of a capacity check. A total of 0 would make the accepted range 1 to 0, which no
// number can meet; the row count stands in, as if each client weighed 1.
void weight_fallback()
{
    if (model.total_weight == 0)
        model.total_weight = model.run_row_count;
}

bool ValidateProxRegu(QuorAccAnalysisForm& f)
{
    if (!weight_check(f) || !maximum_check(f, false))
        return false;
    // The flag is held as -1 for ticked and 0 for unticked, like the other flags in the shared
    // state, so code testing it should compare with 0 and not with 1.
    model.model_option_flag = f["ChkPareto"].value ? -1 : 0;
    return true;
}

bool ValidateProxComp(QuorAccAnalysisForm& f)
{
    // The checks stop at the first refusal, so the user gets one message at a time and the focus
    // stays on the control it was about.
    return weight_check(f) && slot_check(f, 2, "Please select Competition Distance variable.") &&
           competition_maximum(f);
}

bool ValidateDistanceComp(QuorAccAnalysisForm& f)
{
    // The two distance commands have no parameter boxes in their layout. Check1_0 therefore stays
    // off and the maximum becomes 1E33 without any question.
    return ValidateProxComp(f);
}

bool ValidateProxCoefComp(QuorAccAnalysisForm& f)
{
    if (!weight_check(f) || !slot_check(f, 2, "Please select Competition Distance variable.") ||
        !competition_maximum(f, "Please re-enter Maximum Distance (or uncheck box)."))
        return false;
    if (!f["Check1_1"].value) {
        // With the box off the capacity is the whole weight, which is also the largest value that
        // could have been typed.
        model.threshold_capacity = static_cast<float>(model.total_weight);
        return true;
    }
    return capacity_value_check(f, "Please enter Proximity Coefficient Capacity (or uncheck box).",
                                "Please re-enter Proximity Coefficient Capacity (or uncheck box).");
}

bool ValidateThreshold(QuorAccAnalysisForm& f)
{
    // Has to come first, since the total weight is the upper limit in the capacity check at the
    // end of the chain.
    weight_fallback();
    return weight_check(f) &&
           capacity_value_check(f, "Please enter Threshold Capacity.", "Please re-enter Threshold Capacity.");
}

bool ValidateThresholdComp(QuorAccAnalysisForm& f)
{
    weight_fallback();
    return weight_check(f) && slot_check(f, 2, "Please select Competition Distance variable.") &&
           capacity_value_check(f, "Please enter Threshold Capacity.", "Please re-enter Threshold Capacity.");
}

bool ValidateProxCoef(QuorAccAnalysisForm& f)
{
    weight_fallback();
    if (!weight_check(f))
        return false;
    // The profiles offer no parameter boxes, so both values are set to their widest: the whole
    // weight and the longest distance. Going on to the checks below would ask for numbers the user
    // has no box to type in.
    if (is_command("&Location Profiles (Individual)")) {
        model.threshold_capacity = static_cast<float>(model.total_weight);
        model.maximum_distance = distance.disttable_diameter;
        return true;
    }
    return maximum_check(f, false) && capacity_value_check(f, "Please enter Proximity Coefficient Capacity.",
                                                           "Please re-enter Proximity Coefficient Capacity.");
}

bool ValidateCatchRegu(QuorAccAnalysisForm& f)
{
    if (!weight_check(f))
        return false;
    // Ticked and locked for the second best distance, but free to be unticked for the regular
    // catchment areas. That is why only the latter's request mentions unchecking the box.
    if (f["Check2_1"].value) {
        const char* request = is_command("Second Best Catchment &Distance")
                                  ? "Please select Capacity variable."
                                  : "Please select Capacity variable (or uncheck box).";
        if (!slot_check(f, 1, request))
            return false;
    } else {
        // Without a capacity field the same array that a picked field would fill gets the
        // unlimited value for each centre, 1 to run_col_count. Skipping this would leave
        // capacities from an earlier pick in force.
        auto& c = model.loc_array_c;
        if (c.size() < static_cast<std::size_t>(model.run_col_count) + 1)
            c.resize(static_cast<std::size_t>(model.run_col_count) + 1);
        for (std::int32_t k = 1; k <= model.run_col_count; ++k)
            c[static_cast<std::size_t>(k)] = unlimited_capacity;
    }
    if (!catchment_maximum(f))
        return false;
    model.model_option_flag = f["ChkPareto"].value ? -1 : 0;
    return true;
}

bool ValidateSecondStat(QuorAccAnalysisForm& f)
{
    // All three columns must be picked: the centre each client is allocated to, then the best and
    // the second best distance. The order of the tests sets the order in which the user is asked.
    return weight_check(f) && slot_check(f, 2, "Please select Allocation Centre variable.") &&
           slot_check(f, 1, "Please select Best Catchment Distance variable.") &&
           slot_check(f, 3, "Please select Second Best Catchment Distance variable.") && catchment_maximum(f);
}

bool ValidateBest(QuorAccAnalysisForm& f)
{
    // Slot 3, the excluded locations, is optional for the alternate commands and so is not asked
    // for here.
    if (!weight_check(f) || !slot_check(f, 2, "Please select Allocation Centre variable.") ||
        !slot_check(f, 1, "Please select Capacity variable."))
        return false;
    model.maximum_distance = distance.disttable_diameter;
    return true;
}

bool ValidateCatchHitch(QuorAccAnalysisForm& f)
{
    // The total is set again for [Count] because it is compared with the total capacity below; a
    // sum left from a picked field would give a false mismatch.
    if (trim_blanks(f["Combo1_0"].text) == count_entry)
        model.total_weight = model.run_row_count;
    if (!weight_check(f) || !slot_check(f, 1, "Please select Capacity variable."))
        return false;
    const double demand = model.total_weight, capacity = accessibility.total_capacity;
    // The comparison is exact, so even a small fraction of difference brings up the question. The
    // capacity side is the sum stored when the capacity field of slot 1 was picked.
    if (demand != capacity) {
        // Names the side that is missing: a demand of 120 against a capacity of 100 announces an
        // external capacity of 20, the reverse an external demand of 20.
        const bool short_of_capacity = demand > capacity;
        const std::string text = std::string("Total demand and capacity do not match\r\n") +
                                 (short_of_capacity ? "External capacity of" : "External demand of") +
                                 print_form(short_of_capacity ? demand - capacity : capacity - demand) +
                                 " units will be added to balance the book.";
        // Nothing is added to the totals here; the answer only decides whether the form may close.
        // Cancel returns without a further message and leaves the dialog open for another choice.
        if (question_ask(text, reply::style_ok_cancel, "Quorvan Confirmation Query") == reply::cancel)
            return false;
    }
    model.maximum_distance = distance.disttable_diameter;
    return true;
}

} // namespace
} // namespace quoraccanalysis_detail

// control_name("Text1", 4) gives "Text1_4". set_value reads the index back from the last character
// alone, so an index must stay a single digit.
std::string control_name(const char* array, int index)
{
    return std::string(array) + "_" + std::to_string(index);
}

// Each row gives the command's caption, the start of the direction frame's title, the use of slots
// 0 to 3, the use of the maximum distance and of the capacity, and then, where needed, the Pareto
// option, a window title and a capacity label. The table is built on first use because
// dialogs_registered asks for it while the program's globals are still being set up.
const std::vector<AccessLayout>& access_layouts()
{
    using S = SlotUse;
    using P = ParamUse;
    const S n = S::none, q = S::required;
    static const std::vector<AccessLayout> layouts = {
        {"&Regular Proximity Count", "Calculate Proximity Counts for ", {q, n, n, n}, P::required, P::no},
        {"&Proximity Count in Competition",
         "Calculate Proximity Counts in Competition for ",
         {q, n, q, n},
         P::optional,
         P::no},
        {"&Regular Threshold Distance", "Calculate Threshold Distances for ", {q, n, n, n}, P::no, P::required},
        {"Pro&ximity Coefficient in Competition",
         "Calculate Proximity Coefficients in Competition for ",
         {q, n, q, n},
         P::optional,
         P::optional},
        {"&Average Distance in Competition",
         "Calculate Average Distance in Competition for ",
         {q, n, q, n},
         P::none,
         P::none},
        {"&Worst Case Distance in Competition",
         "Calculate Worst Case Distances in Competition for ",
         {q, n, q, n},
         P::none,
         P::none},
        {"&Average Threshold Distance", "Calculate Average Distances for ", {q, n, n, n}, P::no, P::required},
        {"&Threshold Distance in Competition",
         "Calculate Threshold Distances in Competition for ",
         {q, n, q, n},
         P::no,
         P::required},
        {"Proximity &Coefficients",
         "Calculate Proximity Coefficients for ",
         {q, n, n, n},
         P::required,
         P::required,
         false,
         nullptr,
         "Proximity Coefficient Capacity:"},
        {"&Regular Catchment Areas",
         "Calculate Catchment Areas focusing on ",
         {S::on, S::on, n, n},
         P::optional,
         P::no},
        {"Catchment Areas with Linear &Optimization",
         "Allocate Optimized Catchment Areas focusing on ",
         {q, q, n, n},
         P::none,
         P::none},
        {"&Lowest Worst Case Cost Alternate ",
         "Calculate Alternate Catchment Parameters for ",
         {q, q, q, S::off},
         P::none,
         P::none},
        {"&Lowest Mean Trip Cost Alternate ",
         "Calculate Alternate Catchment Parameters for ",
         {q, q, q, S::off},
         P::none,
         P::none},
        {"&Location Profiles (Individual)",
         "Display Location Profiles for ",
         {q, n, n, n},
         P::none,
         P::none,
         false,
         "Select Profile Weight Attribute"},
        {"Trip &End Ranking",
         "Rank Trip Ends for ",
         {n, S::on, n, n},
         P::none,
         P::none,
         false,
         "Select capacity variable for trip end ranking"},
        {"&Pareto Cover Set", "Determine Pareto Cover Set for ", {q, n, n, n}, P::required, P::no, true},
        {"Second Best Catchment &Distance",
         "Calculate Second Best Catchment Distance focusing on ",
         {q, q, n, n},
         P::optional,
         P::no},
        {"Second Best Catchment &Statistics",
         "Calculate Second Best Catchment Statistics focusing on ",
         {q, q, q, q},
         P::optional,
         P::no},
    };
    return layouts;
}

// The number in each row is passed to trace_at before the validator runs. A command without a row
// is accepted without checks: Trip End Ranking has none, its one slot being optional. Captions
// must match those in access_layouts, trailing blanks included, to keep the two tables in step.
const std::vector<AccessValidation>& access_validations()
{
    static const std::vector<AccessValidation> validations = {
        {"&Regular Proximity Count", &quoraccanalysis_detail::ValidateProxRegu, 210},
        {"&Pareto Cover Set", &quoraccanalysis_detail::ValidateProxRegu, 210},
        {"&Proximity Count in Competition", &quoraccanalysis_detail::ValidateProxComp, 220},
        {"&Regular Threshold Distance", &quoraccanalysis_detail::ValidateThreshold, 230},
        {"&Average Threshold Distance", &quoraccanalysis_detail::ValidateThreshold, 230},
        {"&Threshold Distance in Competition", &quoraccanalysis_detail::ValidateThresholdComp, 240},
        {"Pro&ximity Coefficient in Competition", &quoraccanalysis_detail::ValidateProxCoefComp, 243},
        {"&Average Distance in Competition", &quoraccanalysis_detail::ValidateDistanceComp, 246},
        {"&Worst Case Distance in Competition", &quoraccanalysis_detail::ValidateDistanceComp, 246},
        {"&Location Profiles (Individual)", &quoraccanalysis_detail::ValidateProxCoef, 250},
        {"Proximity &Coefficients", &quoraccanalysis_detail::ValidateProxCoef, 250},
        {"&Regular Catchment Areas", &quoraccanalysis_detail::ValidateCatchRegu, 260},
        {"Second Best Catchment &Distance", &quoraccanalysis_detail::ValidateCatchRegu, 260},
        {"Catchment Areas with Linear &Optimization", &quoraccanalysis_detail::ValidateCatchHitch, 270},
        {"&Lowest Mean Trip Cost Alternate ", &quoraccanalysis_detail::ValidateBest, 280},
        {"&Lowest Worst Case Cost Alternate ", &quoraccanalysis_detail::ValidateBest, 280},
        {"Second Best Catchment &Statistics", &quoraccanalysis_detail::ValidateSecondStat, 290},
    };
    return validations;
}

// Returns false in every case so that a validator can return the call itself. The form stays open,
// with the focus on the control to be corrected.
bool QuorAccAnalysisForm::refuse(const std::string& heading, const std::string& request, const std::string& control)
{
    message_wait(heading + "\r\n\r\n" + request, kind::retry);
    focus = control;
    return false;
}

void QuorAccAnalysisForm::set_value(const std::string& control, bool value)
{
    FormControl& c = controls[control];
    // Setting the value a control already has runs no handler, so repeated calls do not reload the
    // field lists.
    if (c.value == value)
        return;
    // Stored before the handlers are called, since Check1_Click and Check2_Click read the new
    // value from the control.
    c.value = value;
    const auto index = control.back() - '0';
    if (control.rfind("Option2_", 0) == 0) {
        if (!value)
            return;
        // The other option is cleared directly and not through set_value, so one click runs one
        // handler. 1 - index turns 0 into 1 and 1 into 0.
        controls[control_name("Option2", 1 - index)].value = false;
        Option2_Click(index);
    } else if (control.rfind("Check1_", 0) == 0) {
        Check1_Click(index);
    } else if (control.rfind("Check2_", 0) == 0) {
        Check2_Click(index);
    }
}

// Works in a fixed order: blank every control, apply the command's layout, choose the first
// direction so that Option2_Click fills the lists, then lock whatever the layout leaves out. The
// layout must precede the direction because Option2_Click looks at the Check2 boxes to see which
// slots to fill.
void QuorAccAnalysisForm::Form_Load()
{
    TraceFrame frame("QuorAccAnalysis:Form_Load");
    const MapfilesState& m = mapfiles;
    slot_info = {};
    list_index = {-1, -1, -1, -1};
    for (int k = 0; k <= 4; ++k)
        for (const char* box : {"Text1", "Text2"}) {
            FormControl& b = controls[control_name(box, k)];
            b.text = "-";
            b.enabled = false;
            // Only the pair numbered 3 is shown, for typing the two parameters; the rest silently
            // hold the value ranges of the slots.
            b.visible = k == 3;
        }
    for (int k = 0; k < 4; ++k) {
        controls[control_name("Combo1", k)].text = "[Inactive]";
        controls[control_name("LBInfo1", k)].text = "Inactive";
        controls[control_name("Label2", k)].text = "Field:";
        controls[control_name("Label3", k)] = {"Value Range", true, false};
    }
    controls["Label1_0"].text = "Maximum Distance:";
    controls["Label1_1"].text = "Threshold Capacity: ";
    controls["Frame3"].text = "Accessibility Parameters";
    controls["Frame4"].text = "Pareto Cover Set Option";
    controls["ChkPareto"].text = "Retain all in case of duplicates";
    controls["OK"].text = "&Ok";
    controls["Cancel"].text = "&Cancel";
    controls["Option2_0"].hint = "Towards destination file " + m.destination_file_path + " with " +
                                 std::to_string(m.destination_count) + " objects";
    controls["Option2_1"].hint =
        "Towards origin file " + m.origin_file_path + " with " + std::to_string(m.origin_count) + " objects";

    const bool same_files = names_one_file(m.origin_file_path, m.destination_file_path);
    const bool bidirectional = distance.disttable_bidirectional != 0;
    if (!same_files) {
        controls["Option2_0"].text =
            "Destinations from " + quoraccanalysis_detail::file_part(trim_blanks(m.destination_file_path));
        controls["Option2_1"].text =
            "Origins from " + quoraccanalysis_detail::file_part(trim_blanks(m.origin_file_path));
        controls["Frame1"].enabled = true;
    } else {
        controls["Option2_0"].text = "Clients travelling towards Service Locations";
        controls["Option2_1"].text = "Service Providers travelling towards Client Locations";
        // With one file for both sides, the two directions differ only if the table holds
        // distances both ways. The second best statistics fix the direction even then.
        controls["Frame1"].enabled = !quoraccanalysis_detail::second_statistics() && bidirectional;
    }
    controls["Option2_0"].enabled = controls["Option2_1"].enabled = controls["Frame1"].enabled;
    // Minimum above maximum marks an empty range, which the first real value compared with it
    // replaces at both ends.
    tables.range_min = 1.0E30f;
    tables.range_max = -1.0E30f;

    for (const char* box : {"Check1_0", "Check1_1"}) {
        controls[box].value = false;
        controls[box].enabled = false;
    }
    controls["ChkPareto"].enabled = false;
    for (int k = 0; k < 4; ++k)
        controls[control_name("Frame2", k)].enabled = false;
    controls["Frame3"].enabled = controls["Frame4"].enabled = false;

    // Stays null when no row matches the command; the slot, parameter and Pareto frames then
    // remain disabled as set above.
    const AccessLayout* layout = nullptr;
    for (const AccessLayout& l : access_layouts())
        if (quoraccanalysis_detail::is_command(l.caption)) {
            layout = &l;
            break;
        }
    if (layout) {
        controls["Frame1"].text = layout->frame1;
        if (layout->window)
            caption = layout->window;
        if (layout->capacity_label)
            controls["Label1_1"].text = layout->capacity_label;
        for (int k = 0; k < 4; ++k) {
            // A required slot is ticked and locked, an "on" slot is ticked but can be unticked, an
            // "off" slot starts unticked and can be ticked, and "none" leaves the slot's frame
            // disabled.
            const SlotUse use = layout->slots[static_cast<std::size_t>(k)];
            if (use == SlotUse::none)
                continue;
            const std::string box = control_name("Check2", k);
            controls[control_name("Frame2", k)].enabled = true;
            // Goes through set_value so that ticking runs Check2_Click, which enables the slot's
            // field list.
            set_value(box, use != SlotUse::off);
            controls[box].enabled = use != SlotUse::required;
        }
        // A parameter marked "no" still counts: the frame is enabled for the other one, and only
        // the box and label of the unused parameter are locked. The whole frame is off only when
        // both are "none".
        const bool parameters = layout->maximum_distance != ParamUse::none || layout->capacity != ParamUse::none;
        controls["Frame3"].enabled = parameters;
        const auto parameter = [&](ParamUse use, int index) {
            const std::string box = control_name("Check1", index);
            if (use == ParamUse::none)
                return;
            // Required ticks the box and, through Check1_Click, opens its number box; optional
            // leaves it unticked but free to tick. For "no" it is both unticked and locked.
            set_value(box, use == ParamUse::required);
            controls[box].enabled = use == ParamUse::optional;
            if (use == ParamUse::no)
                controls[control_name("Label1", index)].enabled = false;
        };
        parameter(layout->maximum_distance, 0);
        parameter(layout->capacity, 1);
        if (layout->pareto) {
            controls["Frame4"].enabled = controls["ChkPareto"].enabled = true;
            controls["ChkPareto"].value = false;
        }
    }

    set_value("Option2_0", true);
    // Cleared directly, so no handler runs: neither direction shows as chosen, but the tables and
    // lists loaded by Option2_Click(0) stay in place.
    if (same_files && !bidirectional)
        controls["Option2_0"].value = false;

    // Set after the direction is chosen, because Option2_Click writes hints of its own that would
    // otherwise replace these.
    controls["Text1_3"].hint = shown_text(shown_distance(distance.disttable_minimum)) +
                               "<= Maximum Distance <= " + shown_text(distance.disttable_diameter);
    controls["Text2_3"].hint = "1 <= Threshold Capacity <=" + general_text(model.total_weight, 15, '.');
    if (controls["Check1_0"].value) {
        controls["Text1_3"].text = "?";
        controls["Text1_3"].enabled = true;
    }
    if (controls["Check1_1"].value) {
        controls["Text2_3"].text = "?";
        controls["Text2_3"].enabled = true;
    }
    if (!controls["Frame1"].enabled)
        controls["Option2_0"].enabled = controls["Option2_1"].enabled = false;
    // Slots outside the layout are locked as a whole here, label, box and list together, once the
    // lists have been filled.
    for (int k = 0; k < 4; ++k) {
        if (controls[control_name("Frame2", k)].enabled)
            continue;
        for (const char* part : {"Label2", "Label3", "Check2", "Combo1"})
            controls[control_name(part, k)].enabled = false;
        controls[quoraccanalysis_detail::min_box(k)].enabled = controls[quoraccanalysis_detail::max_box(k)].enabled =
            false;
    }
    if (!controls["Frame3"].enabled)
        for (const char* part : {"Check1_0", "Check1_1", "Label1_0", "Label1_1", "Text1_3", "Text2_3"})
            controls[part].enabled = false;
    shell.progress_start_time = -1;
    // Option2_Click has just marked slot 3 as having no information, but for these commands it
    // starts switched off. The text is parked in slot_info, from where Check2_Click shows it when
    // the user ticks the box.
    if (quoraccanalysis_detail::alternate_command()) {
        controls["Check2_3"].value = false;
        controls["Combo1_3"].enabled = false;
        slot_info[3] = "No information";
        controls["LBInfo1_3"].text = "Inactive";
    }
}

void QuorAccAnalysisForm::Form_Activate()
{
    shell.progress_start_time = -1;
    focus = "Cancel";
}

// Index 0 makes the origins the clients and the destinations the centres, index 1 the reverse.
// Rows always stand for clients and columns for centres, so both counts and both table paths
// change together. Every earlier pick is then dropped, since its column belonged to the former
// table.
void QuorAccAnalysisForm::Option2_Click(int index)
{
    TraceFrame frame("QuorAccAnalysis:Option2_Click");
    shell.abort_flag = 0;
    const MapfilesState& m = mapfiles;
    const bool same_files = names_one_file(m.destination_file_path, m.origin_file_path);
    // With one file on both sides the two names are the same, so the labels read
    // "Origin/Destination" in either direction.
    const std::string n1 = same_files ? "Origin/Destination" : "Origin";
    const std::string n2 = same_files ? "Origin/Destination" : "Destination";
    const bool competition = quoraccanalysis_detail::competition_command();
    const auto allocation = [&](const std::string& n) {
        return (competition ? "Competition distance per " : "Allocation centre per ") + n;
    };
    if (index == 0) {
        tables.field_source_file = m.origin_file_path;
        model.run_row_count = m.origin_count;
        model.target_table_path = m.destination_file_path;
        controls["Frame2_0"].text =
            (quoraccanalysis_detail::is_command("&Pareto Cover Set") ? "Activation variable per "
                                                                     : "Weight variable per ") +
            n1;
        controls["Frame2_1"].text = quoraccanalysis_detail::second_statistics() ? "Best Catchment Distance per " + n1
                                                                                : "Capacity variable per " + n2;
        controls["Frame2_2"].text = allocation(n1);
        controls["Frame2_3"].text = quoraccanalysis_detail::alternate_command()
                                        ? "Excluded locations per destination"
                                        : "Second Best Catchment Distance per " + n1;
        model.run_col_count = m.destination_count;
        model.providers_travel_flag = 0;
    } else {
        tables.field_source_file = m.destination_file_path;
        model.run_row_count = m.destination_count;
        model.target_table_path = m.origin_file_path;
        controls["Frame2_0"].text = "Weight variable per " + n2;
        controls["Frame2_1"].text = "Capacity variable per " + n1;
        controls["Frame2_2"].text = allocation(n2);
        model.run_col_count = m.origin_count;
        // Set to -1 only when the reverse direction was chosen and the table holds distances both
        // ways; in all other cases it is 0.
        model.providers_travel_flag = distance.disttable_bidirectional != 0 ? -1 : 0;
    }

    // Refill the slots for the new tables.
    const std::string client = path_expand(trim_blanks(tables.field_source_file));
    const std::string centre = path_expand(trim_blanks(model.target_table_path));
    const auto takes_part = [&](int k) {
        const FormControl& box = controls[control_name("Check2", k)];
        // A slot that is off but can still be ticked is filled as well, so its list is ready when
        // the user turns it on.
        return box.value || box.enabled;
    };
    const auto fill = [&](int k, const std::string& table, bool numeric) {
        FormControl& combo = controls[control_name("Combo1", k)];
        ListControl list;
        list.items = combo.items;
        list.list_index = list_index[static_cast<std::size_t>(k)];
        std::int32_t records = 0, fields = 0;
        LoadVarCombo(table, list, numeric ? 1 : 0, records, fields);
        combo.items = list.items;
        combo.text = list.text;
        // Only slot 2 keeps the place LoadVarCombo hands back, which is used just below to load
        // that field. The others go back to -1 and count as not chosen until the user picks.
        list_index[static_cast<std::size_t>(k)] = k == 2 ? list.list_index : -1;
    };
    if (takes_part(0)) {
        fill(0, client, true);
        // The entry goes in at the end, after the numeric fields, and is chosen at once: with five
        // fields it takes place 5, counting from 0. The weights are set to ones to match, so OK
        // works without a pick.
        controls["Combo1_0"].items.push_back(quoraccanalysis_detail::count_entry);
        controls["Combo1_0"].text = quoraccanalysis_detail::count_entry;
        list_index[0] = static_cast<int>(controls["Combo1_0"].items.size()) - 1;
        controls["Text1_0"].text = controls["Text2_0"].text = "1";
        quoraccanalysis_detail::fill_ones(model.run_row_count);
        controls["LBInfo1_0"].text = quoraccanalysis_detail::count_label();
    }
    // Agrees with the ones just stored as weights; picking a weight field later replaces it with
    // the sum of that field.
    model.total_weight = model.run_row_count;
    if (takes_part(1)) {
        fill(1, quoraccanalysis_detail::second_statistics() ? client : centre, false);
        controls["Text1_1"].text = controls["Text2_1"].text = "?";
        controls["LBInfo1_1"].text = "No Information";
    }
    if (takes_part(2)) {
        fill(2, client,
             quoraccanalysis_detail::alternate_command() || quoraccanalysis_detail::second_statistics() ? false : true);
        // A field already selected in the new list is loaded as if the user had clicked it;
        // otherwise the name would show while the array still held old values.
        if (chosen(2)) {
            controls["Combo1_2"].text = controls["Combo1_2"].items[static_cast<std::size_t>(list_index[2])];
            Combo1_Click(2);
        }
        controls["Text1_2"].text = controls["Text2_2"].text = "?";
        controls["LBInfo1_2"].text = "No Information";
    }
    if (takes_part(3)) {
        fill(3, client, false);
        controls["Text1_4"].text = controls["Text2_4"].text = "?";
        controls["LBInfo1_3"].text = "No Information";
    }
    if (quoraccanalysis_detail::second_statistics()) {
        // Fields whose names begin with these letters, in either case, are picked automatically
        // for the second best statistics.
        const std::pair<int, const char*> preselect[] = {{1, "FBD"}, {2, "FBC"}, {3, "SBD"}};
        for (const auto& [slot, prefix] : preselect) {
            FormControl& combo = controls[control_name("Combo1", slot)];
            // Searches from the end, so the last match wins: of FBD1 and FBD2 the second is taken.
            // The test lowers i before the body uses it, so the loop ends after place 0 without
            // the unsigned counter wrapping.
            for (std::size_t i = combo.items.size(); i-- > 0;)
                if (to_upper(combo.items[i].substr(0, 3)) == prefix) {
                    combo.text = combo.items[i];
                    Combo1_Click(slot);
                    break;
                }
            // Read only after the pick for slot 3, whose Combo1_Click writes the range into the
            // boxes numbered 4. If no field matched, they still hold "?".
            if (slot == 3)
                controls["Text1_3"].hint = controls["Text1_4"].text + "<= Distance Range<= " + controls["Text2_4"].text;
        }
    }
    controls["Text2_3"].hint = controls["Text1_0"].text + "<= Threshold Capacity Range<= " + controls["Text2_0"].text;
    tables.range_min = 1.0E30f;
    tables.range_max = -1.0E30f;
}

// Ticking or unticking discards a number typed earlier; the box returns to "?" when opened and to
// "-" when locked.
void QuorAccAnalysisForm::Check1_Click(int index)
{
    FormControl& box = controls[index == 0 ? "Text1_3" : "Text2_3"];
    const bool on = controls[control_name("Check1", index)].value;
    box.text = on ? "?" : "-";
    box.enabled = on;
}

// The information text is kept in slot_info while the slot is off and restored when it is ticked
// again. The picked field and its loaded values are not touched, so code that must honour the box
// has to look at the box itself.
void QuorAccAnalysisForm::Check2_Click(int index)
{
    FormControl& info = controls[control_name("LBInfo1", index)];
    const auto k = static_cast<std::size_t>(index);
    if (controls[control_name("Check2", index)].value) {
        controls[control_name("Combo1", index)].enabled = true;
        info.text = slot_info[k];
    } else {
        controls[control_name("Combo1", index)].enabled = false;
        slot_info[k] = info.text;
        info.text = "Inactive";
    }
}

// Turns the text in a slot's list into a choice, loads that column into the array named by
// slot_target, and updates the range boxes, the information text and the totals the validators
// rely on. Option2_Click calls it too, for fields it picks itself.
void QuorAccAnalysisForm::Combo1_Click(int index)
{
    // A load that failed before leaves no stop behind for this one.
    shell.abort_flag = 0;
    guarded("QuorAccAnalysis:Combo1_Click", [&] {
        const auto k = static_cast<std::size_t>(index);
        FormControl& combo = controls[control_name("Combo1", index)];
        FormControl& info = controls[control_name("LBInfo1", index)];
        FormControl& low = controls[quoraccanalysis_detail::min_box(index)];
        FormControl& high = controls[quoraccanalysis_detail::max_box(index)];
        // Cleared first, so text that matches no item leaves the slot unchosen. The loop does not
        // stop at a match, so of two equal items the later one is recorded.
        list_index[k] = -1;
        for (std::size_t i = 0; i < combo.items.size(); ++i)
            if (combo.items[i] == trim_blanks(combo.text))
                list_index[k] = static_cast<int>(i);
        // Counts only in slot 0; the same text in another slot would be treated as a field name.
        const bool count = index == 0 && trim_blanks(combo.text) == quoraccanalysis_detail::count_entry && chosen(0);
        if (!chosen(index)) {
            info.text = "No Information";
            low.text = high.text = index == 0 ? "" : "-";
            if (index == 0)
                controls["Label1_1"].hint = controls["Text2_3"].hint = "";
        } else if (count) {
            low.text = high.text = "1";
            quoraccanalysis_detail::fill_ones(model.run_row_count);
            tables.range_min = tables.range_max = 1;
            info.text = quoraccanalysis_detail::count_label();
            model.total_weight = model.run_row_count;
        } else {
            // The name stored in the shared state is cut to ten characters, the most a dBASE field
            // name can hold.
            const quoraccanalysis_detail::SlotTarget target = quoraccanalysis_detail::slot_target(index);
            *target.field = trim_blanks(combo.text).substr(0, 10);
            tables.field_table_order = target.labels ? 0 : -1;
            if (target.labels)
                tables.load_field_as_text = 0;
            float sum = 0;
            Dbase_Field2Mem(path_expand(trim_blanks(target.table)), trim_blanks(*target.field), *target.values, sum);
            // Put back to -1 so that a load of labels does not leave its setting behind for the
            // next numeric load.
            tables.field_table_order = -1;
            statusbar_change(quoraccanalysis_detail::prompt_set_model);
            if (target.labels) {
                // A copy is sorted, so the shared list keeps its order. The sorting is by text and
                // not by number: the labels 2, 9 and 10 are shown as the range 10-9. An empty list
                // gives an empty range.
                std::vector<std::string> labels = QuorExtend.ListSort;
                std::sort(labels.begin(), labels.end());
                const std::string first = labels.empty() ? std::string() : labels.front();
                const std::string last = labels.empty() ? std::string() : labels.back();
                info.text = "Value Range:" + first + "-" + last;
                low.text = first;
                high.text = last;
            } else if (index == 0) {
                info.text = shown_text(tables.range_min) + "<= Value <=" + shown_text(tables.range_max) + ". Sum: " +
                            shown_text(field_sum(path_expand(trim_blanks(target.table)), trim_blanks(*target.field)));
                low.text = trim_blanks(quoraccanalysis_detail::wide_number(tables.range_min));
                high.text = trim_blanks(quoraccanalysis_detail::wide_number(tables.range_max));
                // Becomes the upper limit for a typed capacity and the demand side of the
                // comparison in ValidateCatchHitch.
                model.total_weight = sum;
            } else {
                info.text = "Value Range: " + shown_text(tables.range_min) + "-" + shown_text(tables.range_max) +
                            ". Sum: " +
                            shown_text(field_sum(path_expand(trim_blanks(target.table)), trim_blanks(*target.field)));
                low.text = quoraccanalysis_detail::wide_number(tables.range_min);
                high.text = quoraccanalysis_detail::wide_number(tables.range_max);
                // For the second best statistics slot 1 holds distances, whose sum must not be
                // taken for a capacity.
                if (index == 1 && !quoraccanalysis_detail::second_statistics())
                    accessibility.total_capacity = sum;
            }
        }
        // The rest concerns the capacity limits, which depend only on the weights.
        if (index != 0)
            return;
        if (chosen(0))
            controls["Text2_3"].hint =
                single2text(tables.range_min) + "<= Threshold Capacity Range<= " + single2text(tables.range_max);
        // For these commands the hint just set, the range of single weights, is replaced by one
        // running from 1 to the total weight.
        if (quoraccanalysis_detail::capacity_range_command()) {
            // With no field or with [Count] each row weighs 1, so 250 clients give a limit of 250.
            if (!chosen(0) || count)
                model.total_weight = model.run_row_count;
            const std::string label = quoraccanalysis_detail::threshold_command() ? "Threshold Distance Capacity"
                                                                                  : "Proximity Coefficient Capacity";
            controls["Label1_1"].text = label;
            controls["Text2_3"].hint = "1 <= " + label + " <=" + print_form(model.total_weight);
        }
    });
}

// Finds the command's validator, runs it, and closes the form only if it passes. After a refusal
// the form stays open with the values loaded so far, so the user can correct one entry and press
// OK again.
void QuorAccAnalysisForm::OK_Click()
{
    const bool valid = guarded("QuorAccAnalysis:OK_Click", [&] {
        for (const AccessValidation& v : access_validations())
            if (quoraccanalysis_detail::is_command(v.caption)) {
                trace_at(v.location);
                if (!v.validator(*this))
                    return false;
                // Only the first row that matches is used; without a match the loop simply ends
                // and the form is accepted.
                break;
            }
        return true;
    });
    if (!valid)
        return;
    // Clears a stop left by an earlier failed field load, so that an accepted form is not mistaken
    // for a cancelled one.
    shell.abort_flag = 0;
    close();
}

// Handlers have changed the shared model while the dialog was open, so models_defaults is run
// again before closing. The abort flag of -1 tells the caller not to go on.
void QuorAccAnalysisForm::Cancel_Click()
{
    models_defaults();
    statusbar_change(prompt::idle);
    shell.abort_flag = -1;
    close();
}

void access_prepare(QuorAccAnalysisForm& form)
{
    form.Form_Load();
}

// Checks the distance table first, then loads, activates and shows the form. On return the abort
// flag tells the caller whether to calculate.
void access_init()
{
    TraceFrame frame("access_init");
    shell.abort_flag = 0;
    std::string description;
    testdist(distance.disttable_base_path, description, distance.disttable_extension);
    // testdist answers through the abort flag, which is why it is cleared just before; a stop here
    // ends the command before any dialog appears.
    if (shell.abort_flag != 0)
        return;
    statusbar_change(quoraccanalysis_detail::prompt_set_analysis);
    const std::string command = shell.current_command.substr(0, 40);
    if (command != accessibility.previous_access_command)
        accessibility.previous_access_command = command;
    // Must come before the form loads, because loading already stores the row and column counts,
    // the table paths and the total weight in the model.
    models_defaults();
    QuorAccAnalysisForm form;
    const bool prepared = guarded("access_init", [&] {
        access_prepare(form);
        return true;
    });
    // The lambda itself can only return true, so false means that guarded cut the loading short.
    // That counts as a cancel, and the half-prepared form is not shown.
    if (!prepared) {
        shell.abort_flag = -1;
        return;
    }
    form.Form_Activate();
    ui_driver().show_form(form);
    // A dialog closed without OK or Cancel is cancelled.
    if (form.is_open())
        form.Cancel_Click();
}

} // namespace qv

namespace qv {
namespace quoraccanalysis_detail {
namespace {

// The commands of the dialog open it through the model command family.
const bool dialogs_registered = [] {
    // Runs while the program's globals are being set up, before main, and makes access_init the
    // dialog of each command in the table. A new row in access_layouts is thus enough to have its
    // command open this form.
    for (const AccessLayout& layout : access_layouts())
        model_command(layout.caption).dialog = access_init;
    // The value itself carries nothing; it gives the constant something to be initialised with, so
    // that the loop runs.
    return true;
}();

} // namespace
} // namespace quoraccanalysis_detail
} // namespace qv
