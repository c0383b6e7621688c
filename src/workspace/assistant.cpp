// The project window's task assistant: a list of tasks, each of them a
// command of the main menu. A chosen task enables only the references it
// uses, shows a hint, and turns a saving button into Go or Save & Go, which
// start the task's menu command after the save.
#include "workspace/projectwindow.h"

#include "shell/about.h"
#include "shell/browser.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <array>
#include <cstdlib>

namespace qv {

namespace assistant_detail {
namespace {

// The references a task uses.
enum Ref : unsigned {
    // Each value is a separate bit, so references combine with |. For example, map | ori | dest is
    // 2 + 8 + 16 = 26, and none leaves every reference off.
    none = 0,
    imp = 1,
    map = 2,
    dist = 4,
    ori = 8,
    dest = 16,
    flowfile = 32,
    flowtable = 64,
    exp = 128,
};

// The rows of the table below are positional initialisers, so the order of these fields must not
// change without changing every row. separator_after comes last because it has a default that rows
// may leave out.
struct Task {
    const char* group; // the group header the task opens, or nullptr
    // Both the text shown in the list and the key by which task_of finds the row again, so two
    // tasks must not share a caption.
    const char* caption;
    bool go; // "&Go" (no project files) rather than "Save && &Go"
    // Ref bits joined with |; Assistant_Click tests them one at a time.
    unsigned refs;
    // Whether SetViewImage is to appear while no view is set.
    bool view_sign;
    // Counts from 1 into hints. The value 2 is also a marker: Assistant_Click then skips refs and
    // view_sign altogether, so a task that needs files must carry another number.
    int hint;
    const char* menu; // the menu item the task starts; nullptr: none
    int index;        // its index in a menu array, -1 for a plain item
    bool separator_after = false;
};

// Short names that keep the table rows narrow: G and S fill go, V and N fill view_sign, and sep
// fills separator_after.
constexpr bool G = true, S = false, V = true, N = false, sep = true;

// clang-format off
constexpr Task tasks[] = {
    {"[General Functions]", "Create temporary subsets", S, map | ori | dest | flowfile, N, 3, nullptr, -1},
    {nullptr, "Export desire lines", S, flowfile | exp, V, 4, nullptr, -1},
    {nullptr, "Map display", S, imp | map | ori | dest, V, 5, nullptr, -1},
    {nullptr, "Register background bitmap", S, map, V, 6, "MainDispBitm", -1},
    {nullptr, "Surf the Quorvan website", G, none, N, 2, "mainhel", 3},
    {"[Database Table Manager]", "Calculate new field in database table", G, none, N, 2, "MainTablCalc", -1},
    {nullptr, "Copy fields across database tables", G, none, N, 2, "MainTablJoin", -1},
    {nullptr, "Remove fields from database table", G, none, N, 2, "MainTablDele", -1},
    {nullptr, "View database table content", G, none, N, 2, "MainTablView", -1},
    {nullptr, "View database table field statistics", G, none, N, 2, "MainTablStat", -1},
    {"[File Conversion]", "Clean BNA file", G, none, N, 2, "MainFileClea", -1},
    {nullptr, "Convert ArcView Shape file to BNA format", G, none, N, 2, "ConvArcvBna", -1},
    {nullptr, "Convert BNA file from degrees to coordinate measurement system", G, none, N, 2, "ConvDeg2Crd", -1},
    {nullptr, "Convert BNA file to Quorvan format", G, none, N, 2, "ConvBNA2Quor", -1},
    {nullptr, "Convert BNA file to MapInfo MID/MIF format", G, none, N, 2, "ConvBNA2MIF", -1},
    {nullptr, "Convert BNA file to MOSS format", G, none, N, 2, "ConvBna2Moss", -1},
    {nullptr, "Convert dBASEIII file to Quorvan Distance Table", G, none, N, 2, "ConvDB2Quor", -1},
    {nullptr, "Convert Quorvan Distance Table to dBASEIII format", G, none, N, 2, "Conv0102DB", -1},
    {nullptr, "Convert Quorvan Distance Table to Text file format", G, none, N, 2, "conv0102txt", -1},
    {nullptr, "Convert Quorvan Mapfile to BNA format", G, none, N, 2, "MainConvMap", -1},
    {nullptr, "Convert Quorvan Origin/Destination file to BNA format", G, none, N, 2, "MainConvOrig", -1},
    {nullptr, "Convert MapInfo MID/MIF File to BNA format", G, none, N, 2, "ConvMapimif", -1},
    {nullptr, "Convert MOSS File to BNA format", G, none, N, 2, "ConvMoss2BNA", -1},
    {"[Symbology]", "Reset all symbology to default values", G, none, N, 2, "FileReseSymb", -1},
    {nullptr, "Save current symbology settings as Symbology File", G, none, N, 2, "FileSaveSymb", -1},
    {"[Create]", "Dissolve Boundaries", S, map, N, 7, "CreaDissBoun", -1, sep},
    {nullptr, "Create regular tessellations", S, imp | map | ori | dest, V, 8, "CreaTessRegu", -1},
    {nullptr, "Create Voronoi polygons around Map file nodes", S, map, V, 9, "TessVoroMap", -1},
    {nullptr, "Create Voronoi polygons around Origin locations", S, ori, V, 10, "TessVoroOrig", -1},
    {nullptr, "Create Voronoi polygons around Destination locations", S, dest, V, 11, "TessVoroDest", -1, sep},
    {nullptr, "Replace Centroid Locations with Origin Locations", S, ori | map, N, 12, "CentReplOrig", -1},
    {nullptr, "Replace Centroid Locations with Destination Locations", S, dest | map, N, 13, "CentReplDest", -1},
    {nullptr, "Construct a Centroid Connecting Network", S, map, N, 7, "CreaCentCons", -1, sep},
    {nullptr, "Create a Public Transport Network Station/Stop File", S, imp, N, 14, nullptr, -1},
    {nullptr, "Create a Public Transport Network Import File", S, imp, N, 14, "CreaPublNetw", 0, sep},
    {nullptr, "Create an Airline based Distance Table", S, ori | dest, N, 15, "CreaTabl", 0},
    {nullptr, "Create a Network based Distance Table", S, ori | dest | map, N, 16, "CreaTabl", 1},
    {nullptr, "Overwrite Intrazonal Distances", S, dist, N, 17, "CreaTabl", 2, sep},
    {nullptr, "Create Weighed Gravity Points based on Origin Locations", S, ori, N, 18, "CreaPIP", 1},
    {nullptr, "Create Weighed Gravity Points based on Destination Locations", S, dest, N, 19, "CreaPIP", 2, sep},
    {nullptr, "Calculate New Variable Map File", S, map, N, 20, "CreaAddMap", -1},
    {nullptr, "Calculate New Variable Origin File", S, ori, N, 21, "CreaAddOrig", -1},
    {nullptr, "Calculate New Variable Destination File", S, dest, N, 22, "CreaAddDest", -1, sep},
    {nullptr, "Sum Flow Data", S, flowfile, N, 23, "CreaFlowSum", -1},
    {nullptr, "Combine Flow Data", S, flowfile | flowtable, N, 24, "CreaFlowComb", -1},
    {"[Graphs]", "Display a Trip Frequency Distribution", S, flowfile, N, 23, "MainGraphs", 0},
    {nullptr, "Display a Catchment Profile", S, ori, N, 25, "MainGraphs", 1},
    {nullptr, "Display Location Profiles", S, dist, N, 26, "MainGraphs", 2},
    {nullptr, "Display the Actual Trip Length Distribution", S, dist | flowfile, N, 27, "MainGraphs", 3},
    {nullptr, "Display the Predicted Trip Length Distribution", S, flowfile | flowtable, N, 28, "MainGraphs", 4},
    {nullptr, "Display the Differences between Actual and Predicted Trip Length Distributions", S,
     dist | flowfile | flowtable, N, 29, "MainGraphs", 5},
    {"[Analyses]", "Do a Spatial Aggregation on Minimum Sum", S, map, N, 30, "AnalAggrMini", -1},
    {nullptr, "Do a Continuous Zirodezi Analysis", S, flowfile, N, 23, "AnalIntrCont", -1},
    {nullptr, "Process an Zirodezi Fusion Report", G, none, N, 2, "AnalSpatProc", -1, sep},
    {nullptr, "Do an Actual Trip Ends Ranking", S, dist | flowfile, N, 31, "MainAnalTrip", -1},
    {nullptr, "Do a Transport Network Analysis", S, ori | dest | map, N, 16, "MainAnalTran", -1},
    {nullptr, "Allocate Flows to a Transport Network", S, flowfile | flowtable | map, N, 32, "MainAnalFlow", -1, sep},
    {nullptr, "Calculate Regular Catchment Areas", S, dist, N, 26, "AcceCatcRegu", -1},
    {nullptr, "Calculate Catchment Areas with Linear Optimisation", S, dist, N, 33, "AcceCatcHitc", -1},
    {nullptr, "Optimize Catchment Areas Based on Lowest Mean Trip Cost", S, dest | ori | dist, N, 34, "AcceCatcBest", -1},
    {nullptr, "Optimize Catchment Areas Based on Lowest Worst Case Trip Cost", S, dest | ori | dist, N, 34,
     "AcceCatcWors", -1, sep},
    {nullptr, "Calculate a Pareto Cover Set", S, dist, N, 26, "AcceCatcPare", -1, sep},
    {nullptr, "Calculate Second Best Catchment Distance", S, dist, N, 33, "CatcSecoDist", -1},
    {nullptr, "Calculate Second Best Catchment Statistics", S, dist, N, 33, "CatcSecoStat", -1, sep},
    {nullptr, "Calculate Regular Proximity Counts", S, dist, N, 26, "AcceProxRegu", -1},
    {nullptr, "Calculate Regular Threshold Distances", S, dist, N, 26, "AcceThreRegu", -1},
    {nullptr, "Calculate Average Threshold Distances", S, dist, N, 26, "AcceThreAver", -1},
    {nullptr, "Calculate Proximity Coefficients", S, dist, N, 26, "AnalAcceCoef", -1},
    {nullptr, "Calculate Origin Constrained Potential Values", S, dist, N, 26, "AccePoteOrig", -1},
    {nullptr, "Calculate Destination Constrained Potential Values", S, dist, N, 26, "AccePoteDest", -1},
    {nullptr, "Calculate Multi Modal Values", S, dist, N, 33, "AnalAcceMode", -1, sep},
    {nullptr, "Calculate Proximity Counts in Competition", S, dist, N, 35, "AcceProxComp", -1},
    {nullptr, "Calculate Average Distances in Competition", S, dist | ori, N, 36, "AcceAverageComp", -1},
    {nullptr, "Calculate Worst Case Distances in Competition", S, dist | ori, N, 36, "AcceWorstCaseComp", -1},
    {nullptr, "Calculate Threshold Distances in Competition", S, dist, N, 35, "AcceThreComp", -1},
    {nullptr, "Calculate a Gravity Surface", S, dist, N, 26, "AnalAcceGrav", -1, sep},
    {nullptr, "Explore Trip Ranges with an Unconstrained Gravity Model", S, dist, N, 26, "GravRangUnco", -1},
    {nullptr, "Explore Trip Ranges with an Origin Constrained Gravity Model", S, dist, N, 26, "GravRangOrig", -1},
    {nullptr, "Explore Trip Ranges with a Destination Constrained Gravity Model", S, dist, N, 26, "GravRangDest", -1},
    {nullptr, "Explore Trip Ranges with a Doubly Constrained Gravity Model", S, dist, N, 26, "GravRangDoub", -1},
    {"[Models]", "Run an Unconstrained Gravity Model", S, dist, N, 26, "GravGravUnco", -1},
    {nullptr, "Run an Origin Constrained Gravity Model", S, dist, N, 26, "GravGravOrig", -1},
    {nullptr, "Run a Destination Constrained Gravity Model", S, dist, N, 37, "GravGravDest", -1},
    {nullptr, "Run a Doubly Constrained Gravity Model", S, dist, N, 26, "GravGravDoub", -1, sep},
    {nullptr, "Run an Integrated Gravity Model (Garin-Lowry)", S, dist, N, 26, "MainModelGravity", -1, sep},
    {nullptr, "Run a Coverage Model", S, dest | map, N, 38, "MainModelServ", 0},
    {nullptr, "Run an Expansion Model", S, dest | map, N, 38, "MainModelServ", 1},
    {nullptr, "Run a Relocation Model", S, dest | map, N, 38, "MainModelServ", 3},
    {nullptr, "Run a Reduction Model", S, dest | map, N, 38, "MainModelServ", 4},
};
// clang-format on

constexpr std::array<const char*, 38> hints = {
    "Click Left Mousebutton to Any Folder/File Box to Change, Click Right Mousebutton to any File Box to Close.",
    "No need to change project. Simply hit '&Go' button",
    "Open the file you wish to subset",
    "Activate a Flow File and an Export File and set the view",
    "Set the View to any file",
    "Activate overlapping Map File and set the view",
    "Activate a Map File containing polygon objects",
    "Open (a) File(s) and set the View",
    "activate any map file and set the view",
    "Activate an Origin File and set the View",
    "Activate a Destination File and set the View",
    "Activate a Map File containing polygon objects and an Origin File",
    "Activate a Map File containing polygon objects and a Destination File",
    "Activate an Import File containing curve/line data",
    "Activate an Origin File AND a Destination File",
    "Activate a Map File containing line objects AND an Origin File AND a Destination File",
    "Activate a Distance Table based on identical Origin and Destination Files",
    "Activate an Origin File containing an aggregation field",
    "Activate an Destination File containing an aggregation field",
    "Activate a Map File",
    "Activate an Origin File",
    "Activate a Destination File",
    "Activate a Flow File",
    "Activate a Flow File AND a Flow Table",
    "Activate an Origin File containing the results of a Catchment Area Analysis",
    "Activate any Distance Table",
    "Activate a Distance Table and a matching Flow File",
    "Activate a Flow File AND Flow Table.",
    "Activate a Distance Table AND a matching Flow File AND a matching Flow Table",
    "Activate a Map File containing polygon objects.",
    "Activate a Distance Table AND Flow File.",
    "Activate a Map File containing Line objects AND a Flow File OR a Flow Table",
    "Activate a Distance Table.",
    "Activate a Distance Table, Origin AND Destination File. The Origin and Destination file must be identical.",
    "Activate a Distance Table; Origin File must contain results of a previous Catchment Area Analysis",
    "Activate a Distance Table AND Origin File.",
    "Aactivate any distance table",
    "Activate a Map File containing polygon objects and an Destination File",
};

// Hint numbers run from 1 to 38, one above the array index: hint(3) reads element 2, "Open the
// file you wish to subset". at() throws std::out_of_range for anything else; 0 becomes a huge
// index after the cast and is caught the same way. A hint inserted in the middle would shift the
// numbers in the task table.
const char* hint(int n)
{
    return hints.at(static_cast<std::size_t>(n - 1));
}

// Finds the task behind a list row by its caption, or gives nullptr. Group headers, blank rows and
// dashed separators match no caption, so callers must expect nullptr for rows that can be clicked.
// The pointer refers to the constant table and stays valid.
const Task* task_of(const std::string& row)
{
    // Trimming removes the indent that LoadAssistent puts before a caption; lower case on both
    // sides makes the match independent of case.
    const std::string wanted = to_lower(trim_blanks(row));
    for (const Task& t : tasks)
        if (to_lower(t.caption) == wanted)
            return &t;
    return nullptr;
}

// Recognises the first row that LoadAssistent writes. It is no entry of the task table, so task_of
// gives nullptr for it and it needs this test of its own.
bool is_main_menu(const std::string& row)
{
    return to_lower(trim_blanks(row)) == "[main menu]";
}

// Gives pointers to the form's own flags, so a caller can switch all eleven in one loop; they are
// valid as long as the form is. WorkSpace, SymbologyFile and BitmapFile have no Ref bit, so they
// stay off while a task is chosen.
std::array<bool*, 11> reference_labels(QuorProjectForm& f)
{
    return {&f.WorkSpace_enabled,     &f.SymbologyFile_enabled, &f.ImportFile_enabled,      &f.MapFile_enabled,
            &f.DistanceTable_enabled, &f.OriginFile_enabled,    &f.DestinationFile_enabled, &f.FlowFile_enabled,
            &f.ExportFile_enabled,    &f.FlowTable_enabled,     &f.BitmapFile_enabled};
}

} // namespace
} // namespace assistant_detail

// Builds the rows from the task table, in its order. The caption in each row must survive trimming
// unchanged, because a click hands back just the row's text and task_of looks the task up from
// that.
void QuorProjectForm::LoadAssistent()
{
    // Assigning replaces the earlier rows, so a second call does not double the list.
    Assistant = {"[Main Menu]", ""};
    for (const assistant_detail::Task& t : assistant_detail::tasks) {
        if (t.group) {
            // The list already holds two rows, the second of them blank, when the first group
            // arrives. Skipping the extra blank there leaves one blank row before each header: the
            // first header lands at index 2, and later ones get their own blank.
            if (Assistant.size() > 2)
                Assistant.emplace_back();
            Assistant.emplace_back(t.group);
        }
        Assistant.push_back(std::string("    ") + t.caption);
        // The row of dashes is not a task. CBhelp_Click recognises it by its "--", so no caption
        // may contain two dashes in a row.
        if (t.separator_after)
            Assistant.push_back("    " + std::string(10, '-'));
    }
}

// Works in two passes: first the two buttons are set and, for anything but the main menu, all
// references are switched off; then the references the row needs are switched on and the hint is
// chosen. A header, blank or separator row has no task, so it ends with all references off and
// hint 2.
void QuorProjectForm::Assistant_Click(const std::string& row)
{
    guarded("QuorProject:Assistant_Click", [&] {
        // Kept for CBhelp_Click, which has no row argument and opens the page of the last row
        // clicked.
        Assistant_text = row;
        // The text that holds for saving tasks; the main menu and the "&Go" tasks replace it
        // below.
        CBsave.tip = "Store all changes in current project file";
        const assistant_detail::Task* task = assistant_detail::task_of(row);
        if (assistant_detail::is_main_menu(row)) {
            // current_command is trimmed and put in lower case to compare with the form that
            // caption2command makes of a menu caption. During New Project both flags of CBsave are
            // off, which leaves CBsaveAs to store the project; under other commands both buttons
            // are on.
            const bool new_project =
                to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view("&New Project"));
            CBsave = {!new_project, !new_project, "&Save", "Store changes in current project file"};
            CBsaveAs = {true, true, "Save &as", "Store changes in new project file"};
            WorkSpace_enabled = SymbologyFile_enabled = true;
        } else {
            // The null test comes first because rows without a task also get here; they take the
            // saving branch.
            if (task && task->go) {
                // CBsave serves as the Go button and CBsaveAs is disabled, since such a task has
                // no project changes to store.
                CBsave = {true, true, "&Go", "Just do it"};
                CBsaveAs.enabled = false;
            } else {
                // The other way round from a "&Go" task: CBsave is disabled and CBsaveAs carries
                // the start of the task.
                CBsave.enabled = false;
                CBsaveAs.enabled = true;
                // In a caption, && shows as one ampersand and &G marks G as the shortcut, so the
                // button reads "Save & Go".
                CBsaveAs.caption = "Save && &Go";
                CBsaveAs.tip = "Store changes in current project file and do it!";
            }
            // Clears what the previous row left on. The assignments further down write just eight
            // of the eleven flags, and the hint 2 branch writes none, so without this loop old
            // flags would remain.
            for (bool* label : assistant_detail::reference_labels(*this))
                *label = false;
            SetViewImage_visible = false;
            MapUnit_enabled = false;
        }

        if (assistant_detail::is_main_menu(row)) {
            // Brings back all eleven references, including the three that no task can switch on.
            for (bool* label : assistant_detail::reference_labels(*this))
                *label = true;
            SetViewImage_visible = false;
            HelpText = assistant_detail::hint(1);
        } else if (task && task->hint != 2) {
            // Local copies, because the table is constant and the case below replaces all three
            // values.
            unsigned refs = task->refs;
            int hint_number = task->hint;
            bool view_sign = task->view_sign;
            // A view counts as set when XMin and XMax hold different numbers. With 0 and 0 it is
            // not set; with 0 and 250 it is.
            const bool view_set = label_single(XMin) != label_single(XMax);
            // Regular tiles need files only to set a view that is not there yet.
            if (std::string_view(task->caption) == "Create regular tessellations" && view_set) {
                // With a view in place, hint 8 (open files and set the view) gives way to hint 5
                // (set the view to any file), and the references stay off. The test above compares
                // the caption exactly, so rewording that caption in the table means rewording it
                // there too.
                refs = assistant_detail::none;
                hint_number = 5;
                view_sign = false;
            }
            // Each flag is on just when its bit is in refs. Allocating flows to a transport
            // network has flowfile | flowtable | map, 32 + 64 + 2 = 98, which enables FlowFile,
            // FlowTable and MapFile and disables the other five.
            ImportFile_enabled = (refs & assistant_detail::imp) != 0;
            MapFile_enabled = (refs & assistant_detail::map) != 0;
            DistanceTable_enabled = (refs & assistant_detail::dist) != 0;
            OriginFile_enabled = (refs & assistant_detail::ori) != 0;
            DestinationFile_enabled = (refs & assistant_detail::dest) != 0;
            FlowFile_enabled = (refs & assistant_detail::flowfile) != 0;
            FlowTable_enabled = (refs & assistant_detail::flowtable) != 0;
            ExportFile_enabled = (refs & assistant_detail::exp) != 0;
            // The image was hidden in the first pass, so a task without view_sign leaves it
            // hidden. With view_sign it appears only while the view is still to be set.
            if (view_sign)
                SetViewImage_visible = !view_set;
            HelpText = assistant_detail::hint(hint_number);
        } else {
            // Reached by tasks with hint 2 and by rows that are no task. The references stay off,
            // as the first pass left them.
            HelpText = assistant_detail::hint(2);
        }
    });
}

