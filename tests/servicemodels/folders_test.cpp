// A model run finds its own files by name and keeps what it read of its
// folder: it reads the folder a few times, as few beside thousands of
// unrelated files as beside none.
#include "platform/folderlist.h"
#include "project/batchfile.h"
#include "servicemodels/squares.h"
#include "servicewizard/servicemodel.h"
#include "support/test_env.h"

#include <cstdint>

namespace qv {
namespace {

class RunFolder : public test::ProgramTest {};

TEST_F(RunFolder, AGreedyRunReadsItsFolderAFewTimesWhateverItHolds)
{
    test::row_of_squares(workspace);
    const std::string head = test::head_of_log(workspace);
    replay_from_menu(head.substr(head.find("# MENU BUTTON")));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    // Every round writes the table through the output rule and makes work
    // files beside it.
    const auto listings_of_run = [&](const char* result) {
        const std::uint64_t before = folder_listings();
        replay_from_menu(test::run_section({"EXPANSION", model_type::greedy_coverage, "",
                                            "Number of identified sites reaches 3", result, "", "1.5"}));
        EXPECT_TRUE(batch_succeeded()) << report_text();
        return folder_listings() - before;
    };
    const std::uint64_t bare = listings_of_run("R1");
    for (int k = 0; k < 3000; ++k)
        test::write_file(workspace.file("unrelated" + std::to_string(k) + ".txt"), "");
    const std::uint64_t crowded = listings_of_run("R2");
    EXPECT_LE(bare, 6U);
    EXPECT_LE(crowded, 6U);
}

} // namespace
} // namespace qv
