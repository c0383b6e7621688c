/*
 * Solves a balanced transportation problem and writes the result to two tables. catchhitch_effe
 * has the distance table tested, builds a Hitchcock from the capacities and demands, then calls
 * start, improve and result in that order, since improve needs the spanning tree that start leaves
 * in the tableau and result reads the final flows. free_ and left_ count down during the start,
 * tableau_ holds the basic cells with their prices, and cost_ stays fixed after the constructor.
 * Either phase returns false when the progress callback asks to stop, and then no results are
 * written.
 */
#include "access/catchhitch.h"

#include "access/frame.h"
#include "access/numeric.h"
#include "distance/testdist.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/index.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/labelfield.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace qv {

namespace catchhitch_detail {
namespace {

// Digits before the decimal point, for the progress values.
std::int32_t integer_digits(double value)
{
    // 250 gives 3, because 250, 25 and 2.5 are at least 1 and 0.25 is not. Values below 1 give 0;
    // the limit of 39 covers the largest float and ends the loop for an infinite value.
    std::int32_t k = 0;
    while (k < 39 && value / std::pow(10.0, k) >= 1)
        ++k;
    return k;
}

// Components of the locations while the start is joined into one tree:
// centres are 0 to C' - 1, demand locations follow.
class Parts {
public:
    explicit Parts(std::int32_t n) : up_(at(n)), count_(n) { std::iota(up_.begin(), up_.end(), 0); }
    std::int32_t find(std::int32_t a)
    {
        while (up_[at(a)] != a)
            a = up_[at(a)] = up_[at(up_[at(a)])];
        return a;
    }
    // False means both ends were already in one part, so a cell between them would close a loop.
    bool join(std::int32_t a, std::int32_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return false;
        up_[at(a)] = b;
        --count_;
        return true;
    }
    std::int32_t count() const { return count_; }

private:
    std::vector<std::int32_t> up_;
    std::int32_t count_;
};

} // namespace
} // namespace catchhitch_detail

// Both vectors carry an unused element 0. A dummy takes the number after the last real centre or
// demand location, which is how result recognises it.
Hitchcock::Hitchcock(CentreLists& lists, const std::vector<double>& capacity, const std::vector<double>& demand)
    : real_centres_(static_cast<std::int32_t>(capacity.size()) - 1),
      real_demands_(static_cast<std::int32_t>(demand.size()) - 1), centres_(real_centres_), demands_(real_demands_),
      lists_(lists), tableau_(0, 0)
{
    // The balancing tolerance of the dialog's check.
    const double e = 0.0001 / std::max(real_centres_, 1);
    double K = 0, D = 0;
    for (std::int32_t c = 1; c <= real_centres_; ++c)
        K += capacity[at(c)];
    for (std::int32_t j = 1; j <= real_demands_; ++j)
        D += demand[at(j)];
    capacity_ = capacity;
    demand_ = demand;
    total_ = K;
    // Capacities of 100 against demands of 130 add a dummy centre with capacity 30; the reverse
    // adds a dummy demand location of 30. total_ is 100 both times. A difference within e / 2
    // counts as balanced.
    if (D - K > e / 2) {
        balance_kind_ = 1;
        ++centres_;
        capacity_.push_back(D - K);
    } else if (K - D > e / 2) {
        balance_kind_ = 2;
        ++demands_;
        demand_.push_back(K - D);
        total_ = D;
    }
    capacity_[0] = demand_[0] = 0;
    free_ = capacity_;
    left_ = demand_;
    flow_eps_ = 1E-9 * std::max(1.0, total_);

    cost_.assign(at(centres_) * at(demands_), 0.0);
    double highest = 0;
    for (std::int32_t c = 1; c <= real_centres_; ++c)
        for (std::int32_t j = 1; j <= real_demands_; ++j) {
            const double d = lists_.distance(c, j);
            cost_[at(c - 1) * at(demands_) + at(j - 1)] = d;
            highest = std::max(highest, d);
        }
    // An unconnected pair costs more than any exchange among connected
    // pairs could save on the same amount: a cycle has at most C' + R'
    // cells.
    unconnected_ = (highest + 1) * (centres_ + demands_ + 1);
    // Negative distances can be replaced only now, as their price depends on the highest distance:
    // with a highest of 9, 2 centres and 3 demand locations it is 10 * 6 = 60. Dummy cells lie
    // outside these loops and keep their 0.
    for (std::int32_t c = 1; c <= real_centres_; ++c)
        for (std::int32_t j = 1; j <= real_demands_; ++j) {
            double& d = cost_[at(c - 1) * at(demands_) + at(j - 1)];
            if (d < 0)
                d = unconnected_;
        }
    // The threshold grows with the distances, so that rounding in large prices is not taken for a
    // gain.
    gain_eps_ = 1E-7 * (highest + 1);
    tableau_ = transport_tableau(centres_, demands_);
}

