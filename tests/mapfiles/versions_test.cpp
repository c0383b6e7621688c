// Version checks and upgrades: map file sets in the older layouts (made by
// old_layouts.h from the hand-made fixtures) become the current layout byte
// for byte, the fixtures being the goldens; refusals, declined questions and
// cancels leave the files as they were; distance tables get their indexes
// widened and transposed and their header completed.
#include "mapfiles/versions.h"

#include "mapfiles/state.h"
#include "old_layouts.h"
#include "shell/state.h"

#include <climits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Writes map sets and distance tables in chosen layouts into a workspace, runs the version check
// on them and compares the resulting bytes with fixtures or with strings built by hand. Replies
// and cancels are queued before the check, since its question is asked inside the call. The
// outcome is read from shell.abort_flag (0 to go on, -1 to stop), from the transcript of questions
// and messages, and from the files themselves. The transcript grows until clear_transcript, so a
// count of questions covers all checks since then.
class Versions : public test::ProgramTest {
protected:
    // Reads the file anew on each call, so a string taken before a check keeps the old bytes for
    // comparison after it.
    std::string file(const std::string& name) const { return test::read_file(workspace.file(name)); }
    std::string last_message() const
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        // Calling back() on an empty vector is undefined, so a check that gave no message yields a
        // text that makes the failed comparison readable.
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
    std::vector<std::string> questions() const
    {
        std::vector<std::string> texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::question))
            texts.push_back(e.text);
        return texts;
    }
    bool no_scratch_left() const
    {
        // Looks at the top level of the workspace only, as directory_iterator does not descend,
        // and the comparison with .tyd depends on letter case.
        for (const auto& entry : fs::directory_iterator(workspace.path()))
            if (entry.path().extension() == ".tyd")
                return false;
        return true;
    }
};

