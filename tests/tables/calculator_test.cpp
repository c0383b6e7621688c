// The formula language on columns held in memory (operators, precedence,
// functions, aggregates, constants, numbers, the rewriting of exponents,
// status codes and the reader's errors), and Calculate Field on a table:
// the Null rule, the report of failed records, values landing on their own
// records and a fault that writes nothing.
#include "tables/calculator.h"
#include "tables/quoradd.h"

#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "table_fixtures.h"
#include "tables/state.h"

#include <cmath>
#include <map>

namespace qv {
namespace {

using dbase::Value;
constexpr double N = -99; // no value: the record's status is not 1

// Index 0 is a filler because records count from 1. The names are in lower case, since the reader
// looks up "A" as "a". Column b lacks a value in record 2, a holds a zero in record 3, and e can
// be mistaken for an exponent.
std::map<std::string, FieldColumn> columns()
{
    return {{"a", {std::nullopt, 2.0, 6.0, 0.0}},
            {"b", {std::nullopt, 3.0, std::nullopt, 5.0}},
            {"c", {std::nullopt, 1.0, 2.0, 4.0}},
            {"e", {std::nullopt, 10.0, 20.0, 30.0}}};
}

// One run on three records. An empty message means that the formula was read and computed.
struct Evaluation {
    std::string message;
    QuorCalculator calc{3};
};

void evaluate(Evaluation& run, const std::string& formula)
{
    const auto data = columns();
    run.message = run.calc.read(
        formula,
        [&](const std::string& name) -> std::optional<FieldColumn> {
            // Returning no column is how an unknown name is reported to the reader, which then
            // builds its message from the name and the path given below.
            const auto it = data.find(name);
            return it == data.end() ? std::nullopt : std::optional<FieldColumn>(it->second);
        },
        "/data/t.dbf");
}

// Powers group from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64. A function takes just the operand next
// to it: @sum A ^ 2 is 8 ^ 2. @int rounds down, so -1.5 gives -2 and the sum is -2 - 1 + 2 = -1.
// An E directly after a number is an exponent, otherwise it is the column: 2E+3 * E+1 is 2000 * 10
// + 1 in record 1.
TEST(Formula, ValuesAndStatusesPerRecord)
{
    const double pi = 3.141592653589793;
    const struct {
        const char* formula;
        std::array<double, 3> result; // N where a status is expected
        // 1 marks a computed value. The negative codes expected here are -2 for division by zero,
        // -3 for a fractional power of a negative number, -4 for the root of a negative number and
        // -5 for the logarithm of zero.
        std::array<double, 3> status;
    } cases[] = {
        {"A - B + C", {0, 8, -1}, {1, 1, 1}},
        {"A / B * C", {2.0 / 3.0, N, 0}, {1, -2, 1}},
        {"2 ^ 3 ^ 2", {64, 64, 64}, {1, 1, 1}},
        {"@sqr A + B", {std::sqrt(2.0) + 3, std::sqrt(6.0), 5}, {1, 1, 1}},
        {"@sqr (A + B)", {std::sqrt(5.0), std::sqrt(6.0), std::sqrt(5.0)}, {1, 1, 1}},
        {"@sum A ^ 2", {64, 64, 64}, {1, 1, 1}},
        {"A / @sum A", {0.25, 0.75, 0}, {1, 1, 1}},
        {"-3 * A", {-6, -18, 0}, {1, 1, 1}},
        {"0.1", {0.100000001490116, 0.100000001490116, 0.100000001490116}, {1, 1, 1}},
        {"(-8) ^ (1/3)", {N, N, N}, {-3, -3, -3}},
        {"(-8) ^ 3", {-512, -512, -512}, {1, 1, 1}},
        {"0 ^ 0.5", {0, 0, 0}, {1, 1, 1}},
        {"#PI * 2", {2 * pi, 2 * pi, 2 * pi}, {1, 1, 1}},
        {"@Ln #e", {1, 1, 1}, {1, 1, 1}},
        {"@log A", {std::log10(2.0), std::log10(6.0), N}, {1, 1, -5}},
        {"@sqrt (A - 3)", {N, std::sqrt(3.0), N}, {-4, 1, -4}},
        {"@int -1.5 + @sgn (0 - C) + @abs -2", {-1, -1, -1}, {1, 1, 1}},
        {"@minimum A + @max A * 10 + @num C * 100", {360, 360, 360}, {1, 1, 1}},
        {"@avg E + @std C", {20 + 1.247219, 20 + 1.247219, 20 + 1.247219}, {1, 1, 1}},
        {"1.E+3", {1000, 1000, 1000}, {1, 1, 1}},
        {"2E+3 * E+1", {20001, 40001, 60001}, {1, 1, 1}},
        {"E+1", {11, 21, 31}, {1, 1, 1}},
        {"5E-2", {0.05, 0.05, 0.05}, {1, 1, 1}},
        {"((A))", {2, 6, 0}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        Evaluation run;
        evaluate(run, c.formula);
        ASSERT_EQ(run.message, "") << c.formula;
        for (std::int32_t r = 1; r <= 3; ++r) {
            const auto k = static_cast<std::size_t>(r - 1);
            EXPECT_EQ(run.calc.status(r), c.status[k]) << c.formula << " record " << r;
            // The result is compared just for computed records, so the N entries are placeholders
            // and never take part.
            if (c.status[k] == 1) {
                // The tolerance is relative for large results and absolute below 1: 0.6 at 60001,
                // but 1e-5 at 0.
                EXPECT_NEAR(run.calc.result(r), c.result[k], 1e-5 * std::max(1.0, std::abs(c.result[k])))
                    << c.formula << " record " << r;
            }
        }
    }
}

TEST(Formula, AggregatesCoverOnlyTheRecordsThatTakePart)
{
    Evaluation run;
    // Must be set before evaluate(), because read() computes the results as well as reading the
    // formula.
    run.calc.status(1) = calc_status::left_out;
    evaluate(run, "@min C + @num C");
    ASSERT_EQ(run.message, "");
    EXPECT_EQ(run.calc.result(2), 4.0);
    EXPECT_EQ(run.calc.result(1), 0.0); // a left-out record is not computed
}

TEST(Formula, ReaderErrors)
{
    // The whole text is compared, including the marker that shows where reading stopped. A minus
    // sign is accepted before a number, as in -3 * A above, but not before a column, hence the
    // error for -A. Names are reported in lower case, so Pop appears as pop.
    const struct {
        const char* formula;
        std::string message;
    } cases[] = {
        {"   ", "Error in formula:\r\n\r\nExpected a numerical expression.\r\n >HERE< .\r\n\r\n"},
        {"A +", "Error in formula:\r\n\r\nExpected a numerical expression.\r\nA + >HERE< .\r\n\r\n"},
        {"(A", "Error in formula:\r\n\r\nMissing right parenthesis.\r\n\r\n"},
        {"A) + 1", "Error in formula:\r\n\r\nUnbalanced right parenthesis.\r\nA > ) < + 1.\r\n\r\n"},
        {"A B", "Error in formula:\r\n\r\nExpected an operant (+, -, *, / or ^).\r\nA  >HERE< B.\r\n\r\n"},
        {"-A", "Error in formula:\r\n\r\nExpected an operant (+, -, *, / or ^).\r\n- >HERE< A.\r\n\r\n"},
        {"A,5", "Error in formula:\r\n\r\nPlease change your regional settings to English (United States).\r\n"
                "Expected a numerical expression.\r\n\r\nA >HERE< ,5.\r\n\r\n"},
        {"A + $", "Error in formula:\r\n\r\nExpected a numerical expression.\r\n\r\nA +  >HERE< $.\r\n\r\n"},
        {"@lg A", "Error in formula.\r\nUnknown function @lg.\r\n\r\nPlease try again."},
        {"#p", "Error in formula:\r\n\r\nUnknown constant #p.\r\n\r\n"},
        {"Pop + 1", "Error in formula:\r\n\r\nVariable pop not found in file /data/t.dbf.\r\n\r\n"},
    };
    for (const auto& c : cases) {
        Evaluation run;
        evaluate(run, c.formula);
        EXPECT_EQ(run.message, c.message) << c.formula;
    }
}

TEST(Formula, ArithmeticFaultsAreErrors)
{
    // exp(1000) in the first record exceeds the range of a double, and 0 to the power -1 divides
    // by zero. Both end the run with an exception instead of giving the record a status.
    for (const char* formula : {"@exp (E * 100)", "0 ^ (0 - 1)"}) {
        Evaluation run;
        EXPECT_THROW(evaluate(run, formula), RunError) << formula;
    }
    Evaluation deep;
    // The parentheses are also left open, but the nesting must stop the reader with an exception
    // before it can report the missing one.
    EXPECT_THROW(evaluate(deep, std::string(120, '(') + "1"), RunError);
}

// Runs the command on a real table and reads the file back, so the tests see what was stored and
// not just what was computed.
class CalculateField : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        path = workspace.file("data.dbf");
        // Record 2 of the file is deleted: the results must skip it.
        dbase::TableWriter writer(
            path, {dbase::numeric_field("A", 6, 1), dbase::numeric_field("B", 6, 1), dbase::numeric_field("C", 6, 1)});
        // The records that remain are (Null, Null, 4), (Null, 5, Null) and (3, 0, Null), which
        // pair Nulls with numbers, with a zero and with each other.
        writer.append({Value{}, Value{}, 4.0});
        writer.append({1.0, 1.0, 1.0});
        writer.append({Value{}, 5.0, Value{}});
        writer.append({3.0, 0.0, Value{}});
        writer.commit();
        std::string bytes = test::read_file(path);
        // Three fields of width 6 holding 1.0 occur together in record 2 alone. The byte before a
        // dBASE record's fields is its deletion flag, and an asterisk there marks it as deleted.
        const auto at = bytes.find("   1.0   1.0   1.0");
        ASSERT_NE(at, std::string::npos);
        bytes[at - 1] = '*';
        test::write_file(path, bytes);
        shell.target_table_path = path;
        tables.calc_target = 3;
        tables.result_field_flags[0] = -1;
        tables.result_field_names[0] = "Res";
        tables.result_field_decimals[0] = 2;
    }
    std::vector<Value> computed(const std::string& formula)
    {
        tables.option_text = formula;
        // Cleared because an earlier run that stopped would leave its flag set.
        shell.abort_flag = 0;
        quoradd_effe();
        std::vector<Value> got;
        for (const auto& row : test::table_rows(path))
            got.push_back(row.back());
        return got;
    }
    std::string path;
};

TEST_F(CalculateField, NullRuleAndStoredOrder)
{
    // One Null beside a number counts as 0, while two Nulls give Null: A + B yields Null, 0 + 5
    // and 3 + 0. A column standing alone turns its Nulls into 0.
    const struct {
        const char* formula;
        std::vector<Value> values;
    } cases[] = {
        {"A + B", {Value{}, 5.0, 3.0}},     {"A", {0.0, 0.0, 3.0}},
        {"A + A", {Value{}, Value{}, 6.0}}, {"(A + B) * C", {Value{}, Value{}, 0.0}}, // two Null loads at depth 2
        {"A * (B + C)", {0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(computed(c.formula), c.values) << c.formula;
    EXPECT_EQ(test::field_names(path).back(), "RES");
}

TEST_F(CalculateField, FailedRecordsAreReported)
{
    // Records 1 and 3 divide by an empty or zero B and become Null, while Null / 5 in record 2 is
    // 0. The deleted record is not counted in the message.
    EXPECT_EQ(computed("C / B"), (std::vector<Value>{Value{}, 0.0, Value{}}));
    const auto boxes = ui.events(UiEvent::Kind::message);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, "An empty value (Null) is saved for 2 records out of 3,\r\n"
                                  "for the following reason(s):\r\n\r\n- Division by zero (2 recs).");
}

TEST_F(CalculateField, UnselectedRecordsKeepTheirValuesOrGetNull)
{
    // Fills the result field first, so that there are values to retain in the next run.
    computed("B + 1"); // RES: 1, 6, 1
    // Drops the messages of the run above, as the checks below look at the first message in the
    // transcript.
    ui.clear_transcript();
    const HookOverride<CalcTargetSource> source(
        calc_target_source(),
        CalcTargetSource{[](std::int16_t) { return std::string("ORIGINS1.DBF"); }, [](std::int16_t) { return 'R'; },
                         [](char kind) {
                             EXPECT_EQ(kind, 'R');
                             // Just record 2 is selected. The list is shorter than the table, and
                             // record 3, which it does not cover, counts as unselected too, hence
                             // the 2 out of 3.
                             return std::vector<bool>{false, true}; // a third is not loaded
                         }});
    tables.calc_target = 1;
    tables.select_method = "RETAIN";
    EXPECT_EQ(computed("B * 10"), (std::vector<Value>{1.0, 50.0, 1.0}));
    EXPECT_EQ(ui.events(UiEvent::Kind::message).front().text,
              "Original values retained for 2 unselected records out of 3.\r\n");
    ui.clear_transcript();
    tables.select_method = "[NULL]";
    EXPECT_EQ(computed("B * 10"), (std::vector<Value>{Value{}, 50.0, Value{}}));
    EXPECT_EQ(ui.events(UiEvent::Kind::message).front().text,
              "Null values saved for 2 unselected records out of 3.\r\n");
    // Kept Nulls stay Null beside the numbers written.
    tables.select_method = "RETAIN";
    // The run before left records 1 and 3 Null, and retaining must not turn them into 0.
    EXPECT_EQ(computed("B * 100"), (std::vector<Value>{Value{}, 500.0, Value{}}));

    // Without an active origin file the command stops with its batch error.
    const HookOverride<CalcTargetSource> none(calc_target_source(), CalcTargetSource{});
    // Comparing the bytes of the file also catches changes that the field values would not show.
    const std::string before = test::read_file(path);
    tables.option_text = "B";
    quoradd_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(project.batch_error_code, 14);
    EXPECT_EQ(test::read_file(path), before);
}

TEST_F(CalculateField, AFaultOrAFormulaErrorWritesNothing)
{
    const std::string before = test::read_file(path);
    // The first formula can be read but overflows while computing, with exp(4000) in the first
    // record; the second already fails in the reader. Either way the table must keep its bytes, so
    // not even the new result field may be added.
    for (const char* formula : {"@exp (C * 1000)", "A +"}) {
        tables.option_text = formula;
        shell.abort_flag = 0;
        quoradd_effe();
        EXPECT_EQ(shell.abort_flag, -1) << formula;
        EXPECT_EQ(test::read_file(path), before) << formula;
    }
}

} // namespace
} // namespace qv
