// The File Open executor, its FILE OPEN section and the preconditions:
// sections written while a log is open replay to the same command and
// file; replays open map, origin, destination and flow files and halt on
// missing files and bad keys; a new location file drops its dependants;
// failures close the half-opened kind and still close the section.
#include "mapfiles/openfile.h"

#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "old_layouts.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/outputpass.h"
#include "platform/state_registry.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/text.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Held as a std::string so that section text can be joined to it with +. It goes in front of a log
// written to disk for another run; the bodies given to replay_from_menu are passed without it.
const std::string full_header = test::full_log_header;

// The text in extra lands between the folder name and the END line, so it must consist of whole
// lines, each with its own CRLF. The option is written in the letter case given, which lets a test
// replay mixed case.
std::string open_section(const std::string& option, const std::string& name, const std::string& folder,
                         const std::string& extra = {})
{
    return "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        " + option +
           "\r\n     # FILE NAME:\r\n        " + name + "\r\n     # FOLDER NAME:\r\n        " + folder + "\r\n" +
           extra + "# END FILE OPEN SECTION\r\n";
}

// The tests reach the executor by two routes: open() calls it directly, as a command given by
// hand, while replay_from_menu() feeds it section text. Both leave their results in the shared
// shell, project and mapfiles state, so a test that needs a clean start halfway calls
// reset_program_state() and sets the workspace folder again.
class OpenFile : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // TOWNS001 serves as origin and as destination file, TRIPS002 as the flow file between
        // them, and NULLY001 is the location file that must fail. The roads map is not copied
        // here; tests that need it write it in an old layout.
        test::copy_fixtures(workspace, {"TOWNS001.DBF", "TRIPS002.DBF", "NULLY001.DBF"});
        test::copy_map_set(workspace, "square", "123456");
    }
    // The closing slash is needed: the section the executor writes holds the folder in this form,
    // and the expected paths are this text followed directly by the file name.
    std::string folder() const { return workspace.str() + "/"; }
    // The executor takes no arguments: it reads the command, in lower case, and the full path from
    // shell. Its outcome is read from shell.abort_flag, 0 when the command ended as usual and -1
    // when it failed.
    void open(const std::string& command, const std::string& name)
    {
        shell.current_command = to_lower(command);
        shell.input_dataset_name = workspace.file(name);
        openfile_effe();
    }
    // The indent is the number of blanks before the BEGIN and END lines. Keys stand 5 further in
    // and values 8, so indent 3 gives columns 3, 8 and 11, and indent 0 gives 0, 5 and 8.
    void log_open(int indent)
    {
        project.log_file_name = workspace.file("log.flg");
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, project.log_file_name, OpenMode::output);
        project.log_indent = static_cast<std::int16_t>(indent);
    }
    // The file is closed before it is read, so that the text is complete, and the number goes back
    // to 0 so that no closed file number stays in the project state.
    std::vector<std::string> log_close()
    {
        file_close(project.log_file_number);
        project.log_file_number = 0;
        auto lines = split_crlf(test::read_file(project.log_file_name));
        // The CRLF that ends the last line can leave an empty piece after the split. Dropping it
        // makes an empty log compare equal to an empty vector.
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }
    // Counts the records of one code by walking the whole table; each comparison adds 0 or 1. The
    // walk moves the table's own cursor and leaves it at the end, although the method is const.
    std::size_t rows(const char* code) const
    {
        std::size_t n = 0;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
            n += rc_table.row().RCcode == code;
        return n;
    }
};

TEST_F(OpenFile, SectionIsWrittenAroundTheCommandAndReplaysToTheSameFile)
{
    // An indent other than 0 shows that the section is placed relative to the indent in force, and
    // that its lines can still be read back with these blanks in front.
    log_open(3);
    open(open_title::map, "square.006");
    ASSERT_EQ(shell.abort_flag, 0);
    const std::vector<std::string> lines = log_close();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "   # BEGIN FILE OPEN SECTION", "        # FILE OPEN OPTION:", "           open map file",
                         "        # FILE NAME:", "           square.006",
                         "        # FOLDER NAME:", "           " + folder(), "   # END FILE OPEN SECTION"}));
    // Whatever the section adds to the indent while it is written must be taken off again, or the
    // sections after it would drift to the right.
    EXPECT_EQ(project.log_indent, 3);

    // Read back: the same command and the same file.
    reset_program_state();
    // The reset took the workspace folder with the rest of the state, and the paths left by the
    // first open are gone too, so the values checked below can only come from the replay.
    shell.workspace_folder = workspace.str();
    std::string body;
    // The split removed the line ends, and a batch body needs them on every line.
    for (const std::string& line : lines)
        body += line + "\r\n";
    replay_from_menu(body);
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(shell.current_command, "open map file");
    EXPECT_EQ(shell.input_dataset_name, workspace.file("square.006"));
    EXPECT_EQ(mapfiles.map_file_path, "square.006");
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::area);
}

