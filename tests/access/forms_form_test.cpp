// The widgets of the accessibility dialogs: named as their controls, a
// refused OK keeping the window, and Cancel closing it.
#include "access/multimodal.h"
#include "access/quoraccanalysis.h"
#include "access/quorgrvsurf.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/numtext.h"
#include "support/widgets_app.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <filesystem>

namespace qv {
namespace {

// Runs the accessibility dialogs as real widgets: a test prepares a form object, hands form_view's
// window for it to test::when_shown and works the controls in a callback while that window is up.
// Controls are found by object name, so a renamed control fails here. What the dialog decided is
// read after it closes, from the form, shell.abort_flag and the messages recorded in ui. The
// parameter dialog needs the current command set and models_defaults run before access_prepare.
class AccessForms : public test::ProgramTest {
protected:
    // Qt needs its application object before a widget can be built, so that comes first. The
    // project is written last because it goes into the workspace folder.
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        test::line_project(workspace);
    }
};

TEST_F(AccessForms, TheParameterDialogRefusesAMissingCapacityAndCancels)
{
    shell.current_command = caption2command(std::string_view("&Regular Catchment Areas"));
    models_defaults();
    QuorAccAnalysisForm form;
    access_prepare(form);
    const bool shown = test::when_shown(
        "QuorAccAnalysis",
        [&](QWidget* dialog) {
            auto* weight = dialog->findChild<QComboBox*>("Combo1_0");
            ASSERT_NE(weight, nullptr);
            EXPECT_EQ(weight->count(), 4);
            EXPECT_EQ(weight->currentText().toStdString(), "[Count]");
            EXPECT_EQ(dialog->findChild<QLineEdit*>("Text1_3")->text().toStdString(), "-");
            // No capacity has been chosen yet, so this click must be refused and leave the window
            // up for the Cancel click below.
            dialog->findChild<QPushButton*>("OK")->click();
            EXPECT_TRUE(dialog->isVisible());
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("QuorAccAnalysis")(form); });
    EXPECT_TRUE(shown);
    // Taking the last message also shows that Cancel added none of its own after the refusal.
    EXPECT_THAT(ui.events(UiEvent::Kind::message).back().text,
                testing::HasSubstr("Please select Capacity variable (or uncheck box)."));
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(AccessForms, TheDirectionOptionsShowTheirFiles)
{
    // One form class serves both commands, so the loop proves that the direction texts do not
    // depend on the command. A new form is made per pass because Cancel closes the old one.
    for (const char* caption : {"&Regular Proximity Count", "&Regular Catchment Areas"}) {
        SCOPED_TRACE(caption);
        shell.current_command = caption2command(std::string_view(caption));
        models_defaults();
        QuorAccAnalysisForm form;
        access_prepare(form);
        QStringList shown_texts;
        EXPECT_TRUE(test::when_shown(
            "QuorAccAnalysis",
            [&](QWidget* dialog) {
                for (const char* name : {"Option2_0", "Option2_1"}) {
                    auto* option = dialog->findChild<QRadioButton*>(name);
                    // A failed ASSERT_NE returns from the callback alone, before the null pointer
                    // is read.
                    ASSERT_NE(option, nullptr) << name;
                    shown_texts << option->text();
                }
                // QPixmap::save creates no folders, so the folder must exist first. The command
                // goes into the file name with hyphens for blanks, which keeps the two pictures
                // apart.
                std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
                dialog->grab().save(QString(QUORVAN_SCREENSHOTS) + "/access-directions-" +
                                    QString::fromStdString(caption2command(std::string_view(caption)))
                                        .replace(' ', '-') +
                                    ".png");
                dialog->findChild<QPushButton*>("Cancel")->click();
            },
            [&] { form_view("QuorAccAnalysis")(form); }));
        EXPECT_EQ(shown_texts, QStringList({"Destinations from DEST.DBF", "Origins from ORIG.DBF"}));
    }
}

TEST_F(AccessForms, TheMultiModalAndGravitySurfaceDialogsShowAndCancel)
{
    QuorShenForm modes;
    modes.Form_Load();
    EXPECT_TRUE(test::when_shown(
        "QuorShen",
        [](QWidget* dialog) {
            EXPECT_FALSE(dialog->findChild<QComboBox*>("CBXdistab_2")->isEnabled());
            // The click must reach the form's handler and come back as an enabled list, so this
            // covers both directions between widget and form.
            dialog->findChild<QRadioButton*>("RBmode_2")->click();
            EXPECT_TRUE(dialog->findChild<QComboBox*>("CBXdistab_3")->isEnabled());
            dialog->findChild<QPushButton*>("CbCancel")->click();
        },
        [&] { form_view("QuorShen")(modes); }));
    EXPECT_EQ(shell.abort_flag, -1);
    // The first Cancel left -1 here; without the reset the last check would pass even if the
    // second Cancel did nothing.
    shell.abort_flag = 0;
    QuorGrvSurfForm surface;
    gravsurf_prepare(surface);
    EXPECT_TRUE(test::when_shown(
        "QuorGrvSurf",
        [](QWidget* dialog) {
            EXPECT_EQ(dialog->findChild<QComboBox*>("Combo1")->currentText().toStdString(), "DIST.011");
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("QuorGrvSurf")(surface); }));
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
