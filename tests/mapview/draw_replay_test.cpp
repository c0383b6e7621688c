// A Full log of File Open, View and Draw sections replayed through the real
// executable; a drawing of a map file the run never opened halts it.
#include "bna/polygonmap.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/state_registry.h"
#include "project/report.h"
#include "project/state.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"

#include <QColor>

#include <filesystem>

namespace qv {
namespace {

// Replays a recorded session over a converted polygon map and checks the exit code, the report
// text and the pixels drawn. SetUp converts the map into the workspace before it reads the log,
// and a test may cut a section out of the log member, which run() passes on as it stands at the
// call. The report comes from a file that the run leaves in the workspace. The in-process tests
// hand the log to replay_from_menu instead and read the shared project and mapview state
// afterwards.
class DrawReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::convert_regions(workspace, test::atoll);
        log = test::fixture_log("draw_replay.flg", workspace);
    }
    int run() { return test::replay_program(workspace, "draw_replay.flg", log); }
    std::string report() const { return test::read_file(workspace.file("draw_replay_run.txt")); }

    std::string log;
};

TEST_F(DrawReplay, FullLogOfOpenViewAndDrawSectionsReplays)
{
    EXPECT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    const std::string text = report();
    EXPECT_NE(text.find("Processing DRAW SECTION..."), std::string::npos) << text;
    EXPECT_NE(text.find("processed successfully!"), std::string::npos) << text;
}

TEST_F(DrawReplay, UndefinedMapFileHaltsTheRun)
{
    const std::size_t from = log.find("# MENU BUTTON: file");
    const std::size_t to = log.find("# END FILE OPEN SECTION");
    ASSERT_NE(to, std::string::npos);
    // The end marker is 23 characters long, so 24 also takes one character of its line end, and
    // the next section follows directly.
    log.erase(from, to + 24 - from);
    EXPECT_EQ(run(), 1) << test::read_file(workspace.file("run.err"));
    const std::string text = report();
    EXPECT_NE(text.find("Map File not defined in batch file project session"), std::string::npos) << text;
}

TEST_F(DrawReplay, LayerWithoutAViewFailsTheRun)
{
    const std::size_t from = log.find("# MENU BUTTON: display");
    const std::size_t to = log.find("# END VIEW SECTION");
    ASSERT_NE(to, std::string::npos);
    // The marker has 18 characters; 19 takes one more from the line end. The file is still opened,
    // so the drawing finds a map but no view.
    log.erase(from, to + 19 - from);
    EXPECT_EQ(run(), 1) << test::read_file(workspace.file("run.err"));
    EXPECT_EQ(report().find("processed successfully!"), std::string::npos) << report();
}

TEST_F(DrawReplay, ReplayedInProcessGivesTheLayersPixels)
{
    const std::size_t body = log.find("# MENU BUTTON: file");
    // The program's own start is bypassed here, so the symbols must be loaded before the replay
    // draws with them.
    symbology_builtin_load();
    replay_from_menu(log.substr(body));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const QImage& image = mapview.picture.image;
    ASSERT_EQ(image.width(), 570);
    // About 55.5 pixels make one map unit, with x = 0 at column 7 and y = 5 at row 285. The points
    // are therefore (1, 1) and (5, 5) in shaded areas, (3, 3) in the hole and (2, 5) on an edge.
    EXPECT_EQ(image.pixelColor(63, 507), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(285, 285), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(174, 396), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(118, 285), QColor(Qt::black));
    // One entry for the shading and one for the drawing.
    EXPECT_EQ(mapview.legend_count, 2);
    EXPECT_TRUE(image.save(QString::fromStdString(workspace.file("replayed.png"))));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A long drawing or shading says what it does and how far it is, in the
// report window during a replay, and the report window's Abort stops it.
TEST_F(DrawReplay, ShadingAndDrawingShowTheirWaitTextAndProgressAndStopAtAbort)
{
    const std::string body = log.substr(log.find("# MENU BUTTON: file"));
    symbology_builtin_load();
    replay_from_menu(body);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const std::string text = report_text();
    const std::size_t shading = text.find("   Shading regions.00x ...\n");
    const std::size_t drawing = text.find("   Drawing regions.00x ...\n");
    EXPECT_NE(shading, std::string::npos) << text;
    EXPECT_NE(drawing, std::string::npos) << text;
    EXPECT_LT(shading, drawing) << text;
    bool bar_moved = false;
    // A style above 0 on a progress event of the report window counts as a bar that has moved.
    for (const UiEvent& e : ui.events(UiEvent::Kind::progress))
        bar_moved = bar_moved || (e.title == "report" && e.style > 0);
    EXPECT_TRUE(bar_moved);

    // Abort pressed once the shading has begun: nothing more is shaded and
    // the replay halts before the drawing.
    reset_program_state();
    symbology_builtin_load();
    bool pressed = false;
    // The same check is hung on each of the first 200 yields, because the yield at which the
    // shading begins is not fixed here.
    for (int k = 1; k <= 200; ++k)
        ui.at_yield(k, [&pressed] {
            // The press happens once, at the first yield whose report already names the shading.
            if (pressed || report_text().find("Shading") == std::string::npos)
                return;
            pressed = true;
            Quorreport_OK_Click();
        });
    replay_from_menu(body);
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(report_text().find("Drawing "), std::string::npos) << report_text();
    // The map's centre was red in the full replay, so another colour here shows that the abort
    // came before its area was filled.
    EXPECT_NE(mapview.picture.image.pixelColor(285, 285), QColor(Qt::red)) << "no area was shaded";
}

} // namespace
} // namespace qv
