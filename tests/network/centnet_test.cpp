// The centroid connecting network over small polygon maps: neighbours found
// through shared edges, one connection per pair, lines across the common
// border, the main-polygon rule, flow files one and two way, the dialog.
#include "network/centnet.h"

#include "network/labelreloc.h"

#include "mapfiles/loaders.h"
#include "network/fixture.h"
#include "network/state.h"
#include "platform/dbase.h"
#include "shell/text.h"
#include "support/kill_points.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace qv {
namespace {

const auto object = test::polygon_bna;
// Takes a label, then the lower left and upper right corners: ("Left", 1, 0, 2, 1) is a unit
// square starting at x = 1.
const auto box = test::box_bna;

// A and B share the border x = 2 in two pieces, with C set in between.
const std::string notched = object("A", {{0, 0}, {2, 0}, {2, 1}, {1.5, 1}, {1.5, 2}, {2, 2}, {2, 3}, {0, 3}, {0, 0}}) +
                            object("B", {{2, 0}, {4, 0}, {4, 3}, {2, 3}, {2, 2}, {2.5, 2}, {2.5, 1}, {2, 1}, {2, 0}}) +
                            box("C", 1.5, 1, 2.5, 2);

// Each test lays out a map, runs the executor through build and reads the result back, with
// headers for BNA text and with records for a flow table. The options live in the shared network
// state, so build sets all three on each call and nothing carries over from the run before.
class Centnet : public test::NetworkTest {
protected:
    // Runs the executor into `name` and returns the file's text.
    std::string build(const std::string& name, bool straight, bool main_only, bool two_way = false)
    {
        // In each of these options 6 stands for the first choice and 7 for the second; for the
        // direction, 6 is two way and 7 one way.
        network.tin_shape_connection = straight ? 6 : 7;
        network.tin_contiguity_restriction = main_only ? 6 : 7;
        network.tin_direction = two_way ? 6 : 7;
        shell.result_file_path = workspace.file(name);
        centnet_effe();
        // The returned text serves the BNA tests. For a DBF name the callers ignore it and open
        // the table through records.
        return test::read_file(workspace.file(name));
    }
    // The object headers of a BNA text.
    static std::vector<std::string> headers(const std::string& bna)
    {
        std::vector<std::string> found;
        for (const std::string& line : split_crlf(bna)) {
            // Only header lines open with a quote, coordinate lines do not, so the number of lines
            // found is the number of connections.
            if (!line.empty() && line.front() == '"')
                found.push_back(line);
        }
        return found;
    }
    static std::vector<std::string> records(const std::string& path)
    {
        std::vector<std::string> rows;
        dbase::Table table(path);
        const auto text = [&](std::int32_t r, const char* field) {
            // Character fields are padded with blanks to their width, so they are trimmed before
            // they are joined. SCORE is read as text too, and a record becomes "1 A B".
            return trim_blanks(std::get<std::string>(table.value(r, table.field_index(field))));
        };
        // Rows keep the order of the file; a test that does not care about the order sorts them
        // itself.
        for (std::int32_t r = 0; r < table.record_count(); ++r)
            rows.push_back(text(r, "SCORE") + " " + text(r, "LABEL1") + " " + text(r, "LABEL2"));
        return rows;
    }
    void select(const std::string& label, bool selected)
    {
        // The seek below goes by kind and label, so the label index has to be active first. A
        // failed assertion leaves only this helper, not the test that called it.
        rc_table.set_index(RcIndex::ldex);
        ASSERT_TRUE(rc_table.seek(SeekCompare::equal, rc_code::polygon, label));
        RcRow row = rc_table.row();
        row.selectcode = selected;
        rc_table.update(row);
    }
};

TEST_F(Centnet, NeighboursAreJoinedOncePerPairWhateverTheOutput)
{
    polygon_map(notched);
    // A and B meet in two separate border pieces and must still appear once. The last number is
    // the count of points in the line, written negative.
    const std::vector<std::string> pairs = {"\"A/B\",\"Delaunay\",-2", "\"A/C\",\"Delaunay\",-2",
                                            "\"B/C\",\"Delaunay\",-2"};
    std::vector<std::string> straight = headers(build("STRAIGHT.BNA", true, true));
    // The order of the connections is no part of the expectation, so both sides are compared
    // sorted.
    std::sort(straight.begin(), straight.end());
    EXPECT_EQ(straight, pairs);
    EXPECT_EQ(last_message(), "Successfully created " + workspace.file("STRAIGHT.BNA"));
    // The border x = 2 is vertical, so the straight line always crosses it.
    EXPECT_EQ(headers(build("BORDER.BNA", false, true)).size(), 3u);

    build("ONEWAY02.DBF", true, true);
    std::vector<std::string> one = records(workspace.file("ONEWAY02.DBF"));
    std::sort(one.begin(), one.end());
    EXPECT_EQ(one, (std::vector<std::string>{"1 A B", "1 A C", "1 B C"}));
    build("TWOWAY02.DBF", true, true, true);
    // Left unsorted on purpose: the loop below relies on each pair being followed directly by its
    // reverse.
    const std::vector<std::string> two = records(workspace.file("TWOWAY02.DBF"));
    ASSERT_EQ(two.size(), 6u);
    for (std::size_t r = 0; r < 6; r += 2) {
        SCOPED_TRACE(r);
        EXPECT_EQ(two[r].substr(0, 2), "1 ");
        // The fixed positions work because the labels are single letters: in "1 A B" position 2 is
        // A and position 4 is B, so the next record must be "2 B A".
        EXPECT_EQ(two[r + 1], "2 " + two[r].substr(4, 1) + " " + two[r].substr(2, 1)) << "the reverse follows";
    }
}

TEST_F(Centnet, LinesAcrossTheBorderDetourByTheNearerEndWhenTheStraightLinePassesBeside)
{
    // A's label point (2, 1), B's (4, 4), C's (5, 1): A-B would pass left of
    // their shared edge (3..4, 2); A-C and B-C cross theirs.
    polygon_map(object("A", {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {0, 2}, {0, 0}}) +
                object("B", {{3, 2}, {4, 2}, {5, 2}, {5, 6}, {3, 6}, {3, 2}}) +
                object("Cee", {{4, 0}, {6, 0}, {6, 2}, {5, 2}, {4, 2}, {4, 0}}));
    // The straight line from (2, 1) to (4, 4) reaches y = 2 at x = 2.67, outside the shared edge
    // from 3 to 4. The end (3, 2) is 0.33 away and (4, 2) 1.33, so the detour goes by (3, 2) and
    // the line has three points.
    const std::string text = build("BORDER.BNA", false, true);
    EXPECT_NE(text.find("\"A/B\",\"Delaunay\",-3\r\n2,1\r\n3,2\r\n4,4\r\n"), std::string::npos) << text;
    // The second label of a two-point line is trimmed as on the others.
    EXPECT_NE(text.find("\"A/Cee\",\"Delaunay\",-2\r\n2,1\r\n5,1\r\n"), std::string::npos) << text;
    // This line reaches y = 2 at x = 4.67, inside the shared edge from 4 to 5, and so needs no
    // detour.
    EXPECT_NE(text.find("\"B/Cee\",\"Delaunay\",-2\r\n4,4\r\n5,1\r\n"), std::string::npos) << text;
    EXPECT_EQ(headers(text).size(), 3u);
    // With the straight option the same pair A/B keeps its two points although the line passes
    // beside the border.
    const std::string straight = build("STRAIGHT.BNA", true, true);
    EXPECT_NE(straight.find("\"A/B\",\"Delaunay\",-2\r\n2,1\r\n4,4\r\n"), std::string::npos) << straight;
}

// An object with several rings is one point list that returns to its very first point after each
// further ring. Twin closes its small square at (0, 0), runs round the large one from (10, 0) and
// ends at (0, 0) again.
TEST_F(Centnet, MainPolygonsOnlyLeaveOutPartsWithoutTheLabelPoint)
{
    // Twin: a small square beside Left and a large one, holding its label
    // point, beside Right. Ring: a square with a hole that Lake fills.
    polygon_map(
        object("Twin", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {10, 0}, {14, 0}, {14, 4}, {10, 4}, {10, 0}, {0, 0}}) +
        box("Left", 1, 0, 2, 1) + box("Right", 14, 0, 16, 4) +
        object("Ring",
               {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}, {23, 3}, {27, 3}, {27, 7}, {23, 7}, {23, 3}, {20, 0}}) +
        box("Lake", 23, 3, 27, 7));
    // Left touches only Twin's small square, so its pair appears only when all polygons count.
    // Lake meets Ring along the edge of the hole, which belongs to the connection in both cases.
    struct Case {
        bool main_only;
        std::vector<std::string> pairs;
    };
    // Areas are numbered in the order of their labels.
    for (const Case& c :
         {Case{true, {"1 Lake Ring", "1 Right Twin"}}, Case{false, {"1 Lake Ring", "1 Left Twin", "1 Right Twin"}}}) {
        SCOPED_TRACE(c.main_only);
        // Both cases write to the same name, so the exact comparison would also show records left
        // from the first.
        build("TWIN0002.DBF", true, c.main_only);
        std::vector<std::string> got = records(workspace.file("TWIN0002.DBF"));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.pairs);
    }
}

