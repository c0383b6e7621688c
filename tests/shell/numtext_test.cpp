// Number and text forms: typed and logged numbers read alike on any machine,
// written numbers keep their exact forms.
#include "shell/numtext.h"

#include "platform/dbase.h"
#include "platform/numberread.h"
#include "platform/run_error.h"
#include "shell/state.h"
#include "shell/typednumber.h"
#include "support/test_env.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

class NumText : public test::ProgramTest {};

TEST_F(NumText, CleanTidiesTypedNumbers)
{
    const std::string tiny_form = "."; // 4.94E-323 at seven decimals shows no digit
    const std::string huge_form = "179" + std::string(305, '0') + ".";
    const struct {
        const char* in;
        std::string out;
    } cases[] = {
        {" 1 234,5 ", "1234,5"},     {"1.5.3", "1.5"},   {"1e5e3", "1e5"},     {"2E3.5", "2E3"},
        {"1,000.5", "1,000"},        {"", ""},           {"1E400", huge_form}, {"1E-400", tiny_form},
        {"-1E400", "-" + huge_form}, {"12\tx", "12\tx"},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(numtext_clean(text), c.out) << "input '" << c.in << "'";
        EXPECT_EQ(text, c.out) << "the caller's text is cleaned too";
    }
}

// A number written as text has one reading wherever it is read: a log's
// value, a table's field, a typed box. On random texts of the characters a
// number is made of the readers give one answer, and the cases that once
// parted them are pinned.
TEST_F(NumText, EveryReaderOfANumberGivesOneAnswer)
{
    const struct {
        const char* text;
        std::optional<double> number;
    } pinned[] = {
        {".", std::nullopt},     {",", std::nullopt},     {".e2", std::nullopt},
        {"", std::nullopt},      {"0x10", std::nullopt},  {"1 2", std::nullopt},
        {"1,2.5", std::nullopt}, {"12abc", std::nullopt}, {"+", std::nullopt},
        {"1e", std::nullopt},    {" .5 ", 0.5},           {"5.", 5.0},
        {"-2,5", -2.5},          {"1e2", 100.0},          {"+7", 7.0},
    };
    for (const auto& c : pinned) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(text_number(c.text), c.number);
        double d = 0;
        EXPECT_EQ(dbase::number_from_text(c.text, d), c.number.has_value());
        if (c.number) {
            EXPECT_EQ(d, *c.number);
        }
        EXPECT_EQ(text_is_numeric(c.text), c.number.has_value());
    }
    // A far exponent is an infinity for the callers' range checks, in each.
    double far = 0;
    ASSERT_TRUE(dbase::number_from_text("4e654", far));
    EXPECT_EQ(text_number("4e654"), far);
    EXPECT_TRUE(std::isinf(far));

    // A typed or logged Single once read an exponent beyond a Double's on
    // its own, whatever the digits before it stood for.
    const std::string many_digits = "1" + std::string(400, '0');
    const struct {
        std::string text;
        float single;
    } typed[] = {
        {"0e999", 0.0f},
        {"-0.0E400", -0.0f},
        {many_digits + "e-400", 1.0f},
        {many_digits + "e-399", 10.0f},
        {"0," + std::string(400, '0') + "25e402", 25.0f},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.text.substr(0, 12));
        ASSERT_TRUE(text_number(c.text));
        EXPECT_EQ(static_cast<float>(*text_number(c.text)), c.single);
        EXPECT_EQ(text2single(std::string_view(c.text)), c.single);
        EXPECT_EQ(std::signbit(text2single(std::string_view(c.text))), std::signbit(c.single));
    }
    EXPECT_TRUE(ui.events(UiEvent::Kind::beep).empty()) << "a number in range reads without a beep";

    std::mt19937 random(103);
    const std::string alphabet = "0123456789.,eE+- x\t";
    std::string text;
    for (int n = 0; n < 2000000; ++n) {
        text.assign(random() % 9, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        const std::optional<double> logged = text_number(text);
        double field = 0;
        const bool read = dbase::number_from_text(text, field);
        ASSERT_EQ(read, logged.has_value()) << "'" << text << "'";
        if (read && !std::isnan(field)) {
            ASSERT_EQ(field, *logged) << "'" << text << "'";
        }
        ASSERT_EQ(text_is_numeric(text), logged.has_value()) << "'" << text << "'";
        // Every text the one rule reads as a Single, a typed box or a log's
        // value reads alike, on a machine of either separator.
        if (logged && std::isfinite(*logged) && std::fabs(*logged) <= FLT_MAX) {
            shell.decimal_separator = n % 2 ? ',' : '.';
            const float single = text2single(std::string_view(text));
            ASSERT_EQ(single, static_cast<float>(*logged)) << "'" << text << "'";
            ASSERT_EQ(std::signbit(single), std::signbit(*logged)) << "'" << text << "'";
        }
    }
}

