// Polygon labels and longest distances on the L and S map, the matching of
// lakes, islands and areas of two parts, the menu's refusals, and the two
// commands' sections written and replayed.
#include "geometry/pip.h"
#include "geometry/pointtools.h"
#include "geometry/quorwfld.h"

#include "fixture.h"
#include "geometry/state.h"
#include "mapfiles/datafiles.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs the commands on the opened L and S project. The check of map_kind matters because the label
// and distance commands are refused unless the map holds polygons.
class PointTools : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::l_and_s_project(workspace);
        ASSERT_EQ(shell.abort_flag, 0);
        ASSERT_EQ(mapfiles.map_kind, map_kind_code::area);
    }
    // The Store Model Results dialog confirmed as proposed.
    void confirm_store()
    {
        // Has to be called before each command that stores results, since the dialog is answered
        // from the queue while CreaPIP_Go runs.
        ui.queue_form("QuorSave", [](ModalForm& f) { static_cast<QuorSaveForm&>(f).Command1_Click(); });
    }
    // The map's attribute table, where the two longest distance commands add their fields.
    std::string attribute_table() const { return workspace.file("REGIONS1.DBF"); }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

// The four labelled points lie in L or S and the fifth in neither, which yields the text "No
// Allocation" rather than an empty field.
TEST_F(PointTools, OriginsGetTheLabelOfTheirPolygon)
{
    confirm_store();
    CreaPIP_Go(5);
    EXPECT_EQ(test::column(workspace.file("ORIGS001.DBF"), "PIPLABEL1"),
              (std::vector<std::string>{"L", "L", "L", "S", "No Allocation"}));
}

TEST_F(PointTools, UnselectedLocationsAndPolygonsAllocateNothing)
{
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        RcRow row = rc_table.row();
        // Turns off polygon S and origin P1, one on each side of the matching. The fourth origin
        // then loses its label because its polygon is off, and the first because it is off itself.
        if ((row.RCcode == "P" && trim_blanks(row.Label) == "S") ||
            (row.RCcode == "R" && trim_blanks(row.Label) == "P1")) {
            row.selectcode = false;
            // The row is a copy, so the change reaches the table only through update.
            rc_table.update(row);
        }
    }
    confirm_store();
    CreaPIP_Go(5);
    EXPECT_EQ(test::column(workspace.file("ORIGS001.DBF"), "PIPLABEL1"),
              (std::vector<std::string>{"No Allocation", "L", "L", "No Allocation", "No Allocation"}));
}

TEST_F(PointTools, LongestDistanceMeasuresEveryRingVertex)
{
    // Command 3 measures from the gravity points and command 4 from the centres of the bounding
    // boxes. Each adds a field to the same table, so the order of the two runs decides the order
    // of the fields.
    for (int index : {3, 4}) {
        confirm_store();
        CreaPIP_Go(index);
        ASSERT_EQ(shell.abort_flag, 0);
    }
    std::vector<std::string> fields;
    dbase::Recordset r = data_table_open(attribute_table());
    for (const dbase::Field& f : r.fields())
        fields.push_back(f.name);
    // Guards the subtraction below, which would wrap around on a shorter list.
    ASSERT_GE(fields.size(), 2u);
    // The fields are found by position, not by name: the last one comes from command 4 and the one
    // before it from command 3.
    const std::string grv = fields[fields.size() - 2], mbr = fields.back();
    std::vector<float> from_label, from_box;
    for (r.move_first(); !r.eof(); r.move_next()) {
        from_label.push_back(value_single(r, grv));
        from_box.push_back(value_single(r, mbr));
    }
    ASSERT_EQ(from_label.size(), 2u);
    // The distances follow from the farthest corner. For L it is 75 and 25 away, sqrt(5625 + 625)
    // = 79.057; for S 40 and 40, giving 56.569. From the box centres they are half diagonals: 50 *
    // sqrt(2) = 70.711 and 25 * sqrt(2) = 35.355.
    EXPECT_NEAR(from_label[0], 79.057, 0.01) << "L from (25,25)";
    EXPECT_NEAR(from_label[1], 56.569, 0.01) << "S from (60,90): the corner (100,50) where two of its edges meet";
    EXPECT_NEAR(from_box[0], 70.711, 0.01) << "L from its box's centre (50,50)";
    EXPECT_NEAR(from_box[1], 35.355, 0.01) << "S from (75,75)";
}

