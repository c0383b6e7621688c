// The Pareto dominancy check: for each pair of chosen fields, whether the
// records holding the check value are the same set, one within the other,
// or overlapping, with the counts.
#pragma once

#include "platform/ui_driver.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

struct DomiField {
    std::string name;
    std::vector<std::optional<double>> values; // per record, Null as nullopt
};

// One line per pair (i, j), i before j, in the order of `fields`.
std::vector<std::string> domi_check(const std::vector<DomiField>& fields, float check_value);

// The leading number of a typed check value ("2x" is 2, letters only 0).
float domi_check_value(const std::string& text);

// The window `QuorDomi` over one dBASE table: its numeric fields, several of
// which the user selects, a check value and the lines of the last check.
// Widgets in quordomi_window.cpp.
class QuorDomiForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorDomi"; }

    // Reads the numeric fields of the table at `path`; false (reported)
    // when the table cannot be read.
    bool Form_Load(const std::string& path);
    void cmdCheck_Click();

    std::string caption = "Check Pareto Dominancy Set ";
    std::vector<std::string> List1;
    std::vector<bool> selected; // per entry of List1
    std::string Text1 = "0";
    std::vector<std::string> List2;

private:
    std::string path_;
};

// Opens the window on the table chosen in the file dialog (input_dataset_name).
void domi_show();

} // namespace qv
