// A journal's work files belong to it: whoever touches any file it names
// finishes it first, a second recovery waits for the first, and clean-ups
// leave what a journal or a running process owns. file_replace writes under
// work names that those clean-ups know.
#include "platform/dbase.h"
#include "platform/filekey.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/fingerprint.h"
#include "platform/journal.h"
#include "support/kill_points.h"

#include "platform/hook.h"
#include "platform/run_error.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <set>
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

// Another process that holds the lock (flock) of a file or folder until
// it is let go; `probe`, when given, is locked without waiting just before
// it lets go, and probed() says whether that found it held. With `user`,
// the process is that user's (root only can start one).
class HeldElsewhere {
public:
    explicit HeldElsewhere(const std::filesystem::path& path, const std::filesystem::path& probe = {},
                           unsigned user = 0)
    {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                              ::setresuid(user, user, user) != 0))
                ::_exit(1);
            const int held = ::open(path.c_str(), O_RDONLY);
            if (held < 0 || ::flock(held, LOCK_EX) != 0)
                ::_exit(1);
            char c = 1;
            (void)!::write(ready_[1], &c, 1);
            (void)!::read(go_[0], &c, 1);
            if (!probe.empty()) {
                const int other = ::open(probe.c_str(), O_RDONLY);
                c = ::flock(other, LOCK_EX | LOCK_NB) == 0 ? 'n' : 'y';
            }
            (void)!::write(ready_[1], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        held_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1;
    }
    ~HeldElsewhere()
    {
        let_go();
        for (const int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            ::close(fd);
    }
    bool held() const { return held_; }
    void let_go()
    {
        if (pid_ <= 0)
            return;
        char c = 0;
        if (::write(go_[1], &c, 1) == 1 && ::read(ready_[0], &c, 1) == 1)
            probed_ = c == 'y';
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    bool probed() const { return probed_; }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = 0;
    bool held_ = false, probed_ = false;
};

class Journals : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.path() / "p" / "b");
        test::write_file(a(), "old a");
        test::write_file(b(), "old b");
    }
    std::string a() const { return folder.file("p/A.DBF"); }
    std::string b() const { return folder.file("p/Z.dbf"); }
    // Both files new under one journal.
    void commit_both()
    {
        Journal journal;
        for (const std::string& target : {a(), b()}) {
            const std::string work = work_file_beside(target, ".tyd");
            test::write_file(work, "new " + fs::path(target).filename().string());
            journal.renames.push_back({work, target});
        }
        journal_commit(journal);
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
                journal_settle_folder(folder.file("p/b"));
                journal_settle_folder(folder.file("p"));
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

// Whether two names are one file is a question: it finishes no journal
// and changes no file, whatever the journals beside them; the next open does.
TEST_F(Journals, AskingWhetherTwoNamesAreOneFileChangesNothing)
{
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit_both(); }));
    const std::vector<std::string> contents_left = contents(), leftovers_left = leftovers();
    ASSERT_NE(leftovers_left, std::vector<std::string>{});
    EXPECT_FALSE(same_file(a(), b()));
    EXPECT_TRUE(same_file(a(), folder.file("p/a.dbf")));
    EXPECT_NE(file_key_text(file_key(a())), file_key_text(file_key(b())));
    EXPECT_EQ(contents(), contents_left);
    EXPECT_EQ(leftovers(), leftovers_left);
    journal_settle(b());
    EXPECT_EQ(contents(), new_pair);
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
            dbase::copy_file_over(a(), folder.file("p/A.BAK"));
            EXPECT_EQ(test::read_file(folder.file("p/A.BAK")), "new A.DBF");
        } else {
            test::write_file(folder.file("copy"), "copied");
            dbase::copy_file_over(folder.file("copy"), b());
            EXPECT_EQ(test::read_file(b()), "copied");
            EXPECT_EQ(test::read_file(a()), "new A.DBF");
        }
    }
}

// The work files of the killed commit, beside `target`.
std::vector<std::string> work_files_of(const std::string& target)
{
    std::vector<std::string> out;
    const std::string tail = "-" + fs::path(target).filename().string() + ".tyd";
    for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (work_file_process(name) != 0 && name.ends_with(tail))
            out.push_back(name);
    }
    return out;
}

TEST_F(Journals, CleanUpsLeaveTheWorkFilesOfAJournalAndOfARunningProcess)
{
    const long dead = dead_process();
    const long running = ::getppid();
    const std::string live = ".~w" + std::to_string(running) + "-0-A.DBF.tyd";
    const std::string stale = ".~w" + std::to_string(dead) + "-1-A.DBF.tyd";
    for (const std::string& name : {live, stale})
        test::write_file(folder.file("p/" + name), "work");
    // A journal in place, none of its renames done.
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit_both(); }));
    std::vector<std::string> named = work_files_of(a());
    std::erase_if(named, [&](const std::string& name) { return name == live || name == stale; });
    ASSERT_EQ(named.size(), 1u);
    remove_stale_work_files(a(), ".tyd");
    EXPECT_TRUE(fs::exists(folder.file("p/" + named.front())));
    EXPECT_TRUE(fs::exists(folder.file("p/" + live)));
    EXPECT_FALSE(fs::exists(folder.file("p/" + stale)));
    const WorkFileKeep keep(folder.file("p"));
    EXPECT_TRUE(keep.kept(named.front()));
    EXPECT_TRUE(keep.kept(live));
    EXPECT_FALSE(keep.kept(".~w" + std::to_string(::getpid()) + "-0-A.DBF.tyd")) << "this run's own go";
    journal_settle_folder(folder.file("p"));
    EXPECT_EQ(contents(), new_pair);
    EXPECT_FALSE(fs::exists(folder.file("p/" + named.front())));
}

// A sweep that made its list of what to leave before a commit put its
// journal in place, and looks at the work files after that commit died,
// leaves them to the journal.
TEST_F(Journals, ASweepThatListedBeforeACommitDiedLeavesTheCommitsWorkFiles)
{
    const WorkFileKeep keep(folder.file("p"));
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit_both(); }));
    const std::vector<std::string> named = work_files_of(a());
    ASSERT_EQ(named.size(), 1u);
    EXPECT_TRUE(keep.kept(named.front()));
    const std::string stale = ".~w" + std::to_string(dead_process()) + "-3-A.DBF.tyd";
    EXPECT_FALSE(keep.kept(stale));
}

// A commit whose files lie in two folders puts a journal in each, naming
// only that folder's files: each folder settles its own part, and a copy of
// one folder settles in the copy alone.
TEST_F(Journals, ACommitAcrossFoldersPutsOneJournalInEach)
{
    const std::string c = folder.file("p/b/C.DBF");
    test::write_file(c, "old c");
    const auto commit_three = [&] {
        Journal journal;
        for (const std::string& target : {a(), b(), c}) {
            const std::string work = work_file_beside(target, ".tyd");
            test::write_file(work, "new " + fs::path(target).filename().string());
            journal.renames.push_back({work, target});
        }
        journal_commit(journal);
    };
    // Killed with both journals in place, before any rename.
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 3, commit_three));
    EXPECT_TRUE(fs::exists(folder.file("p/.~A.DBF.commit")));
    EXPECT_TRUE(fs::exists(folder.file("p/b/.~C.DBF.commit")));
    ASSERT_EQ(std::system(("cp -r " + folder.file("p/b") + " " + folder.file("q")).c_str()), 0);
    journal_settle(folder.file("q/C.DBF"));
    EXPECT_EQ(test::read_file(folder.file("q/C.DBF")), "new C.DBF");
    EXPECT_EQ(test::read_file(c), "old c") << "the copy touched the original";
    journal_settle(b());
    EXPECT_EQ(contents(), new_pair);
    EXPECT_EQ(test::read_file(c), "old c");
    journal_settle_folder(folder.file("p/b"));
    EXPECT_EQ(test::read_file(c), "new C.DBF");
    for (const char* journal : {"p/.~A.DBF.commit", "p/b/.~C.DBF.commit"})
        EXPECT_FALSE(fs::exists(folder.file(journal))) << journal;
}

TEST_F(Journals, ASecondRecoveryWaitsForTheOneThatHoldsTheJournal)
{
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit_both(); }));
    const std::string journal = folder.file("p/.~A.DBF.commit");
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
    journal_settle_folder(folder.file("p"));
    EXPECT_EQ(contents(), old_pair);
    ::close(held);
    second.join();
    EXPECT_EQ(contents(), new_pair);
}

TEST_F(Journals, FileReplaceWritesUnderThisProcesssWorkNameAndKeepsTheUmask)
{
    const std::string dead = ".~w" + std::to_string(dead_process()) + "-7-out.txt.tyd";
    const std::string live = ".~w" + std::to_string(::getppid()) + "-7-out.txt.tyd";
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

// A table of two members in one folder, named like a date ("2024-06-NC"),
// committed under one journal: the journal, then its two renames.
class OneFolderSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(dir());
        put("old", dir());
    }
    fs::path dir() const { return folder.path() / "set"; }
    void put(const std::string& what, const fs::path& where) const
    {
        for (const std::string& name : names)
            test::write_file((where / name).string(), what + " " + name);
    }
    std::vector<std::string> contents(const fs::path& where) const
    {
        std::vector<std::string> out;
        for (const std::string& name : names)
            out.push_back(test::read_file((where / name).string()));
        return out;
    }
    std::vector<std::string> whole(const std::string& what) const
    {
        std::vector<std::string> out;
        for (const std::string& name : names)
            out.push_back(what + " " + name);
        return out;
    }
    void commit() const
    {
        Journal journal;
        for (const std::string& name : names) {
            const std::string target = (dir() / name).string();
            const std::string work = work_file_beside(target, ".tyd");
            test::write_file(work, "new " + name);
            journal.renames.push_back({work, target});
        }
        journal_commit(journal);
    }
    // Every file of `where`, names and bytes.
    static std::map<std::string, std::string> listing(const fs::path& where)
    {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(where))
            out[entry.path().filename().string()] = test::read_file(entry.path().string());
        return out;
    }
    static std::vector<std::string> leftovers(const fs::path& where)
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(where))
            if (entry.path().filename().string().starts_with(".~"))
                out.push_back(entry.path().filename().string());
        return out;
    }

    test::TempFolder folder;
    std::vector<std::string> names = {"2024-06-NC.011", "2024-06-NC.010"};
};

