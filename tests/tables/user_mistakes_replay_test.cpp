// A replayed log with a user's mistake in it (a misspelt field, a file of no
// bytes) fails the run with a message that says what to mend, naming the
// field and its table or the file, never as an error of the program.
#include "platform/dbase.h"
#include "support/log_sections.h"
#include "support/test_env.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

void groups(const std::string& path)
{
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                                dbase::character_field("YCOORD", 13), dbase::character_field("GRP", 20),
                                dbase::numeric_field("WGT", 8, 2)});
    w.append({std::string("L1"), std::string("1"), std::string("2"), std::string("A"), 1.0});
    w.append({std::string("L2"), std::string("3"), std::string("4"), std::string("A"), 2.0});
    w.commit();
}

// Replays a log of one section holding one key and its value: the run is
// refused with a report that holds `says`, never a "Programming error", and
// the folder is as it was.
void expect_refused_at_key(const std::string& section, const std::string& key, const std::string& value,
                           const std::string& says)
{
    SCOPED_TRACE(section + " " + key + " '" + value.substr(0, 40) + "'");
    test::TempFolder ws;
    groups(ws.file("PAIRS001.DBF"));
    const auto before = test::folder_files(ws.str());
    const std::string log = std::string(test::full_log_header) + "# BEGIN " + section + " SECTION\r\n     # " + key +
                            "\r\n        " + value + "\r\n# END " + section + " SECTION\r\n";
    EXPECT_EQ(test::replay_program(ws, "run.flg", log), 1);
    const std::string report = test::read_file(ws.file("run_run.txt"));
    EXPECT_NE(report.find(says), std::string::npos) << report;
    EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
    auto after = test::folder_files(ws.str());
    for (const char* own : {"run.flg", "run_run.txt", "run.out", "run.err"})
        after.erase(own);
    EXPECT_EQ(after, before);
}

// A value refused at its key: the report says "# KEY VALUE in SECTION
// SECTION: why", after `lead`.
struct KeyCase {
    std::string section, key, value, why;
};

void expect_each_refused_at_key(const std::vector<KeyCase>& cases, const std::string& lead = "")
{
    for (const KeyCase& c : cases)
        expect_refused_at_key(c.section, c.key, c.value,
                              lead + "# " + c.key + " " + c.value + " in " + c.section + " SECTION: " + c.why);
}

