/*
 * Turns the SERVICE LOCATION MODEL section of a batch file into model settings, runs the chosen
 * model on the location table, and can log the settings in the wording the reader understands. For
 * a section, run_model_load has run_model_read fill the shared state in service and model, then
 * checks the weight and result fields against the table; runmodel_effe does the run and also
 * serves the model window. The model itself is reached through a hook that must be filled
 * beforehand. Failure travels through shell.abort_flag, which the steps test before they go on, so
 * a new step has to do the same.
 */
#include "servicewizard/servicemodel.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "models/modelsection.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "tables/dbtable.h"
#include "tables/resultfield.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace qv {

ServiceModelState service;
// constinit makes the hook ready before any dynamic initialisation, so another source file can
// fill it from a static initialiser whatever the order of the files.
constinit Hook<ServiceModelRun> service_model_run_hook("service model run");

bool register_service_model_run(ServiceModelRun run)
{
    return service_model_run_hook.fill(run);
}

namespace servicemodel_detail {
namespace {

// Assigns a whole fresh state, so a field added to ServiceModelState is reset without a change
// here.
const bool registered = register_state_reset([] { service = ServiceModelState{}; });

constexpr const char* section_name = "SERVICE LOCATION MODEL";
constexpr const char* providers_text = "Service Providers travelling towards Client Locations";

// Indexed by category number minus 1, in the same order as captions below. run_model_dump compares
// these names letter by letter, so a renamed category must be renamed there too.
const std::array<const char*, 5> servicemodel_categories = {"Coverage", "Expansion", "Relocation", "Reduction",
                                                            "Combination"};
const std::array<const char*, 5> captions = {"&Coverage Models", "&Expansion Models", "&Relocation Models",
                                             "Re&duction Models", "Co&mbined (Expansion and Relocation) Models"};
// Tie rules 0 to 3 by category: the Coverage models' solution methods, the
// others' choices among equal scores.
const std::array<const char*, 2> solution_methods = {"Width First", "Depth First"};
// Rule 0 has no method here, which the empty first entry marks. run_model_dump raises the rule to
// at least 1 for this table, and the reader leaves the empty entry out of its message.
const std::array<const char*, 4> selection_methods = {"", "One at Random from list", "First (alphabetically) from list",
                                                      "Whole list"};

// With this switch, stop criteria pass as bare codes in both directions, without the sentences of
// stop_rows.
bool servicemodel_devel()
{
    return switch_present(Switch::Devel);
}

// The counterpart of field_read: an empty or blank name is logged as [NONE], which field_read
// turns back into an empty one.
std::string field_value(const std::string& field)
{
    const std::string name = to_upper(trim_blanks(field));
    return name.empty() ? "[NONE]" : name;
}

// Cuts to the 10 characters a dBASE field name can have: "CUSTOMERS_NEW" becomes "CUSTOMERS_".
std::string field_read(const std::string& value)
{
    return to_upper(value) == "[NONE]" ? std::string() : value.substr(0, 10);
}

// The names of a list as a sentence lists them: "A, B or C".
std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    return text;
}

std::vector<std::string> categories()
{
    std::vector<std::string> names;
    for (const char* name : servicemodel_categories)
        names.push_back(to_upper(name));
    return names;
}

// A range of zero or less counts as no limit, and so does one that reaches the table's diameter.
// The reader stores the diameter for [NONE], so the setting is logged as [NONE] again.
bool no_distance_limit(float reach)
{
    return reach <= 0 || reach >= distance.disttable_diameter;
}

// A value the reader cannot take refuses the section.
void refuse_value()
{
    project.batch_error_code = 0;
    shell.abort_flag = -1;
}

// The wording of one stop criterion, with a second pair of texts for Reduction models. A null
// first text means the criterion has no sentence for that kind of category.
struct StopRow {
    const char* code;
    const char* before; // text before the value; nullptr: the criterion unchanged
    const char* after;
    const char* reduction_before;
    const char* reduction_after;
};
// stop_criterion_code recognises these sentences by their first three letters, and two of them by
// the words before the value as well. A changed wording here must be matched there, or a logged
// section can no longer be read.
const std::array<StopRow, 8> stop_rows = {{
    {"TOP", "Number of identified sites reaches ", "", "Number of removed sites is ", ""},
    {"PER", "Percentage coverage reaches or exceeds ", "%", "Percentage coverage remains at least ", "%"},
    {"MXD", "Maximum Distance exceeds ", "", "Distance does not exceed ", ""},
    {"PXC", "Proximity Coefficient latest addition is at least ", "", nullptr, nullptr},
    {"TVL", "Lastest identified site caters for at least ", " demand-units (like customers)", nullptr, nullptr},
    {"USL", "No service location caters for more then ", " demand-units (like customers)", nullptr, nullptr},
    {"THR", nullptr, nullptr, "Threshold value remains at least ", ""},
    {"MPC", nullptr, nullptr, "Proximity Coefficient remains at least ", ""},
}};

bool is_reduction(const std::string& category)
{
    return to_upper(trim_blanks(category)) == "REDUCTION";
}

// Gives the word that follows the marker, up to the next blank or the end of the text; without the
// marker the result is empty. After "at least ", the text "at least 50 demand-units" gives "50".
std::string word_after(const std::string& text, const std::string& marker)
{
    const auto at = text.find(marker);
    if (at == std::string::npos)
        return {};
    const std::string rest = text.substr(at + marker.size());
    return rest.substr(0, rest.find(' '));
}

} // namespace
} // namespace servicemodel_detail

