// The QuorMinisum widgets: named as their controls, showing what the logic
// decides as options are clicked, the choices reaching the parameters on
// OK, and the close box cancelling.
#include "convert/state.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "regions/minisum.h"
#include "regions/quorminisum.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

// Shows the real dialog and lets user work its widgets. The result is false if the dialog never
// appeared, which is why the tests assert it before they look at the parameters.
bool answer(QuorMinisumForm& form, const std::function<void(QWidget*)>& user)
{
    return test::when_shown("QuorMinisum", user, [&] { form_view("QuorMinisum")(form); });
}

TEST(QuorMinisumWidgets, ChoicesReachTheParametersOnOk)
{
    test::application();
    reset_program_state();
    QuorMinisumForm form;
    // Fields, method and tool tip are set on the form beforehand, so the checks below show that
    // the view copies the form's state into the widgets.
    form.CBXfield.items = {"LABEL", "XCOORD", "YCOORD", "SIZE"};
    form.OBAggrMeth[3] = true;
    form.TBXnumber_ToolTipText = "Total number of map objects: 4";
    ASSERT_TRUE(answer(form, [](QWidget* dialog) {
        auto* field = dialog->findChild<QComboBox*>("CBXfield");
        auto* number = dialog->findChild<QLineEdit*>("TBXnumber");
        auto* pct = dialog->findChild<QLineEdit*>("TBXpct");
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("OBAggrMeth3")->isChecked());
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(field->count(), 4);
        EXPECT_EQ(number->text(), "?");
        EXPECT_EQ(number->toolTip(), "Total number of map objects: 4");
        EXPECT_FALSE(pct->isEnabled());
        // Method 0 needs no summation field, so the list is disabled; the percentage button then
        // swaps which of the two stop boxes can be edited.
        dialog->findChild<QRadioButton*>("OBAggrMeth0")->click();
        EXPECT_FALSE(field->isEnabled());
        dialog->findChild<QRadioButton*>("RDpct")->click();
        EXPECT_TRUE(pct->isEnabled());
        EXPECT_FALSE(number->isEnabled());
        pct->setText("40");
        dialog->findChild<QPushButton*>("CbOk")->click();
    }));
    EXPECT_EQ(shell.abort_flag, 0);
    // For a method without a field, field_choice_index holds the method's own number where a field
    // method would put the index of its field.
    EXPECT_EQ(convert.field_choice_index, aggregation::shortest_perimeter);
    EXPECT_EQ(convert.conversion_unit, aggregation::stop_percentage);
    EXPECT_EQ(convert.command_real_value, 40);
}

// Typed as a person types: each key sent to the focused box.
void type(QWidget* box, const QString& keys)
{
    // Focus comes first, as for a real user. sendEvent() delivers directly, without the event
    // queue, so the box already shows the result when this function returns.
    box->setFocus();
    const auto press = [box](int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(box, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(box, &up);
    };
    // Backspace and Ctrl+A are sent as keys without text. For digits the character code equals
    // Qt's key code, so one value serves as key, and the character itself as text.
    for (const QChar c : keys) {
        if (c == '\b')
            press(Qt::Key_Backspace, {});
        else if (c == '\x01')
            press(Qt::Key_A, {}, Qt::ControlModifier);
        else
            press(c.unicode(), QString(c));
    }
}

class QuorMinisumTyping : public test::ProgramTest {
protected:
    // The application object must exist before any widget is made, so it comes before the rest of
    // the setup.
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
    }
};

