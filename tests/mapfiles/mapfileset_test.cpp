// The map file set: byte codecs against golden files, opening by any member's
// name, the version and kind read from the set itself, broken sets, deletion.
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"

#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "shell/state.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks how the numbered members of a map set are written, opened, verified and deleted. Records
// refer to each other down a chain: areas to ring entries, those to rings, rings to edge entries,
// those to edges, and edges to vertices; a line map starts at nodes in place of rings. The tests
// copy or build a set in the workspace, open it with mapfile_open and read the version, the object
// count and shell.abort_flag. The open set is shared program state under fixed file numbers, so
// each open is followed by mapfile_close before the files are changed.
class MapFileSet : public test::ProgramTest {
protected:
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST(MapRecordCodec, FieldsSitAtTheirOffsetsLittleEndian)
{
    EdgeRecord edge;
    edge.label = "North Rd";
    edge.start_vertex = 0x01020304;
    // -2 in two's complement is FE FF FF FF with the low byte first.
    edge.end_vertex = -2;
    edge.xmax = 1.0f;
    const EdgeBytes b = encode(edge);
    EXPECT_EQ(std::string(b.data(), 32), "North Rd" + std::string(24, ' '));
    EXPECT_EQ(std::string(&b[32], 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(std::string(&b[36], 4), std::string("\xFE\xFF\xFF\xFF", 4));
    // The explicit length is needed because the bytes begin with zero, which would end a C string
    // at once.
    EXPECT_EQ(std::string(&b[56], 4), std::string("\x00\x00\x80\x3F", 4)) << "xmax is the Single at 56";
    EXPECT_EQ(decode_edge(b).end_vertex, -2);
    // A decoded label comes back in the form map_label gives, so comparisons have to go through
    // map_label too.
    EXPECT_EQ(decode_edge(b).label, map_label("North Rd"));

    AreaRecord area;
    area.label = std::string(40, 'L');
    area.label_y = -0.5f;
    const AreaRecord back = decode_area(encode(area));
    EXPECT_EQ(back.label, std::string(32, 'L')) << "labels are cut to 32 bytes";
    EXPECT_EQ(back.label_y, -0.5f);
    EXPECT_EQ(decode_ref(encode_ref(-7)), -7);
}

// Writes the square fixture through the writers and compares every member
// with the golden files that a separate script packed field by field.
TEST_F(MapFileSet, WritersReproduceTheGoldenMembers)
{
    const std::string stem = workspace.file("square");
    MapSetBuild build(stem, true);
    EXPECT_GT(mapfiles.map_file_version, 0);
    // Records 1 and 2 are the corners of the bounding box, and record 3 holds the version 7.4 in x
    // and the object type in y. Real points start at record 4.
    const VertexRecord vertices[] = {{0, 0}, {2, 2}, {7.4f, 1.0f}, {0, 0},       {2, 0},    {2, 2},      {2, 2},
                                     {0, 2}, {0, 0}, {0.5f, 0.5f}, {1.5f, 0.5f}, {1, 1.5f}, {0.5f, 0.5f}};
    for (int i = 0; i < 13; ++i)
        vertex_put(i + 1, vertices[i]);
    const auto edge = [](std::int32_t s, std::int32_t e, float a, float b, float c, float d) {
        EdgeRecord r;
        r.label = "";
        r.start_vertex = s;
        r.end_vertex = e;
        r.xmin = a, r.ymin = b, r.xmax = c, r.ymax = d;
        return r;
    };
    // Edges 1 and 2 together run round the outer square. Each stores both of its ends, so (2, 2)
    // appears as vertex 6 and again as vertex 7. Edge 3 is the closed triangle and repeats its
    // first point as vertex 13.
    edge_put(1, edge(4, 6, 0, 0, 2, 2));
    edge_put(2, edge(7, 9, 0, 0, 2, 2));
    edge_put(3, edge(10, 13, 0.5f, 0.5f, 1.5f, 1.5f));
    for (int i = 1; i <= 3; ++i)
        edge_ref_put(i, i);
    NodeRecord ring;
    ring.label = "";
    // first and last are positions in the edge entries: ring 1 uses entries 1 and 2, ring 2 only
    // entry 3.
    ring.first = 1, ring.last = 2;
    node_put(1, ring);
    ring.first = 3, ring.last = 3;
    node_put(2, ring);
    ring_ref_put(1, 1);
    // A negative entry names a ring that is cut out: ring 2 is a hole in OUTER here and the
    // outline of HOLE in entry 3.
    ring_ref_put(2, -2);
    ring_ref_put(3, 2);
    // Ring entries 1 to 2, then the surface: the square of 4 less the triangle of 0.5 gives 3.5.
    // The box and the label point follow.
    AreaRecord area{"OUTER", 1, 2, 3.5f, 0, 0, 2, 2, 0.25f, 1.75f};
    area_put(1, area);
    area = {"HOLE", 3, 3, 0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1, 0.8333333f};
    area_put(2, area);
    build.commit();

    for (char d : {'1', '2', '3', '4', '5', '6'}) {
        const std::string member = std::string("square.00") + d;
        EXPECT_EQ(test::read_file(workspace.file(member)), test::read_file(test::fixture_path("mapfiles/" + member)))
            << member;
    }

    // And read back through the readers.
    mapfile_open(stem, mapfile_mode::nonempty);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(area_get(2).label, map_label("HOLE"));
    EXPECT_EQ(ring_ref_get(2), -2);
    EXPECT_EQ(edge_get(3).end_vertex, 13);
    EXPECT_FLOAT_EQ(vertex_get(12).y, 1.5f);
    EXPECT_EQ(node_get(1).last, 2);
    EXPECT_EQ(edge_ref_get(3), 3);
    mapfile_close();
}

TEST_F(MapFileSet, LineMapWritersReproduceTheGoldenMembers)
{
    MapSetBuild build(workspace.file("roads"), false);
    EXPECT_LT(mapfiles.map_file_version, 0);
    // A line map has no areas and ring lists, so members 001 and 002 are not opened.
    EXPECT_FALSE(file_is_open(mapfile_number::areas));
    const VertexRecord vertices[] = {{0, -4}, {12, 6}, {7.4f, 2.0f}, {0, 0},  {10, 0}, {10, 0},
                                     {12, 3}, {10, 6}, {10, 0},      {5, -2}, {0, -4}};
    for (int i = 0; i < 11; ++i)
        vertex_put(i + 1, vertices[i]);
    const struct {
        const char* label;
        std::int32_t s, e, sn, en;
        float box[4];
    } edges[] = {{"Main St", 4, 5, 1, 2, {0, 0, 10, 0}},
                 {"North Rd", 6, 8, 2, 3, {10, 0, 12, 6}},
                 {"West Ln", 9, 11, 2, 4, {0, -4, 10, 0}}};
    for (int i = 0; i < 3; ++i)
        edge_put(i + 1, {edges[i].label, edges[i].s, edges[i].e, edges[i].sn, edges[i].en, edges[i].box[0],
                         edges[i].box[1], edges[i].box[2], edges[i].box[3]});
    // Each edge is entered twice, as a positive number at its start node and a negative one at its
    // end node. Entries 2 to 4 (-1, 2, 3) belong to node 2: edge 1 ends there, edges 2 and 3 begin
    // there.
    const std::int32_t refs[] = {1, -1, 2, 3, -2, -3};
    for (int i = 0; i < 6; ++i)
        edge_ref_put(i + 1, refs[i]);
    // The first pair is the range of edge entries, the second names a vertex lying at the node,
    // such as vertex 5 at (10, 0) for node 2.
    const NodeRecord nodes[] = {{"", 1, 1, 4, 4}, {"", 2, 4, 5, 5}, {"", 5, 5, 8, 8}, {"", 6, 6, 11, 11}};
    for (int i = 0; i < 4; ++i)
        node_put(i + 1, nodes[i]);
    build.commit();
    for (char d : {'3', '4', '5', '6'}) {
        const std::string member = std::string("roads.00") + d;
        EXPECT_EQ(test::read_file(workspace.file(member)), test::read_file(test::fixture_path("mapfiles/" + member)))
            << member;
    }
}

TEST_F(MapFileSet, AnyMemberOrTheStemOpensTheSameSet)
{
    test::copy_map_set(workspace, "square", "123456");
    test::copy_map_set(workspace, "roads", "3456");
    for (const std::string& name :
         {workspace.file("square.006"), workspace.file("square.001"), workspace.file("square"),
          std::string("square.006"), workspace.file("SQUARE.004")}) {
        // Cleared so that the version checked below must come from the file and not from the open
        // before.
        mapfiles.map_file_version = 0;
        mapfile_open(name, mapfile_mode::nonempty);
        ASSERT_EQ(shell.abort_flag, 0) << name;
        EXPECT_FLOAT_EQ(mapfiles.map_file_version, 7.4f) << name;
        EXPECT_EQ(mapfiles.map_object_count, 2) << name;
        EXPECT_TRUE(file_is_open(mapfile_number::areas)) << name;
        mapfile_close();
    }
    mapfile_open("roads.005", mapfile_mode::nonempty);
    EXPECT_FLOAT_EQ(mapfiles.map_file_version, -7.4f);
    // Line maps count edges; the 2 of the square set counts areas.
    EXPECT_EQ(mapfiles.map_object_count, 3);
    EXPECT_FALSE(file_is_open(mapfile_number::areas)) << "a line map has no area members";
    EXPECT_TRUE(file_is_open(mapfile_number::nodes));
    mapfile_close();
    // These are the fixed file numbers of the six members.
    for (int n : {3, 4, 5, 6, 7, 10})
        EXPECT_FALSE(file_is_open(n));
    mapfile_close(); // closing closed numbers is no error
}

TEST_F(MapFileSet, VersionSignFollowsTheObjectType)
{
    test::copy_map_set(workspace, "square", "123456");
    // Type 1 makes the version positive, so -7 becomes 7. Type 2 marks a line map, whose version
    // is negative. The types 0 and 3 leave the stored number as it is.
    const struct {
        float x, y, version;
    } cases[] = {{-5.5f, 2.0f, -5.5f}, {-7, 1.0f, 7}, {7.4f, 0.0f, 7.4f}, {7.0f, 3.0f, 7.0f}};
    for (const auto& c : cases) {
        // Opens the vertex member alone and overwrites record 3; it is closed again before the
        // whole set is opened.
        file_open(workspace.file("square.006"), mapfile_number::vertices, vertex_record_length, 0);
        vertex_put(3, {c.x, c.y});
        mapfile_close();
        mapfile_open(workspace.file("square"), mapfile_mode::read);
        EXPECT_FLOAT_EQ(mapfiles.map_file_version, c.version) << c.x << "," << c.y;
        mapfile_close();
    }
}

TEST_F(MapFileSet, CountsRoundTheMemberLength)
{
    EXPECT_EQ(object_count_of(680, area_record_length), 10);
    EXPECT_EQ(object_count_of(1600, edge_record_length), 25);
    // 1640 / 64 = 25.625, so a partial record of more than half a length counts as a whole one.
    EXPECT_EQ(object_count_of(1600 + 40, edge_record_length), 26) << "rounded to the nearest whole number";
    EXPECT_EQ(object_count_of(0, edge_record_length), 0);
}

// A reader never creates or deletes a member, and a set without edge
// entries is broken instead of taking the kind of the map opened before.
TEST_F(MapFileSet, BrokenSetsAreReportedAndNothingIsCreated)
{
    test::copy_map_set(workspace, "roads", "3456");
    // Leaves a negative version behind, which the broken area map opened next must not inherit.
    mapfile_open("roads", mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_LT(mapfiles.map_file_version, 0);
    mapfile_close();

    test::copy_map_set(workspace, "square", "123456");
    test::write_file(workspace.file("square.004"), "");
    mapfile_open("square.006", mapfile_mode::read);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("04 - corrupt QUORVAN.00? file set"), std::string::npos) << last_message();
    EXPECT_NE(last_message().find("square.00x"), std::string::npos) << last_message();
    mapfile_close();

    shell.abort_flag = 0;
    // The count of messages below is exact only if the earlier reports are gone.
    ui.clear_transcript();
    mapfile_open(workspace.file("nowhere.006"), mapfile_mode::nonempty);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), 1u) << "one report for a missing set";
    EXPECT_NE(last_message().find("nowhere.00x"), std::string::npos) << last_message();
    for (char d : {'1', '2', '3', '4', '5', '6'})
        EXPECT_FALSE(fs::exists(workspace.file(std::string("nowhere.00") + d))) << d;

    shell.abort_flag = 0;
    // The emptied edge entries are restored in the same step, so the missing member is the only
    // thing wrong.
    fs::remove(workspace.file("square.002"));
    fs::copy_file(test::fixture_path("mapfiles/square.004"), workspace.file("square.004"),
                  fs::copy_options::overwrite_existing);
    mapfile_open("square", mapfile_mode::read);
    EXPECT_EQ(shell.abort_flag, -1) << "a missing ring list breaks an area map";
    EXPECT_FALSE(fs::exists(workspace.file("square.002")));
    mapfile_close();

    shell.abort_flag = 0;
    mapfile_open("", mapfile_mode::nonempty);
    EXPECT_EQ(shell.abort_flag, 0) << "an empty name does nothing";
}

// Every record the open trusts is checked, not only the last ones: a first
// record naming records out of range is refused at the open, naming member
// and record, before a command walks it.
TEST_F(MapFileSet, AnyRecordOutOfRangeIsRefusedAtTheOpen)
{
    // Offset 32 is the first number after the label, offset 0 the first entry of a plain list. A
    // range shows the -5 as written, while single entries report 5: their sign only carries
    // direction or hole, and the number itself is what must exist.
    const struct {
        const char* member;
        std::size_t offset;
        const char* says;
    } cases[] = {
        {"square.001", 32, "SQUARE.006 is damaged: area 1 refers to rings-5 to 2 of SQUARE.002, which holds 3"},
        {"square.002", 0, "SQUARE.006 is damaged: ring entry 1 refers to ring 5 of SQUARE.003, which holds 2"},
        {"square.003", 32, "SQUARE.006 is damaged: ring 1 refers to edge entries-5 to 2 of SQUARE.004, which holds 3"},
        {"square.004", 0, "SQUARE.006 is damaged: edge entry 1 refers to edge 5 of SQUARE.005, which holds 3"},
        {"square.005", 32, "SQUARE.006 is damaged: edge 1 refers to vertices-5 to 6 of SQUARE.006, which holds 13"},
        {"roads.003", 32, "ROADS.006 is damaged: node 1 refers to edge entries-5 to 1 of ROADS.004, which holds 6"},
        {"roads.004", 0, "ROADS.006 is damaged: edge entry 1 refers to edge 5 of ROADS.005, which holds 3"},
        {"roads.005", 32, "ROADS.006 is damaged: edge 1 refers to vertices-5 to 5 of ROADS.006, which holds 11"},
    };
    test::copy_map_set(workspace, "square", "123456");
    test::copy_map_set(workspace, "roads", "3456");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        // Kept to restore the member after the case, so that each open meets one damaged record
        // only.
        const std::string original = test::read_file(workspace.file(c.member));
        std::string bytes = original;
        const std::int32_t value = -5;
        std::memcpy(bytes.data() + c.offset, &value, 4);
        test::write_file(workspace.file(c.member), bytes);
        shell.abort_flag = 0;
        ui.clear_transcript();
        mapfile_open(c.member, mapfile_mode::read);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_NE(last_message().find("Map file " + std::string(c.says)), std::string::npos) << last_message();
        mapfile_close();
        // A refused open must leave the damaged bytes exactly as they were.
        EXPECT_EQ(test::read_file(workspace.file(c.member)), bytes);
        test::write_file(workspace.file(c.member), original);
    }
    shell.abort_flag = 0;
    mapfile_open("square", mapfile_mode::read);
    EXPECT_EQ(shell.abort_flag, 0) << "the sets as they were open";
    mapfile_close();
}