TEST_F(OpenFile, ReplayOpensEveryKindAndUpgradesOldMaps)
{
    // Version 5.2 lies before 5.5, so the edges are records of 48 bytes without boxes. After the
    // upgrade roads.005 must equal the current fixture, with its records of 64 bytes, byte for
    // byte.
    test::write_roads_before_55(workspace, 5.2f);
    // The options are spelled in three manners of letter case on purpose. The flow file comes last
    // because its flows are matched with the towns of both location files, and loading a
    // destination file drops an open flow file.
    replay_from_menu(open_section("Open Map file", "roads.006", folder()) +
                     open_section("open origin file", "TOWNS001.DBF", folder()) +
                     open_section("OPEN DESTINATION FILE", "TOWNS001.DBF", folder()) +
                     open_section("open flow file", "TRIPS002.DBF", folder()));
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(mapfiles.map_file_path, "roads.006");
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::line);
    EXPECT_EQ(test::read_file(workspace.file("roads.005")), test::fixture_bytes("roads.005"))
        << "the question of the upgrade takes the default reply Yes";
    EXPECT_EQ(mapfiles.origin_file_path, "TOWNS001.DBF");
    EXPECT_EQ(mapfiles.destination_file_path, "TOWNS001.DBF");
    EXPECT_EQ(mapfiles.flow_file_path, "TRIPS002.DBF");
    EXPECT_EQ(mapfiles.flow_origin_field, "ORIG");
    EXPECT_EQ(mapfiles.flow_size_field, "FLOW");
    EXPECT_EQ(rows("L"), 3u);
    EXPECT_EQ(rows("R"), 4u);
    EXPECT_EQ(rows("C"), 4u);
    EXPECT_FLOAT_EQ(mapfiles.flow_selection_options[13], 9.0f) << "the largest flow between known towns";
}

TEST_F(OpenFile, BadSectionsHaltTheReplay)
{
    // The code only selects which message is looked for: 10 stands for an unknown key, the other
    // value for a missing file, whose full path is in detail. No error code is compared.
    const struct {
        std::string body;
        int code;
        std::string detail;
    } cases[] = {
        {open_section("open origin file", "GONE0001.DBF", folder()), 1004, workspace.file("GONE0001.DBF")},
        {open_section("open origin file", "TOWNS001.DBF", workspace.file("nowhere") + "/"), 1004,
         workspace.file("nowhere/TOWNS001.DBF")},
        {open_section("open origin file", "TOWNS001.DBF", folder(), "     # FILE NAM:\r\n        x\r\n"), 10, ""},
        // No file name: an error, not the previous file again.
        {"# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open origin file\r\n"
         "     # FOLDER NAME:\r\n        " +
             folder() + "\r\n# END FILE OPEN SECTION\r\n",
         1004, folder()},
    };
    for (const auto& c : cases) {
        // A valid file is left as the previous input. If the section without a file name fell back
        // on it, the origin file would open and the check of the empty path below would catch
        // that.
        shell.input_dataset_name = workspace.file("TOWNS001.DBF");
        mapfiles.origin_file_path.clear();
        // The lines of the case before are cleared, since a reason left over from it could satisfy
        // the search.
        project.report_lines.clear();
        replay_from_menu(c.body);
        EXPECT_FALSE(batch_succeeded()) << c.body;
        EXPECT_EQ(mapfiles.origin_file_path, "") << c.body;
        EXPECT_NE(report_text().find("Halted in: FILE OPEN SECTION"), std::string::npos) << report_text();
        // The line end after the path is part of the search text, so a longer path does not match.
        // For the section without a name this proves that the path told is the bare folder.
        const std::string reason = c.code == 10 ? "Illegal key-phrase in batch file:\n   # FILE NAM:"
                                                : "File missing from directory:\n   " + c.detail + "\n";
        EXPECT_NE(report_text().find(reason), std::string::npos) << report_text();
    }
}