// model_type_name finds a type at its number minus 1, so the numbers must run from 1 without gaps.
// The last value follows the category numbering: types 8 to 13 carry 4, Reduction.
const std::vector<ServiceModelType>& service_model_types()
{
    static const std::vector<ServiceModelType> types = {
        {1, "Spatial Pareto", 1},
        {2, "Maximize Coverage", 3},
        {3, "Best Average Optimisation", 3},
        {4, "Worst Case Optimisation", 3},
        {5, "Hotelling", 3},
        {6, "Threshold Distance Optimisation", 3},
        {7, "Location Profile Optimisation", 3},
        {8, "Reversed Greedy - Least Effect on Customer Coverage", 4},
        {9, "Reversed Greedy - Least Effect on Average Distance", 4},
        {10, "Reversed Greedy - Least Effect on Worst Case Distance", 4},
        {11, "Reversed Greedy - Worst Market Position", 4},
        {12, "Reversed Greedy - Worst Threshold Distance", 4},
        {13, "Reversed Greedy - Worst Location Profile", 4},
        {14, "Greedy - Best Effect on Customer Coverage", 2},
        {15, "Greedy - Best Effect on Average Distance", 2},
        {16, "Greedy - Best Effect on Worst Case Distance", 2},
        {17, "Greedy - Best Market Position", 2},
        {18, "Greedy - Best Customer Distance", 2},
        {19, "Greedy - Best Location Profile", 2},
        {20, "Combination - Best Effect on Customer Coverage", 5},
        {21, "Combination - Best Effect on Average Distance", 5},
        {22, "Combination - Best Effect on Worst Case Distance", 5},
        {23, "Combination - Best Market Position", 5},
        {24, "Combination - Best Customer Distance", 5},
        {25, "Combination - Best Location Profile", 5},
    };
    return types;
}

// A number outside 1 to 5 gives an empty name, so callers need not check the range first.
std::string category_name(int category)
{
    return category >= 1 && category <= 5
               ? servicemodel_detail::servicemodel_categories[static_cast<std::size_t>(category - 1)]
               : "";
}

std::string category_caption(int category)
{
    return category >= 1 && category <= 5 ? servicemodel_detail::captions[static_cast<std::size_t>(category - 1)] : "";
}

std::string model_type_name(int type)
{
    // The upper bound is written out and has to grow with the table; a type number beyond it gives
    // an empty name, which runmodel_effe treats as no model.
    return type >= 1 && type <= 25 ? service_model_types()[static_cast<std::size_t>(type - 1)].name : "";
}

// Chooses the labels by the first word of the type name. An empty label tells run_model_dump that
// the type has no such parameter and that its key is to be left out.
ParameterLabels parameter_labels(const std::string& type_name)
{
    const std::string first = type_name.substr(0, type_name.find(' '));
    if (first == "Spatial")
        return {"Partial Solution: ", "", "", "", ""};
    if (first == "Greedy" || first == "Combination")
        return {"Partial Solution: ", "Stop Criterion: ", "", "WEIGHT: ", "Excluded locations: "};
    if (first == "Reversed")
        return {"Start Locations: ", "Solution Condition: ", "Fixed Locations: ", "WEIGHT: ", ""};
    // Reached by the names without a leading family word, such as "Maximize Coverage" or
    // "Hotelling".
    return {"Movable Locations: ", "", "Fixed Locations: ", "WEIGHT: ", "Excluded locations: "};
}