TEST_F(PointTools, UnknownReferenceKindIsRefusedAndWritesNothing)
{
    // Read before the call, so the last check can show that the table is unchanged byte for byte.
    const std::string before = test::read_file(attribute_table());
    // The menu commands set a valid kind themselves, so this case is reached by filling in the
    // shared state by hand and calling LongDist_effe directly. The result field is set up as well,
    // so that the kind is what gets refused.
    mapfiles.file_kind_code = "Xyz";
    tables.result_field_flags[0] = -1;
    tables.result_field_names[0] = "LONGDIST";
    tables.field_source_file = attribute_table();
    LongDist_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Gravity Points or MBR centroids"), std::string::npos) << last_message();
    EXPECT_EQ(test::read_file(attribute_table()), before);
}

TEST_F(PointTools, MenuRefusesWithoutTheFilesItNeeds)
{
    struct Case {
        int index;
        const char* missing; // "origin", "map" or "polygons"
        const char* message;
    };
    // The case for command 6 takes away the map, yet expects the message about the Destination
    // File: that file is asked for before the map is.
    const Case cases[] = {
        {5, "polygons",
         "In order to 'Add Polygon Labels to Origin Locations' you must activate a Map File "
         "containing polygons in your project!"},
        {5, "origin",
         "In order to 'Add Polygon Labels to Origin Locations' you must activate an Origin File in "
         "your project!"},
        {6, "map",
         "In order to 'Add Polygon Labels to Destination Locations' you must activate a Destination File "
         "in your project!"},
        {0, "map",
         "In order to 'Calculate Largest Inscribed Circle' you must activate a Map File containing "
         "polygons in your project!"},
        {3, "polygons",
         "In order to 'Calculate Longest Distance to Boundary' you must activate a Map File "
         "containing polygons in your project!"},
        {1, "origin",
         "In order to 'Create Weighed Gravity Points based on Origin Locations' you must activate an "
         "Origin File in your project!"},
    };
    // Each case spoils the shared state in its own way, so the opened state is kept and put back
    // at the start of each round.
    const MapfilesState opened = mapfiles;
    for (const Case& c : cases) {
        mapfiles = opened;
        // "polygons" leaves a map open but of the wrong kind, while "map" clears both the path and
        // the kind. The two reach the refusal by different conditions.
        if (std::string(c.missing) == "polygons")
            mapfiles.map_kind = map_kind_code::line;
        else if (std::string(c.missing) == "map")
            mapfiles.map_file_path.clear(), mapfiles.map_kind = map_kind_code::none;
        else
            mapfiles.origin_file_path.clear();
        // Without this the messages of earlier cases would be counted too, and the check for
        // exactly one message would fail.
        ui.clear_transcript();
        CreaPIP_Go(c.index);
        EXPECT_EQ(last_message(), c.message) << c.index;
        EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), 1u) << c.index << ": nothing else";
        // A refusal is no abort: the flag stays 0 after the message.
        EXPECT_EQ(shell.abort_flag, 0);
    }
}

TEST_F(PointTools, GravityPointItemsGoToTheFieldDialog)
{
    // Starts from a value that differs from the expected 0, which shows that the command sets the
    // option itself.
    geometry.geom_option = 7;
    std::string caption;
    // The caption is read while the form is still open. Capturing by reference works because
    // CreaPIP_Go runs the handler before it returns.
    ui.queue_form("QuorWFld", [&](ModalForm& f) {
        caption = static_cast<QuorWFldForm&>(f).Caption;
        static_cast<QuorWFldForm&>(f).Cancel_Click();
    });
    CreaPIP_Go(1);
    EXPECT_EQ(geometry.geom_option, 0);
    EXPECT_EQ(caption, "Set Gravity Points Parameters");
    EXPECT_EQ(shell.abort_flag, 0) << "a cancel ends the command quietly";
}

