#include "shell/dialoglook_window.h"

#include "platform/control_kind.h"
#include "shell/scrollbox_window.h"
#include "shell/trace.h"

#include <QApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace qv {

namespace dialoglook_window_detail {
namespace {

struct SystemColours {
    QColor window, window_text, gray_text, info_back, info_text;
};

SystemColours system_colours()
{
    const QPalette p = QApplication::palette();
    return {p.color(QPalette::Base), p.color(QPalette::Text), p.color(QPalette::Disabled, QPalette::Text),
            p.color(QPalette::ToolTipBase), p.color(QPalette::ToolTipText)};
}

void colours_set(QWidget* w, const QColor& back, const QColor& text)
{
    QPalette p = w->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(role, back);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, text);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void text_colour_set(QWidget* w, const QColor& text)
{
    QPalette p = w->palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, text);
    w->setPalette(p);
}

// A box's square is white while it can be ticked and of the form's colour
// while it cannot: a box without a caption shows no other sign of it.
void tick_square_set(QWidget* w, const QColor& open)
{
    QPalette p = w->palette();
    const QColor shut = p.color(QPalette::Window);
    p.setColor(QPalette::Active, QPalette::Base, open);
    p.setColor(QPalette::Inactive, QPalette::Base, open);
    p.setColor(QPalette::Disabled, QPalette::Base, shut);
    w->setPalette(p);
}

void plain_font(QWidget* w)
{
    QFont font = w->font();
    font.setBold(false);
    font.setPointSizeF(8);
    w->setFont(font);
}

// The platform's grey for disabled text can stand so close to the window
// colour that a disabled field's value cannot be read: a darker grey, still
// plainly lighter than enabled text.
void readable_grey_text()
{
    QPalette p = QApplication::palette();
    const QColor back = p.color(QPalette::Active, QPalette::Window);
    const QColor grey = back.lightness() > 128 ? QColor(112, 112, 112) : QColor(160, 160, 160);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    QApplication::setPalette(p);
}

QColor back_of(const QWidget* w)
{
    return w ? w->palette().color(QPalette::Window) : QApplication::palette().color(QPalette::Window);
}

bool usable(const QWidget* w)
{
    return w->isEnabled() && w->isVisibleTo(w->window());
}

// The space a title bar needs beside its text: icon and window buttons.
constexpr int title_bar_extra = 160;

// The width the window's title bar needs to show the whole title.
int title_bar_width(const QWidget* window)
{
    QFont title_font = QApplication::font("QMdiSubWindowTitleBar");
    title_font.setBold(true);
    return QFontMetrics(title_font).horizontalAdvance(window->windowTitle()) + title_bar_extra;
}

// A message box sizes itself from its text as it shows, after the look is
// given: room for its title is kept in its own layout.
void message_box_title_room(QWidget* window)
{
    auto* grid = window->inherits("QMessageBox") ? qobject_cast<QGridLayout*>(window->layout()) : nullptr;
    if (!grid || window->property("title_room").toBool())
        return;
    window->setProperty("title_room", true);
    grid->addItem(new QSpacerItem(title_bar_width(window), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Widens and heightens a window that opens smaller than its title or its
// contents need, within the screen it is on.
void fit_window(QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    if ((type != Qt::Window && type != Qt::Dialog) || window->isMaximized() || window->isMinimized() ||
        window->isFullScreen())
        return;
    QSize wanted = window->size().expandedTo(window->minimumSizeHint());
    if (window->layout()) {
        wanted = wanted.expandedTo(window->sizeHint());
    } else {
        // Controls placed by hand: all of them inside, with a margin as at their left.
        QRect placed;
        for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isVisibleTo(window))
                placed |= child->geometry();
        if (!placed.isEmpty()) {
            const int margin = std::max(0, std::min(placed.left(), placed.top()));
            wanted = wanted.expandedTo(QSize(placed.right() + 1 + margin, placed.bottom() + 1 + margin));
        }
    }
    const int title = title_bar_width(window);
    wanted.setWidth(std::max(wanted.width(), title));
    if (const QScreen* screen = window->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size());
    if (wanted == window->size())
        return;
    // A window of fixed design size grows too: a cut title or control is worse.
    window->setMaximumSize(window->maximumSize().expandedTo(wanted));
    window->resize(wanted);
}

// The menu bar of the main window on screen, in screen coordinates.
QRect main_menu_bar(const QWidget* besides)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(top);
        if (!main || main == besides || !main->isVisible() || main->isMinimized())
            continue;
        const QMenuBar* bar = main->menuBar();
        if (bar && bar->isVisible())
            return {bar->mapToGlobal(QPoint(0, 0)), bar->size()};
    }
    return {};
}

// The height of a window's frame above and below its inside. A frame the
// window system has not drawn yet (a window not yet mapped) is taken to be
// that of the main window, or a title bar, where one will come.
std::pair<int, int> frame_margins(const QWidget* window)
{
    const auto of = [](const QWidget* w) {
        const QRect frame = w->frameGeometry();
        const QRect inside = w->geometry();
        return std::pair<int, int>(inside.top() - frame.top(), frame.bottom() - inside.bottom());
    };
    if (const auto own = of(window); own.first > 0)
        return own;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(top) && top != window && top->isVisible())
            if (const auto main = of(top); main.first > 0)
                return main;
    if (QGuiApplication::platformName() != "xcb")
        return {0, 0};
    return {window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 0};
}

