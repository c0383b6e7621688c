#include "models/kernel.h"

#include "models/oclm.h"

#include "platform/hugepages.h"
#include "platform/state_registry.h"
#include "platform/uninitialised.h"
#include "shell/numtext.h"

#include <algorithm>
#include <cmath>

namespace qv {

ModelState model;

namespace kernel_detail {
namespace {
const bool registered = register_state_reset([] { model = ModelState{}; });
} // namespace
} // namespace kernel_detail

namespace kernel_detail {
namespace {
constexpr float tiny = 1e-37f;

// A cell below zero holds no distance (a pair without a path): its decay
// is 0 and its measures are set values.
inline bool no_distance(float d)
{
    return d < -0.00001f;
}

// The distance the decay and the logarithm take: one of 0 counts as 2^-100.
inline float least_distance(float d)
{
    return d <= tiny ? 0x1p-100f : d;
}
} // namespace
} // namespace kernel_detail

std::string significant2text(double value, int width)
{
    std::string text = width > 0 ? std::to_string(std::llround(value)) : general_text(value, 7, '.');
    const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
    if (text.size() < w)
        text.insert(0, w - text.size(), ' ');
    return text;
}

namespace kernel_detail {
namespace {

// The decay of a distance d above 1e-37 by a power or an exponential function.
inline float decay_of(char code, float beta, float d)
{
    if (code == 'P')
        return static_cast<float>(std::pow(static_cast<double>(d), -static_cast<double>(beta)));
    return static_cast<float>(std::exp(-static_cast<double>(beta) * d));
}

// distance_decay without the decay itself when `with_decay` is false: the
// final pass takes f from the cells' decay computed for the sweeps. Without
// `with_measures` the logarithms of m and m2 are left out: the callers that
// want f alone need not pay for them.
void decay_and_measures(const MatrixCells& matrix, DecayRule rule, std::int64_t i, std::int64_t j, float& m, float& f,
                        float& m2, bool with_decay, bool with_measures = true)
{
    const char code = rule.code;
    if (code == 'N') {
        f = 1;
        return;
    }
    float d = matrix.at(i, j);
    m = d;
    if (no_distance(d)) {
        f = 0;
        if (code == 'P') {
            m = 35;
            m2 = 1e35f;
        } else if (code == 'E') {
            m = 1e35f;
            m2 = 35;
        }
        return;
    }
    d = least_distance(d);
    if (code == 'P') {
        if (with_decay)
            f = decay_of(code, rule.beta, d);
        m2 = d;
        if (with_measures)
            m = static_cast<float>(std::log(static_cast<double>(d)));
    } else if (code == 'E') {
        if (with_decay)
            f = decay_of(code, rule.beta, d);
        if (with_measures)
            m2 = static_cast<float>(std::log(static_cast<double>(d)));
        m = d;
    } else {
        m = d;
    }
}

// m and m2 of a cell at distance d of a power or exponential function as
// decay_and_measures gives them, the logarithm ln taken from the matrix's
// logs (0 without them: an exponential function whose m2 is not wanted).
// Without branches, so that a row's cells are worked in vectors.
inline void cell_measures(bool power, float d, float ln, float& m, float& m2)
{
    const bool below = no_distance(d);
    const float a = least_distance(d);
    m = below ? (power ? 35.0f : 1e35f) : (power ? ln : a);
    m2 = below ? (power ? 1e35f : 35.0f) : (power ? a : ln);
}

// The matrix's logs, made when first wanted.
void make_logs()
{
    MatrixCells& matrix = model.matrix;
    if (matrix.logs.size() == matrix.cells.size())
        return;
    // Filled on all cores, first touch included.
    matrix.logs = {};
    reserve_huge(matrix.logs, matrix.cells.size());
    matrix.logs.resize(matrix.cells.size());
    const long count = static_cast<long>(matrix.cells.size());
    share_out(count, cells_per_part, [&](long first, long last) {
        for (long c = first; c < last; ++c) {
            const float d = matrix.cells[static_cast<std::size_t>(c)];
            // A cell without a distance has no logarithm, and none is read.
            matrix.logs[static_cast<std::size_t>(c)] =
                no_distance(d) ? 0.0f : static_cast<float>(std::log(static_cast<double>(least_distance(d))));
        }
    });
}

// Makes the matrix's decay cells at the current beta. The buffer is kept
// from one calibration round to the next, so that an n x n buffer is not
// allocated and cleared each time; every cell is written before it is read.
void make_decay()
{
    MatrixCells& matrix = model.matrix;
    const long rows = static_cast<long>(matrix.rows), cols = static_cast<long>(matrix.cols);
    if (matrix.decay.size() != matrix.cells.size()) {
        matrix.decay = {};
        reserve_huge(matrix.decay, matrix.cells.size());
        matrix.decay.resize(matrix.cells.size());
    }
    matrix.decay_code = 0;
    const DecayRule rule = model_decay_rule();
    const char code = rule.code;
    const float beta = rule.beta;
    share_out(rows, std::max(1L, cells_per_part / std::max(cols, 1L)), [&](long first, long last) {
        if (code != 'P' && code != 'E') {
            for (long i = first; i < last; ++i)
                for (long j = 0; j < cols; ++j)
                    matrix.decay[static_cast<std::size_t>(i) * cols + j] = cell_decay(matrix, rule, i, j);
            return;
        }
        // cell_decay of these functions, without its look-ups for every cell.
        const std::size_t end = static_cast<std::size_t>(last) * cols;
        for (std::size_t c = static_cast<std::size_t>(first) * cols; c < end; ++c) {
            const float d = matrix.cells[c];
            matrix.decay[c] = no_distance(d) ? 0.0f : decay_of(code, beta, least_distance(d));
        }
    });
    matrix.decay_code = code;
    matrix.decay_beta = beta;
}

// Whether the run reports the mean of the second distance measure m2 (the
// log mean trip length of an exponential function): a plain calibration
// and the Garin-Lowry model do not, and their sums leave it out.
bool second_measure_reported()
{
    const bool calibrate = model.model_flags[0] == 255;
    const bool explore = model.model_flags[1] != 0;
    return !(calibrate && !explore) && model.model_type != model_type_code::garin_lowry;
}

} // namespace
} // namespace kernel_detail

MatrixCells matrix_load(const distfile::MatrixFile& m, std::int64_t rows, std::int64_t cols)
{
    MatrixCells matrix{rows, cols, {}};
    if (rows <= 0 || cols <= 0)
        return matrix;
    reserve_huge(matrix.cells, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    matrix.cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    const long row_grain = std::max(1L, (cells_per_part << 2) / static_cast<long>(cols));
    try {
        share_out(static_cast<long>(rows), row_grain, [&](long first, long last) {
            m.get(distfile::cell_record(first + 1, 1, cols), matrix.cells.data() + first * cols, (last - first) * cols);
        });
    } catch (...) {
        // The parts read at once: which failure came first is chance.
        m.get(3, matrix.cells.data(), rows * cols);
        throw;
    }
    return matrix;
}

DecayRule model_decay_rule()
{
    return {model.decay_function, model.beta};
}

void distance_decay(std::int64_t i, std::int64_t j, float& m, float& f, float& m2)
{
    kernel_detail::decay_and_measures(model.matrix, model_decay_rule(), i, j, m, f, m2, true);
}

float cell_decay(const MatrixCells& matrix, DecayRule rule, std::int64_t i, std::int64_t j)
{
    float m = 0, f = 0, m2 = 0;
    kernel_detail::decay_and_measures(matrix, rule, i, j, m, f, m2, true, false);
    return f;
}

float cell_decay(std::int64_t i, std::int64_t j)
{
    return cell_decay(model.matrix, model_decay_rule(), i, j);
}

const float* decay_at_beta()
{
    const MatrixCells& matrix = model.matrix;
    if (matrix.decay_code == 0 || matrix.decay_code != model.decay_function || matrix.decay_beta != model.beta ||
        matrix.decay.size() != matrix.cells.size())
        return nullptr;
    return matrix.decay.data();
}

void setfield(std::vector<balancing_record>& records, std::size_t count)
{
    if (records.size() < count)
        records.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        records[k].factor = 1;
        records[k].value = 1;
    }
}

void converge_progress(long& p, long& q, long& r, long& s)
{
    if (p > r)
        r = p;
    if (q > s)
        s = q;
    if (!model.progress)
        return;
    int value = 0;
    if (r + s >= 1)
        value = static_cast<int>(std::nearbyint(static_cast<double>(p + q) * 99.0 / static_cast<double>(r + s) + 1));
    model.progress(value);
}

namespace kernel_detail {
namespace {

// One factor of a balancing pass; false stops the run (a vanished sum).
bool balance_factor(float& factor, double sum, long& converged)
{
    float s = static_cast<float>(sum);
    if (s > tiny)
        s = 1 / s;
    if (s < tiny)
        return false;
    if (std::fabs(factor - s) <= model.convergence_criterion * factor / 1000)
        ++converged;
    factor = s;
    return true;
}

} // namespace
} // namespace kernel_detail

void converge_balance(double& sum_m, float& total, double& sum_m2)
{
    auto& O = model.origin_balancing;
    auto& D = model.destination_balancing;
    const long rows = static_cast<long>(model.matrix.rows);
    const long cols = static_cast<long>(model.matrix.cols);
    const auto is = [](std::int16_t code) { return model.model_type == code; };
    long conv_o = is(model_type_code::origin_constrained) || is(model_type_code::doubly_constrained) ? 0 : rows;
    long conv_d = is(model_type_code::destination_constrained) || is(model_type_code::doubly_constrained) ? 0 : cols;
    long best_o = 0, best_d = 0;
    const bool exploring = model.model_flags[1] != 0;
    const long limit = exploring ? exploration_sweep_limit : run_sweep_limit;
    model.graph_done_flag = false;
    model.sweep_count = 0;
    float m = 0, f = 0, m2 = 0;
    // Beta stays fixed while balancing: each cell's decay is computed once.
    const bool balancing = conv_o < rows || conv_d < cols;
    const long row_grain = std::max(1L, cells_per_part / std::max(cols, 1L));
    if (balancing)
        kernel_detail::make_decay();
    const auto& decay = model.matrix.decay;
    const auto cell = [&](long i, long j) { return decay[static_cast<std::size_t>(i) * cols + j]; };
    std::vector<double> row_sums, column_sums;
    struct DestinationFactor {
        float factor, value;
        bool counted;
    };
    std::vector<DestinationFactor> factors;
    struct CountedRow {
        long row;
        float weight;
    };
    std::vector<CountedRow> counted_rows;
    while (conv_o < rows || conv_d < cols) {
        if (model.graph_done_flag) {
            model.calibration_iteration = stop_aborted;
            return;
        }
        if (++model.sweep_count > limit) {
            model.calibration_iteration = stop_sweeps;
            return;
        }
        if (conv_o < rows) {
            conv_o = 0;
            // A row's sum reads the destination factors only, which this
            // pass leaves alone: the sums are made first, on all cores.
            row_sums.resize(static_cast<std::size_t>(rows));
            factors.resize(static_cast<std::size_t>(cols));
            for (long j = 0; j < cols; ++j)
                factors[static_cast<std::size_t>(j)] = {D[j].factor, D[j].value, D[j].value > kernel_detail::tiny};
            share_out(rows, row_grain, [&](long first, long last) {
                // Four rows at a time: each row's terms are still added in
                // column order, but four sums move at once.
                constexpr long together = 4;
                for (long i = first; i < last; i += together) {
                    const long n = std::min(together, last - i);
                    const float* row[together];
                    double s[together] = {0, 0, 0, 0};
                    for (long k = 0; k < together; ++k)
                        row[k] = decay.data() + static_cast<std::size_t>(i + std::min(k, n - 1)) * cols;
                    for (long j = 0; j < cols; ++j) {
                        const DestinationFactor& d = factors[static_cast<std::size_t>(j)];
                        if (!d.counted)
                            continue;
                        for (long k = 0; k < together; ++k)
                            s[k] += static_cast<double>(static_cast<float>(row[k][j] * d.factor) * d.value);
                    }
                    for (long k = 0; k < n; ++k)
                        row_sums[static_cast<std::size_t>(i + k)] = s[k];
                }
            });
            for (long i = 0; i < rows; ++i) {
                if (O[i].value < kernel_detail::tiny) {
                    ++conv_o;
                } else {
                    if (!kernel_detail::balance_factor(O[i].factor, row_sums[static_cast<std::size_t>(i)], conv_o)) {
                        model.calibration_iteration = stop_impossible;
                        return;
                    }
                }
                converge_progress(conv_o, conv_d, best_o, best_d);
                if (model.abort_flag) {
                    model.calibration_iteration = stop_aborted;
                    return;
                }
            }
        }
        if (conv_d < cols) {
            conv_d = 0;
            // The column sums are added up row by row, which reads the cells
            // in memory order and adds each column's terms in the same order.
            // Each core takes a band of columns.
            column_sums.assign(static_cast<std::size_t>(cols), 0.0);
            counted_rows.clear();
            for (long i = 0; i < rows; ++i)
                if (O[i].value > kernel_detail::tiny)
                    counted_rows.push_back({i, O[i].value * O[i].factor});
            share_out(cols, std::max(1L, cells_per_part / std::max(rows, 1L)), [&](long first, long last) {
                double* sums = column_sums.data();
                const auto row_of = [&](std::size_t k) {
                    return decay.data() + static_cast<std::size_t>(counted_rows[k].row) * cols;
                };
                // Two rows at a time: each column still takes its terms in
                // row order, with half the trips through its sum.
                std::size_t k = 0;
                for (; k + 2 <= counted_rows.size(); k += 2) {
                    const float w0 = counted_rows[k].weight, w1 = counted_rows[k + 1].weight;
                    const float* r0 = row_of(k);
                    const float* r1 = row_of(k + 1);
                    for (long j = first; j < last; ++j)
                        sums[j] = sums[j] + static_cast<double>(w0 * r0[j]) + static_cast<double>(w1 * r1[j]);
                }
                for (; k < counted_rows.size(); ++k) {
                    const float w = counted_rows[k].weight;
                    const float* r = row_of(k);
                    for (long j = first; j < last; ++j)
                        sums[j] += static_cast<double>(w * r[j]);
                }
            });
            for (long j = 0; j < cols; ++j) {
                if (D[j].value < kernel_detail::tiny) {
                    ++conv_d;
                    continue;
                }
                const double s = column_sums[static_cast<std::size_t>(j)];
                if (!kernel_detail::balance_factor(D[j].factor, s, conv_d)) {
                    model.calibration_iteration = stop_impossible;
                    return;
                }
                converge_progress(conv_o, conv_d, best_o, best_d);
                if (model.abort_flag) {
                    model.calibration_iteration = stop_aborted;
                    return;
                }
            }
        }
    }
    // Final pass: the neutral function reads the distances of the exponential
    // one for the sums but keeps its decay of 1. The model's own rule is
    // left as it is, whatever ends the pass.
    const DecayRule rule = model_decay_rule();
    const bool neutral = rule.code == 'N';
    const DecayRule sums{neutral ? 'E' : rule.code, rule.beta};
    sum_m = 0;
    sum_m2 = 0;
    // The total is added up in double precision, as the distance sums are: a
    // single-precision running total drops most of each cell far smaller
    // than itself, which at a few thousand zones leaves it more than one
    // percent short and the mean trip length as much too long.
    double total_sum = 0;
    OCLM_add("      Balancing factors have converged; calculating (ln)MTL");
    const auto row_done = [&](long i) {
        long p = i + 1, q = 1, r = rows, s = 1;
        converge_progress(p, q, r, s);
    };
    if (sums.code == 'P' || sums.code == 'E') {
        // Each cell's flow and measures depend on that cell alone, so each
        // row's sums are made on all cores; the rows' sums are then added in
        // row order. Each row is added in four interleaved lanes
        // (columns 4k, 4k + 1, ...) joined as (0 + 1) + (2 + 3): a fixed
        // tree, so the sums come out the same to the last bit on any number
        // of cores, without a chain of one addition after another through
        // every cell of the table.
        const bool second = kernel_detail::second_measure_reported();
        if (second || sums.code == 'P')
            kernel_detail::make_logs();
        // The parts read only what is taken here, none of the model's globals.
        const MatrixCells& matrix = model.matrix;
        const bool power = sums.code == 'P';
        const float* const cells = matrix.cells.data();
        const float* const cell_logs = matrix.logs.empty() ? nullptr : matrix.logs.data();
        const float scale = model.interaction_scale;
        std::vector<float> column_factors(static_cast<std::size_t>(cols)), column_values(column_factors.size());
        for (long j = 0; j < cols; ++j) {
            column_factors[static_cast<std::size_t>(j)] = D[j].factor;
            column_values[static_cast<std::size_t>(j)] = D[j].value;
        }
        std::vector<float> row_factors(static_cast<std::size_t>(rows)), row_values(row_factors.size());
        for (long i = 0; i < rows; ++i) {
            row_factors[static_cast<std::size_t>(i)] = O[i].factor;
            row_values[static_cast<std::size_t>(i)] = O[i].value;
        }
        struct RowSums {
            double total = 0, m = 0, m2 = 0;
        };
        std::vector<RowSums> row_sums(static_cast<std::size_t>(rows));
        const auto row_of = [&](long first, long last) {
            std::vector<float> decays(neutral || balancing ? 0 : static_cast<std::size_t>(cols));
            for (long i = first; i < last; ++i) {
                const std::size_t r = static_cast<std::size_t>(i);
                if (!(row_values[r] > 0))
                    continue;
                // The decay of the sweeps is this beta's decay of the cell.
                const float* cf = balancing ? decay.data() + r * cols : decays.data();
                if (neutral)
                    cf = nullptr;
                else if (!balancing)
                    for (long j = 0; j < cols; ++j)
                        decays[static_cast<std::size_t>(j)] = cell_decay(matrix, rule, i, j);
                const float row = scale * row_factors[r] * row_values[r];
                const float* d = cells + r * cols;
                const float* ln = cell_logs ? cell_logs + r * cols : nullptr;
                constexpr long lanes = 4;
                double s[lanes] = {0, 0, 0, 0}, sm[lanes] = {0, 0, 0, 0}, sm2[lanes] = {0, 0, 0, 0};
                const auto add = [&](long k, long j) {
                    float m = 0, m2 = 0;
                    kernel_detail::cell_measures(power, d[j], ln ? ln[j] : 0.0f, m, m2);
                    const float t = row * column_factors[static_cast<std::size_t>(j)] *
                                    column_values[static_cast<std::size_t>(j)] * (cf ? cf[j] : 1.0f);
                    s[k] += t;
                    sm[k] += static_cast<double>(m) * t;
                    if (second)
                        sm2[k] += static_cast<double>(m2) * t;
                };
                long j = 0;
                for (; j + lanes <= cols; j += lanes)
                    for (long k = 0; k < lanes; ++k)
                        add(k, j + k);
                for (; j < cols; ++j)
                    add(j % lanes, j);
                row_sums[r] = {(s[0] + s[1]) + (s[2] + s[3]), (sm[0] + sm[1]) + (sm[2] + sm[3]),
                               (sm2[0] + sm2[1]) + (sm2[2] + sm2[3])};
            }
        };
        // A band of rows at a time, so that the progress moves on.
        const long band = std::max(band_rows(cols), 1L) * 4;
        for (long top = 0; top < rows; top += band) {
            const long bottom = std::min(rows, top + band);
            share_out(bottom - top, std::max(1L, (cells_per_part >> 3) / std::max(cols, 1L)),
                      [&](long first, long last) { row_of(top + first, top + last); });
            for (long i = top; i < bottom; ++i) {
                const RowSums& sum = row_sums[static_cast<std::size_t>(i)];
                total_sum += sum.total;
                sum_m += sum.m;
                sum_m2 += sum.m2;
                row_done(i);
            }
        }
    } else {
        const auto add_cell = [&](long i, long j) {
            if (balancing)
                f = cell(i, j);
            const float t = model.interaction_scale * O[i].factor * O[i].value * D[j].factor * D[j].value * f;
            total_sum += t;
            sum_m += static_cast<double>(m) * t;
            sum_m2 += static_cast<double>(m2) * t;
        };
        for (long i = 0; i < rows; ++i) {
            if (O[i].value > 0) {
                for (long j = 0; j < cols; ++j) {
                    kernel_detail::decay_and_measures(model.matrix, sums, i, j, m, f, m2, !balancing);
                    add_cell(i, j);
                }
            }
            row_done(i);
        }
    }
    total = static_cast<float>(total_sum);
}

void converge_mtl(double sum_m, float total, double sum_m2)
{
    const int n = model.calibration_iteration;
    if (n < 0)
        return;
    model.previous_mtl = model.estimated_mtl;
    model.estimated_mtl = static_cast<float>(sum_m / total);
    model.cell_logdistance = static_cast<float>(sum_m2 / total);
    const char code = model.decay_function;
    if (code == 'P')
        model.calibration_target = model.target_ln_mtl;
    else if (code == 'E')
        model.calibration_target = std::fabs(model.target_mtl);
    const float target = model.calibration_target;
    const float estimate = model.estimated_mtl;
    float signed_dev = 0;
    if (code == 'N') {
        model.mtl_deviation_pct = 0;
    } else {
        model.mtl_deviation_pct = std::fabs(target - estimate) * 100 / target;
        signed_dev = estimate - target;
    }
    const bool calibrate = model.model_flags[0] == 255;
    const bool explore = model.model_flags[1] != 0;
    if (calibrate && !explore) {
        if (model.model_type == model_type_code::garin_lowry) {
            OCLM_add(significant2text(n, 5) + " " + significant2text(target, -10) + " " +
                     significant2text(estimate, -10) + " " + significant2text(std::fabs(signed_dev), -10) + " " +
                     significant2text(std::fabs(model.mtl_deviation_pct), -10) + " " +
                     significant2text(model.beta, -10));
        } else {
            OCLM_add("   Estimated Mean Trip Length:  " + significant2text(estimate, -9));
            OCLM_add("   Remaining deviation (abs):   " + significant2text(std::fabs(signed_dev), -9));
            OCLM_add("   Remaining deviation (%):     " + significant2text(std::fabs(model.mtl_deviation_pct), -9));
            OCLM_add("");
        }
    }
    if (n == 1 || !explore)
        model.iteration_beta = model.beta;
    if (!(calibrate && !explore) && model.model_type != model_type_code::garin_lowry) {
        std::string other = significant2text(model.cell_logdistance, -9);
        other.erase(0, other.find_first_not_of(' '));
        OCLM_add("   Estimated Mean Trip Length:  " + significant2text(estimate, -9) + "(" + other + ")");
    }
    if (!calibrate)
        return;
    if (explore) {
        OCLM_add("   Beta * Mean Trip Length:     " + significant2text(model.beta * estimate, -9));
        double next;
        if (model.range_on_command_line)
            next = model.range_beta_start + (model.range_beta_end - model.range_beta_start) * n / 40;
        else if (code == 'E')
            next = static_cast<double>(n) * n /
                   std::max<double>(model.disttable_diameter, 100.0 * model.disttable_minimum);
        else
            next = model.beta + 0.25;
        model.beta = static_cast<float>(next);
        if (n == 40)
            model.calibration_iteration = stop_impossible;
    }
    if (code == 'N')
        return;
    if (!explore) {
        if (model.convergence_criterion / 10 >= std::fabs(model.mtl_deviation_pct))
            return;
        if (n == 1) {
            if (model.beta == 0)
                model.beta = 1e-6f;
            model.beta = model.beta * estimate / target;
        } else {
            const double step = static_cast<double>(estimate) - model.previous_mtl;
            if (step == 0 || target == 0) {
                // No secant through two equal estimates.
                model.calibration_iteration = stop_impossible;
                model.beta = model.iteration_beta;
                return;
            }
            model.beta = static_cast<float>(((target - model.previous_mtl) * static_cast<double>(model.beta) -
                                             (target - estimate) * static_cast<double>(model.previous_beta)) /
                                            step);
        }
    }
    model.previous_beta = model.iteration_beta;
    bool fire = false;
    if (code == 'E') {
        fire = static_cast<float>(-model.beta * model.disttable_diameter) > 88;
    } else if (code == 'P') {
        const float x = static_cast<float>(-model.beta * std::log(static_cast<double>(model.disttable_diameter)));
        // The shortest-distance bound only means something above 1: below,
        // it would refuse every positive beta.
        fire = x > 65;
        if (model.disttable_minimum > 1)
            fire = fire || static_cast<float>(std::log(1e-37) /
                                              std::log(static_cast<double>(model.disttable_minimum))) > -model.beta;
    }
    if (fire) {
        model.calibration_iteration = stop_impossible;
        model.beta = model.iteration_beta;
    }
}

void estim_power_range()
{
    const double D = model.disttable_diameter;
    const double m = model.disttable_minimum;
    model.range_beta_end = std::min(44 / std::log(D), 44 / std::log(m));
    model.range_beta_start = std::max(-52 / std::log(D), -51 / std::log(m));
}

} // namespace qv
