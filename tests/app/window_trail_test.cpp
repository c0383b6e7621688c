// The menu trail a Full log keeps of commands chosen with the mouse as a
// person does: a menu opened to look and closed, opened again, and submenus
// passed over on the way down to the item. Every title with a handler writes
// its line as it opens, chosen from or not, each a step deeper than the last.
#include "main_road.h"

#include <QEventLoop>
#include <QMenu>

namespace qv {
namespace {

using namespace window_road;

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void mouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    const bool held = type == QEvent::MouseButtonPress;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    QApplication::processEvents();
}

void title_click(QMenuBar* bar, QMenu* menu)
{
    const QPoint title = bar->actionGeometry(menu->menuAction()).center();
    mouse(bar, QEvent::MouseMove, title);
    mouse(bar, QEvent::MouseButtonPress, title);
    mouse(bar, QEvent::MouseButtonRelease, title);
}

// The item chosen with the mouse: its menu opened from the menu bar, closed
// by a second click and opened again, the pointer moved down over every item
// above it (the submenus it passes open and add their names to `passed`),
// and the item clicked.
void mouse_choose(test::WindowDriver& d, const QString& name, std::vector<std::string>& passed)
{
    QAction* item = d.window()->findChild<QAction*>(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    std::vector<QMenu*> menus;
    for (QObject* up = item->parent(); up; up = up->parent())
        if (auto* menu = qobject_cast<QMenu*>(up))
            menus.insert(menus.begin(), menu);
    ASSERT_FALSE(menus.empty());
    QMenuBar* bar = d.window()->menuBar();
    title_click(bar, menus.front());
    ASSERT_TRUE(menus.front()->isVisible());
    title_click(bar, menus.front());
    ASSERT_FALSE(menus.front()->isVisible());
    title_click(bar, menus.front());
    for (std::size_t k = 0; k < menus.size(); ++k) {
        QMenu* menu = menus[k];
        QAction* target = k + 1 < menus.size() ? menus[k + 1]->menuAction() : item;
        for (QAction* above : menu->actions()) {
            if (above == target)
                break;
            if (!above->isVisible() || above->isSeparator())
                continue;
            mouse(menu, QEvent::MouseMove, menu->actionGeometry(above).center());
            pause(250);
            if (above->menu() && above->menu()->isVisible())
                passed.push_back(above->menu()->title().remove('&').toStdString());
        }
        mouse(menu, QEvent::MouseMove, menu->actionGeometry(target).center());
        pause(250);
    }
    QMenu* last = menus.back();
    d.picture(last->grab().toImage(), "trail-01-" + name.toStdString() + "-menu.png");
    const QPoint at = last->actionGeometry(item).center();
    mouse(last, QEvent::MouseButtonPress, at);
    mouse(last, QEvent::MouseButtonRelease, at);
}

// The menu-trail lines of `texts` in the order they were recorded: the first
// at indent 0, each next one 3 blanks deeper.
std::string trail_of(const std::vector<std::string>& texts)
{
    std::string trail;
    for (std::size_t k = 0; k < texts.size(); ++k)
        trail += std::string(3 * k, ' ') + "# MENU BUTTON: " + texts[k] + "\r\n";
    return trail;
}

// A flow from each region to each, labelled as the regions are.
void region_flows_write(const fs::path& folder)
{
    flows_write(
        folder, [](std::size_t o, std::size_t t) { return double((o * 7 + t * 3) % 11 + 1); }, "REGION01.DBF");
}

// The values of `field` in `table`, record by record.
std::vector<std::string> column(const std::string& table, const std::string& field)
{
    std::vector<std::string> out;
    const dbase::Table t(table);
    const int f = t.field_index(field);
    for (std::int32_t k = 0; f >= 0 && k < t.record_count(); ++k) {
        const dbase::Value v = t.value(k, f);
        if (const double* number = std::get_if<double>(&v))
            out.push_back(std::to_string(*number));
        else if (const std::string* text = std::get_if<std::string>(&v))
            out.push_back(*text);
        else
            out.push_back("");
    }
    return out;
}

// Analysis > Trip End Ranking chosen with the mouse, the Analysis menu
// opened twice and Spatial Aggregation passed over, then its dialogs filled
// through to the store: the log names Analysis at each opening, the submenu
// passed over and the item, and the real program replays it to the same ranks.
TEST_F(MainRoad, TripEndRankingChosenWithTheMouseRecordsEveryTitleItOpened)
{
    std::vector<std::string> passed;
    std::vector<std::string> ranks;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "trail.flg");
        region_flows_write(ws.path());
        flow_file_choose(d, "TRIPS002.DBF");
        d.expect("Set fields determining Trip End Labels",
                 [](QWidget* fields) { test::WindowDriver::press(fields, "Ok"); });
        d.expect("Select capacity variable for trip end ranking", [&d](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&d, dialog] {
                combo_choose(dialog, "Combo1_1", "SIZE");
                d.picture(dialog->grab().toImage(), "trail-02-ranking-dialog.png");
                test::WindowDriver::click(dialog, "OK");
            });
        });
        d.expect("Store Trip End Ranking Results", [&d](QWidget* store) {
            d.picture(store->grab().toImage(), "trail-03-ranking-store.png");
            test::WindowDriver::press(store, "Command1");
        });
        d.expect("completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        mouse_choose(d, "MainAnalTrip", passed);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(passed, std::vector<std::string>{"Spatial Aggregation"}) << "the road passes over a submenu";
    const std::string log = test::read_file(ws.file("trail.flg"));
    // The title opened again resets the indent again.
    const std::string trail = "# MENU BUTTON: analysis\r\n" +
                              trail_of({"analysis", "spatial aggregation", "trip end ranking"}) +
                              "# BEGIN MODEL SECTION\r\n";
    EXPECT_NE(log.find(trail), std::string::npos) << log;
    ranks = column(ws.file("TRIPS002.DBF"), "TEactrnk1");
    ASSERT_FALSE(ranks.empty());

    test::TempFolder again;
    sample_copy(again.path());
    fs::copy_file(ws.path() / "REGION01.DBF", again.path() / "REGION01.DBF");
    region_flows_write(again.path());
    fs::remove(again.path() / "REGION01.DBF");
    ASSERT_EQ(test::replay_program(again, "trail.flg", log_moved(log, ws.str(), again.str())), 0)
        << test::read_file(again.file("trail_run.txt"));
    EXPECT_EQ(column(again.file("TRIPS002.DBF"), "TEactrnk1"), ranks);
}

