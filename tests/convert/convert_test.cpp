// The conversion front end, dispatcher and FILE CONVERSION section: output
// proposals, the section as written and as read, BNA files of areas, lines
// and points converted from the menu with a log open, and that log replayed
// by the real program to the same files, twice.
#include "convert/convert.h"

#include "bna/bnaconvert.h"
#include "convert/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "workspace/state.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Converts small BNA texts through the menu entry points and checks the files made, the log
// recorded and what a replay of it does. The functions ahead of the fixture build the inputs; the
// fixture queues dialog answers, opens the log and frames section texts. Sections are replayed
// inside the test process, while whole logs go to the spawned program. Most results are read from
// shared state such as shell, convert and project, so answers must be queued before a command and
// state checked before the next command changes it.
std::string bna_xy(double x, double y)
{
    char line[64];
    std::snprintf(line, sizeof line, "%g,%g\r\n", x, y);
    return line;
}

// A closed ring of a rectangle, counter-clockwise from (x0, y0).
std::string rectangle(double x0, double y0, double x1, double y1)
{
    // The first point is repeated to close the ring, so a rectangle takes five lines and counts as
    // 5 in the label line above it.
    return bna_xy(x0, y0) + bna_xy(x1, y0) + bna_xy(x1, y1) + bna_xy(x0, y1) + bna_xy(x0, y0);
}

// Areas as an administrative map has them: North with a lake in which the
// Enclave lies, South in two parts (the mainland and an offshore island),
// East bordering both.
std::string administrative_areas()
{
    // North's 11 points are 5 for the outline, 5 for the lake and 1 for the return to its first
    // point. The lake has the Enclave's corners, so the two borders coincide. East lists (20, 10)
    // although it lies on a straight side, because North and South meet there. The two South
    // objects share a label and must end up as one area.
    return "\"North\",11\r\n" + rectangle(0, 10, 20, 20) + rectangle(8, 13, 12, 17) + bna_xy(0, 10) + //
           "\"Enclave\",5\r\n" + rectangle(8, 13, 12, 17) +                                           //
           "\"South\",5\r\n" + rectangle(0, 0, 20, 10) +                                              //
           "\"South\",5\r\n" + rectangle(32, 2, 34, 4) +                                              //
           "\"East\",6\r\n" + bna_xy(20, 0) + bna_xy(30, 0) + bna_xy(30, 20) + bna_xy(20, 20) + bna_xy(20, 10) +
           bna_xy(20, 0);
}

// A negative count marks a line, and its size is the number of points: -3 for A1. C3 also carries
// a second label, so that form of the label line is read too.
std::string roads()
{
    // B2 ends on A1 between two of its nodes: the user is asked.
    return "\"A1\",-3\r\n" + bna_xy(0, 0) + bna_xy(10, 0) + bna_xy(20, 0) + "\"B2\",-2\r\n" + bna_xy(10, 0) +
           bna_xy(10, 10) + "\"C3\",\"ring road\",-2\r\n" + bna_xy(20, 0) + bna_xy(20, 10);
}

std::string stops()
{
    // A count of 1 marks a point. The coordinates include a fraction and a negative value, and one
    // label starts in lower case.
    return "\"Oak\",1\r\n" + bna_xy(1, 2) + "\"Ash\",1\r\n" + bna_xy(3.5, 4) + "\"elm\",1\r\n" + bna_xy(-5, 6.25);
}