TEST_F(NumText, ReadsPointAndCommaAlikeWhateverTheSeparator)
{
    const struct {
        const char* in;
        float out;
    } cases[] = {
        {"1.5", 1.5f}, {"1,5", 1.5f}, {".", 0.0f},   {"", 0.0f},      {"12abc", 12.0f}, {"-.5", -0.5f},
        {"abc", 0.0f}, {"1.5abc", 0}, {"2E3", 2000}, {"1 000", 1000}, {"-3", -3},       {"1E-400", 0},
    };
    for (char separator : {'.', ','}) {
        shell.decimal_separator = separator;
        for (const auto& c : cases)
            EXPECT_EQ(text2single(std::string_view(c.in)), c.out) << "'" << c.in << "' with separator " << separator;
    }
}

TEST_F(NumText, OutOfRangeReadsClampAndBeep)
{
    EXPECT_EQ(text2single(std::string_view("1E39")), 3.402823E+38f);
    EXPECT_EQ(text2single(std::string_view("-1E39")), -3.402823E+38f);
    EXPECT_EQ(text2single(std::string_view("1.5E39")), 3.402823E+38f);
    EXPECT_EQ(ui.events(UiEvent::Kind::beep).size(), 3u);
}

// No one hears a beep in a replay: what the window reads as 0 or as the
// largest Single with a beep is refused there, naming where it came from;
// the numbers the program writes read as they do at the window.
TEST_F(NumText, AnUnattendedRunRefusesWhatTheWindowReadsWithABeep)
{
    static std::vector<std::string> refused_at_key;
    const HookOverride<NumberRefused> hook(
        number_refused_hook, [](const std::string& key, const std::string& value, const std::string& why) {
            refused_at_key.push_back(key + " " + value + ": " + why);
        });
    for (const int mode : {io::batch_windowless, io::batch_menu}) {
        SCOPED_TRACE(mode);
        shell.io_mode = static_cast<std::int16_t>(mode);
        for (const char* good : {"1.5", "1,5", " .5", "-.5", "1.234568E+07", "3.402823E+38", "", "  "})
            EXPECT_NO_THROW(text2single(std::string_view(good))) << good;
        EXPECT_EQ(text2single(std::string_view(" .5")), 0.5f);
        for (const char* bad : {"abc", ".", "12abc", "1 5", "0x10", "nan", "+inf", "1e39", "-1E39"}) {
            SCOPED_TRACE(bad);
            {
                const NumberSource source("Field SIZE of record 3 in SITES.DBF");
                try {
                    text2single(std::string_view(bad));
                    ADD_FAILURE() << "read as a number";
                } catch (const RunError& e) {
                    EXPECT_EQ(e.number(), err::conversion);
                    EXPECT_EQ(e.description().rfind(
                                  "Field SIZE of record 3 in SITES.DBF holds \"" + std::string(bad) + "\": ", 0),
                              0u)
                        << e.description();
                }
            }
            // A log value is refused at its key, through the batch runner.
            refused_at_key.clear();
            shell.number_source = "# CAPACITY:";
            shell.number_source_key = true;
            EXPECT_EQ(text2single(std::string_view(bad)), 0.0f);
            ASSERT_EQ(refused_at_key.size(), 1u);
            EXPECT_EQ(refused_at_key[0].rfind("# CAPACITY: " + std::string(bad) + ": ", 0), 0u) << refused_at_key[0];
            shell.number_source.clear();
            shell.number_source_key = false;
        }
    }
    EXPECT_TRUE(ui.events(UiEvent::Kind::beep).empty());
    // At the window the same texts read as they always did.
    shell.io_mode = io::interactive;
    EXPECT_EQ(text2single(std::string_view("12abc")), 12.0f);
    EXPECT_EQ(text2single(std::string_view("abc")), 0.0f);
    EXPECT_EQ(text2single(std::string_view("1e39")), 3.402823E+38f);
    EXPECT_EQ(ui.events(UiEvent::Kind::beep).size(), 1u);
}

