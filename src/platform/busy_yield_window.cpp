// The yield guard: an application-wide event filter, installed for the
// length of each yield, that drops the user's input aimed at controls not
// opened to it.
#include "platform/busy_yield.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace qv {

namespace busy_yield_detail {
namespace {

bool user_input(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // A shortcut's question to the focus widget (ShortcutOverride) does
    // nothing by itself and passes; dropped, it would count as the widget
    // taking the key, and no shortcut of an open control could act.
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::NativeGesture:
    case QEvent::Gesture: return true;
    // The program closes its own windows as it goes; only a person's close
    // request comes from the window system.
    case QEvent::Close: return event.spontaneous();
    default: return false;
    }
}

struct Opening {
    QPointer<QObject> control;
    std::function<bool(QObject* receiver, const QEvent* event)> takes;
};

class BusyGuard final : public QObject {
public:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!user_input(*event) || takes_input(receiver, *event))
            return false;
        hold_if_begun_before(receiver, *event);
        return true;
    }

    void enter()
    {
        if (depth_++ > 0)
            return;
        // Buttons held down now were pressed before the yield, by input
        // that reached its control.
        pressed_before_ = QGuiApplication::mouseButtons();
        standing_.clear();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                standing_.emplace_back(window);
        // Installed anew each time so that it comes before every other
        // filter, the menu bar's Alt handling included.
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    void leave()
    {
        if (--depth_ > 0)
            return;
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeEventFilter(this);
        standing_.clear();
    }

    bool inside() const { return depth_ > 0; }

    void open(QObject* control, std::function<bool(QObject*, const QEvent*)> takes)
    {
        std::erase_if(openings_, [control](const Opening& o) { return !o.control || o.control == control; });
        openings_.push_back({control, std::move(takes)});
    }

private:
    // Whether `object` is open to `event` for `receiver` (both null when
    // asked for the control's window, before its widget is known).
    bool opened(const QObject* object, QObject* receiver = nullptr, const QEvent* event = nullptr) const
    {
        return std::any_of(openings_.begin(), openings_.end(), [object, receiver, event](const Opening& o) {
            return o.control == object && o.takes(receiver, event);
        });
    }

    // A window shown during the yield (a box the Abort control asked, a
    // popup of an open control) could only come from what may act.
    bool new_window(const QWidget* window) const
    {
        return std::none_of(standing_.begin(), standing_.end(),
                            [window](const QPointer<QWidget>& w) { return w == window; });
    }

    // Whether `widget` lies in an open control of its own window.
    bool in_open_control(QWidget* widget, const QEvent& event) const
    {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (opened(w, widget, &event))
                return true;
            if (w->isWindow())
                break;
        }
        return false;
    }

    // Whether `window` holds an open control anywhere.
    bool holds_open_control(const QWidget* window) const
    {
        return std::any_of(openings_.begin(), openings_.end(), [this, window](const Opening& o) {
            const auto* w = qobject_cast<const QWidget*>(o.control.data());
            if (!w && o.control)
                w = qobject_cast<const QWidget*>(o.control->parent());
            return w && w->window() == window && opened(o.control.data());
        });
    }

    bool takes_input(QObject* receiver, const QEvent& event) const
    {
        if (auto* widget = qobject_cast<QWidget*>(receiver)) {
            const QWidget* window = widget->window();
            if (new_window(window))
                return true;
            // A close request counts for the window alone, not for all it holds.
            if (event.type() == QEvent::Close)
                return widget->isWindow() && opened(widget, widget, &event);
            return in_open_control(widget, event);
        }
        // The window system's window of a widget passes the event on to
        // the widget, which the rule above judges.
        if (auto* handle = qobject_cast<QWindow*>(receiver)) {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (window->windowHandle() == handle)
                    return new_window(window) || holds_open_control(window);
            return false;
        }
        // A shortcut or an action: only one opened itself.
        return opened(receiver, receiver, &event);
    }

    // A release that ends a click begun before the yield is not input of
    // the yield: dropped, it would leave the button drawn pressed and the
    // click lost. It reaches its window once no command yields, unless a
    // modal box has come over that window meanwhile.
    void hold_if_begun_before(QObject* receiver, const QEvent& event)
    {
        auto* window = qobject_cast<QWindow*>(receiver);
        if (!window || event.type() != QEvent::MouseButtonRelease)
            return;
        const auto& release = static_cast<const QMouseEvent&>(event);
        if (!(pressed_before_ & release.button()))
            return;
        pressed_before_ &= ~release.button();
        held_.push_back({window, std::unique_ptr<QEvent>(release.clone())});
        if (!delivery_) {
            delivery_ = new QTimer(this);
            delivery_->setInterval(10);
            connect(delivery_, &QTimer::timeout, this, [this] { deliver_held(); });
        }
        delivery_->start();
    }

    void deliver_held()
    {
        if (inside())
            return;
        delivery_->stop();
        std::vector<Held> held = std::move(held_);
        held_.clear();
        for (Held& h : held) {
            const QWidget* modal = QApplication::activeModalWidget();
            if (h.window && (!modal || modal->windowHandle() == h.window))
                QCoreApplication::sendEvent(h.window.data(), h.event.get());
        }
    }

    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };

    int depth_ = 0;
    Qt::MouseButtons pressed_before_;
    std::vector<Held> held_;
    QTimer* delivery_ = nullptr;
    std::vector<QPointer<QWidget>> standing_;
    std::vector<Opening> openings_;
};

BusyGuard& busy_guard()
{
    // Made once and never destroyed: it outlives every window and the
    // application object.
    static BusyGuard* const yield_guard = new BusyGuard;
    return *yield_guard;
}

} // namespace
} // namespace busy_yield_detail

void busy_yield(QEventLoop::ProcessEventsFlags flags)
{
    busy_yield_detail::BusyGuard& guard = busy_yield_detail::busy_guard();
    struct Scope {
        busy_yield_detail::BusyGuard& guard;
        explicit Scope(busy_yield_detail::BusyGuard& g) : guard(g) { guard.enter(); }
        ~Scope() { guard.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    } scope(guard);
    QApplication::processEvents(flags);
}

void busy_input_open(QObject* control, std::function<bool()> when)
{
    busy_yield_detail::busy_guard().open(control,
                                         [when = std::move(when)](QObject*, const QEvent*) { return !when || when(); });
}

void busy_input_open(QObject* control, std::function<bool(QObject* receiver, const QEvent* event)> takes)
{
    busy_yield_detail::busy_guard().open(control, std::move(takes));
}

bool busy_yielding()
{
    return busy_yield_detail::busy_guard().inside();
}

} // namespace qv
