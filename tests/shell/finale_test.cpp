// The end of the program and the deletion of work files: what goes, what
// stays with "NOKILL", and that nothing but the program's work files goes.
#include "shell/finale.h"

#include "platform/folderlist.h"
#include "platform/run_error.h"
#include "shell/quormain_window.h"
#include "project/batchstart.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

int databases_closed = 0;

class Shutdown : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        fs::create_directory(workspace.path() / "app");
        shell.application_folder = workspace.file("app");
        for (const char* name : {"rowcol.tyd", "rowcol.ldb", "bna1.TYD", "keep.tydx", "map.dbf", "app/work.tyd"})
            test::write_file(workspace.file(name), "x");
        fs::create_directory(workspace.path() / "folder.tyd");
    }
    bool exists(const char* name) const { return fs::exists(workspace.path() / name); }
    int finale_status()
    {
        try {
            finale();
        } catch (const ProgramEnd& end) {
            return end.exit_status;
        }
        ADD_FAILURE() << "finale returned";
        return -1;
    }
};

TEST_F(Shutdown, FinaleDeletesTheWorkFilesOfBothFoldersAndNothingElse)
{
    static bool registered = register_work_database_close([] { ++databases_closed; });
    ASSERT_TRUE(registered);
    databases_closed = 0;
    shell.exit_status = 3;
    (void)folder_names_nocase(workspace.str(), "map.dbf");
    EXPECT_GT(test::folders_watched(), 0) << "the workspace was listed";
    EXPECT_EQ(finale_status(), 3);
    // The kernel takes the watches apart now, not at the process's exit.
    EXPECT_EQ(test::folders_watched(), 0);
    EXPECT_EQ(databases_closed, 1);
    for (const char* gone : {"rowcol.tyd", "rowcol.ldb", "bna1.TYD", "app/work.tyd"})
        EXPECT_FALSE(exists(gone)) << gone;
    for (const char* kept : {"keep.tydx", "map.dbf", "folder.tyd"})
        EXPECT_TRUE(exists(kept)) << kept;
}

TEST_F(Shutdown, NokillKeepsEveryWorkFile)
{
    shell.command_line = "/DIR x NOKILL";
    finale_status();
    for (const char* kept : {"rowcol.tyd", "rowcol.ldb", "bna1.TYD", "app/work.tyd"})
        EXPECT_TRUE(exists(kept)) << kept;
    shell.command_line = "nokill";
    finale_status();
    EXPECT_FALSE(exists("rowcol.tyd")) << "only the exact letter case counts";
}

TEST_F(Shutdown, PatternsWithoutAFileNameDeleteNothing)
{
    for (const std::string& pattern : {std::string(), workspace.str() + "/", std::string("C:"), std::string("C:\\")})
        filelist_kill(pattern);
    EXPECT_TRUE(exists("rowcol.tyd"));
    EXPECT_TRUE(exists("map.dbf"));
    filelist_kill(workspace.str() + "\\*.dbf");
    EXPECT_FALSE(exists("map.dbf")) << "a backslash reads as a folder separator";
}

// In a folder every user may write in (mode 1777), the sweep at the end
// takes only the runner's own scratch files: root's run leaves another
// user's, and a user's run that may not remove one (another user's, or its
// own in a folder it cannot write) still ends as it would have.
TEST_F(Shutdown, TheSweepTakesOnlyTheRunnersOwnScratchFilesAndFailsOnNone)
{
    const fs::path shared = workspace.path() / "shared", closed = workspace.path() / "closed";
    fs::create_directory(shared);
    fs::create_directory(closed);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    test::let_users_through(shared);
    const auto owned_by = [](const fs::path& path, unsigned id) {
        test::write_file(path.string(), "scratch");
        EXPECT_EQ(::chown(path.c_str(), id, id), 0);
    };
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as two users";
    // Root's run in the shared folder: beside its own scratch file, another
    // user's ".ldb" of the same name stays, as does every other file.
    owned_by(shared / "notes.tyd", test::other_id);
    owned_by(shared / "roots.ldb", test::other_id);
    test::write_file((shared / "roots.tyd").string(), "scratch");
    const auto before = test::folder_files(shared.string());
    shell.workspace_folder = shared.string();
    shell.exit_status = 0;
    EXPECT_EQ(finale_status(), 0);
    EXPECT_FALSE(fs::exists(shared / "roots.tyd"));
    test::expect_files_as_they_were(shared.string(), before,
                                    [](const std::string& name) { return name == "roots.tyd"; });
    // A user's run, with files it may not remove in both of its folders.
    owned_by(shared / "mine.tyd", test::runner_id);
    owned_by(closed / "mine.tyd", test::runner_id);
    shell.application_folder = closed.string();
    const std::optional<std::string> said = test::as_user(test::runner_id, [&] {
        shell.command_line = "/RUN " + workspace.file("run.flg"); // an unattended run, which an error ends
        shell.exit_status = 0;
        const int status = finale_status();
        return status == 0 ? std::string() : "the run ended with " + std::to_string(status);
    });
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "");
    EXPECT_TRUE(fs::exists(shared / "notes.tyd"));
    EXPECT_FALSE(fs::exists(shared / "mine.tyd"));
    EXPECT_TRUE(fs::exists(closed / "mine.tyd"));
}

// Closing the main window is the ordinary end of an interactive run: the
// work files go as they do at every other end.
TEST_F(Shutdown, ClosingTheMainWindowRunsTheShutdown)
{
    shell.command_line = "/DIR " + workspace.file("app");
    const fs::path here = fs::current_path();
    test::application();
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
    });
    const int status = program_main(&quormain_run);
    fs::current_path(here);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(exists("app/work.tyd"));
    EXPECT_TRUE(exists("map.dbf"));
}

} // namespace
} // namespace qv
