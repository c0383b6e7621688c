// Scripted ui driver for tests.
#include "platform/scripted_ui.h"

#include <algorithm>
#include <utility>

namespace qv {

// Plays the user's part from queues: a call that needs an answer takes the front entry of its own
// queue and hands it back through the return value or the reference argument. If that queue is
// empty, the call first records what was asked, with answer 0, and then throws, so the transcript
// ends with the interaction that stopped the run. Messages, status lines and beeps need no answer
// and are only recorded. Two counters tie callbacks to their moment: answered_ for questions and
// yields for yields.
std::vector<UiEvent> ScriptedUi::events(UiEvent::Kind kind) const
{
    std::vector<UiEvent> result;
    for (const UiEvent& event : transcript_) {
        if (event.kind == kind)
            result.push_back(event);
    }
    return result;
}

void ScriptedUi::show_message(const std::string& text, const std::string& title, int icon_style)
{
    transcript_.push_back({UiEvent::Kind::message, title, text, icon_style, reply::ok});
}

int ScriptedUi::ask_question(const std::string& text, int style, const std::string& title)
{
    if (replies_.empty()) {
        transcript_.push_back({UiEvent::Kind::question, title, text, style, 0});
        throw UnexpectedInteraction("question nobody queued a reply for: " + title + ": " + text);
    }
    // Replies are numbered from 0 over the whole run. With two answered and one waiting,
    // queue_reply stores its callback under 2 - 1 + 2 = 3, which is the value answered_ has when
    // that reply's turn comes.
    if (const auto it = meanwhile_.find(answered_); it != meanwhile_.end()) {
        // Taken out of the map before it runs, while its reply is still queued and uncounted, so a
        // queue_reply made by the callback still computes the right number. Events it causes come
        // before the question's own in the transcript.
        const std::function<void()> meanwhile = std::move(it->second);
        meanwhile_.erase(it);
        meanwhile();
    }
    const int answer = replies_.front();
    replies_.pop_front();
    // Must go with the pop: queue length plus answered_ has to stay the same for callbacks already
    // stored to keep their places.
    ++answered_;
    transcript_.push_back({UiEvent::Kind::question, title, text, style, answer});
    return answer;
}

// Font name and size are ignored. With char_twips 60 and 'b' listed as 90, "ab" measures 150.
double ScriptedUi::text_width_twips(const std::string& text, const std::string&, double)
{
    double width = 0;
    for (char c : text) {
        auto it = char_widths.find(c);
        width += it == char_widths.end() ? char_twips : it->second;
    }
    return width;
}

void ScriptedUi::show_status(int prompt_number, const std::string& text)
{
    transcript_.push_back({UiEvent::Kind::status, {}, text, prompt_number, 0});
}

void ScriptedUi::beep()
{
    transcript_.push_back({UiEvent::Kind::beep, {}, {}, 0, 0});
}

int ScriptedUi::yield()
{
    // Counted before the lookup, so at_yield(1) set when yields is 4 is stored under 5 and fires
    // on the very next call.
    ++yields;
    if (record_yields)
        transcript_.push_back({UiEvent::Kind::yield, {}, {}, yields, 0});
    auto it = yield_actions_.find(yields);
    if (it != yield_actions_.end()) {
        auto action = std::move(it->second);
        // Erased before the call because the action may itself yield or register further actions
        // in this map.
        yield_actions_.erase(it);
        action();
    }
    // Read after the action, so a window count changed by it is already in the result.
    return open_windows;
}

bool ScriptedUi::file_dialog(CmDlg& dialog, UiEvent::Kind kind)
{
    // Copied before anything is filled in, so dialogs() shows the state the program prepared and
    // not the answer.
    dialogs_.push_back(dialog);
    UiEvent seen{kind, dialog.dialog_title, dialog.file_name, dialog.flags, 0, file_dialog_start(dialog)};
    if (files_.empty()) {
        transcript_.push_back(seen);
        throw UnexpectedInteraction("file dialog nobody queued an answer for: " + dialog.dialog_title);
    }
    const std::optional<std::string> answer = files_.front();
    files_.pop_front();
    seen.answer = answer ? 1 : 0;
    transcript_.push_back(seen);
    // A cancel leaves the dialog as it was, and a filter set by choose_filter stays waiting for
    // the next dialog that is answered.
    if (!answer)
        return false;
    if (next_filter_index_ > 0)
        dialog.filter_index = std::exchange(next_filter_index_, 0);
    // Several files queued together come as lines; each is typed, so a
    // relative one is the workspace's.
    dialog.file_names.clear();
    // For "a\nb" the passes start at 0 and 2 and give "a" and "b"; then at is 4, past the size of
    // 3, and the loop ends. The <= lets even an empty answer produce one entry, which the front()
    // below relies on.
    for (std::size_t at = 0; at <= answer->size();) {
        const std::size_t end = std::min(answer->find('\n', at), answer->size());
        dialog.file_names.push_back(typed_name_resolve(answer->substr(at, end - at)));
        at = end + 1;
    }
    dialog.file_name = dialog.file_names.front();
    const auto slash = dialog.file_name.find_last_of('/');
    dialog.file_title = slash == std::string::npos ? dialog.file_name : dialog.file_name.substr(slash + 1);
    return true;
}

bool ScriptedUi::show_open(CmDlg& dialog)
{
    return file_dialog(dialog, UiEvent::Kind::open_dialog);
}

bool ScriptedUi::show_save(CmDlg& dialog)
{
    return file_dialog(dialog, UiEvent::Kind::save_dialog);
}

FolderChoice ScriptedUi::browse_for_folder(const std::string& start_folder, const std::string& title)
{
    if (folders_.empty()) {
        transcript_.push_back({UiEvent::Kind::folder, title, start_folder, 0, 0});
        throw UnexpectedInteraction("folder browser nobody queued an answer for: " + title);
    }
    const FolderChoice choice = folders_.front();
    folders_.pop_front();
    // Only a cancel records 0. A folder queued as unusable has an empty path but still records 1.
    transcript_.push_back({UiEvent::Kind::folder, title, start_folder, 0, choice.cancelled ? 0 : 1});
    return choice;
}

bool ScriptedUi::choose_font(FontChoice& font)
{
    if (fonts_.empty()) {
        transcript_.push_back({UiEvent::Kind::font, "Font", font.name, 0, 0});
        throw UnexpectedInteraction("font dialog nobody queued an answer for");
    }
    const std::optional<FontChoice> choice = fonts_.front();
    fonts_.pop_front();
    // Recorded before the assignment below, so the event holds the font name the dialog was opened
    // with, not the one chosen.
    transcript_.push_back({UiEvent::Kind::font, "Font", font.name, 0, choice ? 1 : 0});
    if (!choice)
        return false;
    font = *choice;
    return true;
}

bool ScriptedUi::printer_select(PrinterChoice& choice)
{
    if (printers_.empty()) {
        transcript_.push_back({UiEvent::Kind::printer, {}, choice.device_name, choice.landscape, 0});
        throw UnexpectedInteraction("printer dialog nobody queued an answer for");
    }
    const std::optional<PrinterChoice> answer = printers_.front();
    printers_.pop_front();
    // The dialog as the program preset it.
    transcript_.push_back({UiEvent::Kind::printer, {}, choice.device_name, choice.landscape, answer ? 1 : 0});
    if (!answer)
        return false;
    // Copied field by field because queue_printer leaves the first member of its PrinterChoice
    // empty; assigning the whole answer would wipe what the caller had there.
    choice.device_name = answer->device_name;
    choice.landscape = answer->landscape;
    return true;
}

void ScriptedUi::show_form(ModalForm& form)
{
    const std::string name = form.form_name();
    transcript_.push_back({UiEvent::Kind::form, name, {}, 0, 0});
    if (forms_.empty())
        throw UnexpectedInteraction("form nobody queued a script for: " + name);
    // Removed from the queue before the script runs, so a form shown from inside the script takes
    // the next entry. The entry is used up even when the names differ.
    auto [wanted, script] = std::move(forms_.front());
    forms_.pop_front();
    if (wanted != name)
        throw UnexpectedInteraction("form " + name + " shown where the test expected " + wanted);
    script(form);
    form_answered();
    if (form.is_open())
        throw UnexpectedInteraction("form " + name + " left open by the test's script");
}

// Records only differences from the previous view, so a call that changes nothing adds no events.
// A hidden progress bar is recorded as -1: going from 40 to hidden gives -1, which keeps it apart
// from a visible bar at 0.
void ScriptedUi::frame_changed(const FrameView& view)
{
    if (view.caption != frame_.caption)
        transcript_.push_back({UiEvent::Kind::caption, {}, view.caption, 0, 0});
    if (view.progress_visible != frame_.progress_visible || view.progress_value != frame_.progress_value)
        transcript_.push_back(
            {UiEvent::Kind::progress, "main", {}, view.progress_visible ? view.progress_value : -1, 0});
    if (view.report_progress_visible != frame_.report_progress_visible ||
        view.report_progress_value != frame_.report_progress_value || view.report_label != frame_.report_label)
        transcript_.push_back({UiEvent::Kind::progress, "report", view.report_label,
                               view.report_progress_visible ? view.report_progress_value : -1, 0});
    if (view.menus_enabled != frame_.menus_enabled)
        transcript_.push_back({UiEvent::Kind::menus, {}, {}, view.menus_enabled ? 1 : 0, 0});
    // Has to come last, since every comparison above needs the old view.
    frame_ = view;
}

// Returns at once and moves the clock instead: a pause of 1.5 at 36000 makes timer() return
// 36001.5. Zero or negative lengths leave no event and never turn the clock back.
void ScriptedUi::pause(double seconds)
{
    if (seconds <= 0)
        return;
    transcript_.push_back({UiEvent::Kind::pause, {}, std::to_string(seconds), 0, 0});
    clock += seconds;
}

} // namespace qv
