// Where the shell's messages, menu trail, progress and questions go: the
// command log, the batch runner and the report, which the project library
// keeps above the shell. The project library fills the sink at start-up
// (`record_sink_connect`, project/batchstart.h); a shell that writes through
// an empty sink is misconnected and stops as a programming error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct RecordSink {
    // Above 0 while a batch runs (its report takes the messages), below 0
    // while one is parked, 0 without one.
    std::int16_t (*batch_file_number)();
    // The name the status bar gives the running batch.
    std::string (*batch_alias)();
    // A command runs inside another or a model step runs: messages are
    // recorded, not shown.
    bool (*quiet)();
    // Records a message in the log or the batch's report.
    void (*message)(const std::string& text);
    // A line of the batch's report (a long operation's wait text).
    void (*report)(std::string_view line);
    // Records a menu click in the log; a click on a main menu item first
    // restarts the indent of the menu trail.
    void (*menu_button)(const std::string& caption);
    void (*menu_trail_reset)();
    // A question with its stored reply when a batch runs, else the person's.
    int (*question)(const std::string& text, int style, const std::string& title);
    // The error handler: a model step's quiet ends, and a batch halts as
    // reported; a folder that could not be entered names nothing.
    void (*model_quiet_end)();
    void (*halt_reported)();
    void (*halt_detail_clear)();
    // The running command refused with a message: it did not run, and the
    // log keeps nothing of it.
    void (*refused)();
};

const RecordSink& record_sink();
// Fills the sink; filling it twice is a programming error.
void record_sink_fill(const RecordSink& sink);

} // namespace qv
