// The keypad's widgets reach its logic: a field added, an operator pressed,
// the token before the caret removed and the formula accepted.
#include "flowstats/newvariable.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "tables/state.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace qv {
namespace {

// Clicks the real Qt widgets of the formula dialog and checks that the form behind them follows.
// The widgets are found by object name, and the formula grows and shrinks in the line edit until
// OK closes the dialog and stores it. The Qt application has to exist before the dialog is shown.
class QuorAddWidgets : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
    }
};

TEST_F(QuorAddWidgets, ButtonsEditTheFormulaAndOkAcceptsIt)
{
    QuorAddForm form;
    form.List1.items = {"POP", "AREA"};
    EXPECT_TRUE(test::when_shown(
        "QuorAdd",
        [&](QWidget* dialog) {
            auto* formula = dialog->findChild<QLineEdit*>("TBconst");
            auto* add = dialog->findChild<QPushButton*>("CBadd");
            // Nothing is chosen in the list yet, so there is no field to add; choosing a row
            // enables the button.
            EXPECT_FALSE(add->isEnabled());
            dialog->findChild<QListWidget*>("List1")->setCurrentRow(0);
            EXPECT_TRUE(add->isEnabled());
            add->click();
            dialog->findChild<QPushButton*>("Command6(11)")->click(); // "*"
            dialog->findChild<QPushButton*>("Command6(35)")->click(); // "@sqr"
            EXPECT_EQ(formula->text(), "POP * @sqr");
            dialog->findChild<QPushButton*>("Command2")->click(); // CE
            // CE takes the space before "@sqr" along with it.
            EXPECT_EQ(formula->text(), "POP *");
            dialog->findChild<QListWidget*>("List1")->setCurrentRow(1);
            add->click();
            dialog->findChild<QPushButton*>("CbOK")->click();
        },
        [&] { form_view("QuorAdd")(form); }));
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
    // The space that follows an added field is stored with the formula, not trimmed by OK.
    EXPECT_EQ(tables.option_text, "POP * AREA ");
}

} // namespace
} // namespace qv