// A set found whole is not checked again while its members stay as they
// were; any change to one, in place or by another file in its place with
// the old times, is seen at the next open.
TEST_F(MapFileSet, AChangeAfterACheckedOpenIsRefusedAtTheNextOpen)
{
    test::copy_map_set(workspace, "square", "123456");
    // Members changed in the second before a check are checked again anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string member = workspace.file("square.005");
    const std::string original = test::read_file(member);
    std::string damaged = original;
    const std::int32_t value = -5;
    // Offset 32 is the start vertex of edge 1.
    std::memcpy(damaged.data() + 32, &value, 4);
    // Opens and closes the set and returns whether it was accepted. The flag is read before the
    // close, and a refusal must also name the damaged edge, so that a failure for another reason
    // is noticed.
    const auto opens = [&](const char* what) {
        shell.abort_flag = 0;
        ui.clear_transcript();
        mapfile_open("square", mapfile_mode::read);
        const bool whole = shell.abort_flag == 0;
        mapfile_close();
        if (!whole) {
            EXPECT_NE(last_message().find("edge 1 refers to vertices-5 to 6"), std::string::npos) << what;
        }
        return whole;
    };
    ASSERT_TRUE(opens("as copied"));
    // The second open meets unchanged members and must give the same answer as the first.
    ASSERT_TRUE(opens("again"));
    {
        // In place, the length kept.
        std::fstream f(member, std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites four bytes without changing the length. The stream is closed at the end of
        // the block, so the bytes are on disk before the next open.
        f.seekp(32);
        f.write(reinterpret_cast<const char*>(&value), 4);
    }
    EXPECT_FALSE(opens("changed in place"));
    test::write_file(member, original);
    EXPECT_TRUE(opens("put back"));
    // Another file of the same length and times in its place.
    const auto times = fs::last_write_time(member);
    // Prepared under another name and then renamed over the member, with the old modification time
    // copied. Neither length nor that time gives the exchange away.
    test::write_file(workspace.file("other.005"), damaged);
    fs::last_write_time(workspace.file("other.005"), times);
    fs::rename(workspace.file("other.005"), member);
    EXPECT_FALSE(opens("replaced"));
}

TEST_F(MapFileSet, EmptyMemberWithModeSixIsBroken)
{
    test::copy_map_set(workspace, "square", "123456");
    test::write_file(workspace.file("square.002"), "");
    mapfile_open("square", mapfile_mode::read);
    EXPECT_EQ(shell.abort_flag, 0) << "mode 0 accepts an empty member";
    mapfile_close();
    // The same set that passed in read mode is refused here, so the mode decides whether an empty
    // member is allowed.
    mapfile_open("square", mapfile_mode::nonempty);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("square.00x"), std::string::npos);
    mapfile_close();

    // Ring entries with no rings yet: the rings they name are not counted.
    shell.abort_flag = 0;
    fs::copy_file(test::fixture_path("mapfiles/square.002"), workspace.file("square.002"),
                  fs::copy_options::overwrite_existing);
    // The ring entries still name rings 1 and 2 of a member that now holds none; read mode does
    // not check them against a count of zero.
    test::write_file(workspace.file("square.003"), "");
    mapfile_open("square", mapfile_mode::read);
    EXPECT_EQ(shell.abort_flag, 0) << "mode 0 accepts an empty ring member";
    mapfile_close();
}

