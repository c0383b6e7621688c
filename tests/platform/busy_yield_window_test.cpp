// The yield guard: while the program yields, the user's input reaches only
// the controls opened to it and windows shown meanwhile; what else comes is
// dropped, not kept for later, and timers and the program's own acts go on.
#include "platform/busy_yield.h"
#include "support/widgets_app.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv {
namespace {

// `during` runs inside one yield of the program, as a person's input would
// arrive there.
void inside_busy_yield(std::function<void()> during)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        during();
        ran = true;
    });
    busy_yield();
    ASSERT_TRUE(ran) << "the timer ran inside the yield";
}

struct BusyWindow {
    BusyWindow()
    {
        window.setObjectName("Main");
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{abort, other, typed})
            layout->addWidget(w);
        QObject::connect(abort, &QPushButton::clicked, [this] { ++abort_clicks; });
        QObject::connect(other, &QPushButton::clicked, [this] { ++other_clicks; });
        QObject::connect(menu_key, &QShortcut::activated, [this] { ++menu_keys; });
        QObject::connect(wait_key, &QShortcut::activated, [this] { ++wait_keys; });
        busy_input_open(abort);
        busy_input_open(wait_key, [this] { return waiting; });
        window.show();
        QApplication::setActiveWindow(&window);
        typed->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
    QPushButton* abort = new QPushButton("&Abort", &window);
    QPushButton* other = new QPushButton("&Other", &window);
    QLineEdit* typed = new QLineEdit(&window);
    QShortcut* menu_key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_M), &window);
    QShortcut* wait_key = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    bool waiting = false;
    int abort_clicks = 0, other_clicks = 0, menu_keys = 0, wait_keys = 0;
};

TEST(BusyYield, InputReachesOnlyTheControlsOpenToIt)
{
    test::application();
    BusyWindow w;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ticks += busy_yielding() ? 1 : 0; });
    tick.start(0);
    inside_busy_yield([&] {
        QTest::mouseClick(w.other, Qt::LeftButton);
        QTest::keyClicks(w.typed, "abc");
        QTest::keyClick(&w.window, Qt::Key_M, Qt::AltModifier);
        QTest::keyClick(&w.window, Qt::Key_Escape);
        QTest::mouseClick(w.abort, Qt::LeftButton);
        QTest::keyClick(&w.window, Qt::Key_A, Qt::AltModifier);
    });
    // Dropped, not kept: nothing of it comes once the yield is over (the
    // key's click ends as a press by key does, a moment later).
    QTest::qWait(300);
    EXPECT_EQ(w.abort_clicks, 2) << "the Abort control takes its click and its key";
    EXPECT_EQ(w.other_clicks, 0);
    EXPECT_EQ(w.typed->text(), "");
    EXPECT_EQ(w.menu_keys, 0);
    EXPECT_EQ(w.wait_keys, 0) << "a control open only while a wait lasts";
    EXPECT_GT(ticks, 0) << "timers go on inside the yield";

    // While the wait lasts its control takes input; outside any yield all do.
    w.waiting = true;
    inside_busy_yield([&] { QTest::keyClick(&w.window, Qt::Key_Escape); });
    EXPECT_EQ(w.wait_keys, 1);
    QTest::mouseClick(w.other, Qt::LeftButton);
    QTest::keyClicks(w.typed, "abc");
    QTest::keyClick(&w.window, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(w.other_clicks, 1);
    EXPECT_EQ(w.typed->text(), "abc");
    EXPECT_EQ(w.menu_keys, 1);
}

// A box the Abort control opens inside the yield is answered there, and a
// window the program closes meanwhile closes.
TEST(BusyYield, AWindowShownDuringTheYieldTakesInput)
{
    test::application();
    BusyWindow w;
    int answered = 0;
    inside_busy_yield([&] {
        QWidget box;
        auto* yes = new QPushButton("&Yes", &box);
        QObject::connect(yes, &QPushButton::clicked, [&] { ++answered; });
        box.show();
        QTest::mouseClick(yes, Qt::LeftButton);
        w.window.close();
    });
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(w.window.isVisible());
}

} // namespace
} // namespace qv
