#include "access/transport.h"

#include "platform/run_error.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {

std::size_t transport_at(std::int32_t k)
{
    return static_cast<std::size_t>(k);
}

// Position of cell (i, j) in the list, or of the place where it would go.
std::int32_t lookup(const transport_tableau& t, std::int32_t i, std::int32_t j)
{
    if (j < 1 || j > t.demands || i < 1 || i > t.centres)
        throw RunError(err::subscript_out_of_range,
                       "cell (" + std::to_string(i) + ", " + std::to_string(j) + ") outside the tableau");
    std::int32_t p = t.demand_first_cell[transport_at(j)];
    const std::int32_t end = t.demand_first_cell[transport_at(j) + 1];
    while (p < end && t.cell_centre[transport_at(p)] < i)
        ++p;
    return p;
}

bool found(const transport_tableau& t, std::int32_t p, std::int32_t i, std::int32_t j)
{
    return p < t.demand_first_cell[transport_at(j) + 1] && t.cell_centre[transport_at(p)] == i;
}

// The basic cells of every centre: positions col[first[i]] up to
// col[first[i + 1]] of the list, in ascending demand location.
struct Columns {
    std::vector<std::int32_t> first, position;
};

Columns columns_of(const transport_tableau& t)
{
    Columns c;
    const std::int32_t n = t.cells();
    c.first.assign(transport_at(t.centres) + 2, 0);
    for (std::int32_t p = 1; p <= n; ++p)
        ++c.first[transport_at(t.cell_centre[transport_at(p)]) + 1];
    for (std::int32_t i = 1; i <= t.centres; ++i)
        c.first[transport_at(i) + 1] += c.first[transport_at(i)];
    c.position.assign(transport_at(n), 0);
    std::vector<std::int32_t> next(c.first.begin(), c.first.end());
    for (std::int32_t p = 1; p <= n; ++p)
        c.position[transport_at(next[transport_at(t.cell_centre[transport_at(p)])]++)] = p;
    return c;
}

} // namespace

transport_tableau::transport_tableau(std::int32_t centres_, std::int32_t demands_)
    : centres(centres_), demands(demands_), cell_flow(transport_at(centres_ + demands_) + 2, 0.0),
      cell_centre(transport_at(centres_ + demands_) + 2, 0), cell_demand(transport_at(centres_ + demands_) + 2, 0),
      demand_first_cell(transport_at(demands_) + 2, 1), cycle_path(transport_at(centres_ + demands_) + 2, 0),
      centre_dual(transport_at(centres_) + 1, unknown_price), demand_dual(transport_at(demands_) + 1, unknown_price)
{
}

double getflow(const transport_tableau& t, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = lookup(t, i, j);
    return found(t, p, i, j) ? t.cell_flow[transport_at(p)] : -1.0;
}

void addflow(transport_tableau& t, double flow, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = lookup(t, i, j);
    if (found(t, p, i, j))
        throw RunError(err::internal_error,
                       "cell (" + std::to_string(i) + ", " + std::to_string(j) + ") is basic already");
    const std::int32_t end = t.cells() + 1; // the free position
    if (transport_at(end) + 1 >= t.cell_centre.size())
        throw RunError(err::subscript_out_of_range, "more basic cells than the tableau holds");
    for (std::int32_t q = end; q > p; --q) {
        t.cell_flow[transport_at(q)] = t.cell_flow[transport_at(q) - 1];
        t.cell_centre[transport_at(q)] = t.cell_centre[transport_at(q) - 1];
        t.cell_demand[transport_at(q)] = t.cell_demand[transport_at(q) - 1];
    }
    t.cell_flow[transport_at(p)] = flow;
    t.cell_centre[transport_at(p)] = i;
    t.cell_demand[transport_at(p)] = j;
    t.cell_centre[transport_at(end) + 1] = 0;
    for (std::int32_t r = j + 1; r <= t.demands + 1; ++r)
        ++t.demand_first_cell[transport_at(r)];
}

void delflow(transport_tableau& t, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = lookup(t, i, j);
    if (!found(t, p, i, j))
        return;
    const std::int32_t end = t.cells();
    for (std::int32_t q = p; q < end; ++q) {
        t.cell_flow[transport_at(q)] = t.cell_flow[transport_at(q) + 1];
        t.cell_centre[transport_at(q)] = t.cell_centre[transport_at(q) + 1];
        t.cell_demand[transport_at(q)] = t.cell_demand[transport_at(q) + 1];
    }
    t.cell_flow[transport_at(end)] = 0;
    t.cell_centre[transport_at(end)] = 0;
    t.cell_demand[transport_at(end)] = 0;
    for (std::int32_t r = j + 1; r <= t.demands + 1; ++r)
        --t.demand_first_cell[transport_at(r)];
}

