// The window driver of the main-road tests.
#include "window_driver.h"

#include "support/test_env.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QMessageBox>
#include <QStatusBar>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace qv::test {

// poll() searches this string for the title parts of the queued and standing answers, so a part
// may match either the title or a message box's text.
std::string dialog_words(QWidget* dialog)
{
    std::string words = dialog->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        words += " | " + box->text().toStdString();
    return words;
}

std::string dialog_account(QWidget* dialog)
{
    std::string account = "\"" + dialog->windowTitle().toStdString() + "\"";
    // Blank texts are left out, and simplified() folds line breaks and runs of spaces into single
    // spaces, so a message of several lines takes one line in the account.
    const auto add = [&account](const QString& text) {
        if (!text.trimmed().isEmpty())
            account += " | " + text.simplified().toStdString();
    };
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        add(box->text());
        add(box->informativeText());
    } else if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        add("in " + files->directory().absolutePath());
        // A file dialog without a "fileNameEdit" child is told by its folder alone.
        if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit"))
            add("name " + edit->text());
    } else {
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                add(label->text());
    }
    return account;
}

std::vector<std::string> absent_buttons(const QString& prompt, QWidget* dialog)
{
    // Captions carry '&' before their shortcut letter: "&Save As" has to compare as "Save As".
    const auto plain = [](QString caption) {
        caption.remove('&');
        return caption.trimmed();
    };
    std::vector<std::string> absent;
    // Takes what stands between two single quotes: "Click 'Ok' or 'Cancel'" gives Ok, then Cancel.
    // Empty quotes do not match.
    static const QRegularExpression quoted("'([^']+)'");
    for (auto it = quoted.globalMatch(prompt); it.hasNext();) {
        const QString named = it.next().captured(1);
        bool found = false;
        // A hidden button does not count, since a person could not press it. Case is ignored, so a
        // prompt's 'Ok' is satisfied by a button "OK".
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            found = found || (button->isVisible() && plain(button->text()).compare(named, Qt::CaseInsensitive) == 0);
        if (!found)
            absent.push_back(named.toStdString());
    }
    return absent;
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
// weights add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
// the divisor above zero: black on white gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

std::vector<std::string> unreadable_disabled_texts(QWidget* dialog)
{
    std::vector<std::string> unreadable;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        // isEnabled() is also false for a control whose parent is disabled, so the contents of a
        // disabled group are looked at too.
        if (control->isEnabled() || !control->isVisible())
            continue;
        // These two roles serve labels and the buttons that are not push buttons, such as check
        // boxes, whose text stands on the window's own background. The branches below replace them
        // for controls that paint a background of their own.
        QPalette::ColorRole text = QPalette::WindowText;
        QPalette::ColorRole back = QPalette::Window;
        bool shows_text = false;
        if (const auto* edit = qobject_cast<QLineEdit*>(control)) {
            text = QPalette::Text;
            back = QPalette::Base;
            shows_text = !edit->text().isEmpty();
        } else if (const auto* combo = qobject_cast<QComboBox*>(control)) {
            text = QPalette::ButtonText;
            back = QPalette::Button;
            shows_text = !combo->currentText().isEmpty();
        } else if (const auto* button = qobject_cast<QPushButton*>(control)) {
            // A QPushButton is also a QAbstractButton, so this case has to come before the general
            // one, which would compare it with the window's background.
            text = QPalette::ButtonText;
            back = QPalette::Button;
            shows_text = !button->text().isEmpty();
        } else if (const auto* check = qobject_cast<QAbstractButton*>(control)) {
            shows_text = !check->text().isEmpty();
        } else if (const auto* label = qobject_cast<QLabel*>(control)) {
            shows_text = !label->text().isEmpty();
        }
        if (!shows_text)
            continue;
        const QPalette& p = control->palette();
        // The colours are read from the palette's Disabled group, not from painted pixels. A
        // control without an object name is reported by its class name, so that an entry still
        // says what it is about.
        if (contrast(p.color(QPalette::Disabled, text), p.color(QPalette::Disabled, back)) < 3.0)
            unreadable.push_back(control->objectName().isEmpty() ? control->metaObject()->className()
                                                                 : control->objectName().toStdString());
    }
    return unreadable;
}

WindowDriver::WindowDriver() : timer_(new QTimer())
{
    // The timer also fires in the nested event loop of a modal dialog. That is how a dialog opened
    // by a command gets its answer while choose() is still waiting for the command to end.
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start(20);
}

WindowDriver::~WindowDriver()
{
    // This ends the polls and also cuts the status bar connection, which has the timer as its
    // context object. Both call into this driver, so neither may outlive it.
    delete timer_;
}