std::int64_t Hitchcock::exchange_bound() const
{
    return 50 * (static_cast<std::int64_t>(centres_) + demands_) + 1000;
}

// Gives each pair, nearest first, as much as both sides allow, which need not yet be the least
// total. The walk has no distance limit: maximum_distance only scales the progress, and pairs
// beyond it are allocated without being reported.
bool Hitchcock::start(float maximum_distance, const Progress& progress)
{
    const std::int32_t digits = catchhitch_detail::integer_digits(maximum_distance);
    std::int32_t end = maximum_distance > 0 ? single2long7(maximum_distance, digits) : 0;
    bool stopped = false;
    WalkSteps steps;
    steps.visit = [&](std::int32_t c, std::int32_t k, float d) {
        double& room = free_[at(c)];
        double& want = left_[at(k)];
        if (want > flow_eps_ && room > flow_eps_) {
            const double q = std::min(want, room);
            // One side is set to exactly 0, so each cell recorded here finishes a centre or a
            // demand location. That keeps the cells free of loops, which span insists on.
            if (want <= room) {
                room -= want;
                want = 0;
            } else {
                want -= room;
                room = 0;
            }
            addflow(tableau_, q, c, k);
        }
        if (progress && d <= maximum_distance && end > 0) {
            std::int32_t done = single2long7(d, digits);
            if (progress(std::min(done, end), end)) {
                stopped = true;
                return false;
            }
        }
        return true;
    };
    steps.passes_over = [&](std::int32_t k) { return left_[at(k)] <= flow_eps_; };
    steps.takes_part = [&](std::int32_t c) { return free_[at(c)] > flow_eps_; };
    // The dummy centre is left out, as the distance table has no entries for it; balance_leftovers
    // serves it afterwards. The copy keeps the starting capacities while visit counts free_ down.
    std::vector<double> room(free_.begin(), free_.begin() + real_centres_ + 1);
    nearest_first_walk(lists_, room, std::numeric_limits<float>::max(), steps, "Initializing catchment areas...");
    if (stopped)
        return false;
    balance_leftovers();
    span();
    return true;
}

// What the walk could not place goes to the dummy first, then to whatever
// has room, corner by corner; every amount empties a location, so the
// cells stay free of loops.
void Hitchcock::balance_leftovers()
{
    std::vector<std::int32_t> rooms, wants;
    if (balance_kind_ == 1)
        rooms.push_back(centres_);
    for (std::int32_t c = 1; c <= real_centres_; ++c)
        if (free_[at(c)] > flow_eps_)
            rooms.push_back(c);
    if (balance_kind_ == 2)
        wants.push_back(demands_);
    for (std::int32_t j = 1; j <= real_demands_; ++j)
        if (left_[at(j)] > flow_eps_)
            wants.push_back(j);
    std::size_t a = 0, b = 0;
    // Each pass finishes at least one of the two, so the loop ends. Rooms of 30 and 10 against
    // wants of 20 and 20 give cells of 20, 10 and 10.
    while (a < rooms.size() && b < wants.size()) {
        const std::int32_t c = rooms[a], j = wants[b];
        double& room = free_[at(c)];
        double& want = left_[at(j)];
        const double q = std::min(room, want);
        if (q > flow_eps_) {
            // A negative getflow marks a cell that is not in the tableau. An existing cell has its
            // flow raised instead, since a second entry for the same pair would count as a loop in
            // span.
            if (getflow(tableau_, c, j) >= 0)
                changeflow(tableau_, q, c, j);
            else
                addflow(tableau_, q, c, j);
        }
        room -= q;
        want -= q;
        if (room <= flow_eps_)
            ++a;
        if (want <= flow_eps_)
            ++b;
    }
}

