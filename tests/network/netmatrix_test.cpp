// The network distance table: cells worked by hand on small lines, pairs
// without a path, square tables, pairs on one edge, and the section's
// round trip and replay.
#include "network/netmatrix.h"
#include "platform/outputpass.h"

#include "distance/state.h"
#include "mapfiles/state.h"
#include "network/loadnet.h"
#include "network/state.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "project/batchfile.h"
#include "project/questions.h"
#include "shell/quorextend.h"
#include "network/fixture.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Runs the network table command on a small line map in the test workspace and reads back what it
// wrote. A test lays out lines and costs, places the locations, sets the parameters and calls
// build; the checks on cells, header, messages and log come after that. The cell file is read as
// doubles: the number of rows, the number of columns, then the cells origin by origin, so the
// first cell is at index 2.
class NetworkTable : public test::NetworkTest {
protected:
    // Four nodes 10 apart on the x axis, three edges of cost 10.
    void four_nodes(std::vector<test::Line> more = {}, std::vector<test::EdgeCost> more_costs = {})
    {
        // Extra lines go after the three fixed ones, which keep edge numbers 1 to 3. more_costs
        // needs one entry for each extra line, in the same order.
        std::vector<test::Line> lines = {{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}, {{{20, 0}, {30, 0}}}};
        lines.insert(lines.end(), more.begin(), more.end());
        line_map(lines);
        std::vector<test::EdgeCost> c(3, {10, 10});
        c.insert(c.end(), more_costs.begin(), more_costs.end());
        costs(c);
    }
    // Clears the abort flag so that a run does not start with the failure of the one before. Pass
    // answered as false for a run that is refused, stopped or ends in a warning, since it asks no
    // closing question that would use the reply.
    void build(const std::string& origins, const std::string& destinations, const std::string& name, int reply,
               bool answered = true)
    {
        shell.abort_flag = 0;
        mapfiles.origin_file_path = origins;
        mapfiles.destination_file_path = destinations;
        shell.result_file_path = workspace.file(name);
        if (answered)
            ui.queue_reply(reply);
        netmatrix_effe();
    }
    std::string header(const std::string& name) { return test::read_file(workspace.file(name)); }
};

TEST_F(NetworkTable, NodeMethodOnFourNodes)
{
    four_nodes();
    // The origins are nearest to nodes 1 and 4 with legs of 5 and 2, the destinations to nodes 2
    // and 3 with legs of 1 and 0.
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}, {20, 0}});
    parameters(true);
    build("ORIGS001.DBF", "DESTS001.DBF", "NT.010", reply::yes);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Two rows and two columns, then leg + path + leg: 5 + 10 + 1 = 16, 5 + 20 + 0 = 25, 2 + 20 +
    // 1 = 23 and 2 + 10 + 0 = 12.
    EXPECT_EQ(values<double>("NT.012"), (std::vector<double>{2, 2, 16, 25, 23, 12}));
    const std::string h = header("NT.010");
    EXPECT_EQ(h.rfind("type\r\n 12\r\nversion\r\n", 0), 0u) << h;
    // A name is matched together with the value on the line below it, so a right number under
    // another name does not pass. Minimum and diameter are the least and the greatest cell.
    for (const char* pair : {"attfield$\r\nOUT\r\n", "connectmethod\r\nnodes\r\nmulti", "multipl_factor\r\n 1\r\n",
                             "max_offnet\r\n 5\r\n", "minimum\r\n 12\r\ndiameter\r\n 25\r\n", "noxs\r\n 0\r\n"})
        EXPECT_NE(h.find(pair), std::string::npos) << pair << "\n" << h;
    EXPECT_EQ(h.find("diamin"), std::string::npos) << "not a square table";
    // The yes queued by build makes the cell file the table of the project, not the header that
    // was named as the result.
    EXPECT_EQ(mapfiles.distance_table_path, workspace.file("NT.012"));
    EXPECT_EQ(distance.disttable_type, 12);
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "- Largest distance from any origin/destination to nearest network node: 5\r\n"
                                 "- Largest distance between any origin/destination combination: 25\r\n\r\n"
                                 "Network distance matrix NT successfully created.\r\n\r\n"
                                 "Do you wish to add the distance matrix to the current project?");
}

