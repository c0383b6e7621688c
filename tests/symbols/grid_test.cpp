// The hidden work table: its numeric sort and its save to tabdump.txt.
#include "symbols/grid.h"

#include "shell/state.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

// Fills the work table cell by cell, then checks the order its sort leaves and the text its save
// button appends to tabdump.txt in the workspace. The dump helper gives "(none)" for a missing
// file, which keeps it apart from one created empty.
class Grid : public test::ProgramTest {
protected:
    std::string dump() const
    {
        const std::string path = workspace.file("tabdump.txt");
        return std::filesystem::exists(path) ? test::read_file(path) : std::string("(none)");
    }
    QuorGrid grid;
};

TEST_F(Grid, SortsNumericallyLargestFirst)
{
    WorkGrid& g = grid.Grid1;
    g.set_Cols(3);
    g.set_Rows(4);
    // Sorted as text, "9" would come first; column 1 keeps each row's old number, to show that
    // whole rows move.
    const char* values[] = {"9", "100", "-5", "20.5"};
    for (int r = 0; r < 4; ++r) {
        g.cell(r, 0) = values[r];
        g.cell(r, 1) = std::to_string(r);
    }
    g.Col = 0;
    g.sort_numeric_descending();
    EXPECT_EQ(g.cell(0, 0), "100");
    EXPECT_EQ(g.cell(1, 0), "20.5");
    EXPECT_EQ(g.cell(3, 0), "-5");
    EXPECT_EQ(g.cell(3, 1), "2");
}

TEST_F(Grid, SaveAppendsColumnsZeroAndTwoOfEveryRowButTheFirst)
{
    WorkGrid& g = grid.Grid1;
    g.set_Cols(3);
    g.set_Rows(1);
    g.cell(0, 0) = "1";
    grid.Command1_Click();
    EXPECT_EQ(dump(), "");

    g.set_Rows(4);
    // Row 0 is skipped, the comma in "2,25" is read as a decimal point, and the empty last value
    // of row 2 is written as 0.
    const char* rows[][3] = {{"0", "x", "0"}, {"1.5", "x", "2,25"}, {"-3", "", ""}, {"1000000", "y", "0.125"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            g.cell(r, c) = rows[r][c];
    grid.Command1_Click();
    const std::string once = "1.5,2.25\r\n-3,0\r\n1000000,0.125\r\n";
    EXPECT_EQ(dump(), once);
    grid.Command1_Click();
    EXPECT_EQ(dump(), once + once);

    // An empty value stops the save through the error handler; the lines before it stay.
    std::filesystem::remove(workspace.file("tabdump.txt"));
    g.cell(2, 0).clear();
    grid.Command1_Click();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(dump(), "1.5,2.25\r\n");
}

} // namespace
} // namespace qv
