// Dissolve and generalise on real map file sets: the field grouping, the
// executors' BNA and map file set results, their refusals, and the menu
// road through the dialogs.
#include "dissolve/dissolve.h"
#include "platform/outputpass.h"
#include "dissolve/generalize.h"

#include "flowstats/quordiss.h"
#include "flowstats/state.h"
#include "geometry/fixture.h"
#include "geometry/quorgeneral.h"
#include "geometry/state.h"
#include "network/fixture.h"
#include "tables/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Builds small area and line maps in a workspace folder, runs dissolve and generalise on them, and
// compares the files, record counts and messages that come out. Input travels through shared
// globals: shell holds the command, result path and abort flag, flowstats the attribute field,
// tables and geometry the generalisation method and tolerance. A test therefore opens a map first,
// with area_map or three_lines, and then sets those globals through a run_ helper, queued dialog
// answers or a replayed section text. The abort flag reads 0 after success and -1 after a refusal,
// so the run_ helpers clear it before each call.
class Dissolve : public test::NetworkTest {
protected:
    // regions.006 from `bna`, its attribute table with LABEL and V (nullopt
    // a Null value) by area label, opened as the project's map.
    void area_map(const std::string& bna, const std::map<std::string, std::optional<std::string>>& values)
    {
        test::polygon_map(workspace, bna);
        mapfile_open(workspace.file("regions.006"), mapfile_mode::read);
        std::vector<std::string> labels;
        for (std::int32_t k = 1; k <= member_record_count(mapfile_number::areas); ++k)
            labels.push_back(trim_blanks(area_get(k).label));
        mapfile_close();
        const HeldRewrite w_as_another_program(workspace.file("REGIONS1.DBF"));
        dbase::TableWriter w(workspace.file("REGIONS1.DBF"),
                             {dbase::character_field("LABEL", 32), dbase::character_field("V", 10)});
        for (const std::string& label : labels) {
            // at() throws for a label missing from the map, so each area needs an entry, even if
            // that entry is nullopt for a Null value.
            const std::optional<std::string>& v = values.at(label);
            w.append({label, v ? dbase::Value(*v) : dbase::Value{}});
        }
        w.commit();
        test::open_file(open_title::map, workspace.file("regions.006"));
        // An ASSERT in a helper leaves only the helper, not the calling test; it also requires the
        // helper to return void.
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
    }
    // NET.006 from the three lines with NET00003.DBF's V.
    void three_lines()
    {
        line_map(
            {{{{0, 0}, {1, 2}, {2, 0}, {3, 0}}}, {{{3, 0}, {5, 0}}}, {{{10, 0}, {10, 2}, {12, 2}, {12, 0}, {10, 0}}}});
        const HeldRewrite w_as_another_program(workspace.file("NET00003.DBF"));
        dbase::TableWriter w(workspace.file("NET00003.DBF"),
                             {dbase::numeric_field("LINE-ID", 8, 0), dbase::character_field("V", 10)});
        w.append({1.0, std::string("A")});
        w.append({2.0, std::string("A")});
        w.append({3.0, std::string("B")});
        w.commit();
    }
    void run_dissolve(const char* command, const std::string& result)
    {
        // A refusal earlier in the same test leaves -1 here, which would otherwise be mistaken for
        // the outcome of this run.
        shell.abort_flag = 0;
        shell.current_command = command;
        flowstats.attribute_field = "V";
        shell.result_file_path = workspace.file(result);
        dissolve_effe();
    }
    void run_generalize(const char* method, float tolerance, const std::string& result)
    {
        shell.abort_flag = 0;
        // The method is passed as the text of the option, so an unknown name reaches the executor
        // and is refused there.
        tables.option_text = method;
        geometry.maximum_distance = tolerance;
        shell.result_file_path = workspace.file(result);
        Generalize_effe();
    }
    // Searches the whole transcript, not just the last message. A test that must tell two runs
    // apart clears the transcript between them.
    bool has_message(const std::string& part)
    {
        for (const std::string& m : messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// Five separate 5 x 5 squares P1 to P5, spaced 10 apart: k = 1 gives P2 from x = 10 to x = 15. The
// gaps mean that no two squares share an edge, so equal values form a group without any boundary
// to remove.
const std::string five_squares = [] {
    std::string bna;
    for (int k = 0; k < 5; ++k) {
        const std::string x0 = std::to_string(k * 10), x1 = std::to_string(k * 10 + 5);
        bna += "\"P" + std::to_string(k + 1) + "\",\"\",5\r\n" + x0 + ",0\r\n" + x1 + ",0\r\n" + x1 + ",5\r\n" + x0 +
               ",5\r\n" + x0 + ",0\r\n";
    }
    return bna;
}();

TEST_F(Dissolve, FieldValuesGroupByTheirTextInOrderOfFirstAppearance)
{
    area_map(five_squares, {{"P1", "B"}, {"P2", "A"}, {"P3", "B"}, {"P4", std::nullopt}, {"P5", "C"}});
    std::vector<std::int32_t> groups;
    std::vector<std::string> values;
    std::int32_t count = 0;
    // The field is asked for as "v" while the table has "V": the lookup ignores case.
    load_dissolve_field(workspace.file("REGIONS1.DBF"), "v", groups, values, count);
    ASSERT_EQ(shell.abort_flag, 0);
    // Slot 0 is unused, since areas count from 1. P1 brings B as group 1, P2 brings A as group 2,
    // P3 returns to 1, the Null of P4 gets group 0 and P5 brings C as group 3. The message counts
    // all five areas, including the Null one, against the three groups.
    EXPECT_EQ(groups, (std::vector<std::int32_t>{0, 1, 2, 1, 0, 3}));
    EXPECT_EQ(values, (std::vector<std::string>{"", "B", "A", "C"}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(last_message(), "Number of map objects will be reduced from 5 to 3");

    // The third polygon leaves the selection: group 0, and B keeps its group.
    rc_table.set_index(RcIndex::Iorder);
    int p = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        // The || stops at rows of another code, so p counts polygons only and the change is made
        // to the first polygon in this index order.
        if (rc_table.row().RCcode != rc_code::polygon || ++p != 1)
            continue;
        // The row is a copy; the change reaches the table only through update.
        RcRow row = rc_table.row();
        row.selectcode = false;
        rc_table.update(row);
    }
    // Group numbers are handed out afresh on each call. With area 1 in group 0, the A of P2 is the
    // first value met and becomes group 1, and the B of P3 becomes group 2.
    load_dissolve_field(workspace.file("REGIONS1.DBF"), "V", groups, values, count);
    EXPECT_EQ(groups, (std::vector<std::int32_t>{0, 0, 1, 2, 0, 3}));
    EXPECT_EQ(values, (std::vector<std::string>{"", "A", "B", "C"}));

    load_dissolve_field(workspace.file("REGIONS1.DBF"), "W", groups, values, count);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message(), "Field W not found in " + workspace.file("REGIONS1.DBF"));
}

TEST_F(Dissolve, TheLAndSMergeIntoOneRingAndTheMapFileSetOpens)
{
    area_map(test::l_and_s, {{"L", "X"}, {"S", "X"}});
    run_dissolve("boundaries", "merged.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The map's edge 1 runs (0,0) (100,0) (100,50): the ring starts there.
    EXPECT_EQ(test::read_file(workspace.file("merged.bna")),
              "\"X\",7\r\n0,0\r\n100,0\r\n100,50\r\n100,100\r\n50,100\r\n0,100\r\n0,0\r\n");
    EXPECT_TRUE(has_message("Number of areas reduced from 2 to 1"));
    EXPECT_TRUE(has_message("Results stored in " + workspace.file("merged.bna")));
    EXPECT_FALSE(fs::exists(workspace.file("tyd.bna"))) << "the work file goes";

    // Without this the message count below would include those of the BNA run.
    ui.clear_transcript();
    run_dissolve("boundaries", "merged.006");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The rebuild is a step of the dissolve: one closing message, the dissolve's.
    EXPECT_FALSE(has_message("Conversion of"));
    EXPECT_EQ(messages().size(), 2u) << last_message(); // the reduction ahead, the end
    EXPECT_TRUE(has_message("Dissolve completed successfully!"));
    mapfile_open(workspace.file("merged.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 1);
    EXPECT_EQ(trim_blanks(area_get(1).label), "X");
    // The merged outline is 100 by 100, so its size is 10000.
    EXPECT_FLOAT_EQ(area_get(1).size, 10000);
    mapfile_close();
    // The table name is the set's name filled up with zeros to seven characters, then a digit, 1
    // for areas and 3 for lines: merged gives MERGED01, gen gives GEN00001 and simple gives
    // SIMPLE03.
    EXPECT_EQ(test::column(workspace.file("MERGED01.DBF"), "LABEL"), std::vector<std::string>{"X"});
}

TEST_F(Dissolve, AnAreaAroundAnotherValueHoldsItAsAnEmbeddedRing)
{
    const std::string frame = "\"O\",\"\",11\r\n0,0\r\n30,0\r\n30,30\r\n0,30\r\n0,0\r\n10,10\r\n10,20\r\n20,20\r\n"
                              "20,10\r\n10,10\r\n0,0\r\n\"I\",\"\",5\r\n10,10\r\n20,10\r\n20,20\r\n10,20\r\n10,10\r\n";
    area_map(frame, {{"O", "A"}, {"I", "B"}});
    run_dissolve("boundaries", "nested.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // I comes first in area order, so B is the first group.
    EXPECT_EQ(
        test::read_file(workspace.file("nested.bna")),
        "\"B\",5\r\n10,10\r\n10,20\r\n20,20\r\n20,10\r\n10,10\r\n"
        "\"A\",11\r\n0,0\r\n0,30\r\n30,30\r\n30,0\r\n0,0\r\n10,10\r\n10,20\r\n20,20\r\n20,10\r\n10,10\r\n0,0\r\n");
    run_dissolve("boundaries", "nested.006");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    mapfile_open(workspace.file("nested.006"), mapfile_mode::read);
    ASSERT_EQ(member_record_count(mapfile_number::areas), 2);
    // Keyed by label, so the check does not depend on the order in which the new set numbers its
    // areas.
    std::map<std::string, float> sizes;
    for (std::int32_t a = 1; a <= 2; ++a)
        sizes[trim_blanks(area_get(a).label)] = area_get(a).size;
    mapfile_close();
    // A covers 30 x 30 less the 10 x 10 hole, 900 - 100 = 800, and B covers the 100 inside it.
    EXPECT_EQ(sizes, (std::map<std::string, float>{{"A", 800}, {"B", 100}})) << "the embedded ring is a hole";
}

TEST_F(Dissolve, RefusalsStoreNothing)
{
    area_map(test::l_and_s, {{"L", "X"}, {"S", "X"}});
    // The file exists beforehand with known content, so a refusal that had already opened it for
    // writing would show as a change.
    test::write_file(workspace.file("keep.bna"), "old");
    struct Case {
        const char* command;
        const char* result;
        const char* message;
    } cases[] = {
        // The map is named: a damaged object type reads as the other kind.
        {"pseudo nodes", "keep.bna",
         "Mapfile does not contain lines: REGIONS.006 gives the object type 1 in its version record"},
        {"dissolve everything", "keep.bna", "Unknown dissolve option: dissolve everything"},
        {"boundaries", "keep.txt", "not as keep.txt"},
        {"boundaries", "regions.006", "Because it selected as map file in current project"},
    };
    for (const Case& c : cases) {
        run_dissolve(c.command, c.result);
        EXPECT_EQ(shell.abort_flag, -1) << c.command;
        EXPECT_NE(last_message().find(c.message), std::string::npos) << last_message();
    }
    EXPECT_EQ(test::read_file(workspace.file("keep.bna")), "old");
    EXPECT_FALSE(fs::exists(workspace.file("keep.txt")));
    flowstats.attribute_field = "NOPE";
    shell.current_command = "boundaries";
    dissolve_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(workspace.file("keep.bna")), "old");
}

TEST_F(Dissolve, PseudoNodesJoinTheTwoALinesAndLeaveTheClosedOne)
{
    three_lines();
    run_dissolve("pseudo nodes", "joined.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(test::read_file(workspace.file("joined.bna")),
              "\"1\",\"A\",-5\r\n0,0\r\n1,2\r\n2,0\r\n3,0\r\n5,0\r\n"
              "\"3\",\"B\",-5\r\n10,0\r\n10,2\r\n12,2\r\n12,0\r\n10,0\r\n");
    EXPECT_TRUE(has_message("Number of pseudo-nodes removed: 1"));

    // One record too few: reported, nothing joined.
    const HeldRewrite w_as_another_program(workspace.file("NET00003.DBF"));
    dbase::TableWriter w(workspace.file("NET00003.DBF"),
                         {dbase::numeric_field("LINE-ID", 8, 0), dbase::character_field("V", 10)});
    w.append({1.0, std::string("A")});
    w.append({2.0, std::string("A")});
    w.commit();
    // The result of the first run has to go, or the check that nothing was written would find the
    // old file.
    fs::remove(workspace.file("joined.bna"));
    run_dissolve("pseudo nodes", "joined.bna");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("1 lines don't have an attribute record."), std::string::npos) << last_message();
    EXPECT_FALSE(fs::exists(workspace.file("joined.bna")));
}

TEST_F(Dissolve, GeneralisedLinesAsBnaAndAsAMapFileSet)
{
    three_lines();
    run_generalize("douglas-peuker(poiker)", 10, "simple.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(test::read_file(workspace.file("simple.bna")), "\"L1\",-2\r\n0,0\r\n3,0\r\n\"L2\",-2\r\n3,0\r\n5,0\r\n"
                                                             "\"L3\",-4\r\n10,0\r\n12,2\r\n12,0\r\n10,0\r\n");
    EXPECT_TRUE(has_message("Number of coordinate pairs reduced from 11 to 8"));

    run_generalize("douglas-peuker(poiker)", 10, "simple.006");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    mapfile_open(workspace.file("simple.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    ASSERT_EQ(member_record_count(mapfile_number::vertices), 3 + 8);
    // Every node names a vertex at its own place in the new set.
    const std::int32_t nodes = member_record_count(mapfile_number::nodes);
    for (std::int32_t k = 1; k <= nodes; ++k) {
        const NodeRecord node = node_get(k);
        // The sign of an entry tells which end of the edge lies at the node: 2 means that edge 2
        // starts here, -2 that it ends here. Coordinates are compared, not vertex numbers, because
        // edges meeting at a node each have their own vertex record for it.
        const std::int32_t entry = edge_ref_get(node.first);
        const EdgeRecord edge = edge_get(std::abs(entry));
        const VertexRecord at = vertex_get(entry > 0 ? edge.start_vertex : edge.end_vertex);
        const VertexRecord named = vertex_get(node.position);
        EXPECT_EQ(at.x, named.x) << "node " << k;
        EXPECT_EQ(at.y, named.y) << "node " << k;
    }
    mapfile_close();
    EXPECT_EQ(test::column(workspace.file("SIMPLE03.DBF"), "LABEL"), (std::vector<std::string>{"L1", "L2", "L3"}));

    // A folder where a member goes: refused before any member is replaced.
    fs::remove(workspace.file("simple.006"));
    fs::create_directory(workspace.file("simple.006"));
    const std::string old_edges = test::read_file(workspace.file("simple.005"));
    // Skeletonize accepts a tolerance of 0, as the tests on area maps show, so the refusal here
    // comes from the folder that occupies the member's name.
    run_generalize("skeletonize", 0, "simple.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(workspace.file("simple.005")), old_edges);
    for (const auto& entry : fs::directory_iterator(workspace.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".~")) << "a work file is left: " << entry.path();

    // Tolerance 0 and an unknown method are refused and write nothing.
    run_generalize("douglas-peuker(poiker)", 0, "zero.bna");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("the tolerance must be greater than 0"), std::string::npos);
    run_generalize("smoothing", 1, "zero.bna");
    EXPECT_EQ(last_message(), "Unknown generalization method: smoothing");
    EXPECT_FALSE(fs::exists(workspace.file("zero.bna")));
}

TEST_F(Dissolve, AGeneralisedAreaMapKeepsItsSharedEdgesAndOpens)
{
    area_map(test::l_and_s, {{"L", "X"}, {"S", "Y"}});
    // A polygon map cannot go to BNA here, whatever the method; the extension is refused before
    // the .006 run below succeeds.
    run_generalize("skeletonize", 0, "gen.bna");
    EXPECT_EQ(last_message(), "Generalization results of a polygon map are stored as a Quorvan file (*.006)");
    run_generalize("enhanced douglas-peuker(poiker)", 1, "gen.006");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    mapfile_open(workspace.file("regions.006"), mapfile_mode::read);
    // Counts refer to the set currently open, so they are kept in variables before the source is
    // closed and the result opened.
    const std::int32_t edges = member_record_count(mapfile_number::edges);
    const std::int32_t rings = member_record_count(mapfile_number::nodes);
    mapfile_close();
    mapfile_open(workspace.file("gen.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(member_record_count(mapfile_number::edges), edges) << "each edge once, shared by both areas";
    EXPECT_EQ(member_record_count(mapfile_number::nodes), rings);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 2);
    // Moving points on the shared edge only shifts size from one area to the other. The sum stays
    // at 100 x 100 as long as the outer corners are kept.
    EXPECT_FLOAT_EQ(area_get(1).size + area_get(2).size, 10000);
    mapfile_close();
    EXPECT_EQ(test::column(workspace.file("GEN00001.DBF"), "LABEL"), (std::vector<std::string>{"L", "S"}));
}

TEST_F(Dissolve, AnIslandSkeletonizedToTwoPointsIsStoredAndReported)
{
    // The island is one closed edge; its two remaining points enclose nothing.
    area_map(test::l_and_s + "\"I\",\"3\",5\r\n200,0\r\n210,0\r\n210,10\r\n200,10\r\n200,0\r\n",
             {{"L", "X"}, {"S", "Y"}, {"I", "Z"}});
    // An area whose ring has no size left must still be stored with its record, so that the set
    // keeps three areas and the run ends as a success.
    run_generalize("skeletonize", 0, "skel.006");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    mapfile_open(workspace.file("skel.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 3);
    mapfile_close();
    EXPECT_TRUE(has_message("Generalization completed successfully")) << last_message();
}

TEST_F(Dissolve, TheMenuRoadAsksForTheFieldAndTheFile)
{
    area_map(test::l_and_s, {{"L", "X"}, {"S", "X"}});
    std::string caption;
    // The answers are queued before the menu call, because that call runs the whole road, dialogs
    // included, before it returns. The handler plays the user while the form is open.
    ui.queue_form("QuorDiss", [&](ModalForm& form) {
        auto& f = static_cast<QuorDissForm&>(form);
        caption = f.Caption;
        f.CBok_Click(); // the placeholder is still chosen
        EXPECT_EQ(last_message(), "Please try again: First select attribute field to dissolve on");
        EXPECT_TRUE(f.is_open());
        const auto& items = f.origin.fields.items;
        // The list index is the distance of "V" from the start of the items, so the test does not
        // depend on where the form lists the field.
        f.origin.fields.list_index = static_cast<int>(std::find(items.begin(), items.end(), "V") - items.begin());
        f.CBok_Click();
    });
    ui.queue_file(workspace.file("menu.bna"));
    CreaDissBoun_Go();
    EXPECT_EQ(caption, "Dissolve boundaries on common attribute");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(ui.dialogs().back().dialog_title, "Save Dissolve Results");
    EXPECT_EQ(test::read_file(workspace.file("menu.bna")).substr(0, 8), "\"X\",7\r\n0");

    // The area map is still open, so the command for lines stops with a message.
    CreaDissPseu_Go();
    EXPECT_EQ(last_message(), "In order to 'Dissolve Pseudo Nodes' you must have an active mapfile containing lines "
                              "set in your project");

    ui.queue_form("QuorGeneral", [](ModalForm& form) {
        auto& f = static_cast<QuorGeneralForm&>(form);
        EXPECT_EQ(f["Option1_2"].text, "Enhanced Douglas-Peuker(Poiker)");
        f.Option_Click(1);
        f["Tolerance"].text = "0";
        f.OK_Click();
        EXPECT_TRUE(f.is_open()) << "a tolerance of 0 is refused";
        // The decimal comma is accepted and read as 2.5, a value a float holds exactly, so the
        // comparison below can be exact.
        f["Tolerance"].text = "2,5";
        f.OK_Click();
    });
    ui.queue_file(workspace.file("menu.006"));
    MainCreaGene_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(geometry.maximum_distance, 2.5f);
    EXPECT_EQ(ui.dialogs().back().filter, "Quorvan Files (*.006)|*.006");
    EXPECT_TRUE(fs::exists(workspace.file("menu.006")));
}

TEST_F(Dissolve, ASelectionIsNamedInTheDialogAndInEveryReport)
{
    area_map(five_squares, {{"P1", "A"}, {"P2", "A"}, {"P3", "A"}, {"P4", "A"}, {"P5", "A"}});
    // Only the second square stays selected.
    rc_table.set_index(RcIndex::Iorder);
    int p = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (rc_table.row().RCcode != rc_code::polygon)
            continue;
        RcRow row = rc_table.row();
        // Counts polygon rows and selects the second alone; the assignment clears the flag on the
        // other four.
        row.selectcode = ++p == 2;
        rc_table.update(row);
    }
    std::string note;
    ui.queue_form("QuorDiss", [&](ModalForm& form) {
        auto& f = static_cast<QuorDissForm&>(form);
        note = f.selection_note;
        const auto& items = f.origin.fields.items;
        f.origin.fields.list_index = static_cast<int>(std::find(items.begin(), items.end(), "V") - items.begin());
        f.CBok_Click();
    });
    ui.queue_file(workspace.file("chosen.bna"));
    CreaDissBoun_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(note, "Only the 1 selected area of 5 is dissolved.");
    // All five squares have the value A, yet only P2 takes part, leaving one group. The note
    // follows the counts after an empty line here and directly in the closing report.
    EXPECT_TRUE(has_message("Number of map objects will be reduced from 5 to 1\r\n\r\n"
                            "Only the 1 selected area of 5 is dissolved."));
    EXPECT_TRUE(has_message("Number of areas reduced from 5 to 1\r\nOnly the 1 selected area of 5 is dissolved."));

    // With every area selected nothing is said of a selection.
    EXPECT_EQ(dissolve_selection_note(5, 5), "");
    EXPECT_EQ(dissolve_selection_note(3, 5), "Only the 3 selected areas of 5 are dissolved.");
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        RcRow row = rc_table.row();
        row.selectcode = true;
        rc_table.update(row);
    }
    EXPECT_EQ(dissolve_selection_note(), "");
    // The earlier reports contain the note, so they must be cleared before checking that it is
    // absent.
    ui.clear_transcript();
    run_dissolve("boundaries", "all.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_FALSE(has_message("selected area"));
}

TEST_F(Dissolve, TheSaveDialogFitsTheCommandAndRefusesTheProjectsFiles)
{
    three_lines();
    mapfiles.origin_file_path = workspace.file("ORIGS001.DBF");
    test::write_file(mapfiles.origin_file_path, "");
    struct Case {
        const char* command;
        std::int16_t kind;
        const char* title;
        const char* filter;
    } cases[] = {
        {"boundaries", map_kind_code::area, "Save Dissolve Results",
         "BNA Files (*.bna)|*.bna|Quorvan Files (*.006)|*.006"},
        {"pseudo nodes", map_kind_code::line, "Save Dissolve Results",
         "BNA Files (*.bna)|*.bna|Quorvan Files (*.006)|*.006"},
        {"generalize edges/lines", map_kind_code::area, "Save Generalization Results", "Quorvan Files (*.006)|*.006"},
        {"generalize edges/lines", map_kind_code::line, "Save Generalization Results",
         "BNA Files (*.bna)|*.bna|Quorvan Files (*.006)|*.006"},
    };
    for (const Case& c : cases) {
        shell.current_command = c.command;
        // The kind is set by hand, since the dialog's filter follows this field and the command:
        // only generalising an area map drops the BNA choice. The path answered is stored as
        // given, so out.bna passes even there; the extension is left to the executor.
        mapfiles.map_kind = c.kind;
        ui.queue_file(workspace.file("out.bna"));
        savefile_set();
        EXPECT_EQ(shell.abort_flag, 0) << c.command;
        EXPECT_EQ(shell.result_file_path, workspace.file("out.bna"));
        EXPECT_EQ(ui.dialogs().back().dialog_title, c.title) << c.command;
        EXPECT_EQ(ui.dialogs().back().filter, c.filter) << c.command;
    }
    // The origin file under another spelling of its path: refused by the
    // dialog, which asks again (cancelled here), one message.
    const std::size_t before = messages().size();
    ui.queue_file(workspace.file("./ORIGS001.DBF"));
    // The refused name makes the dialog ask again, so a second answer has to be waiting;
    // cancelling it is what sets the abort flag.
    ui.queue_file_cancel();
    savefile_set();
    EXPECT_EQ(shell.abort_flag, -1);
    ASSERT_EQ(messages().size(), before + 1);
    EXPECT_EQ(last_message(), "Can't write " + workspace.file("./ORIGS001.DBF") + ":\r\nit would replace " +
                                  workspace.file("ORIGS001.DBF") +
                                  ", the project's open Origin File\r\n\r\nPlease select different file name");
    // Any other command: no dialog, nothing changed.
    const std::size_t dialogs = ui.dialogs().size();
    shell.current_command = "network distance";
    shell.result_file_path = "kept";
    savefile_set();
    EXPECT_EQ(ui.dialogs().size(), dialogs);
    EXPECT_EQ(shell.result_file_path, "kept");
}

TEST_F(Dissolve, ASectionWithoutOptionKeepsItsDefaultButNeedsItsFile)
{
    area_map(test::l_and_s, {{"L", "X"}, {"S", "X"}});
    // An output the section does not name is refused, never the last one's.
    shell.result_file_path = workspace.file("before.bna");
    replay_from_menu("# BEGIN DISSOLVE SECTION\r\n     # DISSOLVE FIELD:\r\n        V\r\n# END DISSOLVE SECTION\r\n");
    EXPECT_FALSE(fs::exists(workspace.file("before.bna"))) << report_text();
    EXPECT_NE(report_text().find("# OUTPUT FILE:  in DISSOLVE SECTION: an output file needs a name"), std::string::npos)
        << report_text();
    // The name has no folder and ends up in the workspace. No option is given either, and the
    // single seven-point ring for X shows that boundaries were dissolved by default.
    replay_from_menu("# BEGIN DISSOLVE SECTION\r\n     # DISSOLVE FIELD:\r\n        V\r\n     # OUTPUT FILE:\r\n"
                     "        before.bna\r\n# END DISSOLVE SECTION\r\n");
    EXPECT_EQ(test::read_file(workspace.file("before.bna")).substr(0, 7), "\"X\",7\r\n") << report_text();
    // Keys match regardless of case, as the lower-case "generalize FIELD" shows, and the tolerance
    // takes a decimal comma.
    replay_from_menu("# BEGIN GENERALIZE SECTION\r\n     # GENERALIZE METHOD:\r\n        douglas-peuker(poiker)\r\n"
                     "     # GENERALIZE TOLERANCE:\r\n       12,5\r\n     # OUTPUT FILE:\r\n        g.006\r\n"
                     "     # generalize FIELD:\r\n        V\r\n# END GENERALIZE SECTION\r\n");
    EXPECT_EQ(geometry.maximum_distance, 12.5f);
    EXPECT_TRUE(fs::exists(workspace.file("g.006"))) << report_text();
    replay_from_menu("# BEGIN GENERALIZE SECTION\r\n     # GENERALIZE SPEED:\r\n        1\r\n     # OUTPUT FILE:\r\n"
                     "        h.006\r\n# END GENERALIZE SECTION\r\n");
    EXPECT_FALSE(fs::exists(workspace.file("h.006"))) << "an unknown key stops the batch";
}

} // namespace
} // namespace qv
