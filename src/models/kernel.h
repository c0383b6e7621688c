// The numerical kernel of the gravity models: distance decay of one cell,
// balancing factors of the constrained models with their final pass, and
// the calibration of beta to a mean trip length.
#pragma once

#include "mapfiles/distancefile.h"
#include "models/locationvalues.h"
#include "platform/dbase.h"
#include "platform/uninitialised.h"
#include "platform/workers.h"
#include "tables/modeltype.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Stop codes held in `calibration_iteration` once negative.
inline constexpr int stop_impossible = -1;
inline constexpr int stop_aborted = -2;
inline constexpr int stop_sweeps = -3;

// Sweeps allowed to one balancing: explorations stop early, every other run
// at a limit far above any run that converges.
inline constexpr long exploration_sweep_limit = 250;
inline constexpr long run_sweep_limit = 10000;

struct balancing_record {
    float factor = 1;
    float value = 1;
    float predicted_total = 0;
    float accumulated_total = 0;
};

// The cells of the active distance table, row by row, held in memory for a
// run (rows x cols singles). Left uninitialised when made, so that the
// parts that read them in are the first to touch their pages, on all cores.
struct MatrixCells {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    std::vector<float, UninitialisedAllocator<float>> cells;
    // The logarithm of each cell's distance, as the mean trip length's
    // measures take it: made once for all the rounds of a calibration.
    std::vector<float, UninitialisedAllocator<float>> logs;
    // Each cell's decay at `decay_beta` by `decay_code` (0: none made),
    // made for the balancing sweeps and kept for the flows worked out after
    // them at the same beta; the buffer is kept from round to round.
    std::vector<float, UninitialisedAllocator<float>> decay;
    float decay_beta = 0;
    char decay_code = 0;
    float at(std::int64_t i, std::int64_t j) const { return cells[static_cast<std::size_t>(i * cols + j)]; }
};

// The decay function of a run and its beta: what the parts of a parallel
// pass take as an argument instead of reading the model's.
struct DecayRule {
    char code = ' ';
    float beta = 0;
};

struct ModelState {
    char decay_function = ' ';
    float beta = 0;
    float convergence_criterion = 10; // tenths of a percent
    std::int16_t model_type = 1;
    std::uint8_t model_flags[2] = {0, 0}; // calibrate, explore
    float interaction_scale = 1;
    float scale_value = 0;
    float target_mtl = 0;
    float target_ln_mtl = 0;
    // The rest of the model parameter block; the table services hold the
    // part they share with the Table Manager and the Store Model Results
    // dialog (tables.model_origin_field, model_destination_field,
    // field_source_file, potential_centre_file, model_kind_text, the result
    // slots and cut-offs). Field names are kept trimmed.
    std::string model_type_text;
    std::string decay_function_text;
    std::string model_third_field; // service attraction, competition distance, ...
    std::string model_location_field;
    std::string model_excluded_field;
    std::string target_table_path; // centre table
    std::string current_distance_table;
    std::string potential_distance_table;
    std::string origin_ref_field;
    std::string destination_ref_field;
    float maximum_distance = 0;
    float threshold_capacity = 0;
    std::int16_t model_option_flag = 0;
    std::int16_t providers_travel_flag = 0;
    std::int32_t run_row_count = 0;
    std::int32_t run_col_count = 0;
    double origin_field_total = 0;
    double destination_field_total = 0;
    double total_weight = 0;
    // Per-location input arrays of the accessibility commands (from 1).
    LocationValues loc_array_a, loc_array_b, loc_array_c, loc_array_d, loc_array_i;
    // Targets a service-location model round may not choose (from 1): their
    // threshold distance narrows no other target's walk.
    std::vector<bool> threshold_barred;
    float disttable_minimum = 0;
    float disttable_diameter = 0;

    std::vector<balancing_record> origin_balancing;
    std::vector<balancing_record> destination_balancing;
    MatrixCells matrix;

    float cell_distance = 0;
    float cell_logdistance = 0;
    float cell_decay = 0;

    int calibration_iteration = 0;
    bool graph_done_flag = false;
    bool abort_flag = false;
    long sweep_count = 0; // sweeps of the latest balancing

    float estimated_mtl = 0;
    float previous_mtl = 0;
    float calibration_target = 0;
    float mtl_deviation_pct = 0;
    float iteration_beta = 0;
    float previous_beta = 0;
    double range_beta_start = 0;
    double range_beta_end = 0;
    bool range_on_command_line = false;