// Turns a caption into the name of its help page. The argument itself is changed as well as
// returned, so pass a copy if the caption is still needed. "Create an Airline based Distance
// Table" gives "Create_an_Airline_based_Dis".
std::string helptopic_name(std::string& caption)
{
    // Captions that agree in their first 27 characters share one page: the three Voronoi tasks all
    // give "Create_Voronoi_polygons_aro".
    if (caption.size() > 27)
        caption.resize(27);
    for (char& c : caption)
        if (c == '/' || c == ' ')
            c = '_';
    return caption;
}

// Opens the help page of the row last passed to Assistant_Click.
void QuorProjectForm::CBhelp_Click()
{
    guarded("AssiHelp_Go", [&] {
        const std::string text = trim_blanks(Assistant_text);
        // Blank rows, group headers and separators have no page. The empty test must come first,
        // since front() on an empty string is undefined.
        if (text.empty() || text.front() == '[' || text.find("--") != std::string::npos)
            return;
        // A copy for helptopic_name to modify, as text is const.
        std::string page = text;
        // The address goes into the shell state before the hook runs, because the hook takes no
        // arguments. While no browser is registered, storing the address is all that happens.
        shell.browser_start_address = std::string(maker_web_site) + "assistant/" + helptopic_name(page) + ".html";
        if (browser_show_hook())
            browser_show_hook()();
    });
}

// The chosen task's menu command; the tasks without one start nothing.
void assistant_task_start(const std::string& row)
{
    // Headers, separators and the main menu row give no task, and tasks such as "Export desire
    // lines" have no menu item; either way nothing is started.
    const assistant_detail::Task* task = assistant_detail::task_of(row);
    if (!task || !task->menu)
        return;
    // The index tells apart items that share a name: "CreaTabl" with 1 is the network based
    // distance table, with 0 the airline based one. Plain items pass -1.
    menu_click(menu_position(task->menu, task->index));
}

// Lists the menu items the tasks refer to, in table order and without the tasks that have none. A
// name can occur several times with different indexes, as "MainGraphs" does with 0 to 5, so the
// pair is what identifies an item.
std::vector<std::pair<std::string, int>> assistant_menu_items()
{
    std::vector<std::pair<std::string, int>> items;
    for (const assistant_detail::Task& t : assistant_detail::tasks)
        if (t.menu)
            items.emplace_back(t.menu, t.index);
    return items;
}

} // namespace qv