TEST_F(OneFolderSet, ANameShapedLikeAWorkFilesIsNeverTakenForOne)
{
    for (const char* name : {".~2024-06-NC.table", ".~2024-06-NC.011.commit", ".~2024-06-MAP.mapset",
                             ".~W2024-06-NC.011.commit", ".~7-1-X.DBF.tyd"})
        EXPECT_EQ(work_file_process(name), 0) << name;
    EXPECT_EQ(work_file_process(".~w2024-6-2024-06-NC.011.tyd"), 2024);
    EXPECT_TRUE(journal_file_name(".~2024-06-NC.011.commit"));
    for (long nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE("killed before rename " + std::to_string(nth));
        put("old", dir());
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { commit(); }));
        // Another writer's clean-up of the folder, before anything settles.
        const WorkFileKeep keep(dir().string());
        for (const auto& entry : fs::directory_iterator(dir()))
            if (work_file_process(entry.path().filename().string()) != 0 &&
                !keep.kept(entry.path().filename().string()))
                fs::remove(entry.path());
        journal_settle((dir() / names.back()).string());
        EXPECT_EQ(contents(dir()), whole(nth == 1 ? "old" : "new"));
        remove_stale_work_files((dir() / names.front()).string(), ".tyd");
        remove_stale_work_files((dir() / names.back()).string(), ".tyd");
        EXPECT_EQ(leftovers(dir()), std::vector<std::string>{});
    }
}

// A folder moved or copied between the kill and the next open, with or
// without its files' times, or a member only touched, settles itself by its
// bytes; a copy leaves the original as it was, which then settles on its
// own.
TEST_F(OneFolderSet, AMovedCopiedOrTouchedFolderSettlesItselfAndNoOther)
{
    struct Way {
        const char* what;
        const char* command; // %1 the folder, %2 the other place; empty: moved
    };
    const std::vector<Way> ways = {
        {"moved", ""},
        {"copied with times", "cp -a %1 %2"},
        {"copied without times", "cp -r %1 %2"},
        {"through tar", "mkdir %2 && tar -C %1 -cf - . | tar -C %2 -xmf -"},
        {"a member touched", "touch -d '2001-01-01' %1/2024-06-NC.011 && mv %1 %2"},
    };
    for (const Way& way : ways) {
        const bool copied = std::string(way.command).starts_with("cp") || std::string(way.command).starts_with("mkdir");
        for (long nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE(std::string(way.what) + ", killed before rename " + std::to_string(nth));
            fs::remove_all(folder.path() / "elsewhere");
            fs::remove_all(dir());
            fs::create_directory(dir());
            put("old", dir());
            ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { commit(); }));
            const fs::path other = folder.path() / "elsewhere";
            // Later times than the kill's, as a copy made a moment after it has.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::string(way.command).empty()) {
                fs::rename(dir(), other);
            } else {
                std::string command = way.command;
                for (std::size_t at; (at = command.find("%1")) != std::string::npos;)
                    command.replace(at, 2, dir().string());
                for (std::size_t at; (at = command.find("%2")) != std::string::npos;)
                    command.replace(at, 2, other.string());
                ASSERT_EQ(std::system(command.c_str()), 0) << command;
            }
            const auto original = copied ? listing(dir()) : std::map<std::string, std::string>{};
            journal_settle((other / names.back()).string());
            EXPECT_EQ(contents(other), whole(nth == 1 ? "old" : "new"));
            if (!copied)
                continue;
            EXPECT_EQ(listing(dir()), original) << "the copy touched the original";
            journal_settle((dir() / names.front()).string());
            EXPECT_EQ(contents(dir()), whole(nth == 1 ? "old" : "new"));
        }
    }
}

// A member changed by hand after the kill, once part of the set is new: no
// one can say what the set is, so every file of it is refused, naming the
// set and how to rebuild it, and nothing is renamed or removed.
TEST_F(OneFolderSet, ASetTornByAnEditIsRefusedUntilItIsRebuilt)
{
    for (const std::string& edited : names) {
        SCOPED_TRACE(edited + " edited");
        fs::remove_all(dir());
        fs::create_directory(dir());
        put("old", dir());
        // The first member renamed, the second not.
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 3, [&] { commit(); }));
        test::write_file((dir() / edited).string(), "edited " + edited);
        const auto at_edit = listing(dir());
        for (const std::string& name : names) {
            try {
                journal_settle((dir() / name).string());
                ADD_FAILURE() << name << " was read from a torn set";
            } catch (const RunError& e) {
                for (const std::string& named : {name, edited, std::string("rebuild")})
                    EXPECT_NE(e.description().find(named), std::string::npos) << e.description();
            }
        }
        journal_settle_folder(dir().string());
        EXPECT_EQ(listing(dir()), at_edit);
        // Rebuilt once the journal is removed, as the message says.
        fs::remove(dir() / ".~2024-06-NC.011.commit");
        commit();
        EXPECT_EQ(contents(dir()), whole("new"));
        EXPECT_EQ(leftovers(dir()), std::vector<std::string>{});
    }
}

// A journal or marker cut, emptied or overwritten is carried out not at
// all: the files it names are refused by name, and stay as the kill left
// them, whoever comes; the sweep of the folder passes over it.
TEST_F(OneFolderSet, ADamagedJournalIsCarriedOutNotAtAllAndItsFilesAreRefused)
{
    struct Damage {
        const char* what;
        const char* file; // the journal, at the first member's marker, or the other's marker
        std::function<void(const std::string&)> step;
    };
    const std::vector<Damage> damages = {
        {"cut", ".~2024-06-NC.011.commit", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) / 2); }},
        {"emptied", ".~2024-06-NC.011.commit", [](const std::string& p) { fs::resize_file(p, 0); }},
        {"overwritten", ".~2024-06-NC.011.commit",
         [](const std::string& p) { test::write_file(p, "R x\t2024-06-NC.011\n"); }},
        {"marker cut", ".~2024-06-NC.010.commit",
         [](const std::string& p) { fs::resize_file(p, fs::file_size(p) - 3); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        fs::remove_all(dir());
        fs::create_directory(dir());
        put("old", dir());
        // The first member renamed, the second not: torn until finished.
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 3, [&] { commit(); }));
        damage.step((dir() / damage.file).string());
        const std::vector<std::string> torn = contents(dir());
        ASSERT_EQ(torn, (std::vector<std::string>{"new 2024-06-NC.011", "old 2024-06-NC.010"}));
        const bool marker = std::string(damage.what) == "marker cut";
        for (const std::string& name : marker ? std::vector<std::string>{names.back()} : names) {
            try {
                journal_settle((dir() / name).string());
                ADD_FAILURE() << name << " was read as whole";
            } catch (const RunError& e) {
                EXPECT_NE(e.description().find(damage.file), std::string::npos) << e.description();
                EXPECT_NE(e.description().find(name), std::string::npos) << e.description();
                EXPECT_NE(e.description().find("rebuild"), std::string::npos) << e.description();
            }
        }
        EXPECT_EQ(contents(dir()), torn);
        // The sweep passes over a damaged journal, and a whole one does not
        // rename onto a file whose marker is damaged: the set stays refused.
        journal_settle_folder(dir().string());
        EXPECT_EQ(contents(dir()), torn);
        for (const std::string& name : names)
            EXPECT_THROW(journal_settle((dir() / name).string()), RunError) << name;
    }
}

// Files the user put back by hand after the kill stay: the journal is
// dropped with a notice, and what it left goes.
TEST_F(OneFolderSet, FilesPutBackByHandStay)
{
    static std::vector<std::string> heard;
    const HookOverride<JournalNotice> listen(journal_notice_hook(),
                                             [](const std::string& text) { heard.push_back(text); });
    for (long nth = 1; nth <= 3; ++nth) {
        SCOPED_TRACE("killed before rename " + std::to_string(nth));
        heard.clear();
        put("old", dir());
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { commit(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        put("mine", dir());
        journal_settle((dir() / names.front()).string());
        journal_settle((dir() / names.back()).string());
        EXPECT_EQ(contents(dir()), whole("mine"));
        EXPECT_EQ(heard.size(), nth == 1 ? 0u : 1u);
        if (!heard.empty()) {
            EXPECT_NE(heard.front().find("2024-06-NC.011"), std::string::npos) << heard.front();
        }
        remove_stale_work_files((dir() / names.front()).string(), ".tyd");
        remove_stale_work_files((dir() / names.back()).string(), ".tyd");
        EXPECT_EQ(leftovers(dir()), std::vector<std::string>{});
    }
}

// A work file changed after its journal was sealed (cut short, or written
// over) is never put in place: the change is given up with a notice and the
// old set stays, a file put in place before given its old bytes back from
// its second name; where the work file is no plain file any more and one was
// put in place, the set is torn and refused.
TEST_F(OneFolderSet, AWorkFileChangedAfterTheCommitIsNeverPutInPlace)
{
    static std::vector<std::string> heard;
    const HookOverride<JournalNotice> listen(journal_notice_hook(),
                                             [](const std::string& text) { heard.push_back(text); });
    struct Change {
        const char* what;
        std::function<void(const std::string&)> make;
        bool plain;
    };
    const std::vector<Change> changes = {
        {"cut short", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) - 2); }, true},
        {"written over", [](const std::string& p) { test::write_file(p, "new 2024-06-NC.01X"); }, true},
        {"a pipe in its place",
         [](const std::string& p) {
             fs::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         false},
        {"a link in its place",
         [](const std::string& p) {
             fs::rename(p, p + ".moved");
             fs::create_symlink(p + ".moved", p);
         },
         false},
    };
    for (const Change& change : changes)
        for (const long nth : {2L, 3L}) {
            SCOPED_TRACE(std::string(change.what) + ", killed before rename " + std::to_string(nth - 1));
            heard.clear();
            fs::remove_all(dir());
            fs::create_directory(dir());
            put("old", dir());
            ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { commit(); }));
            const std::vector<std::string> works = work_files_of((dir() / names.back()).string());
            ASSERT_EQ(works.size(), 1u);
            change.make((dir() / works.front()).string());
            // What is said names the work file, and that the table it was
            // to replace is as it was; the set is part new only once a file
            // of it was put in place.
            // A plain file changed is given up with the file put in place
            // before it given its old bytes back.
            std::string said;
            if (change.plain) {
                journal_settle((dir() / names.back()).string());
                EXPECT_EQ(contents(dir()), whole("old"));
                ASSERT_EQ(heard.size(), 1u);
                said = heard.front();
                EXPECT_EQ(said.find("undone") != std::string::npos, nth == 3) << said;
            } else {
                try {
                    journal_settle((dir() / names.back()).string());
                    ADD_FAILURE() << "a set with a changed work file was read";
                } catch (const RunError& e) {
                    said = e.description();
                }
                const std::vector<std::string> torn = {"new 2024-06-NC.011", "old 2024-06-NC.010"};
                EXPECT_EQ(contents(dir()), nth == 2 ? whole("old") : torn);
            }
            EXPECT_NE(said.find("the work file " + (change.plain ? (dir() / works.front()).string() : works.front()) +
                                " that was to replace " +
                                (change.plain ? (dir() / names.back()).string() : names.back())),
                      std::string::npos)
                << said;
            EXPECT_NE(said.find(change.plain ? names.back() + " itself is as it was" : "which is not a plain file"),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("part old and part new") != std::string::npos, nth == 3 && !change.plain) << said;
            if (nth == 2 && !change.plain) {
                EXPECT_NE(said.find("Nothing of the set has been replaced yet"), std::string::npos) << said;
            }
        }
}

