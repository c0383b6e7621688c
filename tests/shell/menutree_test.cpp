// The main menu tree and its dispatch: the whole tree against the table of
// captions and names, the menu trail a click leaves in the log, array
// indexes, refusals of commands that are not connected, and the loud
// connection errors.
#include "shell/menutree.h"

#include "project/logwriter.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <map>
#include <sstream>

namespace qv {
namespace {

using MenuTree = test::ProgramTest;

// Names an item as the expected tables do: the bare name, followed by the index in brackets for a
// member of an array, such as CreaTabl(2). A negative index means that the item is in no array.
std::string item_label(const MenuItemRecord& row)
{
    return std::string(row.name) + (row.index >= 0 ? "(" + std::to_string(row.index) + ")" : "");
}

TEST_F(MenuTree, TheTreeHoldsEveryItemWithItsCaptionNameAndPlace)
{
    std::ostringstream walked;
    const auto tree = menu_tree();
    // Depths are filled in a single pass over the rows, which works only because a parent stands
    // before its children.
    std::vector<int> depth(tree.size(), 0);
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const MenuItemRecord& row = tree[i];
        if (row.parent >= 0) {
            // Stops the test here because the parent's depth is read below, and it is not yet
            // worked out for a row that comes later.
            ASSERT_LT(row.parent, static_cast<int>(i)) << item_label(row);
            EXPECT_TRUE(tree[static_cast<std::size_t>(row.parent)].flags & menu_flag::submenu)
                << item_label(row) << " sits under a command";
            depth[i] = depth[static_cast<std::size_t>(row.parent)] + 1;
        }
        for (int d = 0; d < depth[i]; ++d)
            walked << "> ";
        walked << item_label(row) << " \"" << row.caption << "\"\n";
    }
    EXPECT_TRUE(test::matches_golden(walked.str(), "menus/tree.txt"));

    std::map<std::string, std::string> shortcuts;
    for (const MenuItemRecord& row : tree)
        if (*row.shortcut)
            shortcuts[item_label(row)] = row.shortcut;
    // The whole map is compared, so a shortcut on some other item fails as surely as a missing
    // one.
    EXPECT_EQ(shortcuts, (std::map<std::string, std::string>{{"MainProjNew", "Ctrl+N"},
                                                             {"MainProjOpen", "Ctrl+O"},
                                                             {"MainProjEdit", "Ctrl+E"},
                                                             {"FileExit", "Ctrl+F4"},
                                                             {"MainOptiIOmode(5)", "Ctrl+B"},
                                                             {"MainOptiIOmode(7)", "Ctrl+R"},
                                                             {"MainOptiIOmode(8)", "Ctrl+U"}}));
}

TEST_F(MenuTree, DesignStateAndStartUpPreparation)
{
    // These checks must come before menus_prepare, which changes several of the same items:
    // CreaPIP(5) goes from hidden to visible and CreaPublStop(0) the other way.
    EXPECT_FALSE(menu_item("Maindisp", 1).visible);
    EXPECT_TRUE(menu_item("Maindisp", 0).visible);
    EXPECT_FALSE(menu_item("CreaPIP", 5).visible);
    EXPECT_TRUE(menu_item("CreaPublStop", 0).visible);
    EXPECT_FALSE(menu_item("MainSubsView").enabled);
    EXPECT_TRUE(menu_item("MainOptiIOmode", 0).checked);
    menus_prepare();
    EXPECT_TRUE(menu_item("CreaPIP", 5).visible);
    EXPECT_TRUE(menu_item("CreaPIP", 6).visible);
    EXPECT_FALSE(menu_item("CreaPublStop", 0).visible);
    EXPECT_FALSE(menu_item("CreaPublNetw", 0).visible);
    // Members of an array are switched one by one: CreaPublStop(0) is hidden above while
    // CreaPublStop(1) stays.
    EXPECT_TRUE(menu_item("CreaPublStop", 1).visible);
    EXPECT_FALSE(menu_item("MainProjEdit").enabled);
    for (const char* name : {"MainDispSep0", "DispZoomRepa", "MainOptionResize"})
        EXPECT_FALSE(menu_item(name).visible) << name;
    EXPECT_FALSE(menu_item("mainhel", 0).visible);
}

// Fixture for tests that need an open log. SetUp opens it through the menu as a user would, and
// the tests then compare the lines that later clicks add.
class MenuTrail : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The file name is queued before the click, because the command takes it while the click
        // is being handled.
        ui.queue_file(workspace.file("QVlog001.flg"));
        menu_click(menu_position("MainOptiIOmode", 2));
        ASSERT_GT(project.log_file_number, 0);
    }
    // Reads the file from disk while the log is still open, so a line counts only once it has
    // really been written.
    std::string log() { return test::read_file(workspace.file("QVlog001.flg")); }
};

