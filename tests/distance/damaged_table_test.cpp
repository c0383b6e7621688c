// A distance table whose cells are damaged (not a number, random bytes, a
// magnitude no table holds), or its header given as its matrix, is refused:
// the replayed export to dBASE and the replayed gravity model fail, name the
// file and write nothing, where the sound table runs through. A table of
// damaged inputs, each one change to a sound table or its location table,
// fails the same way, naming the damaged file (never a work file, never a
// "Programming error"); so do the values of a log that no table or model can
// run with, named with their key and why, and airline and network tables
// whose distances no table holds, named by their locations and inputs.
#include "fixture.h"

#include "bna/linemap.h"

#include <cmath>
#include <functional>
#include <filesystem>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Makes a sound table of three zones in this process, changes one input, and replays a log through
// the program, judging it by exit status, report text and the files in the folder. The workspace
// folder is the shared state: the loops over cases write the damage anew each time, and those that
// damage different files first put back the sound copies. Small helpers patch bytes, header lines
// or log lines, so a case differs from the sound input in a known place. The sound inputs are
// themselves run first where a failure would otherwise prove little.
class DamagedTable : public test::DistanceTest {
protected:
    // Three zones with the origin and destination totals of a model.
    void zones()
    {
        test::model_zones(workspace.file("ZONES001.DBF"));
    }
    // Fills in the named fixture log for this workspace and runs it under the fixed name
    // damaged.flg. Returns the program's exit status: 0 when the log ran through, 1 when it was
    // refused.
    int replay(const char* log)
    {
        return test::replay_program(workspace, "damaged.flg", test::fixture_log(log, workspace));
    }
    // The report takes its name from damaged.flg, so this is always the report of the latest
    // replay. Read it before the next one.
    std::string report() { return bytes("damaged_run.txt"); }
};

// Three steps on one table: both commands succeed on the sound matrix, both refuse the header
// given as matrix, and both refuse each damaged matrix. Header and location table stay sound
// throughout, so a refusal can only be due to the matrix.
TEST_F(DamagedTable, ExportAndModelRefuseItNamingTheMatrix)
{
    zones();
    build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
    // Each damage meets the reader that finds it: the header as an older
    // build wrote it, without the checksums of its members.
    test::forget_member_records(workspace.file("ZONES.010"));
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string sound = bytes("ZONES.011");
    // Two dimensions and 3 by 3 cells, 8 bytes each: 88 bytes. The offsets used for the damage
    // below rest on this layout.
    ASSERT_EQ(sound.size(), 11u * 8);

    const struct {
        const char* log;
        const char* output;
    } commands[] = {{"damaged_export.flg", "PAIRS.DBF"}, {"damaged_model.flg", "FIXED.013"}};
    // The sound table must run through first. If a command failed anyway, the refusals below would
    // pass for the wrong reason.
    for (const auto& c : commands) {
        SCOPED_TRACE(c.log);
        EXPECT_EQ(replay(c.log), 0) << report();
        EXPECT_TRUE(fs::exists(workspace.file(c.output)));
        // The output has to go, since its absence is what later shows that a refused run wrote
        // nothing.
        fs::remove(workspace.file(c.output));
    }

    // The header given where the matrix belongs.
    for (const auto& c : commands) {
        SCOPED_TRACE(std::string("header as matrix in ") + c.log);
        std::string log = test::fixture_log(c.log, workspace);
        // Replaces each mention of the matrix in the log. The loop ends because the new name
        // doesn't contain the one searched for.
        for (std::size_t at = log.find("ZONES.011"); at != std::string::npos; at = log.find("ZONES.011"))
            log.replace(at, 9, "ZONES.010");
        EXPECT_EQ(test::replay_program(workspace, "damaged.flg", log), 1) << report();
        EXPECT_NE(report().find("ZONES.010 is no distance table matrix;"), std::string::npos) << report();
        EXPECT_FALSE(fs::exists(workspace.file(c.output)));
    }

    std::string random = sound;
    std::mt19937 bits(67);
    // Starts after the 16 bytes of the dimensions, so the size still reads 3 by 3 and only the
    // cells are wrong. The fixed seed gives the same bytes in each run.
    for (std::size_t at = 16; at < random.size(); ++at)
        random[at] = static_cast<char>(bits() & 0xFF);
    // Gives a copy of the sound matrix with cell k replaced, counted from 0 along the rows. Cell 5
    // lies at byte 16 + 8 * 5 = 56 and is row 2, column 3, as the refusal of the negative distance
    // says.
    const auto cell = [&](std::size_t k, double value) {
        std::string damaged = sound;
        std::memcpy(damaged.data() + 16 + 8 * k, &value, 8);
        return damaged;
    };
    // The text in says is looked for in addition to the common message. Left empty it is found in
    // any report, so those cases check the common message only.
    const struct {
        const char* name;
        std::string matrix;
        const char* says = "";
    } damages[] = {
        {"not a number", cell(4, std::nan(""))},
        {"random bytes", random},
        {"far below any distance", cell(7, -1e30)},
        // Only a pair without a path is marked below 0.
        {"a negative distance", cell(5, -1), "the cell of row 2 and column 3 holds -1, which is no distance"},
    };
    for (const auto& d : damages) {
        for (const auto& c : commands) {
            SCOPED_TRACE(std::string(d.name) + " in " + c.log);
            // Each damaged matrix is made from the sound one and replaces the whole file, so
            // damage doesn't add up from case to case.
            test::write_file(workspace.file("ZONES.011"), d.matrix);
            EXPECT_EQ(replay(c.log), 1) << report();
            EXPECT_NE(report().find("Distance table " + workspace.file("ZONES.011") + " is damaged"), std::string::npos)
                << report();
            EXPECT_NE(report().find(d.says), std::string::npos) << report();
            EXPECT_EQ(report().find("Programming error"), std::string::npos) << report();
            EXPECT_FALSE(fs::exists(workspace.file(c.output)));
        }
    }
}