TEST_F(OpenFile, ReplayedBatchCommandRunsNoBatchWithinTheBatch)
{
    // The inner log is complete and names a file that exists, so the refusal comes from running a
    // batch within a batch. Had it run, the origin path would be set.
    test::write_file(workspace.file("inner.flg"),
                     full_header + open_section("open origin file", "TOWNS001.DBF", folder()));
    replay_from_menu(open_section("run log in batchmode", "inner.flg", folder()) +
                     open_section("open map file", "square.006", folder()));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("A batch file cannot be run from within a batch file:"), std::string::npos)
        << report_text();
    EXPECT_EQ(mapfiles.origin_file_path, "");
    EXPECT_EQ(mapfiles.map_file_path, "") << "the run stops at the refused section";
}

TEST_F(OpenFile, LocationFilesDropTheirDependants)
{
    open(open_title::origin, "TOWNS001.DBF");
    open(open_title::destination, "TOWNS001.DBF");
    // The table paths are set by hand, without files behind them, because only their being kept or
    // dropped is tested here.
    mapfiles.distance_table_path = "dist.012";
    mapfiles.flow_table_path = "flows.013";
    open(open_title::flow, "TRIPS002.DBF");
    ASSERT_EQ(shell.abort_flag, 0);

    // Another letter case still means the same file, so this counts as the same origins: both
    // tables and the flow file stay.
    open(open_title::origin, "towns001.dbf");
    EXPECT_EQ(mapfiles.distance_table_path, "dist.012") << "the same origins keep their tables";
    EXPECT_EQ(mapfiles.flow_table_path, "flows.013");
    EXPECT_EQ(mapfiles.flow_file_path, "TRIPS002.DBF");

    // Here even the same file is a reload. The distance table survives it, but the flow file does
    // not, unlike with the origins above.
    open(open_title::destination, "TOWNS001.DBF");
    EXPECT_EQ(mapfiles.distance_table_path, "dist.012");
    EXPECT_EQ(mapfiles.flow_file_path, "") << "a reloaded destination file drops the flow file";

    // The copy has the same content under another name. The tables are dropped all the same, so it
    // is the name that decides, not the towns in the file.
    fs::copy_file(workspace.file("TOWNS001.DBF"), workspace.file("OTHER001.DBF"));
    open(open_title::origin, "OTHER001.DBF");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.origin_file_path, "OTHER001.DBF");
    EXPECT_EQ(mapfiles.distance_table_path, "");
    EXPECT_EQ(mapfiles.flow_table_path, "");
}

