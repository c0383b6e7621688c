// Combine Flows over three locations stored C, A, B (out of label order),
// with a flow table written in the order of the location file.
#include "flowstats/combine.h"
#include "platform/outputpass.h"

#include "distance/disttable.h"
#include "flowstats_test_support.h"
#include "mapfiles/distancefile.h"
#include "shell/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks how Combine Flows joins a flow file and a matrix of flows into one table with both sizes
// per pair. SetUp leaves the flow file empty and only names the matrix, so a test writes what it
// needs with write_flows and write_table before run(). A reply for an output that already exists
// must be queued before run() as well. Results are read from the output table and the last
// message.
class CombineFlows : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::write_locations(workspace.file("ZONES001.DBF"), {"C", "A", "B"});
        test::write_flows(workspace.file("FLOWS002.DBF"), {});
        test::load_project("ZONES001.DBF", "ZONES001.DBF", "FLOWS002.DBF");
        mapfiles.flow_table_path = workspace.file("PRED.013");
    }
    // The flow table: cells by (origin, destination) label, 0 elsewhere.
    void write_table(const std::map<std::pair<std::string, std::string>, float>& cells)
    {
        // Must equal the record order of the location table, because matrix cells are found by
        // position and carry no label.
        const std::vector<std::string> order = {"C", "A", "B"};
        // The cell width follows matrix_cellsize for a 3 by 3 matrix, so the file is not tied to
        // one precision.
        const bool single = matrix_cellsize(3, 3) == 4;
        const HeldRewrite m_as_another_program(mapfiles.flow_table_path);
        distfile::MatrixFile m(mapfiles.flow_table_path, distfile::RecordFile::create, single);
        // Records 1 and 2 hold the two dimensions; the cells follow at the places cell_record
        // gives for i and j counted from 1.
        m.put(1, 3);
        m.put(2, 3);
        for (std::int64_t i = 1; i <= 3; ++i)
            for (std::int64_t j = 1; j <= 3; ++j) {
                const auto found =
                    cells.find({order[static_cast<std::size_t>(i - 1)], order[static_cast<std::size_t>(j - 1)]});
                // Cells not named are written as 0. A label outside the three is never looked up,
                // so it is dropped without an error.
                m.put(distfile::cell_record(i, j, 3), found == cells.end() ? 0.0f : found->second);
            }
        m.close();
    }
    std::string output() const { return workspace.file("BOTH0001.DBF"); }
    void run()
    {
        ui.queue_file(output());
        CreaFlowComb_Go();
    }
    std::string last_message() const
    {
        const auto m = ui.events(UiEvent::Kind::message);
        return m.empty() ? std::string("<none>") : m.back().text;
    }
};

TEST_F(CombineFlows, PairsCellsByLocationAndRoundsTheTable)
{
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"C", "C", 2}, {"A", "B", 4}, {"A", "C", 1}, {"X", "A", 9}});
    write_table({{{"C", "C"}, 2.5f}, {{"A", "B"}, 3.5f}, {{"B", "A"}, 0.4f}, {{"B", "C"}, 1}});
    run();
    // Halves round to the even number: 2.5 gives 2 and 3.5 gives 4. B>A 0.4 becomes 0 and has no
    // flow record, so it gets no row, while a pair with a size on one side only keeps its row.
    // Without X>A, both sides total 7.
    EXPECT_THAT(test::records(output()), ElementsAre("A|B|4.0|4.0", "A|C|1.0|0.0", "B|C|0.0|1.0", "C|C|2.0|2.0"))
        << last_message();
    EXPECT_EQ(last_message(), "Flows successfully combined in file BOTH0001.DBF");
}

TEST_F(CombineFlows, TotalsMoreThanATenthApartAreRefused)
{
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 100}});
    const struct {
        float table;
        // The limit is inclusive and taken from the flow file's total of 100. Measured against the
        // table's total, 111 would pass (11/111 is under a tenth) and 90 would fail (10/90 is
        // over).
        bool combined;
    } cases[] = {{111, false}, {89, false}, {110, true}, {90, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // A table left by the previous case would make the check for existence meaningless.
        std::filesystem::remove(output());
        write_table({{{"A", "B"}, c.table}});
        run();
        EXPECT_EQ(std::filesystem::exists(output()), c.combined);
        if (!c.combined) {
            EXPECT_THAT(last_message(), HasSubstr("Total scores differ too much:"));
        }
    }
}

TEST_F(CombineFlows, AnEmptyFlowFileIsRefused)
{
    // The flow file is still the empty one from SetUp, so only the matrix has a size.
    write_table({{{"A", "B"}, 5}});
    run();
    EXPECT_FALSE(std::filesystem::exists(output()));
    EXPECT_THAT(last_message(), HasSubstr("does not contain valid information"));
}

TEST_F(CombineFlows, AppendAddsAfterTheRecordsAndRefusesAnotherTable)
{
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 4}});
    write_table({{{"A", "B"}, 4}});
    run();
    ASSERT_THAT(test::records(output()), ElementsAre("A|B|4.0|4.0"));
    ui.queue_reply(6); // Append
    run();
    // Append repeats the record and does not add the sizes together.
    EXPECT_THAT(test::records(output()), ElementsAre("A|B|4.0|4.0", "A|B|4.0|4.0"));
    ui.queue_reply(7); // Overwrite
    run();
    EXPECT_THAT(test::records(output()), ElementsAre("A|B|4.0|4.0"));

    // The output name now holds a table with other fields, so the append must be refused and its
    // bytes stay as they are.
    test::write_flows(output(), {{"Q", "R", 1}});
    const std::string before = test::read_file(output());
    ui.queue_reply(6);
    run();
    EXPECT_EQ(test::read_file(output()), before);
    EXPECT_THAT(last_message(), HasSubstr("can not be appended"));
}

TEST_F(CombineFlows, TheSectionReplaysIntoTheSameTable)
{
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 4}, {"C", "A", 3}});
    write_table({{{"A", "B"}, 4}, {{"C", "A"}, 3}});
    log_open();
    run();
    const std::string log = log_close();
    EXPECT_THAT(log, HasSubstr("# NAME OUTPUT FILE:\r\n        BOTH0001.DBF\r\n"));
    const std::string first = test::read_file(output());
    std::filesystem::remove(output());
    // The log holds the bare file name, yet the replay has to recreate the table in the workspace.
    replay_from_menu(log.substr(log.find("# BEGIN COMBINE FLOWS SECTION")));
    EXPECT_EQ(test::read_file(output()), first) << report_text();
    const std::string report = report_text();
    std::size_t at = 0;
    for (const char* wait : {"Preparing combined interaction data from ", "Initialize output file\n",
                             "Making temporary copy of ", "Combining input files\n"}) {
        // Each search starts where the previous text was found, which enforces the order. After a
        // miss the position is npos, so the remaining searches fail too.
        at = report.find(wait, at);
        EXPECT_NE(at, std::string::npos) << wait << " in order in\n" << report;
    }
}

} // namespace
} // namespace qv
