// Flow assignment: flows of a flow file or a flow table walked along their
// shortest paths into three fields of the line attribute table; partial
// flows on the attachment lines; and the section's replay.
#include "network/flowassign.h"
#include "platform/outputpass.h"

#include "convert/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "network/fixture.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Assigns flows to a line network with flowassign_effe and checks the three totals it writes for
// each line: both directions, along the line, and against it. A test calls network(), then
// locations(), then supplies a flow file or a flow table and runs the command; results() reads the
// totals back from the line attribute table. Inputs pass through the shared mapfiles, distance,
// flow_fields and tables state, which SetUp() fills with field names that match the flow files
// written here. The last test also replays the logged section through replay_program and compares
// the tables.
struct Flow {
    dbase::Value origin, destination, size;
};

// Writes the records in the order given, which lets a test place a valid flow after ones that must
// be passed over. A default dbase::Value is stored as Null. The field names have to stay the same
// as those SetUp() puts in flow_fields.
void write_flows(const std::string& path, const std::vector<Flow>& flows)
{
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::character_field("ORIG", 8), dbase::character_field("DEST", 8),
                                dbase::numeric_field("TRIPS", 10, 2)});
    for (const Flow& f : flows)
        w.append({f.origin, f.destination, f.size});
    w.commit();
}

class FlowAssignment : public test::NetworkTest {
protected:
    // Unlike the feed-link tests, no map is made here, because each test needs its own lines and
    // its own choice about connecting at nodes. That is left to network().
    void SetUp() override
    {
        NetworkTest::SetUp();
        TB_init();
        distance.network_impedance_field = "LENGTH";
        distance.network_access_field = "LENGTH";
        distance.network_multiplication_factor = 1;
        distance.network_directional = 0;
        flow_fields.origin_ref_field = "ORIG";
        flow_fields.destination_ref_field = "DEST";
        flow_fields.flowsize_field = "TRIPS";
        // A flag of -1 asks for the result in that slot. The slots run any, positive, negative,
        // the same order in which results() returns the fields.
        for (std::size_t slot = 0; slot < 3; ++slot) {
            tables.result_field_flags[slot] = -1;
            tables.result_field_names[slot] = std::array{"FAanydir", "FAposdir", "FAnegdir"}[slot];
        }
    }
    // Must come before locations(), which loads points for the network that is active. The data
    // set named at the end is the line attribute table that receives the result fields, and the
    // one results() opens.
    void network(const std::vector<test::Line>& lines, bool nodes)
    {
        line_map(lines);
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
        distance.network_connect_nodes = nodes ? -1 : 0;
        shell.input_dataset_name = workspace.file("NET00003.DBF");
    }
    // With an empty destination list, the origin file is loaded in both roles and both paths are
    // equal; a flow from A to A is then intrazonal. With two files, A as origin and A as
    // destination are different places.
    void locations(const std::vector<std::pair<double, double>>& origins,
                   const std::vector<std::pair<double, double>>& destinations)
    {
        test::place_locations(workspace.file("ORIGS001.DBF"), origins);
        mapfiles.origin_file_path = workspace.file("ORIGS001.DBF");
        mapfiles.destination_file_path = mapfiles.origin_file_path;
        if (!destinations.empty()) {
            test::place_locations(workspace.file("DESTS001.DBF"), destinations);
            mapfiles.destination_file_path = workspace.file("DESTS001.DBF");
        }
        std::int32_t count = 0;
        dbf1file_load("R", mapfiles.origin_file_path, count);
        // The same counter is used for both loads, so the origin count has to be stored before the
        // destinations overwrite it.
        mapfiles.origin_count = count;
        dbf1file_load("C", mapfiles.destination_file_path, count);
        mapfiles.destination_count = count;
    }
    void flow_file(const std::vector<Flow>& flows)
    {
        write_flows(workspace.file("FLOWS002.DBF"), flows);
        mapfiles.flow_file_path = workspace.file("FLOWS002.DBF");
        // The kind code goes with the path: "DBF" for a flow file, "013" in the test that supplies
        // a flow table.
        mapfiles.file_kind_code = "DBF";
    }
    // The three result fields: any, positive, negative per line.
    std::vector<std::vector<double>> results()
    {
        dbase::Table t(workspace.file("NET00003.DBF"));
        std::vector<std::vector<double>> fields(3);
        for (int f = 0; f < 3; ++f) {
            // The names are in capitals here although SetUp() asks for mixed case. If a field is
            // missing, the check fails and the loop is skipped, so its column stays empty and the
            // record is never read with a negative index.
            const int index = t.field_index(std::array{"FAANYDIR", "FAPOSDIR", "FANEGDIR"}[f]);
            EXPECT_GE(index, 0);
            // std::get<double> throws on a Null cell, so lines without flow must hold a real zero
            // to pass.
            for (std::int32_t r = 0; index >= 0 && r < t.record_count(); ++r)
                fields[static_cast<std::size_t>(f)].push_back(std::get<double>(t.value(r, index)));
        }
        return fields;
    }
};