    float total_interaction = 0;
    double interaction_distance_sum = 0;

    // The calibration report of the latest run.
    std::vector<std::string> report;
    // Called while balancing with the progress (0 to 100); may set abort_flag.
    std::function<void(int)> progress;
};

extern ModelState model;

// The cells of the rows x cols table `m`, read on all cores into huge pages
// where the system has them. A damaged cell is reported as a reading in
// record order would find it first.
MatrixCells matrix_load(const distfile::MatrixFile& m, std::int64_t rows, std::int64_t cols);

// Cells a part of a parallel pass takes at least: below that, starting a
// thread costs more than it saves.
inline constexpr long cells_per_part = 1L << 16;
// Parts a pass gives each core at most: the cores claim parts as they come
// free, so that a core held up by another program holds up a small part of
// the pass only, not a whole core's share of it.
inline constexpr long parts_per_core = 4;
// Runs work(first, last) on parts of [0, count) on the machine's cores, at
// least `grain` items a part. Each item is worked exactly as it would be
// alone, so the results do not depend on the number of parts.
template <typename Work>
void share_out(long count, long grain, const Work& work)
{
    const long cores = core_count();
    const long parts = std::clamp(count / std::max(grain, 1L), 1L, cores > 1 ? cores * parts_per_core : 1L);
    if (parts == 1) {
        work(0L, count);
        return;
    }
    run_parts(parts, [&](long part) { work(count * part / parts, count * (part + 1) / parts); });
}

// The rows of a band of pipelined_bands, for rows of `cols` cells.
inline long band_rows(long cols)
{
    return std::max(1L, (cells_per_part << 2) / std::max(cols, 1L));
}

// Works the rows [0, rows) of `cols` cells a band of band_rows(cols) at a
// time: fill(slot, top, first, last) makes rows [first, last) of the band
// from `top` on all cores but one, while that one runs take(slot, top,
// bottom) on the band made before it, and taken(top, bottom) follows on the
// calling thread. The bands alternate between slots 0 and 1, so a fill
// never writes what a take reads; bands are taken in order, so a take may
// add up in cell order as one thread would, without the cores waiting for it.
template <typename Fill, typename Take, typename Taken>
void pipelined_bands(long rows, long cols, const Fill& fill, const Take& take, const Taken& taken)
{
    const long cores = core_count();
    const long band = band_rows(cols);
    // A band holds few parts' worth: finer parts let every core share it.
    const long grain = std::max(1L, (cells_per_part >> 3) / std::max(cols, 1L));
    const long bands = (rows + band - 1) / band;
    for (long k = 0; k <= bands; ++k) {
        const long top = k * band, count = k < bands ? std::min(rows, top + band) - top : 0;
        const long before = k > 0 ? 1 : 0;
        const long parts =
            count > 0 ? std::clamp(count / grain, 1L, std::max(1L, (cores - before) * parts_per_core)) : 0;
        const auto work = [&](long part) {
            if (part < before) {
                take(static_cast<int>((k - 1) % 2), top - band, std::min(rows, top));
                return;
            }
            part -= before;
            fill(static_cast<int>(k % 2), top, top + count * part / parts, top + count * (part + 1) / parts);
        };
        if (parts + before == 1)
            work(0);
        else
            run_parts(parts + before, work);
        if (before)
            taken(top - band, std::min(rows, top));
    }
}

// Decay f of cell (i, j) (from 0) with the two distance measures m and m'.
void distance_decay(std::int64_t i, std::int64_t j, float& m, float& f, float& m2);
// The decay f alone, as distance_decay gives it (0 for an unknown function),
// of the model's cells and rule or of the ones given.
float cell_decay(std::int64_t i, std::int64_t j);
float cell_decay(const MatrixCells& matrix, DecayRule rule, std::int64_t i, std::int64_t j);
DecayRule model_decay_rule();
void setfield(std::vector<balancing_record>& records, std::size_t count);
void converge_progress(long& p, long& q, long& r, long& s);
void converge_balance(double& sum_m, float& total, double& sum_m2);
void converge_mtl(double sum_m, float total, double sum_m2);
// The decay cells of the current beta when the last balancing made them,
// else null.
const float* decay_at_beta();
void estim_power_range();

// A number right-aligned in `width` characters with at most 7 significant
// digits (an integer when width is positive).
std::string significant2text(double value, int width);

} // namespace qv
