// The dialog `QuorDBmt` of the dBASE to distance table conversion: the
// origin, destination and impedance fields of the input table, the two
// reference files (location files of the workspace folder) whose records
// are the table's rows and columns, the table type and the directionality.
// `quorDBmt_init` prepares it; its OK stores the choices in the conversion
// state and writes them into the open FILE CONVERSION section. Widgets in
// quordbmt_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

class QuorDBmtForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorDBmt"; }
    void close_box() override { Cancel_Click(); }
    void OK_Click();
    void Cancel_Click();

    std::string caption = "Convert DBFfile to Quorvan distance table";
    std::string Label1; // "Path: " and the input's folder
    std::string Label2; // "File: " and its name
    // List1 to List3 offer the same fields, File1 and File2 the same files;
    // each chosen entry is its position, -1 for none.
    std::vector<std::string> fields;
    std::vector<std::string> files;
    int List1 = -1;
    int List2 = -1;
    int List3 = -1;
    int File1 = -1;
    int File2 = -1;
    bool Option1 = false; // Airline Distance
    bool Option2 = true;  // Network Distance
    bool Option3 = false; // Functional Distance
    bool Option4 = false; // directional: Yes
    bool Option5 = true;  // No
};

// Fills the dialog from input_dataset_name and the workspace folder; with
// no location file there it says so and sets abort_flag.
void quorDBmt_init(QuorDBmtForm& form);

// The location files of a folder: seven characters and "1" before ".dbf",
// in any letter case, sorted by name.
std::vector<std::string> reference_files(const std::string& folder);

// The caption of a table type's option, "" for another type.
std::string table_type_caption(int type);

} // namespace qv
