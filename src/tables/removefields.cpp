// Delete Fields: the Remove Fields dialog's logic, its front end and the
// rebuild of the table without the removed fields.
#include "tables/removefields.h"

#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "project/logwriter.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/rebuild.h"
#include "tables/state.h"
#include "tables/tablemanager.h"

#include <algorithm>

namespace qv {

namespace removefields_detail {
namespace {

// Lets the user sort a table's fields into those to keep (Ysel) and those to remove (Nsel), then
// rebuilds the table without the latter. quorremo_init fills the form and shows it; OK_Click
// leaves the chosen names in QuorExtend.List1 and sets abort_flag to 0, the sign on which
// table_remove_effe runs. That function takes the path from shell.target_table_path and the names
// from List1, so both must be set before it is called.
constexpr int removefields_prompt_set_options = 18;

bool sorts_before(const std::string& a, const std::string& b)
{
    return to_lower(a) < to_lower(b);
}

bool named_in(const std::string& field, const std::vector<std::string>& names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return dbase::same_name(field, trim_blanks(name)); });
}

// Fills both command hooks during static initialisation. The second is filled only if the first
// fill succeeds.
const bool removefields_hooks_filled =
    table_commands().quorremo_init.fill(&quorremo_init) && table_commands().table_remove_effe.fill(&table_remove_effe);

} // namespace
} // namespace removefields_detail

void SelectList::add(std::string item, bool sorted)
{
    auto at = items.end();
    // The search needs a list already in this order, ignoring case, which holds for Nsel because
    // its entries are always added sorted. An entry equal to others goes after them.
    if (sorted)
        at = std::upper_bound(items.begin(), items.end(), item, removefields_detail::sorts_before);
    // The mark is inserted first because inserting into items invalidates the iterator the
    // position is worked out from. Both vectors must stay the same length, entry i of one
    // belonging to entry i of the other.
    selected.insert(selected.begin() + (at - items.begin()), false);
    items.insert(at, std::move(item));
}

std::string SelectList::take(std::size_t index)
{
    // An index out of range throws here, before either vector has changed.
    std::string item = std::move(items.at(index));
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(index));
    return item;
}

void QuorremoForm::count()
{
    Counts = " " + std::to_string(Nsel.items.size());
}

// A double click without an entry under it moves nothing.
void QuorremoForm::Ysel_DblClick(int index)
{
    if (index >= 0 && index < static_cast<int>(Ysel.items.size()))
        Nsel.add(Ysel.take(static_cast<std::size_t>(index)), true);
    count();
}

void QuorremoForm::Nsel_DblClick(int index)
{
    if (index >= 0 && index < static_cast<int>(Nsel.items.size()))
        Ysel.add(Nsel.take(static_cast<std::size_t>(index)));
    count();
}

void QuorremoForm::Update_Click()
{
    // Runs from the end because take moves up the entries behind the one removed; going forwards
    // would skip some.
    for (std::size_t i = Ysel.items.size(); i-- > 0;) {
        if (Ysel.selected[i])
            Nsel.add(Ysel.take(i), true);
    }
    // Fields moved by the first loop arrive unmarked, so they are not sent straight back. Marked
    // entries are appended from the last to the first: with 1 and 3 marked, 3 reaches Ysel before
    // 1.
    for (std::size_t i = Nsel.items.size(); i-- > 0;) {
        if (Nsel.selected[i])
            Ysel.add(Nsel.take(i));
    }
    count();
}

void QuorremoForm::Reverse_Click()
{
    // The old removal list is set aside first, otherwise the fields coming from Ysel would mix
    // with those going back. A moved-from list has no guaranteed content, hence the clear.
    SelectList removed = std::move(Nsel);
    Nsel.clear();
    while (!Ysel.items.empty())
        Nsel.add(Ysel.take(0), true);
    for (std::string& item : removed.items)
        Ysel.add(std::move(item));
    count();
}

void QuorremoForm::All_Click()
{
    while (!Nsel.items.empty())
        Ysel.add(Nsel.take(0));
    count();
}

void QuorremoForm::None_Click()
{
    while (!Ysel.items.empty())
        Nsel.add(Ysel.take(0), true);
    count();
}

