// The PROJECT SECTION of the command log: the whole current project, written
// whenever a project is applied while a log is written and at the head of
// every Full log (then with "# PROJECT RESET:" "YES" and the cosmetics of
// the map window inside it), and read back by the batch runner, which then
// applies the project. The cosmetics sections nested in it are read by the
// readers of their own rows in the section table.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct ProjectRecord;

// Writes the whole section at log_indent; nothing unless the log is written.
void project_dump();
// Reads the section after its begin line into the project record, the flow
// field names and the live slots, and writes the project file. abort_flag
// -1 (with batch_error_code) stops the batch.
void project_load();
// The runner's executor of the section: applies the project, lists it first
// among the recent projects and redraws.
void project_section_effe();

// The field names of a flow file's table; none when it cannot be read,
// and then `failure`, when given, says why (the error, naming the file).
std::vector<std::string> flow_table_fields(const std::string& flow_file, std::string* failure = nullptr);
// Sets in `record` the positions, among a flow table's field `names`, of
// the active flow file's size, origin and destination fields; a name not
// found leaves its position.
void flow_field_positions(ProjectRecord& record, const std::vector<std::string>& names);

// Why a replay may not write the project file `path`, said after its name
// ("is a FIFO, not a plain file"); "" for a project file (".fpf") that does
// not exist yet or holds at least one project record.
std::string project_file_replay_refusal(const std::string& path);

} // namespace qv
