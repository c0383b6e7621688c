/*
 * Runs a model wizard whose dialog is held as data: maps of controls and frames that click
 * handlers read and change. Form_Load sets the fixed texts, then selects the first model
 * alternative, whose click turns category and option into a model type and loads that type's
 * fields and defaults. From page 2 on, Next and Finish call ValidateStep, which walks a rule table
 * that both checks boxes and stores accepted values in the shared model and service state,
 * stopping at the first refusal. ShowItems then lays out the next page from a second table. Finish
 * clears the abort flag before its check, while Cancel and the close box set it to -1.
 */
#include "servicewizard/quorwizard.h"

#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "platform/filereplace.h"
#include "platform/numberread.h"
#include "servicewizard/servicemodel.h"
#include "shell/cmdline.h"
#include "project/iomode.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/typednumber.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace qv {

namespace quorwizard_detail {
namespace {

// Stands in a field list until a field is chosen. blank() compares against this same constant, so
// an untouched list is refused like an empty box.
constexpr const char* no_choice = "[!Select...]";
constexpr int field_height = 1335; // fraFieldSpec with its field list
constexpr int value_height = 900;  // fraFieldSpec with its value box

// The numbers are the categories held in service.model_selection[1], and optAlgor_Click indexes
// its offsets with them, so the values must not be reordered.
enum Family { coverage = 1, expansion = 2, relocation = 3, reduction = 4, combination = 5 };

// Reverses the numbering of optAlgor_Click: option 3 of combination gives type 3 + 19 = 22, which
// falls in 20 to 25 and so maps back to combination. Types outside 1 to 25 give 0, which is no
// family.
int family_of(int type)
{
    if (type == 1)
        return coverage;
    if (type >= 2 && type <= 7)
        return relocation;
    if (type >= 8 && type <= 13)
        return reduction;
    if (type >= 14 && type <= 19)
        return expansion;
    return type >= 20 && type <= 25 ? combination : 0;
}

bool among(int type, std::initializer_list<int> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

bool listed(const std::vector<int>& types, int type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Written by optAlgor_Click, so it follows the selected alternative on page 1.
int current_type()
{
    return service.model_selection[0];
}

// The form reads the category but does not set it; it has to hold 1 to 5 before Form_Load, or
// optAlgor_Click returns without setting a type.
int current_category()
{
    return service.model_selection[1];
}

// Combination types take the pages and texts of the Expansion type six below.
int page_type(int type)
{
    // 20 becomes 14 and 25 becomes 19. The page table and the explanation table are looked up this
    // way, while the value modes and the rule tables list 20 to 25 themselves and take the real
    // type.
    return type >= 20 && type <= 25 ? type - 6 : type;
}

// The frames HideComponents switches off before a page is built. A frame that a page shows but
// this list lacks would stay visible on the pages after it.
const std::vector<const char*> item_frames = {"fraFieldIn",   "fraFieldOut", "fraFieldWeight", "fraDistRange",
                                              "fraFinish",    "fraIOmode",   "fraCriterium",   "fraFieldSpec",
                                              "fraSolMethod", "fraAlgor",    "fraRemoval",     "fraFieldNoGo"};

// The frame each control sits in.
std::string frame_of(const std::string& control)
{
    // An empty frame name means the control sits directly on the form, so refuse() looks only at
    // the control's own visibility; a control missing from the map is treated the same way.
    static const std::map<std::string, std::string> frames = {{"cboFieldSpec", "fraFieldSpec"},
                                                              {"txtCoverDist", "fraFieldSpec"},
                                                              {"cboFieldNoGo", "fraFieldNoGo"},
                                                              {"cboFieldIn", "fraFieldIn"},
                                                              {"cboFieldWeight", "fraFieldWeight"},
                                                              {"txtTop", "fraCriterium"},
                                                              {"txtPerc", "fraCriterium"},
                                                              {"txtThres", "fraCriterium"},
                                                              {"txtDistRange", "fraDistRange"},
                                                              {"cboFieldOut", "fraFieldOut"},
                                                              {"cmdFinish", ""},
                                                              {"cmdNext", ""}};
    const auto at = frames.find(control);
    return at == frames.end() ? std::string() : at->second;
}

std::string three_decimals(double value)
{
    return format_pattern(value, "0.000", shell.decimal_separator);
}

std::string plain(float value)
{
    return single2text(value);
}

// A 10-character parameter: cut, or padded with blanks.
std::string fixed10(const std::string& text)
{
    std::string out = text.substr(0, 10);
    out.resize(10, ' ');
    return out;
}

// The platform's numeric test.
bool numeric(const std::string& text)
{
    return text_is_numeric(text);
}

// The leading number of the trimmed text, "." as the decimal point; 0 for none.
double leading_number(const std::string& text)
{
    return number_read_leading(trim_blanks(text));
}

// Changes the code written for a threshold condition: reduction_stop and expansion_stop store TVL
// or USL with the switch and THR without it.
bool devel()
{
    return switch_present(Switch::Devel);
}

} // namespace
} // namespace quorwizard_detail

// Builds the key of one member of a control array in the `controls` map: optCrit and 2 give
// optCrit_2.
std::string control_of(const char* array, int index)
{
    return std::string(array) + "_" + std::to_string(index);
}

// Rounds to `digits` significant digits and writes the shortest text. 1234 with two digits gives k
// = 1 - 3 = -2, n = 12 and the text 1200; 0.0456 gives k = 3, n = 46 and .046, without a zero
// before the point.
std::string rounded2text(float value, int digits)
{
    std::string sign;
    double v = value;
    if (v < 0) {
        sign = "-";
        v = -v;
    } else if (v == 0) {
        // Zero leaves early because its logarithm is minus infinity; for the same reason negative
        // values are made positive first and get their sign back at the end.
        return "0";
    }
    const int k = (digits - 1) - static_cast<int>(std::floor(std::log10(v)));
    const double n = std::nearbyint(v * std::pow(10.0, k)); // half to even
    const float r = static_cast<float>(n / std::pow(10.0, k));
    std::string s;
    // Seven decimals show nothing of a value below 1E-07, and larger values outgrow the seven
    // whole digits of the fixed layout, so both go to the general form.
    if (r >= 1E-07f && r <= 9999999.0f) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%015.7f", static_cast<double>(r));
        s = buffer;
        // Stripping stops at the decimal point, which is why the zeros of 1200 survive. The point
        // itself is removed only after the leading zeros are gone and nothing follows it.
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        s.erase(0, s.find_first_not_of('0'));
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        std::replace(s.begin(), s.end(), '.', shell.decimal_separator);
    } else {
        s = general_text(r, 7, shell.decimal_separator);
    }
    return sign + s;
}

// ---------------------------------------------------------------- the form

const FormControl& QuorWizardForm::at(const std::string& control) const
{
    // An unknown name yields one shared default control and adds nothing to the map, unlike
    // controls[...], which creates an entry. Handlers can therefore ask for any control through
    // at() in a const context.
    static const FormControl none;
    const auto found = controls.find(control);
    return found == controls.end() ? none : found->second;
}

bool QuorWizardForm::option(const std::string& array, int index) const
{
    return at(control_of(array.c_str(), index)).value;
}

// Selects one option of an array and then runs its click handler, so code that calls this gets the
// same side effects as a user's click. Switching an option off only clears it and runs no handler.
// The optSol and optRemove arrays have no handler; their state is read when a page is validated.
void QuorWizardForm::set_option(const std::string& array, int index, bool value)
{
    FormControl& c = controls[control_of(array.c_str(), index)];
    if (!value) {
        c.value = false;
        return;
    }
    // Selecting the Yes/No item's option counts as a click even when the
    // page finds it selected already: the choice is remembered per page.
    if (c.value && array != "optUse")
        return;
    // Clears the whole group, whose indices go up to 6 for optAlgor, and looks each one up first
    // so that no missing option is created.
    for (int k = 0; k <= 6; ++k)
        if (const auto other = controls.find(control_of(array.c_str(), k)); other != controls.end())
            other->second.value = false;
    // Has to precede the handlers: optUse_Click reads the state of optUse_0 and would remember the
    // old choice otherwise.
    c.value = true;
    if (array == "optAlgor")
        optAlgor_Click(index);
    else if (array == "optIOmode")
        optIOmode_Click(index);
    else if (array == "optCrit")
        optCrit_Click(index);
    else if (array == "optUse")
        optUse_Click(index);
    else if (array == "optNoGo")
        optNoGo_Click(index);
}

// Types 1, 3 and 4 fit on three pages, the others need four. Finish validates last_step() + 1, so
// these three types have their closing rules under step 4 and the rest under step 5.
int QuorWizardForm::last_step() const
{
    const int type = quorwizard_detail::current_type();
    return type == 1 || type == 3 || type == 4 ? 3 : 4;
}

// Shows the message and returns false, so that callers can return it or assign it to their result.
// The focus is cleared when the control or the frame around it is hidden, and text is selected
// only in boxes whose name begins with txt.
bool QuorWizardForm::refuse(const std::string& message, const std::string& control, bool select_text)
{
    ui_driver().show_message(message, "Quorvan Model Wizard", icon::exclamation);
    // A box of another page keeps its page: nothing hidden gets the focus.
    const std::string frame = quorwizard_detail::frame_of(control);
    const bool shown = at(control).visible && (frame.empty() || at(frame).visible);
    focus = shown ? control : std::string();
    text_selected = shown && select_text && control.rfind("txt", 0) == 0;
    return false;
}

// Prepares the dialog in an order that matters: the run mode and the prompts by category come
// first, then the remembered Yes/No choices, and last the model list, whose selection of
// alternative 1 loads the type's defaults and may change both prompts and choices.
void QuorWizardForm::Form_Load()
{
    guarded("QUORWIZARD74:Form_Load", [&] {
        caption = "Model Wizard";
        // An ampersand marks the access key and a doubled one shows as a single sign. Several of
        // these captions are starting values that LoadItemData replaces by model type, such as
        // those of optCrit and optRemove.
        const std::vector<std::pair<const char*, const char*>> design = {
            {"cmdBack", "<< &Back"},
            {"cmdNext", "&Next >>"},
            {"cmdFinish", "&Finish"},
            {"cmdCancel", "&Cancel"},
            {"lblAbout", "About ..."},
            {"lblMoreInfo", "Click here for more information on this model"},
            {"lblFinish", "Click Finish to run model."},
            {"optIOmode_0", "&Stepwise"},
            {"optIOmode_1", "&Continuous"},
            {"optIOmode_2", "St&epwise && Visual"},
            {"optIOmode_3", "C&ontinuous && Visual"},
            {"optUse_0", "&No"},
            {"optUse_1", "&Yes, for locations only"},
            {"optNoGo_0", "&No"},
            {"optNoGo_1", "&Yes, from this field:"},
            {"optCrit_0", "Find &Best:"},
            {"optCrit_1", "Percentage &Coverage:"},
            {"optCrit_2", "Threshold &Value:"},
            {"optSol_0", "&Width First"},
            {"optSol_1", "&Depth First"},
            {"optRemove_0", "Remove &Random"},
            {"optRemove_1", "Remove &First"},
            {"optRemove_2", "Remove &All"},
            {"optRemove_3", "Remove &Intelligent"},
        };
        for (const auto& [name, text] : design)
            controls[name].text = text;
        for (const char* combo : {"cboFieldSpec", "cboFieldNoGo", "cboFieldIn", "cboFieldWeight", "cboFieldOut"})
            controls[combo].text = quorwizard_detail::no_choice;
        // Heights in twips. ShowItems stacks the frames of a page by adding them up, so a wrong
        // height here shifts each frame below it; fraFieldSpec alone changes its height from page
        // to page.
        const std::vector<std::pair<const char*, int>> heights = {
            {"fraAlgor", 2655},      {"fraFieldSpec", quorwizard_detail::field_height},
            {"fraFieldNoGo", 1335},  {"fraFieldIn", 735},
            {"fraFieldWeight", 735}, {"fraCriterium", 1455},
            {"fraRemoval", 1575},    {"fraDistRange", 735},
            {"fraSolMethod", 975},   {"fraFieldOut", 735},
            {"fraIOmode", 1455},     {"fraFinish", 375}};
        for (const auto& [name, height] : heights)
            frames[name].height = height;
        statusbar_change(39);
        // Logging rules out the two stepwise modes, options 0 and 2, which leaves the continuous
        // ones.
        for (int k = 0; k < 4; ++k)
            controls[control_of("optIOmode", k)].enabled = !(shell.io_mode == io::logging && (k == 0 || k == 2));
        // Kept because Finish decides by the mode at opening whether to adopt the chosen run mode,
        // and Cancel returns to it.
        shell.io_mode_saved = shell.io_mode;
        const auto enabled = [&](int k) { return controls[control_of("optIOmode", k)].enabled; };
        // Turns the stored run mode into an option, falling back to the continuous neighbour where
        // the stepwise one is disabled: a stored 5 under logging selects option 3, and its click
        // stores 8 in turn.
        switch (service.pending_run_mode) {
        case 3: set_option("optIOmode", enabled(0) ? 0 : 1); break;
        case 5: set_option("optIOmode", enabled(2) ? 2 : 3); break;
        case 7: set_option("optIOmode", 1); break;
        case 8: set_option("optIOmode", 3); break;
        // Stores 8 explicitly, since set_option skips the click when option 3 is already selected
        // and the unknown mode would remain.
        default: set_option("optIOmode", 3); service.pending_run_mode = 8;
        }
        controls["optAlgor_5"].enabled = true;
        controls["optAlgor_6"].enabled = true;
        prompt_weight = "Select a field to use as weight:";
        prompt_output = "Select or enter a field to write the results to:";
        prompt_condition = "Set solution condition:";
        prompt_method = "Select solution method:";
        prompt_runmode = "Select run mode:";
        prompt_fixed = "Use field with a partial solution:";
        prompt_model = "Select model alternative:";
        prompt_nogo = "Use No-Go restraint:";
        prompt_ties = std::string("Set removal option in case of equal scores for") + crlf + "     multiple locations:";
        switch (quorwizard_detail::current_category()) {
        case quorwizard_detail::relocation:
            prompt_locations = "Select a field with movable locations:";
            prompt_fixed = "Use a set of fixed locations:";
            break;
        case quorwizard_detail::reduction:
            prompt_locations = "Select a field with removable locations:";
            prompt_fixed = "Use a set of fixed locations:";
            break;
        case quorwizard_detail::expansion:
        case quorwizard_detail::combination:
            prompt_ties =
                std::string("Set addition option in case of equal scores for") + crlf + "     multiple locations:";
            break;
        case quorwizard_detail::coverage: prompt_locations = "Select a field which contains start locations:"; break;
        }
        controls["lblMoreInfo"].visible = false;
        controls["cmdNext"].enabled = true;
        controls["cmdCancel"].enabled = true;
        controls["cmdBack"].enabled = false;
        controls["cmdFinish"].enabled = false;
        controls["optRemove_3"].enabled = false;
        controls["optRemove_3"].visible = false; // no page offers it
        // Index 0 remembers the Yes/No pair of page 2, index 1 the pair of the later page with the
        // range or share; true stands for No. It must be set before Build_ModelList, because
        // optAlgor_Click changes index 1 for Expansion and Combination.
        use_option_no = {true, true};
        wizard_step = 1;
        // Hides fraAlgor along with the other frames, so it has to run before Build_ModelList
        // makes that frame visible again.
        HideComponents();
        Build_ModelList();
        ShowAboutText();
        // With /RES on the command line, in any letter case, the wizard's texts are also written
        // to Resdump.txt in the application folder.
        if (to_upper(shell.command_line).find("/RES") != std::string::npos) {
            std::string dump;
            for (const std::string& line : wizard_text_dump())
                dump += line + crlf;
            file_replace((std::filesystem::path(shell.application_folder) / "Resdump.txt").string(), dump);
        }
    });
}

// Fills page 1 for the current category: captions, the general text and the window title.
// Form_Load and ShowItems(1) both call it, so it must bear being run again on a form already in
// use.
void QuorWizardForm::Build_ModelList()
{
    guarded("QUORWIZARD74:Build_ModelList", [&] {
        static const std::array<const char*, 6> captions = {
            "Maximize Overall &Customer Coverage",    "Minimize Overall &Average Distance",
            "Minimize Overall &Worst Case Distance",  "Maximize Individual &Market Share",
            "Minimize Individual Customer &Distance", "Maximize Individual &Location Profile"};
        static const std::array<const char*, 6> reduction_captions = {
            "Least Overall Effect on &Customer Coverage",  "Least Overall Effect on &Average Distance",
            "Least Overall Effect on Worst Case Distance", "Remove Worst Individual Market &Position",
            "Remove Worst Individual Customer &Distance",  "Remove Worst Individual &Location Profile"};
        // Shows all six first, because the Coverage branch below hides 2 to 6 and a later category
        // would otherwise inherit the gap.
        for (int k = 1; k <= 6; ++k)
            controls[control_of("optAlgor", k)].visible = true;
        const int category = quorwizard_detail::current_category();
        category_name = qv::category_name(category);
        if (category == quorwizard_detail::coverage) {
            controls["optAlgor_1"].text = "&Spatial Pareto";
            for (int k = 2; k <= 6; ++k)
                controls[control_of("optAlgor", k)].visible = false;
        } else {
            const auto& list = category == quorwizard_detail::reduction ? reduction_captions : captions;
            for (int k = 1; k <= 6; ++k)
                controls[control_of("optAlgor", k)].text = list[static_cast<std::size_t>(k - 1)];
        }
        controls["fraAlgor"].visible = true;
        controls["lblAlgor"].text = "1. " + prompt_model;
        controls["lblGenInfo"].text = std::string("This wizard will guide you through the process of selecting the "
                                                  "necessary information to run a specific model.") +
                                      crlf + crlf +
                                      "The 'About' section displays some general information about the selected "
                                      "model alternative.";
        caption = category_name + " Model Wizard";
        // Comes last because the click behind it sets the model type and loads its defaults. If
        // alternative 1 is selected already, set_option returns early and the type, fields and
        // defaults stay as they are.
        set_option("optAlgor", 1);
    });
}

// Derives the model type from the category and the chosen option, then refreshes what depends on
// it. The type must be stored before LoadItemData and ShowAboutText, as both read it back through
// current_type().
void QuorWizardForm::optAlgor_Click(int index)
{
    guarded("QUORWIZARD74:optAlgor_Click", [&] {
        static const std::array<int, 6> offsets = {0, 13, 1, 7, 19}; // by category 1 to 5
        const int category = quorwizard_detail::current_category();
        // Without this check another category would index outside the offsets.
        if (category < 1 || category > 5)
            return;
        // Option 3 of category 4 gives 3 + 7 = 10, and option 1 of category 2 gives 1 + 13 = 14.
        // Coverage offers option 1 only, which stays type 1.
        const int type = index + offsets[static_cast<std::size_t>(category - 1)];
        service.model_selection[0] = static_cast<std::int16_t>(type);
        // Expansion and Combination start with Yes on the range or share pair, and No on the
        // partial solution.
        if (category == quorwizard_detail::expansion || category == quorwizard_detail::combination)
            use_option_no = {true, false};
        // Set ahead of LoadItemData, which replaces it for the location profile types 13, 19 and
        // 25; there fraFieldSpec takes its share prompt from the page table and this prompt
        // belongs to the distance range.
        prompt_range = quorwizard_detail::among(type, {6, 12, 13, 18, 19, 24, 25}) ? "Use target market share:"
                                                                                   : "Use distance range:";
        LoadItemData();
        ShowAboutText();
    });
}

void QuorWizardForm::optIOmode_Click(int index)
{
    // The counterpart of the switch in Form_Load: options 0 to 3 stand for run modes 3, 7, 5 and
    // 8. An index outside that range changes nothing.
    static const std::array<std::int16_t, 4> modes = {3, 7, 5, 8};
    if (index >= 0 && index < 4)
        service.pending_run_mode = modes[static_cast<std::size_t>(index)];
}

// Enables the one box that belongs to the chosen condition. percentage_condition outlives the
// page, because ShowItems uses it on a later page to force the Yes choice of the range.
void QuorWizardForm::optCrit_Click(int index)
{
    guarded("QUORWIZARD74:optCrit_Click", [&] {
        controls["txtTop"].enabled = index == 0;
        controls["txtPerc"].enabled = index == 1;
        controls["txtThres"].enabled = index == 2;
        percentage_condition = index == 1;
    });
}

void QuorWizardForm::optNoGo_Click(int index)
{
    controls["cboFieldNoGo"].enabled = index == 1;
}

// Enables the field list and the value box together, although a page shows just one of them, and
// remembers the choice for the page it was made on.
void QuorWizardForm::optUse_Click(int index)
{
    guarded("QUORWIZARD74:optUse_Click", [&] {
        controls["cboFieldSpec"].enabled = index == 1;
        controls["txtCoverDist"].enabled = index == 1;
        const bool no = option("optUse", 0);
        const int category = quorwizard_detail::current_category();
        // Coverage has a single Yes/No pair, so nothing is remembered for it; its rules read the
        // option directly.
        if (category == quorwizard_detail::coverage)
            return;
        // The page decides the slot: page 2 writes index 0, and the value page, 4 for Reduction
        // and 3 otherwise, writes index 1. On page 1 neither matches, so the defaults LoadItemData
        // selects there leave the remembered choices alone.
        if (wizard_step == 2)
            use_option_no[0] = no;
        else if (wizard_step == (category == quorwizard_detail::reduction ? 4 : 3))
            use_option_no[1] = no;
    });
}

// For Reduction, reads the field of removable locations to learn how many there are and limits the
// number to remove to one less, so that a location remains.
void QuorWizardForm::cboFieldIn_Change()
{
    guarded("QUORWIZARD74:cboFieldIn_Change", [&] {
        const std::string field = trim_blanks(at("cboFieldIn").text);
        if (quorwizard_detail::current_category() != quorwizard_detail::reduction || field.empty())
            return;
        std::vector<dbase::Value> values;
        float total = 0;
        Dbase_Field2Mem(trim_blanks(mapfiles.origin_file_path), field, values, total);
        // Taken after Dbase_Field2Mem has read the field. With 12 values the hint says 11, a typed
        // 15 is cut to 11 and a negative entry becomes 0; a number in between is left as typed.
        const std::int32_t count = tables.field_value_count;
        FormControl& top = controls["txtTop"];
        top.hint = "Maximum number of cases to remove = " + std::to_string(count - 1);
        const double typed = quorwizard_detail::leading_number(top.text);
        if (typed > count - 1)
            top.text = std::to_string(count - 1);
        if (quorwizard_detail::leading_number(top.text) < 0)
            top.text = "0";
        // removals_refused checks against this limit, and the refusal message quotes it through
        // tail_text.
        max_removals = static_cast<std::int16_t>(count - 1);
    });
}

// Enter counts as picking the field, for Reduction only. The result tells the caller whether the
// key was used up.
bool QuorWizardForm::cboFieldIn_KeyDown(int key_code)
{
    if (key_code != 13 || quorwizard_detail::current_category() != quorwizard_detail::reduction)
        return false;
    cboFieldIn_Click();
    return true;
}

// Sums the chosen weight field and derives from it the limit and default of the share or threshold
// box. The sum in weight_total is also the upper bound that the share rules and threshold checks
// apply later.
void QuorWizardForm::cboFieldWeight_Change()
{
    guarded("QUORWIZARD74:cboFieldWeight_Change", [&] {
        const std::string field = trim_blanks(at("cboFieldWeight").text);
        if (field.empty())
            return;
        std::vector<dbase::Value> values;
        float total = 0;
        Dbase_Field2Mem(trim_blanks(mapfiles.origin_file_path), field, values, total);
        weight_total = 0;
        // Slot 0 is skipped, as records start at 1, and so is a value that does not hold a number.
        for (std::size_t k = 1; k < values.size(); ++k)
            if (const double* v = std::get_if<double>(&values[k]))
                weight_total += held_value(static_cast<float>(*v));
        // weight_field_take compares against this name to see whether the sum still belongs to the
        // field in the box.
        weight_field_loaded = field;
        // Share models keep the value in txtCoverDist, the others in txtThres. The default is a
        // quarter of the sum in two significant digits: a sum of 4936 gives 1234, shown as 1200.
        const bool share = quorwizard_detail::among(quorwizard_detail::current_type(), {6, 7, 12, 13, 18, 19, 24, 25});
        FormControl& box = controls[share ? "txtCoverDist" : "txtThres"];
        box.hint = (share ? "Maximum Share = " : "Maximum threshold value = ") + shown_text(weight_total);
        box.text = rounded2text(weight_total / 4, 2);
    });
}

// ---------------------------------------------------------- navigation

void QuorWizardForm::cmdNext_Click()
{
    guarded("QUORWIZARD74:cmdNext_Click", [&] {
        if (wizard_step >= last_step())
            return;
        ++wizard_step;
        // Page 1 holds nothing but options, so page 2 opens without validation. fraAlgor is hidden
        // here and the remaining frames are set by ShowItems.
        if (wizard_step == 2) {
            controls["fraAlgor"].visible = false;
            ShowItems(wizard_step);
            controls["cmdBack"].enabled = true;
            controls["cmdNext"].enabled = true;
            controls["cmdFinish"].enabled = false;
            return;
        }
        if (!ValidateStep(wizard_step)) {
            --wizard_step;
            return;
        }
        ShowItems(wizard_step);
        // The last page swaps Next for Finish. For types 1, 3 and 4 that is page 3, otherwise page
        // 4.
        if (wizard_step == last_step()) {
            controls["cmdNext"].enabled = false;
            controls["cmdBack"].enabled = true;
            controls["cmdFinish"].enabled = true;
            focus = "cmdFinish";
            text_selected = false;
        }
    });
}

// Goes back without validating or undoing what rules have stored already. The parameters are
// cleared when page 2 is validated again, so a changed choice does not mix with old values.
void QuorWizardForm::cmdBack_Click()
{
    guarded("QUORWIZARD74:cmdBack_Click", [&] {
        if (wizard_step <= 1)
            return;
        --wizard_step;
        controls["lblDesc"].text = step_descriptions[static_cast<std::size_t>(wizard_step - 1)];
        if (wizard_step == 1) {
            // fraAlgor is among the frames this hides, so it is made visible afterwards.
            HideComponents();
            controls["fraAlgor"].visible = true;
            controls["cmdNext"].enabled = true;
            controls["cmdBack"].enabled = false;
            controls["cmdFinish"].enabled = false;
            controls["lblAbout"].text = "About...";
            return;
        }
        // The bound is the last page of the longest model in the category; types 3 and 4 end at
        // page 3 but can only come back to page 2 or 1, which lies below it anyway.
        if (wizard_step < (quorwizard_detail::current_category() == quorwizard_detail::coverage ? 3 : 4)) {
            controls["cmdNext"].enabled = true;
            controls["cmdFinish"].enabled = false;
        }
        // Runs after wizard_step is lowered, since the optUse click inside stores its choice by
        // that number.
        ShowItems(wizard_step);
    });
}

// Validates the last page and, if it passes, puts the chosen run mode into effect. A refusal
// returns before the mode changes and leaves the dialog open.
void QuorWizardForm::cmdFinish_Click()
{
    guarded("QUORWIZARD74:cmdFinish_Click", [&] {
        // weight_field_take ends by testing this flag, so a value left from earlier would make the
        // page fail.
        shell.abort_flag = 0;
        if (!ValidateStep(wizard_step + 1))
            return;
        // Interactive without message stops runs as interactive does.
        if (shell.io_mode_saved == io::interactive || shell.io_mode_saved == io::continuous)
            shell.io_mode = service.pending_run_mode;
        else if (shell.io_mode_saved == io::logging)
            shell.io_mode = static_cast<std::int16_t>(service.pending_run_mode + 2);
        close();
        statusbar_change(prompt::idle);
    });
}

void QuorWizardForm::cmdCancel_Click()
{
    // Only Finish moves the mode: re-applying an unchanged mode would ask
    // for a new log and abandon the one recording.
    if (shell.io_mode != shell.io_mode_saved) {
        shell.io_mode = shell.io_mode_saved;
        IOmode_effe();
    }
    // The dialog returns no result of its own; -1 marks that no model is to run.
    shell.abort_flag = -1;
    close();
    statusbar_change(prompt::idle);
}

// Ends the dialog as Cancel does, but without looking at the mode.
void QuorWizardForm::close_box()
{
    shell.abort_flag = -1;
    close();
    statusbar_change(prompt::idle);
}

// ---------------------------------------------------------------- texts

void QuorWizardForm::ShowAboutText()
{
    guarded("QUORWIZARD74:ShowAboutText", [&] {
        struct Texts {
            int type;
            int description;
            std::array<std::vector<int>, 3> pages; // the explanations of pages 2 to 4
            std::array<int, 3> first;              // the number of the first item of each
        };
        // One row for each type from 1 to 19, holding text numbers for wizard_text. The
        // Combination types 20 to 25 have no rows and are found through page_type.
        static const std::vector<Texts> table = {
            {1, 102, {{{238, 201, 207}, {204, 205}, {}}}, {2, 5, 0}},
            {2, 110, {{{219, 221, 208}, {202, 201, 204}, {205}}}, {2, 5, 8}},
            {3, 104, {{{219, 221, 208}, {202, 204, 205}, {}}}, {2, 5, 0}},
            {4, 105, {{{219, 221, 208}, {202, 204, 205}, {}}}, {2, 5, 0}},
            {5, 111, {{{219, 221, 208}, {202, 201, 204}, {205}}}, {2, 5, 8}},
            {6, 114, {{{219, 221, 202}, {208, 227, 204}, {205}}}, {2, 5, 8}},
            {7, 232, {{{219, 221, 202}, {208, 227, 201}, {204, 205}}}, {2, 5, 8}},
            {8, 109, {{{220, 209, 202}, {213, 210}, {201, 211, 205}}}, {2, 5, 7}},
            {9, 107, {{{220, 209, 202}, {213, 210}, {201, 211, 205}}}, {2, 5, 7}},
            {10, 108, {{{220, 209, 202}, {213, 210}, {201, 211, 205}}}, {2, 5, 7}},
            {11, 106, {{{220, 209, 202}, {213, 210}, {201, 211, 205}}}, {2, 5, 7}},
            {12, 115, {{{220, 209, 202}, {233, 234, 210}, {211, 205}}}, {2, 5, 8}},
            {13, 237, {{{220, 209, 202}, {235, 210, 201}, {227, 211, 205}}}, {2, 5, 8}},
            {14, 217, {{{206, 202, 222}, {221, 201, 218}, {204, 205}}}, {2, 5, 8}},
            {15, 215, {{{206, 202, 222}, {221, 201, 218}, {204, 205}}}, {2, 5, 8}},
            {16, 216, {{{206, 202, 222}, {221, 201, 218}, {204, 205}}}, {2, 5, 8}},
            {17, 214, {{{206, 202, 223}, {221, 201, 218}, {204, 205}}}, {2, 5, 8}},
            {18, 225, {{{229, 202, 226}, {221, 227, 218}, {204, 205}}}, {2, 5, 8}},
            {19, 231, {{{229, 202, 230}, {221, 227, 201}, {218, 204, 205}}}, {2, 5, 8}},
        };
        const int type = quorwizard_detail::current_type();
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const Texts& t) { return t.type == quorwizard_detail::page_type(type); });
        // Emptied before the search succeeds, so an unknown type shows no description of the model
        // selected earlier.
        step_descriptions = {};
        if (row == table.end())
            return;
        const std::string breaks = std::string(crlf) + crlf;
        std::string first = wizard_text(row->description);
        // The row is shared by Expansion and Combination, so the paragraph that tells them apart
        // is chosen by the real type: 113 or 112.
        if (quorwizard_detail::family_of(type) == quorwizard_detail::expansion)
            first += breaks + wizard_text(113);
        else if (quorwizard_detail::family_of(type) == quorwizard_detail::combination)
            first += breaks + wizard_text(112);
        step_descriptions[0] = first;
        for (std::size_t p = 0; p < 3; ++p) {
            std::string text;
            // Numbers run on from the row's start value. For type 8, page 2 counts 2, 3, 4, page 3
            // counts 5, 6 and page 4 starts at 7. These starts have to agree with `first` in
            // pages(), which numbers the prompts beside the texts.
            int number = row->first[p];
            for (int explanation : row->pages[p]) {
                if (!text.empty())
                    text += breaks;
                text += std::to_string(number++) + ": " + wizard_text(explanation);
            }
            step_descriptions[p + 1] = text;
        }
        std::string note;
        if (quorwizard_detail::family_of(type) != quorwizard_detail::coverage) {
            // Coverage is excluded above and a matching row implies a type of 1 to 25, so the
            // family is one of these four and at() finds it.
            static const std::map<int, const char*> endings = {
                {quorwizard_detail::relocation, "service location(s) to be moved!"},
                {quorwizard_detail::reduction, "service location(s) to be removed!"},
                {quorwizard_detail::expansion, "new service location to be added!"},
                {quorwizard_detail::combination, "new service location to be added!"}};
            note = "Note: The \"Overall\" target functions refer to accessibility statistics for the combined effect "
                   "to all service locations working together, whereas the \"Individual\" target functions refer to "
                   "accessibility statistics only for the " +
                   std::string(endings.at(quorwizard_detail::family_of(type)));
        }
        controls["lblDesc"].text = first + breaks + note;
        controls["lblAbout"].text = "About...";
    });
}