// A flow file opened without remembered fields: of the first three fields
// the size is the last of number type, the labels the other two; with no
// number among them the default positions, size first, as in every flow
// table the program writes (sizes in text fields). Each opens and scans.
TEST_F(OpenFile, AFlowFileWithoutRememberedFieldsOpensOnItsLayout)
{
    const auto text = [](const char* name) { return dbase::character_field(name, 19); };
    const auto number = [](const char* name) { return dbase::numeric_field(name, 8, 1); };
    // Only the first three fields count. In the combined flows these are LABEL1, LABEL2 and
    // SCORE1, so SCORE1 is the size and SCORE2 is never considered. The model results have no
    // number field, so position decides: SCORE first, then the two labels.
    const struct {
        const char* layout;
        std::vector<dbase::Field> fields;
        const char* size;
        const char* origin;
        const char* destination;
    } cases[] = {
        {"model results", {text("SCORE"), text("LABEL1"), text("LABEL2")}, "SCORE", "LABEL1", "LABEL2"},
        {"spanning tree", {text("DISTANCE"), text("LABEL1"), text("LABEL2")}, "DISTANCE", "LABEL1", "LABEL2"},
        {"combined flows",
         {text("LABEL1"), text("LABEL2"), number("SCORE1"), number("SCORE2")},
         "SCORE1",
         "LABEL1",
         "LABEL2"},
        {"a user's table", {text("ORIG"), text("DEST"), number("FLOW")}, "FLOW", "ORIG", "DEST"},
        {"size first, a number", {number("FLOW"), text("ORIG"), text("DEST")}, "FLOW", "ORIG", "DEST"},
    };
    // The locations must be open before the flows, whose labels Alpha and Bravo are looked up
    // among them.
    open(open_title::origin, "TOWNS001.DBF");
    open(open_title::destination, "TOWNS001.DBF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        {
            // Another program writes the open flow file anew.
            const HeldRewrite elsewhere(workspace.file("CASE0002.DBF"));
            dbase::TableWriter w(workspace.file("CASE0002.DBF"), c.fields);
            // Sizes 7, labels Alpha to Bravo.
            std::vector<dbase::Value> row;
            // Values go by position, so the row is built in the order of the fields. Number fields
            // take 7.0 by their type; only text fields are told apart by name, and a size in text
            // is the string 7, which the scan must turn into the same 7.0.
            for (const dbase::Field& f : c.fields) {
                const std::string name = f.name;
                if (f.type != dbase::type::character)
                    row.emplace_back(7.0);
                else if (name == "SCORE" || name == "DISTANCE")
                    row.emplace_back(std::string("7"));
                else
                    row.emplace_back(std::string(name == "LABEL1" || name == "ORIG" ? "Alpha" : "Bravo"));
            }
            w.append(row);
            w.commit();
        }
        // Remembered names take precedence over the layout, so those the previous case left behind
        // are cleared; otherwise the rule under test would not be reached.
        mapfiles.flow_size_field.clear();
        mapfiles.flow_origin_field.clear();
        mapfiles.flow_destination_field.clear();
        open(open_title::flow, "CASE0002.DBF");
        const auto told = ui.events(UiEvent::Kind::message);
        EXPECT_EQ(shell.abort_flag, 0) << (told.empty() ? std::string() : told.back().text);
        EXPECT_EQ(trim_blanks(mapfiles.flow_size_field), c.size);
        EXPECT_EQ(trim_blanks(mapfiles.flow_origin_field), c.origin);
        EXPECT_EQ(trim_blanks(mapfiles.flow_destination_field), c.destination);
        EXPECT_FLOAT_EQ(mapfiles.flow_size_max, 7.0f);
    }
}

// A failed open leaves nothing of its section in the log.
TEST_F(OpenFile, FailuresCloseTheKindAndLeaveNoSection)
{
    open(open_title::origin, "TOWNS001.DBF");
    // A path set by hand, to show that the failed open drops the dependants of the old origins as
    // well. The old origin file does not come back either.
    mapfiles.distance_table_path = "dist.012";
    log_open(0);
    open(open_title::origin, "NULLY001.DBF"); // a location without a Y coordinate
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapfiles.origin_file_path, "");
    EXPECT_EQ(mapfiles.distance_table_path, "");
    EXPECT_EQ(log_close(), std::vector<std::string>{});
    EXPECT_EQ(project.log_indent, 0);
}

TEST_F(OpenFile, DeclinedUpgradeKeepsThePreviousMap)
{
    open(open_title::map, "square.006");
    ASSERT_EQ(mapfiles.map_file_path, "square.006");
    test::write_roads_before_55(workspace, 5.2f);
    // The reply has to be queued first, because the question is asked and answered inside the open
    // call.
    ui.queue_reply(reply::no);
    open(open_title::map, "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.map_file_path, "square.006");
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::area);
    // The records of the area map are still in the table too, so more than the path has been kept.
    EXPECT_EQ(rows("P"), 2u);
}

