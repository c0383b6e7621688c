// The scrolling viewport control ScrollBox: a vertical and a horizontal bar
// and a corner box over one contained widget, laid out by ScrollBoxLogic in
// twips. The contained widget keeps the keyboard focus.
#pragma once

#include "shell/scrollbox.h"

#include <QPointer>
#include <QWidget>

class QScrollBar;

namespace qv {

class ScrollBox : public QWidget {
public:
    explicit ScrollBox(QWidget* parent = nullptr);
    // The control that is scrolled (the box takes it as its child).
    void scrolled_control_set(QWidget* control);
    QWidget* scrolled_control_get() const { return content_; }
    ScrollBoxLogic& logic() { return logic_; }
    // Sets the bars' values (half outer units) and moves the content.
    void VScrollValue(int value);
    void HScrollValue(int value);
    // Lays out again, as a paint does after the content changed size.
    void Refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layout_bars();
    void content_move();

    ScrollBoxLogic logic_;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QWidget* corner_ = nullptr;
    QPointer<QWidget> content_;
};

} // namespace qv
