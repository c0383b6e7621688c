// The cut-off dialog's widgets: named as their controls, showing the
// caller's values, and Ok reaching the logic with what was typed.
#include "convert/quorcutoff.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace qv {
namespace {

class CutOffWidgets : public test::ProgramTest {
protected:
    void SetUp() override
    {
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
    bool shown = false;
    QTimer::singleShot(20, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (dialog->objectName() != "QuorCutOff") {
                dialog->reject();
                continue;
            }
            shown = true;
            EXPECT_EQ(dialog->windowTitle(), " Set cut_off values");
            EXPECT_TRUE(dialog->findChild<QLabel*>("Label1")->text().startsWith("Optionally"));
            auto* high_end = dialog->findChild<QLineEdit*>("CutOff_1");
            EXPECT_EQ(dialog->findChild<QLineEdit*>("CutOff_0")->text(), "0.5");
            high_end->setText("50");
            dialog->findChild<QPushButton*>("Command2")->click();
            EXPECT_EQ(high_end->text(), "80") << "Reset shows the caller's value again";
            high_end->setText("50");
            dialog->findChild<QPushButton*>("Command1")->click();
        }
    });
    form_view("QuorCutOff")(form);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, 50);
}

} // namespace
} // namespace qv