// Turns a code with its value into a sentence: "PER80" for an Expansion model becomes "Percentage
// coverage reaches or exceeds 80%". A text shorter than a code, an unknown code, or one without a
// sentence for the category comes back unchanged, as "THR5" does outside Reduction.
std::string stop_criterion_text(const std::string& category, const std::string& criterion)
{
    if (servicemodel_detail::servicemodel_devel() || criterion.size() < 3)
        return criterion;
    const std::string code = criterion.substr(0, 3);
    const std::string v = trim_blanks(criterion.substr(3));
    const bool reduction = servicemodel_detail::is_reduction(category);
    for (const servicemodel_detail::StopRow& row : servicemodel_detail::stop_rows) {
        if (code != row.code)
            continue;
        const char* before = reduction ? row.reduction_before : row.before;
        const char* after = reduction ? row.reduction_after : row.after;
        return before ? before + v + after : criterion;
    }
    return criterion;
}

// The way back from sentence to code. A text without a blank is taken to be a code already, which
// also covers the codes that stop_criterion_text leaves unchanged.
std::string stop_criterion_code(const std::string& category, const std::string& text)
{
    if (servicemodel_detail::servicemodel_devel() || text.find(' ') == std::string::npos)
        return text;
    // In most sentences the value is the last word: "Number of identified sites reaches 5" gives
    // "5" and so "TOP5".
    const std::string w = text.substr(text.rfind(' ') + 1);
    const std::string head = text.substr(0, 3);
    if (head == "Max" || head == "Dis")
        return "MXD" + w;
    if (head == "Num")
        return "TOP" + w;
    // Here the last word ends in the percent sign, so its last character is dropped: "80%" gives
    // "PER80".
    if (head == "Per")
        return "PER" + (w.empty() ? w : w.substr(0, w.size() - 1));
    // Both criteria begin with "Proximity Coefficient", so only the category can tell them apart.
    if (head == "Pro")
        return (servicemodel_detail::is_reduction(category) ? "MPC" : "PXC") + w;
    if (head == "Thr")
        return "THR" + w;
    // This sentence and the "No " one go on after the value, so the last word would be
    // "customers)"; the value is found by the words before it.
    if (head == "Las")
        return "TVL" + servicemodel_detail::word_after(text, "at least ");
    // The marker has to be spelled exactly as in stop_rows.
    if (head == "No ")
        return "USL" + servicemodel_detail::word_after(text, "then ");
    // An unrecognised sentence leaves its last word, which run_model_read refuses unless it begins
    // with a known code.
    return w;
}

// Writes the settings once per run: it ends by setting log_quiet, and a further call writes
// nothing until runmodel_effe clears that flag. The labels decide which of the optional keys
// appear.
void run_model_dump(const std::string& category, const std::string& type_name, const ParameterLabels& labels)
{
    if (project.log_quiet || project.model_quiet)
        return;
    {
        LogSection section(servicemodel_detail::section_name);
        const auto text_key = [](const std::string& key, const std::string& value) {
            log_key(to_upper(key));
            log_text_value(value);
        };
        text_key("Model Category:", to_upper(category));
        text_key("Model Type:", to_upper(type_name));
        // Logged only when providers travel; the reader starts from clients travelling, so a
        // section without the key means that.
        if (model.providers_travel_flag != 0)
            text_key("ANALYSIS FOCUSSING ON:", to_lower(servicemodel_detail::providers_text));
        if (!labels.fixed.empty())
            text_key(labels.fixed, servicemodel_detail::field_value(service.model_fixed_field));
        if (!labels.nogo.empty())
            text_key("NO-GO LOCATIONS FIELD NAME:", servicemodel_detail::field_value(model.model_excluded_field));
        text_key(labels.location, servicemodel_detail::field_value(model.model_location_field));
        if (!labels.weight.empty())
            text_key("WEIGHT:", servicemodel_detail::field_value(service.model_weight_field));
        // These are the last two types of each group of six: 6 and 7 of 2 to 7, 12 and 13 of 8 to
        // 13, and so on. Only they log a threshold.
        const int type = service.model_selection[0];
        if (type == 6 || type == 7 || type == 12 || type == 13 || type == 18 || type == 19 || type == 24 ||
            type == 25) {
            log_key("THRESHOLD CAPACITY:");
            log_number_value(model.threshold_capacity);
        }
        log_key("DISTANCE RANGE:");
        if (servicemodel_detail::no_distance_limit(model.maximum_distance))
            log_text_value("[NONE]");
        else
            log_number_value(model.maximum_distance);
        // The rule is one number for two tables. Coverage uses 0 and 1, so 3 is logged as Depth
        // First; the others use 1 to 3, so 0 is logged as One at Random. A Relocation model logs
        // no method.
        const std::size_t rule = static_cast<std::size_t>(std::clamp<int>(service.model_tie_rule, 0, 3));
        if (category == "Coverage")
            text_key("Solution Method:",
                     to_upper(servicemodel_detail::solution_methods[std::min<std::size_t>(rule, 1)]));
        else if (category == "Expansion" || category == "Reduction" || category == "Combination")
            text_key("Selection Method (in case of equal scores only):",
                     to_upper(servicemodel_detail::selection_methods[std::max<std::size_t>(rule, 1)]));
        // An empty criterion is not logged at all, while "0" stands for the full solution and is
        // written as FULL.
        const std::string stop = trim_blanks(service.stop_criterion);
        if (!labels.stop.empty() && !stop.empty())
            text_key(labels.stop, stop == "0" ? "FULL" : stop_criterion_text(category, stop));
        text_key("Result Field:", servicemodel_detail::field_value(service.model_result_field));
        text_key("RUN MODE:", shell.io_mode == 10 ? "VISUAL" : "NOT VISUAL");
    }
    project.log_quiet = -1;
}

