#include "servicemodels/locationmodels.h"
#include "servicemodels/relocation.h"

#include "access/catchregu.h"
#include "access/frame.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/state.h"
#include "servicewizard/servicemodel.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/random.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

namespace {

std::string plain(double value)
{
    return single2text(static_cast<float>(value));
}

// The driver's own lines reach the report; the inner computations' stay
// quiet (model_quiet).
void say(const std::string& line)
{
    const auto quiet = project.model_quiet;
    project.model_quiet = 0;
    report_add(std::string(static_cast<std::size_t>(std::max<int>(project.report_indent, 0)), ' ') + line);
    project.model_quiet = quiet;
}

// A refusal of the run: its reason in the report, the run failed.
bool refuse(const std::string& reason)
{
    say(reason);
    shell.abort_flag = -1;
    return false;
}

double number_of(const dbase::Value& value)
{
    if (const double* d = std::get_if<double>(&value))
        return *d;
    return 0;
}

// What a run reads once from the parameters and the location table.
struct ModelRun {
    int type = 0;
    std::string table;
    std::int32_t n = 0;
    std::vector<double> weight; // 1..n
    std::vector<double> start;  // 1..n: start-field values
    std::vector<bool> barred;   // 1..n: no-go (expansion) or fixed (reduction)
    std::vector<std::string> labels;
    double total = 0;
    float reach = 0;
    std::string result_field;
    std::string code; // stop code
    double stop_value = 0;
};

std::optional<std::vector<double>> column(const dbase::Table& t, const std::string& field, std::int32_t n)
{
    std::vector<double> values(static_cast<std::size_t>(n) + 1, 0.0);
    if (field.empty())
        return values;
    const int f = t.field_index(field);
    if (f < 0)
        return std::nullopt;
    for (std::int32_t k = 0; k < n; ++k)
        values[static_cast<std::size_t>(k) + 1] = number_of(t.value(k, f));
    return values;
}

bool prepare(ModelRun& run, bool reduction)
{
    run.type = service.model_selection[0];
    run.table = path_expand(trim_blanks(mapfiles.destination_file_path));
    run.result_field = to_upper(trim_blanks(service.model_result_field));
    if (run.result_field.empty())
        return refuse("No result field given for the model run");
    const dbase::Table t(run.table);
    run.n = t.record_count();
    for (const dbase::Field& f : t.fields())
        if (to_upper(f.name).rfind("ZYXWVU", 0) == 0)
            return refuse("The location table holds the field " + f.name +
                          "; fields beginning with ZYXWVU are the model's own, rename it first");
    const std::string weight_field = trim_blanks(service.model_weight_field);
    const std::string start_field = trim_blanks(model.model_location_field);
    const std::string barred_field = trim_blanks(reduction ? service.model_fixed_field : model.model_excluded_field);
    for (const std::string& field : {weight_field, start_field, barred_field})
        if (!field.empty() && t.field_index(field) < 0)
            return refuse("Field does not exist: " + field);
    auto weight = column(t, weight_field, run.n);
    run.start = *column(t, start_field, run.n);
    const auto barred = *column(t, barred_field, run.n);
    run.weight = *weight;
    if (weight_field.empty())
        std::fill(run.weight.begin() + 1, run.weight.end(), 1.0);
    run.barred.assign(static_cast<std::size_t>(run.n) + 1, false);
    for (std::int32_t k = 1; k <= run.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        run.barred[i] = std::fabs(barred[i]) > 0.00001;
        if (run.weight[i] > 0)
            run.total += run.weight[i];
    }
    if (run.total <= 0)
        return refuse("Processing halted - weight field " + weight_field + " contains no positive values");
    run.labels.assign(static_cast<std::size_t>(run.n) + 1, std::string());
    for (int f = 0; f < t.field_count(); ++f)
        if (t.fields()[static_cast<std::size_t>(f)].type == dbase::type::character) {
            for (std::int32_t k = 0; k < run.n; ++k) {
                const dbase::Value v = t.value(k, f);
                if (const auto* s = std::get_if<std::string>(&v))
                    run.labels[static_cast<std::size_t>(k) + 1] = trim_blanks(*s);
            }
            break;
        }
    run.reach = model.maximum_distance > 0 ? model.maximum_distance : distance.disttable_diameter;
    const std::string stop = trim_blanks(service.stop_criterion);
    run.code = stop.substr(0, std::min<std::size_t>(3, stop.size()));
    run.stop_value = stop.size() > 3 ? text2single(stop.substr(3, 10)) : 0;
    if (run.code != "TOP" && run.code != "PER") {
        if (!(stop.empty() || stop == "0"))
            return refuse("The stop criterion " + stop + " is not available for this model");
        run.code = "PER";
        run.stop_value = 100;
    }
    if (run.code == "PER" && run.stop_value == 0)
        run.stop_value = 100;
    // The location table plays the client and the centre role at once.
    model.run_row_count = run.n;
    model.run_col_count = run.n;
    model.target_table_path = mapfiles.destination_file_path;
    if (mapfiles.origin_count != run.n || mapfiles.destination_count != run.n)
        return refuse("The distance table does not fit the location table");
    return true;
}

// The candidates' score: larger is better.
double score(int kind, const LocationEffect& e)
{
    switch (kind) {
    case 0: return e.covered;
    case 1: return -e.average;
    default: return -e.worst;
    }
}

std::string score_text(int kind, const LocationEffect& e)
{
    switch (kind) {
    case 0: return "covered demand " + plain(e.covered);
    case 1: return "average distance " + plain(e.average);
    default: return "worst case distance " + plain(e.worst);
    }
}

// Picks among the tied best candidates by the tie rule: all of them (3),
// the first by label (2) or one at random (1).
std::vector<std::int32_t> settle_ties(const ModelRun& run, std::vector<std::int32_t> tied)
{
    if (tied.size() <= 1 || service.model_tie_rule == 3)
        return tied;
    if (service.model_tie_rule == 2) {
        return {*std::min_element(tied.begin(), tied.end(), [&](std::int32_t a, std::int32_t b) {
            return run.labels[static_cast<std::size_t>(a)] < run.labels[static_cast<std::size_t>(b)];
        })};
    }
    const auto pick = std::min<std::size_t>(static_cast<std::size_t>(random_unit() * static_cast<float>(tied.size())),
                                            tied.size() - 1);
    return {tied[pick]};
}

// Scores each candidate with the evaluation of `trial(candidate)` and
// returns the best ones and their effect.
template <class Trial>
std::vector<std::int32_t> best_candidates(const ModelRun& run, int kind, const std::vector<std::int32_t>& candidates,
                                          Trial trial, LocationEffect& best_effect)
{
    std::vector<std::int32_t> best;
    double best_score = 0;
    for (std::int32_t c : candidates) {
        const LocationEffect e = location_effect(run.weight, trial(c), run.reach);
        if (shell.abort_flag)
            return {};
        const double s = score(kind, e);
        if (best.empty() || s > best_score + 1E-9) {
            best = {c};
            best_score = s;
            best_effect = e;
        } else if (std::fabs(s - best_score) <= 1E-9) {
            best.push_back(c);
        }
    }
    return best;
}

// The ranking into the result field: empty for locations that take no part.
void store_ranking(const ModelRun& run, const std::vector<std::optional<double>>& rank)
{
    std::vector<dbase::Value> values(static_cast<std::size_t>(run.n) + 1);
    for (std::int32_t k = 1; k <= run.n; ++k)
        if (const auto& r = rank[static_cast<std::size_t>(k)])
            values[static_cast<std::size_t>(k)] = *r;
    const auto saved_names = tables.result_field_names;
    const auto saved_flags = tables.result_field_flags;
    const auto saved_decimals = tables.result_field_decimals;
    tables.result_field_names[0] = run.result_field;
    tables.result_field_flags[0] = -1;
    tables.result_field_decimals[0] = 0;
    add_dbf_field(run.table, "Model Result", 0, values, 0);
    tables.result_field_names = saved_names;
    tables.result_field_flags = saved_flags;
    tables.result_field_decimals = saved_decimals;
}

void summary(const ModelRun& run, int ties)
{
    say("");
    say(ties > 0 ? "Note:" + number_text(ties) + " arbitrary selections involved" : "No arbitrary selections involved");
    say("");
    say("Supply location ranking is stored in ");
    say("File: " + mapfiles.destination_file_path);
    say("Field: " + run.result_field + " (rank number)");
}

} // namespace

