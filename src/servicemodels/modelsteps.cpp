/*
 * Runs a model one step at a time by filling in shared settings (command text, field names, result
 * slots, reach, capacity) and then calling the selection, calculation or analysis routine that
 * works from them. An analysis step first resets those settings, then puts in its own inputs, then
 * checks the fields and runs, and that order has to hold. Steps hand data on through ZYXWVU fields
 * in the tables, not through return values, so a distance stored by a catchment step can feed a
 * later proximity or threshold step. Failure shows in shell.abort_flag, which callers must test
 * between steps. The remaining code packs flag lists, trims the report and builds a supply set's
 * capacities from two selections.
 */
#include "servicemodels/modelsteps.h"

#include "distance/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "models/modelsection.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "selection/walk.h"
#include "servicewizard/servicemodel.h"
#include "shell/cmdline.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/quoradd.h"
#include "tables/removefields.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/state.h"
#include "platform/dbase.h"
#include "project/report.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::string signed_form(float value)
{
    return print_form(value);
}

std::string signed_form(double value)
{
    return print_form(value);
}

std::string plain_form(float value)
{
    return single2text(value);
}

// The number replaces the stretch from the first to the last of "0", "#" and "."; a full stop in
// the surrounding text therefore counts as part of it. With 0.256 and "(0.0%)" the head is "(",
// the tail "%)" holds a percent sign, the value becomes 25.6, and that is formatted by "0.0". A
// percent sign ahead of the digits is copied without scaling.
std::string pattern_form(double value, const std::string& pattern)
{
    // The digits' part of the pattern is formatted; what stands around it is
    // copied, and "%" scales by 100.
    const auto first = pattern.find_first_of("0#.");
    // Without a placeholder the pattern is plain text and the value is dropped.
    if (first == std::string::npos)
        return pattern;
    const auto last = pattern.find_last_of("0#.");
    std::string tail = pattern.substr(last + 1);
    if (tail.find('%') != std::string::npos)
        value *= 100;
    return pattern.substr(0, first) +
           format_pattern(value, pattern.substr(first, last - first + 1), shell.decimal_separator) + tail;
}

namespace modelsteps_detail {
namespace {

// The frame every step shares: the command text kept and restored.
class CommandKept {
public:
    CommandKept() : saved_(shell.current_command) {}
    // Restoring in the destructor covers the early returns of the steps as well. It restores the
    // command text and nothing else: field names, slots and distances stay as the step left them.
    ~CommandKept() { shell.current_command = saved_; }
    CommandKept(const CommandKept&) = delete;
    CommandKept& operator=(const CommandKept&) = delete;

private:
    std::string saved_;
};

// The direction is read before the reset and written back after it, reduced to 0 or -1 whatever
// nonzero value it had.
void defaults_keeping_direction()
{
    const std::int16_t direction = model.providers_travel_flag;
    models_defaults();
    model.providers_travel_flag = direction != 0 ? -1 : 0;
}

// Asks for one result column. The slot number tells the analysis which result is meant, so the
// same field name may sit in different slots for different models; it must be a valid index of all
// three arrays.
void result_slot(int slot, const std::string& name, std::int16_t decimals = 7)
{
    const auto s = static_cast<std::size_t>(slot);
    tables.result_field_flags[s] = -1;
    tables.result_field_names[s] = name;
    tables.result_field_decimals[s] = decimals;
}

// Common frame steps 2 to 5 of the analysis steps.
void analysis_frame(const char* caption)
{
    // Reach, capacity, model fields and result slots must be set after this call, since it resets
    // model settings on the way. The caption becomes the current command, which is why the steps
    // that use this frame hold a CommandKept.
    model.origin_ref_field.clear();
    model.destination_ref_field.clear();
    tables.select_method = "[NULL]";
    defaults_keeping_direction();
    shell.current_command = caption2command(std::string_view(caption));
}

// Steps 6 and 7: the fields checked and loaded, then the command. A failed
// check keeps the step's command text.
bool analysis_run()
{
    trace_at(500);
    modelsfields_load();
    // The result tells whether the field check passed, not whether models_effe went well; for
    // that, a caller has to look at shell.abort_flag.
    if (shell.abort_flag)
        return false;
    models_effe();
    return true;
}

// The running model's type comes from service.model_selection. The array of the same name in
// selection is a different one, which the selection steps save and put back.
int type()
{
    return service.model_selection[0];
}

// An empty result means an unknown view; the callers then leave the current command as it is.
std::string view_caption(const std::string& file)
{
    if (file == "O")
        return sele_caption::origin;
    if (file == "D")
        return sele_caption::destination;
    if (file == "P")
        return sele_caption::map;
    return {};
}

// Anything but "O" and "D" gives the map file, so the view has to be checked first, as
// runsubset_model does through the caption.
std::string view_table(const std::string& file)
{
    if (file == "O")
        return mapfiles.origin_file_path;
    if (file == "D")
        return mapfiles.destination_file_path;
    return mapfiles.map_file_path;
}

// Empty parts are kept: "a//b" gives "a", "" and "b", and an empty list gives one empty label. The
// result therefore has at least one element, which the "LST1" case relies on when it takes the
// front.
std::vector<std::string> split_labels(const std::string& list)
{
    std::vector<std::string> labels;
    std::size_t start = 0;
    while (true) {
        const auto end = list.find('/', start);
        labels.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return labels;
        start = end + 1;
    }
}

} // namespace
} // namespace modelsteps_detail