// Logs two commands one after the other, then replays both sections as one text and compares the
// effect with that of the menu.
TEST_F(PointTools, SectionsReplayTheSameCommands)
{
    log_open();
    confirm_store();
    CreaPIP_Go(5);
    confirm_store();
    CreaPIP_Go(3);
    const std::string log = log_close();
    EXPECT_NE(log.find("# BEGIN ADD POLYGON LABEL TO ORIGIN FILE SECTION\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("# LABEL FIELD NAME:\r\n        PIPLABEL1\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("# REFERENCE OBJECTS:\r\n        GRAVITY POINTS\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("# END LONGEST DISTANCE TO BOUNDARY SECTION\r\n"), std::string::npos) << log;

    // A fresh origin table and attribute table: the replay writes the same fields.
    test::location_table(workspace.file("ORIGS001.DBF"), test::l_and_s_origins);
    // The label section comes first in the log, so cutting there keeps the distance section behind
    // it as well.
    const std::string body = log.substr(log.find("# BEGIN ADD POLYGON"));
    // Cleared so that "Grv" below can only come from the REFERENCE OBJECTS line of the replayed
    // section.
    mapfiles.file_kind_code.clear();
    replay_from_menu(body);
    EXPECT_EQ(project.batch_error_code, 0) << report_text();
    // The distance command is the last one in the replayed text, so it is the one left as the
    // current command.
    EXPECT_EQ(shell.current_command, caption2command(std::string_view(creapip_caption(3))));
    EXPECT_EQ(mapfiles.file_kind_code, "Grv");
    EXPECT_EQ(test::column(workspace.file("ORIGS001.DBF"), "PIPLABEL1"),
              (std::vector<std::string>{"L", "L", "L", "S", "No Allocation"}));
}

TEST_F(PointTools, DestinationSectionLabelsTheDestinationFile)
{
    // The point (75,75) lies in S and (10,10) in L, so the two rows must get different labels.
    test::location_table(workspace.file("DESTS001.DBF"), {{75, 75}, {10, 10}});
    test::open_file(open_title::destination, workspace.file("DESTS001.DBF"));
    log_open();
    confirm_store();
    CreaPIP_Go(6);
    const std::string log = log_close();
    EXPECT_NE(log.find("# BEGIN ADD POLYGON LABEL TO DESTINATION FILE SECTION"), std::string::npos) << log;
    EXPECT_NE(log.find("# END ADD POLYGON LABEL TO DESTINATION FILE SECTION"), std::string::npos) << log;
    // The table is written anew without the label field; otherwise the column from the first run
    // would satisfy the last check. No dialog answer is queued for the replay, as the section
    // supplies the values.
    test::location_table(workspace.file("DESTS001.DBF"), {{75, 75}, {10, 10}});
    replay_from_menu(log.substr(log.find("# BEGIN ADD POLYGON")));
    EXPECT_EQ(project.batch_error_code, 0) << report_text();
    EXPECT_EQ(test::column(workspace.file("DESTS001.DBF"), "PIPLABEL1"), (std::vector<std::string>{"S", "L"}));
}

// The atoll (0..10, lake 2..8, island 4..6) and an area of two squares.
class Matching : public test::ProgramTest {};

TEST_F(Matching, LakesIslandsAndPartsAsThePartsCombineThem)
{
    // The second area is one record of 11 points: two closed squares of 5 points each and a return
    // to the start of the first.
    test::polygon_map(workspace, test::atoll +
                                     "\"Two\",\"t\",11\r\n20,0\r\n30,0\r\n30,10\r\n20,10\r\n20,0\r\n40,0\r\n50,0\r\n"
                                     "50,10\r\n40,10\r\n40,0\r\n20,0\r\n");
    test::open_file(open_title::map, workspace.file("regions.006"));
    ASSERT_EQ(shell.abort_flag, 0);
    // Points count from 1, so element 0 is a filler and the number passed to PIP_proc is the size
    // less one, here 8.
    const std::vector<double> x = {0, 1, 3, 5, 25, 45, 35, 9.5, 5};
    const std::vector<double> y = {0, 1, 3, 5, 5, 5, 5, 0, 10};
    // The areas start at -5, a value no match gives, so an entry that PIP_proc leaves alone can be
    // told from one it has set.
    std::vector<std::int32_t> ring(x.size()), area(x.size(), -5);
    rc_table.set_index(RcIndex::Iorder);
    PIP_proc(ring, area, x, y, static_cast<std::int32_t>(x.size()) - 1);
    EXPECT_EQ(area[1], 1) << "in the atoll's land";
    EXPECT_EQ(ring[2], 0) << "in the lake";
    EXPECT_EQ(area[2], -5) << "an unmatched point keeps its area entry";
    EXPECT_EQ(area[3], 1) << "on the island in the lake";
    EXPECT_GT(ring[3], ring[1]) << "the conversion makes the island in the lake a part of its own";
    // Points 4 and 5 lie in different squares of one area: the area number is the same while the
    // ring number tells the parts apart.
    EXPECT_EQ(area[4], 2);
    EXPECT_EQ(area[5], 2);
    EXPECT_NE(ring[5], ring[4]) << "the second square is the second part";
    EXPECT_GT(ring[5], 0);
    EXPECT_EQ(ring[6], 0) << "between the parts";
    // One horizontal side counts as inside and the opposite one does not, so a point on an edge
    // shared by two areas, one above the other, goes to exactly one of them.
    EXPECT_EQ(ring[7], 0) << "the south side belongs to the area to the south";
    EXPECT_EQ(area[8], 1) << "the north side belongs to this area";
}

// This fixture opens no map, so a replayed section has to be refused by the same conditions as the
// menu command, and the batch must count as failed.
TEST_F(Matching, ReplaysWithoutAnAreaMapAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"# BEGIN LONGEST DISTANCE TO BOUNDARY SECTION\r\n     # REFERENCE OBJECTS:\r\n        MBR CENTROIDS\r\n"
         "# END LONGEST DISTANCE TO BOUNDARY SECTION\r\n",
         "In order to 'Calculate Longest Distance to Boundary'"},
        {"# BEGIN CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE SECTION\r\n     # OUTPUT FILE:\r\n        C.DBF\r\n"
         "# END CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE SECTION\r\n",
         "In order to 'Calculate Largest Inscribed Circle'"},
        {"# BEGIN ADD POLYGON LABEL TO ORIGIN FILE SECTION\r\n# END ADD POLYGON LABEL TO ORIGIN FILE SECTION\r\n",
         "Map File containing polygons"},
    };
    for (const auto& [section, message] : cases) {
        replay_from_menu(section);
        EXPECT_NE(report_text().find(message), std::string::npos) << report_text();
        EXPECT_FALSE(batch_succeeded()) << section;
    }
    // C.DBF would be written under the name C0000001.DBF, so this is the file to look for.
    EXPECT_FALSE(std::filesystem::exists(workspace.file("C0000001.DBF")));
}