LocationEffect location_effect(const std::vector<double>& weight, const std::vector<double>& capacity, float reach)
{
    LocationEffect e;
    const std::int32_t n = model.run_row_count;
    std::vector<double> demand(static_cast<std::size_t>(n) + 1, 0.0);
    double total = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        demand[static_cast<std::size_t>(k)] = std::max(0.0, weight[static_cast<std::size_t>(k)]);
        total += demand[static_cast<std::size_t>(k)];
    }
    model.loc_array_a = location_column(demand);
    model.loc_array_c = location_column(capacity);
    const float saved_reach = model.maximum_distance;
    model.maximum_distance = reach;
    CatchmentResult r;
    const bool done = computed("catchment_allocate", [&] { return catchment_allocate(r); });
    model.maximum_distance = saved_reach;
    if (!done) {
        shell.abort_flag = -1;
        return e;
    }
    double sum = 0;
    for (std::int32_t c = 1; c <= n; ++c)
        e.covered += r.allocated[static_cast<std::size_t>(c)];
    for (std::int32_t k = 1; k <= n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (demand[i] <= 0)
            continue;
        const double d = r.centre[i] != 0 ? r.distance[i] : distance.disttable_diameter;
        sum += demand[i] * d;
        e.worst = std::max(e.worst, d);
    }
    e.average = total > 0 ? sum / total : 0;
    return e;
}

