// Question service, reply words and the block readers of questions,
// replies and messages.
#include "project/questions.h"

#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <array>

namespace qv {

namespace questions_detail {
namespace {
// Puts a question to the user in a box or, while a batch file is open, answers it from a table of
// stored texts and replies. batchquestion_load moves question_slot on and stores the block's text
// there, and batchreply_load puts the reply into that same slot. question_ask reads the slot at
// question_slot and then moves it on, so the counter must stand at 1 again before the first stored
// question is asked. Stored questions start at slot 1, and there a reply code of 0 means not
// answered yet.
constexpr std::array<const char*, 8> reply_words = {"", "Ok", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};

// What identifies a question: its first line that is not blank, trimmed as
// the log keeps it. Later lines often name files, whose paths differ
// between the machine that wrote the log and the one that replays it.
std::string question_key(const std::string& text)
{
    for (const std::string& line : split_crlf(text)) {
        std::string trimmed = trim_blanks(line);
        if (!trimmed.empty())
            return trimmed;
    }
    return {};
}

// Both vectors grow together, so a slot checked against question_texts holds for question_replies
// too. Slot 3 on empty vectors gives both four entries.
void ensure_slot(std::size_t slot)
{
    if (project.question_texts.size() <= slot) {
        project.question_texts.resize(slot + 1);
        project.question_replies.resize(slot + 1);
    }
}

bool windowless_mode(int mode)
{
    return mode == io::batch_windowless || mode == 13 || mode == 14;
}

// Reads the next line of the block that `begin_line` opened. At the end of
// the file, or inside a section at the section's end line, the block was
// never closed: the batch halts there instead of passing over the rest of
// the log as the block's text.
bool block_line(const std::string& begin_line)
{
    // The read comes first because the section test looks at the batch_line it has just set; at
    // the end of the file the test is skipped.
    if (batch_read_line() && !section_end_line(project.batch_section_name, trim_blanks(project.batch_line)))
        return true;
    project.batch_error_code = halt::block_not_closed;
    project.batch_error_detail = begin_line;
    shell.abort_flag = -1;
    return false;
}
} // namespace
} // namespace questions_detail

// The button taken is one that lets the command go on, not Cancel, Abort or No. Styles without a
// case of their own get Ok.
int question_default_reply(int style)
{
    switch (style) {
    case reply::style_yes_no:
    case reply::style_yes_no_cancel: return reply::yes;
    case reply::style_abort_retry_ignore:
    case reply::style_retry_cancel: return reply::retry;
    default: return reply::ok;
    }
}

std::string reply2text(int reply_code)
{
    // The code is the index into reply_words, so 6 gives "Yes". The range test keeps other codes
    // from reading outside the array.
    return reply_code >= 1 && reply_code <= 7 ? questions_detail::reply_words[static_cast<std::size_t>(reply_code)]
                                              : "";
}

int text2reply(const std::string& text)
{
    // Blanks around the word are dropped but its case counts: " No " gives 7, while "no" gives 0,
    // which batchreply_load refuses.
    const std::string word = trim_blanks(text);
    for (int code = 1; code <= 7; ++code) {
        if (word == questions_detail::reply_words[static_cast<std::size_t>(code)])
            return code;
    }
    return 0;
}

void reply2log(int reply_code)
{
    log_line(project.log_indent + 3, reply2text(reply_code));
    project.question_replies[0] = static_cast<std::int16_t>(reply_code);
}

void reply2report(int reply_code)
{
    // report_indent must not be negative, since the cast to an unsigned size would turn it into a
    // huge count of blanks.
    report_add(std::string(static_cast<std::size_t>(project.report_indent), ' ') + "Reply:");
    report_add(std::string(static_cast<std::size_t>(project.report_indent) + 3, ' ') + reply2text(reply_code));
}

int text2unit(const std::string& text)
{
    // Case is folded on both sides. An unknown word gives the same 0 as the first entry of
    // map_unit_names, so callers cannot tell the two apart.
    const std::string word = to_lower(text);
    for (std::size_t code = 0; code < map_unit_names.size(); ++code) {
        if (word == to_lower(map_unit_names[code]))
            return static_cast<int>(code);
    }
    return 0;
}

void question_table_clear()
{
    // Slot 0 is left alone because stored questions start at 1. The replies must go back to 0, or
    // batchreply_load would take a new question for one already answered.
    for (std::size_t slot = 1; slot < project.question_texts.size(); ++slot) {
        project.question_texts[slot].clear();
        project.question_replies[slot] = 0;
    }
    project.question_slot = 0;
}

int question_ask(const std::string& text, int style, const std::string& title)
{
    return guarded("question_ask", [&]() -> int {
        int answer = 0;
        if (project.batch_file_number > 0) {
            report_add(std::string(static_cast<std::size_t>(project.report_indent), ' ') + "Question:");
            message2report(text);
            const auto slot = static_cast<std::size_t>(project.question_slot < 0 ? 0 : project.question_slot);
            questions_detail::ensure_slot(slot);
            // Slot 0 and empty slots do not match, so a question beyond the stored ones gets the
            // default reply of its style.
            const bool stored =
                slot >= 1 && !project.question_texts[slot].empty() &&
                questions_detail::question_key(project.question_texts[slot]) == questions_detail::question_key(text);
            answer = stored ? project.question_replies[slot] : question_default_reply(style);
            reply2report(answer);
            // The slot moves on whether or not the text matched, which keeps later questions in
            // step: if question 1 differs and takes the default, the next one is still compared
            // with slot 2.
            project.question_slot = static_cast<std::int16_t>(project.question_slot + 1);
        } else if (style != reply::style_ok_only) {
            answer = ui_driver().ask_question(message_layout(text), style, title);
        } else {
            ui_driver().show_message(message_layout(text),
                                     std::string(product_name) + " " + shell.version_text + " at your convenience",
                                     icon::information);
            answer = reply::ok;
        }
        // In the windowless modes log_file_number is the file report_add writes its lines to, so
        // QUESTION and REPLY blocks must stay out of it.
        if (project.log_file_number > 0 && !questions_detail::windowless_mode(shell.io_mode)) {
            logfile();
            log_line(project.log_indent, "# BEGIN QUESTION");
            message2log(text);
            log_line(project.log_indent, "# END QUESTION");
            log_line(project.log_indent, "# BEGIN REPLY");
            reply2log(answer);
            log_line(project.log_indent, "# END REPLY");
        }
        return answer;
    });
}

void batchquestion_load()
{
    TraceFrame frame("batchquestion_load");
    std::string text;
    // Moved on before the read: after question_table_clear the first block goes to slot 1, the
    // second to slot 2.
    project.question_slot = static_cast<std::int16_t>(project.question_slot + 1);
    for (bool first = true; questions_detail::block_line("# BEGIN QUESTION"); first = false) {
        const std::string line = trim_blanks(project.batch_line);
        if (line == "# END QUESTION")
            break;
        // The break goes between lines, not before the first, so "A" and "B" become "A", CR LF,
        // "B", the form question_key splits again.
        if (!first)
            text += crlf;
        text += line;
    }
    const auto slot = static_cast<std::size_t>(project.question_slot);
    questions_detail::ensure_slot(slot);
    project.question_texts[slot] = text.substr(0, edit_text_width);
    project.question_replies[slot] = 0;
}

void batchreply_load()
{
    TraceFrame frame("batchreply_load");
    const auto slot = static_cast<std::size_t>(project.question_slot < 0 ? 0 : project.question_slot);
    questions_detail::ensure_slot(slot);
    // A reply answers the question block just before it, once: one without
    // it would answer the next question, whatever that asks.
    const bool answers = slot >= 1 && project.question_replies[slot] == 0;
    // Kept before the block is read, because the counter has moved on to the end line by the time
    // the refusal names this one.
    const std::int32_t begin_line = project.batch_line_count;
    int code = 0;
    for (bool first = true;; first = false) {
        if (!questions_detail::block_line("# BEGIN REPLY"))
            return;
        const std::string line = trim_blanks(project.batch_line);
        if (line == "# END REPLY")
            break;
        // The first line alone is the reply; further lines are passed over up to the end line.
        if (!first)
            continue;
        // A word no button bears would answer the question with neither
        // Yes nor No.
        code = text2reply(line);
        if (code == 0) {
            batch_value_invalid("# BEGIN REPLY", line, "a reply is Yes, No, Ok, Cancel, Abort, Retry or Ignore");
            return;
        }
    }
    // Tested after the whole block has been read, so a word that is no reply is reported ahead of
    // a missing question. A second reply to the same question also ends here, as its slot is no
    // longer 0.
    if (!answers) {
        batch_section_refused(halt::value_refused,
                              "line " + std::to_string(begin_line) +
                                  ": # BEGIN REPLY follows no QUESTION block; the section is damaged");
        return;
    }
    if (code != 0)
        project.question_replies[slot] = static_cast<std::int16_t>(code);
}

void batchmessage_load(const std::string& kind)
{
    TraceFrame frame("batchmessage_load");
    const std::string end_line = "# END " + kind;
    // The text is dropped; the loop just moves the reader past the block, for kind "MESSAGE" up to
    // "# END MESSAGE".
    while (questions_detail::block_line("# BEGIN " + kind)) {
        if (trim_blanks(project.batch_line) == end_line)
            break;
    }
}

} // namespace qv