// A rename of the roll-forward that fails is an error naming the journal,
// which stays for the next try.
TEST_F(OneFolderSet, ARollForwardWhoseRenameFailsIsAnErrorNamingTheJournal)
{
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit(); }));
    const std::vector<std::string> works = work_files_of((dir() / names.front()).string());
    ASSERT_EQ(works.size(), 1u);
    // The work file cannot go over the member: a folder stands in its place.
    const fs::path work = dir() / works.front();
    fs::remove(work);
    fs::create_directories(work / "in");
    try {
        journal_settle((dir() / names.back()).string());
        ADD_FAILURE() << "the failed rename went unsaid";
    } catch (const RunError& e) {
        EXPECT_NE(e.description().find(".~2024-06-NC.011.commit"), std::string::npos) << e.description();
    }
    EXPECT_EQ(contents(dir()), whole("old"));
    EXPECT_TRUE(fs::exists(dir() / ".~2024-06-NC.011.commit"));
}

// A workspace beside another folder V that holds a pending work file, a
// journal of its own and data; journals crafted in the workspace that name
// V, an absolute path, a user's file or another set change nothing outside
// their folder, and the files they name are refused.
TEST_F(OneFolderSet, ACraftedJournalReachesNothingOutsideItsFolder)
{
    const fs::path v = folder.path() / "V";
    fs::create_directory(v);
    const std::string pending = ".~w" + std::to_string(dead_process()) + "-1-DATA2.DBF.tyd";
    const std::map<std::string, std::string> outside = {{"DATA2.DBF", "data of V"},
                                                        {pending, "pending work of V"},
                                                        {".~DATA2.DBF.commit", "a journal of V"},
                                                        {"ABS.TXT", "absolute"}};
    for (const auto& [name, bytes] : outside)
        test::write_file((v / name).string(), bytes);
    const std::string planted = ".~w" + std::to_string(dead_process()) + "-1-2024-06-NC.011.tyd";
    const std::string into_set = "R " + planted + "\t2024-06-NC.011\t-\t-\n";
    // What a journal of older builds recorded of a file: its size and time.
    const auto time_identity = [](const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    };
    struct Crafted {
        const char* what;
        std::string body;
    };
    const std::vector<Crafted> crafted = {
        {"a rename of V's pending work file over its data",
         "F .\t1:1\nR ../V/" + pending + "\t../V/DATA2.DBF\t" + time_identity(v / "DATA2.DBF") + "\t-\n"},
        {"V's journal removed as a marker", "F .\t1:1\n" + into_set + "D ../V/.~DATA2.DBF.commit\t*\n"},
        {"a file removed by its absolute path",
         "F .\t1:1\n" + into_set + "D " + (v / ".~DATA2.DBF.commit").string() + "\t*\n"},
        {"a second folder", "F .\t1:1\nF ../V\t1:1\n" + into_set},
        {"a user's file removed as a marker", "F .\t1:1\n" + into_set + "D USER.TXT\t*\n"},
        {"another set's journal", "F .\t1:1\nR " + planted + "\tOTHER.011\t-\t-\n"},
    };
    for (const Crafted& c : crafted) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir());
        fs::create_directory(dir());
        put("old", dir());
        test::write_file((dir() / "USER.TXT").string(), "the user's");
        test::write_file((dir() / planted).string(), "planted");
        test::write_file((dir() / ".~2024-06-NC.011.commit").string(), test::journal_sealed(c.body));
        EXPECT_THROW(journal_settle((dir() / names.front()).string()), RunError);
        journal_settle_folder(dir().string());
        remove_stale_work_files((dir() / names.front()).string(), ".tyd");
        EXPECT_EQ(listing(v), outside) << "a file outside the folder changed";
        EXPECT_EQ(test::read_file((dir() / "USER.TXT").string()), "the user's");
        EXPECT_EQ(contents(dir()), whole("old"));
    }
    // A marker of the workspace leading into V is refused, and V stays.
    fs::remove(dir() / ".~2024-06-NC.011.commit");
    test::write_file((dir() / ".~2024-06-NC.010.commit").string(), test::journal_sealed("J ../V/.~DATA2.DBF.commit\n"));
    EXPECT_THROW(journal_settle((dir() / names.back()).string()), RunError);
    EXPECT_EQ(listing(v), outside);
}

// Whatever stands at a marker's or journal's name that is not a small plain
// file (a link, a pipe, a marker naming a device) is refused at once by
// name, and a folder's sweep passes over it: every run ends.
TEST_F(OneFolderSet, AMarkerThatIsNoPlainFileIsRefusedAndNothingWaitsOnIt)
{
    const std::string mark = (dir() / ".~2024-06-NC.010.commit").string();
    struct Odd {
        const char* what;
        std::function<void()> make;
        // No plain file at the journal's name: no journal at all, so nothing
        // says the set may be part old and part new.
        bool no_journal = false;
    };
    const std::vector<Odd> odds = {
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", mark); }, true},
        {"a link to nothing", [&] { fs::create_symlink("nowhere", mark); }, true},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(mark.c_str(), 0600), 0); }, true},
        {"a socket",
         [&] {
             // Bound through the folder's descriptor: a socket's path is short.
             const int folder_fd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             const std::string short_path =
                 "/proc/self/fd/" + std::to_string(folder_fd) + "/" + fs::path(mark).filename().string();
             std::copy(short_path.begin(), short_path.end(), at.sun_path);
             const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
             ::close(fd);
             ::close(folder_fd);
             ASSERT_EQ(bound, 0);
         },
         true},
        {"a marker naming a device", [&] { test::write_file(mark, test::journal_sealed("J /dev/zero\n")); }},
        {"a marker naming a link to a device",
         [&] {
             fs::create_symlink("/dev/zero", dir() / ".~ZERO.commit");
             test::write_file(mark, test::journal_sealed("J .~ZERO.commit\n"));
         }},
        {"a huge marker", [&] { test::write_file(mark, std::string(4 << 20, 'J')); }},
    };
    for (const Odd& odd : odds) {
        SCOPED_TRACE(odd.what);
        fs::remove_all(dir());
        fs::create_directory(dir());
        put("old", dir());
        odd.make();
        try {
            journal_settle((dir() / names.back()).string());
            ADD_FAILURE() << "taken as no marker";
        } catch (const RunError& e) {
            EXPECT_NE(e.description().find(".commit"), std::string::npos) << e.description();
            if (odd.no_journal) {
                EXPECT_NE(e.description().find("not a plain file"), std::string::npos) << e.description();
                EXPECT_EQ(e.description().find("part old and part new"), std::string::npos) << e.description();
            }
        }
        journal_settle_folder(dir().string());
        EXPECT_EQ(contents(dir()), whole("old"));
    }
}

// Links planted at the names this process's work files would take are never
// followed: the file they lead to stays, and every output is a plain file.
TEST_F(OneFolderSet, AWorkFileIsNeverMadeThroughALink)
{
    const fs::path victim = folder.path() / "victim.txt";
    test::write_file(victim.string(), "the victim's");
    // The names work files take cannot be guessed from those before
    // (another user would make links there first): no two alike, nor in
    // order.
    std::set<long long> numbers;
    long long last = -1, in_order = 0;
    for (int k = 0; k < 200; ++k) {
        const std::string name = fs::path(work_file_name((dir() / "x").string(), "")).filename().string();
        const long long n = std::stoll(name.substr(name.find('-') + 1));
        in_order += n == last + 1;
        last = n;
        numbers.insert(n);
    }
    EXPECT_EQ(numbers.size(), 200u);
    EXPECT_LT(in_order, 3);
    // The names of the work files of the set, planted as links: none is
    // opened.
    for (const std::string& name : {std::string("OUTA.011"), names.front(), names.back(), std::string("out.txt")})
        for (long long n = 0; n < 20; ++n)
            fs::create_symlink(
                victim, dir() / (".~w" + std::to_string(::getpid()) + "-" + std::to_string(n) + "-" + name + ".tyd"));
    commit();
    file_replace((dir() / "out.txt").string(), "replaced");
    {
        const int fd = work_file_create((dir() / (".~w" + std::to_string(::getpid()) + "-19-OUTA.011.tyd")).string());
        EXPECT_LT(fd, 0) << "a planted link was opened";
        if (fd >= 0)
            ::close(fd);
    }
    {
        OutputBeside out(work_file_beside((dir() / "OUTA.011").string(), ".tyd"));
        file_write(out.number(), "table");
        out.commit((dir() / "OUTA.011").string());
    }
    EXPECT_EQ(test::read_file(victim.string()), "the victim's");
    for (const char* name : {"OUTA.011", "out.txt", "2024-06-NC.011"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir() / name))) << name;
    EXPECT_EQ(test::read_file((dir() / "OUTA.011").string()), "table");
}

