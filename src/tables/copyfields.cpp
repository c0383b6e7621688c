// Copy Fields Across Tables: the Join Tables dialog's logic, its front end
// and the rebuild of the target with the copied fields.
//
// Keys are compared in one form on both sides (join_key), independent of
// the regional number settings, so that a number key matches the same
// number however the machine writes decimals.
#include "tables/copyfields.h"

#include "platform/file_lookup.h"
#include "project/logwriter.h"
#include "shell/errors.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/rebuild.h"
#include "tables/tablemanager.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qv {

namespace copyfields_detail {
namespace {

constexpr int prompt_set_options = 18;
constexpr std::size_t key_width = 32;
constexpr const char* suffixes = "1234567890abcdefghijklmnopqrstuvwxyz";

// The initializer runs for its side effect: it puts the two entry points below into the command
// table before main. The second fill is attempted only when the first reports true.
const bool hooks_filled =
    table_commands().quorjoin_init.fill(&quorjoin_init) && table_commands().table_join_effe.fill(&table_join_effe);

std::string number_key(double number)
{
    if (number == 0)
        number = 0; // no "-0"
    char buffer[64];
    // The call with no format gives the shortest digits that read back as the same double, with
    // "." whatever the locale, so equal numbers give equal keys: 5.0 becomes "5" and 0.1 becomes
    // "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

int field_named(const dbase::Table& table, const std::string& name)
{
    const int index = table.field_index(trim_blanks(name));
    if (index < 0)
        dbase::raise_field_missing(name, table.path());
    return index;
}

// The source records of each key, in stored order.
using KeyIndex = std::unordered_map<std::string, std::vector<std::int32_t>>;

// The circular search: the first source record with the key at or after
// `at`, else the first with it before `at`; -1 when there is none. `at`
// moves to the record after the one found, or after the one where a failed
// search began. An index gives the scan's answer without walking the
// source, so tables in opposite key orders cost no more than matching ones.
std::int32_t search(const KeyIndex& index, std::int32_t m, const std::optional<std::string>& key, std::int32_t& at)
{
    // An empty source must leave here, since the step of `at` below divides by m.
    if (m == 0)
        return -1;
    std::int32_t found = -1;
    if (key) {
        if (const auto it = index.find(*key); it != index.end()) {
            const std::vector<std::int32_t>& records = it->second;
            // The binary search needs the record list ascending, which holds because
            // table_join_effe fills the index in record order. With the key at records 2, 5 and 9
            // and `at` 6 it finds 9; with `at` 10 it reaches the end and wraps to 2.
            const auto next = std::lower_bound(records.begin(), records.end(), at);
            found = next != records.end() ? *next : records.front();
        }
    }
    // The modulo brings `at` back to 0 after the last record, so it stays within 0 to m - 1. A
    // miss moves it too: from 3 to 4 in a source of 10.
    at = ((found >= 0 ? found : at) + 1) % m;
    return found;
}

} // namespace
} // namespace copyfields_detail

std::string join_field_name(const std::string& name, const std::vector<std::string>& target_names)
{
    std::string u = to_upper(trim_blanks(name));
    // The digit d becomes the character d places after "@", so "2010POP" is tried as "B010POP".
    if (!u.empty() && u[0] >= '0' && u[0] <= '9')
        u[0] = static_cast<char>(64 + (u[0] - '0'));
    for (std::size_t attempt = 0;; ++attempt) {
        if (std::find(target_names.begin(), target_names.end(), u) == target_names.end())
            return u;
        // Each round tests the name built in the round before, so the limit is checked after the
        // test: the name with the last of the 36 suffixes still gets its chance before the error.
        if (attempt >= std::char_traits<char>::length(copyfields_detail::suffixes))
            raise_error(err::invalid_call, "No free name for the copied field " + name);
        // A suffix from the round before is taken off before the next goes on, so AREA leads to
        // AREA_1 and then AREA_2, not AREA_1_2. A name that already ends in an underscore and one
        // character loses that ending as well. Otherwise the cut to 8 leaves room for the two new
        // characters within 10: POPULATION becomes POPULATI_1.
        if (u.size() >= 2 && u[u.size() - 2] == '_')
            u.resize(u.size() - 2);
        else if (u.size() > 8)
            u.resize(8);
        u += '_';
        u += copyfields_detail::suffixes[attempt];
    }
}

std::optional<std::string> join_key(const dbase::Value& value, const dbase::Field& as_type)
{
    if (dbase::is_null(value))
        return std::nullopt;
    // The type is that of the source's key even when the value comes from the target; both sides
    // have to pass the same field here, or their keys would take different forms.
    const int type = dbase::dao_type(as_type);
    if (type == dbase::dao::text) {
        // A number from the target is compared with a text key by its shortest form: 12.0 matches
        // the text "12" but not "012".
        if (const auto* d = std::get_if<double>(&value))
            return copyfields_detail::number_key(*d);
        const auto* s = std::get_if<std::string>(&value);
        if (!s)
            return std::nullopt;
        // The cut comes before the trim, so leading blanks use up part of the 32 characters.
        // Letter case is left alone here, so "Oak" and "OAK" are different keys.
        return trim_blanks(s->substr(0, copyfields_detail::key_width));
    }
    if (type != dbase::dao::long_integer && type != dbase::dao::double_)
        return std::nullopt; // keys of other kinds have no common form
    double number = 0;
    // A text in the target can match a numeric source key, provided the whole conversion succeeds;
    // anything that is neither a number nor such a text gives no key.
    if (const auto* d = std::get_if<double>(&value))
        number = *d;
    else if (const auto* s = std::get_if<std::string>(&value); !s || !dbase::number_from_text(*s, number))
        return std::nullopt;
    if (type == dbase::dao::long_integer) {
        // Rounding lets a fractional target value meet a Long key: 2.5 looks for 2 and 3.5 for 4.
        number = std::nearbyint(number); // halves to even
        // Written as a negated "<=" so that NaN, for which the comparison is false, is turned away
        // along with numbers that are too large.
        if (!(std::abs(number) <= std::numeric_limits<std::int32_t>::max()))
            return std::nullopt; // no Long source key can hold it
    }
    return copyfields_detail::number_key(number);
}

void QuorJoinForm::CBbrowse_Click(int index)
{
    guarded("QUORJOIN:CBbrowse_Click", [&] {
        CmDlg& d = shell.cmdlg;
        dbtable_dialog_filter(d);
        // Cleared before the dialog opens, so that a flag left over from earlier work is not taken
        // for a cancel below.
        shell.abort_flag = 0;
        const std::string last = trim_blanks(shell.input_dataset_name);
        d.init_dir = !last.empty() && last.find('\0') == std::string::npos ? last : shell.workspace_folder;
        std::string title = trim_blanks(caption2command(std::string_view(shell.current_command)));
        d.dialog_title = name_capitalize(title) + (index == 0 ? ": Open Target File" : ": Open Source File");
        fileshow_open();
        // Back in the dialog: its own prompt, not the file dialog's.
        statusbar_change(copyfields_detail::prompt_set_options);
        // Leaving here on a cancel keeps the path, the key and the field list of the table chosen
        // before.
        if (shell.abort_flag != 0)
            return;
        const auto k = static_cast<std::size_t>(index != 0);
        if (k == 0)
            shell.target_table_path = d.file_name;
        TXTname[k] = trim_blanks(d.file_name);
        LoadJoinCombo(TXTname[k], CBXkey[k]);
        if (k == 1) {
            // The list of copyable fields is taken from the combo just loaded, so it follows the
            // source table without opening it a second time.
            LBXfields.clear();
            for (const std::string& field : CBXkey[1].items)
                LBXfields.add(field);
        }
    });
}

void QuorJoinForm::CbOK_Click()
{
    if (trim_blanks(CBXkey[0].text).empty()) {
        message_wait("Key Field Target File not yet defined, please try again", kind::regret);
        return;
    }
    if (trim_blanks(CBXkey[1].text).empty()) {
        message_wait("Key Field Source File not yet defined, please try again", kind::regret);
        return;
    }
    // Each refusal returns before close(), so the dialog stays open for another try. The list is
    // emptied first, since an earlier refused attempt or another command may have left names in
    // it.
    QuorExtend.List1.clear();
    for (std::size_t i = 0; i < LBXfields.items.size(); ++i) {
        if (LBXfields.selected[i])
            QuorExtend.List1.push_back(LBXfields.items[i]);
    }
    if (QuorExtend.List1.empty()) {
        message_wait("No fields selected for copying yet, please try again", kind::regret);
        return;
    }
    auto fixed = [](const std::string& text, std::size_t width) { return trim_blanks(text).substr(0, width); };
    // Mind the crossed names: field_source_file and model_origin_field carry the target's path and
    // key, while target_table_path and model_destination_field carry the source's. table_join_effe
    // reads them back the same way, so both places must change together.
    tables.field_source_file = fixed(TXTname[0], 256);
    tables.model_origin_field = fixed(CBXkey[0].text, 10);
    shell.target_table_path = fixed(TXTname[1], 256);
    tables.model_destination_field = fixed(CBXkey[1].text, 10);
    tables.selected_item_count = static_cast<std::int32_t>(QuorExtend.List1.size());
    shell.abort_flag = 0;
    close();
}

void QuorJoinForm::CbCancel_Click()
{
    // This is what keeps quorjoin_init from running the join once the form is gone; closing the
    // window by its box comes here too.
    shell.abort_flag = -1;
    close();
}

void quorjoin_init()
{
    guarded("quorjoin_init", [] {
        statusbar_change(copyfields_detail::prompt_set_options);
        QuorJoinForm form;
        shell.target_table_path = shell.cmdlg.file_name;
        form.TXTname[0] = trim_blanks(shell.target_table_path);
        LoadJoinCombo(form.TXTname[0], form.CBXkey[0]);
        // The reset has to follow LoadJoinCombo, which can leave the flag at -1 for an empty file.
        // From here on the flag is the form's answer: 0 after OK, -1 after Cancel.
        shell.abort_flag = 0;
        ui_driver().show_form(form);
        if (shell.abort_flag == 0)
            table_join_effe();
        shell.abort_flag = -1;
        statusbar_change(prompt::idle);
    });
}

void table_join_effe()
{
    // The log section and the wait box are declared outside the guarded block, so they outlive it
    // and are closed on every way out, an error included.
    const LogSection section = table_join_dump();
    LongOperation wait;
    guarded("table_join_effe", [&] {
        const std::string target_path = trim_blanks(tables.field_source_file);
        const std::string source_path = trim_blanks(shell.target_table_path);
        // The detail text is set to the table about to be opened, so that an error names the right
        // one of the two.
        shell.error_detail_text = target_path;
        trace_at(300);
        const std::string target_file = dbtable_file(target_path);
        const dbase::Table target(target_file);
        dbase::check_replaceable(target_file);
        shell.error_detail_text = source_path;
        const dbase::Table source(dbtable_file(source_path));
        trace_at(1500);
        const int target_key = copyfields_detail::field_named(target, tables.model_origin_field);
        const int source_key = copyfields_detail::field_named(source, tables.model_destination_field);

        // The new layout: the target's fields, then the copied ones.
        std::vector<std::string> target_names;
        std::vector<dbase::RebuildField> fields;
        for (int i = 0; i < target.field_count(); ++i) {
            target_names.push_back(target.fields()[static_cast<std::size_t>(i)].name);
            dbase::Field kept = target.fields()[static_cast<std::size_t>(i)];
            kept.name = clean_field_name(kept.name);
            // The second member is the column of the old table to take the values from; the copied
            // fields below get -1, which leaves their values to the callback given to
            // rebuild_table.
            fields.push_back({kept, i});
        }
        trace_at(1800);
        std::vector<int> copied;
        std::string renames;
        for (const std::string& name : QuorExtend.List1) {
            const int index = source.field_index(trim_blanks(name));
            if (index < 0) {
                shell.target_table_path = source_path;
                raise_condition(name, 62);
            }
            dbase::Field field = source.fields()[static_cast<std::size_t>(index)];
            // The type and width come over unchanged from the source; the name alone may differ. A
            // mere change of letter case counts as a rename and is reported, as in "Pop -> POP".
            field.name = join_field_name(name, target_names);
            if (field.name != name)
                renames += name + " -> " + field.name + crlf;
            fields.push_back({field, -1});
            copied.push_back(index);
        }
        if (!renames.empty())
            message_wait("To comply with Microsoft Jet engine naming conventions field names have been changed:" +
                             std::string(crlf) + renames,
                         kind::ok);

        trace_at(1010);
        tables.rewrite_table_base = extension_strip(target_path);
        wait.open("Expanding file " + to_upper(path_filename(target_file)) + "...");

        // Which source record each target record takes.
        trace_at(2900);
        const dbase::Field& key_type = source.fields()[static_cast<std::size_t>(source_key)];
        copyfields_detail::KeyIndex source_keys;
        // The source's keys are read once into the index. Records without a key are left out, so a
        // Null in the target never pairs with a Null in the source.
        for (std::int32_t r = 0; r < source.record_count(); ++r) {
            if (const auto key = join_key(source.value(r, source_key), key_type))
                source_keys[*key].push_back(r);
        }
        std::vector<std::int32_t> match;
        std::int32_t matched = 0;
        // `at` is carried from one target record to the next, so repeated keys are dealt out in
        // turn. With source keys A, B, A and three target records of key A, the matches are 0, 2
        // and 0 again.
        std::int32_t at = 0;
        for (std::int32_t r = 0; r < target.record_count(); ++r) {
            match.push_back(copyfields_detail::search(source_keys, source.record_count(),
                                                      join_key(target.value(r, target_key), key_type), at));
            matched += match.back() >= 0 ? 1 : 0;
        }

        trace_at(2700);
        {
            // A new wait text does not clear an abort asked for meanwhile.
            const auto abort_flag = shell.abort_flag;
            wait.open("Copying data from file " + to_upper(trim_blanks(path_filename(source_path))) + "...");
            shell.abort_flag = abort_flag;
        }
        trace_at(2400);
        const std::int32_t count = target.record_count();
        const auto first_copied = static_cast<int>(target_names.size());
        // All matches are settled before the rewrite starts, so the callbacks below need no
        // search: they look up the source record by the target record's number.
        const bool complete = rewrite_with_backup(target_file, true, [&] {
            return dbase::rebuild_table(
                target, fields,
                [&](std::int32_t record, int field) -> dbase::Value {
                    const std::int32_t from = match[static_cast<std::size_t>(record)];
                    if (from < 0)
                        return {};
                    // `field` counts in the new layout, where the copied fields follow the
                    // target's own. With 5 target fields, field 6 is copied[1].
                    return source.value(from, copied[static_cast<std::size_t>(field - first_copied)]);
                },
                [&](std::int32_t done) {
                    progress_count(done, count);
                    // A false answer tells the rebuild to stop once the user has asked for an
                    // abort; the flag is tested again below, so no success message appears after
                    // one.
                    return shell.abort_flag == 0;
                });
        });
        trace_at(3300);
        wait.close();
        if (!complete || shell.abort_flag != 0)
            return;
        // Both counts are of target records. A source record used by several of them counts each
        // time, and source records that were never used are not mentioned.
        message_wait("Join completed successfully" + std::string(crlf) + " " + std::to_string(matched) +
                         " records matched" + crlf + " " + std::to_string(count - matched) + " records unmatched" +
                         crlf,
                     kind::ok);
    });
}

} // namespace qv