// ------------------------------------------------------------- defaults

void QuorWizardForm::LoadItemData()
{
    guarded("QUORWIZARD74:LoadItemData", [&] {
        const int type = quorwizard_detail::current_type();
        const std::string origin = trim_blanks(mapfiles.origin_file_path);
        for (int k = 0; k < 3; ++k)
            controls[control_of("optCrit", k)].visible = true;
        // With table limits of 60 and 200 the default is 260 / 4 = 65. Both distance boxes get it;
        // the share models replace the one in txtCoverDist further down.
        const std::string distance_default =
            rounded2text((distance.disttable_diameter + distance.disttable_diamax) / 4, 2);
        const std::string distance_tip = "Enter a value between " +
                                         quorwizard_detail::three_decimals(distance.disttable_diamax) + " and " +
                                         quorwizard_detail::three_decimals(distance.disttable_diameter);
        const auto distance_box = [&](const char* box) {
            controls[box].text = distance_default;
            controls[box].hint = distance_tip;
        };
        distance_box("txtCoverDist");
        distance_box("txtDistRange");
        // The numeric fields of the origin table; a field chosen before stays.
        const auto fill = [&](std::initializer_list<const char*> combos) {
            for (const char* name : combos) {
                FormControl& c = controls[name];
                ListControl list;
                list.items = c.items;
                // The position of the present choice is handed to LoadVarCombo through list_index
                // and read back after the reload. If the field is no longer listed, the combo
                // returns to the no-choice text.
                const auto chosen = std::find(c.items.begin(), c.items.end(), trim_blanks(c.text));
                list.list_index = chosen == c.items.end() ? -1 : static_cast<int>(chosen - c.items.begin());
                std::int32_t records = 0, fields = 0;
                LoadVarCombo(origin, list, 1, records, fields);
                // Leaves this helper only: the remaining combos keep their old items and the rest
                // of LoadItemData still runs.
                if (shell.abort_flag)
                    return;
                c.items = list.items;
                c.text = list.list_index >= 0 ? list.items[static_cast<std::size_t>(list.list_index)]
                                              : quorwizard_detail::no_choice;
            }
        };
        // Puts fraFieldSpec in field mode, with the list shown, the value box hidden and the full
        // height.
        const auto field_mode = [&] {
            controls["txtCoverDist"].visible = false;
            controls["cboFieldSpec"].visible = true;
            frames["fraFieldSpec"].height = quorwizard_detail::field_height;
        };
        // The location profile models stop at a minimum proximity coefficient.
        const auto coefficient = [&] {
            // Overrides the prompt that optAlgor_Click set just before, because these models ask
            // for a share and a distance range on separate items.
            prompt_range = "Set maximum distance range:";
            controls["optCrit_2"].text = "Minimum &Proximity Coefficient:";
            controls["txtThres"].text = "33.33";
            controls["txtThres"].hint = "Proximity Coefficients range between 0 and 100";
        };
        // The stem for the suggested output field; the branches change it by model, and
        // unique_field_name turns it into a name for the origin table.
        const char* base = "EXPPOSTS";
        if (type == 1) {
            // The fields each branch fills are the ones its pages show, so Coverage gets no weight
            // or No-Go list.
            fill({"cboFieldSpec", "cboFieldOut"});
            field_mode();
            set_option("optUse", 0);
            set_option("optSol", 0);
            // Written to the control directly, which clears the option without running a click
            // handler.
            controls["optNoGo_0"].value = false;
            base = "SERPOSTS";
        } else if (type >= 2 && type <= 7) {
            fill({"cboFieldSpec", "cboFieldIn", "cboFieldWeight", "cboFieldOut", "cboFieldNoGo"});
            set_option("optUse", 0);
            set_option("optNoGo", 0);
            field_mode();
            if (type == 6)
                distance_box("txtThres");
            base = type == 2   ? "MAXPOSTS"
                   : type <= 4 ? "OPTPOSTS"
                   : type == 5 ? "HOTPOSTS"
                   : type == 6 ? "THDPOSTS"
                               : "PXCPOSTS";
        } else if (type >= 8 && type <= 13) {
            fill({"cboFieldIn", "cboFieldWeight", "cboFieldOut", "cboFieldSpec"});
            set_option("optCrit", 0);
            set_option("optRemove", 0);
            controls["txtThres"].visible = true;
            // Said explicitly because set_option skips optCrit_Click when option 0 was selected
            // before, and the box could still be enabled from another type. The same holds for the
            // Expansion branch.
            controls["txtThres"].enabled = false;
            controls["optCrit_0"].text = "Remove &Worst:";
            controls["optCrit_2"].text = "Threshold &Value:";
            controls["optRemove_0"].text = "Remove &Random";
            controls["optRemove_1"].text = "Remove &First";
            controls["optRemove_2"].text = "Remove &All";
            controls["txtTop"].text = "1";
            controls["txtTop"].hint = "Enter the number of worst cases you wish to remove (n-1).";
            controls["txtPerc"].text = "90";
            controls["txtPerc"].hint = "Coverage ranges from 0-100 percent.";
            controls["txtCoverDist"].visible = true;
            controls["cboFieldSpec"].visible = false;
            frames["fraFieldSpec"].height = quorwizard_detail::field_height;
            if (type == 12) {
                controls["optCrit_2"].text = "Maximum &Distance:";
                distance_box("txtThres");
            } else if (type == 13) {
                coefficient();
            }
            base = "REDPOSTS";
        } else if (type >= 14 && type <= 25) {
            fill({"cboFieldSpec", "cboFieldWeight", "cboFieldOut", "cboFieldNoGo"});
            set_option("optUse", 0);
            set_option("optCrit", 0);
            set_option("optRemove", 0);
            set_option("optNoGo", 0);
            // Adding all locations with equal scores is not offered; the caption is still set
            // below so that the disabled option reads correctly.
            controls["optRemove_2"].enabled = false;
            controls["txtThres"].visible = true;
            controls["txtThres"].enabled = false;
            controls["optCrit_0"].text = "Find &Best:";
            if (quorwizard_detail::among(type, {17, 23})) {
                controls["optCrit_2"].text = "Upper Size Limit:";
            } else if (quorwizard_detail::among(type, {18, 24})) {
                controls["optCrit_2"].text = "Maximum &Distance:";
                distance_box("txtThres");
            } else if (quorwizard_detail::among(type, {19, 25})) {
                coefficient();
            } else {
                controls["optCrit_2"].text = "Threshold &Value:";
            }
            controls["optRemove_0"].text = "Add &Random";
            controls["optRemove_1"].text = "Add &First";
            controls["optRemove_2"].text = "Add &All";
            controls["txtTop"].text = "1";
            controls["txtTop"].hint = "Enter the number of best cases you wish to add.";
            controls["txtPerc"].text = "90";
            field_mode();
        }
        // Skipped without an origin table, since the name has to be unique among that table's
        // fields.
        if (!origin.empty() && type >= 1 && type <= 25) {
            controls["cboFieldOut"].text = unique_field_name(base, origin);
        }
        // These types work towards a market share and cannot do without one, so Yes is selected
        // and No is shut off. The default is a quarter of weight_total, which
        // cboFieldWeight_Change renews once a weight field is picked.
        if (quorwizard_detail::among(type, {6, 12, 18, 24})) {
            controls["txtCoverDist"].text = rounded2text(weight_total / 4, 2);
            controls["txtCoverDist"].hint = "Maximum Share = " + shown_text(weight_total);
            set_option("optUse", 1);
            controls["optUse_0"].enabled = false;
            controls["optUse_1"].text = "&Yes, use this share:";
        } else {
            distance_box("txtCoverDist");
            // The partial solution of the Coverage model is a field.
            controls["optUse_1"].text = type == 1 ? "&Yes, from this field:" : "&Yes, use this range:";
            // For the first alternative of Relocation, Reduction, Expansion and Combination the
            // range is compulsory, so No is disabled.
            controls["optUse_0"].enabled = !quorwizard_detail::among(type, {2, 8, 14, 20});
        }
    });
}

