// Delete Fields: the Remove Fields dialog, in which the user sorts a table's
// fields into those to keep and those to remove, its front end, and the
// executor that rebuilds the table without the removed fields inside its
// REMOVE FIELDS section (the batch runner calls the same executor).
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

// A list box with multiple selection.
struct SelectList {
    std::vector<std::string> items;
    std::vector<bool> selected;

    void add(std::string item, bool sorted = false);
    std::string take(std::size_t index);
    void clear()
    {
        items.clear();
        selected.clear();
    }
};

class QuorremoForm final : public ModalForm {
public:
    std::string form_name() const override { return "Quorremo"; }

    std::string Label3; // "Folder: " and the folder
    std::string Label4; // "File:  " and the file name
    std::string Label5; // "Number of Fields:" and the count
    SelectList Ysel;    // to be retained, table order
    SelectList Nsel;    // to be removed, sorted
    std::string Counts = " 0";

    void Ysel_DblClick(int index);
    void Nsel_DblClick(int index);
    void Update_Click();
    void Reverse_Click();
    void All_Click();
    void None_Click();
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }

private:
    void count();
};

// The dialog front end: offers the fields of target_table_path but the
// fixed leading fields of the program's own data files, and runs the
// executor after OK.
void quorremo_init();
// Rebuilds target_table_path without the fields named in List1.
void table_remove_effe();

// The number of fixed leading fields of a table, by the kind digit that
// ends its base name: 4 for "1", 3 for "2" and "3", else 0.
int withheld_field_count(const std::string& table_path);

} // namespace qv
