// The front ends of the shading and hull commands from the menu: the field
// dialog prepared per command, the range dialog after it, the way back to
// the field dialog, and a drawing that replays from its log.
#include "cosmetics/shadingcmd.h"

#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "cosmetics/quorsymb.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "project/state.h"
#include "selection/quorattr.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "symbols/quorrang.h"
#include "tables/state.h"

namespace qv {
namespace {

// Fixture for the menu commands. Set-up leaves a map of three shapes open and viewed by replaying
// open_log; the tests then queue the field and range dialogs in the order the command shows them,
// and some replay the log they wrote and compare the pictures.
class ShadingFrontEnds : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Three apart squares: A and B of size 4, C of size 2.
        std::string bna = workspace.file("in.bna");
        std::string map = workspace.file("regions.006");
        // Each record is a name, a point count and the points, the first repeated to close the
        // ring. A and B are 2 by 2; C is 1 by 2, hence sizes 4, 4 and 2.
        test::write_file(bna, "\"A\",5\r\n0,0\r\n2,0\r\n2,2\r\n0,2\r\n0,0\r\n"
                              "\"B\",5\r\n3,0\r\n5,0\r\n5,2\r\n3,2\r\n3,0\r\n"
                              "\"C\",5\r\n6,0\r\n7,0\r\n7,2\r\n6,2\r\n6,0\r\n");
        BNA2QV_polygon_effe(bna, map);
        std::string full = test::fixture_log("draw_replay.flg", workspace);
        // Keeps the part of the fixture log from the first file button up to the first maps
        // button, so the map is opened but the fixture's own drawing is left out.
        open_log = full.substr(full.find("# MENU BUTTON: file"));
        open_log = open_log.substr(0, open_log.find("# MENU BUTTON: maps"));
        symbology_builtin_load();
        replay_from_menu(open_log);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        // The replay's own events are dropped, so that a later check for no messages sees just
        // those of the test.
        ui.clear_transcript();
    }
    void choose(const char* field)
    {
        // The handler runs later, when the dialog is shown, so it holds the pointer by value and
        // the text must still exist then; the callers pass literals.
        ui.queue_form("QuorAttr", [field](ModalForm& f) {
            auto& attr = dynamic_cast<QuorAttrForm&>(f);
            attr.CBXattr_text = field;
            attr.OK_Click();
        });
    }
    // The menu item with a log open; the log it wrote.
    std::string run_logged(const char* item)
    {
        // The log is opened after the map, so it holds the command without the map's opening and
        // has to follow open_log when replayed.
        log_open();
        menu_click(menu_position(item));
        return log_close();
    }
    std::string open_log;
};

TEST_F(ShadingFrontEnds, DiscreteHelpOffersTheFreeLegendEntries)
{
    struct Case {
        int used;
        const char* n;
        bool clean_sheet_note;
    };
    // The legend has 32 places, so 30 used leave 2 and 32 leave 0. The counts carry a leading
    // blank, in the help text and in the CutOff box alike. The note on the maximum is expected
    // once some places are used.
    for (const Case& c : {Case{30, " 2", true}, Case{32, " 0", true}, Case{0, " 32", false}}) {
        mapview.legend_count = static_cast<std::int16_t>(c.used);
        ui.queue_form("QuorAttr", [&](ModalForm& f) {
            auto& attr = dynamic_cast<QuorAttrForm&>(f);
            const std::string upto = std::string("upto") + c.n + " different legend classes";
            EXPECT_NE(attr.LBhelp.find(upto), std::string::npos) << attr.LBhelp;
            EXPECT_EQ(attr.LBhelp.find(" (maximum is 32 on a clean sheet)") != std::string::npos, c.clean_sheet_note)
                << attr.LBhelp;
            EXPECT_EQ(attr.CutOff, c.n);
            EXPECT_TRUE(attr.number_frame_visible);
            EXPECT_FALSE(attr.method_frame_visible);
            EXPECT_EQ(attr.field_frame_caption, "Differentiate Using");
            EXPECT_EQ(attr.CBXattr_text, "[Select!]");
            attr.Cancel_Click();
        });
        menu_click(menu_position("MainDispDisc"));
        EXPECT_EQ(shell.abort_flag, -1);
    }
}

TEST_F(ShadingFrontEnds, DiscreteShadingFromTheMenuReplaysFromItsLog)
{
    ui.queue_form("QuorAttr", [](ModalForm& f) {
        auto& attr = dynamic_cast<QuorAttrForm&>(f);
        attr.CBXattr_text = "LABEL";
        attr.CutOff = "2";
        attr.OK_Click();
    });
    const std::string log = run_logged("MainDispDisc");
    EXPECT_EQ(mapview.draw_kind, 3);
    EXPECT_EQ(mapview.legend_count, 2) << "two classes of three values";
    EXPECT_NE(log.find("discrete shading"), std::string::npos) << log;
    // A copy, still holding these pixels after the replay draws the map picture anew.
    const QImage drawn = mapview.picture.image;
    replay_from_menu(open_log + log);
    EXPECT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(mapview.picture.image, drawn);
}

