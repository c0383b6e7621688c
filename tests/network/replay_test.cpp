// The real program replays a Full log of the network commands twice, with
// the same files each time.
#include "network/fixture.h"

#include "network/centnet.h"
#include "network/labelreloc.h"
#include "network/state.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "tables/state.h"
#include "shell/text.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Builds command logs as text, has the program replay them in a test workspace and checks the
// files that come out. The helpers below give the log sections and count marks in a result; a test
// makes its map and location files, joins the sections in the order the commands need, and replays
// the log. Three of the five tests replay twice and compare the outputs byte for byte, so whatever
// a run changes or leaves behind is removed or put back before the next run. Maps small enough to
// work out by hand show that the results are right as well as alike.
class NetworkReplay : public test::NetworkTest {};

// Gives the section that opens one file: a label line, then its value indented on the line below,
// with CR LF line ends. The folder is ".", so `file` is a bare name in the folder of the replay.
std::string open_section(const std::string& option, const std::string& file)
{
    return "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        " + option +
           "\r\n     # FILE NAME:\r\n        " + file +
           "\r\n     # FOLDER NAME:\r\n        .\r\n"
           "# END FILE OPEN SECTION\r\n";
}

// Input and output both lie in ".", as in open_section. The name given for the output need not be
// the name of the file made: the stop file is asked for as stops.dbf below and read back as
// STOPS001.DBF.
std::string conversion_section(const std::string& option, const std::string& input, const std::string& output)
{
    return "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        " + option +
           "\r\n     # INPUT FOLDER:\r\n        .\r\n     # INPUT FILE:\r\n        " + input +
           "\r\n     # OUTPUT FOLDER:\r\n        .\r\n     # OUTPUT FILE:\r\n        " + output +
           "\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n# END FILE CONVERSION SECTION\r\n";
}

// A network distance table section of NET.006's NET00003.DBF into NT.010,
// the questions and replies `dialog` before its end.
std::string table_section(const std::string& impedance, const std::string& method, const std::string& access,
                          const std::string& dialog)
{
    // The factor of 1 leaves costs in map units, so a test can check a distance by adding up
    // coordinates. The section asks for NT.010, but the tests read the distances from NT.012,
    // which is made along with it. `dialog` has to end with a line end, since the END line is
    // joined straight to it.
    return "# BEGIN CREATE NETWORK DISTANCE TABLE SECTION\r\n     # NAME ATTRIBUTE FILE:\r\n        NET00003.DBF\r\n"
           "     # FIELD NAME IMPEDANCE ATTRIBUTE:\r\n        " +
           impedance + "\r\n     # CONNECT METHOD:\r\n        " + method +
           "\r\n     # FIELD NAME ACCESS ATTRIBUTE:\r\n        " + access +
           "\r\n     # MULTIPLICATION FACTOR:\r\n         1\r\n     # SHORTEST DISTANCE:\r\n        .5\r\n"
           "     # IMPEDANCE UNIT:\r\n       Meters\r\n     # FOLDER OUTPUT FILE:\r\n        .\r\n"
           "     # NAME OUTPUT FILE:\r\n        NT.010\r\n" +
           dialog + "# END CREATE NETWORK DISTANCE TABLE SECTION\r\n";
}

// The answer is part of the log because nobody is there to give it during a replay. It has to
// follow its question directly.
constexpr const char* reply_yes = "     # BEGIN QUESTION\r\n        Do you wish to add the distance matrix to the "
                                  "current project?\r\n     # END QUESTION\r\n"
                                  "     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n";