TEST_F(MenuTrail, TitlesAndCommandsWriteThePathThatLedToTheCommand)
{
    std::vector<int> indexes;
    // An override replaces the handler of an item for as long as the object lives. This one
    // records only the index, so the trail's line for the new project comes from the click itself.
    MenuCommandOverride project_new("MainProjNew", [&](int index) { indexes.push_back(index); });
    MenuCommandOverride catchment("AcceCatcRegu", [&](int index) {
        indexes.push_back(index);
        menubutton_dump("&Regular Catchment Areas");
    });
    MenuCommandOverride tables("CreaTabl", [&](int index) { indexes.push_back(index); });
    // An indent left over from earlier. Top-level titles must start again at the left margin, as
    // the lines for analysis and create show.
    project.menu_log_indent = 9;
    menu_open(menu_position("MainFile"));
    menu_click(menu_position("MainProjNew"));
    menu_open(menu_position("MainAnal"));
    menu_open(menu_position("MainAnalAcceComp")); // no handler: no line, no step
    menu_open(menu_position("AnalAcceCatc"));
    menu_click(menu_position("AcceCatcRegu"));
    menu_open(menu_position("MainCrea"));
    menu_click(menu_position("CreaTabl", 2));
    // An item outside an array passes -1 to its handler, and CreaTabl(2) passes its index.
    EXPECT_EQ(indexes, (std::vector<int>{-1, -1, 2}));
    // Captions are written in lower case without their ampersand, and each recorded level moves
    // the next three spaces in. MainAnalAcceComp adds no level, so the catchment title has three
    // spaces and its command six.
    const std::string trail = "# MENU BUTTON: file\r\n"
                              "# MENU BUTTON: new project\r\n"
                              "# MENU BUTTON: analysis\r\n"
                              "   # MENU BUTTON: catchment area analysis\r\n"
                              "      # MENU BUTTON: regular catchment areas\r\n"
                              "# MENU BUTTON: create\r\n";
    // Searched for inside the log, which already holds what was written when it was opened.
    EXPECT_NE(log().find(trail), std::string::npos) << log();
    EXPECT_EQ(shell.current_command, "create") << "a front end records its own item";
}

// A title writes its line when it opens, whether or not anything under it
// is chosen: a menu opened to look, opened again or a submenu passed over
// each leave their line, and the title is the command until an item records.
TEST_F(MenuTrail, EveryTitleWritesItsLineWhenItOpens)
{
    std::vector<int> ran;
    MenuCommandOverride ranking("MainAnalTrip", [&](int index) {
        ran.push_back(index);
        menubutton_dump("Trip &End Ranking");
    });
    // Cutting this length off later leaves exactly the new text, so an extra line fails the
    // comparison as well.
    const std::string before = log();
    menu_open(menu_position("MainGraph")); // looked at and left
    EXPECT_EQ(shell.current_command, "graphs");
    EXPECT_EQ(log().substr(before.size()), "# MENU BUTTON: graphs\r\n") << "opened and closed, it still writes";
    menu_open(menu_position("MainAnal"));
    menu_open(menu_position("MainAnal"));     // closed and opened again
    menu_open(menu_position("MainAnalIntr")); // passed over
    EXPECT_EQ(shell.current_command, "spatial aggregation") << "the title opened last is the command";
    menu_click(menu_position("MainAnalTrip"));
    EXPECT_EQ(ran, std::vector<int>{-1});
    EXPECT_EQ(shell.current_command, "trip end ranking");
    // The command's line is indented below spatial aggregation, the title opened last, even though
    // that menu was only passed over.
    EXPECT_EQ(log().substr(before.size()), "# MENU BUTTON: graphs\r\n"
                                           "# MENU BUTTON: analysis\r\n"
                                           "# MENU BUTTON: analysis\r\n"
                                           "   # MENU BUTTON: spatial aggregation\r\n"
                                           "      # MENU BUTTON: trip end ranking\r\n");
}

TEST_F(MenuTrail, ACommandThatIsNotConnectedIsRefusedWithoutATrail)
{
    // The item as it stands while nothing is connected to it.
    const MenuCommandOverride unconnected("MainTablStat", {});
    const std::string before = log();
    menu_click(menu_position("MainTablStat"));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The command 'field statistics' is not available in this program");
    // The refusal raises the same flag, with the same value, as a press of Abort.
    EXPECT_EQ(shell.abort_flag, -1);
    // What was in the log before must still be there unchanged; the refusal may only add to its
    // end.
    EXPECT_EQ(log().substr(0, before.size()), before);
    // The first and the last occurrence are the same place, so the caption is not written a second
    // time as a menu line.
    EXPECT_EQ(log().find("field statistics"), log().rfind("field statistics")) << "only the message line";
}

// The handler's name does not follow from the item's name and index by one rule: MainSymbRese(2)
// loses its prefix and its index, while MainGraphs(1) keeps both.
TEST_F(MenuTree, TraceNamesOfTheHandlers)
{
    EXPECT_EQ(menu_trace_name(menu_position("GravGravDoub")), "QUORMAIN:GravGravDoub_Click");
    EXPECT_EQ(menu_trace_name(menu_position("MainSymbRese", 2)), "QUORMAIN:SymbRese_Click");
    EXPECT_EQ(menu_trace_name(menu_position("MainGraphs", 1)), "QUORMAIN:MainGraphs(1)_Click");
}

// EXPECT_DEATH runs its statement in a child process and matches the text against that process's
// error output, so the connections made here do not reach other tests.
TEST(MenuTreeDeathTest, UnknownNamesAndSecondConnectionsStopTheProgram)
{
    EXPECT_DEATH(connect_menu_command("MainNoSuchItem", [](int) {}), "MainNoSuchItem");
    // Both connections stand in one statement because each EXPECT_DEATH has its own process: a
    // first one made in a separate check would be gone by the second.
    EXPECT_DEATH(
        {
            connect_menu_command("GravGravDoub", [](int) {});
            connect_menu_command("GravGravDoub", [](int) {});
        },
        "\"GravGravDoub\" is connected twice");
    // A known name with an index outside its array stops the program too, and the message names
    // the item.
    EXPECT_DEATH(menu_position("CreaTabl", 9), "CreaTabl");
}

} // namespace
} // namespace qv
