// The hold of tables a command of many steps works on: one file however it
// is named, replaced at the commit only while it is the file the hold read,
// and a file of two names refused before it is written.
#include "platform/dbase.h"
#include "platform/faults.h"
#include "platform/folderlist.h"
#include "platform/journal.h"
#include "platform/run_error.h"
#include "platform/tablelock.h"
#include "support/folder_names.h"
#include "support/kill_points.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qv {
namespace filehold_test {

namespace fs = std::filesystem;
using dbase::Value;
using test::names_in;

class FileHoldTest : public test::ProgramTest {};

void write_x(const std::string& path, double x)
{
    dbase::TableWriter w(path, {dbase::numeric_field("X", 5, 0)});
    w.append(std::vector<Value>{x});
    w.commit();
}

double x_of(const std::string& path)
{
    return std::get<double>(dbase::Table(path).value(0, 0));
}

// A table held under one spelling is the same held table under every
// other: read, written and committed at its name on disk, also after a
// commit that put a new file in its place or made it.
TEST_F(FileHoldTest, EverySpellingOfAHeldTableReadsTheHeldBytes)
{
    const std::string dir = workspace.str();
    fs::create_directory(workspace.file("sub"));
    fs::create_directory_symlink(dir, workspace.file("linked"));
    const std::vector<std::string> spellings = {dir + "/H.DBF",        dir + "/h.dbf",        dir + "/./H.DBF",
                                                dir + "/sub/../h.Dbf", dir + "/linked/H.DBF", dir + "/LINKED/h.dbf"};
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "a table that stands" : "a table the hold makes");
        fs::remove(workspace.file("H.DBF"));
        if (there)
            write_x(workspace.file("H.DBF"), 1);
        const std::string before = there ? test::read_file(workspace.file("H.DBF")) : std::string();
        dbase::FileHold hold;
        hold.hold(spellings[there ? 1 : 0]);
        double x = 10;
        for (int round = 0; round < 2; ++round) {
            for (const std::string& name : spellings) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(hold.holds(name));
                write_x(name, ++x);
                for (const std::string& other : spellings)
                    EXPECT_EQ(x_of(other), x) << other;
            }
            if (round == 0) {
                EXPECT_EQ(there ? test::read_file(workspace.file("H.DBF")) : std::string(), before)
                    << "the disk waits for the commit";
                EXPECT_EQ(fs::exists(workspace.file("H.DBF")), there);
            }
            hold.commit();
            // The lock of its name holds the file the commit put there.
            EXPECT_EQ(names_in(workspace.path()), (std::vector<std::string>{".~H.lock", "H.DBF", "linked", "sub"}));
            const auto held = hold.bytes(spellings[round + 2]);
            ASSERT_TRUE(held);
            EXPECT_EQ(test::read_file(workspace.file("H.DBF")), *held);
        }
    }
    EXPECT_FALSE(dbase::FileHold().holds(dir + "/OTHER.DBF"));
}

