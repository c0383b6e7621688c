// The whole program at its main window, driven through its menus and dialogs
// as a person uses it, on the sample's files.
#include "main_road.h"
#include "window_driver.h"

#include "platform/qt_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/report.h"
#include "project/report_window.h"
#include "shell/quormain_window.h"
#include "project/batchstart.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/hooks.h"
#include "workspace/projectrecord.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"
#include "mapfiles/state.h"
#include "mapview/mappage.h"
#include "mapview/state.h"
#include "shell/paths.h"
#include "workspace/projectfile.h"
#include "workspace/referencerepair.h"
#include "platform/dbase.h"

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

using namespace window_road;

TEST_F(MainRoad, SampleFromNewProjectToExit)
{
    // The sample's log replayed without a display, for its picture.
    test::TempFolder headless;
    sample_copy(headless.path());
    ASSERT_EQ(test::wait_status(test::spawn_quorvan(
                  {"/DIR", headless.str(), "/RUN", headless.file("region.flg"), "/MUTE"}, headless, "run")),
              0)
        << test::read_file(headless.file("region_run.txt"));

    std::string open_folder;
    std::string start_project;
    QImage drawn;
    QImage zoomed;
    QImage saved;
    QImage replayed;
    std::vector<std::string> statuses;
    std::string report_title;
    std::string report_lines;
    bool menus_locked = false;
    float zoom_ratio = 1;
    std::string folder_after_replay;
    QImage before_shading;
    QImage shaded;
    bool picker_below_menus = false;
    bool editor_below_menus = false;
    QImage title_before;
    QImage title_after;
    std::string profile_status;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        start_project = project.project_file_name;
        d.picture(d.window()->grab().toImage(), "road-01-start.png");
        // Options > Mode of Operation > Full Log needs a project.
        d.expect("Full log files can only be created", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("MainOptiIOmode(3)");
        EXPECT_EQ(project.log_file_number, 0);

        // File > New Project: the import file, a view of all of it, Save As.
        EXPECT_FALSE(d.enabled("MainProjEdit"));
        d.expect("New Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                test::WindowDriver::click(window, "ImportFile");
                test::WindowDriver::click(window, "Chkimport");
                test::WindowDriver::click(window, "CBset");
                d.picture(window->grab().toImage(), "road-02-new-project.png");
                test::WindowDriver::click(window, "Save As");
            });
        });
        d.expect("Open Import File", [&](QWidget* files) {
            open_folder = test::WindowDriver::file_dialog_folder(files).toStdString();
            test::WindowDriver::file_dialog_enter(files, "region.bna");
        });
        d.expect("Save Quorvan Project File As",
                 [&](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.fpf"); });
        d.choose("MainProjNew");
        statuses.push_back(d.status_text().toStdString());
        EXPECT_TRUE(d.enabled("MainProjEdit")) << "Edit Project once the project is saved";

        // File > Convert Files > BNA > BNA -> Quorvan.
        d.expect("Bna -> Quorvan", [&](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.bna"); });
        d.expect("Save Converted File As",
                 [&](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION.006"); });
        d.expect("completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("ConvBNA2Quor");
        statuses.push_back(d.status_text().toStdString());

        // Maps > Display Outlines & Locations, in the project's view: no
        // question about a missing view (any other dialog fails the test).
        const auto display_outlines = [&] { outlines_display(d, "REGION.006", &picker_below_menus); };
        display_outlines();
        statuses.push_back(d.status_text().toStdString());
        drawn = d.map_area();
        d.picture(d.window()->grab().toImage(), "road-03-outlines.png");

        // Maps > Zoom In and Erase, then a box dragged over the map.
        const float width_before = workspace.view_extent.xmax - workspace.view_extent.xmin;
        d.choose("DispZoomEras");
        drag(d, QPoint(150, 300), QPoint(350, 500));
        zoom_ratio = (workspace.view_extent.xmax - workspace.view_extent.xmin) / width_before;
        // The zoom erased the map: the outlines again, in the new view.
        display_outlines();
        zoomed = d.map_area();
        d.picture(d.window()->grab().toImage(), "road-03b-zoomed.png");

        // File > Save Quorvan Window: the maximised window saves its map area.
        d.expect("Save Window As",
                 [&](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "outlines.bmp"); });
        d.expect("Image saved", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("FileSave");
        statuses.push_back(d.status_text().toStdString());
        saved = QImage(QString::fromStdString(ws.file("outlines.bmp")));

        // Options > Mode of Operation > Run Log in Batchmode: the sample's
        // log. The report window stays up while it runs and waits for Ok.
        d.expect("Run Log in Batchmode",
                 [&](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.flg"); });
        d.expect("Progress Report", [&](QWidget* report) {
            report_title = test::dialog_words(report);
            menus_locked = !d.enabled("MainProjNew") && !d.enabled("FileExit");
            report_when_done(d, report, "road-05-report.png", report_lines);
        });
        // The log's last command asks which profile to show: the user cancels.
        d.expect("Profile Selection", [&](QWidget* profile) {
            profile_status = d.status_text().toStdString();
            test::WindowDriver::press(profile, "CbCancel");
        });
        d.choose("MainOptiIOmode(7)");
        statuses.push_back(d.status_text().toStdString());
        replayed = d.map_area();
        d.picture(d.window()->grab().toImage(), "road-04-replayed.png");

        // A file dialog after the replay still starts in the workspace.
        d.expect("Bna -> Quorvan", [&](QWidget* files) {
            folder_after_replay = test::WindowDriver::file_dialog_folder(files).toStdString();
            test::WindowDriver::press(files, "Cancel");
        });
        d.choose("ConvBNA2Quor");

        // File > Edit Project: the converted map file becomes the project's
        // map file, saved.
        d.expect("Edit Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [window] {
                test::WindowDriver::click(window, "MapFile");
                test::WindowDriver::click(window, "Save");
            });
        });
        d.expect("Map File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION.006"); });
        d.choose("MainProjEdit");
        statuses.push_back(d.status_text().toStdString());

        // Maps > Advanced Display > Shade Map File > Interval Shading.
        before_shading = d.map_area();
        d.expect("Select on Attribute Value", [](QWidget* fields) {
            auto* field = fields->findChild<QComboBox*>("CBXattr");
            ASSERT_NE(field, nullptr);
            field->setCurrentIndex(field->findText("SIZE"));
            test::WindowDriver::press(fields, "OK");
        });
        // The offered range, colours and interval width.
        d.expect("Interval Shading", [&](QWidget* intervals) {
            d.picture(intervals->grab().toImage(), "road-07-interval-dialog.png");
            test::WindowDriver::press(intervals, "Ok");
        });
        d.choose("MainDispInte");
        statuses.push_back(d.status_text().toStdString());
        shaded = d.map_area();
        d.picture(d.window()->grab().toImage(), "road-08-interval-shading.png");

        // A click on the map title opens its editor; the text taken as it
        // stands, the title shows as before, in its bold title type.
        const QRect title = map_title_rect();
        title_before = d.map_area().copy(title);
        d.expect("Edit Map Title Text", [&d](QWidget* editor) {
            d.picture(editor->grab().toImage(), "road-11-title-editor.png");
            test::WindowDriver::press(editor, "Command1");
        });
        click_at(d, title.center());
        title_after = d.map_area().copy(title);
        d.picture(d.window()->grab().toImage(), "road-12-title-edited.png");

        // Symbology > Customize Area Symbology: the picker stands below the menus.
        d.expect("Edit Symbology", [&](QWidget* picker) {
            const QWidget* bar = d.window()->menuBar();
            editor_below_menus = picker->frameGeometry().top() >= bar->mapToGlobal(QPoint(0, bar->height())).y();
            // The window with the picker where it stands over it.
            QImage both = d.window()->grab().toImage();
            QPainter painter(&both);
            painter.drawImage(picker->mapToGlobal(QPoint()) - d.window()->mapToGlobal(QPoint()),
                              picker->grab().toImage());
            painter.end();
            d.picture(both, "road-13-edit-symbology.png");
            test::WindowDriver::later(picker, [picker] { test::WindowDriver::click(picker, "Done"); });
        });
        d.choose("CosmCust(3)");
    });
    EXPECT_EQ(status, 0);

    EXPECT_EQ(start_project, "") << "no project is open at start";
    EXPECT_EQ(open_folder, ws.str()) << "file dialogs start in the workspace";
    EXPECT_EQ(folder_after_replay, ws.str());
    EXPECT_TRUE(fs::exists(ws.file("region.fpf")));
    EXPECT_TRUE(menus_locked) << "the menus wait while the log runs";
    EXPECT_EQ(profile_status, "Set options - click the 'Cancel' or 'Ok' button when done") << "the profile window asks, not waits";
    EXPECT_TRUE(picker_below_menus) << "the symbology picker opens below the menu bar";
    EXPECT_TRUE(editor_below_menus) << "the symbology editor opens below the menu bar";
    EXPECT_GT(marked(title_before), 200) << "the replay showed its map title";
    EXPECT_TRUE(title_after == title_before) << "an edit that keeps the text keeps the title's look";
    EXPECT_NE(report_lines.find("Cancelled by the user"), std::string::npos) << report_lines;
    EXPECT_EQ(report_lines.find("invalid parameters"), std::string::npos) << report_lines;
    EXPECT_EQ(report_title, "Quorvan Progress Report " + ws.file("region.flg")) << "paths are shown as they are";
    EXPECT_GT(marked(drawn), 1000) << "the outlines show in the map area";
    EXPECT_LT(zoom_ratio, 0.8f) << "the dragged box is the new view";
    ASSERT_FALSE(saved.isNull());
    EXPECT_GT(marked(zoomed), 1000) << "the zoomed outlines show in the map area";
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              zoomed.copy(QRect(QPoint(), saved.size())).convertToFormat(QImage::Format_RGB32))
        << "the saved window is its map area as shown";
    EXPECT_GT(marked(replayed), 100) << "the replay's last picture shows";
    EXPECT_GT(marked(shaded), 1000) << "the shaded map shows in the map area";
    EXPECT_FALSE(shaded == before_shading) << "interval shading drew on the map";
    for (const std::string& text : statuses)
        EXPECT_EQ(text.find("wait"), std::string::npos) << text;

    // The picture the replay saved equals the one saved without a display
    // when both pages are 800 by 600 pixels.
    const QImage window_jpeg(QString::fromStdString(ws.file("REGION.jpg")));
    const QImage headless_jpeg(QString::fromStdString(headless.file("REGION.jpg")));
    ASSERT_FALSE(window_jpeg.isNull());
    ASSERT_FALSE(headless_jpeg.isNull());
    EXPECT_EQ(window_jpeg.size(), replayed.size()) << "the replay's page is the map area";
    // An X server without a window manager does not maximise the window:
    // there the pages differ in size, and so may the pictures.
    if (QGuiApplication::platformName() == "offscreen") {
        EXPECT_EQ(window_jpeg.size(), QSize(800, 600));
    }
    if (window_jpeg.size() == headless_jpeg.size()) {
        EXPECT_TRUE(window_jpeg == headless_jpeg) << "the replay from the menu saved another picture";
    }
    test::WindowDriver::picture(window_jpeg, "road-06-replay-picture.png");
}