void runundo_model(const std::string& scope)
{
    TraceFrame frame("runundo_model");
    modelsteps_detail::CommandKept kept;
    const char* caption = scope == "all"    ? sele_caption::undo_all
                          : scope == "map"  ? sele_caption::undo_map
                          : scope == "orig" ? sele_caption::undo_origin
                          : scope == "dest" ? sele_caption::undo_destination
                                            : nullptr;
    // An unknown scope leaves the current command in place, and the undo then works from that.
    if (caption)
        shell.current_command = caption2command(std::string_view(caption));
    undo_subset_effe();
}

float shortest_distance()
{
    return shown_distance(distance.disttable_minimum);
}

// Translates a short code into the selection method and its flags, then runs the selection. For
// the range codes the caller must put the limits in tables.range_min and range_max beforehand; for
// the list codes, the labels in selection.subset_label_list, separated by "/".
void runsubset_model(const std::string& file, const std::string& code, const std::string& field)
{
    TraceFrame frame("runsubset_model");
    modelsteps_detail::CommandKept kept;
    const std::string caption = modelsteps_detail::view_caption(file);
    if (!caption.empty()) {
        shell.current_command = caption2command(caption);
        selection.subset_table_file = modelsteps_detail::view_table(file);
    }
    struct Row {
        const char* code;
        const char* method;
        int fresh, negated, either; // -2: unchanged
    };
    // RNG and NOT start afresh, while AND, NAND and OR share the RANGE method with the fresh flag
    // at 0. NOT and NAND differ from RNG and AND in the negated flag alone. RND1 leaves that flag
    // as an earlier selection set it.
    static const Row rows[] = {
        {"RND1", "RANDOM", 0, -2, 0}, {"RNG", "RANGE", -1, 0, 0},   {"NOT", "RANGE", -1, -1, 0},
        {"AND", "RANGE", 0, 0, 0},    {"NAND", "RANGE", 0, -1, 0},  {"OR", "RANGE", 0, 0, -1},
        {"MAX", "MAXIMUM", -1, 0, 0}, {"MIN", "MINIMUM", -1, 0, 0}, {"LOW", "LOWPOS", -1, 0, 0},
        {"LST1", "LIST", -1, 0, 0},   {"SEL", "LIST", -1, 0, 0},
    };
    // The codes are distinct, so at most one row applies. A code outside the table changes neither
    // method nor flags, and the selection below runs with those already set.
    for (const Row& row : rows) {
        if (code != row.code)
            continue;
        tables.select_method = row.method;
        mapview.subset_type_flags[0] = static_cast<std::int16_t>(row.fresh);
        if (row.negated != -2)
            mapview.subset_type_flags[1] = static_cast<std::int16_t>(row.negated);
        mapview.subset_or_expand = static_cast<std::int16_t>(row.either);
        if (code == "RND1") {
            // For the random method this field is set to 1 and not to a range limit.
            mapview.cutoff_max = 1;
        } else if (code == "LST1" || code == "SEL") {
            std::vector<std::string> labels = modelsteps_detail::split_labels(selection.subset_label_list);
            // Cutting the list to its first label makes the count below 1 and gives the report
            // line its location.
            if (code == "LST1")
                labels.resize(1);
            selection.selection_list = labels;
            tables.selected_item_count = static_cast<std::int32_t>(labels.size());
            if (code == "LST1")
                report_add("First location (alphabetical order): " + labels.front());
        } else if (std::string(row.method) == "RANGE") {
            mapview.cutoff_min = tables.range_min;
            mapview.cutoff_max = tables.range_max;
        }
    }
    // Longer field names are cut to 25 characters before the selection sees them.
    mapview.attribute_field = field.substr(0, 25);
    // The selection may change this entry, so it is saved just before the call and put back
    // straight after.
    const auto kept_type = selection.model_selection[0];
    subset_effe();
    selection.model_selection[0] = kept_type;
}

