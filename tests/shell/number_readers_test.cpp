// Every reader of a number a person or a file gives reads one grammar, and
// no locale of the process changes its answer: the log's and the table's
// readers, a distance table header's numbers, a tile file's coordinates,
// the corner labels, and the lenient reading of a text's leading number.
#include "mapfiles/distancefile.h"
#include "platform/dbase.h"
#include "platform/numberread.h"
#include "shell/numtext.h"
#include "shell/random.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tessellation/tessellation.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <locale.h>
#include <optional>
#include <random>
#include <string>

namespace qv {
namespace {

// The locale of this thread for the life of the scope (uselocale): what a
// driver that sets LC_NUMERIC leaves the program in.
class ThreadLocale {
public:
    explicit ThreadLocale(const char* name) : own_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0)))
    {
        if (own_)
            old_ = uselocale(own_);
    }
    ~ThreadLocale()
    {
        if (own_) {
            uselocale(old_);
            freelocale(own_);
        }
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    bool made() const { return own_ != static_cast<locale_t>(0); }

private:
    locale_t own_;
    locale_t old_ = static_cast<locale_t>(0);
};

// What each reader makes of `text`, read in one go.
struct Readings {
    std::optional<double> logged, field;
    std::optional<float> header, tile;
    float label;
    double leading;
    bool operator==(const Readings& other) const
    {
        const auto same = [](auto a, auto b) {
            return a.has_value() == b.has_value() && (!a || *a == *b || (std::isnan(*a) && std::isnan(*b)));
        };
        return same(logged, other.logged) && same(field, other.field) && same(header, other.header) &&
               same(tile, other.tile) && label == other.label && leading == other.leading;
    }
};

Readings readings_of(const std::string& text)
{
    Readings r;
    r.logged = text_number(text);
    double field = 0;
    if (dbase::number_from_text(text, field))
        r.field = field;
    r.header = distfile::header_number(text);
    r.tile = tile_coordinate(text);
    r.label = label_single(text);
    r.leading = number_read_leading(text);
    return r;
}

// The readers against the one rule: the strict ones take what it takes,
// as a Single where they keep one; the lenient ones read a plain number
// as it.
::testing::AssertionResult one_answer(const std::string& text, const Readings& r)
{
    const auto fail = [&](const char* reader) {
        return ::testing::AssertionFailure() << reader << " parts from the rule on '" << text << "'";
    };
    const std::optional<double>& n = r.logged;
    if (r.field.has_value() != n.has_value() || (n && !std::isnan(*n) && *r.field != *n))
        return fail("the table's reader");
    const bool single = n && std::isfinite(*n) && std::fabs(*n) <= FLT_MAX;
    for (const auto& [reader, value] : {std::pair{"the header's reader", r.header}, {"the tile reader", r.tile}})
        if (value.has_value() != single || (single && *value != static_cast<float>(*n)))
            return fail(reader);
    if (single && text.find_first_of("0123456789") != std::string::npos && r.label != static_cast<float>(*n))
        return fail("the corner labels' reader");
    if (single && text.find_first_of("eE,") == std::string::npos && r.leading != *n)
        return fail("the leading number's reader");
    return ::testing::AssertionSuccess();
}

class NumberReaders : public test::ProgramTest {};

TEST_F(NumberReaders, OneGrammarWhateverTheLocale)
{
    ThreadLocale german("de_DE.UTF-8");
    if (!german.made())
        GTEST_SKIP() << "de_DE.UTF-8 is not generated here (scripts/setup makes it)";
    const struct {
        const char* text;
        double number;
    } pinned[] = {{"1.5", 1.5}, {"-2,5", -2.5}, {" .25 ", 0.25}, {"1.5e3", 1500}, {"1,5E-1", 0.15}};
    for (const auto& c : pinned) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_number(c.text), c.number);
        EXPECT_EQ(distfile::header_number(c.text), static_cast<float>(c.number));
        EXPECT_EQ(tile_coordinate(c.text), static_cast<float>(c.number));
        EXPECT_EQ(label_single(c.text), static_cast<float>(c.number));
    }
    EXPECT_EQ(number_read_leading("1.5abc"), 1.5);
    for (const char* none : {"12abc", "", "1e39", "inf", "0x10"}) {
        EXPECT_EQ(distfile::header_number(none), std::nullopt) << none;
        EXPECT_EQ(tile_coordinate(none), std::nullopt) << none;
    }

    std::mt19937 random(111);
    const std::string alphabet = "0123456789.,eE+- x\tnaif";
    std::string text;
    for (int n = 0; n < 200000; ++n) {
        text.assign(random() % 9, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        shell.decimal_separator = n % 2 ? ',' : '.';
        const Readings here = readings_of(text);
        ASSERT_TRUE(one_answer(text, here));
        Readings in_c;
        {
            ThreadLocale c_locale("C");
            in_c = readings_of(text);
        }
        ASSERT_TRUE(here == in_c) << "the locale changed a reading of '" << text << "'";
    }
}

// The "/FIX" seed is a whole number by the one rule; what is none, or none
// a Long holds, counts as 0 (the clock's seed), never a hexadecimal 16 or the
// leading 12 of "12abc".
TEST_F(NumberReaders, TheFixedSeedIsANumberByTheOneRule)
{
    const struct {
        const char* text;
        std::int32_t seed;
    } cases[] = {{"7", 7},     {"-3", -3}, {"7.4", 7}, {"2,5", 2}, {"1E3", 1000}, {"0x10", 0},
                 {"12abc", 0}, {"abc", 0}, {"nan", 0}, {"inf", 0}, {"3e9", 0}};
    for (const auto& c : cases) {
        shell.command_line = std::string("/FIX ") + c.text;
        EXPECT_EQ(random_fixed_seed(), c.seed) << c.text;
    }
}

} // namespace
} // namespace qv