class Convert : public test::ProgramTest {
protected:
    void log_open()
    {
        project.log_file_name = workspace.file("convert.flg");
        test::write_file(project.log_file_name, test::full_log_header);
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, project.log_file_name, OpenMode::append);
        // Logging is switched on last, once the file that takes the entries is open.
        shell.io_mode = io::logging;
    }
    // "&BNA -> Quorvan" from the menu: the BNA file in the open dialog, the
    // output in the save dialog.
    void convert_from_menu(const std::string& bna, const std::string& output)
    {
        // The answers are taken in the order queued, so the input must come before the output.
        ui.queue_file(workspace.file(bna));
        ui.queue_file(workspace.file(output));
        ConvBNA2Quor_Go();
    }
    std::string section(const std::string& command, const std::string& file, const std::string& keys) const
    {
        // The caller's keys must be whole lines ending in CR LF, since they go straight in front
        // of the END line; an empty string gives a section without options. The output is out.bna
        // whatever the command, which is the file the tests look for afterwards.
        return "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        " + command +
               "\r\n     # INPUT FOLDER:\r\n        " + workspace.str() + "/\r\n     # INPUT FILE:\r\n        " + file +
               "\r\n     # OUTPUT FOLDER:\r\n        " + workspace.str() +
               "/\r\n     # OUTPUT FILE:\r\n        out.bna\r\n" + keys + "# END FILE CONVERSION SECTION\r\n";
    }
};

TEST_F(Convert, OutputProposals)
{
    mapfiles.bna_file_path = "/maps/roads.bna";
    // A long stem is cut to eight characters, its first three and last five: Municipalities_CLN
    // loses its suffix and becomes Munities. Both suffixes go from zones_prj_FDLNK, but _CLN alone
    // stays, as nothing would be left. The station file keeps four letters of roads before Stp1.
    const struct {
        const char* caption;
        const char* input;
        const char* name;
        const char* ext;
    } cases[] = {
        {"&BNA -> Quorvan", "/maps/Municipalities_CLN.bna", "Munities.006", ".006"},
        {"&BNA -> Quorvan", "/maps/_CLN.bna", "_CLN.006", ".006"},
        {"&BNA -> Quorvan", "/maps/zones_prj_FDLNK.bna", "zones.006", ".006"},
        {"C&lean BNAfile", "/maps/Municipalities.bna", "Municipalities_CLN.BNA", ".bna"},
        {"BNA -> Mos&s", "/maps/old map.bna", "old map.EE", ".EE"},
        {"Create &Station/Stop File", "/maps/roads.bna", "roadStp1.dbf", ".dbf"},
        {"Create &Public Transport Import File", "/maps/roads.bna", "PTroads.BNA", ".bna"},
        {"Convert &Origin File selection to BNA", "/maps/MUNICIP1.DBF", "MUNICIP1.BNA", ".bna"},
    };
    for (const auto& c : cases) {
        // The menu caption still holds its ampersand, so it is turned into the command name before
        // the proposal is asked for.
        const OutputProposal p = output_proposal(caption2command(std::string_view(c.caption)), c.input);
        EXPECT_TRUE(p.known) << c.caption;
        EXPECT_EQ(p.file_name, c.name) << c.caption;
        EXPECT_EQ(p.default_ext, c.ext) << c.caption;
        EXPECT_EQ(p.init_dir, "/maps/") << c.caption;
    }
    // Replaying a log writes no converted file, so there is no proposal for it.
    EXPECT_FALSE(output_proposal("run log in batchmode", "/x/a.flg").known);
    // Points become a location table: the dialog offers its dBASE name too.
    EXPECT_NE(output_proposal(caption2command(std::string_view("&BNA -> Quorvan")), "/maps/centres.bna")
                  .filter.find("dBASE III Format (*.dbf)|*.dbf"),
              std::string::npos);
}

