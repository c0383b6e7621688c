/*
 * Keeps the basis of a transportation problem as parallel arrays sorted by demand location and
 * then centre, with an index of where each demand location starts. Every edit finds its cell
 * through the same lookup and must leave order, index and end mark consistent. The cycle search
 * and the dual prices treat basic cells as links between centres and demand locations and spread
 * breadth first over them. Both need the cells by centre too, and build that index anew on each
 * call, so edits never have to maintain it.
 */
#include "access/transport.h"

#include "platform/index.h"
#include "platform/run_error.h"

#include <algorithm>
#include <string>

namespace qv {

namespace transport_detail {
namespace {

// Position of cell (i, j) in the list, or of the place where it would go.
std::int32_t lookup(const transport_tableau& t, std::int32_t i, std::int32_t j)
{
    // Checked first because j and j + 1 index the start positions directly.
    if (j < 1 || j > t.demands || i < 1 || i > t.centres)
        throw RunError(err::subscript_out_of_range,
                       "cell (" + std::to_string(i) + ", " + std::to_string(j) + ") outside the tableau");
    std::int32_t p = t.demand_first_cell[at(j)];
    const std::int32_t end = t.demand_first_cell[at(j) + 1];
    // Relies on ascending centres within the demand location: among 2, 5 and 9, centre 5 gives the
    // second place and centre 6 the third, where it would be inserted.
    while (p < end && t.cell_centre[at(p)] < i)
        ++p;
    return p;
}

// The range test is essential: a lookup that ran to the end points at the next demand location's
// first cell, which may have the same centre.
bool found(const transport_tableau& t, std::int32_t p, std::int32_t i, std::int32_t j)
{
    return p < t.demand_first_cell[at(j) + 1] && t.cell_centre[at(p)] == i;
}

// The basic cells of every centre: positions col[first[i]] up to
// col[first[i + 1]] of the list, in ascending demand location.
struct Columns {
    std::vector<std::int32_t> first, position;
};

// A counting sort: count the cells per centre, turn the counts into starts, then deal out the
// positions. For two centres and cells with centres 1, 2, 1, `first` ends as 0, 0, 2, 3 and
// `position` as 1, 3, 2, so centre 1 owns entries 0 and 1.
Columns columns_of(const transport_tableau& t)
{
    Columns c;
    const std::int32_t n = t.cells();
    c.first.assign(at(t.centres) + 2, 0);
    for (std::int32_t p = 1; p <= n; ++p)
        ++c.first[at(t.cell_centre[at(p)]) + 1];
    for (std::int32_t i = 1; i <= t.centres; ++i)
        c.first[at(i) + 1] += c.first[at(i)];
    c.position.assign(at(n), 0);
    // A copy advances while filling, since `first` must keep the starts. Scanning the list in
    // order leaves each centre's cells in ascending demand location.
    std::vector<std::int32_t> next(c.first.begin(), c.first.end());
    for (std::int32_t p = 1; p <= n; ++p)
        c.position[at(next[at(t.cell_centre[at(p)])]++)] = p;
    return c;
}

} // namespace
} // namespace transport_detail

// All starts at 1 mean an empty list, as cells() is then 0. The two extra elements are for unused
// position 0 and the end mark behind a full list.
transport_tableau::transport_tableau(std::int32_t centres_, std::int32_t demands_)
    : centres(centres_), demands(demands_), cell_flow(at(centres_ + demands_) + 2, 0.0),
      cell_centre(at(centres_ + demands_) + 2, 0), cell_demand(at(centres_ + demands_) + 2, 0),
      demand_first_cell(at(demands_) + 2, 1), cycle_path(at(centres_ + demands_) + 2, 0),
      centre_dual(at(centres_) + 1, unknown_price), demand_dual(at(demands_) + 1, unknown_price)
{
}

double getflow(const transport_tableau& t, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = transport_detail::lookup(t, i, j);
    // A basic cell may carry flow 0, so only -1 tells that a cell is not basic.
    return transport_detail::found(t, p, i, j) ? t.cell_flow[at(p)] : -1.0;
}

void addflow(transport_tableau& t, double flow, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = transport_detail::lookup(t, i, j);
    if (transport_detail::found(t, p, i, j))
        throw RunError(err::internal_error,
                       "cell (" + std::to_string(i) + ", " + std::to_string(j) + ") is basic already");
    const std::int32_t end = t.cells() + 1; // the free position
    // The end mark needs a place behind the new cell. With 3 centres and 4 demand locations the
    // arrays have 9 elements: a seventh cell fits, an eighth throws. Nothing has been changed by
    // then.
    if (at(end) + 1 >= t.cell_centre.size())
        throw RunError(err::subscript_out_of_range, "more basic cells than the tableau holds");
    // Runs from the back so that each cell is copied before it is overwritten.
    for (std::int32_t q = end; q > p; --q) {
        t.cell_flow[at(q)] = t.cell_flow[at(q) - 1];
        t.cell_centre[at(q)] = t.cell_centre[at(q) - 1];
        t.cell_demand[at(q)] = t.cell_demand[at(q) - 1];
    }
    t.cell_flow[at(p)] = flow;
    t.cell_centre[at(p)] = i;
    t.cell_demand[at(p)] = j;
    t.cell_centre[at(end) + 1] = 0;
    // Only later demand locations move; the start of j stays even when the new cell becomes its
    // first. The last entry raises cells() as well.
    for (std::int32_t r = j + 1; r <= t.demands + 1; ++r)
        ++t.demand_first_cell[at(r)];
}

void delflow(transport_tableau& t, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = transport_detail::lookup(t, i, j);
    if (!transport_detail::found(t, p, i, j))
        return;
    const std::int32_t end = t.cells();
    for (std::int32_t q = p; q < end; ++q) {
        t.cell_flow[at(q)] = t.cell_flow[at(q) + 1];
        t.cell_centre[at(q)] = t.cell_centre[at(q) + 1];
        t.cell_demand[at(q)] = t.cell_demand[at(q) + 1];
    }
    // The shift leaves the old last cell behind as a duplicate; clearing it also sets the new end
    // mark.
    t.cell_flow[at(end)] = 0;
    t.cell_centre[at(end)] = 0;
    t.cell_demand[at(end)] = 0;
    for (std::int32_t r = j + 1; r <= t.demands + 1; ++r)
        --t.demand_first_cell[at(r)];
}

// A flow brought to 0 stays in the basis; taking it out is left to delflow.
void changeflow(transport_tableau& t, double amount, std::int32_t i, std::int32_t j)
{
    const std::int32_t p = transport_detail::lookup(t, i, j);
    if (transport_detail::found(t, p, i, j))
        t.cell_flow[at(p)] += amount;
}

// Searches breadth first from the centre until the demand location is reached, then follows the
// remembered steps back. For entering cell (1, 2) and basic cells (1, 1), (3, 1) and (3, 2), the
// path becomes 1, 1, 3, 2 with length 4.
std::int32_t circuit(transport_tableau& t, std::int32_t i0, std::int32_t j0)
{
    // Called only for its range check; the position is not needed.
    transport_detail::lookup(t, i0, j0);
    const transport_detail::Columns columns = transport_detail::columns_of(t);
    // A search from centre i0 over the basic cells, leaving the entering
    // cell aside; each location remembers the cell it was reached through.
    std::vector<std::int32_t> centre_from(at(t.centres) + 1, 0), demand_from(at(t.demands) + 1, 0);
    std::vector<std::int32_t> queue; // centres as +i, demand locations as -j
    queue.push_back(i0);
    // Any value but 0 marks the start as visited; the way back stops at i0 before it would read
    // this one.
    centre_from[at(i0)] = -1;
    for (std::size_t q = 0; q < queue.size() && demand_from[at(j0)] == 0; ++q) {
        if (queue[q] > 0) {
            const std::int32_t i = queue[q];
            for (std::int32_t k = columns.first[at(i)]; k < columns.first[at(i) + 1]; ++k) {
                const std::int32_t j = t.cell_demand[at(columns.position[at(k)])];
                // Skipping the entering cell itself keeps the search from returning the direct
                // link, should that cell already be in the list.
                if (demand_from[at(j)] != 0 || (i == i0 && j == j0))
                    continue;
                demand_from[at(j)] = i;
                queue.push_back(-j);
            }
        } else {
            const std::int32_t j = -queue[q];
            for (std::int32_t p = t.demand_first_cell[at(j)]; p < t.demand_first_cell[at(j) + 1]; ++p) {
                const std::int32_t i = t.cell_centre[at(p)];
                if (centre_from[at(i)] != 0)
                    continue;
                centre_from[at(i)] = j;
                queue.push_back(i);
            }
        }
    }
    // cycle_path still holds the previous cycle here, so callers must test the length first.
    if (demand_from[at(j0)] == 0)
        return 0;
    // Back from j0 to i0, then in order.
    std::vector<std::int32_t> back{j0};
    std::int32_t j = j0;
    for (;;) {
        const std::int32_t i = demand_from[at(j)];
        back.push_back(i);
        if (i == i0)
            break;
        j = centre_from[at(i)];
        back.push_back(j);
    }
    const auto length = static_cast<std::int32_t>(back.size());
    for (std::int32_t k = 1; k <= length; ++k)
        t.cycle_path[at(k)] = back[at(length - k)];
    return length;
}

void prices(transport_tableau& t, const std::function<double(std::int32_t, std::int32_t)>& cost)
{
    std::fill(t.centre_dual.begin(), t.centre_dual.end(), unknown_price);
    std::fill(t.demand_dual.begin(), t.demand_dual.end(), unknown_price);
    if (t.centres < 1)
        return;
    const transport_detail::Columns columns = transport_detail::columns_of(t);
    // Basic cells fix only differences between prices, so one has to be chosen before the others
    // follow.
    t.centre_dual[1] = 0;
    std::vector<std::int32_t> queue{1};
    // Goes by index because push_back may move the queue's storage.
    for (std::size_t q = 0; q < queue.size(); ++q) {
        if (queue[q] > 0) {
            const std::int32_t i = queue[q];
            for (std::int32_t k = columns.first[at(i)]; k < columns.first[at(i) + 1]; ++k) {
                const std::int32_t j = t.cell_demand[at(columns.position[at(k)])];
                if (price_known(t.demand_dual[at(j)]))
                    continue;
                // With cost(1, 1) = 4 and cost(2, 1) = 3, demand location 1 gets 4 + 0 = 4, and
                // centre 2 then gets 4 - 3 = 1.
                t.demand_dual[at(j)] = cost(i, j) + t.centre_dual[at(i)];
                queue.push_back(-j);
            }
        } else {
            const std::int32_t j = -queue[q];
            for (std::int32_t p = t.demand_first_cell[at(j)]; p < t.demand_first_cell[at(j) + 1]; ++p) {
                const std::int32_t i = t.cell_centre[at(p)];
                // The first price found stands, so the search ends even when the basic cells form
                // a loop.
                if (price_known(t.centre_dual[at(i)]))
                    continue;
                t.centre_dual[at(i)] = t.demand_dual[at(j)] - cost(i, j);
                queue.push_back(i);
            }
        }
    }
}

} // namespace qv
