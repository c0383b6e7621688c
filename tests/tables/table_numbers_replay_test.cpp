// Numbers into and out of a table, replayed through the real program on the
// sample project. A number field that holds "nan", "inf" or "-inf" is
// refused by every command that reads numbers from a table: the run fails,
// the report names the record and the field, and every file is as it was
// (read as a number, such a value gave answers such as every place -1.00).
// A command that writes several result fields and is refused at a later one
// leaves every file as it was, not a table with some fields new. A table
// of another program with a number field wider than this program writes is
// read, but a command refuses to add its results to it, naming the field,
// and writes nothing (no "Programming error" halfway).
#include "platform/dbase.h"
#include "table_fixtures.h"
#include "support/log_sections.h"
#include "support/test_env.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cctype>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace qv {
namespace {

using test::key;
using test::section;

// Adds the colon to each name itself, so the pairs carry bare names; a caller that uses key()
// directly must write the colon where it wants one. The keys come out in the order of the pairs.
std::string keys(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text;
    for (const auto& [name, value] : pairs)
        text += key(name + ":", value);
    return text;
}

// The folder is given as ".", so the same log runs in whatever temporary folder the test has
// copied the project to.
std::string open_file(const std::string& option, const std::string& name)
{
    return section("FILE OPEN", keys({{"FILE OPEN OPTION", option}, {"FILE NAME", name}, {"FOLDER NAME", "."}}));
}

// The commands built by model() and service() work on an open map and an open distance table, so
// both put these two sections first.
const std::string map_and_table =
    open_file("open map file", "region.006") + open_file("open distance table", "ZONES.011");

// The option is written as the first key of the section and the pairs follow in the order given.
// The text has no log header: a test puts test::full_log_header before it when it replays the log.
std::string model(const std::string& option, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    return map_and_table + section("MODEL", key("MODEL OPTION:", option) + keys(pairs));
}

// A command on the places of REGION01.DBF weighted by LONGDIST, with more keys
// before its result.
std::string access(const std::string& option, const std::vector<std::pair<std::string, std::string>>& more)
{
    // Clients and centres are the same table, and the weights come from LONGDIST, so a bad value
    // put in that field meets the command whatever keys `more` adds.
    std::vector<std::pair<std::string, std::string>> pairs = {{"CLIENT FILE NAME", "./REGION01.DBF"},
                                                              {"COUNT OPTION", "WEIGHT"},
                                                              {"WEIGHT FIELD NAME", "LONGDIST"},
                                                              {"CENTRE FILE NAME", "./REGION01.DBF"}};
    pairs.insert(pairs.end(), more.begin(), more.end());
    // The result goes to MEASURE with two decimals. The comparison of text and number fields
    // further down reads that field back by name, and its tolerance rests on the two decimals.
    pairs.insert(pairs.end(), {{"FIELD NAME MODEL RESULTS", "MEASURE"}, {"FIELD DECIMALS MODEL RESULTS", "2"}});
    return model(option, pairs);
}

// `origin` and `destination` are names of keys, not of fields: both keys are given the field
// LONGDIST. No key here names a result field, so a test that needs results written to a table has
// to add such keys before the end of the section.
std::string gravity(const std::string& option, const std::string& origin, const std::string& destination)
{
    return model(option, {{origin, "LONGDIST"},
                          {destination, "LONGDIST"},
                          {"DISTANCE DECAY FUNCTION", "EXPONENTIAL"},
                          {"DISTANCE DECAY PARAMETER", ".25"},
                          {"BETA VALUE OPTION", "FIXED"},
                          {"CONVERGENCE CRITERION", "1"},
                          {"QUORVAN TABLE MODEL RESULTS", "FIXED"}});
}

// The category and type lead the section and the result field and run mode close it, so `pairs`
// holds just what lies between. The sites go to the field SITES, and the run is set not to be
// visual.
std::string service(const std::string& category, const std::string& type,
                    const std::vector<std::pair<std::string, std::string>>& pairs)
{
    return map_and_table +
           section("SERVICE LOCATION MODEL", key("MODEL CATEGORY:", category) + key("MODEL TYPE:", type) + keys(pairs) +
                                                 key("RESULT FIELD:", "SITES") + key("RUN MODE:", "NOT VISUAL"));
}

// The no-go key must stay first: a test below copies this list and sets the value of element 0 to
// RANK15 to read no-go locations from a field. A key put before it would be changed in its stead.
const std::vector<std::pair<std::string, std::string>> greedy_keys = {
    {"NO-GO LOCATIONS FIELD NAME", "[NONE]"},
    {"PARTIAL SOLUTION", "[NONE]"},
    {"WEIGHT", "LONGDIST"},
    {"DISTANCE RANGE", "12"},
    {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY)", "FIRST (ALPHABETICALLY) FROM LIST"},
    {"STOP CRITERION", "Number of identified sites reaches 3"}};

// The stored answer to the offer to add a new distance table to the project.
const std::string no_to_the_question =
    "     # BEGIN QUESTION\r\n        Do you wish to add the distance matrix to the current project?\r\n"
    "     # END QUESTION\r\n     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n";

// One command to replay, with the place where a test spoils its input: the tests put a value in
// record 3 of `field` in `table`, run `log`, and look for those names in the report.
struct Reader {
    // More than a label: readers() searches it for words that set numbers_only, two tests pick
    // their commands by its exact text, and its letters and digits become the name of the test.
    // Renaming a command can change what is tested.
    const char* command;
    // The sections alone, without the log header, which is put before them at each replay.
    std::string log;
    // The file name as it stands in the project folder, case included, since it is looked up among
    // the sample's files.
    const char* table;
    // Has to be a field the log makes the command read; a bad value in a field it passes over
    // would not be refused.
    const char* field;
    // Refuses a text field by its type: the field holds no numbers it reads.
    bool numbers_only = false;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Reader. Without it a failure would show the raw bytes of the struct instead
// of the command.
void PrintTo(const Reader& r, std::ostream* out)
{
    *out << r.command;
}

// Builds the list afresh at each call. The order matters to one test, which takes element 7 and
// expects "proximity count" there, so a new command is best added after that one.
std::vector<Reader> readers_of_every_kind()
{
    // A map with the places as origins and destinations, and the flows between them.
    const auto flows_over = [](const std::string& map) {
        // ORIGINS1.DBF serves as origins and destinations alike because the flows of FLOWS.DBF run
        // between places of that one table. FLOWS.DBF is made by sample_with_export, so these logs
        // need the sample that has gone through it.
        return open_file("open map file", map) + open_file("open origin file", "ORIGINS1.DBF") +
               open_file("open destination file", "ORIGINS1.DBF") + open_file("open flow file", "FLOWS.DBF");
    };
    // Sets the part of the map to show. The two commands that draw, gradient shading and desire
    // lines, put it between their open files and their DRAW section.
    const std::string view = section("VIEW", keys({{"VIEW OPTION", "zoom in and erase"},
                                                   {"X-MINIMUM", "-6"},
                                                   {"Y-MINIMUM", "0"},
                                                   {"X-MAXIMUM", "66"},
                                                   {"Y-MAXIMUM", "50"},
                                                   {"REFERENCE", "[Manual Zoom In]"}}));
    // These four key names are paired by the gravity commands: attractions on both sides for the
    // unconstrained model, origin constraints with destination attractions for the origin
    // constrained one, and constraints on both sides for the doubly constrained one. The potential
    // model uses the origin constraints alone.
    const std::string oc = "FIELD NAME ORIGIN CONSTRAINTS", oa = "FIELD NAME ORIGIN ATTRACTIONS";
    const std::string dc = "FIELD NAME DESTINATION CONSTRAINTS", da = "FIELD NAME DESTINATION ATTRACTIONS";
    // The competition distance is read from LONGDIST too, so in the competition commands the
    // weight and this distance meet the same bad value.
    const std::pair<std::string, std::string> competition = {"COMPETITION DISTANCE FIELD NAME", "LONGDIST"};
    // Keys shared by several commands below. They are typed as pairs so that they can stand in the
    // brace lists beside pairs written out in place.
    const std::pair<std::string, std::string> within = {"MAXIMUM DISTANCE", "12"}, capacity = {"CAPACITY", "25"};
    // Most commands are spoiled through LONGDIST. The catchment with linear optimisation counts by
    // frequency and so names no weight field; its bad value goes into its capacity field RANK15
    // instead. Commands on roads use LENGTH, and commands on flows use FLOW or TRIPS.
    return {
        {"unconstrained gravity", gravity("unconstrained gravity model", oa, da), "REGION01.DBF", "LONGDIST"},
        {"origin constrained gravity", gravity("origin constrained gravity model", oc, da), "REGION01.DBF", "LONGDIST"},
        {"doubly constrained gravity", gravity("doubly constrained gravity model", oc, dc), "REGION01.DBF", "LONGDIST"},
        {"Garin-Lowry",
         model("integrated gravity model (garin-lowry)", {{"FIELD NAME BASIC EMPLOYMENT", "LONGDIST"},
                                                          {"FIELD NAME RESIDENTIAL ATTRACTION", "LONGDIST"},
                                                          {"FIELD NAME SERVICE ATTRACTION", "LONGDIST"},
                                                          {"DISTANCE DECAY FUNCTION", "EXPONENTIAL"},
                                                          {"DISTANCE DECAY PARAMETER BASE MODEL", ".5"},
                                                          {"DISTANCE DECAY PARAMETER SERVICE MODEL", ".5"},
                                                          {"BETA VALUE OPTION", "FIXED"},
                                                          {"POPULATION RATIO", "2.9"},
                                                          {"SERVICE RATIO", ".25"},
                                                          {"CONVERGENCE CRITERION BASE MODEL", "1"},
                                                          {"CONVERGENCE CRITERION SERVICE MODEL", "1"},
                                                          {"STOP CRITERION", "PERCENTAGE"},
                                                          {"STOP VALUE", "1"},
                                                          {"FIELD NAME ALLOCATED POPULATION", "LOWRYPOP"},
                                                          {"FIELD DECIMALS ALLOCATED POPULATION", "2"}}),
         "REGION01.DBF", "LONGDIST"},
        {"origin constrained potential",
         model("origin constrained potential model", {{"DISTANCE DECAY FUNCTION", "EXPONENTIAL"},
                                                      {"DISTANCE DECAY PARAMETER", ".25"},
                                                      {"BETA VALUE OPTION", "FIXED"},
                                                      {"SCALE VALUE", "100"},
                                                      {oc, "LONGDIST"},
                                                      {"FIELD NAME MODEL RESULTS", "POTD"},
                                                      {"FIELD DECIMALS MODEL RESULTS", "2"}}),
         "REGION01.DBF", "LONGDIST"},
        {"threshold distance", access("regular threshold distance", {capacity}), "REGION01.DBF", "LONGDIST"},
        {"threshold distance in competition", access("threshold distance in competition", {competition, capacity}),
         "REGION01.DBF", "LONGDIST"},
        {"proximity count", access("regular proximity count", {within}), "REGION01.DBF", "LONGDIST"},
        {"proximity count in competition", access("proximity count in competition", {competition, within}),
         "REGION01.DBF", "LONGDIST"},
        {"proximity coefficients",
         access("proximity coefficients", {{"CAPACITY FIELD NAME", "LONGDIST"}, within, capacity}), "REGION01.DBF",
         "LONGDIST"},
        {"average distance in competition", access("average distance in competition", {competition}), "REGION01.DBF",
         "LONGDIST"},
        {"regular catchment areas",
         model("regular catchment areas", {{"CLIENT FILE NAME", "./REGION01.DBF"},
                                           {"COUNT OPTION", "WEIGHT"},
                                           {"WEIGHT FIELD NAME", "LONGDIST"},
                                           {"CENTRE FILE NAME", "./REGION01.DBF"},
                                           {"CAPACITY FIELD NAME", "LONGDIST"},
                                           within,
                                           {"FIELD NAME ALLOCATED DEMAND", "CADEMAND"},
                                           {"FIELD DECIMALS ALLOCATED DEMAND", "2"},
                                           {"FIELD NAME ALLOCATION CENTRE", "CACENTRE"}}),
         "REGION01.DBF", "LONGDIST"},
        {"catchment with linear optimisation",
         model("catchment areas with linear optimization", {{"CLIENT FILE NAME", "./REGION01.DBF"},
                                                            {"COUNT OPTION", "FREQUENCY"},
                                                            {"CENTRE FILE NAME", "./REGION01.DBF"},
                                                            {"CAPACITY FIELD NAME", "RANK15"},
                                                            {"FIELD NAME ALLOCATED DEMAND", "LPDEMAND"},
                                                            {"FIELD DECIMALS ALLOCATED DEMAND", "2"}}),
         "REGION01.DBF", "RANK15"},
        {"Pareto cover set",
         model("pareto cover set", {{"CLIENT FILE NAME", "./REGION01.DBF"},
                                    {"COUNT OPTION", "WEIGHT"},
                                    {"WEIGHT FIELD NAME", "LONGDIST"},
                                    {"CENTRE FILE NAME", "./REGION01.DBF"},
                                    within,
                                    {"RETAIN ALL DOMINATING DUPLICATES", "FALSE"},
                                    {"FIELD NAME PARETO DOMINATION RESULTS", "PARDOMI"},
                                    {"FIELD DECIMALS PARETO DOMINATION RESULTS", "2"}}),
         "REGION01.DBF", "LONGDIST"},
        {"multi-modal",
         model("multi modal", {{"NUMBER OF MODES", "2"},
                               {"MODE 1 DISTANCE TABLE", "ZONES.011"},
                               {"MODE 1 DISTANCE DECAY FUNCTION", "POWER"},
                               {"MODE 1 DISTANCE DECAY PARAMETER", ".5"},
                               {"MODE 1 DEMAND FIELD NAME", "LONGDIST"},
                               {"MODE 2 DISTANCE TABLE", "ZONES.011"},
                               {"MODE 2 DISTANCE DECAY FUNCTION", "POWER"},
                               {"MODE 2 DISTANCE DECAY PARAMETER", ".5"},
                               {"MODE 2 DEMAND FIELD NAME", "LONGDIST"},
                               {"SUPPLY FIELD NAME", "LONGDIST"},
                               {"FIELD NAME MODEL RESULTS", "MULTMODE"},
                               {"FIELD DECIMALS MODEL RESULTS", "2"}}),
         "REGION01.DBF", "LONGDIST"},
        {"greedy expansion", service("EXPANSION", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE", greedy_keys),
         "REGION01.DBF", "LONGDIST"},
        {"greedy coverage", service("EXPANSION", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE", greedy_keys),
         "REGION01.DBF", "LONGDIST"},
        {"reduction",
         service("REDUCTION", "REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE",
                 {{"FIXED LOCATIONS", "[NONE]"},
                  {"START LOCATIONS", "[NONE]"},
                  {"WEIGHT", "LONGDIST"},
                  {"DISTANCE RANGE", "[NONE]"},
                  {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY)", "FIRST (ALPHABETICALLY) FROM LIST"},
                  {"SOLUTION CONDITION", "Number of removed sites is 20"}}),
         "REGION01.DBF", "LONGDIST"},
        {"relocation",
         service("RELOCATION", "BEST AVERAGE OPTIMISATION",
                 {{"FIXED LOCATIONS", "[NONE]"},
                  {"NO-GO LOCATIONS FIELD NAME", "[NONE]"},
                  {"MOVABLE LOCATIONS", "RANK15"},
                  {"WEIGHT", "LONGDIST"},
                  {"DISTANCE RANGE", "[NONE]"}}),
         "REGION01.DBF", "LONGDIST"},
        {"combination", service("COMBINATION", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE", greedy_keys),
         "REGION01.DBF", "LONGDIST"},
        {"gradient shading",
         open_file("open map file", "region.006") + view +
             section("DRAW", keys({{"DRAW OPTION", "gradient shading"},
                                   {"NAME GRADIENT FIELD", "LONGDIST"},
                                   {"GRADIENT LOWER BOUND", "minimum"},
                                   {"GRADIENT UPPER BOUND", "maximum"},
                                   {"COLOR INTENSITY LOWER END RED", "100"},
                                   {"COLOR INTENSITY LOWER END GREEN", "100"},
                                   {"COLOR INTENSITY LOWER END BLUE", "60"},
                                   {"COLOR INTENSITY UPPER END RED", "20"},
                                   {"COLOR INTENSITY UPPER END GREEN", "60"},
                                   {"COLOR INTENSITY UPPER END BLUE", "20"}})),
         "REGION01.DBF", "LONGDIST"},
        {"network distance table",
         open_file("open map file", "roads.006") + open_file("open origin file", "ORIGINS1.DBF") +
             open_file("open destination file", "DESTS001.DBF") +
             section("CREATE NETWORK DISTANCE TABLE", keys({{"NAME ATTRIBUTE FILE", "ROADS003.DBF"},
                                                            {"FIELD NAME IMPEDANCE ATTRIBUTE", "LENGTH"},
                                                            {"CONNECT METHOD", "NODES"},
                                                            {"FIELD NAME ACCESS ATTRIBUTE", "LENGTH"},
                                                            {"MULTIPLICATION FACTOR", "1"},
                                                            {"SHORTEST DISTANCE", ".5"},
                                                            {"IMPEDANCE UNIT", "Kilometers"},
                                                            {"FOLDER OUTPUT FILE", "."},
                                                            {"NAME OUTPUT FILE", "NETNEW.010"}}) +
                                                          no_to_the_question),
         "ROADS003.DBF", "LENGTH"},
        // The program's own export of the sample's airline table, back.
        {"dBASE to distance table",
         section("FILE CONVERSION", keys({{"CONVERT OPTION", "dbase -> quorvan table"},
                                          {"INPUT FOLDER", "."},
                                          {"INPUT FILE", "AIRPAIRS.DBF"},
                                          {"OUTPUT FOLDER", "."},
                                          {"OUTPUT FILE", "BACK.010"},
                                          {"OUTPUT FILE MODE", "Overwrite"},
                                          {"ORIGIN FIELD", "ORIGIN"},
                                          {"DESTINATION FIELD", "DESTIN"},
                                          {"IMPEDANCE FIELD", "DISTANCE"},
                                          {"TABLE TYPE", "Airline Distance"},
                                          {"ORIGIN FILE", "./ORIGINS1.DBF"},
                                          {"DESTINATION FILE", "./DESTS001.DBF"},
                                          {"DIRECTIONALITY", "NO"}}) +
                                        no_to_the_question),
         "AIRPAIRS.DBF", "DISTANCE"},
        {"minimum sum aggregation",
         open_file("open map file", "region.006") +
             section("SPATIAL AGGREGATION", keys({{"AGGREGATION METHOD", "MINIMUM SUM"}}) +
                                                key("SUMMATION FIELD", "LONGDIST") +
                                                keys({{"STOP CRITERION", "NUMBER OF MAP OBJECTS LEFT"},
                                                      {"STOP CRITERION VALUE", "5"},
                                                      {"AGGREGATION RESULTS FIELD NAME", "SUMS"}})),
         "REGION01.DBF", "LONGDIST"},
        {"flow file", flows_over("region.006"), "FLOWS.DBF", "FLOW"},
        // A flow file's other field of sizes, which its open does not read.
        {"desire lines",
         flows_over("region.006") + view +
             section("DRAW", keys({{"DRAW OPTION", "draw desire lines from flow file"},
                                   {"PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31)", "3"},
                                   {"NAME FLOWSIZE FIELD", "TRIPS"},
                                   {"NAME ORIGIN REFERENCE FIELD", "ORIG"},
                                   {"NAME DESTINATION REFERENCE FIELD", "DEST"}})),
         "FLOWS.DBF", "TRIPS"},
        {"flow assignment",
         flows_over("roads.006") + section("FLOW ASSIGNMENT", keys({{"USE FLOWS FROM FILE", "DATABASE FILE"},
                                                                    {"NAME ATTRIBUTE FILE", "ROADS003.DBF"},
                                                                    {"FIELD NAME IMPEDANCE ATTRIBUTE", "LENGTH"},
                                                                    {"CONNECT METHOD", "NODES"},
                                                                    {"FIELD NAME ACCESS ATTRIBUTE", "LENGTH"},
                                                                    {"NAME FLOWSIZE FIELD", "TRIPS"},
                                                                    {"NAME ORIGIN REFERENCE FIELD", "ORIG"},
                                                                    {"NAME DESTINATION REFERENCE FIELD", "DEST"},
                                                                    {"FIELD NAME FLOW IN ANY DIRECTION", "FAANYDIR"},
                                                                    {"FIELD DECIMALS FLOW IN ANY DIRECTION", "1"}})),
         "FLOWS.DBF", "TRIPS"},
        {"flow export",
         flows_over("region.006") +
             section("FILE CONVERSION", keys({{"CONVERT OPTION", "Convert &Flow File selection to BNA"},
                                              {"INPUT FOLDER", "."},
                                              {"INPUT FILE", "FLOWS.DBF"},
                                              {"OUTPUT FOLDER", "."},
                                              {"OUTPUT FILE", "FLOWS.BNA"},
                                              {"OUTPUT FILE MODE", "Overwrite"},
                                              {"NAME FLOWSIZE FIELD", "TRIPS"},
                                              {"NAME ORIGIN REFERENCE FIELD", "ORIG"},
                                              {"NAME DESTINATION REFERENCE FIELD", "DEST"}})),
         "FLOWS.DBF", "TRIPS"},
        // Coordinates are a text field's numbers, refused by the map's range.
        {"airline distance table",
         open_file("open origin file", "REGION01.DBF") + open_file("open destination file", "REGION01.DBF") +
             section("CREATE AIRLINE DISTANCE TABLE", keys({{"SHORTEST DISTANCE", ".5"},
                                                            {"IMPEDANCE UNIT", "Kilometers"},
                                                            {"FOLDER OUTPUT FILE", "."},
                                                            {"NAME OUTPUT FILE", "NEW.010"}})),
         "REGION01.DBF", "XCOORD"},
    };
}

// Marks the commands that refuse a text field by its type. The mark comes from words in the
// command's name: "greedy" takes in both "greedy expansion" and "greedy coverage", and "gravity"
// takes in the three gravity models. A new command with one of these words in its name gets the
// mark as well.
std::vector<Reader> readers()
{
    std::vector<Reader> list = readers_of_every_kind();
    // The loop goes by reference so that the marks stay in the list, and the "or" with the old
    // value keeps a mark once a word has matched: for "reduction" the later words "relocation" and
    // "combination" do not clear it.
    for (Reader& r : list)
        for (const char* kind :
             {"gravity", "Garin-Lowry", "potential", "greedy", "reduction", "relocation", "combination"})
            r.numbers_only = r.numbers_only || std::string(r.command).find(kind) != std::string::npos;
    return list;
}

// Lets the report be searched without regard to the case in which it writes field and table names.
std::string lower(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for the negative values that
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Whether one line of `report` names the record, the field, the table and
// the value.
bool names_the_value(const std::string& report, const std::string& table, const std::string& field,
                     const std::string& value)
{
    // Goes through the report line by line, so that a record named on one line and a field on
    // another do not count as a match. The line is made lower case but `value` is not, so values
    // must be given in lower case, as "1e39" and not "1E39".
    std::size_t at = 0;
    while (at < report.size()) {
        // For a last line without a newline, find gives npos and the minimum brings it back to the
        // end of the text. The step to end + 1 then passes the size and ends the loop.
        const std::size_t end = std::min(report.find('\n', at), report.size());
        const std::string line = lower(report.substr(at, end - at));
        // The space after the 3 matters: the places table has 31 records, and without it "record
        // 30" and "record 31" would pass for record 3.
        if (line.find("record 3 ") != std::string::npos && line.find(lower(field)) != std::string::npos &&
            line.find(lower(table)) != std::string::npos && line.find(value) != std::string::npos)
            return true;
        at = end + 1;
    }
    return false;
}

// The log, the report and the two output files that a replay named "case.flg" leaves behind.
// Comparisons skip these, so a test that replays under another log name would see its own files
// counted as changes.
bool own(const std::string& name)
{
    return name == "case.flg" || name == "case_run.txt" || name == "run.out" || name == "run.err";
}

// The sample project in `folder`, made by replaying its log.
::testing::AssertionResult sample_project(const test::TempFolder& folder)
{
    // The copy comes first because the log to replay, region.flg, is read out of it. It is
    // replayed under the name sample.flg, and what the run writes stays in the folder as part of
    // the project.
    test::sample_copy(folder);
    // An exit code other than 0 turns into a failure that carries the run's error output, so the
    // calling test shows why the project could not be made.
    if (test::replay_program(folder, "sample.flg", test::read_file(folder.file("region.flg"))) != 0)
        return ::testing::AssertionFailure() << test::read_file(folder.file("run.err"));
    return ::testing::AssertionSuccess();
}

// The sample project with its airline table exported whole to AIRPAIRS.DBF.
::testing::AssertionResult sample_with_export(const test::TempFolder& folder)
{
    // A failure to make the project is handed on with its message. Exporting from a half-made
    // project would only hide the first cause.
    if (auto made = sample_project(folder); !made)
        return made;
    // The origin and destination files are opened before the conversion. Both cutoffs are
    // inactive, so no pair is left out for its distance.
    const std::string log = open_file("open origin file", "ORIGINS1.DBF") +
                            open_file("open destination file", "DESTS001.DBF") +
                            section("FILE CONVERSION", keys({{"CONVERT OPTION", "quorvan distance table -> dbase"},
                                                             {"INPUT FOLDER", "."},
                                                             {"INPUT FILE", "REGION.011"},
                                                             {"OUTPUT FOLDER", "."},
                                                             {"OUTPUT FILE", "AIRPAIRS.DBF"},
                                                             {"OUTPUT FILE MODE", "Overwrite"},
                                                             {"MINIMUM CUTOFF VALUE", "[Inactive]"},
                                                             {"MAXIMUM CUTOFF VALUE", "[Inactive]"}}));
    // The export runs under its own log name, which is why the message comes from export_run.txt
    // and why those two files are removed at the end.
    if (test::replay_program(folder, "export.flg", std::string(test::full_log_header) + log) != 0)
        return ::testing::AssertionFailure() << test::read_file(folder.file("export_run.txt"));
    // A flow table as the program writes one: sizes first, in a text field;
    // TRIPS another field of sizes.
    const dbase::Table places(folder.file("ORIGINS1.DBF"));
    // Six flows in a ring over the first six places, so ORIGINS1.DBF needs at least six records.
    // Flow 0 is "10.5" from place 0 to place 1 with "20.25" trips; flow 5 is "15.5" from place 5
    // back to place 0, since (5 + 1) % 6 is 0, with "25.25" trips.
    std::vector<std::vector<dbase::Value>> flows;
    for (std::int32_t k = 0; k < 6; ++k)
        flows.push_back({std::to_string(10 + k) + ".5", places.value(k, 0), places.value((k + 1) % 6, 0),
                         std::to_string(20 + k) + ".25"});
    // Sizes are text of 12 characters, wide enough for the longest value the tests put there. The
    // column order must match that of the rows built above: flow, origin, destination, trips.
    test::make_table(folder.file("FLOWS.DBF"),
                     {dbase::character_field("FLOW", 12), dbase::character_field("ORIG", 16),
                      dbase::character_field("DEST", 16), dbase::character_field("TRIPS", 12)},
                     flows);
    // The run's own files go, so that they are not taken into the sound copy from which each test
    // starts and against which it compares.
    fs::remove(folder.file("export.flg"));
    fs::remove(folder.file("export_run.txt"));
    for (const char* name : {"run.out", "run.err"})
        fs::remove(folder.file(name));
    return ::testing::AssertionSuccess();
}

// Every file of `folder` but the run's own as in `before`, none added.
void expect_as_it_was(const test::TempFolder& folder, const std::map<std::string, std::string>& before)
{
    // The `own` filter leaves out the run's log, report and output. It fits replays named
    // "case.flg"; the write-failure test below uses another name and brings its own filter.
    test::expect_files_as_they_were(folder.str(), before, own);
}

// `table` with field `name` made a text field of its width: the numbers it
// holds stay as they were written, right-aligned text.
std::string as_text_field(std::string table, const std::string& name)
{
    // Walks the field descriptors, 32 bytes each, from the end of the 32-byte file header to the
    // carriage return that closes the list. The name is compared with its closing zero byte, so a
    // field whose name merely begins with `name` is passed over.
    for (std::size_t at = 32; table.at(at) != '\r'; at += 32)
        if (table.compare(at, name.size() + 1, name + '\0') == 0) {
            // Byte 11 of a descriptor is the field's type and byte 17 its decimals, which a text
            // field does not have. The width in byte 16 and the records stay untouched, so no
            // offset in the table moves.
            table[at + 11] = 'C';
            table[at + 17] = '\0';
            return table;
        }
    // Reached when no descriptor matched. The failure is recorded but does not stop the test,
    // which goes on with the table unchanged.
    ADD_FAILURE() << "no field " << name;
    return table;
}

// The sample project made once; each test works on a copy of its own.
class NumberReaders : public ::testing::TestWithParam<Reader> {
protected:
    // GoogleTest counts the TEST_P tests and the TEST_F tests of this fixture as separate suites,
    // so this runs for both. The TEST_F tests have no parameter and must not call GetParam(); they
    // call readers() themselves.
    static void SetUpTestSuite()
    {
        sample_ = new test::TempFolder;
        // An ASSERT works here because the function returns void. It shows the text of the
        // AssertionResult, which holds the output of the run that failed.
        ASSERT_TRUE(sample_with_export(*sample_));
    }
    static void TearDownTestSuite()
    {
        // Set back to null after the delete, so that a suite of this fixture that runs later makes
        // a new sample and never meets a dangling pointer.
        delete sample_;
        sample_ = nullptr;
    }
    void SetUp() override
    {
        // Guards the dereference on the next line and ends the test here if no sample was set up.
        ASSERT_NE(sample_, nullptr);
        // Read once per test into memory. The tests take the sound bytes from here and write to
        // folder_, so the shared sample is not changed by them.
        sound_ = test::folder_files(sample_->str());
    }
    // The sample's files with `table` as given, and nothing else.
    void restore(const std::string& table, const std::string& bytes)
    {
        // A run may have made new files, such as a .BAK or an output table. They are removed
        // first, since a leftover could change what the next run finds or be counted as its
        // output.
        for (const auto& [name, data] : test::folder_files(folder_.str()))
            if (!sound_.count(name))
                fs::remove(folder_.file(name));
        // Writes all the sound files again, not just `table`, because an earlier run in the same
        // test may have changed any of them. A `table` that is not among the sample's names would
        // leave `bytes` unused.
        for (const auto& [name, data] : sound_)
            test::write_file(folder_.file(name), name == table ? bytes : data);
    }
    // The run is refused naming record 3, the field, the table and the
    // value, and every file is as it was.
    void expect_refused(const Reader& r, const std::string& table_bytes, const std::string& value)
    {
        // Restoring first makes the check repeatable: a test can call this in a loop over values
        // and each run starts from the same files.
        restore(r.table, table_bytes);
        // Taken after the restore, so the bad value is part of what must be left as it was.
        const auto before = test::folder_files(folder_.str());
        // The exit code must be exactly 1, the code these tests expect of a refused run. A crash
        // that ends with some other code fails here even if the files are untouched.
        EXPECT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + r.log), 1);
        const std::string report = test::read_file(folder_.file("case_run.txt"));
        EXPECT_TRUE(names_the_value(report, r.table, r.field, value)) << report;
        // Catches a run that did name the value but ended in an internal error instead of a plain
        // refusal.
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        expect_as_it_was(folder_, before);
    }

    // Shared by the tests of a suite and kept as a pointer, so that the folder is made when the
    // suite starts and removed when it ends, not at the program's start and exit.
    static test::TempFolder* sample_;
    // File names with their whole contents, as the sample has them before any value is spoiled.
    std::map<std::string, std::string> sound_;
    test::TempFolder folder_;
};
// The static member needs this one definition outside the class; SetUpTestSuite gives it its
// value.
test::TempFolder* NumberReaders::sample_ = nullptr;

// A number field holding what no finite number is.
TEST_P(NumberReaders, RefuseANumberFieldHoldingNoFiniteNumber)
{
    const Reader& r = GetParam();
    // These spellings are the ones that the usual text-to-number functions accept without an
    // error, so a check for a failed conversion alone would let them through.
    for (const char* value : {"nan", "inf", "-inf"}) {
        // The index 2 counts from 0, hence record 3 in the report. The field's type is left as the
        // sample has it.
        SCOPED_TRACE(value);
        // Record 3 holds the value.
        expect_refused(r, test::dbf_with_value(sound_.at(r.table), 2, r.field, value), value);
    }
}

// A text field is read by the same rule: what is no finite number, or no
// number a Single holds, is refused, not read as 0 or as the largest Single.
TEST_P(NumberReaders, RefuseATextFieldHoldingNoNumberASingleHolds)
{
    const Reader& r = GetParam();
    // The type changes once, before the loop, and each value is then put into this text form of
    // the table.
    const std::string text = as_text_field(sound_.at(r.table), r.field);
    // The last three are finite as written but too large: 1e400 is beyond a double, while 1e39 and
    // -1e39 fit a double and pass the Single's limit of about 3.4e38. A check made on the double
    // alone would miss those two.
    for (const char* value : {"nan", "inf", "-inf", "1e400", "1e39", "-1e39"}) {
        SCOPED_TRACE(value);
        // The commands that read number fields only refuse before they look at the value, so their
        // report cannot name record 3. They are checked below against another message.
        if (!r.numbers_only) {
            expect_refused(r, test::dbf_with_value(text, 2, r.field, value), value);
            continue;
        }
        restore(r.table, test::dbf_with_value(text, 2, r.field, value));
        const auto before = test::folder_files(folder_.str());
        EXPECT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + r.log), 1);
        const std::string report = test::read_file(folder_.file("case_run.txt"));
        // The message names the field and its table but no record, as the refusal is of the
        // field's type. It is the same for all the values in the list.
        EXPECT_NE(report.find(std::string("Wrong Data Type in batchfile for Field ") + r.field + " of " + r.table),
                  std::string::npos)
            << report;
        // A refusal by type must leave the files alone just as a refusal by value does.
        expect_as_it_was(folder_, before);
    }
}

// The number record 3 of `field` holds in `table`, as its field writes it;
// "2" where it is blank.
std::string held_text(const std::string& table_bytes, const std::string& field)
{
    // A table is opened by its path, so the bytes are first written to a file in a folder that
    // goes away with this function.
    test::TempFolder scratch;
    test::write_file(scratch.file("T.DBF"), table_bytes);
    const dbase::Table table(scratch.file("T.DBF"));
    const dbase::Value value = table.value(2, table.field_index(field));
    // The digits stand right-aligned in the field, so the leading spaces are dropped: "   12.5"
    // gives "12.5". Values that are not text fall through to "2".
    if (const auto* text = std::get_if<std::string>(&value))
        return std::string(text->begin() + static_cast<std::ptrdiff_t>(text->find_first_not_of(' ')), text->end());
    return "2";
}

// `plain` ("12.5", "3") in the other spellings the program writes or reads
// as the same number: the regional comma, the print form without the zero
// before its point, and the exponent form.
std::vector<std::string> spellings_of(const std::string& plain)
{
    // "12.5" becomes "12,5". A whole number has no point to replace and gets a decimal part first,
    // so "3" becomes "3,0" and still tests the comma.
    std::string comma = plain.find('.') == std::string::npos ? plain + ",0" : plain;
    std::replace(comma.begin(), comma.end(), '.', ',');
    // Only a zero at the very start is dropped: "0.5" gives ".5", while "10.5" stays as it is. The
    // space put before it in the result stands where the print form leaves room for a sign.
    std::string print = plain.rfind("0.", 0) == 0 ? plain.substr(1) : plain;
    // The shortest scientific form of a double takes at most 24 characters, so 32 are enough and
    // the error code of to_chars need not be looked at.
    char exponent[32];
    const auto end =
        std::to_chars(exponent, exponent + sizeof exponent, std::stod(plain), std::chars_format::scientific).ptr;
    // to_chars writes no closing zero, so the string is built from the two ends of what was
    // written. For 12.5 that is "1.25e+01", which the next step turns into "1.25E+01"; for 3 it is
    // "3E+00".
    std::string written(exponent, end);
    std::transform(written.begin(), written.end(), written.begin(), [](unsigned char c) { return std::toupper(c); });
    return {comma, " " + print, written};
}

// Every reader, on a text field, refuses what is no number, naming record,
// field, table and value, and writes nothing; the same number in each
// spelling gives the same files as its plain form.
TEST_P(NumberReaders, ATextIsANumberInEverySpellingWrittenAndNothingElse)
{
    const Reader& r = GetParam();
    const std::string text = as_text_field(sound_.at(r.table), r.field);
    // Each is close to a number in its own way: "0x10" is 16 to a reader that takes hexadecimal,
    // "1 5" starts with a valid number, "+inf" has a sign that the earlier values lack, and "." is
    // a point without digits.
    for (const char* value : {"abc", ".", "+inf", "0x10", "1 5"}) {
        SCOPED_TRACE(value);
        // As in the test before, the commands that read number fields only give the message about
        // the type and have no record to name.
        if (!r.numbers_only) {
            expect_refused(r, test::dbf_with_value(text, 2, r.field, value), value);
            continue;
        }
        restore(r.table, test::dbf_with_value(text, 2, r.field, value));
        const auto before = test::folder_files(folder_.str());
        EXPECT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + r.log), 1);
        EXPECT_NE(test::read_file(folder_.file("case_run.txt"))
                      .find(std::string("Wrong Data Type in batchfile for Field ") + r.field + " of " + r.table),
                  std::string::npos);
        expect_as_it_was(folder_, before);
    }
    // Nothing more to compare for these: they refuse a text field whatever number it holds, so no
    // spelling could give them a result.
    if (r.numbers_only)
        return;
    // Taken from the text form of the table, so the plain spelling is the one the sample itself
    // holds in record 3. Where there is none, "2" is used for the plain run and its spellings
    // alike.
    const std::string plain = held_text(text, r.field);
    // Runs the command with one spelling in record 3 and gives back the files it leaves, ready to
    // compare. Two results differ just where the command read the number differently, as the
    // traces of the spelling itself are taken out.
    const auto made = [&](const std::string& spelling) {
        restore(r.table, test::dbf_with_value(text, 2, r.field, spelling));
        // A failed run is reported with its spelling and report but does not stop the lambda; the
        // comparison of the files then shows what is different.
        EXPECT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + r.log), 0)
            << spelling << "\n"
            << test::read_file(folder_.file("case_run.txt"));
        auto files = test::folder_files(folder_.str());
        // The run's own files go, since the log and report of a run are not results. The loop
        // takes the next position from erase, because the erased one may not be used again.
        for (auto it = files.begin(); it != files.end();)
            it = own(it->first) ? files.erase(it) : std::next(it);
        // The table and its .BAK copy hold the spelling itself: compared with
        // the plain one in its place.
        const std::string stem = std::string(r.table).substr(0, std::string(r.table).rfind('.'));
        // The .BAK is there only if the command wrote to the table, hence the count first.
        // Indexing the map without it would add an empty entry and spoil the comparison of sizes.
        for (const std::string& name : {std::string(r.table), stem + ".BAK"})
            if (files.count(name))
                files[name] = test::dbf_with_value(files[name], 2, r.field, plain);
        return files;
    };
    // The plain run sets the standard. It goes through the same steps as the others, so a change
    // that the command makes with any spelling appears on both sides.
    const auto expected = made(plain);
    for (const std::string& spelling : spellings_of(plain)) {
        SCOPED_TRACE("\"" + spelling + "\" for " + plain);
        const auto files = made(spelling);
        // With equal sizes, finding each expected name below proves that the two sets of files are
        // the same and that no spelling made an extra one. It stops the test here if they are not.
        ASSERT_EQ(files.size(), expected.size());
        for (const auto& [name, bytes] : expected)
            EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name;
    }
}

