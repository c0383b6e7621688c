// At the main window, what a person types or clicks while a command is at
// work is ignored: a field list whose handler loads a field shows the field
// it loaded with that field's statistics, a key typed during the load runs
// nothing, a menu key during a drawing opens no menu, and the Full log of
// the session replays.
#include "field_lists.h"
#include "main_road.h"

#include "platform/busy_yield.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cmath>
#include <memory>

namespace qv {
namespace {

using namespace window_road;

// Keys and clicks as a person gives them to `target`: the first `gap` after
// the typing began, each further one at the next turn of the event loop, so
// that it comes inside the work the one before began, if that work yields,
// however short the work is. Counts those that came while the program was
// yielding in the middle of a command.
class Typing {
public:
    // A key pressed, or (with key 0) a click on the row `row` rows below
    // the one chosen when the typing began.
    struct Key {
        int key = 0;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        int row = 0;
    };

    Typing(QWidget* target, std::vector<Key> keys, int gap_ms)
        : target_(target), items_(qobject_cast<QListWidget*>(target)), from_(items_ ? items_->currentRow() : -1),
          keys_(std::move(keys))
    {
        QTimer::singleShot(gap_ms, target, [this] { send(0); });
    }
    // Waits until every key went out (or the target went away).
    void finish() const
    {
        for (int k = 0; k < 400 && target_ && sent < static_cast<int>(keys_.size()); ++k)
            QTest::qWait(10);
    }

    int sent = 0;
    int during_work = 0;

private:
    void send(std::size_t k)
    {
        if (!target_ || k >= keys_.size())
            return;
        // Queued before this key goes out: a handler that yields meets it.
        QTimer::singleShot(0, target_, [this, k] { send(k + 1); });
        during_work += busy_yielding() ? 1 : 0;
        const Key& key = keys_[k];
        if (key.key != 0)
            QTest::keyClick(target_.data(), static_cast<Qt::Key>(key.key), key.modifiers);
        else if (items_ && items_->item(from_ + key.row))
            QTest::mouseClick(items_->viewport(), Qt::LeftButton, Qt::NoModifier,
                              items_->visualItemRect(items_->item(from_ + key.row)).center());
        ++sent;
    }

