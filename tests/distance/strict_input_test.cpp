// Input that used to reach a "Programming error" or run to a false success,
// each refused where it is read: a location table whose header no table of
// ours could hold, a coordinate stored as text that is no number, a number
// field holding asterisks, NUL bytes or a lone decimal mark, a network
// multiplication factor, cut-off, stop criterion (of the greedy models and of
// Garin-Lowry), maximum distance, capacity, mode's decay or number of modes
// that is no such value, a result field's name no dBASE header holds, a
// connect method, impedance unit or reply that is no such word, a network member cut short, an attribute table, impedance field or
// output of no name, and a result name that is empty, renamed by a rebuild,
// names a folder or is longer than the results dialog takes. Each run fails naming
// what is wrong and changes nothing; the sound inputs beside them run through.
#include "fixture.h"

#include "bna/linemap.h"
#include "distance/disttable.h"

#include <array>
#include <cmath>
#include <map>

namespace qv {
namespace strict_input_test_detail {

// Writes one log entry: the key on a line of its own, the value indented on the next. An empty
// value leaves a line of eight spaces, so the key is still there but names nothing; the cases of
// "no" something rest on this.
std::string key_line(const std::string& key, const std::string& value)
{
    return "     # " + key + "\r\n        " + value + "\r\n";
}

// Changes only the first occurrence. A `from` that is not found is reported and the text comes
// back as it was, so a case whose key or old value no longer matches its log shows up as a failure
// instead of quietly running the sound log. Callers pass whole entries from key_line, whose
// leading "# " keeps WEIGHT: from matching in the middle of a longer key.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// `table` with the descriptor of field `name` given `bytes` from `offset` on.
std::string descriptor(std::string table, const std::string& name, std::size_t offset, const std::string& bytes)
{
    // A dBASE descriptor holds the name in 11 bytes filled up with NULs. Searching for the filled
    // name, such as D and ten NULs, keeps a field whose name merely begins with D from being
    // taken.
    std::string padded = name;
    padded.resize(11, '\0');
    const auto at = table.find(padded);
    EXPECT_NE(at, std::string::npos) << name;
    // As many bytes are overwritten as are given, so the table keeps its length and the records
    // stay where the header says. The offset counts from the start of the descriptor: 0 is the
    // name, 17 the number of decimals. Writing O and four NULs at 0 turns OTEXT into a second
    // field O; writing \x14 at 17 gives 20 decimals.
    table.replace(at + offset, bytes.size(), bytes);
    return table;
}

// Builds one sound set of inputs, a zones table, its distance table and a small road network, and
// keeps a copy of every file in the folder. The tests damage or replace files freely and call
// restore() before the next run, so that each run starts from the same inputs.
class StrictInput : public test::DistanceTest {
protected:
    void SetUp() override
    {
        DistanceTest::SetUp();
        // The zones are written before the distance table is built, since the build reads them as
        // origins and as destinations.
        test::model_zones(workspace.file("ZONES001.DBF"));
        build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        std::string bna = workspace.file("roads.bna");
        std::string roads = workspace.file("ROADS.006");
        // Two lines of two points each: L1 from (0,0) to (3,4) and L2 from (3,4) to (6,0), both of
        // length 5. They share the point (3,4), which joins them into one network; the negative
        // count marks a line rather than an area.
        test::write_file(bna, "\"L1\",\"\",-2\r\n0,0\r\n3,4\r\n\"L2\",\"\",-2\r\n3,4\r\n6,0\r\n");
        BNA2QV_line_effe(bna, roads);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        // Taken last, so that the copy holds the zones, the distance table and all members of the
        // network.
        sound_ = test::folder_files(workspace.str());
    }
    // The report of the last run of strict.flg. Each run replaces it, so it has to be read before
    // the next one.
    std::string report() { return bytes("strict_run.txt"); }
    // Writes every file of the copy back, which undoes any damage to an input. It does not delete
    // files that runs have added, so a check for changes has to compare with the folder as it was
    // just before its own run, not with the copy.
    void restore()
    {
        for (const auto& [name, data] : sound_)
            test::write_file(workspace.file(name), data);
    }

