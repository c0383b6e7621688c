// Spatial aggregation end to end: the real program replays a Full log that
// opens the strip's map and runs two SPATIAL AGGREGATION sections; two runs
// in two folders write the same table.
#include "minisum_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using Labels = std::vector<std::string>;

class MinisumReplay : public test::ProgramTest {
protected:
    // Writes the map and table files into the folder and replays the log on them. The result is
    // the program's exit code, 0 for success.
    int run(const test::TempFolder& folder, const std::string& log)
    {
        test::aggregation_files(folder, test::strip_bna(), {10, 20, 5});
        return test::replay_program(folder, "minisum.flg", log);
    }
};

// With 10, 20 and 5, WEST and MID sum to 30 but MID and EAST to 25, so EAST takes MID's label in
// SUMS. The last check compares the tables byte for byte, which also covers header and padding.
TEST_F(MinisumReplay, FullLogWritesBothLabelFieldsAlikeTwice)
{
    test::TempFolder first, second;
    ASSERT_EQ(run(first, test::fixture_log("minisum_replay.flg", first)), 0) << test::read_file(first.file("run.err"));
    ASSERT_EQ(run(second, test::fixture_log("minisum_replay.flg", second)), 0);
    const std::string table = first.file("REGIONS1.DBF");
    EXPECT_EQ(test::field_texts(table, "SUMS"), (Labels{"WEST", "MID", "MID"}));
    EXPECT_EQ(test::field_texts(table, "BOXES"), (Labels{"WEST", "WEST", "EAST"}));
    EXPECT_EQ(test::read_file(table), test::read_file(second.file("REGIONS1.DBF")));
}

TEST_F(MinisumReplay, WithoutAMapTheBatchFailsAndWritesNothing)
{
    std::string log = test::fixture_log("minisum_replay.flg", workspace);
    const std::size_t open = log.find("# BEGIN FILE OPEN SECTION");
    const std::size_t end = log.find("# END FILE OPEN SECTION\r\n");
    // 25 is the length of the END line with its CR and LF, so the section goes as a whole. Were
    // the BEGIN line not found, erase would throw instead of replaying an unchanged log.
    log.erase(open, end + 25 - open);
    EXPECT_NE(run(workspace, log), 0);
    // The labels read back empty because the column was never added to the table.
    EXPECT_TRUE(test::field_texts(workspace.file("REGIONS1.DBF"), "SUMS").empty());
    EXPECT_TRUE(test::field_texts(workspace.file("REGIONS1.DBF"), "BOXES").empty());
}

TEST_F(MinisumReplay, ASummationFieldTheTableLacksStopsTheBatch)
{
    std::string log = test::fixture_log("minisum_replay.flg", workspace);
    // Five characters replace five, which keeps the padded field name at its width and the rest of
    // the line in place.
    log.replace(log.find("POP  "), 5, "NOPE ");
    EXPECT_NE(run(workspace, log), 0);
    EXPECT_TRUE(test::field_texts(workspace.file("REGIONS1.DBF"), "SUMS").empty());
    EXPECT_TRUE(test::field_texts(workspace.file("REGIONS1.DBF"), "BOXES").empty());
}

} // namespace
} // namespace qv
