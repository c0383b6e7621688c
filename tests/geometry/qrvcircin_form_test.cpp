// The qrvCircIN widgets: named as their controls, an option click reaches
// the logic and its explanation, and OK and the close box go on.
#include "geometry/incircle.h"
#include "geometry/state.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/widgets_app.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs `user` on the shown qrvCircIN dialog; false when it never shows.
bool answer(QrvCircINForm& form, const std::function<void(QDialog*)>& user)
{
    return test::when_shown(
        "qrvCircIN", [&](QWidget* w) { user(qobject_cast<QDialog*>(w)); }, [&] { form_view("qrvCircIN")(form); });
}

TEST(QrvCircINWidgets, OptionsReachTheLogicAndTheCloseBoxGoesOn)
{
    test::application();
    reset_program_state();
    QrvCircINForm form;
    form.Form_Load();
    ASSERT_TRUE(answer(form, [](QDialog* dialog) {
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("OBspeed1")->isChecked());
        dialog->findChild<QRadioButton*>("OBspeed3")->click();
        EXPECT_TRUE(dialog->findChild<QLabel*>("Label1")->text().startsWith("Processing speed 1000 times slower than "
                                                                            "Q&D alternative"));
        dialog->findChild<QPushButton*>("CbOK")->click();
    }));
    EXPECT_EQ(geometry.geom_option, 30000);
    EXPECT_EQ(shell.abort_flag, 0);

    QrvCircINForm closed;
    closed.Form_Load();
    ASSERT_TRUE(answer(closed, [](QDialog* dialog) { dialog->reject(); }));
    EXPECT_EQ(shell.abort_flag, 0) << "the close box goes on with the option shown";
    EXPECT_EQ(geometry.geom_option, 300);
    EXPECT_FALSE(closed.is_open());
}

} // namespace
} // namespace qv
