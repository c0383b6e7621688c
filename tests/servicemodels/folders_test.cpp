// A model run finds its own files by name and keeps what it read of its
// folder: it reads the folder a few times, as few beside thousands of
// unrelated files as beside none, and once in all where it can watch it.
#include "platform/folderlist.h"
#include "project/batchfile.h"
#include "servicemodels/squares.h"
#include "servicewizard/servicemodel.h"
#include "support/test_env.h"

#include <cstdint>

namespace qv {

namespace {

class RunFolder : public test::ProgramTest {
protected:
    struct Listings {
        std::uint64_t first, bare, crowded;
    };
    // The listings of a first run, of a greedy run in the same folder, and
    // of the same run after thousands of unrelated files were put beside.
    Listings listings_of_runs()
    {
        Listings counted{};
        std::uint64_t before = folder_listings();
        test::row_of_squares(workspace);
        const std::string head = test::head_of_log(workspace);
        replay_from_menu(head.substr(head.find("# MENU BUTTON")));
        EXPECT_TRUE(batch_succeeded()) << report_text();
        counted.first = folder_listings() - before;
        // Every round writes the table through the output rule and makes
        // work files beside it.
        const auto listings_of_run = [&](const char* result) {
            before = folder_listings();
            replay_from_menu(test::run_section({"EXPANSION", model_type::greedy_coverage, "",
                                                "Number of identified sites reaches 3", result, "", "1.5"}));
            EXPECT_TRUE(batch_succeeded()) << report_text();
            return folder_listings() - before;
        };
        counted.bare = listings_of_run("R1");
        for (int k = 0; k < 3000; ++k)
            test::write_file(workspace.file("unrelated" + std::to_string(k) + ".txt"), "");
        counted.crowded = listings_of_run("R2");
        return counted;
    }
};

TEST_F(RunFolder, AGreedyRunReadsItsWatchedFolderOnce)
{
    const Listings counted = listings_of_runs();
    EXPECT_EQ(counted.first, 1U) << "the workspace, the program's folder too, is read once";
    EXPECT_EQ(counted.bare, 0U);
    EXPECT_EQ(counted.crowded, 0U) << "files made by another hand are heard of, not read";
}

TEST_F(RunFolder, AGreedyRunReadsAFolderItCannotWatchAFewTimesWhateverItHolds)
{
    folder_watch_allowed(false);
    const Listings counted = listings_of_runs();
    EXPECT_LE(counted.bare, 6U);
    EXPECT_LE(counted.crowded, 6U);
}

} // namespace
} // namespace qv
