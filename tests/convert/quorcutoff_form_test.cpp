// The cut-off dialog's widgets: named as their controls, showing the
// caller's values, and Ok reaching the logic with what was typed.
#include "convert/quorcutoff.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qv {
namespace {

// Drives the cut-off dialog through its Qt widgets, found by object name. The form is built on two
// floats and loaded first; then one callback opens its view while the other types and clicks in
// the shown dialog. What Ok took is read back from those same two floats once the form has closed.
class CutOffWidgets : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object to exist before a widget is made.
        test::application();
        ProgramTest::SetUp();
    }
};

TEST_F(CutOffWidgets, OkTakesWhatWasTyped)
{
    shell.decimal_separator = '.';
    float low = .5f;
    float high = 80;
    QuorCutOffForm form(low, high, 6);
    form.Form_Load();
    EXPECT_TRUE(test::when_shown(
        "QuorCutOff",
        [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), " Set cut_off values");
            EXPECT_TRUE(dialog->findChild<QLabel*>("Label1")->text().startsWith("Optionally"));
            auto* high_end = dialog->findChild<QLineEdit*>("CutOff_1");
            EXPECT_EQ(dialog->findChild<QLineEdit*>("CutOff_0")->text(), "0.5");
            high_end->setText("50");
            dialog->findChild<QPushButton*>("Command2")->click();
            EXPECT_EQ(high_end->text(), "80") << "Reset shows the caller's value again";
            // Typed again because Reset has just put 80 back in the field.
            high_end->setText("50");
            dialog->findChild<QPushButton*>("Command1")->click();
        },
        [&] { form_view("QuorCutOff")(form); }));
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, 50);
}

} // namespace
} // namespace qv
