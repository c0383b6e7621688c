// Selection by list. Entries are matched as whole texts, letter case
// included; an entry listed twice counts once, and an entry that names no
// object is reported under error 60 while the others are still matched.
#include "selection/listsel.h"

#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "project/state.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "selection/walk.h"
#include "shell/errors.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/state.h"
#include "workspace/viewslots.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace qv {

// Selects objects by comparing texts. subset_list_effe gives an object a key (label, object number
// or value text), gathers the objects whose key the list names, resolves the entries to object
// numbers, writes the flags in a second walk and finally tallies the result into the file's slot.
// The value texts are made by list_value_text and collected by list_values_load, which also leaves
// them in selection.list_values with their file code, so that a run with io_mode below 4 can use
// them without opening the table.
std::string list_value_text(const dbase::Value& value)
{
    if (dbase::is_null(value))
        return "[NULL]";
    if (const auto* text = std::get_if<std::string>(&value))
        return trim_blanks(*text);
    if (const auto* number = std::get_if<double>(&value))
        return trim_blanks(general_text(*number, 15, '.'));
    if (const auto* logical = std::get_if<bool>(&value))
        return *logical ? "True" : "False";
    // Month and day are padded with zeros, so 5 March 2024 becomes "2024-03-05"; an entry written
    // "2024-3-5" does not match it.
    if (const auto* date = std::get_if<dbase::Date>(&value)) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
        return text;
    }
    // Any other kind of value gives an empty text, which an entry of blanks alone would match
    // after trimming.
    return {};
}

std::vector<std::optional<std::string>> list_values_load(const std::string& code, dbase::Recordset& records,
                                                         const std::string& field)
{
    // Element 0 is a filler, so that the text of object k stands at index k.
    std::vector<std::optional<std::string>> values(1);
    records.move_first();
    walk_objects(code, [&](std::int32_t, RcRow& row) {
        // The walk goes on past the last record and adds an element without a text, which keeps
        // index and object number in step. Such an element matches no entry, whereas a Null field
        // has the text "[NULL]" and can be listed.
        if (records.eof()) {
            values.emplace_back();
            return;
        }
        const std::string text = list_value_text(records.value(field));
        values.emplace_back(text);
        // The comparison uses the cut text, because a long text compared whole would differ from
        // its stored form and be written again on each load. An unset selvar differs even from an
        // empty text and is therefore written.
        if (row.selvar != text.substr(0, rc_selvar_width)) {
            // Written straight away: walk_objects stores only flag, colour and total.
            RcRow stored = rc_table.row();
            stored.selvar = text;
            rc_table.update(stored);
        }
        records.move_next();
    });
    // The code is kept beside the texts because they are indexed by object number and fit only the
    // file they were read for; subset_list_effe compares it before using them.
    selection.list_values = values;
    selection.list_values_code = code;
    return values;
}

// The code P and any code not tested here share the last line: P gives polygons, everything else
// lines.
std::string all_objects_label(const std::string& code)
{
    if (code == "R")
        return "  All origins";
    if (code == "C")
        return "  All destinations";
    return code == "P" ? "  All polygons" : "  All lines";
}

namespace listsel_detail {
namespace {

std::string entry_cut(const std::string& entry)
{
    // Trimming follows the cut, so a blank that the cut at 40 characters leaves at the end goes
    // too.
    return trim_right(entry.substr(0, 40));
}

// An entry that names no object: error 60, reported in a frame of its own
// so that each report pops only its own trace entry.
void entry_unknown(const std::string& entry)
{
    TraceFrame frame("subset_list_effe");
    shell.error_context = static_cast<std::int16_t>(context::keyfields);
    shell.error_detail_text = "Item \"" + entry + "\" not found!";
    error_report();
}

} // namespace
} // namespace listsel_detail

