// The QuorTIN widgets: named as their controls, captions in the words of the
// chosen output, choices reaching the logic, and the close box cancelling.
#include "network/centnet.h"
#include "network/state.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs `user` on the shown QuorTIN dialog; false when it never shows.
bool answer(QuorTinForm& form, const std::function<void(QDialog*)>& user)
{
    return test::when_shown(
        "QuorTIN", [&](QWidget* w) { user(qobject_cast<QDialog*>(w)); }, [&] { form_view("QuorTIN")(form); });
}

TEST(QuorTinWidgets, AFlowFileAsksForTheDirectionAndTheCloseBoxCancels)
{
    test::application();
    reset_program_state();
    network.tin_direction = 6;
    QuorTinForm form;
    form.Form_Load();
    ASSERT_TRUE(answer(form, [](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QLabel*>("FrameShape")->text(), "Direction");
        EXPECT_EQ(dialog->findChild<QRadioButton*>("OBstraight")->text(), "One way");
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("OBstraight")->isChecked());
        EXPECT_TRUE(dialog->findChild<QLabel*>("LabelHelp")->text().startsWith("TIN flows connect"));
        dialog->findChild<QRadioButton*>("OBborder")->click();
        dialog->findChild<QRadioButton*>("OBno")->click();
        dialog->findChild<QPushButton*>("CbOK")->click();
    }));
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(network.tin_direction, 6) << "two way";
    EXPECT_EQ(network.tin_shape_connection, 6);
    EXPECT_EQ(network.tin_contiguity_restriction, 7);

    network.tin_direction = 7;
    QuorTinForm closed;
    closed.Form_Load();
    ASSERT_TRUE(answer(closed, [](QDialog* dialog) {
        EXPECT_EQ(dialog->findChild<QRadioButton*>("OBborder")->text(), "Across common border");
        dialog->reject();
    }));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(closed.is_open());
}

} // namespace
} // namespace qv
