// The four sections of the flow preparation commands replayed by the real
// program from a Full log, twice: the second run overwrites the combined and
// aggregated tables with the same bytes.
#include "distance/disttable.h"
#include "platform/outputpass.h"
#include "flowstats_test_support.h"
#include "mapfiles/distancefile.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The flow table of the three locations in file order C, A, B, with the
// header of an interaction table.
void write_flow_table(const test::TempFolder& folder)
{
    // Rows are origins and columns destinations, both in the order C, A, B. Row 2, for instance,
    // is A: 5 to C, 0 to itself and 6 to B. These are the same flows as in the tests' flow file,
    // except for the one from X, which is no location.
    const float cells[3][3] = {{8, 0, 0}, {5, 0, 6}, {0, 4, 0}};
    const HeldRewrite m_as_another_program(folder.file("PRED.013"));
    distfile::MatrixFile m(folder.file("PRED.013"), distfile::RecordFile::create, matrix_cellsize(3, 3) == 4);
    // Records 1 and 2 hold the numbers of rows and columns; the cells are placed after them by
    // cell_record.
    m.put(1, 3);
    m.put(2, 3);
    for (std::int64_t i = 1; i <= 3; ++i)
        for (std::int64_t j = 1; j <= 3; ++j)
            m.put(distfile::cell_record(i, j, 3), cells[i - 1][j - 1]);
    // Closed before anything else reads the table, so that its contents are complete on disk.
    m.close();
    std::string header;
    // Names and values alternate, each on a line of its own. They have to agree with the matrix: 3
    // rows, 3 columns and 8 as the largest cell.
    for (const char* line :
         {"version", "-65", "type",   "13", "originfile$", "ZONES001.DBF", "destinationfile$", "ZONES001.DBF",
          "rowrec",  "3",   "colrec", "3",  "disttab",     "ZONES.010",    "minimum",          "0",
          "zmin",    "0",   "zmax",   "8"})
        header += std::string(line) + "\r\n";
    test::write_file(folder.file("PRED.010"), header);
}

TEST(FlowstatsReplay, TheProgramReplaysTheFourSectionsAlike)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("flowstats_replay.flg", folder);
    test::write_flows(folder.file("FLOWS002.DBF"),
                      {{"A", "B", 6}, {"B", "A", 4}, {"C", "C", 8}, {"A", "C", 5}, {"X", "A", 3}});
    write_flow_table(folder);
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // The sections add columns to this table, so it is rewritten before each run to give both
        // the same start. The combined and aggregated tables are left in place, which makes the
        // second run overwrite them.
        test::write_locations(folder.file("ZONES001.DBF"), {"C", "A", "B"}, {"North", "South", "South"});
        const int status = test::replay_program(folder, "flows.flg", log);
        ASSERT_EQ(status, 0) << test::read_file(folder.file("run.err")) << test::read_file(folder.file("run.out"))
                             << test::read_file(folder.file("flows_run.txt"));
        const std::string report = test::read_file(folder.file("flows_run.txt"));
        // Checked before the tables are read, so that a run that stopped early shows its report
        // instead of a list of wrong values.
        ASSERT_TRUE(std::filesystem::exists(folder.file("BOTH0001.DBF"))) << report;
        const std::string zones = folder.file("ZONES001.DBF");
        // In file order C, A, B: C sends 8, A sends 6 + 5 = 11 and B sends 4.
        EXPECT_THAT(test::column(zones, "ORIGNSUM1"), ElementsAre(8, 11, 4));
        // C receives 8 + 5 = 13, A receives 4 and B receives 6. The 3 from X to A is left out,
        // since X is not in the location table; with it A would have 7.
        EXPECT_THAT(test::column(zones, "DESTNSUM1"), ElementsAre(13, 4, 6));
        // Only C has a flow to itself.
        EXPECT_THAT(test::column(zones, "ORIGINTRA1"), ElementsAre(8, 0, 0));
        EXPECT_THAT(test::column(zones, "DOUBLED"), ElementsAre(2, 4, 6));
        // One record for each pair with a flow, sorted by origin and destination, with the size
        // from each source side by side. The zero cells of the matrix and the flow from X have no
        // record.
        EXPECT_THAT(test::records(folder.file("BOTH0001.DBF")),
                    ElementsAre("A|B|6.0|6.0", "A|C|5.0|5.0", "B|A|4.0|4.0", "C|C|8.0|8.0"));
        // C lies in North, A and B in South. C to C gives 8 within North, A to C gives 5 from
        // South to North, and A to B with B to A gives 6 + 4 = 10 within South.
        EXPECT_THAT(test::records(folder.file("REGIONS2.DBF")),
                    ElementsAre("8.|North|North", "5.|South|North", "10.|South|South"));
        const std::string all = test::read_file(zones) + test::read_file(folder.file("BOTH0001.DBF")) +
                                test::read_file(folder.file("REGIONS2.DBF"));
        // The first run supplies the bytes that the second has to reproduce.
        if (run == 1)
            first = all;
        else
            EXPECT_EQ(all, first);
    }
}

