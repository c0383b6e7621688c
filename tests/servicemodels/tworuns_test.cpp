// Two copies of the program running models on one table at once: each
// adds its field to the zones' table of the README's sample, and a run that
// ends with status 0 has its field in the table, whichever went first.
#include "platform/dbase.h"
#include "servicemodels/sections.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string greedy(const char* type, const std::string& result)
{
    return test::model_section(
        {{"MODEL CATEGORY:", "EXPANSION"},
         {"MODEL TYPE:", type},
         {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
         {"PARTIAL SOLUTION:", "[NONE]"},
         {"WEIGHT:", "[NONE]"},
         {"DISTANCE RANGE:", "12"},
         {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
         {"STOP CRITERION:", "Number of identified sites reaches 2"},
         {"RESULT FIELD:", result},
         {"RUN MODE:", "NOT VISUAL"}});
}

TEST(TwoRuns, TwoModelRunsAtOnceOnOneTableEachKeepTheirField)
{
    test::TempFolder workspace;
    const fs::path sample = fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        fs::copy_file(sample / name, workspace.path() / name);
    ASSERT_EQ(test::wait_status(test::spawn_quorvan(
                  {"/DIR", workspace.str(), "/RUN", workspace.file("region.flg"), "/MUTE"}, workspace, "sample")),
              0)
        << test::read_file(workspace.file("sample.err"));
    // The project as the sample's log left it, with its distance table, in
    // a project file of each run's own.
    const std::string log = test::read_file(workspace.file("region.flg"));
    const std::size_t begin = log.rfind("# BEGIN PROJECT SECTION");
    ASSERT_NE(begin, std::string::npos);
    const std::string project = log.substr(begin, log.find("# END PROJECT SECTION", begin) - begin);
    const auto project_of = [&](const std::string& run) {
        std::string text = project;
        const std::string none = "# DISTANCE TABLE:\r\n        [None]";
        text.replace(text.find(none), none.size(), "# DISTANCE TABLE:\r\n        ./ZONES.011");
        text.replace(text.find("region.fpf"), 10, run + ".fpf");
        return test::full_log_header + text + "# END PROJECT SECTION\r\n";
    };
    struct Run {
        const char* tag;
        const char* type;
    };
    const Run runs[] = {{"CV", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE"},
                        {"AD", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE"}};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> pids;
        for (const Run& r : runs) {
            const std::string tag = r.tag + std::to_string(round);
            const fs::path runtime = workspace.path() / ("runtime-" + tag);
            fs::create_directory(runtime);
            fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
            test::write_file(workspace.file(tag + ".flg"), project_of(tag) + greedy(r.type, tag));
            test::SpawnOptions options;
            options.environment = {"XDG_RUNTIME_DIR=" + runtime.string()};
            pids.push_back(test::spawn_quorvan({"/DIR", workspace.str(), "/RUN", workspace.file(tag + ".flg"), "/MUTE"},
                                               workspace, tag, options));
        }
        std::vector<int> statuses;
        for (const int pid : pids)
            statuses.push_back(test::wait_status_within(pid, 300));
        const dbase::Table table(workspace.file("REGION01.DBF"));
        for (std::size_t k = 0; k < pids.size(); ++k) {
            const std::string tag = runs[k].tag + std::to_string(round);
            // The second waits for the first, and then works on what it left.
            EXPECT_EQ(statuses[k], 0) << tag << ": " << test::read_file(workspace.file(tag + ".err"))
                                      << test::read_file(workspace.file(tag + "_run.txt"));
            if (statuses[k] == 0) {
                EXPECT_GE(table.field_index(tag), 0) << tag << " ended with 0 without its field";
            }
        }
    }
}

} // namespace
} // namespace qv
