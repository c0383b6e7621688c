// The QuorClean widgets: the controls found by their names reach the
// dialog's logic, and OK stores what they hold.
#include "bna/cleanbna.h"
#include "bna/state.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace qv {
namespace {

// Opens the cleaning dialog with real Qt widgets, works its controls by their object names and
// checks what reaches the shared cleaning options. A test sets the options first, because the
// dialog is filled from them, then passes a function that clicks and types while the dialog is
// open. That function must end with OK or Cancel, or the modal call does not return. The abort
// flag tells which of the two it was.
class QuorCleanFormTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        test::ProgramTest::SetUp();
    }
    // Shows the dialog through its registered view; `work` runs on it.
    void show(const std::function<void(QWidget&)>& work)
    {
        // Set up before the dialog opens, because the modal call below blocks; the timer fires
        // once its event loop runs. A failed assertion leaves only this function, not the test.
        QTimer::singleShot(0, [work] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
        });
        cleanbna_init();
        // Starts as cancelled, so a 0 afterwards can only come from OK.
        shell.abort_flag = -1;
        QuorCleanForm form;
        form_view("QuorClean")(form);
    }
    template <class W> static W* control(QWidget& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(QuorCleanFormTest, OkStoresWhatTheControlsHold)
{
    BnaCleanOptions& o = bna.bna_clean_options;
    o.translate = -1;
    o.translate_x = 3;
    show([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "BNA File Cleaning");
        EXPECT_FALSE(control<QCheckBox>(dialog, "ChkSplit")->isEnabled());
        EXPECT_TRUE(control<QRadioButton>(dialog, "Option1")->isChecked());
        EXPECT_TRUE(control<QRadioButton>(dialog, "Option2")->isHidden());
        QLineEdit* x = control<QLineEdit>(dialog, "TBxoff");
        EXPECT_EQ(x->text(), "3");
        EXPECT_TRUE(x->isEnabled());
        EXPECT_FALSE(control<QLineEdit>(dialog, "TBXrnd")->isEnabled());
        control<QCheckBox>(dialog, "ChkRnd")->click();
        EXPECT_TRUE(control<QLineEdit>(dialog, "TBXrnd")->isEnabled());
        control<QLineEdit>(dialog, "TByrnd")->setText("2.5");
        // Qt sends textEdited for typing by the user and not for setText, so the signal is sent by
        // hand.
        Q_EMIT control<QLineEdit>(dialog, "TByrnd")->textEdited("2.5");
        control<QCheckBox>(dialog, "ChkVertix")->click();
        control<QPushButton>(dialog, "OK")->click();
    });
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(o.nodes_only, -1);
    EXPECT_EQ(o.randomise, -1);
    EXPECT_EQ(o.random_y, 2.5f);
    EXPECT_EQ(o.translate_x, 3.0f);

    show([](QWidget& dialog) {
        // Ticked and then cancelled: the option must stay 0 in the store.
        control<QCheckBox>(dialog, "ChkUniq")->click();
        control<QPushButton>(dialog, "Cancel")->click();
    });
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(o.unique_labels, 0);
}

} // namespace
} // namespace qv
