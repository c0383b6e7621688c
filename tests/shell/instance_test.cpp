// The lock that keeps a second copy of the program from running: where it
// lies, and that nothing another user makes keeps a user's program from
// starting.
#include "shell/instance.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

// A process of the user `id` that makes `lock` (and its folder) and holds
// its lock until it is let go, as another user's copy of the program would.
class OtherUsersLock {
public:
    OtherUsersLock(unsigned id, const fs::path& lock)
    {
        if (::pipe(ready_) != 0 || ::pipe(go_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            char c = 0;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)
                ::_exit(1);
            ::mkdir(lock.parent_path().c_str(), 0755);
            const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            (void)!::write(ready_[1], &c, 1);
            (void)!::read(go_[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        ::close(ready_[1]);
        ready_[1] = -1;
        held_ = pid_ > 0 && ::read(ready_[0], &c, 1) == 1;
    }
    ~OtherUsersLock()
    {
        if (pid_ > 0) {
            char c = 0;
            (void)!::write(go_[1], &c, 1);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        for (const int fd : {ready_[0], ready_[1], go_[0], go_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    OtherUsersLock(const OtherUsersLock&) = delete;
    OtherUsersLock& operator=(const OtherUsersLock&) = delete;
    bool held() const { return held_; }

private:
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
    pid_t pid_ = 0;
    bool held_ = false;
};

// Without a runtime folder the lock lies in "quorvan-<uid>" of the temporary
// folder, made for the user alone; a second take while the first holds it
// is another copy.
TEST(InstanceLock, WithoutARuntimeFolderTheLockLiesInAFolderOfTheUsersOwn)
{
    test::TempFolder tmp;
    const test::EnvironmentValue runtime("XDG_RUNTIME_DIR", nullptr);
    const test::EnvironmentValue temporary("TMPDIR", tmp.str().c_str());
    const fs::path folder = tmp.path() / ("quorvan-" + std::to_string(::geteuid()));
    const InstanceLock first = instance_lock_take();
    ASSERT_EQ(first.outcome, InstanceLock::claimed) << first.why;
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "others may enter the lock's folder";
    EXPECT_TRUE(fs::is_regular_file(folder / "quorvan.lock"));
    EXPECT_EQ(instance_lock_take().outcome, InstanceLock::another_copy);
    ::close(first.fd);
    const InstanceLock again = instance_lock_take();
    EXPECT_EQ(again.outcome, InstanceLock::claimed) << again.why;
    ::close(again.fd);
}

// In a shared temporary folder (mode 1777) another user makes what stands
// at the lock's names: the lock file of the former place, held; a folder of
// theirs at the lock folder's name with a lock held in it; a link there to
// a folder anyone may write. The user's program starts all the same, told
// apart from a second copy; nothing is followed and nothing of theirs
// changes.
TEST(InstanceLock, NothingAnotherUserMakesKeepsTheProgramFromStarting)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as other users";
    test::TempFolder tmp;
    const fs::path shared = tmp.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    test::let_users_through(shared);
    const fs::path open_to_all = tmp.path() / "open";
    fs::create_directory(open_to_all);
    fs::permissions(open_to_all, fs::perms::all);
    const std::string user = std::to_string(test::runner_id);
    const fs::path folder = shared / ("quorvan-" + user);
    struct Round {
        const char* what;
        std::function<void()> make; // as root, after the held lock is in place
        bool held_in_folder;        // the other user's lock lies in the lock folder's place
        InstanceLock::Outcome outcome;
        const char* says;
    };
    const std::vector<Round> rounds = {
        {"the former lock file, held", [] {}, false, InstanceLock::claimed, ""},
        {"a folder of theirs with a held lock", [] {}, true, InstanceLock::unguarded,
         "belongs to another user (user id 65533)"},
        {"a link to a folder anyone may write",
         [&] {
             fs::create_symlink(open_to_all, folder);
             ASSERT_EQ(::lchown(folder.c_str(), test::other_id, test::other_id), 0);
         },
         false, InstanceLock::unguarded, "is no folder"},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        fs::remove_all(folder);
        const OtherUsersLock other(test::other_id, round.held_in_folder ? folder / "quorvan.lock"
                                                                        : shared / ("quorvan-" + user + ".lock"));
        ASSERT_TRUE(other.held());
        round.make();
        const auto before = test::folder_files(shared.string());
        const std::optional<std::string> said = test::as_user(test::runner_id, [&] {
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", shared.c_str(), 1);
            const InstanceLock lock = instance_lock_take();
            if (lock.outcome != round.outcome)
                return "outcome " + std::to_string(lock.outcome) + ": " + lock.why;
            if (lock.why.find(round.says) == std::string::npos)
                return "said: " + lock.why;
            return std::string();
        });
        ASSERT_TRUE(said);
        EXPECT_EQ(*said, "");
        EXPECT_EQ(test::folder_files(shared.string()), before);
        EXPECT_TRUE(fs::is_empty(open_to_all)) << "the lock was made through the link";
    }
}

} // namespace
} // namespace qv
