// Kept folder listings: a look-up in any letter case reads a folder once
// while it stays as it was, and sees at once any change another process
// made to it, however soon. A watched folder is read once whatever changes;
// one that cannot be watched is read again after a change, and the
// program's own writes join the listing the output rule keeps.
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/folderlist.h"
#include "platform/state_registry.h"
#include "platform/workers.h"
#include "support/test_env.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <linux/fs.h>
#include <linux/magic.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace fs = std::filesystem;

namespace qv {
namespace {

class FolderListings : public test::ProgramTest {};

// Past the margin within which a folder's times may hide a second change.
void let_the_folder_settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

// `change` made by another process, finished before this returns.
void in_another_process(const std::function<void()>& change)
{
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            change();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
}

TEST_F(FolderListings, AnUnchangedFolderIsReadOnceAndAnyChangeIsSeenAtOnce)
{
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        reset_program_state();
        folder_watch_allowed(watched);
        test::TempFolder folder;
        for (int k = 0; k < 50; ++k)
            test::write_file(folder.file("other" + std::to_string(k) + ".txt"), "");
        let_the_folder_settle();
        const std::uint64_t before = folder_listings();
        EXPECT_EQ(file_lookup_nocase(folder.file("roads.dbf")), folder.file("roads.dbf"));
        EXPECT_EQ(file_lookup_nocase(folder.file("ROADS.SHX")), folder.file("ROADS.SHX"));
        EXPECT_EQ(file_lookup_nocase(folder.file("Roads.006")), folder.file("Roads.006"));
        EXPECT_EQ(folder_listings() - before, 1U) << "an unchanged folder is read once";

        // Each change by another process, made at once after a look-up, is
        // seen by the next one: by a watched folder without reading it again.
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
            {"renamed over another name",
             [&] {
                 test::write_file(folder.file("roads.tmp"), "z");
                 fs::rename(folder.file("roads.tmp"), folder.file("RoadS.dbf"));
                 fs::rename(folder.file("Roads.Dbf"), folder.file("RoadS.dbf"));
             },
             "RoadS.dbf"},
            {"made and removed by a copy that looks at the folder too",
             [&] {
                 test::write_file(folder.file("ROADS.DBF"), "x");
                 (void)file_lookup_nocase(folder.file("roads.dbf"));
                 fs::remove(folder.file("RoadS.dbf"));
             },
             "ROADS.DBF"},
            {"all gone", [&] { fs::remove(folder.file("ROADS.DBF")); }, "roads.dbf"},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            in_another_process(step.change);
            EXPECT_EQ(file_lookup_nocase(folder.file("roads.dbf")), folder.file(step.found));
        }
        if (watched)
            EXPECT_EQ(folder_listings() - before, 1U) << "a watched folder is read once";
        else
            EXPECT_GT(folder_listings() - before, 1U);
    }
}

// Once the program lists no more folders it watches none, and a listing
// after that still sees what another process changed meanwhile.
TEST_F(FolderListings, TheWatchesEndWhenTheListingsDo)
{
    test::TempFolder folder;
    test::write_file(folder.file("A.DBF"), "a");
    EXPECT_EQ(folder_names_nocase(folder.str(), "a.dbf"), std::vector<std::string>{"A.DBF"});
    EXPECT_EQ(test::folders_watched(), 1);
    folder_watches_end();
    EXPECT_EQ(test::folders_watched(), 0);
    in_another_process([&] { fs::rename(folder.file("A.DBF"), folder.file("a.dbf")); });
    EXPECT_EQ(folder_names_nocase(folder.str(), "A.dbf"), std::vector<std::string>{"a.dbf"});
    EXPECT_EQ(test::folders_watched(), 1) << "a folder listed again is watched again";
    in_another_process([&] { test::write_file(folder.file("A.DBF"), "b"); });
    EXPECT_EQ(folder_names_nocase(folder.str(), "a.DBF"), (std::vector<std::string>{"A.DBF", "a.dbf"}));
}

