// The foreign-format conversions replayed by the real program from the log
// they wrote: a shapefile set to BNA, to MIF/MID and back to BNA, a MOSS
// file to BNA, to MOSS and back; and replays that must fail, writing
// nothing.
#include "convert/convert.h"
#include "convert/quorlist.h"
#include "convert/quormif.h"
#include "convert_support.h"
#include "mapfiles/state.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"

#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace qv {
namespace {

// The fixture for replays by the real program. Logs are recorded in this process or put together
// by hand, then run in the workspace; the tests judge the exit status, the report and the files
// left there.
class ForeignReplay : public test::ConversionTest {
protected:
    // Writes the log as replay.flg, runs it and returns the exit status: 0 for a run that went
    // through, 1 for one halted at a bad value.
    int replay(const std::string& log) { return test::replay_program(workspace, "replay.flg", log); }
    // The report of the latest replay, as each run uses the same name. Read it after replay, not
    // before.
    std::string report() const { return test::read_file(workspace.file("replay_run.txt")); }
};

// Runs a chain of six conversions in this process while a log is kept, with outputs serving as
// inputs of later steps. The files made here are the reference for two replays of that log.
TEST_F(ForeignReplay, ConversionsReplayToTheSameBytes)
{
    // The label field is read from the .dbf, so the set is copied whole.
    for (const char* ext : {".shp", ".shx", ".dbf"})
        test::copy_fixture(workspace, std::string("areas") + ext);
    test::copy_fixture(workspace, "roads.ee"); // no closed lines, short labels, 7 digits
    // From here to close_conversion_log each conversion adds its section, which makes the order of
    // the calls below the order of the replay.
    test::open_conversion_log(workspace);
    ui.queue_file(workspace.file("areas.shp"));
    // Picks the first field offered for the labels. The log check below shows it to be ZONE, of
    // the type Text.
    pick(0);
    ui.queue_file(workspace.file("areas.bna"));
    ConvArcvBNA_Go();
    // Fatal after each step, since the next one reads the file this one should have written.
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("areas.bna"));
    ui.queue_file(workspace.file("areas.MIF"));
    queue_mif_metres();
    ConvBNA2MIF_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("areas.MIF"));
    ui.queue_file(workspace.file("back.bna"));
    // Picks the second column offered for the labels.
    pick(1);
    ConvMAPImif_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("roads.ee"));
    ui.queue_file(workspace.file("roads.bna"));
    ui.queue_reply(reply::no); // closed and open objects: only the open ones are lines
    ConvMoss2BNA_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Back to MOSS and to BNA once more: roads2.bna must equal roads.bna, so the way through MOSS
    // may lose nothing.
    ui.queue_file(workspace.file("roads.bna"));
    ui.queue_file(workspace.file("roads2.ee"));
    ConvBna2Moss_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("roads2.ee"));
    ui.queue_file(workspace.file("roads2.bna"));
    ui.queue_reply(reply::no);
    ConvMoss2BNA_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string log = test::close_conversion_log();
    // The picked field has to be in the log by name and type, as the replay has no one to ask.
    EXPECT_NE(log.find("     # NAME LABEL ITEM:\r\n        ZONE\r\n     # DATA TYPE LABEL ITEM:\r\n        Text\r\n"),
              std::string::npos)
        << log;

    // Coordinates carry seven digits whatever their size: 1.500000, 10.00000, -30.00000. The count
    // tells the kind of object: -3 an open line of three points, 1 a point, 5 a closed ring that
    // repeats its first point. The second label numbers the objects, and ten 0x1A bytes end the
    // file.
    const std::string roads = "\"High Street\",\"1\",-3\r\n1.500000,2.000000\r\n10.00000,20.25000\r\n-30.00000,"
                              "40.00000\r\n\"Corner\",\"2\",1\r\n7.000000,8.000000\r\n\"Block\",\"3\",5\r\n"
                              "0.000000,0.000000\r\n0.000000,9.000000\r\n9.000000,9.000000\r\n9.000000,0.000000\r\n"
                              "0.000000,0.000000\r\n" +
                              std::string(10, '\x1A');
    EXPECT_EQ(test::read_file(workspace.file("roads.bna")), roads);
    EXPECT_EQ(test::read_file(workspace.file("roads2.bna")), roads);

    // areas.MID is listed though no dialog was given its name: it is written along with areas.MIF.
    const std::vector<std::string> outputs = {"areas.bna", "areas.MIF", "areas.MID", "back.bna",
                                              "roads.bna", "roads2.ee", "roads2.bna"};
    std::map<std::string, std::string> made;
    for (const std::string& name : outputs)
        made[name] = test::read_file(workspace.file(name));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Removes the intermediate files too. Only the shapefile set and roads.ee remain as
        // sources, so the replay must rebuild each link, areas.bna before areas.MIF and that
        // before back.bna.
        for (const std::string& name : outputs)
            fs::remove(workspace.file(name));
        ASSERT_EQ(replay(log), 0) << test::read_file(workspace.file("run.err")) << report();
        EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();
        for (const std::string& name : outputs)
            EXPECT_EQ(test::read_file(workspace.file(name)), made[name]) << name;
    }
}

