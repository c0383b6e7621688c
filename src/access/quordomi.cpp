#include "access/quordomi.h"
#include "mapfiles/openfile.h"
#include "platform/dbase.h"
#include "platform/numberread.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "tables/dbtable.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace quordomi_detail {
namespace {

bool holds(const std::optional<double>& value, float check)
{
    return value && static_cast<float>(*value) == check;
}

std::string count(long n)
{
    return " " + std::to_string(n);
}

// A SIZE text field is listed among the numeric ones; its text is read as a
// number, and one that is none is refused naming field, record and table, not
// taken for an empty value.
std::optional<double> number_of(const dbase::Table& table, std::int32_t record, int field)
{
    return field_single(table.fields()[static_cast<std::size_t>(field)], table.value(record, field), record + 1,
                        table.path(), true);
}

const bool services = [] {
    set_open_file_services({.pareto_dialog = &domi_show});
    return true;
}();

} // namespace
} // namespace quordomi_detail

float domi_check_value(const std::string& text)
{
    // Leading blanks, a sign, digits and "." only; what follows is ignored.
    return static_cast<float>(number_read_leading(text));
}

std::vector<std::string> domi_check(const std::vector<DomiField>& fields, float check_value)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            const DomiField& a = fields[i];
            const DomiField& b = fields[j];
            long both = 0, only_a = 0, only_b = 0;
            const std::size_t records = std::min(a.values.size(), b.values.size());
            for (std::size_t r = 0; r < records; ++r) {
                const bool in_a = quordomi_detail::holds(a.values[r], check_value),
                           in_b = quordomi_detail::holds(b.values[r], check_value);
                both += in_a && in_b;
                only_a += in_a && !in_b;
                only_b += !in_a && in_b;
            }
            if (only_a == 0 && only_b == 0)
                lines.push_back(a.name + "=" + b.name + "; coverage" + quordomi_detail::count(both));
            else if (only_a == 0)
                lines.push_back(a.name + "<" + b.name + "; overlap" + quordomi_detail::count(both) + ", unique" +
                                quordomi_detail::count(only_b));
            else if (only_b == 0)
                lines.push_back(a.name + ">" + b.name + "; overlap" + quordomi_detail::count(both) + ", unique" +
                                quordomi_detail::count(only_a));
            else
                lines.push_back(a.name + "<>" + b.name + "; overlap" + quordomi_detail::count(both) + ", unique" +
                                quordomi_detail::count(only_a) + " /" + quordomi_detail::count(only_b));
        }
    }
    return lines;
}

bool QuorDomiForm::Form_Load(const std::string& path)
{
    return guarded("QuorDomi_Load", [&] {
        List1.clear();
        const dbase::Table table(path);
        for (const dbase::Field& field : table.fields())
            if (numeric_field_listed(field))
                List1.push_back(field.name);
        selected.assign(List1.size(), false);
        List2.clear();
        path_ = path;
        return true;
    });
}

void QuorDomiForm::cmdCheck_Click()
{
    List2.clear();
    // Fields are compared in pairs: with fewer than two an empty list would
    // pass for a check that found nothing.
    if (List1.size() < 2) {
        message_wait("Table " + path_filename(path_) + " has " +
                         (List1.empty() ? "no numeric field" : "one numeric field") +
                         "; the check compares numeric fields two by two.",
                     kind::retry);
        return;
    }
    if (std::count(selected.begin(), selected.end(), true) < 2) {
        message_wait("Select two fields or more in the list: the check compares the selected fields two by two.",
                     kind::retry);
        return;
    }
    // The table is read again on every check, so a table changed meanwhile is seen as it now stands.
    guarded("cmdCheck_Click", [&] {
        const dbase::Table table(path_);
        std::vector<DomiField> fields;
        for (std::size_t k = 0; k < List1.size(); ++k) {
            if (k >= selected.size() || !selected[k])
                continue;
            const int index = table.field_index(List1[k]);
            if (index < 0)
                continue;
            DomiField field{List1[k], {}};
            for (std::int32_t r = 0; r < table.record_count(); ++r)
                field.values.push_back(quordomi_detail::number_of(table, r, index));
            fields.push_back(std::move(field));
        }
        List2 = domi_check(fields, domi_check_value(Text1));
    });
}

void domi_show()
{
    QuorDomiForm form;
    if (!form.Form_Load(shell.input_dataset_name))
        return;
    // The window stays beside the main window, which is free again: the
    // file dialog's prompt has gone with it.
    statusbar_change(prompt::idle);
    ui_driver().show_form(form);
}

} // namespace qv
