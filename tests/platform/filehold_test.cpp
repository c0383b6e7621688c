// The hold of tables a command of many steps works on: one file however it
// is named, replaced at the commit only while it is the file the hold read,
// and a file of two names refused before it is written.
#include "platform/dbase.h"
#include "platform/run_error.h"
#include "support/folder_names.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

} // namespace filehold_test
} // namespace qv
