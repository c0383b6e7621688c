// Question service.
#include "project/questions.h"

#include "project/state.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "platform/ui_driver.h"

namespace qv {

int question_default_reply(int style)
{
    switch (style) {
    case reply::style_yes_no:
    case reply::style_yes_no_cancel: return reply::yes;
    case reply::style_retry_cancel: return reply::retry;
    default: return reply::ok;
    }
}

int question_ask(const std::string& text, int style, const std::string& title)
{
    const bool windowless = shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless;
    if (project.batch_file_number > 0 || windowless)
        return question_default_reply(style);
    return ui_driver().ask_question(message_layout(text), style, title);
}

}  // namespace qv
