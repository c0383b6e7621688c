// Kept folder listings: a look-up in any letter case reads a folder once
// while it stays as it was, and again after any change another process made
// to it, however soon; the program's own writes join the listing the output
// rule keeps.
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/folderlist.h"
#include "support/test_env.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Past the margin within which a folder's times may hide a second change.
void let_the_folder_settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

TEST(FolderListings, AnUnchangedFolderIsReadOnceAndAnyChangeIsSeenAtOnce)
{
    test::TempFolder folder;
    for (int k = 0; k < 50; ++k)
        test::write_file(folder.file("other" + std::to_string(k) + ".txt"), "");
    let_the_folder_settle();
    const std::uint64_t before = folder_listings();
    EXPECT_EQ(file_lookup_nocase(folder.file("roads.dbf")), folder.file("roads.dbf"));
    EXPECT_EQ(file_lookup_nocase(folder.file("ROADS.SHX")), folder.file("ROADS.SHX"));
    EXPECT_EQ(file_lookup_nocase(folder.file("Roads.006")), folder.file("Roads.006"));
    EXPECT_EQ(folder_listings() - before, 1U) << "an unchanged folder is read once";

    // Each change by another hand, made at once after a look-up, is seen by
    // the next one.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* found; // what "roads.dbf" is found as
    };
    const std::vector<Step> steps = {
        {"made", [&] { test::write_file(folder.file("ROADS.DBF"), "x"); }, "ROADS.DBF"},
        {"renamed", [&] { fs::rename(folder.file("ROADS.DBF"), folder.file("Roads.Dbf")); }, "Roads.Dbf"},
        {"an earlier name beside it", [&] { test::write_file(folder.file("ROADS.dbf"), "y"); }, "ROADS.dbf"},
        {"removed", [&] { fs::remove(folder.file("ROADS.dbf")); }, "Roads.Dbf"},
        {"all gone", [&] { fs::remove(folder.file("Roads.Dbf")); }, "roads.dbf"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(file_lookup_nocase(folder.file("roads.dbf")), folder.file(step.found));
    }
}

TEST(FolderListings, TheProgramsOwnWriteJoinsTheListingTheRuleKeeps)
{
    test::TempFolder folder;
    for (int k = 0; k < 50; ++k)
        test::write_file(folder.file("other" + std::to_string(k) + ".txt"), "");
    let_the_folder_settle();
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.dbf", FolderTrust::own_writes), std::vector<std::string>{});
    const std::uint64_t before = folder_listings();
    // Written by the program: each write passes output_pass, which notes it.
    for (const char* name : {"OUT.DBF", "Out.dbf"}) {
        folder_write_noted(folder.file(name));
        test::write_file(folder.file(name), "new");
    }
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.dbf", FolderTrust::own_writes),
              (std::vector<std::string>{"OUT.DBF", "Out.dbf"}));
    EXPECT_EQ(folder_listings(), before) << "the program's own writes need no new listing";
    // A look-up that takes only an unchanged folder reads it again.
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.dbf"), (std::vector<std::string>{"OUT.DBF", "Out.dbf"}));
    EXPECT_EQ(folder_listings(), before + 1);
    // Once the program has not written there for a while, a listing that
    // fell behind the folder before a write is not carried on.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    test::write_file(folder.file("OUT.SHX"), "by another hand");
    folder_write_noted(folder.file("OUT.DBF"));
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.shx", FolderTrust::own_writes),
              std::vector<std::string>{"OUT.SHX"});
}

// The sweep of another process's work files reads the folder again after a
// change: a leftover put there after the last sweep goes at the next.
TEST(FolderListings, ASweepAfterAChangeSeesTheNewLeftover)
{
    test::TempFolder folder;
    const std::string target = folder.file("T.DBF");
    test::write_file(target, "t");
    remove_stale_work_files(target, ".tyd");
    // A process that has ended, then its work file beside the target.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string left = folder.file(".~w" + std::to_string(child) + "-0-T.DBF.tyd");
    test::write_file(left, "left");
    remove_stale_work_files(target, ".tyd");
    EXPECT_FALSE(fs::exists(left));
}

} // namespace
} // namespace qv
