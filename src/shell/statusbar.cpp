// Status-bar prompts.
#include "shell/statusbar.h"
#include "shell/menureplay.h"

#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "platform/ui_driver.h"

#include <map>

namespace qv {

// Turns a prompt number into a text for the status bar's first panel and shows it through the UI
// driver. A request meets the windowless batch case first, then the report replay, which may
// rewrite or drop it, and only then the table. The shell state keeps the last text shown, and the
// replay case reads it back to tell whether the wait prompt already stands.
std::string status_prompt_text(int code)
{
    static const std::map<int, std::string> prompts = {
        {1, "Click to any option in the main menu bar"},
        {2, "Click the 'Ok' button when done"},
        {3, "Click the 'Yes' or 'No' button"},
        {4, "Please wait a second..."},
        {5, "Click the 'Ok' button to continue"},
        {6, "Tune parameters - click the 'Cancel' or 'Ok' button when done"},
        {9, "Set select method and select a fieldname or click the 'Cancel' button"},
        {10,
         "Set flow range - Click on any option or drag scroll bars and click the 'Cancel' or 'Ok' button when done"},
        {11, "Select field - Doubleclick on a name or select a file and click the 'Cancel' or 'Ok' button when done"},
        {12, "Click the 'Ok' or 'Print' button"},
        {13, "Set conversion options - click the 'Cancel' or 'Ok' button when done"},
        // The picker has one button, 'Cancel' when choosing, 'Ok' when customising.
        {15, "Click on a symbology picture or click the 'Cancel' button when done"},
        {16, "Click on a symbology picture or click the 'Ok' button when done"},
        {17, "Set model options - click the 'Cancel' or 'Ok' button when done"},
        {18, "Set options - click the 'Cancel' or 'Ok' button when done"},
        {19, "Set attribute range - Drag scroll bars and click the 'Cancel' or 'Ok' button when done"},
        {21, "Set analysis options - click the 'Cancel' or 'Ok' button when done"},
        {22, "Click the 'Next Profile' or 'Close' button"},
        {24, "Save results - click the 'Cancel' or 'Ok' button"},
        {25, "Click on the desired option"},
        {26, "Change legend text - click the 'Cancel' or 'Ok' button when done"},
        {27, "Set storage options - click the 'Cancel' or 'Ok' button when done"},
        {28, "Click the 'Ok' button to end program execution"},
        {30, "Click the 'Done' button to continue"},
        {31, "Set font parameters - click the 'Save' or 'Cancel' button when done"},
        {32, "Select name bitmap file - click the 'Save' or 'Cancel' button when done"},
        {33, "Select name outputfile - click the 'Save' or 'Cancel' button when done"},
        {36, "Set project parameters and click the 'Save' or 'Cancel' button when done"},
        {37, "Select file name - click the 'Open' or 'Cancel' button when done"},
        {38, "Click the 'Resume' button to continue"},
        {39, "Please follow the instructions in the Model Wizard"},
        {40, "Zirodezi analysis - click the 'Yes' or 'No' button"},
        {41,
         "Click the 'More' button for more information, 'Print' for a print-out or Click the 'Ok' button when done"},
        {42, "Set project parameters and click the 'Save As' or 'Cancel' button when done"},
        {43, "Set attribute range - click the 'Ok' or 'Back' button when done"},
    };
    auto it = prompts.find(code);
    return it == prompts.end() ? std::string() : it->second;
}

void statusbar_change(std::int32_t code, bool yield)
{
    UiDriver& ui = ui_driver();
    // In a windowless batch run, codes other than 5 show the batch file's alias instead of their
    // own text. The saved mode counts too, since a report or model run changes io_mode while it
    // lasts. This way out leaves status_prompt as it was and does not yield.
    if ((shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless) &&
        code != prompt::ok_to_continue) {
        shell.status_panel = "Processing batchfile " + record_sink().batch_alias() + "...";
        ui.show_status(code, shell.status_panel);
        return;
    }
    // Traced through a replay whose panel shows the wait text: -3 becomes 3 and its text is shown,
    // a following 17 becomes 4, and an 18 after that returns at once, without a yield. Code 38
    // passes unchanged.
    if (report_run_running()) {
        if (code != prompt::resume) {
            // The wait prompt stays for the whole replay; only a negative
            // code (a window that waits for the person) gets through it, and
            // the next plain one brings it back.
            if (code < 0)
                code = -code;
            else if (shell.status_panel == status_prompt_text(prompt::wait))
                return;
            else
                code = prompt::wait;
        }
    } else {
        // Outside a replay the busy pointer is cleared before each prompt, so it stays busy only
        // if code 4 sets it again below.
        pointer_busy(false);
    }
    const std::string text = status_prompt_text(code);
    // A code without a text leaves the panel and status_prompt standing, but the yield below still
    // runs.
    if (!text.empty()) {
        shell.status_prompt = static_cast<std::int16_t>(code);
        shell.status_panel = text;
        ui.show_status(code, text);
        if (code == prompt::idle) {
            main_reactivate();
            // Back at the main menu no risky step is under way, so a later error must not be
            // reported under the old context.
            shell.error_context = 0;
        } else if (code == prompt::wait) {
            pointer_busy(true);
        }
    }
    if (yield)
        ui.yield();
}

void statusbar_window_prompt(std::int32_t code)
{
    // Outside a replay the code must stay positive: a negative one has no entry in the table and
    // would show nothing.
    statusbar_change(report_run_running() ? -code : code);
}

} // namespace qv
