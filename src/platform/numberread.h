// The one rule for a number written as text, wherever it comes from: a log's
// value, a table's field, a distance table's header, a tile file, a typed box.
// No locale changes its answer. Knows nothing of the program; the shell's
// text_number and the dBASE engine read through it.
#pragma once

#include <optional>
#include <string_view>

namespace qv {

// The number that `text` is, without its leading and trailing blanks: an
// optional sign, decimal digits with one decimal mark (a point or a comma)
// and an optional exponent; none when it holds anything else ("abc", "12abc",
// ".", ".e2", "1,2.5", "1 2", "0x10", ""). "nan", "inf" and "infinity" and a
// far exponent ("4e654", an infinity) are numbers here, for the caller's
// range check.
std::optional<double> number_read(std::string_view text);

// Plain decimals of up to 15 digits and no blanks ("-12.345", "7", "0,5"),
// what a table's numbers nearly always are: `out` is what number_read gives,
// read the short way; false, with `out` untouched, for anything else.
bool number_read_plain(std::string_view text, double& out);

// The number `text` is by number_read as a Single; none for no number and
// for one no Single holds (a nan, an infinity, "1e39"): the strict readers of
// a file's numbers (a distance table header, a tile file) take only these.
std::optional<float> number_read_single(std::string_view text);

// The lenient reading of what a person types into a box that reads as it goes
// (a colour, a step of a wizard, a formula's constant): the number the text
// begins with after its blanks, an optional sign, digits and one decimal
// point, no exponent; 0 when it begins with none ("-", "abc"). "1.2.3" reads
// 1.2, "12abc" 12.
double number_read_leading(std::string_view text);

} // namespace qv
