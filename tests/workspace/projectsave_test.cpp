// The project window's Save and Save As: the window written into the
// project record and the project file, the numbered name proposed for a new
// project file, the project logged and applied; Close All; and the repair
// of broken references written back to the project file.
#include "workspace/projectwindow.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/widgets_app.h"
#include "workspace/advancedoptions.h"
#include "workspace/hooks.h"
#include "workspace/projectopen.h"
#include "workspace/referencerepair.h"
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace_test_support.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>

namespace qv {
namespace {

// Drives the project window from code: a test fills a QuorProjectForm, queues the answers to
// coming dialogs in ui and calls the button handler itself. It then reads the outcome back from
// the project file, from the global state (project, mapfiles, qv::workspace) and from the dialogs
// and messages ui recorded. Answers are queued before the handler runs, because it asks while it
// runs. Within the fixture, workspace is the test's folder and hides the program state of the same
// name, hence the qualified qv::workspace.
class ProjectSave : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_fixtures(workspace, {"TOWNS001.DBF"});
        test::copy_map_set(workspace, "roads", "3456");
        // Ends in the separator, so a file name can be appended directly; workspace.str() does
        // not.
        ws = workspace.str() + "/";
    }
    // A window for a new project in the workspace.
    QuorProjectForm new_window()
    {
        shell.current_command = caption2command(std::string_view("&New Project"));
        QuorProjectForm form;
        quorproject_init(form);
        return form;
    }
    // Decodes the project file as it is now on disk, so that checks do not rest on the record
    // still in memory.
    ProjectRecord on_disk(const std::string& path) const
    {
        const std::string bytes = test::read_file(path);
        ProjectRecordBytes raw{};
        // ASSERT_EQ cannot be used in a function that returns a value, so a wrong size is reported
        // and the read goes on. The min below keeps the copy inside both buffers, and bytes a
        // short file lacks stay zero.
        EXPECT_EQ(bytes.size(), raw.size());
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), raw.size())), raw.begin());
        return decode_project_record(raw);
    }
    std::string ws;
};

TEST_F(ProjectSave, SaveAsProposesTheNextNumberedNameLogsAndAppliesTheProject)
{
    std::string first_log;
    // The passes depend on each other: the file saved as QVprj001.fpf in the first is what makes
    // the second propose QVprj002.fpf.
    for (const char* expected : {"QVprj001.fpf", "QVprj002.fpf"}) {
        QuorProjectForm form = new_window();
        form.MapFile = "roads.006";
        const std::string path = workspace.file(expected);
        ui.queue_file(path);
        // Disabled again in each pass, so that finding it enabled below can only be the work of
        // this save.
        qv::menu_item("MainProjEdit").enabled = false; // as start-up leaves it
        log_open();
        form.CBsaveAs_Click();
        const std::string log = log_close();

        // The events pile up over both passes; back() picks the dialog of this one. Its text is
        // the proposed name, while the queued path is the answer given.
        EXPECT_EQ(ui.events(UiEvent::Kind::save_dialog).back().text, expected);
        EXPECT_EQ(ui.events(UiEvent::Kind::save_dialog).back().title, "Save Quorvan Project File As");
        EXPECT_FALSE(form.is_open());
        EXPECT_EQ(project.project_file_name, path);
        EXPECT_EQ(record_field(on_disk(path).map_file), ws + "roads.006") << "the save stores full paths";
        EXPECT_NE(log.find("# BEGIN PROJECT SECTION"), std::string::npos) << log;
        EXPECT_NE(log.find(path), std::string::npos) << log;
        EXPECT_EQ(mapfiles.map_file_path, ws + "roads.006") << "the project is applied";
        EXPECT_EQ(test::recent_entries_on_disk().front(), path);
        EXPECT_TRUE(qv::menu_item("MainProjEdit").enabled) << "Edit Project is offered once the project is saved";
        // Only the log of the first pass is replayed, the one that names QVprj001.fpf.
        if (first_log.empty())
            first_log = log;
    }

    // The logged project replays: the program writes the project file again.
    const std::string saved = workspace.file("QVprj001.fpf");
    // Without this the file from the first pass would still be there, and the existence check
    // after the replay would prove nothing.
    std::filesystem::remove(saved);
    ASSERT_EQ(test::replay_program(workspace, "saved.flg", test::full_log_header + first_log), 0)
        << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("saved_run.txt"));
    ASSERT_TRUE(std::filesystem::exists(saved)) << test::read_file(workspace.file("saved_run.txt"));
    EXPECT_EQ(record_field(on_disk(saved).map_file), ws + "roads.006");
}

