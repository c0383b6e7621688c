// The command log, the batch runner and the report as the shell's record sink.
#include "project/recordsink.h"

#include "project/logwriter.h"
#include "project/questions.h"
#include "project/report.h"
#include "project/state.h"
#include "shell/recordsink.h"
#include "shell/state.h"

namespace qv {

// Routes messages to the command log or the batch report and hands the shell the functions that do
// so. In the windowless modes the open file is the report, so text goes through message2report, or
// nowhere without a batch. Otherwise an open log takes the message and the report does not get it;
// modes 9 and 10 leave out the BEGIN and END lines. With no log open, a running batch reports it.
void log_or_report(const std::string& text)
{
    const std::int16_t mode = shell.io_mode;
    if (project.log_file_number > 0 && (mode == io::batch_windowless || mode == 13 || mode == 14)) {
        if (project.batch_file_number > 0)
            message2report(text);
        return;
    }
    if (project.log_file_number > 0) {
        logfile();
        if (mode == 9 || mode == 10) {
            message2log(text);
            return;
        }
        log_line(project.log_indent, "# BEGIN MESSAGE");
        message2log(text);
        log_line(project.log_indent, "# END MESSAGE");
        return;
    }
    if (project.batch_file_number > 0)
        message2report(text);
}

void record_sink_connect()
{
    static const bool connected = [] {
        // The lambdas capture nothing and read project when called, so the sink can be filled
        // before a log or batch is open.
        record_sink_fill({
            .batch_file_number = [] { return project.batch_file_number; },
            .batch_alias = [] { return project.batch_alias; },
            .quiet = [] { return project.log_quiet != 0 || project.model_quiet != 0; },
            .message = &log_or_report,
            .report = &message2report,
            .menu_button = &menubutton_dump,
            .menu_trail_reset = [] { project.menu_log_indent = 0; },
            .question = &question_ask,
            .model_quiet_end = [] { project.model_quiet = 0; },
            .halt_reported = [] { project.batch_error_code = halt::reported; },
            .halt_detail_clear = [] { project.batch_error_detail.clear(); },
            .refused = &log_section_refused,
        });
        return true;
    }();
    (void)connected;
}

} // namespace qv