// A second commit of the same set in one folder, by another copy of the
// program, waits for the first to end, so that the set is one run's.
TEST_F(OneFolderSet, TwoCommitsInOneFolderTakeTurns)
{
    // Another copy in the middle of its commit: it holds the folder.
    HeldElsewhere other(dir());
    ASSERT_TRUE(other.held());
    std::atomic<bool> done{false};
    std::thread second([&] {
        commit();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the second commit did not wait";
    EXPECT_EQ(contents(dir()), whole("old"));
    other.let_go();
    second.join();
    EXPECT_EQ(contents(dir()), whole("new"));
}

// A folder that another process holds locked for long (any process that
// can read it can) is refused as held by another process, as a held marker
// is, not blamed on another copy of the program; the set stays as it was.
// The holder may be another user's process, which the user can neither see
// nor end: the refusal says so, and what the user can do.
TEST_F(OneFolderSet, AFolderHeldLongIsToldAsHeldByAnotherProcess)
{
    const test::EnvironmentValue bound("QUORVAN_LOCK_WAIT", "0.3");
    test::let_users_through(dir());
    const bool as_root = ::geteuid() == 0;
    HeldElsewhere other(dir(), {}, as_root ? test::other_id : 0);
    ASSERT_TRUE(other.held());
    const auto before = listing(dir());
    try {
        commit();
        ADD_FAILURE() << "committed into a held folder";
    } catch (const RunError& e) {
        EXPECT_NE(e.description().find(dir().string()), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("held by another process"), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("another copy of the program has been"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("may be another user's"), std::string::npos) << e.description();
        EXPECT_NE(e.description().find("a folder of your own"), std::string::npos) << e.description();
    }
    EXPECT_EQ(contents(dir()), whole("old"));
    // The commit's own work files are its caller's to remove; nothing else
    // changed.
    for (const auto& [name, bytes] : listing(dir())) {
        if (work_file_process(name) != ::getpid()) {
            EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name;
        }
    }
}

// A copy over a file is the whole copy or nothing: a source that cannot be
// read leaves the target as it was, and the failure names the source.
TEST_F(OneFolderSet, ACopyOverAFileIsWholeOrNothing)
{
    const std::string from = (dir() / names.front()).string();
    const std::string to = (dir() / "BACKUP.BAK").string();
    test::write_file(to, "the old backup");
    file_copy_over(from, to);
    EXPECT_EQ(test::read_file(to), "old 2024-06-NC.011");
    try {
        file_copy_over((dir() / "GONE.011").string(), to);
        ADD_FAILURE() << "a missing source was copied";
    } catch (const RunError& e) {
        EXPECT_NE(e.description().find("GONE.011"), std::string::npos) << e.description();
    }
    EXPECT_EQ(test::read_file(to), "old 2024-06-NC.011");
    EXPECT_EQ(leftovers(dir()), std::vector<std::string>{});
}

// A large member whose change lies between the blocks a sampled print
// reads: killed once the journal is in place, before any rename, the set
// is finished whole. The waiting work file is put in place, never dropped
// as a copy of what stands.
TEST_F(OneFolderSet, AChangeBetweenTheSampledBlocksOfALargeMemberIsFinished)
{
    std::string old_matrix((65 << 20) + 16, '\0');
    for (std::size_t k = 0; k < old_matrix.size(); k += 8)
        old_matrix[k] = static_cast<char>(k / 8 % 251);
    std::string new_matrix = old_matrix;
    new_matrix.replace(100000, 8, "\x01\x02\x03\x04\x05\x06\x07\x08");
    const auto sampled = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string print;
        EXPECT_TRUE(bytes_fingerprint(fd, fs::file_size(path), print));
        ::close(fd);
        return print;
    };
    const fs::path matrix = dir() / names.front();
    test::write_file(matrix.string(), old_matrix);
    const std::string old_print = sampled(matrix.string());
    const auto commit_large = [&] {
        Journal journal;
        const std::string work = work_file_beside(matrix.string(), ".tyd");
        test::write_file(work, new_matrix);
        journal.renames.push_back({work, matrix.string()});
        const std::string header = (dir() / names.back()).string();
        const std::string header_work = work_file_beside(header, ".tyd");
        test::write_file(header_work, "new " + names.back());
        journal.renames.push_back({header_work, header});
        journal_commit(journal);
    };
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, commit_large));
    const std::vector<std::string> works = work_files_of(matrix.string());
    ASSERT_EQ(works.size(), 1u);
    ASSERT_EQ(sampled((dir() / works.front()).string()), old_print) << "the change must lie between the samples";
    journal_settle((dir() / names.back()).string());
    EXPECT_TRUE(test::read_file(matrix.string()) == new_matrix) << "the matrix is still the old one";
    EXPECT_EQ(test::read_file((dir() / names.back()).string()), "new " + names.back());
    EXPECT_EQ(leftovers(dir()), std::vector<std::string>{});
}

// A journal or marker that another process holds locked (a planted file,
// or the journal of a commit whose lock a stray process kept) is waited on
// no longer than the bound, then refused naming it and what to do; once it
// is let go, the set is finished.
TEST_F(OneFolderSet, AHeldJournalOrMarkerIsWaitedOnNoLongerThanTheBound)
{
    const test::EnvironmentValue bound("QUORVAN_LOCK_WAIT", "0.3");
    for (const std::string held : {".~2024-06-NC.011.commit", ".~2024-06-NC.010.commit"}) {
        SCOPED_TRACE(held);
        fs::remove_all(dir());
        fs::create_directory(dir());
        put("old", dir());
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit(); }));
        HeldElsewhere holder(dir() / held);
        ASSERT_TRUE(holder.held());
        const auto begun = std::chrono::steady_clock::now();
        // The journal itself is let alone by way of every member; a held
        // marker, by way of its own.
        const bool journal = held == ".~2024-06-NC.011.commit";
        for (const std::string& name : journal ? names : std::vector<std::string>{names.back()}) {
            try {
                journal_settle((dir() / name).string());
                ADD_FAILURE() << name << " was read while its journal was held";
            } catch (const RunError& e) {
                EXPECT_NE(e.description().find(held), std::string::npos) << e.description();
                EXPECT_NE(e.description().find("end the process"), std::string::npos) << e.description();
                EXPECT_EQ(e.description().find("remove the journal and rebuild"), std::string::npos) << e.description();
            }
        }
        // The sweep passes over a held journal; the journal beside a held
        // marker is free, and finished.
        journal_settle_folder(dir().string());
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
        EXPECT_EQ(contents(dir()), whole(journal ? "old" : "new"));
        holder.let_go();
        journal_settle((dir() / names.front()).string());
        EXPECT_EQ(contents(dir()), whole("new"));
    }
}

// Journals crafted in the folder, sealed and in their place, that would
// remove a user's file by its identity or put a planted work file over it:
// a journal renames only onto files its commit marked and removes only
// files of its own set, so the user's file stays, whoever sweeps.
TEST_F(OneFolderSet, ACraftedJournalTouchesNoFileOutsideItsSet)
{
    const std::string user = (dir() / "USER.TXT").string();
    const auto sampled_identity = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string print;
        EXPECT_TRUE(bytes_fingerprint(fd, fs::file_size(path), print));
        ::close(fd);
        return std::to_string(fs::file_size(path)) + "#" + print;
    };
    const std::string planted = ".~w" + std::to_string(dead_process()) + "-1-ABSENT.011.tyd";
    const std::string over_user = ".~w" + std::to_string(dead_process()) + "-1-USER.TXT.tyd";
    struct Crafted {
        const char* what;
        std::function<std::string()> body;
    };
    const std::vector<Crafted> crafted = {
        {"a removal of the user's file by its identity",
         [&] { return "F .\t1:1\nR " + planted + "\tABSENT.011\t-\t-\nD USER.TXT\t" + sampled_identity(user) + "\n"; }},
        {"a planted work file renamed over the user's file",
         [&] {
             return "F .\t1:1\nR " + planted + "\tABSENT.011\t-\t-\nR " + over_user + "\tUSER.TXT\t" +
                    sampled_identity(user) + "\t-\n";
         }},
    };
    for (const Crafted& c : crafted) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir());
        fs::create_directory(dir());
        test::write_file(user, "the user's");
        test::write_file((dir() / planted).string(), "planted");
        test::write_file((dir() / over_user).string(), "planted over the user's");
        test::write_file((dir() / ".~ABSENT.011.commit").string(), test::journal_sealed(c.body()));
        journal_settle_folder(dir().string());
        EXPECT_THROW(journal_settle((dir() / "ABSENT.011").string()), RunError);
        EXPECT_EQ(test::read_file(user), "the user's");
        EXPECT_FALSE(fs::exists(dir() / "ABSENT.011"));
    }
}

// What a commit records of a file: its size and a print of every byte.
std::string byte_identity(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string print;
    EXPECT_TRUE(bytes_fingerprint(fd, fs::file_size(path), print, Coverage::every_byte));
    ::close(fd);
    return std::to_string(fs::file_size(path)) + "=" + print;
}

