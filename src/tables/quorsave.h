// Store Model Results: the dialog through which every result-producing
// command names its result fields and files. quorsave_init prepares one row
// per storable result of the running command from the table of recipes; the
// dialog's OK checks the names and writes row i into result slot i, which the
// executors, their log writers and add_dbf_field read. This file holds the
// dialog's logic; its widgets are in quorsave_form.cpp.
//
// Calling order in every command: set the inputs the recipe reads
// (target_table_path, field_source_file, input_dataset_name, the model
// parameters), then quorsave_ask(), and run the executor only when it
// returns true. quorsave_ask is quorsave_init, abort_flag -1, quorsave_show.
#pragma once

#include "platform/hook.h"
#include "platform/ui_driver.h"
#include "tables/state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qv {

// One row of the dialog: `Topic`(i), `Store`(i), `CBXfiname`(i), `Decimals`(i).
struct QuorSaveRow {
    std::string Topic; // "" for a row the command does not use
    bool visible = true;
    bool Store = false;
    ListControl CBXfiname; // the name typed or picked is its text
    int name_limit = 0;    // characters the name box takes; 0 no limit
    std::string Decimals = "2";
    bool decimals_visible = true;
    bool enabled = false; // name and decimals boxes take input: the Store_Click look
    // Picking an existing field gives the row that field's decimals: the
    // decimals before and the ones taken, so that a declined overwrite
    // gives them back.
    std::optional<std::pair<std::string, std::string>> decimals_before_pick;
    void decimals_pick_undo();
};

class QuorSaveForm final : public ModalForm {
public:
    // Form_Load: every row greyed, no caption of the command's own yet.
    QuorSaveForm();
    std::string form_name() const override { return "QuorSave"; }

    std::string Caption = "Store Model Results";
    std::array<QuorSaveRow, result_slot_count> rows;
    int focus_row = -1; // the name box that takes the focus after a refused OK

    void ComboCheck();
    void Store_Click(int index);
    // A name picked from the list takes the decimals that field has.
    void CBXfiname_Click(int index);
    void CBXfiname_Change(int index);
    // OK: closes the dialog with abort_flag 0 and the slots written, or
    // leaves it open after a message or a declined question: a name the
    // output rule refuses is said and asked again before the command runs.
    void Command1_Click();
    void Cancel_Click();
    // Form_QueryUnload with the close box: as Cancel.
    void close_box() override;
};

// The name check of the OK button: 0 no field of that name in the table,
// 1 a blank name or one no result field is written under (after a message),
// else the reply to the overwrite question (6 Yes, 7 No, 2 Cancel).
int checkfieldname(const std::string& name, const std::string& table_path);

// The characters the dialog of current_command takes as the name of result
// `slot` (10 for a field, more for a file); 0 when it offers no such row.
// A log's name is held to the same limit.
int result_name_limit(int slot);
// Whether the name of result `slot` is a file's name rather than a field's.
bool result_name_is_file(int slot);
// Whether it is a field's name made unique in a table (not a file's, nor a
// fusion result's).
bool result_name_is_field(int slot);
// The file result `slot` of current_command named `name` writes, which the
// output rule is asked about before anything runs: a model's result tables
// beside the distance table (the interaction matrix as its ".010" set, a
// table without extension as ".DBF"), other files as named.
std::string result_file_target(int slot, const std::string& name);

// Why the results of current_command cannot be stored under `names` (slot
// by slot, "" for a result not stored): two of them name one field (in any
// letter case, as a dBASE table knows its fields) or one file, and one
// result would be lost; "" when each has a name of its own. The words name
// both names and both results. The dialog's OK asks it of its rows, a log's
// replay of the slots its section filled (result_slots_clash), before
// anything runs. `repeated`, when given, is set to the slot of the second.
std::string result_names_clash(const std::array<std::string, result_slot_count>& names, int* repeated = nullptr);
std::string result_slots_clash();

// Prepares the dialog for current_command and leaves it loaded, not shown.
void quorsave_init();
// The loaded dialog, or nullptr.
QuorSaveForm* quorsave_form();
// Shows the loaded dialog modally through the ui driver and unloads it.
void quorsave_show();
// The calling order of the commands: true when the user confirmed with OK.
bool quorsave_ask();

// What the set-up and the OK read of the project's active files, which the
// map-file subsystem keeps above this library and registers once; without a
// source everything is empty. Subset flags by active-file slot: 1 the map
// file, 2 the origin file, 3 the destination file.
struct ResultFilesView {
    std::string origin_file_path;
    std::string destination_file_path;
    std::string flow_file_path;
    std::string distance_table_path;
    std::string map_table_path; // the attribute table of the map file
    bool map_lines = false;     // of a line map
    std::array<std::int16_t, 4> subset_flags{};
    std::int32_t origin_count = 0;
    std::int32_t destination_count = 0;
};
using ResultFilesSource = ResultFilesView (*)();
bool register_result_files_source(ResultFilesSource source);
ResultFilesView result_files();

// The slot itself, for tests' HookOverride.
Hook<ResultFilesSource>& result_files_hook();

// The gravity models' cut-off dialog, which the conversion subsystem
// registers once; it may set cutoff_min and cutoff_max.
using CutoffDialog = void (*)();
bool register_cutoff_dialog(CutoffDialog dialog);
Hook<CutoffDialog>& cutoff_dialog_hook();

} // namespace qv
