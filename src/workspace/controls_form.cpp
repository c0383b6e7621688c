// Flat list headers and tall combo drop-downs.
#include "workspace/controls_form.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeView>

namespace qv {

void listview_header_flat(QTreeView& list)
{
    QHeaderView* header = list.header();
    if (header == nullptr)
        return;
    // Inverts the current state, so a second call on the same list makes the headers clickable
    // again. Highlighting stays off either way.
    header->setSectionsClickable(!header->sectionsClickable());
    header->setHighlightSections(false);
}

void combo_dropdown_height(QComboBox& combo)
{
    combo.setMaxVisibleItems(combo_dropdown_items);
}

} // namespace qv
