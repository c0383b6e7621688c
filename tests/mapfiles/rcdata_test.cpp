// "RC data": seeks on compound keys, walking in index order while deleting,
// edits that move a row within its index.
#include "mapfiles/rcdata.h"

#include "platform/run_error.h"
#include "support/test_env.h"

#include <vector>

namespace qv {
namespace {

class RcData : public test::ProgramTest {
protected:
    void add(const char* code, const char* label, int iorder, const char* selvar = nullptr)
    {
        RcRow row;
        row.RCcode = code;
        row.Label = label;
        row.Iorder = iorder;
        if (selvar)
            row.selvar = selvar;
        rc_table.add(row);
    }
    std::vector<std::string> walk()
    {
        std::vector<std::string> seen;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
            seen.push_back(rc_table.row().RCcode + ":" + rc_table.row().Label);
        return seen;
    }
};

TEST_F(RcData, StartsEmptyAndOpenAfterReset)
{
    EXPECT_TRUE(rc_table.is_open());
    EXPECT_EQ(rc_table.record_count(), 0);
    EXPECT_EQ(rc_table.index(), RcIndex::ldex);
    rc_table.move_first();
    EXPECT_TRUE(rc_table.eof());
    EXPECT_TRUE(rc_table.bof());
}

TEST_F(RcData, IndexesOrderByKindThenKey)
{
    add("R", "beta", 2, "x");
    add("P", "Zulu", 1);
    add("R", "Alpha", 1, "y");
    add("C", "alpha", 1);
    add("R", "ALPHA  ", 3);

    rc_table.set_index(RcIndex::ldex);
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:alpha", "P:Zulu", "R:Alpha", "R:ALPHA  ", "R:beta"}))
        << "case and trailing blanks do not count; ties keep insertion order";
    rc_table.set_index(RcIndex::Iorder);
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:alpha", "P:Zulu", "R:Alpha", "R:beta", "R:ALPHA  "}));
    rc_table.set_index(RcIndex::Selvix);
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:alpha", "P:Zulu", "R:ALPHA  ", "R:beta", "R:Alpha"}))
        << "rows without selvar come first in their kind";
    EXPECT_EQ(rc_table.record_count(), 5);
}

TEST_F(RcData, SeekFindsTheFirstMatchingRow)
{
    add("R", "A", 1);
    add("R", "B", 2);
    add("R", "b", 3);
    add("C", "B", 1);
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "b "));
    EXPECT_EQ(rc_table.row().Iorder, 2) << "the first of two equal keys";
    EXPECT_FALSE(rc_table.seek(SeekCompare::equal, "R", "C"));
    EXPECT_TRUE(rc_table.no_match());
    EXPECT_THROW(rc_table.row(), RunError);
    ASSERT_TRUE(rc_table.seek(SeekCompare::at_or_after, "P", ""));
    EXPECT_EQ(rc_table.row().RCcode, "R") << "no P rows: the next kind";
    EXPECT_FALSE(rc_table.seek(SeekCompare::at_or_after, "S", ""));

    rc_table.set_index(RcIndex::Iorder);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", 3));
    EXPECT_EQ(rc_table.row().Label, "b");
    EXPECT_THROW(rc_table.seek(SeekCompare::equal, "R", "b"), RunError) << "a text key on a number index";
}

TEST_F(RcData, DeletingWhileWalkingVisitsEveryRowOnce)
{
    for (int i = 1; i <= 6; ++i)
        add(i % 2 ? "P" : "R", ("n" + std::to_string(i)).c_str(), i);
    rc_table.set_index(RcIndex::ldex);
    int walked = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        ++walked;
        if (rc_table.row().RCcode == "P")
            rc_table.delete_current();
    }
    EXPECT_EQ(walked, 6);
    EXPECT_EQ(walk(), (std::vector<std::string>{"R:n2", "R:n4", "R:n6"}));
}

TEST_F(RcData, UpdateMovesTheRowInItsIndexAndKeepsItCurrent)
{
    add("R", "A", 1, "a");
    add("R", "B", 2, "b");
    add("R", "C", 3, "c");
    rc_table.set_index(RcIndex::Selvix);
    rc_table.move_first();
    RcRow row = rc_table.row();
    row.selvar = "z";
    row.total = 4.5;
    rc_table.update(row);
    EXPECT_EQ(rc_table.row().Label, "A");
    rc_table.move_next();
    EXPECT_TRUE(rc_table.eof()) << "the edited row now sorts last";
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "A"));
    EXPECT_EQ(rc_table.row().total, 4.5);
    EXPECT_FALSE(rc_table.row().intra.has_value()) << "a field never written has no value";
}

TEST_F(RcData, LongTextsAreCutToTheFieldWidth)
{
    add("R", std::string(40, 'x').c_str(), 1);
    rc_table.move_first();
    EXPECT_EQ(rc_table.row().Label, std::string(32, 'x'));
}

} // namespace
} // namespace qv
