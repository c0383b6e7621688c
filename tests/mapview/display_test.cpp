// The display command replayed: a preview takes the file's extent as the
// view, later sections draw into it; a missing file halts the run.
#include "cosmetics/quorsymb.h"
#include "bna/polygonmap.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/symbology.h"
#include "platform/dbase.h"
#include "mapview/state.h"
#include "platform/ui_driver.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/state.h"

namespace qv {
namespace {

// Shows files as map layers along three routes: replay_from_menu inside the test process, run() as
// a separate program whose exit status and report are read back, and the menu item with queued
// answers. display() supplies the log section for the first two. Without a view the shown file's
// extent becomes the view; once one is set, later files are drawn into it and add legend entries.
// The view, the legend and the picture are globals, so the steps within a test build on each
// other.
class Display : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::write_file(workspace.file("ROADS.BNA"),
                         "\"Main\",-2\r\n10,10\r\n30,20\r\n\"Side\",-3\r\n30,20\r\n35,40\r\n40,40\r\n");
    }
    std::string display(const std::string& file) const
    {
        return "# MENU BUTTON: display outlines and locations\n# BEGIN DISPLAY SECTION\n     # DISPLAY FILE:\n"
               "        " +
               workspace.file(file) +
               "\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\n        5 \n# END DISPLAY SECTION\n";
    }
    int run(const std::string& body)
    {
        std::string header = test::read_file(test::fixture_path("logs/draw_replay.flg"));
        header = header.substr(0, header.find("# MENU BUTTON: file"));
        const std::string batch = workspace.file("display.flg");
        test::write_file(batch, header + body);
        return test::wait_status(
            test::spawn_quorvan({"/DIR", workspace.str(), "/RUN", batch, "/MUTE"}, workspace, "run"));
    }
    std::string report() const { return test::read_file(workspace.file("display_run.txt")); }
};