// A new project's file never replaces a file the window names: the table
// named as origins and destinations is refused in the dialog's own words,
// before anything is written, and the next name is saved.
TEST_F(ProjectSave, SaveAsRefusesAFileTheWindowNamesAndKeepsIt)
{
    QuorProjectForm form = new_window();
    form.OriginFile = ws + "TOWNS001.DBF";
    form.DestinationFile = ws + "TOWNS001.DBF";
    const auto before = test::folder_files(workspace.str());
    // Two answers for one click: the first is refused with a message, after which the dialog asks
    // again and takes the second.
    ui.queue_file(workspace.file("TOWNS001.DBF"));
    ui.queue_file(workspace.file("towns.fpf"));
    form.CBsaveAs_Click();
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().text,
              "Can't write " + ws + "TOWNS001.DBF:\r\nit would replace " + ws +
                  "TOWNS001.DBF, which the command reads\r\n\r\nPlease select different file name");
    // Compared with the bytes read before the click, so a table that was emptied or partly
    // overwritten would show as well as a missing one.
    EXPECT_EQ(test::read_file(workspace.file("TOWNS001.DBF")), before.at("TOWNS001.DBF"));
    EXPECT_EQ(project.project_file_name, workspace.file("towns.fpf"));
    EXPECT_TRUE(std::filesystem::exists(workspace.file("towns.fpf")));
}

TEST_F(ProjectSave, SaveAsCancelledStoresNothingAndKeepsTheWindowOpen)
{
    QuorProjectForm form = new_window();
    // Cleared after the window is set up, so the check for an empty name below covers just what
    // Save As does.
    project.project_file_name = "";
    ui.queue_file_cancel();
    form.CBsaveAs_Click();
    EXPECT_TRUE(form.is_open());
    EXPECT_EQ(project.project_file_name, "");
    // This is the name a first save in a fresh workspace proposes; a file written before the
    // answer came back would be found here.
    EXPECT_FALSE(std::filesystem::exists(workspace.file("QVprj001.fpf")));
}

TEST_F(ProjectSave, SaveWritesTheWindowIntoTheNamedProjectFile)
{
    project.project_file_name = workspace.file("p.fpf");
    ProjectRecord& r = qv::workspace.project_record;
    r = test::default_record();
    r.x_lower_left = 1.5;
    r.x_upper_right = 4.5;
    record_store(r.database_extension, "xyz");
    // Made directly, not through new_window, so the corners and the extension compared against are
    // those just put in the record.
    QuorProjectForm form;
    form.WorkSpace = ws;
    form.OriginFile = "TOWNS001.DBF"; // shown without its folder
    form.XMin = "1.53";               // within a tenth of a picture unit
    form.XMax = "4.7";                // moved
    form.YMin = "0";
    form.YMax = "0";
    form.view_list = {ws + "roads.006", ws + "TOWNS001.DBF [Subset]"};
    // With a scale of 1 in both directions the tolerance is 0.1 in the coordinates' own units.
    // XMin 1.53 is 0.03 away from the stored 1.5 and is ignored; XMax 4.7 is 0.2 away from 4.5 and
    // is stored.
    HookOverride<ViewScaleReader> scale(view_scale_reader_hook(), [] { return std::pair{1.0f, 1.0f}; });
    int legend_cleared = 0;
    HookOverride<ProjectService> legend(legend_clear_hook(), [&] { ++legend_cleared; });

    form.LblDatabase = "dBASE III;";
    environment_update(form);
    const ProjectRecord stored = on_disk(project.project_file_name);
    EXPECT_EQ(stored.x_lower_left, 1.5) << "a corner within the tolerance stays";
    // Compared in single precision, because digits beyond what a float holds do not matter for a
    // corner typed as text.
    EXPECT_FLOAT_EQ(static_cast<float>(stored.x_upper_right), 4.7f);
    // Flags of this kind hold -1 for true and 0 for false. One moved corner is enough to set it.
    EXPECT_EQ(qv::workspace.project_view_changed, -1);
    EXPECT_EQ(legend_cleared, 1);
    EXPECT_EQ(record_field(stored.map_extent_reference), ws + "roads.006\r\n" + ws + "TOWNS001.DBF [Subset]\r\n")
        << "one line per view list item, in order";

    const struct {
        const char* database;
        // The order of the rows matters. "DBASE" leaves the extension alone, so the "db" expected
        // for it is what the Paradox row before it stored; moved behind Foxpro it would find
        // "dbf".
        const char* extension;
    } databases[] = {{"Paradox 4.x;", "db"}, {"DBASE", "db"}, {"Foxpro 2.6;", "dbf"}}; // "D" is no system
    for (const auto& d : databases) {
        form.LblDatabase = d.database;
        environment_update(form);
        const ProjectRecord again = on_disk(project.project_file_name);
        EXPECT_EQ(record_field(again.database_system), d.database);
        EXPECT_EQ(record_field(again.database_extension), d.extension) << d.database;
    }
    // The form still says 1.53 and 4.7, but the record now holds 1.5 and 4.7, so both differences
    // lie within 0.1 and the flag goes back to 0.
    EXPECT_EQ(qv::workspace.project_view_changed, 0) << "the corners stored stay";

    form.ChkFullPath = false;
    form.CBsave_Click();
    EXPECT_FALSE(form.is_open());
    // OriginFile was entered without a folder and the full path box is off, yet the file holds the
    // path with the workspace in front.
    EXPECT_EQ(record_field(on_disk(project.project_file_name).origin_file), ws + "TOWNS001.DBF");
}

