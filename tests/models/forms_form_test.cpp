// The model dialogs' widgets: named as their controls, option groups that
// keep to themselves, and the calibration window running its model and
// closing with OK.
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/export.h"
#include "models/kernel.h"
#include "models/oclm.h"
#include "models/quormodelling.h"
#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "tables/state.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace qv {
namespace {

// Drives the model dialogs through their Qt widgets. The fixture writes a two-zone table and
// points the shared origin and destination state at it; a test then opens a view with form_view
// and hands test::when_shown a callback that works on the dialog while it is up. The callback
// finds widgets by object name and ends by clicking a button that closes the window. The outcome
// is read afterwards from the global model and shell state and from the form.
class ModelForms : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed.
        test::application();
        ProgramTest::SetUp();
        dbase::TableWriter w(
            workspace.file("ZONES001.DBF"),
            {dbase::character_field("LABEL", 8), dbase::numeric_field("O", 8, 0), dbase::numeric_field("D", 8, 0)});
        w.append({std::string("A"), 10.0, 10.0});
        w.append({std::string("B"), 20.0, 20.0});
        w.commit();
        mapfiles.origin_file_path = mapfiles.destination_file_path = workspace.file("ZONES001.DBF");
        mapfiles.origin_count = mapfiles.destination_count = 2;
        distance.disttable_minimum = 2;
        distance.disttable_diameter = 10;
    }
    // The dialog of a doubly constrained gravity model, as its menu item
    // prepares it.
    static void doubly_constrained_prepare(QuorModellingForm& form)
    {
        // gravity_prepare is handed nothing but the form, so what it needs to know of the command
        // must already be in the shared state.
        shell.current_command = "doubly constrained gravity model";
        shell.progress_start_time = 0;
        model.model_flags[1] = 0;
        gravity_prepare(form);
    }
};

TEST_F(ModelForms, TheGravityDialogsOptionGroupsKeepToThemselves)
{
    QuorModellingForm form;
    doubly_constrained_prepare(form);
    // The checks in the callback run only if the dialog comes up, so the returned flag is tested
    // too.
    const bool shown = test::when_shown(
        "QuorModelling",
        [](QWidget* dialog) {
            EXPECT_EQ(dialog->findChild<QComboBox*>("CBXattr_0")->count(), 2);
            // Radio buttons in one exclusive group uncheck each other: Option1_2 must be off after
            // this click, while CalibBeta, in another group, must stay on.
            dialog->findChild<QRadioButton*>("Option1_1")->click();
            EXPECT_TRUE(dialog->findChild<QRadioButton*>("CalibBeta")->isChecked());
            EXPECT_FALSE(dialog->findChild<QRadioButton*>("Option1_2")->isChecked());
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("QuorModelling")(form); });
    EXPECT_TRUE(shown);
    // Cancelling is expected to show in abort_flag as -1; the decay code is still 'P' afterwards.
    EXPECT_EQ(model.decay_function, 'P');
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(form.is_open());
}

// Keys typed into a box as a person types them.
void type_into(QLineEdit* box, const QString& keys)
{
    box->setFocus();
    // With the old text selected, the first key replaces it instead of adding to it.
    box->selectAll();
    for (const QChar key : keys)
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Digits and the point have Qt key codes equal to their character codes; lower-case
            // letters do not. sendEvent delivers at once and takes no ownership, so the event can
            // live on the stack.
            QKeyEvent event(type, key.unicode(), Qt::NoModifier, QString(key));
            QApplication::sendEvent(box, &event);
        }
}

// The convergence criterion typed key by key reads as typed; once the box is
// left it shows its one-decimal form.
TEST_F(ModelForms, TheConvergenceCriterionTakesWhatIsTyped)
{
    QuorModellingForm form;
    doubly_constrained_prepare(form);
    std::vector<std::string> typed, left;
    const bool shown = test::when_shown(
        "QuorModelling",
        [&](QWidget* dialog) {
            auto* box = dialog->findChild<QLineEdit*>("txtCrit");
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->isEnabled());
            for (const char* keys : {"0.5", "7", "12.34"}) {
                type_into(box, keys);
                typed.push_back(box->text().toStdString());
                // Qt emits this on Return or loss of focus, and the synthetic keys cause neither.
                // It turns "7" into "7.0" and "12.34" into "12.3".
                Q_EMIT box->editingFinished();
                left.push_back(box->text().toStdString());
            }
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("QuorModelling")(form); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(typed, (std::vector<std::string>{"0.5", "7", "12.34"}));
    EXPECT_EQ(left, (std::vector<std::string>{"0.5", "7.0", "12.3"}));
}

TEST_F(ModelForms, TheCalibrationWindowRunsItsModelAndClosesWithOk)
{
    // Both margins are 10 and 20, so the totals agree at 30 and both constraints can be met.
    model.matrix = MatrixCells{2, 2, {2, 5, 5, 2}};
    model.origin_balancing.assign(2, {});
    model.destination_balancing.assign(2, {});
    model.origin_balancing[0].value = model.destination_balancing[0].value = 10;
    model.origin_balancing[1].value = model.destination_balancing[1].value = 20;
    model.decay_function = 'E';
    model.beta = .5f;
    model.model_type = 6;
    model.model_flags[0] = 0;
    model.convergence_criterion = 1;
    shell.current_command = "doubly constrained gravity model";
    // What a failed run before left: the window shows this run's lines only.
    model.report.assign(40, "Calibration impossible; an earlier run");
    QuorOCLMForm form(false);
    const bool shown = test::when_shown(
        "QuorOCLM",
        [](QWidget* window) {
            // The run starts once the window shows; it has ended when Abort
            // has turned into Save.
            auto* cancel = window->findChild<QPushButton*>("Cancel");
            // The bounded count lets a run that never reaches Save fail the check below instead of
            // looping for ever.
            for (int k = 0; k < 200 && cancel->text() != "&Save"; ++k)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            auto* ok = window->findChild<QPushButton*>("OK");
            EXPECT_EQ(cancel->text().toStdString(), "&Save");
            EXPECT_FALSE(ok->isHidden());
            auto* list = window->findChild<QListWidget*>("List1");
            EXPECT_GT(list->count(), 5);
            // The loop indexes the report by list row, so unequal lengths must stop here.
            ASSERT_EQ(list->count(), static_cast<int>(model.report.size()));
            for (int k = 0; k < list->count(); ++k)
                EXPECT_EQ(list->item(k)->text().toStdString(), model.report[static_cast<std::size_t>(k)]) << k;
            // List and report would also agree if both still held the earlier lines; the first row
            // rules that out.
            EXPECT_EQ(list->item(0)->text().toStdString(), "Model parameters:");
            ok->click();
        },
        [&] { form_view("QuorOCLM")(form); });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(form.succeeded);
    EXPECT_FALSE(form.is_open());
}

} // namespace
} // namespace qv
