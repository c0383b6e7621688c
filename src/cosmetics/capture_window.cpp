/*
 * Lets a Qt window take part in the capture collection through callbacks for its caption, picture,
 * maximised state and buttons. The callbacks hold a guarded pointer, so after the window is gone
 * they give an empty image, an empty caption or false. A capture calls hide_buttons first, grabs
 * the picture, then calls the function it got back.
 */
#include "cosmetics/capture_window.h"

#include "cosmetics/savewindow.h"
#include "platform/codepage.h"

#include "platform/control_kind.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace qv {

char control_type_code(const QObject* control)
{
    switch (control_kind(control)) {
    case ControlKind::timer: return '\0';
    case ControlKind::combo_box: return 'B';
    case ControlKind::command_button: return 'C';
    case ControlKind::label:
    case ControlKind::list_box: return 'L';
    case ControlKind::line: return 'N';
    case ControlKind::menu_item: return 'M';
    case ControlKind::picture_box: return 'P';
    case ControlKind::check_box: return 'H';
    case ControlKind::text_box: return 'T';
    default: return '?';
    }
}

int add_capture_widget(QWidget* window)
{
    QPointer<QWidget> guard(window);
    const auto grab = [guard] { return guard ? guard->grab().toImage() : QImage(); };
    CaptureWindow entry;
    entry.caption = [guard] { return guard ? from_qstring(guard->windowTitle()) : std::string(); };
    entry.whole = grab;
    entry.inner = grab;
    entry.maximised = [guard] { return guard && guard->isMaximized(); };
    entry.hide_buttons = [guard]() -> std::function<void()> {
        // Lists just the buttons hidden here, so that the returned function does not show one that
        // was already invisible. The pointers are guarded because a button may be deleted in
        // between.
        std::vector<QPointer<QWidget>> hidden;
        if (guard) {
            for (QWidget* control : guard->findChildren<QWidget*>()) {
                if (control_type_code(control) == 'C' && control->isVisible()) {
                    control->setVisible(false);
                    hidden.emplace_back(control);
                }
            }
        }
        return [hidden] {
            for (const QPointer<QWidget>& control : hidden)
                if (control)
                    control->setVisible(true);
        };
    };
    const int index = add_capture_window(std::move(entry));
    // Drops the entry by its index, which therefore has to stay valid for the window's whole life.
    QObject::connect(window, &QObject::destroyed, [index] { remove_capture_window(index); });
    return index;
}

} // namespace qv
