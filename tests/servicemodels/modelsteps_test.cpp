// The pieces of the model steps that stand alone: the flag-list code, the
// number forms of the report lines, the blank stripping of label lists and
// the removal of a section's report lines.
#include "project/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/modelsteps.h"
#include "shell/state.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::string codes(const std::string& code)
{
    std::string out;
    // The unsigned type keeps codes above 127 positive, so a full run prints as 255 even where
    // plain char is signed.
    for (unsigned char c : code)
        out += (out.empty() ? "" : " ") + std::to_string(c);
    return out;
}

TEST(FlagList, CodesRunsAndReadsThemBack)
{
    struct Case {
        std::string flags;
        const char* code; // character codes
    };
    // The first code is 31 plus the first flag; each later one is 31 plus a run length, the flags
    // alternating: "0011111" gives 31, then 33 for two zeros and 36 for five ones. A code ends at
    // 255, a run of 224, so a longer run goes on after a 31, an empty run of the other flag: 225
    // zeros give 31 255 31 32. An empty list is a lone 32.
    const std::vector<Case> cases = {
        {"", "32"},
        {"0", "31 32"},
        {"1", "32 32"},
        {"0011111", "31 33 36"},
        {std::string(16, '1'), "32 47"},
        {std::string(224, '0'), "31 255"},
        {std::string(225, '0'), "31 255 31 32"},
        {std::string(449, '1') + "0", "32 255 31 255 31 32 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.size());
        EXPECT_EQ(codes(flaglist_encode(c.flags)), c.code);
        EXPECT_EQ(flaglist_decode(flaglist_encode(c.flags)), c.flags);
    }
}

TEST(ReportNumbers, SignedPlainAndPatternForms)
{
    EXPECT_EQ(signed_form(3.0f), " 3");
    // A number below one has no zero before its point; the blank in the other cases stands where
    // the minus is here.
    EXPECT_EQ(signed_form(-0.5f), "-.5");
    EXPECT_EQ(signed_form(3200000.0), " 3200000");
    EXPECT_EQ(plain_form(1.125f), "1.125");
    EXPECT_EQ(pattern_form(0.6875, "##0.00%"), "68.75%");
    EXPECT_EQ(pattern_form(1.0, " 0.00%"), " 100.00%");
    EXPECT_EQ(pattern_form(87.5, " ##0.00"), " 87.50");
    // The separator is shared program state, so it is put back for the tests that follow.
    const char saved = shell.decimal_separator;
    shell.decimal_separator = ',';
    EXPECT_EQ(pattern_form(0.5, "##0.00%"), "50,00%");
    shell.decimal_separator = saved;
}

// The step from 0 to 1 lies between 3.1 and 3.2 million, around 10^6.5, about 3162278; small
// demands stay at 0.
TEST(ReportNumbers, DemandScaleStartsAtTheHalfDecade)
{
    EXPECT_EQ(demand_scale(80), 0);
    EXPECT_EQ(demand_scale(3100000), 0);
    EXPECT_EQ(demand_scale(3200000), 1);
    EXPECT_EQ(demand_scale(4000000), 1);
    EXPECT_EQ(demand_scale(2.5E9), 3);
}

TEST(LabelLists, StripSpacesLeavesTheLabelsJoined)
{
    EXPECT_EQ(strip_spaces(" B / C /D "), "B/C/D");
    EXPECT_EQ(strip_spaces("   "), "");
}

TEST(ReportSections, CleaningRemovesFromTheMarkUnlessFull)
{
    const auto saved_lines = project.report_lines;
    const auto saved_command = shell.command_line;
    for (const char* command : {"", "/full"}) {
        SCOPED_TRACE(command);
        shell.command_line = command;
        project.report_lines = {"a", "b", "c", "d"};
        int count = 0;
        // The mark 1 is a zero-based index: "b", "c" and "d" go, "a" stays.
        clean_report_model(count, 1);
        if (*command) {
            EXPECT_EQ(project.report_lines.size(), 4u);
            EXPECT_EQ(count, 0);
        } else {
            EXPECT_EQ(project.report_lines, (std::vector<std::string>{"a"}));
            EXPECT_EQ(count, -1);
        }
    }
    project.report_lines = saved_lines;
    shell.command_line = saved_command;
}

} // namespace
} // namespace qv