// ----------------------------------------------------------------- pages

namespace quorwizard_detail {
namespace {

// `a`: fraFieldSpec takes its value-mode height before the item below it is
// placed; `b`: after, so the item below keeps the place computed from 1335.
enum class Mark : char { none, a, b };

// One frame on a page and its caption. `prompt` points to a member, not to a text, so the static
// table picks up whatever wording the form holds when the page is shown. `literal` takes
// precedence over it, and a row with neither, such as fraFinish, gets no label and uses no number.
struct PageItem {
    const char* frame;
    int gap; // twips above it
    std::string QuorWizardForm::*prompt;
    const char* literal = nullptr; // a prompt of its own
    Mark mark = Mark::none;
};

// The layout of one page for a group of types, with `types` in the sense of page_type, so 14 also
// stands for 20.
struct Page {
    std::vector<int> types;
    int step;
    int first; // the number of its first item
    std::vector<PageItem> items;
};

using F = QuorWizardForm;
// ShowItems uses the first row that matches type and step, so a pair should appear once. A page
// without a row stays empty. `first` equals the number of the page's first explanation in
// ShowAboutText, and the step numbers quoted in the rule messages follow from the same count.
const std::vector<Page>& pages()
{
    static const std::vector<Page> table = {
        {{1},
         2,
         2,
         {{"fraFieldSpec", 0, &F::prompt_fixed},
          {"fraDistRange", 360, &F::prompt_range},
          {"fraSolMethod", 360, &F::prompt_method}}},
        {{2, 3, 4, 5},
         2,
         2,
         {{"fraFieldSpec", 0, &F::prompt_fixed},
          {"fraFieldNoGo", 360, &F::prompt_nogo},
          {"fraFieldIn", 360, &F::prompt_locations}}},
        {{6, 7},
         2,
         2,
         {{"fraFieldSpec", 0, &F::prompt_fixed},
          {"fraFieldNoGo", 360, &F::prompt_nogo},
          {"fraFieldWeight", 360, &F::prompt_weight}}},
        {{8, 9, 10, 11, 12, 13},
         2,
         2,
         {{"fraFieldSpec", 0, &F::prompt_fixed},
          {"fraFieldIn", 360, &F::prompt_locations},
          {"fraFieldWeight", 480, &F::prompt_weight}}},
        {{14, 15, 16, 17, 18, 19},
         2,
         2,
         {{"fraFieldSpec", 0, &F::prompt_fixed},
          {"fraFieldWeight", 240, &F::prompt_weight},
          {"fraCriterium", 240, &F::prompt_condition}}},
        {{1},
         3,
         5,
         {{"fraFieldOut", 0, &F::prompt_output}, {"fraIOmode", 360, &F::prompt_runmode}, {"fraFinish", 360, nullptr}}},
        {{2, 5},
         3,
         5,
         {{"fraFieldWeight", 0, &F::prompt_weight},
          {"fraFieldSpec", 480, &F::prompt_range, nullptr, Mark::b},
          {"fraFieldOut", 240, &F::prompt_output}}},
        {{3, 4},
         3,
         5,
         {{"fraFieldWeight", 0, &F::prompt_weight},
          {"fraFieldOut", 160, &F::prompt_output},
          {"fraIOmode", 160, &F::prompt_runmode},
          {"fraFinish", 160, nullptr}}},
        {{6},
         3,
         5,
         {{"fraFieldIn", 0, &F::prompt_locations},
          {"fraFieldSpec", 240, &F::prompt_range, nullptr, Mark::b},
          {"fraFieldOut", 240, &F::prompt_output}}},
        {{7},
         3,
         5,
         {{"fraFieldIn", 0, &F::prompt_locations},
          {"fraFieldSpec", 240, nullptr, "Use target market share:", Mark::b},
          {"fraDistRange", 240, &F::prompt_range}}},
        {{8, 9, 10, 11}, 3, 5, {{"fraCriterium", 0, &F::prompt_condition}, {"fraRemoval", 480, &F::prompt_ties}}},
        {{12},
         3,
         5,
         {{"fraFieldSpec", 0, &F::prompt_range, nullptr, Mark::a},
          {"fraCriterium", 0, &F::prompt_condition},
          {"fraRemoval", 0, &F::prompt_ties}}},
        {{13},
         3,
         5,
         {{"fraCriterium", 0, &F::prompt_condition},
          {"fraRemoval", 160, &F::prompt_ties},
          {"fraDistRange", 160, &F::prompt_range}}},
        {{14, 15, 16, 17, 18},
         3,
         5,
         {{"fraFieldNoGo", 0, &F::prompt_nogo},
          {"fraFieldSpec", 120, &F::prompt_range, nullptr, Mark::a},
          {"fraRemoval", 120, &F::prompt_ties}}},
        {{19},
         3,
         5,
         {{"fraFieldNoGo", 0, &F::prompt_nogo},
          {"fraFieldSpec", 160, nullptr, "Use target market share:", Mark::b},
          {"fraDistRange", 160, &F::prompt_range}}},
        {{2, 5, 6}, 4, 8, {{"fraIOmode", 0, &F::prompt_runmode}, {"fraFinish", 200, nullptr}}},
        {{7},
         4,
         8,
         {{"fraFieldOut", 0, &F::prompt_output}, {"fraIOmode", 200, &F::prompt_runmode}, {"fraFinish", 200, nullptr}}},
        {{8, 9, 10, 11},
         4,
         7,
         {{"fraFieldSpec", 0, &F::prompt_range, nullptr, Mark::b},
          {"fraFieldOut", 0, &F::prompt_output},
          {"fraIOmode", 240, &F::prompt_runmode},
          {"fraFinish", 240, nullptr}}},
        {{12},
         4,
         8,
         {{"fraFieldOut", 0, &F::prompt_output}, {"fraIOmode", 240, &F::prompt_runmode}, {"fraFinish", 240, nullptr}}},
        {{13},
         4,
         8,
         {{"fraFieldSpec", 0, nullptr, "Use target market share:", Mark::b},
          {"fraFieldOut", 0, &F::prompt_output},
          {"fraIOmode", 240, &F::prompt_runmode},
          {"fraFinish", 240, nullptr}}},
        {{14, 15, 16, 17, 18},
         4,
         8,
         {{"fraFieldOut", 0, &F::prompt_output}, {"fraIOmode", 360, &F::prompt_runmode}, {"fraFinish", 360, nullptr}}},
        {{19},
         4,
         8,
         {{"fraRemoval", 0, &F::prompt_ties},
          {"fraFieldOut", 80, &F::prompt_output},
          {"fraIOmode", 80, &F::prompt_runmode},
          {"fraFinish", 80, nullptr}}},
    };
    return table;
}

// How a page leaves the Yes/No pair of fraFieldSpec in value mode.
enum class UseRule : char {
    yes_forced,       // "&No" disabled, Yes enabled and selected
    yes_selected,     // "&No" disabled, Yes selected
    remembered,       // both enabled, the remembered choice
    no_forced,        // "&No" enabled and selected, Yes and the box disabled
    yes_unless_top,   // "&No" enabled; Yes unless the condition is "TOP", else remembered
    yes_if_first_tie, // Yes enabled; "Remove &First" forces Yes, else remembered
};

// Describes a page on which fraFieldSpec asks for a number instead of a field. Here the real types
// are listed, Combination included; a type and step without a row leaves the frame as page 2 set
// it.
struct ValueMode {
    std::vector<int> types;
    int step;
    bool share; // "&Yes, use this share:" rather than "... range:"
    UseRule rule;
};

const std::vector<ValueMode>& value_modes()
{
    static const std::vector<ValueMode> table = {
        {{2}, 3, false, UseRule::yes_forced},
        {{5}, 3, false, UseRule::remembered},
        {{6, 7, 19, 25}, 3, true, UseRule::yes_selected},
        {{12}, 3, true, UseRule::yes_forced},
        {{14, 20}, 3, false, UseRule::yes_selected},
        {{15, 16, 21, 22}, 3, false, UseRule::no_forced},
        {{17, 23}, 3, false, UseRule::yes_unless_top},
        {{18, 24}, 3, true, UseRule::yes_selected},
        {{8}, 4, false, UseRule::yes_forced},
        {{9, 10}, 4, false, UseRule::no_forced},
        {{11}, 4, false, UseRule::yes_if_first_tie},
        {{13}, 4, true, UseRule::yes_forced},
    };
    return table;
}

} // namespace
} // namespace quorwizard_detail