TEST_F(MapFileSet, ReadingPastTheEndIsAnError)
{
    test::copy_map_set(workspace, "roads", "3456");
    mapfile_open("roads", mapfile_mode::read);
    EXPECT_EQ(edge_get(3).label, map_label("West Ln"));
    try {
        // The set holds three edges, so this must throw; reaching the next line means that it
        // returned something.
        edge_get(4);
        ADD_FAILURE() << "record 4 does not exist";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), 62);
    }
    mapfile_close();
}

TEST_F(MapFileSet, KillRemovesMembersAndBackupsOnly)
{
    // Letters after .00 are backups and go together with the digits, in either case of the stem.
    // Kept are another extension, one with a character too many, and a longer stem that merely
    // starts alike.
    for (const char* name : {"riv.001", "riv.006", "RIV.00A", "riv.00F", "riv.bna", "riv.0010", "river.001"})
        test::write_file(workspace.file(name), "x");
    mapfile_kill(workspace.file("riv.006"));
    for (const char* gone : {"riv.001", "riv.006", "RIV.00A", "riv.00F"})
        EXPECT_FALSE(fs::exists(workspace.file(gone))) << gone;
    for (const char* kept : {"riv.bna", "riv.0010", "river.001"})
        EXPECT_TRUE(fs::exists(workspace.file(kept))) << kept;

    test::write_file(workspace.file("riv.001"), "x");
    // With this command line the call must delete nothing.
    shell.command_line = "NOKILL";
    mapfile_kill("riv");
    EXPECT_TRUE(fs::exists(workspace.file("riv.001")));
}

