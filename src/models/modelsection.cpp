/*
 * Writes the MODEL section of the log and reads it back so the command can run again. The writer
 * finds the current command's branch in a table and runs its steps, which take their values from
 * the shared state (model, tables, lowry, shell). The reader starts from defaults, lets the key
 * lines store into the same state, then checks files and parameters and loads the fields. MODEL
 * OPTION must come before the other keys, because later keys are read differently per command.
 * After a refusal the remaining lines have no effect. Initializers at the end connect both
 * directions.
 */
#include "models/modelsection.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "models/gravmod.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/quorsave.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace qv {

namespace modelsection_detail {
namespace {

// Shared by the writer, the reader and the registration at the end, so that the three cannot drift
// apart.
constexpr const char* section_name = "MODEL";
// Written in lower case and compared in lower case on both sides, so capitals do not matter. Its
// wording does: a section with other words here is read as providers_travel_flag 0, without a
// refusal.
constexpr const char* providers_text = "Service Providers travelling towards Client Locations";

std::string lower(std::string text)
{
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char gives for bytes above 127 where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The form in which the branch table and is_command compare commands. They lower the case of the
// current command only, so they count on caption2command giving lower case already.
std::string command_of(const char* caption)
{
    return caption2command(std::string_view(caption));
}

// Asks about shell.current_command at the time of the call. While a section is read, the answer is
// meaningful only after the MODEL OPTION key has set the command.
bool is_command(const char* caption)
{
    return lower(trim_blanks(shell.current_command)) == command_of(caption);
}

// The catchment commands whose dialog searches 1.1 times the longest
// distance when no maximum distance is given.
bool wider_search()
{
    // Both the writer's "[None]" test and the reader's value for "[None]" ask this. A command
    // added here changes both sides together, which keeps a written log readable to the same
    // search.
    return is_command("&Regular Catchment Areas") || is_command("Second Best Catchment &Distance") ||
           is_command("Second Best Catchment &Statistics");
}

// Blanks are trimmed before the cut, so they do not use up the ten characters of a dBASE field
// name. "POPULATION90" becomes "POPULATION"; a shorter name is left whole. The reader refuses a
// name that is too long before calling this, where a silent cut could name another field.
std::string field10(const std::string& name)
{
    return trim_blanks(name).substr(0, 10);
}

bool blank(const std::string& text)
{
    return trim_blanks(text).empty();
}

// Any nonzero flag means that the result is kept; the reader sets -1. The slot is not checked
// against the array's size; the callers here pass 0 to 5.
bool stored(int slot)
{
    return tables.result_field_flags[static_cast<std::size_t>(slot)] != 0;
}

std::string modelsection_slot_name(int slot)
{
    return trim_blanks(tables.result_field_names[static_cast<std::size_t>(slot)]);
}

std::string slot_decimals(int slot)
{
    return std::to_string(tables.result_field_decimals[static_cast<std::size_t>(slot)]);
}

// Value lines at the section's key indent.
void value_line(ValueKind kind, const std::string& text, float number)
{
    // A plain number keeps print_form's text as it comes and goes to log_line with the indent
    // worked out here, while trimmed_number loses its blanks and goes through log_text_value.
    // Texts, words and decimals share the default case and ignore the number argument.
    switch (kind) {
    case ValueKind::none: break;
    case ValueKind::number: log_line(project.log_indent + 2, print_form(number)); break;
    case ValueKind::trimmed_number: log_text_value(trim_blanks(print_form(number))); break;
    default: log_text_value(text); break;
    }
}

// Writes the key line and then its value line, the order in which the reader takes them. Keys are
// passed without the "# " with which the reader's tables spell them.
void write_key(const char* key, ValueKind kind, const std::string& text = {}, float number = 0)
{
    log_key(key);
    value_line(kind, text, number);
}

void write_step(const BranchStep& step)
{
    // The condition is asked first, so a step that does not apply leaves neither a key nor a value
    // behind. A key without its value would make the reader take the next key line as the value.
    if (step.when && !step.when())
        return;
    // A block writes its own lines and replaces the key and value of the step altogether.
    if (step.block) {
        step.block();
        return;
    }
    // A step without a text or number callback falls back to an empty string or 0; value_line uses
    // just the one that the kind calls for.
    log_key(step.key);
    value_line(step.kind, step.text ? step.text() : std::string(), step.number ? step.number() : 0.f);
}

// Steps of the branch tables.
BranchStep text_key(const char* key, std::function<std::string()> text, std::function<bool()> when = {})
{
    // These helpers fill a BranchStep by position: key, kind, text, number, condition, block.
    // Reordering its members would break all four of them, and the decimals step in slot_keys.
    return {key, ValueKind::text, std::move(text), {}, std::move(when), {}};
}
BranchStep word_key(const char* key, std::function<std::string()> text, std::function<bool()> when = {})
{
    return {key, ValueKind::word, std::move(text), {}, std::move(when), {}};
}
BranchStep number_key(const char* key, std::function<float()> number, std::function<bool()> when = {})
{
    return {key, ValueKind::number, {}, std::move(number), std::move(when), {}};
}
BranchStep block(std::function<void()> body)
{
    return {nullptr, ValueKind::none, {}, {}, {}, std::move(body)};
}
// A result slot's name key and, when given, its decimals key.
std::vector<BranchStep> slot_keys(int slot, const char* name_key, const char* decimals_key)
{
    // The lambdas capture the slot number and look up name and flag when the step runs. The branch
    // table is built once, so a value fetched here would stay the same for the rest of the
    // program.
    std::vector<BranchStep> steps{text_key(
        name_key, [slot] { return modelsection_slot_name(slot); }, [slot] { return stored(slot); })};
    // A null key is passed for results that name a centre or an alternative, such as the
    // allocation centre, as those have no decimals to log.
    if (decimals_key)
        steps.push_back({decimals_key,
                         ValueKind::decimals,
                         [slot] { return slot_decimals(slot); },
                         {},
                         [slot] { return stored(slot); },
                         {}});
    return steps;
}

// Concatenates the groups in the order given, which is the order of the lines in the log.
std::vector<BranchStep> joined(std::initializer_list<std::vector<BranchStep>> parts)
{
    std::vector<BranchStep> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Callbacks instead of values, for the same reason as in slot_keys: the names must be those of the
// run being logged. The same three variables serve all commands, and the key decides what they
// mean; the destination field holds a capacity for one command and a distance for another.
auto origin_field = [] { return field10(tables.model_origin_field); };
auto destination_field = [] { return field10(tables.model_destination_field); };
auto third_field = [] { return field10(model.model_third_field); };
// In memory the criterion is ten times the number in the log. The reader multiplies by 10 and this
// divides again: 0.5 in a log is kept as 5 and written back as 0.5.
auto criterion = [] { return model.convergence_criterion / 10; };

// The key names come from the caller because they depend on which side is constrained. The decay
// group follows the two fields, and the result keys close the branch. Scale is true for the
// unconstrained model alone.
std::vector<BranchStep> gravity_branch(const char* origin_key, const char* destination_key, bool scale,
                                       const char* origin_suffix, const char* destination_suffix)
{
    std::vector<BranchStep> steps{text_key(origin_key, origin_field), text_key(destination_key, destination_field),
                                  block(dump_distdecay)};
    // A scale value of 0 stands for none, and its key is then left out.
    if (scale)
        steps.push_back(number_key(
            "SCALE VALUE:", [] { return model.scale_value; }, [] { return model.scale_value != 0; }));
    steps.push_back(number_key("CONVERGENCE CRITERION:", criterion));
    // The lambda owns copies of the suffixes, since the branch table lives on after this function
    // has returned.
    const std::string o = origin_suffix, d = destination_suffix;
    steps.push_back(block([o, d] { dump_gravresults(o, d); }));
    return steps;
}

// Both potential models write their result under the same "MODEL RESULTS" keys, though the origin
// constrained one keeps it in slot 1 and the other in slot 0. The key alone does not tell the
// slot, so result_key looks at the command to put the name back in slot 1.
std::vector<BranchStep> potential_branch(const char* field_key, std::function<std::string()> field, int slot)
{
    return joined({{block(dump_distdecay),
                    number_key(
                        "SCALE VALUE:", [] { return model.scale_value; }, [] { return model.scale_value != 0; }),
                    text_key(field_key, std::move(field))},
                   slot_keys(slot, "FIELD NAME MODEL RESULTS:", "FIELD DECIMALS MODEL RESULTS:")});
}

// The key groups of the accessibility commands.
std::vector<BranchStep> client_group()
{
    // The count option is not stored anywhere; it is derived from the weight field, where blank
    // means that clients are counted. On reading, the option's word is only checked and the weight
    // field key alone brings the weighting back.
    return {text_key("CLIENT FILE NAME:", [] { return trim_blanks(tables.field_source_file); }),
            word_key("COUNT OPTION:", [] { return blank(tables.model_origin_field) ? "FREQUENCY" : "WEIGHT"; }),
            text_key("WEIGHT FIELD NAME:", origin_field, [] { return !blank(tables.model_origin_field); })};
}
std::vector<BranchStep> centre_key()
{
    return {text_key("CENTRE FILE NAME:", [] { return trim_blanks(model.target_table_path); })};
}
std::vector<BranchStep> capacity_field_key()
{
    // Left out when no capacity field was given; modelsfields_load then gives the centres a
    // capacity without practical limit.
    return {text_key("CAPACITY FIELD NAME:", destination_field, [] { return !blank(tables.model_destination_field); })};
}
std::vector<BranchStep> maximum_distance_key()
{
    // A block instead of a number key, because the value may be the word "[None]".
    return {block([] {
        log_key("MAXIMUM DISTANCE:");
        // The catchment commands read "[None]" as a longer search than the
        // diameter, so a typed diameter is written as it stands.
        const bool none = wider_search() ? model.maximum_distance > distance.disttable_diameter
                                         : model.maximum_distance >= distance.disttable_diameter;
        // With a diameter of 1000, the reader turns "[None]" into 1100 for the wider searching
        // commands and into 1000 for the others. A catchment distance of 1100 is therefore written
        // as "[None]" and one of 1000 as a number, while another command's 1000 is written as
        // "[None]". Each reads back to the same search.
        if (none)
            log_line(project.log_indent + 2, "[None]");
        else
            value_line(ValueKind::number, {}, model.maximum_distance);
    })};
}
std::vector<BranchStep> capacity_key()
{
    return {number_key("CAPACITY:", [] { return model.threshold_capacity; })};
}
std::vector<BranchStep> competition_key()
{
    return {text_key("COMPETITION DISTANCE FIELD NAME:", third_field)};
}
std::vector<BranchStep> model_result()
{
    // For the commands with a single result, which use slot 0.
    return slot_keys(0, "FIELD NAME MODEL RESULTS:", "FIELD DECIMALS MODEL RESULTS:");
}
// Slots 0 to 5 of the regular catchment areas, 0 to 4 with shadow prices.
std::vector<BranchStep> catchment_results(bool shadow_prices)
{
    // The first three results are the same for both catchment commands; the allocation centre has
    // no decimals key.
    std::vector<BranchStep> steps =
        joined({slot_keys(0, "FIELD NAME ALLOCATED DEMAND:", "FIELD DECIMALS ALLOCATED DEMAND:"),
                slot_keys(1, "FIELD NAME ALLOCATION CENTRE:", nullptr),
                slot_keys(2, "FIELD NAME ALLOCATION DISTANCE:", "FIELD DECIMALS ALLOCATION DISTANCE:")});
    // Slots 3 and 4 hold different results for the two commands. result_slot_keys lists both names
    // under the same slot, so the reader needs no look at the command here.
    const auto more =
        shadow_prices
            ? joined({slot_keys(3, "FIELD NAME SHADOW PRICES CENTRES:", "FIELD DECIMALS SHADOW PRICES CENTRES:"),
                      slot_keys(4, "FIELD NAME SHADOW PRICES CLIENTS:", "FIELD DECIMALS SHADOW PRICES CLIENTS:")})
            : joined({slot_keys(3, "FIELD NAME REMAINING DEMAND:", "FIELD DECIMALS REMAINING DEMAND:"),
                      slot_keys(4, "FIELD NAME PROXIMITY COEFFICIENT:", "FIELD DECIMALS PROXIMITY COEFFICIENT:"),
                      slot_keys(5, "FIELD NAME THRESHOLD DISTANCE:", "FIELD DECIMALS THRESHOLD DISTANCE:")});
    for (const auto& step : more)
        steps.push_back(step);
    return steps;
}

// Builds the table that models_dump searches: the commands of a branch in comparison form, and its
// steps in the order of the log. Commands that write the same keys share one branch. No values are
// read here, only callbacks that will fetch them, so the table can be built before any project is
// open.
std::vector<ModelBranch> make_branches()
{
    // Turns captions as they stand in the menu into the form that models_dump looks for.
    auto commands = [](std::initializer_list<const char*> captions) {
        std::vector<std::string> out;
        for (const char* c : captions)
            out.push_back(command_of(c));
        return out;
    };
    // A constrained side reads a CONSTRAINTS field and results in an ATTRACTION ESTIMATION; an
    // unconstrained side reads an ATTRACTIONS field and results in a SUMMED INTERACTION. The four
    // gravity branches below are the four combinations of the two sides.
    const char* oa = "FIELD NAME ORIGIN ATTRACTIONS:";
    const char* oc = "FIELD NAME ORIGIN CONSTRAINTS:";
    const char* da = "FIELD NAME DESTINATION ATTRACTIONS:";
    const char* dc = "FIELD NAME DESTINATION CONSTRAINTS:";
    const char* si = "SUMMED INTERACTION";
    const char* ae = "ATTRACTION ESTIMATION";
    std::vector<ModelBranch> b;
    // A gravity model and its exploration variant write the same branch. What differs in the lines
    // comes from the state that dump_distdecay and dump_gravresults look at.
    b.push_back({commands({"&Unconstrained Gravity Model", "Exploration &Unconstrained Model"}),
                 gravity_branch(oa, da, true, si, si)});
    b.push_back({commands({"&Origin Constrained Gravity Model", "Exploration &Origin Constrained Model"}),
                 gravity_branch(oc, da, false, ae, si)});
    b.push_back({commands({"&Destination Constrained Gravity Model", "Exploration &Destination Constrained Model"}),
                 gravity_branch(oa, dc, false, si, ae)});
    b.push_back({commands({"Dou&bly Constrained Gravity Model", "Exploration Dou&bly Constrained Model"}),
                 gravity_branch(oc, dc, false, ae, ae)});
    // The origin constrained model logs the origin field and slot 1, the destination constrained
    // one the destination field and slot 0.
    b.push_back({commands({"&Origin Constrained Potential Model"}), potential_branch(oc, origin_field, 1)});
    b.push_back({commands({"&Destination Constrained Potential Model"}), potential_branch(dc, destination_field, 0)});
    // Residential attraction is kept as the origin field and basic employment as the destination
    // field, which matches the sides that make_keys gives these two keys. Service attraction takes
    // the third field. Both criteria are kept times ten, like the gravity criterion, and divided
    // here.
    b.push_back(
        {commands({"Integrated &Gravity Model (Garin-Lowry)"}),
         joined(
             {{text_key("FIELD NAME BASIC EMPLOYMENT:", destination_field),
               text_key("FIELD NAME RESIDENTIAL ATTRACTION:", origin_field),
               text_key("FIELD NAME SERVICE ATTRACTION:", third_field), block(dump_distdecay),
               number_key("POPULATION RATIO:", [] { return lowry.lowry_population_ratio; }),
               number_key("SERVICE RATIO:", [] { return lowry.lowry_service_ratio; }),
               number_key("CONVERGENCE CRITERION BASE MODEL:", [] { return lowry.lowry_base_criterion / 10; }),
               number_key("CONVERGENCE CRITERION SERVICE MODEL:", [] { return lowry.lowry_service_criterion / 10; }),
               word_key("STOP CRITERION:", [] { return lowry.lowry_stop_is_percentage ? "PERCENTAGE" : "ABSOLUTE"; }),
               number_key("STOP VALUE:", [] { return lowry.lowry_stop_value; })},
              slot_keys(0, "FIELD NAME ALLOCATED POPULATION:", "FIELD DECIMALS ALLOCATED POPULATION:"),
              slot_keys(1,
                        "FIELD NAME ALLOCATED SERVICE EMPLOYMENT:", "FIELD DECIMALS ALLOCATED SERVICE EMPLOYMENT:")})});

    // The accessibility, catchment and trip-end ranking commands.
    b.push_back({commands({"&Regular Proximity Count"}),
                 joined({client_group(), centre_key(), maximum_distance_key(), model_result()})});
    b.push_back({commands({"&Proximity Count in Competition"}),
                 joined({client_group(), competition_key(), centre_key(), maximum_distance_key(), model_result()})});
    b.push_back({commands({"Pro&ximity Coefficient in Competition"}),
                 joined({client_group(), competition_key(), centre_key(), maximum_distance_key(), capacity_key(),
                         model_result()})});
    // The regular and the average threshold distance have the same inputs and the same result key;
    // MODEL OPTION is what tells them apart in the log.
    b.push_back({commands({"&Regular Threshold Distance", "&Average Threshold Distance"}),
                 joined({client_group(), centre_key(), capacity_key(), model_result()})});
    b.push_back({commands({"&Threshold Distance in Competition"}),
                 joined({client_group(), centre_key(), competition_key(), capacity_key(), model_result()})});
    b.push_back({commands({"&Average Distance in Competition", "&Worst Case Distance in Competition"}),
                 joined({client_group(), competition_key(), centre_key(), model_result()})});
    b.push_back(
        {commands({"Proximity &Coefficients"}), joined({client_group(), centre_key(), capacity_field_key(),
                                                        maximum_distance_key(), capacity_key(), model_result()})});
    b.push_back({commands({"&Regular Catchment Areas"}), joined({client_group(), centre_key(), capacity_field_key(),
                                                                 maximum_distance_key(), catchment_results(false)})});
    b.push_back({commands({"Catchment Areas with Linear &Optimization"}),
                 joined({client_group(), centre_key(), capacity_field_key(), catchment_results(true)})});
    // The two alternate commands keep the original capacity in the destination field and the
    // allocation centre in the third field. The three field keys are left out when blank: the
    // reader refuses a blank allocation centre key, while a missing one simply means that there is
    // none.
    b.push_back(
        {commands({"&Lowest Mean Trip Cost Alternate ", "&Lowest Worst Case Cost Alternate "}),
         joined(
             {client_group(),
              centre_key(),
              {text_key("ALLOCATION CENTRE FIELD NAME:", third_field, [] { return !blank(model.model_third_field); }),
               text_key("ORIGINAL CAPACITY FIELD NAME:", destination_field,
                        [] { return !blank(tables.model_destination_field); }),
               text_key(
                   "NO-GO LOCATIONS FIELD NAME:", [] { return to_upper(field10(model.model_excluded_field)); },
                   [] { return !blank(model.model_excluded_field); })},
              slot_keys(0, "FIELD NAME TOTAL TRIP LENGTH (ALL):", "FIELD DECIMALS TOTAL TRIP LENGTH (ALL):"),
              slot_keys(1, "FIELD NAME MEAN TRIP LENGTH (ALL):", "FIELD DECIMALS MEAN TRIP LENGTH (ALL):"),
              slot_keys(2, "FIELD NAME TOTAL TRIP LENGTH (BEST):", "FIELD DECIMALS TOTAL TRIP LENGTH (BEST):"),
              slot_keys(3, "FIELD NAME MEAN TRIP LENGTH (BEST):", "FIELD DECIMALS MEAN TRIP LENGTH (BEST):")})});
    // Any nonzero option flag is written as TRUE, and the reader turns TRUE into -1.
    b.push_back(
        {commands({"&Pareto Cover Set"}),
         joined({client_group(),
                 centre_key(),
                 maximum_distance_key(),
                 {word_key("RETAIN ALL DOMINATING DUPLICATES:",
                           [] { return model.model_option_flag != 0 ? "TRUE" : "FALSE"; })},
                 slot_keys(0, "FIELD NAME PARETO DOMINATION RESULTS:", "FIELD DECIMALS PARETO DOMINATION RESULTS:"),
                 slot_keys(1, "FIELD NAME PARETO EQUAL RESULTS:", "FIELD DECIMALS PARETO EQUAL RESULTS:")})});
    // Slots 0 and 2 name centres and have no decimals key. result_key lets just a few slot 1 keys
    // through for this command, so renaming the slot 1 keys here calls for the same change there.
    b.push_back({commands({"Second Best Catchment &Distance"}),
                 joined({client_group(), centre_key(), capacity_field_key(), maximum_distance_key(),
                         slot_keys(0, "FIELD NAME FIRST BEST ALLOCATION CENTRE:", nullptr),
                         slot_keys(1, "FIELD NAME FIRST BEST CATCHMENT DISTANCE:",
                                   "FIELD DECIMALS FIRST BEST CATCHMENT DISTANCE:"),
                         slot_keys(2, "FIELD NAME SECOND BEST ALLOCATION CENTRE:", nullptr),
                         slot_keys(3, "FIELD NAME SECOND BEST CATCHMENT DISTANCE:",
                                   "FIELD DECIMALS SECOND BEST CATCHMENT DISTANCE:")})});
    // The three fields are results of an earlier allocation, all read from the client table:
    // original centre in the third field, first best distance in the destination field, second
    // best distance in the location field. A key whose field is blank is left out, as the reader
    // refuses a blank centre or second best field.
    b.push_back(
        {commands({"Second Best Catchment &Statistics"}),
         joined(
             {client_group(),
              {text_key("ORIGINAL ALLOCATION CENTRE FIELD NAME:", third_field,
                        [] { return !blank(model.model_third_field); }),
               text_key("FIRST BEST ALLOCATION DISTANCE FIELD NAME:", destination_field,
                        [] { return !blank(tables.model_destination_field); }),
               text_key(
                   "SECOND BEST ALLOCATION DISTANCE FIELD NAME:", [] { return field10(model.model_location_field); },
                   [] { return !blank(model.model_location_field); })},
              maximum_distance_key(),
              slot_keys(0, "FIELD NAME AVERAGE SECOND BEST DISTANCE:", "FIELD DECIMALS AVERAGE SECOND BEST DISTANCE:"),
              slot_keys(
                  1, "FIELD NAME WORST CASE SECOND BEST DISTANCE:", "FIELD DECIMALS WORST CASE SECOND BEST DISTANCE:"),
              slot_keys(2, "FIELD NAME UNIQUE ALLOCATED DEMAND:", "FIELD DECIMALS UNIQUE ALLOCATED DEMAND:")})});
    // Writes a count option and, when a field is given, its name. The option follows from the
    // field, as in client_group: an empty field means FREQUENCY. The field callback is copied into
    // each lambda, so the steps do not depend on this function's arguments.
    auto weight_option = [](const char* option_key, const char* field_key, std::function<std::string()> field) {
        std::vector<BranchStep> steps{
            word_key(option_key, [field] { return field().empty() ? "FREQUENCY" : "WEIGHT"; })};
        steps.push_back(text_key(field_key, field, [field] { return !field().empty(); }));
        return steps;
    };
    // No client or centre file is logged for this command. The reader finds the clients and both
    // sets of services from the two distance tables, so these come first.
    b.push_back(
        {commands({"&Gravity Surface"}),
         joined(
             {{text_key("CURRENT CLIENT-SERVICE DISTANCE TABLE:",
                        [] { return trim_blanks(model.current_distance_table); }),
               text_key("POTENTIAL CLIENT-SERVICE DISTANCE TABLE:",
                        [] { return trim_blanks(model.potential_distance_table); })},
              weight_option("CURRENT SERVICE COUNT OPTION:", "CURRENT SERVICE WEIGHT FIELD NAME:", destination_field),
              weight_option("CLIENT COUNT OPTION:", "CLIENT WEIGHT FIELD NAME:", origin_field),
              weight_option("POTENTIAL SERVICE COUNT OPTION:", "POTENTIAL SERVICE WEIGHT FIELD NAME:", third_field),
              {block(dump_distdecay)},
              model_result()})});
    // Reference field names are written at a fixed width of ten: "ID" is followed by eight blanks,
    // and a longer name is cut. The reader trims the blanks off again.
    auto padded10 = [](const std::string& text) {
        std::string t = text.substr(0, 10);
        t.resize(10, ' ');
        return t;
    };
    b.push_back(
        {commands({"Trip &End Ranking"}),
         joined({{text_key("NAME ORIGIN REFERENCE FIELD:", [padded10] { return padded10(model.origin_ref_field); }),
                  text_key("NAME DESTINATION REFERENCE FIELD:",
                           [padded10] { return padded10(model.destination_ref_field); }),
                  text_key("CAPACITY FIELD NAME:", destination_field)},
                 slot_keys(
                     0, "FIELD NAME DISTANCE TO ACTUAL DESTINATION:", "FIELD DECIMALS DISTANCE TO ACTUAL DESTINATION:"),
                 slot_keys(1, "FIELD NAME RANK OF ACTUAL DESTINATION:", "FIELD DECIMALS RANK OF ACTUAL DESTINATION:"),
                 slot_keys(2, "FIELD NAME DISTANCE TO NEAREST ALTERNATIVE:",
                           "FIELD DECIMALS DISTANCE TO NEAREST ALTERNATIVE:"),
                 slot_keys(3, "FIELD NAME NEAREST ALTERNATIVE:", nullptr)})});
    // The multi modal keys are added by its own library.
    b.push_back({commands({"&Multi Modal"}), {}});
    // The profiles are shown of the centre table's objects, weighed by the
    // clients, so that a replay shows the same profiles.
    b.push_back({commands({"&Location Profiles (Individual)"}), joined({client_group(), centre_key()})});
    return b;
}

} // namespace
} // namespace modelsection_detail

// Returned for change, so that the library owning a command can add its own steps to a branch.
std::vector<ModelBranch>& model_section_branches()
{
    // Built at the first call, which makes it usable from start-up code elsewhere, whatever the
    // order in which initializers run.
    static std::vector<ModelBranch> branches = modelsection_detail::make_branches();
    return branches;
}

// The reader's way from a result line to its slot. It lists more keys than the branches above
// write, and the different names under one slot belong to different commands.
const std::vector<ResultSlotKeys>& result_slot_keys()
{
    // A line is compared whole, with "# " and colon, and the first row that holds it wins, so a
    // key may stand in one slot only. A new result key in a branch needs its entry here, or the
    // reader will not know the line.
    static const std::vector<ResultSlotKeys> keys = {
        {0,
         {"# FIELD NAME MODEL RESULTS:", "# FIELD NAME DISTANCE TO CENTRE:", "# FIELD NAME ALLOCATED DEMAND:",
          "# ORIGIN FIELD NAME SUMMED INTERACTION:", "# ORIGIN FIELD NAME ATTRACTION ESTIMATION:",
          "# FIELD NAME PARETO DOMINATION RESULTS:", "# FIELD NAME ALLOCATED POPULATION:",
          "# FIELD NAME DISTANCE TO ACTUAL DESTINATION:", "# ZIRODEZI FUSION TABLE:",
          "# FIELD NAME TOTAL TRIP LENGTH (ALL):", "# FIELD NAME FIRST BEST ALLOCATION CENTRE:",
          "# FIELD NAME AVERAGE SECOND BEST DISTANCE:"},
         {"# FIELD DECIMALS MODEL RESULTS:", "# FIELD DECIMALS DISTANCE TO CENTRE",
          "# FIELD DECIMALS ALLOCATED DEMAND:", "# ORIGIN FIELD DECIMALS SUMMED INTERACTION:",
          "# ORIGIN FIELD DECIMALS ATTRACTION ESTIMATION:", "# FIELD DECIMALS PARETO DOMINATION RESULTS:",
          "# FIELD DECIMALS TOTAL TRIP LENGTH (ALL):", "# FIELD DECIMALS DISTANCE TO ACTUAL DESTINATION:",
          "# FIELD DECIMALS ALLOCATED POPULATION:", "# FIELD DECIMALS AVERAGE SECOND BEST DISTANCE:"}},
        {1,
         {"# FIELD NAME ALLOCATION CENTRE:", "# DESTINATION FIELD NAME SUMMED INTERACTION:",
          "# DESTINATION FIELD NAME ATTRACTION ESTIMATION:", "# FIELD NAME ALLOCATED SERVICE EMPLOYMENT:",
          "# ZIRODEZI DENDROGRAM:", "# FIELD NAME PARETO EQUAL RESULTS:", "# FIELD NAME RANK OF ACTUAL DESTINATION:",
          "# FIELD NAME MEAN TRIP LENGTH (ALL):", "# FIELD NAME WORST CASE SECOND BEST DISTANCE:",
          "# FIELD NAME BEST CATCHMENT DISTANCE:", "# FIELD NAME FIRST BEST CATCHMENT DISTANCE:"},
         {"# DESTINATION FIELD DECIMALS SUMMED INTERACTION:", "# DESTINATION FIELD DECIMALS ATTRACTION ESTIMATION:",
          "# FIELD DECIMALS PARETO EQUAL RESULTS:", "# FIELD DECIMALS ALLOCATED SERVICE EMPLOYMENT:",
          "# FIELD DECIMALS RANK OF ACTUAL DESTINATION:", "# FIELD DECIMALS FIRST BEST CATCHMENT DISTANCE:",
          "# FIELD DECIMALS BEST CATCHMENT DISTANCE:", "# FIELD DECIMALS MEAN TRIP LENGTH (ALL):",
          "# FIELD DECIMALS WORST CASE SECOND BEST DISTANCE:"}},
        {2,
         {"# FIELD NAME ALLOCATION DISTANCE:", "# DATABASE TABLE MODEL RESULTS:",
          "# FIELD NAME DISTANCE TO NEAREST ALTERNATIVE:", "# FIELD NAME SECOND BEST ALLOCATION CENTRE:",
          "# FIELD NAME UNIQUE ALLOCATED DEMAND:", "# FIELD NAME TOTAL TRIP LENGTH (BEST):"},
         {"# FIELD DECIMALS ALLOCATION DISTANCE:", "# DATABASE TABLE MODEL DECIMALS:",
          "# FIELD DECIMALS DISTANCE TO NEAREST ALTERNATIVE:", "# FIELD DECIMALS UNIQUE ALLOCATED DEMAND:",
          "# FIELD DECIMALS TOTAL TRIP LENGTH (BEST):"}},
        {3,
         {"# FIELD NAME SHADOW PRICES CENTRES:", "# QUORVAN TABLE MODEL RESULTS:",
          "# FIELD NAME MEAN TRIP LENGTH (BEST):", "# FIELD NAME SECOND BEST CATCHMENT DISTANCE:",
          "# FIELD NAME NEAREST ALTERNATIVE:", "# FIELD NAME REMAINING DEMAND:"},
         {"# FIELD DECIMALS SHADOW PRICES CENTRES:", "# FIELD DECIMALS MEAN TRIP LENGTH (BEST):",
          "# FIELD DECIMALS SECOND BEST CATCHMENT DISTANCE:", "# FIELD DECIMALS REMAINING DEMAND:"}},
        {4,
         {"# FIELD NAME SHADOW PRICES CLIENTS:", "# FIELD NAME PROXIMITY COEFFICIENT:"},
         {"# FIELD DECIMALS SHADOW PRICES CLIENTS:", "# FIELD DECIMALS PROXIMITY COEFFICIENT:"}},
        {5, {"# FIELD NAME THRESHOLD DISTANCE:"}, {"# FIELD DECIMALS THRESHOLD DISTANCE:"}},
    };
    return keys;
}

// Writes the decay group shared by the gravity, potential, Garin-Lowry and gravity surface
// branches: the function's word, its parameter or parameters, the beta option and, for a
// calibrated run, the target trip lengths. Where the group stops depends on the function, the
// model type and the command, so the early returns are part of the layout.
void dump_distdecay()
{
    TraceFrame frame("dump_distdecay");
    // The codes are the first letters of the words, and set_decay relies on that to get the code
    // back from the log.
    const char* word = nullptr;
    switch (model.decay_function) {
    case 'P': word = "POWER"; break;
    case 'E': word = "EXPONENTIAL"; break;
    case 'N': word = "NEUTRAL"; break;
    case 'T': word = "TANNER"; break;
    default: break;
    }
    // A run without a decay code is refused before its section is written.
    if (!word)
        throw RunError(err::invalid_call, "no distance decay function to log");
    modelsection_detail::write_key("DISTANCE DECAY FUNCTION:", ValueKind::word, word);
    // A neutral decay has no parameter to write. A value of 255 in the second flag also ends the
    // group here, without a beta option line.
    if (model.decay_function == 'N' || model.model_flags[1] == 255)
        return;
    // The reader stores 255 for CALIBRATE and 0 for FIXED; any nonzero value counts as calibrating
    // here.
    const bool calibrate = model.model_flags[0] != 0;
    // Garin-Lowry runs a base and a service model, each with its own beta and, when calibrated,
    // its own mean trip length. They have their own keys, so model.beta is not written for this
    // type.
    if (model.model_type == model_type_code::garin_lowry) {
        modelsection_detail::write_key("DISTANCE DECAY PARAMETER BASE MODEL:", ValueKind::trimmed_number, {},
                                       lowry.lowry_base_beta);
        modelsection_detail::write_key("DISTANCE DECAY PARAMETER SERVICE MODEL:", ValueKind::trimmed_number, {},
                                       lowry.lowry_service_beta);
        if (calibrate) {
            modelsection_detail::write_key("MEAN TRIP LENGTH BASE MODEL:", ValueKind::trimmed_number, {},
                                           lowry.lowry_base_mtl);
            modelsection_detail::write_key("MEAN TRIP LENGTH SERVICE MODEL:", ValueKind::trimmed_number, {},
                                           lowry.lowry_service_mtl);
        }
    } else {
        // A gravity surface ends after its parameter, for its log has no beta option.
        modelsection_detail::write_key("DISTANCE DECAY PARAMETER:", ValueKind::trimmed_number, {}, model.beta);
        if (modelsection_detail::is_command("&Gravity Surface"))
            return;
    }
    log_key("BETA VALUE OPTION:");
    if (!calibrate) {
        log_text_value("FIXED");
        return;
    }
    log_text_value("CALIBRATE");
    // The trip lengths of both Garin-Lowry models were written above, before the option line.
    if (model.model_type == model_type_code::garin_lowry)
        return;
    // In a calibrated run this key stands in the section twice. Both lines carry model.beta, so
    // the second reading stores the same number again.
    modelsection_detail::write_key("DISTANCE DECAY PARAMETER:", ValueKind::trimmed_number, {}, model.beta);
    // A power decay is calibrated on the mean of the logarithms, an exponential one on the plain
    // mean, and Tanner writes both targets.
    if (model.decay_function == 'P' || model.decay_function == 'T')
        modelsection_detail::write_key("LOG MEAN TRIP LENGTH:", ValueKind::trimmed_number, {}, model.target_ln_mtl);
    if (model.decay_function == 'E' || model.decay_function == 'T')
        modelsection_detail::write_key("MEAN TRIP LENGTH:", ValueKind::trimmed_number, {}, model.target_mtl);
}

// Slot 0 is the origin side, slot 1 the destination side, slot 2 the database table and slot 3 the
// Quorvan table. The suffixes complete the key of each side, giving for example "ORIGIN FIELD NAME
// SUMMED INTERACTION:". A slot that is not stored writes nothing, and the reader then leaves it
// switched off.
void dump_gravresults(const std::string& origin_suffix, const std::string& destination_suffix)
{
    TraceFrame frame("dump_gravresults");
    if (modelsection_detail::stored(0)) {
        modelsection_detail::write_key(("ORIGIN FIELD NAME " + origin_suffix + ":").c_str(), ValueKind::text,
                                       modelsection_detail::modelsection_slot_name(0));
        modelsection_detail::write_key(("ORIGIN FIELD DECIMALS " + origin_suffix + ":").c_str(), ValueKind::decimals,
                                       modelsection_detail::slot_decimals(0));
    }
    if (modelsection_detail::stored(1)) {
        modelsection_detail::write_key(("DESTINATION FIELD NAME " + destination_suffix + ":").c_str(), ValueKind::text,
                                       modelsection_detail::modelsection_slot_name(1));
        modelsection_detail::write_key(("DESTINATION FIELD DECIMALS " + destination_suffix + ":").c_str(),
                                       ValueKind::decimals, modelsection_detail::slot_decimals(1));
    }
    // The flow limits belong to the database table and are written only along with it.
    if (modelsection_detail::stored(2)) {
        modelsection_detail::write_key("DATABASE TABLE MODEL RESULTS:", ValueKind::text,
                                       modelsection_detail::modelsection_slot_name(2));
        modelsection_detail::write_key("DATABASE TABLE MODEL DECIMALS:", ValueKind::decimals,
                                       modelsection_detail::slot_decimals(2));
        // A limit of 0 means that there is none, and its key is left out. The reader compares this
        // key letter by letter as it is spelled here.
        if (tables.cutoff_min > 0)
            modelsection_detail::write_key("MIMIMUM FLOWSIZE FOR STORAGE:", ValueKind::number, {}, tables.cutoff_min);
        if (tables.cutoff_max > 0)
            modelsection_detail::write_key("MAXIMUM FLOWSIZE FOR STORAGE:", ValueKind::number, {}, tables.cutoff_max);
    }
    // The Quorvan table has a name key only, no decimals.
    if (modelsection_detail::stored(3))
        modelsection_detail::write_key("QUORVAN TABLE MODEL RESULTS:", ValueKind::text,
                                       modelsection_detail::modelsection_slot_name(3));
}

// Opens the section, writes the command and the keys of its branch, and hands the open section to
// the caller, whose copy decides when the section ends.
LogSection models_dump()
{
    TraceFrame frame("models_dump");
    LogSection section(modelsection_detail::section_name);
    // Without a log the section object is still returned, but no step runs. That also keeps
    // dump_distdecay from throwing over a missing decay code when there is nothing to write.
    if (!log_writing())
        return section;
    // The lower-case form is for finding the branch; the log gets the command with its own
    // capitals.
    const std::string command = modelsection_detail::lower(trim_blanks(shell.current_command));
    modelsection_detail::write_key("MODEL OPTION:", ValueKind::text, trim_blanks(shell.current_command));
    // Written only when the flag is set. models_load clears the flag before reading, so a section
    // without this line gives it back as 0.
    if (model.providers_travel_flag != 0)
        modelsection_detail::write_key("ANALYSIS FOCUSSING ON:", ValueKind::text,
                                       modelsection_detail::lower(modelsection_detail::providers_text));
    // The first branch that lists the command is used and the search ends there. A command without
    // a branch gets its MODEL OPTION line and no further keys from the table.
    for (const ModelBranch& branch : model_section_branches())
        if (std::find(branch.commands.begin(), branch.commands.end(), command) != branch.commands.end()) {
            for (const BranchStep& step : branch.steps)
                modelsection_detail::write_step(step);
            break;
        }
    return section;
}

namespace modelsection_detail {
namespace {

// The reader's state for one section.
bool refused = false;
// The key line whose value is being taken, for a refusal to name.
std::string current_key;

void refuse(int code, const std::string& detail)
{
    // Records the error for the batch and stops the reading through both flags. With
    // halt::reported and no detail it marks an error the user has been told of already.
    project.batch_error_code = static_cast<std::int16_t>(code);
    project.batch_error_detail = detail;
    shell.abort_flag = -1;
    refused = true;
}

// Refuses the value of the key being read: no command can take it.
void value_invalid(const std::string& value, const std::string& why)
{
    // The key comes from current_key, which models_load sets just before it runs a setter. Outside
    // a setter this would name the key that was read last.
    batch_value_invalid(current_key, value, why);
    refused = true;
}

// Refuses the number of the key being read: it is out of the key's range.
void value_out_of_range(const std::string& value, const std::string& why)
{
    batch_value_refused(current_key, value, why);
    refused = true;
}

// Whether `field` is a field of the table at `path`; refuses it when not.
bool field_checked(const std::string& path, const std::string& field)
{
    // Stays -1 until dbtable_checkfield has found the field, so a table or field that is not found
    // ends in the refusal below.
    std::int32_t index = -1;
    const std::string full = path_expand(trim_blanks(path));
    dbtable_checkfield(path_directory(full), path_filename(full), trim_blanks(field), index);
    // The abort flag is looked at too: an error during the check counts as a refusal even when an
    // index came back.
    if (index >= 0 && shell.abort_flag == 0)
        return true;
    refuse(halt::field_missing, trim_blanks(field) + " in " + trim_blanks(path));
    return false;
}

// The refusal of record `index` (from 0) of a side's table, whose value in
// `field` is no number a model can take.
std::string value_refusal(const std::string& path, const std::string& field, std::size_t index)
{
    // The table is opened again to show the cell as the table holds it, not as it came out of the
    // conversion to a model value.
    const std::string full = path_expand(trim_blanks(path));
    dbase::Recordset table = data_table_open(full);
    table.move_first();
    // Walks from the first record to the wanted one, 0 meaning the first. The end of the table
    // stops the walk, and the text then keeps its default "not a number".
    for (std::size_t k = 0; k < index && !table.eof(); ++k)
        table.move_next();
    const int f = table.table().field_index(trim_blanks(field));
    std::string value = "not a number";
    if (!table.eof() && f >= 0) {
        // A numeric cell is shown as a number; anything else is shown as text between quotes.
        const dbase::Value cell = table.value(f);
        const double* number = std::get_if<double>(&cell);
        value = number ? refusal_number(*number) : "\"" + value_text(cell) + "\"";
    }
    std::string text = location_entry(full, index).name + ": the value of field " + trim_blanks(field) + " is " +
                       value + "; a model's constraints and attractions are numbers from 0 to below 3.4E+38";
    // The text starts with the location's name, which is capitalised to open the sentence. The
    // first character exists in any case, as the fixed words follow the name.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The constraint or attraction values of one side into its balancing records.
void balancing_load(const std::string& path, const std::string& field, bool origins)
{
    // Entry 0 of the loaded records is not a location: record k of the table, counted from 1, ends
    // up in side[k - 1]. The loops therefore start at 1, and value_refusal, which counts from 0,
    // is given k - 1. The range test is written as a negation so that a value that is not a number
    // fails it too.
    std::vector<LocationRecord> records;
    float total = 0;
    dbase_storefield(path_expand(trim_blanks(path)), trim_blanks(field), records, total);
    // The load has failed, so the balancing records are left as they were.
    if (shell.abort_flag != 0)
        return refuse(halt::reported, {});
    // A value no Single holds (inf, nan, 1e308) would end the balancing far
    // from its cause, in "Calibration impossible" or a run of sweeps; a
    // negative one would balance into negative flows.
    for (std::size_t k = 1; k < records.size(); ++k)
        if (!(records[k][1] >= 0 && std::isfinite(records[k][1])))
            data_file_error(value_refusal(path, field, k - 1));
    // From here on, one side of the model is filled, chosen by the origins flag.
    auto& side = origins ? model.origin_balancing : model.destination_balancing;
    // Four loaded entries give three balancing records. The test for empty comes first, because 0
    // - 1 in an unsigned size would wrap to a huge number.
    side.resize(records.empty() ? 0 : records.size() - 1);
    for (std::size_t k = 1; k < records.size(); ++k) {
        // A factor of 1 leaves the value unchanged, a neutral start for the balancing.
        side[k - 1].factor = 1;
        side[k - 1].value = records[k][1];
    }
    (origins ? model.origin_field_total : model.destination_field_total) = total;
}

// The model reads its constraints and attractions from the fields its
// dialog lists, the numeric ones: a text field would load as nothing and
// the run end far from its cause.
bool numeric_checked(const std::string& path, const std::string& field)
{
    ListControl numeric;
    loadvarlist(path_expand(trim_blanks(path)), numeric, 1);
    // Names are compared trimmed and in lower case, so a log may spell the field with other
    // capitals than the table.
    const std::string wanted = to_lower(trim_blanks(field));
    for (const std::string& item : numeric.items)
        if (to_lower(trim_blanks(item)) == wanted)
            return true;
    refuse(halt::field_type_differs, to_upper(trim_blanks(field)) + " of " +
                                         to_upper(path_filename(trim_blanks(path))) +
                                         ": a model's constraints and attractions are numeric fields");
    return false;
}

void side_field(const std::string& value, bool origins)
{
    // The field is looked up in the project's own origin or destination file; the section names no
    // file for these keys.
    const std::string& path = origins ? mapfiles.origin_file_path : mapfiles.destination_file_path;
    // A blank line names no field at all: the key is what is wrong.
    if (blank(value))
        return value_invalid(value, "a model reads its constraints and attractions from a field of " +
                                        to_upper(path_filename(trim_blanks(path))));
    // Existence is tested before the type, so that a missing field is refused as missing and not
    // as a field that is not numeric.
    if (!field_checked(path, value) || !numeric_checked(path, value))
        return;
    (origins ? tables.model_origin_field : tables.model_destination_field) = field10(value);
    // The type was set by the MODEL OPTION key, one reason why that key must come first. For
    // Garin-Lowry just the field name is kept here and the balancing records are not filled.
    if (model.model_type != model_type_code::garin_lowry)
        balancing_load(path, value, origins);
}

// The texts of the values the run's parameter checks name, as read.
struct ReadTexts {
    // Kept as text so that a refusal can quote the number as the log has it, "2.50" and not 2.5.
    // An empty text means that the key was not in the section; refusals then fall back to
    // number_form.
    std::string beta, mtl, ln_mtl, base_beta, service_beta, population_ratio, service_ratio, capacity;
};
// Emptied by models_load for each section, so that no refusal quotes a number from the section
// before.
ReadTexts read_texts;

// The reader's number forms.
float number_of(const std::string& value)
{
    return text2single(value);
}

// Refuses the value of a number key that no run can take: text that is no
// number (a blank reads as 0), and a convergence criterion or scale value
// (0 for none) the model dialog would not take. Values no Single holds are
// refused by the reader itself.
bool number_refused(const std::string& key, const std::string& value)
{
    if (shell.abort_flag)
        return false;
    // Stays empty as long as the value is accepted. A key meets one rule at most: the general
    // criterion, scale, ratio and stop keys are compared whole, and a search for the common start
    // and " MODEL:" catches the base and service criteria in both spellings.
    std::string why;
    // A blank would read as 0; the writer never leaves a number out.
    if (!text_number(value)) {
        why = "it is no number";
    } else {
        // The bounds are for the number as it stands in the log, before any factor: a criterion of
        // 0.1 to 100 is kept as 1 to 1000. The ranges are negated so that a value that is not a
        // number, which fails every comparison, is refused as well.
        const float number = number_of(value);
        if ((key == "# CONVERGENCE CRITERION:" || key == "# CONVERGENCE CRITERIUM:") &&
            !(number >= 0.1f && number <= 100.0f))
            why = "Convergence Criterion value out of range (0.1 to 100)";
        else if (key == "# SCALE VALUE:" && number != 0 && !(number >= 100.0f && number <= 1000000.0f))
            why = "Scaling factor out of range (100 to 1000000)";
        // The Garin-Lowry dialog's bounds: its cycles would never end, or
        // allocate negative people.
        else if (key.find("# CONVERGENCE CRITERI") == 0 && key.find(" MODEL:") != std::string::npos && !(number > 0))
            why = "a convergence criterion is a number above 0";
        else if (key == "# POPULATION RATIO:" && !(number >= 1))
            why = "Population Ratio must be 1.0 or larger";
        else if (key == "# SERVICE RATIO:" && !(number > 0 && number <= 1))
            why = "a service ratio is above 0 and at most 1.0";
        else if (key == "# STOP VALUE:" && !(number > 0))
            why = "a stop value is a number above 0";
    }
    if (why.empty())
        return false;
    // The answer true tells models_load to leave out the setter, so the refused number does not
    // reach the model.
    batch_value_refused(key, value, why);
    refused = true;
    return true;
}

void set_command(const std::string& value)
{
    // Sets the command that the rest of the section is read for. The setters, the result slots and
    // the checks after the section all ask for it.
    std::string command = trim_blanks(value);
    if (command.empty())
        return value_invalid(value, "a model section names the model it runs");
    // Another name under which Garin-Lowry is accepted; it is turned into the command form of the
    // menu caption, so that the comparisons with that caption hold.
    if (command == "Run Garin-Lowry Model")
        command = command_of("Integrated &Gravity Model (Garin-Lowry)");
    // Has to come before the test below, which asks about the current command and not about the
    // local text.
    menubutton_dump(command);
    // Its answer is not used: false means a command without a model type, such as a catchment
    // command, and that is no error.
    model_kind_apply(command);
    // Another name would run none of the models, or fail far from its key.
    if (!current_model_command())
        value_invalid(value, "no model of this program is named so");
}

void set_decay(const std::string& value)
{
    // The word must match exactly, in capitals and without blanks. The four initials differ, and
    // they are the codes that dump_distdecay turns back into these words.
    static const char* const words[] = {"POWER", "EXPONENTIAL", "NEUTRAL", "TANNER"};
    for (const char* w : words)
        if (value == w) {
            model.decay_function = w[0];
            model.decay_function_text = value == "POWER"         ? "Power"
                                        : value == "EXPONENTIAL" ? "Exponential"
                                        : value == "NEUTRAL"     ? "Neutral"
                                                                 : model.decay_function_text;
            return;
        }
    value_invalid(value, "a distance decay function is POWER, EXPONENTIAL, NEUTRAL or TANNER");
}

// The reader of a key naming a field the command reads: a longer name would
// be cut to another field's, and a blank names none, which only a capacity
// may be (the writer leaves the other keys out then).
template <typename Target>
std::function<void(const std::string&)> field_into(Target& target, bool blank_is_none = false)
{
    // The target is held by reference, so it must outlive the key table; the callers pass members
    // of the global state. A blank that is allowed empties the target, which is how "no field" is
    // kept.
    return [&target, blank_is_none](const std::string& v) {
        const std::string name = trim_blanks(v);
        if (name.empty() && !blank_is_none)
            return value_invalid(v, "a field is named here; a command without one leaves the key out");
        // The length is tested before field10, so the cut in field10 cannot take anything off a
        // name that gets that far.
        if (const std::string why = field_name_length_refusal(name); !why.empty())
            return value_invalid(v, why);
        target = field10(name);
    };
}

// Builds the reader's table. A row holds the lines it answers to, the kind of value that follows
// and the setter that stores it. Several lines in one row are names or spellings for the same
// variable, used by different commands.
std::vector<ModelKey> make_keys()
{
    using K = ValueKind;
    // Makes a setter that stores the number times a factor and, when asked, keeps the text as
    // read. The factor 10 is the counterpart of the division by 10 in the branches: "0.5" is kept
    // as 5. The pointers must refer to globals, since the table lives as long as the program.
    auto number = [](float* target, float factor = 1, std::string* text = nullptr) {
        return [target, factor, text](const std::string& v) {
            *target = number_of(v) * factor;
            if (text)
                *text = v;
        };
    };
    // Rows are searched from the top and the first one that holds the line is used, so a line may
    // stand in one row only. Setters run in the order of the lines in the section, not of this
    // table.
    std::vector<ModelKey> k = {
        {{"# MODEL OPTION:"}, K::text, set_command},
        {{"# ANALYSIS FOCUSSING ON:"},
         K::text,
         [](const std::string& v) { model.providers_travel_flag = lower(v) == lower(providers_text) ? -1 : 0; }},
        {{"# FIELD NAME ORIGIN CONSTRAINTS:", "# FIELD NAME ORIGIN ATTRACTIONS:",
          "# FIELD NAME RESIDENTIAL ATTRACTION:"},
         K::text,
         [](const std::string& v) { side_field(v, true); }},
        {{"# FIELD NAME DESTINATION CONSTRAINTS:", "# FIELD NAME DESTINATION ATTRACTIONS:",
          "# FIELD NAME BASIC EMPLOYMENT:"},
         K::text,
         [](const std::string& v) { side_field(v, false); }},
        {{"# FIELD NAME SERVICE ATTRACTION:"}, K::text, field_into(model.model_third_field)},
        {{"# DISTANCE DECAY FUNCTION:"}, K::word, set_decay},
        {{"# DISTANCE DECAY PARAMETER:"}, K::number, number(&model.beta, 1, &read_texts.beta)},
        {{"# MEAN TRIP LENGTH:"}, K::number, number(&model.target_mtl, 1, &read_texts.mtl)},
        {{"# LOG MEAN TRIP LENGTH:"}, K::number, number(&model.target_ln_mtl, 1, &read_texts.ln_mtl)},
        {{"# DISTANCE DECAY PARAMETER BASE MODEL:"},
         K::number,
         number(&lowry.lowry_base_beta, 1, &read_texts.base_beta)},
        {{"# DISTANCE DECAY PARAMETER SERVICE MODEL:"},
         K::number,
         number(&lowry.lowry_service_beta, 1, &read_texts.service_beta)},
        {{"# MEAN TRIP LENGTH BASE MODEL:"}, K::number, number(&lowry.lowry_base_mtl)},
        {{"# MEAN TRIP LENGTH SERVICE MODEL:"}, K::number, number(&lowry.lowry_service_mtl)},
        {{"# BETA VALUE OPTION:"},
         K::word,
         [](const std::string& v) {
             // Any other word would calibrate a beta the log fixed, or the
             // reverse.
             if (v == "FIXED")
                 model.model_flags[0] = 0;
             else if (v == "CALIBRATE")
                 model.model_flags[0] = 255;
             else
                 modelsection_detail::value_invalid(v, "a beta value option is FIXED or CALIBRATE");
         }},
        {{"# CONVERGENCE CRITERION:", "# CONVERGENCE CRITERIUM:"}, K::number, number(&model.convergence_criterion, 10)},
        {{"# CONVERGENCE CRITERION BASE MODEL:", "# CONVERGENCE CRITERIUM BASE MODEL:"},
         K::number,
         number(&lowry.lowry_base_criterion, 10)},
        {{"# CONVERGENCE CRITERION SERVICE MODEL:", "# CONVERGENCE CRITERIUM SERVICE MODEL:"},
         K::number,
         number(&lowry.lowry_service_criterion, 10)},
        {{"# SCALE VALUE:"}, K::number, number(&model.scale_value)},
        {{"# POPULATION RATIO:"}, K::number, number(&lowry.lowry_population_ratio, 1, &read_texts.population_ratio)},
        {{"# SERVICE RATIO:"}, K::number, number(&lowry.lowry_service_ratio, 1, &read_texts.service_ratio)},
        {{"# STOP VALUE:"}, K::number, number(&lowry.lowry_stop_value)},
        {{"# STOP CRITERION:", "# STOP CRITERIUM:"},
         K::word,
         [](const std::string& v) {
             // Any other word would stop the cycles by another rule.
             if (v == "PERCENTAGE" || v == "ABSOLUTE")
                 lowry.lowry_stop_is_percentage = v == "PERCENTAGE";
             else
                 value_invalid(v, "a stop criterion is PERCENTAGE or ABSOLUTE");
         }},
        {{"# MIMIMUM FLOWSIZE FOR STORAGE:"}, K::number, number(&tables.cutoff_min)},
        {{"# MAXIMUM FLOWSIZE FOR STORAGE:"}, K::number, number(&tables.cutoff_max)},

        // The keys of the accessibility, catchment and trip-end ranking commands.
        {{"# CLIENT FILE NAME:"},
         K::text,
         [](const std::string& v) {
             // A blank would be refused after the section, naming nothing.
             if (blank(v))
                 return value_invalid(v, "the clients are the origin or the destination file");
             // Kept as read for now. files_check compares it with the project's files once the
             // whole section has been read, and replaces it with their spelling.
             tables.field_source_file = v;
         }},
        {{"# COUNT OPTION:", "# CLIENT COUNT OPTION:", "# CURRENT SERVICE COUNT OPTION:",
          "# POTENTIAL SERVICE COUNT OPTION:"},
         K::word,
         [](const std::string& v) {
             // The weight field's key follows a weighted count.
             if (v != "WEIGHT" && v != "FREQUENCY")
                 value_invalid(v, "a count option is WEIGHT or FREQUENCY");
         }},
        {{"# WEIGHT FIELD NAME:", "# CLIENT WEIGHT FIELD NAME:", "# OVERWRITE ROW TOTALS FIELD NAME:"},
         K::text,
         field_into(tables.model_origin_field)},
        {{"# CENTRE FILE NAME:", "# CURRENT CENTRE FILE NAME:"},
         K::text,
         [](const std::string& v) {
             if (blank(v))
                 return value_invalid(v, "the centres are the origin or the destination file");
             // Checked together with the client file in files_check, because the two files decide
             // between them whether the distance table is used transposed.
             model.target_table_path = v;
         }},
        {{"# CAPACITY FIELD NAME:", "# CURRENT SERVICE WEIGHT FIELD NAME:", "# OVERWRITE COLUMN TOTALS FIELD NAME:",
          "# ORIGINAL CAPACITY FIELD NAME:", "# FIRST BEST ALLOCATION DISTANCE FIELD NAME:",
          "# BEST ALLOCATION DISTANCE FIELD NAME:"},
         K::text,
         field_into(tables.model_destination_field, true)},
        {{"# COMPETITION DISTANCE FIELD NAME:", "# POTENTIAL SERVICE WEIGHT FIELD NAME:",
          "# ORIGINAL ALLOCATION CENTRE FIELD NAME:", "# ALLOCATION CENTRE FIELD NAME:",
          "# AllOCATION CENTRE FIELD NAME:"},
         K::text,
         field_into(model.model_third_field)},
        {{"# SECOND BEST ALLOCATION DISTANCE FIELD NAME:"}, K::text, field_into(model.model_location_field)},
        {{"# NO-GO LOCATIONS FIELD NAME:"},
         K::text,
         [](const std::string& v) { model.model_excluded_field = field10(v); }},
        {{"# POTENTIAL CENTRE FILE NAME:"}, K::text, [](const std::string& v) { tables.potential_centre_file = v; }},
        {{"# CURRENT CLIENT-SERVICE DISTANCE TABLE:"},
         K::text,
         [](const std::string& v) {
             // This key stands in for the client and centre file keys, which a gravity surface
             // section does not have.
             model.current_distance_table = v;
             // A copy, because get_columnfile takes the distance table in this string and leaves
             // the file of its columns there. model.current_distance_table keeps the text from the
             // log.
             std::string name = v;
             get_columnfile(0, name);
             if (shell.abort_flag) {
                 // Replaces the error of the lookup by one that names the table and the origin
                 // file it should refer to.
                 refuse(halt::file_not_opened, trim_blanks(v) + " must refer to the origin file " +
                                                   path_expand(mapfiles.origin_file_path) + "!");
                 return;
             }
             // The columns of the current table are the centres and its rows are the clients of
             // the origin file. files_check accepts this centre file for a gravity surface even
             // when it is not the project's destination file.
             model.target_table_path = name;
             tables.field_source_file = mapfiles.origin_file_path;
         }},
        {{"# POTENTIAL CLIENT-SERVICE DISTANCE TABLE:"},
         K::text,
         [](const std::string& v) {
             // The same steps for the table of potential services, whose column file is kept apart
             // from the current centres.
             model.potential_distance_table = v;
             std::string name = v;
             get_columnfile(1, name);
             if (shell.abort_flag) {
                 refuse(halt::file_not_opened, trim_blanks(v) + " must refer to the origin file " +
                                                   path_expand(mapfiles.origin_file_path) + "!");
                 return;
             }
             // modelsfields_load later looks up the third field, the weight of the potential
             // services, in this file.
             tables.potential_centre_file = name;
         }},
        {{"# MAXIMUM DISTANCE:"},
         K::text,
         [](const std::string& v) {
             // "[None]" and 0 search the whole table; anything else that is
             // no distance would do so as well, in silence.
             const std::optional<double> d = to_upper(trim_blanks(v)) == "[NONE]" ? 0.0 : text_number(v);
             // One text for both refusals below: a value that is no number at all is invalid, a
             // number outside the range is out of range.
             const char* why = "a maximum distance is 0 or [None] for none, or a number from 1.2E-38 to 3.4E+38";
             if (!d)
                 return value_invalid(v, why);
             // Below a Single's smallest normal number a distance would be
             // read as 0 or lose its digits, and the measures divide by it.
             if (!(*d >= 0 && *d < 3.402823e38) || (*d != 0 && *d < FLT_MIN))
                 return value_out_of_range(v, why);
             // A distance of 0 is never stored as such but becomes a length that covers the whole
             // table, from which the writer can tell "[None]" again. The diameter must be known at
             // this point, so the distance table has to be active before the section is read.
             model.maximum_distance = *d != 0          ? static_cast<float>(*d)
                                      : wider_search() ? static_cast<float>(distance.disttable_diameter * 1.1)
                                                       : distance.disttable_diameter;
         }},
        {{"# CAPACITY:", "# THRESHOLD CAPACITY:"},
         K::number,
         [](const std::string& v) {
             // A capacity of none or below it would measure against nothing.
             const float c = number_of(v);
             // Negated so that a value that is not a number is refused too. The upper limit waits
             // until models_load has the clients' weights.
             if (!(c > 0))
                 return value_out_of_range(v, "a capacity is a number above 0");
             model.threshold_capacity = c;
             // Also marks that the key was present: models_load checks the upper limit only when
             // this text is not empty.
             read_texts.capacity = v;
         }},
        {{"# RETAIN ALL DOMINATING DUPLICATES:"},
         K::word,
         [](const std::string& v) {
             // Capitals and surrounding blanks do not matter for this option, whereas the count
             // option must match exactly.
             const std::string word = to_upper(trim_blanks(v));
             if (word != "TRUE" && word != "FALSE")
                 return value_invalid(v, "the option is TRUE or FALSE");
             model.model_option_flag = word == "TRUE" ? -1 : 0;
         }},
        {{"# NAME ORIGIN REFERENCE FIELD:"},
         K::text,
         [](const std::string& v) { model.origin_ref_field = trim_blanks(v); }},
        {{"# NAME DESTINATION REFERENCE FIELD:"},
         K::text,
         [](const std::string& v) { model.destination_ref_field = trim_blanks(v); }},
        {{"# BEGIN CALIBRATION REPORT"}, K::none, [](const std::string&) { batchmessage_load("CALIBRATION REPORT"); }},
    };
    return k;
}

// A result name or decimals key; false when the line is none.
bool result_key(const std::string& line)
{
    // Looked up once before the loop, as the command does not change while one line is handled.
    const bool second_best = lower(trim_blanks(shell.current_command)) == command_of("Second Best Catchment &Distance");
    for (const ResultSlotKeys& row : result_slot_keys()) {
        int slot = row.slot;
        // A line counts as a decimals key only when the row does not hold it as a name. The first
        // row that knows the line handles it, and the function returns from there.
        const bool name = std::find(row.names.begin(), row.names.end(), line) != row.names.end();
        const bool decimals = !name && std::find(row.decimals.begin(), row.decimals.end(), line) != row.decimals.end();
        if (!name && !decimals)
            continue;
        // These keys are listed under slot 0, but the origin constrained potential model keeps its
        // result in slot 1, the slot from which its branch wrote the name.
        if (slot == 0 && is_command("&Origin Constrained Potential Model") &&
            (line == "# FIELD NAME MODEL RESULTS:" || line == "# FIELD DECIMALS MODEL RESULTS:"))
            slot = 1;
        // Second best distances write their own slot-1 keys only.
        if (slot == 1 && second_best && line != "# FIELD NAME BEST CATCHMENT DISTANCE:" &&
            line != "# FIELD NAME FIRST BEST CATCHMENT DISTANCE:" &&
            line != "# FIELD DECIMALS FIRST BEST CATCHMENT DISTANCE:") {
            // Reads the value line and drops it. Left in place, it would be taken for the next key
            // of the section.
            batch_value();
            return true;
        }
        const auto k = static_cast<std::size_t>(slot);
        if (name) {
            // Held to what the command's dialog takes, never cut to it.
            const std::string given = trim_blanks(batch_value());
            // When reading the value has failed, the name checks are skipped; the abort flag is
            // set then and models_load stops on it.
            if (!shell.abort_flag && result_name_invalid(line, given, slot)) {
                refused = true;
                return true;
            }
            // A limit of 0 or less means that the slot has none of its own, and the general width
            // result_name_width applies.
            const int limit = result_name_limit(slot);
            if (!shell.abort_flag &&
                result_name_refused(given, limit > 0 ? static_cast<std::size_t>(limit) : result_name_width,
                                    result_name_is_file(slot))) {
                refused = true;
                return true;
            }
            tables.result_field_names[k] = given;
            // The name line is what switches a result on. A decimals line alone changes the
            // decimals but does not get the result stored.
            tables.result_field_flags[k] = -1;
        } else if (!batch_decimals(tables.result_field_decimals[k])) {
            refused = true;
        }
        return true;
    }
    return false;
}

// The client and centre files against the project's files after the section.
void files_check()
{
    // A section that names no potential centres takes the project's destination file for them.
    if (blank(tables.potential_centre_file))
        tables.potential_centre_file = mapfiles.destination_file_path;
    const auto same = [](const std::string& a, const std::string& b) { return names_one_file(a, b); };
    // References, not copies: assigning the paths below changes what these two show. The
    // comparison for the transposed case is therefore finished before anything is assigned.
    const std::string& client = tables.field_source_file;
    const std::string& centre = model.target_table_path;
    // Transposed means that the clients are the destination file and the centres the origin file.
    // When the project has one file on both sides, the two orders look the same and the normal one
    // is taken.
    const bool transposed = !same(mapfiles.origin_file_path, mapfiles.destination_file_path) &&
                            same(client, mapfiles.destination_file_path) && same(centre, mapfiles.origin_file_path);
    // The roles take the project's own spelling of the paths, so that the
    // executors find the orientation of the table by comparing them.
    if (transposed) {
        // The run's rows are clients and its columns centres. With 500 origins and 20
        // destinations, a transposed run has 20 rows and 500 columns. In the normal order the
        // counts are left as they are.
        model.run_row_count = mapfiles.destination_count;
        model.run_col_count = mapfiles.origin_count;
        tables.field_source_file = mapfiles.destination_file_path;
        model.target_table_path = mapfiles.origin_file_path;
        return;
    }
    const std::string tail = " must be opened as origin or destination file!";
    if (!same(client, mapfiles.origin_file_path)) {
        refuse(halt::file_not_opened, trim_blanks(client) + tail);
        return;
    }
    tables.field_source_file = mapfiles.origin_file_path;
    // The centres of a gravity surface come from the columns of its current table and need not be
    // the destination file, so they are not compared with it.
    if (is_command("&Gravity Surface"))
        return;
    if (!same(centre, mapfiles.destination_file_path)) {
        refuse(halt::file_not_opened, trim_blanks(centre) + tail);
        return;
    }
    model.target_table_path = mapfiles.destination_file_path;
}

} // namespace
} // namespace modelsection_detail

namespace modelsection_detail {
namespace {

std::string number_form(float value)
{
    // Seven digits, about what a Single holds, and a point as decimal sign whatever the system's
    // settings, so the text matches the numbers in the log.
    return trim_blanks(general_text(value, 7, '.'));
}

// Whether the section read an origin field whose values are all above 0.
bool origin_values_positive()
{
    // The test for empty is needed, because all_of is true for an empty range and would report
    // positive values that were never read.
    if (blank(tables.model_origin_field) || model.origin_balancing.empty())
        return false;
    return std::all_of(model.origin_balancing.begin(), model.origin_balancing.end(),
                       [](const auto& record) { return record.value > 0; });
}

// The gravity surface's decay parameter held to the rule of its dialog over
// both of its tables, so that a log is refused at the key before a table is
// read, never in a result no field can hold.
bool gravsurf_parameter_refused()
{
    if (!is_command("&Gravity Surface"))
        return false;
    // An empty text means that the parameter is accepted.
    std::string why = gravsurf_beta_refusal(model.decay_function, model.beta);
    if (why.empty())
        return false;
    // The refusal comes with a line break, as for a message box, and is put on one line here. It
    // counts on that break being there: replace throws when find gives no position.
    why.replace(why.find("\r\n"), 2, " ");
    // Quotes the number as the log had it; without the key in the section, it shows the value that
    // the run would have used.
    batch_value_refused(
        "# DISTANCE DECAY PARAMETER:", read_texts.beta.empty() ? number_form(model.beta) : read_texts.beta, why);
    refused = true;
    return true;
}

// A gravity or potential model's decay parameter and target trip length
// checked against the table as the model dialog checks them, so that a log
// is refused naming the value instead of ending in "Calibration impossible".
bool parameters_refused()
{
    // Each ratio was held to the dialog's bounds at its key; together they
    // must leave less in every cycle than the one before.
    const auto halt = [](const char* key, const std::string& text, float value, const std::string& why) {
        // Refuses one key with its text as read, or with the formatted value when the key was
        // absent, and returns true so that a check can end with it.
        batch_value_refused(key, text.empty() ? number_form(value) : text, why);
        refused = true;
        return true;
    };
    // The checks compare the parameters with the range of the active distance table, so the same
    // log can pass with one table and be refused with another.
    const float shortest = distance.disttable_minimum;
    const float longest = distance.disttable_diameter;
    if (model.model_type == model_type_code::garin_lowry) {
        const ReadTexts& t = read_texts;
        // Each cycle adds people and services in proportion to the last one, with the product of
        // the two ratios as the factor. Ratios of 2 and 0.25 give 0.5, so each cycle is half the
        // one before; 2 and 0.5 give 1, the cycles never shrink, and the section is refused.
        if (!(lowry.lowry_service_ratio * lowry.lowry_population_ratio < 1))
            return halt(
                "# SERVICE RATIO:", t.service_ratio, lowry.lowry_service_ratio,
                "the service ratio times the population ratio " +
                    (t.population_ratio.empty() ? number_form(lowry.lowry_population_ratio) : t.population_ratio) +
                    " must be below 1");
        // Each of its two models takes its decay as a gravity model does.
        for (const auto& [key, text, beta] :
             {std::tuple{"# DISTANCE DECAY PARAMETER BASE MODEL:", t.base_beta, lowry.lowry_base_beta},
              std::tuple{"# DISTANCE DECAY PARAMETER SERVICE MODEL:", t.service_beta, lowry.lowry_service_beta}})
            if (const std::string why = decay_parameter_refusal(beta, shortest, longest); !why.empty())
                return halt(key, text, beta,
                            why + " " + number_form(why.find("shortest") != std::string::npos ? shortest : longest));
        // The checks below are about model.beta and its targets, which a Garin-Lowry section does
        // not use.
        return false;
    }
    // Commands without a model type, exploration runs and decay functions other than power and
    // exponential have nothing more to check here.
    const ModelKind* kind = model_kind(shell.current_command);
    if (!kind || kind->exploration || (model.decay_function != 'P' && model.decay_function != 'E'))
        return false;
    // The refusal text ends where a distance should follow. Which of the two is added depends on
    // the word "shortest" in the text, so the wording of decay_parameter_refusal matters here.
    if (const std::string why = decay_parameter_refusal(model.beta, shortest, longest); !why.empty())
        return halt("# DISTANCE DECAY PARAMETER:", read_texts.beta, model.beta,
                    why + " " + number_form(why.find("shortest") != std::string::npos ? shortest : longest));
    // The dialog takes a beta outside its range only when the user confirms
    // it, and asks only when the origin field holds a 0 or none was read.
    if (const auto [low, high] = decay_parameter_range(model.decay_function, shortest, longest);
        low < high && origin_values_positive()) {
        // The bounds are compared as Singles, like beta itself, and widened by a millionth of
        // their size: with an upper bound of 2, a beta up to about 2.000002 is accepted. The test
        // runs only when low lies below high.
        const auto lo = static_cast<float>(low);
        const auto hi = static_cast<float>(high);
        // The log keeps seven digits of a beta the dialog took at its bound.
        if (!(model.beta >= lo - std::fabs(lo) * 1e-6f && model.beta <= hi + std::fabs(hi) * 1e-6f))
            return halt("# DISTANCE DECAY PARAMETER:", read_texts.beta, model.beta,
                        "Distance Decay Parameter out of range (" + number_form(lo) + " to " + number_form(hi) + ")");
    }
    // A fixed beta has no target trip length, so the rest is for calibrated runs only.
    if (model.model_flags[0] != 255)
        return false;
    // Used in both messages, with the distances themselves and not their logarithms.
    const std::string range = " (" + number_form(shortest) + " to " + number_form(longest) + ")";
    // A mean over trips in this table cannot lie outside its shortest and longest distance, so no
    // beta could reach such a target.
    if (model.decay_function == 'E' && !(model.target_mtl >= shortest && model.target_mtl <= longest))
        return halt("# MEAN TRIP LENGTH:", read_texts.mtl, model.target_mtl,
                    "Mean Trip Length value out of range" + range);
    // The power function's target is a mean of logarithms, so it is held against the logarithms of
    // the bounds. Distances from 10 to 1000 allow about 2.3026 to 6.9078, and the message says
    // "(ln of (10 to 1000))".
    if (model.decay_function == 'P' && !(model.target_ln_mtl >= static_cast<float>(std::log(shortest)) &&
                                         model.target_ln_mtl <= static_cast<float>(std::log(longest))))
        return halt("# LOG MEAN TRIP LENGTH:", read_texts.ln_mtl, model.target_ln_mtl,
                    "Ln Mean Trip Length value out of range (ln of" + range + ")");
    return false;
}

} // namespace
} // namespace modelsection_detail

// The rules depend on what the slot holds: a file, a field, or something that merely needs a name.
// For a file, the form of the name is settled first, and output_refusal is asked about the target
// only when the name is usable. The refusal is reported here, but the reader's own flag is left to
// the caller.
bool result_name_invalid(const std::string& key, const std::string& name, int slot)
{
    const std::string given = trim_blanks(name);
    std::string why;
    if (result_name_is_file(slot)) {
        // The result tables are written beside the distance table.
        if (given.empty())
            why = "a result file needs a name";
        else if (given.find_first_of("/\\") != std::string::npos)
            why = "a result file is named without a folder: it is written beside the distance table";
        else
            why = output_name_refusal(given, false);
        // Where the dialog's OK asks too: the pairs table, the interaction
        // matrix as a set.
        if (why.empty())
            why = output_refusal(result_file_target(slot, given));
    } else if (result_name_is_field(slot)) {
        // Rules for a field name; an empty name gets no separate test here.
        why = result_field_name_refusal(given);
    } else if (given.empty()) {
        why = "a result needs a name";
    }
    if (why.empty())
        return false;
    batch_value_invalid(key, given, why);
    return true;
}

bool result_name_refused(const std::string& name, std::size_t limit, bool file)
{
    // Checks the length after trimming, so blanks around a name do not count.
    const std::string given = trim_blanks(name);
    if (given.size() <= limit)
        return false;
    // Shows what a cut would have left: with a limit of 10, "TOTAL_DEMAND" would become
    // "TOTAL_DEMA".
    const std::string most =
        " holds at most " + std::to_string(limit) + " characters; it would be cut to " + given.substr(0, limit) + ".";
    message_wait(file ? "Result file " + given + ": a result file name" + most
                      : "Result field " + given + ": a dBASE field name" + most,
                 kind::ok);
    // The user has just seen the message, so the batch gets the code for an error that was already
    // reported. The reader's own flag is not set here; result_key does that when this returns
    // true.
    project.batch_error_code = halt::reported;
    shell.abort_flag = -1;
    return true;
}

// Returned for change, so that other libraries can add keys for their commands. An added row is
// reached only for lines that no earlier row holds, and the result keys are tried after all the
// rows.
std::vector<ModelKey>& model_section_keys()
{
    static std::vector<ModelKey> keys = modelsection_detail::make_keys();
    return keys;
}

void models_load()
{
    TraceFrame frame("models_load");
    // The flag outlives a section, so a refusal in an earlier one would otherwise silence this
    // one.
    modelsection_detail::refused = false;
    if (trim_blanks(mapfiles.distance_table_path).empty()) {
        // Said once and the run stops here: no model runs without the table.
        message_wait("In order to run any model you must activate a Distance Table in your project!", kind::at);
        modelsection_detail::refuse(halt::reported, {});
        return;
    }
    // Cleared so that a section without these keys does not run with the names of an earlier one.
    model.origin_ref_field.clear();
    model.destination_ref_field.clear();
    tables.select_method = "[NULL]";
    modelsection_detail::read_texts = {};
    // Before the reading, never after it: the defaults would wipe what the keys have set. A key
    // missing from the section leaves its default in place.
    models_defaults();
    model.providers_travel_flag = 0;
    // An abort left over from before would make the callback below skip every line.
    shell.abort_flag = 0;
    // The callback gets one line at a time and answers whether it has handled it. A line that
    // neither the key table nor the result slots know gives false.
    section_read(modelsection_detail::section_name, [](const std::string& line) {
        // After a refusal the rest of the section is read over.
        if (modelsection_detail::refused || shell.abort_flag)
            return true;
        for (const ModelKey& key : model_section_keys()) {
            if (std::find(key.keys.begin(), key.keys.end(), line) == key.keys.end())
                continue;
            // A key without a value must not call batch_value, which would take the line after it.
            const std::string value = key.kind == ValueKind::none ? std::string() : batch_value();
            if (shell.abort_flag)
                return true;
            // Set before the setter runs, so that a refusal from inside it names this line.
            modelsection_detail::current_key = line;
            // Number keys pass the general number check first, and a refused number does not reach
            // its setter.
            if (key.kind != ValueKind::number || !modelsection_detail::number_refused(line, value))
                key.set(value);
            return true;
        }
        return modelsection_detail::result_key(line);
    });
    // A refusal may have set just one of the two flags. Setting the abort flag here makes the stop
    // visible to callers, which cannot see the reader's own flag.
    if (shell.abort_flag || modelsection_detail::refused) {
        shell.abort_flag = -1;
        return;
    }
    // Waits for the end of the section, since the client and centre files may stand on any line
    // and are judged as a pair.
    modelsection_detail::files_check();
    // The result slots name the centre table as the window's dialog does.
    if (!modelsection_detail::blank(model.target_table_path))
        shell.target_table_path = model.target_table_path;
    // The first refusal ends the load: files, then parameters, then the gravity surface's
    // parameter. The fields are not loaded for a run that will not take place.
    if (modelsection_detail::refused || modelsection_detail::parameters_refused() ||
        modelsection_detail::gravsurf_parameter_refused())
        return;
    // The accessibility commands walk the table's members, which the check
    // finds; a table that fails it is reported, and its executor stops on it.
    if (!model_kind(shell.current_command)) {
        // Saved around the check so that a failing table does not change the flag here.
        const auto abort = shell.abort_flag;
        testdist();
        shell.abort_flag = abort;
    }
    modelsfields_load();
    // The dialog takes a capacity up to the clients' total weight (their
    // count without a weight): beyond it no centre is ever full.
    const std::string& capacity = modelsection_detail::read_texts.capacity;
    // Without a weight field modelsfields_load leaves the total weight at 0, and the number of
    // clients is used instead: 250 unweighted clients allow a capacity up to 250.
    const double total = model.total_weight != 0 ? model.total_weight : model.run_row_count;
    // Skipped without a capacity key or after a failed load, when the total cannot be relied on.
    // The total is brought to a Single first, the precision of the capacity, so that a capacity
    // equal to the total is accepted.
    if (!capacity.empty() && shell.abort_flag == 0 && !modelsection_detail::refused &&
        !(model.threshold_capacity <= static_cast<float>(total)))
        batch_value_refused("# CAPACITY:", capacity,
                            "a capacity is at most the clients' total weight " +
                                trim_blanks(single2text(static_cast<float>(total))));
}

namespace modelsection_detail {
namespace {

// Which group of the family a command belongs to, for the field plan.
bool competition_command()
{
    // For these commands the third field is a distance per client, which modelsfields_load reads
    // from the client table into loc_array_c.
    for (const char* c : {"&Proximity Count in Competition", "&Threshold Distance in Competition",
                          "Pro&ximity Coefficient in Competition", "&Average Distance in Competition",
                          "&Worst Case Distance in Competition"})
        if (is_command(c))
            return true;
    return false;
}

bool alternate_command()
{
    // For these two commands the third field is read from the centre table, where the other
    // commands take it from the client or the potential centre table.
    return is_command("&Lowest Mean Trip Cost Alternate ") || is_command("&Lowest Worst Case Cost Alternate ");
}

// Checks a field in its table and loads it; false after a refusal.
bool field_load(const std::string& table, const std::string& field, std::vector<dbase::Value>& into, bool table_order,
                float& total)
{
    if (!field_checked(table, field))
        return false;
    // The order is passed to Dbase_Field2Mem through global flags, so they must be set before the
    // call. The text flag is cleared only when table order is not asked for.
    tables.field_table_order = table_order ? -1 : 0;
    if (!table_order)
        tables.load_field_as_text = 0;
    Dbase_Field2Mem(path_expand(trim_blanks(table)), trim_blanks(field), into, total);
    // Put back to -1 whatever this call used, so that later loads find the usual table order. This
    // happens before the abort flag is looked at, so a failed load resets it too.
    tables.field_table_order = -1;
    return shell.abort_flag == 0;
}

} // namespace
} // namespace modelsection_detail

void modelsfields_load()
{
    // Loads the fields named in the shared state into the location arrays. Client weights go to
    // loc_array_a and capacities to loc_array_c; the third and location fields go to an array that
    // depends on the command, and the excluded field goes to loc_array_i. Each load returns at
    // once on a refusal, leaving the later arrays as they were.
    TraceFrame frame("modelsfields_load");
    // Reset here as well, because this function can be called without models_load; models_load
    // looks at the flag again afterwards.
    modelsection_detail::refused = false;
    const bool second_stats = modelsection_detail::is_command("Second Best Catchment &Statistics");
    // Copies, so the tables used for the first loads stay the same if a default path is filled in
    // further down.
    const std::string client = tables.field_source_file;
    const std::string centre = model.target_table_path;
    float total = 0;
    // Locations are numbered from 1, so n of them need n + 1 entries: 250 clients take 251 and
    // entry 0 is not filled. An array that is already larger is not made smaller.
    auto grow = [](LocationValues& a, std::int32_t n) {
        if (a.size() < static_cast<std::size_t>(n) + 1)
            a.resize(static_cast<std::size_t>(n) + 1);
    };
    // Without a weight field each client counts as 1.
    if (modelsection_detail::blank(tables.model_origin_field)) {
        grow(model.loc_array_a, model.run_row_count);
        for (std::int32_t k = 1; k <= model.run_row_count; ++k)
            model.loc_array_a[static_cast<std::size_t>(k)] = 1.0;
        // Left at 0, not set to the number of clients: models_load takes 0 as the sign that there
        // is no weight and uses the count itself.
        total = 0;
    } else if (!modelsection_detail::field_load(client, tables.model_origin_field, model.loc_array_a.edit(), true,
                                                total)) {
        return;
    }
    // Taken over at once, because the loads below put the totals of other fields into the same
    // variable.
    model.total_weight = total;
    // Without a capacity field a centre gets the largest Single, in effect no limit. For the
    // competition commands and the second best statistics the field is a column of the client
    // table, otherwise of the centre table.
    if (modelsection_detail::blank(tables.model_destination_field)) {
        grow(model.loc_array_c, model.run_col_count);
        for (std::int32_t k = 1; k <= model.run_col_count; ++k)
            model.loc_array_c[static_cast<std::size_t>(k)] = static_cast<double>(3.402823e38f);
    } else if (!modelsection_detail::field_load(
                   modelsection_detail::competition_command() || second_stats ? client : centre,
                   tables.model_destination_field, model.loc_array_c.edit(), true, total)) {
        return;
    }
    if (!modelsection_detail::blank(model.model_third_field)) {
        // files_check fills in the same default for a section; repeating it keeps this function
        // from depending on that.
        if (modelsection_detail::blank(tables.potential_centre_file))
            tables.potential_centre_file = mapfiles.destination_file_path;
        if (modelsection_detail::alternate_command()) {
            // The allocation centre of the alternate commands is a column of the centre table and
            // is loaded without table order.
            if (!modelsection_detail::field_load(centre, model.model_third_field, model.loc_array_d.edit(), false,
                                                 total))
                return;
        } else if (modelsection_detail::competition_command()) {
            // Writes over the capacities put into loc_array_c above, so this must stay after that
            // step. The competition commands find their distance per client there.
            if (!modelsection_detail::field_load(client, model.model_third_field, model.loc_array_c.edit(), true,
                                                 total))
                return;
        } else if (second_stats) {
            // The original allocation centre of each client; it goes to loc_array_d, as for the
            // alternate commands, but from the client table.
            if (!modelsection_detail::field_load(client, model.model_third_field, model.loc_array_d.edit(), false,
                                                 total))
                return;
        } else {
            // What remains has its third field in the potential centre file. For Garin-Lowry the
            // field is only checked to exist and nothing is loaded here.
            if (!modelsection_detail::field_checked(tables.potential_centre_file, model.model_third_field))
                return;
            if (model.model_type != model_type_code::garin_lowry) {
                std::int32_t rows = 0, cols = 0;
                // The potential services are the columns of their own distance table, so their
                // number comes from that table and not from the run's column count.
                get_dimensions(path_expand(trim_blanks(model.potential_distance_table)), rows, cols);
                if (shell.abort_flag)
                    return;
                // Made afresh with one empty value per column and an unused entry 0, so that
                // nothing of an earlier run remains in it.
                model.loc_array_b.assign(static_cast<std::size_t>(cols) + 1, dbase::Value{});
                if (!modelsection_detail::field_load(tables.potential_centre_file, model.model_third_field,
                                                     model.loc_array_b.edit(), true, total))
                    return;
            }
        }
    }
    // The second best distance of each client goes to loc_array_b. This does not collide with the
    // potential service weights, since the statistics command took another path above.
    if (!modelsection_detail::blank(model.model_location_field) && second_stats) {
        if (modelsection_detail::blank(tables.field_source_file))
            tables.field_source_file = mapfiles.origin_file_path;
        if (!modelsection_detail::field_load(tables.field_source_file, model.model_location_field,
                                             model.loc_array_b.edit(), true, total))
            return;
    }
    // The locations to leave out are a column of the centre table, read for whichever command has
    // set this field.
    if (!modelsection_detail::blank(model.model_excluded_field)) {
        if (modelsection_detail::blank(model.target_table_path))
            model.target_table_path = mapfiles.destination_file_path;
        if (!modelsection_detail::field_load(model.target_table_path, model.model_excluded_field,
                                             model.loc_array_i.edit(), true, total))
            return;
    }
}

namespace modelsection_detail {
namespace {

// The initializer runs at program start and ties the section name to its reader and executor; the
// value itself is not used. It has an effect only when this unit is linked into the program.
const bool model_row = connect_section(section_name, &models_load, &models_effe);
// Fills the hook through which the executor side gets the section written, so that it can call
// models_dump without knowing it. The lambda is there to run an assignment at start-up.
const bool model_writer = [] {
    model_section_writer() = models_dump;
    return true;
}();

} // namespace
} // namespace modelsection_detail

} // namespace qv