// A commit replaces a held file only while it is the file the hold read:
// one that another program replaced, changed, removed or made meanwhile is
// left as that program left it, and nothing of the commit is changed.
TEST_F(FileHoldTest, ACommitLeavesAFileAnotherProgramChangedMeanwhile)
{
    const std::string path = workspace.file("H.DBF"), other = workspace.file("O.DBF");
    const struct Case {
        const char* label;
        bool there, read;
        std::function<void(const std::string&)> meanwhile;
        bool refused;
    } cases[] = {
        {"replaced by a file of the same bytes", true, true,
         [](const std::string& p) {
             const std::string bytes = test::read_file(p);
             test::write_file(p + ".new", bytes);
             fs::rename(p + ".new", p);
         },
         true},
        {"changed in place", true, true,
         [](const std::string& p) {
             std::string bytes = test::read_file(p);
             bytes[bytes.size() - 2] = '9';
             std::FILE* f = std::fopen(p.c_str(), "r+b");
             std::fwrite(bytes.data(), 1, bytes.size(), f);
             std::fclose(f);
         },
         true},
        {"removed", true, true, [](const std::string& p) { fs::remove(p); }, true},
        {"made where none stood", false, true, [](const std::string& p) { test::write_file(p, "made"); }, true},
        {"held unread, changed in place", true, false,
         [](const std::string& p) {
             std::FILE* f = std::fopen(p.c_str(), "r+b");
             std::fseek(f, -2, SEEK_END);
             std::fputc('7', f);
             std::fclose(f);
         },
         true},
        {"touched, its bytes as they were", true, true,
         [](const std::string& p) { fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1)); }, false},
        {"left alone", true, true, [](const std::string&) {}, false},
        {"held unread, left alone", true, false, [](const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const std::string& p : {path, other})
            fs::remove(p);
        write_x(other, 1);
        if (c.there)
            write_x(path, 1);
        std::string refusal;
        std::optional<dbase::FileHold> hold(std::in_place);
        hold->hold(other);
        hold->hold(path, c.read);
        write_x(other, 2);
        write_x(path, 2);
        c.meanwhile(path);
        const bool stands = fs::exists(path);
        const std::string left = stands ? test::read_file(path) : std::string();
        try {
            hold->commit();
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::path_file_access);
            refusal = e.what();
        }
        hold.reset(); // the disk as the hold leaves it
        if (!c.refused) {
            EXPECT_EQ(refusal, "");
            EXPECT_EQ(x_of(path), 2);
            EXPECT_EQ(x_of(other), 2);
        } else {
            EXPECT_NE(refusal.find(path + " was changed by another program"), std::string::npos) << refusal;
            EXPECT_EQ(fs::exists(path), stands);
            EXPECT_EQ(stands ? test::read_file(path) : std::string(), left);
            EXPECT_EQ(x_of(other), 1) << "nothing of the commit is changed";
        }
        EXPECT_EQ(names_in(workspace.path()).size(), stands || !c.refused ? 2u : 1u) << "no work file is left";
    }

    // After a commit the hold holds the file it put in place: a second
    // commit replaces it, unless another program replaced it since.
    dbase::FileHold hold;
    hold.hold(path);
    write_x(path, 3);
    hold.commit();
    write_x(path, 4);
    hold.commit();
    EXPECT_EQ(x_of(workspace.file("h.dbf")), 4);
    write_x(path, 5);
    const std::string replaced = workspace.file("x.tmp");
    test::write_file(replaced, "other program");
    fs::rename(replaced, path);
    EXPECT_THROW(hold.commit(), RunError);
    EXPECT_EQ(test::read_file(path), "other program");
}