// Weights each a Single but whose sum none holds are refused as too large,
// naming the field and the table, before the model runs: the sums would end
// it in a failure far from its cause (totals said to differ, no site to
// close, a calibration said impossible).
TEST_F(NumberReaders, WeightsWhoseSumNoSingleHoldsAreRefusedAsTooLarge)
{
    // Goes through the list itself because a TEST_F has no parameter. Four commands stand for the
    // rest: a gravity model, Garin-Lowry, a service model and an access measure.
    for (const Reader& r : readers()) {
        const std::string name = r.command;
        if (name != "doubly constrained gravity" && name != "Garin-Lowry" && name != "greedy expansion" &&
            name != "threshold distance")
            continue;
        SCOPED_TRACE(name);
        // Records 2 and 3 both get 3e38. Each is below the Single's limit of about 3.4e38, but
        // their sum of 6e38 is above it, so a check of single values finds nothing wrong and the
        // sum has to be checked. The inner call writes the first value, the outer one the second.
        restore(r.table,
                test::dbf_with_value(test::dbf_with_value(sound_.at(r.table), 1, r.field, "3e38"), 2, r.field, "3e38"));
        const auto before = test::folder_files(folder_.str());
        EXPECT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + r.log), 1);
        const std::string report = test::read_file(folder_.file("case_run.txt"));
        // The fault lies in the field as a whole, so the message names the field and table but no
        // record.
        EXPECT_NE(report.find(std::string("Field ") + r.field + " of " + r.table + " holds values too large"),
                  std::string::npos)
            << report;
        expect_as_it_was(folder_, before);
    }
}

