// The Pareto dominancy check: for each pair of chosen fields, whether the
// records holding the check value are the same set, one within the other,
// or overlapping, with the counts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct DomiField {
    std::string name;
    std::vector<std::optional<double>> values; // per record, Null as nullopt
};

// One line per pair (i, j), i before j, in the order of `fields`.
std::vector<std::string> domi_check(const std::vector<DomiField>& fields, float check_value);

// The leading number of a typed check value ("2x" is 2, letters only 0).
float domi_check_value(const std::string& text);

} // namespace qv
