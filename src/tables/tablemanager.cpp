// Table Manager dispatch and the COPY FIELDS and REMOVE FIELDS sections.
#include "tables/tablemanager.h"

#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qv {

namespace tablemanager_detail {
namespace {

// Holds the one set of command hooks. A function-local static is built on the first call, so code
// that runs while the program is still loading can use it whatever the order in which files are
// initialised.
TableCommands& commands()
{
    static TableCommands c;
    return c;
}

// These widths match the limits stated for the fields in TablesState: 256 characters for a path,
// 10 for a field name. section_load cuts longer values to them.
inline constexpr std::size_t path_width = 256;
inline constexpr std::size_t key_field_width = 10;

// Ties a log key to the variable it fills. The key is spelled with its leading "# ", as
// section_load compares it, and the pointer must stay valid while the section is read.
struct ValueKey {
    const char* key;
    std::string* value;
    std::size_t width;
};

// The count goes out before the list because section_load needs it to know how many lines to take.
// Quotes around the items keep outer blanks, which list_item would otherwise trim away.
void write_list(const char* count_key, const char* list_key)
{
    const std::vector<std::string>& list = QuorExtend.List1;
    log_key(count_key);
    log_line(project.log_indent + 2, " " + std::to_string(list.size()) + " ");
    log_key(list_key);
    for (const std::string& item : list)
        log_text_value("\"" + item + "\"");
}

// The common frame of the two writers: the open section with its keys.
template <class Keys> LogSection section_dump(const char* name, Keys&& keys)
{
    // The section is opened even when no log is being written, and is handed to the caller still
    // open, so that the command's work can take place inside it.
    LogSection section(name);
    if (log_writing())
        guarded("table_section_dump", keys);
    return section;
}

// A whole number as the count lines hold it; anything else is the type
// mismatch of a number read from a text.
std::int32_t count_value(const std::string& text)
{
    const std::string t = trim_blanks(text);
    // Nine digits reach 999999999, which fits an int, while ten could overflow it. " 3 " gives 3;
    // an empty text, "-1" and "2.5" are refused. The unsigned char parameter is needed because
    // isdigit is undefined for negative values.
    if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        raise_error(err::type_mismatch, "The number of fields is no whole number: " + t);
    return std::stoi(t); // nine digits at most, checked above
}

// A list line: trimmed, without the double quotes around it.
std::string list_item(const std::string& line)
{
    std::string item = trim_blanks(line);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    // "POP" in quotes gives POP, and blanks inside the quotes survive.
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
        return item.substr(1, item.size() - 2);
    return item;
}

// The reader of both sections: value keys, the count key and the list key.
// A list that runs into a line beginning with "#" ends there, and that line
// is read as the next key.
void section_load(const std::string& name, const std::vector<ValueKey>& values, const char* count_key,
                  const char* list_key)
{
    // The callback answers true for a key it has dealt with and false for one that belongs to
    // neither the values, the count nor the list.
    section_read(name, [&](const std::string& key) {
        for (const ValueKey& v : values) {
            if (key == v.key) {
                *v.value = batch_value().substr(0, v.width);
                return true;
            }
        }
        if (key == count_key) {
            // Has to be read before the list key, as write_list orders them, since the loop below
            // takes its limit from this field.
            tables.selected_item_count = count_value(batch_value());
            return true;
        }
        if (key != list_key)
            return false;
        std::vector<std::string>& list = QuorExtend.List1;
        // List1 is shared program state, so names left by an earlier command must go before the
        // new ones are added.
        list.clear();
        // The count is tested before the read, so no line past the list is consumed. With a count
        // of 3 and two names followed by a "#" line, the list ends with two.
        for (std::int32_t k = 0; k < tables.selected_item_count && batch_read_line(); ++k) {
            const std::string item = trim_blanks(project.batch_line);
            // The test for empty guards the look at the first character. A blank line is no end of
            // the list: it is added as an empty name and uses up one of the count.
            if (!item.empty() && item[0] == '#') {
                batch_unread_line();
                break;
            }
            list.push_back(list_item(item));
        }
        return true;
    });
}

// The executor of a replayed section; a program without the command halts
// the batch instead of reporting a replay that did nothing.
void run_or_halt(const Hook<TableCommand>& effe, const char* section)
{
    if (effe) {
        effe();
        return;
    }
    // The section name goes into the detail so that the halt can tell which command was lacking,
    // and the abort flag marks the run as stopped.
    project.batch_error_code = halt::command_not_built;
    project.batch_error_detail = section;
    shell.abort_flag = -1;
}

// The hook is looked up when the section is replayed, not when it is registered, so one that is
// set later during start-up is still found.
void join_effe()
{
    run_or_halt(commands().table_join_effe, "COPY FIELDS SECTION");
}

void remove_effe()
{
    run_or_halt(commands().table_remove_effe, "REMOVE FIELDS SECTION");
}

// These constants exist for their initialisers, which connect each section name to its loader and
// executor while the program loads. The names must match those that section_dump and section_load
// use.
const bool copy_fields_row = connect_section("COPY FIELDS", &table_join_load, &join_effe);
const bool remove_fields_row = connect_section("REMOVE FIELDS", &table_remove_load, &remove_effe);

} // namespace
} // namespace tablemanager_detail

