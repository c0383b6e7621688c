// The Quorsymb window over the picker's logic: the class pictures where the
// grid puts them, the window out of view while the editor has a class and
// back afterwards, and the close box of choice mode cancelling.
#include "cosmetics/quorsymb.h"
#include "mapview/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>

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
    // Shows the picker's window, its logic handed by the scripted driver to
    // the registered widgets, and runs `user` on it once it is visible.
    bool run(const std::function<void(QWidget*)>& user)
    {
        ui.queue_form("Quorsymb", [](ModalForm& form) { form_view("Quorsymb")(form); });
        return test::when_shown("Quorsymb", user, &quorsymb_init);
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
        auto* six = w->findChild<QAbstractButton*>("symbpict6");
        ASSERT_NE(six, nullptr);
        EXPECT_EQ(six->geometry().topLeft(), QPoint(1642 / 15, 676 / 15));
        w->findChild<QAbstractButton*>("symbpict5")->click();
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
