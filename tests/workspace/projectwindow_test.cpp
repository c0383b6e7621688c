// The project window driven through the scripted driver: New and Edit
// Project filled from a project record, the choosers answered by the driver,
// the workspace folder that rebases the references, the flow-file fields
// dialog, and a picture of the filled window (build/screenshots).
#include "workspace/projectwindow.h"

#include "convert/state.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/widgets_app.h"
#include "workspace/projectwindow_form.h"
#include "workspace/quorparam.h"
#include "../mapfiles/mapfiles_test_support.h"
#include "../mapfiles/old_layouts.h"
#include "tables/state.h"
#include "workspace/state.h"
#include "workspace_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>

namespace qv {
namespace {

// Fixture with a temporary workspace holding two tables and a map set. A test queues the answers
// to the dialogs it expects, calls a handler or a menu item, which runs through those answers at
// once, and then reads the form's labels, the shared state and the transcript of messages. Answers
// have to be queued before the call that uses them.
class ProjectWindow : public test::ProgramTest {
protected:
    // The flow-field dialog answered with these field positions and Ok.
    void queue_flow_fields(int size, int origin, int destination)
    {
        // The positions are captured by value because the lambda runs later, when this helper has
        // returned. The cast relies on the queued name: a form opened as Quorparam is a
        // QuorparamForm.
        ui.queue_form("Quorparam", [=](ModalForm& f) {
            auto& q = static_cast<QuorparamForm&>(f);
            q.CBXsize = size;
            q.CBXorig = origin;
            q.CBXdest = destination;
            q.CBok_Click();
        });
    }
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_fixtures(workspace, {"TOWNS001.DBF", "TRIPS002.DBF"});
        test::copy_map_set(workspace, "roads", "3456");
        // Kept with its closing slash, so that ws plus a file name is a complete path and ws
        // itself can be compared with the window's workspace label.
        ws = workspace.str() + "/";
    }
    // A project in the workspace naming the map, both location files and the
    // flow file with the positions flow size 2, origin 0, destination 1.
    void edit_project(const std::string& extent)
    {
        // A reference to the shared record, so the assignments below change what the window reads.
        // Starting from the default record clears what an earlier call in the same test had set.
        ProjectRecord& r = qv::workspace.project_record;
        r = test::default_record();
        record_store(r.work_space, ws);
        // The map is stored with its path and the other files by bare name, so a filled window
        // shows both forms of reference.
        record_store(r.map_file, ws + "roads.006");
        record_store(r.origin_file, "TOWNS001.DBF");
        record_store(r.destination_file, "TOWNS001.DBF");
        record_store(r.flow_file, "TRIPS002.DBF");
        r.flow_field = 2;
        r.origin_field = 0;
        r.destination_field = 1;
        r.x_lower_left = 1.5;
        r.y_lower_left = -1;
        r.x_upper_right = 4.5;
        r.y_upper_right = 6.5;
        record_store(r.map_unit, "Meters");
        record_store(r.map_extent_reference, extent);
        project.project_file_name = workspace.file("edit.fpf");
        // Written to disk as well as left in memory: the window fills from the record, while the
        // flow-field test later reads the positions back from this file.
        project_record_write(r, project.project_file_name);
        shell.current_command = caption2command(std::string_view("&Edit Project"));
    }
    // Selects the command without filling a form. Tests that need the initial labels call
    // quorproject_init as well; the others start from an empty form.
    void new_project() { shell.current_command = caption2command(std::string_view("&New Project")); }
    // The application the window tests' widgets need, made once.
    static void widgets() { test::application(); }
    // The project's locations loaded, as the flow file's scan matches them.
    void open_locations()
    {
        // The open title decides which role the file is loaded for, so the same table is opened
        // twice, once as origins and once as destinations.
        for (const char* title : {open_title::origin, open_title::destination}) {
            shell.abort_flag = 0;
            shell.current_command = to_lower(title);
            shell.input_dataset_name = workspace.file("TOWNS001.DBF");
            openfile_effe();
            // A failed ASSERT leaves this helper but not the test that called it; the test goes on
            // without loaded locations.
            ASSERT_EQ(shell.abort_flag, 0) << title;
        }
        // Drops the events of loading, so that later checks of messages and dialogs see what the
        // test itself caused.
        ui.clear_transcript();
    }
    std::string last_message() const
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        // An empty string stands for no message, so a test can compare or search the result
        // without checking first.
        return messages.empty() ? std::string() : messages.back().text;
    }
    std::string ws;
};