// Stores a formula's result in a field of the map (1), origin (2) or destination table (any other
// number). The capacity is carried over the reset along with the direction, so a calculation
// between two analysis steps does not disturb either. `storage` goes into select_method, where the
// callers here pass "[NULL]" or "RETAIN".
void runcalc_model(int table, const std::string& field, const std::string& formula, const std::string& storage)
{
    TraceFrame frame("runcalc_model");
    const std::int16_t direction = model.providers_travel_flag;
    const float capacity = model.threshold_capacity;
    models_defaults();
    model.providers_travel_flag = direction != 0 ? -1 : 0;
    model.threshold_capacity = capacity;
    tables.select_method = storage;
    tables.store_unselected_flag = 0;
    int slot = 0;
    if (table == 1) {
        // The map's attributes are in a table of their own, whose name depends on the map file
        // version; the two other targets use their file path directly.
        shell.target_table_path =
            attribute_table_name(trim_blanks(mapfiles.map_file_path), mapfiles.map_file_version > 0);
        tables.calc_target = 0;
        slot = slot::map_file;
    } else if (table == 2) {
        shell.target_table_path = mapfiles.origin_file_path;
        tables.calc_target = 1;
        slot = slot::origin_file;
    } else {
        shell.target_table_path = mapfiles.destination_file_path;
        tables.calc_target = 2;
        slot = slot::destination_file;
    }
    // The flag was cleared above and is raised again just when the target file has an active
    // subset, so records outside the selection matter only in that case.
    if (mapfiles.active_file_slots[static_cast<std::size_t>(slot)].subset_flag)
        tables.store_unselected_flag = -1;
    modelsteps_detail::result_slot(0, field);
    tables.option_text = formula;
    quoradd_effe();
}

// The model type picks both the caption and the input fields, and the two choices must agree: the
// competition variants need a second field that the regular count does not.
void runproxcalc_model(float reach, const std::string& weight, const std::string& result)
{
    TraceFrame frame("runproxcalc_model");
    modelsteps_detail::CommandKept kept;
    const int t = modelsteps_detail::type();
    modelsteps_detail::analysis_frame(t == model_type::hotelling           ? "&Proximity Count in Competition"
                                      : t == model_type::greedy_average    ? "&Average Distance in Competition"
                                      : t == model_type::greedy_worst_case ? "&Worst Case Distance in Competition"
                                                                           : "&Regular Proximity Count");
    // Here the weight belongs to the origins and the stored distances come in as a third field.
    // ZYXWVUDIST is among the fields runcatch_model stores for this type, so it has to exist by
    // now.
    if (t == model_type::hotelling) {
        tables.model_origin_field = weight;
        model.model_third_field = "ZYXWVUDIST";
    } else if (t == model_type::greedy_average || t == model_type::greedy_worst_case) {
        // For these two the weight moves to the destination side and the origin side reads
        // ZYXWVUCLIE.
        tables.model_destination_field = weight;
        tables.model_origin_field = "ZYXWVUCLIE";
    } else {
        tables.model_origin_field = weight;
    }
    model.maximum_distance = reach;
    modelsteps_detail::result_slot(0, result);
    modelsteps_detail::analysis_run();
}