// A sealed journal in its place whose lines would remove the user's files
// or put a planted work file over one, beside a file at each one's marker
// name that no commit wrote: nothing but a whole marker of ours naming the
// journal counts, and a journal that knows a file by less than its bytes
// (its size and time, which a listing shows, or a sample) is damaged.
TEST_F(OneFolderSet, OnlyAWholeMarkerOfOursLetsAJournalTouchAFile)
{
    const std::map<std::string, std::string> user = {
        {"ZONES.TXT", "the user's notes"}, {"ZONES.DOCX", "the user's report"}, {"ZONES.BAK", "the user's backup"}};
    const std::string planted = ".~w" + std::to_string(dead_process()) + "-1-ZONES.011.tyd";
    const std::string over = ".~w" + std::to_string(dead_process()) + "-1-ZONES.DOCX.tyd";
    const auto time_identity = [](const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
               std::to_string(st.st_mtim.tv_nsec);
    };
    const auto sampled_identity = [](const fs::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::string print;
        EXPECT_TRUE(bytes_fingerprint(fd, fs::file_size(path), print, Coverage::sampled));
        ::close(fd);
        return std::to_string(fs::file_size(path)) + "#" + print;
    };
    struct Crafted {
        const char* what;
        std::function<std::string()> lines; // after the rename of its own work file
        bool refused;                       // the whole journal refused, not only the lines
    };
    const std::vector<Crafted> crafted = {
        {"removals by every byte",
         [&] {
             std::string lines;
             for (const auto& [name, bytes] : user)
                 lines += "D " + name + "\t" + byte_identity(dir() / name) + "\n";
             return lines;
         },
         false},
        {"a rename over a file by every byte",
         [&] { return "R " + over + "\tZONES.DOCX\t" + byte_identity(dir() / "ZONES.DOCX") + "\t-\n"; }, true},
        {"a rename over a file by its time",
         [&] { return "R " + over + "\tZONES.DOCX\t" + time_identity(dir() / "ZONES.DOCX") + "\t-\n"; }, true},
        {"a rename over a file by a sample",
         [&] { return "R " + over + "\tZONES.DOCX\t" + sampled_identity(dir() / "ZONES.DOCX") + "\t-\n"; }, true},
        {"a removal by its time", [&] { return "D ZONES.TXT\t" + time_identity(dir() / "ZONES.TXT") + "\n"; }, true},
    };
    // What may stand at a marker's name without being a marker of ours.
    const std::vector<std::pair<const char*, std::string>> garbage = {
        {"garbage", "x"},
        {"a marker of another journal", test::journal_sealed("J .~OTHER.011.commit\n")},
        {"a cut marker", test::journal_sealed("J .~ZONES.011.commit\n").substr(0, 20)},
    };
    for (const Crafted& c : crafted)
        for (const auto& [kind, bytes] : garbage) {
            SCOPED_TRACE(std::string(c.what) + ", beside " + kind);
            fs::remove_all(dir());
            fs::create_directory(dir());
            for (const auto& [name, text] : user) {
                test::write_file((dir() / name).string(), text);
                test::write_file((dir() / (".~" + name + ".commit")).string(), bytes);
            }
            test::write_file((dir() / planted).string(), "planted table");
            test::write_file((dir() / over).string(), "planted over the report");
            test::write_file((dir() / ".~ZONES.011.commit").string(),
                             test::journal_sealed("F .\t1:1\nR " + planted + "\tZONES.011\t-\t" +
                                                  byte_identity(dir() / planted) + "\n" + c.lines()));
            if (c.refused) {
                try {
                    journal_settle((dir() / "ZONES.011").string());
                    ADD_FAILURE() << "the journal was obeyed";
                } catch (const RunError& e) {
                    EXPECT_NE(e.description().find(".~ZONES.011.commit"), std::string::npos) << e.description();
                }
            } else {
                journal_settle((dir() / "ZONES.011").string());
                EXPECT_EQ(test::read_file((dir() / "ZONES.011").string()), "planted table");
            }
            journal_settle_folder(dir().string());
            for (const auto& [name, text] : user)
                EXPECT_EQ(test::read_file((dir() / name).string()), text) << name;
        }
}

std::string told; // what the journals told the user, for the tests that listen
void tell(const std::string& text)
{
    told += text + "\n";
}

// In a folder every user may write in (mode 1777), a journal, its marker and
// work file planted by another user are not obeyed by this one: beside a
// file of this user's they are passed over with a notice that says whose
// they are; beside that user's own file they may be that user's unfinished
// change, and the file is refused, naming the journal and its owner.
TEST_F(OneFolderSet, WhatAnotherUserLeftIsNotObeyed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant another user's files";
    const HookOverride<JournalNotice> listen(journal_notice_hook(), tell);
    fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);
    for (const bool theirs : {false, true}) {
        SCOPED_TRACE(theirs ? "beside the other user's file" : "beside this user's file");
        told.clear();
        const std::string name = theirs ? "THEIRS.TXT" : "USER.TXT";
        const std::string user = (dir() / name).string();
        test::write_file(user, "the text before");
        const std::string work = ".~w" + std::to_string(dead_process()) + "-1-" + name + ".tyd";
        test::write_file((dir() / work).string(), "the other user's text");
        const std::string journal = ".~" + name + ".commit";
        test::write_file((dir() / journal).string(),
                         test::journal_sealed("F .\t1:1\nR " + work + "\t" + name + "\t" + byte_identity(user) + "\t" +
                                              byte_identity(dir() / work) + "\n"));
        for (const std::string& planted : {work, journal})
            ASSERT_EQ(::chown((dir() / planted).c_str(), test::other_id, test::other_id), 0);
        if (theirs) {
            ASSERT_EQ(::chown(user.c_str(), test::other_id, test::other_id), 0);
        }
        const auto before = listing(dir());
        journal_settle_folder(dir().string());
        if (theirs) {
            try {
                journal_settle(user);
                ADD_FAILURE() << "another user's journal was obeyed";
            } catch (const RunError& e) {
                EXPECT_NE(e.description().find(journal), std::string::npos) << e.description();
                EXPECT_NE(e.description().find("another user"), std::string::npos) << e.description();
                EXPECT_EQ(e.description().find("was cut short"), std::string::npos) << e.description();
            }
        } else {
            EXPECT_NO_THROW(journal_settle(user));
            EXPECT_NE(told.find(journal), std::string::npos) << told;
            EXPECT_NE(told.find("another user"), std::string::npos) << told;
        }
        remove_stale_work_files(user, ".tyd");
        EXPECT_EQ(listing(dir()), before);
        EXPECT_EQ(test::read_file(user), "the text before");
    }
}

// Acts as the user `id` through test::as_user: what went wrong, or "no
// other user" where this process cannot act as another user.
std::string run_as(unsigned id, const std::function<std::string()>& body)
{
    const std::optional<std::string> said = test::as_user(id, body);
    return said ? *said : std::string("no other user");
}

// Two users of a shared folder (mode 1777, as a system's temporary folder):
// another user's files at the markers of a user's set, which the user may
// not remove, neither block the set nor are obeyed. It is read, rebuilt,
// and a rebuild killed in its commit is finished, by way of the user's
// own marker.
TEST_F(OneFolderSet, AnotherUsersFilesAtTheMarkersOfASetBlockNothing)
{
    fs::remove_all(dir());
    fs::create_directory(dir());
    test::let_users_through(folder.path());
    fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);
    const auto& as_user_done = run_as(test::runner_id, [&] {
        put("old", dir());
        return std::string();
    });
    if (as_user_done == "no other user")
        GTEST_SKIP() << "only root can act as two users";
    ASSERT_EQ(as_user_done, "");
    ASSERT_EQ(run_as(test::other_id,
                     [&] {
                         for (const std::string& name : names)
                             test::write_file((dir() / (".~" + name + ".commit")).string(), "the other user's");
                         return std::string();
                     }),
              "");
    const auto planted = listing(dir());
    EXPECT_EQ(run_as(test::runner_id,
                     [&] {
                         std::string said;
                         const HookOverride<JournalNotice> listen(journal_notice_hook(), tell);
                         try {
                             for (const std::string& name : names)
                                 journal_settle((dir() / name).string());
                             if (told.find("another user") == std::string::npos)
                                 said += "no notice; ";
                             commit();
                             if (contents(dir()) != whole("new"))
                                 said += "not rebuilt; ";
                             put("old", dir());
                             if (!test::killed_at(FaultPoint::commit_rename, 3, [&] { commit(); }))
                                 said += "not killed; ";
                             journal_settle((dir() / names.back()).string());
                             if (contents(dir()) != whole("new"))
                                 said += "a killed rebuild was not finished; ";
                         } catch (const RunError& e) {
                             said += e.description();
                         }
                         return said;
                     }),
              "");
    for (const std::string& name : names)
        EXPECT_EQ(test::read_file((dir() / (".~" + name + ".commit")).string()), "the other user's");
    EXPECT_EQ(leftovers(dir()).size(), names.size()) << "only the other user's files stay";
    EXPECT_EQ(planted.size(), listing(dir()).size());
}

// Root's set in a shared folder (mode 1777), and a third user's garbage at
// the marker of one of its files, which that user could never have made in
// a change of the set: neither another user who reads the set nor the one
// who planted it is blocked; each is told, and nothing changes.
TEST_F(OneFolderSet, AThirdUsersMarkerBlocksNoReaderOfTheSet)
{
    fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);
    test::let_users_through(dir());
    const std::string planted = ".~" + names.front() + ".commit";
    const std::string planting = run_as(test::other_id, [&] {
        test::write_file((dir() / planted).string(), "garbage");
        return std::string();
    });
    if (planting == "no other user")
        GTEST_SKIP() << "only root can act as other users";
    ASSERT_EQ(planting, "");
    const auto before = listing(dir());
    const auto read_set = [&] {
        told.clear();
        const HookOverride<JournalNotice> listen(journal_notice_hook(), tell);
        try {
            for (const std::string& name : names)
                journal_settle((dir() / name).string());
            journal_settle_folder(dir().string());
        } catch (const RunError& e) {
            return e.description();
        }
        return told.find(planted) == std::string::npos ? "no notice: " + told : std::string();
    };
    EXPECT_EQ(run_as(test::runner_id, read_set), "") << "a second user reading root's set";
    EXPECT_EQ(run_as(test::other_id, read_set), "") << "the user who planted the marker";
    EXPECT_EQ(read_set(), "") << "root, whose set it is";
    EXPECT_EQ(listing(dir()), before);
    EXPECT_EQ(contents(dir()), whole("old"));
}

