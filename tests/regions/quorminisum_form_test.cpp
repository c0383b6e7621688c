// The QuorMinisum widgets: named as their controls, showing what the logic
// decides as options are clicked, the choices reaching the parameters on
// OK, and the close box cancelling.
#include "convert/state.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "regions/minisum.h"
#include "regions/quorminisum.h"
#include "shell/state.h"
#include "support/widgets_app.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

bool answer(QuorMinisumForm& form, const std::function<void(QWidget*)>& user)
{
    return test::when_shown("QuorMinisum", user, [&] { form_view("QuorMinisum")(form); });
}

TEST(QuorMinisumWidgets, ChoicesReachTheParametersOnOk)
{
    test::application();
    reset_program_state();
    QuorMinisumForm form;
    form.CBXfield.items = {"LABEL", "XCOORD", "YCOORD", "SIZE"};
    form.OBAggrMeth[3] = true;
    form.TBXnumber_ToolTipText = "Total number of map objects: 4";
    ASSERT_TRUE(answer(form, [](QWidget* dialog) {
        auto* field = dialog->findChild<QComboBox*>("CBXfield");
        auto* number = dialog->findChild<QLineEdit*>("TBXnumber");
        auto* pct = dialog->findChild<QLineEdit*>("TBXpct");
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("OBAggrMeth3")->isChecked());
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(field->count(), 4);
        EXPECT_EQ(number->text(), "?");
        EXPECT_EQ(number->toolTip(), "Total number of map objects: 4");
        EXPECT_FALSE(pct->isEnabled());
        dialog->findChild<QRadioButton*>("OBAggrMeth0")->click();
        EXPECT_FALSE(field->isEnabled());
        dialog->findChild<QRadioButton*>("RDpct")->click();
        EXPECT_TRUE(pct->isEnabled());
        EXPECT_FALSE(number->isEnabled());
        pct->setText("40");
        dialog->findChild<QPushButton*>("CbOk")->click();
    }));
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(convert.field_choice_index, aggregation::shortest_perimeter);
    EXPECT_EQ(convert.conversion_unit, aggregation::stop_percentage);
    EXPECT_EQ(convert.command_real_value, 40);
}

TEST(QuorMinisumWidgets, TheCloseBoxCancels)
{
    test::application();
    reset_program_state();
    QuorMinisumForm form;
    form.OBAggrMeth[3] = true;
    ASSERT_TRUE(answer(form, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }));
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
