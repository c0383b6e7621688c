// The Quorsymb window over the picker's logic: the class pictures where the
// grid puts them, the window out of view while the editor has a class and
// back afterwards, and the close box of choice mode cancelling.
#include "cosmetics/quorsymb.h"
#include "mapview/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace qv {
namespace {

class QuorsymbWindow : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        Symbology_effe();
    }
    // Shows the picker's window and runs `user` on it once it is visible;
    // closes it after two seconds so that a window that never shows fails.
    bool run(const std::function<void(QWidget*)>& user)
    {
        bool shown = false;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == "Quorsymb" && w->isVisible()) {
                    timer.stop();
                    shown = true;
                    user(w);
                    return;
                }
            }
            if (++ticks > 200)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QDialog*>(w))
                        d->reject();
        });
        timer.start(10);
        // The scripted driver hands the picker to its registered widgets.
        ui.queue_form("Quorsymb", [](ModalForm& form) { form_view("Quorsymb")(form); });
        quorsymb_init();
        return shown;
    }
};

TEST_F(QuorsymbWindow, CustomiseHidesThePickerWhileTheEditorRuns)
{
    static bool hidden = false;
    static QWidget* window = nullptr;
    const HookOverride editor(quorcosm_init_hook, [] { hidden = window && !window->isVisible(); });
    mapview.draw_kind = 17;
    bool back = false;
    const bool shown = run([&](QWidget* w) {
        window = w;
        auto* six = w->findChild<QPushButton*>("symbpict6");
        ASSERT_NE(six, nullptr);
        EXPECT_EQ(six->geometry().topLeft(), QPoint(1642 / 15, 676 / 15));
        w->findChild<QPushButton*>("symbpict5")->click();
        back = w->isVisible();
        w->findChild<QPushButton*>("Done")->click();
    });
    window = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(back);
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(QuorsymbWindow, TheCloseBoxOfChoiceModeCancels)
{
    mapview.draw_kind = 3;
    const bool shown = run([](QWidget* w) {
        EXPECT_EQ(w->findChild<QPushButton*>("Done")->text(), "Cancel");
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
