// The Quortess widgets: named as their controls, clicks reach the logic,
// the Voronoi dialog hides its regular frames.
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/widgets_app.h"
#include "tessellation/quortess.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs `user` on the shown Quortess dialog; false when it never shows.
bool answer(QuortessForm& form, const std::function<void(QDialog*)>& user)
{
    // The last argument shows the form, and `user` acts on the dialog while it is up. Both callers
    // end by closing it, one with Cancel and one with `reject()`.
    return test::when_shown(
        "Quortess", [&](QWidget* w) { user(qobject_cast<QDialog*>(w)); }, [&] { form_view("Quortess")(form); });
}

class QuortessWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made. The view is set after
        // the reset, so that the reset cannot undo it.
        test::application();
        reset_program_state();
        workspace.view_extent = {0, 0, 100, 100};
        workspace.view_is_set = -1;
    }
};

TEST_F(QuortessWidgets, PreviewFollowsTheTileTypeAndCancelCloses)
{
    // The command decides which dialog `quortess_init` prepares, so it has to be set first.
    shell.current_command = caption2command(std::string_view(regular_caption));
    QuortessForm form;
    quortess_init(form);
    ASSERT_TRUE(answer(form, [](QDialog* dialog) {
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("Tesstype2")->isChecked());
        dialog->findChild<QLineEdit*>("Inrad")->setText("10");
        // `setText` does not emit `textEdited`, which Qt keeps for typing by the user, so the test
        // emits it by hand.
        Q_EMIT dialog->findChild<QLineEdit*>("Inrad")->textEdited("10");
        dialog->findChild<QRadioButton*>("Tesstype1")->click();
        // Squares of side 10 cover 100 each, and the view covers 100 * 100 = 10,000, which gives
        // 100 tiles.
        EXPECT_EQ(dialog->findChild<QLabel*>("Tiles")->text(), "100");
        EXPECT_FALSE(dialog->findChild<QRadioButton*>("vertopt5")->isEnabled());
        dialog->findChild<QRadioButton*>("Tesstype2")->click();
        dialog->findChild<QRadioButton*>("vertopt5")->click();
        dialog->findChild<QRadioButton*>("Tesstype0")->click();
        // The last option was picked under type 2. Type 0 allows options up to index 2, so the
        // choice drops from 5 to 2.
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("vertopt2")->isChecked());
        EXPECT_FALSE(dialog->findChild<QRadioButton*>("vertopt3")->isEnabled());
        dialog->findChild<QPushButton*>("Cancel")->click();
    }));
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, -1);
    // The click on Tesstype0 was the last one, and its choice is still in the form after Cancel.
    EXPECT_EQ(form.Tesstype.selected, 0);
}

TEST_F(QuortessWidgets, VoronoiDialogShowsFrameAndOutputsOnly)
{
    shell.current_command = caption2command(std::string_view(voronoi_destinations_caption));
    QuortessForm form;
    quortess_init(form);
    ASSERT_TRUE(answer(form, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Create Voronoi Polygons");
        // `isVisible` is true for a child widget only while its dialog is shown too, so these
        // checks have to run before `reject()`.
        EXPECT_FALSE(dialog->findChild<QGroupBox*>("ANframe")->isVisible());
        EXPECT_FALSE(dialog->findChild<QGroupBox*>("vertframe")->isVisible());
        EXPECT_FALSE(dialog->findChild<QGroupBox*>("Sizeframe")->isVisible());
        EXPECT_TRUE(dialog->findChild<QGroupBox*>("Outform")->isVisible());
        dialog->reject();
    }));
}

} // namespace
} // namespace qv