// Prepares a section's run: checks that a map is there and the distance table usable, reads the
// settings, then checks the named fields against the location table. It changes no table; a
// refusal sets shell.abort_flag.
void run_model_load()
{
    TraceFrame frame("run_model_load");
    if (trim_blanks(mapfiles.map_file_path).empty()) {
        message_wait("Can process models unless map file is opened in project", kind::ok);
        shell.abort_flag = -1;
        return;
    }
    testdist();
    if (shell.abort_flag) {
        project.batch_error_code = halt::reported; // by the check, naming the member
        return;
    }
    run_model_read();
    // A section without a result field ends its load here, before the field checks.
    if (shell.abort_flag || trim_blanks(service.model_result_field).empty())
        return;
    std::vector<std::string> names;
    guarded("run_model_load", [&] {
        // The names are kept in table order, because result_field_refusal judges the first three
        // by their position.
        const dbase::Table table(path_expand(trim_blanks(mapfiles.origin_file_path)));
        for (const dbase::Field& f : table.fields())
            names.push_back(f.name);
    });
    if (shell.abort_flag)
        return;
    // A weight is read as a number: a text field would read as no weights
    // at all, and the run would end far from its cause.
    if (const std::string weight = trim_blanks(service.model_weight_field); !weight.empty()) {
        const std::string table = to_upper(path_filename(trim_blanks(mapfiles.origin_file_path)));
        // Stays empty when the table has no field of this name, which separates a missing field
        // from one of the wrong type in the message below.
        std::optional<int> type;
        bool numbers = false;
        char letter = ' ';
        guarded("run_model_load", [&] {
            const dbase::Table origins(path_expand(trim_blanks(mapfiles.origin_file_path)));
            for (const dbase::Field& f : origins.fields())
                if (dbase::same_name(f.name, weight)) {
                    type = dbase::dao_type(f);
                    numbers = numeric_field_listed(f);
                    letter = static_cast<char>(f.type);
                }
        });
        if (shell.abort_flag)
            return;
        // A logical field reads as no number at all: its run would end in
        // "contains no positive values".
        const auto kind = [](int t) -> const char* {
            switch (t) {
            case dbase::dao::text: return "text";
            case dbase::dao::memo: return "memo text";
            case dbase::dao::date: return "dates";
            case dbase::dao::yes_no: return "logical values";
            default: return nullptr;
            }
        };
        // The text field SIZE holds numbers, as every list of number fields says.
        if (!type || (kind(*type) && !numbers)) {
            // A missing field is reported by name and table alone. For a wrong type the reason
            // follows, as in "POP of TOWNS.DBF: a weight field holds numbers, not text (type C)".
            project.batch_error_code = static_cast<std::int16_t>(type ? halt::field_type_differs : halt::field_missing);
            project.batch_error_detail =
                weight + " of " + table +
                (type ? std::string(": a weight field holds numbers, not ") + kind(*type) + " (type " + letter + ")"
                      : std::string());
            shell.abort_flag = -1;
            return;
        }
    }
    // Needs the settings as read, since it compares the result field with the other fields the run
    // uses.
    if (const std::string why = result_field_refusal(names); !why.empty()) {
        message_wait(why, kind::ok);
        shell.abort_flag = -1;
    }
}