TEST_F(NumText, Single2textWritesWithoutExponentOrTrailingZeros)
{
    const struct {
        float in;
        const char* dot;
        const char* comma;
    } cases[] = {
        {1.5f, "1.5", "1,5"},
        {2.0f, "2", "2"},
        {100.0f, "100", "100"},
        {1E+10f, "10000000000", "10000000000"},
        {0.00002f, ".00002", ",00002"},
        {1.234E-07f, ".0000001", ",0000001"},
        {-2.25f, "-2.25", "-2,25"},
        {0.5f, "0.5", "0,5"},
        {1234567.0f, "1234567", "1234567"},
        {123456789.0f, "123456792", "123456792"},
        {0.0f, "0", "0"},
        {FLT_MAX, "3.402823E+38", "3,402823E+38"},
    };
    for (const auto& c : cases) {
        shell.decimal_separator = '.';
        EXPECT_EQ(single2text(c.in), c.dot);
        shell.decimal_separator = ',';
        EXPECT_EQ(single2text(c.in), c.comma);
    }
}

// One value shows one number: a Single as the seven digits a table writes
// it with; a bound, more only where seven would read back as another
// Single; and the number it stands for is the one those digits say.
TEST_F(NumText, AShownSingleIsTheNumberTheTableHolds)
{
    const struct {
        float value;
        const char* shown;
        const char* bound;
        double held;
    } cases[] = {
        {2450321000.0f, "2.450321E+09", "2.450321E+09", 2450321000.0}, // the float is 2450320896
        {0.1f, "0.1", "0.1", 0.1},
        {25.0f, "25", "25", 25.0},
        {-1.5f, "-1.5", "-1.5", -1.5},
        {123456789.0f, "1.234568E+08", "1.2345679E+08", 123456790.0}, // 1.234568E+08 reads 123456800
        {16777217.0f, "1.677722E+07", "16777216", 16777216.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown_text(c.value), c.shown) << c.value;
        EXPECT_EQ(bound_text(c.value), c.bound) << c.value;
        EXPECT_EQ(held_value(c.value), c.held) << c.value;
        EXPECT_EQ(text2single(bound_text(c.value)), c.value) << "a bound reads back as the same Single";
    }
    // The sum of held values is the sum of the table's numbers.
    double sum = 0;
    for (const char* text : {"2.450321E+09", "1.234567E+09", "9.876543E+08"})
        sum += held_value(text2single(text));
    EXPECT_EQ(shown_text(sum), "4672542300");
}

// Plain decimals up to 15 digits are read the short way: the same double as
// the general reader (from_chars) gives, bit for bit, with either mark and
// sign, and the texts just past the short way's reach still read.
TEST_F(NumText, PlainDecimalsReadAsTheGeneralReaderDoes)
{
    std::mt19937_64 random(2026);
    const auto general = [](std::string text) {
        if (const auto comma = text.find(','); comma != std::string::npos)
            text[comma] = '.';
        const bool negative = !text.empty() && text[0] == '-';
        const std::size_t from = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        double value = 0;
        std::from_chars(text.data() + from, text.data() + text.size(), value);
        return negative ? -value : value;
    };
    const auto same = [&](const std::string& text) {
        const std::optional<double> read = number_read(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(general(text))) << text;
    };
    for (const char* text : {"0", "-0", "+7", "0,5", "-12.345", "999999999999999", "0.000000000000001",
                             "9999999999999999", "1.0000000000000001", "123456789.1234567", "7.", "5e3"})
        same(text);
    for (int n = 0; n < 200000; ++n) {
        const int digits = 1 + static_cast<int>(random() % 16);
        std::string text = random() % 2 ? "-" : "";
        const int point = static_cast<int>(random() % static_cast<std::uint64_t>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                text += random() % 2 ? '.' : ',';
            text += static_cast<char>('0' + random() % 10);
        }
        same(text);
    }
}

