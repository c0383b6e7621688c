// The ui driver of the tests: answers come from a queue the test fills, every
// interaction lands in a transcript, and an interaction nobody queued fails
// the test by throwing instead of waiting. Its clock stands still until the
// program waits, so that timed behaviour runs at once.
#pragma once

#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct UiEvent {
    enum class Kind {
        message,
        question,
        status,
        beep,
        open_dialog,
        save_dialog,
        folder,
        caption,
        progress,
        menus,
        yield,
        pause,
        form,
        font,
        printer,
        url
    };
    Kind kind;
    std::string title;
    std::string text;
    int style = 0;      // icon of a message, style of a question, number of a prompt,
                        // flags of a file dialog, value of a progress bar, 1 for menus enabled,
                        // 1 for a printer dialog preset to landscape
    int answer = 0;     // reply code given to a question; 1 for a chosen file or folder
    std::string folder; // the folder a file dialog opened in (file_dialog_start)
};

// Fails the test however many error ways out lie between.
class UnexpectedInteraction : public std::logic_error, public PassesErrorWayOut {
public:
    using std::logic_error::logic_error;
};

class ScriptedUi final : public UiDriver {
public:
    // The next question gets this reply.
    void queue_reply(int reply_code) { replies_.push_back(reply_code); }
    // The next question gets this reply after `meanwhile` has run, as
    // whatever another program does while the question is open.
    void queue_reply(int reply_code, std::function<void()> meanwhile)
    {
        replies_.push_back(reply_code);
        meanwhile_[replies_.size() - 1 + answered_] = std::move(meanwhile);
    }
    bool replies_pending() const { return !replies_.empty(); }
    // The next open or save dialog returns this path, as typed: a relative
    // one is read in the workspace folder.
    void queue_file(const std::string& path) { files_.push_back(path); }
    void queue_file_cancel() { files_.push_back(std::nullopt); }
    // The next file dialog answered takes this filter (1 for the first).
    void choose_filter(int filter_index) { next_filter_index_ = filter_index; }
    // The next open dialog with several files allowed returns these.
    void queue_files(const std::vector<std::string>& paths)
    {
        std::string joined;
        for (const std::string& path : paths)
            joined += (joined.empty() ? "" : "\n") + path;
        files_.push_back(joined);
    }
    // The next folder browser returns this.
    void queue_folder(const std::string& path) { folders_.push_back(FolderChoice{path, false}); }
    void queue_folder_cancel() { folders_.push_back(FolderChoice{{}, true}); }
    void queue_folder_unusable() { folders_.push_back(FolderChoice{{}, false}); }
    // The next font dialog returns this choice, or is cancelled.
    void queue_font(const FontChoice& font) { fonts_.push_back(font); }
    void queue_font_cancel() { fonts_.push_back(std::nullopt); }
    // The next printer dialog chooses this printer and orientation.
    void queue_printer(const std::string& device_name, bool landscape = false)
    {
        printers_.push_back(PrinterChoice{{}, device_name, landscape});
    }
    void queue_printer_cancel() { printers_.push_back(std::nullopt); }
    // The next form shown must be `form_name`; `script` acts on its logic as
    // the user would (sets controls, calls handlers) and must leave it closed.
    void queue_form(const std::string& form_name, std::function<void(ModalForm&)> script)
    {
        forms_.push_back({form_name, std::move(script)});
    }
    bool forms_pending() const { return !forms_.empty(); }
    // Runs `action` during the n-th yield from now on (counted from 1), as a
    // button pressed while the program lets the window system work.
    void at_yield(int n, std::function<void()> action) { yield_actions_[yields + n] = std::move(action); }

    const std::vector<UiEvent>& transcript() const { return transcript_; }
    std::vector<UiEvent> events(UiEvent::Kind kind) const;
    void clear_transcript() { transcript_.clear(); }
    // The dialogs as the program had prepared them when they were shown.
    const std::vector<CmDlg>& dialogs() const { return dialogs_; }
    const FrameView& frame() const { return frame_; }

    // Fixed metrics so that layout tests do not depend on installed fonts:
    // every character is `char_twips` wide unless listed in `char_widths`.
    double char_twips = 60.0;
    std::map<char, double> char_widths;
    double line_twips = 240.0;
    int screen_width = 12000;
    int screen_height = 9000;
    int open_windows = 0;
    int yields = 0;
    double clock = 36000.0; // ten in the morning
    bool record_yields = true;

    void show_message(const std::string& text, const std::string& title, int icon_style) override;
    int ask_question(const std::string& text, int style, const std::string& title) override;
    double text_width_twips(const std::string& text, const std::string& font_name, double points) override;
    int screen_width_twips() override { return screen_width; }
    int screen_height_twips() override { return screen_height; }
    void show_status(int prompt_number, const std::string& text) override;
    void beep() override;
    int yield() override;
    double text_height_twips(const std::string&, const std::string&, double) override { return line_twips; }
    bool show_open(CmDlg& dialog) override;
    bool show_save(CmDlg& dialog) override;
    FolderChoice browse_for_folder(const std::string& start_folder, const std::string& title) override;
    bool choose_font(FontChoice& font) override;
    bool printer_select(PrinterChoice& choice) override;
    void open_url(const std::string& url) override { transcript_.push_back({UiEvent::Kind::url, {}, url, 0, 0}); }
    void show_form(ModalForm& form) override;
    void frame_changed(const FrameView& view) override;
    double timer() override { return clock; }
    void pause(double seconds) override;

private:
    int next_filter_index_ = 0;
    bool file_dialog(CmDlg& dialog, UiEvent::Kind kind);

    std::deque<int> replies_;
    std::map<std::size_t, std::function<void()>> meanwhile_; // by the number of the reply
    std::size_t answered_ = 0;
    std::deque<std::optional<std::string>> files_;
    std::deque<FolderChoice> folders_;
    std::deque<std::optional<FontChoice>> fonts_;
    std::deque<std::optional<PrinterChoice>> printers_;
    std::deque<std::pair<std::string, std::function<void(ModalForm&)>>> forms_;
    std::map<int, std::function<void()>> yield_actions_;
    std::vector<UiEvent> transcript_;
    std::vector<CmDlg> dialogs_;
    FrameView frame_;
};

} // namespace qv
