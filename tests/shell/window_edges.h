// Whether a window's controls lie inside it: shared by the window tests.
#pragma once

#include <QAbstractScrollArea>
#include <QWidget>

#include <string>

namespace qv::test {

// Visible controls that reach past the window's client area or past their
// parent's edges, described for a failure message. The parts of a scrolling
// area move inside it on purpose.
inline std::string cut_controls(QWidget* window)
{
    std::string cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        if (w->isWindow() || !w->isVisibleTo(window) || !parent)
            continue;
        bool scrolled = false;
        for (QWidget* p = parent; p && p != window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p) || p->objectName() == "ScrollBox1";
        if (scrolled)
            continue;
        const QRect in_window(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!parent->rect().contains(w->geometry()) || !window->rect().contains(in_window)) {
            const QRect g = w->geometry();
            cut += std::string(w->metaObject()->className()) + " '" + w->objectName().toStdString() + "' at " +
                   std::to_string(g.x()) + "," + std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                   std::to_string(g.height()) + " in " + std::to_string(parent->width()) + "x" +
                   std::to_string(parent->height()) + "; ";
        }
    }
    return cut;
}

} // namespace qv::test
