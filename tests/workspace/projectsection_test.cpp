// The PROJECT SECTION: a Full log starts with the whole project and a reset
// map window, and replaying that log rebuilds the same project; the reader's
// halts; the record following closed file kinds; and the export file, which
// an application empties only when its name changes.
#include "workspace/projectsection.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "project/batchfile.h"
#include "platform/state_registry.h"
#include "project/logwriter.h"
#include "project/iomode.h"
#include "shell/state.h"
#include "workspace/projectchange.h"
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace_test_support.h"

namespace qv {
namespace {

// Checks how a project passes between its record, a Full log and the batch reader, and what
// environment_effe and closefile_effe do to record and files. The fixture writes a project with a
// map set, then a test either logs and replays it or changes the record and calls one of these
// functions. Results are read from the global state, the report lines and the files. This counter
// is global too and is raised by the reset hook, so each test has to start it from zero.
int resets = 0;
void count_reset()
{
    ++resets;
}

class ProjectSection : public test::ProgramTest {
protected:
    // The record and the project file name are both set before project_record_write, which takes
    // no arguments and finds them in the global state.
    void SetUp() override
    {
        ProgramTest::SetUp();
        resets = 0;
        test::copy_map_set(workspace, "roads", "3456");
        project.project_file_name = project_file;
        ProjectRecord record = test::default_record();
        record_store(record.map_file, "roads.006");
        record_store(record.map_extent_reference, "roads.006\r\nroads.006 [Subset]\r\n");
        // Has more digits than the log writes, so that the rounding shows: 123456.789 is logged as
        // 123456.8.
        record.x_lower_left = 123456.789;
        record_store(record.map_unit, "Meters");
        qv::workspace.project_record = record;
        project_record_write();
    }
    // batchfile_set has no parameters: the log's path and the batch mode must be in the shell
    // state before the call.
    void replay(const std::string& log)
    {
        shell.input_file_path = log;
        shell.io_mode = io::batch_menu;
        batchfile_set();
    }
    // Wraps the given lines in the log header and the section's begin and end marks, so a test
    // supplies just the keys, each line with its own line end.
    void replay_section(const std::string& keys)
    {
        const std::string log = workspace.file("section.flg");
        test::write_file(log, "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"
                              "# BEGIN PROJECT SECTION\r\n" +
                                  keys + "# END PROJECT SECTION\r\n");
        replay(log);
    }
    std::string report() const
    {
        std::string all;
        for (const std::string& line : project.report_lines)
            all += line + "\n";
        return all;
    }
    std::string project_file = workspace.file("commute.fpf");
    // Replaces the full reset for the life of the fixture, so a reset is counted here instead of
    // carried out.
    HookOverride<FullReset> reset{full_reset_hook, &count_reset};
};

TEST_F(ProjectSection, FullLogStartsWithTheProjectAndReplaysIntoTheSameProject)
{
    const std::string log = workspace.file("QVlog001.flg");
    ui.queue_file(log);
    MainOptiIOmode_Click(3); // Options > Mode of Operation > Full Log
    ASSERT_GT(project.log_file_number, 0);
    EXPECT_EQ(resets, 1);
    // Nothing else runs between the click and this return to interactive mode, so the text read
    // next is what starting and leaving Full Log wrote.
    shell.io_mode = io::interactive;
    IOmode_effe();

    const std::string text = test::read_file(log);
    EXPECT_NE(text.find("# BEGIN PROJECT SECTION\r\n     # PROJECT RESET:\r\n        YES\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("VIEW RESET"), std::string::npos) << text;
    // The extent reference takes one line per entry, and a line with nothing but the indent closes
    // the list.
    EXPECT_NE(text.find("     # MAP EXTENT REFERENCE:\r\n        roads.006\r\n        roads.006 [Subset]\r\n"
                        "        \r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("# X-COORDINATE LOWER LEFT CORNER:\r\n        123456.8\r\n"), std::string::npos) << text;

    // A copy, because the reset on the next line clears the live record the replay is meant to
    // rebuild.
    const ProjectRecord written = qv::workspace.project_record;
    reset_program_state();
    // The folders belong to the state just reset, so they are given again before the replay looks
    // for files.
    shell.workspace_folder = workspace.str();
    shell.application_folder = workspace.str();
    resets = 0;
    replay(log);
    EXPECT_TRUE(batch_succeeded()) << report();
    EXPECT_EQ(resets, 2) << "the header and the section's reset";
    const ProjectRecord& read = qv::workspace.project_record;
    EXPECT_EQ(read.map_extent_reference, written.map_extent_reference);
    // A replayed Full log recomputes its view from the extent reference.
    EXPECT_EQ(read.x_lower_left, mapfiles.active_file_slots[1].xmin);
    EXPECT_EQ(read.x_upper_right, mapfiles.active_file_slots[1].xmax);
    EXPECT_EQ(record_field(read.map_unit), "Meters");
    EXPECT_EQ(mapfiles.map_file_path, "roads.006");
    EXPECT_EQ(project.project_file_name, project_file);
    EXPECT_EQ(test::recent_entries_on_disk(), std::vector<std::string>{project_file});
}

TEST_F(ProjectSection, ReaderHaltsOnWhatItCannotRead)
{
    const struct {
        const char* keys;
        const char* halt;
    } cases[] = {
        {"     # PROJECT FILE:\r\n        commute.fpf\r\n     # FAVOURITE COLOUR:\r\n        red\r\n",
         "Illegal key-phrase in batch file:"},
        {"     # MAP FILE:\r\n        roads.006\r\n", "Project File Name not defined in batch file"},
        {"     # PROJECT FILE:\r\n        commute.fpf\r\n"
         "     # BEGIN NORTH ARROW SECTION\r\n     # NORTH ARROW KIND:\r\n        1\r\n"
         "     # END NORTH ARROW SECTION\r\n",
         "Illegal key-phrase in batch file:"},
    };
    for (const auto& c : cases) {
        // The report of an earlier row could otherwise satisfy the search for this row's message.
        project.report_lines.clear();
        // SetUp leaves a project file name behind; with it in place the second row, which gives
        // none, would not reach its halt.
        project.project_file_name.clear();
        replay_section(c.keys);
        EXPECT_FALSE(batch_succeeded()) << c.keys;
        // The third row uses a phrase that belongs to another kind of section, which the project
        // section refuses just like an unknown one.
        EXPECT_NE(report().find(c.halt), std::string::npos) << c.keys << report();
    }
}

TEST_F(ProjectSection, ClosingAFileKindBlanksItsProjectReferences)
{
    ProjectRecord& record = qv::workspace.project_record;
    record_store(record.origin_file, "towns001.dbf");
    record_store(record.distance_table, "air.011");
    record_store(record.flow_file, "trips002.dbf");
    // Not zero, so that the reset to 0 below can be seen.
    record.flow_field = 4;
    record_store(record.background_bitmap_file, "town.fmr");
    // Closing the origins takes the distance table and the flow file with its field along. A
    // closed bitmap becomes "[None]" rather than blank, and the map file stays.
    for (const char* code : {file_kind::origin_file, file_kind::bitmap}) {
        mapfiles.file_kind_code = code;
        closefile_effe();
    }
    EXPECT_EQ(record_field(record.origin_file), "");
    EXPECT_EQ(record_field(record.distance_table), "");
    EXPECT_EQ(record_field(record.flow_file), "");
    EXPECT_EQ(record.flow_field, 0);
    EXPECT_EQ(record_field(record.background_bitmap_file), "[None]");
    EXPECT_EQ(record_field(record.map_file), "roads.006");
}

// A flow file the project names while its places stay, whose totals wait
// for the fields dialog, has its fields all the same: those of the record's
// positions, when the fields in use are not the table's.
TEST_F(ProjectSection, AFlowFileWaitingForItsTotalsHasItsFields)
{
    test::copy_fixtures(workspace, {"TRIPS002.DBF"});
    ProjectRecord& record = qv::workspace.project_record;
    record_store(record.flow_file, "TRIPS002.DBF");
    // Positions count from zero: 2 is the column FLOW, which is what the first two rows expect.
    record.flow_field = 2;
    record.origin_field = 0;
    record.destination_field = 1;
    // The third row names columns the table does have, but in an unusual order. Its size field
    // stays ORIG, which shows that fields in use are replaced from the record only when the table
    // lacks them.
    const struct {
        const char* name;
        std::string size, origin, destination; // in use before
        const char* expected_size;
    } cases[] = {
        {"no fields in use", "", "", "", "FLOW"},
        {"fields of another table", "SCORE", "FROM", "TO", "FLOW"},
        {"fields of this table", "ORIG", "DEST", "FLOW", "ORIG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied in each pass, so that the flow file counts as newly named every time.
        mapfiles.flow_file_path.clear();
        mapfiles.flow_size_field = c.size;
        mapfiles.flow_origin_field = c.origin;
        mapfiles.flow_destination_field = c.destination;
        qv::workspace.locations_changed = 0;
        environment_effe();
        EXPECT_EQ(mapfiles.flow_file_path, "TRIPS002.DBF");
        EXPECT_EQ(mapfiles.flow_fields_pending, -1) << "the totals still wait";
        EXPECT_EQ(trim_blanks(mapfiles.flow_size_field), c.expected_size);
        EXPECT_FALSE(trim_blanks(mapfiles.flow_origin_field).empty());
        EXPECT_FALSE(trim_blanks(mapfiles.flow_destination_field).empty());
    }
}

// Naming an export file changes no file: the first drawing that goes to it
// after its name changed starts it anew, the later ones add to it.
TEST_F(ProjectSection, ExportFileIsStartedAnewByTheFirstDrawingAfterItsNameChanges)
{
    const std::string drawings = workspace.file("drawings.txt");
    test::write_file(drawings, "desire lines\r\n");
    record_store(qv::workspace.project_record.export_file, "drawings.txt");
    // The same name as in the record, so this first call sees no change of name.
    qv::workspace.active_export_file = "drawings.txt";
    environment_effe();
    EXPECT_EQ(test::read_file(drawings), "desire lines\r\n");
    EXPECT_EQ(qv::workspace.network_option_flag, -1);

    // With no active name the record's name counts as new. The written flag starts as true so that
    // its fall to false, which makes the next drawing start the file anew, can be seen; the file
    // itself keeps its text.
    qv::workspace.active_export_file.clear();
    qv::workspace.export_file_written = true;
    environment_effe();
    EXPECT_EQ(test::read_file(drawings), "desire lines\r\n");
    EXPECT_FALSE(qv::workspace.export_file_written);
    const auto shown = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().text.find("drawings.txt"), std::string::npos);

    // A file the project reads is never emptied for drawings.
    mapfiles.map_file_path = "roads.006";
    // Naming the open map file for export blanks the name in the record and leaves the file's
    // bytes alone.
    const std::string map = test::read_file(workspace.file("roads.006"));
    record_store(qv::workspace.project_record.export_file, "roads.006");
    environment_effe();
    EXPECT_EQ(test::read_file(workspace.file("roads.006")), map);
    EXPECT_EQ(record_field(qv::workspace.project_record.export_file), "");
}

} // namespace
} // namespace qv