// Five objects go in and four areas must come out. The checks then walk from area to rings to
// edges, to show that neighbours share a border instead of each keeping its own copy.
TEST_F(Convert, AdministrativeAreasBecomeOneAreaEach)
{
    test::write_file(workspace.file("regions.bna"), administrative_areas());
    convert_from_menu("regions.bna", "regions.006");
    ASSERT_EQ(shell.abort_flag, 0) << ui.events(UiEvent::Kind::message).back().text;
    EXPECT_EQ(ui.dialogs().back().file_name, "regions.006");

    // The name is given in capitals although the save dialog was answered in lower case; the open
    // must still find the file.
    mapfile_open(workspace.file("REGIONS.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    ASSERT_EQ(member_record_count(mapfile_number::areas), 4);
    std::map<std::string, float> sizes;
    std::map<std::int32_t, std::set<std::string>> users; // areas on each edge
    for (std::int32_t a = 1; a <= 4; ++a) {
        const AreaRecord area = area_get(a);
        const std::string label = trim_blanks(area.label);
        sizes[label] = area.size;
        for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
            // References to rings and edges can be negative, so the absolute value is used as the
            // record number. Without it, an edge that two areas use in opposite directions would
            // count as two edges. The ranges first to last include both ends.
            const NodeRecord ring = node_get(std::abs(ring_ref_get(r)));
            for (std::int32_t e = ring.first; e <= ring.last; ++e)
                users[std::abs(edge_ref_get(e))].insert(label);
        }
    }
    mapfile_close();
    // North is 20 by 10 less the 4 by 4 lake, 200 - 16 = 184. South is 200 for the mainland plus 4
    // for the island, 204.
    EXPECT_EQ(sizes, (std::map<std::string, float>{{"East", 200}, {"Enclave", 16}, {"North", 184}, {"South", 204}}));
    // Every border between two areas is one edge that both use; the others
    // bound one area: North's and East's outer sides, South's two (its
    // first point is a node), the offshore island's ring.
    std::set<std::set<std::string>> shared;
    for (const auto& [edge, labels] : users) {
        if (labels.size() == 2)
            shared.insert(labels);
    }
    EXPECT_EQ(shared, (std::set<std::set<std::string>>{
                          {"North", "South"}, {"North", "East"}, {"South", "East"}, {"North", "Enclave"}}));
    // Because shared is a set, a border broken into two edges would still pass the check above;
    // the total catches it. Four shared edges and five outer ones make nine.
    EXPECT_EQ(users.size(), 9u);
    const dbase::Table table(workspace.file("REGIONS1.DBF"));
    // One record per area, so South has a single record for its two parts.
    EXPECT_EQ(table.record_count(), 4);
}

// The menu run makes the reference files, and the spawned program must then rebuild them byte for
// byte from the log alone. All three conversions go into one log, so the replay also has to move
// from section to section.
TEST_F(Convert, TheSectionAsWrittenReplaysToTheSameFiles)
{
    test::write_file(workspace.file("regions.bna"), administrative_areas());
    test::write_file(workspace.file("roads.bna"), roads());
    test::write_file(workspace.file("stops.bna"), stops());
    log_open();
    convert_from_menu("regions.bna", "regions.006");
    ASSERT_EQ(shell.abort_flag, 0);
    // The question comes from roads.bna, where B2 ends on A1. The spawned replay gets only the log
    // and its switches, not this queue, and must still reach the same files.
    ui.queue_reply(reply::yes); // continue regardless of the line ending on another
    convert_from_menu("roads.bna", "roads.006");
    ASSERT_EQ(shell.abort_flag, 0);
    convert_from_menu("stops.bna", "stops.dbf");
    ASSERT_EQ(shell.abort_flag, 0);
    const std::string log = log_close();
    // The command is logged in lower case and without the ampersand of its caption.
    EXPECT_NE(log.find("# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        bna -> quorvan\r\n"
                       "     # INPUT FOLDER:\r\n        " +
                       workspace.str() + "/\r\n     # INPUT FILE:\r\n        stops.bna\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("     # OUTPUT FILE:\r\n        stops.dbf\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n"
                       "     # OBJECT TYPE:\r\n        point\r\n"),
              std::string::npos)
        << log;

    // Areas give the members 001 to 006 and a table, lines only 003 to 006 and a table, and points
    // a table alone. The chosen stops.dbf is written as STOPS001.DBF.
    const std::vector<std::string> outputs = {
        "regions.001", "regions.002", "regions.003", "regions.004", "regions.005",  "regions.006", "REGIONS1.DBF",
        "roads.003",   "roads.004",   "roads.005",   "roads.006",   "ROADS003.DBF", "STOPS001.DBF"};
    std::map<std::string, std::string> made;
    for (const std::string& name : outputs) {
        made[name] = test::read_file(workspace.file(name));
        // An empty text here could equal an empty read after the replay and hide a file that was
        // not made.
        ASSERT_FALSE(made[name].empty()) << name;
    }
    EXPECT_EQ(dbase::Table(workspace.file("ROADS003.DBF")).record_count(), 3);

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // The old outputs are removed before each run, so the comparison can only find files which
        // that run wrote.
        for (const std::string& name : outputs)
            fs::remove(workspace.file(name));
        const int status = test::wait_status(test::spawn_quorvan(
            {"/DIR", workspace.str(), "/RUN", workspace.file("convert.flg"), "/MUTE"}, workspace, "run"));
        const std::string run_report = test::read_file(workspace.file("convert_run.txt"));
        ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err")) << run_report;
        // The report takes its name from the log, convert.flg giving convert_run.txt. The exit
        // status and this text are checked separately, since each could go wrong alone.
        EXPECT_NE(run_report.find("processed successfully!"), std::string::npos) << run_report;
        for (const std::string& name : outputs)
            EXPECT_EQ(test::read_file(workspace.file(name)), made[name]) << name;
    }
}

