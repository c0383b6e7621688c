// Smaller things the main window shows: one mark in the mode menu, and a
// tessellation dialog whose edge length box keeps its width.
#include "main_road.h"

#include <QLineEdit>
#include <QMenu>

namespace qv {
namespace {

using namespace window_road;

// The mode menu's marked items.
std::string mode_marks(test::WindowDriver& d)
{
    std::string marks;
    for (QAction* item : d.window()->findChildren<QAction*>())
        if (item->objectName().startsWith("MainOptiIOmode(") && item->isChecked())
            marks += item->objectName().toStdString() + " ";
    return marks;
}

// Options > Mode of Operation marks the mode in force and no other: a Full
// log on, then Interactive, Interactive without Message Stops, and a Full
// log again.
TEST_F(MainRoad, TheModeMenuMarksTheModeInForceOnly)
{
    location_file_write(ws.path());
    struct Step {
        const char* item;
        const char* marks;
    };
    const std::vector<Step> steps = {{"MainOptiIOmode(3)", "MainOptiIOmode(3) "},
                                     {"MainOptiIOmode(0)", "MainOptiIOmode(0) "},
                                     {"MainOptiIOmode(1)", "MainOptiIOmode(1) "},
                                     {"MainOptiIOmode(3)", "MainOptiIOmode(3) "}};
    std::vector<std::string> marks;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        marks.push_back(mode_marks(d));
        int logs = 0;
        for (const Step& step : steps) {
            if (std::string(step.item) == "MainOptiIOmode(3)") {
                const std::string log = "log" + std::to_string(++logs) + ".flg";
                d.expect("Open Quorvan Log File",
                         [log](QWidget* files) { test::WindowDriver::file_dialog_enter(files, QString::fromStdString(log)); });
            }
            d.choose(QString(step.item));
            marks.push_back(mode_marks(d));
        }
        // The mode menu as a person opens it.
        for (QMenu* menu : d.window()->findChildren<QMenu*>())
            for (QAction* item : menu->actions())
                if (item->objectName() == "MainOptiIOmode(0)" && !menu->isVisible()) {
                    menu->popup(d.window()->mapToGlobal(QPoint(40, 40)));
                    QApplication::processEvents();
                    d.picture(menu->grab().toImage(), "small-01-mode-menu.png");
                    menu->hide();
                }
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(marks.size(), steps.size() + 1);
    EXPECT_EQ(marks[0], "MainOptiIOmode(0) ") << "the program starts Interactive";
    for (std::size_t k = 0; k < steps.size(); ++k)
        EXPECT_EQ(marks[k + 1], steps[k].marks) << "after " << steps[k].item;
}

// Create > Tessellations > Regular Tessellation: Test with the edge length
// still "?" estimates nothing (the results read "?"), and Test with a
// length fills the results without narrowing the edge length box.
TEST_F(MainRoad, TheTessellationTestKeepsTheEdgeLengthBoxWidth)
{
    struct Shown {
        int width = 0;
        std::string size, tiles;
    };
    location_file_write(ws.path());
    std::vector<Shown> shown;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        // The project's view is the tessellation's frame.
        centres_project_new(d, "trips.fpf");
        d.expect("Tesselation", [&d, &shown](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&d, &shown, dialog] {
                auto* box = dialog->findChild<QLineEdit*>("Inrad");
                ASSERT_NE(box, nullptr);
                const auto look = [&] {
                    QApplication::processEvents();
                    shown.push_back({box->width(), dialog->findChild<QLabel*>("Size")->text().toStdString(),
                                     dialog->findChild<QLabel*>("Tiles")->text().toStdString()});
                };
                look();
                test::WindowDriver::click(dialog, "CBtest");
                look();
                box->setText("0.5");
                Q_EMIT box->textEdited(box->text());
                test::WindowDriver::click(dialog, "CBtest");
                look();
                d.picture(dialog->grab().toImage(), "small-02-tessellation-test.png");
                test::WindowDriver::click(dialog, "Cancel");
            });
        });
        d.choose("CreaTessRegu");
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].size, "?");
    EXPECT_EQ(shown[1].tiles, "?");
    EXPECT_NE(shown[2].tiles, "?") << "a length gives an estimate";
    EXPECT_NE(shown[2].size, "?");
    for (const Shown& s : shown)
        EXPECT_EQ(s.width, shown[0].width) << "the edge length box keeps its width";
}

} // namespace
} // namespace qv