// With the factor 0 the legs to the network count nothing: the report
// gives the longest leg found and says it was not counted, by either method.
TEST_F(NetworkTable, LegsLeftOutByAFactorOfZeroAreSaidToBeLeftOut)
{
    for (const bool nodes : {true, false}) {
        SCOPED_TRACE(nodes ? "nodes" : "lines");
        // Both methods run in one test, so the transcript is cleared first; otherwise the second
        // pass would count two questions.
        ui.clear_transcript();
        four_nodes();
        // The longest leg is 5 by either method: the point nearest to (0,5) is (0,0), which is
        // both node 1 and the start of the first edge.
        test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
        test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}, {20, 0}});
        parameters(nodes, false, 0);
        const std::string name = nodes ? "NT" : "NL";
        build("ORIGS001.DBF", "DESTS001.DBF", name + ".010", reply::yes);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        const auto questions = ui.events(UiEvent::Kind::question);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(
            questions[0].text.rfind(std::string("- Largest distance from any origin/destination to nearest network ") +
                                        (nodes ? "node" : "line") +
                                        ": 5\r\n  (not counted: the conversion factor of off-network legs is 0, "
                                        "so no distance includes them)\r\n",
                                    0),
            0u)
            << questions[0].text;
        // With the factor applied the leg is 5 x 0 = 0, and that is what the header gives, while
        // the report above names the leg of 5 as measured.
        EXPECT_NE(header(name + ".010").find("max_offnet\r\n 0\r\n"), std::string::npos)
            << "the header keeps its value";
    }
}

TEST_F(NetworkTable, AnUnreachableDestinationIsCountedAndWarned)
{
    // The fourth edge shares no node with the other three, so the network falls into two parts.
    four_nodes({{{{100, 0}, {110, 0}}}}, {{10, 10}});
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
    // (105,1) is equally near to both nodes of the far edge; whichever it is attached to, no path
    // from the origins gets there.
    test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}, {105, 1}});
    parameters(true);
    build("ORIGS001.DBF", "DESTS001.DBF", "NT.010", reply::yes, false);
    // Pairs without a path are a warning and no failure: the table is still written and the flag
    // stays 0.
    ASSERT_EQ(shell.abort_flag, 0);
    // -11 marks a pair without a path, and no legs are added to it. The cells 16 and 23 are worked
    // out as if the far edge were not there.
    EXPECT_EQ(values<double>("NT.012"), (std::vector<double>{2, 2, 16, -11, 23, -11}));
    // Pairs are counted, not destinations: one destination out of reach of two origins gives 2.
    EXPECT_NE(header("NT.010").find("noxs\r\n 2\r\n"), std::string::npos);
    EXPECT_EQ(last_message().rfind("WARNING: for 2 origin/destination combinations the distance could NOT be "
                                   "calculated due to bad connectivity of the network.",
                                   0),
              0u)
        << last_message();
    EXPECT_EQ(ui.events(UiEvent::Kind::question).size(), 0u) << "the table is not offered";
    EXPECT_TRUE(mapfiles.distance_table_path.empty());
}

// A shortest distance that no table holds is refused before the network is
// loaded; the message is the airline table's.
TEST_F(NetworkTable, AShortestDistanceNoTableHoldsIsRefused)
{
    four_nodes();
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
    // The value tried is the bound itself, which is refused because the distance must lie below
    // it.
    parameters(true, false, 1, 1e30f);
    // Listed after the locations are placed, so an equal list after the run shows that the refusal
    // left no new file.
    const auto before = test::folder_files(workspace.str());
    build("ORIGS001.DBF", "ORIGS001.DBF", "NT.010", reply::yes, false);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message(), "Shortest distance 1E+30 refused: it must be at least 0 and below 1E+30");
    EXPECT_EQ(test::folder_files(workspace.str()), before);
}

