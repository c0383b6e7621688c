// The ui driver of the tests: answers come from a queue the test fills, every
// interaction lands in a transcript, and an interaction nobody queued fails
// the test by throwing instead of waiting.
#pragma once

#include "platform/ui_driver.h"

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {

struct UiEvent {
    enum class Kind { message, question, status, beep };
    Kind kind;
    std::string title;
    std::string text;
    int style = 0;    // icon of a message, style of a question, number of a prompt
    int answer = 0;   // reply code given to a question
};

class UnexpectedInteraction : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScriptedUi final : public UiDriver {
public:
    // The next question gets this reply.
    void queue_reply(int reply_code) { replies_.push_back(reply_code); }
    bool replies_pending() const { return !replies_.empty(); }

    const std::vector<UiEvent>& transcript() const { return transcript_; }
    std::vector<UiEvent> events(UiEvent::Kind kind) const;
    void clear_transcript() { transcript_.clear(); }

    // Fixed metrics so that layout tests do not depend on installed fonts:
    // every character is `char_twips` wide unless listed in `char_widths`.
    double char_twips = 60.0;
    std::map<char, double> char_widths;
    int screen_width = 12000;
    int screen_height = 9000;
    int open_windows = 0;
    int yields = 0;

    void show_message(const std::string& text, const std::string& title, int icon_style) override;
    int ask_question(const std::string& text, int style, const std::string& title) override;
    double text_width_twips(const std::string& text, const std::string& font_name, double points) override;
    int screen_width_twips() override { return screen_width; }
    int screen_height_twips() override { return screen_height; }
    void show_status(int prompt_number, const std::string& text) override;
    void beep() override;
    int yield() override;

private:
    std::deque<int> replies_;
    std::vector<UiEvent> transcript_;
};

}  // namespace qv
