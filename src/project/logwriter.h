// The command log writer: choosing and opening a log with its header,
// recording menu buttons, and the helpers every command's section writer
// uses (key and value lines with their indents, breaks). A log is a batch
// file: every line that carries structure begins, after its blanks, with
// "#"; readers trim lines, so indents are layout only. Each entry reopens
// the file for appending, so it is on disk before the program goes on.
//
// Section grammar (n = log_indent when the section opens):
//   n      "# BEGIN <NAME> SECTION"
//   n+5    "# <KEY>:"            each key followed by one value line
//   n+8    text or Boolean value ("TRUE"/"FALSE")
//   n+7    number in print form (a blank in the sign position)
//   n+5    message, question and reply blocks of the running command
//   n      "# END <NAME> SECTION"
#pragma once

#include "platform/hook.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// Opens the command log for appending under its number when it is not
// open. An open log stays open: its lines go on through the descriptor it
// was made with, each flushed as written, never to what stands at its name
// since.
void logfile();
// Writes one line of the log, with `indent` blanks in front.
void log_line(int indent, std::string_view text);
// Writes each CR LF separated line of `text` at log_indent + 3 blanks.
void message2log(std::string_view text);

// Starts a new log: proposes "QVlogNNN.flg", asks for the name in the save
// dialog, opens it and writes the header (for a Full log also the project
// section). abort_flag 0: a log is open; -1: cancelled or failed. A
// cancelled name leaves a log that was open open.
void log_openfile();
// The first free "QVlogNNN.flg" of the workspace folder.
std::string log_name_proposal();
void header_dump();
// Whether the command being run is "&Full Log".
bool full_log_command();
// Records the start of the command of a menu caption ("&Network Distance").
void menubutton_dump(const std::string& caption);
// One record of the trace file ("/Trace"): what, when, the batch's folder and alias.
void trace_record(const std::string& what);
void AddBreak_dump();
std::int16_t indent_decrease(std::int16_t n);

// Value lines at the current log_indent (the section's key indent).
void log_key(std::string_view key);          // indent:     "# " + key
void log_text_value(std::string_view value); // indent + 3
void log_number_value(double value);         // indent + 2, print form
void bool2text(bool value);                  // indent + 3, "TRUE"/"FALSE"

// The open part of a command's section, the one way a section is written:
// opens with the begin line and raises log_indent by 5; its destructor
// lowers it again and adds the end line, also when the command stops early,
// so every log the program writes replays. Writes nothing unless
// log_writing(). A section writer that writes the keys as well returns its
// LogSection to the executor, which keeps it open while the command runs.
//
// Every line written while a section is open (its keys, the run's messages,
// questions and replies, an inner section) is held with it, and the section
// reaches the log whole at its close only when the command ran: abort_flag
// clear and no error on its way out. A command stopped by the user at any
// stage, or by an error, leaves nothing of itself in the log, so the log's
// replay writes only what the window wrote.
//
// Without a name it is a hold: no begin or end line and no indent, only
// the lines written while it is open, passed on whole when the command ran.
// A command whose section is written before its run, with blocks of its
// own after the section, runs inside a hold.
class [[nodiscard]] LogSection {
public:
    explicit LogSection(std::string name);
    LogSection() : LogSection(std::string()) {}
    ~LogSection();
    LogSection(LogSection&& other) noexcept;
    LogSection(const LogSection&) = delete;
    LogSection& operator=(const LogSection&) = delete;
    LogSection& operator=(LogSection&&) = delete;
    // Ends the section now: written when abort_flag is clear, else dropped.
    void close();

    // The lines held for an open section.
    struct Held;

private:
    // Ends the section: into the log (or the section around it) when `ran`.
    void end(bool ran);

    std::string name_;
    std::unique_ptr<Held> held_;
    // An error that unwinds the command closes its section unrun.
    int exceptions_ = 0;
};

// The command of the innermost open section refused: the section is
// dropped at its close whatever abort_flag says (the message service's
// refusal calls it). Nothing happens without an open section.
void log_section_refused();

// A Full log starts by resetting the map window and writing the project
// section; the project subsystem registers that step.
using FullLogStart = void (*)();
extern constinit Hook<FullLogStart> full_log_start_hook;
bool register_full_log_start(FullLogStart start);
void run_full_log_start();

// Whether section writers write now: a log is open, the run has a window
// and logging is not suppressed.
bool log_writing();

} // namespace qv