    QPointer<QWidget> target_;
    QListWidget* items_;
    int from_;
    std::vector<Key> keys_;
};

struct FieldList {
    const char* item;                    // the menu item
    const char* title;                   // its dialog's title
    const char* list;                    // the field list whose handler loads a field
    std::vector<const char*> statistics; // what shows of the loaded field
    const char* cancel;                  // the button that leaves the dialog
    bool by_mouse = false;               // its handler answers clicks only
};

struct Outcome {
    bool shown = false;
    int sent = 0;
    int during_work = 0;
    QString first;
    QString field;
    std::string statistics;
    std::string statistics_again;
    bool open_after_return = false;
};

// Keys typed in a field list while the field it loads yields: Down five
// times, and Down then Return, each after the first inside the load the
// one before began. The dialog lives through them,
// its list shows the field whose statistics it shows (the same as a single
// click on that field gives), the Return runs nothing, and the Full log of
// the session replays.
TEST_F(MainRoad, KeysTypedWhileAFieldLoadsAreIgnored)
{
    const std::vector<FieldList> lists = {
        {"AcceProxRegu", "", "Combo1_0", {"LBInfo1_0"}, "Cancel"},
        {"AccePoteOrig", "", "CBXattr_0", {"LBLinfo_0"}, "Cancel"},
        {"GravGravOrig", "", "CBXattr_1", {"LBLinfo_1"}, "Cancel"},
        {"AnalAggrMini", "Set Spatial Aggregation Parameters", "CBXfield", {"TBXpct"}, "CbCancel"},
        {"DispLabeOrig", "Draw Labels", "List1", {"LowVal", "HighVal"}, "Command1"},
        {"DispBarsOrig", "Set Symbology Parameters", "List1", {"LowVal", "HighVal"}, "Command1", true},
    };
    struct Way {
        const char* name;
        std::vector<Typing::Key> keys;
    };
    const std::vector<Way> key_ways = {
        {"down-x5", {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}}},
        {"down-return", {{Qt::Key_Down}, {Qt::Key_Return}}}};
    // The same at a list that answers clicks: the rows below W1 clicked in turn.
    const std::vector<Way> click_ways = {{"click-x4", {{0, {}, 1}, {0, {}, 2}, {0, {}, 3}, {0, {}, 4}}},
                                         {"click-return", {{0, {}, 1}, {Qt::Key_Return}}}};
    const std::size_t ways = key_ways.size();
    std::vector<std::vector<Outcome>> outcomes(lists.size(), std::vector<Outcome>(ways));
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        weighted_region_project(d, ws.path(), "busy.flg");
        for (std::size_t l = 0; l < lists.size(); ++l)
            for (std::size_t w = 0; w < ways; ++w) {
                const FieldList& row = lists[l];
                const Way& way = (row.by_mouse ? click_ways : key_ways)[w];
                Outcome& out = outcomes[l][w];
                d.expect(row.title, [&d, &row, &way, &out](QWidget* dialog) {
                    when_idle(dialog, [&d, &row, &way, &out, dialog] {
                        out.shown = true;
                        QWidget* list = dialog->findChild<QWidget*>(row.list);
                        ASSERT_NE(list, nullptr) << row.item << ": " << test::dialog_words(dialog);
                        dialog->activateWindow();
                        list->setFocus(Qt::TabFocusReason);
                        // W1 clicked; the keys then move on from there.
                        const int first = row_of(list, "W1");
                        ASSERT_GE(first, 0) << row.item;
                        field_choose(list, first);
                        out.first = field_shown(list);
                        Typing typing(list, way.keys, 20);
                        typing.finish();
                        // What the last key's handler left shows once it has returned.
                        QTest::qWait(50);
                        out.sent = typing.sent;
                        out.during_work = typing.during_work;
                        out.open_after_return = dialog->isVisible();
                        if (!dialog->isVisible())
                            return;
                        out.field = field_shown(list);
                        out.statistics = statistics_shown(dialog, row.statistics);
                        d.picture(dialog->grab().toImage(), std::string("busy-") + row.item + "-" + way.name + ".png");
                        // The same field chosen again with one click, after another.
                        const int at = row_of(list, out.field);
                        if (at >= 0) {
                            field_choose(list, row_of(list, out.field.trimmed() == "W1" ? "W3" : "W1"));
                            field_choose(list, at);
                            out.statistics_again = statistics_shown(dialog, row.statistics);
                        }
                        test::WindowDriver::click(dialog, row.cancel);
                    });
                });
                d.choose(row.item);
            }
        d.picture(with_title_bar(d.window()), "busy-after-lists.png");
    });
    EXPECT_EQ(status, 0);
    for (std::size_t l = 0; l < lists.size(); ++l)
        for (std::size_t w = 0; w < ways; ++w) {
            const Outcome& out = outcomes[l][w];
            const Way& way = (lists[l].by_mouse ? click_ways : key_ways)[w];
            const std::string what = std::string(lists[l].item) + " " + way.name;
            ASSERT_TRUE(out.shown) << what;
            EXPECT_EQ(out.sent, static_cast<int>(way.keys.size())) << what;
            // Else the keys never met a running load and the case shows nothing.
            EXPECT_GE(out.during_work, 1) << what;
            EXPECT_TRUE(out.open_after_return) << what << ": a key typed during the load closed the dialog";
            EXPECT_EQ(out.first.trimmed(), "W1") << what;
            EXPECT_TRUE(out.field.trimmed().startsWith("W")) << what << ": " << out.field.toStdString();
            EXPECT_EQ(out.statistics, out.statistics_again)
                << what << ": the list shows " << out.field.toStdString() << " with another field's statistics";
        }
    const std::string log = test::read_file(ws.file("busy.flg"));
    EXPECT_EQ(replay_apart("busy.flg"), 0) << test::read_file(ws.file("run.err")) << log;
}

