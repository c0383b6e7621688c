// Drives the real main window as a person does: menu items chosen through
// their menus, and every dialog that opens answered by the next handler a
// test queued for it. A dialog nobody expected is recorded, pictured and
// closed, so that a test fails instead of hanging.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMainWindow;
class QTimer;

namespace qv::test {

class WindowDriver {
public:
    // What to do with a dialog: fill its controls and press one of its
    // buttons (press() does so once the handler has returned).
    using Answer = std::function<void(QWidget* dialog)>;

    WindowDriver();
    ~WindowDriver();

    // The next dialog must have `title_part` in its title (or, for a message
    // box, in its text) and gets `answer`.
    void expect(const std::string& title_part, Answer answer);
    // Every dialog with `title_part` that comes while no queued one matches.
    void expect_always(const std::string& title_part, Answer answer);
    // Chooses the item as a person does: its menus open (their titles' own
    // handlers run) and the item is clicked. Returns when the command has ended.
    void choose(const QString& item_name);
    // Whether the item can be chosen now.
    bool enabled(const QString& item_name) const;

    QMainWindow* window() const;
    // The map area (DisplayWindow) as it is painted now.
    QImage map_area() const;
    QString status_text() const;

    // Whether every queued dialog came, and no other.
    bool all_answered() const { return expected_.empty() && unexpected_.empty(); }
    // Each dialog nobody expected, as dialog_account() tells it.
    const std::vector<std::string>& unexpected() const { return unexpected_; }
    // What all_answered() found wrong, for a failure to say: each unexpected
    // dialog (its title and text, and its picture), each queued one that
    // never came, and every dialog in the order they came.
    std::string unanswered_account() const;
    const std::vector<std::string>& seen() const { return seen_; }
    // Each dialog whose status prompt names a button the dialog lacks: its
    // words, the prompt and the missing caption. A prompt is checked as its
    // dialog comes, and again when it changes while the dialog is in front
    // and stays so over two polls (not when a new dialog comes with it, nor
    // when it is replaced at once).
    const std::vector<std::string>& prompts_naming_absent_buttons() const { return absent_buttons_; }
    // Each disabled control whose text, as its dialog came, stands too close
    // to its background to be read.
    const std::vector<std::string>& unreadable_texts() const { return unreadable_; }
    // Each dialog whose frame, as it came, lay over the main window's menu bar.
    const std::vector<std::string>& dialogs_over_menu_bar() const { return over_menu_bar_; }

    // The window (or a dialog) for a person to look at, in the screenshot folder.
    static void picture(const QImage& image, const std::string& name);

    // Runs `steps` once the handler has returned: a click that opens a
    // further dialog must not run inside the handler. The steps run one
    // after the other, each further dialog answered as it comes.
    static void later(QWidget* dialog, std::function<void()> steps);
    // Presses a button of a dialog, later.
    static void press(QWidget* dialog, const QString& button_name_or_text);
    // Clicks now: a button by its name or caption, or any other control of
    // `dialog` by its name with the left mouse button.
    static void click(QWidget* dialog, const QString& name_or_caption);
    // A left click at `at` in `control`, as the mouse gives it.
    static void mouse_click(QWidget* control, QPointF at);
    // A file dialog: the name typed into its name box, then Open/Save.
    static void file_dialog_enter(QWidget* dialog, const QString& name);
    // The folder a file dialog shows.
    static QString file_dialog_folder(QWidget* dialog);

private:
    void poll();
    // The status bar shows `prompt`: the dialog in front is checked against it.
    void prompt_changed(const QString& prompt);
    QAction* action(const QString& item_name) const;

    std::deque<std::pair<std::string, Answer>> expected_;
    std::vector<std::pair<std::string, Answer>> standing_;
    std::vector<std::string> unexpected_;
    std::vector<std::string> seen_;
    std::vector<std::string> absent_buttons_;
    // A changed prompt that names buttons the dialog in front lacks, held
    // until later polls tell whether it stayed that dialog's.
    struct PendingPrompt {
        QString prompt;
        QPointer<QWidget> front;
        int polls = 0;
        std::vector<std::string> mismatches;
        std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
    };
    std::optional<PendingPrompt> pending_;
    QPointer<QObject> watched_status_;
    std::vector<std::string> unreadable_;
    std::vector<std::string> over_menu_bar_;
    QTimer* timer_ = nullptr;
    QWidget* current_ = nullptr;
};

// What a dialog says: its title and, for a message box, its text.
std::string dialog_words(QWidget* dialog);
// All a dialog says, for a failure to name it: its title and its text (a
// message box's text and further text, a file dialog's folder and name, the
// visible labels of any other).
std::string dialog_account(QWidget* dialog);
// The buttons a prompt names ('Ok', 'Save As') that `dialog` has no
// visible button for.
std::vector<std::string> absent_buttons(const QString& prompt, QWidget* dialog);
// The names of the visible disabled controls of `dialog` that show a text
// whose colour has less than 3:1 contrast with the colour behind it.
std::vector<std::string> unreadable_disabled_texts(QWidget* dialog);

} // namespace qv::test