TEST_F(ProjectWindow, NewProjectShowsOnlyTheWorkspaceAndNoView)
{
    new_project();
    QuorProjectForm form;
    quorproject_init(form);
    EXPECT_EQ(form.caption, "New Project");
    EXPECT_EQ(form.WorkSpace, shell.workspace_folder);
    // The list is not left empty: a placeholder line in brackets stands in it until a view is set.
    EXPECT_EQ(form.view_list, std::vector<std::string>{"[No view set yet]"});
    EXPECT_FALSE(form.CBsave.visible);
    EXPECT_EQ(form.MapFile, "");
    EXPECT_EQ(form.XMin, "");
    EXPECT_EQ(form.LblMapContent, "No Content");
    // The prompt names the buttons the window shows.
    EXPECT_EQ(ui.events(UiEvent::Kind::status).front().text,
              "Set project parameters and click the 'Save As' or 'Cancel' button when done");
}

TEST_F(ProjectWindow, MenuItemsOpenTheWindow)
{
    std::string caption;
    // The window is modal, so the menu click below returns after it has closed. The queued handler
    // does the cancelling, and copies the caption out because the form can't be counted on after
    // that.
    ui.queue_form("QuorProject", [&](ModalForm& f) {
        auto& form = static_cast<QuorProjectForm&>(f);
        caption = form.caption;
        form.CBcancel_Click();
    });
    menu_click(menu_position("MainProjNew"));
    EXPECT_EQ(caption, "New Project");
    // Nothing left in the queue shows that the handler really ran, and with it that the window was
    // opened.
    EXPECT_FALSE(ui.forms_pending());
}

TEST_F(ProjectWindow, EditProjectFillsEveryLabelFromTheRecord)
{
    // Lines of the extent reference end in CR LF. The plain map line checks the map's box, the
    // [Subset] line does not check the origin's full-extent box, and the blank tail adds no entry
    // to the list.
    edit_project(ws + "roads.006\r\nTOWNS001.DBF [Subset]\r\n   ");
    QuorProjectForm form;
    quorproject_init(form);
    EXPECT_EQ(form.caption, "Edit Project " + project.project_file_name);
    EXPECT_TRUE(form.CBsave.enabled);
    EXPECT_TRUE(form.CBsave.visible);
    EXPECT_EQ(form.WorkSpace, ws);
    EXPECT_TRUE(form.ChkFullPath);
    EXPECT_EQ(form.MapFile, ws + "roads.006");
    EXPECT_TRUE(form.ChkMap.enabled && form.ChkMap.checked);
    EXPECT_TRUE(form.LblMapContent.ends_with(" Line-Objects") || form.LblMapContent.ends_with(" Polygon-Objects"))
        << form.LblMapContent;
    EXPECT_EQ(form.OriginFile, "TOWNS001.DBF");
    EXPECT_EQ(form.LblOriginContent, "4/4 Point-Objects");
    EXPECT_TRUE(form.ChkOrigin.enabled);
    EXPECT_FALSE(form.ChkOrigin.checked) << "named only with [Subset] in the extent reference";
    EXPECT_EQ(form.LblFlowContent, "FLOW from ORIG to DEST");
    // The position is shown as a number text with a leading blank, " 2" for field 2. A cleared
    // label holds "0" without the blank, so the two can be told apart in these checks.
    EXPECT_EQ(form.LBLimpfld, " 2");
    // The lower left corner supplies the minimum labels and the upper right one the maximum
    // labels: 1.5 becomes XMin and 6.5 becomes YMax.
    EXPECT_EQ(form.XMin, single2text(1.5f));
    EXPECT_EQ(form.YMax, single2text(6.5f));
    EXPECT_EQ(form.MapUnit, qv::workspace.project_record.map_unit) << "as stored, not trimmed";
    EXPECT_EQ(form.view_list, (std::vector<std::string>{ws + "roads.006", "TOWNS001.DBF [Subset]"}))
        << "the blanks after the last line end are no line";
    EXPECT_EQ(form.SymbologyFile, "[Default]");
    // Filling the labels must not count as a change of locations, since that flag makes a flow
    // file's content check wait for the save.
    EXPECT_EQ(qv::workspace.locations_changed, 0);

    // Reset after the user changed labels refills them.
    form.MapFile_MouseDown(2);
    // Button 2 clears the reference. The text here has a small c, while a new window says "No
    // Content"; the comparisons are case-sensitive, so the two spellings matter.
    EXPECT_EQ(form.LblMapContent, "No content");
    // Refills from the record and not from the labels, which is why the map cleared above comes
    // back.
    project_set(form);
    EXPECT_EQ(form.MapFile, ws + "roads.006");
}