// A field moved to with the keys after a click is the field worked on, in
// the lists that answered clicks only: Field Statistics shows the
// statistics of the field the list shows, and the symbols dialog its range.
TEST_F(MainRoad, AFieldMovedToWithTheKeysIsTheFieldWorkedOn)
{
    struct Case {
        const char* item;
        const char* title;
        const char* list;
    };
    const std::vector<Case> cases = {{"MainTablStat", "Field Statistics", "fieldlist"},
                                     {"DispBarsOrig", "Set Symbology Parameters", "List1"}};
    // What the dialog shows of its field: the statistics list or the range.
    const auto shown = [](QWidget* dialog) {
        std::string text;
        if (auto* stats = dialog->findChild<QListWidget*>("StatList"))
            for (int k = 0; k < stats->count(); ++k)
                text += stats->item(k)->text().toStdString() + "|";
        for (const char* name : {"LowVal", "HighVal"})
            if (auto* label = dialog->findChild<QLabel*>(name))
                text += label->text().toStdString() + "|";
        return text;
    };
    struct Seen {
        QString field;
        std::string by_keys, by_click;
    };
    std::vector<Seen> seen(cases.size());
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        weighted_region_project(d, ws.path(), "keys.flg");
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const Case& row = cases[c];
            Seen& out = seen[c];
            if (std::string(row.item) == "MainTablStat")
                d.expect("", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION01.DBF"); });
            d.expect(row.title, [&d, &row, &out, &shown](QWidget* dialog) {
                when_idle(dialog, [&d, &row, &out, &shown, dialog] {
                    auto* list = dialog->findChild<QListWidget*>(row.list);
                    ASSERT_NE(list, nullptr) << row.item << ": " << test::dialog_words(dialog);
                    dialog->activateWindow();
                    list->setFocus(Qt::TabFocusReason);
                    field_choose(list, row_of(list, "W1"));
                    QTest::keyClick(list, Qt::Key_Down);
                    QTest::keyClick(list, Qt::Key_Down);
                    QTest::qWait(50);
                    out.field = field_shown(list);
                    out.by_keys = shown(dialog);
                    d.picture(dialog->grab().toImage(), std::string("keys-") + row.item + ".png");
                    field_choose(list, row_of(list, "W1"));
                    field_choose(list, row_of(list, out.field));
                    out.by_click = shown(dialog);
                    dialog->close();
                });
            });
            d.choose(row.item);
        }
    });
    EXPECT_EQ(status, 0);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        EXPECT_EQ(seen[c].field.trimmed(), "W3") << cases[c].item;
        EXPECT_FALSE(seen[c].by_click.empty()) << cases[c].item;
        EXPECT_EQ(seen[c].by_keys, seen[c].by_click)
            << cases[c].item << ": the list shows " << seen[c].field.toStdString() << " with another field's";
    }
}