TEST_F(Centnet, UnselectedAreasTakeNoPartAndLongLabelsAreCut)
{
    polygon_map(box("A long label of area one", 0, 0, 1, 1) + box("Middle", 1, 0, 2, 1) +
                box("A long label of area three", 2, 0, 3, 1));
    // The two outer boxes touch only Middle. Without it no pair is left, and the output has to be
    // empty rather than joining the outer areas across the gap.
    select("Middle", false);
    EXPECT_TRUE(headers(build("NONE.BNA", true, true)).empty());
    EXPECT_EQ(test::read_file(workspace.file("NONE.BNA")), "");
    select("Middle", true);
    // Both long labels begin alike, so after the cut the two different connections carry the same
    // header.
    EXPECT_EQ(headers(build("CUT.BNA", true, true)),
              std::vector<std::string>(2, "\"A long label of/Middle\",\"Delaunay\",-2"));
    build("LONG0002.DBF", true, true);
    // The flow table, unlike the BNA header, keeps the label whole.
    EXPECT_EQ(records(workspace.file("LONG0002.DBF")).front(), "1 A long label of area one Middle");
}

// Over cells that are the Voronoi polygons of their label points the network
// is their Delaunay triangulation: a patch of hexagons, whose centres form a
// triangular lattice, against scipy's triangulation of the centres (less
// the flat triangles that rounding makes of collinear centres on the hull).
TEST_F(Centnet, OverVoronoiCellsTheNetworkIsTheDelaunayTriangulation)
{
    if (!test::python_module_present("scipy.spatial"))
        GTEST_SKIP() << "scipy is not installed";
    // Vertices on integer steps (X, Y) as (X * sqrt(3) / 2, Y / 2), so that
    // neighbouring cells write their shared corners alike.
    const double h = std::sqrt(3.0) / 2;
    // Takes integer steps to coordinates. The corners two steps above and below a centre are 1
    // away from it, and so are the other four, as h * h + 0.5 * 0.5 = 1.
    const auto corner = [&](int x, int y) { return std::pair<double, double>{x * h, y * 0.5}; };
    std::string bna;
    std::string centres;
    std::vector<std::string> labels;
    for (int r = 0; r < 5; ++r) {
        for (int q = 0; q < 6; ++q) {
            // Moving on by one in q shifts the centre by 2h, and by one in r by (h, 1.5). Both are
            // a distance of sqrt(3), which makes the lattice triangular.
            const int x = 2 * q + r, y = 3 * r;
            labels.push_back("H" + std::to_string(q) + "_" + std::to_string(r));
            bna += object(labels.back(),
                          {corner(x + 1, y + 1), corner(x, y + 2), corner(x - 1, y + 1), corner(x - 1, y - 1),
                           corner(x, y - 2), corner(x + 1, y - 1), corner(x + 1, y + 1)});
            // Centres are written in the same order as labels are collected, because the script
            // answers with line indices. H2_1 is index 1 * 6 + 2 = 8 in both.
            centres += std::to_string(x * h) + " " + std::to_string(y * 0.5) + "\n";
        }
    }
    polygon_map(bna);
    std::vector<std::string> got;
    for (const std::string& header : headers(build("HEX.BNA", true, true))) {
        // Takes the text between the first two quotes, so "H0_0/H1_0" loses its quotes and the
        // rest of the header.
        const std::string pair = header.substr(1, header.find('"', 1) - 1);
        const std::string a = pair.substr(0, pair.find('/')), b = pair.substr(pair.find('/') + 1);
        // The smaller name goes first here and in the expected list, so the order in which either
        // side names a pair does not matter.
        got.push_back(std::min(a, b) + "/" + std::max(a, b));
    }
    std::sort(got.begin(), got.end());

    test::write_file(workspace.file("centres.txt"), centres);
    // The cross product is twice the area of a triangle: about 2.6 for a proper one of this
    // lattice and close to 0 for a flat one, so 1e-3 separates them clearly. Sorted index pairs in
    // a set keep an edge shared by two triangles from being printed twice.
    test::write_file(workspace.file("tri.py"), "import numpy\nfrom scipy.spatial import Delaunay\n"
                                               "p = numpy.loadtxt('" +
                                                   workspace.file("centres.txt") +
                                                   "')\n"
                                                   "edges = set()\n"
                                                   "for t in Delaunay(p).simplices:\n"
                                                   "    a, b, c = p[t]\n"
                                                   "    if abs(numpy.cross(b - a, c - a)) < 1e-3:\n"
                                                   "        continue\n"
                                                   "    for i in range(3):\n"
                                                   "        a, b = sorted((int(t[i]), int(t[(i + 1) % 3])))\n"
                                                   "        edges.add((a, b))\n"
                                                   "for a, b in sorted(edges):\n"
                                                   "    print(a, b)\n");
    // A failing script ends the test here, before its output would be read as an expectation.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + workspace.file("tri.py") + " > " + workspace.file("tri.txt")).c_str()),
              0);
    std::vector<std::string> expected;
    std::istringstream in(test::read_file(workspace.file("tri.txt")));
    // Reading stops at the first pair that cannot be extracted, normally the end of the file; an
    // index beyond the labels throws.
    for (std::size_t a = 0, b = 0; in >> a >> b;)
        expected.push_back(std::min(labels.at(a), labels.at(b)) + "/" + std::max(labels.at(a), labels.at(b)));
    std::sort(expected.begin(), expected.end());
    // The lattice's neighbours along q, along r and along the short diagonal.
    EXPECT_EQ(expected.size(), 5u * 5 + 6 * 4 + 5 * 4);
    EXPECT_EQ(got, expected);
}

