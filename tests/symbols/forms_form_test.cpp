// The QuorBars and Quorrang widgets: controls found by their names reach the
// dialogs' logic, and the close box is Cancel and Back.
#include "mapview/state.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "symbols/quorbars.h"
#include "symbols/quorrang.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <map>
#include <string>

namespace qv {
namespace {

// Opens the two symbol dialogs as real widgets and works them through their controls' object
// names. Each test prepares a form, passes it to show with a piece of work, and afterwards reads
// the form and shell.abort_flag to see what came through. The work runs while the dialog is open
// and has to end by closing it, or show would not come back.
class SymbolForms : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        test::ProgramTest::SetUp();
        mapview.screen_unit = 10;
    }
    // Shows `form` through its registered view; `work` runs on the dialog.
    static void show(ModalForm& form, const std::function<void(QWidget&)>& work)
    {
        // Queued before the view opens, because the call below stays in the modal dialog; the zero
        // timer fires once that dialog's event loop runs.
        QTimer::singleShot(0, [work] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
        });
        form_view(form.form_name())(form);
    }
    template <class W> static W* control(QWidget& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(SymbolForms, QuorBarsEditsReachTheLogicAndClosingCancels)
{
    QuorBarsForm form;
    form.Form_Load();
    form.ScalVal = "500";
    shell.abort_flag = 0;
    show(form, [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Set Symbology Parameters");
        QLineEdit* largest = control<QLineEdit>(dialog, "LargBar");
        largest->setText("10");
        // In Qt setText emits textChanged but not textEdited, so the signal is sent by hand. The
        // scale value 500 over the size 10 then gives the legend unit 50.
        largest->textEdited("10"); // as typing does
        EXPECT_EQ(control<QLineEdit>(dialog, "LegUnit")->text(), "50");
        control<QCheckBox>(dialog, "chkSolid")->click();
        EXPECT_TRUE(control<QCheckBox>(dialog, "chkBorder")->isChecked());
        dialog.close();
    });
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(form.LegUnit, "50");
}

TEST_F(SymbolForms, QuorrangFramesAndTheirTips)
{
    QuorrangForm form;
    std::map<std::string, std::string> tips; // frame caption: tooltip
    show(form, [&tips](QWidget& dialog) {
        for (const QGroupBox* box : dialog.findChildren<QGroupBox*>())
            tips[box->title().toStdString()] = box->toolTip().toStdString();
        control<QPushButton>(dialog, "Cancel")->click();
    });
    const std::map<std::string, std::string> expected = {
        {"Set Colors", "Set minimum and maximum end colour intensities on 0-100% scale"},
        {"Red Green Blue Minimum", ""},
        {"Red Green Blue Maximum", ""},
        {"Set Intervals", "Interval must be defined in similar units as \"minimum\" and \"maximum\". Intervals will "
                          "start counting upwards from the minimum value. "},
        {"Test Interval Colors", ""},
        {"Set Width", "Define Width in pixels. When \"Proportional\" is checked, \"Display Thickness\" will be scaled "
                      "proportionally from the \"maximum\" value downwards. "},
    };
    // Only the captions listed are looked for, so a further frame would pass. The count comes
    // first because operator[] would add a missing caption with an empty tip, which three of the
    // entries expect.
    for (const auto& [caption, tip] : expected) {
        ASSERT_TRUE(tips.count(caption)) << caption;
        EXPECT_EQ(tips[caption], tip) << caption;
    }
}

TEST_F(SymbolForms, QuorrangHidesTheGroupsItDoesNotNeedAndBackCloses)
{
    QuorrangForm form;
    form.group_enabled[group_width] = false;
    show(form, [](QWidget& dialog) {
        EXPECT_FALSE(control<QLineEdit>(dialog, "TBXwidth")->isVisible());
        // isVisible is also false for children of a window not shown, so this visible box proves
        // that the one above was hidden on its own account.
        EXPECT_TRUE(control<QLineEdit>(dialog, "Text1")->isVisible());
        control<QPushButton>(dialog, "Cancel")->click();
    });
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
