// Choosing the label column.
#include "convert/labelcolumn.h"

#include "convert/quorlist.h"
#include "convert/state.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"

namespace qv {

namespace labelcolumn_detail {
namespace {

// The text is cut first and trimmed afterwards, so `n` counts columns of the padded entry. With n
// = 17, "Name" padded to 16 characters and followed by "Character" becomes NAME, its twelve blanks
// and C. Comparisons of two heads ignore the case of letters.
std::string head(const std::string& text, std::size_t n)
{
    return to_upper(trim_blanks(text.substr(0, std::min(n, text.size()))));
}

// An entry that agrees in 17 characters, name and type letter, is taken at once. The first one
// that agrees in the name alone is kept in `named`, which later tells a changed type from a field
// that is gone.
int from_log(const std::vector<std::string>& entries, const std::string& table)
{
    // A field is matched by its name and the first letter of its type.
    const std::string stored = head(convert.field_choice_name, 17);
    const std::string stored_name = head(convert.field_choice_name, 16);
    const std::string* named = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (head(entries[i], 17) == stored) {
            convert.field_choice_index = static_cast<std::int32_t>(i);
            return static_cast<int>(i);
        }
        if (!named && head(entries[i], 16) == stored_name)
            named = &entries[i];
    }
    // The table is named: the log's column may be sound and the file changed since.
    const std::string field = trim_blanks(convert.field_choice_name.substr(0, 16));
    if (named) {
        // The run stops at the type the log gave, naming the field's own.
        const std::string type = named->size() > 16 ? trim_blanks(named->substr(16)) : std::string();
        // The section name is set just for the call that follows and is cleared right after it.
        project.batch_section_name = "FILE CONVERSION";
        batch_value_invalid("# DATA TYPE LABEL ITEM:", trim_blanks(convert.field_choice_name.substr(16)),
                            "field " + field + " of " + table + " is of the type " + type);
        project.batch_section_name.clear();
    } else {
        project.batch_error_code = halt::field_missing;
        project.batch_error_detail = field + " in " + table;
    }
    // Both kinds of mismatch end here: the errors are reported, and -1 goes back along with the
    // abort flag.
    batch_errors("CONVERSION SECTION");
    shell.abort_flag = -1;
    return -1;
}

} // namespace
} // namespace labelcolumn_detail

int label_column_choose(const std::string& caption, const std::string& title, const std::vector<std::string>& entries,
                        const std::string& table)
{
    int chosen = -1;
    // A batch file number above zero means a replay, in which the pick list is not shown.
    if (project.batch_file_number > 0) {
        chosen = labelcolumn_detail::from_log(entries, table);
    } else {
        statusbar_change(11);
        if (!quorlist_choose(caption, title, entries)) {
            statusbar_change(prompt::idle);
            shell.abort_flag = -1;
            return -1;
        }
        chosen = convert.field_choice_index;
    }
    if (chosen < 0)
        return -1;
    if (log_writing()) {
        // Works on a copy brought to exactly 25 characters, 16 for the name and 9 for the type, so
        // both substr calls stay in range even when the stored entry is short.
        std::string name = convert.field_choice_name;
        name.resize(25, ' ');
        log_key("NAME LABEL ITEM:");
        log_text_value(trim_blanks(name.substr(0, 16)));
        log_key("DATA TYPE LABEL ITEM:");
        log_text_value(trim_blanks(name.substr(16, 9)));
    }
    return chosen;
}

} // namespace qv