// Opened by hand, a map file set the version check refuses ends the command
// as usual, with its message; the current map stays.
TEST_F(OpenFile, RefusedMapSetEndsAnInteractiveOpenAsUsual)
{
    open(open_title::map, "square.006");
    ASSERT_EQ(mapfiles.map_file_path, "square.006");
    test::write_roads_before_55(workspace, 5.2f);
    // Only the version in record 3 changes, from 5.2, which would lead to the upgrade question, to
    // 5.0, which is refused outright.
    test::write_file(workspace.file("roads.006"), test::with_marker(test::fixture_bytes("roads.006"), 5.0f, 2.0f));
    open(open_title::map, "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(project.batch_error_code, 0);
    EXPECT_EQ(mapfiles.map_file_path, "square.006");
    const auto messages = ui.events(UiEvent::Kind::message);
    // Exactly one message is expected. The search from position 0 that must return 0 is a test
    // that the text begins with these words.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("File suspect: Map file ROADS.006", 0), 0u) << messages[0].text;
}

// In a replay, a file the version check refuses halts the run, which has
// failed; an upgrade declined by the stored reply is an answer and the
// replay goes on.
TEST_F(OpenFile, RefusedFilesHaltAReplayDeclinedUpgradesDoNot)
{
    test::write_roads_before_55(workspace, 5.2f);
    const std::string vertices = test::read_file(workspace.file("roads.006"));
    // The refused version sits in a .006 under a name of its own, so the roads set stays usable
    // for the declined upgrade in the last case.
    test::write_file(workspace.file("suspect.006"), test::with_marker(vertices, 5.0f, 2.0f));
    test::write_distance_table(workspace, "-5.0", 4, 4, std::vector<double>(16, 1.0));
    // The question and its reply are passed as extra lines, so they stand inside the FILE OPEN
    // section whose command asks it.
    const std::string declined =
        "     # BEGIN QUESTION\r\n"
        "        Map file ROADS.006 was created with a Quorvan version preceeding 5.5. The map file can't be used by "
        "current Quorvan version until it is upgraded. After upgrading the file can no longer be used by Quorvan "
        "versions older than 5.5.\r\n"
        "        Do you want automatic upgrading now?\r\n"
        "     # END QUESTION\r\n     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n";
    const struct {
        const char* name;
        std::string section;
        bool halts;
    } cases[] = {
        {"test version map", open_section("open map file", "suspect.006", folder()), true},
        {"test version table", open_section("open distance table", "dist.012", folder()), true},
        {"declined upgrade", open_section("open map file", "roads.006", folder(), declined), false},
    };
    for (const auto& c : cases) {
        mapfiles.origin_file_path.clear();
        // The second section is a probe: the origin path, cleared just before, is filled only if
        // the replay went on past the first section. All three checks below turn on the same flag,
        // halts.
        replay_from_menu(c.section + open_section("open origin file", "TOWNS001.DBF", folder()));
        const std::string text = report_text();
        EXPECT_EQ(text.find("processed successfully!") == std::string::npos, c.halts) << c.name << "\n" << text;
        EXPECT_EQ(text.find("processing aborted!") != std::string::npos, c.halts) << c.name << "\n" << text;
        EXPECT_EQ(mapfiles.origin_file_path.empty(), c.halts)
            << c.name << ": the next section runs only after an answer";
    }
}

TEST_F(OpenFile, TablesBringTheirLocationFiles)
{
    open(open_title::origin, "TOWNS001.DBF");
    open(open_title::destination, "TOWNS001.DBF");
    open(open_title::flow, "TRIPS002.DBF");
    // A current table naming the active files reloads nothing.
    test::write_distance_table(workspace, "-7.4", 4, 4, std::vector<double>(16, 1.0),
                               "originfile$\r\nTOWNS001.DBF\r\ndestinationfile$\r\nTOWNS001.DBF\r\nnoxs\r\n0\r\n");
    // Replaces the 16-bit index of the helper, 2 * 16 + 4 = 36 bytes, by one with entries of four
    // bytes: 16 cells and two leading entries make 4 * 16 + 8 = 72 bytes.
    test::write_file(workspace.file("dist.015"), std::string(4 * 16 + 8, '\0'));
    open(open_title::distance_table, "dist.012");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.distance_table_path, "dist.012");
    // A reload of the destination file would have dropped the flow file, so its path shows that
    // the locations were left alone.
    EXPECT_EQ(mapfiles.flow_file_path, "TRIPS002.DBF");

    // A flow table naming other locations reloads them and drops the
    // distance table and the flow file.
    fs::copy_file(workspace.file("TOWNS001.DBF"), workspace.file("OTHER001.DBF"));
    // Only the header is written, and the open of flows.013 has to find the location files in it.
    // This header names them with rowfile$ and colfile$, where the distance table uses originfile$
    // and destinationfile$.
    test::write_file(workspace.file("flows.010"), "version\r\n-7.4\r\ntype\r\n13\r\nrowrec\r\n4\r\ncolrec\r\n4\r\n"
                                                  "rowfile$\r\nOTHER001.DBF\r\ncolfile$\r\nOTHER001.DBF\r\n");
    open(open_title::flow_table, "flows.013");
    EXPECT_EQ(shell.abort_flag, 0);
    // New origins clear the flow table path as well, so it can hold this name only if it is set
    // after the locations have been reloaded.
    EXPECT_EQ(mapfiles.flow_table_path, "flows.013");
    EXPECT_EQ(mapfiles.origin_file_path, "OTHER001.DBF");
    EXPECT_EQ(mapfiles.distance_table_path, "");
    EXPECT_EQ(mapfiles.flow_file_path, "");
}

