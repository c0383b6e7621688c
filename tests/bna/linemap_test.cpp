// The line map conversion: hand-made line BNAs converted into line map file
// sets, checked member by member against hand-worked nodes, edge lists,
// edges, vertices and the line attribute table.
#include "bna/linemap.h"

#include "bna/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cmath>
#include <filesystem>

namespace qv {
namespace {

// Converts small line BNAs with BNA2QV_line_effe and reads the resulting file set back record by
// record. convert() writes the input and runs the conversion; open_result() then opens the set, on
// which node(), edge(), edge_refs() and the record getters depend, as they take no file argument.
// Most expectations are worked out by hand from a few points, and a larger street sample is
// compared byte for byte. Other tests cover what the user is told or asked, and that a refused or
// aborted run leaves the earlier set alone. The attribute table is opened separately, by its path.
class LineMap : public test::ProgramTest {
protected:
    void convert(const std::string& text)
    {
        input = workspace.file("in.bna");
        output = workspace.file("net.006");
        test::write_file(input, text);
        BNA2QV_line_effe(input, output);
    }
    void open_result()
    {
        mapfile_open(output, mapfile_mode::read);
        // A failed ASSERT leaves just this helper, so the calling test runs on into its own
        // checks.
        ASSERT_EQ(shell.abort_flag, 0);
    }
    std::vector<std::int32_t> edge_refs()
    {
        std::vector<std::int32_t> refs;
        // Records of the set are numbered from 1, unlike the rows and fields of the attribute
        // table, which start at 0.
        for (std::int32_t i = 1; i <= member_record_count(mapfile_number::edge_refs); ++i)
            refs.push_back(edge_ref_get(i));
        return refs;
    }
    // first, last, position of node n
    std::vector<std::int32_t> node(std::int32_t n)
    {
        const NodeRecord r = node_get(n);
        // The position is stored twice in a node record; every node read through here is also
        // checked for the two being equal.
        EXPECT_EQ(r.position, r.position_copy);
        return {r.first, r.last, r.position};
    }
    // start vertex, end vertex, start node, end node of edge e
    std::vector<std::int32_t> edge(std::int32_t e)
    {
        const EdgeRecord r = edge_get(e);
        return {r.start_vertex, r.end_vertex, r.start_node, r.end_node};
    }
    std::string table_path() { return workspace.file("NET00003.DBF"); }
    std::string message_text()
    {
        const auto boxes = ui.events(UiEvent::Kind::message);
        // Gives the latest message box, or an empty text when none was shown, so it can be
        // streamed into a failure report at any time.
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    // The files a conversion must leave as it found them: not its input nor
    // the session's work tables (a writer's work file ".~..." counts).
    std::map<std::string, std::string> user_files()
    {
        auto found = test::folder_files(workspace.str());
        std::erase_if(found, [](const auto& e) {
            return e.first == "in.bna" || (e.first.ends_with(".tyd") && !e.first.starts_with(".~"));
        });
        return found;
    }
    std::string input, output;
};

TEST_F(LineMap, ThreeNodes)
{
    // A ends at 2,2 where B starts, so the four line ends share three nodes.
    convert("\"A\",-2\r\n1,1\r\n2,2\r\n\"B\",\"second\",-2\r\n2,2\r\n3,1\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    EXPECT_EQ(message_text(),
              "Conversion of " + input + "\r\n to " + workspace.file("net.00?") + " completed successfully!");
    open_result();
    EXPECT_FLOAT_EQ(mapfiles.map_file_version, -7.4f);
    EXPECT_EQ(mapfiles.map_object_count, 2);

    EXPECT_EQ(member_record_count(mapfile_number::nodes), 3);
    // A node names a range in the edge list: node 2 has entries 2 to 3, which are -1 and 2. A
    // positive entry is an edge that starts at the node, a negative one an edge that ends there.
    // The third number is a vertex at the node's place; for node 2 that is 6, the start of B,
    // although vertex 5 lies there as well.
    EXPECT_EQ(node(1), (std::vector<std::int32_t>{1, 1, 4}));
    EXPECT_EQ(node(2), (std::vector<std::int32_t>{2, 3, 6}));
    EXPECT_EQ(node(3), (std::vector<std::int32_t>{4, 4, 7}));
    EXPECT_EQ(edge_refs(), (std::vector<std::int32_t>{1, -1, 2, -2}));
    // Vertices 1 to 3 are a header, so the points of the first line begin at 4. A takes 4 and 5, B
    // takes 6 and 7; the shared place 2,2 is stored once for each line.
    EXPECT_EQ(edge(1), (std::vector<std::int32_t>{4, 5, 1, 2}));
    EXPECT_EQ(edge(2), (std::vector<std::int32_t>{6, 7, 2, 3}));
    const EdgeRecord b = edge_get(2);
    // Labels are padded with blanks to 32 characters in the edge record, while the table gives
    // them back without padding.
    EXPECT_EQ(b.label, "B" + std::string(31, ' '));
    EXPECT_EQ((std::vector<float>{b.xmin, b.ymin, b.xmax, b.ymax}), (std::vector<float>{2, 1, 3, 2}));

    const VertexRecord header[3] = {vertex_get(1), vertex_get(2), vertex_get(3)};
    // The first two header vertices are the lower and upper corner of the box around all lines:
    // 1,1 and 3,2.
    EXPECT_EQ((std::vector<float>{header[0].x, header[0].y, header[1].x, header[1].y}),
              (std::vector<float>{1, 1, 3, 2}));
    EXPECT_FLOAT_EQ(header[2].x, 7.4f);
    EXPECT_EQ(header[2].y, 2.0f);
    EXPECT_EQ(vertex_get(7).x, 3.0f);
    mapfile_close();

    const dbase::Table table(table_path());
    ASSERT_EQ(table.record_count(), 2);
    EXPECT_EQ(table.fields()[0].name, "LINE-ID");
    // The second row has id 2: ids follow the edge numbers from 1. The fields after it are the
    // label, the length and the second label, with [None] standing in for a second label the input
    // lacks.
    EXPECT_EQ(std::get<double>(table.value(1, 0)), 2.0);
    EXPECT_EQ(std::get<std::string>(table.value(0, 1)), "A");
    EXPECT_NEAR(std::get<double>(table.value(0, 2)), 1.4142135, 1e-6);
    EXPECT_EQ(std::get<std::string>(table.value(0, 3)), "[None]");
    EXPECT_EQ(std::get<std::string>(table.value(1, 3)), "second");
    EXPECT_FALSE(std::filesystem::exists(workspace.file("in.err"))) << "no warnings, no error files";
}

TEST_F(LineMap, LengthBoxAndSkippedObjects)
{
    // Of the five objects just L becomes an edge, so it is edge 1 although it comes second in the
    // file. D has three points but all at one place, which gives it no length.
    convert("\"P\",1\r\n5,5\r\n\"L\",-3\r\n0,0\r\n3,4\r\n3,0\r\n\"S\",-1\r\n9,9\r\n\"D\",-3\r\n1,1\r\n1,1\r\n1,1\r\n"
            "\"Q\",4\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    EXPECT_NE(message_text().find("Lines of a single point: 1 passed over; a line needs two or more points."),
              std::string::npos)
        << "the line passed over is said: " << message_text();
    EXPECT_NE(message_text().find("Lines of no length, all their points at one place (such as intrazonal flows): 1 "
                                  "passed over; a line needs two places."),
              std::string::npos)
        << "so is the line of no length: " << message_text();
    open_result();
    EXPECT_EQ(mapfiles.map_object_count, 1) << "points, single-point and degenerate lines and polygons are skipped";
    const EdgeRecord e = edge_get(1);
    // The upper 4 comes from the middle point 3,4, so a box made from the two ends alone would
    // fail here.
    EXPECT_EQ((std::vector<float>{e.xmin, e.ymin, e.xmax, e.ymax}), (std::vector<float>{0, 0, 3, 4}));
    mapfile_close();
    const dbase::Table table(table_path());
    // 5 from 0,0 to 3,4 and 4 more down to 3,0.
    EXPECT_EQ(std::get<double>(table.value(0, 2)), 9.0);
}

TEST_F(LineMap, EdgesWrittenWithoutBoxesGetThemInCycleFour)
{
    // Another writer of line sets (the generalisation) leaves the boxes and
    // lengths to cycle 4, which then works them out from the vertices.
    convert("\"L\",-3\r\n0,0\r\n3,4\r\n3,0\r\n\"M\",-2\r\n3,0\r\n5,0\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    open_result();
    for (std::int32_t e = 1; e <= 2; ++e) {
        EdgeRecord r = edge_get(e);
        // A box of four zeros is the sign that the edge has none yet.
        r.xmin = r.ymin = r.xmax = r.ymax = 0;
        edge_put(e, r);
    }
    // With the first table gone, the lengths checked below can only come from the call that
    // follows.
    std::filesystem::remove(table_path());
    // The set is still open from open_result() and is read again afterwards without being
    // reopened.
    bnafile_convert7(input, output);
    ASSERT_EQ(shell.abort_flag, 0);
    const EdgeRecord l = edge_get(1), m = edge_get(2);
    EXPECT_EQ((std::vector<float>{l.xmin, l.ymin, l.xmax, l.ymax}), (std::vector<float>{0, 0, 3, 4}));
    EXPECT_EQ((std::vector<float>{m.xmin, m.ymin, m.xmax, m.ymax}), (std::vector<float>{3, 0, 5, 0}));
    mapfile_close();
    const dbase::Table table(table_path());
    ASSERT_EQ(table.record_count(), 2);
    EXPECT_EQ(std::get<double>(table.value(0, 2)), 9.0);
    EXPECT_EQ(std::get<double>(table.value(1, 2)), 2.0);
}

TEST_F(LineMap, ClosedLinesGiveOneNodeWithBothEnds)
{
    // Ring fills vertices 4 to 7 and Back 8 to 10. Each starts and ends at one place, so its
    // single node carries both signs of the edge.
    convert("\"Ring\",-4\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n\"Back\",-3\r\n5,5\r\n6,6\r\n5,5\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    open_result();
    EXPECT_EQ(member_record_count(mapfile_number::nodes), 2);
    // At such a node the end of the edge is listed before its start.
    EXPECT_EQ(edge_refs(), (std::vector<std::int32_t>{-1, 1, -2, 2}));
    EXPECT_EQ(edge(2), (std::vector<std::int32_t>{8, 10, 2, 2}));
    mapfile_close();
}

// A pair of lines that meet where at least one of them has no end, with the place written x/y as
// the error report gives it.
struct BypassCase {
    const char* name;
    const char* bna;
    const char* location;
};

TEST_F(LineMap, BypassesAreReportedAndTheUserDecides)
{
    // In the first case 1,1 is an inner point of both lines. The other two hold the same geometry
    // in opposite order: the end of L2 touches an inner point of L1, and it has to be found
    // whichever line is read first.
    const BypassCase cases[] = {
        {"crossing", "\"L1\",-3\r\n0,0\r\n1,1\r\n2,2\r\n\"L2\",-3\r\n0,2\r\n1,1\r\n2,0\r\n", "1/1"},
        {"end on a line", "\"L1\",-3\r\n0,0\r\n1,0\r\n2,0\r\n\"L2\",-2\r\n1,0\r\n1,1\r\n", "1/0"},
        {"line through an end", "\"L2\",-2\r\n1,0\r\n1,1\r\n\"L1\",-3\r\n0,0\r\n1,0\r\n2,0\r\n", "1/0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The transcript outlives a case; without clearing it the count of one question would fail
        // from the second case on.
        ui.clear_transcript();
        // The question is asked in the middle of the conversion, so the answer has to be waiting
        // before it starts.
        ui.queue_reply(reply::yes);
        convert(c.bna);
        ASSERT_EQ(shell.abort_flag, 0) << message_text();
        const auto questions = ui.events(UiEvent::Kind::question);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, "Repair first or continue");
        // The prompt shown as the question comes is the question's own.
        int prompt = -1;
        // Stops at the question, which leaves the last status shown before it in prompt; -1 would
        // mean that none was shown.
        for (const UiEvent& event : ui.transcript()) {
            if (event.kind == UiEvent::Kind::question)
                break;
            if (event.kind == UiEvent::Kind::status)
                prompt = event.style;
        }
        EXPECT_EQ(prompt, 3) << "Click the 'Yes' or 'No' button";
        EXPECT_EQ(questions[0].text, "Quorvan 7.4 found 1 possible topological errors in BNAfile\r\nSee logfile: " +
                                         workspace.file("in.err") + "\r\nor see display file:" +
                                         workspace.file("in_Err.bna") + "\r\n Continue regardless?");
        EXPECT_EQ(test::read_file(workspace.file("in.err")),
                  std::string(" 1 \r\nWarning: Edge bypasses Node or Edges overlap at location: ") + c.location +
                      "\r\n\r\n         This may cause errors in shortest path based calculations\r\n");
        std::string point = c.location;
        point[point.find('/')] = ',';
        EXPECT_EQ(test::read_file(workspace.file("in_Err.bna")), "\"1\",\"Bypass\",1\r\n" + point + "\r\n");
        open_result();
        EXPECT_EQ(mapfiles.map_object_count, 2) << "lines stay whole";
        mapfile_close();
    }

    // The set on disk comes from the last case, while the refused run converts the first one,
    // whose points differ; had it replaced anything, the bytes would show it. The two report files
    // are taken out of both sides, as the comparison is about the map set and its table.
    auto before = user_files();
    ui.queue_reply(reply::no);
    convert(cases[0].bna);
    EXPECT_EQ(shell.abort_flag, -1);
    auto after = user_files();
    for (const char* report : {"in.err", "in_Err.bna"})
        before.erase(report), after.erase(report);
    EXPECT_EQ(after, before) << "No keeps the set that was there, and leaves no work file";
}

TEST_F(LineMap, BrokenFileLeavesNoMapBehind)
{
    // B announces three points and has two. A is complete, yet it must not be left as half a map.
    convert("\"A\",-2\r\n1,1\r\n2,2\r\n\"B\",-3\r\n2,2\r\n3,1\r\n");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(message_text().find("end before its count is reached"), std::string::npos) << message_text();
    EXPECT_FALSE(std::filesystem::exists(workspace.file("net.006")));
}

TEST_F(LineMap, LongLabelsAreCutWithANote)
{
    const std::string long_label = "Ring road north, between the harbour and the station";
    convert("\"" + long_label + "\",\"second\",-2\r\n1,1\r\n2,2\r\n\"B\",-2\r\n2,2\r\n3,1\r\n");
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    EXPECT_NE(message_text().find("Labels of 1 lines were longer than 32 characters and have been cut to 32."),
              std::string::npos)
        << message_text();
    const dbase::Table table(table_path());
    // The label has 52 characters; the first 32 end within "harbour".
    EXPECT_EQ(std::get<std::string>(table.value(0, 1)), long_label.substr(0, 32));
}

TEST_F(LineMap, AbortLeavesTheSetBeforeAsItWas)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "\"L" + std::to_string(i) + "\",-2\r\n" + std::to_string(i) + ",0\r\n" + std::to_string(i) + ",1\r\n";
    // The counter runs on through the whole test, so one conversion's share is the difference.
    const int yields_before = ui.yields;
    convert(text);
    ASSERT_EQ(shell.abort_flag, 0);
    const int yields = ui.yields - yields_before;
    ASSERT_GE(yields, 30) << "every cycle lets the window system work";
    const auto before = user_files();
    ASSERT_TRUE(before.count("net.006") && before.count("NET00003.DBF"));
    // With 30 yields these are 1, 10, 20 and 25: the very start, two places in the middle and one
    // close to the end.
    for (int at : {1, yields / 3, 2 * yields / 3, yields - 5}) {
        SCOPED_TRACE(at);
        ui.clear_transcript();
        // An abort is no more than this flag, set while the window system has control; the
        // conversion has to look at it after it yields and then clean up by itself.
        ui.at_yield(at, [] { shell.abort_flag = -1; });
        convert(text);
        EXPECT_EQ(shell.abort_flag, -1);
        // Work files whose names begin with .~ are part of this comparison, so one left by the
        // aborted run would appear as an extra entry.
        EXPECT_EQ(user_files(), before);
        EXPECT_EQ(message_text().find("completed successfully"), std::string::npos);
    }
}

// A street grid with bends, lines that come back to their start half-way
// (nodes inside a line), closed and folded lines, crossings without a node,
// skipped objects, second and long labels.
std::string street_sample()
{
    std::string text;
    char line[96];
    int id = 0;
    const auto street = [&](int x0, int y0, int x1, int y1) {
        // Three streets in a row share a first label through id / 3, while the second label is the
        // id itself and differs for each street.
        std::snprintf(line, sizeof line, "\"street %d\",\"%d\",-5\r\n", id / 3, id);
        text += line;
        ++id;
        for (int i = 0; i < 5; ++i) {
            // Points 1 and 3 are moved by 0.25, the ends and the middle by nothing. The ends must
            // stay on the grid, or neighbouring streets would no longer meet in a node.
            const double bend = (i == 0 || i == 4) ? 0.0 : 0.25 * (i % 2);
            // The shift goes across the street: in y for a level one, in x for an upright one. The
            // first street runs 0,0, 2.5,0.25, 5,0, 7.5,0.25, 10,0.
            std::snprintf(line, sizeof line, "%.7g,%.7g\r\n", x0 + (x1 - x0) * i / 4.0 + (y1 != y0 ? bend : 0.0),
                          y0 + (y1 - y0) * i / 4.0 + (x1 != x0 ? bend : 0.0));
            text += line;
        }
    };
    // 30 level and 30 upright streets between 36 crossings.
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            if (c + 1 < 6)
                street(10 * c, 10 * r, 10 * c + 10, 10 * r);
            if (r + 1 < 6)
                street(10 * c, 10 * r, 10 * c, 10 * r + 10);
        }
    }
    // The lane passes 5,0, the unshifted middle point of the first street, and so gives a crossing
    // without a node. Its label is also longer than 32 characters. Back and on returns to 0,0 with
    // its fourth point and then continues, which puts a node inside the line.
    return text +
           "\"Back and on\",-6\r\n0,0\r\n3,3\r\n3,7\r\n0,0\r\n-5,-5\r\n-5,0\r\n"
           "\"Loop\",-4\r\n20,20\r\n23,21\r\n22,24\r\n20,20\r\n"
           "\"Folded\",-3\r\n50,50\r\n55,55\r\n50,50\r\n"
           "\"A lane crossing a street where it has no node\",\"x\",-3\r\n5,-5\r\n5,0\r\n5,3\r\n"
           "\"Spot\",1\r\n1,1\r\n\"Flat\",-3\r\n7,7\r\n7,7\r\n7,7\r\n\"Block\",4\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n";
}

// The bytes of a file, one record a line in hexadecimal; `from` .. `to`
// shown as "..".
std::string hex_records(const std::string& path, std::size_t length, std::size_t from = 0, std::size_t to = 0)
{
    const std::string bytes = test::read_file(path);
    std::string text =
        std::filesystem::path(path).filename().string() + ": " + std::to_string(bytes.size()) + " bytes\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        // Without the cast a byte of 80 hexadecimal or more could turn negative where char is
        // signed, print as ffffff80 and be cut to fff in this buffer.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        // The offsets count from the start of the file, not of a record, and `to` itself is still
        // shown. With the defaults the range is empty and nothing is hidden.
        text += i >= from && i < to ? ".." : hex;
        if ((i + 1) % length == 0 || i + 1 == bytes.size())
            text += '\n';
    }
    return text;
}

TEST_F(LineMap, MembersAndTableMatchTheirGoldenBytes)
{
    ui.queue_reply(reply::yes);
    convert(street_sample());
    ASSERT_EQ(shell.abort_flag, 0) << message_text();
    ASSERT_EQ(ui.events(UiEvent::Kind::question).size(), 1u) << "the crossings are reported";
    std::string dump;
    // The last digit of each member's name with its record length in bytes, so that a line of the
    // golden text is one record and a difference can be traced to its number.
    const std::pair<char, std::size_t> members[] = {{'1', 68}, {'2', 4}, {'3', 48}, {'4', 4}, {'5', 64}, {'6', 8}};
    for (const auto& [digit, length] : members)
        dump += hex_records(workspace.file(std::string("net.00") + digit), length);
    // The table's header, then its records; the date of the last update varies.
    dump += hex_records(table_path(), 32, 1, 4);
    EXPECT_TRUE(test::matches_golden(dump, "bna/streets_linemap.txt"));
}

TEST(LineLength, SinglePrecisionSteps)
{
    const float x[] = {0, 3, 3}, y[] = {0, 4, 0};
    // 5 and 4 are exact in single precision, so equality is asked for. The second line has steps
    // of 0.1 and 0.2, which are not exact, and is compared with a small tolerance.
    EXPECT_EQ(line_length(x, y, 3), 9.0f);
    const float u[] = {0.1f, 0.2f}, v[] = {0.1f, 0.3f};
    EXPECT_FLOAT_EQ(line_length(u, v, 2), static_cast<float>(std::sqrt(0.01 + 0.04)));
}

} // namespace
} // namespace qv