using Fields = std::vector<std::vector<double>>;

TEST_F(FlowAssignment, FlowFileRecordsThatPassTheTestsAreWalkedAlongTheirPath)
{
    network({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}}, true);
    locations({{0, 1}, {20, 1}, {10, 1}}, {});
    // Destination C is not selected.
    rc_table.set_index(RcIndex::Iorder);
    // Only the destination row ("C") of the third location is unselected. Its origin row stays as
    // it was, since the two roles have separate rows.
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "C", 3));
    RcRow unselected = rc_table.row();
    unselected.selectcode = false;
    rc_table.update(unselected);
    mapfiles.flow_selection_options[9] = -1; // absolute bounds 1 to 10
    mapfiles.flow_selection_options[11] = 1;
    mapfiles.flow_selection_options[12] = 10;
    // From A to B, 3 + 5 = 8 runs forward over both lines, and the last record sends 1 back, so
    // each line has 9 in all. That 1 also shows that the lower bound is included. The 4 from A to
    // A appears only in the message. The other records add nothing, and none of them ends the
    // reading, or the last flow would be lost.
    flow_file({{"A", "B", 3.0},
               {"A", "B", 5.0},
               {"B", "A", dbase::Value{}}, // Null size
               {"B", "A", 0.0},
               {"B", "A", 100.0}, // out of bounds
               {"B", "X", 7.0},   // no such destination
               {"B", dbase::Value{}, 7.0},
               {"A", "A", 4.0},   // intrazonal
               {"B", "C", 2.0},   // unselected destination
               {"B", "A", 1.0}}); // after it, searched from B
    flowassign_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The outer list is any, positive, negative; the inner one is the lines in table order.
    EXPECT_EQ(results(), (Fields{{9, 9}, {8, 8}, {1, 1}}));
    EXPECT_THAT(messages(), testing::Contains("Flows allocated to 2 out of 2 network segments\r\nIntrazonal flows ("
                                              "4 ) excluded\r\nLargest Allocation to single segment: 9"));
}

TEST_F(FlowAssignment, NothingFoundAssignsNothingAndWritesZeros)
{
    network({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}}, false);
    locations({{0, 1}, {20, 1}}, {});
    // The first record has an unknown origin, the second an unknown destination. This is no error:
    // the run ends normally, the fields are still made and filled with zeros, and the message has
    // no intrazonal part because no such flow was met.
    flow_file({{"Q", "B", 3.0}, {"A", "Q", 5.0}});
    flowassign_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(results(), (Fields{{0, 0}, {0, 0}, {0, 0}}));
    EXPECT_THAT(messages(), testing::Contains("Flows allocated to 0 out of 2 network segments\r\nLargest Allocation "
                                              "to single segment: 0"));
}

