// Smaller things the main window shows: one mark in the mode menu, one
// Analysis title in the menu trail, a wizard paragraph that keeps to its
// place, and a tessellation dialog whose edge length box keeps its width.
#include "main_road.h"

#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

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

// Analysis > Trip End Ranking chosen as a person does, the menu popped up
// and its item triggered, with a Full log recording and the first dialog
// cancelled: the trail holds the Analysis title once, then the item.
TEST_F(MainRoad, TripEndRankingIsRecordedUnderOneAnalysisTitle)
{
    location_file_write(ws.path());
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "trail.flg");
        flows_write(ws.path(), [](std::size_t o, std::size_t t) { return 1.0 + double(o + t); });
        flow_file_choose(d, "TRIPS002.DBF");
        QAction* item = d.window()->findChild<QAction*>("MainAnalTrip");
        ASSERT_NE(item, nullptr);
        auto* menu = qobject_cast<QMenu*>(item->parent());
        ASSERT_NE(menu, nullptr);
        menu->popup(d.window()->mapToGlobal(QPoint(40, 40)));
        QApplication::processEvents();
        d.expect("", [](QWidget* box) { test::WindowDriver::press(box, "Cancel"); });
        menu->hide();
        item->trigger();
        QApplication::processEvents();
    });
    EXPECT_EQ(status, 0);
    const std::string log = test::read_file(ws.file("trail.flg"));
    const std::string title = "# MENU BUTTON: analysis\r\n";
    EXPECT_NE(log.find(title + "   # MENU BUTTON: trip end ranking\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(title), log.rfind(title)) << log;
}

// The Combination wizard's information panel: the About paragraph shows
// whole, above the general information and not under it.
TEST_F(MainRoad, TheCombinationWizardShowsItsAboutParagraphWhole)
{
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "comb.flg");
        d.expect("Combination Model Wizard", [&d](QWidget* wizard) {
            d.picture(wizard->grab().toImage(), "small-03-combination-wizard.png");
            auto* desc = wizard->findChild<QLabel*>("lblDesc");
            auto* general = wizard->findChild<QLabel*>("lblGenInfo");
            ASSERT_TRUE(desc && general);
            ASSERT_NE(desc->text().indexOf("added!"), -1) << desc->text().toStdString();
            EXPECT_GE(desc->height(), desc->heightForWidth(desc->width())) << "the paragraph's label holds it all";
            // What of the paragraph shows ends above the general information.
            const QRect shown = desc->visibleRegion().boundingRect().translated(desc->mapTo(wizard, QPoint()));
            const QRect below = general->geometry().translated(general->parentWidget()->mapTo(wizard, QPoint()));
            EXPECT_LE(shown.bottom(), below.top()) << "the paragraph runs under the general information";
            test::WindowDriver::press(wizard, "cmdCancel");
        });
        d.choose("MainModelServ(2)");
    });
    EXPECT_EQ(status, 0);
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

// Graphs > Actual Trip Length Distribution on a flow file named in mixed
// case: the status line names it as it is on disk.
TEST_F(MainRoad, TheTripLengthScanNamesTheFlowFileAsOnDisk)
{
    std::vector<std::string> said;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "nc.flg");
        d.choose("MainOptiIOmode(0)");
        // A flow from each region to each, labelled as the regions are.
        std::vector<std::string> labels;
        {
            const dbase::Table regions(ws.file("REGION01.DBF"));
            for (std::int32_t k = 0; k < regions.record_count(); ++k)
                labels.push_back(std::get<std::string>(regions.value(k, 0)));
        }
        {
            dbase::TableWriter flows(ws.file("GvViz012.DBF"),
                                     {dbase::numeric_field("FLOW", 10, 2), dbase::character_field("ORIG", 32),
                                      dbase::character_field("DEST", 32)});
            for (std::size_t o = 0; o < labels.size(); ++o)
                for (std::size_t t = 0; t < labels.size(); ++t)
                    flows.append({static_cast<double>(o + t + 1), labels[o], labels[t]});
            flows.commit();
        }
        flow_file_choose(d, "GvViz012.DBF");
        QObject::connect(d.window()->statusBar(), &QStatusBar::messageChanged,
                         [&said](const QString& text) { said.push_back(text.toStdString()); });
        d.expect("Trip Length Statistics", [&d](QWidget* window) {
            d.picture(window->grab().toImage(), "small-03-trip-lengths.png");
            window->close();
        });
        d.choose("MainGraphs(3)");
    });
    EXPECT_EQ(status, 0);
    std::string scans;
    for (const std::string& text : said)
        if (text.rfind("Scanning", 0) == 0)
            scans += text + "\n";
    EXPECT_NE(scans.find("Scanning GvViz012.DBF"), std::string::npos) << scans;
    EXPECT_EQ(scans.find("GVVIZ012"), std::string::npos) << scans;
}

} // namespace
} // namespace qv