// Counts the places where `part` starts in `text`.
std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search goes on one character after the last hit, not after its end, so overlapping hits
    // count too: "aa" is found twice in "aaa". The marks counted in these tests cannot overlap
    // themselves.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(NetworkReplay, AFullLogOfTheNetworkCommandsReplaysAlike)
{
    // Three lines of length 10 in a row, with nodes at x = 0, 10, 20 and 30.
    line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}, {{{20, 0}, {30, 0}}}});
    // The distance of a place from its nearest node is the leg added to its routes: 5 and 2 for
    // the origins, 1 and 0 for the destinations. The largest of them is the 5 that the logged
    // question reports below.
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}, {20, 0}});
    // Two pieces of the same route "Bus1", of two and three points, which meet at 10,0. Both
    // conversion sections read this file.
    test::write_file(workspace.file("routes.bna"),
                     "\"Bus1\",\"\",-2\r\n0,0\r\n10,0\r\n\"Bus1\",\"\",-3\r\n10,0\r\n15,0\r\n20,0\r\n");
    // The files are opened before the sections that work on them. The first question of the table
    // section just informs and has no reply; the second one is answered by reply_yes.
    const std::string log =
        std::string(test::full_log_header) + open_section("open map file", "NET.006") +
        open_section("open origin file", "ORIGS001.DBF") + open_section("open destination file", "DESTS001.DBF") +
        table_section(
            "LENGTH", "NODES", "LENGTH",
            std::string("     # BEGIN QUESTION\r\n"
                        "        - Largest distance from any origin/destination to nearest network node: 5\r\n"
                        "     # END QUESTION\r\n") +
                reply_yes) +
        "# BEGIN CREATE FEEDLINKS SECTION\r\n     # OUTPUT FOLDER:\r\n        .\r\n     # OUTPUT FILE:\r\n"
        "        FEED.BNA\r\n     # FIELD NAME IMPEDANCE ATTRIBUTE:\r\n        LENGTH\r\n"
        "     # FIELD NAME ACCESS ATTRIBUTE:\r\n        LENGTH\r\n# END CREATE FEEDLINKS SECTION\r\n" +
        conversion_section("create station/stop file", "routes.bna", "stops.dbf") +
        conversion_section("create public transport import file", "routes.bna", "PT.BNA");
    // The checks below use positions in this list: got[4] is FEED.BNA and got[6] is PT.BNA. Add
    // new names at the end, or change those indexes as well.
    const std::vector<std::string> outputs = {"NT.010",   "NT.012",       "NT.014", "NT.015",
                                              "FEED.BNA", "STOPS001.DBF", "PT.BNA"};
    std::vector<std::string> first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Without this a file left by the first run could pass for a result of the second.
        // fs::remove does not fail when the file is not there, as in the first run.
        for (const std::string& name : outputs)
            fs::remove(workspace.file(name));
        // A failed replay ends the test here, since the checks below need its files. The program's
        // own error output and run report are shown with the failure.
        ASSERT_EQ(test::replay_program(workspace, "network.flg", log), 0)
            << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("network_run.txt"));
        std::vector<std::string> got;
        for (const std::string& name : outputs)
            got.push_back(test::read_file(workspace.file(name)));
        // The list starts with 2 rows and 2 columns, then holds the distances row by row, both
        // legs included: 5 + 10 + 1 = 16 and 5 + 20 + 0 = 25 from the first origin, 2 + 20 + 1 =
        // 23 and 2 + 10 + 0 = 12 from the second.
        EXPECT_EQ(values<double>("NT.012"), (std::vector<double>{2, 2, 16, 25, 23, 12}));
        // Both origins lie off their nodes and have an uplink. Of the destinations, the one at
        // 20,0 lies on its node with a leg of 0, which leaves one downlink.
        EXPECT_EQ(count_of(got[4], "\"uplink\""), 2u) << got[4];
        EXPECT_EQ(count_of(got[4], "\"downlink\""), 1u) << got[4];
        dbase::Table stops(workspace.file("STOPS001.DBF"));
        ASSERT_EQ(stops.record_count(), 3);
        for (std::int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(std::get<double>(stops.value(r, 4)), 1.0);
        EXPECT_EQ(count_of(got[6], ",-2\r\n"), 13u);
        EXPECT_EQ(count_of(got[6], "\"STOP_PFRM_"), 3u);
        // The first run sets the standard for the second. The vectors hold whole files, so a
        // single differing byte fails the test.
        if (run == 1)
            first = got;
        else
            EXPECT_EQ(got, first);
    }
}

