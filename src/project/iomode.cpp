// Modes of operation.
#include "project/iomode.h"

#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/frame.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/files.h"

namespace qv {

// The position of a caption is the index that MainOptiIOmode_Click switches on and the item that
// IOmode_effe checks, so entries cannot be moved alone. The wording of entry 3 matters as well:
// full_log_command recognises a full log by comparing the chosen command with that caption.
const char* const mode_menu_captions[mode_menu_items] = {
    "&Interactive",
    "Interactive &without Message Stops",
    "I&ncremental Log",
    "&Full Log",
    "-",
    "&Add Break to Log",
    "-",
    "Run Log in &Batchmode",
    "&Update Log(s)",
};

// Both hooks may still be empty when a menu item is chosen, so their callers test them first and
// otherwise do nothing.
constinit Hook<BatchFrontEnd> batch_front_end_hook{"batch front end"};
constinit Hook<LogUpdater> log_updater_hook{"log-file updater"};

bool register_log_updater(LogUpdater updater)
{
    return log_updater_hook.fill(updater);
}

namespace iomode_detail {
namespace {

void close_log()
{
    // Setting the number to 0 makes a second call harmless; IOmode_effe can come here twice in one
    // pass, from its case and from the fallback.
    if (project.log_file_number > 0) {
        file_close(project.log_file_number);
        project.log_file_number = 0;
    }
}

// A parked batch (negative number) is closed as well.
void close_batch()
{
    if (project.batch_file_number != 0) {
        file_close(project.batch_file_number > 0 ? project.batch_file_number : -project.batch_file_number);
        project.batch_file_number = 0;
        batch_position_reset();
    }
}

// The base must come without a suffix, as caption_base gives it, or suffixes would pile up with
// each change of mode.
void set_suffix(const std::string& base, const char* suffix)
{
    shell.quormain.caption = base + suffix;
}
} // namespace
} // namespace iomode_detail

std::string caption_base(const std::string& caption)
{
    const auto paren = caption.find('(');
    // "Quorvan (Log File on)" gives "Quorvan". A caption without a parenthesis comes back as it
    // is, trailing blanks included.
    return paren == std::string::npos ? caption : trim_right(caption.substr(0, paren));
}

bool register_batch_front_end(BatchFrontEnd front_end)
{
    return batch_front_end_hook.fill(front_end);
}

// Clears the check marks, does the work of the current mode, and then lets a cancelled choice or
// Interactive end in one common fallback. Most cases only set captions and files; the fallback is
// what closes everything and enables the menus again.
void IOmode_effe()
{
    guarded("IOmode_effe", [&] {
        FrameView& f = shell.quormain;
        // Kept for a cancelled log name: the marks are cleared before the dialog is shown, and the
        // log that stays on needs its mark back.
        const auto checked_before = f.mode_checked;
        for (int item : {0, 1, 2, 3, 7})
            f.mode_checked[static_cast<std::size_t>(item)] = false;
        const std::string base = caption_base(f.caption);
        bool fall_back = false;
        switch (shell.io_mode) {
        case 0:
            f.mode_checked[1] = true;
            iomode_detail::close_log();
            iomode_detail::close_batch();
            f.graphs_enabled = true;
            f.view_file_enabled = true;
            iomode_detail::set_suffix(base, " (Continuous Mode)");
            break;
        case 2:
            // Asks for the name, writes the header and checks item 2 or 3. On a cancel it returns
            // with abort_flag set; if no log was on, the flag stays set and leads to the fallback
            // below.
            log_openfile();
            if (shell.abort_flag && project.log_file_number > 0) {
                // A new log's name cancelled: the log that was on stays on.
                f.mode_checked = checked_before;
                shell.abort_flag = 0;
            }
            if (!shell.abort_flag) {
                f.graphs_enabled = false;
                f.view_file_enabled = false;
                iomode_detail::set_suffix(base, " (Log File on)");
            }
            project.log_indent = 0;
            project.log_quiet = 0;
            statusbar_change(prompt::idle);
            break;
        case 4:
            if (shell.abort_flag)
                break;
            f.mode_checked[7] = false;
            iomode_detail::set_suffix(base, " (Batch Mode)");
            // The mode goes back to Interactive before the front end runs, so unless the front end
            // changes it, the fallback below then removes the "(Batch Mode)" suffix and closes
            // what is left open.
            shell.io_mode = io::interactive;
            iomode_detail::close_log();
            frame_refresh();
            if (batch_front_end_hook)
                batch_front_end_hook();
            break;
        // Modes 3, 5, 7 and 8 close the log and the batch; 9 and 10 close only the batch and leave
        // a log on; 11 to 14 change no file.
        case 3:
        case 5:
        case 7:
        case 8: iomode_detail::close_log(); [[fallthrough]];
        case 9:
        case 10:
            iomode_detail::close_batch();
            project.batch_file_number = 1; // a batch counts as running: messages go to the report
            iomode_detail::set_suffix(base, " (Running Model)");
            break;
        case 11:
        case 12:
        case 13:
        case 14: iomode_detail::set_suffix(base, " (Running Model)"); break;
        default: break;
        }
        // A cancelled log choice falls back to Interactive altogether, so
        // that the mode, the caption and the log agree.
        fall_back = shell.abort_flag != 0 || shell.io_mode == io::interactive;
        if (fall_back) {
            if (shell.abort_flag && shell.io_mode == io::logging)
                shell.io_mode = io::interactive;
            f.mode_checked[0] = true;
            if (f.caption.find('(') != std::string::npos)
                f.caption = caption_base(f.caption);
            project.log_file_name.clear();
            iomode_detail::close_log();
            iomode_detail::close_batch();
            f.graphs_enabled = true;
            f.view_file_enabled = true;
            shell.abort_flag = 0;
        }
        frame_refresh();
        environment_change();
    });
}

void MainOptiIOmode_Click(int index)
{
    guarded("MainOptiIOmode_Click", [&] {
        // Also keeps the lookup in mode_menu_captions within its bounds.
        if (index < 0 || index >= mode_menu_items || index == 4 || index == 6)
            return;
        // Must come before the mode is applied: items 2 and 3 both set io::logging, and only the
        // command recorded here tells log_openfile which kind of log to start.
        menubutton_dump(mode_menu_captions[index]);
        switch (index) {
        case 0: shell.io_mode = io::interactive; break;
        case 1: shell.io_mode = io::continuous; break;
        case 2: shell.io_mode = io::logging; break;
        case 3:
            // Returns before the mode is touched, so the mode and an open log stay as they were.
            if (trim_blanks(project.project_file_name).empty()) {
                message_wait("Full log files can only be created when a project has been defined or opened", kind::ok);
                return;
            }
            shell.io_mode = io::logging;
            break;
        // Items 5 and 8 are actions, not modes, and return without IOmode_effe.
        case 5: AddBreak_dump(); return;
        case 7: shell.io_mode = io::batch_menu; break;
        case 8:
            if (log_updater_hook)
                log_updater_hook();
            return;
        default: return;
        }
        IOmode_effe();
    });
}

} // namespace qv