TEST_F(NetworkTable, SquareTablesCopyTheRowIndex)
{
    four_nodes();
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}, {11, 0}});
    parameters(true);
    // The two names differ in case alone and still count as one file, which makes the table
    // square.
    build("ORIGS001.DBF", "origs001.dbf", "SQ.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0);
    // The nodes are 1, 4 and 2 with legs of 5, 2 and 1: 5 + 30 + 2 = 37, 5 + 10 + 1 = 16 and 2 +
    // 20 + 1 = 23, mirrored across the diagonal. A location paired with itself gets the shortest
    // distance, .5.
    EXPECT_EQ(values<double>("SQ.012"), (std::vector<double>{3, 3, .5, 37, 16, 37, .5, 23, 16, 23, .5}));
    EXPECT_EQ(test::read_file(workspace.file("SQ.014")), test::read_file(workspace.file("SQ.015")));
    // diamin and diamax cover the diagonal, offmin and offmax the cells beside it.
    EXPECT_NE(header("SQ.010").find("diamin\r\n .5\r\ndiamax\r\n .5\r\noffmin\r\n 16\r\noffmax\r\n 37\r\n"),
              std::string::npos)
        << header("SQ.010");
    // Directional: the destinations are attached on their own and the
    // columns indexed anew.
    parameters(true, true);
    build("ORIGS001.DBF", "origs001.dbf", "SQ.010", reply::no);
    // The costs of four_nodes are equal in both directions, so the directional run must arrive at
    // the same cells.
    EXPECT_EQ(values<double>("SQ.012"), (std::vector<double>{3, 3, .5, 37, 16, 37, .5, 23, 16, 23, .5}));
    EXPECT_NE(header("SQ.010").find("out attfield$\r\nOUT\r\nhome attfield$\r\nHOME\r\n"), std::string::npos);
}

// One edge from (0,0) to (10,0) and, for the loop, a way back from its end
// to its start; origin and destination 1 off the edge at the fractions given.
struct SameEdgeCase {
    const char* name;
    double origin_fraction, destination_fraction;
    // Costs of the whole edge, out from (0,0) to (10,0) and home for the way back; -1 closes a
    // direction. A trip over part of the edge pays that share of the cost.
    std::optional<double> out, home;
    bool loop;
    double cell;
};

class SameEdge : public NetworkTable, public ::testing::WithParamInterface<SameEdgeCase> {};

TEST_P(SameEdge, TheDirectionOfTravelDecides)
{
    const SameEdgeCase& c = GetParam();
    std::vector<test::Line> lines = {{{{0, 0}, {10, 0}}}};
    std::vector<test::EdgeCost> edge_costs = {{c.out, c.home}};
    if (c.loop) {
        // The way back runs round by y = -30, far enough off that both locations still attach to
        // the straight edge. It is closed against its own direction.
        lines.push_back({{{10, 0}, {10, -30}, {0, -30}, {0, 0}}});
        edge_costs.push_back({20, -1});
    }
    line_map(lines);
    costs(edge_costs);
    test::place_locations(workspace.file("ORIGS001.DBF"), {{c.origin_fraction * 10, 1}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{c.destination_fraction * 10, 1}});
    parameters(false, true);
    // With a shortest distance of 0 no lower bound can stand in for a cell that came out too
    // small. It is set after parameters, so that this value is the one build uses.
    distance.network_shortest_distance = 0;
    build("ORIGS001.DBF", "DESTS001.DBF", "SE.010", reply::no, true);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_FLOAT_EQ(values<double>("SE.012").at(2), c.cell);
}