// The bytes of `member` with `text` written over them at `offset`.
std::string patched(std::string bytes, std::size_t offset, const std::string& text)
{
    // Text that runs past the end makes the file longer, and a gap before the offset is filled
    // with zero bytes. Within the file the length stays the same, which keeps the records of a
    // dBASE table aligned.
    if (offset + text.size() > bytes.size())
        bytes.resize(offset + text.size());
    bytes.replace(offset, text.size(), text);
    return bytes;
}

// A header with the value line after `key` replaced by `value`.
std::string with_line(std::string header, const std::string& key, const std::string& value)
{
    // The key must be a whole line with a line break before it. A key that merely ends in the same
    // letters is not hit, and neither is the very first line of the header.
    const auto at = header.find("\r\n" + key + "\r\n");
    // An unknown key leaves the header as it was. A case that relied on it would then replay sound
    // input and fail on its exit status.
    if (at == std::string::npos)
        return header;
    // Skips the key and the two line breaks around it, 2 bytes each.
    const auto start = at + key.size() + 4;
    // Only the value is exchanged. Its own line break stays, so the keys after it are still read
    // in step.
    return header.replace(start, header.find("\r\n", start) - start, value);
}

// Unlike the test above, this one damages the location table, the header or the matrix in turn,
// and so needs a copy of the whole folder to start each run from.
TEST_F(DamagedTable, EachRunFailsNamingTheDamagedFile)
{
    zones();
    build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Taken after the build, so it includes the table's own members as well as the zones.
    std::map<std::string, std::string> sound;
    for (const auto& entry : fs::directory_iterator(workspace.path()))
        if (entry.is_regular_file())
            sound[entry.path().filename().string()] = test::read_file(entry.path().string());
    const std::string table = sound.at("ZONES001.DBF");
    // The label field is 8 wide and padded with blanks, and X follows it directly.
    const std::size_t first_x = table.find("A       ") + 8; // the first record's X

    // The cases that change the version drop the header's first 12 bytes: the word version (7),
    // its line break (2) and 7.4 (3). What follows keeps its place. The matrix cut to 40 bytes
    // keeps its dimensions and the first 3 of 9 cells, and the header cut to 40 bytes ends before
    // its row and column counts, which is why it gives 0 and 0.
    const struct {
        const char* name;
        const char* member;
        std::string bytes;
        const char* names; // what the refusal names
    } cases[] = {
        {"an X of 1e999 in the location table", "ZONES001.DBF", patched(table, first_x, "   1e999"), "ZONES001.DBF"},
        {"an empty header", "ZONES.010", "", "ZONES.010"},
        {"a header of random bytes", "ZONES.010", std::string(300, '\x9b'),
         "its header ZONES.010 holds no version, type or size of a distance table"},
        {"a header cut in half", "ZONES.010", sound.at("ZONES.010").substr(0, 40),
         "its header ZONES.010 gives 0 rows and 0 columns"},
        {"a version that is no number", "ZONES.010", "version\r\nnan" + sound.at("ZONES.010").substr(12),
         "its header ZONES.010 gives version nan"},
        {"a version of no release", "ZONES.010", "version\r\n14.8" + sound.at("ZONES.010").substr(12),
         "its header ZONES.010 gives version 14.8, later than this program's version 7.4"},
        {"a diameter of inf", "ZONES.010", with_line(sound.at("ZONES.010"), "diameter", "inf"), "ZONES.010"},
        {"a matrix cut short", "ZONES.011", sound.at("ZONES.011").substr(0, 40), "ZONES.011"},
        {"an empty matrix", "ZONES.011", "", "ZONES.011"},
    };
    const char* const logs[] = {"damaged_export.flg", "damaged_model.flg"};
    for (const auto& c : cases) {
        // Both an export and a model have to refuse each case, since each reads the table through
        // a command of its own.
        for (const char* log : logs) {
            SCOPED_TRACE(std::string(c.name) + " in " + log);
            // Puts back all sound files, including the one damaged in the previous round.
            for (const auto& [name, bytes] : sound)
                test::write_file(workspace.file(name), bytes);
            // The outputs are not among the sound files, so restoring those doesn't remove a
            // leftover. It has to be done here.
            fs::remove(workspace.file("PAIRS.DBF"));
            fs::remove(workspace.file("FIXED.013"));
            // Must come after the restore, which would otherwise overwrite the damage.
            test::write_file(workspace.file(c.member), c.bytes);
            const int status = test::replay_program(workspace, "damaged.flg", test::fixture_log(log, workspace));
            const std::string text = report();
            EXPECT_EQ(status, 1) << text;
            EXPECT_NE(text.find(c.names), std::string::npos) << text;
            EXPECT_EQ(text.find("Programming error"), std::string::npos) << text;
            EXPECT_EQ(text.find(".tyd"), std::string::npos) << text;
            EXPECT_FALSE(fs::exists(workspace.file("PAIRS.DBF")));
            EXPECT_FALSE(fs::exists(workspace.file("FIXED.013")));
        }
    }
}

