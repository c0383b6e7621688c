// Small numeric and path helpers of the accessibility executors.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The Single rounded to the nearest Long (halves to even); 0 when its
// magnitude reaches 2^31.
std::int32_t single2long_safe(float value);
// The first seven digits of `value` as a whole number, given the number of
// its integer digits: value x 10^(7 - digits), cut after the seventh digit.
// With fewer digits than the value has, the leading ones are lost; with
// more than seven, the value's leading seven are kept. Negative `digits`
// is an invalid argument (error 5).
std::int32_t single2long7(float value, std::int32_t digits);
// A number typed into a box, read by text2single ("." and "," alike); false
// for an empty box, one holding "?" anywhere, or one holding no number.
bool typed_number(const std::string& text, float& value);
// A name without a folder of its own is placed in the folder of
// `reference`; the result is a full path.
void add_path(std::string& name, const std::string& reference);

} // namespace qv
