// The field calculator's formula language: scientific notation rewritten,
// then one left-to-right operator-precedence reading in which every step
// works on whole columns, one value per record of the table. Records carry
// a status: only those with status 1 are computed, and an operation that
// fails for a record gives it a negative status instead of stopping. Field
// values come from a loader, so the language knows nothing of tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Record status (column 0 of calc_values).
namespace calc_status {
inline constexpr double takes_part = 1;
inline constexpr double left_out = 0;
inline constexpr double division_by_zero = -2;
inline constexpr double negative_power = -3;
inline constexpr double negative_root = -4;
inline constexpr double nonpositive_log = -5;
} // namespace calc_status

// A field's values for records 1 to n (element 0 unused), nullopt for Null;
// no value at all when the table has no such field.
using FieldColumn = std::vector<std::optional<double>>;
using FieldLoader = std::function<std::optional<FieldColumn>(const std::string& name)>;

// The formula with "1.E+3" and "2E+3" written as products of powers of ten.
std::string formula_rewrite(std::string formula);
// Codes of the names after "@" and "#": 0 for an unknown name.
int formula_function_code(const std::string& name);
int formula_constant_code(const std::string& name);
int formula_letter_index(char c);
bool formula_char_is_operand(char c);

class QuorCalculator {
public:
    // A table of n records, every one taking part.
    explicit QuorCalculator(std::int32_t n);

    // Record r's status (1 to n); set before reading.
    double& status(std::int32_t r) { return calc_values[0][static_cast<std::size_t>(r)]; }
    // Reads and evaluates the formula; "" when it was read, with the result
    // in column 1, else the reader's message. `table_path` names the table
    // in the message of an unknown field. Faults of the arithmetic (an
    // overflow, too many pending operators) are thrown as run-time errors.
    std::string read(const std::string& formula, const FieldLoader& load, const std::string& table_path);
    double result(std::int32_t r) const { return calc_values[1][static_cast<std::size_t>(r)]; }

    std::int32_t n;
    // Column 0 the status, 1 upwards the operand stack; rows 0 to n.
    std::vector<std::vector<double>> calc_values;
    std::vector<std::int16_t> calc_nulls; // Null values loaded per record
    std::vector<std::int32_t> calc_operators;
    std::vector<std::int32_t> calc_functions;
    std::int32_t last_operator_depth = 0;

private:
    void push_operator(char op, int function);
    void doit();
    std::vector<double>& operand(std::int32_t column);

    std::int32_t operands_ = 1;  // the next free column
    std::int32_t operators_ = 1; // the next free entry
};

} // namespace qv