// Works in passes: the first walk clears the flags and collects candidates, the list is then
// resolved to object numbers, a second walk sets the flags, and the tally comes last. The checks
// that can refuse the run stand before subset_list_dump and the first walk.
void subset_list_effe()
{
    // Declared outside the guarded body, so the log section stays open until the function returns,
    // also when the body ends early.
    std::optional<LogSection> section;
    guarded("subset_list_effe", [&] {
        const SelectionFile file = selection_file();
        if (file.slot == 0)
            return;
        if (trim_blanks(*file.path).empty()) {
            shell.abort_flag = -1;
            project.batch_error_code = file.missing_code;
            return;
        }
        const std::string field = trim_blanks(mapview.attribute_field);
        const bool labels = to_upper(field) == "LABEL";
        // A line file is matched by object number whatever field is named, unless that field is
        // LABEL, which takes precedence for every file.
        const bool numbers = !labels && file.code == "L";
        const bool values = !labels && !numbers;

        // Batch and model runs read the value texts themselves; the table is
        // checked before the selection changes.
        std::vector<std::optional<std::string>> texts;
        if (values && shell.io_mode >= 4) {
            const std::string table = trim_blanks(selection.subset_table_file);
            std::int32_t records = 0, fields = 0;
            // Cleared first, so that the test after dbtable_open sees only a failure of this
            // opening.
            shell.abort_flag = 0;
            dbtable_open(table, records, fields);
            if (shell.abort_flag || records < 1) {
                // An empty table did open and has to be unloaded; after a failed opening there is
                // nothing to unload here.
                if (!shell.abort_flag)
                    dbtable_unload();
                message_wait("File " + table + " not found or empty", kind::regret);
                shell.abort_flag = -1;
                project.batch_error_code = halt::reported;
                return;
            }
            texts = list_values_load(file.code, current_recordset(), field);
            dbtable_unload();
        } else if (values && selection.list_values_code == file.code) {
            // If the code differs, texts stays empty and the walk below falls back on each
            // object's selvar.
            texts = selection.list_values;
        }

        subset_list_dump(section);
        const std::vector<std::string>& list = selection.selection_list;
        active_file_slot& slot = mapfiles.active_file_slots[static_cast<std::size_t>(file.slot)];
        slot.subset_flag = 0;

        // Clearing, and the objects of each key text the list names: only
        // those are kept, not every object of a large map at each step.
        std::unordered_set<std::string> named;
        // Entries are trimmed just as the keys are, so blanks around either never prevent a match.
        for (const std::string& entry : list)
            named.insert(trim_blanks(entry));
        std::unordered_map<std::int32_t, RcRow> rows;
        std::int32_t last = 0;
        std::unordered_map<std::string, std::vector<std::int32_t>> objects;
        walk_objects(file.code, [&](std::int32_t k, RcRow& row) {
            row.selectcode = false;
            last = std::max(last, k);
            // Stays unset for an object without a number, value text or selvar, which then matches
            // nothing. An element of texts that holds no text also leaves it unset; selvar is
            // consulted only for objects beyond the end of texts.
            std::optional<std::string> key;
            if (labels)
                key = trim_blanks(row.Label);
            else if (numbers && row.Iorder)
                key = std::to_string(*row.Iorder);
            else if (values && static_cast<std::size_t>(k) < texts.size())
                key = texts[static_cast<std::size_t>(k)];
            else if (values && row.selvar)
                key = trim_blanks(*row.selvar);
            if (key && named.count(*key)) {
                // One key can name several objects: if areas 3, 8 and 9 share the value "12", all
                // three numbers are kept under it.
                objects[*key].push_back(k);
                rows.emplace(k, row);
            }
        });

        *file.label = all_objects_label(file.code);
        // The label shows the first and last entry only: field AREA with the entries 10, 12 and 15
        // gives "  area = 10/15".
        if (!list.empty()) {
            *file.label = "  " + to_lower(field) + " = " + listsel_detail::entry_cut(list.front());
            if (list.size() > 1)
                *file.label += "/" + listsel_detail::entry_cut(list.back());
        }

        // Sized by the highest object number met, with element 0 unused, so that the second walk
        // can index it directly by k.
        std::vector<bool> chosen(static_cast<std::size_t>(last) + 1, false);
        std::vector<std::int32_t> order;
        std::unordered_set<std::string> seen;
        for (const std::string& entry : list) {
            const std::string item = trim_blanks(entry);
            // A repeated entry is skipped before the lookup, so an unknown one is also reported
            // only once.
            if (!seen.insert(item).second)
                continue;
            const auto found = objects.find(item);
            if (found == objects.end()) {
                listsel_detail::entry_unknown(entry);
                continue;
            }
            for (std::int32_t k : found->second) {
                if (chosen[static_cast<std::size_t>(k)])
                    continue;
                chosen[static_cast<std::size_t>(k)] = true;
                // Keeps the order of the list, and file order among the objects of one entry.
                order.push_back(k);
            }
        }
        walk_flags(
            file.code,
            [&](std::int32_t k, bool& selected) {
                selected = chosen[static_cast<std::size_t>(k)];
                return false;
            },
            [](const RcRow&) {});
        // The tally follows the list order rather than file order. rows.at always finds its
        // object, because the first walk stores a row for every number it puts in objects.
        SelectedTally tally(file.code);
        for (std::int32_t k : order)
            tally.add(rows.at(k));

        mapfiles.selection_menu_checked[static_cast<std::size_t>(file.menu)] = true;
        // A selection of nothing or of everything is treated as no selection: with 50 objects,
        // counts from 1 to 49 are written to the slot, while 0 and 50 unselect the file.
        if (tally.count > 0 && tally.count < slot.object_count)
            slot_write(file, tally);
        else
            activefile_unselect(file.slot);
        mapfiles.work_extent = {tally.xmin, tally.ymin, tally.xmax, tally.ymax};
        environment_change();
        message_wait(std::to_string(tally.count) + " " + file.noun + " selected", kind::ok);
    });
}

} // namespace qv
