// The pick-list dialog Quorlist ("Select from list"): a conversion fills it
// with one entry per column and gets back the chosen entry and its position.
// The logic is QuorlistForm; the widgets (quorlist_form.cpp) only show the
// view and call its handlers. Controls: "Title", "box", "Okay", "Cancel".
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

struct QuorlistView {
    std::string caption = "Select from list";
    std::string title;
    std::vector<std::string> entries;
    int selected = -1; // list index, -1 none
};

// Only a confirmed choice clears abort_flag: OK without a selection, Cancel
// and the close box leave it at -1.
class QuorlistForm : public ModalForm {
public:
    explicit QuorlistForm(QuorlistView view) : view_(std::move(view)) {}
    std::string form_name() const override { return "Quorlist"; }
    QuorlistView& view() { return view_; }
    void Okay_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }

private:
    QuorlistView view_;
};

// Shows the list with its first entry selected; true when an entry was
// chosen (field_choice_name, field_choice_index set, abort_flag 0).
bool quorlist_choose(const std::string& caption, const std::string& title, const std::vector<std::string>& entries);

} // namespace qv