// Attached to the nearest lines of a lattice big enough for the lines'
// index, places on the lines lie their distance along the lattice apart
// when the program replays the table.
TEST_F(NetworkReplay, PlacesAttachedToTheLinesOfALatticeLieTheirWayAlongItApart)
{
    std::vector<test::Line> lines;
    // The outer loop runs to 80 and the inner one stops at 70, because `b` is where a line starts
    // and it ends at b + 10. That gives 9 x 8 = 72 lines in each direction, 144 in all, with the
    // outer border closed.
    for (int a = 0; a <= 80; a += 10)
        for (int b = 0; b < 80; b += 10) {
            // This one runs west to east at height a; the next one runs south to north at x = a.
            lines.push_back({{{static_cast<double>(b), static_cast<double>(a)},
                              {static_cast<double>(b + 10), static_cast<double>(a)}}});
            lines.push_back({{{static_cast<double>(a), static_cast<double>(b)},
                              {static_cast<double>(a), static_cast<double>(b + 10)}}});
        }
    line_map(lines);
    // The four places lie exactly on lines, so no leg adds to the distances. A new place needs
    // care: two places on parallel lines between the same two crossings, such as 0,25 and 40,25,
    // have to go round by a crossing, which makes 50 instead of 40.
    test::place_locations(workspace.file("ORIGS001.DBF"), {{15, 0}, {40, 35}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{0, 25}, {80, 75}});
    const std::string log = std::string(test::full_log_header) + open_section("open map file", "NET.006") +
                            open_section("open origin file", "ORIGS001.DBF") +
                            open_section("open destination file", "DESTS001.DBF") +
                            table_section("LENGTH", "LINES", "LENGTH", reply_yes);
    ASSERT_EQ(test::replay_program(workspace, "network.flg", log), 0)
        << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("network_run.txt"));
    // After the 2 by 2 size, each distance is the difference in x plus the difference in y: 15 +
    // 25 = 40, 65 + 75 = 140, 40 + 10 = 50 and 40 + 40 = 80.
    EXPECT_EQ(values<double>("NT.012"), (std::vector<double>{2, 2, 40, 140, 50, 80}));
}

// A misspelt impedance or access field of a replayed network distance table
// fails the run naming the field and the attribute table; no table is made.
TEST_F(NetworkReplay, AMisspeltImpedanceFieldFailsNamingFieldAndTable)
{
    line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}});
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 1}, {20, 1}});
    // The same misspelling stands once in the impedance field and once in the access field, so one
    // expected message serves both cases and the field that is right cannot cause it.
    const struct {
        const char* impedance;
        const char* access;
    } cases[] = {{"LENTGH", "LENGTH"}, {"LENGTH", "LENTGH"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.impedance) + " / " + c.access);
        // The origin file is opened as the destination file too; what the places are does not
        // matter here.
        const std::string log = std::string(test::full_log_header) + open_section("open map file", "NET.006") +
                                open_section("open origin file", "ORIGS001.DBF") +
                                open_section("open destination file", "ORIGS001.DBF") +
                                table_section(c.impedance, "NODES", c.access, reply_yes);
        // An EXPECT, not an ASSERT, so that the report is still checked and shown when the exit
        // code is not the expected one.
        EXPECT_EQ(test::replay_program(workspace, "network.flg", log), 1) << test::read_file(workspace.file("run.err"));
        const std::string report = test::read_file(workspace.file("network_run.txt"));
        // The message is checked up to "in table " and the file name is looked for on its own, so
        // the test does not depend on how the path before the name is written.
        EXPECT_NE(report.find("Field does not exist: LENTGH in table "), std::string::npos) << report;
        EXPECT_NE(report.find("NET00003.DBF"), std::string::npos) << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        // Neither case may make a table, so nothing has to be removed between them.
        EXPECT_FALSE(fs::exists(workspace.file("NT.012")));
    }
}

