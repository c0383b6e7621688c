// The polygon map conversion: hand-made polygon BNAs converted into area map
// file sets, checked against hand-worked edges, edge lists, rings, islands,
// sizes and gravity points, and against the entries of the error files.
#include "bna/polygonmap.h"

#include "bna/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "fan.h"
#include "support/test_env.h"

#include <cmath>
#include <filesystem>

namespace qv {
namespace {

// Writes one polygon entry whose count of 5 includes the repeated first point. With x0 < x1 and y0
// < y1 the boundary runs counterclockwise from the lower left corner, which is the direction the
// expected edge lists below rely on.
std::string square(const char* label, double x0, double y0, double x1, double y1)
{
    const auto p = [](double x, double y) {
        char line[64];
        // %g keeps six significant digits, enough for the largest coordinate used here (2075); a
        // longer one would be rounded without notice.
        std::snprintf(line, sizeof line, "%g,%g\r\n", x, y);
        return std::string(line);
    };
    return "\"" + std::string(label) + "\",5\r\n" + p(x0, y0) + p(x1, y0) + p(x1, y1) + p(x0, y1) + p(x0, y0);
}

// Holds the paths and readers that the conversion tests share. A test calls convert() first, then
// open_result() before it reads edges, rings or areas, and closes the map file itself before it
// converts again.
class PolygonMap : public test::ProgramTest {
protected:
    // Uses the same file names on each call, so a second conversion in one test meets the set of
    // the first. The tests of refused and aborted conversions depend on that.
    void convert(const std::string& text)
    {
        input = workspace.file("in.bna");
        output = workspace.file("regions.006");
        test::write_file(input, text);
        BNA2QV_polygon_effe(input, output);
    }
    void open_result()
    {
        mapfile_open(output, mapfile_mode::read);
        // A failed ASSERT in a helper leaves only the helper; the calling test still runs on to
        // its own checks.
        ASSERT_EQ(shell.abort_flag, 0);
    }
    // Reads a whole reference list in stored order, with record numbers counting from 1. In the
    // edge list a minus sign means the edge is walked against its stored direction, in the ring
    // list it marks a hole. Any number other than edge_refs is read through ring_ref_get, so only
    // the two reference members make sense here.
    static std::vector<std::int32_t> refs(int number)
    {
        std::vector<std::int32_t> list;
        for (std::int32_t i = 1; i <= member_record_count(number); ++i)
            list.push_back(number == mapfile_number::edge_refs ? edge_ref_get(i) : ring_ref_get(i));
        return list;
    }
    // first and last .004 index of each ring
    static std::vector<std::vector<std::int32_t>> rings()
    {
        std::vector<std::vector<std::int32_t>> list;
        for (std::int32_t i = 1; i <= member_record_count(mapfile_number::nodes); ++i)
            list.push_back({node_get(i).first, node_get(i).last});
        return list;
    }
    // The stored points of edge e.
    static std::vector<std::pair<float, float>> edge_points(std::int32_t e)
    {
        std::vector<std::pair<float, float>> points;
        const EdgeRecord edge = edge_get(e);
        // end_vertex belongs to the edge, so the loop includes it.
        for (std::int32_t v = edge.start_vertex; v <= edge.end_vertex; ++v)
            points.emplace_back(vertex_get(v).x, vertex_get(v).y);
        return points;
    }
    // Returns the last box only. Where a warning comes before the closing message, a test has to
    // look through ui.events itself.
    std::string message_text()
    {
        const auto boxes = ui.events(UiEvent::Kind::message);
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    // The table name fills eight characters: regions gives REGIONS1, while the shorter square in a
    // later test gives SQUARE01.
    std::string table_path() { return workspace.file("REGIONS1.DBF"); }
    // The files a conversion must leave as it found them: not its input nor
    // the session's work tables (a writer's work file ".~..." counts).
    std::map<std::string, std::string> user_files()
    {
        auto found = test::folder_files(workspace.str());
        // Work tables are ignored only under their plain names. One whose name begins with .~
        // stays in the result, so a leftover makes the comparison of two snapshots fail.
        std::erase_if(found, [](const auto& e) {
            return e.first == "in.bna" || (e.first.ends_with(".tyd") && !e.first.starts_with(".~"));
        });
        return found;
    }
    std::string input, output;
};

using Points = std::vector<std::pair<float, float>>;

TEST_F(PolygonMap, SharedSideIsOneEdgeWalkedBothWays)
{
    convert(square("A", 0, 0, 1, 1) + square("B", 1, 0, 2, 1));
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    EXPECT_EQ(message_text(),
              "Conversion from " + input + "\r\n to " + workspace.file("regions.00?") + " completed successfully!");
    EXPECT_FALSE(std::filesystem::exists(workspace.file("in.err"))) << "no loops, no slivers";
    open_result();
    EXPECT_FLOAT_EQ(mapfiles.map_file_version, 7.4f);
    EXPECT_EQ(mapfiles.map_object_count, 2);

    // A: (0,0)-(1,0), (1,0)-(1,1) and back from (1,1) to (0,0); B walks the
    // side (1,1)-(1,0) against the stored direction.
    EXPECT_EQ(member_record_count(mapfile_number::edges), 4);
    // Five references to four edges, because edge 2 is listed once for A and once, negated, for B.
    // A closes its ring with -3: edge 3 is stored from (0,0) to (1,1), but A walks it from (1,1)
    // home.
    EXPECT_EQ(refs(mapfile_number::edge_refs), (std::vector<std::int32_t>{1, 2, -3, 4, -2}));
    EXPECT_EQ(edge_points(2), (Points{{1, 0}, {1, 1}}));
    EXPECT_EQ(edge_points(3), (Points{{0, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(edge_points(4), (Points{{1, 0}, {2, 0}, {2, 1}, {1, 1}}));
    // Each pair is a range of positions in the edge reference list, not of edge numbers: A has
    // positions 1 to 3, B has 4 and 5.
    EXPECT_EQ(rings(), (std::vector<std::vector<std::int32_t>>{{1, 3}, {4, 5}}));
    EXPECT_EQ(refs(mapfile_number::ring_refs), (std::vector<std::int32_t>{1, 2}));
    // edge_work is indexed by edge number and counts the walks over that edge. Two is the normal
    // value for a side between neighbours; the sliver case below drives it to three.
    EXPECT_EQ(bna.edge_work[2], 2);

    const AreaRecord b = area_get(2);
    // Labels are stored blank-padded to 32 characters.
    EXPECT_EQ(b.label, "B" + std::string(31, ' '));
    EXPECT_EQ((std::vector<float>{b.size, b.xmin, b.ymin, b.xmax, b.ymax, b.label_x, b.label_y}),
              (std::vector<float>{1, 1, 0, 2, 1, 1.5f, 0.5f}));
    // The first three vertex records are a header, not edge points. Records 1 and 2 hold the lower
    // left and upper right corners of the whole map, here (0,0) and (2,1).
    const VertexRecord header[3] = {vertex_get(1), vertex_get(2), vertex_get(3)};
    EXPECT_EQ((std::vector<float>{header[0].x, header[0].y, header[1].x, header[1].y, header[2].y}),
              (std::vector<float>{0, 0, 2, 1, 1}));
    mapfile_close();

    const dbase::Table table(table_path());
    ASSERT_EQ(table.fields().size(), 4u) << "no second labels, no LABEL2";
    ASSERT_EQ(table.record_count(), 2);
    // Table rows and columns count from 0 while areas count from 1, so row 1 is area 2. The
    // columns are label, x and y of the gravity point, and size.
    EXPECT_EQ(std::get<std::string>(table.value(0, 0)), "A");
    EXPECT_EQ(std::get<std::string>(table.value(1, 1)), "1.5");
    EXPECT_EQ(std::get<std::string>(table.value(1, 2)), "0.5");
    EXPECT_EQ(std::get<std::string>(table.value(1, 3)), "1");
}

// One input with the ring list, size and gravity point expected for its first area.
struct SizeCase {
    const char* name;
    std::string bna;
    std::vector<std::int32_t> ring_refs; // after the island test
    float size, x, y;
};

TEST_F(PolygonMap, HolesIslandsAndSizes)
{
    // The outer ring comes first, then the hole, then the start point again. The path thus crosses
    // from (0,0) to (1,0.5) and returns the same way. Size is 8 - 1 = 7 and x is (8 * 2 - 1 * 1.5)
    // / 7 = 2.0714286.
    const std::string hole = "\"Lake\",11\r\n0,0\r\n4,0\r\n4,2\r\n0,2\r\n0,0\r\n"
                             "1,0.5\r\n2,0.5\r\n2,1.5\r\n1,1.5\r\n1,0.5\r\n0,0\r\n";
    // Three nested rings of 5 points each, plus 2 points to step back out through (2,2) and (0,0),
    // make the count of 17. The size is 100 - 36 + 4 = 68, since the innermost ring is land again.
    const std::string nested = "\"Atoll\",\"reef\",17\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n"
                               "2,2\r\n8,2\r\n8,8\r\n2,8\r\n2,2\r\n4,4\r\n6,4\r\n6,6\r\n4,6\r\n4,4\r\n2,2\r\n0,0\r\n";
    // The clockwise square must give the same positive size as the counterclockwise one. For the
    // two polygons of one label the gravity point is weighted by size: x = (8 * 2 + 4 * 11) / 12 =
    // 5 and y = (8 * 1 + 4 * 11) / 12 = 4.3333.
    const SizeCase cases[] = {
        {"square", square("S", 0, 0, 4, 2), {1}, 8, 2, 1},
        {"square stored clockwise", "\"S\",5\r\n0,0\r\n0,2\r\n4,2\r\n4,0\r\n0,0\r\n", {1}, 8, 2, 1},
        {"square with a hole", hole, {1, -2}, 7, 2.0714286f, 1},
        {"two polygons of one area", square("S", 0, 0, 4, 2) + square("S", 10, 10, 12, 12), {1, 2}, 12, 5, 4.3333333f},
        {"island in a hole", nested, {1, -2, 3}, 68, 5, 5},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, message_text() could show a box left by the case before.
        ui.clear_transcript();
        convert(c.bna);
        ASSERT_EQ(shell.abort_flag, 0) << message_text();
        open_result();
        EXPECT_EQ(refs(mapfile_number::ring_refs), c.ring_refs);
        const AreaRecord area = area_get(1);
        EXPECT_FLOAT_EQ(area.size, c.size);
        EXPECT_FLOAT_EQ(area.label_x, c.x);
        EXPECT_FLOAT_EQ(area.label_y, c.y);
        mapfile_close();
    }

    // The nested case had a second label: the table has LABEL2.
    const dbase::Table table(table_path());
    ASSERT_EQ(table.fields().size(), 5u);
    EXPECT_EQ(table.fields()[4].name, "LABEL2");
    EXPECT_EQ(std::get<std::string>(table.value(0, 4)), "reef");
    EXPECT_EQ(std::get<std::string>(table.value(0, 3)), "68");
}

TEST_F(PolygonMap, ManyPartsOfOneLabel)
{
    // One area: a large square, then squares inside it (holes), squares
    // outside it (further parts), an island in one of the holes and a hole
    // in one of the further parts.
    std::string text = square("L", 0, 0, 1000, 1000);
    std::vector<std::int32_t> want{1};
    // Appends a square and its expected reference. Ring numbers follow the file order, so the next
    // one is the current length of want plus 1; it is negated for a hole.
    const auto part = [&](double x, double y, double size, bool hole) {
        text += square("L", x, y, x + size, y + size);
        const auto ring = static_cast<std::int32_t>(want.size()) + 1;
        want.push_back(hole ? -ring : ring);
    };
    for (int i = 0; i < 10; ++i) {
        // Squares of 20 at a step of 95 never touch each other, and the last ends at 40 + 855 + 20
        // = 915, inside the large square. No ring shares a point with another, so only the island
        // test can tell what lies in what.
        for (int j = 0; j < 10; ++j)
            part(40 + 95 * i, 40 + 95 * j, 20, true);
    }
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j)
            part(1200 + 95 * i, 30 + 95 * j, 20, false);
    }
    // This one spans 48 to 52, within the first hole (40 to 60), and so counts as land. The next
    // spans 1208 to 1212 by 38 to 42, within the first outside part, and so is a hole.
    part(48, 48, 4, false);
    part(1208, 38, 4, true);
    convert(text);
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    open_result();
    ASSERT_EQ(member_record_count(mapfile_number::areas), 1);
    EXPECT_EQ(refs(mapfile_number::ring_refs), want);
    // The terms cancel to 1,000,000, and a ring with the wrong sign shows at once: the small
    // island taken for a hole would give 999,968. All these whole numbers are exact in a float.
    EXPECT_FLOAT_EQ(area_get(1).size, 1000 * 1000 - 100 * 400 + 16 + 100 * 400 - 16);
    mapfile_close();
}

TEST_F(PolygonMap, HoleRingsInTheIslandConvention)
{
    // The bridge from the outer ring to the hole belongs to no ring.
    convert("\"Lake\",11\r\n0,0\r\n4,0\r\n4,2\r\n0,2\r\n0,0\r\n1,0.5\r\n2,0.5\r\n2,1.5\r\n1,1.5\r\n1,0.5\r\n0,0\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    open_result();
    // Edge 1 is the outer ring, edge 2 the bridge and edge 3 the hole. The bridge stays in the
    // reference list at positions 2 and 4, but the ring ranges {1,1} and {3,3} leave both out.
    EXPECT_EQ(refs(mapfile_number::edge_refs), (std::vector<std::int32_t>{1, 2, 3, -2}));
    EXPECT_EQ(rings(), (std::vector<std::vector<std::int32_t>>{{1, 1}, {3, 3}}));
    EXPECT_EQ(bna.edge_work[2], 2) << "the bridge is walked twice and is no sliver";
    EXPECT_EQ(edge_points(1), (Points{{0, 0}, {0, 2}, {4, 2}, {4, 0}, {0, 0}})) << "one-node rings stored reversed";
    mapfile_close();
}

TEST_F(PolygonMap, RoutesBetweenTheSameNodesStaySeparate)
{
    // B touches A at (2,0) only: A's ring has the nodes (0,2) and (2,0),
    // and its two halves have the same nodes and segment count.
    convert("\"A\",5\r\n0,2\r\n0,0\r\n2,0\r\n2,2\r\n0,2\r\n\"B\",4\r\n2,0\r\n3,0\r\n3,-1\r\n2,0\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    open_result();
    // Both halves of A are stored from (0,2) to (2,0) with two segments each, one through (0,0)
    // and the other through (2,2). Matching edges by end nodes and length alone would merge them
    // into 1, -1 and leave A without area, so the points between must be compared too.
    EXPECT_EQ(refs(mapfile_number::edge_refs), (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_EQ(edge_points(1), (Points{{0, 2}, {0, 0}, {2, 0}}));
    EXPECT_EQ(edge_points(2), (Points{{0, 2}, {2, 2}, {2, 0}}));
    EXPECT_FLOAT_EQ(area_get(1).size, 4);
    mapfile_close();
}

TEST_F(PolygonMap, RingNumbersStayInStepWithTheRingList)
{
    // "Back" walks its square and then the same square backwards: every
    // edge is walked twice, the walk falls into no ring at all. Its listed
    // ring stays, empty, so that Z keeps its own ring.
    ui.queue_reply(reply::yes);
    convert("\"Back\",9\r\n0,0\r\n4,0\r\n4,4\r\n0,4\r\n0,0\r\n0,4\r\n4,4\r\n4,0\r\n0,0\r\n" +
            square("Z", 10, 10, 11, 11));
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    open_result();
    EXPECT_EQ(rings().size(), 2u);
    // Positions in the edge reference list start at 1, so the range 0 to 0 stands for a ring
    // without edges.
    EXPECT_EQ(rings()[0], (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(area_get(1).size, 0.0f) << "Back";
    EXPECT_EQ(area_get(2).size, 1.0f) << "Z";
    mapfile_close();
}

TEST_F(PolygonMap, ReducedAreasAreReported)
{
    // Dot is cleaned down to one point and has no edges: its empty ring keeps
    // the ring numbers of the later polygons in step with the ring list.
    convert("\"Dot\",3\r\n3,3\r\n4,4\r\n3,3\r\n" + square("Box", 0, 0, 1, 1) +
            "\"Flat\",4\r\n5,5\r\n7,5\r\n8,5\r\n5,5\r\n");
    ASSERT_EQ(shell.abort_flag, 0);
    const auto boxes = ui.events(UiEvent::Kind::message);
    // The warning comes before the closing box, so it is boxes[0] and message_text() would miss
    // it.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Warning: 2 polygons have been reduced to simple lines without area shape!\r\n"
                             "This may cause problems with further analysis\r\n"
                             "Involved polygons are labeled: Dot/Flat");
    open_result();
    // Areas are numbered by label and not by file order: Box stands second in the file but is area
    // 1, Dot is 2 and Flat is 3.
    EXPECT_EQ(area_get(1).size, 1.0f) << "Box";
    const AreaRecord flat = area_get(3);
    EXPECT_EQ(flat.size, 0.0f);
    EXPECT_EQ((std::vector<float>{flat.label_x, flat.label_y}), (std::vector<float>{5, 5})) << "halfway along its edge";
    mapfile_close();
}

TEST_F(PolygonMap, LoopsAndSliversGoToTheErrorFiles)
{
    // A boundary touching itself at (1,1), where it has no node.
    const std::string loop = "\"Eight\",7\r\n0,0\r\n2,0\r\n1,1\r\n2,2\r\n0,2\r\n1,1\r\n0,0\r\n";
    // Yes continues despite the errors, so the conversion finishes with abort flag 0; the error
    // files are written all the same.
    ui.queue_reply(reply::yes);
    convert(loop);
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Repair first or continue");
    // Only the first 54 characters are compared, which is exactly the length of the expected text;
    // what follows is left open.
    EXPECT_EQ(questions[0].text.substr(0, 54), "Quorvan 7.4 found 2 possible topological errors in BNA");
    EXPECT_EQ(test::read_file(workspace.file("in.err")), " 1 \r\nIllegal loop detected at location: 1/1\r\n"
                                                         " 2 \r\nIllegal loop detected at location: 1/1\r\n");
    // The error file is itself a BNA of single points. The first label is the error number used in
    // in.err, the second is the kind of error.
    EXPECT_EQ(test::read_file(workspace.file("in_Err.bna")), "\"1\",\"Loop\",1\r\n1,1\r\n\"2\",\"Loop\",1\r\n1,1\r\n");

    // A third polygon on the side that A and B share.
    const std::string sliver =
        square("A", 0, 0, 1, 1) + square("B", 1, 0, 2, 1) + "\"C\",4\r\n1,0\r\n1,1\r\n1.5,0.5\r\n1,0\r\n";
    ui.clear_transcript();
    ui.queue_reply(reply::no);
    // Taken after the first conversion has finished, so the snapshot holds the complete set that
    // answering No must preserve.
    auto before = user_files();
    convert(sliver);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(workspace.file("in.err")), " 1 \r\nError: Sliver detected at location: 1 - 0\r\n")
        << "the files of the previous conversion are gone";
    EXPECT_EQ(test::read_file(workspace.file("in_Err.bna")), "\"1\",\"Sliver\",1\r\n 1, 0\r\n");
    auto after = user_files();
    // The two error files are rewritten even after No, so they are taken out of both snapshots
    // before the rest is compared.
    for (const char* name : {"in.err", "in_Err.bna"})
        before.erase(name), after.erase(name);
    EXPECT_EQ(after, before) << "No keeps the set that was there, and leaves no work file";
}

TEST_F(PolygonMap, APinchCutsTheNeighbourThatPassesIt)
{
    // A's boundary touches itself at (10,5), where B's side (10,0)-(10,10)
    // passes as an ordinary vertex. B must be cut there too, so that both
    // halves of the side are edges of A and B alike.
    const std::string b = "\"B\",6\r\n0,0\r\n10,0\r\n10,5\r\n10,10\r\n0,10\r\n0,0\r\n";
    // A's lower lobe runs counterclockwise and its upper lobe clockwise. Each is 10 wide and 5 to
    // 4 high, so the areas are +45 and -45 and the ring sums to zero.
    const std::string a = "\"A\",9\r\n10,0\r\n20,0\r\n20,4\r\n10,5\r\n10,10\r\n20,10\r\n20,6\r\n10,5\r\n10,0\r\n";
    // Both file orders are tried, since B must be cut whether or not it is read before the polygon
    // with the pinch.
    for (const std::string& text : {b + a, a + b}) {
        SCOPED_TRACE(text.substr(0, 3));
        ui.clear_transcript();
        ui.queue_reply(reply::yes);
        convert(text);
        ASSERT_EQ(shell.abort_flag, 0) << message_text();
        EXPECT_EQ(test::read_file(workspace.file("in_Err.bna")),
                  "\"1\",\"Loop\",1\r\n10,5\r\n\"2\",\"Loop\",1\r\n10,5\r\n")
            << "the pinch is still reported";
        const auto boxes = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].text.find("1 polygons have been reduced to simple lines"), std::string::npos)
            << "A's lobes cancel: " << boxes[0].text;
        open_result();
        // Each half of the side is looked for among all edges in either direction, so the test
        // does not depend on how an edge is numbered or stored. Edge numbers start at 1, which
        // leaves 0 free for "not found".
        for (const Points& side : {Points{{10, 0}, {10, 5}}, Points{{10, 5}, {10, 10}}}) {
            std::int32_t shared = 0;
            for (std::int32_t e = 1; e <= member_record_count(mapfile_number::edges); ++e) {
                const Points points = edge_points(e);
                if (points == side || points == Points{side[1], side[0]})
                    shared = e;
            }
            ASSERT_NE(shared, 0) << side[0].second << " to " << side[1].second << " is an edge";
            EXPECT_EQ(bna.edge_work[static_cast<std::size_t>(shared)], 2) << "walked by A and by B";
        }
        EXPECT_EQ(area_get(1).size, 0.0f) << "A, one ring whose lobes cancel";
        EXPECT_EQ(area_get(2).size, 100.0f) << "B";
        // The pinch gives A new edges but does not split its ring: one ring for A and one for B.
        EXPECT_EQ(rings().size(), 2u);
        mapfile_close();
    }
}

// Each triangle of the fan puts two rows at the centre, and each row adds a two-character code to
// the list of that position. The steps cover a list that fits its four slices, one that does not,
// the largest number of rows accepted and the first one refused.
TEST_F(PolygonMap, ThePointLimitOfOnePosition)
{
    using test::fan;
    convert(fan(128));
    ASSERT_EQ(shell.abort_flag, 0);
    {
        const auto fields = bna.topo_data.lblpls(0);
        // 255 + 255 + 2 = 512. As 255 is odd, the 128th code is cut between the first two slices,
        // so the slices must be joined before codes are read. The third slice holds just the last
        // code.
        EXPECT_EQ((std::vector<std::size_t>{fields[0].size(), fields[1].size(), fields[2].size(), fields[3].size()}),
                  (std::vector<std::size_t>{255, 255, 2, 0}))
            << "256 rows at the centre: a list of 512 characters in slices of 255";
        EXPECT_EQ(fields[2], polygon_code(128));
    }

    convert(fan(256));
    ASSERT_EQ(shell.abort_flag, 0) << "512 rows at the centre: the code list is not stored";
    const auto& topo = bna.topo_data;
    ASSERT_EQ(topo.code_list_of.size(), topo.size()) << "the work table stays open after a conversion";
    // Four slices of 255 hold 1,020 characters, but 512 rows need 1,024. The position then gets
    // four single blanks in place of its list.
    const std::array<std::string, 4> placeholder{" ", " ", " ", " "};
    EXPECT_EQ(topo.lblpls(0), placeholder) << "the first point of a polygon";
    // The code of 256 ends in a zero byte, so these fields must be handled as counted strings and
    // not as text ended by zero.
    const std::array<std::string, 4> two{polygon_code(1) + polygon_code(256), "", "", ""};
    EXPECT_EQ(topo.lblpls(1), two) << "the first and the last triangle meet at (100, 0); 256 codes as 1, 0";

    convert(fan(510));
    EXPECT_EQ(shell.abort_flag, 0) << "1020 rows";
    auto before = user_files();
    // 511 triangles give 1,022 rows, the first fan above the maximum of 1,020.
    convert(fan(511));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(message_text().find("Maximum = 1020"), std::string::npos) << message_text();
    EXPECT_EQ(user_files(), before) << "the refused conversion keeps the set of 510";
}

TEST_F(PolygonMap, DataLimitsAreReportedAsLimits)
{
    // Rings that each start where the last one closed, never returning to
    // an enclosing start: every one stays open on the ring stack.
    const auto open_rings = [](int rings) {
        std::string points;
        int count = 0;
        char line[64];
        for (int r = 0; r < rings; ++r) {
            const int x = 10 * r;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}}) {
                std::snprintf(line, sizeof line, "%d,%d\r\n", x + dx, dy);
                points += line;
                ++count;
            }
        }
        points += "5,5\r\n";
        return "\"Nest\"," + std::to_string(count + 1) + "\r\n" + points;
    };
    // Small triangles side by side, each its own polygon.
    const auto triangles = [](int count) {
        std::string text;
        char lines[96];
        for (int i = 0; i < count; ++i) {
            const int x = i % 1000, y = i / 1000;
            std::snprintf(lines, sizeof lines, "\"T\",3\r\n%d,%d\r\n%d.5,%d\r\n%d,%d.5\r\n", x, y, x, y, x, y);
            text += lines;
        }
        return text;
    };
    // shown lists the texts the box must contain. The last one has to be the text directly before
    // the file name, because the loop also looks for it joined to the input path.
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"1,021 open rings",
         open_rings(1021),
         {"214 - Topological problem", "The number of islands/lakes exceeds the system limit:\r\n"}},
        {"65,535 polygons",
         triangles(max_polygons + 1),
         {"The number of polygons exceeds the system limit of 65,534:\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear_transcript();
        convert(c.text);
        EXPECT_EQ(shell.abort_flag, -1);
        const std::string shown = message_text();
        for (const std::string& part : c.shown)
            EXPECT_NE(shown.find(part), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.shown.back() + input), std::string::npos) << "the limit, then the file";
        EXPECT_EQ(shown.find("Programming error"), std::string::npos) << shown;
        // This holds only as long as no conversion in this test has succeeded yet, which is why
        // the accepted case comes after the loop.
        EXPECT_FALSE(std::filesystem::exists(output));
        // A refused conversion closes the work table, whereas a successful one leaves it open.
        EXPECT_FALSE(bna.topo_data.is_open());
    }

    convert(open_rings(1019));
    EXPECT_EQ(shell.abort_flag, 0) << "1,019 open rings and the outer ring fit: " << message_text();
}

TEST_F(PolygonMap, AbortLeavesTheSetBeforeAsItWas)
{
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += square(("C" + std::to_string(i)).c_str(), i, 0, i + 1, 1);
    // The counter runs on over the whole test, so one conversion's share is the difference.
    const int yields_before = ui.yields;
    convert(text);
    ASSERT_EQ(shell.abort_flag, 0);
    const int yields = ui.yields - yields_before;
    ASSERT_GE(yields, 40) << "every cycle lets the window system work";
    const auto before = user_files();
    ASSERT_TRUE(before.count("regions.006") && before.count("REGIONS1.DBF"));
    // The stops fall at the first yield, near each quarter and just before the end. With at least
    // 40 yields these are five different places, all within one run.
    for (int at : {1, yields / 4, yields / 2, 3 * yields / 4, yields - 3}) {
        SCOPED_TRACE(at);
        ui.clear_transcript();
        // The flag changes inside the yield, so the conversion has to notice it after control
        // comes back.
        ui.at_yield(at, [] { shell.abort_flag = -1; });
        convert(text);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(user_files(), before);
        EXPECT_EQ(message_text().find("completed successfully"), std::string::npos);
        EXPECT_FALSE(bna.topo_data.is_open());
    }
}

TEST_F(PolygonMap, SizesOfASetWrittenElsewhere)
{
    // As the builders of other map file sets call it: no second labels.
    for (char d = '1'; d <= '6'; ++d) {
        const std::string member = std::string("square.00") + d;
        std::filesystem::copy_file(test::fixture_path("mapfiles/" + member), workspace.file(member));
    }
    mapfile_open(workspace.file("square.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    // No conversion ran here, so the test itself supplies the open map file, the result path and a
    // second-label list with the single entry [None].
    shell.result_file_path = workspace.file("square.006");
    bna.loc_array_i.assign(1, "[None]");
    std::int32_t areas = 0;
    bna2pol_sizes(areas);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(areas, 2);
    const AreaRecord outer = area_get(1);
    EXPECT_FLOAT_EQ(outer.size, 3.5f) << "the square less its triangular hole";
    EXPECT_FLOAT_EQ(outer.label_x, 1.0f);
    // The square has size 4 and its centre at y = 1. The hole has size 0.5 and corner heights that
    // add up to 2.5, so its share is subtracted before dividing by 3.5. In x both centres are at
    // 1, and nothing shifts.
    EXPECT_FLOAT_EQ(outer.label_y, (4 * 1.0f - 0.5f * (2.5f / 3)) / 3.5f);
    EXPECT_FLOAT_EQ(area_get(2).size, 0.5f);
    mapfile_close();
    const dbase::Table table(workspace.file("SQUARE01.DBF"));
    EXPECT_EQ(table.fields().size(), 4u);
    EXPECT_EQ(std::get<std::string>(table.value(1, 3)), "0.5");
}

// The code is the number in two bytes, high byte first: 288 = 1 * 256 + 32 gives byte 1 and a
// blank. The lengths are given because a zero byte would otherwise end the literal.
TEST(PolygonCode, TwoCharactersOfAnyCode)
{
    EXPECT_EQ(polygon_code(32), std::string("\0 ", 2));
    EXPECT_EQ(polygon_code(256), std::string("\1\0", 2));
    EXPECT_EQ(polygon_code(288), std::string("\1 ", 2));
    EXPECT_EQ(polygon_code(65534), "\xFF\xFE");
}

} // namespace
} // namespace qv
