// The kind of a window's control, by its Qt class, as the routines that
// walk a window's controls tell them apart (styling, scaling, hiding the
// buttons of a capture). A label with the property "PictureBox" set is a
// picture box even while it shows nothing.
#pragma once

class QObject;

namespace qv {

enum class ControlKind {
    timer,
    combo_box,
    command_button,
    label,
    line,
    list_box,
    menu_item,
    picture_box,
    check_box,
    option_button,
    text_box,
    vertical_scroll_bar,
    horizontal_scroll_bar,
    frame,
    other,
};

ControlKind control_kind(const QObject* control);

} // namespace qv