TEST_F(Matching, PickingAPointMarksTheAreaAndStopsAtThePartsFirstPoint)
{
    test::polygon_map(workspace, test::atoll + "\"Far\",\"f\",5\r\n20,0\r\n30,0\r\n30,10\r\n20,10\r\n20,0\r\n");
    test::open_file(open_title::map, workspace.file("regions.006"));
    ASSERT_EQ(shell.abort_flag, 0);
    rc_table.set_index(RcIndex::Iorder);
    // Every row is turned off first, so a selection found afterwards was made by PIP_proc.
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        RcRow row = rc_table.row();
        row.selectcode = false;
        rc_table.update(row);
    }
    // Together with marks_new this makes PIP_proc test areas that are not selected and select the
    // ones it hits.
    shell.map_tool_state = 3;
    const std::vector<double> x = {0, 1, 9, 50};
    const std::vector<double> y = {0, 1, 9, 50};
    std::vector<std::int32_t> ring(x.size()), area(x.size());
    rc_table.set_index(RcIndex::Iorder);
    PIP_proc(ring, area, x, y, 3, {.marks_new = true});
    EXPECT_EQ(area[1], 1) << "an unselected area is tested in the pick-a-point mode";
    // The point (9,9) also lies in the atoll's land, which covers 0 to 10 around a lake from 2 to
    // 8. It stays at 0 because (1,1) was matched in that part first.
    EXPECT_EQ(ring[2], 0) << "the part's scan stops at its first point";
    std::vector<bool> selected;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
        if (rc_table.row().RCcode == "P")
            selected.push_back(rc_table.row().selectcode);
    // The atoll is marked by its point, while Far, which has no point in it, stays unselected.
    EXPECT_EQ(selected, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace qv
