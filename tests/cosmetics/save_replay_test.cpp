// A Full log that opens, views, draws and saves the map picture as BMP and
// JPEG, replayed through the real executable with "/MAP"; a window title
// that matches no window or a missing folder halts the run.
#include "bna/polygonmap.h"
#include "cosmetics/savewindow.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "project/state.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QColor>
#include <QImage>

#include <filesystem>

namespace qv {
namespace {

// Fixture that runs the real executable over a log. A test may edit `log` before run() replays it;
// run() returns the program's exit status, 0 for success and 1 for a halted run, and report() and
// written() look at what it left in the workspace.
class SaveReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        test::convert_regions(workspace, test::atoll);
        log = test::fixture_log("save_replay.flg", workspace);
    }
    int run() { return test::replay_program(workspace, "save_replay.flg", log, {"/MAP"}); }
    std::string report() const { return test::read_file(workspace.file("save_replay_run.txt")); }
    bool written(const char* name) const { return std::filesystem::exists(workspace.file(name)); }

    std::string log;
};

TEST_F(SaveReplay, WritesTheMapPictureAsBitmapAndJpeg)
{
    ASSERT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    EXPECT_NE(report().find("Image saved in file map.jpg"), std::string::npos) << report();
    const std::string bmp = test::read_file(workspace.file("map.bmp"));
    const std::string jpg = test::read_file(workspace.file("map.jpg"));

    // The same drawing in this process: the bitmap holds its pixels exactly.
    symbology_builtin_load();
    const std::size_t from = log.find("# MENU BUTTON: file");
    // The added 19 is the length of "# END DRAW SECTION" and its newline, so the cut keeps the
    // opening, the view and the drawing and stops just before the file button that starts the
    // saving.
    const std::size_t to = log.find("# END DRAW SECTION\n# MENU BUTTON: file") + 19;
    replay_from_menu(log.substr(from, to - from));
    // Both images go to one pixel format, so that the comparison is of pixels and not of how they
    // are stored.
    const QImage expected = mapview.picture.image.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.width(), 570);
    const QImage from_bmp(QString::fromStdString(workspace.file("map.bmp")));
    EXPECT_EQ(from_bmp.convertToFormat(QImage::Format_RGB32), expected);
    const QImage from_jpg(QString::fromStdString(workspace.file("map.jpg")));
    ASSERT_EQ(from_jpg.size(), expected.size());
    // The points run down the diagonal where x + y = 570, from the centre in steps of 111. JPEG
    // loses detail, so the three channel differences may add up to 12: 4 in each passes, while 5,
    // 4 and 4 do not.
    for (const QPoint at : {QPoint(285, 285), QPoint(174, 396), QPoint(63, 507)}) {
        const QColor want = expected.pixelColor(at);
        const QColor got = from_jpg.pixelColor(at);
        EXPECT_LE(std::abs(want.red() - got.red()) + std::abs(want.green() - got.green()) +
                      std::abs(want.blue() - got.blue()),
                  12)
            << at.x() << "," << at.y();
    }

    // A second replay gives the same bytes.
    ASSERT_EQ(run(), 0) << report();
    EXPECT_EQ(test::read_file(workspace.file("map.bmp")), bmp);
    EXPECT_EQ(test::read_file(workspace.file("map.jpg")), jpg);
}

TEST_F(SaveReplay, UnknownTitleOrMissingFolderHaltsWritingNothing)
{
    const std::string good = log;
    // An empty message means the report is not searched for one. The folder case matches the key
    // together with its value, so that no other mention of the workspace path is altered.
    const struct {
        std::string from, to, message;
    } cases[] = {
        {"Quorvan \"#version#\"", "Chart of trips", "Window title not found:"},
        {"SAVE IN FOLDER:\n        " + workspace.str() + "/",
         "SAVE IN FOLDER:\n        " + workspace.str() + "/nowhere/", ""},
    };
    for (const auto& c : cases) {
        log = good;
        const std::size_t at = log.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        log.replace(at, c.from.size(), c.to);
        EXPECT_EQ(run(), 1) << c.to;
        EXPECT_FALSE(written("map.bmp")) << c.to;
        EXPECT_FALSE(written("nowhere")) << c.to;
        EXPECT_EQ(report().find("processed successfully!"), std::string::npos) << report();
        if (!c.message.empty()) {
            EXPECT_NE(report().find(c.message), std::string::npos) << report();
        }
    }
}