// Returns the first reason against the result field, or an empty text when there is none or no
// result field is set. It reads the current settings, so they must be filled in before the call.
std::string result_field_refusal(const std::vector<std::string>& table_fields)
{
    const std::string result = trim_blanks(service.model_result_field);
    if (result.empty())
        return {};
    const std::string head = "Result field " + result + ": ";
    // Compares with position 0, so only a name that begins with the prefix is refused.
    // runmodel_effe looks for the same prefix in the finished table.
    if (to_upper(result).rfind("ZYXWVU", 0) == 0)
        return head + "Fields whose names begin with ZYXWVU are the models' working fields and are deleted by every "
                      "run; please select another field.";
    // Writing the result into a field the run reads would overwrite its own input, so each of
    // these is ruled out by name.
    const std::array<std::pair<const std::string*, const char*>, 4> read = {{
        {&service.model_weight_field, "weight field"},
        {&model.model_location_field, "start field"},
        {&service.model_fixed_field, "fixed locations field"},
        {&model.model_excluded_field, "No-Go field"},
    }};
    for (const auto& [field, what] : read)
        if (dbase::same_name(trim_blanks(*field), result))
            return head + "The output field cannot be the same as the " + what + ".";
    // Goes by position: the first three fields of the table are taken as label, X and Y. The
    // second bound covers a table with fewer fields.
    const std::array<const char*, 3> located = {"label field", "X coordinate field", "Y coordinate field"};
    for (std::size_t i = 0; i < located.size() && i < table_fields.size(); ++i)
        if (dbase::same_name(trim_blanks(table_fields[i]), result))
            return head + "The output field cannot be the same as the " + located[i] + " of the location table.";
    return {};
}

