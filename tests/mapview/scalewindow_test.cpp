// Options > Scale Windows: the check mark as the state, the SCALE WINDOW
// section it writes (with the menu trail outside it), its reader, and the
// replay of its own log, in process and through the real program.
#include "mapview/state.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Reads the command's state from the menu item's check mark and changes it by opening the menu and
// clicking the item. Tests capture what the clicks log between log_open and log_close, and feed
// that log or a handwritten section back through replay_from_menu. The last test hands the
// two-click log to the program itself. The starting mark matters throughout, because a click or an
// unrecognised value flips it while TRUE and FALSE set it.
class ScaleWindow : public test::ProgramTest {
protected:
    static bool checked() { return menu_item("MainOptiWind").checked; }
    static void choose()
    {
        menu_open(menu_position("MainOpti"));
        menu_click(menu_position("MainOptiWind"));
    }
};

// The value logged is the state after the click: from an unchecked start the first choice writes
// TRUE, the second FALSE. The comparison is exact, so indentation and CR LF line ends count too.
const char* const scaled_log = "# MENU BUTTON: options\r\n"
                               "   # MENU BUTTON: scale windows to 800x600 proportions\r\n"
                               "# BEGIN SCALE WINDOW SECTION\r\n"
                               "     # ACTIVATION:\r\n"
                               "        TRUE\r\n"
                               "# END SCALE WINDOW SECTION\r\n"
                               "# MENU BUTTON: options\r\n"
                               "   # MENU BUTTON: scale windows to 800x600 proportions\r\n"
                               "# BEGIN SCALE WINDOW SECTION\r\n"
                               "     # ACTIVATION:\r\n"
                               "        FALSE\r\n"
                               "# END SCALE WINDOW SECTION\r\n";

TEST_F(ScaleWindow, ChosenTwiceLogsTrueThenFalse)
{
    log_open();
    choose();
    EXPECT_TRUE(checked());
    EXPECT_EQ(mapview.legend_visible_entries, 12);
    choose();
    EXPECT_FALSE(checked());
    EXPECT_EQ(log_close(), scaled_log);
}

TEST_F(ScaleWindow, ItsOwnLogReplays)
{
    log_open();
    choose();
    const std::string log = log_close();
    // Clears the mark the click has set, so the check after the replay passes only if the replay
    // sets it again.
    menu_item("MainOptiWind").checked = false;
    replay_from_menu(log);
    EXPECT_NE(report_text().find("processed successfully!"), std::string::npos) << report_text();
    EXPECT_TRUE(checked());
    // "TRUE" ends scaled whatever the state before.
    replay_from_menu(log);
    EXPECT_TRUE(checked());
}

TEST_F(ScaleWindow, ReaderValues)
{
    const struct {
        const char* value;
        bool before, after;
    } cases[] = {
        {"  FALSE  ", true, false},
        {"TRUE", true, true},
        {"true", false, true}, // not the word: the check mark stays, the command flips it
        {"true", true, false},
    };
    for (const auto& c : cases) {
        // Each case plants its own starting mark, so none depends on the one before. TRUE from a
        // checked start shows that the word is read as a state: a plain flip would end unchecked.
        menu_item("MainOptiWind").checked = c.before;
        replay_from_menu(std::string("# BEGIN SCALE WINDOW SECTION\r\n     # ACTIVATION:\r\n        ") + c.value +
                         "\r\n# END SCALE WINDOW SECTION\r\n");
        EXPECT_EQ(checked(), c.after) << c.value << " from " << c.before;
    }
}

TEST_F(ScaleWindow, MenuButtonInsideTheSectionHalts)
{
    replay_from_menu("# BEGIN SCALE WINDOW SECTION\r\n"
                     "# MENU BUTTON: scale windows to 800x600 proportions\r\n"
                     "     # ACTIVATION:\r\n        TRUE\r\n"
                     "# END SCALE WINDOW SECTION\r\n");
    EXPECT_EQ(report_text().find("processed successfully!"), std::string::npos) << report_text();
    // The replay stops at the misplaced menu line, so the TRUE below it never reaches the check
    // mark.
    EXPECT_FALSE(checked());
}

TEST_F(ScaleWindow, ReplaysThroughTheProgram)
{
    const std::string log = std::string(test::full_log_header) + "# File: " + workspace.file("scale.flg") +
                            "\r\n# Creation date: 12-12-2026\r\n# Creation time: 10:00:00\r\n"
                            "# ------------------------------------------------------------\r\n" +
                            scaled_log;
    // On failure both the run's report and its error output are printed.
    EXPECT_EQ(test::replay_program(workspace, "scale.flg", log), 0)
        << test::read_file(workspace.file("scale_run.txt")) << test::read_file(workspace.file("run.err"));
}

} // namespace
} // namespace qv