// The two legs add 2. Forward: .5 x 10 + 2 = 7. Back at the home cost: .5 x 20 + 2 = 12. With home
// closed, the trip from .7 to .2 goes on to the end, round the loop and in again from the start: 3
// + 20 + 2 + 2 = 27. In the last case the closed way back does not hinder forward travel.
INSTANTIATE_TEST_SUITE_P(Cases, SameEdge,
                         ::testing::Values(SameEdgeCase{"Forward", .2, .7, 10, 10, false, 7},
                                           SameEdgeCase{"BackAtTheHomeCost", .7, .2, 10, 20, false, 12},
                                           SameEdgeCase{"HomeClosedTakesTheLoop", .7, .2, 10, -1, true, 27},
                                           SameEdgeCase{"HomeClosedForward", .2, .7, 10, -1, false, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkTable, ALineAttachmentListsItsEntries)
{
    four_nodes();
    test::place_locations(workspace.file("ORIGS001.DBF"), {{12, 3}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{25, -1}});
    parameters(false);
    build("ORIGS001.DBF", "DESTS001.DBF", "LN.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0);
    // From 12 on edge 2: 8 to node 3, then 5 along edge 3; legs 3 and 1.
    EXPECT_EQ(values<double>("LN.012"), (std::vector<double>{1, 1, 17}));
    ASSERT_EQ(QuorExtend.ListSort.size(), 2u);
    // The entry begins with the edge number. After the 2, the distance from the start of edge 2 at
    // (10,0), come the point on the edge, 12 0, the leg of 3, the location itself, 12 3, and R for
    // an origin with its label A.
    EXPECT_EQ(QuorExtend.ListSort[0], " 000000002 000000006  00000002. 12 0 3 12 3 RA");
    // The destination is 5 past the start of edge 3 at (20,0) and has C before its label.
    EXPECT_EQ(QuorExtend.ListSort[1], " 000000003 000000008  00000005. 25 0 1 25 -1 CA");
    EXPECT_NE(header("LN.010").find("connectmethod\r\nlines\r\naccessfield$\r\nOUT\r\n"), std::string::npos);
}

TEST_F(NetworkTable, ANullCoordinateIsRefused)
{
    four_nodes();
    const HeldRewrite w_as_another_program(workspace.file("NULLS001.DBF"));
    dbase::TableWriter w(
        workspace.file("NULLS001.DBF"),
        {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    // X is filled and Y left null, so the refusal must name the coordinate that lacks a value and
    // not read it as 0.
    w.append({std::string("A"), 1.0, dbase::Value{}});
    w.commit();
    test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}});
    parameters(true);
    build("NULLS001.DBF", "DESTS001.DBF", "NU.010", reply::yes, false);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Record 1 of NULLS001.DBF has no Y coordinate"), std::string::npos) << last_message();
    EXPECT_FALSE(fs::exists(workspace.file("NU.012")));
}

TEST_F(NetworkTable, AStopLeavesTheOldTableAndNoSection)
{
    four_nodes();
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}, {20, 0}});
    parameters(true);
    // This is the table that must survive; the yes also makes it the table of the project.
    build("ORIGS001.DBF", "DESTS001.DBF", "NT.010", reply::yes);
    const std::string before = test::read_file(workspace.file("NT.012"));
    // Enough origins for the rows to report their progress step by step.
    std::vector<std::pair<double, double>> many;
    for (int k = 0; k < 100; ++k)
        many.push_back({k * .3, 1});
    test::place_locations(workspace.file("ORIGS001.DBF"), many);
    const int first = ui.yields;
    // A full run under another name counts the yields. The other name keeps the bytes of NT.012,
    // and the no keeps it as the project's table.
    build("ORIGS001.DBF", "DESTS001.DBF", "TRIAL.010", reply::no);
    const int yields = ui.yields - first;
    ASSERT_GE(yields, 10);
    // Stops at the first yield, then at the second, and so on up to one before the last that was
    // counted. Wherever the stop falls, the old bytes and the project's table must stay.
    for (int stop_at = 1; stop_at < yields; ++stop_at) {
        SCOPED_TRACE(stop_at);
        // The log is kept during each stopped run, as a section written too early could not be
        // seen without it.
        log_open();
        shell.io_mode = io::logging;
        // The flag has to be set from inside the run: build clears it at the start, so setting it
        // beforehand would have no effect.
        ui.at_yield(stop_at, [] { shell.abort_flag = -1; });
        build("ORIGS001.DBF", "DESTS001.DBF", "NT.010", reply::no, false);
        const std::string log = log_close();
        shell.io_mode = io::interactive;
        EXPECT_EQ(shell.abort_flag, -1) << "a stop is no success";
        EXPECT_EQ(test::read_file(workspace.file("NT.012")), before);
        EXPECT_EQ(mapfiles.distance_table_path, workspace.file("NT.012"));
        EXPECT_EQ(log.find("CREATE NETWORK DISTANCE TABLE SECTION"), std::string::npos) << log;
    }
}