TEST_F(OpenFile, PreconditionsNameTheMissingFile)
{
    // Messages pile up over the test, so the last one belongs to the check just made. With none at
    // all the result is an empty string, which fails the comparison instead of reading past the
    // end.
    const auto message = [&] {
        const auto m = ui.events(UiEvent::Kind::message);
        return m.empty() ? std::string() : m.back().text;
    };
    const struct {
        std::function<void()> check;
        const char* text;
    } empty_project[] = {
        {importfile_check, "Sorry, Import File must first be activated in current project"},
        {[] { Mapfile_check(2); }, "Sorry, Map File must first be activated in current project"},
        {Originfile_check, "Sorry, Origin File must first be activated in current project"},
        {Destinationfile_check, "Sorry, Destination File must first be activated in current project"},
        {Flowfile_check, "Sorry, Flow File must first be activated in current project"},
    };
    for (const auto& c : empty_project) {
        c.check();
        EXPECT_EQ(shell.abort_flag, -1) << c.text;
        EXPECT_EQ(message(), c.text);
    }
    mapfiles.map_file_path = "roads.006";
    mapfiles.map_kind = map_kind_code::line;
    // The flag is still -1 from the loop above and the test does not clear it, so a check that
    // passes must set it to 0 itself. Argument 0 accepts a map of either kind, 1 asks for polygons
    // and 2 for lines.
    Mapfile_check(0);
    EXPECT_EQ(shell.abort_flag, 0);
    Mapfile_check(2);
    EXPECT_EQ(shell.abort_flag, 0);
    Mapfile_check(1);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(message(), "Sorry, Current Map File does not contain Polygon-objects");
    mapfiles.map_kind = map_kind_code::area;
    Mapfile_check(2);
    EXPECT_EQ(message(), "Sorry, Current Map File does not contain Line-objects");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A flow file opened without a dialog: the fields the section names, else
// the one number field of the first three as the size; two or more number
// fields could be sizes or coded labels alike, and the run halts naming the
// keys to add. The report says which fields were taken.
TEST_F(OpenFile, AFlowFilesFieldsAreNamedToldByTypeOrRefused)
{
    // A location file whose labels are numbers: codes 1 to 3, with X = 1.5k and Y = 2k, so code 2
    // lies at (3, 4).
    dbase::TableWriter codes(
        workspace.file("CODES001.DBF"),
        {dbase::numeric_field("CODE", 6, 0), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    for (int k = 1; k <= 3; ++k)
        codes.append({static_cast<double>(k), 1.5 * k, 2.0 * k});
    codes.commit();
    // All three fields are numbers, so types cannot tell the size from the labels. Both label
    // fields hold only codes from 1 to 3, which is why the table also opens with origin and
    // destination exchanged.
    dbase::TableWriter coded(
        workspace.file("CODED002.DBF"),
        {dbase::numeric_field("FLOW", 8, 1), dbase::numeric_field("ORIG", 6, 0), dbase::numeric_field("DEST", 6, 0)});
    coded.append({7.0, 1.0, 2.0});
    coded.append({2.5, 2.0, 3.0});
    coded.append({9.0, 3.0, 2.0});
    coded.commit();
    const auto keys = [](const char* size, const char* origin, const char* destination) {
        return std::string("     # FLOW FIELD:\r\n        ") + size + "\r\n     # ORIGIN FIELD:\r\n        " + origin +
               "\r\n     # DESTINATION FIELD:\r\n        " + destination + "\r\n";
    };
    const struct {
        const char* name;
        const char* places;
        const char* flows;
        std::string keys;
        const char* says; // in the report
        bool opened;
    } cases[] = {
        {"labels in text, the size a number", "TOWNS001.DBF", "TRIPS002.DBF", "",
         "Flow file TRIPS002.DBF: flow size field FLOW, origin field ORIG, destination field DEST", true},
        {"three number fields", "CODES001.DBF", "CODED002.DBF", "",
         "Flow file CODED002.DBF holds the number fields FLOW, ORIG and DEST among its first three: which is the "
         "flow size cannot be told from the table.\n"
         "   Name its fields in the FILE OPEN SECTION with the keys # FLOW FIELD:, # ORIGIN FIELD: and # "
         "DESTINATION FIELD:",
         false},
        {"three number fields named", "CODES001.DBF", "CODED002.DBF", keys("FLOW", "ORIG", "DEST"),
         "Flow file CODED002.DBF: flow size field FLOW, origin field ORIG, destination field DEST", true},
        {"named in another order", "CODES001.DBF", "CODED002.DBF", keys("FLOW", "DEST", "ORIG"),
         "Flow file CODED002.DBF: flow size field FLOW, origin field DEST, destination field ORIG", true},
        {"a field named that is not there", "CODES001.DBF", "CODED002.DBF", keys("FLOW", "ORIG", "DESTIN"),
         "# DESTINATION FIELD: DESTIN: flow file CODED002.DBF has no such field", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves FLOW, ORIG and DEST as remembered fields, which are also the names
        // in CODED002.DBF. Without the reset the second case could take them over and open instead
        // of being refused.
        reset_program_state();
        shell.workspace_folder = workspace.str();
        replay_from_menu(open_section("open origin file", c.places, folder()) +
                         open_section("open destination file", c.places, folder()) +
                         open_section("open flow file", c.flows, folder(), c.keys));
        EXPECT_EQ(batch_succeeded(), c.opened) << report_text();
        EXPECT_NE(report_text().find(c.says), std::string::npos) << report_text();
        EXPECT_EQ(mapfiles.flow_file_path, c.opened ? c.flows : "");
    }
}

// The fields taken are written with the open, and a replay of the section
// reads the flow file with the same fields, whatever the table's types say.
TEST_F(OpenFile, AFlowFilesFieldsAreWrittenWithTheOpenAndReplayed)
{
    open(open_title::origin, "TOWNS001.DBF");
    open(open_title::destination, "TOWNS001.DBF");
    // The log is opened after the location files, so it holds the section of the flow file alone.
    log_open(0);
    mapfiles.flow_size_field = "FLOW";
    // The labels are exchanged on purpose. Chosen by type and position, ORIG would be the origin,
    // so DEST after the replay can only come from the keys in the section.
    mapfiles.flow_origin_field = "DEST";
    mapfiles.flow_destination_field = "ORIG";
    open(open_title::flow, "TRIPS002.DBF");
    ASSERT_EQ(shell.abort_flag, 0);
    const std::vector<std::string> lines = log_close();
    // The last line is the END line; the six before it are the three keys, each followed by its
    // value.
    const std::vector<std::string> keys(lines.end() - 7, lines.end() - 1);
    EXPECT_EQ(keys, (std::vector<std::string>{"     # FLOW FIELD:", "        FLOW", "     # ORIGIN FIELD:",
                                              "        DEST", "     # DESTINATION FIELD:", "        ORIG"}));
    reset_program_state();
    shell.workspace_folder = workspace.str();
    // The log has no sections for the locations, so they are put in front; the flow file needs
    // them open.
    std::string body = open_section("open origin file", "TOWNS001.DBF", folder()) +
                       open_section("open destination file", "TOWNS001.DBF", folder());
    for (const std::string& line : lines)
        body += line + "\r\n";
    replay_from_menu(body);
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(mapfiles.flow_origin_field, "DEST");
    EXPECT_EQ(mapfiles.flow_destination_field, "ORIG");
}

} // namespace
} // namespace qv
