// The question service: every question the program asks goes through it.
#pragma once

#include <string>

namespace qv {

// Returns a reply code (platform/ui_driver.h reply::*). Unattended runs and
// batches never show a box: they take the default reply of the style.
int question_ask(const std::string& text, int style, const std::string& title);

// The reply a batch takes when the log holds none for a question.
int question_default_reply(int style);

}  // namespace qv
