// The table of log sections that the batch runner replays: every section
// name of the command log, its older names, and how the runner treats it.
// A command's row is connected to the command's reader (`_load`) and
// executor (`_effe`) by one line in the command's own file, at namespace
// scope, for example in distance/netmatrix.cpp:
//
//   const bool netmatrix_row = connect_section("CREATE NETWORK DISTANCE TABLE", &netmatrix_load, &netmatrix_effe);
//
// (the name without "# BEGIN " and " SECTION"; an older name of the row
// finds the same row). Put the line in the file that defines the executor;
// the program, its tests and benchmarks link every object of every library,
// so the line runs before main() even while no menu calls the command yet.
// A name the table does not know, or a row connected twice, stops the
// program at start-up; tests put another command in a row only through a
// SectionOverride. A row whose command is not connected yet stops a
// replay with a halt message naming the section, as does a section name the
// table does not hold. The reader follows the reader contract (batchfile.h
// `section_read` does the loop); the runner then checks that the section
// ended with its end line and runs the executor with the stored questions
// from slot 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

using SectionReader = void (*)();
using SectionExecutor = void (*)();

enum class SectionKind {
    command,     // reader, then (unless it set abort_flag) executor
    reader_only, // the reader does all, no executor
    passed_over, // read over like text lines
    refused,     // made by an edition this program cannot replay
};

struct SectionRow {
    std::string name;
    std::vector<std::string> aliases;
    SectionKind kind = SectionKind::command;
    SectionReader load = nullptr;
    SectionExecutor effe = nullptr;
};

// Connects a row of the table; returns true so that a file can connect it
// from a static initialiser.
bool connect_section(std::string_view name, SectionReader load, SectionExecutor effe = nullptr);

// Puts another reader and executor in a row for its own life (nullptr for
// both removes the command) and restores the row when it ends.
class SectionOverride {
public:
    SectionOverride(std::string_view name, SectionReader load, SectionExecutor effe = nullptr);
    ~SectionOverride();
    SectionOverride(const SectionOverride&) = delete;
    SectionOverride& operator=(const SectionOverride&) = delete;

private:
    SectionRow& row_;
    SectionReader saved_load_;
    SectionExecutor saved_effe_;
};

// The row of a section line ("# BEGIN CREATE HULL SECTION", trimmed), with
// the name as it stands in the line; nullptr when the line names no row.
const SectionRow* section_row(std::string_view trimmed_line, std::string* name_in_line = nullptr);

// The section name of a "# BEGIN <name> SECTION" line, or "" for any
// other line.
std::string section_name_of(std::string_view trimmed_line);

// Whether `trimmed_line` ends the section that began as "# BEGIN <name>
// SECTION": its own end line, or that of the row's name or an older name.
// Every reader of the log asks this one question here.
bool section_end_line(std::string_view name, std::string_view trimmed_line);

const std::vector<SectionRow>& section_table();

} // namespace qv