// A table with a second name (a hard link) is refused before it is held or
// written: a new file renamed over one name would leave the other on the old
// bytes. Both names keep one file.
TEST_F(FileHoldTest, ATableWithAnotherNameIsRefusedBeforeItIsWritten)
{
    const std::string path = workspace.file("H.DBF"), link = workspace.file("LINK.DBF");
    write_x(path, 1);
    fs::create_hard_link(path, link);
    const std::string before = test::read_file(path);
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"a hold", [&] { dbase::FileHold().hold(workspace.file("h.dbf")); }},
        {"a table written over it", [&] { write_x(link, 2); }},
        {"a rebuild",
         [&] {
             const dbase::Table old(path);
             dbase::rebuild_table(
                 old, {{dbase::numeric_field("X", 5, 0), 0}, {dbase::numeric_field("Y", 5, 0), -1}},
                 [](std::int32_t, int) { return Value(7.0); }, [](std::int32_t) { return true; });
         }},
        {"a copy over it", [&] { dbase::copy_file_over(path, link); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        try {
            write();
            ADD_FAILURE() << "not refused";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::permission_denied);
            EXPECT_NE(std::string(e.what()).find("has another name (a hard link)"), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(test::read_file(link), before);
        EXPECT_EQ(names_in(workspace.path()), (std::vector<std::string>{"H.DBF", "LINK.DBF"}));
    }
    fs::remove(link);
    write_x(path, 2);
    EXPECT_EQ(x_of(path), 2) << "its only name is written as any";
}

// A second run that holds a table a first run holds waits for it, and is
// refused once its wait is over, naming the table; the lock is of the name,
// so the file the first run's commit put there is held too, and the second
// run reads that file once the first lets go.
TEST_F(FileHoldTest, ATableHeldByAnotherRunIsWaitedForAndReadAsThatRunLeftIt)
{
    const std::string path = workspace.file("H.DBF");
    write_x(path, 1);
    int to_child[2], to_parent[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(to_parent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The first run: holds, then commits when told, then lets go when told.
        char go = 0;
        int status = 0;
        try {
            dbase::FileHold hold;
            hold.hold(path);
            test::write_all(to_parent[1], "h");
            status = ::read(to_child[0], &go, 1) == 1 ? 0 : 1;
            write_x(path, 2);
            hold.commit();
            test::write_all(to_parent[1], "c");
            status = ::read(to_child[0], &go, 1) == 1 ? status : 1;
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    const auto told = [&] {
        char c = 0;
        return ::read(to_parent[0], &c, 1) == 1 ? c : '?';
    };
    const auto refusal = [&](const std::string& name) -> std::string {
        const test::EnvironmentValue no_wait("QUORVAN_LOCK_WAIT", "0");
        try {
            dbase::FileHold hold;
            hold.hold(name);
        } catch (const RunError& e) {
            return e.what();
        }
        return {};
    };
    ASSERT_EQ(told(), 'h');
    for (const std::string& name : {path, workspace.file("h.dbf"), workspace.str() + "/./H.dbf"}) {
        const std::string why = refusal(name);
        EXPECT_NE(why.find("H.DBF is held by another run of the program"), std::string::npos) << name << ": " << why;
        EXPECT_TRUE(why.starts_with("Path/File access error: " + workspace.str() + "/")) << why;
    }
    test::write_all(to_child[1], "g");
    ASSERT_EQ(told(), 'c');
    EXPECT_NE(refusal(path), "") << "the file put in place is held as well";
    test::write_all(to_child[1], "e");
    {
        // Waited for: what is read is what the first run put in place.
        const test::EnvironmentValue wait("QUORVAN_LOCK_WAIT", "60");
        dbase::FileHold hold;
        hold.hold(path);
        EXPECT_EQ(x_of(path), 2);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(to_child[1]);
    ::close(to_parent[0]);
    EXPECT_EQ(names_in(workspace.path()), std::vector<std::string>{"H.DBF"}) << "the lock goes with the hold";
}

// The lock a killed run left (a file no run holds) goes at the next open
// of its table under any spelling, whether a watch, a listing or a look at
// its name finds it; the lock a run holds stays.
TEST_F(FileHoldTest, AKilledRunsLockGoesAtTheNextOpenOfItsTable)
{
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "a watched folder" : "a listed folder");
        folder_watch_allowed(watched);
        test::TempFolder folder;
        write_x(folder.file("K.DBF"), 1);
        write_x(folder.file("H.DBF"), 2);
        EXPECT_EQ(x_of(folder.file("K.DBF")), 1);
        const TableLock held(folder.file("H.DBF"));
        test::write_file(folder.file(".~K.lock"), "");
        EXPECT_EQ(x_of(folder.file("k.dbf")), 1);
        EXPECT_EQ(x_of(folder.file("H.DBF")), 2);
        EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{".~H.lock", "H.DBF", "K.DBF"}));
    }
}

// What a forked run of `body` that stops the nth time it reaches a commit's
// rename left to say, once `act` has run while it was stopped: empty when
// the body ended without an error, else its refusal.
std::string stopped_at_rename(long nth, const std::function<void()>& body, const std::function<void()>& act)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        std::string said;
        try {
            inject_kill(FaultPoint::commit_rename, nth);
            fault_detail::stops[static_cast<int>(FaultPoint::commit_rename)] = true;
            body();
        } catch (const std::exception& e) {
            said = e.what();
        }
        test::write_all(answer[1], said);
        ::_exit(0);
    }
    ::close(answer[1]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
        ::close(answer[0]);
        return "not stopped";
    }
    act();
    ::kill(child, SIGCONT);
    const std::string said = test::read_all(answer[0]);
    ::close(answer[0]);
    ::waitpid(child, &status, 0);
    return said;
}

// The work file a stopped commit is to put in place at `target`.
std::string work_file_of(const test::TempFolder& workspace)
{
    for (const std::string& name : names_in(workspace.path()))
        if (name.starts_with(".~w") && name.find(".was") == std::string::npos)
            return workspace.file(name);
    return {};
}

