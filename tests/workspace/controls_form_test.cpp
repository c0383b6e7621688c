// Flat list headers toggle; combo drop-downs show 22 items.
#include "workspace/controls_form.h"

#include "support/widgets_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

namespace qv {
namespace {

// Runs two widget helpers on real Qt widgets and reads the changed properties back, with the
// application created first because Qt aborts when a widget is built without one.
TEST(Controls, HeaderBecomesFlatAndTogglesBack)
{
    test::application();
    QTreeWidget list;
    list.setHeaderLabels({"Kind", "Reference"});
    list.header()->setSectionsClickable(true);
    // Each call flips the current state: clickable goes true, false, true.
    listview_header_flat(list);
    EXPECT_FALSE(list.header()->sectionsClickable());
    listview_header_flat(list);
    EXPECT_TRUE(list.header()->sectionsClickable());
}

TEST(Controls, ComboDropDownShowsTwentyTwoItems)
{
    test::application();
    QComboBox combo;
    combo_dropdown_height(combo);
    EXPECT_EQ(combo.maxVisibleItems(), 22);
}

} // namespace
} // namespace qv
