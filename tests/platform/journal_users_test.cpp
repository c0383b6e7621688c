// A set of files in a folder that several users share: what another user
// puts at a name a commit will write never tears the set or blocks it. A
// commit that cannot finish does not begin, a rename refused half-way is
// undone by the same run, and a set whose files have two owners is settled
// by the one who may write them all.
#include "platform/dbase.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/run_error.h"
#include "support/kill_points.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <optional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

// A group both users of a group folder are in, and no one else.
constexpr gid_t shared_group = 65530;

// Who acts: a user, the shared group when `in_group`, and the mask its
// files are made with (a group folder's users keep their files 664).
struct Who {
    unsigned id;
    bool in_group = false;
    mode_t mask = 0; // none: 022, or 002 in the group
};

// Runs `body` in a forked child acting as `who`; what it returns comes back
// (empty when all went as it should, "refused: <description>" for a run-time
// error). With `stop_at`, the child stops the nth time it is about to put a
// file in place, `meanwhile` runs, and it goes on. Nothing when this process
// cannot act as another user.
std::optional<std::string> acting(const Who& who, const std::function<std::string()>& body, long stop_at = 0,
                                  const std::function<void()>& meanwhile = {})
{
    if (::geteuid() != 0)
        return std::nullopt;
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string text;
        const gid_t groups[1] = {shared_group};
        if (::setgroups(who.in_group ? 1 : 0, groups) != 0 || ::setresgid(who.id, who.id, who.id) != 0 ||
            ::setresuid(who.id, who.id, who.id) != 0) {
            text = "cannot act as user " + std::to_string(who.id);
        } else {
            ::umask(who.mask != 0 ? who.mask : who.in_group ? 002 : 022);
            if (stop_at > 0) {
                inject_kill(FaultPoint::commit_rename, stop_at);
                fault_detail::stops[static_cast<int>(FaultPoint::commit_rename)] = true;
            }
            try {
                text = body();
            } catch (const RunError& e) {
                text = "refused: " + e.description();
            } catch (const std::exception& e) {
                text = std::string("threw: ") + e.what();
            }
        }
        test::write_all(out[1], text);
        ::_exit(0);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    int status = 0;
    bool reaped = false;
    if (stop_at > 0) {
        if (::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status)) {
            if (meanwhile)
                meanwhile();
            ::kill(child, SIGCONT);
        } else {
            reaped = true;
        }
    }
    std::string text = test::read_all(out[0]);
    ::close(out[0]);
    if (!reaped)
        ::waitpid(child, &status, 0);
    if (stop_at > 0 && !reaped && meanwhile == nullptr)
        text += "; stopped with nothing to do";
    return text;
}

const Who runner{test::runner_id}, other{test::other_id};

// A way another user takes a name in the folder.
struct Plant {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool plain; // a plain file, which only a shared folder's sticky bit keeps
};

const std::vector<Plant> plants = {
    {"a file of mode 666",
     [](const fs::path& p) {
         test::write_file(p.string(), "planted");
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
     },
     true},
    {"a file of mode 644",
     [](const fs::path& p) {
         test::write_file(p.string(), "planted");
         fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
     },
     true},
    {"a pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0666); }, false},
    {"a link", [](const fs::path& p) { fs::create_symlink("planted-target", p); }, false},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }, false},
};

class SharedFolder : public ::testing::Test {
protected:
    fs::path dir() const { return folder.path() / "shared"; }
    fs::path at(const std::string& name) const { return dir() / name; }

