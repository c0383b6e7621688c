// At the main window, a field box of a model or accessibility dialog steps
// through all its entries with Up, Down, the Page keys, Home and End: after
// each key the box, its open list and the statistics of the field its
// dialog loaded name one entry, the one the keys reached.
#include "field_lists.h"

#include <QAbstractItemView>
#include <QKeyEvent>

#include <algorithm>
#include <map>

namespace qv {
namespace {

using namespace window_road;

// Where a key leaves the box's current entry `at` of `count`.
int key_target(int key, int at, int count)
{
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_PageDown: return std::min(at + 1, count - 1);
    case Qt::Key_Up:
    case Qt::Key_PageUp: return std::max(at - 1, 0);
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return count - 1;
    default: return at;
    }
}

// A key as a person types it into the box: to the text field that has the focus.
void key_type(QComboBox* box, int key)
{
    QWidget* target = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : box;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

struct Step {
    int key = 0;
    int expected = -1;
    int current = -1;
    int marked = -1; // the entry the open list marks
    QString text;
    std::string statistics;
};

TEST_F(MainRoad, EveryEntryOfAFieldBoxIsReachedByTheKeys)
{
    struct Box {
        const char* item;
        const char* box;
        const char* info;
        const char* cancel;
    };
    const std::vector<Box> boxes = {{"AccePoteOrig", "CBXattr_0", "LBLinfo_0", "Cancel"},
                                    {"AcceProxRegu", "Combo1_0", "LBInfo1_0", "Cancel"},
                                    {"MainModelGravity", "CBXempl", "LBLinfo_0", "Cancel"}};
    // From W1 down past the last entry and back up past the first, with
    // each kind of key.
    const std::vector<int> keys = {Qt::Key_Down, Qt::Key_Down,   Qt::Key_Down,     Qt::Key_Down, Qt::Key_Down,
                                   Qt::Key_Down, Qt::Key_Up,     Qt::Key_Home,     Qt::Key_Up,   Qt::Key_End,
                                   Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_PageDown};
    struct Seen {
        bool shown = false;
        std::vector<QString> entries;
        int first = -1;
        std::vector<Step> steps;
        std::map<int, std::string> by_click; // each entry's statistics as one click gives them
    };
    std::vector<Seen> seen(boxes.size());
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        weighted_region_project(d, ws.path(), "keys.flg");
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            const Box& row = boxes[b];
            Seen& out = seen[b];
            d.expect("", [&d, &row, &out, &keys](QWidget* dialog) {
                when_idle(dialog, [&d, &row, &out, &keys, dialog] {
                    auto* box = dialog->findChild<QComboBox*>(row.box);
                    auto* info = dialog->findChild<QLabel*>(row.info);
                    ASSERT_NE(box, nullptr) << row.item << ": " << test::dialog_words(dialog);
                    ASSERT_NE(info, nullptr) << row.item;
                    out.shown = true;
                    for (int k = 0; k < box->count(); ++k)
                        out.entries.push_back(box->itemText(k));
                    dialog->activateWindow();
                    box->setFocus(Qt::TabFocusReason);
                    out.first = row_of(box, "W1");
                    ASSERT_GE(out.first, 0) << row.item;
                    field_choose(box, out.first);
                    int at = out.first;
                    for (const int key : keys) {
                        Step step;
                        step.key = key;
                        step.expected = at = key_target(key, at, box->count());
                        key_type(box, key);
                        QTest::qWait(20);
                        step.current = box->currentIndex();
                        step.text = box->currentText();
                        step.statistics = info->text().toStdString();
                        box->showPopup();
                        step.marked = box->view()->currentIndex().row();
                        box->hidePopup();
                        out.steps.push_back(step);
                    }
                    d.picture(dialog->grab().toImage(), std::string("field-box-keys-") + row.item + ".png");
                    for (int k = 0; k < box->count(); ++k) {
                        field_choose(box, k);
                        out.by_click[k] = info->text().toStdString();
                    }
                    test::WindowDriver::click(dialog, row.cancel);
                });
            });
            d.choose(row.item);
        }
    });
    EXPECT_EQ(status, 0);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        const Seen& out = seen[b];
        const std::string box = std::string(boxes[b].item) + " " + boxes[b].box;
        ASSERT_TRUE(out.shown) << box;
        // A box of the five weights at least, so that the keys have somewhere to go.
        ASSERT_GE(out.entries.size(), 5u) << box;
        for (std::size_t s = 0; s < out.steps.size(); ++s) {
            const Step& step = out.steps[s];
            const std::string what =
                box + ", key " + std::to_string(s + 1) + " (" + QKeySequence(step.key).toString().toStdString() + ")";
            EXPECT_EQ(step.current, step.expected) << what;
            EXPECT_EQ(step.marked, step.expected) << what << ": the open list marks another entry";
            if (step.expected < 0 || step.expected >= static_cast<int>(out.entries.size()))
                continue;
            EXPECT_EQ(step.text, out.entries[static_cast<std::size_t>(step.expected)]) << what;
            EXPECT_EQ(step.statistics, out.by_click.at(step.expected))
                << what << ": the box shows " << step.text.toStdString() << " with another field's statistics";
        }
    }
}

// The Basic Employment box of the integrated gravity model's dialog, empty
// as the dialog opens: Down takes its first entry and loads it, and the
// Return that follows presses OK with that field set, whose next question
// is the residential field.
TEST_F(MainRoad, DownAndReturnInAnEmptyFieldBoxSetItsFirstEntry)
{
    QString before, after, statistics, first;
    bool refused_for_the_next_field = false;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        weighted_region_project(d, ws.path(), "lowry.flg");
        d.expect("Lowry model parameters", [&](QWidget* dialog) {
            when_idle(dialog, [&, dialog] {
                auto* box = dialog->findChild<QComboBox*>("CBXempl");
                ASSERT_NE(box, nullptr) << test::dialog_words(dialog);
                ASSERT_GT(box->count(), 0);
                first = box->itemText(0);
                before = box->currentText();
                dialog->activateWindow();
                box->setFocus(Qt::TabFocusReason);
                key_type(box, Qt::Key_Down);
                QTest::qWait(20);
                after = box->currentText();
                statistics = dialog->findChild<QLabel*>("LBLinfo_0")->text();
                d.expect("Residential attraction variable not set", [&](QWidget* box) {
                    refused_for_the_next_field = true;
                    test::WindowDriver::press(box, "OK");
                });
                key_type(box, Qt::Key_Return);
                d.picture(dialog->grab().toImage(), "field-box-down-return.png");
                if (dialog->isVisible())
                    test::WindowDriver::click(dialog, "Cancel");
            });
        });
        d.choose("MainModelGravity");
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(before.trimmed().isEmpty()) << before.toStdString();
    EXPECT_EQ(after, first);
    EXPECT_NE(statistics.toStdString().find("Sum"), std::string::npos) << statistics.toStdString();
    EXPECT_TRUE(refused_for_the_next_field);
}

} // namespace
} // namespace qv
