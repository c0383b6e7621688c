#include "shell/dialoglook_window.h"

#include "platform/control_kind.h"
#include "shell/scrollbox_window.h"
#include "shell/trace.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace qv {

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

void plain_font(QWidget* w)
{
    QFont font = w->font();
    font.setBold(false);
    font.setPointSizeF(8);
    w->setFont(font);
}

QColor back_of(const QWidget* w)
{
    return w ? w->palette().color(QPalette::Window) : QApplication::palette().color(QPalette::Window);
}

class LookFilter final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || busy_)
            return false;
        if ((event->type() == QEvent::Show && w->isWindow()) ||
            (event->type() == QEvent::EnabledChange && w->window() && w->window()->isVisible())) {
            busy_ = true;
            CheckForm(w->window());
            busy_ = false;
        }
        return false;
    }

private:
    bool busy_ = false;
};

} // namespace

void CheckForm(QWidget* form)
{
    guarded("CheckForm", [form] {
        if (!form)
            return;
        const SystemColours sys = system_colours();
        const QColor form_colour = back_of(form);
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
                colours_set(w, sys.info_back, sys.info_text);
                continue;
            }
            switch (kind) {
            case ControlKind::check_box:
            case ControlKind::option_button:
                plain_font(w);
                colours_set(w, back_of(w->parentWidget()), enabled ? sys.window_text : sys.gray_text);
                break;
            case ControlKind::combo_box:
            case ControlKind::list_box:
            case ControlKind::text_box:
                plain_font(w);
                colours_set(w, enabled ? sys.window : form_colour, enabled ? sys.window_text : sys.window);
                break;
            case ControlKind::command_button:
            case ControlKind::frame: plain_font(w); break;
            case ControlKind::label: {
                plain_font(w);
                const auto* label = static_cast<QLabel*>(w);
                if (tag == "HLP")
                    colours_set(w, sys.info_back, sys.info_text);
                else if (label->frameShape() == QFrame::NoFrame && tag.isEmpty())
                    colours_set(w, form_colour, enabled ? sys.window_text : sys.gray_text);
                else
                    colours_set(w, enabled ? sys.window : form_colour, enabled ? sys.window_text : sys.window);
                break;
            }
            case ControlKind::picture_box:
                if (enabled && tag == "BLK")
                    text_colour_set(w, sys.window_text);
                else
                    colours_set(w, enabled ? sys.window : form_colour, enabled ? sys.window_text : sys.window);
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
    static LookFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new LookFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace qv