    // The folder anew: shared by all (mode 1777) or by a group (2775), the
    // runner's old set in it.
    bool make(bool sticky)
    {
        fs::remove_all(dir());
        fs::create_directory(dir());
        test::let_users_through(dir());
        if (sticky) {
            fs::permissions(dir(), fs::perms::all | fs::perms::sticky_bit);
        } else {
            if (::chown(dir().c_str(), 0, shared_group) != 0)
                return false;
            fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                       fs::perms::others_exec | fs::perms::set_gid);
        }
        return as(runner, [&] {
                   for (const std::string& name : members)
                       test::write_file(at(name).string(), "old " + name);
                   return std::string();
               }) == "";
    }
    Who in(const Who& who) const { return {who.id, !sticky_, who.mask}; }
    std::string as(const Who& who, const std::function<std::string()>& body, long stop_at = 0,
                   const std::function<void()>& meanwhile = {}) const
    {
        const auto said = acting(in(who), body, stop_at, meanwhile);
        return said ? *said : std::string("no other user");
    }

    // The runner's commit of `targets`, each new; its own work files go
    // when it is refused, as every caller removes them.
    static std::string commit(const std::vector<fs::path>& targets)
    {
        std::string said;
        try {
            Journal journal;
            for (const fs::path& target : targets) {
                const std::string work = work_file_beside(target.string(), ".tyd");
                test::write_file(work, "new " + target.filename().string());
                journal.renames.push_back({work, target.string()});
            }
            journal_commit(journal);
        } catch (const RunError& e) {
            said = "refused: " + e.description();
        }
        // Only the work files: the second names the commit gives the files
        // it replaces are its own to remove, and another user's file at
        // such a name is not the runner's.
        std::error_code ignored;
        for (const fs::path& target : targets)
            for (const auto& entry : fs::directory_iterator(target.parent_path()))
                if (work_file_process(entry.path().filename().string()) == ::getpid() &&
                    entry.path().filename().string().find(".was") == std::string::npos)
                    fs::remove(entry.path(), ignored);
        return said;
    }

    // What stands at each name: kind, owner and, for a plain file, bytes.
    std::map<std::string, std::string> snapshot() const
    {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::directory_iterator(dir())) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            std::string seen = std::to_string(st.st_uid) + " ";
            if (S_ISREG(st.st_mode))
                seen += "file " + test::read_file(entry.path().string());
            else if (S_ISLNK(st.st_mode))
                seen += "link to " + fs::read_symlink(entry.path()).string();
            else
                seen += S_ISDIR(st.st_mode) ? "folder" : "pipe";
            out[entry.path().filename().string()] = seen;
        }
        return out;
    }
    // Each of `targets` new and the runner's, and nothing of a commit left.
    std::string all_new(const std::vector<fs::path>& targets) const
    {
        std::string wrong;
        const auto now = snapshot();
        for (const fs::path& target : targets) {
            const std::string name = target.filename().string();
            const std::string want = std::to_string(test::runner_id) + " file new " + name;
            if (!now.count(name) || now.at(name) != want)
                wrong += name + " is " + (now.count(name) ? now.at(name) : "missing") + "; ";
        }
        for (const auto& [name, seen] : now)
            if (name.starts_with(".~"))
                wrong += name + " is left; ";
        return wrong;
    }
    static std::string missing(const std::string& text, const std::vector<std::string>& parts)
    {
        std::string out;
        for (const std::string& part : parts)
            if (text.find(part) == std::string::npos)
                out += "no \"" + part + "\" in: " + text + "\n";
        return out;
    }

    test::TempFolder folder;
    std::vector<std::string> members = {"NC.011", "NC.010"};
    bool sticky_ = true;
};

// Another user's file at a name the runner's commit will create, as its
// first or its last rename: in a shared folder (sticky bit) the commit is
// refused before anything is written, naming the file, what stands there
// and whose it is; in a group folder a plain file is the runner's to
// replace. Either way the set is old or new, nothing of a commit is left,
// every reader goes on, and once the file is gone the runner's next commit
// puts the set in place.
TEST_F(SharedFolder, AnotherUsersFileAtANewNameRefusesTheCommitBeforeAnythingIsWritten)
{
    const std::string name = "NC.013";
    for (const bool sticky : {true, false}) {
        sticky_ = sticky;
        for (const Plant& plant : plants) {
            for (const bool first : {true, false}) {
                SCOPED_TRACE(std::string(sticky ? "shared folder, " : "group folder, ") + plant.what +
                             (first ? ", first rename" : ", last rename"));
                if (!make(sticky))
                    GTEST_SKIP() << "only root can act as other users";
                std::vector<fs::path> targets = {at(members[0]), at(members[1])};
                targets.insert(first ? targets.begin() : targets.end(), at(name));
                ASSERT_EQ(as(other,
                             [&] {
                                 plant.make(at(name));
                                 return std::string();
                             }),
                          "");
                const auto before = snapshot();
                const std::string said = as(runner, [&] { return commit(targets); });
                if (sticky || !plant.plain) {
                    EXPECT_EQ(snapshot(), before);
                    EXPECT_EQ(missing(said, {"refused: ", at(name).string()}), "");
                    if (sticky)
                        EXPECT_EQ(missing(said, {plant.what == std::string("a pipe")     ? "a pipe that "
                                                 : plant.what == std::string("a link")   ? "a link that "
                                                 : plant.what == std::string("a folder") ? "a folder that "
                                                                                         : "a file that ",
                                                 "belongs to another user (user id 65533)", "Nothing was changed",
                                                 "Ask that user to remove NC.013"}),
                                  "");
                    else
                        EXPECT_EQ(missing(said, {"nothing was changed"}), "");
                    EXPECT_EQ(said.find("WRITE-protected"), std::string::npos) << said;
                    EXPECT_EQ(as(runner,
                                 [&] {
                                     for (const std::string& m : members)
                                         journal_settle(at(m).string());
                                     return std::string();
                                 }),
                              "");
                    ASSERT_EQ(as(other,
                                 [&] {
                                     fs::remove_all(at(name));
                                     return std::string();
                                 }),
                              "");
                    EXPECT_EQ(as(runner, [&] { return commit(targets); }), "");
                } else {
                    EXPECT_EQ(said, "");
                }
                EXPECT_EQ(all_new(targets), "");
            }
        }
    }
}