void runthrescalc_model(ThresholdKind kind, float capacity, const std::string& weight, const std::string& result)
{
    TraceFrame frame("runthrescalc_model");
    modelsteps_detail::CommandKept kept;
    modelsteps_detail::analysis_frame(kind == ThresholdKind::regular ? "&Regular Threshold Distance"
                                                                     : "&Threshold Distance in Competition");
    tables.model_origin_field = weight;
    // The reach is the diameter of the distance table instead of a caller's value, so the capacity
    // is what decides the threshold.
    model.maximum_distance = distance.disttable_diameter;
    model.threshold_capacity = capacity;
    // The competition variant also reads the stored distances, so ZYXWVUDIST must be present in
    // the table before this step.
    if (kind == ThresholdKind::competition)
        tables.model_destination_field = "ZYXWVUDIST";
    modelsteps_detail::result_slot(0, result);
    modelsteps_detail::analysis_run();
}

// Allocates clients to centres within the reach and stores the columns the running model needs
// later. Which columns appear depends on the model type alone, so a step that reads another ZYXWVU
// field needs a matching slot here.
void runcatch_model(float reach, const std::string& client, const std::string& centre)
{
    TraceFrame frame("runcatch_model");
    modelsteps_detail::CommandKept kept;
    modelsteps_detail::analysis_frame("&Regular Catchment Areas");
    model.maximum_distance = reach;
    for (int s : {0, 2, 3})
        tables.result_field_decimals[static_cast<std::size_t>(s)] = 7;
    const int t = modelsteps_detail::type();
    tables.model_origin_field = client;
    tables.model_destination_field = centre;
    // This test must stay ahead of the later ones because the ranges of greedy types overlap: it
    // takes the greedy types other than the three excluded, which fall through to the branch that
    // stores no ZYXWVUCLIE.
    if (t == model_type::maximize_coverage || t == model_type::threshold_distance ||
        t == model_type::location_profile ||
        (t >= model_type::greedy_coverage && t <= model_type::greedy_profile && t != model_type::greedy_average &&
         t != model_type::greedy_worst_case && t != model_type::greedy_market)) {
        modelsteps_detail::result_slot(0, "ZYXWVUSIZE");
        modelsteps_detail::result_slot(1, "ZYXWVUCENT", 2);
        modelsteps_detail::result_slot(2, "ZYXWVUDIST");
        modelsteps_detail::result_slot(3, "ZYXWVUCLIE");
        // The status column has the same name for both models but comes from slot 5 for the
        // threshold distance and slot 4 for the location profile. The reversed models below follow
        // the same split.
        if (t == model_type::threshold_distance)
            modelsteps_detail::result_slot(5, "ZYXWVUSTAT");
        if (t == model_type::location_profile)
            modelsteps_detail::result_slot(4, "ZYXWVUSTAT");
        // These three greedy models use slot 4 for ZYXWVUPROF, with 2 decimals instead of the
        // default 7.
        if (t == model_type::greedy_coverage || t == model_type::greedy_customer_distance ||
            t == model_type::greedy_profile)
            modelsteps_detail::result_slot(4, "ZYXWVUPROF", 2);
    } else if (t == model_type::best_average || t == model_type::worst_case) {
        modelsteps_detail::result_slot(0, "ZYXWVUSIZE");
        modelsteps_detail::result_slot(1, "ZYXWVUCENT", 2);
    } else if (t == model_type::hotelling ||
               (t >= model_type::reversed_coverage && t <= model_type::reversed_profile) ||
               (t >= model_type::greedy_average && t <= model_type::greedy_market)) {
        modelsteps_detail::result_slot(0, "ZYXWVUSIZE");
        modelsteps_detail::result_slot(1, "ZYXWVUCENT", 2);
        modelsteps_detail::result_slot(2, "ZYXWVUDIST");
        if (t == model_type::reversed_threshold)
            modelsteps_detail::result_slot(5, "ZYXWVUSTAT");
        if (t == model_type::reversed_profile)
            modelsteps_detail::result_slot(4, "ZYXWVUSTAT");
    } else if (t == -1) {
        // With no model type set (-1) a single column is stored under a name of its own.
        modelsteps_detail::result_slot(0, "ZYXWVUPROX");
    } else {
        // The remaining types run without a client field, so the one set above is taken out again;
        // they get the centre and client columns but no size.
        tables.model_origin_field.clear();
        modelsteps_detail::result_slot(1, "ZYXWVUCENT", 2);
        modelsteps_detail::result_slot(3, "ZYXWVUCLIE");
    }
    modelsteps_detail::analysis_run();
}