// A project file holds each path in 256 characters, a folder with its
// separator: a longer one is refused before anything is asked or written,
// and the window, the record and the project file stay as they were.
TEST_F(ProjectSave, PathsTooLongForTheProjectFileAreRefused)
{
    const std::string path = workspace.file("p.fpf");
    // 256 characters and the separator make 257, one more than the field holds.
    const std::string folder_over = test::long_folder(workspace.file("over"), 256) + "/";
    // 248 characters and the 10 of "/roads.006" make 258: the folder alone would fit, the file in
    // it does not.
    const std::string file_over = test::long_folder(workspace.file("file"), 248) + "/roads.006";
    const struct {
        const char* name;
        // A pointer to the form's member, so that one loop can put the long path in a different
        // field for each row.
        std::string QuorProjectForm::*label;
        std::string value;
        const char* caption;
        bool save_as; // else Save
    } cases[] = {
        {"workspace_save_as", &QuorProjectForm::WorkSpace, folder_over, "Work space (folder/directory)", true},
        {"map_file_save_as", &QuorProjectForm::MapFile, file_over, "Map File", true},
        {"flow_file_save", &QuorProjectForm::FlowFile, file_over, "Flow File", false},
        {"bitmap_save", &QuorProjectForm::BitmapFile, file_over, "Background Bitmap", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectRecord& r = qv::workspace.project_record;
        r = test::default_record();
        record_store(r.work_space, ws);
        test::write_file(path, test::record_bytes(r));
        // A copy, since r refers to the live record that the handler could change.
        const ProjectRecord record_before = r;
        project.project_file_name = path;
        // Messages of earlier rows are still recorded, so the check is for exactly one more than
        // before.
        const std::size_t messages_before = ui.events(UiEvent::Kind::message).size();

        QuorProjectForm form;
        form.WorkSpace = ws;
        // Comes after the valid workspace is set, because the first row replaces that very field.
        form.*c.label = c.value;
        if (c.save_as)
            form.CBsaveAs_Click();
        else
            form.CBsave_Click();

        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), messages_before + 1);
        EXPECT_EQ(messages.back().text, "Path too long in project window:\r\n" + std::string(c.caption) + "\r\n" +
                                            c.value + "\r\nhas " + std::to_string(c.value.size()) +
                                            " characters; a project file holds paths of up to 256");
        EXPECT_TRUE(form.is_open()) << "the window stays to change the path";
        EXPECT_EQ(form.*c.label, c.value);
        // No save dialog may appear in the Save As rows either: the length is checked before the
        // name is asked for.
        EXPECT_TRUE(ui.events(UiEvent::Kind::save_dialog).empty()) << "no name is asked for";
        EXPECT_EQ(project.project_file_name, path);
        EXPECT_EQ(test::read_file(path), test::record_bytes(record_before));
        EXPECT_TRUE(r == record_before);
    }
}