// One Full log line pair: a key and its value.
std::string key_line(const std::string& key, const std::string& value)
{
    // The blanks count: replaced() finds a pair in a fixture log only if it is spaced exactly as
    // the log writes it.
    return "     # " + key + "\r\n        " + value + "\r\n";
}

// Exchanges the first occurrence only. When the text is not there the log comes back unchanged, so
// a case built on it replays the sound log and shows up through its exit status.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Builds a table, a road map and a set of sound logs, then damages one input or one log value per
// case. The report must give the cause in the expected words and must not blame a work file or the
// matrix. At the end come extreme values that do no harm and have to build a correct table.
TEST_F(DamagedTable, EachRefusalNamesItsCause)
{
    zones();
    build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
    // Each damage meets the reader that finds it: the header as an older
    // build wrote it, without the checksums of its members.
    test::forget_member_records(workspace.file("ZONES.010"));
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // A line map through the zones, A to B to C, each line 5 long, and a
    // third line on from C that no zone is nearest to.
    std::string bna = workspace.file("roads.bna");
    std::string roads = workspace.file("ROADS.006");
    // Line L1 runs from (0, 0) to (3, 4) and L2 from there to (6, 0), each 5 long; L3 goes on to
    // (60, 0) and is 54 long. Over the roads A to C is therefore 10, while in a straight line it
    // is 6.
    test::write_file(bna, "\"L1\",\"\",-2\r\n0,0\r\n3,4\r\n\"L2\",\"\",-2\r\n3,4\r\n6,0\r\n"
                          "\"L3\",\"\",-2\r\n6,0\r\n60,0\r\n");
    BNA2QV_line_effe(bna, roads);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Taken once the table and the road map are both there, because the cases draw on members of
    // either.
    const std::map<std::string, std::string> sound = test::folder_files(workspace.str());
    const std::string folder = workspace.str();

    const std::string model = test::fixture_log("damaged_model.flg", workspace);
    // The model with its parameter calibrated instead of fixed. The trip length of 99 lies far
    // beyond the longest distance of 6, so this log is refused even on sound files. The cases with
    // a damaged header use it to show that the header's fault is reported before the trip
    // length's.
    const std::string calibrated =
        replaced(model, key_line("BETA VALUE OPTION:", "FIXED"),
                 key_line("BETA VALUE OPTION:", "CALIBRATE") + key_line("DISTANCE DECAY PARAMETER:", ".25") +
                     key_line("MEAN TRIP LENGTH:", "99"));
    // One file serves as origins and destinations, so the tables built from it are square, 3 by 3.
    const std::string open_zones = test::open_section("open origin file", "ZONES001.DBF", folder) +
                                   test::open_section("open destination file", "ZONES001.DBF", folder);
    // A log that builds NEW.010 with the given shortest distance. The value is passed as text so
    // that a case can write something that is no number.
    const auto airline = [&](const std::string& shortest) {
        return test::full_header + open_zones + "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" +
               key_line("SHORTEST DISTANCE:", shortest) + key_line("IMPEDANCE UNIT:", "Meters") +
               key_line("FOLDER OUTPUT FILE:", folder + "/") + key_line("NAME OUTPUT FILE:", "NEW.010") +
               "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    };
    // The same section with a shortest distance of 0, varying where the output goes. The folder is
    // written as given, so the caller supplies the closing slash.
    const auto airline_to = [&](const std::string& out_folder, const std::string& name) {
        return test::full_header + open_zones + "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" +
               key_line("SHORTEST DISTANCE:", "0") + key_line("IMPEDANCE UNIT:", "Meters") +
               key_line("FOLDER OUTPUT FILE:", out_folder) + key_line("NAME OUTPUT FILE:", name) +
               "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    };
    // This model reads the table's column sort index, and two cases damage that file. The maximum
    // of 8 is above the longest distance of 6, so on the sound table no pair is ruled out by
    // distance.
    const std::string catchment =
        test::full_header + open_zones + test::open_section("open distance table", "ZONES.011", folder) +
        "# BEGIN MODEL SECTION\r\n" + key_line("MODEL OPTION:", "regular catchment areas") +
        key_line("CLIENT FILE NAME:", folder + "/ZONES001.DBF") + key_line("COUNT OPTION:", "WEIGHT") +
        key_line("WEIGHT FIELD NAME:", "O") + key_line("CENTRE FILE NAME:", folder + "/ZONES001.DBF") +
        key_line("CAPACITY FIELD NAME:", "D") + key_line("MAXIMUM DISTANCE:", "8") +
        key_line("FIELD NAME ALLOCATION CENTRE:", "CAcentre") + "# END MODEL SECTION\r\n";
    // A service model checks the table first: this one gets no further
    // (its map is not the zones'), enough to show what the check says.
    const std::string greedy =
        test::full_header + test::open_section("open map file", "ROADS.006", folder) + open_zones +
        test::open_section("open distance table", "ZONES.011", folder) + "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" +
        key_line("MODEL CATEGORY:", "EXPANSION") + key_line("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE") +
        key_line("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key_line("PARTIAL SOLUTION:", "[NONE]") +
        key_line("WEIGHT:", "O") + key_line("DISTANCE RANGE:", "[NONE]") +
        key_line("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
        key_line("STOP CRITERION:", "Number of identified sites reaches 2") + key_line("RESULT FIELD:", "GREEDY") +
        key_line("RUN MODE:", "NOT VISUAL") + "# END SERVICE LOCATION MODEL SECTION\r\n";
    // Measures over the roads by the LENGTH field of ROADS003.DBF, joining zones at nodes. A, B
    // and C lie exactly on nodes, so the factor on the legs off the network has nothing to
    // multiply until a case moves a zone away.
    const std::string network =
        test::full_header + test::open_section("open map file", "ROADS.006", folder) + open_zones +
        "# BEGIN CREATE NETWORK DISTANCE TABLE SECTION\r\n" + key_line("NAME ATTRIBUTE FILE:", "ROADS003.DBF") +
        key_line("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH") + key_line("CONNECT METHOD:", "NODES") +
        key_line("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH") + key_line("MULTIPLICATION FACTOR:", "1") +
        key_line("SHORTEST DISTANCE:", "0") + key_line("IMPEDANCE UNIT:", "Meters") +
        key_line("FOLDER OUTPUT FILE:", folder + "/") + key_line("NAME OUTPUT FILE:", "NET.010") +
        "# END CREATE NETWORK DISTANCE TABLE SECTION\r\n";
    // The sound inputs run through.
    for (const std::string& log : {model, catchment, airline("0"), network})
        ASSERT_EQ(test::replay_program(workspace, "damaged.flg", log), 0) << report();

    const std::string index = sound.at("ZONES.014");
    // The header with the value line after `key` given as `value`, or
    // dropped, so that the next key reads as its value.
    const auto header_value = [&](const std::string& key, const char* value) {
        // Works on a copy of the sound header in each call. The key is expected to be there, with
        // a line break before it; unlike with_line there is no check for its absence.
        std::string header = sound.at("ZONES.010");
        const std::size_t at = header.find("\r\n" + key + "\r\n");
        const std::size_t line = at + key.size() + 4;
        const std::size_t end = header.find("\r\n", line);
        // With a null value the line goes together with its 2 bytes of line break. After minimum
        // the reader then meets the word diameter where a number should be, and the refusal quotes
        // it.
        return value ? header.replace(line, end - line, value) : header.erase(line, end + 2 - line);
    };
    const std::string places = sound.at("ZONES001.DBF");
    // The X (or Y) of the zone `label`.
    const auto coordinate = [&](std::string table, char label, int axis, const std::string& value) {
        // The label and the fields after it are 8 wide each, so axis counts fields from the label:
        // 1 is X, 2 is Y, 3 is O and 4 is D. For B and axis 3 the value starts 24 bytes after the
        // label.
        const std::size_t at = table.find(std::string(1, label) + "       ") + 8 * axis;
        // Aligned to the right in its 8 characters. A longer value must not be passed: 8 minus its
        // size would wrap round to a huge count of blanks.
        return patched(std::move(table), at, std::string(8 - value.size(), ' ') + value);
    };
    // The LENGTH (19 wide, after the record's mark, LINE-ID and LABEL) of
    // each line in turn.
    const std::string lines = sound.at("ROADS003.DBF");
    // Overwrites LENGTH in as many records as there are values and leaves the others. With 6e29
    // twice, A to B is still below 1E+30, but A to C sums to 1.2E+30, so that is the pair the
    // refusal names. With 5 and 1e38, A to B is 5 and again A to C is at fault.
    const auto lengths = [&](const std::vector<std::string>& values) {
        std::string table = lines;
        // A dBASE header stores its own length in bytes 8 and 9 and the record length in bytes 10
        // and 11, low byte first. The casts matter: as a signed char a byte of 225 would read as
        // -31.
        const std::size_t header = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
        const std::size_t length = static_cast<unsigned char>(table[10]) | static_cast<unsigned char>(table[11]) << 8;
        // Field descriptors are 32 bytes each from byte 32 on, with the field's width at their
        // byte 16. The deletion mark and the widths of the first two fields give the place of
        // LENGTH in a record.
        const std::size_t offset =
            1 + static_cast<unsigned char>(table[32 + 16]) + static_cast<unsigned char>(table[64 + 16]);
        for (std::size_t k = 0; k < values.size(); ++k)
            table = patched(table, header + k * length + offset, std::string(19 - values[k].size(), ' ') + values[k]);
        return table;
    };
    // The zones' table with a header length one byte too large.
    std::string longer_header = places;
    // Six fields make a header of 32 + 6 * 32 + 1 = 225 bytes. The byte goes from 225 to 226
    // without a carry, so the high byte needs no change.
    longer_header[8] = static_cast<char>(static_cast<unsigned char>(longer_header[8]) + 1);
    // A result key pair added to the model's section.
    const auto with_result = [&](const std::string& name_key, const std::string& name, const std::string& decimals_key,
                                 const std::string& decimals) {
        // The closing line is replaced by the two pairs and itself, which places them last within
        // the section.
        return replaced(model, "# END MODEL SECTION\r\n",
                        key_line(name_key, name) + key_line(decimals_key, decimals) + "# END MODEL SECTION\r\n");
    };
    const std::string decimals_rule = " in MODEL SECTION: a result is written with a whole number of 0 to 15 decimals";
    // The beginning of the message for a map on which no line can be travelled; a case adds the
    // value quoted from record 1.
    const std::string closed = "No line of ROADS.006 can be travelled: LENGTH of " + workspace.file("ROADS003.DBF") +
                               " gives every line a cost below 0, no number or none; record 1 holds ";
    // A case changes the log, one member or both, and all texts in names must occur. Sort index
    // records are 4 bytes, so byte 20 begins record 6: after the two leading records and the three
    // entries of column 1 it is the first entry of column 2. Hexadecimal 63 puts 99 there, where
    // only 1 to 3 can stand. Cut to 20 bytes, the same file ends right before that record.
    const struct {
        const char* name;
        std::string log;
        const char* member; // the input damaged, "" none
        std::string bytes;
        std::vector<std::string> names; // what the refusal says
        bool removed = false;           // the member is taken away
    } cases[] = {
        {"a row index that is missing",
         greedy,
         "ZONES.015",
         "",
         {"ERROR: File ZONES.015 of the distance table is missing.", "processing aborted!"},
         true},
        {"a shortest distance that is no number",
         airline("abc"),
         "",
         "",
         {"# SHORTEST DISTANCE: abc in CREATE AIRLINE DISTANCE TABLE SECTION: the shortest distance must be a number "
          "of at least 0 and below 1E+30"}},
        {"result decimals below 0",
         with_result("ORIGIN FIELD NAME ATTRACTION ESTIMATION:", "ATTR",
                     "ORIGIN FIELD DECIMALS ATTRACTION ESTIMATION:", "-1"),
         "",
         "",
         {"Invalid number in batch file:\r\n# ORIGIN FIELD DECIMALS ATTRACTION ESTIMATION: -1" + decimals_rule}},
        {"result decimals that are no number",
         with_result("DESTINATION FIELD NAME SUMMED INTERACTION:", "SUMD",
                     "DESTINATION FIELD DECIMALS SUMMED INTERACTION:", "nan"),
         "",
         "",
         {"# DESTINATION FIELD DECIMALS SUMMED INTERACTION: nan" + decimals_rule}},
        {"infinite result decimals",
         with_result("ORIGIN FIELD NAME SUMMED INTERACTION:", "SUMO",
                     "ORIGIN FIELD DECIMALS SUMMED INTERACTION:", "inf"),
         "",
         "",
         {"# ORIGIN FIELD DECIMALS SUMMED INTERACTION: inf" + decimals_rule}},
        {"result decimals no field holds",
         with_result("ORIGIN FIELD NAME SUMMED INTERACTION:", "SUMO",
                     "ORIGIN FIELD DECIMALS SUMMED INTERACTION:", "1e308"),
         "",
         "",
         {"# ORIGIN FIELD DECIMALS SUMMED INTERACTION: 1e308" + decimals_rule}},
        {"interaction table decimals below 0",
         with_result("DATABASE TABLE MODEL RESULTS:", "FLOWS", "DATABASE TABLE MODEL DECIMALS:", "-1"),
         "",
         "",
         {"# DATABASE TABLE MODEL DECIMALS: -1" + decimals_rule}},
        {"a header length one byte too large",
         airline("0"),
         "ZONES001.DBF",
         longer_header,
         {"File ZONES001.DBF cannot be read as a dBASE table: its header length 226 does not fit its 6 fields, whose "
          "end mark makes it 225"}},
        {"a blank X coordinate",
         airline("0"),
         "ZONES001.DBF",
         test::text_places(""),
         {"Record 2 of ZONES001.DBF has no X coordinate (field XCOORD)"}},
        {"an X coordinate that is no number",
         airline("0"),
         "ZONES001.DBF",
         test::text_places("abc"),
         {"Record 2 of ZONES001.DBF has the X coordinate \"abc\" (field XCOORD), which is no number"}},
        {"an X coordinate no map holds",
         airline("0"),
         "ZONES001.DBF",
         test::text_places("1e39"),
         {"Record 2 of ZONES001.DBF has the X coordinate 1e39 (field XCOORD), beyond the coordinates a map holds"}},
        {"impedances that are no number on every line",
         network,
         "ROADS003.DBF",
         lengths({"nan", "nan", "nan"}),
         {"Field LENGTH of record 1 in ROADS003.DBF does not hold a finite number: \"nan\""}},
        {"negative impedances on every line",
         network,
         "ROADS003.DBF",
         lengths({"-5", "-5", "-5"}),
         {closed + "\"-5\""}},
        {"a column sort index entry beyond the rows",
         catchment,
         "ZONES.014",
         patched(index, 20, std::string("\x63\0\0\0", 4)),
         {workspace.file("ZONES.014") +
          " is damaged: sort index record 6 gives location 99, but its lists hold the locations 1 to 3"}},
        {"a column sort index cut short",
         catchment,
         "ZONES.014",
         index.substr(0, 20),
         {"ERROR: Size of file ZONES.014 does not fit matrix dimensions",
          workspace.file("ZONES.014") + " is damaged: it ends before its record 6"}},
        {"a shortest distance no table holds in the log",
         airline("1e30"),
         "",
         "",
         {"# SHORTEST DISTANCE: 1e30 in CREATE AIRLINE DISTANCE TABLE SECTION: the shortest distance must be a "
          "number of at least 0 and below 1E+30"}},
        {"a negative shortest distance in the log",
         airline("-5"),
         "",
         "",
         {"# SHORTEST DISTANCE: -5 in CREATE AIRLINE DISTANCE TABLE SECTION"}},
        {"a decay parameter whose decay vanishes",
         replaced(model, key_line("DISTANCE DECAY PARAMETER:", ".25"), key_line("DISTANCE DECAY PARAMETER:", "1e30")),
         "",
         "",
         {"# DISTANCE DECAY PARAMETER: 1e30 in MODEL SECTION: Distance Decay Parameter too large; conflicts with "
          "shortest distance 0.5"}},
        {"a decay parameter whose decay overflows",
         replaced(model, key_line("DISTANCE DECAY PARAMETER:", ".25"), key_line("DISTANCE DECAY PARAMETER:", "-50")),
         "",
         "",
         {"# DISTANCE DECAY PARAMETER: -50 in MODEL SECTION: Distance Decay Parameter too small; conflicts with "
          "longest distance 6"}},
        {"a convergence criterion below what a model takes",
         replaced(model, key_line("CONVERGENCE CRITERION:", ".1"), key_line("CONVERGENCE CRITERION:", "-1")),
         "",
         "",
         {"# CONVERGENCE CRITERION: -1 in MODEL SECTION: Convergence Criterion value out of range (0.1 to 100)"}},
        {"a convergence criterion above what a model takes",
         replaced(model, key_line("CONVERGENCE CRITERION:", ".1"), key_line("CONVERGENCE CRITERION:", "101")),
         "",
         "",
         {"# CONVERGENCE CRITERION: 101 in MODEL SECTION: Convergence Criterion value out of range (0.1 to 100)"}},
        {"a scale value the model dialog refuses",
         replaced(model, key_line("CONVERGENCE CRITERION:", ".1"),
                  key_line("SCALE VALUE:", "50") + key_line("CONVERGENCE CRITERION:", ".1")),
         "",
         "",
         {"# SCALE VALUE: 50 in MODEL SECTION: Scaling factor out of range (100 to 1000000)"}},
        {"a decay parameter that is no number",
         replaced(model, key_line("DISTANCE DECAY PARAMETER:", ".25"), key_line("DISTANCE DECAY PARAMETER:", "abc")),
         "",
         "",
         {"# DISTANCE DECAY PARAMETER: abc in MODEL SECTION: it is no number"}},
        // A distance of the header without its value is the table's fault,
        // not the trip length's the model checks against it.
        {"a longest distance without its value",
         calibrated,
         "ZONES.010",
         header_value("diameter", ""),
         {"File unusable: Distance table ZONES.011 is damaged: its header ZONES.010 gives no number for diameter: "
          "\"\"."}},
        // Counts are read by the one rule for numbers: "1e2" is 100, "100x"
        // no count at all.
        {"a row count with a word after it",
         calibrated,
         "ZONES.010",
         header_value("rowrec", "3x"),
         {"its header ZONES.010 gives no whole number for rowrec: \"3x\"."}},
        {"a column count with decimals",
         calibrated,
         "ZONES.010",
         header_value("colrec", "2.5"),
         {"its header ZONES.010 gives no whole number for colrec: \"2.5\"."}},
        {"a shortest distance whose value line is gone",
         calibrated,
         "ZONES.010",
         header_value("minimum", nullptr),
         {"its header ZONES.010 gives no number for minimum: \"diameter\"."}},
        // An output that cannot be made is named as the user named it, not
        // by the work file it is built in, nor by the report last written.
        {"an output name longer than a file name may be",
         airline_to(folder + "/", std::string(300, 'B') + ".010"),
         "",
         "",
         {"Bad file name: " + folder + "/" + std::string(300, 'B') + ".01"}},
        {"an output folder that is not there",
         airline_to(folder + "/../nowhere/", "NEW.010"),
         "",
         "",
         {"# NAME OUTPUT FILE: NEW.010 in CREATE AIRLINE DISTANCE TABLE SECTION: there is no folder " + folder +
          "/../nowhere"}},
        {"a mean trip length beyond the longest distance",
         calibrated,
         "",
         "",
         {"# MEAN TRIP LENGTH: 99 in MODEL SECTION: Mean Trip Length value out of range (0.5 to 6)"}},
        {"a location far out on X",
         airline("0"),
         "ZONES001.DBF",
         coordinate(places, 'B', 1, "-1e38"),
         {"Record 2 of ZONES001.DBF has the X coordinate -1E+38 (field X), beyond the coordinates a map holds "
          "(1E+18)"}},
        {"a location just beyond the coordinates a map holds",
         airline("0"),
         "ZONES001.DBF",
         coordinate(coordinate(places, 'C', 1, "5"), 'C', 2, "-2e18"),
         {"Record 3 of ZONES001.DBF has the Y coordinate -2E+18 (field Y), beyond the coordinates a map holds"}},
        {"an impedance no table holds",
         network,
         "ROADS003.DBF",
         lengths({"1e30"}),
         {"The shortest distance from record 1 (A) of ZONES001.DBF to record 2 (B) of ZONES001.DBF over "
          "ROADS.006 by LENGTH of ROADS003.DBF is 1E+30, but a distance table holds distances below 1E+30"}},
        {"a factor on the legs off the network no table holds",
         replaced(network, key_line("MULTIPLICATION FACTOR:", "1"), key_line("MULTIPLICATION FACTOR:", "1e30")),
         "ZONES001.DBF",
         // C off every node, so that its leg counts.
         coordinate(coordinate(places, 'C', 1, "50"), 'C', 2, "50"),
         {"with the legs off the network counted at MULTIPLICATION FACTOR 1E+30, but a distance table holds "
          "distances below 1E+30"}},
        {"impedances whose sum no table holds",
         network,
         "ROADS003.DBF",
         lengths({"6e29", "6e29"}),
         {"The shortest distance from record 1 (A) of ZONES001.DBF to record 3 (C) of ZONES001.DBF over "
          "ROADS.006 by LENGTH of ROADS003.DBF is 1.2E+30,"}},
        {"an impedance beyond any label",
         network,
         "ROADS003.DBF",
         lengths({"5", "1e38"}),
         {"The shortest distance from record 1 (A) of ZONES001.DBF to record 3 (C) of ZONES001.DBF over "
          "ROADS.006 by LENGTH of ROADS003.DBF is 1E+34 or more,"}},
        {"impedances whose sum overflows",
         network,
         "ROADS003.DBF",
         lengths({"3e38", "3e38"}),
         {"The shortest distance from record 1 (A) of ZONES001.DBF to record 2 (B) of ZONES001.DBF over "
          "ROADS.006 by LENGTH of ROADS003.DBF is 1E+34 or more,"}},
        {"an origin constraint beyond any number",
         model,
         "ZONES001.DBF",
         coordinate(places, 'B', 3, "inf"),
         {"Field O of record 2 in ZONES001.DBF does not hold a finite number: \"inf\""}},
        {"an origin constraint no single holds",
         model,
         "ZONES001.DBF",
         coordinate(places, 'B', 3, "1e308"),
         {"Field O of record 2 in ZONES001.DBF holds \"1e+308\", a number beyond the largest a Single holds"}},
        {"a negative origin constraint",
         model,
         "ZONES001.DBF",
         coordinate(places, 'B', 3, "-5"),
         {"Record 2 (B) of ZONES001.DBF: the value of field O is -5;"}},
        {"a destination attraction that is no number",
         model,
         "ZONES001.DBF",
         coordinate(places, 'C', 4, "nan"),
         {"Field D of record 3 in ZONES001.DBF does not hold a finite number: \"nan\""}},
        {"origin constraints from a text field",
         replaced(model, key_line("FIELD NAME ORIGIN CONSTRAINTS:", "O"),
                  key_line("FIELD NAME ORIGIN CONSTRAINTS:", "OTEXT")),
         "",
         "",
         {"Wrong Data Type in batchfile for Field OTEXT of ZONES001.DBF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the sound folder. Outputs of the sound runs above may remain,
        // which does no harm because the snapshot below includes them.
        for (const auto& [name, bytes] : sound)
            test::write_file(workspace.file(name), bytes);
        // A removed member and an emptied one are different cases: the first must not be written
        // at all, or the program would find a file of 0 bytes.
        if (c.removed)
            std::filesystem::remove(workspace.file(c.member));
        else if (*c.member)
            test::write_file(workspace.file(c.member), c.bytes);
        // Taken after the damage and before the run, so the damaged file counts as found and the
        // comparison shows only what the program did.
        const auto before = test::folder_files(folder);
        const int status = test::replay_program(workspace, "damaged.flg", c.log);
        const std::string text = report();
        EXPECT_EQ(status, 1) << text;
        // The whole report goes into the failure message, since the wording actually used is what
        // one needs to see.
        for (const std::string& name : c.names)
            EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
        // No case damages the matrix: naming it would blame the wrong file.
        for (const std::string& wrong :
             {std::string("Programming error"), std::string(".tyd"), std::string("/.~"),
              std::string("Calibration impossible"),
              std::string("Batch file incomplete or invalid parameters were used"), workspace.file("ZONES.011")})
            EXPECT_EQ(text.find(wrong), std::string::npos) << wrong << "\n" << text;
        // Nothing the run found was changed, and it wrote nothing but its report.
        const auto own = [](const std::string& name) {
            // The log, the report and the captured output of the run change with each replay and
            // are left out of the comparison.
            return name == "damaged.flg" || name == "damaged_run.txt" || name == "run.out" || name == "run.err";
        };
        // Holds the refused run to the folder as it found it, so a half-built table or a rewritten
        // location file fails the case.
        test::expect_files_as_they_were(folder, before, own);
    }

    // Values as far out, where no cell needs them, build the table: a line
    // no path takes, locations as far out as a map holds but near each other.
    const std::string far_places =
        coordinate(coordinate(coordinate(places, 'A', 1, "1e18"), 'B', 1, "1e18"), 'C', 1, "1e18");
    // With 1e38 on L3 only the way past C gets longer, so A to B stays 5 and A to C 10. With all
    // three zones at X 1e18 the X differences are 0 and only Y counts: B is 4 from both others,
    // and A and C coincide at 0, which the shortest distance of 0 leaves as it is.
    const struct {
        const char* name;
        std::string log;
        const char* member;
        std::string bytes;
        const char* matrix;
        std::vector<double> cells;
    } built[] = {
        {"a line no path takes",
         network,
         "ROADS003.DBF",
         lengths({"5", "5", "1e38"}),
         "NET.012",
         {3, 3, 0, 5, 10, 5, 0, 5, 10, 5, 0}},
        {"locations far out near each other",
         airline("0"),
         "ZONES001.DBF",
         far_places,
         "NEW.011",
         {3, 3, 0, 4, 0, 4, 0, 4, 0, 4, 0}},
    };
    for (const auto& c : built) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : sound)
            test::write_file(workspace.file(name), bytes);
        test::write_file(workspace.file(c.member), c.bytes);
        EXPECT_EQ(test::replay_program(workspace, "damaged.flg", c.log), 0) << report();
        // A success with a warning would mean the far values had been noticed as a problem,
        // although no cell depends on them.
        EXPECT_EQ(report().find("WARNING"), std::string::npos) << report();
        // Compared exactly, dimensions first. The distances are small whole numbers, so rounding
        // is no excuse for a difference even beside coordinates of 1e18.
        EXPECT_EQ(doubles(c.matrix), c.cells);
    }
}

// A model replayed with no distance table open stops at its section with
// the reason, instead of running on into a file it cannot name.
// A calibration that cannot reach its target says, after the message of
// its kind, the parameter it stopped at, the trip lengths and the table's
// distances, so that the value at fault can be told.
TEST_F(DamagedTable, AnImpossibleCalibrationSaysWhereItStopped)
{
    zones();
    // This table gives the range the messages quote: .5 on the diagonal is the shortest distance,
    // and A to C, 6 apart, the longest.
    build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string model = test::fixture_log("damaged_model.flg", workspace);
    const std::string fixed = key_line("BETA VALUE OPTION:", "FIXED");
    // replaced() says nothing when it finds no match. Without this check the model would run with
    // its fixed parameter and the failure would point elsewhere.
    ASSERT_NE(model.find(fixed), std::string::npos);
    const std::string zones_table = bytes("ZONES001.DBF");
    // An origin of 0 (the origins' total kept), with which the model dialog
    // takes a parameter beyond its range once the user confirms it.
    const std::string origin_of_0 = test::dbf_with_value(test::dbf_with_value(zones_table, 0, "O", "0"), 1, "O", "30");
    // The member table is a reference to one of the two strings above, which have to outlive the
    // cases. A message is split into parts where a number is known only to its first digits: 2.49
    // and 1.25 may be followed by more of them.
    const struct {
        const char* beta;
        const char* mtl;
        std::vector<std::string> says; // in this order
        const std::string& table;
    } cases[] = {
        // The balancing gives up at the first parameter.
        {"30",
         "3",
         {"Calibration impossible; check network connectivity/change parameters or data\r\nStopped at Distance Decay "
          "Parameter 30; the distances of ZONES.011 run from 0.5 to 6\r\n"},
         origin_of_0},
        // The trip length stays near 1.25 however the parameter moves.
        {"6",
         "3",
         {"Calibration impossible; check network connectivity/change parameters or data\r\nStopped at Distance Decay "
          "Parameter 2.49",
          ": estimated Mean Trip Length 1.25", ", target 3; the distances of ZONES.011 run from 0.5 to 6\r\n"},
         zones_table},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.beta) + " " + c.mtl);
        // Written for each case, because the two cases need different origin totals and the second
        // must not inherit the first one's table.
        test::write_file(workspace.file("ZONES001.DBF"), c.table);
        const std::string log =
            replaced(model, fixed,
                     key_line("BETA VALUE OPTION:", "CALIBRATE") + key_line("DISTANCE DECAY PARAMETER:", c.beta) +
                         key_line("MEAN TRIP LENGTH:", c.mtl));
        EXPECT_EQ(test::replay_program(workspace, "damaged.flg", log), 1) << report();
        const std::string text = report();
        std::size_t at = 0;
        for (const std::string& part : c.says) {
            // Searches from the place of the previous match, so the parts must come in the order
            // given and not just anywhere in the report. The assertion ends the test at the first
            // one not found, before the position is used again.
            at = text.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << "\n" << text;
        }
    }
}

// Cuts the open section out of a model log that is otherwise complete and replays it. The table's
// files do lie in no folder here, as none was built, so a model that ran on would end with a file
// error instead of the reason.
TEST_F(DamagedTable, AModelWithoutADistanceTableStopsAtItsSection)
{
    zones();
    std::string log = test::fixture_log("damaged_model.flg", workspace);
    const auto open = log.find("# BEGIN FILE OPEN SECTION");
    const std::string end = "# END FILE OPEN SECTION\r\n";
    // Without this check a fixture that lacks the section would make erase throw for a position
    // beyond the end.
    ASSERT_NE(open, std::string::npos);
    // Removes the section from its first line to the line break after its last, so the lines
    // around it close up and the log stays well formed.
    log.erase(open, log.find(end) + end.size() - open);
    EXPECT_EQ(test::replay_program(workspace, "damaged.flg", log), 1);
    const std::string text = report();
    EXPECT_NE(text.find("In order to run any model you must activate a Distance Table in your project!"),
              std::string::npos)
        << text;
    // This message would mean that the model had gone on and tried to open a table without a name.
    EXPECT_EQ(text.find("File not found"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(workspace.file("FIXED.013")));
}

} // namespace
} // namespace qv
