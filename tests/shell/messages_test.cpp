// The message service: where a message goes in each mode (box, log, report
// or nowhere), and the layout of long lines.
#include "shell/messages.h"

#include "platform/files.h"
#include "platform/run_error.h"
#include "shell/text.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

class Messages : public test::ProgramTest {
protected:
    void open_log()
    {
        project.log_file_name = workspace.file("session.flg");
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    }
    std::string log_text() { return test::read_file(workspace.file("session.flg")); }
};

TEST_F(Messages, EachModeSendsTheMessageToBoxLogOrReport)
{
    const struct {
        int mode;
        const char* kind;
        bool log_open;
        bool batch;
        bool box;
        bool logged;
        bool reported;
    } cases[] = {
        {io::interactive, kind::ok, false, false, true, false, false},
        {io::continuous, kind::ok, true, false, false, true, false},
        {io::continuous, kind::at, false, false, false, false, false},
        {io::continuous, kind::regret, false, false, true, false, false},
        {io::logging, kind::done, true, false, true, true, false},
        {io::batch_menu, kind::regret, true, true, false, true, false},
        {io::batch_menu, kind::regret, false, true, false, false, true},
        // Window-less runs write the report file (the log's number), not the list.
        {io::batch_windowless, kind::ok, true, true, false, false, false},
        {io::batch_windowless, kind::ok, false, true, false, false, false},
        {12, kind::regret, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        ui.clear_transcript();
        shell.io_mode = static_cast<std::int16_t>(c.mode);
        if (c.log_open)
            open_log();
        if (c.batch)
            project.batch_file_number = 9;
        message_wait("Line one\r\nLine two", c.kind);
        const std::string where = "mode " + std::to_string(c.mode) + " kind " + c.kind;
        EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), c.box ? 1u : 0u) << where;
        EXPECT_EQ(c.log_open && log_text() == "# BEGIN MESSAGE\r\n   Line one\r\n   Line two\r\n# END MESSAGE\r\n",
                  c.logged)
            << where;
        EXPECT_EQ(project.report_lines == std::vector<std::string>({"   Line one", "   Line two"}), c.reported)
            << where;
        if (c.mode == io::batch_windowless && c.log_open) {
            EXPECT_EQ(log_text(), "Line one\r\nLine two\r\n") << "report-file lines are trimmed";
        }
        TearDown();
    }
}

TEST_F(Messages, KindsHaveTheirIconTitleAndPrompt)
{
    const struct {
        const char* kind;
        int icon_style;
        const char* title;
        int prompt;
    } cases[] = {
        {kind::retry, icon::exclamation, "Quorvan 7.4 Message", 5},
        {kind::regret, icon::exclamation, "Quorvan regrets ...", 5},
        // A box has one OK button, whatever its kind: no prompt names a Done button.
        {kind::done, icon::exclamation, "Quorvan 7.4 Message", 5},
        {kind::at, icon::information, "Quorvan 7.4 At Your Convenience", 5},
        {kind::ok, icon::information, "Quorvan 7.4 Report", 5},
        {"0", icon::none, "", 0},
    };
    for (const auto& c : cases) {
        ui.clear_transcript();
        message_wait("text", c.kind);
        const auto boxes = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(boxes.size(), 1u) << c.kind;
        EXPECT_EQ(boxes[0].style, c.icon_style) << c.kind;
        EXPECT_EQ(boxes[0].title, c.title) << c.kind;
        const auto prompts = ui.events(UiEvent::Kind::status);
        ASSERT_FALSE(prompts.empty());
        if (c.prompt) {
            EXPECT_EQ(prompts.front().style, c.prompt) << c.kind;
        }
        EXPECT_EQ(prompts.back().style, 1) << "the idle prompt follows every message";
    }
}

TEST_F(Messages, EndMessageIsLoggedThenEndsTheProgram)
{
    shell.io_mode = io::logging;
    open_log();
    EXPECT_THROW(message_wait("Fatal", kind::end), ProgramEnd);
    ASSERT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
    EXPECT_EQ(ui.events(UiEvent::Kind::message)[0].title, "Quorvan 7.4 Fatal Warning");
    EXPECT_EQ(log_text(), "# BEGIN MESSAGE\r\n   Fatal\r\n# END MESSAGE\r\n");
}

TEST_F(Messages, QuietModelStepsShowNothingAndDoNotEnd)
{
    shell.io_mode = io::batch_windowless;
    project.model_quiet = -1;
    EXPECT_NO_THROW(message_wait("Fatal", kind::end));
    shell.io_mode = io::interactive;
    open_log();
    message_wait("Quiet text", kind::regret);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
    EXPECT_EQ(log_text(), "# BEGIN MESSAGE\r\n# END MESSAGE\r\n") << "only the markers reach the log";
}

TEST_F(Messages, LayoutBreaksLinesWiderThanTheBox)
{
    // 60 twips a character on a 12000-twip screen: the reference is 178
    // characters, so a line breaks from 1.5 reference widths (267 characters).
    const std::string word = "abcdefghi ";
    std::string line;
    for (int i = 0; i < 30; ++i)
        line += word; // 300 characters, a blank after every ninth letter
    const std::string laid = message_layout("short\r\n" + line);
    const auto lines = split_crlf(laid);
    ASSERT_EQ(lines.size(), 3u) << laid;
    EXPECT_EQ(lines[0], "short");
    EXPECT_EQ(lines[1].size(), 149u) << "cut after the blank at character 150";
    EXPECT_EQ(lines[1] + " " + lines[2] + " ", line);

    EXPECT_EQ(message_layout(std::string(266, 'x')), std::string(266, 'x'));
    const auto unbroken = split_crlf(message_layout(std::string(300, 'x')));
    ASSERT_EQ(unbroken.size(), 2u);
    EXPECT_EQ(unbroken[0].size(), 150u) << "no blank or slash: cut at the length divided by the pieces";
    EXPECT_EQ(split_crlf(message_layout(std::string(500, 'x'))).size(), 3u);
    EXPECT_EQ(message_layout("ends with a break\r\n"), "ends with a break\r\n");
    EXPECT_EQ(message_layout(""), "");
}

TEST_F(Messages, SplitTextKeepsASlashAtTheEndOfItsLine)
{
    std::string out;
    std::string line = std::string(9, 'a') + "/" + std::string(10, 'b');
    split_text(2, out, line);
    EXPECT_EQ(out, "\r\n" + std::string(9, 'a') + "/");
    EXPECT_EQ(line, std::string(10, 'b'));
}

} // namespace
} // namespace qv