void QuorremoForm::OK_Click()
{
    // An empty choice leaves the form open and abort_flag as it was, so the user can try again.
    if (Nsel.items.empty()) {
        message_wait("Silly to continue without any removal, please try again or cancel", kind::ok);
        return;
    }
    QuorExtend.List1 = Nsel.items;
    tables.selected_item_count = static_cast<std::int32_t>(Nsel.items.size());
    dbtable_unload();
    // Together with the names stored above, this is what tells quorremo_init to go on;
    // Cancel_Click sets -1 instead.
    shell.abort_flag = 0;
    close();
}

void QuorremoForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

int withheld_field_count(const std::string& table_path)
{
    const std::string base = extension_strip(path_filename(trim_blanks(table_path)));
    if (base.empty())
        return 0;
    // The last character of the name without its extension decides how many leading fields are
    // kept off the list: "FLOWS1.DBF" gives 4, "FLOWS2.DBF" gives 3 and "AREA.DBF" gives 0.
    switch (base.back()) {
    case '1': return 4;
    case '2':
    case '3': return 3;
    default: return 0;
    }
}

void quorremo_init()
{
    guarded("quorremo_init", [] {
        statusbar_change(removefields_detail::removefields_prompt_set_options);
        QuorremoForm form;
        shell.target_table_path = shell.cmdlg.file_name;
        const std::string path = trim_blanks(shell.target_table_path);
        ListControl fields;
        loadvarlist(path, fields, 0);
        form.Label3 = "Folder: " + path_directory(path);
        form.Label4 = "File:  " + path_filename(path);
        form.Label5 = "Number of Fields: " + std::to_string(fields.items.size());
        // Capped at the number of fields there are. With 4 withheld, a table of 10 fields offers
        // those at index 4 to 9, and one of 3 fields offers none and ends in the message below.
        const std::size_t withheld = std::min<std::size_t>(withheld_field_count(path), fields.items.size());
        for (std::size_t i = withheld; i < fields.items.size(); ++i)
            form.Ysel.add(fields.items[i]);
        if (form.Ysel.items.empty()) {
            message_wait(path + " does not contain removable fields", kind::regret);
            return;
        }
        ui_driver().show_form(form);
        if (shell.abort_flag == 0)
            table_remove_effe();
        // Puts the flag back to -1 after the run, so that the 0 set by OK does not linger.
        shell.abort_flag = -1;
        statusbar_change(prompt::idle);
    });
}

void table_remove_effe()
{
    const LogSection section = table_remove_dump();
    LongOperation wait;
    guarded("table_remove_effe", [&] {
        trace_at(300);
        const std::string path = trim_blanks(shell.target_table_path);
        tables.rewrite_table_base = extension_strip(path);
        shell.error_detail_text = path;
        const std::string file = dbtable_file(path);
        const dbase::Table old(file);
        // A read-only table is refused before its backup is made.
        dbase::check_replaceable(file);
        trace_at(1010);
        wait.open("Updating file " + to_upper(path_filename(file)) + "...");
        trace_at(1600);
        const std::vector<std::string>& names = QuorExtend.List1;
        // Counted with the same trimming and name comparison as rebuild_without_fields uses, so
        // the message agrees with the rebuilt table. With 12 fields and 2 of them named, 10 are
        // retained and 2 removed.
        const auto retained = std::count_if(old.fields().begin(), old.fields().end(), [&](const dbase::Field& f) {
            return !removefields_detail::named_in(f.name, names);
        });
        const auto removed = old.field_count() - retained;
        // The backup is asked for on each run; this command does not take part in a series. An
        // abort makes the rebuild return false, and table and .BAK then stay as they were.
        const bool complete = rewrite_with_backup(file, true, [&] { return rebuild_without_fields(old, names); });
        trace_at(2500);
        wait.close();
        // A stopped rebuild ends without the success message.
        if (!complete || shell.abort_flag != 0)
            return;
        message_wait("Update completed successfully" + std::string(crlf) + " " + std::to_string(retained) +
                         " fields retained" + crlf + " " + std::to_string(removed) + " fields removed" + crlf,
                     kind::ok);
    });
}

} // namespace qv