TEST_F(ShadingFrontEnds, GradientShadingGoesBackToTheFieldDialogAndThenDraws)
{
    // The handlers run in the order queued: field, range cancelled, field again, range accepted.
    // The second field handler sets nothing before OK, so the drawing depends on the earlier
    // choice being kept.
    choose("SIZE");
    ui.queue_form("Quorrang", [](ModalForm& f) { dynamic_cast<QuorrangForm&>(f).Cancel_Click(); });
    ui.queue_form("QuorAttr", [](ModalForm& f) {
        auto& attr = dynamic_cast<QuorAttrForm&>(f);
        EXPECT_EQ(attr.CBXattr_text, "SIZE") << "the field dialog keeps its choice";
        EXPECT_EQ(attr.field_frame_caption, "Derive Gradient From");
        EXPECT_EQ(attr.CBXattr_items, std::vector<std::string>{"SIZE"}) << "numeric fields only";
        attr.OK_Click();
    });
    ui.queue_form("Quorrang", [](ModalForm& f) { dynamic_cast<QuorrangForm&>(f).Ok_Click(); });
    menu_click(menu_position("MainDispGrad"));
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(trim_blanks(tables.model_origin_field), "SIZE");
    EXPECT_EQ(mapview.legend_count, 1);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(ShadingFrontEnds, RangeDrawingsFromTheMenuWriteADrawSectionThatReplays)
{
    // Gradient drawing colours lines: two roads of lengths 4 and about 11.3.
    std::string bna = workspace.file("roads.bna");
    std::string map = workspace.file("roads.006");
    test::write_file(bna, "\"A\",-2\r\n1,1\r\n9,9\r\n\"B\",-2\r\n0,5\r\n4,5\r\n");
    BNA2QV_line_effe(bna, map);
    ASSERT_EQ(shell.abort_flag, 0);
    std::string roads_log = open_log;
    // 11 is the length of "regions.006"; the rest of the opening is shared by both maps.
    roads_log.replace(roads_log.find("regions.006"), 11, "roads.006");
    // One command per row: its menu item and logged name, the log that opens its map, the field,
    // and a function that adjusts the range dialog. A null key means there is none to look for.
    struct Case {
        const char* item;
        const char* command;
        const std::string* open;
        const char* field;
        const char* key; // the key only this command writes
        void (*range)(QuorrangForm&);
    };
    const Case cases[] = {
        {"MainDispGrad", "gradient shading", &open_log, "SIZE", nullptr, [](QuorrangForm&) {}},
        {"MainDispInte", "interval shading", &open_log, "SIZE",
         "# INTERVAL WIDTH:", [](QuorrangForm& r) { r.TBXinterval_Change("1"); }},
        {"MapsLineGrad", "gradient drawing", &roads_log, "LENGTH", "# DRAWWIDTH (in pixels):",
         [](QuorrangForm& r) {
             // Road A is about 11.3 long, the root of 8 * 8 + 8 * 8 = 128, so the common upper
             // bound of 4 would leave it outside; 20 takes in both roads.
             r.SelMax = "20";
             r.TBXwidth_Change("3");
         }},
    };
    std::string logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        replay_from_menu(*c.open);
        const QImage empty = mapview.picture.image;
        ui.clear_transcript();
        choose(c.field);
        ui.queue_form("Quorrang", [&c](ModalForm& f) {
            auto& range = dynamic_cast<QuorrangForm&>(f);
            range.SelMin = "2";
            range.SelMax = "4";
            // Called after the common bounds are set, so that a row can override them, as the line
            // drawing does with its maximum.
            c.range(range);
            range.Ok_Click();
        });
        const std::string log = run_logged(c.item);
        ASSERT_EQ(mapview.legend_count, 1) << report_text();
        EXPECT_NE(log.find("# BEGIN DRAW SECTION\r\n     # DRAW OPTION:\r\n        " + std::string(c.command)),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("# NAME GRADIENT FIELD:\r\n        " + std::string(c.field) + "\r\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("# GRADIENT LOWER BOUND:\r\n        2"), std::string::npos) << log;
        EXPECT_NE(log.find("# COLOR INTENSITY UPPER END BLUE:"), std::string::npos) << log;
        if (c.key != nullptr) {
            EXPECT_NE(log.find(c.key), std::string::npos) << log;
        }
        EXPECT_EQ(log.find("SUBSET"), std::string::npos) << "logged as drawing only\n" << log;
        const QImage drawn = mapview.picture.image;
        EXPECT_NE(drawn, empty) << "something coloured";
        const std::string legend = mapview.legend_entries.back().text;
        replay_from_menu(*c.open + log);
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(mapview.picture.image, drawn);
        ASSERT_EQ(mapview.legend_count, 1);
        EXPECT_EQ(mapview.legend_entries.back().text, legend);
        logs += *c.open + log;
        // Wipes the drawing before the next row. This section is not added to `logs`, which holds
        // the openings and the recorded commands.
        replay_from_menu("# MENU BUTTON: maps\r\n   # MENU BUTTON: erase screen\r\n"
                         "# BEGIN DRAW SECTION\r\n     # DRAW OPTION:\r\n        erase screen\r\n"
                         "# END DRAW SECTION\r\n");
    }
    // The three through the program itself.
    const std::string full = test::fixture_log("draw_replay.flg", workspace);
    // The fixture's head before the first file button is put back, since open_log was cut without
    // it; the executable then has to run all three commands in one go and return 0.
    EXPECT_EQ(test::replay_program(workspace, "ranges.flg", full.substr(0, full.find("# MENU BUTTON: file")) + logs), 0)
        << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("ranges_run.txt"));
}

// Gradient drawing colours the lines of a line map; a polygon map has none.
// A replayed section on a polygon map fails the run saying so, from the
// program and from the menu alike, and draws nothing.
TEST_F(ShadingFrontEnds, GradientDrawingOnAPolygonMapFailsSayingWhy)
{
    // A whole section with a field of the map and bounds that fit its values, so that the lack of
    // lines is what the run fails on.
    const std::string section = "# MENU BUTTON: maps\r\n   # MENU BUTTON: gradient drawing\r\n"
                                "# BEGIN DRAW SECTION\r\n     # DRAW OPTION:\r\n        gradient drawing\r\n"
                                "     # NAME GRADIENT FIELD:\r\n        SIZE\r\n"
                                "     # GRADIENT LOWER BOUND:\r\n        2\r\n"
                                "     # GRADIENT UPPER BOUND:\r\n        4\r\n"
                                "     # PROPORTIONAL:\r\n        FALSE\r\n"
                                "     # DRAWWIDTH (in pixels):\r\n        3\r\n"
                                "# END DRAW SECTION\r\n";
    const std::string says = "Sorry, Current Map File does not contain Line-objects";
    // First in this process, then through the executable, where the failure shows as exit status 1
    // and the same sentence in the report file.
    replay_from_menu(open_log + section);
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_NE(report_text().find(says), std::string::npos) << report_text();
    // The failure has to reach the user as a plain message, not as an internal error.
    EXPECT_EQ(report_text().find("Programming error"), std::string::npos) << report_text();
    EXPECT_EQ(mapview.legend_count, 0);

    const std::string full = test::fixture_log("draw_replay.flg", workspace);
    EXPECT_EQ(test::replay_program(workspace, "gradient.flg",
                                   full.substr(0, full.find("# MENU BUTTON: file")) + open_log + section),
              1);
    const std::string report = test::read_file(workspace.file("gradient_run.txt"));
    EXPECT_NE(report.find(says), std::string::npos) << report;
    EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
}

TEST_F(ShadingFrontEnds, IntervalShadingWithEqualBoundsAsksForTheFieldAgain)
{
    // Equal bounds leave no room for an interval, so OK here leads back to the field dialog. Two
    // rounds show that the way back works more than once, and Cancel in the field dialog is what
    // ends the command with -1.
    const auto equal_bounds = [](ModalForm& f) {
        auto& range = dynamic_cast<QuorrangForm&>(f);
        range.SelMin = range.SelMax = "4";
        range.Ok_Click();
    };
    choose("SIZE");
    ui.queue_form("Quorrang", equal_bounds);
    choose("SIZE");
    ui.queue_form("Quorrang", equal_bounds);
    ui.queue_form("QuorAttr", [](ModalForm& f) { dynamic_cast<QuorAttrForm&>(f).Cancel_Click(); });
    menu_click(menu_position("MainDispInte"));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapview.legend_count, 0);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(ShadingFrontEnds, CancelledHullLeavesTheFlagClear)
{
    // The hull front end is called directly and not through the menu, so the test sets the kind
    // and the command itself.
    mapview.draw_kind = 13;
    shell.current_command = "draw attribute based hull";
    ui.queue_form("QuorAttr", [](ModalForm& f) {
        auto& attr = dynamic_cast<QuorAttrForm&>(f);
        // Gradient shading offered SIZE alone; the hull also takes fields that are not numeric.
        EXPECT_GT(attr.CBXattr_items.size(), 1u) << "every field";
        EXPECT_EQ(attr.field_frame_caption, "Select On");
        attr.Cancel_Click();
    });
    attributehull_set();
    // Unlike the shading commands above, which leave -1 when cancelled, the hull ends with the
    // flag at 0.
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapview.legend_count, 0);
}

} // namespace
} // namespace qv