// Two flow data preparations, each chosen with the mouse the same way, one
// cancelled at its dialog and one refused: each road writes Create twice and
// every submenu of Create it opened on the way, passed over or not.
TEST_F(MainRoad, FlowPreparationsChosenWithTheMouseRecordEveryTitleTheyOpened)
{
    const std::vector<QString> items = {"CreaFlowAggr", "CreaFlowComb"};
    std::vector<std::string> passed;
    std::size_t trail_start = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "trail.flg");
        region_flows_write(ws.path());
        flow_file_choose(d, "TRIPS002.DBF");
        trail_start = test::read_file(ws.file("trail.flg")).size();
        d.expect("Aggregate Current Flow File", [](QWidget* dialog) { test::WindowDriver::press(dialog, "Cancel"); });
        d.expect("you must activate a Flow File and a Flow Table",
                 [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        for (const QString& item : items)
            mouse_choose(d, item, passed);
    });
    EXPECT_EQ(status, 0);
    const std::vector<std::string> over = {
        "Dissolve",          "Tessellations",      "Centroid Connecting Network", "Public Transport Network",
        "Distance Matrices", "Spatial Footprints", "Point in Polygon Analysis",   "Compute New Variable"};
    std::vector<std::string> both = over;
    both.insert(both.end(), over.begin(), over.end());
    EXPECT_EQ(passed, both) << "each road passes over Create's submenus";
    // Titles without a handler (Dissolve, Public Transport Network, Spatial
    // Footprints) leave no line.
    std::vector<std::string> path = {"create",
                                     "tessellations",
                                     "centroid connecting network",
                                     "distance matrices",
                                     "point in polygon analysis",
                                     "compute new variable"};
    path.push_back("flow data preparations");
    const auto road = [&path](const std::string& item) {
        std::vector<std::string> texts = path;
        texts.push_back(item);
        return "# MENU BUTTON: create\r\n" + trail_of(texts);
    };
    const std::string log = test::read_file(ws.file("trail.flg"));
    EXPECT_EQ(log.substr(trail_start),
              road("aggregate flow file") + road("combine flow file and flow table") +
                  "# BEGIN MESSAGE\r\n   In order to 'Combine Flow Data' you must activate a Flow File and a Flow "
                  "Table in your project!\r\n# END MESSAGE\r\n"
                  "# MENU BUTTON: file\r\n   # MENU BUTTON: exit\r\n");
}

} // namespace
} // namespace qv