// "/RUN" on a display, as scripts/run starts the sample: the main window opens
// maximised, shows the replay's layers as they are drawn and ends on the
// sample's shaded map, over which the closing message waits.
// A project file holds each path in 256 characters. At the project window
// Save As is refused while a file chosen has a longer path: the message
// names it, the window stays as it was, no name is asked for and no project
// file is written.
TEST_F(MainRoad, SaveAsRefusesAPathTooLongForTheProjectFile)
{
    const std::string long_import = test::long_folder(ws.file("maps"), 250) + "/region.bna";
    fs::create_directories(fs::path(long_import).parent_path());
    fs::copy_file(ws.path() / "region.bna", long_import);
    const auto sound = [this] {
        auto files = test::folder_files(ws.str());
        std::erase_if(files, [](const auto& file) { return file.first.ends_with(".tyd"); });
        return files;
    };
    const auto before = sound();

    std::string start_project;
    std::string import_chosen;
    bool open_after_save_as = false;
    std::string workspace_after_save_as;
    std::string import_after_save_as;
    const auto label_text = [](QWidget* window, const char* name) {
        auto* label = window->findChild<QLabel*>(name);
        return label ? label->text().toStdString() : std::string("(no label)");
    };
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        start_project = project.project_file_name;
        d.expect("New Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                test::WindowDriver::click(window, "ImportFile");
                import_chosen = label_text(window, "ImportFile");
                test::WindowDriver::click(window, "Save As");
                open_after_save_as = window->isVisible();
                workspace_after_save_as = label_text(window, "WorkSpace");
                import_after_save_as = label_text(window, "ImportFile");
                d.picture(window->grab().toImage(), "longpath-02-window-kept.png");
                test::WindowDriver::click(window, "Cancel");
            });
        });
        d.expect("Open Import File", [&](QWidget* files) {
            test::WindowDriver::file_dialog_enter(files, QString::fromStdString(long_import));
        });
        d.expect("Path too long in project window:", [&](QWidget* box) {
            const std::string words = test::dialog_words(box);
            EXPECT_NE(words.find("Import File"), std::string::npos) << words;
            EXPECT_NE(words.find("has " + std::to_string(long_import.size()) +
                                 " characters; a project file holds paths of up to 256"),
                      std::string::npos)
                << words;
            d.picture(box->grab().toImage(), "longpath-01-save-as-refused.png");
            test::WindowDriver::press(box, "OK");
        });
        d.choose("MainProjNew");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(import_chosen.find("region.bna"), std::string::npos) << import_chosen;
    EXPECT_TRUE(open_after_save_as) << "the window stays to change the path";
    EXPECT_EQ(workspace_after_save_as, ws.str());
    EXPECT_EQ(import_after_save_as, long_import);
    EXPECT_EQ(project.project_file_name, start_project);
    EXPECT_EQ(sound(), before) << "no project file, no change to the recent list";
}