void runprofile_model(float reach, float value, const std::string& weight, const std::string& result)
{
    TraceFrame frame("runprofile_model");
    modelsteps_detail::CommandKept kept;
    modelsteps_detail::analysis_frame("Proximity &Coefficients");
    model.maximum_distance = reach;
    // The value travels in the capacity setting, which this analysis uses as its parameter.
    model.threshold_capacity = value;
    tables.model_origin_field = weight;
    modelsteps_detail::result_slot(0, result);
    modelsteps_detail::analysis_run();
}

// Works in two passes: the first stores the centre and two distances per record, the second reads
// those three fields back and sums them up into the figure the reversed model needs.
void runsecond_model(float reach, const std::string& client, const std::string& centre)
{
    TraceFrame frame("runsecond_model");
    modelsteps_detail::CommandKept kept;
    modelsteps_detail::analysis_frame("Second Best Catchment &Distance");
    model.maximum_distance = reach;
    tables.model_origin_field = client;
    tables.model_destination_field = centre;
    modelsteps_detail::result_slot(0, "ZYXWVUCENT", 2);
    modelsteps_detail::result_slot(1, "ZYXWVUDST1");
    modelsteps_detail::result_slot(3, "ZYXWVUDST2");
    // Without the fields of the first pass the statistics would have nothing to read, so a failed
    // check ends the step here.
    if (!modelsteps_detail::analysis_run())
        return;
    // The settings are reset once more for the second command, so reach and client field have to
    // be given again.
    modelsteps_detail::defaults_keeping_direction();
    shell.current_command = caption2command(std::string_view("Second Best Catchment &Statistics"));
    model.maximum_distance = reach;
    tables.model_origin_field = client;
    tables.model_destination_field = "ZYXWVUDST1";
    model.model_third_field = "ZYXWVUCENT";
    model.model_location_field = "ZYXWVUDST2";
    const int t = modelsteps_detail::type();
    // The slot selects the statistic, hence 2, 0 or 1 by model. The average and worst-case models
    // both store into ZYXWVULDST, so later steps can read one name for either. Other types get no
    // slot from this step.
    if (t == model_type::reversed_coverage)
        modelsteps_detail::result_slot(2, "ZYXWVUCCOV");
    else if (t == model_type::reversed_average)
        modelsteps_detail::result_slot(0, "ZYXWVULDST");
    else if (t == model_type::reversed_worst_case)
        modelsteps_detail::result_slot(1, "ZYXWVULDST");
    modelsteps_detail::analysis_run();
}

void runpareto_model(float reach)
{
    TraceFrame frame("runpareto_model");
    modelsteps_detail::CommandKept kept;
    // A negative question slot is treated as 0, and the size test below keeps the write inside the
    // list. The reply is filled in before the analysis starts.
    const auto q = static_cast<std::size_t>(std::max<int>(project.question_slot, 0));
    if (q < project.question_replies.size())
        project.question_replies[q] = 6;
    modelsteps_detail::analysis_frame("&Pareto Cover Set");
    // The cover sets are worked out from ZYXWVUCLIE, which must already be in the table, and
    // stored without decimals.
    tables.model_origin_field = "ZYXWVUCLIE";
    model.maximum_distance = reach;
    modelsteps_detail::result_slot(0, "ZYXWVUPADO", 0);
    model.model_option_flag = 0;
    modelsteps_detail::analysis_run();
}