TEST_F(FlowAssignment, AFlowTableIsReadRowByRowFromItsThirdRecord)
{
    network({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}}, true);
    locations({{0, 0}, {10, 0}, {20, 0}}, {{20, 0}, {0, 0}});
    {
        // 3 origins x 2 destinations; record 9 lies beyond the table.
        distfile::MatrixFile m(workspace.file("TAB.012"), distfile::RecordFile::create, false);
        // Records 1 and 2 are the numbers of origins and destinations, so the cells start at
        // record 3: 1, 2 for O1, then 4, 8 for O2, then -16, 32 for O3. The sizes are powers of
        // two, so a total tells which cells are in it: 41 is 1 + 8 + 32 and 37 is 1 + 4 + 32. The
        // 2 joins two locations at the same point and loads no line, the -16 is in no total, and
        // reading too far would show as 1000.
        const std::vector<float> records = {3, 2, 1, 2, 4, 8, -16, 32, 1000};
        m.put(1, records.data(), static_cast<std::int64_t>(records.size()));
    }
    mapfiles.flow_table_path = workspace.file("TAB.012");
    mapfiles.file_kind_code = "013";
    flowassign_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // O1->D1 1 forward over both; O2->D1 4 forward over L2; O2->D2 8 back
    // over L1; O3->D2 32 back over both.
    EXPECT_EQ(results(), (Fields{{41, 37}, {1, 5}, {40, 32}}));
}