TEST_F(MapFileSet, CloseAllButMapfileKeepsTheSetAndNumberNine)
{
    test::copy_map_set(workspace, "square", "123456");
    mapfile_open("square", mapfile_mode::read);
    // Opens numbers on both sides of those used by the set, so the call has to pick out the
    // members and not a mere range.
    for (int n : {1, 2, 8, 9, 11, 99})
        file_open(n, workspace.file("f" + std::to_string(n)), OpenMode::output);
    Close_all_but_mapfile();
    for (int n : {3, 4, 5, 6, 7, 9, 10})
        EXPECT_TRUE(file_is_open(n)) << n;
    for (int n : {1, 2, 8, 11, 99})
        EXPECT_FALSE(file_is_open(n)) << n;
}

// An output opened under a free number before the map is opened keeps its
// number: the members' fixed numbers are never handed out.
TEST_F(MapFileSet, FreeNumbersNeverClashWithTheMembers)
{
    test::copy_map_set(workspace, "square", "123456");
    const std::string before = test::read_file(workspace.file("square.001"));
    std::vector<int> outputs;
    for (int k = 0; k < 8; ++k) {
        outputs.push_back(file_free());
        // Each number is opened before the next is requested, so that it counts as taken.
        file_open(outputs.back(), workspace.file("out" + std::to_string(k)), OpenMode::output);
    }
    // 3 to 7 and 10 belong to the map members, even while no map is open.
    for (int n : outputs)
        EXPECT_TRUE(n < 3 || (n > 7 && n != 10)) << n;
    mapfile_open("square", mapfile_mode::read);
    // Written while the map is open: with a shared number the text would land in a member instead
    // of the output.
    for (int n : outputs)
        file_print_line(n, "kept");
    mapfile_close();
    // Closes the outputs so that everything written is in the files before they are read back.
    file_close_all();
    EXPECT_EQ(test::read_file(workspace.file("square.001")), before);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(test::read_file(workspace.file("out" + std::to_string(k))), "kept\r\n");
}

} // namespace
} // namespace qv