void reportheader_model(const std::string& category, const std::string& type_name)
{
    const ParameterLabels labels = parameter_labels(type_name);
    const int mode = shell.io_mode;
    const bool logged = project.log_file_number > 0;
    if (logged && mode != 6 && mode != 11 && mode != 12 && mode != 13 && mode != 14)
        run_model_dump(category, type_name, labels);
    if (logged && mode != 6 && mode != 13 && mode != 14) {
        logfile();
        log_line(0, "# BEGIN MODEL PROGRESS REPORT");
    } else {
        say(std::string(40, '-'));
        say("Model parameters");
    }
    const auto field_or_none = [](const std::string& field) {
        const std::string f = trim_blanks(field);
        return f.empty() ? std::string("[None]") : f;
    };
    say("Model Category: " + category);
    say("Model Type: " + type_name);
    if (distance.disttable_bidirectional)
        say(model.providers_travel_flag ? "Travel Direction: Service Providers travelling towards Client Locations"
                                        : "Travel Direction: Clients travelling towards Service Locations");
    say(labels.location + field_or_none(model.model_location_field));
    if (!labels.fixed.empty())
        say(labels.fixed + field_or_none(service.model_fixed_field));
    if (!labels.nogo.empty())
        say(labels.nogo + field_or_none(model.model_excluded_field));
    if (!trim_blanks(service.model_weight_field).empty())
        say("Weight: " + trim_blanks(service.model_weight_field));
    if (model.threshold_capacity > 0)
        say("Threshold Capacity: " + plain(model.threshold_capacity));
    if (model.maximum_distance > 0 && model.maximum_distance < distance.disttable_diameter) {
        say("Maximum Distance: " + plain(model.maximum_distance));
    } else {
        say("Maximum Distance: [None]");
        model.maximum_distance = distance.disttable_diameter;
    }
    static const char* methods[] = {"", "One at Random from list", "First (alphabetically) from list", "Whole list"};
    if (type_name == "Spatial Pareto") {
        if (service.model_tie_rule == 0 || service.model_tie_rule == 1)
            say(std::string("Solution Method: ") + (service.model_tie_rule == 0 ? "Width First" : "Depth First"));
    } else if (service.model_tie_rule >= 1 && service.model_tie_rule <= 3) {
        say(std::string("Selection Method (in case of equal scores only): ") + methods[service.model_tie_rule]);
    }
    const std::string stop = trim_blanks(service.stop_criterion);
    if (stop == "0")
        say(labels.stop + " Full");
    else if (!stop.empty())
        say(labels.stop + stop_criterion_text(category, stop));
    say("Result Field: " + (trim_blanks(service.model_result_field).empty() ? std::string(" [None]")
                                                                            : trim_blanks(service.model_result_field)));
    if (mode == 11 || mode == 13)
        say("Run mode: Not Visual");
    else if (mode == 12 || mode == 14)
        say("Run mode: Visual");
    if (logged && mode != 6 && mode != 13 && mode != 14)
        say("");
    project.model_quiet = -1;
    say("Preprocessing stage");
}