TEST_F(Convert, TheReaderTakesEveryKey)
{
    test::write_file(workspace.file("in.bna"), stops());
    // One section carries keys that belong to several commands, more than this conversion needs,
    // so that a single replay covers them. The values vary in case, and one has a trailing blank,
    // which the reader must accept.
    replay_from_menu(section("BNA Lat/Lon -> BNA &Planar", "in.bna",
                             "     # OUTPUT FILE MODE:\r\n        append\r\n"
                             "     # CONVERSION UNIT:\r\n        Yards \r\n"
                             "     # LONGITUDE CENTRE:\r\n        4.123456789\r\n"
                             "     # LATITUDE CENTRE:\r\n       -52.5\r\n"
                             "     # NAME LABEL ITEM:\r\n        ZONE_NAME\r\n"
                             "     # DATA TYPE LABEL ITEM:\r\n        C\r\n"
                             "     # LABEL ITEM UNIQUE?\r\n        Yes\r\n"
                             "     # OBJECT TYPE:\r\n        Polygon\r\n"
                             "     # TABLE TYPE:\r\n        Network Distance\r\n"
                             "     # ORIGIN FILE:\r\n        /d/TOWNS001.DBF\r\n"
                             "     # DIRECTIONALITY:\r\n        yes\r\n"
                             "     # MATCHING LOCATIONS FROM:\r\n        Destination File\r\n"
                             "     # MINIMUM CUTOFF VALUE:\r\n        [Inactive]\r\n"
                             "     # MAXIMUM CUTOFF VALUE:\r\n        MAXIMUM\r\n"
                             "     # SNAP PARAMETER:\r\n        .5\r\n"
                             "     # XY TRANSLATION:\r\n        NO\r\n"));
    EXPECT_EQ(shell.append_output_flag, -1);
    EXPECT_EQ(convert.conversion_unit, 13);
    EXPECT_EQ(convert.option_text, "?");
    // The longitude goes through single precision, so the value expected is the nearest float
    // widened again, not 4.123456789 itself. The latitude -52.5 is exact in both types.
    EXPECT_EQ(convert.command_real_value, static_cast<double>(4.123456789f));
    EXPECT_EQ(convert.centre_latitude, -52.5);
    // The name and data type keys end up together in one blank-padded text.
    EXPECT_EQ(convert.field_choice_name, "ZONE_NAME       C        ");
    EXPECT_EQ(convert.label_unique_reply, 6);
    EXPECT_EQ(bnaconv.conversion_object_type, object_type::polygon);
    EXPECT_EQ(convert.dbf_table_type, 12);
    // Only the file name is kept; the folder /d/ is dropped.
    EXPECT_EQ(convert.origin_ref_file, "TOWNS001.DBF");
    EXPECT_EQ(convert.dbf_bidirectional, -1);
    EXPECT_EQ(convert.stop_criterion, "C");
    // An inactive minimum is stored as -1, and the word MAXIMUM as the largest single-precision
    // value.
    EXPECT_EQ(convert.cutoff_min, -1);
    EXPECT_EQ(convert.cutoff_max, 3.402823E+38f);
    EXPECT_EQ(shell.input_file_path, workspace.file("in.bna"));
    EXPECT_EQ(shell.output_file_path, workspace.file("out.bna"));
    // The stops lie in degrees: projected about the logged centre.
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_NE(report_text().find("can be up to 150995.1 yards"), std::string::npos) << report_text();
    EXPECT_TRUE(fs::exists(workspace.file("out.bna")));
}

