// Scripted ui driver for tests.
#include "platform/scripted_ui.h"

namespace qv {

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
    const int answer = replies_.front();
    replies_.pop_front();
    transcript_.push_back({UiEvent::Kind::question, title, text, style, answer});
    return answer;
}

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
    ++yields;
    return open_windows;
}

}  // namespace qv