// Both names a commit could mark a file by are taken by another user's files
// in a shared folder: the commit is refused saying what stands at each and
// whose it is, and what the user can do; nothing changes.
TEST_F(OneFolderSet, BothMarkerNamesTakenRefuseTheCommitSayingWhose)
{
    fs::remove_all(dir());
    fs::create_directory(dir());
    fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);
    test::let_users_through(dir());
    const std::string putting = run_as(test::runner_id, [&] {
        put("old", dir());
        return std::string();
    });
    if (putting == "no other user")
        GTEST_SKIP() << "only root can act as other users";
    ASSERT_EQ(putting, "");
    const std::string first = ".~" + names.front() + ".commit";
    const std::string second = ".~" + names.front() + "~" + std::to_string(test::runner_id) + ".commit";
    ASSERT_EQ(run_as(test::other_id,
                     [&] {
                         test::write_file((dir() / first).string(), "the other user's");
                         fs::create_directory(dir() / second);
                         return std::string();
                     }),
              "");
    const auto before = listing(dir());
    EXPECT_EQ(run_as(test::runner_id,
                     [&] {
                         std::string said;
                         try {
                             commit();
                             said = "committed; ";
                         } catch (const RunError& e) {
                             const std::string& d = e.description();
                             for (const std::string& part :
                                  {first + " is a file that belongs to another user (user id " +
                                       std::to_string(test::other_id) + ")",
                                   second + " is a folder that belongs to another user",
                                   std::string("Nothing was changed"), std::string("a folder of your own")})
                                 if (d.find(part) == std::string::npos)
                                     said += "no \"" + part + "\" in: " + d + "; ";
                             if (d.find("WRITE-protected") != std::string::npos)
                                 said += d;
                         }
                         // The commit's own work files are its caller's to remove.
                         for (const auto& entry : fs::directory_iterator(dir()))
                             if (work_file_process(entry.path().filename().string()) == ::getpid())
                                 fs::remove(entry.path());
                         return said;
                     }),
              "");
    EXPECT_EQ(listing(dir()), before);
}

// A sealed journal of the user's own whose lines name, at names of its set,
// what is no plain file whose bytes it knows: an unreadable backup, a pipe,
// a folder, a link. It acts on none of them: nothing is removed, replaced
// or followed, whoever finishes it.
TEST_F(OneFolderSet, AJournalActsOnlyOnPlainFilesWhoseEveryByteItKnows)
{
    const fs::path victim = folder.path() / "victim.txt";
    const std::string planted = ".~w" + std::to_string(dead_process()) + "-1-ZONES.011.tyd";
    const auto over = [](const std::string& name) {
        return ".~w" + std::to_string(dead_process()) + "-1-" + name + ".tyd";
    };
    struct Thing {
        const char* what;
        std::string name;
        std::function<void(const fs::path&)> make;
        std::function<std::string(const std::string& work)> line; // given the name of its work file
    };
    const std::vector<Thing> things = {
        {"an unreadable file removed", "ZONES.BAK",
         [](const fs::path& p) {
             test::write_file(p.string(), "the user's backup");
             fs::permissions(p, fs::perms::none);
         },
         [](const std::string&) { return std::string("D ZONES.BAK\t?\n"); }},
        {"an unreadable file replaced", "ZONES.BAK",
         [](const fs::path& p) {
             test::write_file(p.string(), "the user's backup");
             fs::permissions(p, fs::perms::none);
         },
         [&](const std::string& work) {
             return "R " + work + "\tZONES.BAK\t?\t" + byte_identity(dir() / work) + "\n";
         }},
        {"a pipe removed", "ZONES.PIPE", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const std::string&) { return std::string("D ZONES.PIPE\t?\n"); }},
        {"a folder removed", "ZONES.SUB", [](const fs::path& p) { fs::create_directory(p); },
         [](const std::string&) { return std::string("D ZONES.SUB\t?\n"); }},
        {"a link replaced", "ZONES.DBF", [&](const fs::path& p) { fs::create_symlink(victim, p); },
         [&](const std::string& work) {
             return "R " + work + "\tZONES.DBF\tL" + test::journal_checksum(victim.string()) + "\t" +
                    byte_identity(dir() / work) + "\n";
         }},
    };
    // What stands at each name: its kind and, for a plain file, its bytes.
    const auto snapshot = [&] {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(dir())) {
            const fs::path p = entry.path();
            const fs::file_status st = fs::symlink_status(p);
            std::string& seen = out[p.filename().string()];
            if (fs::is_symlink(st))
                seen = "link to " + fs::read_symlink(p).string();
            else if (fs::is_directory(st))
                seen = "folder";
            else if (fs::is_fifo(st))
                seen = "pipe";
            else {
                const fs::perms kept = st.permissions();
                fs::permissions(p, fs::perms::owner_read, fs::perm_options::add);
                seen = "file " + test::read_file(p.string());
                fs::permissions(p, kept);
            }
        }
        return out;
    };
    for (const Thing& t : things) {
        SCOPED_TRACE(t.what);
        fs::remove_all(dir());
        fs::create_directory(dir());
        test::write_file(victim.string(), "the victim's");
        t.make(dir() / t.name);
        const std::string work = over(t.name);
        test::write_file((dir() / work).string(), "planted over " + t.name);
        test::write_file((dir() / planted).string(), "planted table");
        test::write_file((dir() / (".~" + t.name + ".commit")).string(),
                         test::journal_sealed("J .~ZONES.011.commit\n"));
        test::write_file((dir() / ".~ZONES.011.commit").string(),
                         test::journal_sealed("F .\t1:1\nR " + planted + "\tZONES.011\t-\t" +
                                              byte_identity(dir() / planted) + "\n" + t.line(work)));
        const auto before = snapshot();
        try {
            journal_settle((dir() / "ZONES.011").string());
        } catch (const RunError&) {
        }
        journal_settle_folder(dir().string());
        const auto after = snapshot();
        EXPECT_EQ(after.count(t.name) ? after.at(t.name) : "nothing", before.at(t.name));
        EXPECT_EQ(test::read_file(victim.string()), "the victim's");
    }
}

// Each cause of a refusal gets its own advice: a folder that cannot be
// written leaves the set as it was and says to make it writable, not to
// remove the journal, and once it can be written the set is finished.
TEST_F(OneFolderSet, ARefusalAdvisesWhatItsCauseCallsFor)
{
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] { commit(); }));
    // A folder this process cannot write: its mode, or for root, which
    // passes over modes, its immutable flag where the file system has one.
    fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
    int flags = 0;
    const int fd = ::open(dir().c_str(), O_RDONLY | O_DIRECTORY);
    bool immutable = false;
    if (::access(dir().c_str(), W_OK) == 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const bool unwritable = ::access(dir().c_str(), W_OK) != 0 || immutable;
    if (unwritable) {
        try {
            journal_settle((dir() / names.back()).string());
            ADD_FAILURE() << "a rename in a folder that cannot be written went unsaid";
        } catch (const RunError& e) {
            EXPECT_NE(e.description().find("writable"), std::string::npos) << e.description();
            EXPECT_NE(e.description().find("Nothing of the set has been replaced"), std::string::npos)
                << e.description();
            EXPECT_EQ(e.description().find("remove the journal and rebuild"), std::string::npos) << e.description();
        }
        EXPECT_EQ(contents(dir()), whole("old"));
    }
    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
    fs::permissions(dir(), fs::perms::owner_all);
    journal_settle((dir() / names.back()).string());
    EXPECT_EQ(contents(dir()), whole("new"));
    if (!unwritable)
        GTEST_SKIP() << "no way here to make a folder this process cannot write";
}