TEST(UserMistakesReplay, TheMessageNamesWhatToMend)
{
    const struct {
        const char* log;
        const char* empty; // a file of no bytes put in the workspace
        std::string says;  // @WORKSPACE@ stands for the workspace
    } cases[] = {
        {"misspelt_gravity.flg", nullptr, "Field does not exist: GRQ in table @WORKSPACE@/PAIRS001.DBF"},
        {"misspelt_circle.flg", nullptr, "Field does not exist: GRQ in table @WORKSPACE@/PAIRS001.DBF"},
        {"misspelt_copy.flg", nullptr, "Field does not exist: LABLE in table @WORKSPACE@/PAIRS001.DBF"},
        {"misspelt_gravity.flg", "PAIRS001.DBF", "File is empty:\r\n@WORKSPACE@/PAIRS001.DBF"},
        {"unopened_flows.flg", nullptr, "No Flow File is open: there is no interaction to sum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        test::TempFolder ws;
        groups(ws.file("PAIRS001.DBF"));
        groups(ws.file("UNSET001.DBF"));
        if (c.empty)
            test::write_file(ws.file(c.empty), "");
        EXPECT_EQ(test::replay_program(ws, "run.flg", test::fixture_log(c.log, ws)), 1);
        const std::string report = test::read_file(ws.file("run_run.txt"));
        std::string says = c.says;
        if (const std::size_t at = says.find("@WORKSPACE@"); at != std::string::npos)
            says.replace(at, 11, ws.str());
        EXPECT_NE(report.find(says), std::string::npos) << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
    }
}

// Every command that reads a result's decimals from its log takes them by
// one rule: a value no result is written with halts the run at the key,
// before the command touches a table.
TEST(UserMistakesReplay, DecimalsNoResultIsWrittenWithAreRefusedAtTheKey)
{
    const char* const whole = "a result is written with a whole number of 0 to 15 decimals";
    const std::vector<KeyCase> cases = {
        {"SUM INTERACTION", "SUM ORIGIN FIELD DECIMALS:", "-1", whole},
        {"SUM INTERACTION", "INTRAZONAL DESTINATION FIELD DECIMALS:", "16", whole},
        {"FLOW ASSIGNMENT", "FIELD DECIMALS FLOW IN ANY DIRECTION:", "1e308", whole},
        {"TRANSPORT NETWORK ANALYSIS", "FIELD DECIMALS POSITION ON PATH:", "2.5", whole},
        {"LONGEST DISTANCE TO BOUNDARY", "FIELD DECIMALS LONGEST DISTANCE:", "abc", "it is no number"},
        {"COMPUTE VARIABLE", "FIELD DECIMALS:", "99999", whole},
        {"COMPUTE VARIABLE", "FIELD DECIMALS:", "nan", whole},
    };
    expect_each_refused_at_key(cases);
}

// A number a log holds for a drawing, a symbology, a label or a geometry
// command that is no number, or a palette the program has not, halts the run
// at its key: a word or an empty line once read as 0 (palette 0, a
// tolerance of 0, a label at the origin).
TEST(UserMistakesReplay, LoggedNumbersThatAreNoneAreRefusedAtTheKey)
{
    const char* const palette = "PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):";
    const char* const none = "it is no number";
    const char* const numbered = "a palette is numbered 0 to 31";
    const std::vector<KeyCase> cases = {
        {"DRAW", palette, "abc", none},
        {"DRAW", palette, "", none},
        {"DRAW", palette, "0x10", none},
        {"DRAW", palette, "32", numbered},
        {"DRAW", palette, "-1", numbered},
        {"DRAW", palette, "1e999", none},
        {"DRAW", "MAXIMUM NUMBER OF CLASSES:", "abc", none},
        {"DRAW", "GRADIENT LOWER BOUND:", "abc", none},
        {"DRAW", "INTERVAL WIDTH:", "", none},
        {"DRAW", "DRAWWIDTH (in pixels):", "nan", none},
        {"DISPLAY SYMBOLOGY", "SCALE VALUE:", "abc", none},
        {"DISPLAY LABELS", "X-OFFSET:", "", none},
        {"GENERALIZE", "GENERALIZE TOLERANCE:", "1,2.5", none},
        {"CHANGE TEXT", "FONT SIZE:", "twelve", none},
        {"DISPLAY LABELS", "FONT SIZE:", "", none},
        {"PALETTE ENTRY", "ARROW HEAD SIZE (1-25):", "abc", none},
        {"SPATIAL AGGREGATION", "STOP CRITERION VALUE:", "", none},
        {"FUSION REPORT PROCESSING", "NUMBER OF FUSION STEPS TO PROCESS:", "all", none},
        {"SUBSET", "SUBSET LOWER BOUND:", "abc", none},
        {"SUBSET", "NUMBER OF SELECTED OBJECTS:", "", none},
        {"CHANGE TEXT", "LEGEND ENTRY NUMBER (BOTTOM-UP 1-32):", "bottom", "an entry is TOP or its number"},
        {"FILE CONVERSION", "LATITUDE CENTRE:", "north", none},
        {"OVERWRITE INTRAZONAL/MINIMUM DISTANCE", "OVERWRITE VALUE:", "half", none},
        {"FILE CONVERSION", "SNAP PARAMETER:", "", "the grid is a number or NO SNAPPING"},
        {"VIEW", "X-MINIMUM:", "abc", none},
        {"VIEW", "X-MINIMUM:", "", none},
        {"VIEW", "X-MINIMUM:", "0x10", none},
        {"VIEW", "Y-MINIMUM:", ".", none},
        {"VIEW", "Y-MINIMUM:", "\t5", none},
        {"VIEW", "Y-MINIMUM:", "5e", none},
        {"PROJECT", "PROJECT FILE VERSION:", "1e400", "no Single holds it"},
    };
    expect_each_refused_at_key(cases);
}

// A result name, formula or file open option that no command can take halts
// the run at its key, naming key, value and limit, before a table is
// touched: never cut to what fits (two names of one beginning would write
// one field), never an empty name or a character a table's rebuild changes.
TEST(UserMistakesReplay, NamesAndOptionsThatDoNotFitAreRefusedAtTheKey)
{
    const char* const ten = "a dBASE field name holds at most 10 characters";
    const char* const changed = "a result field's name holds no \"&\", \"-\"";
    const std::string formula = "POP" + std::string(145, ' ') + "+" + std::string(145, ' ') + "1";
    const std::string huge(100000, 'x');
    const std::vector<KeyCase> cases = {
        {"SUM INTERACTION", "SUM ORIGIN FIELD NAME:", "SUMMEDORIGINSXX", ten},
        {"SUM INTERACTION", "SUM DESTINATION FIELD NAME:", "SUMMEDDESTINATIONSXXXXXXX", ten},
        {"SUM INTERACTION", "INTRAZONAL ORIGIN FIELD NAME:", "", "a result field needs a name"},
        {"COMPUTE VARIABLE", "FIELD NAME:", "COMPUTEDFIELD15", ten},
        {"COMPUTE VARIABLE", "FIELD NAME:", "COMPUTEDFIELDOFTWENTYFIVE", ten},
        {"COMPUTE VARIABLE", "FIELD NAME:", "-1", changed},
        {"COMPUTE VARIABLE", "FORMULA:", formula, "a formula holds at most 256 characters"},
        {"FLOW ASSIGNMENT", "FIELD NAME FLOW IN ANY DIRECTION:", "FLOWSINANYDIRECTION", ten},
        {"TRANSPORT NETWORK ANALYSIS", "FIELD NAME POSITION ON PATH:", "POSITIONONPATH", ten},
        {"FUSION REPORT PROCESSING", "FIELD NAME ENLARGED AREAS:", "ENLARGEDAREAS", ten},
        {"FUSION REPORT PROCESSING", "FIELD NAME ENLARGED AREAS:", "A&B", changed},
        {"FILE OPEN", "FILE OPEN OPTION:", "", "no file is opened so"},
        {"FILE OPEN", "FILE OPEN OPTION:", "open nothing", "no file is opened so"},
        {"FILE OPEN", "FILE NAME:", "", "a file is opened by its name"},
        {"CREATE HULL", "OUTPUT FILE MODE:", "abc", "the mode is Append or Overwrite"},
        {"MINIMUM BOUNDING CIRCLE", "OUTPUT FILE MODE:", "", "the mode is Append or Overwrite"},
    };
    expect_each_refused_at_key(cases, "Invalid value in batch file:\r\n");
    // An option of 100,000 characters is named by its beginning, and the
    // section that follows never runs on what the refused one left.
    test::TempFolder ws;
    groups(ws.file("PAIRS001.DBF"));
    const std::string log = std::string(test::full_log_header) +
                            "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        " + huge +
                            "\r\n     # FILE NAME:\r\n        PAIRS001.DBF\r\n     # FOLDER NAME:\r\n        " +
                            ws.str() + "/\r\n# END FILE OPEN SECTION\r\n# BEGIN DISSOLVE SECTION\r\n"
                            "     # DISSOLVE OPTION:\r\n        boundaries\r\n     # DISSOLVE FIELD:\r\n        GRP\r\n"
                            "     # OUTPUT FOLDER:\r\n        .\r\n     # OUTPUT FILE:\r\n        JOINED.006\r\n"
                            "# END DISSOLVE SECTION\r\n";
    EXPECT_EQ(test::replay_program(ws, "run.flg", log), 1);
    const std::string report = test::read_file(ws.file("run_run.txt"));
    EXPECT_NE(report.find("Invalid value in batch file:\r\n# FILE OPEN OPTION: " + huge.substr(0, 900)),
              std::string::npos)
        << report.substr(0, 3000);
    EXPECT_EQ(report.find("Programming error"), std::string::npos) << report.substr(0, 3000);
    EXPECT_FALSE(std::filesystem::exists(ws.file("JOINED.006")));
}

// A command option that is no option of the command would run as another
// (the nearest neighbours, the raise of the minimum distance, which rewrites
// the table): each is refused at its key, the files as they were.
TEST(UserMistakesReplay, OptionsOfNoSuchCommandAreRefusedAtTheKey)
{
    const char* const tree = "the option is full tree or nearest neighbors";
    const char* const replace = "the option is overwrite intrazonal distance or raise minimum distance";
    std::vector<KeyCase> cases;
    for (const std::string value : {"abc", "", "\xff\xfe", "-7", "0", "2.5", "full"}) {
        cases.push_back({"CREATE SPANNING TREE", "OPTION:", value, tree});
        cases.push_back({"OVERWRITE INTRAZONAL/MINIMUM DISTANCE", "REPLACE OPTION:", value, replace});
    }
    expect_each_refused_at_key(cases, "Invalid value in batch file:\r\n");
    const std::string huge(100000, 'x');
    expect_refused_at_key("CREATE SPANNING TREE", "OPTION:", huge, "# OPTION: " + huge.substr(0, 900));
    expect_refused_at_key("OVERWRITE INTRAZONAL/MINIMUM DISTANCE", "REPLACE OPTION:", huge,
                          "# REPLACE OPTION: " + huge.substr(0, 900));
}

// A result field's name that no dBASE header holds (a field name begins with
// a letter and holds letters, digits and "_") is refused at its key by every
// command that adds a field, by one rule: never written into a table. A test
// for each command's key.
class FieldNamesNoTableHolds : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(FieldNamesNoTableHolds, AreRefusedAtTheKey)
{
    const char* const letter = "a dBASE field name begins with a letter";
    const char* const only = "a dBASE field name holds only letters, digits and \"_\"";
    const auto [section, key] = GetParam();
    std::vector<KeyCase> cases;
    for (const auto& [value, why] : std::vector<std::pair<std::string, std::string>>{
             {"0", letter}, {"2.5", letter}, {"_POP", letter}, {"\xc4RGER", letter}, {"SUM\xe9", only},
             {"POP.2", only}, {"A/B", only}})
        cases.push_back({section, key, value, why});
    expect_each_refused_at_key(cases, "Invalid value in batch file:\r\n");
}

INSTANTIATE_TEST_SUITE_P(UserMistakesReplay, FieldNamesNoTableHolds,
                         ::testing::Values(std::pair("SUM INTERACTION", "SUM ORIGIN FIELD NAME:"),
                                           std::pair("COMPUTE VARIABLE", "FIELD NAME:"),
                                           std::pair("FLOW ASSIGNMENT", "FIELD NAME FLOW IN ANY DIRECTION:"),
                                           std::pair("TRANSPORT NETWORK ANALYSIS", "FIELD NAME POSITION ON PATH:"),
                                           std::pair("FUSION REPORT PROCESSING", "FIELD NAME ENLARGED AREAS:"),
                                           std::pair("LONGEST DISTANCE TO BOUNDARY", "FIELD NAME LONGEST DISTANCE:"),
                                           std::pair("ADD POLYGON LABEL TO ORIGIN FILE", "LABEL FIELD NAME:"),
                                           std::pair("ADD POLYGON LABEL TO DESTINATION FILE", "LABEL FIELD NAME:"),
                                           std::pair("SPATIAL AGGREGATION", "AGGREGATION RESULTS FIELD NAME:")),
                         [](const auto& info) {
                             // The section's words run together: SumInteraction.
                             std::string name;
                             bool start = true;
                             for (const char c : std::string(info.param.first)) {
                                 if (c != ' ')
                                     name += start ? c : static_cast<char>(std::tolower(c));
                                 start = c == ' ';
                             }
                             return name;
                         });

std::string key_line(const std::string& key, const std::string& value)
{
    return "     # " + key + "\r\n        " + value + "\r\n";
}

std::string section_of(const std::string& name, const std::string& keys)
{
    return "# BEGIN " + name + " SECTION\r\n" + keys + "# END " + name + " SECTION\r\n";
}

// What the menu checks before a command's dialog, a key left out and an
// option no frame holds are refused naming what is missing or wrong; a
// tessellation with a map open but no view says the view is missing.
TEST(UserMistakesReplay, WhatTheMenuWouldRefuseIsRefusedNamingWhatIsMissing)
{
    const std::string map = section_of(
        "FILE CONVERSION", key_line("CONVERT OPTION:", "bna -> quorvan") + key_line("INPUT FOLDER:", ".") +
                               key_line("INPUT FILE:", "region.bna") + key_line("OUTPUT FOLDER:", ".") +
                               key_line("OUTPUT FILE:", "REGION.006") + key_line("OUTPUT FILE MODE:", "Overwrite") +
                               key_line("OBJECT TYPE:", "polygon"));
    const std::string open_map = section_of("FILE OPEN", key_line("FILE OPEN OPTION:", "open map file") +
                                                             key_line("FILE NAME:", "REGION.006") +
                                                             key_line("FOLDER NAME:", "."));
    const struct {
        const char* name;
        std::string log;
        std::string says;
    } cases[] = {
        {"a flow option of no frame",
         section_of("SUBSET", key_line("SUBSET OPTION:", "select objects flow file") +
                                  key_line("SUBSET METHOD:", "FLOW") + key_line("FLOWS CONSIDERED:", "All flows")),
         "Invalid value in batch file:\r\n# FLOWS CONSIDERED: All flows in SUBSET SECTION: the option is To or from "
         "any tripend, To or from selected tripends or Between selected tripends"},
        {"circles of no grouping field",
         section_of("FILE OPEN", key_line("FILE OPEN OPTION:", "open origin file") +
                                     key_line("FILE NAME:", "PAIRS001.DBF") + key_line("FOLDER NAME:", ".")) +
             section_of("MINIMUM BOUNDING CIRCLE",
                        key_line("OPTION:", "centers and radius minimum bounding circle from origin file") +
                            key_line("FOLDER OUTPUT FILE:", ".") + key_line("NAME OUTPUT FILE:", "mbc.dbf") +
                            key_line("OUTPUT FILE MODE:", "Overwrite")),
         "# NAME AGGREGATION FIELD: (missing) in MINIMUM BOUNDING CIRCLE SECTION: the field that groups the places "
         "is named here"},
        {"flows combined with no flow table",
         section_of("COMBINE FLOWS",
                    key_line("FOLDER OUTPUT FILE:", ".") + key_line("NAME OUTPUT FILE:", "COMB0001.DBF")),
         "File not yet opened:\r\nCOMBINE FLOWS SECTION: In order to 'Combine Flow Data' you must activate a Flow "
         "File and a Flow Table in your project!"},
        {"a tessellation of no view",
         open_map + section_of("TESSELLATION",
                               key_line("TESSELLATION OPTION:", "regular tessellation") +
                                   key_line("TESSELLATION FRAME OPTION:", "ALL AREAS") +
                                   key_line("TESSELLATION TYPE:", "SQUARE") +
                                   key_line("NUMBER OF VERTICES INSIDE FRAME:", "2") +
                                   key_line("RADIX LENGTH:", "25") + key_line("OUTPUT FOLDER BNA-FILE:", ".") +
                                   key_line("OUTPUT FILENAME BNA-FILE:", "t.bna") +
                                   key_line("OUTPUT FOLDER QUORVAN FILE:", ".") +
                                   key_line("OUTPUT FILENAME QUORVAN FILE:", "t.006")),
         "no view is set on REGION.006: set a view first!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder ws;
        groups(ws.file("PAIRS001.DBF"));
        std::filesystem::copy_file(QUORVAN_FIXTURES + std::string("/../../examples/sample/region.bna"),
                                   ws.file("region.bna"));
        ASSERT_EQ(test::replay_program(ws, "map.flg", std::string(test::full_log_header) + map), 0);
        const auto before = test::folder_files(ws.str());
        EXPECT_EQ(test::replay_program(ws, "run.flg", std::string(test::full_log_header) + c.log), 1);
        const std::string report = test::read_file(ws.file("run_run.txt"));
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        test::expect_files_as_they_were(ws.str(), before, [](const std::string& name) {
            return name == "run.flg" || name == "run_run.txt" || name == "run.out" || name == "run.err" ||
                   name == "Quorvan.fpl";
        });
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A section whose project lacks the file it works on ("[None]", or none
// opened) says which one, never a "Programming error" or a file not found,
// and writes nothing.
TEST(UserMistakesReplay, ASectionWhoseProjectLacksItsInputSaysWhich)
{
    using test::key;
    const struct {
        std::string section, keys, says;
    } cases[] = {
        {"OVERWRITE INTRAZONAL/MINIMUM DISTANCE",
         key("REPLACE OPTION:", "overwrite intrazonal distance") + key("OVERWRITE VALUE:", "2"),
         "Distance Table not defined in batch file project session"},
        {"OVERWRITE INTRAZONAL/MINIMUM DISTANCE",
         key("REPLACE OPTION:", "raise minimum distance") + key("OVERWRITE VALUE:", "2"),
         "Distance Table not defined in batch file project session"},
        {"GENERALIZE",
         key("GENERALIZE METHOD:", "enhanced douglas-peuker(poiker)") + key("GENERALIZE TOLERANCE:", "12,5") +
             key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", "GEN.006"),
         "Map File not defined in batch file project session"},
        {"DISSOLVE",
         key("DISSOLVE OPTION:", "boundaries") + key("DISSOLVE FIELD:", "GRP") + key("OUTPUT FOLDER:", ".") +
             key("OUTPUT FILE:", "JOINED.006"),
         "Map File not defined in batch file project session"},
        {"AGGREGATE FLOWS",
         key("NAME FLOWSIZE FIELD:", "WGT") + key("NAME ORIGIN REFERENCE FIELD:", "LABEL") +
             key("NAME DESTINATION REFERENCE FIELD:", "LABEL") + key("AGGREGATE FLOW ORIGIN FILE:", "PAIRS001.DBF") +
             key("AGGREGATE FLOW ORIGIN FIELD:", "GRP") + key("AGGREGATE FLOW DESTINATION FILE:", "PAIRS001.DBF") +
             key("AGGREGATE FLOW DESTINATION FIELD:", "GRP") + key("OUTPUT FOLDER:", ".") +
             key("OUTPUT FILE:", "AGGR.DBF"),
         "Flow File not defined in batch file project session"},
        {"LABEL RELOCATE", "", "Map File not defined in batch file project session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + "\n" + c.keys);
        test::TempFolder ws;
        groups(ws.file("PAIRS001.DBF"));
        const auto before = test::folder_files(ws.str());
        const std::string log = std::string(test::full_log_header) + test::section(c.section, c.keys);
        EXPECT_EQ(test::replay_program(ws, "run.flg", log), 1);
        const std::string report = test::read_file(ws.file("run_run.txt"));
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        for (const char* wrong : {"Programming error", "File not found", ".DBF\r\n"})
            EXPECT_EQ(report.find(wrong), std::string::npos) << wrong << "\n" << report;
        auto after = test::folder_files(ws.str());
        for (const char* own : {"run.flg", "run_run.txt", "run.out", "run.err"})
            after.erase(own);
        EXPECT_EQ(after, before);
    }
}

} // namespace
} // namespace qv