// A run watches only a folder of thousands of names: a run among a few
// files makes no queue (whose taking apart would hold its end) and its
// look-ups still see every change; a crowded folder is watched from its
// first reading where its size on disk tells it is crowded, else from its
// second, and read no more.
TEST_F(FolderListings, ARunWatchesOnlyACrowdedFolder)
{
    folder_watch_as_in_a_run();
    test::TempFolder small, crowded;
    test::write_file(small.file("A.DBF"), "a");
    EXPECT_EQ(folder_names_nocase(small.str(), "a.dbf"), std::vector<std::string>{"A.DBF"});
    in_another_process([&] { fs::rename(small.file("A.DBF"), small.file("a.dbf")); });
    EXPECT_EQ(folder_names_nocase(small.str(), "A.dbf"), std::vector<std::string>{"a.dbf"});
    in_another_process([&] { test::write_file(small.file("A.DBF"), "b"); });
    EXPECT_EQ(folder_names_nocase(small.str(), "a.DBF"), (std::vector<std::string>{"A.DBF", "a.dbf"}));
    EXPECT_EQ(test::folders_watched(), 0) << "a small folder is read again, never watched";

    for (int k = 0; k < 2000; ++k)
        test::write_file(crowded.file("other" + std::to_string(k) + ".txt"), "");
    struct stat folder {};
    ASSERT_EQ(::stat(crowded.str().c_str(), &folder), 0);
    const bool sized = folder.st_size >= 40'000;
    const std::uint64_t before = folder_listings();
    EXPECT_EQ(folder_names_nocase(crowded.str(), "a.dbf"), std::vector<std::string>{});
    EXPECT_EQ(test::folders_watched(), sized ? 1 : 0) << "watched at its first reading only by its size";
    in_another_process([&] { test::write_file(crowded.file("A.DBF"), "a"); });
    EXPECT_EQ(folder_names_nocase(crowded.str(), "a.dbf"), std::vector<std::string>{"A.DBF"});
    EXPECT_EQ(test::folders_watched(), 1) << "a crowded folder read again is watched";
    in_another_process([&] { fs::rename(crowded.file("A.DBF"), crowded.file("a.dbf")); });
    EXPECT_EQ(folder_names_nocase(crowded.str(), "A.DBF"), std::vector<std::string>{"a.dbf"});
    EXPECT_EQ(folder_listings() - before, sized ? 1U : 2U) << "a watched folder is read no more";
}

// The names beginning with "." are found apart from the others, and follow
// every change of a watched folder as the others do.
TEST_F(FolderListings, NamesBeginningWithADotFollowTheFolder)
{
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        reset_program_state();
        folder_watch_allowed(watched);
        test::TempFolder folder;
        for (const char* name : {".~b", "x.~c", ".a", "~d"})
            test::write_file(folder.file(name), "");
        EXPECT_EQ(folder_names_starting(folder.str(), ".~"), std::vector<std::string>{".~b"});
        in_another_process([&] {
            test::write_file(folder.file(".~a"), "");
            fs::remove(folder.file(".~b"));
            fs::rename(folder.file(".a"), folder.file(".~e"));
        });
        EXPECT_EQ(folder_names_starting(folder.str(), ".~"), (std::vector<std::string>{".~a", ".~e"}));
        EXPECT_EQ(folder_names_starting(folder.str(), "."), (std::vector<std::string>{".~a", ".~e"}));
        EXPECT_EQ(folder_names_starting(folder.str(), "x"), std::vector<std::string>{"x.~c"});
        in_another_process([&] {
            fs::remove(folder.file(".~a"));
            fs::remove(folder.file(".~e"));
        });
        EXPECT_EQ(folder_names_starting(folder.str(), ".~"), std::vector<std::string>{});
    }
}

// A watched folder's kept names are of the folder, not of its path: another
// folder put in its place is read, and a name another path finds is the same.
TEST_F(FolderListings, AFolderPutInAnothersPlaceIsReadAgain)
{
    test::TempFolder parent;
    const std::string at = parent.file("work");
    fs::create_directory(at);
    test::write_file(at + "/A.DBF", "a");
    EXPECT_EQ(folder_names_nocase(at, "a.dbf"), std::vector<std::string>{"A.DBF"});
    in_another_process([&] {
        fs::rename(at, parent.file("old"));
        fs::create_directory(at);
        test::write_file(at + "/a.dbf", "b");
    });
    EXPECT_EQ(folder_names_nocase(at, "a.dbf"), std::vector<std::string>{"a.dbf"});
    EXPECT_EQ(folder_names_nocase(parent.file("old") + "/", "A.dbf"), std::vector<std::string>{"A.DBF"});
    in_another_process([&] { fs::remove_all(at); });
    EXPECT_EQ(folder_names_nocase(at, "a.dbf"), std::nullopt);
}