TEST_F(Convert, BadSectionsHaltTheReplay)
{
    test::write_file(workspace.file("in.bna"), stops());
    // Each case pairs a section with a piece of the report it must cause. They cover values the
    // reader refuses, keys that are missing, a key that does not belong to the command, an input
    // file that is not there and an unknown key in another kind of section.
    const struct {
        std::string body;
        std::string reason;
    } cases[] = {
        {section("BNA Lat/Lon -> BNA &Planar", "in.bna", "     # CONVERSION UNIT:\r\n        furlongs\r\n"),
         "Illegal key-phrase in batch file:\n   # CONVERSION UNIT: furlongs"},
        {section("BNA Lat/Lon -> BNA &Planar", "in.bna",
                 "     # CONVERSION UNIT:\r\n        Earth Coordinates\r\n     # LONGITUDE CENTRE:\r\n        4\r\n"
                 "     # LATITUDE CENTRE:\r\n        52\r\n"),
         "# CONVERSION UNIT: Earth Coordinates"},
        // A key that the command's dialog gives, missing: named, nothing written.
        {section("BNA -> Map&Info (MIF)", "in.bna", ""),
         "# PROJECTION PARAMETER STRING: missing in FILE CONVERSION SECTION"},
        {section("BNA Lat/Lon -> BNA &Planar", "in.bna",
                 "     # CONVERSION UNIT:\r\n        Yards\r\n     # LONGITUDE CENTRE:\r\n        4\r\n"),
         "# LATITUDE CENTRE: missing in FILE CONVERSION SECTION"},
        {section("&dBASE -> Quorvan Table", "in.bna",
                 "     # ORIGIN FIELD:\r\n        ORIG\r\n     # TABLE TYPE:\r\n        Network Distance\r\n"),
         "# DESTINATION FIELD: missing in FILE CONVERSION SECTION"},
        {section("&BNA -> Quorvan", "in.bna", "     # NUMBER OF ZONES:\r\n        3\r\n"),
         "Illegal key-phrase in batch file:\n   # NUMBER OF ZONES:"},
        {section("&BNA -> Quorvan", "gone.bna", ""), "File missing from directory:\n   " + workspace.file("gone.bna")},
        {"# BEGIN EXPORT FLOWS SECTION\r\n   text\r\n# SOMETHING ELSE\r\n# END EXPORT FLOWS SECTION\r\n",
         "Illegal key-phrase"},
    };
    for (const auto& c : cases) {
        // The report is emptied for each case, or the reason given by an earlier one could satisfy
        // the search.
        project.report_lines.clear();
        replay_from_menu(c.body);
        EXPECT_FALSE(batch_succeeded()) << c.body;
        EXPECT_NE(report_text().find(c.reason), std::string::npos) << report_text();
        // No output may exist even where the input was readable, so the halt has to come before
        // anything is written.
        EXPECT_FALSE(fs::exists(workspace.file("out.bna"))) << c.body;
    }
    project.report_lines.clear();
    // The same section without the strange key must pass, which shows that the key caused the
    // failure in the last case.
    replay_from_menu("# BEGIN EXPORT FLOWS SECTION\r\n   text\r\n# END EXPORT FLOWS SECTION\r\n");
    EXPECT_TRUE(batch_succeeded()) << report_text();
}

