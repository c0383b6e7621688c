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
        std::string command = "cd '" + workspace.str() + "' && /usr/bin/python3 -B '" +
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

    // A log that opens the sample's project as its log left it, with its
    // distance table, then `sections`, replayed: the report.
    std::string replay_on_project(const std::string& sections)
    {
        const std::string log = test::read_file(workspace.file("region.flg"));
        const std::size_t begin = log.rfind("# BEGIN PROJECT SECTION");
        std::string project = log.substr(begin, log.find("# END PROJECT SECTION", begin) - begin);
        const std::string none = "# DISTANCE TABLE:\r\n        [None]";
        project.replace(project.find(none), none.size(), "# DISTANCE TABLE:\r\n        ./ZONES.011");
        test::write_file(workspace.file("models.flg"),
                         test::full_log_header + project + "# END PROJECT SECTION\r\n" + sections);
        const int status = test::wait_status(test::spawn_quorvan(
            {"/DIR", workspace.str(), "/RUN", workspace.file("models.flg"), "/MUTE"}, workspace, "models"));
        const std::string report = test::read_file(workspace.file("models_run.txt"));
        EXPECT_EQ(status, 0) << test::read_file(workspace.file("models.err")) << report;
        return report;
    }

    // The zones' table with the numeric field `name` added: 1 for the zones
    // labelled in `marked`, 0 for the others.
    void add_marks(const std::string& name, const std::vector<std::string>& marked)
    {
        const std::string path = workspace.file("REGION01.DBF");
        std::vector<dbase::Field> columns;
        std::vector<std::vector<dbase::Value>> rows;
        {
            const dbase::Table t(path);
            columns = t.fields();
            const int label = t.field_index("LABEL");
            for (std::int32_t r = 0; r < t.record_count(); ++r) {
                std::vector<dbase::Value> row;
                for (int f = 0; f < t.field_count(); ++f)
                    row.push_back(t.value(r, f));
                std::string text = std::get<std::string>(row[static_cast<std::size_t>(label)]);
                text.erase(text.find_last_not_of(' ') + 1);
                const bool mark = std::find(marked.begin(), marked.end(), text) != marked.end();
                row.emplace_back(std::in_place_type<double>, mark ? 1.0 : 0.0);
                rows.push_back(row);
            }
        }
        columns.push_back(dbase::numeric_field(name, 4, 0));
        dbase::TableWriter w(path, columns);
        for (const auto& row : rows)
            w.append(row);
        w.commit();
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

struct GreedyType {
    int type;
    const char* name;
};
const GreedyType greedy_types[] = {{14, "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE"},
                                   {15, "GREEDY - BEST EFFECT ON AVERAGE DISTANCE"},
                                   {16, "GREEDY - BEST EFFECT ON WORST CASE DISTANCE"},
                                   {17, "GREEDY - BEST MARKET POSITION"},
                                   {18, "GREEDY - BEST CUSTOMER DISTANCE"},
                                   {19, "GREEDY - BEST LOCATION PROFILE"}};

std::string expansion(const GreedyType& g, const std::string& nogo, const std::string& capacity,
                      const std::string& result)
{
    std::vector<std::pair<std::string, std::string>> rows = {{"MODEL CATEGORY:", "EXPANSION"},
                                                             {"MODEL TYPE:", g.name},
                                                             {"NO-GO LOCATIONS FIELD NAME:", nogo},
                                                             {"PARTIAL SOLUTION:", "[NONE]"},
                                                             {"WEIGHT:", "[NONE]"}};
    if (g.type >= 18)
        rows.emplace_back("THRESHOLD CAPACITY:", capacity);
    rows.insert(rows.end(), {{"DISTANCE RANGE:", "12"},
                             {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
                             {"STOP CRITERION:", "Number of identified sites reaches 2"},
                             {"RESULT FIELD:", result},
                             {"RUN MODE:", "NOT VISUAL"}});
    return test::model_section(rows);
}

// The report's part from the parameters of the run storing `result` on.
std::string run_of(const std::string& report, const std::string& result)
{
    const std::size_t at = report.find("Result Field: " + result + "\r\n");
    EXPECT_NE(at, std::string::npos) << result;
    return at == std::string::npos ? std::string() : report.substr(at, report.find("Ready running", at) - at);
}

// Every expansion type with a no-go field holding the sites each would
// choose first without it: each chooses first the site the tables give
// among the others, and never a no-go site. A capacity that no site
// gathers within the range, or no longer, is said so.
TEST_F(SampleModels, AnExpansionNeverChoosesANoGoSite)
{
    replay("");
    std::vector<std::string> nogo;
    for (const std::string& line : oracle("greedy_first.py", {"[NONE]", "12", "5"}))
        if (line.substr(3) != "none" && std::find(nogo.begin(), nogo.end(), line.substr(3)) == nogo.end())
            nogo.push_back(line.substr(3));
    ASSERT_GE(nogo.size(), 2u);
    add_marks("NOGO", nogo);
    const std::vector<std::string> first = oracle("greedy_first.py", {"[NONE]", "12", "5", "NOGO"});
    ASSERT_EQ(first.size(), 6u);
    std::string sections;
    for (const GreedyType& g : greedy_types)
        sections += expansion(g, "NOGO", "5", "NG" + std::to_string(g.type));
    // Eight zones never gather within 12; forty, more than there are, is
    // the whole demand, which no second site can gather again.
    sections += expansion(greedy_types[5], "NOGO", "8", "FAR19");
    sections += expansion(greedy_types[4], "NOGO", "40", "FAR18");
    const std::string report = replay_on_project(sections);
    const auto is_nogo = [&](const std::string& label) {
        return std::find(nogo.begin(), nogo.end(), label) != nogo.end();
    };
    for (std::size_t k = 0; k < 6; ++k) {
        const GreedyType& g = greedy_types[k];
        const std::string result = "NG" + std::to_string(g.type);
        SCOPED_TRACE(result);
        const std::string run = run_of(report, result);
        const std::vector<std::string> labels = lines_after(run, "Label new supply location(s): ");
        ASSERT_EQ(labels.size(), 2u) << run;
        EXPECT_EQ(std::to_string(g.type) + " " + labels[0], first[k]);
        for (const std::string& label : labels)
            EXPECT_FALSE(is_nogo(label)) << label;
        const std::string chosen = sites_of(result) + "/";
        for (const std::string& label : nogo)
            EXPECT_EQ(chosen.find(label + "/"), std::string::npos) << chosen;
        EXPECT_EQ(std::count(chosen.begin(), chosen.end(), '/'), 2) << chosen;
    }
    const std::vector<std::string> far = oracle("greedy_first.py", {"[NONE]", "12", "8", "NOGO"});
    ASSERT_EQ(far[5], "19 none");
    EXPECT_THAT(run_of(report, "FAR19"),
                testing::HasSubstr("!!!Proximity coefficient requirements can no longer be reached!!!!"));
    EXPECT_EQ(sites_of("FAR19"), "");
    // No site was added: the summary counts none and asks for no number of sites.
    EXPECT_THAT(run_of(report, "FAR19"), testing::HasSubstr("Top 0 supply locations found\r\n"));
    EXPECT_THAT(run_of(report, "FAR19"), testing::Not(testing::HasSubstr("supply locations requested")));
    EXPECT_THAT(run_of(report, "FAR19"), testing::Not(testing::HasSubstr("Number of supply locations required:")));
    // The whole demand: gathered once, by the site nearest to all of it.
    const std::string whole = oracle("greedy_first.py", {"[NONE]", "12", "40", "NOGO"})[4].substr(3);
    EXPECT_EQ(lines_after(run_of(report, "FAR18"), "Label new supply location(s): "), std::vector<std::string>{whole});
    EXPECT_THAT(run_of(report, "FAR18"),
                testing::HasSubstr("!!!Threshold distance capacity requirement can no longer be reached!!!"));
    EXPECT_EQ(sites_of("FAR18"), whole);
}

} // namespace
} // namespace qv
