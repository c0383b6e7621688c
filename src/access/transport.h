// The transportation problem's working set: the basic cells of the current
// solution as one list sorted by demand location and centre, the
// stepping-stone cycle of an entering cell and the dual prices.
//
// Centres are numbered 1 to C', demand locations 1 to R' (a dummy, when
// there is one, is the last number). Every array is indexed from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

// A price not known yet.
inline constexpr double unknown_price = 1.0E30;
inline bool price_known(double price)
{
    return price < 1.0E29;
}

struct transport_tableau {
    // C' centres and R' demand locations; room for C' + R' basic cells.
    transport_tableau(std::int32_t centres, std::int32_t demands);

    std::int32_t centres;
    std::int32_t demands;
    // The list: positions 1 to cells(), a centre below 1 ends it.
    std::vector<double> cell_flow;
    std::vector<std::int32_t> cell_centre;
    std::vector<std::int32_t> cell_demand;
    // The cells of demand location r occupy positions demand_first_cell[r]
    // up to, not including, demand_first_cell[r + 1] (r + 1 up to R' + 1).
    std::vector<std::int32_t> demand_first_cell;
    // The cycle of the last circuit: centres at odd, demand locations at
    // even positions, from the entering centre to the entering demand
    // location.
    std::vector<std::int32_t> cycle_path;
    std::vector<double> centre_dual;
    std::vector<double> demand_dual;

    std::int32_t cells() const { return demand_first_cell[static_cast<std::size_t>(demands) + 1] - 1; }
};

// The flow of basic cell (i, j), or -1 when the cell is not basic.
double getflow(const transport_tableau& t, std::int32_t i, std::int32_t j);
// Makes (i, j) basic with `flow`; the cell must not be basic yet.
void addflow(transport_tableau& t, double flow, std::int32_t i, std::int32_t j);
// Takes (i, j) out of the basis; nothing when it is not basic.
void delflow(transport_tableau& t, std::int32_t i, std::int32_t j);
// Adds `amount` to the flow of basic cell (i, j); nothing when not basic.
void changeflow(transport_tableau& t, double amount, std::int32_t i, std::int32_t j);
// The stepping-stone cycle of the non-basic cell (i0, j0) through the basic
// cells into cycle_path; its length (even, at least 4), or 0 when the basic
// cells do not connect i0 and j0. Cells (path[k], path[k + 1]) for odd k
// lose when the entering cell gains, (path[k + 1], path[k]) for even k gain.
// A location is visited once, so a basis holding a loop of its own cannot
// make the search run in circles.
std::int32_t circuit(transport_tableau& t, std::int32_t i0, std::int32_t j0);
// The dual prices of the basis, centre 1 priced 0: on every basic cell
// demand_dual[j] - centre_dual[i] = cost(i, j). Locations that the basic
// cells do not connect to centre 1 stay at unknown_price.
void prices(transport_tableau& t, const std::function<double(std::int32_t, std::int32_t)>& cost);

} // namespace qv
