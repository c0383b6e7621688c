// Modes of operation: the caption suffix and check marks of each mode, the
// log that goes with the logging mode, and the fall-back of a cancelled log.
#include "project/iomode.h"

#include "project/state.h"
#include "shell/frame.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

class Modes : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, and the transcript is cleared last, so a caption event from
        // this refresh cannot show up in captions().
        ProgramTest::SetUp();
        shell.quormain.caption = "Quorvan 7.4";
        frame_refresh();
        ui.clear_transcript();
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> seen;
        for (const UiEvent& e : ui.events(UiEvent::Kind::caption))
            seen.push_back(e.text);
        return seen;
    }
};

TEST_F(Modes, EachModeShowsItsCaptionSuffix)
{
    const struct {
        int mode;
        const char* caption;
        int checked; // the mode item with the check mark, -1 none
    } cases[] = {
        {0, "Quorvan 7.4 (Continuous Mode)", 1}, {1, "Quorvan 7.4", 0},
        {3, "Quorvan 7.4 (Running Model)", -1},  {10, "Quorvan 7.4 (Running Model)", -1},
        {13, "Quorvan 7.4 (Running Model)", -1}, {6, "Quorvan 7.4 (Log File on)", -1},
    };
    for (const auto& c : cases) {
        // Each round starts from a caption that already carries a suffix, so a mode that appended
        // instead of replacing would show two.
        shell.quormain.caption = "Quorvan 7.4 (Log File on)";
        shell.io_mode = static_cast<std::int16_t>(c.mode);
        IOmode_effe();
        EXPECT_EQ(ui.frame().caption, c.caption) << "mode " << c.mode;
        // Every item is compared, so a check mark left over from the round before fails; with -1
        // no item matches and all must be clear. Mode 0 checks item 1 and mode 1 checks item 0:
        // modes and menu items are numbered differently.
        for (int item = 0; item < mode_menu_items; ++item)
            EXPECT_EQ(ui.frame().mode_checked[item], item == c.checked) << "mode " << c.mode << " item " << item;
    }
}

TEST_F(Modes, LoggingOpensALogAndSwitchingBackLeavesOneSuffix)
{
    ui.queue_file(workspace.file("QVlog001.flg"));
    MainOptiIOmode_Click(2);
    // The assertion guards the [0] accesses that follow.
    ASSERT_EQ(ui.dialogs().size(), 1u);
    EXPECT_EQ(ui.dialogs()[0].dialog_title, "Open Quorvan Log File");
    EXPECT_EQ(ui.dialogs()[0].file_name, "QVlog001.flg");
    EXPECT_EQ(shell.io_mode, io::logging);
    EXPECT_GT(project.log_file_number, 0);
    EXPECT_TRUE(ui.frame().mode_checked[2]);
    EXPECT_FALSE(ui.frame().graphs_enabled);
    const std::string log = test::read_file(workspace.file("QVlog001.flg"));
    // rfind from position 0 can match only at the very start, so the result is 0 only if the log
    // begins with the header.
    EXPECT_EQ(log.rfind("# ++++++++++++QUORVAN INCREMENTAL LOG FILE HEADER++++++++++++\r\n", 0), 0u) << log;

    MainOptiIOmode_Click(0);
    EXPECT_EQ(project.log_file_number, 0);
    EXPECT_TRUE(project.log_file_name.empty());
    MainOptiIOmode_Click(1);
    MainOptiIOmode_Click(1);
    MainOptiIOmode_Click(0);
    // Five clicks give four captions: the second click on continuous mode records none.
    EXPECT_EQ(captions(), (std::vector<std::string>{"Quorvan 7.4 (Log File on)", "Quorvan 7.4",
                                                    "Quorvan 7.4 (Continuous Mode)", "Quorvan 7.4"}));
    // The log received the menu button of the switch back before it closed.
    EXPECT_NE(test::read_file(workspace.file("QVlog001.flg")).find("# MENU BUTTON: interactive\r\n"),
              std::string::npos);
}

TEST_F(Modes, CancelledLogChoiceFallsBackToInteractive)
{
    ui.queue_file_cancel();
    MainOptiIOmode_Click(2);
    EXPECT_EQ(shell.io_mode, io::interactive) << "mode, caption and log agree";
    EXPECT_EQ(ui.frame().caption, "Quorvan 7.4");
    EXPECT_TRUE(ui.frame().mode_checked[0]);
    EXPECT_FALSE(ui.frame().mode_checked[2]);
    EXPECT_TRUE(ui.frame().graphs_enabled);
    EXPECT_EQ(project.log_file_number, 0);
    // A cancelled dialog must not look like a stopped command to whatever runs next.
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(Modes, FullLogNeedsAProject)
{
    // The mode is set by hand so that the last check proves the refused click left it alone.
    shell.io_mode = io::interactive;
    MainOptiIOmode_Click(3);
    ASSERT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
    EXPECT_EQ(ui.events(UiEvent::Kind::message)[0].text,
              "Full log files can only be created when a project has been defined or opened");
    EXPECT_EQ(shell.io_mode, io::interactive);
    // The refusal comes before any file name is asked for.
    EXPECT_TRUE(ui.dialogs().empty());
}

TEST_F(Modes, ContinuousModeClosesAnOpenLog)
{
    ui.queue_file(workspace.file("session.flg"));
    MainOptiIOmode_Click(2);
    // Without a log open at this point, the 0 expected after the switch would prove nothing.
    ASSERT_GT(project.log_file_number, 0);
    MainOptiIOmode_Click(1);
    EXPECT_EQ(shell.io_mode, io::continuous);
    EXPECT_EQ(project.log_file_number, 0);
    EXPECT_EQ(ui.frame().caption, "Quorvan 7.4 (Continuous Mode)");
}

} // namespace
} // namespace qv