// Alt+A, the Analysis menu's key, pressed while the map's labels are drawn:
// no menu opens, nothing of it is written inside the labels' section, and
// the Full log replays.
TEST_F(MainRoad, AMenuKeyDuringADrawingOpensNoMenu)
{
    int sent = 0;
    int during_work = 0;
    bool menu_open_after = true;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        weighted_region_project(d, ws.path(), "labels.flg");
        d.expect("Draw Labels", [&d, &sent, &during_work](QWidget* dialog) {
            when_idle(dialog, [&d, &sent, &during_work, dialog] {
                // The key goes in at the drawing's first yield.
                auto* key = new QTimer(d.window());
                key->setInterval(0);
                QObject::connect(key, &QTimer::timeout, d.window(), [&d, &sent, &during_work, key] {
                    if (!busy_yielding())
                        return;
                    key->stop();
                    key->deleteLater();
                    during_work = 1;
                    // As the window manager makes the main window active again once the dialog has gone.
                    QApplication::setActiveWindow(d.window());
                    QTest::keyClick(d.window(), Qt::Key_A, Qt::AltModifier);
                    ++sent;
                });
                key->start();
                test::WindowDriver::click(dialog, "OK");
            });
        });
        d.choose("DispLabeMap");
        QTest::qWait(100);
        menu_open_after = QApplication::activePopupWidget() != nullptr;
        d.picture(with_title_bar(d.window()), "busy-labels-drawn.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(during_work, 1);
    EXPECT_FALSE(menu_open_after);
    const std::string log = test::read_file(ws.file("labels.flg"));
    EXPECT_NE(log.find("DISPLAY LABELS"), std::string::npos) << log;
    EXPECT_EQ(log.find("# MENU BUTTON: analysis"), std::string::npos) << log;
    EXPECT_EQ(replay_apart("labels.flg"), 0) << test::read_file(ws.file("run.err")) << log;
}

// During the drawing of the map's labels a click on the disabled File title
// opens nothing, and Help, which stays enabled, opens its menu and its About
// window at once; the drawing then ends, nothing of Help is written inside
// the labels' section, and the Full log replays.
TEST_F(MainRoad, HelpIsReachableWhileACommandWorks)
{
    bool clicked = false;
    bool file_opened = true;
    bool about_during_work = false;
    bool help_by_key = false;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        weighted_region_project(d, ws.path(), "help.flg");
        d.expect("Draw Labels", [&](QWidget* dialog) {
            when_idle(dialog, [&, dialog] {
                d.expect("About", [&](QWidget* about) {
                    about_during_work = busy_yielding();
                    d.picture(about->grab().toImage(), "busy-help-about.png");
                    test::WindowDriver::press(about, "cmdOK");
                });
                auto* click = new QTimer(d.window());
                click->setInterval(0);
                QObject::connect(click, &QTimer::timeout, d.window(), [&, click] {
                    if (!busy_yielding())
                        return;
                    click->stop();
                    click->deleteLater();
                    clicked = true;
                    QMenuBar* bar = d.window()->menuBar();
                    const auto title = [bar](const char* name) {
                        for (QAction* action : bar->actions())
                            if (action->objectName() == name)
                                return action;
                        return static_cast<QAction*>(nullptr);
                    };
                    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                      bar->actionGeometry(title("MainFile")).center());
                    file_opened = QApplication::activePopupWidget() != nullptr;
                    if (auto* popup = QApplication::activePopupWidget())
                        popup->close();
                    // Its key opens Help as well.
                    QApplication::setActiveWindow(d.window());
                    QTest::keyClick(d.window(), Qt::Key_H, Qt::AltModifier);
                    help_by_key = QApplication::activePopupWidget() == title("MainHelp")->menu();
                    if (auto* popup = QApplication::activePopupWidget())
                        popup->close();
                    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                      bar->actionGeometry(title("MainHelp")).center());
                    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    ASSERT_NE(menu, nullptr) << "Help opened no menu during the drawing";
                    d.picture(with_title_bar(d.window()), "busy-help-menu.png");
                    for (QAction* item : menu->actions())
                        if (item->objectName() == "mainhel(5)")
                            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                              menu->actionGeometry(item).center());
                });
                click->start();
                test::WindowDriver::click(dialog, "OK");
            });
        });
        d.choose("DispLabeMap");
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(file_opened) << "the disabled File title opened its menu during the drawing";
    EXPECT_TRUE(about_during_work) << "the About window came only after the drawing";
    EXPECT_TRUE(help_by_key) << "Alt+H opened no Help menu during the drawing";
    const std::string log = test::read_file(ws.file("help.flg"));
    const std::size_t begin = log.find("# BEGIN DISPLAY LABELS");
    ASSERT_NE(begin, std::string::npos) << log;
    const std::size_t end = log.find("# END DISPLAY LABELS", begin);
    ASSERT_NE(end, std::string::npos) << log;
    EXPECT_EQ(log.substr(begin, end - begin).find("MENU BUTTON"), std::string::npos) << log;
    EXPECT_EQ(replay_apart("help.flg"), 0) << test::read_file(ws.file("run.err")) << log;
}

} // namespace
} // namespace qv