// A file of another user's that the commit would remove stops it the same
// way in a shared folder.
TEST_F(SharedFolder, AnotherUsersFileTheCommitWouldRemoveRefusesIt)
{
    if (!make(true))
        GTEST_SKIP() << "only root can act as other users";
    ASSERT_EQ(as(other,
                 [&] {
                     test::write_file(at("NC.BAK").string(), "planted");
                     return std::string();
                 }),
              "");
    const auto before = snapshot();
    const std::string said = as(runner, [&] {
        Journal journal;
        const std::string work = work_file_beside(at(members[0]).string(), ".tyd");
        test::write_file(work, "new");
        journal.renames.push_back({work, at(members[0]).string()});
        journal.removals.push_back(at("NC.BAK").string());
        try {
            journal_commit(journal);
        } catch (const RunError& e) {
            fs::remove(work);
            return "refused: " + e.description();
        }
        return std::string("committed");
    });
    EXPECT_EQ(missing(said, {at("NC.BAK").string() + " cannot be removed", "user id 65533", "Nothing was changed"}),
              "");
    EXPECT_EQ(snapshot(), before);
}

// Another user's file lands at a name the commit creates after the commit
// has looked (it is stopped before a rename meanwhile): the rename that
// fails is undone with those before it by the same run, so that the set is
// as it was, with no journal left for anyone to stumble on; once the file is
// gone the runner's next commit puts the set in place.
TEST_F(SharedFolder, ARenameRefusedHalfWayIsUndoneByTheSameRun)
{
    const std::string name = "NC.013";
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "the first rename refused" : "the last rename refused, two before it");
        if (!make(true))
            GTEST_SKIP() << "only root can act as other users";
        std::vector<fs::path> targets = {at(members[0]), at(members[1])};
        targets.insert(first ? targets.begin() : targets.end(), at(name));
        const auto before = snapshot();
        // The journal's rename is the first stop, then one a file.
        const std::string said = as(
            runner, [&] { return commit(targets); }, first ? 2 : 4,
            [&] {
                EXPECT_EQ(as(other,
                             [&] {
                                 plants.front().make(at(name));
                                 return std::string();
                             }),
                          "");
            });
        EXPECT_EQ(missing(said, {"refused: ", at(name).string(), "user id 65533", "undone", "as it was"}), "");
        auto expected = before;
        expected[name] = std::to_string(test::other_id) + " file planted";
        EXPECT_EQ(snapshot(), expected);
        ASSERT_EQ(as(other,
                     [&] {
                         fs::remove(at(name));
                         return std::string();
                     }),
                  "");
        EXPECT_EQ(as(runner, [&] { return commit(targets); }), "");
        EXPECT_EQ(all_new(targets), "");
    }
}