// Gives out the very object that table_set and the section executors read, so a hook assigned
// through it takes effect for both.
TableCommands& table_commands()
{
    return tablemanager_detail::commands();
}

void table_set()
{
    guarded("table_set", [] {
        // Trimmed and in lower case, to be compared with what caption2command makes of each menu
        // caption below.
        const std::string command = to_lower(trim_blanks(shell.current_command));
        const TableCommands& c = tablemanager_detail::commands();
        // The rows refer to the hooks instead of copying them. A command that matches no caption
        // leaves the loop with nothing done and no message.
        const struct {
            const char* caption;
            const Hook<TableCommand>& init;
        } rows[] = {
            {"&Calculate Field", c.quoradd_init},
            {"&Delete Fields", c.quorremo_init},
            {"&Field Statistics", c.quorStat_init},
            {"Copy Fields &Across Tables", c.quorjoin_init},
        };
        for (const auto& row : rows) {
            if (command != caption2command(std::string_view(row.caption)))
                continue;
            if (row.init) {
                row.init();
            } else {
                message_wait("The command " + caption2command(std::string_view(row.caption)) +
                                 " is not available in this program",
                             kind::regret);
                // Marks the command as not carried out, so that callers testing the flag do not go
                // on as if it had run.
                shell.abort_flag = -1;
            }
            return;
        }
    });
}

// The variable names run across the keys: field_source_file is written as the target file and
// target_table_path as the source file. table_join_load pairs them in the same way, so a change to
// one must be made in the other, or a replay would swap the two tables.
LogSection table_join_dump()
{
    return tablemanager_detail::section_dump("COPY FIELDS", [] {
        log_key("TARGET FILE:");
        log_text_value(trim_blanks(tables.field_source_file));
        log_key("KEY FIELD IN TARGET FILE:");
        log_text_value(trim_blanks(tables.model_origin_field));
        log_key("SOURCE FILE:");
        log_text_value(trim_blanks(shell.target_table_path));
        log_key("KEY FIELD IN SOURCE FILE:");
        log_text_value(trim_blanks(tables.model_destination_field));
        tablemanager_detail::write_list("NUMBER OF SELECTED FIELDS:", "LIST OF SELECTED FIELDS:");
    });
}

// The keys are those table_remove_load expects, there with "# " in front. List1 must already hold
// the fields to be removed when this runs.
LogSection table_remove_dump()
{
    return tablemanager_detail::section_dump("REMOVE FIELDS", [] {
        log_key("DATABASE FILE:");
        log_text_value(trim_blanks(shell.target_table_path));
        tablemanager_detail::write_list("NUMBER OF FIELDS TO BE REMOVED:", "LIST OF FIELDS TO BE REMOVED:");
    });
}

// Fills the same four variables and List1 that table_join_dump writes out, so that join_effe can
// then run on them without the dialog.
void table_join_load()
{
    menubutton_dump("Copy Fields &Across Tables");
    guarded("table_join_load", [] {
        tablemanager_detail::section_load(
            "COPY FIELDS",
            {{"# TARGET FILE:", &tables.field_source_file, tablemanager_detail::path_width},
             {"# KEY FIELD IN TARGET FILE:", &tables.model_origin_field, tablemanager_detail::key_field_width},
             {"# SOURCE FILE:", &shell.target_table_path, tablemanager_detail::path_width},
             {"# KEY FIELD IN SOURCE FILE:", &tables.model_destination_field, tablemanager_detail::key_field_width}},
            "# NUMBER OF SELECTED FIELDS:", "# LIST OF SELECTED FIELDS:");
    });
}

// Leaves the table path in target_table_path and the field names in List1, which is where
// table_remove_effe takes them from.
void table_remove_load()
{
    menubutton_dump("&Delete Fields");
    guarded("table_remove_load", [] {
        tablemanager_detail::section_load(
            "REMOVE FIELDS", {{"# DATABASE FILE:", &shell.target_table_path, tablemanager_detail::path_width}},
            "# NUMBER OF FIELDS TO BE REMOVED:", "# LIST OF FIELDS TO BE REMOVED:");
    });
}

} // namespace qv