TEST_F(Convert, ARefusedConversionFailsTheReplay)
{
    // Polygons replayed as points: refused, and the batch says it failed.
    test::write_file(workspace.file("in.bna"), administrative_areas());
    // The objects of this file have counts of 5 and more, so none is a point and the requested
    // type finds nothing to convert.
    replay_from_menu(section("&BNA -> Quorvan", "in.bna", "     # OBJECT TYPE:\r\n        point\r\n"));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("Can't convert BNA file because it holds no point objects"), std::string::npos)
        << report_text();
    EXPECT_FALSE(fs::exists(workspace.file("OUT00001.DBF")));
}

// A conversion that stops leaves nothing of its section, however far its
// section had come; the rectangles' command writes none.
TEST_F(Convert, AConversionThatStopsLeavesNoSection)
{
    log_open();
    // A nonzero indent is set so that the check after the stop can tell a restored value from one
    // that was reset.
    project.log_indent = 3;
    menubutton_dump("BNA Lat/Lon -> BNA &Planar");
    // The test makes no such file, so this conversion has no input to read.
    shell.input_dataset_name = "/maps/zones.bna";
    shell.result_file_path = "/maps/zones_PRJ.bna";
    convert_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(project.log_indent, 3);
    menubutton_dump("&Centers Minimum Bounding Rectangle from Map File");
    convert_effe();
    const std::string log = log_close();
    // Only the section is taken back: the menu button line logged before it stays, and no message
    // is recorded in its place.
    EXPECT_NE(log.find("# MENU BUTTON: bna lat/lon -> bna planar"), std::string::npos) << log;
    EXPECT_EQ(log.find("FILE CONVERSION"), std::string::npos) << log;
    EXPECT_EQ(log.find("# BEGIN MESSAGE"), std::string::npos) << log;
}