// Changes visibility only: texts and selections in the hidden frames remain and reappear when the
// page is shown again.
void QuorWizardForm::HideComponents()
{
    guarded("QUORWIZARD74:HideComponents", [&] {
        for (const char* frame : quorwizard_detail::item_frames)
            controls[frame].visible = false;
    });
}

// Builds a page from scratch: hides all frames, finds the page's row, settles the Yes/No pair,
// stacks and labels the frames, then enables the solution conditions. Page 1 is handed to
// Build_ModelList. The caller must have set wizard_step to `step` already, because the optUse
// click files its choice under wizard_step.
void QuorWizardForm::ShowItems(int step)
{
    guarded("QUORWIZARD74:ShowItems", [&] {
        HideComponents();
        // A value page may have left the frame at 900, so each page starts from the full height.
        frames["fraFieldSpec"].height = quorwizard_detail::field_height;
        frames["fraFieldSpec"].at_back = false;
        if (step == 1) {
            Build_ModelList();
            controls["lblDesc"].text = step_descriptions[0];
            return;
        }
        if (step < 2 || step > 4)
            return;
        controls["lblDesc"].text = step_descriptions[static_cast<std::size_t>(step - 1)];
        const int type = quorwizard_detail::current_type();
        const int as_type = quorwizard_detail::page_type(type);
        const auto page = std::find_if(quorwizard_detail::pages().begin(), quorwizard_detail::pages().end(),
                                       [&](const quorwizard_detail::Page& p) {
                                           return p.step == step && quorwizard_detail::listed(p.types, as_type);
                                       });
        if (page == quorwizard_detail::pages().end())
            return;
        // The Yes/No pair first, so that the frame's mode is set when it is placed.
        if (step == 2 && type >= 2) {
            controls["txtCoverDist"].visible = false;
            controls["cboFieldSpec"].visible = true;
            controls["optUse_1"].text = "&Yes, from this field:";
            controls["optUse_0"].enabled = true;
            controls["optUse_1"].enabled = true;
            // optUse is the one array whose click runs even when the option is selected already,
            // so the list and the box are enabled or disabled afresh for this page.
            set_option("optUse", use_option_no[0] ? 0 : 1);
        }
        // Searched with the real type, unlike the page above, because the rows list Combination
        // separately.
        const auto mode = std::find_if(quorwizard_detail::value_modes().begin(), quorwizard_detail::value_modes().end(),
                                       [&](const quorwizard_detail::ValueMode& m) {
                                           return m.step == step && quorwizard_detail::listed(m.types, type);
                                       });
        if (mode != quorwizard_detail::value_modes().end()) {
            controls["txtCoverDist"].visible = true;
            controls["cboFieldSpec"].visible = false;
            controls["optUse_1"].text = mode->share ? "&Yes, use this share:" : "&Yes, use this range:";
            FormControl& no = controls["optUse_0"];
            FormControl& yes = controls["optUse_1"];
            // Returns to the choice made when the page was last open, or to the default of the
            // type.
            const auto remembered = [&] { set_option("optUse", use_option_no[1] ? 0 : 1); };
            switch (mode->rule) {
            case quorwizard_detail::UseRule::yes_forced:
                no.enabled = false;
                yes.enabled = true;
                set_option("optUse", 1);
                // Stored by hand because optUse_Click files a Reduction choice on page 4 only,
                // whereas type 12 is forced on page 3.
                use_option_no[1] = false;
                break;
            case quorwizard_detail::UseRule::yes_selected:
                no.enabled = false;
                set_option("optUse", 1);
                break;
            case quorwizard_detail::UseRule::remembered:
                no.enabled = true;
                yes.enabled = true;
                remembered();
                break;
            case quorwizard_detail::UseRule::no_forced:
                no.enabled = true;
                // The click disables the value box and remembers No, after which Yes is closed to
                // the user.
                set_option("optUse", 0);
                yes.enabled = false;
                controls["txtCoverDist"].enabled = false;
                break;
            case quorwizard_detail::UseRule::yes_unless_top:
                no.enabled = true;
                // expansion_stop stored the criterion when page 2 was accepted, just before this
                // page is shown. Anything but TOP requires a range; for TOP the user may decide.
                if (service.stop_criterion.substr(0, 3) != "TOP")
                    set_option("optUse", 1);
                else
                    remembered();
                break;
            case quorwizard_detail::UseRule::yes_if_first_tie:
                yes.enabled = true;
                // The tie option comes from page 3 of the same model: removing the first of equal
                // locations requires a range here, other options leave the choice open.
                if (option("optRemove", 1)) {
                    no.enabled = false;
                    set_option("optUse", 1);
                } else {
                    no.enabled = true;
                    remembered();
                }
                break;
            }
            // Stopping at a percentage of coverage needs a range or share to measure it by. The
            // rule comes after the switch and overrides its result, so No is closed even where the
            // switch allowed it.
            const bool percentage_rule =
                (step == 3 && (quorwizard_detail::among(type, {14, 15, 16, 17, 18, 20, 21, 22, 23, 24}))) ||
                (step == 4 && quorwizard_detail::among(type, {8, 9, 10, 11, 13}));
            if (percentage_rule && percentage_condition) {
                no.enabled = false;
                yes.enabled = true;
                set_option("optUse", 1);
            }
            if ((step == 3 && quorwizard_detail::among(type, {12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25})) ||
                step == 4)
                frames["fraFieldSpec"].at_back = true;
        }
        // Placement and numbering.
        int number = page->first;
        std::string previous;
        bool shrink_after_next = false;
        for (const quorwizard_detail::PageItem& item : page->items) {
            FrameBox& box = frames[item.frame];
            box.left = 0;
            // Each frame sits below the one before it. For type 2 on page 3, fraFieldWeight takes
            // 735, fraFieldSpec starts at 735 + 480 = 1215, and fraFieldOut at 1215 + 1335 + 240 =
            // 2790.
            box.top = previous.empty() ? 0 : frames[previous].top + frames[previous].height + item.gap;
            // Must follow the line that computes `top`: under Mark::b the frame below is placed
            // from the full height of 1335, and only then does fraFieldSpec shrink to 900.
            if (shrink_after_next) {
                frames["fraFieldSpec"].height = quorwizard_detail::value_height;
                shrink_after_next = false;
            }
            controls[item.frame].visible = true;
            if (item.prompt || item.literal) {
                // Skipping the three letters of fra turns fraFieldOut into lblFieldOut. The number
                // rises for labelled frames only.
                const std::string label = std::string("lbl") + (item.frame + 3);
                controls[label].text =
                    std::to_string(number++) + ". " + (item.literal ? std::string(item.literal) : this->*item.prompt);
            }
            // Here the height drops before the next frame is placed. For type 14 on page 3,
            // fraFieldSpec starts at 1455 and fraRemoval follows at 1455 + 900 + 120 = 2475.
            if (item.mark == quorwizard_detail::Mark::a)
                box.height = quorwizard_detail::value_height;
            else if (item.mark == quorwizard_detail::Mark::b)
                shrink_after_next = true;
            previous = item.frame;
        }
        // Covers a marked frame that is the last of its page, where no following item triggers the
        // shrinking.
        if (shrink_after_next)
            frames["fraFieldSpec"].height = quorwizard_detail::value_height;
        // Which solution conditions the page offers; the boxes follow the chosen one.
        const auto offer = [&](bool percentage, bool third) {
            controls["optCrit_1"].enabled = percentage;
            controls["optCrit_2"].enabled = third;
            controls["txtPerc"].enabled = percentage && option("optCrit", 1);
            controls["txtThres"].enabled = third && option("optCrit", 2);
        };
        if (step == 2 && type >= 14)
            offer(!quorwizard_detail::among(type, {15, 16, 21, 22}), !quorwizard_detail::among(type, {15, 16, 21, 22}));
        // Types 9 and 10 accept only a number of locations; type 8 adds the percentage, and types
        // from 11 up add the third condition as well.
        if (step == 3 && type >= 8 && type <= 13)
            offer(type != 9 && type != 10, type >= 11);
        if ((step == 2 && type >= 14) || (step == 3 && type == 12) ||
            (step == 4 && quorwizard_detail::among(type, {8, 9, 10, 11, 13})))
            controls["txtPerc"].hint = "Coverage ranges from 0-100 percent.";
    });
}