TEST_F(MainRoad, AWatchedReplayDrawsInTheMaximisedWindow)
{
    test::TempFolder headless;
    sample_copy(headless.path());
    ASSERT_EQ(test::wait_status(test::spawn_quorvan(
                  {"/DIR", headless.str(), "/RUN", headless.file("region.flg"), "/MUTE"}, headless, "run")),
              0)
        << test::read_file(headless.file("region_run.txt"));

    bool maximised = false;
    QSize area_size;
    QImage last;
    std::string closing;
    // The status bar until the closing message.
    std::set<std::string> statuses;
    QTimer status_watch;
    const auto at_closing = [&](test::WindowDriver& d) {
        QObject::connect(&status_watch, &QTimer::timeout, [&statuses, &d] {
            if (d.window())
                statuses.insert(d.status_text().toStdString());
        });
        status_watch.start(5);
        d.expect("processing batch file", [&](QWidget* box) {
            status_watch.stop();
            closing = test::dialog_words(box);
            if (QMainWindow* main = d.window()) {
                maximised = main->isMaximized();
                area_size = main->findChild<QWidget*>("ScrollBox1")->size();
                last = d.map_area();
                d.picture(main->grab().toImage(), "road-09-watched-replay.png");
            }
            test::WindowDriver::press(box, "OK");
        });
    };
    const int status = watch([&](test::WindowDriver& d) {
        // The person chooses a zone and looks at its profile.
        d.expect("Profile Selection", [](QWidget* profile) {
            auto* objects = profile->findChild<QComboBox*>("CBXselobj");
            ASSERT_NE(objects, nullptr);
            objects->setCurrentIndex(1);
            test::WindowDriver::press(profile, "CbOK");
        });
        d.expect("Location Profile Display", [&](QWidget* chart) {
            d.picture(chart->grab().toImage(), "road-10-watched-profile.png");
            test::WindowDriver::press(chart, "CBdone");
        });
        at_closing(d);
    });
    EXPECT_EQ(status, 0) << test::read_file(ws.file("region_run.txt"));
    EXPECT_TRUE(test::holds_across_breaks(closing, "Done processing batch file " + ws.file("region.flg"))) << closing;
    // A batch run says so all along; the menus wait for it to end.
    for (const std::string& text : statuses)
        EXPECT_TRUE(text.empty() || text == "Processing batchfile " + ws.file("region.flg") + "..." ||
                    text == "Click the 'Ok' button to continue")
            << text;
    ASSERT_FALSE(last.isNull());
    // An X server without a window manager does not maximise the window, and
    // a normal window keeps the fixed page.
    if (QGuiApplication::platformName() == "offscreen") {
        EXPECT_TRUE(maximised);
    }
    if (maximised) {
        EXPECT_EQ(last.size(), area_size) << "the page is the maximised window's map area";
    }
    // The shaded zones and their legend, not a blank page.
    EXPECT_GT(marked(last), last.width() * last.height() / 5);
    EXPECT_GT(marked(last.copy(QRect(last.width() * 3 / 4, last.height() * 3 / 4, last.width() / 4,
                                     last.height() / 4))),
              200)
        << "the legend shows";
    // The same page saves the same picture as a run without a display.
    const QImage window_jpeg(QString::fromStdString(ws.file("REGION.jpg")));
    const QImage headless_jpeg(QString::fromStdString(headless.file("REGION.jpg")));
    ASSERT_FALSE(window_jpeg.isNull());
    if (window_jpeg.size() == headless_jpeg.size()) {
        EXPECT_TRUE(window_jpeg == headless_jpeg) << "the watched replay saved another picture";
    }
}

