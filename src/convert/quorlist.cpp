// The pick-list dialog's logic.
#include "convert/quorlist.h"

#include "convert/state.h"
#include "shell/state.h"

namespace qv {

void QuorlistForm::Okay_Click()
{
    const int at = view_.selected;
    if (at >= 0 && at < static_cast<int>(view_.entries.size())) {
        std::string chosen = view_.entries[static_cast<std::size_t>(at)];
        chosen.resize(25, ' ');
        convert.field_choice_name = chosen;
        convert.field_choice_index = at;
        shell.abort_flag = 0;
    }
    close();
}

void QuorlistForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

bool quorlist_choose(const std::string& caption, const std::string& title, const std::vector<std::string>& entries)
{
    QuorlistView view;
    view.caption = caption;
    view.title = title;
    view.entries = entries;
    view.selected = entries.empty() ? -1 : 0;
    QuorlistForm form(std::move(view));
    // The results of an earlier choice stay until a choice is confirmed:
    // Cancel leaves them as they were.
    shell.abort_flag = -1; // closed any other way than a confirmed choice: cancelled
    ui_driver().show_form(form);
    return shell.abort_flag == 0;
}

} // namespace qv
