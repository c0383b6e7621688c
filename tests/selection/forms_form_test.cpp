// The QuorEnds and Quorcrit widgets: controls found by their names reach the
// dialogs' logic and show what it did.
#include "selection/quorcrit.h"
#include "selection/quorends.h"

#include "mapfiles/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace qv {
namespace {

// Runs the real widgets without a user. show() opens a form's dialog and hands it to a piece of
// test code, which finds the controls by name, works them and has to close the dialog itself.
class SelectionForms : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before any widget is made. The interactive mode is set
        // after the base SetUp so that nothing done there can replace it.
        test::application();
        test::ProgramTest::SetUp();
        shell.io_mode = io::interactive;
    }
    static void show(ModalForm& form, const std::function<void(QWidget&)>& work)
    {
        // The timer is set before the dialog opens, because the call that opens it returns only
        // after it has closed. The dialog's own event loop fires the timer, so work must end by
        // closing the dialog or the test hangs.
        QTimer::singleShot(0, [work] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Leaves this lambda only; the test function itself goes on.
            ASSERT_NE(dialog, nullptr);
            work(*dialog);
        });
        form_view(form.form_name())(form);
    }
    template <class W> static W* control(QWidget& dialog, const char* name)
    {
        W* w = dialog.findChild<W*>(name);
        // EXPECT instead of ASSERT, since ASSERT cannot be used in a function that returns a
        // value. A wrong name or type is recorded as a failure and null is returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(SelectionForms, QuorEndsListsMoveValuesAndOkHandsThemOver)
{
    QuorEndsForm form;
    form.record_count = 3;
    form.Ysel.add({"North", "A"});
    form.YselShort.add({"North", "A"});
    for (const char* key : {"B", "C"}) {
        form.Nsel.add({"South", key});
        // The short list has one row per distinct value: South stands there once for the records B
        // and C. That makes 2 items for 3 records, the totals shown in the count label.
        if (!form.NselShort.holds("South"))
            form.NselShort.add({"South", key});
    }
    form.list_item_total = 2;
    form.counts_write();
    show(form, [](QWidget& dialog) {
        auto* no = control<QListWidget>(dialog, "NselShort");
        ASSERT_EQ(no->count(), 1);
        // Emits the list's signal directly in place of a real double click. Moving South takes
        // both of its records along, so the label goes to 2 of 2 items and 3 of 3 records.
        no->itemDoubleClicked(no->item(0));
        EXPECT_EQ(control<QListWidget>(dialog, "YselShort")->count(), 2);
        EXPECT_EQ(no->count(), 0);
        EXPECT_EQ(control<QLabel>(dialog, "Counts")->text(), "Items:  2 / 2 = Records:  3 / 3");
        control<QPushButton>(dialog, "OK")->click();
    });
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(SelectionForms, QuorcritOptionsBarsAndTextsReachTheLogic)
{
    mapfiles.flow_size_max = 250000;
    QuorcritForm form;
    for (std::size_t i = 0; i <= 10; ++i)
        form.Opt[i] = mapfiles.flow_selection_options_edit[i];
    // Called after the largest flow and the options are in place, as the bounds are worked out
    // from them.
    flowbounds_set(form);
    show(form, [](QWidget& dialog) {
        // 250000 / 10 + 1 = 25001. Choosing Opt(10) changes the scale to tenths: position 1001
        // reads as 100.1, a typed 50 moves the bar to 500, and position 100 is shown as 10.
        EXPECT_EQ(control<QScrollBar>(dialog, "Upper")->maximum(), 25001);
        control<QRadioButton>(dialog, "Opt(10)")->click();
        EXPECT_EQ(control<QScrollBar>(dialog, "Upper")->maximum(), 1001);
        EXPECT_EQ(control<QLabel>(dialog, "Maxval")->text(), "100.1");
        auto* upper = control<QLineEdit>(dialog, "SelMax");
        upper->setText("50");
        // Setting the text from code does not emit this signal, so it is sent by hand to stand for
        // leaving the box.
        upper->editingFinished();
        EXPECT_EQ(control<QScrollBar>(dialog, "Upper")->value(), 500);
        control<QScrollBar>(dialog, "Lower")->setValue(100);
        EXPECT_EQ(control<QLineEdit>(dialog, "SelMin")->text(), "10");
        control<QPushButton>(dialog, "OK")->click();
    });
    const auto& o = mapfiles.flow_selection_options;
    EXPECT_EQ(o[10], -1);
    EXPECT_FLOAT_EQ(o[11], 10);
    EXPECT_FLOAT_EQ(o[12], 50);
    EXPECT_FLOAT_EQ(o[13], 250000);
}

// A bound typed into its box counts whatever is used next: an option button
// clicked with the mouse, a scroll bar that takes no focus, or OK.
TEST_F(SelectionForms, QuorcritATypedBoundCountsWhateverIsUsedNext)
{
    // Sends one key press per character and nothing that ends the editing, so the text is still
    // pending when the next control is used. Selecting everything first makes the first character
    // replace the old bound.
    const auto type = [](QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    };
    // On the button's mark, which a click anywhere on it must hit.
    const auto mouse_click = [](QWidget* control) {
        // Half the height is used for both coordinates, which puts the point near the left end,
        // where a radio button has its mark, and not in the middle of a wide control.
        const QPointF at(control->height() / 2.0, control->height() / 2.0);
        for (const QEvent::Type kind : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(kind, at, control->mapToGlobal(at), Qt::LeftButton,
                              kind == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(control, &event);
        }
    };
    mapfiles.flow_size_max = 429.61f;
    for (const char* next : {"Opt(4)", "Upper", "OK"}) {
        SCOPED_TRACE(next);
        // Set anew for each pass, so that what the previous dialog left behind has no influence.
        mapfiles.flow_selection_options_edit = {true, false, false, true, false, false, false, false, true, true, false};
        QuorcritForm form;
        for (std::size_t i = 0; i <= 10; ++i)
            form.Opt[i] = mapfiles.flow_selection_options_edit[i];
        flowbounds_set(form);
        show(form, [&](QWidget& dialog) {
            type(control<QLineEdit>(dialog, "SelMin"), "40");
            if (std::string(next) == "Upper")
                control<QScrollBar>(dialog, "Upper")->setValue(300);
            else if (std::string(next) != "OK")
                mouse_click(control<QRadioButton>(dialog, next));
            EXPECT_EQ(control<QLineEdit>(dialog, "SelMin")->text(), "40");
            // Not checked for OK, as nothing has been used yet that would take the typed text
            // over. There the bound stored after closing is the proof.
            if (std::string(next) != "OK")
                EXPECT_EQ(control<QScrollBar>(dialog, "Lower")->value(), 40);
            mouse_click(control<QPushButton>(dialog, "OK"));
        });
        EXPECT_FLOAT_EQ(mapfiles.flow_selection_options[11], 40);
    }
}

} // namespace
} // namespace qv