TEST_F(Centnet, ALabelPointOffItsAreasGridStopsWithoutOutputOrSection)
{
    polygon_map(
        object("Twin", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {10, 0}, {14, 0}, {14, 4}, {10, 4}, {10, 0}, {0, 0}}) +
        box("Right", 14, 0, 16, 4));
    // Moved far beyond the area's box by a relocation.
    test::place_locations(workspace.file("ORIGS001.DBF"), {{1e7, 1e7}});
    // The file's one point is loaded as record A of kind R and renamed to Twin, so that the
    // replacement finds the area of that name. Right has no counterpart, hence 1/2 in the message.
    std::string origins = workspace.file("ORIGS001.DBF");
    std::int32_t count = 0;
    dbf1file_load("R", origins, count);
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "A"));
    RcRow row = rc_table.row();
    row.Label = "Twin";
    rc_table.update(row);
    mapfiles.origin_file_path = origins;
    CentReplOrig_Go();
    ASSERT_EQ(last_message(), "1/2 label locations replaced in " + mapfiles.map_file_path);

    // The log is opened only now, so that it covers the failing build and not the steps that
    // prepared it.
    log_open();
    build("STOP.BNA", true, true);
    const std::string log = log_close();
    EXPECT_EQ(last_message(), "Topological errors in Map File AREAS.006 involving object \"Twin\"\r\n"
                              "make further operation impossible");
    EXPECT_NE(shell.abort_flag, 0) << "a replay stops here";
    EXPECT_FALSE(fs::exists(workspace.file("STOP.BNA")));
    EXPECT_EQ(log.find("CENTROID CONNECTING NETWORK SECTION"), std::string::npos) << log;
    // The flag stays set after the failure and has to be cleared by hand before the next build.
    shell.abort_flag = 0;
    EXPECT_EQ(headers(build("ALL.BNA", true, false)).size(), 1u) << "all polygons need no label point";
}