// Zero-flow cells join the parts into one spanning tree, connected pairs
// first.
void Hitchcock::span()
{
    catchhitch_detail::Parts parts(centres_ + demands_);
    const transport_tableau& t = tableau_;
    // Centre i is element i - 1 and demand location j is element C' + j - 1. A cell that joins
    // nothing new would make the exchange cycles ambiguous.
    for (std::int32_t p = 1; p <= t.cells(); ++p)
        if (!parts.join(t.cell_centre[at(p)] - 1, centres_ + t.cell_demand[at(p)] - 1))
            throw RunError(err::internal_error, "the starting cells hold a loop");
    // When one amount finishes a centre and a demand location together, the tree lacks a cell, and
    // a cell of flow 0 fills the gap. Connected pairs, dummy cells included, come first so that
    // the high price enters the tree only where no other link is left.
    for (int pass = 0; pass < 2 && parts.count() > 1; ++pass)
        for (std::int32_t i = 1; i <= centres_ && parts.count() > 1; ++i)
            for (std::int32_t j = 1; j <= demands_ && parts.count() > 1; ++j)
                if ((pass == 1 || connected(i, j)) && parts.find(i - 1) != parts.find(centres_ + j - 1)) {
                    parts.join(i - 1, centres_ + j - 1);
                    addflow(tableau_, 0.0, i, j);
                }
    if (t.cells() != centres_ + demands_ - 1)
        throw RunError(err::internal_error, "the starting cells form no spanning tree");
}

// The prices follow from the basic cells alone. A spanning tree reaches each location, so an
// unknown price means the tree is broken. improve calls this after each exchange, because one
// changed cell can shift many prices.
void Hitchcock::price()
{
    prices(tableau_, [this](std::int32_t i, std::int32_t j) { return cost(i, j); });
    for (std::int32_t i = 1; i <= centres_; ++i)
        if (!price_known(tableau_.centre_dual[at(i)]))
            throw RunError(err::internal_error, "the basic cells leave centre " + std::to_string(i) + " unpriced");
    for (std::int32_t j = 1; j <= demands_; ++j)
        if (!price_known(tableau_.demand_dual[at(j)]))
            throw RunError(err::internal_error,
                           "the basic cells leave demand location " + std::to_string(j) + " unpriced");
}