void WindowDriver::expect(const std::string& title_part, Answer answer)
{
    // Only the front entry is ever compared with a dialog, so answers must be queued in the order
    // their dialogs will come.
    expected_.emplace_back(title_part, std::move(answer));
}

void WindowDriver::expect_always(const std::string& title_part, Answer answer)
{
    // Standing answers are tried in the order they were added and are not used up; the first that
    // matches wins.
    standing_.emplace_back(title_part, std::move(answer));
}

QMainWindow* WindowDriver::window() const
{
    // Looked up afresh at each call, so no pointer is kept to a window that may have closed. The
    // result is null while there is no such window, and callers have to check for that.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "QuorMain")
            return qobject_cast<QMainWindow*>(widget);
    return nullptr;
}

QAction* WindowDriver::action(const QString& item_name) const
{
    QMainWindow* main = window();
    if (!main)
        return nullptr;
    for (QAction* candidate : main->findChildren<QAction*>())
        if (candidate->objectName() == item_name)
            return candidate;
    return nullptr;
}

bool WindowDriver::enabled(const QString& item_name) const
{
    QAction* item = action(item_name);
    if (!item || !item->isEnabled())
        return false;
    // A disabled menu disables what it holds.
    for (QObject* up = item->parent(); up; up = up->parent())
        if (auto* menu = qobject_cast<QMenu*>(up); menu && !menu->menuAction()->isEnabled())
            return false;
    return true;
}

void WindowDriver::choose(const QString& item_name)
{
    QAction* item = action(item_name);
    // A failed ASSERT returns from choose() only; the calling test runs on with the failure
    // recorded.
    ASSERT_NE(item, nullptr) << item_name.toStdString();
    // This is checked before the menus' aboutToShow handlers run, so the item must already be
    // enabled by then.
    ASSERT_TRUE(enabled(item_name)) << item_name.toStdString() << " is not enabled";
    std::vector<QMenu*> menus;
    // Walking up meets the innermost menu first. Inserting at the front puts the outermost first,
    // the order in which a person opens them.
    for (QObject* up = item->parent(); up; up = up->parent())
        if (auto* menu = qobject_cast<QMenu*>(up))
            menus.insert(menus.begin(), menu);
    for (QMenu* menu : menus)
        Q_EMIT menu->aboutToShow();
    // trigger() returns once the connected handlers have ended, including any modal dialogs they
    // open. The events still waiting are then processed, so that a test sees the window settled.
    item->trigger();
    QApplication::processEvents();
}

QImage WindowDriver::map_area() const
{
    QMainWindow* main = window();
    auto* surface = main ? main->findChild<QWidget*>("DisplayWindow") : nullptr;
    // Without a window or a map surface the result is a null image.
    return surface ? surface->grab().toImage() : QImage();
}

QString WindowDriver::status_text() const
{
    QMainWindow* main = window();
    return main ? main->statusBar()->currentMessage() : QString();
}

void WindowDriver::picture(const QImage& image, const std::string& name)
{
    // A run on an X server keeps its own pictures beside the offscreen ones.
    std::string folder = QUORVAN_SCREENSHOTS;
    if (QGuiApplication::platformName() == "xcb")
        folder += "/x11";
    // Existing folders are left as they are. A failed save is a non-fatal failure, so the test
    // continues.
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
}

void WindowDriver::later(QWidget* dialog, std::function<void()> steps)
{
    // The dialog is the timer's context: if it is destroyed first, the steps are dropped and do
    // not run on a dead pointer.
    QTimer::singleShot(0, dialog, std::move(steps));
}

void WindowDriver::click(QWidget* dialog, const QString& name)
{
    for (QAbstractButton* candidate : dialog->findChildren<QAbstractButton*>()) {
        QString text = candidate->text();
        text.remove('&');
        // An object name must match exactly, a caption in any case and without its '&'. Hidden
        // buttons are passed over, so a visible one with the same caption further on can still be
        // found.
        if ((candidate->objectName() == name || text.compare(name, Qt::CaseInsensitive) == 0) &&
            candidate->isVisible()) {
            // The search ends with the click, which may close the dialog and delete the buttons
            // still in the list.
            candidate->click();
            return;
        }
    }
    if (auto* control = dialog->findChild<QWidget*>(name)) {
        // The middle of the control: one of 80 by 20 is clicked at (40, 10).
        mouse_click(control, QPointF(control->width() / 2.0, control->height() / 2.0));
        return;
    }
    ADD_FAILURE() << "no control " << name.toStdString() << " in " << dialog_words(dialog);
    // A dialog left open after the failure would keep its command waiting, so it is cancelled.
    if (auto* box = qobject_cast<QDialog*>(dialog))
        box->reject();
}