// Each TEST_P runs once for each command. The function at the end gives the tests readable names
// in place of numbers.
INSTANTIATE_TEST_SUITE_P(TableNumbersReplay, NumberReaders, ::testing::ValuesIn(readers()),
                         [](const ::testing::TestParamInfo<Reader>& info) {
                             std::string name;
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so the rest is dropped: "Garin-Lowry" becomes "GarinLowry".
                             // The names must also differ, so two commands may not be alike in all
                             // but spaces and punctuation.
                             for (const char c : std::string(info.param.command))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// The values of `field` in the table at `path`, in stored order.
std::vector<dbase::Value> field_values(const std::string& path, const std::string& field)
{
    const dbase::Table table(path);
    std::vector<dbase::Value> out;
    // A field that is not there gives a negative index, and the loop condition then ends the loop
    // before its first pass. The caller gets an empty list and should check its size before using
    // an element.
    const int f = table.field_index(field);
    for (std::int32_t r = 0; f >= 0 && r < table.record_count(); ++r)
        out.push_back(table.value(r, f));
    return out;
}

// Numbers held as text are read as the same numbers held in a number field:
// a weight gives the same proximity counts, and the start and no-go
// locations of the service models are the places they mark; a text there
// that is no number is refused, naming record, field, table and value.
TEST_F(NumberReaders, ATextFieldOfNumbersReadsAsANumberFieldDoes)
{
    // Copied, because the list that readers() returns is gone after this statement. The check of
    // the name below fails if the order of the list has changed.
    const Reader count = readers()[7];
    ASSERT_EQ(std::string(count.command), "proximity count");
    std::vector<std::vector<dbase::Value>> measures;
    // First the number field, then the text field, so measures[0] and measures[1] hold the results
    // in that order. Restoring in between removes the MEASURE field that the first run added.
    for (const bool text : {false, true}) {
        restore(count.table, text ? as_text_field(sound_.at(count.table), count.field) : sound_.at(count.table));
        ASSERT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + count.log), 0)
            << test::read_file(folder_.file("case_run.txt"));
        measures.push_back(field_values(folder_.file(count.table), "MEASURE"));
    }
    // The text's numbers are read as Singles: the counts agree to their last
    // decimal but one.
    ASSERT_EQ(measures[0].size(), 31u);
    // Both sizes are asserted before the loop indexes the lists; a missing MEASURE field would
    // give a size of 0 and stop here.
    ASSERT_EQ(measures[1].size(), 31u);
    // MEASURE has two decimals, so one unit of the last is 0.01, and 0.011 lets that through with
    // room for binary rounding: 12.34 against 12.35 passes, 12.34 against 12.36 does not.
    for (std::size_t k = 0; k < measures[0].size(); ++k)
        EXPECT_NEAR(std::get<double>(measures[0][k]), std::get<double>(measures[1][k]), 0.011) << "record " << k + 1;

    // RANK15 alone becomes text. The weight LONGDIST stays a number field, since the service
    // models refuse a text weight by its type and would never come to the locations.
    const std::string ranks = as_text_field(sound_.at("REGION01.DBF"), "RANK15");
    // Written out instead of taken from the list, as the reduction there has no start locations.
    // Here they come from RANK15, and the run stops after two sites are removed.
    const std::string start =
        map_and_table +
        section("SERVICE LOCATION MODEL",
                key("MODEL CATEGORY:", "REDUCTION") +
                    key("MODEL TYPE:", "REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE") +
                    keys({{"FIXED LOCATIONS", "[NONE]"},
                          {"START LOCATIONS", "RANK15"},
                          {"WEIGHT", "LONGDIST"},
                          {"DISTANCE RANGE", "[NONE]"},
                          {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY)", "FIRST (ALPHABETICALLY) FROM LIST"},
                          {"SOLUTION CONDITION", "Number of removed sites is 2"}}) +
                    key("RESULT FIELD:", "SITES") + key("RUN MODE:", "NOT VISUAL"));
    // A copy, so that the shared keys keep "[NONE]" for the other tests. Element 0 is the no-go
    // key.
    std::vector<std::pair<std::string, std::string>> nogo = greedy_keys;
    nogo[0].second = "RANK15";
    const std::string coverage = service("EXPANSION", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE", nogo);
    // RANK15 marks three places; record 3 one more.
    restore("REGION01.DBF", test::dbf_with_value(ranks, 2, "RANK15", "1"));
    ASSERT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + start), 0)
        << test::read_file(folder_.file("case_run.txt"));
    // Two sites can be removed only if the marks were read from the text as start locations. The
    // exit code alone would not show that.
    EXPECT_NE(test::read_file(folder_.file("case_run.txt")).find("2 supply location(s) removed"), std::string::npos);
    // The same three values go through both uses of the field, start locations and no-go
    // locations, as the two could be read by different code.
    for (const std::string* log : {&start, &coverage}) {
        // One value of each kind from the earlier tests: no decimal number, no finite number, and
        // a finite one that no Single holds.
        for (const char* value : {"0x10", "nan", "1e39"}) {
            SCOPED_TRACE(value);
            restore("REGION01.DBF", test::dbf_with_value(ranks, 2, "RANK15", value));
            const auto before = test::folder_files(folder_.str());
            EXPECT_EQ(test::replay_program(folder_, "case.flg", std::string(test::full_log_header) + *log), 1);
            const std::string report = test::read_file(folder_.file("case_run.txt"));
            EXPECT_TRUE(names_the_value(report, "REGION01.DBF", "RANK15", value)) << report;
            expect_as_it_was(folder_, before);
        }
    }
}