TEST_F(Versions, LineMapBefore43PassesEveryStepToTheCurrentLayout)
{
    test::write_roads_before_43(workspace, 4.0f);
    // These copies must be taken before the check: afterwards the same names hold the new layout,
    // and the old bytes are found only in the backups .00A, .00B and .00C.
    const std::string old_nodes = file("roads.003");
    const std::string old_edges = file("roads.005");
    const std::string old_refs = file("roads.004");
    // One yes covers the whole chain of steps. The question names 4.3, the oldest step needed, and
    // the later steps ask nothing more.
    ui.queue_reply(reply::yes);
    quorvanfile_check_version("006", "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_NE(questions()[0].find("ROADS.006 was created with a Quorvan version preceeding 4.3."), std::string::npos);

    // Labels of nodes and edges are blank afterwards; everything else is as
    // the current fixture holds it.
    std::string golden_edges;
    // A current edge record has 64 bytes with the label in bytes 0 to 31. Putting 32 spaces in its
    // place keeps the record length, so the numbers and the box from byte 32 on are still compared
    // with the fixture.
    for (const std::string& r : test::records(test::fixture_bytes("roads.005"), 64))
        golden_edges += std::string(32, ' ') + r.substr(32);
    EXPECT_EQ(file("roads.003"), test::fixture_bytes("roads.003"));
    EXPECT_EQ(file("roads.004"), test::fixture_bytes("roads.004"));
    EXPECT_EQ(file("roads.005"), golden_edges);
    // An upgraded set carries its version with a minus sign, here -5.5, followed by the object
    // type 2 of a line map.
    EXPECT_EQ(file("roads.006"), test::with_marker(test::fixture_bytes("roads.006"), -5.5f, 2.0f));
    // The originals stay beside the set; a line map has no .002 to back up.
    EXPECT_EQ(file("roads.00A"), old_nodes);
    EXPECT_EQ(file("roads.00B"), old_edges);
    EXPECT_EQ(file("roads.00C"), old_refs);
    EXPECT_FALSE(fs::exists(workspace.file("roads.00D")));
    // The backup made before the boxes are added holds three records of 48 bytes: a label of 32
    // and four numbers of 4. Only the size is compared, because this is an intermediate state and
    // not one of the members saved above.
    EXPECT_EQ(file("roads.00E").size(), 3u * 48);
    EXPECT_TRUE(no_scratch_left());

    // The upgraded set is current: the next check asks nothing.
    quorvanfile_check_version("006", "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(questions().size(), 1u);
}

TEST_F(Versions, LineMapBefore55GetsEdgeBoxesAndKeepsItsLabels)
{
    // Both signs of 5.2 lack only the edge boxes. At -4.3 the entries of .004 must be widened
    // first, which is why the question then names 5.1 instead of 5.5.
    for (float stored : {5.2f, -5.2f, -4.3f}) {
        test::write_roads_before_55(workspace, stored);
        // Exact comparison of floats holds here because stored is a plain copy of the same
        // literal, with no arithmetic in between.
        if (stored == -4.3f) // stopped after step 4.3: entries are still narrow
            test::write_file(workspace.file("roads.004"), test::narrow_refs(test::fixture_bytes("roads.004")));
        ui.clear_transcript();
        ui.queue_reply(reply::yes);
        quorvanfile_check_version("006", "roads.006");
        EXPECT_EQ(shell.abort_flag, 0) << stored;
        ASSERT_EQ(questions().size(), 1u);
        EXPECT_NE(questions()[0].find(stored == -4.3f ? "preceeding 5.1." : "preceeding 5.5."), std::string::npos);
        EXPECT_EQ(file("roads.005"), test::fixture_bytes("roads.005")) << stored;
        EXPECT_EQ(file("roads.004"), test::fixture_bytes("roads.004")) << stored;
        EXPECT_EQ(file("roads.006"), test::with_marker(test::fixture_bytes("roads.006"), -5.5f, 2.0f)) << stored;
    }
}

// Killed after the rewritten member was put in place and before the version
// was marked: the next check upgrades again from the backup the step left.
TEST_F(Versions, AStepCutShortBeforeItsMarkIsDoneAgainFromItsBackup)
{
    test::write_roads_before_55(workspace, 5.2f);
    // The copy has to come before the next line overwrites .005. Together they give the state in
    // question: .00E with the old 48-byte records, .005 already with boxes, and .006 still saying
    // 5.2.
    fs::copy_file(workspace.file("roads.005"), workspace.file("roads.00E"));
    test::write_file(workspace.file("roads.005"), test::fixture_bytes("roads.005"));
    ui.queue_reply(reply::yes);
    quorvanfile_check_version("006", "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
    // Three new records take 192 bytes, which is also the length of four old ones, so the size of
    // .005 alone would not give the mix-up away. Reading it as old records would garble the edges;
    // the golden bytes come out only if the step starts from .00E.
    EXPECT_EQ(file("roads.005"), test::fixture_bytes("roads.005"));
    EXPECT_EQ(file("roads.00E"), test::edges_without_boxes(test::fixture_bytes("roads.005"))) << "the original";
    EXPECT_EQ(file("roads.006"), test::with_marker(test::fixture_bytes("roads.006"), -5.5f, 2.0f));
}

TEST_F(Versions, AreaMapsOfThe6LayoutsBecomeVersion7)
{
    // Version 6.1 is tried with both lengths, so the version number alone cannot tell the upgrade
    // which layout .001 has. The 5.5 set shows that an area map of that version takes the same way
    // to 7.0.
    const struct {
        float stored;
        int length;
    } cases[] = {{6.1f, 68}, {6.1f, 66}, {6.5f, 66}, {5.5f, 66}};
    for (const auto& c : cases) {
        test::write_square_areas(workspace, c.stored, c.length);
        const std::string old_areas = file("square.001");
        ui.clear_transcript();
        ui.queue_reply(reply::yes);
        quorvanfile_check_version("006", "square.006");
        EXPECT_EQ(shell.abort_flag, 0);
        ASSERT_EQ(questions().size(), 1u);
        EXPECT_NE(questions()[0].find("preceeding 7.0."), std::string::npos);
        EXPECT_EQ(file("square.001"), test::fixture_bytes("square.001")) << c.stored << " " << c.length;
        // The backup of .001 goes to .00F, compared whole with the bytes saved before the check.
        EXPECT_EQ(file("square.00F"), old_areas);
        EXPECT_EQ(file("square.006"), test::with_marker(test::fixture_bytes("square.006"), -7.0f, 1.0f));
        EXPECT_EQ(last_message(), "Successfully upgraded file SQUARE.006 to latest fileformat");
    }
}

TEST_F(Versions, RefusalsLeaveTheSetUntouched)
{
    // The table below keeps pointers from rt.c_str(), so rt must outlive it and must not be
    // changed.
    const std::string rt = "File suspect: Map file SQUARE.006 was created with a Quorvan testversion";
    // The pair of version and type decides the refusal. An area map at 5.2 is too old, though a
    // line map at 5.2 can be upgraded. Type 9 at version 2.0 is reported as too old, while at 7.4
    // the same type is reported as damage, so the age is judged before the type.
    const struct {
        float x, y;
        const char* text;
    } cases[] = {
        {5.2f, 1.0f, "File too old: Map file SQUARE.006 was created\r\nwith a Quorvan version preceeding release 5.5."},
        {5.0f, 2.0f, rt.c_str()},
        {7.4f, 3.0f, rt.c_str()},
        {6.0f, 0.0f, rt.c_str()},
        {2.0f, 9.0f, "File too old: Map file SQUARE.006 was created with a Quorvan version preceeding release 2.7."},
        // The version of a release that wrote the object type: the type is damaged.
        {7.4f, 2.5f, "File unusable: Map file SQUARE.006 is damaged: its version record gives the object type 2.5, "
                     "which is neither an area map (1) nor a line map (2)."},
        {7.4f, 9.0f, "File unusable: Map file SQUARE.006 is damaged: its version record gives the object type 9,"},
    };
    for (const auto& c : cases) {
        test::put_set(workspace, "square", "12345");
        test::write_file(workspace.file("square.006"), test::with_marker(test::fixture_bytes("square.006"), c.x, c.y));
        const std::string before = file("square.006");
        ui.clear_transcript();
        quorvanfile_check_version("006", "square.006");
        EXPECT_EQ(shell.abort_flag, -1) << c.x << " " << c.y;
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix; several of the texts above are just the beginning of the message.
        EXPECT_EQ(last_message().rfind(c.text, 0), 0u) << last_message();
        // The marker in .006 is what an upgrade would rewrite, so its unchanged bytes show that
        // the refusal came before any marking.
        EXPECT_EQ(file("square.006"), before);
        for (const auto& entry : fs::directory_iterator(workspace.path()))
            fs::remove(entry.path());
    }
}

TEST_F(Versions, LineMapWithPointEdgeIsRefusedOnlyIn55Layouts)
{
    test::put_set(workspace, "roads", "345");
    // The box of the first record starts at byte 48, after the label of 32 bytes and four 4-byte
    // numbers. Four equal singles fill its 16 bytes and leave it without width or height.
    std::string edges = test::fixture_bytes("roads.005");
    // First edge box (3, 3, 3, 3).
    edges.replace(48, 16,
                  test::single_bytes(3) + test::single_bytes(3) + test::single_bytes(3) + test::single_bytes(3));
    test::write_file(workspace.file("roads.005"), edges);
    // The edge is the same in each round, so the version alone decides: 5.6 and -5.5 are refused
    // and 5.8 passes.
    for (float stored : {5.6f, -5.5f, 5.8f}) {
        test::write_file(workspace.file("roads.006"),
                         test::with_marker(test::fixture_bytes("roads.006"), stored, 2.0f));
        quorvanfile_check_version("006", "roads.006");
        // The flag still holds -1 from the round with -5.5, so the 0 expected for 5.8 also shows
        // that the check sets it afresh.
        EXPECT_EQ(shell.abort_flag, stored == 5.8f ? 0 : -1) << stored;
    }
}

TEST_F(Versions, DeclinedOrCancelledUpgradeKeepsTheOldMembers)
{
    test::write_roads_before_55(workspace, 5.2f);
    const std::string old_edges = file("roads.005");
    const std::string old_vertices = file("roads.006");
    ui.queue_reply(reply::no);
    quorvanfile_check_version("006", "roads.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(file("roads.005"), old_edges);
    EXPECT_EQ(file("roads.006"), old_vertices);

    // A cancel during the rewrite of a set of 100 edges: the member and the
    // version stay old.
    std::string many;
    // Each record is 48 bytes: the label of the first old edge, then four numbers. Vertices 4 to 5
    // lie within the 11 that .006 holds, so it is the cancel and not a damaged edge that stops the
    // rewrite.
    for (int k = 1; k <= 100; ++k)
        many += old_edges.substr(0, 32) + test::le32(4) + test::le32(5) + test::le32(1) + test::le32(2);
    test::write_file(workspace.file("roads.005"), many);
    // The earlier no was used up by the first check, so the second question needs a reply of its
    // own.
    ui.queue_reply(reply::yes);
    // The cancel arrives as a user's would, through the shared flag while the rewrite yields. The
    // loop has to look at the flag after yielding, or the new member would replace the old one.
    ui.at_yield(1, [] { shell.abort_flag = -1; });
    quorvanfile_check_version("006", "roads.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(file("roads.005"), many);
    EXPECT_EQ(file("roads.006"), old_vertices);
    EXPECT_EQ(file("roads.00E"), many) << "the backup was complete before the rewrite";
    EXPECT_TRUE(no_scratch_left());
}

TEST_F(Versions, Version7WithoutObjectTypeIsClassifiedByItsAreas)
{
    test::put_set(workspace, "square", "12345");
    // Type 0 is accepted at 7.0, whereas 6.0 with type 0 is refused as a test version. The set has
    // a .001 member, and the check fills in type 1 without a question.
    test::write_file(workspace.file("square.006"), test::with_marker(test::fixture_bytes("square.006"), 7.0f, 0.0f));
    quorvanfile_check_version("006", "square.006");
    EXPECT_EQ(shell.abort_flag, 0);
    // Only the type is filled in. The version stays at plus 7.0, because nothing was upgraded and
    // the minus sign marks upgraded sets.
    EXPECT_EQ(file("square.006"), test::with_marker(test::fixture_bytes("square.006"), 7.0f, 1.0f));

    // This set has no .001 member, so the same marker of 7.0 and 0 must end as type 2, a line map.
    test::put_set(workspace, "roads", "345");
    test::write_file(workspace.file("roads.006"), test::with_marker(test::fixture_bytes("roads.006"), 7.0f, 0.0f));
    quorvanfile_check_version("006", "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(file("roads.006"), test::with_marker(test::fixture_bytes("roads.006"), 7.0f, 2.0f));
}

TEST_F(Versions, DamagedEdgeStopsTheUpgradeAndLeavesNothingBehind)
{
    // Vertex numbers of an edge before 5.5 come from the file: they are
    // checked against .006 before the buffer for its box is sized.
    const struct {
        // The second record starts at byte 48; within it the first vertex number is at 32 and the
        // last at 36. So 48 + 36 = 84 changes the last vertex, and 48 + 32 = 80 the first.
        std::size_t offset; // of the number in edge 2 (48-byte records)
        std::int32_t value;
        // A number is printed with a place for its sign, blank for 6 or 0 and a minus for -3. That
        // is why no space stands before -3.
        const char* says;
    } cases[] = {
        {48 + 36, INT32_MAX, "edge 2 refers to vertices 6 to 2147483647 of ROADS.006, which holds 11"},
        {48 + 32, 0, "edge 2 refers to vertices 0 to"},
        {48 + 32, -3, "edge 2 refers to vertices-3 to"},
        {48 + 32, 1000, "edge 2 refers to vertices 1000 to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        test::write_roads_before_55(workspace, 5.2f);
        std::string edges = file("roads.005");
        // Copies the four bytes in the machine's own order, which agrees with the little-endian
        // numbers of the file only on a little-endian machine.
        std::memcpy(edges.data() + c.offset, &c.value, 4);
        test::write_file(workspace.file("roads.005"), edges);
        const std::string vertices = file("roads.006");
        ui.clear_transcript();
        ui.queue_reply(reply::yes);
        quorvanfile_check_version("006", "roads.006");
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_NE(last_message().find("Map file ROADS.005 is damaged: " + std::string(c.says)), std::string::npos)
            << last_message();
        // The damaged member is kept byte for byte, bad number included, since the rewrite goes to
        // a scratch file and is given up before it replaces anything.
        EXPECT_EQ(file("roads.005"), edges);
        EXPECT_EQ(file("roads.006"), vertices) << "the version stays";
        EXPECT_TRUE(no_scratch_left());
    }
}

// Distance tables ---------------------------------------------------------

TEST_F(Versions, DistanceTableBefore44IsTransposedWidenedAndCounted)
{
    // R = 3, C = 2; two cells below -10.
    test::write_distance_table(workspace, "4.2", 3, 2, {1, -99, 3, 4, -10, -10.5});
    // Saved first because .014 is replaced twice, once transposed and once widened; .B14 must hold
    // this state and .C14 the one in between.
    const std::string old_014 = file("dist.014");
    ui.queue_reply(reply::yes);
    quorvanfile_check_version("010", "dist.012");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The transposition and the widening share a single question, so one queued yes is enough.
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_NE(questions()[0].find("Distance table dist.012 was created with a Quorvan version preceding 4.4."),
              std::string::npos);

    // Entry (r, c) = 10r + c, now at record (c - 1) 3 + r + 2 as a Long.
    std::string golden = test::le32(65) + test::le32(7);
    // With c outside and r inside, the entries fall in the order of the formula: records 1 and 2
    // are the heading, (2, 1) = 21 is record 0 + 2 + 2 = 4, and (1, 2) = 12 is record 3 + 1 + 2 =
    // 6.
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 3; ++r)
            golden += test::le32(10 * r + c);
    EXPECT_EQ(file("dist.014"), golden);
    std::string golden_015 = test::le32(65) + test::le32(3);
    // The negative entries show that widening keeps the sign: -1 in 16 bits has to become -1 as a
    // Long and not 65535.
    for (int k = 1; k <= 6; ++k)
        golden_015 += test::le32(-k);
    EXPECT_EQ(file("dist.015"), golden_015);
    EXPECT_EQ(file("dist.B14"), old_014);
    // The transposed 16-bit index of step 4.4, with the program version.
    std::string transposed = test::le16(740) + test::le16(7);
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 3; ++r)
            transposed += test::le16(10 * r + c);
    EXPECT_EQ(file("dist.C14"), transposed);
    const std::string header = file("dist.010");
    // The new keys stand at the end of the header. The count is 2 because -99 and -10.5 are below
    // -10, while -10 itself is not.
    EXPECT_TRUE(header.ends_with("diameter\r\n12.5\r\nversion\r\n-7.4\r\nversion\r\n-7.4\r\nnoxs\r\n2\r\n")) << header;

    ui.clear_transcript();
    quorvanfile_check_version("010", "dist.012");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(questions().empty());
    EXPECT_EQ(file("dist.010"), header) << "an upgraded table is current";
}

TEST_F(Versions, DistanceTableIndexesOf16BitsAreWidenedFrom44On)
{
    test::write_distance_table(workspace, "6.8", 3, 2, {1, 2, 3, 4, 5, 6});
    ui.queue_reply(reply::yes);
    quorvanfile_check_version("010", "dist.012");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(questions().size(), 1u);
    // Two heading records and 3 x 2 cells make 8 records, so the index grows from 16 to 32 bytes
    // when each takes four bytes instead of two.
    EXPECT_EQ(file("dist.014").size(), 8u * 4);
    EXPECT_EQ(test::long_at(file("dist.014"), 8), 11) << "no transposition";
    // No value is below -10, yet the zero is written.
    EXPECT_TRUE(file("dist.010").ends_with("version\r\n-7.4\r\nversion\r\n-7.4\r\nnoxs\r\n0\r\n"));
}

TEST_F(Versions, DistanceTableChecksWithoutUpgrade)
{
    // A 6.8 table with wide indexes: no question; the count runs once.
    test::write_distance_table(workspace, "6.8", 1, 2, {-50, 2});
    // Sixteen bytes are two heading records and 1 x 2 cells at four bytes each; with 16-bit
    // entries the file would have 8. This width is what spares the table an upgrade.
    test::write_file(workspace.file("dist.015"), std::string(16, '\0'));
    quorvanfile_check_version("010", "dist.012");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(questions().empty());
    EXPECT_TRUE(file("dist.010").ends_with("noxs\r\n1\r\n"));

    // Airline tables are never counted.
    test::write_distance_table(workspace, "6.8", 1, 2, {-50, 2}, {}, true, "11");
    test::write_file(workspace.file("dist.015"), std::string(16, '\0'));
    quorvanfile_check_version("010", "dist.012");
    // The same -50 that was counted as 1 above leaves no noxs entry in a table of type 11.
    EXPECT_EQ(file("dist.010").find("noxs"), std::string::npos);

    // Version 5.0 is suspect although 4.2 and 6.8 on either side of it can be upgraded. In the
    // last case the minimum of 12.5 equals the diameter in the header, so all distances must be
    // the same and the table is refused at a current version.
    const struct {
        const char* version;
        const char* extra;
        const char* type;
        const char* message;
    } refusals[] = {
        {"4.05", "", "12", "Table too old: Distance table dist.012"},
        {"5.0", "", "12", "File suspect: Distance table dist.012"},
        {"7.4", "minimum\r\n12.5\r\n", "12", "File unusable: All distances in distance table dist.012"},
    };
    for (const auto& r : refusals) {
        test::write_distance_table(workspace, r.version, 1, 2, {1, 2}, r.extra, true, r.type);
        quorvanfile_check_version("010", "dist.012");
        EXPECT_EQ(shell.abort_flag, -1) << r.version;
        EXPECT_EQ(last_message().rfind(r.message, 0), 0u) << last_message();
    }
    // Interaction tables are never refused as identical.
    test::write_distance_table(workspace, "7.4", 1, 2, {1, 2}, "minimum\r\n12.5\r\n", true, "13");
    quorvanfile_check_version("010", "dist.012");
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(Versions, DistanceTableCountsBeyondItsFilesAreRefused)
{
    // A 3 x 2 table whose header claims other counts: refused before any
    // upgrade allocates or loops over them, every file kept.
    const struct {
        // Zero columns are refused as well as negative ones, even though 2000000000 x 0 cells
        // would fit in any file. The last product is 4 x 10^18 cells; at three bytes or more a
        // cell its size passes a signed 64-bit number, so the comparison with 64 bytes must not
        // wrap around.
        const char* rows;
        const char* columns;
        const char* says;
    } cases[] = {
        {"3", "-5", "its header dist.010 gives 3 rows and -5 columns."},
        {"2000000000", "0", "its header dist.010 gives 2000000000 rows and 0 columns."},
        {"3", "3", "its header dist.010 gives 3 rows and 3 columns, but its matrix dist.012 holds 64 bytes."},
        {"2000000000", "2000000000",
         "its header dist.010 gives 2000000000 rows and 2000000000 columns, but its matrix dist.012 holds 64 bytes."},
    };
    // The versions stand for the three ways through the check: 4.2 would be transposed and
    // widened, 6.8 widened, and -7.4 is current. The counts have to be tested on each of them.
    for (const char* version : {"4.2", "6.8", "-7.4"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(version) + ": " + c.rows + " x " + c.columns);
            test::write_distance_table(workspace, version, 3, 2, {1, 2, 3, 4, 5, 6},
                                       std::string("rowrec\r\n") + c.rows + "\r\ncolrec\r\n" + c.columns + "\r\n");
            const std::string header = file("dist.010");
            const std::string index = file("dist.014");
            ui.clear_transcript();
            quorvanfile_check_version("010", "dist.012");
            EXPECT_EQ(shell.abort_flag, -1);
            // No question may appear: the user must not agree to an upgrade that cannot be done.
            // The absent .B14 below confirms that no step began.
            EXPECT_TRUE(questions().empty());
            EXPECT_EQ(last_message(), std::string("File unusable: Distance table dist.012 is damaged: ") + c.says +
                                          "\r\nSorry, it needs to be recreated");
            EXPECT_EQ(file("dist.010"), header);
            EXPECT_EQ(file("dist.014"), index);
            EXPECT_FALSE(fs::exists(workspace.file("dist.B14")));
        }
    }

    // Tables the check passes by (flow tables) still bring no negative
    // counts into the program.
    mapfiles.origin_count = 7;
    test::write_file(workspace.file("flows.010"), "version\r\n-7.4\r\ntype\r\n13\r\nrowrec\r\n-4\r\ncolrec\r\n4\r\n");
    ui.clear_transcript();
    distance_header_init("flows.013");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Table FLOWS.013 is damaged: its header gives -4 rows and 4 columns"),
              std::string::npos)
        << last_message();
    // The 7 set beforehand survives only if the counts are tested before they are stored in the
    // shared state.
    EXPECT_EQ(mapfiles.origin_count, 7);
}

TEST_F(Versions, ATableNamedByAnotherFileIsNeverCalledDamaged)
{
    // A sound 3 x 2 network table, named by each of its files.
    test::write_distance_table(workspace, "-7.4", 3, 2, {1, 2, 3, 4, 5, 6}, "noxs\r\n0\r\n");
    const struct {
        const char* named;
        // Holds the name expected back, in the letter case of the file on disk: DIST.014 still
        // gives dist.012. It is empty for sub/dist.010, as no matrix lies in that folder.
        const char* matrix;
    } names[] = {{"dist.010", "dist.012"}, {"DIST.014", "dist.012"}, {"dist.015", "dist.012"},
                 {"dist.012", "dist.012"}, {"sub/dist.010", ""},       {"DIST.006", "dist.012"}};
    for (const auto& n : names)
        EXPECT_EQ(distance_table_matrix(n.named), n.matrix) << n.named;
    const std::string full = workspace.file("dist.010");
    // A full path keeps its folder; only the last character changes, from .010 to .012.
    EXPECT_EQ(distance_table_matrix(full), full.substr(0, full.size() - 1) + "2");

    // Any name that is no matrix, of a member or of another file of that
    // stem, in any letter case.
    for (const char* named : {"dist.010", "dist.014", "DIST.006", "Dist.dbf"}) {
        ui.clear_transcript();
        quorvanfile_check_version("010", named);
        EXPECT_EQ(shell.abort_flag, -1) << named;
        // The message repeats the name as it was given but proposes the matrix as found on disk,
        // so Dist.dbf is answered with dist.012.
        EXPECT_EQ(last_message(), std::string("File unusable: ") + named +
                                      " is not the matrix of a distance table.\r\nPlease choose its matrix dist.012.");
    }
    // The matrix named in another letter case is the matrix, whole.
    for (const char* named : {"dist.012", "DIST.012"}) {
        ui.clear_transcript();
        quorvanfile_check_version("010", named);
        EXPECT_EQ(shell.abort_flag, 0) << named << ": " << last_message();
    }
    for (const char* named : {"dist.010", "DIST.014", "dist.015", "dist.012"})
        EXPECT_TRUE(names_distance_table_member(named)) << named;
    // Sharing the stem is not enough here: DIST.006 leads distance_table_matrix to dist.012, yet
    // it is no member of the table.
    for (const char* named : {"dist.006", "DIST.DBF", "dist"})
        EXPECT_FALSE(names_distance_table_member(named)) << named;

    // Two matrices beside one header: the name cannot tell which is meant.
    test::write_file(workspace.file("dist.011"), file("dist.012"));
    // An empty result means either no matrix or more than one, so a caller cannot tell the two
    // apart. The message then lists the possible extensions instead of naming a file.
    EXPECT_EQ(distance_table_matrix("dist.010"), "");
    ui.clear_transcript();
    quorvanfile_check_version("010", "dist.010");
    EXPECT_EQ(last_message(), "File unusable: dist.010 is not the matrix of a distance table.\r\nPlease choose the "
                              "table's matrix file (.011 airline, .012 network or .013 interaction).");
}

TEST_F(Versions, FailedIndexUpgradeLeavesNoScratch)
{
    // An index cut short fails the transposition half-way.
    test::write_distance_table(workspace, "4.2", 3, 2, {1, 2, 3, 4, 5, 6});
    // The whole 16-bit index has 8 records in 16 bytes. Eight bytes keep the two heading records
    // and two of the six cells, so reading fails at the third cell, after the work has begun.
    const std::string cut = file("dist.014").substr(0, 8);
    test::write_file(workspace.file("dist.014"), cut);
    ui.queue_reply(reply::yes);
    quorvanfile_check_version("010", "dist.012");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Input past end of file"), std::string::npos) << last_message();
    EXPECT_EQ(file("dist.014"), cut);
    // A read error leaves the step by another way than a cancel does, and the scratch file has to
    // be removed on that way too.
    EXPECT_TRUE(no_scratch_left());
}

} // namespace
} // namespace qv
