// A journal's work files belong to it: whoever touches any file it names
// finishes it first, a second recovery waits for the first, and clean-ups
// leave what a journal or a running process owns. file_replace writes under
// work names that those clean-ups know.
#include "platform/dbase.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "support/kill_points.h"

#include <atomic>
#include <chrono>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;

namespace qv {
namespace {

// The id of a process that has ended.
long dead_process()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class Journals : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(folder.path() / "b");
        test::write_file(a(), "old a");
        test::write_file(b(), "old b");
    }
    std::string a() const { return folder.file("A.DBF"); }
    std::string b() const { return folder.file("b/Z.dbf"); }
    // Both files new under one journal.
    void commit_both()
    {
        Journal journal;
        for (const std::string& target : {a(), b()}) {
            const std::string work = work_file_beside(target, ".tyd");
            test::write_file(work, "new " + fs::path(target).filename().string());
            journal.renames.push_back({work, target});
        }
        journal_commit_spread(journal);
    }
    std::vector<std::string> contents() const { return {test::read_file(a()), test::read_file(b())}; }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with(".~"))
                out.push_back(entry.path().filename().string());
        return out;
    }

    test::TempFolder folder;
};

const std::vector<std::string> old_pair = {"old a", "old b"};
const std::vector<std::string> new_pair = {"new A.DBF", "new Z.dbf"};

TEST_F(Journals, TouchingAnyTargetOrSweepingItsFolderFinishesTheCommit)
{
    // The journal, then the two renames.
    for (const bool by_folder : {false, true}) {
        for (long nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE((by_folder ? "the sweep of each folder, kill " : "an open of the other target, kill ") +
                         std::to_string(nth));
            test::write_file(a(), "old a");
            test::write_file(b(), "old b");
            ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { commit_both(); }));
            if (by_folder) {
                journal_settle_folder(folder.file("b"));
                journal_settle_folder(folder.str());
            } else {
                journal_settle(b());
            }
            EXPECT_EQ(contents(), nth == 1 ? old_pair : new_pair);
            // No journal or marker is left; the killed run's work files are
            // nobody's now, and the next clean-up takes them.
            remove_stale_work_files(a(), ".tyd");
            remove_stale_work_files(b(), ".tyd");
            journal_settle(a());
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
        }
    }
}

// A backup copy of a table that a killed commit names (as a ranking backs up
// its flow table before it opens it) copies the committed table.
TEST_F(Journals, ACopyOfATargetFinishesTheCommitFirst)
{
    for (const bool from_target : {true, false}) {
        SCOPED_TRACE(from_target ? "copied from a target" : "copied over a target");
        test::write_file(a(), "old a");
        test::write_file(b(), "old b");
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit_both(); }));
        if (from_target) {
            dbase::copy_file_over(a(), folder.file("A.BAK"));
            EXPECT_EQ(test::read_file(folder.file("A.BAK")), "new A.DBF");
        } else {
            test::write_file(folder.file("copy"), "copied");
            dbase::copy_file_over(folder.file("copy"), b());
            EXPECT_EQ(test::read_file(b()), "copied");
            EXPECT_EQ(test::read_file(a()), "new A.DBF");
        }
    }
}

TEST_F(Journals, CleanUpsLeaveTheWorkFilesOfAJournalAndOfARunningProcess)
{
    const long dead = dead_process();
    const long running = ::getppid();
    const std::string named = ".~" + std::to_string(dead) + "-0-A.DBF.tyd";
    const std::string live = ".~" + std::to_string(running) + "-0-A.DBF.tyd";
    const std::string stale = ".~" + std::to_string(dead) + "-1-A.DBF.tyd";
    for (const std::string& name : {named, live, stale})
        test::write_file(folder.file(name), "work");
    // A journal whose rename cannot be done yet: its target is a folder.
    fs::remove(a());
    fs::create_directory(a());
    fs::create_directory(folder.path() / "A.DBF" / "in");
    test::write_file(folder.file(".~A.DBF.mapset"), "R " + named + "\tA.DBF\n");
    remove_stale_work_files(a(), ".tyd");
    EXPECT_TRUE(fs::exists(folder.file(named)));
    EXPECT_TRUE(fs::exists(folder.file(live)));
    EXPECT_FALSE(fs::exists(folder.file(stale)));
    const WorkFileKeep keep(folder.str());
    EXPECT_TRUE(keep.kept(named));
    EXPECT_TRUE(keep.kept(live));
    EXPECT_FALSE(keep.kept(".~" + std::to_string(::getpid()) + "-0-A.DBF.tyd")) << "this run's own go";
    // Once the journal can be finished, the sweep does so.
    fs::remove_all(a());
    journal_settle_folder(folder.str());
    EXPECT_EQ(test::read_file(a()), "work");
    EXPECT_FALSE(fs::exists(folder.file(".~A.DBF.mapset")));
}

TEST_F(Journals, ASecondRecoveryWaitsForTheOneThatHoldsTheJournal)
{
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit_both(); }));
    const std::string journal = folder.file(".~A.DBF.commit");
    ASSERT_TRUE(fs::exists(journal));
    // Another finisher holds the journal.
    const int held = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::atomic<bool> done{false};
    std::thread second([&] {
        journal_settle(b());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done) << "the second recovery did not wait";
    // The journal sweep of a folder never waits: it leaves a held journal.
    journal_settle_folder(folder.str());
    EXPECT_EQ(contents(), old_pair);
    ::close(held);
    second.join();
    EXPECT_EQ(contents(), new_pair);
}

TEST_F(Journals, FileReplaceWritesUnderThisProcesssWorkNameAndKeepsTheUmask)
{
    const std::string dead = ".~" + std::to_string(dead_process()) + "-7-out.txt.tyd";
    const std::string live = ".~" + std::to_string(::getppid()) + "-7-out.txt.tyd";
    test::write_file(folder.file(dead), "killed");
    test::write_file(folder.file(live), "running");
    const mode_t mask = ::umask(027);
    file_replace(folder.file("out.txt"), "text");
    const mode_t after = ::umask(mask);
    EXPECT_EQ(after, 027u);
    EXPECT_EQ(test::read_file(folder.file("out.txt")), "text");
    EXPECT_EQ(fs::status(folder.file("out.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(fs::exists(folder.file(dead)));
    EXPECT_EQ(test::read_file(folder.file(live)), "running");
}

} // namespace
} // namespace qv
