// The FusionSteps input box: the typed number reaches the form on OK, and
// the close box cancels with no text.
#include "platform/ui_driver.h"
#include "regions/fusionproc.h"
#include "support/widgets_app.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Opens the form through its registered view and lets user act on the dialog. The callers assert
// the result, because checks inside user count only if it was called.
bool answer(FusionStepsForm& form, const std::function<void(QWidget*)>& user)
{
    return test::when_shown("FusionSteps", user, [&] { form_view("FusionSteps")(form); });
}

TEST(FusionStepsWidgets, OkHandsOverTheTextAndTheCloseBoxCancels)
{
    // Qt needs its application object before a widget is made.
    test::application();
    FusionStepsForm form;
    form.Prompt = "Please enter the number of zirodezi fusion steps to process (max 3)";
    ASSERT_TRUE(answer(form, [](QWidget* dialog) {
        // The widgets are found by object name, so the view must keep the names Prompt, Text and
        // OK.
        EXPECT_EQ(dialog->findChild<QLabel*>("Prompt")->text().toStdString(),
                  "Please enter the number of zirodezi fusion steps to process (max 3)");
        dialog->findChild<QLineEdit*>("Text")->setText("2");
        dialog->findChild<QPushButton*>("OK")->click();
    }));
    EXPECT_TRUE(form.confirmed);
    EXPECT_EQ(form.Text, "2");

    FusionStepsForm closed;
    // A text is set beforehand to show that closing the box empties it.
    closed.Text = "5";
    ASSERT_TRUE(answer(closed, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }));
    EXPECT_FALSE(closed.confirmed);
    EXPECT_EQ(closed.Text, "");
}

} // namespace
} // namespace qv