// Our MIF of a BNA with whole-number labels, read back by its integer
// identifier column with objects of identifier 0 left out, replays to the
// same BNA; the replay takes the reply its log recorded, so a MID row of
// identifier 0 is left out for Yes and kept for No.
TEST_F(ForeignReplay, OurMifReadsBackByItsIdentifiersAsTheLogReplied)
{
    // Three closed triangles labelled 12, 0 and 7. The label "0" is there to be told apart from an
    // identifier 0.
    test::write_file(workspace.file("ids.bna"), "\"12\",\"a\",4\r\n0,0\r\n0,1\r\n1,1\r\n0,0\r\n"
                                               "\"0\",\"b\",4\r\n5,5\r\n5,6\r\n6,6\r\n5,5\r\n"
                                               "\"7\",\"c\",4\r\n9,9\r\n9,8\r\n8,8\r\n9,9\r\n");
    test::open_conversion_log(workspace);
    ui.queue_file(workspace.file("ids.bna"));
    ui.queue_file(workspace.file("ids.MIF"));
    queue_mif_metres();
    ConvBNA2MIF_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("ids.MIF"));
    ui.queue_file(workspace.file("back.bna"));
    pick(0); // ID
    // Answers the question that the log records as LABEL ITEM UNIQUE?; Yes leaves objects of
    // identifier 0 out.
    ui.queue_reply(reply::yes);
    ConvMAPImif_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string log = test::close_conversion_log();
    // The exact lines of the recorded reply. They are looked for here and exchanged for No further
    // down, so both places must use the same text.
    const std::string yes = "     # LABEL ITEM UNIQUE?\r\n        Yes\r\n";
    ASSERT_NE(log.find(yes), std::string::npos) << log;
    const std::string made = test::read_file(workspace.file("back.bna"));
    // Reads back.bna anew at each call and so gives the labels of the latest conversion.
    const auto labels = [&] {
        std::vector<std::string> found;
        for (const auto& o : test::bna_objects(test::read_file(workspace.file("back.bna"))))
            found.push_back(o.label);
        return found;
    };
    // The labels are now the identifiers 1, 2 and 3 with their blanks, not 12, 0 and 7. The object
    // once labelled 0 has identifier 2, so Yes leaves nothing out yet.
    EXPECT_EQ(labels(), (std::vector<std::string>{" 1 ", " 2 ", " 3 "}));

    // Replays both conversions, which writes ids.MID afresh. The change to that file below
    // therefore has to come after this.
    fs::remove(workspace.file("back.bna"));
    ASSERT_EQ(replay(log), 0) << report();
    EXPECT_EQ(test::read_file(workspace.file("back.bna")), made);

    // The second object's identifier made 0; the MIF conversion alone.
    std::string mid = test::read_file(workspace.file("ids.MID"));
    // The line end in front ties the match to the first column of a row after the first. The check
    // is fatal because replace would throw if the text were not found.
    ASSERT_NE(mid.find("\r\n 2 ,"), std::string::npos) << mid;
    mid.replace(mid.find("\r\n 2 ,"), 5, "\r\n 0 ,");
    test::write_file(workspace.file("ids.MID"), mid);
    // Takes the last section of the log, the reading of the MIF. Replaying the first one too would
    // write ids.MID again and undo the change just made to it.
    std::string reading = log.substr(log.rfind("# BEGIN FILE CONVERSION SECTION"));
    // The section is cut before its end line and closed again, which drops whatever the log held
    // after it; the header goes back in front to make a complete log.
    reading = std::string(test::full_log_header) + reading.substr(0, reading.find("# END FILE CONVERSION SECTION")) +
              "# END FILE CONVERSION SECTION\r\n";
    ASSERT_NE(reading.find(yes), std::string::npos) << reading;
    for (const bool left_out : {true, false}) {
        SCOPED_TRACE(left_out ? "Yes" : "No");
        // A fresh copy for each round, so the recorded Yes is still in place for the first.
        std::string replayed = reading;
        if (!left_out)
            replayed.replace(replayed.find(yes), yes.size(), "     # LABEL ITEM UNIQUE?\r\n        No\r\n");
        ASSERT_EQ(replay(replayed), 0) << report();
        // For Yes the object of identifier 0 disappears; for No it stays between its neighbours
        // with the label " 0 ".
        EXPECT_EQ(labels(), left_out ? (std::vector<std::string>{" 1 ", " 3 "})
                                     : (std::vector<std::string>{" 1 ", " 0 ", " 3 "}));
    }
}