// A commit across two folders takes their locks in one order, whatever its
// journal's, so that two commits across them in opposite orders never each
// hold one and wait for the other: with the later folder held elsewhere, a
// commit that names it first has taken the earlier one already.
TEST_F(Journals, ACommitLocksItsFoldersInOneOrder)
{
    const fs::path first = folder.path() / "p", second = folder.path() / "p" / "b";
    ASSERT_LT(first, second);
    test::write_file((second / "B.DBF").string(), "old B");
    HeldElsewhere other(second, first);
    ASSERT_TRUE(other.held());
    std::thread commit([&] {
        Journal journal;
        for (const std::string& target : {(second / "B.DBF").string(), a()}) {
            const std::string work = work_file_beside(target, ".tyd");
            test::write_file(work, "new");
            journal.renames.push_back({work, target});
        }
        journal_commit(journal);
    });
    // Let go once the commit is seen to hold the first folder, however long
    // a loaded machine takes to get it there; one that never takes it
    // (waiting on the second first) is let go after the bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool taken = false; !taken && std::chrono::steady_clock::now() < until;) {
        const int probe = ::open(first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        taken = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0;
        ::close(probe);
        if (!taken)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    other.let_go();
    EXPECT_TRUE(other.probed()) << "the commit took the folder its journal names first, not the first in order";
    commit.join();
    EXPECT_EQ(test::read_file(a()), "new");
}

// A scratch or work file is made anew, never written through a link that
// stands at its name, and a print that cannot be read says why.
TEST_F(OneFolderSet, AScratchFileIsNeverWrittenThroughALink)
{
    const fs::path victim = folder.path() / "victim.txt";
    test::write_file(victim.string(), "the victim's");
    for (const char* name : {"quorvan1.tyd", "PLAIN.011"})
        fs::create_symlink(victim, dir() / name);
    const int number = file_free();
    EXPECT_THROW(file_open(number, (dir() / "quorvan1.tyd").string(), OpenMode::output), RunError);
    const int fd = work_file_create((dir() / "PLAIN.011").string());
    EXPECT_LT(fd, 0);
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(test::read_file(victim.string()), "the victim's");
    // A name that stands as a plain file of ours is emptied and written.
    test::write_file((dir() / "quorvan2.tyd").string(), "left from before");
    file_open(number, (dir() / "quorvan2.tyd").string(), OpenMode::output);
    file_write(number, "new");
    file_close(number);
    EXPECT_EQ(test::read_file((dir() / "quorvan2.tyd").string()), "new");

    const int write_only = ::open(victim.c_str(), O_WRONLY);
    std::string print;
    errno = 0;
    EXPECT_FALSE(bytes_fingerprint(write_only, 12, print));
    EXPECT_EQ(errno, EBADF);
    ::close(write_only);
}

// Commits "new <name>" over each of `names` in `folder`, from work files
// written beside them.
void commit_new_bytes(const test::TempFolder& folder, const std::vector<std::string>& names)
{
    Journal journal;
    for (const std::string& name : names) {
        const std::string work = work_file_beside(folder.file(name), ".tyd");
        test::write_file(work, "new " + name);
        journal.renames.push_back({work, folder.file(name)});
    }
    journal_commit(journal);
}

// Takes the stale work files beside each of `names` in `folder`.
void sweep_work_files(const test::TempFolder& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        remove_stale_work_files(folder.file(name), ".tyd");
}

// A commit of four files (the second one new) whose nth rename fails with
// a chosen error, where links may be refused, a step of the undo may fail
// once (it is tried again) or for good, and the process may be killed after
// k steps of its undo: no byte of
// the old set or the new one is ever lost. A run that says it failed leaves
// the set as it was, one that says nothing leaves it new, and a killed or
// half-undone one leaves what the next open makes whole, old or new.
TEST(CommitFaults, AFailedOrKilledUndoLosesNothing)
{
    const test::TempFolder folder;
    const std::vector<std::string> names = {"NCGRAVT1.DBF", "GRVVIZ01.013", "GVVIZ012.DBF", "GRVVIZ01.010"};
    const auto target = [&](std::size_t k) { return folder.file(names[k]); };
    std::map<std::string, std::string> before, after;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (k != 1)
            before[names[k]] = "old " + names[k];
        after[names[k]] = "new " + names[k];
    }
    struct Run {
        bool killed = false;
        int number = 0;
        std::string said;
    };
    // The commit in a forked copy, which dies at the kill point.
    const auto run = [&](long failing, int failure, bool no_links, int undo_fails, long kill_after) {
        int out[2];
        Run r;
        if (::pipe(out) != 0)
            return r;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            std::string text = "0 ";
            // With `undo_fails` 2, every rename of the undo fails too; with
            // 1, its first step (the new file's removal) fails once.
            inject_failure(FaultCall::rename, failing, failure, undo_fails == 2);
            if (undo_fails == 1)
                inject_failure(FaultCall::unlink, 1, EIO);
            if (no_links)
                inject_failure(FaultCall::link, 1, EPERM, true);
            inject_kill(FaultPoint::undo_step, kill_after);
            try {
                commit_new_bytes(folder, names);
            } catch (const RunError& e) {
                text = std::to_string(e.number()) + " " + e.description();
            }
            test::write_all(out[1], text);
            ::_exit(0);
        }
        ::close(out[1]);
        const std::string text = test::read_all(out[0]);
        ::close(out[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        r.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        r.number = std::atoi(text.c_str());
        r.said = text.substr(std::min(text.size(), text.find(' ') + 1));
        return r;
    };
    const int errors[] = {EACCES, EIO, ENOSPC, EPERM};
    int trial = 0;
    for (long failing = 1; failing <= 4; ++failing)
        for (const bool no_links : {false, true})
            for (const int undo_fails : {0, 1, 2})
                for (long kill_after = 0; kill_after <= failing + 1; ++kill_after) {
                    if (undo_fails == 2 && (failing == 1 || no_links || kill_after > 0))
                        continue; // no rename to undo, or none undone
                    if (undo_fails == 1 && (failing != 3 || no_links || kill_after > 0))
                        continue; // the new file's removal is the undo's first step
                    const int failure = errors[trial++ % 4];
                    SCOPED_TRACE("rename " + std::to_string(failing) + " fails (" + std::strerror(failure) + ")" +
                                 (no_links ? ", links refused" : "") +
                                 (undo_fails == 2   ? ", the undo fails"
                                  : undo_fails == 1 ? ", the undo's first step fails once"
                                                    : "") +
                                 (kill_after > 0 ? ", killed at undo step " + std::to_string(kill_after) : ""));
                    test::restore_files(folder, before);
                    const Run r = run(failing, failure, no_links, undo_fails, kill_after);
                    const auto now = test::user_files(folder);
                    // Until the set is new, no file's old bytes are lost:
                    // each replaced file holds them, or a second name of it
                    // does.
                    const auto all = test::folder_files(folder.str());
                    for (const auto& [name, bytes] : before)
                        EXPECT_TRUE(now == after || std::any_of(all.begin(), all.end(),
                                                                [&](const auto& e) { return e.second == bytes; }))
                            << name << " is lost";
                    const bool undoable = failing == 1 || !no_links;
                    if (r.killed) {
                        EXPECT_GT(kill_after, 0);
                    } else if (r.said.empty()) {
                        // Said nothing: it went on without a way back, and
                        // did so.
                        EXPECT_FALSE(undoable);
                        EXPECT_EQ(now, after);
                        test::expect_no_work_files(folder);
                    } else if (undo_fails != 2) {
                        // Said it failed: the set is as it was, nothing of
                        // the commit left, and the message is one of a
                        // refusal of that cause.
                        EXPECT_TRUE(undoable);
                        EXPECT_EQ(test::folder_files(folder.str()), before);
                        EXPECT_EQ(r.number, failure == EIO      ? err::device_io_error
                                            : failure == ENOSPC ? err::disk_full
                                                                : err::path_file_access);
                        EXPECT_NE(r.said.find(target(failing - 1) + " could not be put in place (" +
                                              std::strerror(failure) + "). The change was undone"),
                                  std::string::npos)
                            << r.said;
                    } else {
                        EXPECT_NE(r.said.find("could not be undone"), std::string::npos) << r.said;
                        EXPECT_NE(r.said.find("Nothing is lost"), std::string::npos) << r.said;
                    }
                    // The next open makes the set whole: the old one, but
                    // where nothing was undone yet (killed before the first
                    // step, or its only step failed), the new one.
                    try {
                        for (std::size_t k = 0; k < names.size(); ++k)
                            journal_settle(target(k));
                    } catch (const RunError& e) {
                        ADD_FAILURE() << "refused: " << e.description();
                    }
                    sweep_work_files(folder, names);
                    const bool forward = (r.killed && kill_after == 1 && failing > 1) || (!undoable && !r.killed) ||
                                         (undo_fails == 2 && failing == 2);
                    EXPECT_EQ(test::folder_files(folder.str()), forward ? after : before);
                }
}

// A commit's undo killed after k steps, and then its journal removed (by
// another user of a group folder, or by hand): the markers and second names
// that stand are never read as a whole set. The next open gives every file
// its old bytes back from its second name and names each file of the set
// that stands without one (one the change made, which no journal says is
// new), and until then no sweep takes a second name. A later write of the
// first target, new already and without a marker of its own, settles the
// set first, so that no old bytes are put back over it afterwards.
TEST(CommitFaults, ASetWhoseJournalIsGoneAfterAKilledUndoIsPutBack)
{
    static std::vector<std::string> heard;
    const HookOverride<JournalNotice> listen(journal_notice_hook(),
                                             [](const std::string& text) { heard.push_back(text); });
    const test::TempFolder folder;
    const std::vector<std::string> names = {"NCGRAVT1.DBF", "GRVVIZ01.013", "GVVIZ012.DBF", "GRVVIZ01.010"};
    const auto target = [&](std::size_t k) { return folder.file(names[k]); };
    const auto second_names = [&] {
        std::set<std::string> found;
        for (const auto& [name, bytes] : test::folder_files(folder.str()))
            if (name.find(".was") != std::string::npos)
                found.insert(name);
        return found;
    };
    for (const bool later : {false, true})    // the first target written again before the set is opened
        for (const bool made : {false, true}) // GRVVIZ01.013 made by the change, or replaced by it
            for (long kill_after = 1; kill_after <= 4; ++kill_after) {
                SCOPED_TRACE(std::string(made ? "one file made by the change" : "every file replaced") +
                             ", killed at undo step " + std::to_string(kill_after) +
                             (later ? ", the first target written again" : ""));
                heard.clear();
                std::map<std::string, std::string> before;
                for (std::size_t k = 0; k < names.size(); ++k)
                    if (!made || k != 1)
                        before[names[k]] = "old " + names[k];
                test::restore_files(folder, before);
                // The last rename fails and the undo is killed after k steps.
                EXPECT_TRUE(test::killed_at(FaultPoint::undo_step, kill_after, [&] {
                    inject_failure(FaultCall::rename, 4, EIO);
                    commit_new_bytes(folder, names);
                }));
                ASSERT_TRUE(fs::remove(folder.file(".~NCGRAVT1.DBF.commit")));
                const std::set<std::string> kept = second_names();
                EXPECT_FALSE(kept.empty());
                // No sweep takes a second name of a set that is not settled.
                sweep_work_files(folder, names);
                const WorkFileKeep keep(folder.str());
                for (const std::string& name : kept)
                    EXPECT_TRUE(keep.kept(name)) << name;
                EXPECT_EQ(second_names(), kept);
                // The first target's own marker was the journal: the set is
                // settled from the others' markers.
                try {
                    if (later)
                        file_replace(target(0), "later");
                    for (std::size_t k = names.size(); k-- > 0;)
                        journal_settle(target(k));
                } catch (const RunError& e) {
                    ADD_FAILURE() << "refused: " << e.description();
                }
                sweep_work_files(folder, names);
                // The made file stands until the undo's step that removes it.
                auto expected = before;
                const bool made_stands = made && kill_after <= 2;
                if (made_stands)
                    expected[names[1]] = "new " + names[1];
                if (later)
                    expected[names[0]] = "later";
                EXPECT_EQ(test::folder_files(folder.str()), expected);
                const bool put_back = kill_after <= 3; // the first file is new until the last step
                ASSERT_EQ(heard.size(), put_back ? 1u : 0u);
                if (put_back) {
                    EXPECT_NE(heard[0].find("NCGRAVT1.DBF"), std::string::npos) << heard[0];
                    EXPECT_NE(heard[0].find("given back the old bytes kept under second names"), std::string::npos)
                        << heard[0];
                    // Named as standing without a second name: the made file,
                    // and those the undo had put back, never one it kept.
                    const std::string without = heard[0].substr(std::min(heard[0].size(), heard[0].find("; ")));
                    if (made_stands) {
                        EXPECT_NE(without.find("GRVVIZ01.013"), std::string::npos) << heard[0];
                    }
                    EXPECT_EQ(without.find("GRVVIZ01.010"), std::string::npos) << heard[0];
                }
            }
}

// Each message of a failed commit or recovery, checked against the files it
// leaves: a file named as left behind stands under that very name, a second
// name said to keep the old bytes stands and holds them, the number is that
// of the system's cause, the cause of a missing second name is the one
// link() gave, and a set said to be put back at the end of the run is.
TEST(CommitFaults, EachMessageIsTrueOfTheFilesLeft)
{
    const auto now_has_no_journal = [](const std::map<std::string, std::string>& files) {
        return std::none_of(files.begin(), files.end(),
                            [](const auto& e) { return e.first.ends_with(".commit") && !e.second.starts_with("J "); });
    };
    const test::TempFolder folder;
    const std::vector<std::string> names = {"NCGRAVT1.DBF", "GRVVIZ01.013", "GVVIZ012.DBF", "GRVVIZ01.010"};
    std::map<std::string, std::string> before, after;
    for (const std::string& name : names) {
        before[name] = "old " + name;
        after[name] = "new " + name;
    }
    const auto off = [] {
        for (const FaultCall call : {FaultCall::rename, FaultCall::link, FaultCall::unlink})
            inject_failure(call, 0, 0);
    };
    const auto commit = [&]() -> std::pair<int, std::string> {
        try {
            commit_new_bytes(folder, names);
        } catch (const RunError& e) {
            off();
            return {e.number(), e.description()};
        }
        off();
        return {0, {}};
    };
    struct Case {
        const char* what;
        std::function<void()> arm;
        int number;
        std::vector<std::string> says, never;
        int whole_after;   // 0: old, 1: new, 2: either, at the end of the run
        bool made = false; // GRVVIZ01.013 is made by the change
    };
    const std::vector<Case> cases = {
        {"rename 3 fails, and every removal after it",
         [] {
             inject_failure(FaultCall::rename, 3, EIO);
             inject_failure(FaultCall::unlink, 1, EIO, true);
         },
         err::device_io_error,
         {"could not be put in place (Input/output error). The change was undone"},
         {"GRVVIZ01.010 (", "NCGRAVT1.DBF.was (", ".tyd ("},
         0},
        {"rename 1 fails, and every removal after it",
         [] {
             inject_failure(FaultCall::rename, 1, EIO);
             inject_failure(FaultCall::unlink, 1, EIO, true);
         },
         err::device_io_error,
         {"could not be put in place (Input/output error). The change was undone"},
         {},
         0},
        {"rename 3 fails, and so does every step back (an I/O fault)",
         [] { inject_failure(FaultCall::rename, 3, EIO, true); },
         err::device_io_error,
         {"could not be undone yet", "(Input/output error)", "Nothing is lost", "the end of this run"},
         {"make the folder writable"},
         2},
        {"rename 3 is refused, and the removal of the file the change made finds the disk full",
         [] {
             inject_failure(FaultCall::rename, 3, EACCES);
             inject_failure(FaultCall::unlink, 1, ENOSPC, true);
         },
         err::disk_full,
         {"could not be undone yet", "(No space left on device)", "Nothing is lost"},
         {"make the folder writable"},
         0,
         true},
        {"no link can be made for a fault of the disk, and rename 3 fails for good",
         [] {
             inject_failure(FaultCall::link, 1, EIO, true);
             inject_failure(FaultCall::rename, 3, EIO, true);
         },
         err::device_io_error,
         {"(no second name could be made: Input/output error)"},
         {"gives no links", "Nothing is lost"},
         1},
        {"a second name of a set put in place cannot be removed at once",
         [] { inject_failure(FaultCall::unlink, 1, EIO); },
         0,
         {},
         {},
         1},
        {"links refused by the file system, and rename 3 fails for good",
         [] {
             inject_failure(FaultCall::link, 1, EPERM, true);
             inject_failure(FaultCall::rename, 3, EIO, true);
         },
         err::device_io_error,
         {"(the file system gives no links)"},
         {"Nothing is lost"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto old = before;
        if (c.made)
            old.erase(names[1]);
        test::restore_files(folder, old);
        c.arm();
        const auto [number, said] = commit();
        EXPECT_EQ(number, c.number) << said;
        for (const std::string& text : c.says)
            EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
        for (const std::string& text : c.never)
            EXPECT_EQ(said.find(text), std::string::npos) << text << "\n" << said;
        // Every file named as left behind or as holding old bytes stands.
        const auto all = test::folder_files(folder.str());
        for (std::size_t at = said.find(".~"); at != std::string::npos; at = said.find(".~", at + 2)) {
            const std::string name = said.substr(at, said.find_first_of(" ;,)", at) - at);
            EXPECT_TRUE(all.count(name) != 0) << name << " is named but does not stand\n" << said;
        }
        if (said.find("Nothing is lost") != std::string::npos) {
            for (const auto& [name, bytes] : old)
                EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.second == bytes; }))
                    << name;
        }
        // A second name of a set put in place never outlives its journal.
        for (const auto& [name, bytes] : all)
            if (name.find(".was") != std::string::npos && now_has_no_journal(all))
                ADD_FAILURE() << name << " stands without its journal";
        // The end of the run makes the set whole where the message says so.
        journal_settle_left();
        journal_settle_folder(folder.str());
        sweep_work_files(folder, names);
        const auto now = test::user_files(folder);
        if (c.whole_after == 2)
            EXPECT_TRUE(now == old || now == after) << "torn";
        else
            EXPECT_EQ(now, c.whole_after == 0 ? old : after);
    }
}