// A watched folder whose names come and go by the hundred keeps each one as
// it stands, in any letter case, with no new listing: the names removed
// leave their places to others.
TEST_F(FolderListings, AWatchedFolderFollowsManyNamesMadeAndRemoved)
{
    test::TempFolder folder;
    EXPECT_EQ(folder_names_nocase(folder.str(), "x"), std::vector<std::string>{});
    const std::uint64_t before = folder_listings();
    const auto name = [](const char* stem, int k) { return std::string(stem) + std::to_string(k) + ".dbf"; };
    in_another_process([&] {
        for (int k = 0; k < 300; ++k)
            test::write_file(folder.file(name("first.of.a.long.name.", k)), "");
    });
    EXPECT_EQ(folder_names_nocase(folder.str(), "FIRST.OF.A.LONG.NAME.7.DBF"),
              std::vector<std::string>{name("first.of.a.long.name.", 7)});
    in_another_process([&] {
        for (int k = 0; k < 280; ++k)
            fs::remove(folder.file(name("first.of.a.long.name.", k)));
        for (int k = 0; k < 400; ++k)
            test::write_file(folder.file(name("then", k)), "");
    });
    for (int k = 0; k < 300; ++k)
        ASSERT_EQ(folder_names_nocase(folder.str(), name("First.Of.A.Long.Name.", k)),
                  k < 280 ? std::vector<std::string>{} : std::vector<std::string>{name("first.of.a.long.name.", k)})
            << k;
    for (int k = 0; k < 400; k += 7)
        ASSERT_EQ(folder_names_nocase(folder.str(), name("then", k)), std::vector<std::string>{name("then", k)}) << k;
    EXPECT_EQ(folder_list(folder.str())->size(), 420U);
    EXPECT_EQ(folder_listings(), before);
}

// Changes lost from a full queue leave no watched listing standing: the next
// look-up reads the folder again and finds the last name made.
TEST_F(FolderListings, AQueueThatOverflowedIsReadAgain)
{
    long most = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> most;
    if (most <= 0 || most > 100'000)
        GTEST_SKIP() << "no queue limit small enough to reach";
    test::TempFolder folder;
    EXPECT_EQ(folder_names_starting(folder.str(), "made"), std::vector<std::string>{});
    const std::uint64_t before = folder_listings();
    for (long k = 0; k <= most / 2; ++k) {
        const std::string name = folder.file("made" + std::to_string(k));
        test::write_file(name, "");
        ASSERT_EQ(::unlink(name.c_str()), 0);
    }
    test::write_file(folder.file("made.last"), "");
    EXPECT_EQ(folder_names_starting(folder.str(), "made"), std::vector<std::string>{"made.last"});
    EXPECT_EQ(folder_listings(), before + 1);
}

// A name the program is about to write joins only a folder that is not
// watched; a watched one hears of the write, and of a write that never came.
TEST_F(FolderListings, ANameNotedButNeverWrittenIsNotTakenFromAWatchedFolder)
{
    test::TempFolder folder;
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.dbf", FolderTrust::own_writes), std::vector<std::string>{});
    folder_write_noted(folder.file("OUT.DBF"));
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.dbf", FolderTrust::own_writes), std::vector<std::string>{});
    folder_write_noted(folder.file("Out.dbf"));
    test::write_file(folder.file("Out.dbf"), "new");
    EXPECT_EQ(folder_names_nocase(folder.str(), "out.dbf", FolderTrust::own_writes),
              std::vector<std::string>{"Out.dbf"});
}

TEST_F(FolderListings, TheProgramsOwnWriteJoinsTheListingTheRuleKeeps)
{
    folder_watch_allowed(false);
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
    // A change with no write noted since the last look is another's: the
    // listing is read again, also where a write is noted after it.
    for (const bool noted_after : {false, true}) {
        SCOPED_TRACE(noted_after ? "a write noted after it" : "no write noted");
        const std::string name = noted_after ? "OUT.PRJ" : "OUT.SHX";
        test::write_file(folder.file(name), "by another hand");
        if (noted_after)
            folder_write_noted(folder.file("OUT.DBF"));
        const std::uint64_t at = folder_listings();
        EXPECT_EQ(folder_names_nocase(folder.str(), name, FolderTrust::own_writes), std::vector<std::string>{name});
        EXPECT_EQ(folder_listings(), at + 1);
    }
}

// The sweep of another process's work files sees a leftover put there after
// the last sweep, watched or not.
TEST_F(FolderListings, ASweepAfterAChangeSeesTheNewLeftover)
{
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        reset_program_state();
        folder_watch_allowed(watched);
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
}

// Whether `folder` lies on a file system that finds its names by their
// hashes (ext4's hashed folders), which a crowded folder is read in parts on.
bool hashed_folder(const std::string& folder)
{
    struct statfs on {};
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    const bool hashed = fd >= 0 && ::fstatfs(fd, &on) == 0 && on.f_type == EXT4_SUPER_MAGIC &&
                        ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL) != 0;
    if (fd >= 0)
        ::close(fd);
    return hashed;
}