TEST_F(NetworkTable, TheSectionRoundTripsAndReplays)
{
    four_nodes();
    test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}, {30, -2}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{10, 1}, {20, 0}});
    parameters(false, true, 1.5f, .25f);
    // Set after parameters, so that HOME is the access field which the section has to carry.
    distance.network_access_field = "HOME";
    log_open();
    shell.io_mode = io::logging;
    build("ORIGS001.DBF", "DESTS001.DBF", "NT.010", reply::yes);
    const std::string log = log_close();
    shell.io_mode = io::interactive;
    const std::string w = workspace.str();
    EXPECT_NE(log.find("# BEGIN CREATE NETWORK DISTANCE TABLE SECTION\r\n     # NAME ATTRIBUTE FILE:\r\n        " + w +
                       "/NET00003.DBF"),
              std::string::npos)
        << log;
    // Field names are padded to ten characters, and a fraction loses its leading zero. The entries
    // are compared as one piece, so their order counts too.
    EXPECT_NE(log.find("     # FIELD NAME IMPEDANCE (OUT) ATTRIBUTE:\r\n        OUT       \r\n"
                       "     # FIELD NAME IMPEDANCE (HOME) ATTRIBUTE:\r\n        HOME      \r\n"
                       "     # CONNECT METHOD:\r\n        LINES\r\n     # FIELD NAME ACCESS ATTRIBUTE:\r\n"
                       "        HOME      \r\n     # MULTIPLICATION FACTOR:\r\n        1.5\r\n"
                       "     # SHORTEST DISTANCE:\r\n        .25\r\n     # IMPEDANCE UNIT:\r\n"
                       "       Meters              \r\n     # FOLDER OUTPUT FILE:\r\n        " +
                       w + "/\r\n     # NAME OUTPUT FILE:\r\n        NT.010\r\n"),
              std::string::npos)
        << log;
    const std::string matrix = test::read_file(workspace.file("NT.012"));
    // With the cell file deleted and the settings reset, the replay must take everything from the
    // section and write the file anew; otherwise the checks below could pass on what the first run
    // left.
    fs::remove(workspace.file("NT.012"));
    distance = DistanceState{};
    replay_from_menu(log.substr(log.find("# BEGIN CREATE NETWORK")));
    shell.io_mode = io::interactive;
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::read_file(workspace.file("NT.012")), matrix);
    // -1 stands for yes here, and the 0 below means connection along the lines.
    EXPECT_EQ(distance.network_directional, -1);
    EXPECT_EQ(distance.network_connect_nodes, 0);
    EXPECT_EQ(distance.network_home_impedance_field, "HOME");
    EXPECT_FLOAT_EQ(distance.network_multiplication_factor, 1.5f);
}

