// The formula reader and the column evaluator.
#include "tables/calculator.h"

#include "platform/numberread.h"
#include "platform/run_error.h"
#include "shell/text.h"

#include <cmath>
#include <string_view>

namespace qv {

namespace calculator_detail {
namespace {

// Evaluates a formula over whole columns while reading it once from left to right. Operands go to
// numbered columns and operators to a stack; an operator of lower or equal precedence, a closing
// parenthesis or the end of the text makes read call doit, which applies the top operator in
// place. Column 0 holds the status of the records, and the result is left in column 1. Syntax
// errors come back as text, a value outside an operator's domain marks its record, and overflow
// raises an error.
constexpr std::string_view precedence_order = "(-+/*^ @";
constexpr std::string_view function_names = "   log!int!sin!cos!tan!abs!exp!sqr!sgn!ln!!min!max!sum!num!avg!std!";
constexpr std::string_view constant_names = "   pi!!e!!!";
constexpr std::size_t operator_entries = 101;
constexpr int first_aggregate = 11;

// Only the first three characters count, padded with "!" to the four of a table entry, so sqrt is
// found as sqr. The position gives the code: "log!" starts at 3, so (3 + 1) / 4 is 1, and "ln!!"
// at 39 is 10. The three leading blanks make the division come out even; 0 means unknown.
int lookup(std::string_view names, const std::string& name)
{
    std::string key = to_lower(name.substr(0, 3));
    key.resize(4, '!');
    const auto at = names.find(key);
    if (at == std::string_view::npos)
        return 0;
    return static_cast<int>(std::lround(static_cast<double>(at + 1) / 4.0));
}

// Halving the position puts neighbours on one level: ( is 0, - and + are 1, / and * are 2, ^ is 3
// and @ is 4. The 0 at the bottom of the stack ranks with (, and the loop in read stops at both.
int precedence(std::int32_t op)
{
    if (op == 0)
        return 0;
    return static_cast<int>((precedence_order.find(static_cast<char>(op)) + 1) / 2);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One occurrence after another of `mark` between two digits becomes `with`;
// the first that is not stops the rewriting.
void rewrite_exponents(std::string& f, const std::string& mark, const std::string& with)
{
    // Otherwise 3.E+5 would have no digit directly in front of the mark and would stay as it is.
    if (const auto dot = f.find("." + mark); dot != std::string::npos)
        f.erase(dot, 1);
    for (auto p = f.find(mark);
         p != std::string::npos && p >= 1 && p + 2 < f.size() && is_digit(f[p - 1]) && is_digit(f[p + 2]);
         p = f.find(mark))
        f.replace(p, 2, with);
}

// The leading number of a text of "-", digits and points: "-" reads 0,
// "1.2.3" reads 1.2; rounded to single precision.
double number_of(const std::string& text)
{
    return static_cast<float>(number_read_leading(text));
}

// Raising ends the whole calculation, whereas a status set in doit takes out a single record.
double checked(double value)
{
    if (std::isnan(value))
        raise_error(err::invalid_call, "Invalid procedure call or argument in the formula");
    if (std::isinf(value))
        raise_error(err::overflow, "Overflow in the formula");
    return value;
}

std::string with_comma_note(const std::string& formula)
{
    return formula.find(',') == std::string::npos
               ? std::string()
               : std::string("Please change your regional settings to English (United States).") + crlf;
}

} // namespace
} // namespace calculator_detail

// 1 to 26 in either case, for unaccented letters only; 0 means no letter.
int formula_letter_index(char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 1;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 1;
    return 0;
}

bool formula_char_is_operand(char c)
{
    return formula_letter_index(c) > 0 || calculator_detail::is_digit(c) || c == '_' || c == '.';
}

// 2E+3 becomes 2*10^3 and 5E-2 becomes 5/10^2, which evaluate to 2000 and 0.05 because ^ binds
// before * and /.
std::string formula_rewrite(std::string formula)
{
    calculator_detail::rewrite_exponents(formula, "E+", "*10^");
    calculator_detail::rewrite_exponents(formula, "E-", "/10^");
    return formula;
}

// The code is the case number in doit; those from 11 up work on the whole column.
int formula_function_code(const std::string& name)
{
    return calculator_detail::lookup(calculator_detail::function_names, name);
}

int formula_constant_code(const std::string& name)
{
    return calculator_detail::lookup(calculator_detail::constant_names, name);
}

// Columns have one element more than there are records, so that record r sits at index r.
QuorCalculator::QuorCalculator(std::int32_t records)
    : n(records), calc_nulls(static_cast<std::size_t>(records) + 1),
      calc_operators(calculator_detail::operator_entries), calc_functions(calculator_detail::operator_entries)
{
    // Room for the columns of a formula as deep as its operators may go, so
    // that a column made while another is in use leaves that one in place.
    calc_values.reserve(calculator_detail::operator_entries + 2);
    // Every record takes part (element 0 is none), and the result column
    // is made empty: each made once, in place.
    calc_values.emplace_back(static_cast<std::size_t>(records) + 1, calc_status::takes_part);
    if (!calc_values[0].empty())
        calc_values[0][0] = 0;
    calc_values.emplace_back(static_cast<std::size_t>(records) + 1);
}

std::vector<double>& QuorCalculator::operand(std::int32_t column)
{
    // A column first used is made then: most formulas need two or three.
    while (static_cast<std::size_t>(column) >= calc_values.size())
        calc_values.emplace_back(static_cast<std::size_t>(n) + 1);
    return calc_values[static_cast<std::size_t>(column)];
}

// Slot 0 is the bottom of the stack, which leaves slots 1 to 100 for pending operators.
void QuorCalculator::push_operator(char op, int function)
{
    if (static_cast<std::size_t>(operators_) >= calculator_detail::operator_entries)
        raise_error(err::subscript_out_of_range, "The formula holds more than 100 pending operators");
    calc_operators[static_cast<std::size_t>(operators_)] = static_cast<unsigned char>(op);
    calc_functions[static_cast<std::size_t>(operators_)] = function;
    ++operators_;
}

// Takes the top operator off the stack. A parenthesis is just dropped, and a function works within
// its operand's column. A binary operator leaves its result in the left column and frees the right
// one: with columns 1 and 2 filled, operands_ falls from 3 to 2, so the next operand reuses column
// 2.
void QuorCalculator::doit()
{
    --operators_;
    const char op = static_cast<char>(calc_operators[static_cast<std::size_t>(operators_)]);
    const int function = calc_functions[static_cast<std::size_t>(operators_)];
    if (op == '(')
        return;
    if (op != '@') {
        --operands_;
        // Below 2 the left operand would be the status column.
        if (operands_ < 2)
            raise_error(err::invalid_call, "An operator of the formula lacks an operand");
    }
    std::vector<double>& left = operand(operands_ - 1);
    const std::vector<double>* right = op == '@' ? nullptr : &operand(operands_);
    std::vector<double>& state = calc_values[0];

    double aggregate = 0;
    // An aggregate needs the whole column before the loop below overwrites it, hence a pass of its
    // own. It is accumulated in single precision, and records marked by an earlier step stay out
    // of it.
    if (op == '@' && function >= calculator_detail::first_aggregate) {
        bool first = true;
        float low = 0, high = 0, sum = 0, squares = 0;
        std::int32_t count = 0;
        for (std::int32_t r = 1; r <= n; ++r) {
            if (state[static_cast<std::size_t>(r)] != calc_status::takes_part)
                continue;
            const float x = static_cast<float>(left[static_cast<std::size_t>(r)]);
            if (first) {
                low = high = x;
                first = false;
            }
            low = std::min(low, x);
            high = std::max(high, x);
            sum += x;
            squares += x * x;
            ++count;
        }
        const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        switch (function) {
        case 11: aggregate = low; break;
        case 12: aggregate = high; break;
        case 13: aggregate = sum; break;
        case 14: aggregate = count; break;
        case 15: aggregate = mean; break;
        // The deviation of the full set, not of a sample: 1 and 3 give 10 / 2 - 2 * 2 = 1, whose
        // root is 1.
        default:
            // Rounding can leave a constant column a slightly negative
            // variance; its deviation is 0.
            aggregate = count > 0 ? static_cast<float>(std::sqrt(std::max(0.0f, squares / count - mean * mean))) : 0.0;
        }
        calculator_detail::checked(aggregate);
    }

    for (std::int32_t r = 1; r <= n; ++r) {
        const auto k = static_cast<std::size_t>(r);
        // Once marked, a record keeps its status and is left alone by later operators.
        if (state[k] != calc_status::takes_part)
            continue;
        double& x = left[k];
        const double y = right ? (*right)[k] : 0.0;
        switch (op) {
        case '^':
            // A negative base needs a whole exponent: (-2)^3 is -8, while (-8)^0.5 marks the
            // record. 0 to a negative power passes this test and raises the overflow error.
            if (x >= 0 || y == std::floor(y))
                x = calculator_detail::checked(std::pow(x, y));
            else
                state[k] = calc_status::negative_power;
            break;
        case '*': x = calculator_detail::checked(x * y); break;
        case '+': x = calculator_detail::checked(x + y); break;
        case '-': x = calculator_detail::checked(x - y); break;
        // Zero is tested first, or the infinite quotient would make checked stop the whole run
        // instead of marking one record.
        case '/':
            if (y == 0)
                state[k] = calc_status::division_by_zero;
            else
                x = calculator_detail::checked(x / y);
            break;
        default:
            switch (function) {
            case 1:
            case 10:
                if (x > 0)
                    x = function == 1 ? std::log(x) / std::log(10.0) : std::log(x);
                else
                    state[k] = calc_status::nonpositive_log;
                break;
            // Rounds down, not towards zero: -2.5 gives -3.
            case 2: x = std::floor(x); break;
            case 3: x = calculator_detail::checked(std::sin(x)); break;
            case 4: x = calculator_detail::checked(std::cos(x)); break;
            case 5: x = calculator_detail::checked(std::tan(x)); break;
            case 6: x = std::abs(x); break;
            case 7: x = calculator_detail::checked(std::exp(x)); break;
            case 8:
                if (x >= 0)
                    x = std::sqrt(x);
                else
                    state[k] = calc_status::negative_root;
                break;
            case 9: x = x > 0 ? 1 : (x < 0 ? -1 : 0); break;
            // The aggregate fills the column, so it combines with plain columns, as in x/@max(x).
            default: x = aggregate;
            }
        }
    }
}

// Alternates between an operand and an operator until the text ends; an empty return means
// success, otherwise it is the message to show.
std::string QuorCalculator::read(const std::string& text, const FieldLoader& load, const std::string& table_path)
{
    const std::string f = formula_rewrite(trim_blanks(text));
    const std::string head = std::string("Error in formula:") + crlf + crlf;
    const std::size_t end = f.size();
    std::size_t i = 0;
    auto skip_blanks = [&] {
        while (i < end && f[i] == ' ')
            ++i;
    };
    auto run = [&](std::size_t from, bool letters_only) {
        std::size_t to = from;
        while (to < end && (letters_only ? formula_letter_index(f[to]) > 0 : formula_char_is_operand(f[to])))
            ++to;
        return f.substr(from, to - from);
    };
    auto here = [&](const std::string& first_line) {
        return head + calculator_detail::with_comma_note(f) + first_line + f.substr(0, i) + " >HERE< " +
               trim_blanks(f.substr(i)) + "." + crlf + crlf;
    };
    const std::string expected = std::string("Expected a numerical expression.") + crlf + crlf;
    // Used when the text ends where an operand is due, as with an empty formula or "2+".
    auto error_a = [&] {
        return head + "Expected a numerical expression." + crlf + trim_blanks(f) + " >HERE< ." + crlf + crlf;
    };
    skip_blanks();
    for (;;) {
        // An operand, after any opening parentheses and functions.
        if (i >= end)
            return error_a();
        // Nothing is calculated yet: parentheses and functions wait on the stack for their
        // operand. @ ranks highest, so @sqr 16+9 takes the root of 16 first and gives 13, while
        // @sqr(16+9) gives 5.
        while (i < end && (f[i] == '(' || f[i] == '@')) {
            if (f[i] == '(') {
                push_operator('(', 0);
                ++i;
            } else {
                const std::string name = run(i + 1, false);
                const int code = formula_function_code(name);
                if (code == 0)
                    return std::string("Error in formula.") + crlf + "Unknown function @" + to_lower(name) + "." +
                           crlf + crlf + "Please try again.";
                push_operator('@', code);
                i += 1 + name.size();
            }
            skip_blanks();
        }
        if (i >= end)
            return error_a();
        std::vector<double>& column = operand(operands_);
        const char c = f[i];
        if (formula_letter_index(c) > 0) {
            const std::string name = to_lower(run(i, false));
            const std::optional<FieldColumn> values = load(name);
            if (!values)
                return head + "Variable " + name + " not found in file " + table_path + "." + crlf + crlf;
            for (std::int32_t r = 1; r <= n; ++r) {
                const auto k = static_cast<std::size_t>(r);
                if (status(r) != calc_status::takes_part)
                    continue;
                // A null, or a record past the loaded column, reads as 0 and raises the record's
                // null count, once for each use of a field.
                const std::optional<double>& v = k < values->size() ? (*values)[k] : std::nullopt;
                column[k] = v.value_or(0.0);
                calc_nulls[k] = static_cast<std::int16_t>(calc_nulls[k] + (v ? 0 : 1));
            }
            i += name.size();
        } else if (c == '#') {
            const std::string name = run(i + 1, true);
            const int code = formula_constant_code(name);
            if (code == 0)
                return head + "Unknown constant #" + to_lower(name) + "." + crlf + crlf;
            for (std::int32_t r = 1; r <= n; ++r)
                column[static_cast<std::size_t>(r)] =
                    status(r) == calc_status::takes_part ? (code == 1 ? 3.141592653589793 : 2.718281828459045) : 0.0;
            i += 1 + name.size();
        } else if (c == '-' || c == '.' || calculator_detail::is_digit(c)) {
            // A minus in operand position belongs to the number, so -2^2 is 4.
            std::size_t to = i + 1;
            while (to < end && (calculator_detail::is_digit(f[to]) || f[to] == '.'))
                ++to;
            const double value = calculator_detail::number_of(f.substr(i, to - i));
            for (std::int32_t r = 1; r <= n; ++r)
                column[static_cast<std::size_t>(r)] = value;
            i = to;
        } else {
            return here(expected);
        }
        ++operands_;

        // After the operand: closing parentheses, the end, or an operator.
        skip_blanks();
        // Works off everything back to the opening parenthesis, which the doit after the check
        // then drops. Reaching the bottom first means there was none.
        while (i < end && f[i] == ')') {
            while (operators_ > 1 && calc_operators[static_cast<std::size_t>(operators_ - 1)] != '(')
                doit();
            if (operators_ <= 1)
                return head + "Unbalanced right parenthesis." + crlf + f.substr(0, i) + " > ) < " +
                       trim_blanks(f.substr(i + 1)) + "." + crlf + crlf;
            doit();
            ++i;
            skip_blanks();
        }
        // All pending operators run now; a parenthesis met on the way was not closed.
        if (i >= end) {
            while (operators_ > 1) {
                if (calc_operators[static_cast<std::size_t>(operators_ - 1)] == '(')
                    return head + "Missing right parenthesis." + crlf + crlf;
                doit();
            }
            return {};
        }
        const char op = f[i];
        if (std::string_view("^*/+-").find(op) == std::string_view::npos)
            return here(f.find(',') == std::string::npos ? std::string("Expected an operant (+, -, *, / or ^).") + crlf
                                                         : expected);
        last_operator_depth = operands_;
        // Equal precedence runs first too, so chains go from left to right: 10-4-3 is 3 and 2^3^2
        // is 64. A higher one waits for its right operand: in 2+3*4 the + stays on the stack and
        // the result is 14.
        while (calculator_detail::precedence(calc_operators[static_cast<std::size_t>(operators_ - 1)]) >=
               calculator_detail::precedence(static_cast<unsigned char>(op)))
            doit();
        push_operator(op, 0);
        ++i;
        skip_blanks();
    }
}

} // namespace qv