// A window never lies over the main window's menu bar: one that would is
// moved below it (its frame too), and made shorter when the screen below
// the bar cannot hold it.
void place_window(QWidget* window)
{
    const Qt::WindowType type = window->windowType();
    if ((type != Qt::Window && type != Qt::Dialog) || qobject_cast<QMainWindow*>(window) || window->isMaximized() ||
        window->isMinimized() || window->isFullScreen())
        return;
    const QRect bar = main_menu_bar(window);
    const auto [above, below] = frame_margins(window);
    QRect inside = window->geometry();
    const QRect frame = inside.adjusted(0, -above, 0, below);
    if (bar.isEmpty() || !frame.intersects(bar))
        return;
    inside.moveTop(bar.bottom() + 1 + above);
    if (const QScreen* screen = window->screen()) {
        const int room = screen->availableGeometry().bottom() - below - inside.top() + 1;
        const int least = std::max(window->minimumHeight(), window->minimumSizeHint().height());
        if (inside.height() > room && room >= least)
            inside.setHeight(room);
    }
    window->setGeometry(inside);
}

} // namespace
} // namespace dialoglook_window_detail

// A button's caption as a person reads it: without its mnemonic mark.
QString plain_caption(const QAbstractButton* button)
{
    QString text = button->text();
    text.replace("&&", QString(QChar(1)));
    text.remove('&');
    text.replace(QChar(1), '&');
    // "Next >>", "Select...": the marks around the word are no part of it.
    while (!text.isEmpty() && !text.front().isLetterOrNumber())
        text.remove(0, 1);
    while (!text.isEmpty() && !text.back().isLetterOrNumber())
        text.chop(1);
    return text.toLower();
}

namespace dialoglook_window_detail {
namespace {

// The usable push button whose caption is the first of `captions` that one has.
QPushButton* first_with_caption(QWidget* window, std::initializer_list<const char*> captions)
{
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (const char* wanted : captions)
        for (QPushButton* b : buttons)
            if (plain_caption(b) == wanted && usable(b))
                return b;
    return nullptr;
}

} // namespace
} // namespace dialoglook_window_detail

QPushButton* default_button_of(QWidget* window)
{
    if (!window)
        return nullptr;
    if (QPushButton* ok = dialoglook_window_detail::first_with_caption(window, {"ok", "okay", "done"}))
        return ok;
    // Beside a Cancel, the button that takes what the window shows and
    // closes it: Apply, Save, a wizard's Next and then its Finish.
    if (cancel_button_of(window))
        return dialoglook_window_detail::first_with_caption(
            window, {"apply", "save", "save as", "go", "save & go", "next", "finish"});
    // A window with one button: that one, unless it stops a run.
    QPushButton* only = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (!dialoglook_window_detail::usable(b))
            continue;
        if (plain_caption(b) == "abort")
            return nullptr;
        if (only)
            return nullptr;
        only = b;
    }
    return only;
}

QPushButton* cancel_button_of(QWidget* window)
{
    if (!window)
        return nullptr;
    // "Back" leaves a dialog that has no Cancel, to the one before it.
    return dialoglook_window_detail::first_with_caption(window, {"cancel", "back"});
}

namespace dialoglook_window_detail {
namespace {

// Enter presses the OK button and no other; a window without one ignores
// Enter rather than pressing whatever button came first.
// Message boxes and the file, font and colour dialogs choose their own keys.
bool own_keys(const QWidget* window)
{
    for (const char* own : {"QMessageBox", "QFileDialog", "QFontDialog", "QColorDialog", "QInputDialog"})
        if (window->inherits(own))
            return true;
    return false;
}

void dialog_keys(QWidget* window)
{
    if (own_keys(window))
        return;
    QPushButton* ok = default_button_of(window);
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(b == ok);
    }
}

class LookFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || busy_)
            return false;
        if (event->type() == QEvent::KeyPress)
            return key_pressed(w, static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::Show && w->isWindow()) {
            busy_ = true;
            CheckForm(w);
            message_box_title_room(w);
            fit_window(w);
            place_window(w);
            busy_ = false;
            return false;
        }
        if (event->type() == QEvent::EnabledChange && w->window() && w->window()->isVisible()) {
            busy_ = true;
            CheckForm(w->window());
            busy_ = false;
        }
        // A button shown or hidden later may change which one Enter presses.
        if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
            qobject_cast<QPushButton*>(w) && w->window()->isVisible()) {
            busy_ = true;
            dialog_keys(w->window());
            busy_ = false;
        }
        return false;
    }

