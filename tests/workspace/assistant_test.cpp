// The project window's task assistant: its rows, the state a chosen row
// gives the window, Go and Save & Go starting the task's menu command, the
// refusal of a task that cannot start yet, and the help page of a task.
#include "workspace/projectwindow.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/browser.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "workspace/state.h"
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace_test_support.h"

#include <algorithm>

namespace qv {
namespace {

class Assistant : public test::ProgramTest {
protected:
    // The command goes into the shared shell state before quorproject_init, because the form
    // differs by command: "&New Project" gives one without a Save button, "&Edit Project" one with
    // it.
    QuorProjectForm window(const char* command)
    {
        shell.current_command = caption2command(std::string_view(command));
        QuorProjectForm form;
        quorproject_init(form);
        return form;
    }
    // Joins the names of the enabled boxes in a fixed order, so one string comparison checks all
    // ten, including those that must be off. Each name brings its own trailing space, which is why
    // the expected strings end in one.
    static std::string enabled_references(const QuorProjectForm& f)
    {
        std::string on;
        const std::pair<const char*, bool> labels[] = {{"Import ", f.ImportFile_enabled},
                                                       {"Map ", f.MapFile_enabled},
                                                       {"Distance ", f.DistanceTable_enabled},
                                                       {"Origin ", f.OriginFile_enabled},
                                                       {"Destination ", f.DestinationFile_enabled},
                                                       {"Flow ", f.FlowFile_enabled},
                                                       {"Table ", f.FlowTable_enabled},
                                                       {"Export ", f.ExportFile_enabled},
                                                       {"Workspace ", f.WorkSpace_enabled},
                                                       {"Bitmap ", f.BitmapFile_enabled}};
        for (const auto& [name, enabled] : labels)
            if (enabled)
                on += name;
        return on;
    }
};

TEST_F(Assistant, RowsAreGroupsTasksBlanksAndSeparators)
{
    QuorProjectForm form = window("&New Project");
    // Asserted, not just expected: the indexing and back() below would read outside a shorter
    // list.
    ASSERT_EQ(form.Assistant.size(), 122u);
    EXPECT_EQ(form.Assistant[0], "[Main Menu]");
    EXPECT_EQ(form.Assistant[2], "[General Functions]");
    EXPECT_EQ(std::count(form.Assistant.begin(), form.Assistant.end(), ""), 8);
    EXPECT_EQ(std::count(form.Assistant.begin(), form.Assistant.end(), "    ----------"), 16);
    EXPECT_EQ(form.Assistant.back(), "    Run a Reduction Model");
    // Every task starts an item that the main menu has.
    for (const auto& [name, index] : assistant_menu_items()) {
        // Name and index must both match the same record; an item with the right name but another
        // index does not count.
        const auto tree = menu_tree();
        EXPECT_TRUE(std::any_of(tree.begin(), tree.end(),
                                [&](const MenuItemRecord& r) { return name == r.name && r.index == index; }))
            << name << " " << index;
    }
}

TEST_F(Assistant, AChosenRowSetsButtonsReferencesAndHint)
{
    // Two tasks appear with and without a view. "Map display" keeps its four boxes either way and
    // only the sign changes, while "Create regular tessellations" opens those boxes, with another
    // hint, only when xmax is "0".
    const struct {
        const char* row;
        const char* xmax; // XMin is "0": equal corners mean no view
        const char* save; // a disabled button keeps the caption the Go task gave it
        bool save_enabled;
        // In a caption "&&" shows one ampersand and a single "&" marks the shortcut letter.
        const char* save_as;
        bool save_as_enabled;
        const char* references;
        const char* hint;
        bool view_sign;
    } cases[] = {
        {"    Run a Doubly Constrained Gravity Model", "0", "&Go", false, "Save && &Go", true, "Distance ",
         "Activate any Distance Table", false},
        {"    Convert dBASEIII file to Quorvan Distance Table", "0", "&Go", true, "Save &as", false, "",
         "No need to change project. Simply hit '&Go' button", false},
        {"[Models]", "0", "&Go", false, "Save && &Go", true, "", "No need to change project. Simply hit '&Go' button",
         false},
        {"    Map display", "0", "&Go", false, "Save && &Go", true, "Import Map Origin Destination ",
         "Set the View to any file", true},
        {"    Map display", "10", "&Go", false, "Save && &Go", true, "Import Map Origin Destination ",
         "Set the View to any file", false},
        {"    Create regular tessellations", "10", "&Go", false, "Save && &Go", true, "", "Set the View to any file",
         false},
        {"    Create regular tessellations", "0", "&Go", false, "Save && &Go", true, "Import Map Origin Destination ",
         "Open (a) File(s) and set the View", true},
        {"[Main Menu]", "0", "&Save", true, "Save &as", true,
         "Import Map Distance Origin Destination Flow Table Export Workspace Bitmap ",
         "Click Left Mousebutton to Any Folder/File Box to Change, Click Right Mousebutton to any File Box to Close.",
         false},
    };
    for (const auto& c : cases) {
        // A new form for each case keeps one row's buttons and boxes from leaking into the next.
        QuorProjectForm form = window("&Edit Project");
        form.XMin = "0";
        form.XMax = c.xmax;
        // A Go task first: the next choice must undo it.
        form.Assistant_Click("    Copy fields across database tables");
        form.Assistant_Click(c.row);
        SCOPED_TRACE(std::string(c.row) + " xmax " + c.xmax);
        EXPECT_EQ(form.CBsave.caption, c.save);
        EXPECT_EQ(form.CBsave.enabled, c.save_enabled);
        EXPECT_EQ(form.CBsaveAs.caption, c.save_as);
        EXPECT_EQ(form.CBsaveAs.enabled, c.save_as_enabled);
        EXPECT_EQ(enabled_references(form), c.references);
        EXPECT_EQ(form.HelpText, c.hint);
        EXPECT_EQ(form.SetViewImage_visible, c.view_sign);
    }
    QuorProjectForm fresh = window("&New Project");
    // Either flag being true fails this, so the button must be both hidden and disabled.
    EXPECT_FALSE(fresh.CBsave.enabled || fresh.CBsave.visible) << "a new project has no Save";
}

TEST_F(Assistant, GoAndSaveAndGoStartTheTaskAfterTheSave)
{
    test::copy_map_set(workspace, "roads", "3456");
    std::vector<std::string> started;
    // Declared after the vector, since the lambdas hold a reference to it and locals are destroyed
    // in reverse order.
    MenuCommandOverride convert("ConvDB2Quor", [&](int) { started.push_back("convert"); });
    MenuCommandOverride gravity("GravGravDoub", [&](int) { started.push_back("gravity"); });

    QuorProjectForm go = window("&New Project");
    go.Assistant_Click("    Convert dBASEIII file to Quorvan Distance Table");
    go.CBsave_Click();
    EXPECT_FALSE(go.is_open());
    EXPECT_EQ(started, std::vector<std::string>{"convert"});

    QuorProjectForm save_go = window("&New Project");
    save_go.Assistant_Click("    Run a Doubly Constrained Gravity Model");
    save_go.MapFile = "roads.006";
    // The answer is queued first because the save dialog is asked for inside the click.
    ui.queue_file(workspace.file("QVprj001.fpf"));
    save_go.CBsaveAs_Click();
    EXPECT_FALSE(save_go.is_open());
    // The list is shared by all three forms, so it also shows that the second form did not start
    // the conversion again.
    EXPECT_EQ(started, (std::vector<std::string>{"convert", "gravity"}));
    EXPECT_EQ(project.project_file_name, workspace.file("QVprj001.fpf"));

    QuorProjectForm display = window("&New Project");
    display.Assistant_Click("    Map display");
    ui.queue_file(workspace.file("QVprj002.fpf"));
    display.CBsaveAs_Click();
    EXPECT_FALSE(display.is_open()) << "saved and closed";
    EXPECT_EQ(started.size(), 2u) << "Map display starts no command";
}

TEST_F(Assistant, SaveAndGoRefusesWhatCannotStartYet)
{
    QuorProjectForm form = window("&New Project");
    form.Assistant_Click("    Create a Public Transport Network Import File");
    form.ImportFile = "points.bna";
    // The mode is put straight into the shared slot, so the check has its answer without
    // points.bna being read.
    mapfiles.view_file_slots.at(slot::import_file).object_mode = 1; // points only
    form.CBset.enabled = true;                                      // a box checked, the view not set
    form.CBsaveAs_Click();
    EXPECT_TRUE(form.is_open());
    const auto messages = ui.events(UiEvent::Kind::message);
    // One message carries both reasons; the assert also guards the access to messages[0].
    ASSERT_EQ(messages.size(), 1u);
    // The task is named without its row indent, and each reason ends its own line, the import file
    // before the view.
    EXPECT_EQ(messages[0].text, "Create a Public Transport Network Import File can't yet be executed:\r\n\r\n"
                                "Import File does not contain curve/line objects\r\nView not set yet\r\n");
    EXPECT_TRUE(ui.events(UiEvent::Kind::save_dialog).empty()) << "nothing is stored";
}

TEST_F(Assistant, HelpOpensTheTaskPageAndNothingForOtherRows)
{
    int shown = 0;
    // Counts the calls that would open a browser; the page itself is read from the shell state.
    HookOverride<BrowserShow> browser(browser_show_hook(), [&] { ++shown; });
    QuorProjectForm form = window("&New Project");
    form.Assistant_Click("    Calculate Catchment Areas with Linear Optimisation");
    form.CBhelp_Click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shell.browser_start_address, "https://www.quorvan.example/assistant/Calculate_Catchment_Areas_w.html");
    for (const char* row : {"[Models]", "", "    ----------"}) {
        form.Assistant_Click(row);
        form.CBhelp_Click();
    }
    // Still 1 from the task above: the group heading, the blank and the separator added nothing.
    EXPECT_EQ(shown, 1);
    std::string caption = "Convert BNA file to MapInfo MID/MIF format";
    // Spaces become underscores and the name stops at 27 characters, here just after "MapInfo";
    // the same cut ends the catchment page above in "Areas_w".
    EXPECT_EQ(helptopic_name(caption), "Convert_BNA_file_to_MapInfo");
}

} // namespace
} // namespace qv