namespace {

// One round's choice: its locations leave the candidates with the given
// capacity and the round as their rank, and the new score is reported.
// False when the run was stopped.
bool round_apply(const ModelRun& run, int kind, const std::vector<std::int32_t>& best, double capacity_value,
                 const char* verb, std::vector<double>& capacity, std::vector<std::optional<double>>& rank,
                 std::vector<std::int32_t>& candidates, int& round, int& ties, LocationEffect& now)
{
    const auto chosen = settle_ties(run, best);
    if (best.size() > 1)
        ++ties;
    ++round;
    for (std::int32_t c : chosen) {
        capacity[static_cast<std::size_t>(c)] = capacity_value;
        rank[static_cast<std::size_t>(c)] = round;
        candidates.erase(std::find(candidates.begin(), candidates.end(), c));
        say("Round" + number_text(round) + verb + run.labels[static_cast<std::size_t>(c)]);
    }
    now = location_effect(run.weight, capacity, run.reach);
    if (shell.abort_flag)
        return false;
    say("   " + score_text(kind, now) + ", percentage covered " +
        format_pattern(now.covered * 100 / run.total, "##0.00", '.') + "%");
    return true;
}

} // namespace

void greedy_model()
{
    TraceFrame frame("greedy_model");
    ModelRun run;
    if (!prepare(run, false))
        return;
    const int kind = run.type - 14;
    std::vector<double> capacity(static_cast<std::size_t>(run.n) + 1, 0.0);
    std::vector<std::optional<double>> rank(static_cast<std::size_t>(run.n) + 1);
    std::vector<std::int32_t> candidates;
    for (std::int32_t k = 1; k <= run.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (run.start[i] != 0) {
            // A start location keeps a positive value as its capacity; a
            // negative one serves without limit.
            capacity[i] = run.start[i] > 0 ? run.start[i] : run.total;
            rank[i] = 0;
        } else if (!run.barred[i]) {
            candidates.push_back(k);
        }
    }
    if (run.code == "TOP" && (run.stop_value < 1 || run.stop_value >= static_cast<double>(candidates.size())))
        return static_cast<void>(refuse("No model run possible: " + plain(run.stop_value) + " sites requested of " +
                                        std::to_string(candidates.size()) + " candidates"));
    LocationEffect now = location_effect(run.weight, capacity, run.reach);
    if (shell.abort_flag)
        return;
    say("Total demand for service:" + number_text(static_cast<long long>(std::llround(run.total))));
    int round = 0, ties = 0;
    std::string why;
    while (true) {
        const double percentage = now.covered * 100 / run.total;
        if (run.code == "TOP" && round >= static_cast<int>(run.stop_value)) {
            why = "Top " + plain(run.stop_value) + " supply locations found ";
            break;
        }
        if (run.code == "PER" && percentage >= run.stop_value - 1E-9) {
            why = plain(run.stop_value) + "% coverage of total demand achieved";
            break;
        }
        if (candidates.empty()) {
            why = "No candidate location left";
            break;
        }
        if (project.model_abort_flag)
            return;
        LocationEffect effect;
        const auto best = best_candidates(
            run, kind, candidates,
            [&](std::int32_t c) {
                std::vector<double> trial = capacity;
                trial[static_cast<std::size_t>(c)] = run.total;
                return trial;
            },
            effect);
        if (shell.abort_flag)
            return;
        if (kind == 0 && effect.covered <= now.covered + 1E-9) {
            why = "No candidate location adds coverage";
            break;
        }
        if (!round_apply(run, kind, best, run.total, ": ", capacity, rank, candidates, round, ties, now))
            return;
    }
    store_ranking(run, rank);
    if (shell.abort_flag)
        return;
    say("");
    say(why);
    say("Number of supply locations added:" + number_text(round));
    summary(run, ties);
}

