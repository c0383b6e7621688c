// The point-in-polygon tools end to end: the real program replays a Full
// log that opens the L and S map and its origins and runs the three
// commands; with "/FIX 7" two runs write the same bytes.
#include "fixture.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class GeometryReplay : public test::ProgramTest {
protected:
    // The map and origins in `folder`, then the log replayed there.
    int run(const test::TempFolder& folder, const std::string& log)
    {
        test::polygon_map(folder, test::l_and_s, {{"L", {25, 25}}, {"S", {60, 90}}});
        test::location_table(folder.file("ORIGS001.DBF"), test::l_and_s_origins);
        return test::replay_program(folder, "geometry.flg", log, {"/FIX", "7"});
    }
};

TEST_F(GeometryReplay, FullLogWritesTheFieldsAndTheCirclesAlikeTwice)
{
    test::TempFolder first, second;
    ASSERT_EQ(run(first, test::fixture_log("geometry_replay.flg", first)), 0) << test::read_file(first.file("run.err"));
    ASSERT_EQ(run(second, test::fixture_log("geometry_replay.flg", second)), 0);
    EXPECT_EQ(test::column(first.file("ORIGS001.DBF"), "PIPLABEL"),
              (std::vector<std::string>{"L", "L", "L", "S", "No Allocation"}));
    EXPECT_EQ(test::column(first.file("REGIONS1.DBF"), "LONGDIST"), (std::vector<std::string>{"79.057", "56.569"}));
    EXPECT_EQ(test::column(first.file("CIRC0001.DBF"), "LABEL"), (std::vector<std::string>{"L", "S"}));
    for (const char* table : {"ORIGS001.DBF", "REGIONS1.DBF", "CIRC0001.DBF"})
        EXPECT_EQ(test::read_file(first.file(table)), test::read_file(second.file(table))) << table;
}

TEST_F(GeometryReplay, AnOutputNamingTheOriginFileIsRefused)
{
    std::string log = test::fixture_log("geometry_replay.flg", workspace);
    log.replace(log.find("CIRC0001.DBF"), 12, "ORIGS001.DBF");
    EXPECT_NE(run(workspace, log), 0) << "a refused command fails the run";
    EXPECT_EQ(test::column(workspace.file("ORIGS001.DBF"), "PIPLABEL").size(), 5u)
        << "the origin file keeps what the run wrote before";
    EXPECT_FALSE(std::filesystem::exists(workspace.file("CIRC0001.DBF")));
}

} // namespace
} // namespace qv