TEST_F(Centnet, AnAbortKeepsTheOldOutputAndLeavesNoSection)
{
    polygon_map(notched);
    for (const char* name : {"TIN.BNA", "PAIRS002.DBF"}) {
        SCOPED_TRACE(name);
        test::write_file(workspace.file(name), "old");
        // A first undisturbed run counts the yields, which gives the range of places where the
        // later runs are stopped.
        const int first = ui.yields;
        build(name, true, true);
        ASSERT_EQ(shell.abort_flag, 0);
        const int yields = ui.yields - first;
        // With four yields the loop below still runs once, for stop_at = 1; with fewer it would
        // pass without testing anything.
        ASSERT_GE(yields, 4) << "a yield in each pass";
        // Every yield of the two passes; the last two come with the end of
        // the long operation and the closing message.
        for (int stop_at = 1; stop_at < yields - 2; ++stop_at) {
            SCOPED_TRACE(stop_at);
            // The counting run has replaced the file, so the old content is put back before each
            // aborted run.
            test::write_file(workspace.file(name), "old");
            log_open();
            shell.io_mode = io::logging;
            // Sets the abort flag from inside the running build, as an interruption by the user
            // would.
            ui.at_yield(stop_at, [] { shell.abort_flag = -1; });
            // build returns what the file holds afterwards, so "old" means that the aborted run
            // did not replace it.
            EXPECT_EQ(build(name, true, true), "old");
            EXPECT_EQ(shell.abort_flag, -1);
            const std::string log = log_close();
            shell.io_mode = io::interactive;
            // The executor leaves the flag at -1, and the next round needs it cleared to start
            // afresh.
            shell.abort_flag = 0;
            EXPECT_EQ(log.find("CENTROID CONNECTING NETWORK SECTION"), std::string::npos) << log;
            test::expect_no_work_files(workspace);
        }
    }
}

