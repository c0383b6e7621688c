// The calibration window QuorOCLM without its widgets: the report lines of
// a gravity or Garin-Lowry run (to the window, the log's calibration report
// block, or the report window while a batch runs), its button states, and
// saving and printing the report. gravmod_set and lowry_set run a model in
// the window, or directly while a batch is replayed.
#pragma once

#include "platform/ui_driver.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

class QuorOCLMForm : public ModalForm {
public:
    explicit QuorOCLMForm(bool lowry_run) : garin_lowry(lowry_run) {}
    std::string form_name() const override { return "QuorOCLM"; }
    // The window's close box stands for Abort while a run is under way and
    // for OK once it has ended.
    void close_box() override;

    // Runs the model once (the first activation).
    void Form_Activate();
    void Cancel_Click();
    void OK_Click();
    void Finish_Click();
    // The run has ended: Save, Print and OK.
    void halt();
    // The list's lines (those of the report) and its top line.
    const std::vector<std::string>& List1() const;
    int top_index() const;

    const bool garin_lowry;
    std::string caption = "Overview Calibration Lowry Model";
    std::string cancel_caption = "&Abort";
    bool cancel_enabled = true;
    std::string ok_caption = "&Ok";
    bool ok_visible = false;
    std::string finish_caption = "&Finish";
    bool finish_visible = false;
    bool progress_visible = true;
    int progress_value = 0;
    bool activated = false;
    bool succeeded = false; // the run completed and its results may be stored
    bool ended = false;     // the run has ended: Save, Print and OK
    // Brings the shown window up to this state at once, before a prompt
    // names a button the window would otherwise show only later.
    std::function<void()> view_update;
    void shown_state() const
    {
        if (view_update)
            view_update();
    }
};

// The window being shown, or nullptr.
QuorOCLMForm* oclm_window();

// One line of the calibration report.
void OCLM_add(const std::string& text);
// Opens the log's calibration report block when a log is written.
void calibration_report_begin();
// Closes the block when open, and turns a shown window to its ended state
// (Save, Print, OK); nothing waits here: the shown window is modal.
void OCLMhalt();

// Runs the current gravity command: in the window, or directly in a batch.
void gravmod_set();
// The same for the Garin-Lowry command.
void lowry_set();

// The report as "Save Report As Text" writes it: caption, date and time,
// an empty line and every line of the list, CR LF each.
std::string oclm_report_text(const std::string& caption);

} // namespace qv
