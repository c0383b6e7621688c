// The Store Model Results dialog's widgets: found by their names, showing
// the prepared rows, and OK and Cancel reaching the dialog's logic.
#include "tables/quorsave_form.h"
#include "table_fixtures.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "platform/qt_ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace qv {
namespace {

// Builds the QuorSave dialog on the form that quorsave_init prepares and works its widgets as a
// user would. The target table and the current command have to be set before quorsave_init, as the
// topic line and the offered field names come from that table. OK copies the controls into the
// result_field arrays in tables and closes the form; Cancel closes it with shell.abort_flag at -1.
// Widgets are found by object name, so a renamed widget fails these tests.
class QuorSaveFormTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before any widget is made.
        test::application();
        test::ProgramTest::SetUp();
        shell.target_table_path = workspace.file("ZONES1.DBF");
        test::make_table(shell.target_table_path, {dbase::numeric_field("POP", 8, 1)}, {{2.5}});
        shell.current_command = caption2command(std::string_view("&Calculate Field"));
        quorsave_init();
        // A fatal failure here keeps the test body from running, so no body dereferences a null
        // form.
        ASSERT_NE(quorsave_form(), nullptr);
    }

    template <class W> W* control(QWidget& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(QuorSaveFormTest, OkStoresWhatTheControlsHold)
{
    EXPECT_NE(form_view("QuorSave"), nullptr); // what the Qt driver shows
    QuorSaveForm& form = *quorsave_form();
    QuorSave dialog(form);
    EXPECT_EQ(dialog.windowTitle(), "Store New Field");
    EXPECT_EQ(control<QLabel>(dialog, "Topic(0)")->text(), "Calculation Results as new column in ZONES1.DBF");
    EXPECT_TRUE(control<QCheckBox>(dialog, "Store(0)")->isChecked());
    QComboBox* name = control<QComboBox>(dialog, "CBXfiname(0)");
    EXPECT_EQ(name->currentText(), "NewField1");
    EXPECT_EQ(name->itemText(0), "POP");
    EXPECT_EQ(name->lineEdit()->maxLength(), 10);
    EXPECT_TRUE(name->isEnabled());
    // One result is offered, so the further rows are hidden. The dialog is not shown in this test,
    // which would make isVisible false for each widget; isHidden still tells them apart.
    EXPECT_TRUE(control<QCheckBox>(dialog, "Store(1)")->isHidden());
    EXPECT_TRUE(control<QComboBox>(dialog, "CBXfiname(5)")->isHidden());

    // Unchecking greys the row; checking it again brings it back.
    QCheckBox* store = control<QCheckBox>(dialog, "Store(0)");
    store->click();
    EXPECT_FALSE(name->isEnabled());
    store->click();
    EXPECT_TRUE(name->isEnabled());

    name->setEditText("Density");
    control<QLineEdit>(dialog, "Decimals(0)")->setText("4");
    control<QPushButton>(dialog, "Command1")->click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(tables.result_field_flags[0], -1);
    EXPECT_EQ(tables.result_field_names[0], "Density");
    EXPECT_EQ(tables.result_field_decimals[0], 4);
    EXPECT_EQ(tables.result_field_flags[1], 0);
}

TEST_F(QuorSaveFormTest, PickingAFieldAndCancelling)
{
    QuorSaveForm& form = *quorsave_form();
    QuorSave dialog(form);
    QComboBox* name = control<QComboBox>(dialog, "CBXfiname(0)");
    name->setCurrentIndex(0);
    // Fills in the decimals of the field picked: POP was made with 1.
    dialog.CBXfiname_Click(0);
    EXPECT_EQ(control<QLineEdit>(dialog, "Decimals(0)")->text(), "1");

    // A refused OK keeps the dialog open.
    name->setEditText("");
    control<QPushButton>(dialog, "Command1")->click();
    EXPECT_TRUE(form.is_open());

    // Cleared so that the -1 below can come from Cancel alone and not from the refused OK.
    shell.abort_flag = 0;
    control<QPushButton>(dialog, "Cancel")->click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(shell.abort_flag, -1);
}

// The way a command reaches the dialog: the Qt driver shows it modally and
// returns once the user pressed OK.
TEST_F(QuorSaveFormTest, TheQtDriverShowsTheDialogModally)
{
    std::unique_ptr<UiDriver> qt = make_qt_ui_driver();
    set_ui_driver(qt.get());
    bool confirmed = false;
    // The second argument runs on the dialog while quorsave_ask is still waiting in the third, so
    // pressing OK there is what lets the call return.
    const bool shown = test::when_shown(
        "QuorSave",
        [](QWidget* dialog) {
            dialog->findChild<QComboBox*>("CBXfiname(0)")->setEditText("Density");
            dialog->findChild<QPushButton*>("Command1")->click();
        },
        [&] { confirmed = quorsave_ask(); });
    // The Qt driver was handed over as a plain pointer, so the test's own driver must be back
    // before qt is destroyed at the end of the scope.
    set_ui_driver(&ui);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(tables.result_field_names[0], "Density");
}

} // namespace
} // namespace qv