    // File name to contents as SetUp left them. Besides restore(), the cases take their damaged
    // inputs from it, such as an edges member cut by five bytes.
    std::map<std::string, std::string> sound_;
};

// The runs are many: each part of the table replays every parts-th of them,
// so that no one test runs long on a loaded machine.
constexpr int strict_parts = 12;
// The parameter is the number of the part, from 0 to strict_parts - 1, and decides which runs this
// instance replays.
class StrictInputPart : public StrictInput, public ::testing::WithParamInterface<int> {};

TEST_P(StrictInputPart, EachIsRefusedWhereItIsReadNamingWhatIsWrong)
{
    // Counts the runs over all three loops below: the sound logs, then the single values, then the
    // table of cases. The count goes on from one loop to the next and is not reset.
    int run = 0;
    // Must be called exactly once for each run and in the same order in every part, because it
    // counts a run even when it turns it down. Run 26, for instance, gives 26 % 12 = 2 and belongs
    // to part 2. A second call for the same run, or a skip before the call, would shift the
    // numbers of all later runs.
    const auto mine = [&] { return run++ % strict_parts == GetParam(); };
    const std::string folder = workspace.str();
    // The zones are origins and destinations at once, as they were when ZONES.010 was built; the
    // logs that create a table open them through this.
    const std::string open_zones = test::open_section("open origin file", "ZONES001.DBF", folder) +
                                   test::open_section("open destination file", "ZONES001.DBF", folder);
    // A doubly constrained gravity model that adds its summed interactions
    // to the zones' table and writes its matrix as FIXED.
    const std::string gravity =
        test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
        "# BEGIN MODEL SECTION\r\n" + key_line("MODEL OPTION:", "doubly constrained gravity model") +
        key_line("FIELD NAME ORIGIN CONSTRAINTS:", "O") + key_line("FIELD NAME DESTINATION CONSTRAINTS:", "D") +
        key_line("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key_line("DISTANCE DECAY PARAMETER:", ".25") +
        key_line("BETA VALUE OPTION:", "FIXED") + key_line("CONVERGENCE CRITERION:", ".1") +
        key_line("ORIGIN FIELD NAME SUMMED INTERACTION:", "SUMO") +
        key_line("ORIGIN FIELD DECIMALS SUMMED INTERACTION:", "2") + key_line("QUORVAN TABLE MODEL RESULTS:", "FIXED") +
        "# END MODEL SECTION\r\n";
    // A complete airline run that would write NEW.010. Only the input or one key is changed by the
    // cases, so a refusal can be put down to that change.
    const auto airline = [&] {
        return test::full_header + open_zones + "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" +
               key_line("SHORTEST DISTANCE:", "0") + key_line("IMPEDANCE UNIT:", "Meters") +
               key_line("FOLDER OUTPUT FILE:", folder + "/") + key_line("NAME OUTPUT FILE:", "NEW.010") +
               "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    };
    // A complete network run over ROADS.006 that would write NET.010. The factor is the argument
    // because many cases vary it: 0 and 1 run through, while -1, abc, nan and an empty value are
    // refused. Other keys are changed through network_with.
    const auto network = [&](const std::string& factor) {
        return test::full_header + test::open_section("open map file", "ROADS.006", folder) + open_zones +
               "# BEGIN CREATE NETWORK DISTANCE TABLE SECTION\r\n" + key_line("NAME ATTRIBUTE FILE:", "ROADS003.DBF") +
               key_line("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH") + key_line("CONNECT METHOD:", "NODES") +
               key_line("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH") + key_line("MULTIPLICATION FACTOR:", factor) +
               key_line("SHORTEST DISTANCE:", "0") + key_line("IMPEDANCE UNIT:", "Meters") +
               key_line("FOLDER OUTPUT FILE:", folder + "/") + key_line("NAME OUTPUT FILE:", "NET.010") +
               "# END CREATE NETWORK DISTANCE TABLE SECTION\r\n";
    };
    // A complete greedy run that looks for two sites. The result field is the argument; the stop
    // criterion is exchanged by stop() and the other keys by greedy_value, both of which search
    // for the values exactly as written here.
    const auto greedy = [&](const std::string& result) {
        return test::full_header + test::open_section("open map file", "ROADS.006", folder) + open_zones +
               test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key_line("MODEL CATEGORY:", "EXPANSION") +
               key_line("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE") +
               key_line("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key_line("PARTIAL SOLUTION:", "[NONE]") +
               key_line("WEIGHT:", "O") + key_line("DISTANCE RANGE:", "[NONE]") +
               key_line("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
               key_line("STOP CRITERION:", "Number of identified sites reaches 2") +
               key_line("RESULT FIELD:", result) + key_line("RUN MODE:", "NOT VISUAL") +
               "# END SERVICE LOCATION MODEL SECTION\r\n";
    };
    // Exports the distance table to OUT.DBF with the minimum cut-off inactive, so only the maximum
    // can be at fault. 25 and MAXIMUM run through; an empty value and abc do not.
    const auto exported = [&](const std::string& maximum) {
        return test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN FILE CONVERSION SECTION\r\n" + key_line("CONVERT OPTION:", "quorvan distance table -> dbase") +
               key_line("INPUT FOLDER:", folder + "/") + key_line("INPUT FILE:", "ZONES.011") +
               key_line("OUTPUT FOLDER:", folder + "/") + key_line("OUTPUT FILE:", "OUT.DBF") +
               key_line("OUTPUT FILE MODE:", "Overwrite") + key_line("MINIMUM CUTOFF VALUE:", "[Inactive]") +
               key_line("MAXIMUM CUTOFF VALUE:", maximum) + "# END FILE CONVERSION SECTION\r\n";
    };
    // The section ends after the table of the first mode and is no complete model. It serves only
    // for refusals at NUMBER OF MODES or at MODE 1 DISTANCE TABLE, which come before the rest
    // would be needed. A name of 33 letters and .011 makes 37 characters, above the 32 that are
    // taken. Complete multi-modal runs come from modes().
    const auto multimodal = [&](const std::string& modes, const std::string& table) {
        return test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN MODEL SECTION\r\n" + key_line("MODEL OPTION:", "multi modal") +
               key_line("NUMBER OF MODES:", modes) + key_line("MODE 1 DISTANCE TABLE:", table) +
               "# END MODEL SECTION\r\n";
    };
    // A Garin-Lowry run, an accessibility command on the zones as clients and
    // centres, and a multi-modal run of two modes.
    const auto lowry = [&](const std::string& criterion) {
        // The two ratios belong together: .25 * 2.9 = 0.725 stays below 1, which the model
        // demands. A change to either has to keep the product there, or the log stops being the
        // sound base on which the other Garin-Lowry cases stand.
        return test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN MODEL SECTION\r\n" + key_line("MODEL OPTION:", "integrated gravity model (garin-lowry)") +
               key_line("FIELD NAME BASIC EMPLOYMENT:", "D") + key_line("FIELD NAME RESIDENTIAL ATTRACTION:", "O") +
               key_line("FIELD NAME SERVICE ATTRACTION:", "O") + key_line("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
               key_line("DISTANCE DECAY PARAMETER BASE MODEL:", ".25") +
               key_line("DISTANCE DECAY PARAMETER SERVICE MODEL:", ".25") + key_line("BETA VALUE OPTION:", "FIXED") +
               key_line("POPULATION RATIO:", "2.9") + key_line("SERVICE RATIO:", ".25") +
               key_line("CONVERGENCE CRITERION BASE MODEL:", "1") +
               key_line("CONVERGENCE CRITERION SERVICE MODEL:", "1") + key_line("STOP CRITERION:", criterion) +
               key_line("STOP VALUE:", "1") + key_line("FIELD NAME ALLOCATED POPULATION:", "LOWRYPOP") +
               key_line("FIELD DECIMALS ALLOCATED POPULATION:", "2") + "# END MODEL SECTION\r\n";
    };
    // The frame shared by the accessibility commands: zones as clients and centres, clients
    // weighted by O. The keys proper to one command come in as text and follow the centre file, so
    // each helper below adds only what its command needs.
    const auto access = [&](const std::string& option, const std::string& keys) {
        const std::string zones_path = folder + "/ZONES001.DBF";
        return test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN MODEL SECTION\r\n" + key_line("MODEL OPTION:", option) +
               key_line("CLIENT FILE NAME:", zones_path) + key_line("COUNT OPTION:", "WEIGHT") +
               key_line("WEIGHT FIELD NAME:", "O") + key_line("CENTRE FILE NAME:", zones_path) + keys +
               "# END MODEL SECTION\r\n";
    };
    // The centre field has a default because most calls vary the maximum distance; the cases on
    // field names pass their own. Both [None] and 0 stand for no maximum and run through.
    const auto catchment = [&](const std::string& maximum, const std::string& centre = "CACENTRE") {
        return access("regular catchment areas",
                      key_line("CAPACITY FIELD NAME:", "D") + key_line("MAXIMUM DISTANCE:", maximum) +
                          key_line("FIELD NAME ALLOCATED DEMAND:", "CADEMAND") +
                          key_line("FIELD DECIMALS ALLOCATED DEMAND:", "2") +
                          key_line("FIELD NAME ALLOCATION CENTRE:", centre));
    };
    // The maximum of 6 is the sound value here. The duplicates option is always FALSE in this log
    // and is exchanged with replaced() where a case needs another word.
    const auto pareto = [&](const std::string& maximum) {
        return access("pareto cover set", key_line("MAXIMUM DISTANCE:", maximum) +
                                              key_line("RETAIN ALL DOMINATING DUPLICATES:", "FALSE") +
                                              key_line("FIELD NAME PARETO DOMINATION RESULTS:", "PARDOMI") +
                                              key_line("FIELD DECIMALS PARETO DOMINATION RESULTS:", "2"));
    };
    // Takes both values, so that a case can make one wrong and keep the other sound: 25 is the
    // sound capacity and 2 the sound maximum distance. With both wrong, the refusal would name
    // only the one met first.
    const auto coefficients = [&](const std::string& maximum, const std::string& capacity) {
        return access("proximity coefficients", key_line("CAPACITY FIELD NAME:", "D") +
                                                    key_line("MAXIMUM DISTANCE:", maximum) +
                                                    key_line("CAPACITY:", capacity) +
                                                    key_line("FIELD NAME MODEL RESULTS:", "PRXCO") +
                                                    key_line("FIELD DECIMALS MODEL RESULTS:", "2"));
    };
    // Carries no maximum distance, so the capacity is the only value a case varies here.
    const auto competition = [&](const std::string& capacity) {
        return access("threshold distance in competition",
                      key_line("COMPETITION DISTANCE FIELD NAME:", "D") + key_line("CAPACITY:", capacity) +
                          key_line("FIELD NAME MODEL RESULTS:", "THRC") + key_line("FIELD DECIMALS MODEL RESULTS:", "2"));
    };
    // Both modes read ZONES.011. The parameters are given for each mode apart, but `function`
    // reaches only the second; the first is always POWER. A refused function must therefore be
    // reported under MODE 2.
    const auto modes = [&](const std::string& first, const std::string& second, const std::string& function = "POWER",
                           const std::string& result = "MULTMODE") {
        std::string keys = key_line("NUMBER OF MODES:", "2");
        // The pairs hold the mode's number as a C string, so *m is its digit. The keys of mode 1
        // come out complete before those of mode 2, which lets a case with a wrong second mode
        // show that the first was accepted.
        for (const auto& [m, parameter] : {std::pair{"1", first}, std::pair{"2", second}})
            keys += key_line(std::string("MODE ") + m + " DISTANCE TABLE:", "ZONES.011") +
                    key_line(std::string("MODE ") + m + " DISTANCE DECAY FUNCTION:", *m == '2' ? function : "POWER") +
                    key_line(std::string("MODE ") + m + " DISTANCE DECAY PARAMETER:", parameter) +
                    key_line(std::string("MODE ") + m + " DEMAND FIELD NAME:", "O");
        return test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN MODEL SECTION\r\n" + key_line("MODEL OPTION:", "multi modal") + keys +
               key_line("SUPPLY FIELD NAME:", "D") + key_line("FIELD NAME MODEL RESULTS:", result) +
               key_line("FIELD DECIMALS MODEL RESULTS:", "2") + "# END MODEL SECTION\r\n";
    };
    // Exchanges the criterion of the greedy log for another text. The old entry has to be the one
    // greedy() writes, word for word.
    const auto stop = [&](const std::string& criterion) {
        return replaced(greedy("GREEDY"), key_line("STOP CRITERION:", "Number of identified sites reaches 2"),
                        key_line("STOP CRITERION:", criterion));
    };
    // Replaces the whole entry, key and value, and not just the value. With DATABASE TABLE MODEL
    // RESULTS: the log therefore asks for a results table instead of the interaction matrix, not
    // for both.
    const auto gravity_result = [&](const std::string& key, const std::string& value) {
        return replaced(gravity, key_line("QUORVAN TABLE MODEL RESULTS:", "FIXED"), key_line(key, value));
    };
    // The gravity or greedy log with the value of `key` replaced.
    const auto gravity_value = [&](const std::string& key, const std::string& from, const std::string& value) {
        // `from` is the value gravity holds for the key; if it does not match, replaced() reports
        // it. The helper serves sound and refused values alike: a decay parameter of -8 runs
        // through and -9 is refused, so the two stand on either side of the limit.
        return replaced(gravity, key_line(key, from), key_line(key, value));
    };
    const auto greedy_value = [&](const std::string& key, const std::string& from, const std::string& value) {
        return replaced(greedy("GREEDY"), key_line(key, from), key_line(key, value));
    };
    // Changes only the name of the summed interaction field; its decimals stay 2, so the name is
    // all that can be refused.
    const auto gravity_field = [&](const std::string& value) {
        return replaced(gravity, key_line("ORIGIN FIELD NAME SUMMED INTERACTION:", "SUMO"),
                        key_line("ORIGIN FIELD NAME SUMMED INTERACTION:", value));
    };
    // The network or airline log with one key's value replaced, or with a
    // stored reply.
    const auto network_with = [&](const std::string& key, const std::string& from, const std::string& to) {
        // Starts from a factor of 1, which runs through, so the exchanged key is the only thing
        // that differs from a sound log.
        return replaced(network("1"), key_line(key, from), key_line(key, to));
    };
    const auto airline_with = [&](const std::string& key, const std::string& from, const std::string& to) {
        return replaced(airline(), key_line(key, from), key_line(key, to));
    };
    const auto network_reply = [&](const std::string& reply) {
        // The base log holds no stored reply. The question and its reply are put in front of the
        // section's end by replacing the end entry with the block followed by that same entry,
        // which keeps them inside the section.
        const std::string end = "# END CREATE NETWORK DISTANCE TABLE SECTION\r\n";
        return replaced(network("1"), end,
                        std::string("     # BEGIN QUESTION\r\n        Do you wish to add the distance matrix to the "
                                    "current project?\r\n     # END QUESTION\r\n") +
                            "     # BEGIN REPLY\r\n        " + reply + "\r\n     # END REPLY\r\n" + end);
    };
    // The bytes of the sound zones table, from which the damaged tables below are made: a
    // descriptor changed by descriptor(), or one value overwritten in a record.
    const std::string zones = sound_.at("ZONES001.DBF");
    // 40 characters, of which a dBASE field name would keep the first ten, SUMMEDINTE. The
    // expected message takes its cut form from this same string, so the two cannot drift apart.
    const std::string long_field = "SUMMEDINTERACTIONPERORIGINOFTHEZONES0040";
    const std::string long_table(300, 'T');

    // The sound inputs run through, among them a negative decay parameter
    // within what the model dialog takes (from -51 over the longest distance).
    const std::string sound_logs[] = {gravity,
                                      airline(),
                                      network("1"),
                                      network("0"),
                                      exported("25"),
                                      exported("MAXIMUM"),
                                      gravity_value("DISTANCE DECAY PARAMETER:", ".25", "-8"),
                                      network_with("IMPEDANCE UNIT:", "Meters", "[Unknown]"),
                                      network_with("IMPEDANCE UNIT:", "Meters", "Minutes"),
                                      network_with("CONNECT METHOD:", "NODES", "LINES"),
                                      network_with("FIELD NAME ACCESS ATTRIBUTE:", "LENGTH", ""),
                                      airline_with("IMPEDANCE UNIT:", "Meters", "Kilometers"),
                                      network_reply("No"),
                                      lowry("PERCENTAGE"),
                                      lowry("ABSOLUTE"),
                                      catchment("[None]"),
                                      catchment("0"),
                                      pareto("6"),
                                      modes(".2", "0"),
                                      modes("1", ".5", "EXPONENTIAL")};
    // These logs are the ground the refusals stand on: most cases below are one of them with a
    // single thing changed.
    for (const std::string& log : sound_logs) {
        if (!mine())
            continue;
        restore();
        // Asserted, because a refusal proves little if the sound log it is made from is refused as
        // well.
        ASSERT_EQ(test::replay_program(workspace, "strict.flg", log), 0) << report();
    }

    // A case is a log together with, if need be, one damaged input file. A log case leaves
    // `member` and `bytes` empty. A case that names a member but gives no bytes empties that file,
    // as for the network of no nodes, so the two empty strings mean different things.
    const struct {
        // Shown with a failure to tell which case it was.
        const char* name;
        std::string log;
        const char* member; // the input damaged, "" none
        std::string bytes;
        // Fragments of the report, all of which must be found. Where the wording goes on with
        // limits or further advice, the fragment stops early on purpose of matching only the part
        // that names the fault.
        std::vector<std::string> says;
    } cases[] = {
        {"a field name of 11 characters without its end",
         gravity,
         "ZONES001.DBF",
         descriptor(zones, "OTEXT", 0, "OTEXTOFZONE"),
         {"File ZONES001.DBF cannot be read as a dBASE table: the name of field 6, OTEXTOFZONE, has 11 characters "
          "without an end"}},
        {"two fields of one name",
         gravity,
         "ZONES001.DBF",
         descriptor(zones, "OTEXT", 0, std::string("O\0\0\0\0", 5)),
         {"File ZONES001.DBF cannot be read as a dBASE table: field O is defined more than once"}},
        {"more decimals than the field is wide",
         gravity,
         "ZONES001.DBF",
         descriptor(zones, "D", 17, "\x14"),
         {"File ZONES001.DBF cannot be read as a dBASE table: field D has 20 decimals in a width of 8"}},
        {"an X coordinate in base 16",
         airline(),
         "ZONES001.DBF",
         test::text_places("0x10"),
         {"Record 2 of ZONES001.DBF has the X coordinate \"0x10\" (field XCOORD), which is no number"}},
        {"an X coordinate of two numbers",
         airline(),
         "ZONES001.DBF",
         test::text_places("1 2"),
         {"Record 2 of ZONES001.DBF has the X coordinate \"1 2\" (field XCOORD), which is no number"}},
        {"an X coordinate of two decimal marks",
         airline(),
         "ZONES001.DBF",
         test::text_places("1,2.5"),
         {"Record 2 of ZONES001.DBF has the X coordinate \"1,2.5\" (field XCOORD), which is no number"}},
        {"a negative multiplication factor",
         network("-1"),
         "",
         "",
         {"Invalid number in batch file:\r\n# MULTIPLICATION FACTOR: -1 in CREATE NETWORK DISTANCE TABLE SECTION: "
          "a factor is 0 or more"}},
        {"a multiplication factor that is no number",
         network("abc"),
         "",
         "",
         {"# MULTIPLICATION FACTOR: abc in CREATE NETWORK DISTANCE TABLE SECTION: it is no number"}},
        {"a multiplication factor nan", network("nan"), "", "", {"# MULTIPLICATION FACTOR: nan", "it is no number"}},
        {"a gravity result field name of 40 characters",
         replaced(gravity, key_line("ORIGIN FIELD NAME SUMMED INTERACTION:", "SUMO"),
                  key_line("ORIGIN FIELD NAME SUMMED INTERACTION:", long_field)),
         "",
         "",
         {"Result field " + long_field + ": a dBASE field name holds at most 10 characters; it would be cut to " +
          long_field.substr(0, 10) + "."}},
        {"a gravity results table name of 300 characters",
         replaced(gravity, key_line("QUORVAN TABLE MODEL RESULTS:", "FIXED"),
                  key_line("QUORVAN TABLE MODEL RESULTS:", long_table)),
         "",
         "",
         {"Result file " + long_table + ": a result file name holds at most 12 characters; it would be cut to " +
          long_table.substr(0, 12) + "."}},
        // A value read as something else: a count, a factor, a cut-off or a
        // stop criterion taken as 0 or as another, a result named by nothing.
        {"a gravity result field of no name",
         gravity_field(""),
         "",
         "",
         {"Invalid value in batch file:\r\n# ORIGIN FIELD NAME SUMMED INTERACTION:  in MODEL SECTION: a result "
          "field needs a name"}},
        {"a gravity result field that a rebuild renames",
         gravity_field("-1"),
         "",
         "",
         {"# ORIGIN FIELD NAME SUMMED INTERACTION: -1 in MODEL SECTION: a result field's name holds no"}},
        {"a greedy result field that a rebuild renames",
         greedy("-1"),
         "",
         "",
         {"# RESULT FIELD: -1 in SERVICE LOCATION MODEL SECTION: a result field's name holds no"}},
        {"an empty greedy result field", greedy(""), "", "", {"# RESULT FIELD:  in SERVICE LOCATION MODEL SECTION"}},
        {"an empty results table", gravity_result("DATABASE TABLE MODEL RESULTS:", ""), "", "",
         {"# DATABASE TABLE MODEL RESULTS:  in MODEL SECTION: a result file needs a name"}},
        {"an empty interaction matrix", gravity_result("QUORVAN TABLE MODEL RESULTS:", ""), "", "",
         {"# QUORVAN TABLE MODEL RESULTS:  in MODEL SECTION: a result file needs a name"}},
        {"a results table in another folder", gravity_result("DATABASE TABLE MODEL RESULTS:", "../GV.DBF"), "", "",
         {"# DATABASE TABLE MODEL RESULTS: ../GV.DBF in MODEL SECTION: a result file is named without a folder"}},
        {"a results table by its whole path", gravity_result("DATABASE TABLE MODEL RESULTS:", folder + "/GV.DBF"),
         "", "",
         {"# DATABASE TABLE MODEL RESULTS: " + folder + "/GV.DBF in MODEL SECTION: a result file is named without"}},
        {"a population too wide for its field", gravity, "ZONES001.DBF", test::dbf_with_value(zones, 1, "O", "*****"),
         {"Field O", "\"*****\", a value too wide for its field"}},
        {"a population of NUL bytes", gravity, "ZONES001.DBF",
         test::dbf_with_value(zones, 1, "O", std::string(8, '\0')), {"Field O", "holds NUL bytes, not a number"}},
        {"a population of a decimal mark", gravity, "ZONES001.DBF", test::dbf_with_value(zones, 1, "O", "."),
         {"Field O", "does not hold a number: \".\""}},
        // A network whose nodes or edges member is empty or cut is named by
        // that member, not by the first edge it reads wrongly.
        {"a network of no nodes", network("1"), "ROADS.003", "", {"is damaged: its member .003 holds no node"}},
        {"a network whose edges are cut", network("1"), "ROADS.005",
         sound_.at("ROADS.005").substr(0, sound_.at("ROADS.005").size() - 5), {"ROADS.005 ends inside a record"}},
        {"an empty multiplication factor", network(""), "", "",
         {"# MULTIPLICATION FACTOR:  in CREATE NETWORK DISTANCE TABLE SECTION: it is no number"}},
        {"a network of edges beyond its nodes", network("1"), "ROADS.003", sound_.at("ROADS.003").substr(0, 48),
         {"of ROADS.003, which holds 1; the edge is a record of ROADS.005"}},
        {"a network of no edges", network("1"), "ROADS.005", "", {"is damaged: its member .005 holds no edge"}},
        // A word no reader takes would run with another method, unit or
        // reply; a name of nothing names no table, field or output.
        {"a connect method that is a word", network_with("CONNECT METHOD:", "NODES", "abc"), "", "",
         {"Invalid value in batch file:\r\n# CONNECT METHOD: abc in CREATE NETWORK DISTANCE TABLE SECTION: "
          "locations connect to the network by NODES or LINES"}},
        {"no connect method", network_with("CONNECT METHOD:", "NODES", ""), "", "",
         {"# CONNECT METHOD:  in CREATE NETWORK DISTANCE TABLE SECTION"}},
        {"a network's impedance unit that is a word", network_with("IMPEDANCE UNIT:", "Meters", "abc"), "", "",
         {"# IMPEDANCE UNIT: abc in CREATE NETWORK DISTANCE TABLE SECTION: an impedance unit is a map unit"}},
        {"no impedance unit", network_with("IMPEDANCE UNIT:", "Meters", ""), "", "",
         {"# IMPEDANCE UNIT:  in CREATE NETWORK DISTANCE TABLE SECTION"}},
        {"an airline table's impedance unit of -1", airline_with("IMPEDANCE UNIT:", "Meters", "-1"), "", "",
         {"# IMPEDANCE UNIT: -1 in CREATE AIRLINE DISTANCE TABLE SECTION"}},
        {"no attribute table", network_with("NAME ATTRIBUTE FILE:", "ROADS003.DBF", ""), "", "",
         {"# NAME ATTRIBUTE FILE:  in CREATE NETWORK DISTANCE TABLE SECTION: the network's attribute table needs"}},
        // The table opened is the name's .DBF: the message names the name given.
        {"an attribute table that is not there", network_with("NAME ATTRIBUTE FILE:", "ROADS003.DBF", "2.5"), "", "",
         {"The attribute table 2.5 of the network ROADS.006 is not found: no file"}},
        {"no impedance field", network_with("FIELD NAME IMPEDANCE ATTRIBUTE:", "LENGTH", ""), "", "",
         {"# FIELD NAME IMPEDANCE ATTRIBUTE:  in CREATE NETWORK DISTANCE TABLE SECTION: an impedance is read"}},
        {"a network table of no name", network_with("NAME OUTPUT FILE:", "NET.010", ""), "", "",
         {"# NAME OUTPUT FILE:  in CREATE NETWORK DISTANCE TABLE SECTION: an output file needs a name"}},
        {"an airline table of no name", airline_with("NAME OUTPUT FILE:", "NEW.010", ""), "", "",
         {"# NAME OUTPUT FILE:  in CREATE AIRLINE DISTANCE TABLE SECTION: an output file needs a name"}},
        {"a reply that is a word", network_reply("abc"), "", "",
         {"# BEGIN REPLY abc in CREATE NETWORK DISTANCE TABLE SECTION: a reply is Yes, No"}},
        {"an empty reply", network_reply(""), "", "", {"# BEGIN REPLY  in CREATE NETWORK DISTANCE TABLE SECTION"}},
        {"an empty cut-off", exported(""), "", "",
         {"# MAXIMUM CUTOFF VALUE:  in FILE CONVERSION SECTION: "
          "a cut-off is a number of 0 or more, MAXIMUM or [Inactive]"}},
        {"a cut-off that is a word", exported("abc"), "", "", {"# MAXIMUM CUTOFF VALUE: abc in FILE CONVERSION"}},
        {"an export of no name",
         replaced(exported("25"), key_line("OUTPUT FILE:", "OUT.DBF"), key_line("OUTPUT FILE:", "")), "", "",
         {"# OUTPUT FILE:  in FILE CONVERSION SECTION: a conversion writes a file of a name"}},
        {"an empty stop criterion", stop(""), "", "",
         {"Invalid value in batch file:\r\n# STOP CRITERION:  in SERVICE LOCATION MODEL SECTION: no stop criterion"}},
        {"a stop criterion that is a word", stop("abc"), "", "", {"# STOP CRITERION: abc in SERVICE LOCATION MODEL"}},
        {"a stop criterion that is a number", stop("-1"), "", "", {"# STOP CRITERION: -1 in SERVICE LOCATION MODEL"}},
        {"a stop criterion of 0, not FULL", stop("0"), "", "", {"# STOP CRITERION: 0 in SERVICE LOCATION MODEL"}},
        {"a stop criterion in base 16", stop("0x10"), "", "", {"# STOP CRITERION: 0x10 in SERVICE LOCATION MODEL"}},
        // A name longer than any file, folder, table or field holds would be
        // cut to another's; the message shows it by its beginning.
        {"a weight field of 100,000 characters",
         replaced(greedy("GREEDY"), key_line("WEIGHT:", "O"), key_line("WEIGHT:", std::string(100000, 'W'))), "", "",
         {"# WEIGHT: " + std::string(1000, 'W') + "... (100000 characters) in SERVICE LOCATION MODEL SECTION: a name "
          "of a file, folder, table or field holds at most 255 characters"}},
        {"a distance range that is a word",
         replaced(greedy("GREEDY"), key_line("DISTANCE RANGE:", "[NONE]"), key_line("DISTANCE RANGE:", "abc")), "",
         "", {"# DISTANCE RANGE: abc in SERVICE LOCATION MODEL SECTION: a distance range is a number or [NONE]"}},
        // A model key's value that names no field, function, option or mode
        // is refused at its key, not at the section's end line or at a key
        // read after it; a blank field or range is no field or range.
        {"no model", gravity_value("MODEL OPTION:", "doubly constrained gravity model", ""), "", "",
         {"Invalid value in batch file:\r\n# MODEL OPTION:  in MODEL SECTION: a model section names the model"}},
        {"no origin constraints field", gravity_value("FIELD NAME ORIGIN CONSTRAINTS:", "O", ""), "", "",
         {"# FIELD NAME ORIGIN CONSTRAINTS:  in MODEL SECTION: a model reads its constraints and attractions from a "
          "field of ZONES001.DBF"}},
        {"no destination constraints field", gravity_value("FIELD NAME DESTINATION CONSTRAINTS:", "D", ""), "", "",
         {"# FIELD NAME DESTINATION CONSTRAINTS:  in MODEL SECTION"}},
        {"a decay function that is a word", gravity_value("DISTANCE DECAY FUNCTION:", "EXPONENTIAL", "abc"), "", "",
         {"# DISTANCE DECAY FUNCTION: abc in MODEL SECTION: a distance decay function is POWER, EXPONENTIAL, "
          "NEUTRAL or TANNER"}},
        {"no decay function", gravity_value("DISTANCE DECAY FUNCTION:", "EXPONENTIAL", ""), "", "",
         {"# DISTANCE DECAY FUNCTION:  in MODEL SECTION"}},
        {"no decay parameter", gravity_value("DISTANCE DECAY PARAMETER:", ".25", ""), "", "",
         {"Invalid number in batch file:\r\n# DISTANCE DECAY PARAMETER:  in MODEL SECTION: it is no number"}},
        {"a decay parameter below what the dialog takes",
         gravity_value("DISTANCE DECAY PARAMETER:", ".25", "-9"), "", "",
         {"# DISTANCE DECAY PARAMETER: -9 in MODEL SECTION: Distance Decay Parameter out of range (-8."}},
        {"a decay parameter above what the dialog takes",
         gravity_value("DISTANCE DECAY PARAMETER:", ".25", "17"), "", "",
         {"# DISTANCE DECAY PARAMETER: 17 in MODEL SECTION: Distance Decay Parameter out of range"}},
        {"a beta option that is a word", gravity_value("BETA VALUE OPTION:", "FIXED", "abc"), "", "",
         {"# BETA VALUE OPTION: abc in MODEL SECTION: a beta value option is FIXED or CALIBRATE"}},
        {"no beta option", gravity_value("BETA VALUE OPTION:", "FIXED", ""), "", "",
         {"# BETA VALUE OPTION:  in MODEL SECTION"}},
        {"a model category that is a word", greedy_value("MODEL CATEGORY:", "EXPANSION", "abc"), "", "",
         {"# MODEL CATEGORY: abc in SERVICE LOCATION MODEL SECTION: a model category is COVERAGE, EXPANSION, "
          "RELOCATION, REDUCTION or COMBINATION"}},
        {"a model type that is a number",
         greedy_value("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE", "-1"), "", "",
         {"# MODEL TYPE: -1 in SERVICE LOCATION MODEL SECTION: no service location model type reads so"}},
        {"no selection method",
         greedy_value("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST", ""), "",
         "",
         {"# SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):  in SERVICE LOCATION MODEL SECTION: a method is ONE AT "
          "RANDOM FROM LIST, FIRST (ALPHABETICALLY) FROM LIST or WHOLE LIST"}},
        {"a run mode that is a word", greedy_value("RUN MODE:", "NOT VISUAL", "abc"), "", "",
         {"# RUN MODE: abc in SERVICE LOCATION MODEL SECTION: a run mode is VISUAL or NOT VISUAL"}},
        {"no weight field", greedy_value("WEIGHT:", "O", ""), "", "",
         {"# WEIGHT:  in SERVICE LOCATION MODEL SECTION: a field is named, or [NONE] for none"}},
        {"no no-go field", greedy_value("NO-GO LOCATIONS FIELD NAME:", "[NONE]", ""), "", "",
         {"# NO-GO LOCATIONS FIELD NAME:  in SERVICE LOCATION MODEL SECTION"}},
        {"no partial solution field", greedy_value("PARTIAL SOLUTION:", "[NONE]", ""), "", "",
         {"# PARTIAL SOLUTION:  in SERVICE LOCATION MODEL SECTION"}},
        {"a negative distance range", greedy_value("DISTANCE RANGE:", "[NONE]", "-1"), "", "",
         {"# DISTANCE RANGE: -1 in SERVICE LOCATION MODEL SECTION: a distance range is above 0; no range is [NONE]"}},
        {"a distance range of 0", greedy_value("DISTANCE RANGE:", "[NONE]", "0"), "", "",
         {"# DISTANCE RANGE: 0 in SERVICE LOCATION MODEL SECTION"}},
        {"a number of modes that is a word", multimodal("abc", "ZONES.011"), "", "",
         {"# NUMBER OF MODES: abc in MODEL SECTION: a multi-modal model has a whole number of 2 to 4 modes"}},
        {"no number of modes", multimodal("", "ZONES.011"), "", "", {"# NUMBER OF MODES:  in MODEL SECTION"}},
        {"a negative number of modes", multimodal("-3", "ZONES.011"), "", "", {"# NUMBER OF MODES: -3 in MODEL"}},
        {"one mode", multimodal("1", "ZONES.011"), "", "", {"# NUMBER OF MODES: 1 in MODEL"}},
        {"a number of modes with decimals", multimodal("2.9", "ZONES.011"), "", "", {"# NUMBER OF MODES: 2.9 in"}},
        {"more modes than a model has", multimodal("9", "ZONES.011"), "", "", {"# NUMBER OF MODES: 9 in MODEL"}},
        {"a mode table named in more than 32 characters", multimodal("2", std::string(33, 'M') + ".011"), "", "",
         {"# MODE 1 DISTANCE TABLE: " + std::string(33, 'M') +
          ".011 in MODEL SECTION: a mode's distance table is named in at most 32 characters"}},
        {"a greedy result field name of 19 characters",
         greedy("GREEDYRESULTFIELD19"),
         "",
         "",
         {"Result field GREEDYRESULTFIELD19: a dBASE field name holds at most 10 characters; it would be cut to "
          "GREEDYRESU."}},
    };
    // A value read as another: a stop criterion, an option, a maximum
    // distance, a capacity or a mode's decay that no run takes, and a result
    // field's name that no dBASE header holds. Each is refused at its key.
    struct KeyCase {
        // Like the cases above but without a damaged file: the fault lies in the log alone, so
        // these runs use the restored files as they are.
        std::string name, log;
        std::vector<std::string> says;
    };
    // Filled step by step rather than written as one table, because many entries come from loops
    // that send the same wrong value through several models.
    std::vector<KeyCase> values;
    // A value of 100,000 characters is named by its beginning, without the why.
    const auto at_key = [](const std::string& key, const std::string& value, const std::string& why,
                           const std::string& section = "MODEL") {
        // Builds the fragment a refusal at a key must show, such as "# CAPACITY: 0 in MODEL
        // SECTION: " and the reason. An empty value leaves two spaces after the key, as the report
        // does. For a value above 200 characters only the key and the first 200 are expected,
        // since the report cuts long values and the whole would not be found.
        return value.size() > 200
                   ? std::vector<std::string>{"# " + key + " " + value.substr(0, 200)}
                   : std::vector<std::string>{"# " + key + " " + value + " in " + section + " SECTION: " + why};
    };
    // The lower case "percentage" is among the refused values: the word is taken only in capitals,
    // as in the two sound logs.
    for (const std::string criterion : {"percentage", "abc", "", "-7"})
        values.push_back({"a Garin-Lowry stop criterion " + criterion, lowry(criterion),
                          at_key("STOP CRITERION:", criterion, "a stop criterion is PERCENTAGE or ABSOLUTE")});
    const std::string maximum_why = "a maximum distance is 0 or [None] for none, or a number from 1.2E-38 to 3.4E+38";
    // 1e-300 and 1e-40 are read as 0 or a Single without its digits, which
    // the coefficients divide by.
    for (const std::string& maximum : {std::string(), std::string("abc"), std::string("\xff\xfe"),
                                      std::string(100000, 'x'), std::string("-7"), std::string("1e-300"),
                                      std::string("1e-40")}) {
        // Used only in the name of the case, so that a failure does not print a value of 100,000
        // characters; the log and the expected text get the whole value.
        const std::string shown = maximum.substr(0, 20);
        // Each value goes through the three commands that take a maximum distance, with the same
        // reason expected from all of them. A command that read the key in its own way would show
        // up here.
        values.push_back({"a catchment maximum distance " + shown, catchment(maximum),
                          at_key("MAXIMUM DISTANCE:", maximum, maximum_why)});
        values.push_back({"a Pareto maximum distance " + shown, pareto(maximum),
                          at_key("MAXIMUM DISTANCE:", maximum, maximum_why)});
        // The capacity of 25 is a sound one, so that the refusal can only come from the maximum
        // distance.
        values.push_back({"a proximity coefficients maximum distance " + shown, coefficients(maximum, "25"),
                          at_key("MAXIMUM DISTANCE:", maximum, maximum_why)});
    }
    // Zero is tried beside a negative number because the limit itself is excluded: a capacity has
    // to lie above 0.
    for (const std::string capacity : {"-7", "0"}) {
        values.push_back({"a proximity coefficients capacity " + capacity, coefficients("2", capacity),
                          at_key("CAPACITY:", capacity, "a capacity is a number above 0")});
        values.push_back({"a capacity in competition " + capacity, competition(capacity),
                          at_key("CAPACITY:", capacity, "a capacity is a number above 0")});
    }
    // Beyond the clients' total weight (10, 20 and 30) no centre is ever full.
    values.push_back({"a proximity coefficients capacity above the total weight", coefficients("2", "61"),
                      at_key("CAPACITY:", "61", "a capacity is at most the clients' total weight 60")});
    // The upper limit is tried just beyond it, with 61 against a total of 10 + 20 + 30 = 60, and
    // far beyond it with 1e30. In both, the message has to name the total computed from the
    // clients.
    values.push_back({"a capacity in competition of 1e30", competition("1e30"),
                      at_key("CAPACITY:", "1e30", "a capacity is at most the clients' total weight 60")});
    const std::string decay_why = "a mode's distance decay parameter is a number of 0 or more";
    // One mode is wrong and the other sound, once in each order, so the message must name the
    // right one: MODE 2 here and MODE 1 in the next case.
    values.push_back({"a second mode's decay -7", modes(".2", "-7"), at_key("MODE 2 DISTANCE DECAY PARAMETER:", "-7",
                                                                           decay_why)});
    values.push_back({"a base mode's decay -7", modes("-7", ".2"), at_key("MODE 1 DISTANCE DECAY PARAMETER:", "-7",
                                                                         decay_why)});
    // Both parameters are sound, so only the function can be refused; it reaches the second mode
    // alone.
    values.push_back({"a second mode's decay function abc", modes(".2", ".2", "abc"),
                      at_key("MODE 2 DISTANCE DECAY FUNCTION:", "abc",
                             "a mode's distance decay function is EXPONENTIAL or POWER")});
    const std::string letter = "a dBASE field name begins with a letter";
    // A digit, a number with a point and a name whose first byte lies outside ASCII. In "\xc4RGER"
    // the escape ends before the R, which is no hexadecimal digit. Each name is tried on five
    // models, since each names its result field under its own key or in its own section.
    for (const std::string name : {"0", "2.5", "\xc4RGER"}) {
        values.push_back({"a gravity result field " + name, gravity_field(name),
                          at_key("ORIGIN FIELD NAME SUMMED INTERACTION:", name, letter)});
        // The greedy model has a section of its own, so the default MODEL of at_key is overridden;
        // otherwise the expected text would name the wrong section.
        values.push_back({"a greedy result field " + name, greedy(name), at_key("RESULT FIELD:", name, letter, "SERVICE LOCATION MODEL")});
        values.push_back({"a Garin-Lowry result field " + name,
                          replaced(lowry("PERCENTAGE"), key_line("FIELD NAME ALLOCATED POPULATION:", "LOWRYPOP"),
                                   key_line("FIELD NAME ALLOCATED POPULATION:", name)),
                          at_key("FIELD NAME ALLOCATED POPULATION:", name, letter)});
        // The maximum distance is [None], one of the sound values, which leaves the name of the
        // centre field as the only fault.
        values.push_back({"a catchment centre field " + name, catchment("[None]", name),
                          at_key("FIELD NAME ALLOCATION CENTRE:", name, letter)});
        values.push_back({"a multi-modal result field " + name, modes(".2", ".2", "POWER", name),
                          at_key("FIELD NAME MODEL RESULTS:", name, letter)});
    }
    // The rest of the Garin-Lowry keys, the word options of the accessibility
    // commands, the model's name and a decay no Single holds.
    const auto lowry_with = [&](const std::string& key, const std::string& from, const std::string& value) {
        // The Garin-Lowry counterpart of gravity_value: `from` has to be the value lowry() writes
        // for that key.
        return replaced(lowry("PERCENTAGE"), key_line(key, from), key_line(key, value));
    };
    // Each row holds the key, the sound value to be replaced, the wrong value and the reason
    // expected. The second column must follow lowry() when a value is changed there, or replaced()
    // finds nothing to exchange.
    for (const auto& [key, from, value, why] : std::vector<std::array<std::string, 4>>{
             {"STOP VALUE:", "1", "-1", "a stop value is a number above 0"},
             {"STOP VALUE:", "1", "0", "a stop value is a number above 0"},
             {"POPULATION RATIO:", "2.9", "-1", "Population Ratio must be 1.0 or larger"},
             {"SERVICE RATIO:", ".25", "0", "a service ratio is above 0 and at most 1.0"},
             {"CONVERGENCE CRITERION BASE MODEL:", "1", "0", "a convergence criterion is a number above 0"},
             {"CONVERGENCE CRITERION SERVICE MODEL:", "1", "-1", "a convergence criterion is a number above 0"}})
        values.push_back({"a Garin-Lowry " + key + " " + value, lowry_with(key, from, value), at_key(key, value, why)});
    // A ratio of .5 is within its own range, above 0 and at most 1.0. It is refused only with the
    // population ratio: .5 * 2.9 = 1.45, which is not below 1.
    values.push_back({"a Garin-Lowry service ratio too large", lowry_with("SERVICE RATIO:", ".25", ".5"),
                      at_key("SERVICE RATIO:", ".5", "the service ratio times the population ratio 2.9 must be below 1")});
    // The keys after the model's name belong to a sound catchment run, so the name must be what is
    // refused, and at its own key.
    values.push_back({"a model of no such name",
                      replaced(catchment("[None]"), key_line("MODEL OPTION:", "regular catchment areas"),
                               key_line("MODEL OPTION:", "abc")),
                      at_key("MODEL OPTION:", "abc", "no model of this program is named so")});
    values.push_back({"a count option that is a word",
                      replaced(catchment("[None]"), key_line("COUNT OPTION:", "WEIGHT"), key_line("COUNT OPTION:", "abc")),
                      at_key("COUNT OPTION:", "abc", "a count option is WEIGHT or FREQUENCY")});
    // Only TRUE and FALSE are taken; another word must not pass for one of them.
    values.push_back({"a duplicates option that is a word",
                      replaced(pareto("6"), key_line("RETAIN ALL DOMINATING DUPLICATES:", "FALSE"),
                               key_line("RETAIN ALL DOMINATING DUPLICATES:", "abc")),
                      at_key("RETAIN ALL DOMINATING DUPLICATES:", "abc", "the option is TRUE or FALSE")});
    // 1e30 passes the test for 0 or more that catches -7. It is refused for its size against the
    // shortest distance, so a different reason is expected.
    values.push_back({"a second mode's decay 1e30", modes(".2", "1e30"),
                      at_key("MODE 2 DISTANCE DECAY PARAMETER:", "1e30",
                             "Distance Decay Parameter too large; conflicts with shortest distance")});
    // A population ratio of 1e30 satisfies its own rule of 1.0 or larger. The refusal therefore
    // comes at SERVICE RATIO, read after it, where .25 * 1e30 is far above 1, although the value
    // that was changed stands under the other key.
    values.push_back({"a Garin-Lowry population ratio 1e30", lowry_with("POPULATION RATIO:", "2.9", "1e30"),
                      at_key("SERVICE RATIO:", ".25", "the service ratio times the population ratio 1e30 must be")});
    values.push_back({"a Garin-Lowry base decay 1e30", lowry_with("DISTANCE DECAY PARAMETER BASE MODEL:", ".25", "1e30"),
                      at_key("DISTANCE DECAY PARAMETER BASE MODEL:", "1e30", "Distance Decay Parameter too large")});
    // The client and the centre file both hold the same full path in the sound log. Each is
    // emptied in turn, and the message must say which of the two it concerns.
    for (const auto& [side, who] : {std::pair{"CLIENT", "the clients"}, std::pair{"CENTRE", "the centres"}}) {
        const std::string key = std::string(side) + " FILE NAME:";
        values.push_back({"no " + key,
                          replaced(catchment("[None]"), key_line(key, folder + "/ZONES001.DBF"), key_line(key, "")),
                          at_key(key, "", std::string(who) + " are the origin or the destination file")});
    }
    // WEIGHT is still the count option here, so a field is needed; an empty name must not be read
    // as no weighting.
    values.push_back({"no weight field",
                      replaced(catchment("[None]"), key_line("WEIGHT FIELD NAME:", "O"), key_line("WEIGHT FIELD NAME:", "")),
                      at_key("WEIGHT FIELD NAME:", "", "a field is named here")});
    const std::string zones_table = folder + "/ZONES001.DBF";
    // Two faults under one key with two messages. A name that is no field of the table is refused
    // with the field and the path of the table, while an empty name is refused at the key itself.
    for (const std::string& field : {std::string("abc"), std::string()})
        values.push_back({"a mode's demand field '" + field + "'",
                          replaced(modes(".2", ".2"), key_line("MODE 2 DEMAND FIELD NAME:", "O"),
                                   key_line("MODE 2 DEMAND FIELD NAME:", field)),
                          field.empty() ? at_key("MODE 2 DEMAND FIELD NAME:", field, "a field of ZONES001.DBF is named")
                                        : std::vector<std::string>{"Field does not exist:\r\nabc in " + zones_table}});
    // "2.5" has a point but neither ending of a matrix, so it is refused by its name.
    values.push_back({"a mode's table that is no distance table",
                      replaced(modes(".2", ".2"), key_line("MODE 2 DISTANCE TABLE:", "ZONES.011"),
                               key_line("MODE 2 DISTANCE TABLE:", "2.5")),
                      at_key("MODE 2 DISTANCE TABLE:", "2.5", "a mode's distance table is a .011 or .012 file")});
    // Unlike the other logs this one works on the open table itself and writes no new file. A run
    // that went on in spite of the wrong value would change ZONES.011, which the comparison of
    // files would then show.
    const auto raise = [&](const std::string& value) {
        return test::full_header + test::open_section("open distance table", "ZONES.011", folder) +
               "# BEGIN OVERWRITE INTRAZONAL/MINIMUM DISTANCE SECTION\r\n" +
               key_line("REPLACE OPTION:", "raise minimum distance") + key_line("OVERWRITE VALUE:", value) +
               "# END OVERWRITE INTRAZONAL/MINIMUM DISTANCE SECTION\r\n";
    };
    const auto raise_refused = [](const std::string& value, const std::string& why) {
        return std::vector<std::string>{
            "# OVERWRITE VALUE: " + value + " in OVERWRITE INTRAZONAL/MINIMUM DISTANCE SECTION: " + why};
    };
    values.push_back({"a new minimum below the table's", raise("-1"),
                      raise_refused("-1", "a new minimum distance exceeds the table's minimum")});
    // The expected reason is the program's own constant, so a change of its wording does not break
    // this case.
    values.push_back({"a new minimum no table holds", raise("1e30"), raise_refused("1e30", table_reach_text)});
    // The name begins with a letter and so passes the first rule; it is the point inside it that
    // is refused.
    values.push_back({"a gravity result field with a point", gravity_field("SUM.O"),
                      at_key("ORIGIN FIELD NAME SUMMED INTERACTION:", "SUM.O",
                             "a dBASE field name holds only letters, digits and \"_\"")});
    // Each run fails naming what is wrong, and changes no file.
    const auto expect_refused = [&](const std::string& log, const std::vector<std::string>& says) {
        // The log, its report and the captured output are written by the replay itself, whatever
        // its outcome. They are left out of the comparison, or every run would count as one that
        // changed files.
        const auto files = [&] {
            auto found = test::folder_files(folder);
            for (const char* own : {"strict.flg", "strict_run.txt", "run.out", "run.err"})
                found.erase(own);
            return found;
        };
        // Taken after the caller has restored the files and put the damaged input in place, so the
        // damage counts as the state that must be kept.
        const auto before = files();
        const int status = test::replay_program(workspace, "strict.flg", log);
        const std::string text = report();
        // The status must be 1 exactly: 0 would be a false success, and a crash would give another
        // number. The text is cut to 3000 characters because a report may quote very long values.
        EXPECT_EQ(status, 1) << text.substr(0, 3000);
        // Every fragment is checked even when an earlier one is not found, so one failure shows
        // all that differs.
        for (const std::string& part : says)
            EXPECT_NE(text.find(part), std::string::npos) << part.substr(0, 200) << "\n" << text.substr(0, 3000);
        // A refusal also gives status 1 when it is worded badly. These two checks see to it that
        // the report neither calls it a programming error nor claims success beside it.
        EXPECT_EQ(text.find("Programming error"), std::string::npos) << text.substr(0, 3000);
        EXPECT_EQ(text.find("processed successfully"), std::string::npos) << text.substr(0, 3000);
        const auto after = files();
        // Each file found afterwards must have been there before with the same bytes, which
        // catches new and changed files. Once that holds, an equal number of files means that none
        // was deleted.
        for (const auto& [name, data] : after)
            EXPECT_TRUE(before.count(name) && before.at(name) == data) << name << " written or changed";
        EXPECT_EQ(after.size(), before.size()) << "a file went";
    };
    for (const KeyCase& v : values) {
        if (!mine())
            continue;
        SCOPED_TRACE(v.name);
        // An earlier case of the same part, or a sound run, may have changed an input; without
        // this its damage would be met again here.
        restore();
        expect_refused(v.log, v.says);
    }
    // These go last, and their numbers follow on from the two loops before. New entries in an
    // earlier list therefore move these cases to other parts, which does no harm as long as every
    // part counts alike.
    for (const auto& c : cases) {
        if (!mine())
            continue;
        SCOPED_TRACE(c.name);
        restore();
        // Skipped when no member is named. Otherwise the bytes replace the whole file, even when
        // there are none, which leaves an empty file. This must come after restore(), which would
        // put the sound file back.
        if (*c.member)
            test::write_file(workspace.file(c.member), c.bytes);
        expect_refused(c.log, c.says);
    }
}

// The range leaves out its upper end, so the parts are 0 to 11. It has to use the same constant as
// mine(): with fewer parts here, the runs of the others would not be replayed at all.
INSTANTIATE_TEST_SUITE_P(StrictInput, StrictInputPart, ::testing::Range(0, strict_parts));

// A comma marks the decimals of a coordinate stored as text as a point does:
// both build the same table.
TEST_F(StrictInput, ADecimalCommaReadsAsAPoint)
{
    const std::string folder = workspace.str();
    std::vector<std::vector<double>> cells;
    // Both rounds write the same table and the same output name; only the mark in the X of the
    // second place differs.
    for (const char* x : {"3.5", "3,5"}) {
        SCOPED_TRACE(x);
        restore();
        // The coordinates are character fields, so the text is stored as given. A numeric field
        // would be written from a number and could not hold the comma.
        dbase::TableWriter w(workspace.file("TEXT0001.DBF"),
                             {dbase::character_field("LABEL", 8), dbase::character_field("XCOORD", 13),
                              dbase::character_field("YCOORD", 13)});
        // A lies at the origin and B at (3.5, 4), so the distance between them depends directly on
        // how the decimals of X are read.
        w.append({std::string("A"), std::string("0"), std::string("0")});
        w.append({std::string("B"), std::string(x), std::string("4")});
        w.commit();
        // Written out here because the airline log of the other test opens the zones, while this
        // one has to open the table just written.
        const std::string log = test::full_header + test::open_section("open origin file", "TEXT0001.DBF", folder) +
                                test::open_section("open destination file", "TEXT0001.DBF", folder) +
                                "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" +
                                key_line("SHORTEST DISTANCE:", "0") + key_line("IMPEDANCE UNIT:", "Meters") +
                                key_line("FOLDER OUTPUT FILE:", folder + "/") + key_line("NAME OUTPUT FILE:", "T.010") +
                                "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
        ASSERT_EQ(test::replay_program(workspace, "strict.flg", log), 0) << report();
        // Read at once, since the second round writes T.011 again.
        cells.push_back(doubles("T.011"));
    }
    // Asserted before the comparison, since the last check reads the element at index 3.
    ASSERT_EQ(cells[0].size(), 6u);
    // Exact equality is meant: the same coordinates through the same computation must give the
    // same numbers.
    EXPECT_EQ(cells[0], cells[1]);
    // Equal tables could still both be wrong, so one distance is checked by itself: the root of
    // 3.5 * 3.5 + 4 * 4 = 28.25, about 5.315. An X cut off at its mark would be 3 and give 5.
    EXPECT_NEAR(cells[0][3], std::hypot(3.5, 4.0), 1e-5);
}

} // namespace strict_input_test_detail
} // namespace qv
