// The distance dialogs' widgets: named as their controls, and a click on OK
// reaches the dialog's logic with what was typed.
#include "distance/fixture.h"
#include "distance/overintraz.h"
#include "distance/quortabl.h"
#include "platform/ui_driver.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace qv {
namespace {

class DistanceForms : public test::DistanceTest {
protected:
    void SetUp() override
    {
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
            EXPECT_FALSE(dialog->findChild<QRadioButton*>("Option1")->isEnabled());
            dialog->findChild<QLineEdit*>("TbxConstant")->setText("4");
            dialog->findChild<QPushButton*>("OK")->click();
        },
        [&] { form_view("Quorintr")(form); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form.is_open());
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
            EXPECT_FALSE(dialog->findChild<QWidget*>("CBXImpHomeAttr")->isHidden());
            dialog->findChild<QPushButton*>("Cancel")->click();
        },
        [&] { form_view("Quortabl")(form); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(form["OByes"].value);
}

} // namespace
} // namespace qv