void changeflow(transport_tableau& t, double amount, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = lookup(t, i, j);
    if (found(t, p, i, j))
        t.cell_flow[transport_at(p)] += amount;
}

std::int32_t circuit(transport_tableau& t, std::int32_t i0, std::int32_t j0)
{
    lookup(t, i0, j0);
    const Columns columns = columns_of(t);
    // A search from centre i0 over the basic cells, leaving the entering
    // cell aside; each location remembers the cell it was reached through.
    std::vector<std::int32_t> centre_from(transport_at(t.centres) + 1, 0), demand_from(transport_at(t.demands) + 1, 0);
    std::vector<std::int32_t> queue; // centres as +i, demand locations as -j
    queue.push_back(i0);
    centre_from[transport_at(i0)] = -1;
    for (std::size_t q = 0; q < queue.size() && demand_from[transport_at(j0)] == 0; ++q) {
        if (queue[q] > 0) {
            const std::int32_t i = queue[q];
            for (std::int32_t k = columns.first[transport_at(i)]; k < columns.first[transport_at(i) + 1]; ++k) {
                const std::int32_t j = t.cell_demand[transport_at(columns.position[transport_at(k)])];
                if (demand_from[transport_at(j)] != 0 || (i == i0 && j == j0))
                    continue;
                demand_from[transport_at(j)] = i;
                queue.push_back(-j);
            }
        } else {
            const std::int32_t j = -queue[q];
            for (std::int32_t p = t.demand_first_cell[transport_at(j)]; p < t.demand_first_cell[transport_at(j) + 1]; ++p) {
                const std::int32_t i = t.cell_centre[transport_at(p)];
                if (centre_from[transport_at(i)] != 0)
                    continue;
                centre_from[transport_at(i)] = j;
                queue.push_back(i);
            }
        }
    }
    if (demand_from[transport_at(j0)] == 0)
        return 0;
    // Back from j0 to i0, then in order.
    std::vector<std::int32_t> back{j0};
    std::int32_t j = j0;
    for (;;) {
        const std::int32_t i = demand_from[transport_at(j)];
        back.push_back(i);
        if (i == i0)
            break;
        j = centre_from[transport_at(i)];
        back.push_back(j);
    }
    const auto length = static_cast<std::int32_t>(back.size());
    for (std::int32_t k = 1; k <= length; ++k)
        t.cycle_path[transport_at(k)] = back[transport_at(length - k)];
    return length;
}

void prices(transport_tableau& t, const std::function<double(std::int32_t, std::int32_t)>& cost)
{
    std::fill(t.centre_dual.begin(), t.centre_dual.end(), unknown_price);
    std::fill(t.demand_dual.begin(), t.demand_dual.end(), unknown_price);
    if (t.centres < 1)
        return;
    const Columns columns = columns_of(t);
    t.centre_dual[1] = 0;
    std::vector<std::int32_t> queue{1};
    for (std::size_t q = 0; q < queue.size(); ++q) {
        if (queue[q] > 0) {
            const std::int32_t i = queue[q];
            for (std::int32_t k = columns.first[transport_at(i)]; k < columns.first[transport_at(i) + 1]; ++k) {
                const std::int32_t j = t.cell_demand[transport_at(columns.position[transport_at(k)])];
                if (price_known(t.demand_dual[transport_at(j)]))
                    continue;
                t.demand_dual[transport_at(j)] = cost(i, j) + t.centre_dual[transport_at(i)];
                queue.push_back(-j);
            }
        } else {
            const std::int32_t j = -queue[q];
            for (std::int32_t p = t.demand_first_cell[transport_at(j)]; p < t.demand_first_cell[transport_at(j) + 1]; ++p) {
                const std::int32_t i = t.cell_centre[transport_at(p)];
                if (price_known(t.centre_dual[transport_at(i)]))
                    continue;
                t.centre_dual[transport_at(i)] = t.demand_dual[transport_at(j)] - cost(i, j);
                queue.push_back(i);
            }
        }
    }
}

} // namespace qv