// Writes computed values straight into the origin table as a field with 2 decimals, without
// running an analysis.
void runstore_model(const std::string& field, std::vector<double>& values)
{
    TraceFrame frame("runstore_model");
    modelsteps_detail::CommandKept kept;
    const std::string table = path_expand(trim_blanks(mapfiles.origin_file_path));
    modelsteps_detail::result_slot(0, field);
    result_fields_together({table}, [&] { add_dbf_field(table, field, 0, values, 2); });
    add_dbf_report(0);
    // The slot is released after the report has used it; left raised, it could ask the next step
    // for this column again.
    tables.result_field_flags[0] = 0;
}

void runremovefields_model()
{
    TraceFrame frame("runremovefields_model");
    shell.target_table_path = mapfiles.origin_file_path;
    // List and count describe the same fields and are cleared together, so nothing chosen earlier
    // is removed along with the scratch fields.
    QuorExtend.List1.clear();
    tables.selected_item_count = 0;
    {
        // The table object lives in this inner block alone, so it is gone before the removal works
        // on the same file. The prefix is compared in upper case, so the case of a field name does
        // not matter.
        const dbase::Table t(path_expand(trim_blanks(mapfiles.origin_file_path)));
        for (const dbase::Field& f : t.fields())
            if (to_upper(f.name).rfind("ZYXWVU", 0) == 0) {
                QuorExtend.List1.push_back(f.name);
                ++tables.selected_item_count;
            }
    }
    // With no scratch field present the removal is not started at all.
    if (tables.selected_item_count > 0)
        table_remove_effe();
}

// A selection that leaves no subset flag, for instance one that takes in all records, is counted
// by the general selection count instead of the subset's.
std::int32_t client_chosen_count()
{
    const active_file_slot& s = mapfiles.active_file_slots[slot::origin_file];
    return s.subset_flag ? s.subset_count : tables.selected_item_count;
}

bool client_subset_active()
{
    return mapfiles.active_file_slots[slot::origin_file].subset_flag != 0;
}

std::int32_t client_count()
{
    return mapfiles.origin_count;
}

bool report_window_mode()
{
    const int mode = shell.io_mode;
    return mode != 6 && mode != 13 && mode != 14;
}

int report_line_count()
{
    return static_cast<int>(project.report_lines.size());
}

// Erases the report lines from `mark` up to line_count; a count below 1 stands for the present
// end, and a larger one is capped there. With 40 lines, mark 25 and count 0, the range is 25 to
// 40. A negative mark, or one at or past the end, erases nothing. Under "/full" neither the lines
// nor the count change.
void clean_report_model(int& line_count, int mark)
{
    if (!switch_present(Switch::full)) {
        auto& lines = project.report_lines;
        int at = line_count < 1 ? static_cast<int>(lines.size()) : line_count;
        at = std::min(at, static_cast<int>(lines.size()));
        if (mark >= 0 && mark < at)
            report_lines_erase(static_cast<std::size_t>(mark), static_cast<std::size_t>(at));
        // The next call with this variable then cleans up to the new end, since the old position
        // no longer fits the shortened list.
        line_count = -1;
    }
}

void model_say(const std::string& line)
{
    const auto quiet = project.model_quiet;
    // Lifting the quiet state for this one line lets results through while the inner steps are
    // silenced; the former value returns afterwards, so nested quiet sections still count
    // correctly.
    project.model_quiet = 0;
    report_add(line);
    project.model_quiet = quiet;
}

void report_step(const std::string& title)
{
    report_add("");
    report_add(title);
}