std::multiset<std::string> listed_names(const std::string& folder)
{
    std::multiset<std::string> names;
    for (const FolderEntry& entry : folder_list(folder).value_or(std::vector<FolderEntry>{}))
        names.insert(entry.name);
    return names;
}

std::multiset<std::string> names_standing(const std::string& folder)
{
    std::multiset<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A crowded folder read in parts at once, one stretch of hash positions a
// part, holds each of its names once: when full, when all but a few names
// are gone (the folder keeps its size, so most stretches are empty and the
// first name after each is read by every part before it), and while another
// thread makes and removes names meanwhile.
TEST_F(FolderListings, ACrowdedFolderReadInPartsHoldsEachNameOnce)
{
    test::TempFolder folder;
    for (int k = 0; k < 20000; ++k)
        test::write_file(folder.file((k % 3 == 0 ? ".~w1-" : k % 3 == 1 ? "Other" : "other") + std::to_string(k)), "");
    if (!hashed_folder(folder.str()))
        GTEST_SKIP() << "the test folder's file system does not find names by their hashes";
    const test::EnvironmentValue cores("QUORVAN_CORES", "8");
    folder_watch_allowed(false);
    const auto read_in_parts = [&] {
        const std::uint64_t before = folder_listings_in_parts();
        const std::multiset<std::string> listed = listed_names(folder.str());
        EXPECT_EQ(folder_listings_in_parts(), before + 1) << "read in parts";
        return listed;
    };
    EXPECT_EQ(read_in_parts(), names_standing(folder.str()));
    // Found by their names in any letter case, each part's hashes taken in.
    for (int k = 1; k < 20000; k += 997)
        EXPECT_EQ(folder_names_nocase(folder.str(), (k % 3 == 0 ? ".~W1-" : "OTHER") + std::to_string(k)),
                  std::vector<std::string>{(k % 3 == 0 ? ".~w1-" : k % 3 == 1 ? "Other" : "other") + std::to_string(k)});
    {
        const test::EnvironmentValue one("QUORVAN_CORES", "1");
        test::write_file(folder.file("one more"), "");
        const std::uint64_t before = folder_listings_in_parts();
        EXPECT_EQ(listed_names(folder.str()), names_standing(folder.str()));
        EXPECT_EQ(folder_listings_in_parts(), before) << "one core reads it whole";
    }

    // Changes meanwhile: every name that stands throughout is read once,
    // and no name twice.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (long k = 0; !stop; ++k) {
            const std::string name = folder.file("meanwhile" + std::to_string(k % 500));
            if (k / 500 % 2 == 0)
                test::write_file(name, "");
            else
                fs::remove(name);
        }
    });
    const std::multiset<std::string> standing = names_standing(folder.str());
    for (int round = 0; round < 20; ++round) {
        const std::multiset<std::string> listed = read_in_parts();
        for (const std::string& name : standing) {
            if (name.starts_with("meanwhile"))
                continue;
            ASSERT_EQ(listed.count(name), 1U) << name << " in round " << round;
        }
        for (const std::string& name : listed)
            ASSERT_EQ(listed.count(name), 1U) << name << " twice in round " << round;
    }
    stop = true;
    other.join();
    for (int k = 0; k < 500; ++k)
        fs::remove(folder.file("meanwhile" + std::to_string(k)));

    for (const auto& entry : fs::directory_iterator(folder.str()))
        if (!entry.path().filename().string().ends_with("7"))
            fs::remove(entry.path());
    EXPECT_EQ(names_standing(folder.str()).size(), 2000U);
    EXPECT_EQ(read_in_parts(), names_standing(folder.str()));
    // Down to none, one at a time: a stretch with no name before one with
    // some comes up at almost every count.
    for (std::multiset<std::string> standing = names_standing(folder.str()); !standing.empty();) {
        fs::remove(folder.file(*standing.begin()));
        standing.erase(standing.begin());
        if (standing.size() > 20)
            continue;
        ASSERT_EQ(read_in_parts(), standing) << standing.size() << " names left";
    }
}

} // namespace
} // namespace qv
