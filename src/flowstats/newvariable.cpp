/*
 * Lets the user build a formula and stores its result as a field of the map, origin or destination
 * table, or of a table chosen by name. The menu commands check the active file and call
 * quoradd_init(), which finds the target from the current command, shows the formula window and
 * then the save window, and calls quoradd_effe() only if both were confirmed. The formula, target
 * and field travel in tables and shell rather than as arguments. A batch section fills that same
 * state through quoradd_load(), and quoradd_section() logs it under the same keys. The static
 * objects at the end connect all this to the menu, the batch reader and the calculator.
 */
#include "flowstats/newvariable.h"

#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/models.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/calculator.h"
#include "tables/dbtable.h"
#include "tables/quoradd.h"
#include "tables/quorsave.h"
#include "tables/resultfield.h"
#include "tables/tablemanager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

// The position is the button index that Command6_Click() receives: 0 to 9 are the digits, 16 is
// #pi and 20 is @sin. Reordering the list changes what the buttons type.
const std::array<const char*, 36> keypad_captions = {
    "0",    "1",   "2",    "3",    "4",    "5",    "6",    "7",    "8",    "9",    "^",    "*",
    "/",    "+",   "-",    ".",    "#pi",  "#e",   "(",    ")",    "@sin", "@cos", "@tan", "@exp",
    "@log", "@ln", "@abs", "@int", "@sgn", "@num", "@avg", "@min", "@max", "@sum", "@std", "@sqr"};