// Packs a string of "0" and "1" flags as run lengths. The first byte names the first symbol, 31
// for "0" and 32 for "1" or an empty list; then comes one byte of 31 plus the length per run, with
// the symbols taking turns. "11100" becomes 32, 34, 33. Other characters must not occur, as the
// loop moves on only over the symbol it expects.
std::string flaglist_encode(const std::string& flags)
{
    std::string code(1, static_cast<char>(flags.empty() || flags[0] != '0' ? 32 : 31));
    char symbol = flags.empty() ? '1' : flags[0];
    std::size_t at = 0;
    while (at < flags.size()) {
        std::size_t end = at;
        while (end < flags.size() && flags[end] == symbol)
            ++end;
        std::size_t run = end - at;
        // A byte holds at most 224 flags (31 + 224 = 255). A longer run is split by a zero-length
        // run of the other symbol, which keeps the turns in step: 300 flags become 255, 31 and
        // 107, as 76 remain.
        while (run >= 225) {
            code += static_cast<char>(255);
            code += static_cast<char>(31);
            run -= 224;
        }
        if (run > 0)
            code += static_cast<char>(31 + run);
        symbol = symbol == '1' ? '0' : '1';
        at = end;
    }
    return code;
}

// Reverses flaglist_encode and must change together with it. The bytes 32, 34, 33 give three "1"
// and two "0" again, and an empty code gives an empty list.
std::string flaglist_decode(const std::string& code)
{
    std::string flags;
    if (code.empty())
        return flags;
    char symbol = static_cast<unsigned char>(code[0]) == 31 ? '0' : '1';
    for (std::size_t k = 1; k < code.size(); ++k) {
        // The cast matters where char is signed: 255 would read as -1 and lose its run of 224. A
        // byte of 31 adds no flags but still switches the symbol, which rejoins a split run.
        const int run = static_cast<unsigned char>(code[k]) - 31;
        if (run > 0)
            flags.append(static_cast<std::size_t>(run), symbol);
        symbol = symbol == '1' ? '0' : '1';
    }
    return flags;
}

std::string strip_spaces(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != ' ')
            out += c;
    return out;
}

// Selects the objects of a view by a list of "1" flags, in the order the walk visits them. On
// return `view` holds the code of the file that was used.
void run_subset_onoff(std::string& view)
{
    TraceFrame frame("run_subset_onoff");
    modelsteps_detail::CommandKept kept;
    const auto kept_type = selection.model_selection[0];
    const std::string caption = modelsteps_detail::view_caption(view);
    if (!caption.empty())
        shell.current_command = caption2command(caption);
    // No view is passed on here, so the command text has to be set before this call.
    const SelectionFile file = selection_file();
    if (file.slot == 0)
        return;
    if (trim_blanks(*file.path).empty()) {
        project.batch_error_code = file.missing_code;
        shell.abort_flag = -1;
        return;
    }
    active_file_slot& slot = mapfiles.active_file_slots[static_cast<std::size_t>(file.slot)];
    // The view is first put back to its full state, with the "All" label; an empty selection can
    // then simply stop after the walk.
    slot.subset_flag = 0;
    view = file.code;
    const std::string& flags = selection.subset_flag_list;
    const std::string all = file.slot == slot::origin_file        ? "  All origins"
                            : file.slot == slot::destination_file ? "  All destinations"
                            : file.code == "P"                    ? "  All polygons"
                                                                  : "  All lines";
    *file.label = all;
    SelectedTally tally(file.code);
    std::size_t k = 0;
    const bool any = flags.find('1') != std::string::npos;
    // The walk runs even when no flag is set, because it clears selectcode on the records. Objects
    // beyond the end of a short list count as unselected: with "101" and five objects, the first
    // and third are chosen.
    walk_objects(file.code, [&](std::int32_t, RcRow& row) {
        row.selectcode = any && k < flags.size() && flags[k] == '1';
        ++k;
        if (row.selectcode)
            tally.add(row);
    });
    // Nothing was selected, so the slot, the extent and the menu mark are left alone and the view
    // stays on all objects.
    if (!any) {
        selection.model_selection[0] = kept_type;
        return;
    }
    file.label->clear();
    tables.selected_item_count = tally.count;
    slot_write(file, tally);
    // The extent comes from the tally, which saw the selected records alone, so it encloses just
    // the selection.
    mapfiles.work_extent = {tally.xmin, tally.ymin, tally.xmax, tally.ymax};
    mapfiles.selection_menu_checked[static_cast<std::size_t>(file.menu)] = true;
    environment_change();
    message_wait(std::to_string(tally.count) + " " + file.noun + " selected", kind::ok);
    selection.model_selection[0] = kept_type;
}