// The number a Single stands for is bound_text's digits read back, for
// every Single: its sign and its smallest and largest too.
TEST_F(NumText, AHeldValueIsTheBoundTextReadBack)
{
    shell.decimal_separator = '.';
    std::mt19937 random(2026);
    const auto expect_read_back = [](float value) {
        const std::optional<double> read = number_read(bound_text(value));
        ASSERT_TRUE(read.has_value()) << value;
        EXPECT_EQ(held_value(value), *read) << bound_text(value);
    };
    for (const float value : {0.0f, -0.0f, 1.401298e-45f, -1.401298e-45f, 1.1754944e-38f, 3.4028235e38f, -3.4028235e38f,
                              0.01f, 16777217.0f})
        expect_read_back(value);
    for (int n = 0; n < 200000; ++n) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            expect_read_back(value);
        expect_read_back(static_cast<float>(n) / 100.0f);
    }
    // Whole numbers either side of the seven digits shown without a point.
    for (float value = 9'990'000.0f; value <= 10'010'000.0f; ++value) {
        expect_read_back(value);
        expect_read_back(-value);
    }
}

TEST_F(NumText, PrintFormHasTheSignBlankAndNoLeadingZero)
{
    shell.decimal_separator = ',';
    EXPECT_EQ(print_form(0.5f), " .5");
    EXPECT_EQ(print_form(-0.5f), "-.5");
    EXPECT_EQ(print_form(12.0f), " 12");
    EXPECT_EQ(print_form(-3.5f), "-3.5");
    EXPECT_EQ(print_form(1.0f / 3.0f), " .3333333");
    EXPECT_EQ(print_form(12345678.0f), " 1.234568E+07");
    EXPECT_EQ(print_form(0.00001f), " 1E-05");
    EXPECT_EQ(print_form(0.0f), " 0");
    EXPECT_EQ(number_text(53), " 53");
    EXPECT_EQ(number_text(-7), "-7");
    EXPECT_EQ(number_text(0), " 0");
}

TEST_F(NumText, Significant2textRightAlignsInItsField)
{
    const struct {
        std::int32_t whole;
        float real;
        std::int32_t width;
        const char* out;
        std::int32_t width_after;
    } cases[] = {
        {1234, 0, 9, "     1234", 9},
        {1234567890, 0, 9, "#########", 9},
        {-42, 0, 6, "   -42", 6},
        {0, 3.5f, -10, "      3.50", 10},
        {3, 3.0f, -10, "         3", 10},
        {0, 0.25f, -10, "     0.250", 10},
        {0, -0.5f, -10, "     -0.50", 10},
        {0, 123456.75f, -12, "   123456.75", 12},
        {0, 12345678.0f, -9, "12345680.", 9},
        {0, 12345678.0f, -8, "12345680", 8},
        {0, 12345678.0f, -7, "#######", 7},
    };
    for (const auto& c : cases) {
        std::int32_t width = c.width;
        EXPECT_EQ(significant2text(c.whole, c.real, width), c.out) << c.whole << " / " << c.real << " in " << c.width;
        EXPECT_EQ(width, c.width_after);
    }
}