// Each case is a log of one conversion that has to fail for the reason given. Beyond a failing
// status the test asks for that reason in the report and for a folder left as it was.
TEST_F(ForeignReplay, FailingReplaysWriteNothing)
{
    for (const char* ext : {".shp", ".shx", ".dbf"})
        test::copy_fixture(workspace, std::string("areas") + ext);
    test::write_file(workspace.file("bad.ee"), "not a MOSS file\r\n");
    // A MIF cut after its first object, its MID whole.
    test::write_file(workspace.file("cutmif.mif"), "Columns 1\r\n  name Char(8)\r\nData\r\nPoint 1 2\r\n");
    // Three rows against the single object left in the MIF: the counts 3 and 1 appear in the
    // expected message.
    test::write_file(workspace.file("cutmif.mid"), "\"Oak\"\r\n\"Ash\"\r\n\"Elm\"\r\n");
    // The MIF fuzz target's find: a column count no integer holds.
    test::copy_fixture(workspace, "wide_columns.MIF");
    test::copy_fixture(workspace, "wide_columns.MID");
    // A coordinate that is no number, in a file of one layout.
    test::write_file(workspace.file("word.ee"), "    1          Road                                   2\r\n"
                                                "         1         2\r\n       x.y         4\r\n");
    // Pen codes on every line the layout check reads, a word past them.
    std::string pens = "    1          Road                                1002\r\n";
    for (int k = 1; k <= 1001; ++k)
        pens += "         " + std::to_string(k % 10) + "         2 0\r\n";
    test::write_file(workspace.file("pen.ee"), pens + "         1         2ab\r\n");
    // A point file cut inside its last header.
    test::write_file(workspace.file("cut.bna"), "\"Oak\",1\r\n1,2\r\n\"Ash\",1\r\n3.5,4\r\n\"Elm\",");
    // A line whose last point 30,40 was cut to 30,4, with no line end.
    test::write_file(workspace.file("cutline.bna"), "\"Road\",\"1\",-3\r\n10,20\r\n20,30\r\n30,4");
    // A MIF whose label column changed its type, and one whose column was renamed, since the log was written.
    test::write_file(workspace.file("typed.mif"), "Columns 1\r\n  name Integer\r\nData\r\nPoint 1 2\r\n");
    // One row for one object, so the type of the column is the only thing that no longer fits the
    // log.
    test::write_file(workspace.file("typed.mid"), "7\r\n");
    test::write_file(workspace.file("renamed.mif"), "Columns 1\r\n  title Char(8)\r\nData\r\nPoint 1 2\r\n");
    test::write_file(workspace.file("renamed.mid"), "\"Oak\"\r\n");
    // A complete log with one conversion section, in Overwrite mode and with full folder names.
    // Extra keys come as finished lines.
    const auto section = [&](const char* command, const char* input, const char* output, const std::string& keys) {
        return std::string(test::full_log_header) +
               "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        " + command +
               "\r\n     # INPUT FOLDER:\r\n        " + workspace.str() + "/\r\n     # INPUT FILE:\r\n        " +
               input + "\r\n     # OUTPUT FOLDER:\r\n        " + workspace.str() +
               "/\r\n     # OUTPUT FILE:\r\n        " + output +
               "\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n" + keys + "# END FILE CONVERSION SECTION\r\n";
    };
    // The log to run, the file that must not appear and the words the report must hold. For the
    // point file that is CUT00001.DBF, on the pattern by which OUTP.dbf becomes OUTP0001.DBF in a
    // later test, and not the cut.dbf named in the log.
    const struct {
        std::string log;
        const char* output;
        std::string reason;
    } cases[] = {
        {section("&arcview (shape) -> bna", "areas.shp", "areas.bna",
                 "     # NAME LABEL ITEM:\r\n        MISSING\r\n     # DATA TYPE LABEL ITEM:\r\n        Text\r\n"),
         "areas.bna", "Field does not exist:\r\nMISSING in " + workspace.file("areas.dbf")},
        {section("&arcview (shape) -> bna", "areas.shp", "areas.bna",
                 "     # NAME LABEL ITEM:\r\n        ZONE\r\n     # DATA TYPE LABEL ITEM:\r\n        Long\r\n"),
         "areas.bna",
         "# DATA TYPE LABEL ITEM: Long in FILE CONVERSION SECTION: field ZONE of " + workspace.file("areas.dbf") +
             " is of the type Text"},
        {section("map&info (mif) -> bna", "typed.mif", "typed.bna",
                 "     # NAME LABEL ITEM:\r\n        name\r\n     # DATA TYPE LABEL ITEM:\r\n        Char(8)\r\n"),
         "typed.bna",
         "# DATA TYPE LABEL ITEM: Char(8) in FILE CONVERSION SECTION: field name of " + workspace.file("typed.mif") +
             " is of the type Integer"},
        {section("map&info (mif) -> bna", "renamed.mif", "renamed.bna",
                 "     # NAME LABEL ITEM:\r\n        name\r\n     # DATA TYPE LABEL ITEM:\r\n        Char(8)\r\n"),
         "renamed.bna", "Field does not exist:\r\nname in " + workspace.file("renamed.mif")},
        {section("&moss -> bna", "bad.ee", "bad.bna", ""), "bad.bna", "First line in file does not agree"},
        {section("map&info (mif) -> bna", "cutmif.mif", "cutmif.bna",
                 "     # NAME LABEL ITEM:\r\n        name\r\n     # DATA TYPE LABEL ITEM:\r\n        Char(8)\r\n"),
         "cutmif.bna",
         "cutmif.mid holds 3 rows, more than the 1 objects of the MIF file " + workspace.file("cutmif.mif")},
        {section("map&info (mif) -> bna", "wide_columns.MIF", "wide.bna",
                 "     # NAME LABEL ITEM:\r\n        name\r\n     # DATA TYPE LABEL ITEM:\r\n        Char(8)\r\n"),
         "wide.bna",
         "Line 2 of " + workspace.file("wide_columns.MIF") + ": \"Columns 1e39\" is not a count of columns"},
        {section("&moss -> bna", "word.ee", "word.bna", ""), "word.bna",
         "File " + workspace.file("word.ee") + "\r\nSyntax error in file about line  3"},
        {section("&moss -> bna", "pen.ee", "pen.bna", ""), "pen.bna",
         "File " + workspace.file("pen.ee") + "\r\nSyntax error in file about line  1003"},
        {section("&bna -> quorvan", "cut.bna", "cut.dbf", "     # OBJECT TYPE:\r\n        point\r\n"), "CUT00001.DBF",
         "The last line \"\"Elm\",\" has no line end: the file was cut short"},
        // Every conversion of a BNA file reads its end by the same rule.
        {section("&bna -> quorvan", "cutline.bna", "cutline.006", "     # OBJECT TYPE:\r\n        line\r\n"),
         "cutline.006", "The last line \"30,4\" has no line end: the file was cut short"},
        {section("bna -> mapinfo (mif)", "cutline.bna", "cutline.MIF",
                 "     # PROJECTION PARAMETER STRING:\r\n        CoordSys Nonearth Units \"m\"\r\n"),
         "cutline.MIF", "The last line \"30,4\" has no line end: the file was cut short"},
        {section("bna -> moss", "cutline.bna", "cutline.ee", ""), "cutline.ee",
         "The last line \"30,4\" has no line end: the file was cut short"},
        {section("bna lat/lon -> bna planar", "cutline.bna", "planar.bna",
                 "     # CONVERSION UNIT:\r\n        meters\r\n     # LONGITUDE CENTRE:\r\n        20\r\n"
                 "     # LATITUDE CENTRE:\r\n        30\r\n"),
         "planar.bna", "The last line \"30,4\" has no line end: the file was cut short"},
    };
    // The files a replay makes for itself: its log, its report and the program's two output
    // streams. They change with each run and are exempt from the comparison.
    const auto own = [](const std::string& name) {
        return name == "replay.flg" || name == "replay_run.txt" || name == "run.out" || name == "run.err";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Taken anew for each case, directly before the run, so a case is compared with the state
        // it started from.
        const auto before = test::folder_files(workspace.str());
        EXPECT_NE(replay(c.log), 0) << report();
        EXPECT_NE(report().find(c.reason), std::string::npos) << report();
        // The run must stop at a check that names the cause and not fall through to the general
        // message for an internal error.
        EXPECT_EQ(report().find("Programming error"), std::string::npos) << report();
        EXPECT_FALSE(fs::exists(workspace.file(c.output)));
        test::expect_files_as_they_were(workspace.str(), before, own);
    }
}