// Clears the field names, criterion and tie rule first, so a key absent from the section does not
// keep the value of an earlier run. Then it takes the section key by key and, at the end, checks
// the stop criterion as a whole. The first refused value sets the abort flag, and the rest is
// skipped.
void run_model_read()
{
    model.origin_ref_field.clear();
    model.destination_ref_field.clear();
    tables.select_method = "[NULL]";
    models_defaults();
    model.providers_travel_flag = 0;
    service.model_fixed_field.clear();
    service.model_weight_field.clear();
    service.model_result_field.clear();
    service.stop_criterion.clear();
    service.model_tie_rule = 0;
    // Needed to decode the stop criterion, whose wording depends on the category. The category key
    // must therefore stand before the criterion, as run_model_dump writes it.
    std::string section_category;
    std::string stop_key, stop_text; // as read, for a refusal to name
    // A blank line is a damaged one: the writer logs a field left out as [NONE].
    const auto set_field = [](const std::string& key, std::string& field) {
        // When reading the value fails, the field keeps its cleared state.
        const std::string value = batch_value();
        if (shell.abort_flag)
            return;
        if (trim_blanks(value).empty())
            batch_value_invalid(key, value, "a field is named, or [NONE] for none");
        else
            field = servicemodel_detail::field_read(value);
    };
    // Brings a label into the form of a key line: "Start Locations: " becomes "# START
    // LOCATIONS:".
    const auto up = [](const char* key) { return to_upper(trim_blanks(std::string("# ") + key)); };
    // The callback returns true for a key it has dealt with and false for one it does not know.
    // After a refusal it claims the remaining lines without reading their values.
    section_read(servicemodel_detail::section_name, [&](const std::string& line) {
        if (shell.abort_flag)
            return true;
        if (line == up("Model Category:")) {
            section_category = batch_value();
            for (int c = 1; c <= 5; ++c)
                if (to_upper(section_category) == to_upper(category_name(c))) {
                    service.model_selection[1] = static_cast<std::int16_t>(c);
                    // Kept for menubutton_dump, which is called with it once the whole section has
                    // been accepted.
                    shell.current_command = category_caption(c);
                    return true;
                }
            if (!shell.abort_flag)
                batch_value_invalid(line, section_category,
                                    "a model category is " +
                                        servicemodel_detail::listed(servicemodel_detail::categories()));
        } else if (line == up("Model Type:")) {
            const std::string value = to_upper(batch_value());
            // A second spelling of type 2, whose name in the table is written with a Z and would
            // not match.
            if (value == "MAXIMISE COVERAGE") {
                service.model_selection[0] = 2;
                return true;
            }
            for (const ServiceModelType& t : service_model_types())
                if (value == to_upper(t.name)) {
                    service.model_selection[0] = static_cast<std::int16_t>(t.type);
                    return true;
                }
            if (!shell.abort_flag)
                batch_value_invalid(line, value, "no service location model type reads so");
        } else if (line == "# ANALYSIS FOCUSSING ON:") {
            // Any other text than the providers' sentence means that clients travel.
            model.providers_travel_flag =
                to_lower(batch_value()) == to_lower(servicemodel_detail::providers_text) ? -1 : 0;
        } else if (line == up("Partial Solution: ") || line == up("Start Locations: ") ||
                   line == up("Movable Locations: ")) {
            // The three keys are the location labels of parameter_labels and fill one and the same
            // field.
            set_field(line, model.model_location_field);
        } else if (line == up("Fixed Locations: ")) {
            set_field(line, service.model_fixed_field);
        } else if (line == "# NO-GO LOCATIONS FIELD NAME:") {
            set_field(line, model.model_excluded_field);
        } else if (line == "# WEIGHT:") {
            set_field(line, service.model_weight_field);
        } else if (line == up("Result Field:")) {
            const std::string value = trim_blanks(batch_value());
            if (shell.abort_flag)
                return true;
            // "[NONE]" is no result; an empty value is a damaged line.
            if (const std::string why = to_upper(value) == "[NONE]" ? "" : result_field_name_refusal(value);
                !why.empty()) {
                batch_value_invalid(line, value, why);
                return true;
            }
            if (!result_name_refused(value))
                service.model_result_field = servicemodel_detail::field_read(value);
        } else if (line == up("Distance Range:")) {
            const std::string value = batch_value();
            // A word or a blank would read as a range of 0, and a range of 0
            // or less as none at all: the writer logs no range as [NONE].
            if (to_upper(value) != "[NONE]" && !shell.abort_flag && !text_number(value))
                batch_value_refused(line, value, "a distance range is a number or [NONE]");
            else if (to_upper(value) != "[NONE]" && !shell.abort_flag && !(text2single(value) > 0))
                batch_value_refused(line, value, "a distance range is above 0; no range is [NONE]");
            // No range is stored as the diameter of the distance table, which no_distance_limit
            // takes for no limit.
            model.maximum_distance = to_upper(value) == "[NONE]" ? distance.disttable_diameter : text2single(value);
        } else if (line == up("Threshold Capacity:")) {
            const std::string value = batch_value();
            if (!text_number(value) && !shell.abort_flag)
                batch_value_refused(line, value, "it is no number");
            model.threshold_capacity = text2single(value);
        } else if (line == up("Solution Method:") || line == up("Selection Method (in case of equal scores only):")) {
            const std::string value = batch_value();
            // Both families of methods share the numbers: "Depth First" and "One at Random from
            // list" are both 1, and the category decides which is meant.
            const std::array<std::pair<const char*, int>, 5> methods = {{{"Width First", 0},
                                                                         {"Depth First", 1},
                                                                         {"Whole list", 3},
                                                                         {"First (alphabetically) from list", 2},
                                                                         {"One at Random from list", 1}}};
            for (const auto& [text, rule] : methods)
                if (value == to_upper(text)) {
                    service.model_tie_rule = static_cast<std::int16_t>(rule);
                    return true;
                }
            if (!shell.abort_flag) {
                // Named as the writer logs the key's methods.
                std::vector<std::string> names;
                if (line == up("Solution Method:"))
                    for (const char* text : servicemodel_detail::solution_methods)
                        names.push_back(to_upper(text));
                else
                    for (const char* text : servicemodel_detail::selection_methods)
                        if (*text)
                            names.push_back(to_upper(text));
                batch_value_invalid(line, value, "a method is " + servicemodel_detail::listed(names));
            }
        } else if (line == up("Solution Condition: ") || line == up("Stop Criterion: ") ||
                   line == up("Stop Criterium: ")) {
            const std::string value = batch_value();
            stop_key = line;
            stop_text = value;
            // The full solution is kept as "0". Everything else becomes a code with its value, or
            // a word that the check after the section refuses.
            service.stop_criterion = value == "FULL" ? "0" : stop_criterion_code(section_category, value);
        } else if (line == "# RUN MODE:") {
            // Saves the mode only if none is saved yet, so that a mode set by this key is not
            // taken for the one to return to. runmodel_effe restores it.
            if (shell.io_mode_saved == 0)
                shell.io_mode_saved = shell.io_mode;
            const std::string value = batch_value();
            // A windowless batch stays windowless: VISUAL gives 14 and NOT VISUAL 13 there,
            // against 12 and 11 in a batch with windows.
            const bool windowless = shell.io_mode == io::batch_windowless;
            if (value == "VISUAL")
                shell.io_mode = static_cast<std::int16_t>(windowless ? 14 : 12);
            else if (value == "NOT VISUAL")
                shell.io_mode = static_cast<std::int16_t>(windowless ? 13 : 11);
            else if (!shell.abort_flag)
                batch_value_invalid(line, value, "a run mode is VISUAL or NOT VISUAL");
        } else {
            return false;
        }
        return true;
    });
    if (shell.abort_flag)
        return;
    // A criterion that names no stop of the models (a word, a bare number, an
    // empty line) would run as another one.
    // The full solution is written "FULL": a bare 0 names no stop.
    const std::string stop = trim_blanks(service.stop_criterion);
    // Skipped when the section has no criterion key, and for "0" that came from FULL. A bare 0 is
    // checked, and its code "0" matches no row.
    if (!stop_key.empty() && (stop != "0" || trim_blanks(stop_text) != "FULL")) {
        const std::string code = stop.substr(0, 3);
        const std::string v = stop.size() > 3 ? trim_blanks(stop.substr(3)) : std::string();
        const bool known = std::any_of(servicemodel_detail::stop_rows.begin(), servicemodel_detail::stop_rows.end(),
                                       [&](const servicemodel_detail::StopRow& row) { return code == row.code; });
        // The value may be missing here, but if present it must be a number. TOP is held to more
        // below.
        if (!known || (!v.empty() && !text_number(v))) {
            batch_value_invalid(stop_key, stop_text, "no stop criterion of a service location model reads so");
            return;
        }
    }
    // A stop after a number of sites needs a whole number of at least 1 and
    // at most the number of locations.
    if (stop.substr(0, 3) == "TOP") {
        const std::string v = trim_blanks(stop.substr(3));
        const float n = text2single(v);
        const std::int32_t locations = mapfiles.origin_count;
        // The negated comparison also refuses a value that is not a number. With 120 locations, 0,
        // 2.5 and 121 are refused and 120 is accepted; with no location count the upper bound is
        // dropped.
        if (v.empty() || !(n >= 1 && (locations < 1 || n <= static_cast<float>(locations)) && std::isfinite(n)) ||
            n != std::floor(n)) {
            const std::string why =
                "the number of sites must be a whole number of at least 1" +
                (locations < 1 ? std::string()
                               : " and at most the " + std::to_string(locations) + " locations of " +
                                     to_upper(path_filename(trim_blanks(mapfiles.origin_file_path)))) +
                ", not " + (v.empty() ? std::string("[none]") : v);
            report_add("STOP CRITERION in " + std::string(servicemodel_detail::section_name) + " SECTION: " + why);
            servicemodel_detail::refuse_value();
            batch_value_refused(stop_key, stop_text, why);
        }
    }
    // Reached only with the whole section read, so a refused section does not get this far.
    if (!shell.abort_flag)
        menubutton_dump(shell.current_command);
}

