// The greedy expansion and reversed greedy reduction drivers leave the bytes
// they always left: the location table with every result field, the .BAK
// that survives the last run and the report with the inner steps ("/full"),
// replayed on a grid of squares and compared with the files kept in
// fixtures/servicemodels. A change to how the rounds work their fields must
// leave all three as they were.
#include "project/state.h"
#include "servicemodels/locationmodels.h"
#include "servicemodels/squares.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// Ten by ten squares, irregularly spaced, with weights of few values (equal
// scores, so the tie rules work), some no-go squares and a start set.
test::Squares grid()
{
    test::Squares sq;
    const int side = 10;
    for (int k = 0; k < side * side; ++k) {
        sq.corners.emplace_back(3 * (k % side) + (k * 7 % 5) * 0.25, 3 * (k / side) + (k * 11 % 3) * 0.5);
        sq.labels.push_back("S" + std::to_string(1000 + k * 37 % 100));
        sq.pop.push_back(k % 17 == 3 ? 0 : 1 + k * 37 % 9);
        sq.nogo.push_back(k % 23 == 4 ? 1 : 0);
        sq.start.push_back(k % 9 == 2 ? -1 : k % 13 == 5 ? 40 : 0);
    }
    return sq;
}

struct ModelRun {
    test::SquaresRun run;
    const char* tie = ""; // the selection method text, "" the first by label
};

std::string section(const ModelRun& r)
{
    std::string text = test::run_section(r.run);
    if (*r.tie) {
        const std::string first = "FIRST (ALPHABETICALLY) FROM LIST";
        text.replace(text.find(first), first.size(), r.tie);
    }
    return text;
}

// The table's bytes with the date of its last change (header bytes 1-3)
// blanked: the runs write today's.
std::string undated(std::string table)
{
    if (table.size() > 4)
        table.replace(1, 3, 3, '\0');
    return table;
}

// The report with the folder as @WORKSPACE@, without its date line when
// `dated` (a report file's second line).
std::string report_of(std::string report, const test::TempFolder& folder, bool dated)
{
    const std::size_t first = report.find("\r\n");
    const std::size_t second = first == std::string::npos ? first : report.find("\r\n", first + 2);
    if (dated && second != std::string::npos)
        report.erase(first + 2, second - first);
    const std::string path = folder.str();
    for (std::size_t at = report.find(path); at != std::string::npos; at = report.find(path, at))
        report.replace(at, path.size(), "@WORKSPACE@");
    return report;
}

struct Driver {
    const char* name;
    std::vector<ModelRun> runs;
};

const std::vector<Driver>& drivers()
{
    static const std::vector<Driver> all = {
        {"greedy",
         {{{"EXPANSION", 14, "", "Number of identified sites reaches 5", "G14T", "", "7.2"}},
          {{"EXPANSION", 14, "", "Percentage coverage reaches or exceeds 40%", "G14P", "", "5"}, "WHOLE LIST"},
          {{"EXPANSION", 14, "START", "Lastest identified site caters for at least 2 demand-units (like customers)",
            "G14V", "", "6"}},
          {{"EXPANSION", 15, "START", "Number of identified sites reaches 4", "G15"}},
          {{"EXPANSION", 16, "", "Number of identified sites reaches 3", "G16", "", "9"}},
          {{"EXPANSION", 17, "", "Number of identified sites reaches 3", "G17", "", "8"}},
          {{"EXPANSION", 18, "", "Number of identified sites reaches 3", "G18", "60", "12"}},
          {{"EXPANSION", 18, "", "Maximum Distance exceeds 8", "G18M", "80"}},
          {{"EXPANSION", 19, "", "Proximity Coefficient latest addition is at least 20", "G19", "50", "10"}},
          {{"EXPANSION", 14, "", "Number of identified sites reaches 2", "G14S", "", "7.2", "VISUAL"}}}},
        {"reduction",
         {{{"REDUCTION", 8, "START", "Number of removed sites is 3", "R8", "", "9"}},
          {{"REDUCTION", 9, "START", "Percentage coverage remains at least 60%", "R9", "", "6"}},
          {{"REDUCTION", 10, "START", "Number of removed sites is 2", "R10"}, "WHOLE LIST"},
          {{"REDUCTION", 11, "START", "Threshold value remains at least 40", "R11"}},
          {{"REDUCTION", 12, "START", "Distance does not exceed 9", "R12", "60"}},
          {{"REDUCTION", 13, "START", "Number of removed sites is 2", "R13", "60", "8"}},
          {{"REDUCTION", 11, "START", "Number of removed sites is 2", "R11S", "", "[NONE]", "VISUAL"}}}},
    };
    return all;
}

// Each driver replayed windowless (/RUN, the report as written) and from the
// menu with "/full" (the report window keeps every inner step).
struct Replay {
    std::size_t driver;
    bool menu;
};

class DriverBytes : public test::ProgramTest, public testing::WithParamInterface<Replay> {};