// A recovery whose step back fails with a fault of the system is told with
// that fault's number and without the advice of an unwritable folder; a
// pipe at a journal's name is told as what stands there, never as a set
// that may be part old and part new.
TEST(CommitFaults, ARecoveryTellsTheCauseAndWhatStands)
{
    const test::TempFolder folder;
    const std::vector<std::string> names = {"NCGRAVT1.DBF", "GRVVIZ01.013", "GVVIZ012.DBF"};
    const auto target = [&](std::size_t k) { return folder.file(names[k]); };
    std::map<std::string, std::string> before;
    for (const std::string& name : names)
        before[name] = "old " + name;
    for (const int failure : {EIO, ENOSPC, EDQUOT}) {
        SCOPED_TRACE(std::strerror(failure));
        test::restore_files(folder, before);
        // Killed after the undo's first step: the next open must go back.
        EXPECT_TRUE(test::killed_at(FaultPoint::undo_step, 2, [&] {
            inject_failure(FaultCall::rename, 3, EIO);
            commit_new_bytes(folder, names);
        }));
        inject_failure(FaultCall::rename, 1, failure, true);
        std::string said;
        int number = 0;
        try {
            journal_settle(target(0));
        } catch (const RunError& e) {
            said = e.description();
            number = e.number();
        }
        inject_failure(FaultCall::rename, 0, 0);
        EXPECT_EQ(number, failure == EIO ? err::device_io_error : err::disk_full) << said;
        EXPECT_NE(said.find(std::string("(") + std::strerror(failure) + ")"), std::string::npos) << said;
        EXPECT_EQ(said.find("make the folder writable"), std::string::npos) << said;
        // As it says, the end of the run puts the set back.
        journal_settle_left();
        sweep_work_files(folder, names);
        EXPECT_EQ(test::folder_files(folder.str()), before);
    }
    // Killed with one file put in place: the next open finishes the change,
    // and a rename of it that meets an I/O fault is told as one.
    test::restore_files(folder, before);
    EXPECT_TRUE(test::killed_at(FaultPoint::commit_rename, 3, [&] {
        commit_new_bytes(folder, names);
    }));
    inject_failure(FaultCall::rename, 1, EIO, true);
    try {
        journal_settle(target(0));
        ADD_FAILURE() << "the failed rename went unsaid";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::device_io_error) << e.description();
        EXPECT_EQ(e.description().find("part old and part new"), std::string::npos) << e.description();
    }
    inject_failure(FaultCall::rename, 0, 0);
    journal_settle_left();
    for (std::size_t k = 0; k < names.size(); ++k) {
        remove_stale_work_files(target(k), ".tyd");
        EXPECT_EQ(test::read_file(target(k)), "new " + names[k]);
    }
    test::restore_files(folder, before);
    ASSERT_EQ(::mkfifo(folder.file(".~NCGRAVT1.DBF.commit").c_str(), 0600), 0);
    try {
        journal_settle(target(0));
        ADD_FAILURE() << "a pipe at the journal's name is passed over";
    } catch (const RunError& e) {
        EXPECT_NE(e.description().find("is a pipe, not a plain file"), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find("part old and part new"), std::string::npos) << e.description();
    }
}

} // namespace
} // namespace qv
