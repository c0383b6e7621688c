// Clicks at the main window's dialogs as the X server delivers them: a click
// on OK right after a field has loaded acts the first time, and a click
// whose press came before a yield and whose release came during it acts
// once the yield has ended, never inside it. On an X display only, where
// input waits in the window system's queue as a person's does.
#include "field_lists.h"
#include "x_input.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QThread>

namespace qv {
namespace {

using namespace window_road;

// Waits, within a bound for a loaded machine, until `reached` holds.
template <class Reached> bool wait_for(Reached reached)
{
    for (int k = 0; k < 1000 && !reached(); ++k)
        QTest::qWait(5);
    return reached();
}

class ClickAfterLoad : public MainRoad {
protected:
    void SetUp() override
    {
        MainRoad::SetUp();
        if (!test::on_x())
            GTEST_SKIP() << "input through the X server's queue needs an X display (tests/support/under_x.sh)";
    }

    // Opens the integrated gravity model's dialog on the weighted region and
    // runs `steps` in it; counts each OK that ran (it asks for the
    // residential field, the basic one being set), and whether any ran
    // inside a yield.
    void at_the_dialog(const std::function<void(QWidget* dialog)>& steps)
    {
        const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
            weighted_region_project(d, ws.path(), "click.flg");
            d.expect_always("Residential attraction variable not set", [this](QWidget* box) {
                ++ok_runs;
                ok_inside_yield = ok_inside_yield || busy_yielding();
                test::WindowDriver::press(box, "OK");
            });
            d.expect("Lowry model parameters", [&](QWidget* dialog) {
                when_idle(dialog, [&, dialog] {
                    dialog->activateWindow();
                    steps(dialog);
                    wait_for([this] { return ok_runs > 0; });
                    QTest::qWait(100);
                    auto* ok = dialog->findChild<QPushButton*>("OK");
                    ok_down_after = ok && ok->isDown();
                    d.picture(dialog->grab().toImage(), std::string("click-") + test_name() + ".png");
                    if (dialog->isVisible())
                        test::WindowDriver::click(dialog, "Cancel");
                });
            });
            d.choose("MainModelGravity");
        });
        EXPECT_EQ(status, 0);
    }

    static std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    int ok_runs = 0;
    bool ok_inside_yield = false;
    bool ok_down_after = false;
};

// The field chosen in the open list with the mouse loads; OK clicked as
// soon as the field shows loaded.
TEST_F(ClickAfterLoad, AClickRightAfterALoadActsTheFirstTime)
{
    bool sent = false;
    at_the_dialog([&](QWidget* dialog) {
        auto* box = dialog->findChild<QComboBox*>("CBXempl");
        auto* info = dialog->findChild<QLabel*>("LBLinfo_0");
        auto* ok = dialog->findChild<QPushButton*>("OK");
        ASSERT_TRUE(box && info && ok) << test::dialog_words(dialog);
        const QString before = info->text();
        box->showPopup();
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(wait_for([view] { return view->isVisible(); }));
        test::x_click(view->viewport(), view->visualRect(view->model()->index(row_of(box, "W1"), 0)).center());
        ASSERT_TRUE(wait_for([&] { return !busy_yielding() && info->text() != before; })) << "the field never loaded";
        test::x_click(ok, ok->rect().center());
        sent = true;
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(ok_runs, 1);
    EXPECT_FALSE(ok_down_after) << "OK stays drawn pressed";
}

// OK's press reaches it, and its handler of the press yields until the
// release has come: the release is the click's end, not input of the
// yield, and OK acts once, after the yield.
TEST_F(ClickAfterLoad, AClickBegunBeforeAYieldEndsAfterIt)
{
    bool released_during_yield = false;
    at_the_dialog([&](QWidget* dialog) {
        auto* ok = dialog->findChild<QPushButton*>("OK");
        auto* box = dialog->findChild<QComboBox*>("CBXempl");
        ASSERT_TRUE(ok && box) << test::dialog_words(dialog);
        field_choose(box, row_of(box, "W1"));
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(ok, &QPushButton::pressed, ok, [&, connection] {
            QObject::disconnect(*connection);
            for (int k = 0; k < 400 && (QGuiApplication::mouseButtons() & Qt::LeftButton); ++k) {
                busy_yield();
                QThread::msleep(5);
            }
            released_during_yield = !(QGuiApplication::mouseButtons() & Qt::LeftButton);
        });
        test::x_click(ok, ok->rect().center());
    });
    EXPECT_TRUE(released_during_yield) << "the release never came during the yield: the case shows nothing";
    EXPECT_EQ(ok_runs, 1);
    EXPECT_FALSE(ok_inside_yield) << "OK ran inside the yield";
    EXPECT_FALSE(ok_down_after) << "OK stays drawn pressed";
}

} // namespace
} // namespace qv