TEST_P(DriverBytes, GreedyDriversLeaveTheBytesTheyAlwaysLeft)
{
    const Driver& driver = drivers()[GetParam().driver];
    const bool menu = GetParam().menu;
    const test::TempFolder& folder = workspace;
    test::write_squares(folder, grid());
    std::string log = test::head_of_log(folder);
    for (const ModelRun& r : driver.runs)
        log += section(r);
    std::string report;
    if (menu) {
        shell.command_line = "quorvan /full";
        replay_from_menu(log.substr(log.find("# MENU BUTTON")));
        report = report_of(report_text(), folder, false);
        ASSERT_EQ(report.find("Error occured"), std::string::npos) << report;
        ASSERT_EQ(report.find("halted"), std::string::npos) << report;
    } else {
        const int status = test::replay_program(folder, "samebytes.flg", log, {"/full"});
        report = test::read_file(folder.file("samebytes_run.txt"));
        ASSERT_EQ(status, 0) << report << test::read_file(folder.file("run.err"));
        report = report_of(report, folder, true);
    }
    EXPECT_FALSE(test::has_temporary_field(folder));
    // Both ways leave the same tables.
    const std::string base = std::string("servicemodels/") + driver.name;
    EXPECT_TRUE(test::matches_golden(undated(test::read_file(folder.file("ROWMAP01.DBF"))), base + "_table.dbf"));
    EXPECT_TRUE(test::matches_golden(undated(test::read_file(folder.file("ROWMAP01.BAK"))), base + "_table.bak"));
    EXPECT_TRUE(test::matches_golden(report, base + (menu ? "_full_report.txt" : "_report.txt")));
}

INSTANTIATE_TEST_SUITE_P(ServiceModelReplay, DriverBytes,
                         testing::Values(Replay{0, false}, Replay{0, true}, Replay{1, false}, Replay{1, true}),
                         [](const testing::TestParamInfo<Replay>& info) {
                             return std::string(drivers()[info.param.driver].name) +
                                    (info.param.menu ? "_menu_full" : "_windowless");
                         });

// Greedy coverage works its rounds in memory where every value is a whole
// number; run from the menu without "/full" (the inner steps' lines are
// removed) it leaves the table, the .BAK and the report that the rounds of
// commands leave, with no-go sites, both tie rules that
// pick without chance, the coverage stop and the stop at all clients
// served. Where a weight is not whole, both ways are the commands'.
struct HeldCase {
    const char* name;
    ModelRun run;
    bool nogo = true;
    bool whole = true; // every weight whole: the rounds are held
};

const std::vector<HeldCase>& held_cases()
{
    static const std::vector<HeldCase> all = {
        {"top_first_by_label", {{"EXPANSION", 14, "", "Number of identified sites reaches 6", "G14T", "", "7.2"}}},
        {"coverage_without_nogo",
         {{"EXPANSION", 14, "", "Percentage coverage reaches or exceeds 40%", "G14P", "", "5"}},
         false},
        {"ties_first_by_label", {{"EXPANSION", 14, "", "Number of identified sites reaches 40", "G14F", "", "12"}}},
        {"all_served_whole_list",
         {{"EXPANSION", 14, "", "Number of identified sites reaches 40", "G14A", "", "12"}, "WHOLE LIST"}},
        {"weight_not_whole",
         {{"EXPANSION", 14, "", "Number of identified sites reaches 4", "G14W", "", "7.2"}},
         true,
         false},
    };
    return all;
}

class HeldRoundsBytes : public test::ProgramTest, public testing::WithParamInterface<std::size_t> {
protected:
    // One run of the case on fresh squares: the table, its .BAK and the
    // report, with the rounds held or not.
    std::vector<std::string> run(const HeldCase& c, bool held)
    {
        const test::TempFolder& folder = folders[held ? 1 : 0];
        test::Squares sq = grid();
        for (std::size_t k = 0; k < sq.pop.size(); ++k)
            sq.pop[k] = 1 + k * 37 % 9 + (!c.whole && k == 7 ? 0.5 : 0);
        test::write_squares(folder, sq);
        std::string log = test::head_of_log(folder) + section(c.run);
        if (!c.nogo) {
            const std::string nogo = "NO-GO LOCATIONS FIELD NAME:\r\n        NOGO";
            log.replace(log.find(nogo), nogo.size(), "NO-GO LOCATIONS FIELD NAME:\r\n        [NONE]");
        }
        greedy_rounds_in_memory = held;
        project.report_lines.clear();
        replay_from_menu(log.substr(log.find("# MENU BUTTON")));
        greedy_rounds_in_memory = true;
        // From the model on: a second replay in the process first unloads the files of the first.
        std::string report = report_of(report_text(), folder, false);
        report.erase(0, report.find("Processing SERVICE LOCATION MODEL SECTION"));
        EXPECT_EQ(report.find("Error occured"), std::string::npos) << report;
        EXPECT_FALSE(test::has_temporary_field(folder));
        return {undated(test::read_file(folder.file("ROWMAP01.DBF"))),
                undated(test::read_file(folder.file("ROWMAP01.BAK"))), report};
    }
    test::TempFolder folders[2];
};

TEST_P(HeldRoundsBytes, CoverageRoundsInMemoryLeaveTheBytesOfTheCommands)
{
    const HeldCase& c = held_cases()[GetParam()];
    const std::vector<std::string> commands = run(c, false);
    const int held_before = greedy_rounds_held;
    const std::vector<std::string> held = run(c, true);
    EXPECT_EQ(greedy_rounds_held - held_before, c.whole ? 1 : 0);
    const char* const what[] = {"table", "backup", "report"};
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(held[i], commands[i]) << what[i];
    // The rounds went on after the first, where the held ones begin.
    EXPECT_NE(held[2].find("Total number of (additional) supply locations: 3"), std::string::npos) << held[2];
}

INSTANTIATE_TEST_SUITE_P(ServiceModelReplay, HeldRoundsBytes, testing::Range<std::size_t>(0, held_cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return std::string(held_cases()[info.param].name);
                         });

} // namespace
} // namespace qv