// Another program that takes no lock acts on a held table at each step of
// its commit (after the check, once the journal stands): what it did is
// kept, the commit changes nothing and says which file was changed, and a
// work file another program put at its name is never put in place.
TEST_F(FileHoldTest, ACommitKeepsWhatAnotherProgramDidAtEachStep)
{
    const std::string path = workspace.file("H.DBF"), link = workspace.file("LINK.DBF");
    const std::string other = workspace.file("OTHER.TMP");
    struct Case {
        const char* what;
        bool stands;                      // the table stands before the command
        std::function<void()> act;        // what the other program does
        const char* said;                 // what the refusal says of H.DBF
        std::function<std::string()> got; // what is left, and what it should be
    };
    const auto table_of = [&](double x) {
        write_x(other, x);
        const std::string bytes = test::read_file(other);
        fs::remove(other);
        return bytes;
    };
    const std::string one = table_of(1), nine = table_of(9);
    const std::vector<Case> cases = {
        {"another file renamed over it", true,
         [&] {
             test::write_file(other, nine);
             fs::rename(other, path);
         },
         " was changed by another program", [&] { return test::read_file(path) == nine ? "" : "not its file"; }},
        {"written in place with its length and times", true,
         [&] {
             struct stat st {};
             ::stat(path.c_str(), &st);
             test::write_file(path, nine);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, path.c_str(), times, 0);
         },
         " was changed by another program", [&] { return test::read_file(path) == nine ? "" : "not its bytes"; }},
        {"given a hard link", true, [&] { fs::create_hard_link(path, link); }, " was given another name (a hard link)",
         [&] {
             return test::read_file(path) == one && test::read_file(link) == one && fs::hard_link_count(path) == 2
                        ? ""
                        : "not the one file";
         }},
        {"made where none stood", false, [&] { test::write_file(path, nine); }, " was made by another program",
         [&] { return test::read_file(path) == nine ? "" : "not its file"; }},
        {"its work file replaced by a copy", true,
         [&] {
             const std::string work = work_file_of(workspace);
             test::write_file(other, test::read_file(work));
             fs::rename(other, work);
         },
         " is no longer the file this command wrote",
         [&] { return test::read_file(path) == one ? "" : "put in place"; }},
    };
    for (const Case& c : cases) {
        for (const long nth : {1L, 2L}) {
            SCOPED_TRACE(std::string(c.what) + (nth == 1 ? ", before the journal" : ", before the rename"));
            for (const std::string& name : names_in(workspace.path()))
                fs::remove(workspace.file(name));
            if (c.stands)
                test::write_file(path, one);
            const std::string said = stopped_at_rename(
                nth,
                [&] {
                    dbase::FileHold hold;
                    hold.hold(path);
                    write_x(path, 2);
                    hold.commit();
                },
                c.act);
            if (nth == 1 && std::string(c.what).starts_with("its work file")) {
                // Before the journal the work file is checked as it is read.
                EXPECT_NE(said.find(c.said), std::string::npos) << said;
            } else {
                EXPECT_NE(said.find(path + c.said), std::string::npos) << said;
            }
            EXPECT_NE(said.find("nothing was changed"), std::string::npos) << said;
            EXPECT_EQ(c.got(), "");
            for (const std::string& name : names_in(workspace.path()))
                EXPECT_FALSE(name.starts_with(".~")) << "left: " << name;
        }
    }
}

// A commit killed once its journal stood, whose work file another program
// then replaced by a copy of its bytes: the next open puts nothing of it in
// place, and the table stays as it was.
TEST_F(FileHoldTest, AWorkFileReplacedAfterAKillIsNotPutInPlaceByTheNextOpen)
{
    const std::string path = workspace.file("H.DBF");
    write_x(path, 1);
    const std::string before = test::read_file(path);
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] {
        dbase::FileHold hold;
        hold.hold(path);
        write_x(path, 2);
        hold.commit();
    }));
    const std::string work = work_file_of(workspace);
    ASSERT_FALSE(work.empty());
    test::write_file(workspace.file("COPY.TMP"), test::read_file(work));
    fs::rename(workspace.file("COPY.TMP"), work);
    journal_settle(path);
    EXPECT_EQ(test::read_file(path), before);
    for (const std::string& name : names_in(workspace.path()))
        EXPECT_FALSE(name.starts_with(".~")) << "left: " << name;
}

} // namespace filehold_test
} // namespace qv