TEST_F(ProjectWindow, ContentTextsOfImportModesAndDistanceTables)
{
    EXPECT_EQ(import_content_text(0), "Content Unknown");
    EXPECT_EQ(import_content_text(3), "Contains Point/Polygon Objects");
    EXPECT_EQ(import_content_text(5), "Contains Point/Line-Objects");

    // The header alternates a key line with a value line, and a quoted value counts like a bare
    // one: "yes" in quotes after direction gives -1.
    test::write_file(workspace.file("d.010"), "impunit$\r\nkm\r\ndirection\r\n\"yes\"\r\n");
    const TableDescription d = read_table_description(workspace.file("d.010"));
    EXPECT_EQ(d.impunit, "km");
    EXPECT_EQ(d.bidirectional, -1);
    test::write_file(workspace.file("e.010"), "home attfield$\r\nX\r\nattfield$\r\nY\r\n");
    EXPECT_EQ(read_table_description(workspace.file("e.010")).bidirectional, 0) << "the last key decides";
}

TEST_F(ProjectWindow, DistanceContentFollowsTheReferencesLastCharacter)
{
    test::write_distance_table(workspace, "-7.4", 4, 4, std::vector<double>(16, 1.0),
                               "direction\r\nyes\r\nnoxs\r\n0\r\n");
    // The same table under two names, so the reference's last character alone makes the
    // difference: 2 is a network table, 1 an airline table, and x neither. The directional note
    // appears for the network table but not for the airline one.
    std::filesystem::copy_file(workspace.file("dist.012"), workspace.file("dist.011"));
    const struct {
        const char* reference;
        const char* content;
    } cases[] = {{"dist.012", "Network Distance Table (Directional)"},
                 {"dist.011", "Airline Distance Table"},
                 {"dist.01x", "Content Unknown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        // Run again in each pass, so the record starts afresh and holds no reference from the case
        // before.
        edit_project("");
        record_store(qv::workspace.project_record.distance_table, c.reference);
        QuorProjectForm form;
        project_set(form);
        EXPECT_EQ(form.DistanceTable, c.reference);
        EXPECT_EQ(form.LblDistanceContent, c.content);
    }
}

TEST_F(ProjectWindow, OriginChooserTakesTheFileAndDropsItsDependents)
{
    new_project();
    QuorProjectForm form;
    quorproject_init(form);
    // Both labels are planted by hand to stand for files that depend on the locations. A new
    // origin file has to clear them, because they belong to the former one.
    form.DistanceTable = "dist.012";
    form.FlowFile = "TRIPS002.DBF";

    // The cancelled dialog comes first, while the planted labels are still there to be lost.
    ui.queue_file_cancel();
    form.OriginFile_MouseDown(1);
    EXPECT_EQ(form.OriginFile, "");
    EXPECT_EQ(form.DistanceTable, "dist.012") << "a cancel changes nothing";

    ui.queue_file(workspace.file("TOWNS001.DBF"));
    form.OriginFile_MouseDown(1);
    ASSERT_FALSE(ui.dialogs().empty());
    EXPECT_EQ(ui.dialogs().back().dialog_title, "Open Origin File");
    // The pattern takes names of eight characters ending in 1: TOWNS001 is seven characters and
    // then the 1.
    EXPECT_EQ(ui.dialogs().back().filter, "Origin Files (*.DBF)|???????1.DBF");
    EXPECT_EQ(form.OriginFile, "TOWNS001.DBF") << "a file of the workspace shows as its name";
    EXPECT_EQ(form.LblOriginContent, "4/4 Point-Objects");
    EXPECT_TRUE(form.ChkOrigin.enabled);
    EXPECT_EQ(form.DistanceTable, "");
    EXPECT_EQ(form.FlowFile, "");
    EXPECT_EQ(form.LblDistanceContent, "No content");
    EXPECT_TRUE(form.CBsaveAs.enabled);
    EXPECT_FALSE(form.CBsave.enabled) << "not the open project";
    // Choosing a location marks the locations as changed, and the flow-file chooser reads this
    // mark to put off its content check.
    EXPECT_EQ(qv::workspace.locations_changed, -1);
    // The slot holds the full path although the label shows the bare name, so code working from
    // the slot doesn't depend on the workspace.
    EXPECT_EQ(trim_blanks(mapfiles.view_file_slots[slot::origin_file].file_name), workspace.file("TOWNS001.DBF"));

    // The export file need not exist yet.
    ui.queue_file(workspace.file("lines.bna"));
    form.ExportFile_MouseDown(1);
    EXPECT_EQ(ui.dialogs().back().file_name, "*.BNA") << "offered while the label is empty";
    EXPECT_EQ(form.ExportFile, "lines.bna");

    // Clearing the origin also disables its view check box, as there is no extent left to take.
    form.OriginFile_MouseDown(2);
    EXPECT_EQ(form.OriginFile, "");
    EXPECT_EQ(form.LblOriginContent, "No Content");
    EXPECT_FALSE(form.ChkOrigin.enabled);
}

TEST_F(ProjectWindow, FlowChoosersWantBothLocationFiles)
{
    new_project();
    // Left without quorproject_init, so both location labels are empty and the first message has
    // to name both files.
    QuorProjectForm form;
    form.FlowTable_MouseDown(1);
    EXPECT_EQ(last_message(), "Open Origin and Destination Files before\r\nattempting to open a Flow Table");
    form.OriginFile = "TOWNS001.DBF";
    form.FlowFile_MouseDown(1);
    EXPECT_EQ(last_message(), "Open a Destination File before\r\nattempting to open a Flow File");
    // The destination label is still empty here, yet the message now asks for a distance table: a
    // disabled destination field is tested before the missing file.
    form.DestinationFile_enabled = false;
    form.FlowFile_MouseDown(1);
    EXPECT_EQ(last_message(), "Open a Distance Table before\r\nattempting to open a Flow File");
    // The refusals come before the file dialog, so none was opened in the three attempts.
    EXPECT_TRUE(ui.dialogs().empty());
}

TEST_F(ProjectWindow, FlowFileChooserAsksForTheFields)
{
    open_locations();
    new_project();
    QuorProjectForm form;
    // The labels satisfy the chooser's check for both location files; the locations loaded above
    // are what the scan compares the flow records with.
    form.OriginFile = form.DestinationFile = "TOWNS001.DBF";
    ui.queue_file(workspace.file("TRIPS002.DBF"));
    // The defaults 0, 1 and 2 would take ORIG as the flow size. The answer moves size to field 2
    // (FLOW), origin to 0 and destination to 1, which the labels must then show.
    ui.queue_form("Quorparam", [](ModalForm& f) {
        auto& q = static_cast<QuorparamForm&>(f);
        EXPECT_EQ(q.fields, (std::vector<std::string>{"ORIG", "DEST", "FLOW"}));
        EXPECT_EQ(q.CBXsize, 0) << "a flow file of the project window opens on 0, 1 and 2";
        EXPECT_EQ(q.CBXorig, 1);
        EXPECT_EQ(q.CBXdest, 2);
        EXPECT_EQ(q.field_frame, "Field Selection");
        q.CBXsize = 2;
        q.CBXorig = 0;
        q.CBXdest = 1;
        q.CBok_Click();
    });
    form.FlowFile_MouseDown(1);
    EXPECT_EQ(form.FlowFile, "TRIPS002.DBF");
    EXPECT_EQ(form.LblFlowContent, "FLOW from ORIG to DEST");
    EXPECT_EQ(form.LBLimpfld, " 2");
    EXPECT_EQ(form.LblOrgfld, " 0");
    EXPECT_EQ(form.LblDesfld, " 1");
    // Zero means the chosen fields have been checked already. The deferred case below leaves -1
    // instead.
    EXPECT_EQ(mapfiles.flow_fields_pending, 0);
    EXPECT_EQ(trim_blanks(flow_fields.flowsize_field), "FLOW");

    // The same file again: no dialog.
    ui.queue_file(workspace.file("TRIPS002.DBF"));
    form.FlowFile_MouseDown(1);
    EXPECT_FALSE(ui.forms_pending());

    // New locations: the content waits for the save; a cancel drops the file.
    form.FlowFile_MouseDown(2);
    EXPECT_EQ(form.LBLimpfld, "0");
    // Set by hand in place of choosing new location files. The labels in the flow file can't be
    // matched with locations that are yet to be saved, so the content text is deferred.
    qv::workspace.locations_changed = -1;
    ui.queue_file(workspace.file("TRIPS002.DBF"));
    ui.queue_form("Quorparam", [](ModalForm& f) { static_cast<QuorparamForm&>(f).CBok_Click(); });
    form.FlowFile_MouseDown(1);
    EXPECT_EQ(form.LblFlowContent, "Content will be checked following <Save>");
    EXPECT_EQ(mapfiles.flow_fields_pending, -1);
    form.FlowFile_MouseDown(2);
    ui.queue_file(workspace.file("TRIPS002.DBF"));
    // By now the file has been chosen and its fields are being asked for; cancelling this second
    // dialog must undo the choice of the file too.
    ui.queue_form("Quorparam", [](ModalForm& f) { static_cast<QuorparamForm&>(f).CBcancel_Click(); });
    form.FlowFile_MouseDown(1);
    EXPECT_EQ(form.FlowFile, "");
    EXPECT_EQ(form.LblFlowContent, "No Content");
}

TEST_F(ProjectWindow, AChosenFlowFileIsScannedUnderItsOwnName)
{
    open_locations();
    new_project();
    // Same field names as the good table but no records, so the outcome depends on the scan of the
    // records and not on the fields.
    dbase::create_table(
        workspace.file("EMPTY002.DBF"),
        {dbase::character_field("ORIG", 8), dbase::character_field("DEST", 8), dbase::numeric_field("FLOW", 8, 0)});
    struct Case {
        const char* file;
        bool taken;
    };
    for (const Case& c : {Case{"TRIPS002.DBF", true}, Case{"EMPTY002.DBF", false}}) {
        SCOPED_TRACE(c.file);
        ui.clear_transcript();
        // Cleared in each pass, so the scan can't find its file through the active path and has to
        // use the name just chosen.
        mapfiles.flow_file_path.clear();
        QuorProjectForm form;
        form.OriginFile = form.DestinationFile = "TOWNS001.DBF";
        ui.queue_file(workspace.file(c.file));
        queue_flow_fields(2, 0, 1);
        form.FlowFile_MouseDown(1);
        std::string said;
        // Joins the messages, since the one looked for need not be the last.
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            said += e.text + "\n";
        if (c.taken) {
            EXPECT_EQ(said.find("no valid records"), std::string::npos) << said;
            EXPECT_EQ(form.FlowFile, c.file);
        } else {
            // The message names the file, and the file is indeed dropped.
            EXPECT_NE(said.find("Flow File contains no valid records:\r\n" + workspace.file(c.file)), std::string::npos)
                << said;
            EXPECT_EQ(form.FlowFile, "");
            EXPECT_EQ(form.LblFlowContent, "No Content");
        }
        EXPECT_EQ(mapfiles.flow_file_path, "") << "the project window sets it when saved";
    }
}

TEST_F(ProjectWindow, FieldsOfTheActiveFlowFileGoIntoTheProjectFile)
{
    // Stores the positions 2, 0, 1. The answer queued below swaps origin and destination, so
    // reading 1 and 0 back proves that the file was rewritten.
    edit_project("");
    mapfiles.flow_file_path = workspace.file("TRIPS002.DBF");
    // The same path as the active flow file, which is the case in which the chosen positions
    // belong to the open project.
    qv::tables.field_source_file = workspace.file("TRIPS002.DBF");
    queue_flow_fields(2, 1, 0);
    quorparam_set();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.flow_size_field, "FLOW");
    ProjectRecordBytes raw{};
    const std::string bytes = test::read_file(project.project_file_name);
    // Copies a fixed number of bytes, so the project file must be at least one record long.
    // Decoding them checks what reached the disk, not the record in memory.
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(raw.size()), raw.begin());
    const ProjectRecord stored = decode_project_record(raw);
    EXPECT_EQ(stored.flow_field, 2);
    EXPECT_EQ(stored.origin_field, 1);
    EXPECT_EQ(stored.destination_field, 0);

    // A table of one field is refused with its name.
    dbase::create_table(workspace.file("ONE00002.DBF"), {dbase::character_field("A", 4)});
    qv::tables.field_source_file = workspace.file("ONE00002.DBF");
    // No dialog is queued here: the table is refused for its single field before the user is
    // asked, and the abort flag tells the caller.
    quorparam_set();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message(), "Not enough fields present in " + to_upper(workspace.file("ONE00002.DBF")));
}