TEST_F(QuorMinisumTyping, TheBoxTakesWhatIsTypedAndAStopValueMustBeANumber)
{
    // The second entry is split into two literals because a hex escape takes all the hex digits
    // that follow: written as one, \x0112 would be a single escape. In the first entry \b ends the
    // escape. Without a select-all the typed digits go behind the question mark, and "?10" is no
    // number.
    struct Case {
        const char* keys; // \x01 selects all, \b deletes
        const char* refusal; // "" when accepted
        float stored;
    } cases[] = {
        {"\x01\b10", "", 10},
        {"\x01" "12", "", 12},
        {"10", "Please enter a numeric value as number of map objects left.", 0}, // "?10"
        {"", "Please enter a numeric value as number of map objects left.", 0},   // "?"
        {"\x01\b", "Please enter a numeric value as number of map objects left.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Removes the messages of the case before, which the checks below would otherwise find.
        ui.clear_transcript();
        // Starts from a value no case expects, so a run that stores nothing cannot pass on what an
        // earlier case left behind.
        convert.command_real_value = -1;
        QuorMinisumForm form;
        form.CBXfield.items = {"LABEL", "XCOORD", "YCOORD", "SIZE"};
        form.OBAggrMeth[3] = true;
        QString shown_after_typing;
        bool open_after_ok = false;
        ASSERT_TRUE(answer(form, [&](QWidget* dialog) {
            // Method 0 needs no field, so a refusal here can only concern the number.
            dialog->findChild<QRadioButton*>("OBAggrMeth0")->click();
            auto* number = dialog->findChild<QLineEdit*>("TBXnumber");
            type(number, QString::fromUtf8(c.keys));
            shown_after_typing = number->text();
            dialog->findChild<QPushButton*>("CbOk")->click();
            // Noted while the dialog is still up: after answer() returns there is no dialog left
            // to ask.
            open_after_ok = dialog->isVisible();
            // A refused dialog would stay open for ever, so the test takes its picture and then
            // cancels it.
            if (open_after_ok) {
                std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
                dialog->grab().save(QString(QUORVAN_SCREENSHOTS) + "/quorminisum-refused.png");
                dialog->findChild<QPushButton*>("CbCancel")->click();
            }
        }));
        const auto messages = ui.events(UiEvent::Kind::message);
        // An empty refusal begins with the terminating zero, which counts as false and selects the
        // accepted branch.
        if (*c.refusal) {
            EXPECT_TRUE(open_after_ok) << "refused: the dialog stays";
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back().text, c.refusal);
            // This -1 comes from the Cancel click inside the callback, which ends the refused
            // dialog.
            EXPECT_EQ(shell.abort_flag, -1);
        } else {
            EXPECT_FALSE(open_after_ok) << shown_after_typing.toStdString();
            // front() is evaluated only if the expectation fails, that is, when there is a message
            // to show, so the empty list of the normal case is not touched.
            EXPECT_TRUE(messages.empty()) << messages.front().text;
            EXPECT_EQ(shell.abort_flag, 0);
            EXPECT_EQ(convert.command_real_value, c.stored);
        }
    }
}

TEST_F(QuorMinisumTyping, MinimumSumWithoutAFieldIsRefusedByName)
{
    QuorMinisumForm form;
    form.CBXfield.items = {"LABEL", "XCOORD", "YCOORD", "SIZE"};
    form.OBAggrMeth[3] = true;
    bool open_after_ok = false;
    ASSERT_TRUE(answer(form, [&](QWidget* dialog) {
        // A valid number is typed, which leaves the missing summation field as the only reason to
        // refuse.
        type(dialog->findChild<QLineEdit*>("TBXnumber"), "\x01" "5");
        dialog->findChild<QPushButton*>("CbOk")->click();
        open_after_ok = dialog->isVisible();
        dialog->findChild<QPushButton*>("CbCancel")->click();
    }));
    EXPECT_TRUE(open_after_ok);
    const auto messages = ui.events(UiEvent::Kind::message);
    // Exactly one message is expected, so the refusal is neither repeated nor joined by one about
    // the number.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Please select a Summation Field for the Minimum Sum method.");
}

TEST(QuorMinisumWidgets, TheCloseBoxCancels)
{
    test::application();
    reset_program_state();
    QuorMinisumForm form;
    form.OBAggrMeth[3] = true;
    // Rejecting the dialog needs neither a field nor a number: the checks made on OK do not stand
    // in the way of closing.
    ASSERT_TRUE(answer(form, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); }));
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