// Needs the tree that start builds. Each round brings one cell in and takes one out, so the number
// of cells stays at C' + R' - 1.
bool Hitchcock::improve(const Progress& progress)
{
    transport_tableau& t = tableau_;
    if (centres_ < 1 || demands_ < 1)
        return true;
    price();
    const auto mean = [&] {
        double sum = 0;
        for (std::int32_t p = 1; p <= t.cells(); ++p)
            sum += cost(t.cell_centre[at(p)], t.cell_demand[at(p)]) * t.cell_flow[at(p)];
        return total_ > 0 ? sum / total_ : 0.0;
    };
    const double first_mean = mean();
    const std::int32_t digits = catchhitch_detail::integer_digits(first_mean);
    const std::int32_t end = first_mean > 0 ? single2long7(static_cast<float>(first_mean), digits) : 0;
    bool lowest_first = false;
    std::int32_t still = 0; // exchanges in a row that moved nothing
    for (;;) {
        // The entering cell: the greatest gain (the first of equal ones), or
        // while the exchanges stand still the first cell with a gain.
        double best = gain_eps_;
        std::int32_t i0 = 0, j0 = 0;
        for (std::int32_t i = 1; i <= centres_ && !(lowest_first && i0 > 0); ++i) {
            const double v = t.centre_dual[at(i)];
            const double* row = &cost_[at(i - 1) * at(demands_)];
            const double* u = &t.demand_dual[1];
            for (std::int32_t j = 0; j < demands_; ++j) {
                // The gain is what one unit saves when sent through this cell: a demand price of 9
                // and a centre price of 2 against a cost of 4 give 3. Basic cells have a gain of 0
                // but for rounding, which gain_eps_ holds off.
                const double g = u[j] - v - row[j];
                if (g > best) {
                    best = g;
                    i0 = i;
                    j0 = j + 1;
                    if (lowest_first)
                        break;
                }
            }
        }
        if (i0 == 0)
            return true;
        if (exchanges_ >= exchange_bound())
            raise_condition("The optimisation did not end within " + std::to_string(exchange_bound()) +
                            " exchanges; no results were written");
        const std::int32_t length = circuit(t, i0, j0);
        if (length < 4)
            throw RunError(err::internal_error,
                           "no exchange cycle for cell (" + std::to_string(i0) + ", " + std::to_string(j0) + ")");
        const auto& path = t.cycle_path;
        // The path alternates centre and demand numbers. With a length of 4, cells (path[1],
        // path[2]) and (path[3], path[4]) give flow, (path[3], path[2]) gains it, and the entering
        // cell (path[1], path[4]) closes the cycle.
        std::int32_t out_i = path[1], out_j = path[2];
        double q = getflow(t, out_i, out_j);
        // The giving cell with the least flow leaves, as a larger amount would push it below 0:
        // with flows of 8 and 5, only 5 can move.
        for (std::int32_t k = 3; k < length; k += 2) {
            const std::int32_t i = path[at(k)], j = path[at(k) + 1];
            const double f = getflow(t, i, j);
            // Ties go to the lowest cell number while lowest_first holds. Together with the first
            // improving cell as the entering one this is Bland's rule, which excludes an endless
            // round of exchanges that move nothing. With 5 demand locations, cell (2, 3) counts as
            // 13 and precedes (3, 1) with 16.
            const bool lower_number =
                lowest_first && f == q && (std::int64_t{i} * demands_ + j < std::int64_t{out_i} * demands_ + out_j);
            if (f < q || lower_number) {
                q = f;
                out_i = i;
                out_j = j;
            }
        }
        // An amount within flow_eps_ is rounding: the basic cells change places, but the other
        // flows on the cycle stay as they are.
        if (q <= flow_eps_)
            q = 0;
        delflow(t, out_i, out_j);
        addflow(t, q, i0, j0);
        if (q > 0) {
            for (std::int32_t k = 2; k <= length; k += 2)
                changeflow(t, -q, path[at(k) - 1], path[at(k)]);
            for (std::int32_t k = 2; k <= length - 2; k += 2)
                changeflow(t, q, path[at(k) + 1], path[at(k)]);
        }
        ++exchanges_;
        // An exchange that moves flow lowers the total, so earlier trees cannot return and the
        // greatest gain may be used again. More than C' + R' exchanges in a row without movement
        // switch to the lowest number.
        if (q > 0) {
            still = 0;
            lowest_first = false;
        } else if (++still > centres_ + demands_) {
            lowest_first = true;
        }
        price();
        if (progress && end > 0) {
            const std::int32_t now = single2long7(static_cast<float>(std::max(0.0, mean())), digits);
            std::int32_t done = std::clamp(end - now, 0, end);
            if (progress(done, end))
                return false;
        }
    }
}

HitchResult Hitchcock::result() const
{
    const transport_tableau& t = tableau_;
    HitchResult r;
    r.allocated.assign(at(real_centres_) + 1, 0.0);
    r.centre.assign(at(real_demands_) + 1, 0);
    r.distance.assign(at(real_demands_) + 1, 1E30);
    r.exchanges = exchanges_;
    for (std::int32_t j = 1; j <= real_demands_; ++j) {
        bool unplaced = false;
        for (std::int32_t p = t.demand_first_cell[at(j)]; p < t.demand_first_cell[at(j) + 1]; ++p) {
            const std::int32_t i = t.cell_centre[at(p)];
            const double flow = t.cell_flow[at(p)];
            // Flow from the dummy centre is demand beyond the total capacity; it counts neither as
            // allocated nor as unplaced.
            if (i > real_centres_ || flow <= flow_eps_)
                continue;
            if (!connected(i, j)) {
                r.unplaced += flow;
                unplaced = true;
                continue;
            }
            r.allocated[at(i)] += flow;
            r.total += flow * cost(i, j);
            // A demand location that gets 30 units at distance 5 and 10 at distance 3 is shown
            // with the second centre and distance 3, while the total takes in both: 180.
            if (cost(i, j) < r.distance[at(j)]) {
                r.distance[at(j)] = cost(i, j);
                r.centre[at(j)] = i;
            }
        }
        r.unplaced_locations += unplaced ? 1 : 0;
    }
    // The prices, shifted so that the lowest centre's is 0 within half a
    // unit.
    r.centre_price.assign(t.centre_dual.begin(), t.centre_dual.begin() + real_centres_ + 1);
    r.demand_price.assign(t.demand_dual.begin(), t.demand_dual.begin() + real_demands_ + 1);
    // Centre prices of 7.4, 3.6 and 3.8 give n = 7, then 4, and become 3.4, -0.4 and -0.2. The
    // demand prices lose the same n, because the gains rest on the differences between the two
    // sides.
    if (real_centres_ >= 1 && price_known(r.centre_price[1])) {
        double n = std::nearbyint(r.centre_price[1]);
        for (std::int32_t c = 2; c <= real_centres_; ++c)
            if (r.centre_price[at(c)] < n)
                n = std::nearbyint(r.centre_price[at(c)]);
        for (std::size_t c = 1; c < r.centre_price.size(); ++c)
            if (price_known(r.centre_price[c]))
                r.centre_price[c] -= n;
        for (std::size_t j = 1; j < r.demand_price.size(); ++j)
            if (price_known(r.demand_price[j]))
                r.demand_price[j] -= n;
    }
    r.centre_price[0] = r.demand_price[0] = 0;
    return r;
}