// Another owner rebuilds the runner's set and is killed after its first
// file is put in place: root in a shared folder, or a second user of a
// group folder where the runner keeps its files 664. Whichever of the two
// opens the set next settles it when it may write every file of the
// change (and read it: a second user may keep its work files to itself);
// the other is told to let the one who can open it, which settles it. Never
// is a torn set read, nor blocked for good.
TEST_F(SharedFolder, ASetOfTwoOwnersIsSettledByTheOneWhoMayWriteItAll)
{
    struct Case {
        const char* what;
        bool sticky;
        unsigned maker;
        bool runner_first, runner_refused;
        mode_t maker_mask = 0;
    };
    const std::vector<Case> cases = {
        {"root in a shared folder, the user first", true, 0, true, true},
        {"root in a shared folder, root first", true, 0, false, false},
        {"a second user of a group folder, the user first", false, test::other_id, true, false},
        {"a second user of a group folder, that user first", false, test::other_id, false, false},
        // Its umask no longer hides what it puts in place: each file keeps
        // the mode it had, so the user may read the new files and finish.
        {"a second user of a group folder who keeps its files to itself, the user first", false, test::other_id, true,
         false, 077},
    };
    const auto settle = [&] {
        for (const std::string& m : members)
            journal_settle(at(m).string());
        return std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sticky_ = c.sticky;
        if (!make(c.sticky))
            GTEST_SKIP() << "only root can act as other users";
        const std::vector<fs::path> targets = {at(members[0]), at(members[1])};
        // The journal's rename, then the first file's.
        ASSERT_EQ(as({c.maker, false, c.maker_mask},
                     [&] {
                         return test::killed_at(FaultPoint::commit_rename, 3, [&] { commit(targets); })
                                    ? std::string()
                                    : std::string("not killed");
                     }),
                  "");
        const auto torn = snapshot();
        ASSERT_EQ(torn.at(members[0]), std::to_string(c.maker) + " file new " + members[0]);
        ASSERT_EQ(torn.at(members[1]), std::to_string(test::runner_id) + " file old " + members[1]);
        if (c.runner_first) {
            const std::string said = as(runner, settle);
            if (c.runner_refused) {
                EXPECT_EQ(missing(said, {"refused: ", "user id " + std::to_string(c.maker) + "), who made the change",
                                         "let that user open the set"}),
                          "");
                EXPECT_EQ(snapshot(), torn);
            } else {
                EXPECT_EQ(said, "");
            }
        }
        EXPECT_EQ(as({c.maker}, settle), "");
        EXPECT_EQ(as(runner, settle), "");
        const auto now = snapshot();
        for (const std::string& m : members)
            EXPECT_NE(now.at(m).find(" file new " + m), std::string::npos) << now.at(m);
        for (const auto& [name, seen] : now)
            EXPECT_FALSE(name.starts_with(".~")) << name << " is left";
    }
}