// Each case writes its state as a section, sets the state back to defaults and replays the
// section. Writer and reader must therefore agree on each key the case uses.
TEST_F(Convert, CommandKeysRoundTrip)
{
    fs::copy_file(test::fixture_path("mapfiles/TRIPS002.DBF"), workspace.file("TRIPS002.DBF"));
    const struct {
        const char* caption;
        ConvertState state;
        FlowFields fields;
    } cases[] = {
        {"Convert &Flow File selection to BNA", ConvertState{},
         [] {
             FlowFields f;
             // The names are padded with blanks to ten characters. The comparison below trims both
             // sides, so the padding itself is not tested.
             f.flowsize_field = "FLOW      ", f.origin_ref_field = "ORIG      ", f.destination_ref_field = "DEST      ";
             f.field_list_index = {0, 1, 2};
             return f;
         }()},
        {"Create &Station/Stop File",
         [] {
             ConvertState s;
             s.stop_criterion = "C";
             return s;
         }(),
         FlowFields{}},
        {"Quorvan Distance Table -> &dBASE",
         [] {
             ConvertState s;
             // 12.5 is exact in binary, so it comes back from the text unchanged and can be
             // compared for equality.
             s.cutoff_min = -1, s.cutoff_max = 12.5f;
             return s;
         }(),
         FlowFields{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        log_open();
        convert = c.state;
        flow_fields = c.fields;
        menubutton_dump(c.caption);
        shell.input_dataset_name = workspace.file("TRIPS002.DBF");
        shell.result_file_path = workspace.file("out.bna");
        {
            // The inner block ends the section before log_close is called, so the section is
            // complete when the log is read.
            LogSection section("FILE CONVERSION");
            convert_dump();
        }
        std::string log = log_close();
        // Cuts away the header and the menu button line, so the replay gets the section alone.
        log = log.substr(log.find("# BEGIN FILE CONVERSION"));
        // Without this reset the comparisons would pass on the values left over from writing.
        convert = ConvertState{};
        flow_fields = FlowFields{};
        replay_from_menu(log);
        const ConvertState& got = convert;
        EXPECT_EQ(trim_blanks(flow_fields.flowsize_field), trim_blanks(c.fields.flowsize_field));
        EXPECT_EQ(trim_blanks(flow_fields.origin_ref_field), trim_blanks(c.fields.origin_ref_field));
        EXPECT_EQ(trim_blanks(flow_fields.destination_ref_field), trim_blanks(c.fields.destination_ref_field));
        EXPECT_EQ(flow_fields.field_list_index, c.fields.field_list_index);
        EXPECT_EQ(got.stop_criterion, c.state.stop_criterion);
        EXPECT_EQ(got.cutoff_min, c.state.cutoff_min);
        EXPECT_EQ(got.cutoff_max, c.state.cutoff_max);
        EXPECT_EQ(shell.input_file_path, workspace.file("TRIPS002.DBF"));
    }
}

TEST_F(Convert, FrontEndsCheckTheProjectFirst)
{
    const struct {
        void (*go)();
        const char* message;
    } cases[] = {
        {&Conv0102db_Go, "In order to 'Convert Quorvan Tables to dBASE' you must activate an Origin File AND a "
                         "Destination File in your project"},
        {&MainConvMap_Go, "In order to convert a Quorvan Map File to BNA Format, you must first activate a Map File "
                          "in your project"},
        {&SeleConvOrig_Go, "An subset must be selected, before you can convert the selection to BNAformat"},
    };
    for (const auto& c : cases) {
        // Messages pile up in the transcript, so it is cleared for each case to keep the count of
        // one meaningful.
        ui.clear_transcript();
        c.go();
        const auto boxes = ui.events(UiEvent::Kind::message);
        // This has to stop the test on failure, because the next line reads the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        // The check must come before any file dialog, and a refusal here does not count as an
        // abort.
        EXPECT_TRUE(ui.dialogs().empty());
        EXPECT_EQ(shell.abort_flag, 0);
    }
}

TEST_F(Convert, TheSampleProjectReplays)
{
    const fs::path sample = fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
    // The sample is copied because the run writes its results into the folder it works in.
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        fs::copy_file(sample / name, workspace.path() / name);
    const int status = test::wait_status(test::spawn_quorvan(
        {"/DIR", workspace.str(), "/RUN", workspace.file("region.flg"), "/MUTE"}, workspace, "sample"));
    ASSERT_EQ(status, 0) << test::read_file(workspace.file("region_run.txt"));
    // 30 zones of the grid and the enclave in a lake of one of them.
    mapfile_open(workspace.file("REGION.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 31);
    mapfile_close();
    EXPECT_EQ(dbase::Table(workspace.file("ORIGINS1.DBF")).record_count(), 31);
    // The first 32 bytes of a dBASE file are its general header, which includes the date of last
    // update. They are skipped; the field descriptions and records after them must be the same.
    EXPECT_EQ(test::read_file(workspace.file("DESTS001.DBF")).substr(32),
              test::read_file(workspace.file("ORIGINS1.DBF")).substr(32));
    // Its last project section saved the project with the zones' table as
    // origins and destinations.
    const std::string project_file = test::read_file(workspace.file("region.fpf"));
    // The size is asserted first, since substr throws when its start lies beyond the end.
    ASSERT_EQ(project_file.size(), 4667u);
    EXPECT_EQ(project_file.substr(516, 12), "./region.006");
    EXPECT_EQ(project_file.substr(1028, 12), "REGION01.DBF");
    // Its symbology, with the area class the log changed, saved in the project.
    const std::string symbology = test::read_file(workspace.file("region.fsf"));
    ASSERT_EQ(symbology.size(), 3840u);
    // The offset works out as 512 + 4 * 120 = 992. The length 4 is passed because the last byte is
    // zero, where a plain C string would end.
    EXPECT_EQ(symbology.substr(512 + 4 * (3 * 32 + 24), 4), std::string("\x78\xaa\x5a\x00", 4));
    EXPECT_NE(project_file.find("region.fsf"), std::string::npos);
    // The centroid network joins the 6 x 5 zones of the grid and the enclave.
    const std::string tin = test::read_file(workspace.file("TIN.BNA"));
    std::size_t connections = 0;
    for (auto at = tin.find("\"Delaunay\""); at != std::string::npos; at = tin.find("\"Delaunay\"", at + 1))
        ++connections;
    // A grid of 6 by 5 has 5 * 5 = 25 links one way and 6 * 4 = 24 the other; the link to the
    // enclave makes 50.
    EXPECT_EQ(connections, 5u * 5 + 6 * 4 + 1);
    // The models on the zones' table, each zone's value by its label.
    const dbase::Table zones(workspace.file("REGION01.DBF"));
    // Looks a zone up by the trimmed label in column 0, which must hold text. An unknown field
    // gives a negative index and skips the loop, so a wrong field name and a wrong label both
    // return a default value.
    const auto value_of = [&zones](const std::string& label, const char* field) {
        const int f = zones.field_index(field);
        for (std::int32_t k = 0; f >= 0 && k < zones.record_count(); ++k)
            if (trim_blanks(std::get<std::string>(zones.value(k, 0))) == label)
                return zones.value(k, f);
        return dbase::Value{};
    };
    // Six zones lie within 12 of the enclave, as of four other zones: the
    // first by name is taken. The central zone gives the best average
    // distance, and it is the site whose removal costs least once the
    // sites west and east of it are there.
    EXPECT_EQ(value_of("Cormere", "RANK14"), dbase::Value(1.0));
    EXPECT_EQ(value_of("Holbury", "RANK15"), dbase::Value(1.0));
    EXPECT_EQ(value_of("Dunmere", "RANK15"), dbase::Value(3.0));
    EXPECT_EQ(value_of("Holbury", "RANK9"), dbase::Value(1.0));
    // Moved inside its catchment, the coverage model's third site lies
    // better for the mean distance one zone east.
    EXPECT_EQ(value_of("Cormere", "OPT3"), dbase::Value(0.0));
    EXPECT_EQ(value_of("Dunmere", "OPT3"), dbase::Value(31.0));
    EXPECT_EQ(value_of("Ardmere", "OPT3"), dbase::Value(31.0));
    // Three sites of 8 zones each, all carrying the round of the last
    // relocation.
    for (const char* site : {"Istermere", "Ardmere", "Eldness"})
        EXPECT_EQ(value_of(site, "COMB24"), dbase::Value(3.0)) << site;
    // The western site, of capacity 2, serves itself and its neighbour.
    const dbase::Value centre = value_of("Ardmere", "LOCENTRE");
    // The type is checked first, because std::get throws if the value is not text, as it would be
    // for an unknown label or field holding something else.
    ASSERT_TRUE(std::holds_alternative<std::string>(centre));
    EXPECT_EQ(trim_blanks(std::get<std::string>(centre)), "Falford");
    EXPECT_EQ(value_of("Falford", "LODEMAND"), dbase::Value(2.0));
    EXPECT_NE(test::read_file(workspace.file("region_run.txt"))
                  .find("Location profiles are shown in their window: without a display this run shows none"),
              std::string::npos);
}

TEST(ExportNumbers, PointAsDecimalMark)
{
    // A positive number or zero gets a blank where the minus sign would stand, and the zero before
    // the point is dropped, so -0.25 becomes -.25.
    EXPECT_EQ(single2dottext(12.5f), " 12.5");
    EXPECT_EQ(single2dottext(-0.25f), "-.25");
    EXPECT_EQ(single2dottext(0.0f), " 0");
    const char saved = shell.decimal_separator;
    shell.decimal_separator = ',';
    std::string a = "1,5", b = "1,234,5";
    EXPECT_EQ(text2dottext(a), "1.5");
    // Only the first comma is replaced, and the argument itself is changed, as the next line
    // confirms.
    EXPECT_EQ(text2dottext(b), "1.234,5");
    EXPECT_EQ(b, "1.234,5");
    // The separator is shared by the whole program, so it is put back for the tests that follow.
    shell.decimal_separator = saved;
}

} // namespace
} // namespace qv