// A person who cancels a dialog of a watched replay is told so, and the run
// fails: it did not do all it was asked.
TEST_F(MainRoad, CancellingADialogOfAWatchedReplayFailsItAsCancelled)
{
    std::string closing;
    const int status = watch([&](test::WindowDriver& d) {
        d.expect("Profile Selection", [](QWidget* profile) { test::WindowDriver::press(profile, "CbCancel"); });
        d.expect("processing batch file", [&](QWidget* box) {
            closing = test::dialog_words(box);
            test::WindowDriver::press(box, "OK");
        });
    });
    EXPECT_EQ(status, 1);
    EXPECT_NE(closing.find("Failed processing batch file"), std::string::npos) << closing;
    const std::string report = test::read_file(ws.file("region_run.txt"));
    EXPECT_NE(report.find("Cancelled by the user"), std::string::npos) << report;
    EXPECT_EQ(report.find("invalid parameters"), std::string::npos) << report;
}

// The README's road: the sample replayed without a display, then the program
// started on its folder, where File > 1. region.fpf opens the project as the
// replay left it, with no window asking to repair its references.
TEST_F(MainRoad, TheReplayedSampleReopensFromTheRecentList)
{
    ASSERT_EQ(test::wait_status(
                  test::spawn_quorvan({"/DIR", ws.str(), "/RUN", ws.file("region.flg"), "/MUTE"}, ws, "run")),
              0)
        << test::read_file(ws.file("region_run.txt"));

    std::string caption;
    std::string opened;
    std::string map_file;
    std::string map_path;
    bool edit_enabled = false;
    QImage shown;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        for (QAction* item : d.window()->findChildren<QAction*>())
            if (item->objectName() == "MainProjOld(1)")
                caption = item->text().toStdString();
        d.picture(d.window()->grab().toImage(), "reopen-01-start.png");
        // Any other dialog, "Update Project" above all, fails the test.
        d.choose("MainProjOld(1)");
        opened = project.project_file_name;
        map_file = record_field(workspace.project_record.map_file);
        map_path = mapfiles.map_file_path;
        edit_enabled = d.enabled("MainProjEdit");
        // File > Edit Project shows the references as the project holds them.
        d.expect("Edit Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&d, window] {
                d.picture(window->grab().toImage(), "reopen-02-project-references.png");
                test::WindowDriver::click(window, "Cancel");
            });
        });
        d.choose("MainProjEdit");
        // Maps > Display Outlines & Locations, the map file typed in capitals
        // as the log named it before: the dialog opens region.006.
        outlines_display(d, "REGION.006");
        shown = d.map_area();
        d.picture(d.window()->grab().toImage(), "reopen-03-outlines.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(caption.find("region.fpf"), std::string::npos) << caption;
    EXPECT_EQ(path_filename(opened), "region.fpf");
    EXPECT_EQ(map_file, "./region.006") << "the project names the map file as the log's conversion wrote it";
    EXPECT_TRUE(fs::exists(map_path)) << map_path;
    EXPECT_TRUE(edit_enabled) << "File > Edit Project once the project is open";
    EXPECT_GT(marked(shown), 1000) << "the outlines of the map typed in capitals show";
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using namespace window_road;

// A person's analysis on a small map, from a new project to the saved
// picture, with a Full log; then the program again, the project reopened
// and its log replayed from the menu, which saves the same picture.
TEST_F(MainRoad, AnAnalysisAtTheWindowReplaysFromItsFullLogToTheSamePicture)
{
    location_file_write(ws.path());
    QImage saved_at_window;
    QImage flows_shown;
    QImage shaded_shown;
    std::string shading_status;
    std::string question_status;
    std::vector<std::string> chart_statuses;
    std::vector<std::string> chart_lines;
    std::vector<std::string> table_statuses;
    int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        // File > New Project: the import file, the location file as origins
        // and destinations, a view of the import file.
        d.expect("New Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                test::WindowDriver::click(window, "ImportFile");
                test::WindowDriver::click(window, "OriginFile");
                test::WindowDriver::click(window, "DestinationFile");
                test::WindowDriver::click(window, "Chkimport");
                test::WindowDriver::click(window, "CBset");
                test::WindowDriver::click(window, "Save As");
            });
        });
        d.expect("Open Import File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.bna"); });
        d.expect("Open Origin File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        d.expect("Open Destination File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        d.expect("Save Quorvan Project File As",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "road.fpf"); });
        d.choose("MainProjNew");

        // Options > Mode of Operation > Full Log.
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "road.flg"); });
        d.choose("MainOptiIOmode(3)");

        // File > Convert Files > BNA > BNA -> Quorvan, made the project's map.
        bna_convert(d, "region.bna", "REGION.006");
        reference_choose(d, "MapFile", "Map File", "REGION.006");
        d.choose("MainProjEdit");

        // Maps > Uniform Shading: its wait text and progress show while it
        // shades.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const std::string text = d.status_text().toStdString();
            if (text.find("Shading") == std::string::npos || !shading_status.empty())
                return;
            shading_status = text;
            d.picture(d.window()->grab().toImage(), "analysis-01a-shading.png");
        });
        watch.start(5);
        first_class_pick(d);
        d.choose("MainDispShad");
        watch.stop();
        shaded_shown = d.map_area();
        d.picture(d.window()->grab().toImage(), "analysis-01-shaded.png");

        // Create > Distance Matrices > Airline Distance, added to the project.
        d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [&](QWidget* box) {
            question_status = d.status_text().toStdString();
            test::WindowDriver::press(box, "Yes");
        });
        d.choose("CreaTabl(0)");

        // Models > Gravity Models > Doubly Constrained, calibrated to a mean
        // trip length; its interaction matrix stored as a dBASE flow file.
        d.expect("doubly constrained gravity model", [&](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&d, dialog] {
                auto* origins = dialog->findChild<QComboBox*>("CBXattr_0");
                auto* destinations = dialog->findChild<QComboBox*>("CBXattr_1");
                ASSERT_NE(origins, nullptr);
                ASSERT_NE(destinations, nullptr);
                // Chosen as a person chooses, which the combo tells.
                for (auto [combo, field] : {std::pair(origins, "POP"), std::pair(destinations, "JOBS")}) {
                    combo->setCurrentIndex(combo->findText(field));
                    Q_EMIT combo->textActivated(combo->currentText());
                }
                if (auto* mtl = dialog->findChild<QLineEdit*>("txtMTL"))
                    mtl->setText("6");
                d.picture(dialog->grab().toImage(), "analysis-02-gravity-dialog.png");
                test::WindowDriver::click(dialog, "OK");
            });
        });
        d.expect("Store", [](QWidget* dialog) { test::WindowDriver::press(dialog, "Command1"); });
        // The calibration window, whose title follows the run.
        d.expect("", [&](QWidget* report) {
            EXPECT_EQ(report->objectName(), "QuorOCLM");
            ok_when_ready(d, report, "analysis-03-calibration.png");
        });
        d.expect("Writing of", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("GravGravDoub");

        // File > Edit Project: the interaction matrix as flow file, its
        // fields as offered; the project saved.
        reference_choose(d, "FlowFile", "Flow File", "GvViz012.DBF");
        const auto flow_fields = [&d] {
            d.expect("Set fields determining Trip End Labels and Flow Size", [&d](QWidget* fields) {
                d.picture(fields->grab().toImage(), "analysis-04-flow-fields.png");
                test::WindowDriver::press(fields, "Ok");
            });
        };
        flow_fields();
        d.choose("MainProjEdit");

        // Maps > Draw Desire Lines from Flow File.
        const QImage before_flows = d.map_area();
        first_class_pick(d);
        flow_fields();
        d.choose("DrawFlowFlow");
        flows_shown = d.map_area();
        EXPECT_FALSE(flows_shown == before_flows) << "the desire lines drew on the map";
        d.picture(d.window()->grab().toImage(), "analysis-05-flows.png");

        // File > Save Quorvan Window.
        d.expect("Save Window As", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "road.bmp"); });
        d.expect("Image saved", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("FileSave");
        saved_at_window = QImage(QString::fromStdString(ws.file("road.bmp")));

        // File > Edit Project > Save: the project as it stands.
        d.expect("Edit Project", [](QWidget* window) {
            test::WindowDriver::later(window, [window] { test::WindowDriver::click(window, "Save"); });
        });
        d.choose("MainProjEdit");

        // Options > Mode of Operation > Interactive: the looks that follow
        // stay out of the log.
        d.choose("MainOptiIOmode(0)");
        // Graphs > Frequency Distribution Flowsizes and Actual Trip Length
        // Distribution, each closed with its Done button.
        const auto chart_look = [&](const char* title, const char* picture) {
            d.expect(title, [&d, &chart_statuses, &chart_lines, picture](QWidget* chart) {
                chart_statuses.push_back(d.status_text().toStdString());
                if (auto* list = chart->findChild<QListWidget*>("List1"))
                    for (int i = 0; i < list->count(); ++i)
                        chart_lines.push_back(list->item(i)->text().toStdString());
                test::WindowDriver::later(chart, [&d, chart, picture] {
                    d.picture(chart->grab().toImage(), picture);
                    test::WindowDriver::click(chart, "Done");
                });
            });
        };
        chart_look("Flow Frequency Distribution", "analysis-09-flow-frequency.png");
        d.choose("MainGraphs(0)");
        chart_look("Trip Length Statistics", "analysis-10-trip-lengths.png");
        d.choose("MainGraphs(3)");
        // Table Manager > View Table and Copy Fields Across Tables, each on
        // the location table: the window's prompt once it is up.
        const auto table_choose = [&d] {
            d.expect("", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        };
        table_choose();
        d.expect("dBASEfile browser", [&](QWidget* viewer) {
            table_statuses.push_back(d.status_text().toStdString());
            test::WindowDriver::press(viewer, "Command1");
        });
        d.choose("MainTablView");
        table_choose();
        d.expect("Join Tables", [&](QWidget* join) {
            table_statuses.push_back(d.status_text().toStdString());
            test::WindowDriver::later(join, [&d, join] {
                d.picture(join->grab().toImage(), "analysis-11-join-tables.png");
                test::WindowDriver::click(join, "Cancel");
            });
        });
        d.choose("MainTablJoin");
    });
    EXPECT_EQ(status, 0);
    // Each prompt names a button its window has (the driver checks every
    // window as it comes) and is the window's own.
    EXPECT_EQ(chart_statuses, std::vector<std::string>(2, "Click the 'Done' button to continue"));
    // The places' own flows have length 0: the mean Log(Length) is that of
    // the others, and the line says so.
    const auto mean = std::find_if(chart_lines.begin(), chart_lines.end(),
                                   [](const std::string& line) { return line.rfind("Mean ", 0) == 0; });
    ASSERT_NE(mean, chart_lines.end());
    EXPECT_THAT(*mean, ::testing::MatchesRegex("Mean +[0-9.]+ +[0-9][0-9.]* +\\(Length > 0: [0-9.]+% of flows\\)"));
    EXPECT_EQ(table_statuses, (std::vector<std::string>{"Click the 'Ok' button when done",
                                                        "Set options - click the 'Cancel' or 'Ok' button when done"}));
    ASSERT_FALSE(saved_at_window.isNull());
    EXPECT_GT(marked(shaded_shown), 1000) << "the shaded map shows";
    EXPECT_EQ(shading_status, "Shading REGION.00x ...");
    EXPECT_EQ(question_status, "Click the 'Yes' or 'No' button") << "the airline table's question asks";
    fs::rename(ws.file("road.bmp"), ws.file("road-window.bmp"));
    const std::string log = test::read_file(ws.file("road.flg"));
    EXPECT_NE(log.find("Calibration completed successfully!"), std::string::npos) << log;
    EXPECT_NE(log.find("        POP\r\n"), std::string::npos) << "the log names the chosen fields";
    const std::size_t desire = log.find("        draw desire lines from flow file\r\n");
    EXPECT_NE(desire, std::string::npos) << log;
    EXPECT_EQ(log.find("        draw desire lines from flow file\r\n", desire + 1), std::string::npos)
        << "the desire lines are logged once";

    // The program again: the project from the recent list, its log replayed.
    reset_program_state();
    QImage replayed;
    std::string report_lines;
    std::set<std::string> replay_statuses;
    status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.choose("MainProjOld(1)");
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "road.flg"); });
        d.expect("Progress Report", [&](QWidget* report) {
            report_when_done(d, report, "analysis-06-replay-report.png", report_lines);
        });
        // The status bar while the replay runs: its report window up and
        // not yet offering Ok.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || test::dialog_words(top).find("Progress Report") == std::string::npos)
                    continue;
                const auto* ok = top->findChild<QAbstractButton*>("OK");
                if (ok && !(ok->isEnabled() && ok->text().remove('&').compare("Ok", Qt::CaseInsensitive) == 0))
                    replay_statuses.insert(d.status_text().toStdString());
            }
        });
        watch.start(5);
        d.choose("MainOptiIOmode(7)");
        watch.stop();
        replayed = d.map_area();
        d.picture(d.window()->grab().toImage(), "analysis-07-replayed.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(report_lines.find("successfully"), std::string::npos) << report_lines << log;
    // The wait prompt stays while the replay runs, its menus off; only a
    // message box of the run shows its own.
    EXPECT_TRUE(replay_statuses.count("Please wait a second..."));
    for (const std::string& text : replay_statuses)
        EXPECT_TRUE(text == "Please wait a second..." || text == "Click the 'Ok' button to continue") << text;
    const QImage saved_by_replay(QString::fromStdString(ws.file("road.bmp")));
    const QImage window_picture(QString::fromStdString(ws.file("road-window.bmp")));
    ASSERT_FALSE(saved_by_replay.isNull()) << report_lines << log;
    EXPECT_TRUE(saved_by_replay == window_picture) << "the replay saved another picture";
    test::WindowDriver::picture(saved_by_replay, "analysis-08-replay-picture.png");
    if (std::getenv("QUORVAN_DIALOGS"))
        std::cout << log << report_lines;
}

} // namespace
} // namespace qv
