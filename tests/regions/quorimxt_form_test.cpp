// The QuorImxT widgets: named as their controls, the choices reach the
// parameters on OK, and the close box cancels.
#include "models/kernel.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "regions/quorimxt.h"
#include "regions/state.h"
#include "shell/state.h"
#include "tables/state.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs `user` on the shown QuorImxT dialog; false when it never shows.
bool answer(QuorImxTForm& form, const std::function<void(QWidget*)>& user)
{
    // The form's view is looked up by name and run; user then works the real widgets while the
    // dialog is up. It has to close the dialog, or the call would not come back.
    return test::when_shown("QuorImxT", user, [&] { form_view("QuorImxT")(form); });
}

TEST(QuorImxTWidgets, ChoicesReachTheParametersOnOk)
{
    test::application();
    reset_program_state();
    QuorImxTForm form;
    // The list is filled by hand, so the test needs no open tables to have fields to choose from.
    form.List1.items = {"POP", "JOBS"};
    ASSERT_TRUE(answer(form, [](QWidget* dialog) {
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("RBrelabs0")->isChecked());
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("Option3")->isChecked());
        EXPECT_FALSE(dialog->findChild<QListWidget*>("List1")->isEnabled());
        // The clicks follow the dialog's dependencies: Option4 enables Frame2, which holds the
        // layout choice, and Check1 enables List1, where row 1 is JOBS.
        dialog->findChild<QRadioButton*>("RBrelabs1")->click();
        dialog->findChild<QRadioButton*>("Option4")->click();
        EXPECT_TRUE(dialog->findChild<QGroupBox*>("Frame2")->isEnabled());
        dialog->findChild<QRadioButton*>("Option2")->click();
        dialog->findChild<QCheckBox*>("Check1")->click();
        auto* list = dialog->findChild<QListWidget*>("List1");
        EXPECT_TRUE(list->isEnabled());
        list->setCurrentRow(1);
        dialog->findChild<QPushButton*>("CBXok")->click();
    }));
    EXPECT_EQ(shell.abort_flag, 0);
    // RBrelabs1 gives 0 here, where leaving RBrelabs0 selected gives -1. The -1 in print_landscape
    // comes from the click on Option2.
    EXPECT_EQ(model.model_option_flag, 0);
    EXPECT_EQ(model.model_flags[0], 0);
    EXPECT_EQ(zirodezi.print_landscape, -1);
    EXPECT_EQ(tables.model_origin_field, "JOBS");
}

TEST(QuorImxTWidgets, TheCloseBoxCancels)
{
    test::application();
    reset_program_state();
    QuorImxTForm form;
    // Calls reject(), which is what QDialog does when its close box is used, so no Cancel button
    // is involved. The abort flag of -1 tells the caller that the dialog was cancelled.
    ASSERT_TRUE(answer(form, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }));
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