// Runs a distance table, a spanning tree, a flow assignment and a transport analysis from one log.
// The last two add their fields to NET00003.DBF, which is also their input, so the second run
// needs the files as they were before the first.
TEST_F(NetworkReplay, TheNetworkAnalysesReplayAlikeFromAFreshCopy)
{
    line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}, {{{20, 0}, {30, 0}}}});
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}, {10, 1}});
    {
        // The block closes the flow file before the folder is copied below. The writer is declared
        // last and so goes first, while `w_as_another_program` still exists.
        const HeldRewrite w_as_another_program(workspace.file("FLOWS002.DBF"));
        dbase::TableWriter w(workspace.file("FLOWS002.DBF"),
                             {dbase::character_field("ORIG", 8), dbase::character_field("DEST", 8),
                              dbase::numeric_field("TRIPS", 10, 2)});
        w.append({std::string("A"), std::string("B"), 3.0});
        w.append({std::string("B"), std::string("C"), 5.0});
        w.commit();
    }
    // Keeps a copy of the files as they are before any replay. The folder lies inside the
    // workspace itself, and the test for regular files keeps the loop from trying to copy it.
    const std::string inputs = workspace.file("inputs");
    fs::create_directories(inputs);
    for (const auto& entry : fs::directory_iterator(workspace.file(".")))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), inputs + "/" + entry.path().filename().string());
    // The order matters: the spanning tree section names no distance table, so the section that
    // makes one and adds it to the project comes first. The one location file serves as origins,
    // destinations and centres.
    const std::string log =
        std::string(test::full_log_header) + open_section("open map file", "NET.006") +
        open_section("open origin file", "ORIGS001.DBF") + open_section("open destination file", "ORIGS001.DBF") +
        open_section("open flow file", "FLOWS002.DBF") +
        "# BEGIN CREATE NETWORK DISTANCE TABLE SECTION\r\n     # NAME ATTRIBUTE FILE:\r\n        NET00003.DBF\r\n"
        "     # FIELD NAME IMPEDANCE ATTRIBUTE:\r\n        LENGTH\r\n     # CONNECT METHOD:\r\n        NODES\r\n"
        "     # FIELD NAME ACCESS ATTRIBUTE:\r\n        LENGTH\r\n     # MULTIPLICATION FACTOR:\r\n         1\r\n"
        "     # SHORTEST DISTANCE:\r\n        .5\r\n     # IMPEDANCE UNIT:\r\n       Meters\r\n"
        "     # FOLDER OUTPUT FILE:\r\n        .\r\n     # NAME OUTPUT FILE:\r\n        NT.010\r\n"
        "     # BEGIN QUESTION\r\n        Do you wish to add the distance matrix to the current project?\r\n"
        "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n"
        "# END CREATE NETWORK DISTANCE TABLE SECTION\r\n"
        "# BEGIN CREATE SPANNING TREE SECTION\r\n     # OPTION:\r\n        full tree\r\n"
        "     # FOLDER OUTPUT FILE:\r\n        .\r\n     # NAME OUTPUT FILE:\r\n        TREE.BNA\r\n"
        "# END CREATE SPANNING TREE SECTION\r\n"
        "# BEGIN FLOW ASSIGNMENT SECTION\r\n     # USE FLOWS FROM FILE:\r\n        DATABASE FILE\r\n"
        "     # NAME ATTRIBUTE FILE:\r\n        NET00003.DBF\r\n     # FIELD NAME IMPEDANCE ATTRIBUTE:\r\n"
        "        LENGTH\r\n     # CONNECT METHOD:\r\n        NODES\r\n     # FIELD NAME ACCESS ATTRIBUTE:\r\n"
        "        LENGTH\r\n     # NAME FLOWSIZE FIELD:\r\n        TRIPS\r\n     # NAME ORIGIN REFERENCE FIELD:\r\n"
        "        ORIG\r\n     # NAME DESTINATION REFERENCE FIELD:\r\n        DEST\r\n"
        "     # FIELD NAME FLOW IN ANY DIRECTION:\r\n        FAanydir\r\n"
        "     # FIELD DECIMALS FLOW IN ANY DIRECTION:\r\n        1\r\n"
        "# END FLOW ASSIGNMENT SECTION\r\n"
        "# BEGIN TRANSPORT NETWORK ANALYSIS SECTION\r\n     # CENTRES ARE IN:\r\n        DESTINATIONS FILE\r\n"
        "     # NAME ATTRIBUTE FILE:\r\n        NET00003.DBF\r\n     # FIELD NAME IMPEDANCE ATTRIBUTE:\r\n"
        "        LENGTH\r\n     # CONNECT METHOD:\r\n        NODES\r\n     # FIELD NAME ACCESS ATTRIBUTE:\r\n"
        "        LENGTH\r\n     # MULTIPLICATION FACTOR:\r\n         1\r\n"
        "     # FIELD NAME NEAREST CENTRE:\r\n        NAcentre\r\n"
        "# END TRANSPORT NETWORK ANALYSIS SECTION\r\n";
    const std::vector<std::string> outputs = {"NT.012", "TREE.BNA", "NET00003.DBF"};
    std::vector<std::string> first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Puts the attribute table back without the fields of the last run. The files already
        // exist, and copy_file would throw without overwrite_existing.
        for (const auto& entry : fs::directory_iterator(inputs))
            fs::copy_file(entry.path(), workspace.file(entry.path().filename().string()),
                          fs::copy_options::overwrite_existing);
        // These are results and not in the copy, so they have to be deleted by name. NET00003.DBF
        // is not listed because the copy has just replaced it.
        for (const char* name : {"NT.010", "NT.012", "NT.014", "NT.015", "TREE.BNA"})
            fs::remove(workspace.file(name));
        ASSERT_EQ(test::replay_program(workspace, "analyses.flg", log), 0)
            << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("analyses_run.txt"));
        std::vector<std::string> got;
        for (const std::string& name : outputs)
            got.push_back(test::read_file(workspace.file(name)));
        // Three locations make a tree of two links, and each link has one header line ending in
        // -2.
        EXPECT_EQ(count_of(got[1], "\",-2\r\n"), 2u) << got[1];
        dbase::Table lines(workspace.file("NET00003.DBF"));
        // The log names the field FAanydir, but the table holds its name in capitals. The index is
        // checked before use because a missing field would make the reads below meaningless.
        const int any = lines.field_index("FAANYDIR");
        ASSERT_GE(any, 0);
        std::vector<double> loads;
        for (std::int32_t r = 0; r < lines.record_count(); ++r)
            loads.push_back(std::get<double>(lines.value(r, any)));
        // The 3 trips from A to B pass all three lines; the 5 from B to C, from x = 30 back to x =
        // 10, pass the second and the third. That makes 3, 3 + 5 and 3 + 5.
        EXPECT_EQ(loads, (std::vector<double>{3, 8, 8}));
        const int centre = lines.field_index("NACENTRE");
        ASSERT_GE(centre, 0);
        std::vector<std::string> centres;
        for (std::int32_t r = 0; r < lines.record_count(); ++r)
            centres.push_back(trim_blanks(std::get<std::string>(lines.value(r, centre))));
        // The legs are 5 for A, 2 for B and 1 for C. Node 10 costs 1 from C, which wins the first
        // two lines; node 30 costs 2 from B, which wins the third. A gets no line, as C is cheaper
        // even on the line that starts at A's node.
        EXPECT_EQ(centres, (std::vector<std::string>{"C", "C", "B"}));
        if (run == 1)
            first = got;
        else
            EXPECT_EQ(got, first);
    }
}