void WindowDriver::mouse_click(QWidget* control, QPointF at)
{
    // The last button argument tells what is held after the event: the left button for the press,
    // none for the release.
    QMouseEvent down(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(control, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, control->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(control, &up);
}

void WindowDriver::press(QWidget* dialog, const QString& button)
{
    // The name is captured by value, since the caller's string may be gone when the click runs.
    later(dialog, [dialog, button] { click(dialog, button); });
}

void WindowDriver::file_dialog_enter(QWidget* dialog, const QString& name)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr) << dialog_words(dialog);
    auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    // The name as a person types it: keys typed into the name box drop
    // the list's selection for the files they name. Set without the focus
    // (a window not yet active on a busy display), the name would join the
    // dialog's proposal, selected once the folder is listed, and the edit
    // would name both, the proposal first and opened.
    const auto enter = [files, edit = QPointer<QLineEdit>(edit), name] {
        if (!edit)
            return;
        for (QAbstractItemView* view : files->findChildren<QAbstractItemView*>())
            if (view->selectionModel() && (view->objectName() == "listView" || view->objectName() == "treeView"))
                view->selectionModel()->clearSelection();
        // The name is set after the selection is cleared, because a change of selection can itself
        // rewrite the edit.
        edit->setText(name);
    };
    // The dialog lists its folder in the background and, once it has it,
    // may put its preselected file in the edit: the name goes in again
    // just before the accept, in the same turn of the event loop.
    enter();
    // The outer call is queued, so it runs after the handler has returned. The inner one is
    // direct, so nothing comes between setting the name and accepting it. It goes by the slot's
    // name because QFileDialog keeps accept() protected.
    QMetaObject::invokeMethod(
        files,
        [files, enter] {
            enter();
            QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
        },
        Qt::QueuedConnection);
    // A name the dialog does not take leaves it open: say so and go on.
    QTimer::singleShot(1000, files, [files, name] {
        // A dialog that has closed took the name. One already destroyed takes this timer with it.
        if (!files->isVisible())
            return;
        ADD_FAILURE() << dialog_words(files) << " did not take " << name.toStdString() << " in "
                      << files->directory().absolutePath().toStdString();
        files->reject();
    });
}

QString WindowDriver::file_dialog_folder(QWidget* dialog)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    return files ? files->directory().absolutePath() : QString();
}

namespace {

// The dialog a person has in front: the modal one, else the last visible one.
QWidget* front_dialog()
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    QWidget* front = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QDialog*>(top))
            front = top;
    return front;
}

} // namespace

void WindowDriver::prompt_changed(const QString& prompt)
{
    // A prompt replaced before the window system ran again was never read.
    pending_.reset();
    QWidget* front = front_dialog();
    // A dialog not yet marked "answered" has not been through poll(), which will check it against
    // the prompt itself.
    if (!front || !front->property("answered").toBool())
        return;
    // `since` keeps its default, the moment of this change, from which poll() measures the second.
    PendingPrompt held{prompt, front, 0, {}};
    // The messages are composed now, while the dialog still has the buttons it had when the prompt
    // came.
    for (const std::string& named : absent_buttons(prompt, front))
        held.mismatches.push_back(dialog_words(front) + ": \"" + prompt.toStdString() + "\" names '" + named +
                                  "' while it is on screen");
    if (!held.mismatches.empty())
        pending_ = std::move(held);
}

std::string WindowDriver::unanswered_account() const
{
    std::string account = "unexpected dialogs: " + std::to_string(unexpected_.size());
    for (const std::string& dialog : unexpected_)
        account += "\n  " + dialog;
    account += "\nqueued dialogs that never came: " + std::to_string(expected_.size());
    for (const auto& [title_part, answer] : expected_)
        account += "\n  " + title_part;
    account += "\ndialogs in the order they came:";
    for (const std::string& words : seen_)
        account += "\n  " + words;
    return account;
}

