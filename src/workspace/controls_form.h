// Two touches to controls of the project's windows: flat column headers for
// a list in report view, and a combo box whose drop-down list shows about
// twenty items before it scrolls.
#pragma once

class QComboBox;
class QTreeView;

namespace qv {

// Toggles the headers between buttons and flat labels; called once on a
// list with the usual button headers, they become flat.
void listview_header_flat(QTreeView& list);
void combo_dropdown_height(QComboBox& combo);

inline constexpr int combo_dropdown_items = 22;

} // namespace qv
