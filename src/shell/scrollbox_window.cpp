/*
 * Puts real Qt widgets around ScrollBoxLogic: sizes go in as twips, and the computed layout comes
 * back as pixels for the bars, the corner and the contained widget. layout_bars does this after
 * the box or its content is resized, on Refresh and when a new control is set. The bar widgets and
 * the logic each hold a scroll value, and the valueChanged handlers copy the widget's value to the
 * logic. content_move then places the content from the logic's values.
 */
#include "shell/scrollbox_window.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace qv {

namespace scrollbox_window_detail {
namespace {

constexpr int twips = 15; // per pixel

int to_pixels(std::int32_t value)
{
    // Whole pixels, cut towards zero: 255 twips give 17 pixels, 254 give 16.
    return static_cast<int>(value / twips);
}

} // namespace
} // namespace scrollbox_window_detail

ScrollBox::ScrollBox(QWidget* parent) : QWidget(parent)
{
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setObjectName("VScroll1");
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setObjectName("HScroll1");
    corner_ = new QWidget(this);
    corner_->setObjectName("picCorner");
    corner_->setAutoFillBackground(true);
    // The bars and corner take no focus, so the contained widget keeps the keyboard. They stay
    // hidden until a layout shows them.
    for (QWidget* part : {static_cast<QWidget*>(vbar_), static_cast<QWidget*>(hbar_), corner_}) {
        part->setFocusPolicy(Qt::NoFocus);
        part->hide();
    }
    // The main window's settings: both bars with large and small change 1.
    logic_.LargeChange(2);
    logic_.SmallChange(2);
    logic_.Appearance(1);
    logic_.BorderStyle(1);
    // The cast loses nothing after a layout, since the range set there ends at a 16-bit maximum.
    QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
        logic_.vscroll.value = static_cast<std::int16_t>(value);
        content_move();
    });
    QObject::connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) {
        logic_.hscroll.value = static_cast<std::int16_t>(value);
        content_move();
    });
}

void ScrollBox::scrolled_control_set(QWidget* control)
{
    // The former control loses only the filter; it remains a child of the box.
    if (content_)
        content_->removeEventFilter(this);
    content_ = control;
    if (!control)
        return;
    control->setParent(this);
    control->move(0, 0);
    control->installEventFilter(this);
    // setParent hides a widget, so it has to be shown again.
    control->show();
    // A newly added child lies on top of its siblings; without raising, the content would cover
    // the bars.
    hbar_->raise();
    vbar_->raise();
    corner_->raise();
    setFocusProxy(control);
    layout_bars();
}

void ScrollBox::VScrollValue(int value)
{
    logic_.VScrollValue(value);
    // The bar keeps the value within its range.
    vbar_->setValue(logic_.vscroll.value);
    // Read back because the bar may have limited the value. With a range of 0 to 148 and the bar
    // already at 148, a value of 400 becomes 200 in the logic. The bar stays at 148 and sends no
    // signal, so only this line corrects the logic.
    logic_.vscroll.value = static_cast<std::int16_t>(vbar_->value());
    content_move();
}

void ScrollBox::HScrollValue(int value)
{
    logic_.HScrollValue(value);
    hbar_->setValue(logic_.hscroll.value);
    logic_.hscroll.value = static_cast<std::int16_t>(hbar_->value());
    content_move();
}

void ScrollBox::Refresh()
{
    layout_bars();
    update();
}

void ScrollBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layout_bars();
}

void ScrollBox::wheelEvent(QWheelEvent* event)
{
    // The wheel moves by pixels; a bar step is two twips.
    const QPoint step = event->angleDelta() / 8;
    // Shift, or a wheel without vertical movement, scrolls sideways.
    QScrollBar* bar = (event->modifiers() & Qt::ShiftModifier) || step.y() == 0 ? hbar_ : vbar_;
    const int delta = step.y() != 0 ? step.y() : step.x();
    if (bar->isVisible())
        bar->setValue(bar->value() - delta * scrollbox_window_detail::twips / 2);
    // Accepted even when no bar is visible, so the event does not go on to the parent widget.
    event->accept();
}

bool ScrollBox::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the content changes what has to scroll. layout_bars only moves the content and
    // never resizes it, so this does not call itself again.
    if (watched == content_ && event->type() == QEvent::Resize)
        layout_bars();
    return QWidget::eventFilter(watched, event);
}

void ScrollBox::layout_bars()
{
    if (!logic_.Active)
        return;
    // The outer height and the client height are the same here, so the logic works with a scale of
    // 1.
    ScrollBoxSizes sizes{double(height() * scrollbox_window_detail::twips),
                         double(width() * scrollbox_window_detail::twips),
                         double(height() * scrollbox_window_detail::twips),
                         {}};
    if (content_)
        sizes.content = std::make_pair(double(content_->width() * scrollbox_window_detail::twips),
                                       double(content_->height() * scrollbox_window_detail::twips));
    // The thickness comes from the widget style and must be set before the layout, which subtracts
    // it from the visible area.
    logic_.vscroll.width = vbar_->sizeHint().width() * scrollbox_window_detail::twips;
    logic_.hscroll.height = hbar_->sizeHint().height() * scrollbox_window_detail::twips;
    logic_.scrollbars_layout(sizes);
    const ScrollBoxBar& v = logic_.vscroll;
    const ScrollBoxBar& h = logic_.hscroll;
    vbar_->setGeometry(scrollbox_window_detail::to_pixels(v.left), scrollbox_window_detail::to_pixels(v.top),
                       scrollbox_window_detail::to_pixels(v.width), scrollbox_window_detail::to_pixels(v.height));
    hbar_->setGeometry(scrollbox_window_detail::to_pixels(h.left), scrollbox_window_detail::to_pixels(h.top),
                       scrollbox_window_detail::to_pixels(h.width), scrollbox_window_detail::to_pixels(h.height));
    // If the range shrinks below the current value, the bar lowers it and valueChanged updates the
    // logic, so the content is pulled back into view.
    vbar_->setRange(0, std::max<int>(0, v.max));
    hbar_->setRange(0, std::max<int>(0, h.max));
    vbar_->setSingleStep(v.small_change);
    // A page is the visible height in half units: 3000 twips give 1500. Calling WindowHeight also
    // refreshes the saved height.
    vbar_->setPageStep(
        std::max(1, scrollbox_window_detail::to_pixels(logic_.WindowHeight()) * scrollbox_window_detail::twips / 2));
    hbar_->setSingleStep(h.small_change);
    hbar_->setPageStep(
        std::max(1, scrollbox_window_detail::to_pixels(logic_.WindowWidth()) * scrollbox_window_detail::twips / 2));
    vbar_->setVisible(v.visible);
    hbar_->setVisible(h.visible);
    corner_->setGeometry(scrollbox_window_detail::to_pixels(logic_.corner.left),
                         scrollbox_window_detail::to_pixels(logic_.corner.top),
                         scrollbox_window_detail::to_pixels(v.width), scrollbox_window_detail::to_pixels(h.height));
    corner_->setVisible(logic_.corner.visible);
    content_move();
}

void ScrollBox::content_move()
{
    if (content_)
        content_->move(logic_.content_left() / scrollbox_window_detail::twips,
                       logic_.content_top() / scrollbox_window_detail::twips);
}

} // namespace qv