void WindowDriver::poll()
{
    // A changed prompt that stayed while the window system ran, with the
    // same dialog in front, is that dialog's prompt. One that came with a
    // new dialog is checked as that one comes, below.
    // Two polls and a second: a prompt set just before its own dialog opens
    // may see polls while the program yields and builds that dialog, which
    // on a loaded machine takes a good part of a second.
    if (pending_) {
        // The null check matters: with the dialog destroyed and none in front, both pointers would
        // be null and compare equal.
        if (pending_->prompt != status_text() || !pending_->front || front_dialog() != pending_->front) {
            pending_.reset();
        } else if (++pending_->polls >= 2 &&
                   std::chrono::steady_clock::now() - pending_->since >= std::chrono::seconds(1)) {
            // Both conditions must hold. With polls every 20 ms the count reaches two after about
            // 40 ms, yet the mismatch is held until the first poll a full second after the change.
            absent_buttons_.insert(absent_buttons_.end(), pending_->mismatches.begin(), pending_->mismatches.end());
            pending_.reset();
        }
    }
    // Connected once for each status bar. The guarded pointer turns null when the bar is
    // destroyed, so the bar of a later window is watched in its turn.
    if (!watched_status_) {
        if (QMainWindow* main = window()) {
            watched_status_ = main->statusBar();
            QObject::connect(main->statusBar(), &QStatusBar::messageChanged, timer_,
                             [this](const QString& text) { prompt_changed(text); });
        }
    }
    // A dialog shown again is a new question.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!top->isVisible() && top->property("answered").toBool())
            top->setProperty("answered", false);
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->property("answered").toBool()) {
        // A window that waits without being modal is a dialog too.
        dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && qobject_cast<QDialog*>(top) && !top->property("answered").toBool())
                dialog = top;
        if (!dialog)
            return;
    }
    // Marked before its answer runs, so that later polls pass over it while it stays on screen. A
    // widget without the property reads as false, which makes a new dialog unanswered.
    dialog->setProperty("answered", true);
    const std::string words = dialog_words(dialog);
    seen_.push_back(words);
    // The checks come before the answer, which may change the controls or close the dialog.
    for (const std::string& named : absent_buttons(status_text(), dialog))
        absent_buttons_.push_back(words + ": \"" + status_text().toStdString() + "\" names '" + named + "'");
    for (const std::string& name : unreadable_disabled_texts(dialog))
        unreadable_.push_back(words + ": the disabled " + name + " cannot be read");
    if (const QMainWindow* main = window(); main && main->menuBar()->isVisible()) {
        // Both rectangles are in screen coordinates, and frameGeometry() takes in the dialog's
        // title bar and borders.
        const QRect bar(main->menuBar()->mapToGlobal(QPoint(0, 0)), main->menuBar()->size());
        if (dialog->frameGeometry().intersects(bar))
            over_menu_bar_.push_back(words + ": its frame lies over the menu bar");
    }
    if (!expected_.empty() && words.find(expected_.front().first) != std::string::npos) {
        // Moved out and removed before it is called, because the handler may itself call expect()
        // and change the queue.
        Answer answer = std::move(expected_.front().second);
        expected_.pop_front();
        // The handler runs inside this timer call, and Qt does not fire the timer again until it
        // returns. A further dialog opened directly by the handler would therefore wait without an
        // answer, which is why later() exists.
        answer(dialog);
        return;
    }
    for (const auto& [part, answer] : standing_) {
        if (words.find(part) != std::string::npos) {
            answer(dialog);
            return;
        }
    }
    // Named after its test: another test's unexpected dialog must not take its place.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Numbered before the entry is added: the first unexpected dialog of a test named Prints gives
    // "unexpected-Prints-1.png". The count runs over the driver's whole life.
    const std::string picture_name = "unexpected-" + std::string(test ? test->name() : "outside-tests") + "-" +
                                     std::to_string(unexpected_.size() + 1) + ".png";
    unexpected_.push_back(dialog_account(dialog) + " (" + picture_name + ")");
    // With this variable set, the names of the dialog's controls are printed, which helps in
    // writing a handler for it. Names beginning with "qt_" are left out.
    if (std::getenv("QUORVAN_DIALOGS")) {
        std::string names;
        for (QWidget* child : dialog->findChildren<QWidget*>())
            if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
                names += child->objectName().toStdString() + " ";
        std::cout << "unexpected: " << words << "\n  " << names << std::endl;
    }
    // Pictured now, as the dialog is closed at the next turn of the event loop.
    picture(dialog->grab().toImage(), picture_name);
    QTimer::singleShot(0, dialog, [dialog] {
        // A message box is left through its escape button where it has one, so its caller receives
        // that button as the answer. Other dialogs are rejected, and a modal window that is no
        // QDialog can only be closed.
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && box->escapeButton()) {
            box->escapeButton()->click();
            return;
        }
        if (auto* box = qobject_cast<QDialog*>(dialog))
            box->reject();
        else
            dialog->close();
    });
}

} // namespace qv::test
