// The items that do a small thing of their own, the recent-project items
// that follow the recent-projects list, and the connected front ends.
#include "mapfiles/state.h"
#include "mapview/mapview_test_support.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/hooks.h"
#include "workspace/state.h"

namespace qv {
namespace {

using MenuCommands = test::ProgramTest;

// Expects exactly one message and returns its text. The count is checked with EXPECT, which lets
// the test go on, so an empty list has to be caught before messages[0] and gives an empty string.
std::string only_message(const ScriptedUi& ui)
{
    const auto messages = ui.events(UiEvent::Kind::message);
    EXPECT_EQ(messages.size(), 1u);
    return messages.empty() ? std::string() : messages[0].text;
}

TEST_F(MenuCommands, HowSubsettingWorksEndsWithTwoEmptyLines)
{
    menu_click(menu_position("MainSubsHow"));
    const std::string text = only_message(ui);
    // rfind with position 0 can match only at the start of the text, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("Subsetting works only on files that are activated in the current project. Subsets are", 0),
              0u);
    EXPECT_NE(text.find("all others ignore subsets completely.\r\n\r\nFunctions that support subsets are:\r\n"
                        "- all drawing functions\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("- computation of Voronoi Polygons based on Origin or Destination Files \r\n"),
              std::string::npos);
    // The first line break ends the last list entry; the other two are the empty lines.
    const std::string end = "- summation of Flow Files\r\n\r\n\r\n";
    // Fatal on purpose: with a shorter text the subtraction below would wrap around and substr
    // would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_EQ(shell.current_command, "how subsetting works");
}

TEST_F(MenuCommands, ShowTopologyOnAPolygonMapExplainsItself)
{
    // The path and the kind are the state this test sets up; the refusal depends on the map being
    // of the area kind.
    mapfiles.map_file_path = "region.qmf";
    mapfiles.map_kind = map_kind_code::area;
    menu_click(menu_position("MapsAdvaShow"));
    EXPECT_EQ(only_message(ui), "'Show Topology' works only for a Map File containing lines!");
}

TEST_F(MenuCommands, ResizeMainWindowOnlyReversesItsCheckMark)
{
    menu_click(menu_position("MainOptionResize"));
    EXPECT_TRUE(menu_item("MainOptionResize").checked);
    // The second click has to undo the first, which a command that merely sets the mark would
    // fail.
    menu_click(menu_position("MainOptionResize"));
    EXPECT_FALSE(menu_item("MainOptionResize").checked);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(MenuCommands, RecentProjectItemsFollowTheRecentList)
{
    qv::workspace.recent_menu.separator_visible = true;
    // Entry 0 of the list appears in the menu as item 1 of MainProjOld, as the checks below show.
    // Item 2 has no entry behind it here and stays hidden.
    qv::workspace.recent_menu.items[0] = {"&1. /data/region.qpf", true, true};
    // The list is plain state; this call carries it over to the live menu items.
    recent_menu_changed();
    EXPECT_TRUE(menu_item("FileSepMRU").visible);
    EXPECT_EQ(menu_item("MainProjOld", 1).caption, "&1. /data/region.qpf");
    EXPECT_TRUE(menu_item("MainProjOld", 1).visible);
    EXPECT_FALSE(menu_item("MainProjOld", 2).visible);
}

TEST_F(MenuCommands, OpenProjectAsksForTheProjectFile)
{
    // Answers the dialog with a cancel. It has to be queued before the click, since the click runs
    // the command through to its end.
    ui.queue_file_cancel();
    menu_click(menu_position("MainProjOpen"));
    EXPECT_EQ(ui.events(UiEvent::Kind::open_dialog).size(), 1u);
    // The streamed part is evaluated only when the check fails. Otherwise only_message would
    // report an error of its own here, because no message is expected.
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty()) << only_message(ui);
}

TEST_F(MenuCommands, TheNetworkItemsRunTheirFrontEnds)
{
    const struct {
        const char* name;
        // Position among the items that share a name, where 0 is a valid position; -1 goes with a
        // name that is used without one.
        int index;
        const char* message;
    } items[] = {
        {"CreaTabl", 1, "In order to 'Create a Network based Distance Table'"},
        {"MainCreaFeed", -1, "In order to 'Create Feed Links'"},
        {"PublStop", 2, "In order to 'Create a Public Transport Station/Stop file'"},
        {"PublNetw", 0, "In order to 'Create a Public Transport network file'"},
    };
    for (const auto& item : items) {
        // only_message counts the whole transcript, so the message of the previous item has to go
        // first.
        ui.clear_transcript();
        menu_click(menu_position(item.name, item.index));
        EXPECT_EQ(only_message(ui).rfind(item.message, 0), 0u) << item.name;
    }
}

TEST_F(MenuCommands, TableManagerItemsRecordThemselvesAndAskForTheirTable)
{
    const struct {
        const char* name;
        const char* recorded;
        const char* title;
    } items[] = {
        {"MainTablView", "view table", "View Table"},
        {"MainTablStat", "field statistics", "Field Statistics"},
        {"MainTablCalc", "calculate field", "Calculate Field"},
        {"MainTablJoin", "copy fields across tables", "Copy Fields Across Tables: Open Target File"},
        {"MainTablDele", "delete fields", "Delete Fields"},
    };
    for (const auto& item : items) {
        ui.clear_transcript();
        ui.queue_file_cancel();
        // Opened before the click because the item logs its own name when it is run; the cancelled
        // dialog does not take that line back.
        log_open();
        menu_click(menu_position(item.name));
        const std::string log = log_close();
        EXPECT_NE(log.find(std::string("# MENU BUTTON: ") + item.recorded + "\r\n"), std::string::npos)
            << item.name << "\n"
            << log;
        const auto dialogs = ui.events(UiEvent::Kind::open_dialog);
        // Fatal, because dialogs[0] is read next.
        ASSERT_EQ(dialogs.size(), 1u) << item.name;
        EXPECT_EQ(dialogs[0].title, item.title);
    }
    // A table chosen goes on to the command's dialog.
    const std::string table = workspace.file("COUNTS.DBF");
    // A real table with one record, committed before the click so that it is on disk when the
    // command opens it.
    dbase::TableWriter w(table, {dbase::numeric_field("TRIPS", 8, 0)});
    w.append({12.0});
    w.commit();
    ui.clear_transcript();
    ui.queue_file(table);
    // Set by the form's callback and checked after the click; without it, a form that never opened
    // would go unnoticed.
    bool shown = false;
    ui.queue_form("QuorStat", [&](ModalForm& f) {
        shown = true;
        f.close();
    });
    menu_click(menu_position("MainTablStat"));
    EXPECT_TRUE(shown);
}

TEST_F(MenuCommands, SetViewToSelectedObjectsViewsTheSelection)
{
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    active_file_slot& origins = mapfiles.active_file_slots[slot::origin_file];
    // One slot with a selection, so the view expected below is simply that slot's bounds.
    origins.subset_flag = -1;
    origins.subset_xmin = 10, origins.subset_xmax = 30;
    origins.subset_ymin = 5, origins.subset_ymax = 15;
    log_open();
    menu_click(menu_position("MainSubsView"));
    const std::string log = log_close();
    // Searched as one string, so the view section must follow the menu line directly with nothing
    // logged in between.
    EXPECT_NE(log.find("# MENU BUTTON: set view to selected objects\r\n# BEGIN VIEW SECTION"), std::string::npos)
        << log;
    const WorkExtent& view = qv::workspace.view_extent;
    EXPECT_EQ(view.xmin, 10);
    EXPECT_EQ(view.ymin, 5);
    EXPECT_EQ(view.xmax, 30);
    EXPECT_EQ(view.ymax, 15);
}

TEST_F(MenuCommands, TheBuiltFrontEndsAreConnected)
{
    // Looked up by name alone; MainProjOld and CreaTabl stand here for all items that share those
    // names.
    for (const char* name : {"MainProjOpen", "MainProjOld", "CreaTabl", "MainFileInfo", "ConvBNA2Quor", "MainFileClea",
                             "SeleConvOrig", "MainOptiIOmode", "FileExit"})
        EXPECT_TRUE(menu_command_connected(name)) << name;
}

// No item of the menus answers that its command is not there.
TEST_F(MenuCommands, EveryItemOfTheMenusRunsACommand)
{
    for (const MenuItemRecord& row : menu_tree()) {
        // Separators and the heads of submenus run no command of their own.
        if (row.flags & (menu_flag::separator | menu_flag::submenu))
            continue;
        // The index and caption are printed because the name does not tell items of one array
        // apart.
        EXPECT_TRUE(menu_command_connected(row.name)) << row.name << " " << row.index << " " << row.caption;
    }
}

} // namespace
} // namespace qv