// Another user takes names the commit uses while it is under way, in a
// shared folder: the names that the old scheme would have given the
// replaced files' second names (each work file's name with ".was"), a new
// member of the set, or the journal's own name, each taken while the commit
// is stopped before its journal; or a new member's name taken and given up
// again in a tight loop while commits run, as a table's writer makes them
// (its check of each target first). The second names are made before the
// journal at names no one can guess, so a refused rename is undone; a
// journal that cannot be put in place takes its markers and second names
// with it. Either way the set is as it was or wholly new, nothing of the
// runner's is left, a refusal names the file that was taken and whose it
// was, and once the files are gone the next commit puts the set in place.
TEST_F(SharedFolder, NamesTakenMeanwhileLeaveAWayBack)
{
    const std::string added = "NC.013", journal = ".~NC.011.commit";
    enum class Taken { second_names, journal, in_a_loop };
    for (const Taken taken : {Taken::second_names, Taken::journal, Taken::in_a_loop}) {
        SCOPED_TRACE(taken == Taken::journal        ? "the journal's name taken"
                     : taken == Taken::second_names ? "second names and a new member taken"
                                                    : "a new member's name taken and given up in a loop");
        if (!make(true))
            GTEST_SKIP() << "only root can act as other users";
        const std::vector<fs::path> targets = {at(members[0]), at(members[1]), at(added)};
        const auto before = snapshot();
        // The runner's files as they were, the other user's beside them.
        const auto runners_as_before = [&] {
            auto now = snapshot();
            std::erase_if(now,
                          [](const auto& e) { return e.second.starts_with(std::to_string(test::other_id) + " "); });
            return now == before;
        };
        if (taken == Taken::in_a_loop) {
            for (int round = 0; round < 60; ++round) {
                ASSERT_TRUE(make(true));
                const pid_t taker = ::fork();
                if (taker == 0) {
                    if (::setresgid(other.id, other.id, other.id) != 0 ||
                        ::setresuid(other.id, other.id, other.id) != 0)
                        ::_exit(1);
                    for (;;) {
                        const int fd = ::open(at(added).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                        if (fd >= 0) {
                            ::close(fd);
                            ::unlink(at(added).c_str());
                        }
                    }
                }
                ASSERT_GT(taker, 0);
                const std::string said = as(runner, [&] {
                    for (const fs::path& target : targets)
                        dbase::check_replaceable(target.string());
                    return commit(targets);
                });
                ::kill(taker, SIGKILL);
                ::waitpid(taker, nullptr, 0);
                if (said.empty()) {
                    EXPECT_EQ(all_new(targets), "") << "round " << round;
                    continue;
                }
                // Refused at its check, whose file it was; or, where the name
                // was given up and taken again between the commit's look and
                // its rename, as changed or made meanwhile. Either names the
                // new member and leaves everything as it was.
                const bool as_anothers = missing(said, {at(added).string() + " cannot be replaced", "another user"}).empty();
                const bool as_meanwhile =
                    missing(said, {at(added).string() + " was "}).empty() &&
                    (said.find("was changed by another program while this command worked on it") != std::string::npos ||
                     said.find("was made by another program while this command worked on it") != std::string::npos);
                EXPECT_TRUE(said.starts_with("refused: ") && (as_anothers || as_meanwhile)) << "round " << round << ": " << said;
                EXPECT_TRUE(said.find("Nothing was changed") != std::string::npos ||
                            said.find("nothing was changed") != std::string::npos ||
                            said.find("The change was undone") != std::string::npos)
                    << said;
                EXPECT_TRUE(runners_as_before()) << "round " << round << ": " << said;
            }
            // The last round may have put the set in place: anew for the rest.
            ASSERT_TRUE(make(true));
        } else {
            // Stopped before the journal's rename: its markers stand.
            const std::string said = as(
                runner, [&] { return commit(targets); }, 1,
                [&] {
                    EXPECT_EQ(as(other,
                                 [&] {
                                     if (taken == Taken::journal) {
                                         plants[1].make(at(journal));
                                         return std::string();
                                     }
                                     for (const auto& entry : fs::directory_iterator(dir()))
                                         if (work_file_process(entry.path().filename().string()) != 0 &&
                                             !entry.path().string().ends_with(".was"))
                                             plants[1].make(entry.path().string() + ".was");
                                     plants[1].make(at(added));
                                     return std::string();
                                 }),
                              "");
                });
            if (taken == Taken::journal)
                EXPECT_EQ(missing(said, {"refused: ", journal, "could not be marked", "user id 65533",
                                         "Nothing was changed"}),
                          "");
            else
                EXPECT_EQ(missing(said, {"refused: ", at(added).string(), "user id 65533", "The change was undone"}),
                          "");
            EXPECT_TRUE(runners_as_before()) << said;
        }
        EXPECT_EQ(as(runner,
                     [&] {
                         for (const fs::path& target : targets)
                             journal_settle(target.string());
                         return std::string();
                     }),
                  "");
        ASSERT_EQ(as(other,
                     [&] {
                         for (const auto& entry : fs::directory_iterator(dir()))
                             if (entry.path().filename().string() == journal ||
                                 entry.path().filename().string() == added || entry.path().string().ends_with(".was"))
                                 fs::remove(entry.path());
                         return std::string();
                     }),
                  "");
        EXPECT_EQ(as(runner, [&] { return commit(targets); }), "");
        EXPECT_EQ(all_new(targets), "");
    }
}

// Another user's file that the runner may not write, in a group folder: a
// table's writer refuses it saying whose it is and its mode, not that the
// drive is write-protected.
TEST_F(SharedFolder, AnotherUsersFileTheRunnerMayNotWriteIsRefusedForItsCause)
{
    sticky_ = false;
    if (!make(false))
        GTEST_SKIP() << "only root can act as other users";
    const std::string name = "NC.BAK";
    ASSERT_EQ(as(other,
                 [&] {
                     plants[1].make(at(name));
                     return std::string();
                 }),
              "");
    const std::string said = as(runner, [&] {
        try {
            dbase::check_replaceable(at(name).string());
        } catch (const RunError& e) {
            return std::to_string(e.number()) + " " + e.description();
        }
        return std::string("accepted");
    });
    EXPECT_EQ(missing(said, {"70 ", at(name).string() + " cannot be replaced", "user id 65533", "mode (644)",
                             "Nothing was changed"}),
              "");
}

// A target marked immutable is replaced by no one, root included: the
// commit is refused before anything is written, saying so.
TEST_F(SharedFolder, AnImmutableTargetRefusesTheCommitBeforeAnythingIsWritten)
{
    fs::create_directories(dir());
    for (const std::string& name : members)
        test::write_file(at(name).string(), "old " + name);
    const int fd = ::open(at(members[1]).c_str(), O_RDONLY);
    int flags = 0;
    const bool marked = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!marked) {
        if (fd >= 0)
            ::close(fd);
        GTEST_SKIP() << "no immutable mark here";
    }
    const auto before = snapshot();
    const std::string said = commit({at(members[0]), at(members[1])});
    // A table's writer, which refuses a file it may not write, says so too.
    std::string checked;
    try {
        dbase::check_replaceable(at(members[1]).string());
    } catch (const RunError& e) {
        checked = std::to_string(e.number()) + " " + e.description();
    }
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(missing(said, {at(members[1]).string() + " cannot be replaced", "immutable", "Nothing was changed"}), "");
    EXPECT_EQ(missing(checked, {"70 ", at(members[1]).string() + " cannot be replaced", "immutable"}), "");
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(commit({at(members[0]), at(members[1])}), "");
}

} // namespace
} // namespace qv
