// Status-bar prompts in each mode, and the hidden utility object's file
// list and text measurer.
#include "shell/statusbar.h"

#include "project/state.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

class StatusBar : public test::ProgramTest {};

// The same code gives different prompts by mode: 17 shows the model options text interactively,
// the batch file's name in a windowless run, and the waiting text in a batch from the menu. There
// the text already shown counts too: over the waiting text code 17 changes nothing and does not
// yield, over "other" it puts the waiting text back and turns the pointer busy.
TEST_F(StatusBar, PromptsInEachMode)
{
    const struct {
        int mode;
        const char* panel_before;
        int code;
        const char* panel_after;
        bool busy;
        // Holds for the rows that leave it out; an unchanged panel, as with codes 35 and -5 over
        // "x", still yields.
        bool yields = true;
    } cases[] = {
        {io::interactive, "", 4, "Please wait a second...", true},
        {io::interactive, "", 17, "Set model options - click the 'Cancel' or 'Ok' button when done", false},
        {io::interactive, "x", 35, "x", false},
        {io::interactive, "x", -5, "x", false},
        {io::batch_windowless, "", 5, "Click the 'Ok' button to continue", false},
        {io::batch_windowless, "", 17, "Processing batchfile demo.flg...", false, false},
        {io::batch_menu, "Please wait a second...", 17, "Please wait a second...", false, false},
        {io::batch_menu, "Please wait a second...", -5, "Click the 'Ok' button to continue", false},
        {io::batch_menu, "Please wait a second...", 38, "Click the 'Resume' button to continue", false},
        {io::batch_menu, "other", 17, "Please wait a second...", true},
    };
    for (const auto& c : cases) {
        shell.io_mode = static_cast<std::int16_t>(c.mode);
        shell.status_panel = c.panel_before;
        // Reset per case, so that a busy pointer can only come from the call under test.
        shell.quormain.busy_pointer = false;
        project.batch_alias = "demo.flg";
        // The counter runs on through the cases, so the difference is what is compared.
        const int yields = ui.yields;
        statusbar_change(c.code);
        EXPECT_EQ(shell.status_panel, c.panel_after) << "mode " << c.mode << " code " << c.code;
        EXPECT_EQ(shell.quormain.busy_pointer, c.busy) << "mode " << c.mode << " code " << c.code;
        EXPECT_EQ(ui.yields, yields + (c.yields ? 1 : 0)) << "mode " << c.mode << " code " << c.code;
    }
}

TEST_F(StatusBar, IdlePromptUnlocksTheMenusOutsideWindowlessRuns)
{
    shell.quormain.menus_enabled = false;
    shell.error_context = 52;
    statusbar_change(prompt::idle);
    EXPECT_TRUE(shell.quormain.menus_enabled);
    EXPECT_EQ(shell.error_context, 0);

    // The first call changed both values, so they are set again; a windowless run must leave them
    // as they are, context 52 included.
    shell.io_mode = io::batch_windowless;
    shell.quormain.menus_enabled = false;
    shell.error_context = 52;
    statusbar_change(prompt::idle);
    EXPECT_FALSE(shell.quormain.menus_enabled);
    EXPECT_EQ(shell.error_context, 52);
}

TEST_F(StatusBar, UtilityFileListAndMeasurer)
{
    for (const char* name : {"QVlog001.flg", "qvlog002.FLG", "other.flg", "QVlog01.flg"})
        test::write_file(workspace.file(name), "");
    FileListBox& list = QuorExtend.FLbox1;
    list.set_path(workspace.str());
    // Letter case is ignored, so qvlog002.FLG matches, but the three question marks need three
    // characters: QVlog01.flg has only two there and stays out.
    list.set_pattern("QVlog???.flg");
    std::vector<std::string> names;
    for (int i = 0; i < list.list_count(); ++i)
        names.push_back(list.list(i));
    // The order of the list is not under test. Capitals sort before small letters, hence
    // QVlog001.flg comes first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"QVlog001.flg", "qvlog002.FLG"}));
    list.set_pattern("*.*");
    EXPECT_EQ(list.list_count(), 4);

    QuorExtend.GeneralContainer.font_size = 8;
    EXPECT_EQ(QuorExtend.GeneralContainer.text_width("abc"), 180.0);
    EXPECT_EQ(QuorExtend.GeneralContainer.text_height("ABC"), ui.line_twips);
}

} // namespace
} // namespace qv
