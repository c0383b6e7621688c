// What the main window keeps and says once a person changes their mind or a
// command has ended: a log left running when a new log's name is cancelled,
// the numbers and names its dialogs show, and what its answers name.
#include "main_road.h"

#include "project/state.h"
#include "shell/state.h"

#include <QKeyEvent>

namespace qv {
namespace {

using namespace window_road;

// The Escape key pressed in a dialog, as a person presses it.
void escape(QWidget* dialog)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    }
}

// A Full log on; Full Log chosen again and its name dialog left with Escape,
// then once more with Cancel: the log that was on stays on, in the
// title, the mode and the menu, the next command is written to it, and it
// replays.
TEST_F(MainRoad, CancellingANewLogsNameLeavesTheRunningLogOn)
{
    location_file_write(ws.path());
    std::vector<std::string> titles;
    std::vector<int> modes;
    bool full_checked = false;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "first.flg"); });
        d.choose("MainOptiIOmode(3)");
        titles.push_back(d.window()->windowTitle().toStdString());
        d.expect("Open Quorvan Log File", [&d](QWidget* files) {
            d.picture(files->grab().toImage(), "keeps-01-new-log-name.png");
            test::WindowDriver::later(files, [files] { escape(files); });
        });
        d.choose("MainOptiIOmode(3)");
        titles.push_back(d.window()->windowTitle().toStdString());
        modes.push_back(shell.io_mode);
        d.expect("Open Quorvan Log File", [](QWidget* files) { test::WindowDriver::press(files, "Cancel"); });
        d.choose("MainOptiIOmode(3)");
        titles.push_back(d.window()->windowTitle().toStdString());
        modes.push_back(shell.io_mode);
        for (QAction* item : d.window()->findChildren<QAction*>())
            if (item->objectName() == "MainOptiIOmode(3)")
                full_checked = item->isChecked();
        d.choose("MainOptiIOmode(5)");
        d.picture(with_title_bar(d.window()), "keeps-02-log-still-on.png");
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(titles.size(), 3u);
    for (const std::string& title : titles)
        EXPECT_NE(title.find("(Log File on)"), std::string::npos) << title;
    for (const int mode : modes)
        EXPECT_EQ(mode, io::logging);
    EXPECT_TRUE(full_checked) << "the Full Log item keeps its mark";
    const std::string log = test::read_file(ws.file("first.flg"));
    EXPECT_NE(log.find("# BREAK"), std::string::npos) << "the log is still written:\n" << log;
    // And it replays, the cancelled choices in it.
    // (A lock folder of its own: this process still holds the window's.)
    fs::create_directories(ws.path() / "replay");
    test::SpawnOptions options;
    options.environment = {"XDG_RUNTIME_DIR=" + ws.file("replay")};
    EXPECT_EQ(test::wait_status(
                  test::spawn_quorvan({"/DIR", ws.str(), "/RUN", ws.file("first.flg"), "/MUTE"}, ws, "run", options)),
              0)
        << test::read_file(ws.file("run.err"));
}

} // namespace
} // namespace qv
