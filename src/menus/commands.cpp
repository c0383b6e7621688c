// The menu items whose commands are built, connected by item name, and the
// few items that do a small thing of their own. A command built later
// connects its item from its own file with connect_menu_command.
#include "access/frontends.h"
#include "convert/convert.h"
#include "distance/airmatrix.h"
#include "distance/overintraz.h"
#include "flowstats/graphs.h"
#include "network/netmatrix.h"
#include "mapfiles/openfile.h"
#include "mapfiles/quorinfo.h"
#include "mapfiles/state.h"
#include "mapview/viewcmd.h"
#include "project/logwriter.h"
#include "shell/about.h"
#include "shell/browser.h"
#include "shell/finale.h"
#include "project/iomode.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "shell/statusbar.h"
#include "workspace/hooks.h"
#include "workspace/projectopen.h"
#include "workspace/state.h"

#include <string>

namespace qv {

namespace commands_detail {
namespace {

// A command that takes no index.
MenuCommand plain(void (*command)())
{
    // The lambda holds its own copy of the function pointer, so the returned command stays valid
    // after plain() ends; the index that the menu passes is dropped.
    return [command](int) { command(); };
}

// The parts are joined with nothing between them, so each part but the last ends in a blank.
// Without it, two sentences would run together in the message.
const char* const subsetting_text[] = {
    "Subsetting works only on files that are activated in the current project. ",
    "Subsets are temporary and are never somehow saved in the project file; ",
    "they simply remain active until a subset is 'Undone', ",
    "or until a different file is activated in the current project, ",
    "or until a different project is opened or when Quorvan is exitted. ",
    "Only a limited number of Quorvan functions support subsetting, ",
    "all others ignore subsets completely.",
};

// These are whole lines without a line end; the loop in how_subsetting_works adds one crlf after
// each. A new function is listed by adding a string here.
const char* const subsetting_functions[] = {
    "- all drawing functions",
    "- transport network analysis",
    "- flow allocation to network",
    "- computation of new variables thru create, NOT via the table manager",
    "- conversions of Quorvan to dBASE and dBASE to BNA",
    "- computation of Voronoi Polygons based on Origin or Destination Files ",
    "- all centroid connecting functions",
    "- summation of Flow Files",
};

// Builds one message in three steps: the explanation as a single paragraph, a heading set off by a
// blank line, then one line per function. The text is made anew on each click, and nothing is kept
// between calls.
void how_subsetting_works()
{
    std::string text;
    for (const char* part : subsetting_text)
        text += part;
    // The chain starts from a std::string so that + joins text. The first crlf ends the paragraph
    // and the second leaves the blank line before the heading.
    text += std::string(crlf) + crlf + "Functions that support subsets are:" + crlf;
    for (const char* line : subsetting_functions)
        text += std::string(line) + crlf;
    text += std::string(crlf) + crlf;
    message_wait(text, kind::at);
}

// Runs the Help menu by item index. Indexes without a case, such as 1 and 4, go to menu_refuse, so
// a new item needs its own case here before it does anything else.
void help_item(int index)
{
    switch (index) {
    case 0: return message_wait("Help Topics are not yet available.", kind::regret);
    case 2: return QuorSup_show();
    case 3: return MainHelpQuor_Go();
    case 5: return QuorAboutUs_show();
    default: return menu_refuse();
    }
}

// The recent-project items of the File menu follow the recent-projects list.
void recent_items_show()
{
    // The separator follows its own flag in the recent-projects list rather than being worked out
    // from the four items below.
    menu_item("FileSepMRU").visible = workspace.recent_menu.separator_visible;
    for (int i = 1; i <= 4; ++i) {
        // Menu items count from 1 and the list from 0: item 1 shows items[0], and item 4 shows
        // items[3].
        const RecentMenuItem& item = workspace.recent_menu.items[static_cast<std::size_t>(i - 1)];
        // A reference into the live menu state, so the assignments below change the menu itself.
        MenuItemState& state = menu_item("MainProjOld", i);
        // An empty caption leaves the item's present caption standing; visibility and the enabled
        // state are still copied, so an unused place can be hidden without losing its text.
        if (!item.caption.empty())
            state.caption = item.caption;
        state.visible = item.visible;
        state.enabled = item.enabled;
    }
}

// Open Project asks for the file (-1); a recent item opens its place in the list.
void project_open_item(int which)
{
    // For a recent item, the menu index arrives here unchanged because the function is connected
    // directly, so recent item 2 restores place 2. Only MainProjOpen supplies -1.
    projects_restore(which);
    statusbar_change(1);
}

// The Table Manager's items record themselves and ask for their table; the
// file choice starts the command.
void table_item(const char* caption)
{
    // The caption is recorded before the file choice begins, so the record of the command comes
    // ahead of whatever that choice sets going. The captions passed in keep their & marks.
    menubutton_dump(caption);
    openfile_set();
}

// Create > Distance Matrices.
void distance_matrix_item(int index)
{
    // The four cases match the order of the submenu's items; reordering the items means reordering
    // the cases. Other indexes are refused.
    switch (index) {
    case 0: return CreaTablAirl_Go();
    case 1: return CreaTablNetw_Go();
    case 2: return CreaTablIntr_Go();
    case 3: return CreaTablMini_Go();
    default: return menu_refuse();
    }
}

// The array exists for its initializers: building it makes the connections during static
// initialization, in the order written, and the stored results are not read here. The order
// relative to other source files' statics is not fixed by the language, so connect_menu_command
// and register_recent_menu must work however early they are called. Lambdas without captures are
// used where an item needs its index or a fixed argument, and plain() where the index is
// irrelevant.
const bool connected[] = {
    connect_menu_command("CreaTabl", &distance_matrix_item),
    connect_menu_command("MainProjOpen", [](int) { project_open_item(-1); }),
    connect_menu_command("MainProjOld", &project_open_item),
    connect_menu_command("MainFileInfo", plain(&MainFileInfo_Go)),
    // The Graphs menu: the flow charts and, as items 1 and 2, the
    // accessibility profiles.
    connect_menu_command("MainGraphs",
                         [](int index) {
                             // The index alone chooses the chart, so these numbers must stay in
                             // step with the menu's item order.
                             switch (index) {
                             case 0: MainGrapFreq_Go(); break;
                             case 1: MainGrapCatc_Go(); break;
                             case 2: MainGrapLoca_Go(); break;
                             case 3: MainGrapActu_Go(); break;
                             case 4: MainGrapPred_Go(); break;
                             case 5: MainGrapPvsA_Go(); break;
                             default: menu_refuse();
                             }
                         }),
    connect_menu_command("FileExit", plain(&finale)),
    connect_menu_command("MainOptiIOmode", &MainOptiIOmode_Click),
    connect_menu_command("MainDispSele",
                         [](int index) {
                             // Item 0 is the one environment_apply shows while no map, origin or
                             // destination file is active, so clicking it explains why there is
                             // nothing to select from. Other indexes do nothing here.
                             if (index == 0)
                                 message_wait("Subsetting only possible when Map File, Origin File, Destination "
                                              "File or Flow File is activated in the current project",
                                              kind::at);
                         }),
    connect_menu_command("MainSubsHow", plain(&how_subsetting_works)),
    // Recorded by the click; the view command reads it.
    connect_menu_command("MainSubsView", [](int) { view_effe(); }),
    connect_menu_command("MainTablView", [](int) { table_item("&View Table"); }),
    connect_menu_command("MainTablStat", [](int) { table_item("&Field Statistics"); }),
    connect_menu_command("MainTablCalc", [](int) { table_item("&Calculate Field"); }),
    connect_menu_command("MainTablJoin", [](int) { table_item("Copy Fields &Across Tables"); }),
    connect_menu_command("MainTablDele", [](int) { table_item("&Delete Fields"); }),
    connect_menu_command("mainhel", &help_item),
    // The dominancy check asks for its table through the file-open front
    // end, which opens the window on the chosen table.
    connect_menu_command("AcceDomiPare",
                         [](int) {
                             // The caption comes from the live menu state, unlike the table items
                             // above, which pass fixed text. It is recorded before the file choice
                             // starts.
                             menubutton_dump(menu_item("AcceDomiPare").caption);
                             openfile_set();
                         }),
    connect_menu_command("MainOptionResize",
                         [](int) {
                             // The item is held by reference, so the flip lands in the menu state
                             // itself. That check mark is the only thing this click changes.
                             MenuItemState& item = menu_item("MainOptionResize");
                             item.checked = !item.checked;
                         }),
    connect_menu_command("ConvArcvBna", plain(&ConvArcvBNA_Go)),
    connect_menu_command("MainFileClea", plain(&MainFileClea_Go)),
    connect_menu_command("ConvDeg2Crd", plain(&ConvDeg2Crd_Go)),
    connect_menu_command("ConvBNA2Quor", plain(&ConvBNA2Quor_Go)),
    connect_menu_command("ConvBNA2MIF", plain(&ConvBNA2MIF_Go)),
    connect_menu_command("ConvBna2Moss", plain(&ConvBna2Moss_Go)),
    connect_menu_command("ConvDB2Quor", plain(&ConvDB2Quor_Go)),
    connect_menu_command("MainConvMap", plain(&MainConvMap_Go)),
    connect_menu_command("MainConvOrig", plain(&MainConvOrig_Go)),
    connect_menu_command("conv0102txt", plain(&Conv0102txt_Go)),
    connect_menu_command("Conv0102DB", plain(&Conv0102db_Go)),
    connect_menu_command("ConvMapimif", plain(&ConvMAPImif_Go)),
    connect_menu_command("ConvMoss2BNA", plain(&ConvMoss2BNA_Go)),
    connect_menu_command("SeleConvMap", plain(&SeleConvMap_Go)),
    connect_menu_command("SeleConvOrig",
                         [](int) {
                             // The origin file's path must be in place before the conversion
                             // starts, so this assignment comes first. The map, destination and
                             // flow conversions below and above are called without such a step.
                             shell.input_dataset_name = mapfiles.origin_file_path;
                             SeleConvOrig_Go();
                         }),
    connect_menu_command("SeleConvDest", plain(&SeleConvDest_Go)),
    connect_menu_command("SeleConvFlow", plain(&SeleConvFlow_Go)),
    register_recent_menu(&recent_items_show),
};

} // namespace
} // namespace commands_detail

} // namespace qv