TEST_F(NetworkTable, AnOriginOnALoopLeavesByItsOpenLeg)
{
    // A loop from (0,0) round the square back to (0,0), open only in its
    // own direction, and a road on to (-10,0).
    line_map({{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}}, {{{0, 0}, {-10, 0}}}});
    costs({{40, -1}, {10, 10}});
    // This origin meets the loop at (0,5), 5 of 40 from its start. Going back those 5 against the
    // closed direction would give 1 + 5 + 10 + 1 = 17, so the cell shows which way was taken.
    test::place_locations(workspace.file("ORIGS001.DBF"), {{-1, 5}});
    test::place_locations(workspace.file("DESTS001.DBF"), {{-10, 1}});
    parameters(false, true);
    distance.network_access_field = "OUT";
    // Loaded here just to look at the ends: the case rests on the loop starting and ending at one
    // node.
    ASSERT_TRUE(network_load(workspace.file("NET00003.DBF")));
    ASSERT_EQ(network.edge_start_node[1], network.edge_end_node[1]) << "the first line is a loop";
    build("ORIGS001.DBF", "DESTS001.DBF", "LP.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Forward round the loop: .875 x 40 + 1, then 10 and the leg of 1.
    EXPECT_EQ(values<double>("LP.012").at(2), 47);
}

// The table is the same bytes whatever number of cores works out its paths,
// by nodes and along the lines: each part labels its own origins, and the
// rows are finished and written in order.
TEST_F(NetworkTable, TheSameBytesOnOneThreeAndEightCores)
{
    // A street grid of 12 x 12 crossings, each street its own cost.
    std::vector<test::Line> lines;
    std::vector<test::EdgeCost> edge_costs;
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b + 1 < 12; ++b) {
            lines.push_back({{{b * 10.0, a * 10.0}, {b * 10.0 + 10, a * 10.0}}});
            lines.push_back({{{a * 10.0, b * 10.0}, {a * 10.0, b * 10.0 + 10}}});
            // Costs run from 5 to 15, and one more for the crossing street: a = 1, b = 2 gives 13
            // % 11 = 2, so 7 and 8.
            const double cost = 5 + (a * 7 + b * 3) % 11;
            edge_costs.push_back({cost, cost});
            edge_costs.push_back({cost + 1, cost + 1});
        }
    line_map(lines);
    costs(edge_costs);
    std::vector<std::pair<double, double>> origins, destinations;
    for (int k = 0; k < 40; ++k) {
        // 37, 53, 29 and 17 share no factor with 110, so no two of the 40 origins coincide, nor
        // two of the destinations, and every run gets the same ones.
        origins.push_back({(k * 37) % 110 + .5, (k * 53) % 110 + 1.5});
        destinations.push_back({(k * 29) % 110 + 2.5, (k * 17) % 110 + .25});
    }
    test::place_locations(workspace.file("ORIGS001.DBF"), origins);
    test::place_locations(workspace.file("DESTS001.DBF"), destinations);
    for (const bool nodes : {true, false}) {
        // Kept per method: the run on one core sets the bytes for the runs on three and eight, and
        // the two methods are not compared with each other.
        std::string first;
        for (const char* cores : {"1", "3", "8"}) {
            SCOPED_TRACE(std::string(nodes ? "nodes, " : "lines, ") + cores + " cores");
            const test::EnvironmentValue count("QUORVAN_CORES", cores);
            // Without this check, three runs on the same number of cores would agree and prove
            // nothing.
            ASSERT_EQ(core_count(), std::atol(cores));
            // The files of the run before are removed, so the bytes read below come from this run.
            for (const auto& file : fs::directory_iterator(workspace.path()))
                if (file.path().filename().string().rfind("NT.", 0) == 0)
                    fs::remove(file.path());
            parameters(nodes);
            build("ORIGS001.DBF", "DESTS001.DBF", "NT.010", reply::no);
            ASSERT_EQ(shell.abort_flag, 0) << last_message();
            const std::string made = test::read_file(workspace.file("NT.012"));
            // Two counts and 1600 cells, so that short files cannot pass as equal.
            ASSERT_EQ(made.size(), (40u * 40u + 2u) * sizeof(double));
            if (first.empty())
                first = made;
            else
                EXPECT_TRUE(made == first);
        }
    }
}

} // namespace
} // namespace qv
