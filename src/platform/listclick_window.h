// A list's Click as a person gives it: a click on a row, or a row moved to
// with the keys once a row was chosen. A list whose handler answered clicks
// only showed the row the keys moved to while its work used the one clicked.
#pragma once

#include <QListWidget>

#include <functional>
#include <memory>

namespace qv {

// Calls `click` once for each row chosen in `list`, by the mouse or the keys.
// The row the list makes current by itself when it first takes the focus
// chooses nothing, as no person chose it.
inline void connect_list_click(QListWidget* list, std::function<void()> click)
{
    auto chosen = std::make_shared<int>(-1);
    const auto choose = [list, chosen, click](int row) {
        if (row < 0 || row == *chosen)
            return;
        *chosen = row;
        click();
    };
    QObject::connect(list, &QListWidget::itemClicked, list,
                     [list, choose](QListWidgetItem* item) { choose(list->row(item)); });
    QObject::connect(list, &QListWidget::currentRowChanged, list, [chosen, choose](int row) {
        if (*chosen >= 0)
            choose(row);
    });
}

} // namespace qv
