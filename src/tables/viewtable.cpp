// The View Table window's logic.
#include "tables/viewtable.h"

#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

namespace qv {

// Shows one table in a modal window. quordbp_show resolves the path, reads the counts for the
// heading and waits in show_form; the button handler meanwhile sets next_file_choice, which
// becomes the return value.
void QuordbpForm::Command1_Click()
{
    table_path.clear(); // the table is released
    next_file_choice = to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view("View &File"));
    close();
}

std::string view_table_heading(std::int32_t fields, std::int32_t records)
{
    return "Number of fields: " + std::to_string(fields) + crlf + "Number of records: " + std::to_string(records);
}

bool quordbp_show(const std::string& path, bool frozen_first_column)
{
    return guarded("quordbp_show", [&] {
        QuordbpForm form;
        // The blanks go first, then the path is expanded, and only the full path is looked up
        // without regard to case.
        form.table_path = file_lookup_nocase(path_expand(trim_blanks(path)));
        const dbase::Table table(form.table_path);
        form.Label1 = view_table_heading(table.field_count(), table.record_count());
        form.frozen_first_column = frozen_first_column;
        statusbar_change(prompt::ok_when_done);
        ui_driver().show_form(form);
        statusbar_change(prompt::idle);
        // Stays false when the window closes without the button's handler.
        return form.next_file_choice;
    });
}

} // namespace qv