TEST_F(NumText, Caption2commandGivesThePlainCommandText)
{
    std::string caption = "Display &Outlines && Locations";
    EXPECT_EQ(caption2command(caption), "display outlines and locations");
    EXPECT_EQ(caption, "Display &Outlines and Locations") << "the caller's && pairs are replaced";
    EXPECT_EQ(caption2command(std::string_view("Display &Outlines && Locations Subset")),
              "display outlines and locations");
    EXPECT_EQ(caption2command(std::string_view("&Open Project")), "open project");
    EXPECT_EQ(caption2command(std::string_view("Run Log in &Batchmode")), "run log in batchmode");
    EXPECT_EQ(caption2command(std::string_view("Some subset")), "some subset") << "the suffix is case-sensitive";
    EXPECT_EQ(caption2command(std::string(300, 'A')).size(), current_command_width);
    EXPECT_EQ(long_max(-3, 2), 2);
}

TEST_F(NumText, FormatPatternShowsDigitsAsThePatternSays)
{
    EXPECT_EQ(format_pattern(3.5, "00.0000000", '.'), "03.5000000");
    EXPECT_EQ(format_pattern(0.00002, "#######.#####", '.'), ".00002");
    EXPECT_EQ(format_pattern(7.4, "##.0", '.'), "7.4");
    EXPECT_EQ(format_pattern(1234.5, "0.##", ','), "1234,5");
    EXPECT_EQ(format_pattern(5, "#.##", '.'), "5.");
    EXPECT_EQ(format_pattern(2.675, "0.00", '.'), "2.68");
    EXPECT_EQ(format_pattern(-0.001, "0.00", '.'), "0.00");
    EXPECT_EQ(format_pattern(9.999, "0.00", '.'), "10.00");
}

// A pattern read once writes what format_pattern writes, byte for byte, for
// the values whose rounding is decided by the 15 digits format_pattern
// rounds from (0.285 is 0.28499999999999998 in binary and shows as 0.29),
// for ties, carries, signs, extremes, and a sweep of Singles of every size.
TEST_F(NumText, NumberPatternWritesWhatFormatPatternWrites)
{
    const char* patterns[] = {"#########0.##",    "#######.#######", "0.00", "00.0000000", "#.##", "###", "0", "#.",
                              "0.###############"};
    std::vector<double> values = {0,     -0.0,   0.285, -0.285,  2.675,    0.125,  0.005,    0.0049999,
                                  9.999, 0.5,    1.5,   2.5,     1e-30,    -1e-30, 1e13,     123456789012.5,
                                  1e15,  1e20,   -7.4,  0.00002, 5e-8,     4.5e-8, HUGE_VAL, -HUGE_VAL,
                                  NAN,   1e-320, 0.015, 1.005,   1234.565, 0.45,   99.995,   1e-7};
    std::mt19937_64 random(144);
    for (int k = 0; k < 50000; ++k) {
        const int exponent = static_cast<int>(random() % 40) - 20;
        const double mantissa = std::uniform_real_distribution<double>(1, 10)(random);
        values.push_back(static_cast<float>((k % 3 == 0 ? -1 : 1) * mantissa * std::pow(10.0, exponent)));
    }
    // Halves of a last decimal, as near as Singles and Doubles come.
    for (int units = 1; units < 3000; ++units) {
        for (const double scale : {100.0, 1e7}) {
            const double half = (units + 0.5) / scale;
            values.push_back(half);
            values.push_back(static_cast<float>(half));
            values.push_back(std::nextafter(half, 0.0));
            values.push_back(std::nextafter(half, 1.0));
        }
    }
    for (const char* pattern : patterns) {
        for (const char separator : {'.', ','}) {
            const NumberPattern written(pattern, separator);
            for (const double v : values) {
                const std::string expected = format_pattern(v, pattern, separator);
                char out[400];
                const std::size_t n = written.write(v, out, sizeof out);
                ASSERT_EQ(std::string(out, std::min(n, sizeof out)), expected)
                    << "value " << std::hexfloat << v << " pattern " << pattern;
            }
        }
    }
    // A text longer than the room is measured, not written.
    char room[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(NumberPattern("0.00", '.').write(12.5, room, 4), 5u);
    EXPECT_EQ(std::string(room, 4), "xxxx");
    EXPECT_EQ(NumberPattern("0.00", '.').write(2.5, room, 4), 4u);
    EXPECT_EQ(std::string(room, 4), "2.50");
}

} // namespace
} // namespace qv