void reversedgreedy_model()
{
    TraceFrame frame("reversedgreedy_model");
    ModelRun run;
    if (!prepare(run, true))
        return;
    const int kind = run.type - 8;
    std::vector<double> capacity(static_cast<std::size_t>(run.n) + 1, 0.0);
    std::vector<std::optional<double>> rank(static_cast<std::size_t>(run.n) + 1);
    std::vector<std::int32_t> candidates;
    for (std::int32_t k = 1; k <= run.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (run.start[i] == 0)
            continue;
        capacity[i] = run.start[i] > 0 ? run.start[i] : run.total;
        rank[i] = -1;
        if (!run.barred[i])
            candidates.push_back(k);
    }
    if (candidates.empty())
        return static_cast<void>(refuse("No model run possible: no start location can be closed"));
    if (run.code == "TOP" && (run.stop_value < 1 || run.stop_value >= static_cast<double>(candidates.size())))
        return static_cast<void>(refuse("No model run possible: " + plain(run.stop_value) + " closures requested of " +
                                        std::to_string(candidates.size()) + " start locations that may close"));
    LocationEffect now = location_effect(run.weight, capacity, run.reach);
    if (shell.abort_flag)
        return;
    int round = 0, ties = 0;
    std::string why;
    while (true) {
        if (run.code == "TOP" && round >= static_cast<int>(run.stop_value)) {
            why = "Number of removed sites is " + plain(run.stop_value);
            break;
        }
        if (candidates.size() <= 1) {
            why = "No more than one open location that may close is left";
            break;
        }
        if (project.model_abort_flag)
            return;
        LocationEffect effect;
        const auto best = best_candidates(
            run, kind, candidates,
            [&](std::int32_t c) {
                std::vector<double> trial = capacity;
                trial[static_cast<std::size_t>(c)] = 0;
                return trial;
            },
            effect);
        if (shell.abort_flag)
            return;
        // Closing stops before coverage would fall below the requested share.
        if (run.code == "PER" && effect.covered * 100 / run.total < run.stop_value - 1E-9) {
            why = "Percentage coverage remains at least " + plain(run.stop_value) + "%";
            break;
        }
        if (!round_apply(run, kind, best, 0, ": closes ", capacity, rank, candidates, round, ties, now))
            return;
    }
    store_ranking(run, rank);
    if (shell.abort_flag)
        return;
    say("");
    say(why);
    say(std::to_string(round) + " supply location(s) removed");
    summary(run, ties);
}

namespace {

// The header and the driver of a model type; false for the types whose
// driver this program does not have.
bool run_service_model(const std::string& category, int type)
{
    void (*driver)() = nullptr;
    if (type >= 14 && type <= 16)
        driver = &greedy_model;
    else if (type >= 8 && type <= 10)
        driver = &reversedgreedy_model;
    else
        driver = relocation_driver(type);
    if (!driver)
        return false;
    reportheader_model(category, model_type_name(type));
    driver();
    return true;
}

const bool registered = register_service_model_run(&run_service_model);

} // namespace

} // namespace qv
