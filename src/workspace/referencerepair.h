// The reference repair window ("Update Project"): the references of an
// opened project that this machine lacks, each with a new path the user
// chooses, written into the project file by Apply. Its widgets live in
// referencerepair_form.cpp.
#pragma once

#include "platform/ui_driver.h"
#include "workspace/projectwindow.h"

#include <string>
#include <vector>

namespace qv {

struct RepairRow {
    std::string key; // "HEAD" + kind index for a heading, else the kind's code
    std::string text;
    std::string new_path; // the "New" column
    int kind = 0;
    bool heading() const { return key.rfind("HEAD", 0) == 0; }
};

class QuorUpdForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorUpd"; }

    std::vector<RepairRow> rows;
    int selected = -1;
    FormButton cmdBrowse{false}, cmdApply{false};

    // Fills the rows from reference_table.
    void Form_Load();
    void lvwFolders_ItemClick(int row);
    void lvwFolders_DblClick();
    void lvwFolders_KeyDown(int key_code);
    void cmdBrowse_Click();
    void cmdApply_Click();
    void cmdCancel_Click() { close_box(); }
    // Every way of closing counts as cancelled; Apply tells itself apart
    // through references_applied.
    void close_box() override;
};

// The file dialog's filter for a reference code; `ext` is the data-table
// extension.
std::string repair_filter(const std::string& code, const std::string& ext);

// Loads the window and shows it modally: the reference repair service of a
// program that shows windows.
void reference_repair_window();

} // namespace qv