// The menu item saves in the format a typed name's extension names, else in
// the chosen filter's; the log it keeps replays to the same format.
TEST_F(SaveReplay, TheMenuItemSavesInTheTypedOrElseTheChosenFormat)
{
    symbology_builtin_load();
    const std::size_t from = log.find("# MENU BUTTON: file");
    const std::size_t to = log.find("# END DRAW SECTION\n# MENU BUTTON: file") + 19;
    replay_from_menu(log.substr(from, to - from));
    ui.queue_file(workspace.file("QVlog001.flg"));
    menu_click(menu_position("MainOptiIOmode", 2));
    ASSERT_GT(project.log_file_number, 0);
    // Size of the log before the first save; what follows it later is what the saves wrote.
    const std::size_t saves_from = test::read_file(workspace.file("QVlog001.flg")).size();
    // Filter 1 stands for bitmap and 2 for JPEG. A known extension wins over the filter, in either
    // letter case, so typed.bmp with filter 2 is a bitmap; .pic names no format and leaves it to
    // the filter.
    const struct {
        const char* name;
        int filter;
        bool jpeg;
    } cases[] = {
        {"ncmap.jpg", 1, true}, {"typed.bmp", 2, false},  {"upper.JPEG", 1, true},
        {"plain.pic", 2, true}, {"plain2.pic", 1, false},
    };
    const auto jpeg_bytes = [](const std::string& bytes) { return bytes.substr(0, 3) == "\xff\xd8\xff"; };
    const auto bitmap_bytes = [](const std::string& bytes) { return bytes.substr(0, 2) == "BM"; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.queue_file(workspace.file(c.name));
        ui.choose_filter(c.filter);
        menu_click(menu_position("FileSave"));
        const std::string bytes = test::read_file(workspace.file(c.name));
        EXPECT_TRUE(c.jpeg ? jpeg_bytes(bytes) : bitmap_bytes(bytes)) << bytes.substr(0, 8);
    }
    // Without "/MAP", the main window's page.
    EXPECT_EQ(QImage(QString::fromStdString(workspace.file("ncmap.jpg")), "JPG").size(), main_window_page().size());
    menu_click(menu_position("MainOptiIOmode", 0));
    const std::string saves = test::read_file(workspace.file("QVlog001.flg")).substr(saves_from);
    // Removed so that the replay has to write them again; left in place they would pass the checks
    // below.
    for (const auto& c : cases)
        std::filesystem::remove(workspace.file(c.name));
    // The head up to the drawing comes from the fixture, the saves from the log just recorded.
    // run() adds "/MAP", so the replayed files are checked for their format and not for the
    // window's size.
    log = log.substr(0, to) + saves;
    ASSERT_EQ(run(), 0) << report() << log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = test::read_file(workspace.file(c.name));
        EXPECT_TRUE(c.jpeg ? jpeg_bytes(bytes) : bitmap_bytes(bytes)) << bytes.substr(0, 8);
    }
}

TEST_F(SaveReplay, TheMenuItemSavesTheWindowAsItStandsAndNothingWhenCancelled)
{
    symbology_builtin_load();
    const std::size_t from = log.find("# MENU BUTTON: file");
    const std::size_t to = log.find("# END DRAW SECTION\n# MENU BUTTON: file") + 19;
    replay_from_menu(log.substr(from, to - from));
    const std::string path = workspace.file("typed.jpg");
    // The window is saved as it stands once the dialog is gone, not with the dialog's prompt.
    std::string prompt_saved;
    // Notes the status prompt at the moment the window is grabbed. prompt_saved is declared first,
    // so it outlives the hook that refers to it.
    const HookOverride grab(main_window_grab_hook(), MainWindowGrab([&] {
                                prompt_saved = shell.status_panel;
                                return WindowShot{main_window_page(), false};
                            }));
    ui.queue_file(path);
    ui.choose_filter(2);
    menu_click(menu_position("FileSave"));
    EXPECT_EQ(prompt_saved, status_prompt_text(prompt::idle));
    // Cancelled: nothing written.
    ui.queue_file_cancel();
    // Clears away the first save, so that a file found afterwards could only come from the
    // cancelled one.
    std::filesystem::remove(path);
    menu_click(menu_position("FileSave"));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WindowTitle, LoggedAndReplayed)
{
    shell.version_text = "7.4";
    EXPECT_EQ(window_title_logged("Quorvan 7.4"), "Quorvan \"#version#\"");
    // The title is cut at a bracket that is not at its start, and the blank before the bracket is
    // kept.
    EXPECT_EQ(window_title_logged("Quorvan 7.4 beta (regions)"), "Quorvan \"#version#\" beta ");
    EXPECT_EQ(window_title_logged("Trip chart [1]"), "Trip chart ");
    EXPECT_EQ(window_title_logged("(1) Trip chart"), "(1) Trip chart") << "not cut at a first \"(\"";
    EXPECT_EQ(window_title_replayed("Quorvan \"#VERSION#\""), "Quorvan 7.4");
    // Text after the placeholder is dropped when something stands before it; a title that begins
    // with the placeholder keeps its tail, as the next line shows.
    EXPECT_EQ(window_title_replayed("Quorvan \"#version#\" beta "), "Quorvan 7.4");
    EXPECT_EQ(window_title_replayed("\"#version#\" chart"), "7.4 chart");
    // Titles match whatever their letter case; -1 means no window has the title.
    EXPECT_EQ(window_by_title("QUORVAN 7.4"), 0);
    EXPECT_EQ(window_by_title("Quorvan 7.5"), -1);
}

} // namespace
} // namespace qv
