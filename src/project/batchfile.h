// The batch runner: replays a command log section by section. For each
// section the command's reader sets the command's parameters from the
// section (sections.h holds the table), then its executor runs, with the
// section's stored questions answered from the log; messages and progress
// go to the report (report.h). After every section the runner resumes at the
// remembered byte position of the next line, reopening the batch file only
// when an executor closed it, so a replay's cost grows with the log's length.
//
// batch_file_number: > 0 while a batch runs, 0 none, < 0 parked.
// A run has failed when abort_flag is left set or batch_error_code is not 0
// (a halt code, or -1 after the error handler reported an error); a failed
// run never closes with "processed successfully!".
#pragma once

#include "platform/hook.h"
#include "project/state.h"

#include <cstdint>
#include <string_view>
#include <functional>
#include <optional>
#include <string>

namespace qv {

// A section's reader found no usable file at `path`: halts the run with
// "File missing from directory:" or, for a file of no bytes, "File is
// empty:", naming the path; one that is no plain file (outputrule.h) halts
// with "Invalid value in batch file:", naming the path and what it is.
void batch_file_refused(const std::string& path);

// Starts a run of the file named by input_file_path; returns when it is over.
void batchfile_set();
// The report of an unattended run of `batch_path` (log_run.txt, with /SHELL
// log_shell.txt): a report that stands under that name in another letter
// case is that report, replaced by the run; a link at its name is replaced,
// never followed.
std::string batch_report_path(const std::string& batch_path, bool shell_run);
void batchfile_effe();
// What the last run wrote outside its workspace, as one line: how many files
// and in which folders; "" when nothing.
std::string outside_writes_summary();
void batchfile_open();
// The "/Batall" series of a menu run: every file with the batch file's
// extension in its folder, in the listing's order.
void batchfile_all();
// Shows the halt message naming `where` (routine or section).
void batch_errors(const std::string& where);
// The text of a halt code as the halt message shows it.
std::string batch_error_text(int code);
// The front end of "Run Log in &Batchmode": asks for the log and runs it.
void batch_menu_front_end();

// Reads the next line of the batch file into batch_line and counts it;
// false at the end of the file (batch_line keeps the last line).
bool batch_read_line();
// Gives the line last read back to the batch: the next batch_read_line
// returns it again (a reader that met the next key while reading a list).
void batch_unread_line();
// The next read starts at the batch file's first line.
void batch_position_reset();
// Whether the batch file has lines left.
bool batch_more();
// The value line after a key: the next line, counted and trimmed. A value
// written as a number no Single holds halts the run at the key, unless the
// key names a text (key_holds_text).
std::string batch_value();
// Whether the log key (as "# OUTPUT FILE:") takes a name, a folder, a list of
// names or an option's words, never a number: one of its words is NAME, FILE,
// FOLDER, TITLE, FONT, TABLE or LIST, or its last OPTION, FIELD, AS or SPACE
// (or it is WEIGHT, FORMULA or PROJECTION PARAMETER STRING), and it is no
// count or decimals key.
bool key_holds_text(std::string_view key);
// Halts the run at the current section on a value read after `key` that is
// no number or out of its range, naming key, value, section and `why`.
void batch_value_refused(const std::string& key, const std::string& value, const std::string& why = {});
// The same for a value that is no number's: a name, a word or a count that
// no command can take ("Invalid value").
void batch_value_invalid(const std::string& key, const std::string& value, const std::string& why);
// The same for a key that the section lacks and its command needs.
void batch_key_missing(const std::string& key, const std::string& why);
// Stops the run at the section being read with the halt `code` and its
// detail: what the menu would refuse before the command's dialog.
void batch_section_refused(int code, const std::string& detail);
// The output file a section names by its `name_key` line (`name`, nullopt
// when the section holds no such line) in `folder` (name_in_folder). A missing
// name, or one that names no file (output_name_refusal, a folder part
// allowed), halts the run at `name_key` as an empty value does, before
// anything is written, and gives "". Every section reader that takes an
// output's folder and name joins them here.
std::string batch_output_path(const std::string& name_key, const std::optional<std::string>& name,
                              const std::string& folder);
// At an output's key: halts the run at `key` when `name`, given, names no
// file (output_name_refusal, a folder part allowed).
void batch_output_name_check(const std::string& key, const std::string& name);
// `value`, read after `key`, as a Single (text2single); a value that is no
// number halts the run at the key, saying `why` (the Single it gives is then
// not used): a word or an empty line is never read as 0.
float batch_single_of(const std::string& key, const std::string& value, const std::string& why = "it is no number");
// The next value as batch_single_of reads it after the key just read.
float batch_number();
// The value after `key` as a Single (text2single); a value that is no number
// halts the run at its key and gives none, so that a word or an empty line
// never reads as 0.
std::optional<float> batch_single(const std::string& key);
bool text2bool();

// The reader contract's loop over the section `name` from the line after its
// begin line: `on_key` gets each trimmed key line and reads its values (it
// returns false for a key it does not know); question, reply and message
// blocks go to their readers; text lines are skipped; the loop stops at
// "# END <name> SECTION" (or an older name's end line). An unknown key sets
// batch_error_code 10 and abort_flag and returns false.
bool section_read(const std::string& name, const std::function<bool(const std::string& key)>& on_key);

// Whether the last run succeeded (for the exit status of unattended runs).
bool batch_succeeded();

// A Full log's replay starts from a reset map window; the map window
// registers that reset.
using FullReset = void (*)();
extern constinit Hook<FullReset> full_reset_hook;
bool register_full_reset(FullReset reset);
// Resets the map window under the kind code "RST", which records nothing;
// current_command is kept across it.
void full_reset();

// Why the section just read cannot run, asked once its reader is done and
// before its command starts: its outputs as named (two results under one
// name) would lose one; "" when it can. The result slots' owner fills it.
using SectionOutputsRefusal = std::string (*)();
extern constinit Hook<SectionOutputsRefusal> section_outputs_refusal_hook;

// After a command failed in a menu replay, every file but the map file set
// is closed; the map files register how.
using CloseAfterError = void (*)();
extern constinit Hook<CloseAfterError> close_after_error_hook;
bool register_close_after_error(CloseAfterError close);

// A break in a batch or model run; `text` names what to look at.
void Break_BF_effe(const std::string& text);

} // namespace qv