// ------------------------------------------------------------ validation

namespace quorwizard_detail {
namespace {

// When a rule is considered. `yes` reads the optUse pair as it stands now, but page 2 and the
// value page share that pair; `partial` and `range_used` therefore look at the remembered choices,
// index 0 and index 1, and still hold on a later page.
enum class When : char { always, yes, nogo, yes_nogo, partial, range_used, crit0, crit1, crit2 };
// `store` is not a check: such a row runs its function and the walk goes on. `check` leaves the
// decision to the rule's own function; the others test box `a`.
enum class Test : char { store, blank, same, empty, not_number, range, share, check };
// What follows the rule's text in its message.
enum class Tail : char { none, range, share, max_removals, weight_plain, weight_paren, diameter };

// One row of a page's checks. `text` is a bare pointer held by static tables, so it must be a
// literal or come from kept(). A row needs either `a` or `focus`, since one of them names the
// control that gets the focus after a refusal.
struct Rule {
    When when = When::always;
    Test test = Test::store;
    const char* a = nullptr; // the control tested
    const char* b = nullptr; // the control it is compared with
    const char* text = nullptr;
    Tail tail = Tail::none;
    const char* focus = nullptr; // a when not given
    bool focus_only = false;     // the box's text is not selected
    bool (*refused)(const F&) = nullptr;
    void (*store)(F&) = nullptr;
};

// The rows run in the order written, so a store row takes effect before the checks after it, even
// if one of those then refuses the page.
struct RuleTable {
    std::vector<int> types;
    int step;
    std::vector<Rule> rules;
};

std::string text_of(const F& f, const char* control)
{
    return f.at(control).text;
}

bool blank(const std::string& text)
{
    return trim_blanks(text).empty() || text == no_choice;
}

// The same prefix that site_table_open rejects in a location table; the test ignores letter case
// and leading blanks.
bool temporary(const std::string& text)
{
    return to_upper(trim_blanks(text)).rfind("ZYXWVU", 0) == 0;
}

float value_of(const F& f, const char* control)
{
    return text2single(text_of(f, control));
}

// Tells the pair's present state, which belongs to whichever page set it last. Pages without a
// value mode leave it as page 2 had it, so types 3 and 4 can still ask here about the fixed
// locations.
bool yes(const F& f)
{
    return f.option("optUse", 1);
}

bool nogo(const F& f)
{
    return f.option("optNoGo", 1);
}

// Trims before padding, where put_typed keeps leading blanks: a blank followed by AB becomes AB
// and eight blanks here, but keeps its blank in front there. An empty text gives ten blanks.
void put(std::string& variable, const std::string& text)
{
    variable = fixed10(trim_blanks(text));
}

void put_typed(std::string& variable, const std::string& text)
{
    variable = fixed10(text);
}

// Options 0 to 3 are stored as 1 to 4. If none is selected, the 0 that ValidateStep put there
// remains.
void tie_rule(F& f)
{
    for (int k = 0; k < 4; ++k)
        if (f.option("optRemove", k)) {
            service.model_tie_rule = static_cast<std::int16_t>(k + 1);
            return;
        }
}

bool fraction(double x)
{
    return x != std::floor(x);
}

// The number of locations: the leading number, a whole one of at least 1
// and at most max_removals.
bool removals_refused(const F& f)
{
    // Both tests are needed: leading_number is content with the digits at the start of a text, so
    // an entry such as 3x passes the bounds and is caught by numeric().
    const double x = leading_number(text_of(f, "txtTop"));
    return !numeric(text_of(f, "txtTop")) || x < 1 || x > f.max_removals;
}
bool removals_fraction(const F& f)
{
    return fraction(leading_number(text_of(f, "txtTop")));
}
bool percentage_leading_refused(const F& f)
{
    const double x = leading_number(text_of(f, "txtPerc"));
    return !numeric(text_of(f, "txtPerc")) || x > 100 || x <= 0;
}
// Checks the upper bound only; the sum of the weight field is the largest threshold that can be
// met.
bool threshold_refused(const F& f)
{
    return !numeric(text_of(f, "txtThres")) || value_of(f, "txtThres") > f.weight_total;
}

// The codes have three letters, which leaves seven of the ten characters for the value; 5
// locations are stored as TOP5 and padding. ShowItems reads the first three characters back.
void store_stop(const std::string& code, const std::string& value)
{
    put_typed(service.stop_criterion, code + value);
}

// Writes the Reduction stop condition. The number of locations and the plain threshold are
// converted to a number and back, which normalises their form, while the percentage and the limits
// of types 12 and 13 are stored as typed, without outer blanks.
void reduction_stop(F& f)
{
    const int type = current_type();
    if (f.option("optCrit", 0))
        store_stop("TOP", plain(static_cast<float>(leading_number(text_of(f, "txtTop")))));
    else if (f.option("optCrit", 1))
        store_stop("PER", trim_blanks(text_of(f, "txtPerc")));
    else if (f.option("optCrit", 2) && type == 12)
        store_stop("MXD", trim_blanks(text_of(f, "txtThres")));
    else if (f.option("optCrit", 2) && type == 13)
        store_stop("MPC", trim_blanks(text_of(f, "txtThres")));
    else if (f.option("optCrit", 2))
        store_stop(devel() ? "TVL" : "THR", plain(value_of(f, "txtThres")));
}

// Writes the stop condition for Expansion and Combination; here each value is normalised through a
// Single. The proximity coefficient is coded PXC, where Reduction uses MPC.
void expansion_stop(F& f)
{
    const int type = current_type();
    const auto value = [&](const char* box) { return plain(text2single(trim_blanks(text_of(f, box)))); };
    if (f.option("optCrit", 0))
        store_stop("TOP", value("txtTop"));
    else if (f.option("optCrit", 1))
        store_stop("PER", value("txtPerc"));
    else if (f.option("optCrit", 2)) {
        const char* code = among(type, {18, 24})   ? "MXD"
                           : among(type, {19, 25}) ? "PXC"
                           : among(type, {17, 23}) ? (devel() ? "USL" : "THR")
                                                   : (devel() ? "TVL" : "THR");
        store_stop(code, value("txtThres"));
    }
}

// A composed message for the tables' life.
const char* kept(std::string text)
{
    // A deque does not move its elements when one is appended at the end, so the pointers handed
    // out stay valid; a vector would invalidate them on growth, above all those into short
    // strings.
    static std::deque<std::string> texts;
    texts.push_back(std::move(text));
    return texts.back().c_str();
}

// Row makers: a rule refuses when its test fails for box `a`; the focus
// goes to `focus`, else to `a`.
Rule blank_of(const char* a, const char* text, When when = When::always)
{
    return {.when = when, .test = Test::blank, .a = a, .text = text};
}
// `focus` matters where the field to correct is `b` rather than `a`; without it the focus goes to
// `a`.
Rule same_as(const char* a, const char* b, const char* text, const char* focus = nullptr, When when = When::always)
{
    return {.when = when, .test = Test::same, .a = a, .b = b, .text = text, .focus = focus};
}
Rule empty_of(const char* a, const char* text, When when = When::always)
{
    return {.when = when, .test = Test::empty, .a = a, .text = text};
}
Rule number_of(const char* a, const char* text, When when = When::always)
{
    return {.when = when, .test = Test::not_number, .a = a, .text = text};
}
Rule range_of(const char* a, const char* text, When when = When::always)
{
    return {.when = when, .test = Test::range, .a = a, .text = text, .tail = Tail::range};
}
// The text must end just before the upper limit, as Tail::share appends the sum of the weights to
// it.
Rule share_of(const char* a, const char* text)
{
    return {.test = Test::share, .a = a, .text = text, .tail = Tail::share};
}
// Sets no `a`, so the focus control has to be given; the box is read by the function itself.
Rule check(When when, const char* focus, bool (*refused)(const F&), const char* text, Tail tail = Tail::none,
           bool focus_only = false)
{
    return {.when = when,
            .test = Test::check,
            .text = text,
            .tail = tail,
            .focus = focus,
            .focus_only = focus_only,
            .refused = refused};
}
// Relies on the defaults of Rule: test is `store` and when is `always`, so a condition has to be
// tested inside the function.
Rule store(void (*what)(F&))
{
    return {.store = what};
}

// Appends `b` after `a`; since rows run in order, the order of the arguments is the order of the
// checks.
std::vector<Rule> join(std::vector<Rule> a, const std::vector<Rule>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows the reduction models share for options 0 and 1 of the solution
// condition, and for option 2 of types 8 to 11; `n` is the item's number in
// the messages.
std::vector<Rule> reduction_condition(char n, bool threshold)
{
    // Passed through kept(), because the rules hold pointers and the composed strings would be
    // gone when this function returns.
    const auto text = [&](const std::string& rest) { return kept(std::string("Step ") + n + ": " + rest); };
    std::vector<Rule> rules = {
        check(When::crit0, "txtTop", &removals_refused, text("Please enter a numeric value in the range of 0-"),
              Tail::max_removals, true),
        check(When::crit0, "txtTop", &removals_fraction, text("Please enter a whole number of locations to remove."),
              Tail::none, true),
        check(When::crit1, "txtPerc", &percentage_leading_refused,
              text("The percentage coverage ranges between 0-100 percent."), Tail::none, true),
    };
    // Left out for types 12 and 13, whose third condition is a distance or a coefficient; their
    // tables add a check of their own with another limit.
    if (threshold)
        rules.push_back(check(When::crit2, "txtThres", &threshold_refused,
                              text("The threshold value is incorrect. Please note that the threshold value has a "
                                   "maximum of "),
                              Tail::weight_plain, true));
    return rules;
}

// "Step n: Please select a field to write the output ..." and the fields the
// output may not be: (combo, what the message calls it).
std::vector<Rule> output_rows(char n, std::initializer_list<std::pair<const char*, const char*>> others)
{
    // The blank row comes first, so a missing output field is reported before it is compared with
    // the others.
    std::vector<Rule> rows = {
        blank_of("cboFieldOut",
                 kept(std::string("Step ") + n + ": Please select a field to write the output of the model to."))};
    for (const auto& [other, what] : others)
        rows.push_back(
            same_as("cboFieldOut", other,
                    kept(std::string("Step ") + n + ": The output field cannot be the same as the " + what + ".")));
    return rows;
}

// What accepted rows store.
void store_pareto_start(F& f)
{
    // Runs when page 2 is left; store_pareto writes the field again at Finish along with the
    // range, output and method.
    put(model.model_location_field, yes(f) ? text_of(f, "cboFieldSpec") : "");
}
void store_pareto(F& f)
{
    put(model.model_location_field, f.option("optUse", 0) ? "" : text_of(f, "cboFieldSpec"));
    model.maximum_distance = value_of(f, "txtDistRange");
    put(service.model_result_field, text_of(f, "cboFieldOut"));
    // Coverage has no ties to settle here and uses the tie rule for the solution method: 0 for
    // width first, 1 for depth first.
    service.model_tie_rule = f.option("optSol", 0) ? 0 : 1;
}
void store_fixed_or_blank(F& f)
{
    put(service.model_fixed_field, yes(f) ? text_of(f, "cboFieldSpec") : "");
}
void store_excluded_or_blank(F& f)
{
    put(model.model_excluded_field, nogo(f) ? text_of(f, "cboFieldNoGo") : "");
}
// Writes nothing when No is chosen. That is sufficient because blank_page2_fields heads the tables
// of types 6 and 7 and has emptied the field; store_fixed_or_blank does both in one.
void store_fixed_if_chosen(F& f)
{
    if (yes(f))
        put(service.model_fixed_field, text_of(f, "cboFieldSpec"));
}
void store_excluded_if_chosen(F& f)
{
    if (nogo(f))
        put(model.model_excluded_field, text_of(f, "cboFieldNoGo"));
}
void blank_page2_fields(F&)
{
    put(service.model_fixed_field, "");
    put(model.model_excluded_field, "");
    put(service.model_weight_field, "");
}
void store_weight(F& f)
{
    put(service.model_weight_field, text_of(f, "cboFieldWeight"));
}
// -1 stands for no distance range. It runs ahead of the range rows, which are skipped in the same
// case through range_used, so the page passes without a range.
void store_no_range(F& f)
{
    if (f.use_option_no[1])
        model.maximum_distance = -1;
}
void store_locations_output_weight(F& f)
{
    put(model.model_location_field, text_of(f, "cboFieldIn"));
    put(service.model_result_field, text_of(f, "cboFieldOut"));
    put(service.model_weight_field, text_of(f, "cboFieldWeight"));
}
// Reached after the range rows, so a range in use has been checked; without one the -1 from
// store_no_range stays.
void store_range_page3(F& f)
{
    if (!f.use_option_no[1])
        model.maximum_distance = value_of(f, "txtCoverDist");
    store_locations_output_weight(f);
}
void store_fixed_page3(F& f)
{
    store_fixed_or_blank(f);
    store_locations_output_weight(f);
}
// The share box is txtCoverDist, the same control that holds the distance range of other models,
// so the target variable depends on which store function a table names.
void store_share(F& f)
{
    model.threshold_capacity = value_of(f, "txtCoverDist");
}
void store_locations_typed(F& f)
{
    put_typed(model.model_location_field, text_of(f, "cboFieldIn"));
}
void store_range(F& f)
{
    model.maximum_distance = value_of(f, "txtDistRange");
}
void store_output(F& f)
{
    put(service.model_result_field, text_of(f, "cboFieldOut"));
}
void store_output_typed(F& f)
{
    put_typed(service.model_result_field, text_of(f, "cboFieldOut"));
}
// Goes by the remembered choice of page 2 for the fixed locations and blanks the field if No was
// chosen there.
void store_reduction_page2(F& f)
{
    put(model.model_location_field, text_of(f, "cboFieldIn"));
    put(service.model_fixed_field, f.use_option_no[0] ? "" : text_of(f, "cboFieldSpec"));
    put(service.model_weight_field, text_of(f, "cboFieldWeight"));
}
// Stores the range only if Yes is selected on page 4; otherwise the maximum distance set by the
// defaults at step 3 stays.
void store_reduction_finish(F& f)
{
    if (yes(f))
        model.maximum_distance = value_of(f, "txtCoverDist");
    store_output_typed(f);
}
void store_partial_solution(F& f)
{
    put(model.model_location_field, f.use_option_no[0] ? "" : text_of(f, "cboFieldSpec"));
}
void store_weight_typed(F& f)
{
    put_typed(service.model_weight_field, text_of(f, "cboFieldWeight"));
}
void store_share_models_page3(F& f)
{
    // Types 18 and 24 show no distance range on their pages, so they get -1 whatever the hidden
    // box holds; types 19 and 25 do show it.
    const bool no_range = among(current_type(), {18, 24}) || f.use_option_no[1];
    model.maximum_distance = no_range ? -1 : value_of(f, "txtDistRange");
    model.threshold_capacity = value_of(f, "txtCoverDist");
    store_excluded_or_blank(f);
    tie_rule(f);
}
// Stores the output and weight fields as well, although the output page is still to come; Finish
// writes the output field again with what is chosen there.
void store_range_models_page3(F& f)
{
    model.maximum_distance = f.use_option_no[1] ? -1 : value_of(f, "txtCoverDist");
    store_excluded_or_blank(f);
    store_output(f);
    store_weight(f);
}

// The solution conditions' refusals.
bool whole_top_refused(const F& f)
{
    // The first test refuses text that is no number, the second anything below 1. A value such as
    // 2.5 passes both and is left to top_fraction, which has its own message.
    return !numeric(text_of(f, "txtTop")) || value_of(f, "txtTop") < 1;
}
bool top_fraction(const F& f)
{
    return fraction(value_of(f, "txtTop"));
}
bool percentage_refused(const F& f)
{
    const float v = value_of(f, "txtPerc");
    return !numeric(text_of(f, "txtPerc")) || v > 100 || v <= 0;
}
bool third_below_one(const F& f)
{
    return !numeric(text_of(f, "txtThres")) || value_of(f, "txtThres") < 1;
}
float third_trimmed(const F& f)
{
    return text2single(trim_blanks(text_of(f, "txtThres")));
}
// This and the next two checks share one table for types 14 to 25 and answer false for types they
// do not concern, so just the limit that fits the type can refuse the third condition.
bool distance_beyond_table(const F& f)
{
    return among(current_type(), {18, 24}) && third_trimmed(f) > distance.disttable_diameter;
}
bool coefficient_beyond_100(const F& f)
{
    return among(current_type(), {19, 25}) && third_trimmed(f) > 100;
}
bool threshold_beyond_weight(const F& f)
{
    return among(current_type(), {14, 15, 16, 17}) && third_trimmed(f) > f.weight_total;
}
// Used by type 12 alone: the largest distance in the table bounds the condition, and tail_text
// adds that number to the message.
bool reduction_distance_refused(const F& f)
{
    return !numeric(text_of(f, "txtThres")) || third_trimmed(f) > distance.disttable_diameter;
}
bool reduction_coefficient_refused(const F& f)
{
    return !numeric(text_of(f, "txtThres")) || leading_number(text_of(f, "txtThres")) > 100;
}

// The checks of each page by model type; step is the page that follows
// the one checked.
const std::vector<RuleTable>& rule_tables()
{
    using W = When;
    // Rows shared by the page 2 tables of types 2 to 7. The last one applies only if both the
    // fixed and the No-Go field are in use, since an unused list may hold anything.
    const std::vector<Rule> fixed_rows = {
        blank_of("cboFieldSpec", "Step 2: Please select a field with fixed locations.", W::yes),
        same_as("cboFieldSpec", "cboFieldIn",
                "Step 2: The fixed locations field cannot be the same as the field with movable locations.",
                "cboFieldIn", W::yes),
        same_as("cboFieldNoGo", "cboFieldSpec",
                "Step 3: The No-Go field cannot be the same as the field with the fixed locations.", nullptr,
                W::yes_nogo),
    };
    const Rule nogo_blank = blank_of("cboFieldNoGo", "Step 3: Please select a field for the No-Go option.", W::nogo);
    // Put in front of both page 3 tables of Expansion and Combination, so the No-Go field is
    // settled before range and share are checked.
    const std::vector<Rule> expansion_nogo = {
        blank_of("cboFieldNoGo", "Step 5: Please select a field for the No-Go option.", W::nogo),
        same_as("cboFieldNoGo", "cboFieldSpec",
                "Step 5: The No-Go field cannot be the same as the field with the partial solution.", nullptr, W::nogo),
        same_as("cboFieldNoGo", "cboFieldWeight", "Step 5: The No-Go field cannot be the same as the weight field.",
                nullptr, W::nogo),
    };
    // `m` is the number the output item carries in the messages: 8 for most types, 9 for 19 and
    // 25, whose last page starts with the tie options.
    const auto expansion_finish = [](char m) {
        const char* partial =
            kept(std::string("Step ") + m + ": The output field cannot be the same as the partial solution field.");
        // Uses `partial` and not `yes`, because by now optUse describes the range or share and no
        // longer the partial solution of page 2.
        return join(output_rows(m, {{"cboFieldWeight", "weight field"}}),
                    {same_as("cboFieldOut", "cboFieldSpec", partial, nullptr, W::partial), store(&store_output_typed)});
    };
    const std::initializer_list<std::pair<const char*, const char*>> fixed_in_weight = {
        {"cboFieldSpec", "fixed locations field"},
        {"cboFieldIn", "movable locations field"},
        {"cboFieldWeight", "weight field"}};
    const Rule weight_nogo =
        same_as("cboFieldNoGo", "cboFieldWeight", "Step 5: The weight fieldcannot be the same as the No-Go field.",
                "cboFieldWeight", W::nogo);

    // Built once, on the first call. Each pair of type and step has one table: step 3 checks page
    // 2, step 4 checks page 3 and step 5 checks page 4. A new type needs a table for every step up
    // to last_step() + 1, as a pair without one passes unchecked.
    static const std::vector<RuleTable> tables = {
        // The Coverage model.
        {{1},
         3,
         {
             blank_of("cboFieldSpec", "Step 2: Please select a field to start the model with.", W::yes),
             store(&store_pareto_start),
             empty_of("txtDistRange", "Step 3: Please enter a distance range."),
             number_of("txtDistRange", "Step 3: Please enter a numeric value as distance range."),
             range_of("txtDistRange", "Step 3: The distance range should be a value between "),
             blank_of("cboFieldOut", "Step 5: Please select a field to write the output of the model to."),
         }},
        {{1},
         4,
         {
             blank_of("cboFieldOut", "Step 5: Please select a field to write the output of the model to."),
             same_as("cboFieldSpec", "cboFieldOut", "The output field cannot be the same as the start field.",
                     "cboFieldOut", W::yes),
             store(&store_pareto),
         }},
        // The Relocation models.
        {{2, 3, 4, 5},
         3,
         join(fixed_rows,
              {
                  store(&store_fixed_or_blank),
                  nogo_blank,
                  same_as("cboFieldNoGo", "cboFieldIn",
                          "Step 4: The field with movable locations cannot be the same as the No-Go field.",
                          "cboFieldIn", W::nogo),
                  blank_of("cboFieldIn", "Step 4: Please select a field with movable locations."),
                  store(&store_excluded_or_blank),
              })},
        {{2, 5},
         4,
         join(join(
                  {
                      blank_of("cboFieldWeight", "Step 5: Please select a field to use as weight in the model."),
                      same_as("cboFieldIn", "cboFieldWeight",
                              "Step 5: The weight field cannot be the same as the movable locations field.",
                              "cboFieldWeight"),
                      weight_nogo,
                  },
                  output_rows('7', fixed_in_weight)),
              {
                  store(&store_no_range),
                  empty_of("txtCoverDist", "Step 6: Please enter a distance range.", W::range_used),
                  number_of("txtCoverDist", "Step 6: Please enter a numeric value as distance range.", W::range_used),
                  range_of("txtCoverDist", "Step 6: The distance range should be a value between ", W::range_used),
                  store(&store_range_page3),
              })},
        {{3, 4},
         4,
         join(join(
                  {
                      blank_of("cboFieldWeight", "Step 5: Please select a field to use as weight in the model."),
                      same_as("cboFieldIn", "cboFieldWeight",
                              "Step 5: The weight field cannot be the same as the movable locations field.",
                              "cboFieldWeight"),
                      same_as("cboFieldWeight", "cboFieldSpec",
                              "Step 5: The weight field cannot be the same as the fixed locations field.", nullptr,
                              W::yes),
                      weight_nogo,
                  },
                  output_rows('6', fixed_in_weight)),
              {
                  store(&store_fixed_page3),
              })},
        {{2, 5, 6, 7}, 5, join(output_rows('8', {}), {store(&store_output)})},
        {{6},
         3,
         join(join({store(&blank_page2_fields)}, fixed_rows),
              {
                  store(&store_fixed_if_chosen),
                  nogo_blank,
                  same_as("cboFieldNoGo", "cboFieldWeight",
                          "Step 4: The weight field cannot be the same as the No-Go field.", "cboFieldWeight", W::nogo),
                  store(&store_excluded_if_chosen),
                  blank_of("cboFieldWeight", "Step 4: Please select a field to use as weight in the model."),
                  same_as("cboFieldWeight", "cboFieldSpec",
                          "Step 4: The weight field cannot be the same as the fixed locations field.", nullptr, W::yes),
                  store(&store_weight),
              })},
        {{6},
         4,
         join(join(
                  {
                      blank_of("cboFieldIn", "Step 5: Please select a field with movable locations."),
                      same_as("cboFieldIn", "cboFieldWeight",
                              "Step 5: The movable locations field cannot be the same as the weight field."),
                      number_of("txtCoverDist", "Step 6: Please enter a numeric value as target share."),
                      share_of("txtCoverDist", "Step 6: The target share should be a value between 0 and "),
                      store(&store_share),
                  },
                  output_rows('7', fixed_in_weight)),
              {
                  store(&store_locations_output_weight),
              })},
        {{7},
         3,
         join(join({store(&blank_page2_fields)}, fixed_rows),
              {
                  store(&store_fixed_if_chosen),
                  nogo_blank,
                  same_as("cboFieldNoGo", "cboFieldIn",
                          "Step 4: The field with movable locations cannot be the same as the No-Go field.",
                          "cboFieldIn", W::nogo),
                  store(&store_excluded_if_chosen),
                  blank_of("cboFieldWeight", "Step 4: Please select a field to use as weight in the model."),
                  same_as("cboFieldIn", "cboFieldWeight",
                          "Step 4: The weight field cannot be the same as the movable locations field.",
                          "cboFieldWeight"),
                  same_as("cboFieldWeight", "cboFieldSpec",
                          "Step 4: The weight field cannot be the same as the fixed locations field.", nullptr, W::yes),
                  same_as("cboFieldNoGo", "cboFieldWeight",
                          "Step 4: The weight fieldcannot be the same as the No-Go field.", "cboFieldWeight", W::nogo),
                  store(&store_weight),
              })},
        {{7},
         4,
         {
             blank_of("cboFieldIn", "Step 5: Please select a field with movable locations."),
             store(&store_locations_typed),
             number_of("txtCoverDist", "Step 6: Please enter a numeric value as target share."),
             share_of("txtCoverDist", "Step 6: The target share should be a value between 0 and "),
             store(&store_share),
             number_of("txtDistRange", "Step 7: Please enter a numeric value as distance range."),
             range_of("txtDistRange", "Step 7: The distance range should be a value between "),
             store(&store_range),
         }},
        // The Reduction models.
        {{8, 9, 10, 11, 12, 13},
         3,
         {
             blank_of("cboFieldSpec", "Step 2: Please select a field with fixed locations.", W::yes),
             blank_of("cboFieldIn", "Step 4: Please select a field with removable locations."),
             same_as("cboFieldIn", "cboFieldSpec",
                     "Step 4: The field with removable locations cannot be the same as the field with the fixed "
                     "locations.",
                     nullptr, W::yes),
             same_as("cboFieldWeight", "cboFieldSpec",
                     "Step 5: The weight field cannot be the same as the field with fixed locations.", nullptr, W::yes),
             same_as("cboFieldIn", "cboFieldWeight",
                     "Step 4: The weight field cannot be the same as the field with removable locations."),
             blank_of("cboFieldWeight", "Step 5: Please select a field to use as weight in the model."),
             store(&store_reduction_page2),
         }},
        {{8, 9, 10, 11}, 4, join(reduction_condition('5', true), {store(&reduction_stop), store(&tie_rule)})},
        {{12},
         4,
         join(join(
                  {
                      number_of("txtCoverDist", "Step 5: Please enter a numeric value as target share."),
                      share_of("txtCoverDist", "Step 5: The target share should be a value between 0 and "),
                      store(&store_share),
                  },
                  reduction_condition('6', false)),
              {
                  check(W::crit2, "txtThres", &reduction_distance_refused,
                        "Step 6: Maximum Distance can't exceed the value of", Tail::diameter),
                  store(&reduction_stop),
                  store(&tie_rule),
              })},
        {{13},
         4,
         join(reduction_condition('5', false),
              {
                  check(W::crit2, "txtThres", &reduction_coefficient_refused,
                        "Step 5: Proximity Coefficient can't exceed the value of 100"),
                  store(&reduction_stop),
                  number_of("txtDistRange", "Step 7: Please enter a numeric value as distance range."),
                  range_of("txtDistRange", "Step 7: The distance range should be a value between "),
                  store(&store_range),
                  store(&tie_rule),
              })},
        // Finish stores the output; a blank one is refused as in the other families.
        {{8, 9, 10, 11}, 5, join(output_rows('8', {}), {store(&store_reduction_finish)})},
        {{12}, 5, join(output_rows('8', {}), {store(&store_output_typed)})},
        {{13},
         5,
         join(
             {
                 number_of("txtCoverDist", "Step 8: Please enter a numeric value as target share."),
                 share_of("txtCoverDist", "Step 8: The target share should be a value between 0 and "),
                 store(&store_share),
             },
             join(output_rows('9', {}), {store(&store_output_typed)}))},
        // The Expansion and Combination models.
        {{14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25},
         3,
         {
             blank_of("cboFieldSpec", "Step 2: Please select a field to start the model with.", W::yes),
             same_as("cboFieldWeight", "cboFieldSpec",
                     "Step 3: The weight field cannot be the same as the start field.", nullptr, W::yes),
             store(&store_partial_solution),
             blank_of("cboFieldWeight", "Step 3: Please select a field to use as weight in the model."),
             store(&store_weight_typed),
             check(W::crit0, "txtTop", &whole_top_refused, "Step 4: Please enter a numeric value larger than zero."),
             check(W::crit0, "txtTop", &top_fraction, "Step 4: Please enter a whole number of locations to add."),
             check(W::crit1, "txtPerc", &percentage_refused, "Step 4: Please enter a numeric value between 0 and 100."),
             check(W::crit2, "txtThres", &third_below_one, "Step 4: Please enter a numeric value larger than zero."),
             check(W::crit2, "txtThres", &distance_beyond_table, "Step 4: Maximum Distance can't exceed the value of",
                   Tail::diameter),
             check(W::crit2, "txtThres", &coefficient_beyond_100,
                   "Step 4: Proximity Coefficient can't exceed the value of 100"),
             check(W::crit2, "txtThres", &threshold_beyond_weight,
                   "Step 4: Maximum threshold cannot exceed the sum of weightfield (=", Tail::weight_paren),
             store(&expansion_stop),
         }},
        {{18, 19, 24, 25},
         4,
         join(expansion_nogo,
              {
                  number_of("txtCoverDist", "Step 6: Please enter a numeric value as target share."),
                  share_of("txtCoverDist", "Step 6: The target share should be a value between 0 and "),
                  number_of("txtDistRange", "Step 7: Please enter a numeric value as distance range."),
                  range_of("txtDistRange", "Step 7: The distance range should be a value between "),
                  store(&store_share_models_page3),
              })},
        {{14, 15, 16, 17, 20, 21, 22, 23},
         4,
         join(expansion_nogo,
              {
                  store(&tie_rule),
                  number_of("txtCoverDist", "Step 5: Please enter a numeric value as distance range."),
                  range_of("txtCoverDist", "Step 5: The distance range should be a value between "),
                  store(&store_range_models_page3),
              })},
        {{14, 15, 16, 17, 18, 20, 21, 22, 23, 24}, 5, expansion_finish('8')},
        {{19, 25}, 5, join(expansion_finish('9'), {store(&tie_rule)})},
    };
    return tables;
}

// Decides whether a rule is looked at; a rule that does not apply neither refuses nor stores.
bool applies(const F& f, When when)
{
    switch (when) {
    case When::always: return true;
    case When::yes: return yes(f);
    case When::nogo: return nogo(f);
    case When::yes_nogo: return yes(f) && nogo(f);
    case When::partial: return !f.use_option_no[0];
    case When::range_used: return !f.use_option_no[1];
    case When::crit0: return f.option("optCrit", 0);
    case When::crit1: return f.option("optCrit", 1);
    case When::crit2: return f.option("optCrit", 2);
    }
    return false;
}

// Supplies the live numbers that static message texts cannot contain. Each form continues its
// sentence: after "between " the range gives both limits joined by "and", and the parenthesis
// opened in the threshold message is closed here.
std::string tail_text(const F& f, Tail tail)
{
    switch (tail) {
    case Tail::none: return {};
    case Tail::range:
        return three_decimals(distance.disttable_diamax) + " and " + three_decimals(distance.disttable_diameter);
    case Tail::share: return three_decimals(f.weight_total);
    case Tail::max_removals: return std::to_string(f.max_removals) + ".";
    case Tail::weight_plain: return shown_text(f.weight_total);
    case Tail::weight_paren: return shown_text(f.weight_total) + ")";
    case Tail::diameter: return print_form(distance.disttable_diameter);
    }
    return {};
}

// The models delete their working fields, so none of them may be chosen.
std::string temporary_message(const std::string& text)
{
    // Keeps the item number of the original message: from "Step 2: Please select ..." remains
    // "Step 2:". A text without a colon gives an empty prefix, because npos + 1 wraps to 0.
    const std::string step = text.substr(0, text.find(':') + 1);
    return step + " Fields whose names begin with ZYXWVU are the models' working fields and are deleted by every "
                  "run; please select another field.";
}

} // namespace
} // namespace quorwizard_detail

// Brings weight_total up to date when a field name was typed into the combo without its change
// handler having run. Returns true if there is nothing to do, and false after an unknown name or a
// failed read.
bool QuorWizardForm::weight_field_take()
{
    FormControl& combo = controls["cboFieldWeight"];
    const std::string typed = trim_blanks(combo.text);
    // Blank and working-field names are refused by the page's own rules.
    if (!combo.visible || !at("fraFieldWeight").visible || quorwizard_detail::blank(typed) ||
        quorwizard_detail::temporary(typed) || to_upper(typed) == to_upper(weight_field_loaded))
        return true;
    // Compares without regard to case or outer blanks, then puts the list's own spelling into the
    // box.
    const auto field = std::find_if(combo.items.begin(), combo.items.end(), [&](const std::string& item) {
        return to_upper(trim_blanks(item)) == to_upper(typed);
    });
    if (field == combo.items.end())
        return refuse("Field " + typed + " not found in " + path_filename(trim_blanks(mapfiles.origin_file_path)),
                      "cboFieldWeight", false);
    combo.text = *field;
    // A share or threshold the user typed stays; the default follows the field.
    const bool share = quorwizard_detail::among(quorwizard_detail::current_type(), {6, 7, 12, 13, 18, 19, 24, 25});
    FormControl& box = controls[share ? "txtCoverDist" : "txtThres"];
    const std::string shown = box.text;
    // Has to be worked out before cboFieldWeight_Change, which replaces both the sum and the box
    // text. With an old sum of 4936, a box showing 1200 counts as untouched and follows the new
    // field, while 1500 is put back.
    const bool was_default = shown == rounded2text(static_cast<float>(weight_total / 4), 2);
    cboFieldWeight_Change();
    if (!was_default)
        box.text = shown;
    // Reading the field may have raised the abort flag; the page must not pass with a sum that was
    // not completed.
    return shell.abort_flag == 0;
}

// Checks the page before `step` and stores its values. Rules run in table order and the first
// refusal ends the walk, so at most one message appears per attempt. Steps outside 3 to 5 pass
// without a check.
bool QuorWizardForm::ValidateStep(int step)
{
    bool passed = true;
    guarded("QUORWIZARD74:ValidateStep", [&] {
        if (step < 3 || step > 5)
            return;
        // Comes before the rules because the share and threshold checks compare with weight_total.
        if (!weight_field_take()) {
            passed = false;
            return;
        }
        if (step == 3) {
            // models_defaults resets the model parameters, and this flag is carried across that
            // reset.
            const std::int16_t kept = model.providers_travel_flag;
            models_defaults();
            model.providers_travel_flag = kept;
            // Leaving page 2 opens a new pass through the parameters. Without the clearing, a
            // field stored in an earlier pass would survive where the new choice stores nothing.
            for (std::string* field :
                 {&model.model_location_field, &service.model_fixed_field, &model.model_excluded_field,
                  &service.model_weight_field, &service.model_result_field, &service.stop_criterion})
                quorwizard_detail::put(*field, "");
            service.model_tie_rule = 0;
        }
        const int type = quorwizard_detail::current_type();
        for (const quorwizard_detail::RuleTable& table : quorwizard_detail::rule_tables()) {
            if (table.step != step || !quorwizard_detail::listed(table.types, type))
                continue;
            for (const quorwizard_detail::Rule& rule : table.rules) {
                if (!quorwizard_detail::applies(*this, rule.when))
                    continue;
                if (rule.test == quorwizard_detail::Test::store) {
                    // Takes effect at once and is not rolled back if a later row refuses; the page
                    // is then validated again and the values are overwritten.
                    rule.store(*this);
                    continue;
                }
                const std::string a = rule.a ? quorwizard_detail::text_of(*this, rule.a) : std::string();
                std::string message = rule.text;
                bool failed = false;
                switch (rule.test) {
                case quorwizard_detail::Test::store: break;
                case quorwizard_detail::Test::blank:
                    // A working field's name fails the same test as a blank box, but the message
                    // is exchanged for one that explains why the field cannot be used.
                    failed = quorwizard_detail::blank(a) || quorwizard_detail::temporary(a);
                    if (!quorwizard_detail::blank(a))
                        message = quorwizard_detail::temporary_message(message);
                    break;
                case quorwizard_detail::Test::same:
                    // Field names are compared without regard to case and outer blanks, so Weight
                    // and WEIGHT count as one field.
                    failed =
                        to_upper(trim_blanks(a)) == to_upper(trim_blanks(quorwizard_detail::text_of(*this, rule.b)));
                    break;
                case quorwizard_detail::Test::empty: failed = trim_blanks(a).empty(); break;
                case quorwizard_detail::Test::not_number: failed = !quorwizard_detail::numeric(a); break;
                case quorwizard_detail::Test::range: {
                    const float v = text2single(a);
                    failed = v < distance.disttable_minimum || v > distance.disttable_diameter;
                    break;
                }
                case quorwizard_detail::Test::share: {
                    const float v = text2single(a);
                    // Written as a negated condition so that a value that is not a number is
                    // refused too, as both comparisons are false for it. The full sum of the
                    // weights is still allowed.
                    failed = !(v > 0 && v <= weight_total);
                    break;
                }
                case quorwizard_detail::Test::check: failed = rule.refused(*this); break;
                }
                if (failed) {
                    // The tail is evaluated now, with the limits of the current table and weight
                    // field. The focus falls back to the tested box when the rule names no other.
                    passed = refuse(message + quorwizard_detail::tail_text(*this, rule.tail),
                                    rule.focus ? rule.focus : rule.a, !rule.focus_only);
                    return;
                }
            }
        }
    });
    return passed;
}

} // namespace qv
