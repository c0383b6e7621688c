// The View Table window's logic: the heading over a table's records and
// the "&Ok" button. The window shows the table read-only; its widgets are
// in quordbp_window.cpp. View File and View Table open it through
// quordbp_show.
#pragma once

#include "platform/ui_driver.h"

#include <cstdint>
#include <string>

namespace qv {

class QuordbpForm final : public ModalForm {
public:
    std::string form_name() const override { return "Quordbp"; }

    std::string Caption = "Quorvan dBASEfile browser";
    std::string Label1;     // the heading
    std::string table_path; // the table the grid shows
    bool frozen_first_column = false;
    // Set by "&Ok" under View File: the opener goes on with the next file.
    bool next_file_choice = false;

    void Command1_Click();
};

// "Number of fields: 5", a line break, "Number of records: 120".
std::string view_table_heading(std::int32_t fields, std::int32_t records);

// Shows the table at `path` modally; true when the user asked for the next
// file (View File).
bool quordbp_show(const std::string& path, bool frozen_first_column);

} // namespace qv
