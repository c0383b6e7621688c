// The distance dialogs' widgets: named as their controls, and a click on OK
// reaches the dialog's logic with what was typed.
#include "distance/fixture.h"
#include "distance/overintraz.h"
#include "distance/quordbmt.h"
#include "convert/state.h"
#include "distance/quortabl.h"
#include "platform/ui_driver.h"
#include "support/widgets_app.h"
#include "shell/numtext.h"
#include "workspace/projectrecord.h"
#include "workspace/state.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <map>

namespace qv {
namespace {

// Drives the distance dialogs through real Qt widgets instead of calling the forms' handlers
// directly. A test prepares a form object and whatever shared state it needs, then gives
// when_shown two callbacks: one opens the form's view, the other looks up child widgets by control
// name and works them while the dialog is up. The click on OK or Cancel comes last in that
// callback because it ends the dialog. What the widgets passed on is then read from the form
// object and from shared state such as shell, distance and convert.
class DistanceForms : public test::DistanceTest {
protected:
    void SetUp() override
    {
        // Qt needs a QApplication before the first QWidget is constructed, so this comes ahead of
        // anything a test shows.
        test::application();
        test::DistanceTest::SetUp();
    }
};

TEST_F(DistanceForms, RaisingTheMinimumThroughTheWidgets)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    shell.current_command = "raise minimum distance";
    QuorintrForm form;
    quorintr_init(form);
    const bool shown = test::when_shown(
        "Quorintr",
        [](QWidget* dialog) {
            // Raising the minimum works with a typed constant only, so the other choice is greyed
            // and the test can type without first clicking Option2.
            EXPECT_FALSE(dialog->findChild<QRadioButton*>("Option1")->isEnabled());
            // 4 is above the table's shortest distance of .5; a number that does not exceed the
            // current minimum would be refused and the dialog would stay open.
            dialog->findChild<QLineEdit*>("TbxConstant")->setText("4");
            dialog->findChild<QPushButton*>("OK")->click();
        },
        [&] { form_view("Quorintr")(form); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.is_open());
    // The typed number is handed over through shared state. The test stops here, short of the
    // command that would rewrite OD.011.
    EXPECT_FLOAT_EQ(distance.intrazonal_value, 4);
}

TEST_F(DistanceForms, TheDistanceMatrixDialogCancels)
{
    shell.current_command = "network distance";
    QuortablForm form;
    quortabl_init(form);
    const bool shown = test::when_shown(
        "Quortabl",
        [](QWidget* dialog) {
            EXPECT_NE(dialog->findChild<QWidget*>("CBXImpOutAttr"), nullptr);
            dialog->findChild<QRadioButton*>("OByes")->click();
            // isHidden reports the widget's own hidden flag, while isVisible would also depend on
            // its parents being shown.
            EXPECT_FALSE(dialog->findChild<QWidget*>("CBXImpHomeAttr")->isHidden());
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("Quortabl")(form); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(shell.abort_flag, -1);
    // Cancel aborts the command but does not roll back the form: the click made before it is still
    // there.
    EXPECT_TRUE(form["OByes"].value);
}

// The airline table's unit chosen in its list: the greyed conversion
// factor shows what the table's distances are multiplied by.
TEST_F(DistanceForms, TheAirlineFactorFollowsTheChosenUnit)
{
    // The map unit is what the factor converts from, so it is set before the form is initialised.
    // Meters to Kilometers gives 1 / 1000 = 0.001, the value expected below.
    qv::workspace.project_record.map_unit = record_text("Meters", unit_name_width);
    shell.current_command = "airline distance";
    QuortablForm form;
    quortabl_init(form);
    std::string factor;
    const bool shown = test::when_shown(
        "Quortabl",
        [&factor](QWidget* dialog) {
            auto* unit = dialog->findChild<QComboBox*>("AttrUnit");
            ASSERT_NE(unit, nullptr);
            unit->setCurrentIndex(unit->findText("Kilometers"));
            // Qt emits textActivated only for a user's choice, not for setCurrentIndex, so the
            // signal is sent by hand; otherwise a handler connected to it would not run.
            Q_EMIT unit->textActivated(unit->currentText());
            // Copied out while the dialog is still up, as the widget must not be touched after it
            // has closed.
            factor = dialog->findChild<QLineEdit*>("Inmult")->text().toStdString();
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("Quortabl")(form); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(factor, single2text(0.001f));
    EXPECT_EQ(form["AttrUnit"].text, "Kilometers");
}

// The conversion factor dialog groups its boxes under their frames'
// captions, keeps the captions whatever the logic shows, and says what OK and
// Cancel do with the factor.
TEST_F(DistanceForms, TheConversionFactorDialogShowsItsFramesAndHints)
{
    QuortablForm table;
    QuorOfRoadForm form(table);
    form.Form_Load();
    std::map<std::string, std::string> seen;
    const bool shown = test::when_shown(
        "QuorOfRoad",
        [&seen](QWidget* dialog) {
            for (const char* name : {"OnRoad", "CrowFlight", "OffRoad", "Result", "ViewSettings", "ViewCorner"}) {
                const auto* heading = dialog->findChild<QLabel*>(name);
                // A missing widget is recorded as "none" instead of being dereferenced, so the
                // comparison of the whole map shows which name was not found.
                seen[name] = heading ? heading->text().toStdString() : "none";
            }
            for (const char* name : {"CbOK", "CbCancel", "XMin", "YMax"}) {
                const auto* w = dialog->findChild<QWidget*>(name);
                seen[std::string(name) + " tip"] = w ? w->toolTip().toStdString() : "none";
            }
            dialog->findChild<QPushButton*>("CbCancel")->click();
        },
        [&] { form_view("QuorOfRoad")(form); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(seen, (std::map<std::string, std::string>{
                        {"OnRoad", "On Road Impedance"},
                        {"CrowFlight", "Crow Flight Conversion"},
                        {"OffRoad", "Off Road Speed parameters"},
                        {"Result", "Result"},
                        {"ViewSettings", "View Settings"},
                        {"ViewCorner", "View Corner                   X-Value                        Y-Value"},
                        {"CbOK tip", "Retain current conversion factor"},
                        {"CbCancel tip", "Do not retain conversion factor"},
                        {"XMin tip", "Current Mapextent: Left"},
                        {"YMax tip", "Current Mapextent: Top"},
                    }));
    EXPECT_EQ(form.controls.count("CrowFlight"), 0u) << "a frame's caption is no control of the form";
}

TEST_F(DistanceForms, TheDbaseConversionDialogTakesTheChoices)
{
    shell.input_dataset_name = workspace.file("ORIGS001.DBF");
    QuorDBmtForm form;
    quorDBmt_init(form);
    ASSERT_EQ(shell.abort_flag, 0);
    const bool shown = test::when_shown(
        "QuorDBmt",
        [](QWidget* dialog) {
            EXPECT_TRUE(dialog->findChild<QRadioButton*>("Option2")->isChecked()) << "network distance to start";
            EXPECT_TRUE(dialog->findChild<QRadioButton*>("Option5")->isChecked()) << "not directional";
            // Rows count from 0. The file lists hold DESTS001.DBF in row 0 and ORIGS001.DBF in row
            // 1, so File1 picks the origins and File2 the destinations; the rows of List1 to List3
            // come back as 0, 0, 1.
            for (const auto& [list, row] : {std::pair{"List1", 0}, std::pair{"List2", 0}, std::pair{"List3", 1},
                                            std::pair{"File1", 1}, std::pair{"File2", 0}})
                dialog->findChild<QListWidget*>(list)->setCurrentRow(row);
            EXPECT_EQ(dialog->findChild<QListWidget*>("File1")->item(1)->text(), "ORIGS001.DBF");
            // These two clicks reverse both defaults checked above, so the table type and
            // direction read afterwards reflect the clicks and not the starting choice.
            dialog->findChild<QRadioButton*>("Option1")->click();
            dialog->findChild<QRadioButton*>("Option4")->click();
            dialog->findChild<QPushButton*>("OK")->click();
        },
        [&] { form_view("QuorDBmt")(form); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(flow_fields.field_list_index, (std::array<std::int32_t, 3>{0, 0, 1}));
    EXPECT_EQ(convert.origin_ref_file, "ORIGS001.DBF");
    EXPECT_EQ(convert.destination_ref_file, "DESTS001.DBF");
    EXPECT_EQ(convert.dbf_table_type, 11);
    EXPECT_EQ(convert.dbf_bidirectional, -1);
}

} // namespace
} // namespace qv
