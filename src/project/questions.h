// The question service: every question the program asks goes through it.
// Interactively it shows a box; with a log open it writes the QUESTION and
// REPLY blocks; during a batch it shows nothing and answers with the reply
// stored in the batch for that question, or the style's default reply.
//
// Stored replies belong to their section: the runner clears them before each
// section, the section's reader stores its k-th question in slot k with its
// reply, and the executor's k-th question takes slot k when its first line
// matches (later lines may name files by paths of another machine).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Returns a reply code (platform/ui_driver.h reply::*).
int question_ask(const std::string& text, int style, const std::string& title);

// The reply a batch takes when the log holds none for a question.
int question_default_reply(int style);

std::string reply2text(int reply_code);
int text2reply(const std::string& text);
void reply2log(int reply_code);
void reply2report(int reply_code);
// The map-unit code of a unit word; 0 for any other word.
int text2unit(const std::string& text);

// Block readers of the batch file (each line read counts as consumed), called when the current line is
// "# BEGIN QUESTION", "# BEGIN REPLY" or "# BEGIN " + kind.
void batchquestion_load();
void batchreply_load();
void batchmessage_load(const std::string& kind);

// Forgets the stored questions of the last section.
void question_table_clear();

} // namespace qv
