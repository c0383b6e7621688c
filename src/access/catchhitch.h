// Catchment areas with linear optimisation: the demand of the demand
// locations allocated to centres of limited capacity at the least total
// distance, as a transportation problem solved by stepping-stone exchanges
// guided by dual prices.
//
// The problem is balanced by a dummy centre (demand above capacity) or a
// dummy demand location (capacity above demand) whose cells cost nothing.
// Pairs that the distance table does not connect (a negative distance) are
// priced so high that they carry flow only where no other allocation places
// the demand; that flow is reported as unplaced and allocated to nobody.
#pragma once

#include "access/transport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

class CentreLists;

// Per centre (1 to C) and per demand location (1 to R); element 0 unused.
struct HitchResult {
    std::vector<double> allocated;    // demand allocated to each centre
    std::vector<std::int32_t> centre; // nearest centre sending a demand location flow, 0 = none
    std::vector<double> distance;     // distance to it, 1.0E30 = none
    std::vector<double> centre_price; // normalised dual prices
    std::vector<double> demand_price;
    double total = 0;    // allocated demand times distance
    double unplaced = 0; // demand the table's links cannot place
    std::int32_t unplaced_locations = 0;
    std::int32_t exchanges = 0;
};

// One run: the problem balanced, its costs held whole.
class Hitchcock {
public:
    // `capacity` (1 to C) and `demand` (1 to R), neither negative; the
    // distances from the centres' lists.
    Hitchcock(CentreLists& lists, const std::vector<double>& capacity, const std::vector<double>& demand);

    // Asked at the progress steps with (done, of); true stops the run.
    using Progress = std::function<bool(std::int32_t, std::int32_t)>;

    // The start: nearest pairs first, the rest balanced against the dummy,
    // then zero-flow cells joining the parts into one spanning tree of
    // C' + R' - 1 cells. False when stopped.
    bool start(float maximum_distance, const Progress& progress = {});
    // The exchanges until no entering cell shortens the total. A run of
    // exchanges of amount 0 turns to the lowest-numbered improving cell
    // until one moves flow, so the exchanges cannot cycle; past a bound
    // the run fails. False when stopped.
    bool improve(const Progress& progress = {});
    HitchResult result() const;

    std::int32_t balance_kind() const { return balance_kind_; } // 0, 1 dummy centre, 2 dummy demand
    std::int32_t centres() const { return centres_; }           // C'
    std::int32_t demands() const { return demands_; }           // R'
    std::int32_t exchanges() const { return exchanges_; }
    std::int64_t exchange_bound() const;
    // The cost of cell (i, j) in the problem solved: 0 for a dummy cell,
    // the distance, or the price of an unconnected pair.
    double cost(std::int32_t i, std::int32_t j) const
    {
        return cost_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(demands_) +
                     static_cast<std::size_t>(j - 1)];
    }
    bool connected(std::int32_t i, std::int32_t j) const { return cost(i, j) < unconnected_; }
    transport_tableau& tableau() { return tableau_; }
    const transport_tableau& tableau() const { return tableau_; }

private:
    void balance_leftovers();
    void span();
    void price();

    std::int32_t real_centres_, real_demands_;
    std::int32_t centres_, demands_;
    std::int32_t balance_kind_ = 0;
    std::vector<double> capacity_, demand_; // 1 to C', 1 to R'
    std::vector<double> free_, left_;       // what the start has not placed
    std::vector<double> cost_;              // C' x R', centre by centre
    double unconnected_ = 0;
    double total_ = 0;    // T, the amount allocated
    double flow_eps_ = 0; // flows below this count as 0
    double gain_eps_ = 0; // gains up to this count as none
    CentreLists& lists_;
    transport_tableau tableau_;
    std::int32_t exchanges_ = 0;
};

void catchhitch_effe();

} // namespace qv