TEST_F(FlowAssignment, PartialFlowsLoadTheAttachmentLinesInTheirDirection)
{
    struct Case {
        const char* name;
        std::pair<double, double> from, to;
        bool partial;
        Fields expected;
    };
    // From x = 5 to x = 25 the path starts halfway along L1 and ends halfway along L3. Without
    // partial flows only L2, passed from end to end, is loaded. With them L1 and L3 get the full
    // size 1, not a share for the length used. In the last case both ends attach to L1, which must
    // count the flow once, not once for each end.
    const std::vector<Case> cases = {
        {"forward, whole lines only", {5, 1}, {25, 1}, false, {{0, 1, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"forward with partial flows", {5, 1}, {25, 1}, true, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}},
        {"backward with partial flows", {25, 1}, {5, 1}, true, {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}}},
        {"along one line, once", {8, 1}, {2, 1}, true, {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TB_init();
        // The map and its attachments are rebuilt for each case, after TB_init(), because the
        // cases place their locations at different points.
        network({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}, {{{20, 0}, {30, 0}}}}, false);
        locations({c.from}, {c.to});
        distance.network_option_flag = c.partial ? -1 : 0;
        // Origin A and destination A come from different files here, so this is an ordinary flow
        // and not an intrazonal one.
        flow_file({{"A", "A", 1.0}});
        flowassign_effe();
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        EXPECT_EQ(results(), c.expected);
    }
}

TEST_F(FlowAssignment, TheMenuAsksForFilesFirst)
{
    // Neither a flow file nor a flow table has been set by this point, so the menu command has to
    // answer with its message instead of starting.
    mapfiles.map_file_path.clear();
    MainAnalFlow_Go();
    EXPECT_EQ(last_message(), "In order to 'Allocate Flows to a Transport Network' you must at least activate a Map "
                              "File containing lines AND a Flow File or a Flow Table in your project");
}

// Opens the files the test otherwise sets directly in mapfiles, so it has to run before the
// assignment section. The origin file is opened again as the destination file, as locations() does
// for an empty destination list.
const char* const replay_log =
    "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
    "     # FILE NAME:\r\n        NET.006\r\n     # FOLDER NAME:\r\n        .\r\n"
    "# END FILE OPEN SECTION\r\n"
    "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open origin file\r\n"
    "     # FILE NAME:\r\n        ORIGS001.DBF\r\n     # FOLDER NAME:\r\n        .\r\n"
    "# END FILE OPEN SECTION\r\n"
    "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open destination "
    "file\r\n     # FILE NAME:\r\n        ORIGS001.DBF\r\n     # FOLDER NAME:\r\n        .\r\n"
    "# END FILE OPEN SECTION\r\n"
    "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open flow file\r\n"
    "     # FILE NAME:\r\n        FLOWS002.DBF\r\n     # FOLDER NAME:\r\n        .\r\n"
    "# END FILE OPEN SECTION\r\n";

TEST_F(FlowAssignment, TheWrittenSectionReplaysAlikeTwice)
{
    network({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}}, false);
    locations({{0, 1}, {20, 1}}, {});
    flow_file({{"A", "B", 3.0}, {"B", "A", 5.0}});
    // Both locations attach at the outer ends of the network while nodes are not connected.
    // Partial flows are switched on, and the log has to carry that choice for the replay to give
    // the same totals.
    distance.network_option_flag = -1;
    // The inputs as they were, for each replay.
    const std::string inputs = workspace.file("inputs");
    fs::create_directories(inputs);
    for (const auto& entry : fs::directory_iterator(workspace.file(".")))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), inputs + "/" + entry.path().filename().string());
    log_open();
    flowassign_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string written = log_close();
    const auto begin = written.find("# BEGIN FLOW ASSIGNMENT SECTION");
    const auto end = written.find("# END FLOW ASSIGNMENT SECTION");
    ASSERT_NE(begin, std::string::npos) << written;
    ASSERT_NE(end, std::string::npos) << written;
    // The section is cut just after the line feed that closes its END line, so that it can be
    // joined to other log text as whole lines.
    const std::string section = written.substr(begin, written.find('\n', end) + 1 - begin);
    EXPECT_NE(section.find("# ASSIGNMENT OF PARTIAL FLOWS:\r\n        YES"), std::string::npos) << section;
    const Fields expected = results();
    // 3 from A to B runs forward and 5 from B to A runs back, 8 in all on each line.
    EXPECT_EQ(expected, (Fields{{8, 8}, {3, 3}, {5, 5}}));

    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Overwriting puts the attribute table back to its state before any assignment. Otherwise
        // the second replay would start from the results of the first and the two would not have
        // equal inputs.
        for (const auto& entry : fs::directory_iterator(inputs))
            fs::copy_file(entry.path(), workspace.file(entry.path().filename().string()),
                          fs::copy_options::overwrite_existing);
        ASSERT_EQ(
            test::replay_program(workspace, "flows.flg", std::string(test::full_log_header) + replay_log + section), 0)
            << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("flows_run.txt"));
        EXPECT_EQ(results(), expected);
        // results() compares only the three fields. The full bytes of the table are kept as well,
        // so a difference anywhere else between the two replays also fails.
        const std::string got = test::read_file(workspace.file("NET00003.DBF"));
        if (run == 1)
            first = got;
        else
            EXPECT_EQ(got, first);
    }

    // A misspelt size field is the user's mistake: named with its table.
    std::string misspelt = section;
    const std::string key = "# NAME FLOWSIZE FIELD:\r\n";
    const std::size_t at = misspelt.find(key) + key.size();
    // The text replaced runs from the end of the key's line to the next line end, so it includes
    // the indent. That is why the new name brings its own eight blanks.
    misspelt.replace(at, misspelt.find("\r\n", at) - at, "        SIZZE");
    // The log is the one that replayed with exit code 0 above, apart from this one name, so the
    // code 1 comes from the field name.
    EXPECT_EQ(test::replay_program(workspace, "flows.flg", std::string(test::full_log_header) + replay_log + misspelt),
              1);
    const std::string report = test::read_file(workspace.file("flows_run.txt"));
    EXPECT_NE(report.find("Field does not exist: SIZZE in table "), std::string::npos) << report;
    EXPECT_NE(report.find("FLOWS002.DBF"), std::string::npos) << report;
    EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
}

} // namespace
} // namespace qv
