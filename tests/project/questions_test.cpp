// The question service outside batches: the box it shows and the blocks it
// writes to an open log.
#include "project/questions.h"

#include "project/state.h"
#include "shell/state.h"
#include "platform/files.h"
#include "support/test_env.h"

namespace qv {
namespace {

// The one test opens a log by hand, asks an OK-only and a three-button question, and compares the
// boxes shown with the blocks written.
class Questions : public test::ProgramTest {};

TEST_F(Questions, BoxAndLogBlocks)
{
    project.log_file_name = workspace.file("q.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    // An open file number is not enough by itself; the mode is set to logging so that the blocks
    // are written.
    shell.io_mode = io::logging;

    // No reply is queued: the OK-only style returns ok, shows a message box instead of a question,
    // and replaces the title passed in.
    EXPECT_EQ(question_ask("Just so you know\r\n", reply::style_ok_only, "ignored"), reply::ok);
    ui.queue_reply(reply::cancel);
    EXPECT_EQ(question_ask("Go on?", reply::style_yes_no_cancel, "Quorvan Question"), reply::cancel);

    const auto boxes = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Quorvan 7.4 at your convenience");
    EXPECT_EQ(boxes[0].style, icon::information);
    const auto asked = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Quorvan Question");
    // The line break that ends the first text leaves a last line of three blanks in its block.
    EXPECT_EQ(test::read_file(workspace.file("q.flg")),
              "# BEGIN QUESTION\r\n   Just so you know\r\n   \r\n# END QUESTION\r\n# BEGIN REPLY\r\n   Ok\r\n"
              "# END REPLY\r\n# BEGIN QUESTION\r\n   Go on?\r\n# END QUESTION\r\n# BEGIN REPLY\r\n   Cancel\r\n"
              "# END REPLY\r\n");
    EXPECT_EQ(project.question_replies[0], reply::cancel);
}

} // namespace
} // namespace qv