private:
    // Enter presses the window's default button and Escape its Cancel, with
    // all that the button does; which buttons those are is settled at the
    // key, as captions and states may have changed since the window opened.
    // A dialog presses its default itself; another window (a tool panel)
    // gets it here once its controls have let the key pass.
    static bool key_pressed(QWidget* w, const QKeyEvent* key)
    {
        QWidget* window = w->window();
        if ((key->modifiers().toInt() & ~int(Qt::KeypadModifier)) != 0 || !window || own_keys(window) ||
            window->inherits("QMainWindow"))
            return false;
        const bool dialog = qobject_cast<QDialog*>(window) != nullptr;
        if (key->key() == Qt::Key_Escape && (dialog || w == window)) {
            if (QPushButton* cancel = cancel_button_of(window)) {
                // As a mouse click does, the focus leaves the field first:
                // a field's own leave handler (an edited list taking its
                // text) runs before Cancel, never after it as the window
                // closes, where it would undo what Cancel settled.
                cancel->setFocus(Qt::OtherFocusReason);
                cancel->click();
                return true;
            }
            return false;
        }
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        dialog_keys(window);
        if (!dialog && w == window) {
            if (QPushButton* ok = default_button_of(window)) {
                ok->click();
                return true;
            }
        }
        return false;
    }

    bool busy_ = false;
};

} // namespace
} // namespace dialoglook_window_detail

void CheckForm(QWidget* form)
{
    guarded("CheckForm", [form] {
        if (!form)
            return;
        const dialoglook_window_detail::SystemColours sys = dialoglook_window_detail::system_colours();
        const QColor form_colour = dialoglook_window_detail::back_of(form);
        if (form->isWindow())
            dialoglook_window_detail::dialog_keys(form);
        for (QWidget* w : form->findChildren<QWidget*>()) {
            trace_at(201);
            const ControlKind kind = control_kind(w);
            if (kind == ControlKind::timer || kind == ControlKind::line || dynamic_cast<ScrollBox*>(w))
                continue;
            // The parts of a scrolling viewport are its own.
            if (auto* box = dynamic_cast<ScrollBox*>(w->parentWidget()); box && w != box->scrolled_control_get())
                continue;
            const QString tag = w->property("Tag").toString();
            const bool enabled = w->isEnabled();
            if (tag == "HLP" && enabled) {
                dialoglook_window_detail::colours_set(w, sys.info_back, sys.info_text);
                continue;
            }
            // The platform greys a disabled field's text whatever its colour:
            // the window colour there would be white on the form's grey.
            const QColor disabled_text = sys.gray_text;
            switch (kind) {
            case ControlKind::check_box:
            case ControlKind::option_button:
                dialoglook_window_detail::plain_font(w);
                dialoglook_window_detail::colours_set(w, dialoglook_window_detail::back_of(w->parentWidget()),
                                                      enabled ? sys.window_text : sys.gray_text);
                dialoglook_window_detail::tick_square_set(w, sys.window);
                break;
            case ControlKind::combo_box:
            case ControlKind::list_box:
            case ControlKind::text_box:
                dialoglook_window_detail::plain_font(w);
                dialoglook_window_detail::colours_set(w, enabled ? sys.window : form_colour,
                                                      enabled ? sys.window_text : disabled_text);
                break;
            case ControlKind::command_button:
            case ControlKind::frame: dialoglook_window_detail::plain_font(w); break;
            case ControlKind::label: {
                dialoglook_window_detail::plain_font(w);
                const auto* label = static_cast<QLabel*>(w);
                if (tag == "HLP")
                    dialoglook_window_detail::colours_set(w, sys.info_back, sys.info_text);
                else if (label->frameShape() == QFrame::NoFrame && tag.isEmpty())
                    dialoglook_window_detail::colours_set(w, form_colour, enabled ? sys.window_text : sys.gray_text);
                else
                    dialoglook_window_detail::colours_set(w, enabled ? sys.window : form_colour,
                                                          enabled ? sys.window_text : disabled_text);
                break;
            }
            case ControlKind::picture_box:
                if (enabled && tag == "BLK")
                    dialoglook_window_detail::text_colour_set(w, sys.window_text);
                else
                    dialoglook_window_detail::colours_set(w, enabled ? sys.window : form_colour,
                                                          enabled ? sys.window_text : disabled_text);
                break;
            default: break;
            }
            trace_at(202);
        }
        trace_at(300);
    });
}

void dialog_look_install()
{
    static dialoglook_window_detail::LookFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    dialoglook_window_detail::readable_grey_text();
    filter = new dialoglook_window_detail::LookFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace qv