// The regular catchment writes six fields into two tables.
std::string regular_catchment(const std::string& reach)
{
    // The reach is taken as text, so that a test can pass a spelling such as "1e-320" or "[None]"
    // to the log unchanged. The fields are CADEMAND, CACENTRE, CADISTAN, CAREMAIN, CAPXCOEF and
    // CATHDIST; CACENTRE alone has no key for decimals.
    return model("regular catchment areas", {{"CLIENT FILE NAME", "./REGION01.DBF"},
                                             {"COUNT OPTION", "WEIGHT"},
                                             {"WEIGHT FIELD NAME", "LONGDIST"},
                                             {"CENTRE FILE NAME", "./REGION01.DBF"},
                                             {"CAPACITY FIELD NAME", "LONGDIST"},
                                             {"MAXIMUM DISTANCE", reach},
                                             {"FIELD NAME ALLOCATED DEMAND", "CADEMAND"},
                                             {"FIELD DECIMALS ALLOCATED DEMAND", "2"},
                                             {"FIELD NAME ALLOCATION CENTRE", "CACENTRE"},
                                             {"FIELD NAME ALLOCATION DISTANCE", "CADISTAN"},
                                             {"FIELD DECIMALS ALLOCATION DISTANCE", "2"},
                                             {"FIELD NAME REMAINING DEMAND", "CAREMAIN"},
                                             {"FIELD DECIMALS REMAINING DEMAND", "2"},
                                             {"FIELD NAME PROXIMITY COEFFICIENT", "CAPXCOEF"},
                                             {"FIELD DECIMALS PROXIMITY COEFFICIENT", "2"},
                                             {"FIELD NAME THRESHOLD DISTANCE", "CATHDIST"},
                                             {"FIELD DECIMALS THRESHOLD DISTANCE", "2"}});
}