// A misspelt region field is the user's mistake: the run fails naming the
// field and its table, and writes no aggregate.
TEST(FlowstatsReplay, AMisspeltAggregationFieldIsNamed)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("flowstats_replay.flg", folder);
    const std::string key = "# AGGREGATE FLOW ORIGIN FIELD:\r\n        REGION";
    // The search includes the heading line, so only the origin field's value changes and other
    // uses of REGION stay. If the fixture log lost this text, replace() would throw at npos rather
    // than let the test run on an unchanged log.
    log.replace(log.find(key), key.size(), "# AGGREGATE FLOW ORIGIN FIELD:\r\n        REGOIN");
    test::write_flows(folder.file("FLOWS002.DBF"),
                      {{"A", "B", 6}, {"B", "A", 4}, {"C", "C", 8}, {"A", "C", 5}, {"X", "A", 3}});
    write_flow_table(folder);
    test::write_locations(folder.file("ZONES001.DBF"), {"C", "A", "B"}, {"North", "South", "South"});
    EXPECT_EQ(test::replay_program(folder, "flows.flg", log), 1);
    const std::string report = test::read_file(folder.file("flows_run.txt"));
    EXPECT_THAT(report, HasSubstr("Field does not exist: REGOIN in table "));
    EXPECT_THAT(report, HasSubstr("ZONES001.DBF"));
    // The mistake has to be reported as the user's, not as an internal failure of the program.
    EXPECT_THAT(report, Not(HasSubstr("Programming error")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("REGIONS2.DBF")));
}

// A log that names one field for two results (the row and column sums as
// DUP1 and dup1, one dBASE field) is refused before anything is written,
// naming both results.
TEST(FlowstatsReplay, OneFieldNamedForTwoResultsIsRefusedWritingNothing)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("flowstats_replay.flg", folder);
    // Only the first occurrence of each name is replaced. The two new names differ in case alone,
    // so a plain comparison of the strings would not find the clash.
    for (const auto& [from, to] : {std::pair("Orignsum1", "DUP1"), std::pair("Destnsum1", "dup1")})
        log.replace(log.find(from), std::string(from).size(), to);
    test::write_flows(folder.file("FLOWS002.DBF"),
                      {{"A", "B", 6}, {"B", "A", 4}, {"C", "C", 8}, {"A", "C", 5}, {"X", "A", 3}});
    write_flow_table(folder);
    test::write_locations(folder.file("ZONES001.DBF"), {"C", "A", "B"}, {"North", "South", "South"});
    // Kept from before the run, so the table can be compared byte for byte afterwards.
    const std::string zones = test::read_file(folder.file("ZONES001.DBF"));
    EXPECT_EQ(test::replay_program(folder, "flows.flg", log), 1);
    const std::string report = test::read_file(folder.file("flows_run.txt"));
    EXPECT_THAT(report, HasSubstr("SUM INTERACTION SECTION: DUP1 and dup1 name one field:\r\n"
                                  "Interaction summed by origin as new column in ZONES001.DBF\r\n"
                                  "Interaction summed by destination as new column in ZONES001.DBF\r\n"
                                  "One of them would be lost"));
    EXPECT_THAT(report, Not(HasSubstr("Programming error")));
    EXPECT_EQ(test::read_file(folder.file("ZONES001.DBF")), zones) << "nothing is written";
    // No backup either: the refusal comes before the table's rewriting has begun.
    EXPECT_FALSE(std::filesystem::exists(folder.file("ZONES001.BAK")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("BOTH0001.DBF"))) << "nor by the sections after it";
}

} // namespace
} // namespace qv