// A value no conversion can take halts the run at its key, naming key and
// value, before a file is written: never read as Overwrite, as no cut-off
// or as the previous choice.
TEST_F(ForeignReplay, ValuesNoConversionTakesAreRefusedAtTheKey)
{
    for (const char* ext : {".shp", ".shx", ".dbf"})
        test::copy_fixture(workspace, std::string("areas") + ext);
    test::copy_fixture(workspace, "foreign.MIF");
    test::copy_fixture(workspace, "foreign.MID");
    test::copy_fixture(workspace, "roads.ee");
    test::write_file(workspace.file("points.bna"), "\"Oak\",1\r\n1,2\r\n\"Ash\",1\r\n3.5,4\r\n");
    // An existing file under the name the MOSS section writes to, so a bad mode taken for
    // Overwrite would have something to replace.
    test::write_file(workspace.file("OUTM.bna"), "old");
    // One key and its value as two lines. An empty value still leaves its line, holding nothing
    // but the indent.
    const auto key = [](const char* name, const std::string& value) {
        return std::string("     # ") + name + "\r\n        " + value + "\r\n";
    };
    // The sound section of each conversion, each key a line pair.
    const std::map<std::string, std::vector<std::pair<const char*, std::string>>> sound = {
        {"moss",
         {{"CONVERT OPTION:", "&moss -> bna"},
          {"INPUT FOLDER:", "."},
          {"INPUT FILE:", "roads.ee"},
          {"OUTPUT FOLDER:", "."},
          {"OUTPUT FILE:", "OUTM.bna"},
          {"OUTPUT FILE MODE:", "Overwrite"}}},
        {"bna",
         {{"CONVERT OPTION:", "&bna -> quorvan"},
          {"INPUT FOLDER:", "."},
          {"INPUT FILE:", "points.bna"},
          {"OUTPUT FOLDER:", "."},
          {"OUTPUT FILE:", "OUTP.dbf"},
          {"OUTPUT FILE MODE:", "Overwrite"},
          {"OBJECT TYPE:", "point"}}},
        {"shape",
         {{"CONVERT OPTION:", "&arcview (shape) -> bna"},
          {"INPUT FOLDER:", "."},
          {"INPUT FILE:", "areas.shp"},
          {"OUTPUT FOLDER:", "."},
          {"OUTPUT FILE:", "OUTS.bna"},
          {"OUTPUT FILE MODE:", "Overwrite"},
          {"NAME LABEL ITEM:", "ZONE"},
          {"DATA TYPE LABEL ITEM:", "Text"}}},
        {"mif",
         {{"CONVERT OPTION:", "map&info (mif) -> bna"},
          {"INPUT FOLDER:", "."},
          {"INPUT FILE:", "foreign.MIF"},
          {"OUTPUT FOLDER:", "."},
          {"OUTPUT FILE:", "OUTF.bna"},
          {"OUTPUT FILE MODE:", "Overwrite"},
          {"NAME LABEL ITEM:", "name"},
          {"DATA TYPE LABEL ITEM:", "Char(20)"}}},
        // The cut-offs are read before the table is looked for.
        {"export",
         {{"CONVERT OPTION:", "quorvan distance table -> dbase"},
          {"INPUT FOLDER:", "."},
          {"INPUT FILE:", "ZONES.011"},
          {"OUTPUT FOLDER:", "."},
          {"OUTPUT FILE:", "OUT.DBF"},
          {"OUTPUT FILE MODE:", "Overwrite"},
          {"MINIMUM CUTOFF VALUE:", "[Inactive]"},
          {"MAXIMUM CUTOFF VALUE:", "MAXIMUM"}}},
    };
    // Shared by the cases on the mode and on the object type: the refusal must read the same
    // whichever conversion the section asks for.
    const char* const mode = "the mode is Append or Overwrite";
    const char* const object = "an object type is point, line or polygon";
    // Each case puts one bad value at one key of a sound section. The first line of the halt is
    // the usual one unless the case gives its own, as the two cut-offs do, which are read as
    // numbers. The bytes FF FE occur in no UTF-8 text and must still come back unchanged in the
    // report.
    const struct {
        const char* log;
        const char* key;
        std::string value;
        std::string says; // after "key value in FILE CONVERSION SECTION: "
        const char* halt = "Invalid value in batch file:";
    } cases[] = {
        {"moss", "OUTPUT FILE MODE:", "", mode},
        {"moss", "OUTPUT FILE MODE:", "abc", mode},
        {"shape", "OUTPUT FILE MODE:", "-1", mode},
        {"mif", "OUTPUT FILE MODE:", "\xFF\xFE", mode},
        {"moss", "CONVERT OPTION:", "", "this program holds no such conversion"},
        {"moss", "INPUT FILE:", "", "a conversion reads a file of a name"},
        {"moss", "OUTPUT FOLDER:", "abc", "there is no such folder"},
        {"bna", "OUTPUT FOLDER:", "-1", "there is no such folder"},
        {"bna", "OBJECT TYPE:", "", object},
        {"bna", "OBJECT TYPE:", "abc", object},
        {"shape", "NAME LABEL ITEM:", "", "labels are taken from a field of a name"},
        {"shape", "DATA TYPE LABEL ITEM:", "", "a label field has a data type"},
        {"shape", "DATA TYPE LABEL ITEM:", "abc",
         "field ZONE of " + workspace.file("areas.dbf") + " is of the type Text"},
        {"mif", "DATA TYPE LABEL ITEM:", "-1",
         "field name of " + workspace.file("foreign.MIF") + " is of the type Char(20)"},
        {"export", "MINIMUM CUTOFF VALUE:", "-1", "a cut-off is a number of 0 or more or [Inactive]",
         "Invalid number in batch file:"},
        {"export", "MAXIMUM CUTOFF VALUE:", "-1", "a cut-off is a number of 0 or more, MAXIMUM or [Inactive]",
         "Invalid number in batch file:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.log) + " " + c.key + " " + c.value);
        std::string section;
        // Copies the sound section in its order and swaps the value of the tested key, so that key
        // alone can be the cause. The key is compared as a string because two const char* would
        // compare addresses.
        for (const auto& [name, value] : sound.at(c.log))
            section += key(name, name == std::string(c.key) ? c.value : value);
        // Takes the map by value and erases from that copy. A name that is not there, as before
        // the first run, is simply passed over.
        const auto own_files_aside = [](std::map<std::string, std::string> files) {
            for (const char* own : {"replay.flg", "replay_run.txt", "run.out", "run.err"})
                files.erase(own);
            return files;
        };
        const auto before = own_files_aside(test::folder_files(workspace.str()));
        // Exactly 1 is asked for: a halt by the program's own check, where the test above accepts
        // whatever is not 0.
        EXPECT_EQ(replay(std::string(test::full_log_header) + "# BEGIN FILE CONVERSION SECTION\r\n" + section +
                         "# END FILE CONVERSION SECTION\r\n"),
                  1);
        // For the mode "abc" this is "Invalid value in batch file:", then on the next line "#
        // OUTPUT FILE MODE: abc in FILE CONVERSION SECTION: the mode is Append or Overwrite". An
        // empty value leaves two blanks before "in".
        EXPECT_NE(report().find(std::string(c.halt) + "\r\n# " + c.key + " " + c.value +
                                " in FILE CONVERSION SECTION: " + c.says),
                  std::string::npos)
            << report();
        EXPECT_EQ(report().find("Programming error"), std::string::npos) << report();
        // Compares the whole folder, so a file added or removed under whatever name is noticed,
        // not just the output the section names.
        EXPECT_EQ(own_files_aside(test::folder_files(workspace.str())), before);
    }
}

// A log whose folders are empty reads and writes in the workspace, never at
// the root of the file system.
TEST_F(ForeignReplay, EmptyFoldersAreTheWorkspace)
{
    // The inputs lie in the workspace itself, the place where a replay with empty folders has to
    // find them.
    for (const char* ext : {".shp", ".shx", ".dbf"})
        test::copy_fixture(workspace, std::string("areas") + ext);
    test::copy_fixture(workspace, "roads.ee");
    test::copy_fixture(workspace, "foreign.MIF");
    test::copy_fixture(workspace, "foreign.MID");
    test::write_file(workspace.file("points.bna"), "\"Oak\",1\r\n1,2\r\n\"Ash\",1\r\n3.5,4\r\n");
    const auto label = [](const char* name, const char* type) {
        return std::string("     # NAME LABEL ITEM:\r\n        ") + name +
               "\r\n     # DATA TYPE LABEL ITEM:\r\n        " + type + "\r\n";
    };
    // output is the name the log asks for and made the one looked for afterwards. They differ for
    // the point table: OUTP.dbf is filled with zeros and numbered to OUTP0001.DBF.
    const struct {
        const char* command;
        const char* input;
        const char* output;
        std::string keys;
        const char* made; // the file the conversion writes
    } cases[] = {
        {"&moss -> bna", "roads.ee", "OUTM.bna", "", "OUTM.bna"},
        {"&arcview (shape) -> bna", "areas.shp", "OUTS.bna", label("ZONE", "Text"), "OUTS.bna"},
        {"map&info (mif) -> bna", "foreign.MIF", "OUTF.bna", label("name", "Char(20)"), "OUTF.bna"},
        {"&bna -> quorvan", "points.bna", "OUTP.dbf", "     # OBJECT TYPE:\r\n        point\r\n", "OUTP0001.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Both folder keys are present, but their value lines hold only the indent. Joining such
        // an empty folder and a file name with a slash would point at the root.
        const std::string log = std::string(test::full_log_header) +
                                "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        " + c.command +
                                "\r\n     # INPUT FOLDER:\r\n        \r\n     # INPUT FILE:\r\n        " + c.input +
                                "\r\n     # OUTPUT FOLDER:\r\n        \r\n     # OUTPUT FILE:\r\n        " + c.output +
                                "\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n" + c.keys +
                                "# END FILE CONVERSION SECTION\r\n";
        EXPECT_EQ(replay(log), 0) << report();
        // None of these names exists before the run, so finding the file shows that it was written
        // and that it landed in the workspace.
        EXPECT_TRUE(fs::is_regular_file(workspace.file(c.made))) << report();
    }
}

// A lone CR ends a line of a MIF, MID or MOSS file as CR LF does.
TEST_F(ForeignReplay, LinesEndingInALoneCrConvertAlike)
{
    // Makes each CR LF a single CR: the CR is dropped when an LF follows, and the LF then becomes
    // a CR, so "a\r\nb" gives "a\rb". A CR not followed by an LF is kept, also at the very end of
    // the text.
    const auto lone_cr = [](const std::string& text) {
        std::string cr;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (text[at] == '\n')
                cr += '\r';
            else if (text[at] != '\r' || at + 1 == text.size() || text[at + 1] != '\n')
                cr += text[at];
        }
        return cr;
    };
    // A header announcing four points and a ring of four, the last repeating the first.
    const std::string moss = "    1          Ring                                   4\r\n"
                             "         0         0\r\n         0         9\r\n         9         9\r\n"
                             "         0         0\r\n";
    test::write_file(workspace.file("crlf.ee"), moss);
    test::write_file(workspace.file("cr.ee"), lone_cr(moss));
    // A MIF and its MID go over as a pair, both with the same line ends.
    for (const char* ext : {".MIF", ".MID"}) {
        const std::string text = test::read_file(test::fixture_path(std::string("convert/foreign") + ext));
        test::write_file(workspace.file(std::string("crlf") + ext), text);
        test::write_file(workspace.file(std::string("cr") + ext), lone_cr(text));
    }
    // Input and keys vary, the output is out.bna for each run, so its text has to be read before
    // the next run.
    const auto section = [&](const char* command, const std::string& input, const std::string& keys) {
        return std::string(test::full_log_header) +
               "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        " + command +
               "\r\n     # INPUT FOLDER:\r\n        " + workspace.str() + "/\r\n     # INPUT FILE:\r\n        " +
               input + "\r\n     # OUTPUT FOLDER:\r\n        " + workspace.str() +
               "/\r\n     # OUTPUT FILE:\r\n        out.bna\r\n" + keys + "# END FILE CONVERSION SECTION\r\n";
    };
    const std::string label = "     # NAME LABEL ITEM:\r\n        name\r\n     # DATA TYPE LABEL ITEM:\r\n"
                              "        Char(20)\r\n";
    // The extension picks the input, crlf or cr, and the keys are needed by the MIF alone, since
    // the MOSS conversion is given no label field.
    for (const auto& [command, ext, keys] :
         {std::tuple{"&moss -> bna", ".ee", std::string()}, std::tuple{"map&info (mif) -> bna", ".MIF", label}}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(replay(section(command, std::string("crlf") + ext, keys)), 0) << report();
        const std::string expected = test::read_file(workspace.file("out.bna"));
        // Without this the second run could fail to write and still be compared with the first
        // run's file.
        fs::remove(workspace.file("out.bna"));
        EXPECT_EQ(replay(section(command, std::string("cr") + ext, keys)), 0) << report();
        EXPECT_EQ(test::read_file(workspace.file("out.bna")), expected);
        // The output keeps CR LF. The equality above has shown the same for the input with lone
        // CRs, so the line ends read do not carry over to those written.
        EXPECT_NE(expected.find("\r\n"), std::string::npos) << expected;
    }
}

// The save dialog refuses the project's BNA file as output; a replayed
// section may name it.
TEST_F(ForeignReplay, ReplacingTheProjectsBnaFileClearsItsSelection)
{
    for (const char* ext : {".shp", ".shx", ".dbf"})
        test::copy_fixture(workspace, std::string("areas") + ext);
    test::copy_fixture(workspace, "foreign.MIF");
    test::copy_fixture(workspace, "foreign.MID");
    test::copy_fixture(workspace, "roads.ee");
    const auto label = [](const char* name, const char* type) {
        return std::string("     # NAME LABEL ITEM:\r\n        ") + name +
               "\r\n     # DATA TYPE LABEL ITEM:\r\n        " + type + "\r\n";
    };
    // The three conversions that write a BNA file, each with the label keys it needs.
    const struct {
        const char* command;
        const char* input;
        std::string keys;
    } cases[] = {{"&arcview (shape) -> bna", "areas.shp", label("ZONE", "Text")},
                 {"map&info (mif) -> bna", "foreign.MIF", label("name", "Char(20)")},
                 {"&moss -> bna", "roads.ee", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Written again for each case, since the conversion before has replaced it. The label
        // "old" shows afterwards whether the file was really overwritten.
        test::write_file(workspace.file("PROJECT.BNA"), "\"old\",1\r\n1,1\r\n");
        // Makes the file the project's selection directly, with no dialog. It has to be set for
        // each case because a successful one leaves it empty.
        mapfiles.bna_file_path = workspace.file("PROJECT.BNA");
        // Otherwise the message found for the first case would also satisfy the later ones.
        project.report_lines.clear();
        // Replayed in this process and not by the program, because the selection in mapfiles has
        // to be looked at afterwards. The output is the very file that bna_file_path names.
        replay_from_menu(std::string("# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        ") +
                         c.command + "\r\n     # INPUT FOLDER:\r\n        " + workspace.str() +
                         "/\r\n     # INPUT FILE:\r\n        " + c.input + "\r\n     # OUTPUT FOLDER:\r\n        " +
                         workspace.str() + "/\r\n     # OUTPUT FILE:\r\n        PROJECT.BNA\r\n" + c.keys +
                         "# END FILE CONVERSION SECTION\r\n");
        EXPECT_TRUE(batch_succeeded()) << report_text();
        EXPECT_NE(report_text().find("Because current BNA file selection was overwritten,"), std::string::npos)
            << report_text();
        // The selection is emptied, not kept: the path would now lead to different objects from
        // those the project had chosen.
        EXPECT_EQ(mapfiles.bna_file_path, "");
        EXPECT_EQ(test::read_file(workspace.file("PROJECT.BNA")).find("\"old\""), std::string::npos);
    }
}

} // namespace
} // namespace qv