// A maximum distance above 0 that no Single holds would be read as 0 and
// divided by, giving centres a proximity coefficient of no number: it is
// refused at its key, and nothing is written.
TEST(TableNumbersReplay, ARegularCatchmentOfATinyReachIsRefusedAtItsKey)
{
    // The plain sample is enough here: the catchment uses the places table and the distance table,
    // not the exported pairs or the flows.
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    // Both are above 0 as doubles and become 0 as Singles, whose smallest value is about 1.4e-45.
    // 1e-300 is an ordinary double, while 1e-320 is below the normal range of doubles, where some
    // conversions report an underflow.
    for (const char* reach : {"1e-300", "1e-320"}) {
        SCOPED_TRACE(reach);
        const auto before = test::folder_files(folder.str());
        EXPECT_EQ(
            test::replay_program(folder, "case.flg", std::string(test::full_log_header) + regular_catchment(reach)), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        // The report must quote the key with the text as it was given, not as a number read and
        // printed again.
        EXPECT_NE(report.find(std::string("# MAXIMUM DISTANCE: ") + reach + " in MODEL SECTION"), std::string::npos)
            << report;
        // The refusal has to come before the first field is written. Unchanged files alone would
        // also be seen if fields had been written and then dropped.
        EXPECT_EQ(report.find("Writing field"), std::string::npos) << report;
        expect_as_it_was(folder, before);
    }
}

// A write that fails at any field, the later ones too, leaves both tables
// and their .BAK files as they were: the fields written before it are not
// put in place.
class CatchmentFaults : public test::ProgramTest {};

// Makes the first write fail, then the second, and so on, until a run has fewer writes than the
// number set and completes. The number of writes need not be known, and no point of failure is
// passed over.
TEST_F(CatchmentFaults, AWriteFailedAtAnyFieldLeavesEveryFileAsItWas)
{
    ASSERT_TRUE(sample_project(workspace));
    const std::string log = regular_catchment("[None]");
    // Taken once, before the first run. The files are not restored between runs: each failed run
    // must leave them as they were, so the next one starts from the same state.
    const auto before = test::folder_files(workspace.str());
    int fail_at = 1;
    for (;; ++fail_at) {
        // Ends the test if the command never completes, for instance because it fails for a reason
        // of its own; the loop would otherwise have no end.
        ASSERT_LT(fail_at, 5000);
        dbase::inject_write_failure(fail_at);
        replay_from_menu(log);
        // Set back to 0 right after the run, so that no failure stays set for what the test does
        // next or for the tests after it.
        dbase::inject_write_failure(0);
        // Success is read from the report. Any other ending counts as a failed write and goes on
        // to the comparison.
        if (report_text().find("completed successfully") != std::string::npos)
            break;
        SCOPED_TRACE("failed at write " + std::to_string(fail_at));
        // Runs from the menu leave files of other names than a replay of "case.flg", so `own` does
        // not fit. Here batch.flg and any name with "_run" in it are passed over.
        test::expect_files_as_they_were(workspace.str(), before, [](const std::string& name) {
            return name == "batch.flg" || name.find("_run") != std::string::npos;
        });
        // Stops at the first failed write that changed a file. Later runs would start from changed
        // files, and their differences would say nothing.
        ASSERT_FALSE(HasFailure());
    }
    // Failures came at the writes of all six fields.
    EXPECT_GT(fail_at, 6);
    // The completed run did change the table. Without this, a command that wrote nothing at all
    // would pass the comparisons above.
    EXPECT_NE(test::folder_files(workspace.str()).at("REGION01.DBF"), before.at("REGION01.DBF"));
}

// Changes the first occurrence only, and gives the text back as it was if `from` is not in it. The
// test below uses it to put keys in front of the line that ends a section, which `to` must
// therefore repeat.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The dBASE table `table` with a last field ODDFL, a number 255 characters
// wide and blank in every record, made byte by byte: no writer makes it.
std::string with_wide_number_field(const std::string& table)
{
    // Reads two bytes, the low one first, as the header stores its numbers. The casts to unsigned
    // char keep a byte of 0x80 or more from turning negative and spoiling the result.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(table[at]) |
                                        static_cast<unsigned char>(table[at + 1]) << 8);
    };
    // Takes the low two of the four bytes of the record count, which is enough up to 65535
    // records; the sample's table has 31.
    const std::size_t count = static_cast<unsigned char>(table[4]) | static_cast<unsigned char>(table[5]) << 8;
    // Byte 8 holds the length of the header, where the records start, and byte 10 the length of
    // one record, its deletion mark included.
    const std::size_t header = u16(8), length = u16(10);
    // A descriptor of zeros needs just three entries: the name from byte 0, the type in byte 11
    // and the width in byte 16. The decimals in byte 17 stay 0.
    std::string descriptor(32, '\0');
    descriptor.replace(0, 5, "ODDFL");
    descriptor[11] = 'N';
    descriptor[16] = static_cast<char>(255);
    // The last byte of the header is the mark that ends the descriptors. The new descriptor goes
    // in before it and the mark is put back after it, so ODDFL becomes the last field and the
    // others keep their places.
    std::string out = table.substr(0, header - 1) + descriptor + table.substr(header - 1, 1);
    const auto put16 = [&](std::size_t at, std::size_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    // The header grows by one descriptor and each record by the new field's width. With ten
    // fields, the header goes from 32 + 10 * 32 + 1 = 353 bytes to 385. Left at the old lengths, a
    // reader would start the records too early and cut them in the wrong places.
    put16(8, header + 32);
    put16(10, length + 255);
    // The records are cut by the old header and length, as `table` still has the old layout. The
    // new field is last, so its 255 spaces simply follow each record.
    for (std::size_t r = 0; r < count; ++r)
        out += table.substr(header + r * length, length) + std::string(255, ' ');
    // Whatever follows the last record, such as the end-of-file mark, is carried over unchanged.
    return out + table.substr(header + count * length);
}