namespace newvariable_detail {
namespace {

// Longest formula in characters. The window cuts a longer text to this length, while the batch
// reader refuses it.
constexpr std::size_t formula_width = 256;

struct Target {
    const char* caption;
    const char* log_word;
    const char* missing;
};
// Indexed by tables.calc_target, so the order is fixed: 0 map, 1 origins, 2 destinations, 3 a
// table. The last has no missing-file text because front_end() is called only for the first three.
constexpr std::array<Target, 4> targets = {{
    {"New Variable &Map File", "MAP OBJECTS", "you must first activate a Map File in your project"},
    {"New Variable &Origin File", "ORIGINS", "you must first activate an Origin File in your project"},
    {"New Variable &Destination File", "DESTINATIONS", "you must first activate a Destination File in your project"},
    {"&Calculate Field", "TABLE", ""},
}};

bool operand(char c)
{
    return formula_char_is_operand(c);
}

bool is_prefix(char c)
{
    return c == '#' || c == '@';
}

bool command_is(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

// A blank path ends the command with the target's own message. The target is not passed on:
// quoradd_init() works it out again from shell.current_command.
void front_end(int target, const std::string& path)
{
    menubutton_dump(targets[static_cast<std::size_t>(target)].caption);
    if (trim_blanks(path).empty()) {
        message_wait(std::string("In order to 'Calculate New Variables' for this file type, ") +
                         targets[static_cast<std::size_t>(target)].missing,
                     kind::at);
        return;
    }
    quoradd_init();
}

// Where the calculator finds the active files and their selections.
CalcTargetSource target_source()
{
    CalcTargetSource source;
    source.file_path = [](std::int16_t target) -> std::string {
        const MapfilesState& m = mapfiles;
        switch (target) {
        case 0:
            // Without a map file the answer is empty, rather than a table name derived from a
            // blank path. A negative map version selects the line table, as it selects the letter
            // L below.
            return trim_blanks(m.map_file_path).empty() ? std::string()
                                                        : map_attribute_table(m.map_file_path, m.map_file_version < 0);
        case 1: return m.origin_file_path;
        case 2: return m.destination_file_path;
        default: return {};
        }
    };
    source.kind_code = [](std::int16_t target) -> char {
        if (target == 1)
            return 'R';
        if (target == 2)
            return 'C';
        return mapfiles.map_file_version < 0 ? 'L' : 'P';
    };
    source.selected = [](char kind) {
        // The lookup goes by Iorder, so that index is made current first.
        rc_table.set_index(RcIndex::Iorder);
        return rc_table.selected_by_iorder(std::string(1, kind));
    };
    return source;
}

} // namespace
} // namespace newvariable_detail

std::string map_attribute_table(const std::string& map_path, bool lines)
{
    // The flag is turned round: this function is told whether the map has lines,
    // attribute_table_name() the opposite.
    return data_table_path(attribute_table_name(trim_blanks(map_path), !lines));
}

QuorAddForm::QuorAddForm()
{
    // Cancelled until proven otherwise: only CbOK_Click() clears the flag, so a window closed in
    // some other way stores nothing.
    shell.abort_flag = -1;
}

void QuorAddForm::List1_Click(int index)
{
    List1.list_index = index;
    CBadd_enabled = true;
}

void QuorAddForm::List1_DblClick(int index)
{
    List1_Click(index);
    CBadd_Click();
}

// Puts the selected field name at the caret and a blank at the end of the text, then moves the
// caret to the end. With the caret at 0, adding POP to +3 gives POP+3 and a blank. Without a
// selection nothing changes.
void QuorAddForm::CBadd_Click()
{
    const std::string v = List1.selected();
    if (v.empty())
        return;
    std::string& t = TBconst;
    // The caret is clamped because it may lie beyond a text that has since become shorter.
    std::size_t a = std::min(caret, t.size());
    const std::string s = (a == 0 || (!t.empty() && t.back() == ' ')) ? "" : " ";
    if (a == 0) {
        t = v + t + " ";
    } else if (a == t.size()) {
        if (newvariable_detail::operand(t.back()))
            t += " ";
        t += s + v + " ";
    } else {
        if (newvariable_detail::operand(t[a - 1])) {
            t.insert(a, " ");
            // Steps over the blank just inserted, so the name lands behind it and not against the
            // operand.
            ++a;
        }
        t = t.substr(0, a) + s + v + t.substr(a) + " ";
    }
    caret = t.size();
}

void QuorAddForm::Command6_Click(int index)
{
    if (index < 0 || index >= static_cast<int>(keypad_captions.size()))
        return;
    const std::string c = keypad_captions[static_cast<std::size_t>(index)];
    // Only these six keys are set off by blanks. Digits, the point and ^ are typed bare, so 1 and
    // 2 give 12, while 2 followed by * gives 2 * with a blank on each side of the sign.
    const bool op = c.size() == 1 && std::strchr("+-()*/", c[0]) != nullptr;
    std::string& t = TBconst;
    const std::size_t a = std::min(caret, t.size());
    if (a == 0) {
        t = c + (op ? " " : "") + t;
    } else if (a == t.size()) {
        if (op && t.back() != ' ')
            t += " ";
        t += c;
        if (op)
            t += " ";
    } else {
        t.insert(a, c);
    }
    caret = t.size();
}

void QuorAddForm::Command1_Click()
{
    TBconst.clear();
    caret = 0;
}

// Deletes the item to the left of the caret: a whole operand with its # or @, or else a single
// character, together with the blanks around it. In 2 * 3 with the caret at 3, the sign is at
// index 2, so b goes from 2 to 1 and i from 3 to 4. What remains is 2 3 with one blank between,
// and the caret is at 1.
void QuorAddForm::Command2_Click()
{
    std::string& t = TBconst;
    const std::size_t a = std::min(caret, t.size());
    if (a == 0)
        return;
    // Positions count from 1: the character at position p is t[p - 1].
    const std::size_t n = t.size();
    // The text before b and the text from i on are kept; everything between them is dropped. Both
    // start around the one character left of the caret.
    std::size_t i = a;
    std::size_t b = a - 1;
    // Grows in both directions, so a caret in the middle of a name removes all of it. The prefix
    // is taken only if it directly precedes the name.
    if (newvariable_detail::operand(t[i - 1])) {
        while (b > 0 && newvariable_detail::operand(t[b - 1]))
            --b;
        if (b > 0 && newvariable_detail::is_prefix(t[b - 1]))
            --b;
        while (i < n && newvariable_detail::operand(t[i]))
            ++i;
    } else if (newvariable_detail::is_prefix(t[i - 1])) {
        while (i < n && newvariable_detail::operand(t[i]))
            ++i;
    }
    // Blanks on both sides go too; a single one is put back below if text remains on both sides.
    if (b > 0)
        while (b > 0 && t[b - 1] == ' ')
            --b;
    if (i < n)
        while (i < n && t[i] == ' ')
            ++i;
    if (b > 0)
        t = i == n ? t.substr(0, b) : t.substr(0, b) + " " + t.substr(i);
    else
        t = t.substr(i);
    caret = b;
}

void QuorAddForm::CbOK_Click()
{
    shell.abort_flag = 0;
    // tables.option_text is where the log section takes the formula from, and where the batch
    // reader puts it.
    tables.option_text = TBconst.substr(0, std::min(TBconst.size(), newvariable_detail::formula_width));
    close();
}

void QuorAddForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void CreaAddMap_Go()
{
    newvariable_detail::front_end(0, mapfiles.map_file_path);
}

void CreaAddOrig_Go()
{
    newvariable_detail::front_end(1, mapfiles.origin_file_path);
}

void CreaAddDest_Go()
{
    newvariable_detail::front_end(2, mapfiles.destination_file_path);
}

// Two windows in a row, each of which must leave abort_flag at 0 for the next step to run. If no
// caption matches the current command, the target and the path stay as they were.
void quoradd_init()
{
    guarded("quoradd_init", [] {
        statusbar_change(18);
        const MapfilesState& m = mapfiles;
        if (newvariable_detail::command_is(newvariable_detail::targets[0].caption)) {
            const bool lines = m.active_file_slots[1].object_mode == 2;
            const std::string table = map_attribute_table(m.map_file_path, lines);
            float size = 0;
            // The size comes back through the second argument. Below 1 there is no usable
            // attribute table, so the command stops before opening a window.
            filename_check(table, size);
            if (size < 1) {
                message_wait("Can't compute for map objects because file" + std::string(crlf) + path_expand(table) +
                                 " is missing!",
                             kind::ok);
                shell.abort_flag = -1;
                return;
            }
            tables.calc_target = 0;
            shell.target_table_path = table;
        } else if (newvariable_detail::command_is(newvariable_detail::targets[1].caption)) {
            tables.calc_target = 1;
            shell.target_table_path = m.origin_file_path;
        } else if (newvariable_detail::command_is(newvariable_detail::targets[2].caption)) {
            tables.calc_target = 2;
            shell.target_table_path = m.destination_file_path;
        } else if (newvariable_detail::command_is(newvariable_detail::targets[3].caption)) {
            tables.calc_target = 3;
            // This command has no active file to go by; its table is the one last chosen in the
            // file dialog.
            shell.target_table_path = trim_blanks(shell.cmdlg.file_name);
        }
        QuorAddForm form;
        loadvarlist(trim_blanks(shell.target_table_path), form.List1, 1);
        form.Caption += " [" + trim_blanks(shell.current_command) + "]";
        ui_driver().show_form(form);
        if (shell.abort_flag == 0) {
            quorsave_init();
            // Set back to cancelled before the save window opens. Otherwise the 0 left by the
            // formula window would pass for a confirmation when the user closes this one.
            shell.abort_flag = -1;
            quorsave_show();
            if (shell.abort_flag == 0)
                quoradd_effe();
        }
        statusbar_change(prompt::idle);
    });
}

// Writes the keys that quoradd_load() reads back and returns the section still open, so the caller
// can add to it. When no log is being written the section is returned without keys.
LogSection quoradd_section()
{
    LogSection section("COMPUTE VARIABLE");
    if (log_writing()) {
        // Clamped because the number indexes targets, which has four entries.
        const std::int16_t target = std::clamp<std::int16_t>(tables.calc_target, 0, 3);
        log_key("WRITE RESULTS TO:");
        log_text_value(newvariable_detail::targets[static_cast<std::size_t>(target)].log_word);
        // The other targets are found again through the project's active files, so only a free
        // table needs its name logged.
        if (target == 3) {
            log_key("TABLE NAME:");
            log_text_value(trim_blanks(shell.target_table_path));
        }
        log_key("FORMULA:");
        log_text_value(trim_blanks(tables.option_text));
        log_key("FIELD NAME:");
        log_text_value(trim_blanks(tables.result_field_names[0]));
        log_key("FIELD DECIMALS:");
        log_number_value(tables.result_field_decimals[0]);
        if (tables.store_unselected_flag == -1) {
            log_key("VALUE FOR UNSELECTED RECORDS:");
            log_text_value(trim_blanks(tables.select_method));
        }
    }
    return section;
}

// Reads a batch section into the state that the windows would have filled. The defaults come
// first, so a key absent from the section leaves a known value and not one from an earlier
// command.
void quoradd_load()
{
    models_defaults();
    tables.select_method = "RETAIN";
    tables.store_unselected_flag = 0;
    guarded("quoradd_load", [] {
        section_read("COMPUTE VARIABLE", [](const std::string& key) {
            MapfilesState& m = mapfiles;
            if (key == "# WRITE RESULTS TO:") {
                const std::string word = to_upper(trim_blanks(batch_value()));
                // Unselected records need a value of their own only if the file is limited to a
                // subset; -1 then stands for yes, as quoradd_section() tests it.
                const auto subset = [&](int slot) {
                    return static_cast<std::int16_t>(
                        m.active_file_slots[static_cast<std::size_t>(slot)].subset_flag ? -1 : 0);
                };
                if (word == "ORIGINS") {
                    tables.calc_target = 1;
                    shell.target_table_path = m.origin_file_path;
                    tables.store_unselected_flag = subset(2);
                } else if (word == "DESTINATIONS") {
                    tables.calc_target = 2;
                    shell.target_table_path = m.destination_file_path;
                    tables.store_unselected_flag = subset(3);
                } else if (word == "TABLE") {
                    // The path is left alone here and comes from the table name key, which the log
                    // writes after this one.
                    tables.calc_target = 3;
                } else {
                    // Any other word, MAP OBJECTS included, means the map's attribute table.
                    tables.calc_target = 0;
                    tables.store_unselected_flag = subset(1);
                    shell.target_table_path = map_attribute_table(m.map_file_path, m.map_file_version < 0);
                }
                // Recording the command clears abort_flag; it is not set here.
                menubutton_dump(newvariable_detail::targets[static_cast<std::size_t>(tables.calc_target)].caption);
            } else if (key == "# TABLE NAME:") {
                shell.target_table_path = batch_value();
            } else if (key == "# FIELD NAME:") {
                batch_result_field(0);
            } else if (key == "# FIELD DECIMALS:") {
                batch_decimals(tables.result_field_decimals[0]);
            } else if (key == "# FORMULA:") {
                // Cut, a formula would compute something else.
                const std::string formula = batch_value();
                // Exactly 256 characters still pass. A longer formula is reported and not stored.
                if (formula.size() > newvariable_detail::formula_width)
                    batch_value_invalid(key, formula,
                                        "a formula holds at most " +
                                            std::to_string(newvariable_detail::formula_width) + " characters");
                else
                    tables.option_text = formula;
            } else if (key == "# VALUE FOR UNSELECTED RECORDS:") {
                tables.select_method = batch_value();
            } else {
                // Tells section_read() that the key was not taken here.
                return false;
            }
            return true;
        });
    });
}

namespace newvariable_detail {
namespace {

// Initialised at program start for its effect: it ties the section name to its reader and to the
// function that carries it out.
const bool compute_row = connect_section("COMPUTE VARIABLE", &quoradd_load, &quoradd_effe);
// Joined by &&, so each hook is filled only if the one before it reported success.
const bool compute_hooks = quoradd_dump().fill(&quoradd_section) && calc_target_source().fill(target_source()) &&
                           table_commands().quoradd_init.fill(&quoradd_init);
// An array rather than a chain of &&, so each menu command is connected whatever the others
// return.
const bool compute_items[] = {
    connect_menu_command("CreaAddMap", [](int) { CreaAddMap_Go(); }),
    connect_menu_command("CreaAddOrig", [](int) { CreaAddOrig_Go(); }),
    connect_menu_command("CreaAddDest", [](int) { CreaAddDest_Go(); }),
};

} // namespace
} // namespace newvariable_detail

} // namespace qv
