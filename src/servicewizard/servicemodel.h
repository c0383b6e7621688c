// The service-location model parameter block, its tables (model types,
// categories, parameter labels, stop criteria), the SERVICE LOCATION MODEL
// section of the command log and the runner's executor. The drivers live in
// servicemodels, which fills `service_model_run_hook`; the wizard and the
// menu's way in are in quorwizard.h.
#pragma once

#include "platform/hook.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The block beside the model state (model.model_location_field,
// model_excluded_field, maximum_distance, threshold_capacity and
// providers_travel_flag are the model parameter block's own).
struct ServiceModelState {
    // [0] type 1 to 25, [1] category 1 Coverage ... 5 Combination.
    std::array<std::int16_t, 2> model_selection{0, 0};
    std::string model_fixed_field;
    std::string model_weight_field;
    std::string model_result_field;
    std::string stop_criterion;
    std::int16_t model_tie_rule = 0;
    std::int16_t pending_run_mode = 0;
};
extern ServiceModelState service;

// The model types by name, as service_model_types lists them. Each of the
// three families (reversed greedy, greedy, combination) has its six types in
// one order: customer coverage, average distance, worst case distance,
// market position, threshold or customer distance, location profile.
namespace model_type {
inline constexpr int spatial_pareto = 1;
inline constexpr int maximize_coverage = 2;
inline constexpr int best_average = 3;
inline constexpr int worst_case = 4;
inline constexpr int hotelling = 5;
inline constexpr int threshold_distance = 6;
inline constexpr int location_profile = 7;
inline constexpr int reversed_coverage = 8;
inline constexpr int reversed_average = 9;
inline constexpr int reversed_worst_case = 10;
inline constexpr int reversed_market = 11;
inline constexpr int reversed_threshold = 12;
inline constexpr int reversed_profile = 13;
inline constexpr int greedy_coverage = 14;
inline constexpr int greedy_average = 15;
inline constexpr int greedy_worst_case = 16;
inline constexpr int greedy_market = 17;
inline constexpr int greedy_customer_distance = 18;
inline constexpr int greedy_profile = 19;
inline constexpr int combination_coverage = 20;
inline constexpr int combination_average = 21;
inline constexpr int combination_worst_case = 22;
inline constexpr int combination_market = 23;
inline constexpr int combination_customer_distance = 24;
inline constexpr int combination_profile = 25;
} // namespace model_type

struct ServiceModelType {
    int type;
    const char* name;
    int category;
};
// Types 1 to 25 in order.
const std::vector<ServiceModelType>& service_model_types();
// "Coverage", "Expansion", "Relocation", "Reduction", "Combination" for 1
// to 5, "" for any other value.
std::string category_name(int category);
// The category's menu caption ("&Expansion Models"), "" for none.
std::string category_caption(int category);
// The type's name, "" outside 1 to 25.
std::string model_type_name(int type);

struct ParameterLabels {
    std::string location, stop, fixed, weight, nogo; // "" when the model has none
};
// By the first word of the type name.
ParameterLabels parameter_labels(const std::string& type_name);

std::string stop_criterion_text(const std::string& category, const std::string& criterion);
std::string stop_criterion_code(const std::string& category, const std::string& text);

// Writes the section and sets log_quiet. Written inside the run's hold
// (runmodel_effe), it reaches the log with the progress block after it, and
// only when the run went through.
void run_model_dump(const std::string& category, const std::string& type_name, const ParameterLabels& labels);
// Reads the section of the batch file into the block, after checking the
// map file and the distance table; run_model_read is the reading alone.
void run_model_load();
void run_model_read();

// Why the block's result field may not take a run's ranks, in the words of
// a refusal; empty when it may. A run writes its result field, so it may be
// neither a field the run reads (weight, start, fixed, no-go) nor the
// location table's label or coordinates (its first three fields, whatever
// their names), nor a working field of the models. `table_fields` are the
// location table's field names.
std::string result_field_refusal(const std::vector<std::string>& table_fields);

// The header and driver of a model type: false when no driver is built for
// it. abort_flag or model_abort_flag report a failed or stopped run.
using ServiceModelRun = bool (*)(const std::string& category, int type);
extern constinit Hook<ServiceModelRun> service_model_run_hook;
bool register_service_model_run(ServiceModelRun run);

// Runs the model the block describes and writes the closing lines; a failed,
// refused or stopped run leaves abort_flag set so that a replay halts, and
// leaves the tables and the log as they were.
// Whether the origin file, the destination file and the map's attribute
// table are one table, as every model needs.
bool location_tables_are_one();
void runmodel_effe();

} // namespace qv