TEST(TableNumbersReplay, ATableWithANumberFieldWiderThanAnyWrittenTakesNoResults)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    // Replaces the table in the project itself, so the commands read their weights from the table
    // that has the wide field.
    test::write_file(folder.file("REGION01.DBF"), with_wide_number_field(test::read_file(folder.file("REGION01.DBF"))));
    // Both commands must have a result to write, or there would be nothing to refuse. gravity()
    // names no result field, so its two keys are put in before the end of the section; the
    // catchment names CADEMAND in its own keys.
    const std::vector<std::pair<const char*, std::string>> runs = {
        {"gravity", replaced(gravity("doubly constrained gravity model", "FIELD NAME ORIGIN CONSTRAINTS",
                                     "FIELD NAME DESTINATION CONSTRAINTS"),
                             "# END MODEL SECTION",
                             key("ORIGIN FIELD NAME SUMMED INTERACTION:", "GRAVORIG") +
                                 key("ORIGIN FIELD DECIMALS SUMMED INTERACTION:", "2") + "# END MODEL SECTION")},
        {"catchment", model("regular catchment areas", {{"CLIENT FILE NAME", "./REGION01.DBF"},
                                                        {"COUNT OPTION", "WEIGHT"},
                                                        {"WEIGHT FIELD NAME", "LONGDIST"},
                                                        {"CENTRE FILE NAME", "./REGION01.DBF"},
                                                        {"FIELD NAME ALLOCATED DEMAND", "CADEMAND"},
                                                        {"FIELD DECIMALS ALLOCATED DEMAND", "2"}})}};
    for (const auto& [name, log] : runs) {
        SCOPED_TRACE(name);
        // Both runs share one folder. That works because the first must leave it unchanged, which
        // is checked before the second begins.
        const auto before = test::folder_files(folder.str());
        EXPECT_EQ(test::replay_program(folder, "case.flg", std::string(test::full_log_header) + log), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        // The message names the table that can take no field and the field that is the reason,
        // with its type and width.
        EXPECT_NE(report.find("No field can be added to REGION01.DBF: its field ODDFL (type 'N', 255 characters wide"),
                  std::string::npos)
            << report;
        // The width must be found before the writing starts; finding it halfway would show as an
        // internal error.
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        expect_as_it_was(folder, before);
    }
}

} // namespace
} // namespace qv
