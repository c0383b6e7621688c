// What the greedy expansion and reversed greedy reduction drivers share: the
// parameters read once, the demand scale, the report sections, the checks
// made before anything is written and the way out that always removes the
// temporary fields.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct DriverParameters {
    int type = 0;
    float reach = 0;
    std::string weight, result, start, nogo, fixed;
    std::string criterion; // trimmed
    std::string code;      // its first three characters
    float v = 0;           // the number from its fourth character on
    int tie_rule = 0;
};
// Reads the block; a reach that is not positive becomes the diameter.
DriverParameters driver_parameters();

// Refuses, before anything is written, a table that holds a field of the
// model's own or a weight without positive values; false after the report.
bool driver_table_acceptable(const DriverParameters& p);

// Without a weight field every client counts 1: a field of the model's own
// holds the ones. False when it could not be written.
bool unit_weights(DriverParameters& p);

// The records marked in `a` or in `b` (a value outside -0.00001..0.00001),
// or with `unmarked` those marked in neither; a blank name marks nothing.
std::int32_t marked_count(const std::string& a, const std::string& b, bool unmarked);

// The exponent n that brings a total demand below 10^6.5.
std::int32_t demand_scale(double total);

// A group of inner steps whose report lines go when it ends (kept under
// "/full"): model_quiet -1 inside, 0 after.
class ReportSection {
public:
    ReportSection();
    void begin();                    // a new mark at the current line
    void end();                      // removes the lines from the mark on; model_quiet 0
    void end_from(int lines_before); // removes from mark - lines_before
    int mark() const { return mark_; }

private:
    int mark_ = 0;
    bool first_ = true;
};

// Visual and stepwise run modes; the pictures of a visual run need a map
// view (a window-less replay without one ranks without them).
bool visual_mode();
bool pictures();
bool stepwise_mode();

} // namespace qv