void catchhitch_effe()
{
    // The table's check stops the run with its own message.
    shell.abort_flag = 0;
    testdist();
    if (shell.abort_flag != 0)
        return;
    const std::vector<double> capacity = location_numbers(model.loc_array_c, model.run_col_count);
    const std::vector<double> demand = location_numbers(model.loc_array_a, model.run_row_count);
    guarded(
        "catchhitch_effe",
        [&] {
            const Hitchcock::Progress progress = [](std::int32_t done, std::int32_t of) {
                progress_count(done, of);
                return shell.abort_flag != 0;
            };
            HitchResult r;
            {
                // The lists must outlive run, which keeps a reference to them. They are closed
                // before the results are written, also after a stop.
                CentreLists lists(CentreLists::Cells::by_client);
                Hitchcock run(lists, capacity, demand);
                message_init("Initializing catchment areas...");
                bool finished = run.start(model.maximum_distance, progress);
                message_remove();
                if (finished) {
                    message_init("Optimizing catchment areas...");
                    finished = run.improve(progress);
                    message_remove();
                }
                lists.close();
                if (!finished)
                    return;
                r = run.result();
            }
            const std::string centres = path_expand(trim_blanks(model.target_table_path));
            const std::string clients = path_expand(trim_blanks(tables.field_source_file));
            result_fields_together({centres, clients}, [&] {
                std::vector<dbase::Value> column = location_column(r.allocated);
                add_dbf_field(centres, "Allocation Demand", 0, column, 2);
                add_dbf_label(clients, "Centre Label", 1, r.centre, centres);
                column = location_column(r.distance);
                // Clients served only by the dummy centre or over unconnected pairs carry 1E30
                // here and centre 0 in the label column.
                add_dbf_field(clients, "Distance to Centre", 2, column, 2);
                column = location_column(r.centre_price);
                add_dbf_field(centres, "Shadow Prize", 3, column, 2);
                column = location_column(r.demand_price);
                add_dbf_field(clients, "Shadow Price", 4, column, 2);
            });
            add_dbf_report(4);
            if (r.unplaced > 0)
                message_wait("The distance table links no centre with room to " + std::to_string(r.unplaced_locations) +
                                 " demand location(s): " + trim_blanks(print_form(r.unplaced)) +
                                 " units of demand are not allocated",
                             kind::at);
        },
        [] { message_remove(); });
}

namespace catchhitch_detail {
namespace {

// A negative amount has no place in a transportation problem.
std::string catchhitch_refusal()
{
    // The regular catchment areas take a capacity's absolute value; here capacities of 50 and -20
    // would be balanced as 30 although the walk could fill 50.
    const auto negative = [](const std::vector<dbase::Value>& values, std::int32_t n) {
        const std::vector<double> v = location_numbers(values, n);
        return std::any_of(v.begin(), v.end(), [](double x) { return x < 0; });
    };
    if (negative(model.loc_array_c, model.run_col_count) || negative(model.loc_array_a, model.run_row_count))
        return "A capacity or demand is negative: catchment areas with linear optimization need capacities and "
               "demands of 0 or more";
    return {};
}

// The initialiser runs when the program loads and ties the executor and its refusal test to the
// command row of this name.
const bool catchhitch_registered = [] {
    ModelCommand& row = model_command("Catchment Areas with Linear &Optimization");
    row.executor = &catchhitch_effe;
    row.refusal = &catchhitch_refusal;
    return true;
}();

} // namespace
} // namespace catchhitch_detail

} // namespace qv
