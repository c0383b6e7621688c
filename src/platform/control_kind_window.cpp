/*
 * Sorts a control into a ControlKind by trying qobject_cast against one Qt class after another;
 * the first match decides. A cast also accepts subclasses, so a class derived from a listed one
 * takes its kind. Labels, scroll bars and frames need a look at their state too, so their answer
 * can change while the program runs. Nothing is stored between calls.
 */
#include "platform/control_kind.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace qv {

// A null control fails every cast and comes out as other.
ControlKind control_kind(const QObject* control)
{
    if (qobject_cast<const QTimer*>(control))
        return ControlKind::timer;
    if (qobject_cast<const QComboBox*>(control))
        return ControlKind::combo_box;
    if (qobject_cast<const QPushButton*>(control))
        return ControlKind::command_button;
    // A label that shows a picture, or is marked as the place of one, is a
    // picture box.
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->pixmap().isNull() && !label->property("PictureBox").toBool() ? ControlKind::label
                                                                                   : ControlKind::picture_box;
    // Takes in list, table and tree views alike, as all derive from QAbstractItemView.
    if (qobject_cast<const QAbstractItemView*>(control))
        return ControlKind::list_box;
    if (qobject_cast<const QAction*>(control) || qobject_cast<const QMenu*>(control))
        return ControlKind::menu_item;
    if (qobject_cast<const QCheckBox*>(control))
        return ControlKind::check_box;
    if (qobject_cast<const QRadioButton*>(control))
        return ControlKind::option_button;
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
        qobject_cast<const QPlainTextEdit*>(control))
        return ControlKind::text_box;
    if (const auto* bar = qobject_cast<const QScrollBar*>(control))
        return bar->orientation() == Qt::Vertical ? ControlKind::vertical_scroll_bar
                                                  : ControlKind::horizontal_scroll_bar;
    if (qobject_cast<const QGroupBox*>(control))
        return ControlKind::frame;
    // QLabel, the item views and the text edits are QFrames too, so this test stands after theirs.
    // A QFrame of another shape, such as a box, falls through to other.
    if (const auto* frame = qobject_cast<const QFrame*>(control);
        frame && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine))
        return ControlKind::line;
    return ControlKind::other;
}

} // namespace qv
