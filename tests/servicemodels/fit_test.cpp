// A location table changed after its distance table was built, and still a
// sound dBASE file (its first record flagged deleted, its last record
// dropped, one record appended), no longer fits that table: every command
// that reads the table together with the location table refuses to run,
// replayed by the real program, and leaves every file as it was. The same
// commands run through on the table as it was built.
#include "platform/dbase.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace qv {
namespace fit_test_detail {
namespace {

std::string key(const std::string& k, const std::string& v)
{
    return "     # " + k + "\r\n        " + v + "\r\n";
}

std::string section(const std::string& name, const std::string& keys)
{
    return "# BEGIN " + name + " SECTION\r\n" + keys + "# END " + name + " SECTION\r\n";
}

std::string open_file(const std::string& option, const std::string& name, const test::TempFolder& folder)
{
    return section("FILE OPEN", key("FILE OPEN OPTION:", option) + key("FILE NAME:", name) +
                                    key("FOLDER NAME:", folder.str() + "/"));
}

std::string model(const std::string& option, const std::string& keys)
{
    return section("MODEL", key("MODEL OPTION:", option) + keys);
}

// The keys of an accessibility command on the squares as clients and centres.
std::string clients(const test::TempFolder& folder, const std::string& centre_keys = "")
{
    const std::string table = folder.file("ROWMAP01.DBF");
    return key("CLIENT FILE NAME:", table) + key("COUNT OPTION:", "WEIGHT") + key("WEIGHT FIELD NAME:", "POP") +
           centre_keys + key("CENTRE FILE NAME:", table);
}

std::string result(const std::string& name, const std::string& what = "MODEL RESULTS")
{
    return key("FIELD NAME " + what + ":", name) + key("FIELD DECIMALS " + what + ":", "2");
}

std::string gravity(const std::string& option, const std::string& origin, const std::string& destination,
                    const std::string& output)
{
    return model(option, key(origin, "POP") + key(destination, "CAP") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                             key("DISTANCE DECAY PARAMETER:", ".5") + key("BETA VALUE OPTION:", "FIXED") +
                             key("CONVERGENCE CRITERION:", "1") + key("QUORVAN TABLE MODEL RESULTS:", output));
}

std::string service(const std::vector<std::pair<std::string, std::string>>& rows)
{
    return test::model_section(rows);
}

struct Command {
    const char* name;
    std::string section;
    bool needs_map = false;
    const char* refusal = "The distance table does not fit the location table";
};

// Every command that reads the distance table with the location table, in
// an order in which each finds the fields the ones before it wrote.
std::vector<Command> commands(const test::TempFolder& folder)
{
    const std::string oc = "FIELD NAME ORIGIN CONSTRAINTS:", oa = "FIELD NAME ORIGIN ATTRACTIONS:";
    const std::string dc = "FIELD NAME DESTINATION CONSTRAINTS:", da = "FIELD NAME DESTINATION ATTRACTIONS:";
    const std::string competition = key("COMPETITION DISTANCE FIELD NAME:", "PRESENT");
    const std::string decay = key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".5") +
                              key("BETA VALUE OPTION:", "FIXED") + key("SCALE VALUE:", "100");
    const auto greedy = [](const char* category, const char* type, const char* range, const char* field) {
        return service({{"MODEL CATEGORY:", category},
                        {"MODEL TYPE:", type},
                        {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
                        {"PARTIAL SOLUTION:", "[NONE]"},
                        {"WEIGHT:", "POP"},
                        {"DISTANCE RANGE:", range},
                        {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
                        {"STOP CRITERION:", "Number of identified sites reaches 2"},
                        {"RESULT FIELD:", field},
                        {"RUN MODE:", "NOT VISUAL"}});
    };
    const auto conversion = [&](const char* option, const char* output) {
        return section("FILE CONVERSION", key("CONVERT OPTION:", option) + key("INPUT FOLDER:", folder.str() + "/") +
                                              key("INPUT FILE:", "ROW.011") +
                                              key("OUTPUT FOLDER:", folder.str() + "/") +
                                              key("OUTPUT FILE:", output) + key("OUTPUT FILE MODE:", "Overwrite") +
                                              key("MINIMUM CUTOFF VALUE:", "[Inactive]") +
                                              key("MAXIMUM CUTOFF VALUE:", "MAXIMUM"));
    };
    const char* cannot_convert = "regrets: Can't convert ROW.011";
    return {
        {"unconstrained gravity", gravity("unconstrained gravity model", oa, da, "GRAVU")},
        {"origin constrained gravity", gravity("origin constrained gravity model", oc, da, "GRAVO")},
        {"destination constrained gravity", gravity("destination constrained gravity model", oa, dc, "GRAVD")},
        {"doubly constrained gravity", gravity("doubly constrained gravity model", oc, dc, "GRAVB")},
        {"exploration", model("exploration doubly constrained model",
                              key(oc, "POP") + key(dc, "CAP") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                                  key("CONVERGENCE CRITERION:", "1"))},
        {"Garin-Lowry",
         model("integrated gravity model (garin-lowry)",
               key("FIELD NAME BASIC EMPLOYMENT:", "CAP") + key("FIELD NAME RESIDENTIAL ATTRACTION:", "POP") +
                   key("FIELD NAME SERVICE ATTRACTION:", "SERV") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                   key("DISTANCE DECAY PARAMETER BASE MODEL:", ".5") +
                   key("DISTANCE DECAY PARAMETER SERVICE MODEL:", ".5") + key("BETA VALUE OPTION:", "FIXED") +
                   key("POPULATION RATIO:", "2.9") + key("SERVICE RATIO:", ".25") +
                   key("CONVERGENCE CRITERION BASE MODEL:", "1") + key("CONVERGENCE CRITERION SERVICE MODEL:", "1") +
                   key("STOP CRITERION:", "PERCENTAGE") + key("STOP VALUE:", "1") +
                   result("LOWRYPOP", "ALLOCATED POPULATION") + result("LOWRYSRV", "ALLOCATED SERVICE EMPLOYMENT"))},
        {"origin constrained potential",
         model("origin constrained potential model", decay + key(oc, "POP") + result("POTD"))},
        {"destination constrained potential",
         model("destination constrained potential model", decay + key(dc, "CAP") + result("POTO"))},
        {"regular threshold distance",
         model("regular threshold distance", clients(folder) + key("CAPACITY:", "25") + result("THR"))},
        {"average threshold distance",
         model("average threshold distance", clients(folder) + key("CAPACITY:", "25") + result("AVG"))},
        {"threshold distance in competition", model("threshold distance in competition",
                                                    clients(folder) + competition + key("CAPACITY:", "25") +
                                                        result("THRC"))},
        {"regular proximity count",
         model("regular proximity count", clients(folder) + key("MAXIMUM DISTANCE:", "2") + result("PRX"))},
        {"proximity count in competition", model("proximity count in competition",
                                                 clients(folder, competition) + key("MAXIMUM DISTANCE:", "2") +
                                                     result("PRXC"))},
        {"average distance in competition", model("average distance in competition",
                                                  clients(folder, competition) + key("MAXIMUM DISTANCE:", "[None]") +
                                                      result("AVDC"))},
        {"worst case distance in competition", model("worst case distance in competition",
                                                     clients(folder, competition) +
                                                         key("MAXIMUM DISTANCE:", "[None]") + result("WCDC"))},
        {"proximity coefficients",
         model("proximity coefficients", clients(folder) + key("CAPACITY FIELD NAME:", "CAP") +
                                             key("MAXIMUM DISTANCE:", "2") + key("CAPACITY:", "25") +
                                             result("PRXCO"))},
        {"gravity surface",
         model("gravity surface",
               key("CURRENT CLIENT-SERVICE DISTANCE TABLE:", "ROW.011") +
                   key("POTENTIAL CLIENT-SERVICE DISTANCE TABLE:", "ROW.011") +
                   key("CURRENT SERVICE COUNT OPTION:", "WEIGHT") + key("CURRENT SERVICE WEIGHT FIELD NAME:", "CAP") +
                   key("CLIENT COUNT OPTION:", "WEIGHT") + key("CLIENT WEIGHT FIELD NAME:", "POP") +
                   key("POTENTIAL SERVICE COUNT OPTION:", "FREQUENCY") + key("DISTANCE DECAY FUNCTION:", "POWER") +
                   key("DISTANCE DECAY PARAMETER:", "1") + result("GSURF"))},
        {"regular catchment areas",
         model("regular catchment areas", clients(folder) + key("CAPACITY FIELD NAME:", "CAP") +
                                              key("MAXIMUM DISTANCE:", "3") +
                                              result("CADEMAND", "ALLOCATED DEMAND") +
                                              key("FIELD NAME ALLOCATION CENTRE:", "CACENTRE") +
                                              result("CADISTAN", "ALLOCATION DISTANCE") +
                                              result("CAREMAIN", "REMAINING DEMAND") +
                                              result("CAPXCOEF", "PROXIMITY COEFFICIENT") +
                                              result("CATHDIST", "THRESHOLD DISTANCE"))},
        {"second best catchment distance",
         model("second best catchment distance",
               clients(folder) + key("CAPACITY FIELD NAME:", "CAP") + key("MAXIMUM DISTANCE:", "3") +
                   key("FIELD NAME FIRST BEST ALLOCATION CENTRE:", "FBCENTRE") +
                   result("FBDISTAN", "FIRST BEST CATCHMENT DISTANCE") +
                   key("FIELD NAME SECOND BEST ALLOCATION CENTRE:", "SBCENTRE") +
                   result("SBDISTAN", "SECOND BEST CATCHMENT DISTANCE"))},
        {"second best catchment statistics",
         model("second best catchment statistics",
               key("CLIENT FILE NAME:", folder.file("ROWMAP01.DBF")) + key("COUNT OPTION:", "WEIGHT") +
                   key("WEIGHT FIELD NAME:", "POP") + key("ORIGINAL ALLOCATION CENTRE FIELD NAME:", "FBCENTRE") +
                   key("FIRST BEST ALLOCATION DISTANCE FIELD NAME:", "FBDISTAN") +
                   key("SECOND BEST ALLOCATION DISTANCE FIELD NAME:", "SBDISTAN") + key("MAXIMUM DISTANCE:", "3") +
                   result("SBAVRDIS", "AVERAGE SECOND BEST DISTANCE") +
                   result("SBWCSDIS", "WORST CASE SECOND BEST DISTANCE") +
                   result("SBUNIDEM", "UNIQUE ALLOCATED DEMAND"))},
        {"pareto cover set", model("pareto cover set", clients(folder) + key("MAXIMUM DISTANCE:", "2") +
                                                           key("RETAIN ALL DOMINATING DUPLICATES:", "FALSE") +
                                                           result("PARDOMI", "PARETO DOMINATION RESULTS") +
                                                           result("PAREQUA", "PARETO EQUAL RESULTS"))},
        {"lowest mean trip cost alternate",
         model("lowest mean trip cost alternate",
               clients(folder) + key("ALLOCATION CENTRE FIELD NAME:", "CACENTRE") +
                   key("ORIGINAL CAPACITY FIELD NAME:", "CAP") + result("MTTOT", "TOTAL TRIP LENGTH (ALL)") +
                   result("MTALL", "MEAN TRIP LENGTH (ALL)") + result("MTBST", "TOTAL TRIP LENGTH (BEST)") +
                   result("MTWST", "MEAN TRIP LENGTH (BEST)"))},
        {"lowest worst case cost alternate",
         model("lowest worst case cost alternate",
               clients(folder) + key("ALLOCATION CENTRE FIELD NAME:", "CACENTRE") +
                   key("ORIGINAL CAPACITY FIELD NAME:", "CAP") + key("NO-GO LOCATIONS FIELD NAME:", "NOGO") +
                   result("WCTOT", "TOTAL TRIP LENGTH (ALL)") + result("WCALL", "MEAN TRIP LENGTH (ALL)") +
                   result("WCBST", "TOTAL TRIP LENGTH (BEST)") + result("WCWST", "MEAN TRIP LENGTH (BEST)"))},
        {"location profiles", model("location profiles (individual)", clients(folder))},
        {"expansion (average)", greedy("EXPANSION", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE", "[NONE]", "RANKA"),
         true},
        {"coverage", greedy("EXPANSION", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE", "1", "RANKC"), true},
        {"reduction", service({{"MODEL CATEGORY:", "REDUCTION"},
                               {"MODEL TYPE:", "REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE"},
                               {"FIXED LOCATIONS:", "[NONE]"},
                               {"START LOCATIONS:", "START"},
                               {"WEIGHT:", "POP"},
                               {"DISTANCE RANGE:", "[NONE]"},
                               {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
                               {"SOLUTION CONDITION:", "Number of removed sites is 1"},
                               {"RESULT FIELD:", "RANKR"},
                               {"RUN MODE:", "NOT VISUAL"}}),
         true},
        {"relocation", service({{"MODEL CATEGORY:", "RELOCATION"},
                                {"MODEL TYPE:", "BEST AVERAGE OPTIMISATION"},
                                {"FIXED LOCATIONS: ", "[NONE]"},
                                {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                {"MOVABLE LOCATIONS: ", "MOVE"},
                                {"WEIGHT:", "POP"},
                                {"DISTANCE RANGE:", "[NONE]"},
                                {"RESULT FIELD:", "OPT"},
                                {"RUN MODE:", "NOT VISUAL"}}),
         true},
        {"combination",
         greedy("COMBINATION", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE", "1", "COMB"), true},
        {"export to dBASE", conversion("quorvan distance table -> dbase", "PAIRS.DBF"), false, cannot_convert},
        {"export to text", conversion("quorvan distance table -> text file", "PAIRS.TXT"), false, cannot_convert},
        {"intrazonal distances", section("OVERWRITE INTRAZONAL/MINIMUM DISTANCE",
                                         key("REPLACE OPTION:", "overwrite intrazonal distance") +
                                             key("OVERWRITE FIELD:", "SERV")),
         false, "but distance table ROW.011 has 5 rows"},
    };
}

// The files of `folder` other than those of a run (its log, report, output
// and the program's own folders), by name.
std::map<std::string, std::string> files_of(const test::TempFolder& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.rfind("case", 0) == 0 || name.rfind("run.", 0) == 0)
            continue;
        files[name] = test::read_file(entry.path().string());
    }
    return files;
}

void put_files(const test::TempFolder& folder, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, _] : files_of(folder))
        if (!files.count(name))
            fs::remove(folder.file(name));
    for (const auto& [name, bytes] : files)
        test::write_file(folder.file(name), bytes);
}

std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

std::uint16_t u16(const std::string& b, std::size_t at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

void set_count(std::string& b, std::uint32_t count)
{
    std::memcpy(b.data() + 4, &count, 4);
}

// The three changes, made to the file's bytes as another program would
// make them: each leaves a sound dBASE table.
std::string first_flagged_deleted(std::string b)
{
    b[u16(b, 8)] = '*';
    return b;
}

std::string last_dropped(std::string b)
{
    const std::uint32_t n = u32(b, 4);
    const std::size_t end = u16(b, 8) + std::size_t{u16(b, 10)} * n;
    b.erase(end - u16(b, 10), u16(b, 10));
    set_count(b, n - 1);
    return b;
}

std::string one_appended(std::string b)
{
    const std::uint32_t n = u32(b, 4);
    const std::size_t length = u16(b, 10);
    const std::size_t end = u16(b, 8) + length * n;
    b.insert(end, b.substr(end - length, length));
    set_count(b, n + 1);
    return b;
}

TEST(TableFit, EveryCommandRefusesALocationTableChangedAfterItsDistanceTable)
{
    test::TempFolder folder;
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}},
                           {"NOGO", {1, 0, 0, 0, 1}},
                           {"START", {0, -1, -1, -1, 0}},
                           {"MOVE", {1, 0, 0, 0, 1}},
                           {"CAP", {16, 16, 16, 16, 16}},
                           {"PRESENT", {1, 2, 1, 2, 1}},
                           {"SERV", {1, 2, 3, 2, 1}}});
    const std::string head = test::full_log_header + open_file("open map file", "rowmap.006", folder) +
                             open_file("open origin file", "ROWMAP01.DBF", folder) +
                             open_file("open destination file", "ROWMAP01.DBF", folder);
    const std::string build = section(
        "CREATE AIRLINE DISTANCE TABLE",
        key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Kilometers") +
            key("FOLDER OUTPUT FILE:", folder.str() + "/") + key("NAME OUTPUT FILE:", "ROW.010") +
            "     # BEGIN QUESTION\r\n        Airline distance matrix ROW successfully created.\r\n"
            "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n");
    const std::vector<Command> all = commands(folder);
    // The table as it was built: every command runs (the intrazonal
    // distances, which change the table, last).
    std::string sound_run = head + build;
    for (const Command& c : all)
        sound_run += c.section;
    ASSERT_EQ(test::replay_program(folder, "case.flg", sound_run), 0) << test::read_file(folder.file("case_run.txt"));
    ASSERT_THAT(test::field_values(folder, "RANKA"), testing::Contains(1.0));
    const std::map<std::string, std::string> built = files_of(folder);
    ASSERT_TRUE(built.count("PAIRS.DBF") && built.count("PAIRS.TXT") && built.count("GRAVB.013"));

    const std::string opened = head + open_file("open distance table", "ROW.011", folder);
    const std::string opened_without_map = test::full_log_header +
                                           open_file("open origin file", "ROWMAP01.DBF", folder) +
                                           open_file("open destination file", "ROWMAP01.DBF", folder) +
                                           open_file("open distance table", "ROW.011", folder);
    const struct {
        const char* name;
        std::string (*change)(std::string);
    } changes[] = {{"first record flagged deleted", first_flagged_deleted},
                   {"last record dropped", last_dropped},
                   {"one record appended", one_appended}};
    for (const auto& change : changes) {
        std::map<std::string, std::string> changed = built;
        changed["ROWMAP01.DBF"] = change.change(built.at("ROWMAP01.DBF"));
        for (const char* output : {"PAIRS.DBF", "PAIRS.TXT", "GRAVU.013", "GRAVO.013", "GRAVD.013", "GRAVB.013"})
            changed.erase(output);
        put_files(folder, changed);
        ASSERT_EQ(dbase::Table(folder.file("ROWMAP01.DBF")).record_count(),
                  change.change == one_appended ? 6 : 4);
        for (const Command& c : all) {
            SCOPED_TRACE(std::string(change.name) + ", " + c.name);
            const int status = test::replay_program(folder, "case.flg", (c.needs_map ? opened : opened_without_map) +
                                                                            c.section);
            const std::string report = test::read_file(folder.file("case_run.txt"));
            // The report's end says what stopped the run.
            const std::string end = report.substr(report.size() > 1500 ? report.size() - 1500 : 0);
            EXPECT_EQ(status, 1) << end;
            const std::size_t refused = report.find(c.refusal);
            EXPECT_NE(refused, std::string::npos) << c.refusal << "\n" << end;
            if (refused != std::string::npos) {
                // The message names the location table.
                const std::size_t from = refused > 200 ? refused - 200 : 0;
                EXPECT_THAT(report.substr(from, 600), testing::HasSubstr("ROWMAP01.DBF"));
            }
            EXPECT_EQ(report.find("Programming error"), std::string::npos) << end;
            const auto after = files_of(folder);
            EXPECT_TRUE(after == changed) << "a refused run changed the files";
            if (after != changed)
                put_files(folder, changed);
        }
    }
}

} // namespace
} // namespace fit_test_detail
} // namespace qv