TEST_F(Display, PreviewTakesTheViewFromTheFile)
{
    replay_from_menu(display("ROADS.BNA"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The qualification is needed because the fixture's own workspace, the test folder, hides the
    // global of the same name.
    EXPECT_NE(qv::workspace.view_is_set, 0);
    // The two lines of ROADS.BNA span 10 to 40 in both directions: Main runs from 10,10 and Side
    // ends at 40,40.
    EXPECT_FLOAT_EQ(qv::workspace.view_extent.xmin, 10);
    EXPECT_FLOAT_EQ(qv::workspace.view_extent.ymax, 40);
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_NE(mapview.legend_entries[1].text.find(" ROADS.BNA\r\n  All Curves"), std::string::npos)
        << mapview.legend_entries[1].text;

    // With a view, a map file set is the next layer and the map kind stays.
    std::string bna = workspace.file("in.bna");
    test::write_file(bna, "\"A\",5\r\n10,10\r\n14,10\r\n14,14\r\n10,14\r\n10,10\r\n");
    std::string map = workspace.file("REGIONS.006");
    BNA2QV_polygon_effe(bna, map);
    // Read after the conversion, so that a difference at the end of the test could come from the
    // replay alone.
    const std::int16_t kind = mapfiles.map_kind;
    replay_from_menu(display("ROADS.BNA") + display("REGIONS.006"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_FLOAT_EQ(qv::workspace.view_extent.xmin, 10);
    // Displaying ROADS.BNA a second time leaves it with one entry, and the map file brings the
    // count to 2.
    ASSERT_EQ(mapview.legend_count, 2);
    EXPECT_NE(mapview.legend_entries[2].text.find(" REGIONS.00x\r\n  All Edges"), std::string::npos)
        << mapview.legend_entries[2].text;
    EXPECT_EQ(mapfiles.map_kind, kind);
}

TEST_F(Display, FullLogWithLabelsAndAPreviewReplays)
{
    const std::string labels =
        "# BEGIN DISPLAY LABELS SECTION\n     # DISPLAY LABELS OPTION:\n        show labels from map file\n"
        "     # VARIABLE NAME:\n        LABEL\n     # SCREEN RESOLUTION UNIT:\n        0\n"
        "# END DISPLAY LABELS SECTION\n";
    EXPECT_EQ(run(display("ROADS.BNA") + labels), 1); // no map file: the labels halt
    std::string bna = workspace.file("in.bna");
    test::write_file(bna, "\"A\",5\r\n10,10\r\n14,10\r\n14,14\r\n10,14\r\n10,10\r\n");
    std::string map = workspace.file("regions.006");
    BNA2QV_polygon_effe(bna, map);
    std::string open = test::read_file(test::fixture_path("logs/draw_replay.flg"));
    open = open.substr(open.find("# MENU BUTTON: file"));
    // What remains are the commands that open the map file, from the file menu up to the display
    // command. They go in front of the new sections, so the labels find a map this time.
    open = open.substr(0, open.find("# MENU BUTTON: display"));
    // The search restarts at the beginning after each replacement and ends when no placeholder is
    // left. The 11 is the length of the placeholder with both its signs.
    for (std::size_t at; (at = open.find("@WORKSPACE@")) != std::string::npos;)
        open.replace(at, 11, workspace.str());
    EXPECT_EQ(run(open + display("ROADS.BNA") + labels + display("ROADS.BNA")), 0) << report();
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();

    EXPECT_EQ(run(display("NONE.BNA")), 1);
    EXPECT_NE(report().find("Display File not found:"), std::string::npos) << report();
}

TEST_F(Display, MenuItemPreviewsAfterTheQuestionOrDrawsIntoTheView)
{
    // Without a view: No ends the command, Yes previews the chosen file.
    ui.queue_reply(reply::no);
    menu_click(menu_position("MainDispOutl"));
    EXPECT_EQ(mapview.legend_count, 0);
    ui.queue_reply(reply::yes);
    ui.queue_file(workspace.file("ROADS.BNA"));
    const auto choose_class = [this](int index) {
        // The index is captured by value, as the handler runs later, when choose_class has already
        // returned.
        ui.queue_form("Quorsymb", [index](ModalForm& f) { static_cast<QuorsymbForm&>(f).symbpict_Click(index); });
    };
    choose_class(5);
    menu_click(menu_position("MainDispOutl"));
    ASSERT_EQ(mapview.legend_count, 1) << report_text();
    EXPECT_EQ(mapview.palette_number, 5) << "the class chosen in the picker";
    EXPECT_NE(mapview.legend_entries[1].text.find(" ROADS.BNA\r\n  All Curves"), std::string::npos);
    const std::vector<UiEvent> questions = ui.events(UiEvent::Kind::question);
    // The refused and the accepted click asked one question each, and the transcript was not
    // cleared in between.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].title, "Are you sure?");
    // The dialog title tells the two modes apart: this one belongs to the preview without a view,
    // and the title checked further down to a display into an existing view.
    EXPECT_EQ(shell.cmdlg.dialog_title, "Select Map to Preview");

    // With a view the legend takes one more layer; a cancelled dialog draws nothing.
    ui.queue_file(workspace.file("ROADS.BNA"));
    choose_class(9);
    menu_click(menu_position("MainDispOutl"));
    EXPECT_EQ(mapview.legend_count, 1); // the same file's entry is drawn again
    EXPECT_EQ(mapview.palette_number, 9);
    // Cancel in the picker draws nothing.
    ui.queue_file(workspace.file("ROADS.BNA"));
    ui.queue_form("Quorsymb", [](ModalForm& f) { static_cast<QuorsymbForm&>(f).Done_Click(); });
    menu_click(menu_position("MainDispOutl"));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapview.legend_count, 1);
    // An empty queue shows that the picker really opened and that its Cancel, not an earlier exit,
    // ended the command.
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_EQ(shell.cmdlg.dialog_title, "Select Outlines / Location to Display");
    // The file dialog comes before the picker, so cancelling it needs no form queued.
    ui.queue_file_cancel();
    menu_click(menu_position("MainDispOutl"));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapview.legend_count, 1);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A location table displayed into a view draws its own records, whether or
// not any origins or destinations are loaded, and the legend names it.
TEST_F(Display, ALocationTableDrawsItsOwnRecordsIntoTheView)
{
    {
        // The inner scope ends the writer before the table is displayed. P and Q lie inside the
        // view of 10 to 40 that ROADS.BNA gives.
        dbase::TableWriter places(
            workspace.file("PLACES01.DBF"),
            {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
        places.append({std::string("P"), 15.0, 30.0});
        places.append({std::string("Q"), 35.0, 15.0});
        places.append({std::string("R"), dbase::Value{}, dbase::Value{}}); // no place: left out
        places.commit();
    }
    symbology_builtin_load();
    replay_from_menu(display("ROADS.BNA"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // A separate copy, since the picture is drawn again by the next replay. That replay repeats
    // ROADS.BNA first, so what differs between the two images is due to the location table.
    const QImage before = mapview.picture.image.copy();
    replay_from_menu(display("ROADS.BNA") + display("PLACES01.DBF"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    ASSERT_EQ(mapview.legend_count, 2);
    EXPECT_NE(mapview.legend_entries[2].text.find(" PLACES01.DBF\r\n  All Locations"), std::string::npos);
    // Pixels changed around each place, and only there.
    const QImage& after = mapview.picture.image;
    // Pixels are compared position by position, which makes sense for images of equal size only.
    ASSERT_EQ(after.size(), before.size());
    const auto changed_near = [&](float x, float y) {
        QPoint at;
        EXPECT_TRUE(picture_point(x, y, at));
        // A symbol covers some pixels around its place, so a window of 7 by 7 centred on the point
        // is searched and one changed pixel is enough.
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const QPoint p(at.x() + dx, at.y() + dy);
                // At the corner 10,40 part of the window falls outside the image; the bounds test
                // must come first, because reading such a pixel is invalid.
                if (after.rect().contains(p) && after.pixel(p) != before.pixel(p))
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(changed_near(15, 30));
    EXPECT_TRUE(changed_near(35, 15));
    // The corner lies away from P and Q, so a change there would mean that something other than
    // the two symbols was drawn, or that the picture had shifted.
    EXPECT_FALSE(changed_near(10, 40)) << "a corner without a place";
}

} // namespace
} // namespace qv
