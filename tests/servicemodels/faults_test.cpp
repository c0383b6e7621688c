// A model run that fails at any write of the location table, its .BAK or
// their final replacement leaves both files as they were, with no working
// field and no temporary beside them; only a completed run changes them.
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "servicemodels/squares.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace qv {
namespace {

using Ranks = std::vector<std::optional<double>>;
using test::none;
namespace fs = std::filesystem;

class ModelFaults : public test::ProgramTest {
protected:
    std::vector<std::string> files() const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(workspace.path()))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(ModelFaults, ARunFailedAtAnyWriteLeavesTheTableAsItWas)
{
    struct Case {
        test::SquaresRun run;
        Ranks ranks;
    };
    const std::vector<Case> cases = {
        {{"EXPANSION", 15, "", "Number of identified sites reaches 2", "RANK15"}, {none, 2.0, none, 1.0, none}},
        {{"REDUCTION", 9, "START", "Number of removed sites is 1", "RANK9"}, {0.0, -1.0, 1.0, -1.0, 0.0}},
        // A driver that computes in memory and writes its result field once.
        {{"COMBINATION", 24, "", "Number of identified sites reaches 2", "OUT24", "30"}, {none, 2.0, none, 2.0, none}},
    };
    test::row_of_squares(workspace);
    const std::string head = test::head_of_log(workspace);
    replay_from_menu(head.substr(head.find("# MENU BUTTON")));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    // A .BAK of an earlier command is kept as it is too.
    test::write_file(workspace.file("ROWMAP01.BAK"), "an earlier backup");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.result);
        const std::string table = workspace.file("ROWMAP01.DBF"), backup = workspace.file("ROWMAP01.BAK");
        const std::string before = test::read_file(table), backup_before = test::read_file(backup);
        const std::vector<std::string> names = files();
        int fail_at = 1;
        for (;; ++fail_at) {
            ASSERT_LT(fail_at, 5000);
            dbase::inject_write_failure(fail_at);
            replay_from_menu(test::run_section(c.run));
            dbase::inject_write_failure(0);
            if (batch_succeeded())
                break;
            ASSERT_EQ(test::read_file(table), before) << "failed at write " << fail_at << "\n" << report_text();
            ASSERT_EQ(test::read_file(backup), backup_before) << fail_at;
            ASSERT_EQ(files(), names) << fail_at;
        }
        // The failures came at every write of the run, its last included.
        EXPECT_GT(fail_at, 2);
        EXPECT_NE(test::read_file(table), before);
        // A run that backs the table up leaves it as it was before the run.
        const std::string after = test::read_file(backup);
        EXPECT_TRUE(after == before || after == backup_before);
        EXPECT_TRUE(c.run.type == 24 || after == before);
        EXPECT_FALSE(test::has_temporary_field(workspace));
        EXPECT_EQ(test::field_values(workspace, c.run.result), c.ranks);
    }
}

} // namespace
} // namespace qv
