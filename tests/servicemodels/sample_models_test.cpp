// Service-location models replayed through the real program on the
// README's sample, after the sample's own log has made its tables, against
// the results a python script makes from the same tables (skipped without
// numpy).
#include "platform/dbase.h"
#include "servicemodels/sections.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace qv {
namespace {

namespace fs = std::filesystem;

class SampleModels : public ::testing::Test {
protected:
    test::TempFolder workspace;

    void SetUp() override
    {
        if (!test::python_module_present("numpy"))
            GTEST_SKIP() << "numpy is not installed";
        const fs::path sample = fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
        for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
            fs::copy_file(sample / name, workspace.path() / name);
    }

    // The sample's log with `sections` after it, replayed: the report.
    std::string replay(const std::string& sections)
    {
        test::write_file(workspace.file("region.flg"), test::read_file(workspace.file("region.flg")) + sections);
        const int status = test::wait_status(test::spawn_quorvan(
            {"/DIR", workspace.str(), "/RUN", workspace.file("region.flg"), "/MUTE"}, workspace, "sample"));
        const std::string report = test::read_file(workspace.file("region_run.txt"));
        EXPECT_EQ(status, 0) << test::read_file(workspace.file("sample.err")) << report;
        return report;
    }

    // The lines the script `name` of the fixtures' models/ folder prints
    // when run on the zones' table and distances with `args`.
    std::vector<std::string> oracle(const std::string& name, const std::vector<std::string>& args)
    {
        std::string command = "cd '" + workspace.str() + "' && /usr/bin/python3 '" +
                              (fs::path(QUORVAN_FIXTURES) / "models" / name).string() + "' REGION01.DBF ZONES";
        for (const std::string& a : args)
            command += " '" + a + "'";
        command += " > oracle.txt";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<std::string> lines;
        std::istringstream in(test::read_file(workspace.file("oracle.txt")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The labels of the zones whose `field` holds a value above 0, in table
    // order, joined by "/".
    std::string sites_of(const std::string& field)
    {
        const dbase::Table t(workspace.file("REGION01.DBF"));
        const int f = t.field_index(field), label = t.field_index("LABEL");
        EXPECT_GE(f, 0) << field;
        std::vector<std::string> sites;
        for (std::int32_t r = 0; f >= 0 && r < t.record_count(); ++r) {
            const dbase::Value v = t.value(r, f);
            if (const double* d = std::get_if<double>(&v); d && *d > 0)
                sites.push_back(std::get<std::string>(t.value(r, label)));
        }
        std::sort(sites.begin(), sites.end());
        std::string out;
        for (std::string s : sites)
            out += (out.empty() ? "" : "/") + s.erase(s.find_last_not_of(' ') + 1);
        return out;
    }
};

// Every "<mark>..." line of the report, without the mark.
std::vector<std::string> lines_after(const std::string& report, const std::string& mark)
{
    std::vector<std::string> out;
    for (std::size_t at = report.find("\r\n" + mark); at != std::string::npos;
         at = report.find("\r\n" + mark, at + 2)) {
        const std::size_t begin = at + 2 + mark.size();
        out.push_back(report.substr(begin, report.find('\r', begin) - begin));
    }
    return out;
}

// The sample's three coverage sites compete for the zones' sizes: the
// moves, the end and the stored set are the ones the tables give; no centre
// moves onto its own site, and the set keeps its three sites.
TEST_F(SampleModels, HotellingMovesAsTheTablesGiveAndKeepsItsSites)
{
    const std::string report = replay(test::model_section({{"MODEL CATEGORY:", "RELOCATION"},
                                                           {"MODEL TYPE:", "HOTELLING"},
                                                           {"FIXED LOCATIONS:", "[NONE]"},
                                                           {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                                           {"MOVABLE LOCATIONS:", "RANK14"},
                                                           {"WEIGHT:", "SIZE"},
                                                           {"DISTANCE RANGE:", "[NONE]"},
                                                           {"RESULT FIELD:", "HOT5"},
                                                           {"RUN MODE:", "NOT VISUAL"}}));
    std::vector<std::string> expected = oracle("hotelling.py", {"SIZE", "RANK14"});
    ASSERT_GE(expected.size(), 2u);
    const std::string stored = expected.back().substr(std::string("stored ").size());
    const std::string end = expected[expected.size() - 2];
    expected.resize(expected.size() - 2);
    const std::vector<std::string> moves = lines_after(report, "Best relocation: ");
    EXPECT_GT(moves.size(), 3u);
    EXPECT_EQ(moves, expected);
    for (const std::string& move : moves)
        EXPECT_NE(move.substr(0, move.find(" -> ")), move.substr(move.find(" -> ") + 4)) << move;
    for (const std::string& sites : lines_after(report, "Current Sites: "))
        EXPECT_EQ(std::count(sites.begin(), sites.end(), '/'), 2) << sites;
    EXPECT_EQ(sites_of("HOT5"), stored);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '/'), 2) << stored;
    EXPECT_THAT(report, testing::HasSubstr(end == "end settled"
                                               ? "Note: Proposed solution is fully complient with the Hotelling "
                                                 "principle\r\nHotelling supply location set is stored in"
                                               : "Warning: Application of the true Hotelling principle runs in an "
                                                 "endless loop\r\nHotelling supply location set is stored in"));
}

} // namespace
} // namespace qv