// Fills result_field with capacities for a supply set in two passes: first the locations with a
// positive value in set_field, then those with a negative one, which count as unlimited. A value
// of 0 falls in neither. If a step aborts, the set comes back partly filled, so the caller must
// test shell.abort_flag before using it.
LocationSet runstartlocations_activate(int mark, const std::string& result_field, const std::string& set_field,
                                       const std::string& set_name, float capacity, std::int32_t n)
{
    TraceFrame frame("runstartlocations_activate");
    LocationSet set;
    report_add("");
    report_add("Activate " + set_name + " supply location set");
    // Brings the stored capacities to the model's units: with n = 3 a value of 5000 becomes 5.
    const std::string scaled = set_field + "/ 10 ^" + signed_form(static_cast<float>(n));
    const bool start = set_name.find("start") != std::string::npos;
    const bool initial = !start && set_name.find("initial") != std::string::npos;
    // The tiny lower limit keeps 0 out of the limited locations.
    tables.range_min = 5E-08f;
    tables.range_max = largest_single;
    runsubset_model("O", "RNG", set_field);
    if (shell.abort_flag)
        return set;
    // A set of every record is a set all the same.
    const std::int32_t chosen = client_chosen_count();
    if (chosen > 0) {
        // The limits are taken now because the second selection below sets them anew.
        set.lowest = tables.range_min;
        set.highest = tables.range_max;
        set.limited = chosen;
        if (start) {
            runcalc_model(2, result_field, scaled, "[NULL]");
            if (!shell.abort_flag)
                runcalc_model(2, "ZYXWVUROND", "0", "[NULL]");
        } else if (initial) {
            // An initial set gets the capacity passed in, not its stored values, so both ends of
            // the range are the same.
            set.lowest = set.highest = capacity;
            runcalc_model(2, result_field, signed_form(capacity), "[NULL]");
            if (!shell.abort_flag)
                runcalc_model(2, "ZYXWVUROND", "0", "[NULL]");
        } else {
            runcalc_model(2, result_field, scaled, "RETAIN");
        }
        if (shell.abort_flag)
            return set;
    }
    tables.range_min = 0;
    tables.range_max = largest_single;
    // The range from 0 upwards is negated, which leaves the negative values.
    runsubset_model("O", "NOT", set_field);
    if (shell.abort_flag)
        return set;
    const std::int32_t unlimited = client_chosen_count();
    if (unlimited > 0) {
        set.unlimited = unlimited;
        // "[NULL]" is used just for the plain "start" set when the first pass wrote nothing. In
        // the other cases "RETAIN" goes with the second write, so that the capacities just stored
        // for the limited locations remain.
        const std::string storage = set_name != "start" || set.limited != 0 ? "RETAIN" : "[NULL]";
        runcalc_model(2, result_field, signed_form(capacity), storage);
        if (shell.abort_flag)
            return set;
        runcalc_model(2, "ZYXWVUROND", "0", storage);
    }
    if (shell.abort_flag)
        return set;
    if (report_window_mode()) {
        int count = report_line_count();
        // The lines of the inner steps go first, so the inventory below is what stays in the
        // report.
        clean_report_model(count, mark);
    }
    const double scale = std::pow(10.0, n);
    model_say("Inventory of " + set_name + " locations:");
    model_say("Number of " + set_name + " locations with unlimited capacity:" + number_text(set.unlimited));
    model_say("Number of " + set_name + " locations with limited capacity:" + number_text(set.limited));
    if (set.limited > 0) {
        // The initial capacity is in model units and is scaled back for the report, so 5 with n =
        // 3 is shown as 5000. The other sets took their limits from set_field, which is unscaled
        // already.
        const double low = initial ? set.lowest * scale : set.lowest;
        const double high = initial ? set.highest * scale : set.highest;
        model_say("Limited capacity range:" + signed_form(low) + " -" + signed_form(high));
    }
    trace_at(2300);
    return set;
}

} // namespace qv