TEST_F(Centnet, TheDialogSetsTheOptionsAndAFlowFileNameFollowsTheRule)
{
    polygon_map(box("A", 0, 0, 1, 1) + box("B", 1, 0, 2, 1));
    tables.db_extension = "DBF";
    struct Case {
        // The two booleans tell whether the second button of each pair is chosen; the three
        // numbers are the options expected afterwards.
        std::string chosen;
        bool second_shape, second_polygons;
        std::string output;
        std::string first_caption;
        std::int16_t shape, contiguity, direction;
    };
    // For a flow file the first pair of buttons is captioned by direction and sets that option
    // instead: the second button gives 6, two way, while the shape goes back to 6 even after the 7
    // of the first case. The stem is filled with zeros to eight characters, so net becomes
    // net00002 and pairs becomes pairs002.
    for (const Case& c : {Case{workspace.file("tin.bna"), true, true, "tin.bna", "Straight", 7, 7, 7},
                          Case{workspace.file("net.txt"), true, false, "net00002.DBF", "One way", 6, 6, 6},
                          Case{workspace.file("pairs.dbf"), false, false, "pairs002.DBF", "One way", 6, 6, 7}}) {
        SCOPED_TRACE(c.chosen);
        // The file choice and the form's answer are queued before centnet_set, which asks for both
        // while it runs.
        ui.queue_file(c.chosen);
        std::string caption;
        ui.queue_form("QuorTIN", [&](ModalForm& base) {
            auto& f = static_cast<QuorTinForm&>(base);
            // Kept for a check after the run: if the form never opened, the caption would stay
            // empty and the comparison would fail.
            caption = f["OBstraight"].text;
            EXPECT_TRUE(f["OBstraight"].value && f["OByes"].value) << "the designed defaults";
            // Values are assigned directly, so both buttons of a pair are set to opposite states.
            f["OBstraight"].value = !c.second_shape;
            f["OBborder"].value = c.second_shape;
            f["OByes"].value = !c.second_polygons;
            f["OBno"].value = c.second_polygons;
            f.CbOK_Click();
        });
        centnet_set();
        EXPECT_EQ(caption, c.first_caption);
        EXPECT_EQ(network.tin_shape_connection, c.shape);
        EXPECT_EQ(network.tin_contiguity_restriction, c.contiguity);
        EXPECT_EQ(network.tin_direction, c.direction);
        EXPECT_TRUE(fs::exists(workspace.file(c.output))) << last_message();
    }
    // Cancelling the form must leave neither an output file nor a raised abort flag, although a
    // file name had already been chosen.
    ui.queue_file(workspace.file("cancelled.bna"));
    ui.queue_form("QuorTIN", [](ModalForm& f) { static_cast<QuorTinForm&>(f).CbCancel_Click(); });
    centnet_set();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(fs::exists(workspace.file("cancelled.bna")));
}

TEST_F(Centnet, TheFrontEndRefusesALineMap)
{
    // Only the path and the kind are set and no map is laid out, since the refusal depends on the
    // kind of the active map.
    mapfiles.map_file_path = workspace.file("NET.006");
    mapfiles.map_kind = map_kind_code::line;
    CreaCentCons_Go();
    EXPECT_EQ(last_message(), "In order to 'Construct a Centroid Connecting Network' you must activate a Map File "
                              "containing polygons in your project!");
}

} // namespace
} // namespace qv