// Unlike the tests above, this one runs the commands in the test itself first, with the log open,
// and then has the program replay what they logged. Both replays are compared with the files of
// the direct run, so logging and replaying are tested together.
TEST_F(NetworkReplay, CentroidNetworksAndLabelRelocationReplayAlikeFromAFreshCopy)
{
    // C has a corner at 1,1, where A and B meet, so its lower side matches their upper sides point
    // for point.
    polygon_map(test::box_bna("A", 0, 0, 1, 1) + test::box_bna("B", 1, 0, 2, 1) +
                test::polygon_bna("C", {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {0, 2}, {0, 1}}));
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0.25, 0.25}, {1.75, 0.75}});
    // The copy has to be made before the commands run, because AREAS.001 is one of the map's files
    // and also one of the outputs compared below.
    const std::string inputs = workspace.file("inputs");
    fs::create_directories(inputs);
    for (const auto& entry : fs::directory_iterator(workspace.file(".")))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), inputs + "/" + entry.path().filename().string());
    std::string origins = workspace.file("ORIGS001.DBF");
    std::int32_t count = 0;
    dbf1file_load("R", origins, count);
    mapfiles.origin_file_path = origins;
    tables.db_extension = "DBF";

    // Written by the commands themselves: a two-way flow file, lines across
    // the border, then the relocation.
    log_open();
    NetworkState& n = network;
    n.tin_shape_connection = 6;
    n.tin_contiguity_restriction = 6;
    n.tin_direction = 6;
    shell.result_file_path = workspace.file("PAIRS002.DBF");
    centnet_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Just the connection changes for the second network; the other two settings stay as they were
    // set above.
    n.tin_shape_connection = 7;
    shell.result_file_path = workspace.file("TIN.BNA");
    centnet_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    CentReplOrig_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string written = log_close();
    EXPECT_NE(written.find("# DIRECTION:\r\n        Two way"), std::string::npos) << written;
    EXPECT_EQ(count_of(written, "# END CENTROID CONNECTING NETWORK SECTION"), 2u) << written;
    EXPECT_EQ(count_of(written, "# END LABEL RELOCATE SECTION"), 1u) << written;
    // Drops the header and whatever else comes before the first network section. The replay log
    // below gets its own header and opens the map and the origins itself, because here they were
    // loaded by direct calls.
    const std::string sections = written.substr(written.find("# BEGIN CENTROID"));

    const std::vector<std::string> outputs = {"PAIRS002.DBF", "TIN.BNA", "AREAS.001"};
    std::vector<std::string> expected;
    for (const std::string& name : outputs)
        expected.push_back(test::read_file(workspace.file(name)));
    // The three polygons give three points, and so one triangle with three sides.
    EXPECT_EQ(count_of(expected[1], "\"Delaunay\""), 3u) << expected[1];
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        for (const auto& entry : fs::directory_iterator(inputs))
            fs::copy_file(entry.path(), workspace.file(entry.path().filename().string()),
                          fs::copy_options::overwrite_existing);
        // AREAS.001 is left out because the copy above has put back the one from before the
        // relocation.
        for (const char* name : {"PAIRS002.DBF", "TIN.BNA"})
            fs::remove(workspace.file(name));
        const std::string log = std::string(test::full_log_header) + open_section("open map file", "AREAS.006") +
                                open_section("open origin file", "ORIGS001.DBF") + sections;
        ASSERT_EQ(test::replay_program(workspace, "tin.flg", log), 0)
            << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("tin_run.txt"));
        for (std::size_t k = 0; k < outputs.size(); ++k)
            EXPECT_EQ(test::read_file(workspace.file(outputs[k])), expected[k]) << outputs[k];
    }
}

} // namespace
} // namespace qv