TEST_F(ProjectWindow, TripEndRankingAsksOnlyForTheLabels)
{
    shell.current_command = caption2command(std::string_view("Trip &End Ranking"));
    dbase::create_table(workspace.file("TWO00002.DBF"),
                        {dbase::character_field("FROM", 8), dbase::character_field("TO", 8)});
    // The default positions depend on the table. With three fields the labels start at 1 and 2;
    // with just FROM and TO a position 2 would lie past the end, so they start at 0 and 1.
    const struct {
        const char* table;
        int origin, destination;
    } cases[] = {{"TRIPS002.DBF", 1, 2}, {"TWO00002.DBF", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        qv::tables.field_source_file = workspace.file(c.table);
        ui.queue_form("Quorparam", [&](ModalForm& f) {
            auto& q = static_cast<QuorparamForm&>(f);
            EXPECT_EQ(q.size_text, "[Inactive]");
            EXPECT_FALSE(q.size_enabled);
            EXPECT_TRUE(q.file_information_visible);
            EXPECT_EQ(q.CBXorig, c.origin);
            EXPECT_EQ(q.CBXdest, c.destination);
            q.CBok_Click();
        });
        quorparam_set();
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(flow_fields.flowsize_field, "[Inactive]");
        // The third index belongs to the flow size; -1 marks it as unused, in step with the
        // [Inactive] name.
        EXPECT_EQ(flow_fields.field_list_index[2], -1);
    }
}

TEST_F(ProjectWindow, WorkspaceChoiceRebasesTheReferences)
{
    const std::string a = workspace.file("a"), b = workspace.file("b");
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    new_project();
    QuorProjectForm form;
    // The map is given relative to folder a and the origin by its path in b, so moving the
    // workspace from a to b has to lengthen one and shorten the other.
    form.WorkSpace = a + "/";
    form.MapFile = "roads.006";
    form.OriginFile = b + "/zones001.dbf";
    form.DestinationFile = "//server/share/x.dbf";

    // On Linux /proc takes no new files, even from root, so the write test fails without any
    // permissions being changed.
    ui.queue_folder("/proc");
    form.WorkSpace_Click();
    EXPECT_NE(last_message().find("cannot be accessed for writing purposes"), std::string::npos);
    EXPECT_EQ(form.WorkSpace, a + "/");

    // A folder that a project file would hold cut is refused before its
    // write test, and the references stay as they were.
    const std::string too_long = test::long_folder(workspace.file("cut"), 256);
    std::filesystem::create_directories(too_long);
    ui.queue_folder(too_long);
    form.WorkSpace_Click();
    EXPECT_EQ(last_message(), "Path too long for a workspace:\r\n" + too_long +
                                  "/\r\nhas 257 characters; a project file holds paths of up to 256\r\n\r\n"
                                  "Please select a different folder.");
    EXPECT_EQ(form.WorkSpace, a + "/");
    EXPECT_EQ(form.MapFile, "roads.006");

    ui.queue_folder(b);
    form.WorkSpace_Click();
    EXPECT_EQ(form.WorkSpace, b + "/");
    // The bare name meant a file in a, so it gets that folder's path, while the origin file in the
    // new workspace b loses its own. The network share lies in neither folder and stays.
    EXPECT_EQ(form.MapFile, a + "/roads.006");
    EXPECT_EQ(form.OriginFile, "zones001.dbf");
    EXPECT_EQ(form.DestinationFile, "//server/share/x.dbf");
    // Entries in brackets are no paths and must not get a folder put before them.
    EXPECT_EQ(form.SymbologyFile, "[Default]");
    EXPECT_EQ(form.BitmapFile, "[None]");
    EXPECT_TRUE(form.CBsaveAs.enabled);

    ui.queue_folder_cancel();
    form.WorkSpace_Click();
    EXPECT_EQ(form.WorkSpace, b + "/");
}

TEST_F(ProjectWindow, DistanceTableBringsItsLocationFiles)
{
    const std::string tables = workspace.file("tables");
    std::filesystem::create_directories(tables);
    test::TempFolder elsewhere;
    // The table lies outside the workspace. Its header names an origin in a folder that doesn't
    // exist, and a destination without a folder; both must be found by file name beside the table,
    // and shown with their full path because they are not in the workspace.
    test::write_distance_table(elsewhere, "-7.4", 4, 4, std::vector<double>(16, 1.0),
                               "originfile$\r\n\"/gone/TOWNS001.DBF\"\r\ncolfile$\r\nTOWNS001.DBF\r\n"
                               "impunit$\r\nkm\r\ndirection\r\nYes\r\nnoxs\r\n0\r\n");
    std::filesystem::copy_file(workspace.file("TOWNS001.DBF"), elsewhere.file("TOWNS001.DBF"));
    new_project();
    QuorProjectForm form;
    quorproject_init(form);
    ui.queue_file(elsewhere.file("dist.012"));
    form.DistanceTable_MouseDown(1);
    EXPECT_EQ(form.DistanceTable, elsewhere.file("dist.012")) << last_message();
    EXPECT_EQ(form.LblDistanceContent, "Network Distance Table (Directional)");
    EXPECT_EQ(form.OriginFile, elsewhere.file("TOWNS001.DBF")) << "found beside the table";
    EXPECT_EQ(form.DestinationFile, elsewhere.file("TOWNS001.DBF"));
    EXPECT_EQ(form.LblDestinationContent, "4/4 Point-Objects");
    // The unit from the header is kept in the shared state as well, beyond the labels of the form.
    EXPECT_EQ(qv::workspace.disttable_impunit, "km");

    // A table whose destination file is nowhere is refused with a message.
    test::TempFolder bare;
    test::write_distance_table(bare, "-7.4", 4, 4, std::vector<double>(16, 1.0),
                               "originfile$\r\n" + workspace.file("TOWNS001.DBF") +
                                   "\r\ndestinationfile$\r\n/gone/MISSING1.DBF\r\nnoxs\r\n0\r\n");
    ui.queue_file(bare.file("dist.012"));
    form.DistanceTable_MouseDown(1);
    EXPECT_EQ(form.DistanceTable, "");
    EXPECT_EQ(form.LblDistanceContent, "No content");
    EXPECT_NE(last_message().find("Can't open distance table because file MISSING1.DBF"), std::string::npos)
        << last_message();

    // Missing connections are confirmed; No refuses the table and keeps the locations found.
    test::TempFolder gaps;
    // rowfile$ names the origin here, as originfile$ did above; for the destination, colfile$ and
    // destinationfile$ both serve. The count of 12 under noxs is what raises the question.
    test::write_distance_table(gaps, "-7.4", 4, 4, std::vector<double>(16, 1.0),
                               "rowfile$\r\nTOWNS001.DBF\r\ncolfile$\r\nTOWNS001.DBF\r\nnoxs\r\n12\r\n");
    std::filesystem::copy_file(workspace.file("TOWNS001.DBF"), gaps.file("TOWNS001.DBF"));
    ui.queue_file(gaps.file("dist.012"));
    ui.queue_reply(reply::no);
    form.DistanceTable_MouseDown(1);
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_FALSE(questions.empty());
    EXPECT_TRUE(questions.back().text.starts_with("Network distance matrix dist.012 misses 12 connections\r\n\r\n"))
        << questions.back().text;
    EXPECT_EQ(form.DistanceTable, "");
    // The locations are set before the question is asked, so No clears the table's label but
    // leaves the files found with it.
    EXPECT_EQ(form.OriginFile, gaps.file("TOWNS001.DBF"));

    // The right button leaves the locations.
    form.DistanceTable_MouseDown(2);
    EXPECT_EQ(form.OriginFile, gaps.file("TOWNS001.DBF"));

    // A count of missing connections that is no number is a damaged header: the table is refused, with no question.
    test::TempFolder damaged;
    test::write_distance_table(damaged, "-7.4", 4, 4, std::vector<double>(16, 1.0),
                               "rowfile$\r\nTOWNS001.DBF\r\ncolfile$\r\nTOWNS001.DBF\r\nnoxs\r\n twelve\r\n");
    std::filesystem::copy_file(workspace.file("TOWNS001.DBF"), damaged.file("TOWNS001.DBF"));
    // The transcript still holds the question from the table with gaps, so the check compares
    // counts instead of expecting none.
    const std::size_t asked = ui.events(UiEvent::Kind::question).size();
    ui.queue_file(damaged.file("dist.012"));
    form.DistanceTable_MouseDown(1);
    EXPECT_EQ(ui.events(UiEvent::Kind::question).size(), asked);
    EXPECT_EQ(form.DistanceTable, "");
    EXPECT_EQ(form.LblDistanceContent, "No content");
    EXPECT_EQ(form.OriginFile, damaged.file("TOWNS001.DBF"));
    // The message quotes the value without its leading blank. The origin label above shows that
    // the locations were taken over before the count was read.
    EXPECT_EQ(last_message(), "Distance table header dist.010 is damaged: its noxs is no number: \"twelve\"");
}

TEST_F(ProjectWindow, AddedDistanceTableTakesTheLocationsBesideIt)
{
    test::TempFolder made;
    // The header has neither direction nor noxs, so the content text lacks the directional note.
    test::write_distance_table(
        made, "-7.4", 4, 4, std::vector<double>(16, 1.0),
        "originfile$\r\n/gone/TOWNS001.DBF\r\ncolfile$\r\nTOWNS001.DBF\r\nimpunit$\r\nmiles\r\n");
    std::filesystem::copy_file(workspace.file("TOWNS001.DBF"), made.file("TOWNS001.DBF"));
    new_project();
    QuorProjectForm form;
    // Called directly, without the chooser: it sets locations, content text and unit, and leaves
    // the table's own label alone.
    form.AddDistTable(made.file("dist.012"));
    EXPECT_EQ(form.OriginFile, made.file("TOWNS001.DBF"));
    EXPECT_EQ(form.DestinationFile, made.file("TOWNS001.DBF"));
    EXPECT_EQ(form.LblOriginContent, "4/4 Point-Objects");
    EXPECT_EQ(form.LblDistanceContent, "Network Distance Table");
    EXPECT_EQ(qv::workspace.disttable_impunit, "miles");
    EXPECT_EQ(form.DistanceTable, "") << "the caller names the table";
}

TEST_F(ProjectWindow, PictureOfTheFilledWindow)
{
    widgets();
    edit_project(ws + "roads.006\r\n");
    QuorProjectForm form;
    quorproject_init(form);
    // The window works on the form it is given, so it is declared after the form and destroyed
    // before it.
    QuorProject window(form);
    // The window is never shown, so it is given its preferred size by hand before grab() draws it
    // into a picture.
    window.resize(window.sizeHint());
    const QImage shot = window.grab().toImage();
    EXPECT_GT(shot.width(), 300);
    // Saving a picture does not create folders, so a missing one would make the save below fail.
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    const std::string path = std::string(QUORVAN_SCREENSHOTS) + "/quorproject.png";
    EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
    // The widgets are found by object name, which matches the name of the form's field. This
    // checks that the text got from the form into the real label.
    EXPECT_EQ(window.findChild<QLabel*>("LblFlowContent")->text(), "FLOW from ORIG to DEST");
    EXPECT_EQ(window.findChild<QCheckBox*>("ChkDestination")->toolTip(), "Check destination file for view setting");
}

TEST_F(ProjectWindow, TheUnitIsChosenOnceTheViewIsSet)
{
    widgets();
    new_project();
    QuorProjectForm form;
    quorproject_init(form);
    // No file is checked, so Set is enabled by hand. It has to happen before the window is built,
    // as a click on a disabled button would do nothing.
    form.CBset.enabled = true;
    QuorProject window(form);
    window.resize(window.sizeHint());
    auto* unit = window.findChild<QComboBox*>("MapUnit");
    ASSERT_NE(unit, nullptr) << "the unit is a list to choose from";
    EXPECT_EQ(unit->currentText(), "[Unknown]");
    EXPECT_FALSE(unit->isEnabled()) << "no view yet";
    EXPECT_EQ(unit->count(), 15);
    // Goes through the real button, so the test also covers the way back: the handler changes the
    // form, and the window then has to enable its unit list.
    window.findChild<QPushButton*>("CBset")->click();
    ASSERT_TRUE(unit->isEnabled());
    const int kilometers = unit->findText("Kilometers");
    ASSERT_GE(kilometers, 0);
    unit->setCurrentIndex(kilometers);
    // Qt sends textActivated when the user picks an entry, not when code sets the index. It is
    // therefore emitted by hand; otherwise the form would not hear of the choice.
    Q_EMIT unit->textActivated("Kilometers");
    EXPECT_EQ(form.MapUnit, "Kilometers");
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    window.grab().save(QString::fromStdString(std::string(QUORVAN_SCREENSHOTS) + "/quorproject-unit.png"));
}

} // namespace
} // namespace qv