// A folder of 255 characters with its separator fills the field exactly
// and is stored whole.
TEST_F(ProjectSave, AWorkspaceAtTheLimitIsStoredWhole)
{
    // 255 characters and the separator make 256, the longest path accepted; one more is refused in
    // the test above.
    const std::string folder = test::long_folder(workspace.file("fits"), 255) + "/";
    std::filesystem::create_directories(folder);
    QuorProjectForm form = new_window();
    form.WorkSpace = folder;
    const std::string path = workspace.file("limit.fpf");
    ui.queue_file(path);
    form.CBsaveAs_Click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(record_field(on_disk(path).work_space), folder);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(ProjectSave, CloseAllEmptiesTheReferencesOrKeepsImportMapAndBitmap)
{
    for (const bool keep : {false, true}) {
        QuorProjectForm form;
        form.ImportFile = "a.bna";
        form.MapFile = "roads.006";
        form.BitmapFile = "back.fmr";
        form.OriginFile = form.DestinationFile = "TOWNS001.DBF";
        // Both members start as true, so that the check below sees each of them being cleared.
        form.ChkOrigin = {true, true};
        form.FlowFile = form.FlowTable = form.ExportFile = form.DistanceTable = "x";
        project_closeall(form, keep);
        EXPECT_EQ(form.MapFile, keep ? "roads.006" : "");
        EXPECT_EQ(form.ImportFile, keep ? "a.bna" : "");
        EXPECT_EQ(form.BitmapFile, keep ? "back.fmr" : "[None]");
        // The comparison is exact, so the capital letter counts: "No Content" when the map is
        // kept, "No content" when it is closed.
        EXPECT_EQ(form.LblMapContent, keep ? "No Content" : "No content");
        for (const std::string* emptied : {&form.OriginFile, &form.DestinationFile, &form.FlowFile, &form.FlowTable,
                                           &form.ExportFile, &form.DistanceTable})
            EXPECT_EQ(*emptied, "");
        EXPECT_FALSE(form.ChkOrigin.checked || form.ChkOrigin.enabled);
        EXPECT_EQ(form.LblFlowContent, "No Content");
        EXPECT_EQ(form.LblDistanceContent, "No content");
    }
}

TEST_F(ProjectSave, ADatabaseSystemChosenInTheOptionsClosesTheDataReferences)
{
    QuorProjectForm form = new_window();
    EXPECT_EQ(form.LblDatabase, "dBASE III;");
    const auto fill = [&] {
        form.MapFile = "roads.006";
        form.BitmapFile = "back.fmr";
        form.OriginFile = form.DistanceTable = form.FlowFile = "x";
    };
    // All rows share one form, so their order counts. Confirming the system already in use closes
    // nothing, choosing another and cancelling closes nothing, and the same choice confirmed
    // closes the data references but not the map and the bitmap.
    const struct {
        const char* chosen;
        bool ok;
        bool closes;
    } cases[] = {{"dBASE III;", true, false}, {"Paradox 4.x;", false, false}, {"Paradox 4.x;", true, true}};
    for (const auto& c : cases) {
        // Refilled for each row, so that no row passes on fields an earlier one emptied.
        fill();
        // The callback plays the user while the options window is open, inside CBoptions_Click;
        // its references to c and form are still good then.
        ui.queue_form("QuorAdvanced", [&](ModalForm& f) {
            auto& options = static_cast<QuorAdvancedForm&>(f);
            // In the third row this also shows that the cancelled choice of the second did not
            // reach the project window.
            EXPECT_EQ(options.Database, form.LblDatabase);
            options.Database = c.chosen;
            if (c.ok)
                options.CbOK_Click();
            else
                options.CbCancel_Click();
        });
        form.CBoptions_Click();
        EXPECT_EQ(form.OriginFile, c.closes ? "" : "x") << c.chosen << c.ok;
        EXPECT_EQ(form.FlowFile, c.closes ? "" : "x");
        EXPECT_EQ(form.MapFile, "roads.006");
        EXPECT_EQ(form.BitmapFile, "back.fmr");
    }
    EXPECT_EQ(form.LblDatabase, "Paradox 4.x;");
    project.project_file_name = workspace.file("p.fpf");
    environment_update(form);
    EXPECT_EQ(record_field(on_disk(project.project_file_name).database_extension), "db");
}

TEST_F(ProjectSave, TwoBrokenReferencesAreRepairedIntoTheProjectFile)
{
    const std::string path = workspace.file("moved.fpf");
    ProjectRecord record = test::default_record();
    record_store(record.work_space, ws);
    record_store(record.map_file, "/gone/place/roads.006");
    record_store(record.origin_file, "/gone/place/TOWNS001.DBF");
    test::write_file(path, test::record_bytes(record));
    // Puts the real repair window behind the hook; the form it opens is then handled by the
    // callback queued for "QuorUpd".
    HookOverride<ProjectService> window(reference_repair_hook(), &reference_repair_window);
    ui.queue_form("QuorUpd", [&](ModalForm& f) {
        auto& form = static_cast<QuorUpdForm&>(f);
        // Each broken reference takes two rows, a heading and its path: rows 0 and 1 for the map,
        // 2 and 3 for the origins. A failed ASSERT here leaves the callback only, not the test.
        ASSERT_EQ(form.rows.size(), 4u);
        EXPECT_EQ(form.rows[0].text, "Map File");
        EXPECT_EQ(form.rows[1].text, "/gone/place/roads.006");
        EXPECT_EQ(form.rows[2].text, "Origin File");
        EXPECT_FALSE(form.cmdApply.enabled);
        form.lvwFolders_ItemClick(0);
        EXPECT_FALSE(form.cmdBrowse.enabled) << "a heading row chooses nothing";
        // The heading is still selected and no file answer has been queued, so this double click
        // must open no dialog.
        form.lvwFolders_DblClick();
        form.lvwFolders_ItemClick(1);
        ui.queue_file(ws + "roads.006");
        form.cmdBrowse_Click();
        EXPECT_TRUE(form.cmdApply.enabled);
        // One new path enables Apply, but row 3 has none yet, so this click yields the first
        // message checked below.
        form.cmdApply_Click();
        EXPECT_TRUE(form.is_open()) << "a row without a new path blocks Apply";
        form.lvwFolders_ItemClick(3);
        ui.queue_file_cancel();
        // The key handler opens the same file dialog as Browse, for the row selected last.
        form.lvwFolders_KeyDown(13);
        EXPECT_EQ(form.rows[3].new_path, "") << "a cancelled dialog leaves the row";
        ui.queue_file(ws + "TOWNS001.DBF");
        form.lvwFolders_KeyDown(13);
        form.cmdApply_Click();
    });
    project.project_file_name = path;
    shell.current_command = "open project";
    projects_restore(0);

    const ProjectRecord stored = on_disk(path);
    EXPECT_EQ(record_field(stored.map_file), ws + "roads.006");
    EXPECT_EQ(record_field(stored.origin_file), ws + "TOWNS001.DBF");
    EXPECT_EQ(record_field(stored.symbology_file), "[Default]");
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Please update all paths before applying the changes.");
    EXPECT_EQ(messages[1].text, "Project file succesfully updated.\r\n\r\n" + path);
    EXPECT_EQ(mapfiles.map_file_path, ws + "roads.006") << "the open goes on with the repaired project";
    EXPECT_EQ(shell.abort_flag, 0);
}

// Saves a picture of the repair window for people to look at; nothing compares it with an earlier
// one.
TEST_F(ProjectSave, PictureOfTheRepairWindow)
{
    test::application();
    // An entry pairs the good reference with the broken one; an empty first half and a filled
    // second make it a broken reference. Both are in place before Form_Load runs.
    qv::workspace.reference_table[8] = {"", "/gone/place/roads.006"};
    qv::workspace.reference_table[5] = {"", "/gone/place/TRIPS002.DBF"};
    QuorUpdForm form;
    form.Form_Load();
    QImage shot;
    // Must be queued before the window is shown: form_view does not return until the window
    // closes, and this callback, run by its event loop, both takes the picture and closes it.
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "QuorUpd" && widget->isVisible()) {
                shot = widget->grab().toImage();
                widget->close();
            }
        }
    });
    form_view("QuorUpd")(form);
    ASSERT_FALSE(shot.isNull());
    // QImage::save does not create folders, so a missing one would make the save fail.
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    EXPECT_TRUE(shot.save(QString(QUORVAN_SCREENSHOTS) + "/quorupd.png"));
}

} // namespace
} // namespace qv