bool location_tables_are_one()
{
    // The models read and write the location table through all three roles.
    if (trim_blanks(mapfiles.map_file_path).empty())
        return false;
    // The map has no table path of its own here; its attribute table is derived from the map
    // file's path. Two comparisons are enough, since both go through the origin file.
    const std::string map_table = attribute_table_name(path_expand(mapfiles.map_file_path), true);
    return names_one_file(mapfiles.origin_file_path, mapfiles.destination_file_path) &&
           names_one_file(mapfiles.origin_file_path, map_table);
}

// Carries out the run for the settings now in service and model, for a section or for the model
// window. It checks the tables, runs the model on a held copy, stores the table if the outcome
// allows, and then reports and restores the run mode. The two flags differ: model_abort_flag means
// stopped by the user, shell.abort_flag alone means failed.
void runmodel_effe()
{
    const int type = service.model_selection[0];
    const std::string category = category_name(service.model_selection[1]);
    const std::string type_name = model_type_name(type);
    project.model_abort_flag = 0;
    // The section and the progress block after it reach the log together,
    // and only when the run went through: a run stopped or failed at any
    // stage leaves nothing of itself, as it leaves the tables.
    const bool recorded = log_writing();
    const LogSection logged;
    bool ran = false;
    // An unknown type skips the table checks, so that the report names the missing model and not
    // the tables.
    if (!type_name.empty() && !location_tables_are_one()) {
        report_add("Origin file, destination file and map attribute table must be one table");
        shell.abort_flag = -1;
    }
    const TableFitKept fit_kept;
    if (!type_name.empty() && !shell.abort_flag)
        distance_table_fits();
    // The run works on the location table (and its .BAK) in memory; the
    // files change once, when the run has completed, so that a failed,
    // stopped or killed run leaves them as they were and no working field
    // outlives it. A run the user stopped keeps what it reached, except
    // while a log records: the log holds nothing of a stopped run, and its
    // replay could not write what the run reached.
    std::optional<dbase::FileHold> hold;
    const std::string location_table = path_expand(trim_blanks(mapfiles.origin_file_path));
    const std::string backup = extension_strip(location_table) + ".BAK";
    guarded("runmodel_effe", [&] {
        if (shell.abort_flag)
            return;
        // If a hold is already in force, the run works inside it and leaves the commit to its
        // owner; hold then stays empty.
        if (!dbase::FileHold::current()) {
            hold.emplace();
            // The backup is not read: every write of it leaves it holding
            // the table as it stood before the run (below), and commit
            // compares that with the file on the disk.
            hold->hold(backup, false);
            hold->hold(location_table);
            // The run's backup is the table as it stood before the run: the
            // copy each step makes of the table leaves it so, and no step's
            // fill in place must first copy the bytes the backup shares.
            hold->writes_become(backup, hold->original(location_table));
        }
        // False for an unknown type or an unfilled hook, which the block after the hold reports as
        // no model run possible.
        ran = type_name.empty() || !service_model_run_hook ? false : service_model_run_hook(category, type);
        const bool stopped = project.model_abort_flag != 0;
        // Decides what is stored: a completed run is, a failed one is not, and a stopped one only
        // if no log was being written at the start.
        if (!hold || !ran || (shell.abort_flag && !stopped) || (stopped && recorded))
            return;
        // Opened while the hold is still in force, so it shows the table as the run left it,
        // before anything reaches the disk.
        const dbase::Table result(location_table);
        for (const dbase::Field& f : result.fields())
            if (to_upper(f.name).rfind("ZYXWVU", 0) == 0) {
                report_add("The model's working field " + f.name + " was not removed; the table is left as it was");
                shell.abort_flag = -1;
                // Clearing the stop makes the report below tell of an error, even if the user had
                // stopped the run.
                project.model_abort_flag = 0;
                return;
            }
        hold->commit();
    });
    // Remembered because the reset empties hold, while the report further down still has to know
    // whether this run held the table.
    const bool hold_taken = hold.has_value();
    hold.reset();
    if (!ran && !shell.abort_flag) {
        report_add(std::string(static_cast<std::size_t>(project.report_indent), ' ') +
                   "No model run possible for the model type " +
                   (type_name.empty() ? std::to_string(type) : type_name));
        shell.abort_flag = -1;
    }
    if (project.model_abort_flag) {
        // A stopped run fails its batch too.
        shell.abort_flag = -1;
        // Restored before waits_for_ok is worked out, so a stopped run waits or not according to
        // the mode that held before the section set its own.
        if (shell.io_mode_saved > 0)
            shell.io_mode = shell.io_mode_saved;
    }
    // An interactive run's report window waits for Ok and offers its report.
    const bool waits_for_ok = shell.io_mode != io::batch_windowless && shell.io_mode < 11;
    if (waits_for_ok) {
        project.report_ok_caption = "&Ok";
        project.report_ok_enabled = true;
        project.report_print_save_visible = true;
    }
    // Lets run_model_dump write again for the next run.
    project.log_quiet = 0;
    project.model_quiet = 0;
    // A negative indent counts as none, because converted to an unsigned length it would become
    // enormous.
    const std::string r(static_cast<std::size_t>(std::max<int>(project.report_indent, 0)), ' ');
    const std::string r3 = r + "   ";
    // Tested before shell.abort_flag, because a stopped run has both flags set and would otherwise
    // be reported as an error.
    if (project.model_abort_flag) {
        report_add(r + "Running " + type_name + " model stopped");
        report_add(r3 + "processing aborted by user");
        if (hold_taken && recorded)
            report_add(r3 + "Nothing is stored while a log is written: " + to_upper(path_filename(location_table)) +
                       " is left as it was");
    } else if (shell.abort_flag) {
        report_add(r + "Error occured while running " + type_name + " model");
        report_add(r3 + "processing aborted!");
    } else {
        report_add(r + "Ready running " + type_name + " model");
        report_add(r3 + "Model run ended successfully!");
    }
    if (project.log_file_number > 0 && shell.io_mode != 6 && shell.io_mode != 13 && shell.io_mode != 14) {
        logfile();
        log_line(0, "# END MODEL PROGRESS REPORT ");
    }
    // 13 and 14 are the windowless modes set by the RUN MODE key, so both lead back to the plain
    // windowless batch. Any other mode returns to the saved one, if there is one.
    if (shell.io_mode == 13 || shell.io_mode == 14)
        shell.io_mode = io::batch_windowless;
    else if (shell.io_mode_saved > 0)
        shell.io_mode = shell.io_mode_saved;
    if (waits_for_ok) {
        // The run waits no more: its Ok shows, then the prompt names it.
        report_window_update(true);
        statusbar_window_prompt(prompt::ok_to_continue);
    }
}

namespace servicemodel_detail {
namespace {
// Uses the same name constant as run_model_dump and run_model_read, so the section that is written
// is the one that is found. The load function is registered together with the run it prepares.
const bool section_row = connect_section(section_name, &run_model_load, &runmodel_effe);
// The model window gets the run without run_model_load, so its settings must already stand in
// service and model.
const bool window_run = register_model_run(&runmodel_effe);
} // namespace
} // namespace servicemodel_detail

} // namespace qv
