// Folder checks, the folder-access dialogue of start-up, and the small
// helpers beside them.
#include "shell/folders.h"

#include "project/state.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// /proc takes no new files, whoever runs the tests.
constexpr const char* unwritable = "/proc";

class Folders : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        here = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(here);
        data_home.reset();
        ProgramTest::TearDown();
    }
    // A start without "/DIR" where neither the start folder nor the user's
    // data folder can take files, nor the program's own folder.
    void nowhere_to_write()
    {
        shell.program_folder = unwritable;
        fs::current_path(unwritable);
        data_home.emplace("XDG_DATA_HOME", (std::string(unwritable) + "/no-data").c_str());
    }
    fs::path here;
    std::optional<test::EnvironmentValue> data_home;
};

TEST_F(Folders, DirectoryCheckTellsMissingFromUnwritable)
{
    std::string folder = workspace.str();
    std::int16_t write_test = -1;
    directory_check(folder, write_test);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_NE(write_test, 0);
    EXPECT_FALSE(fs::exists(workspace.path() / "test.tyd"));
    EXPECT_EQ(fs::current_path(), here) << "the current folder is restored";

    folder = workspace.file("missing");
    write_test = -1;
    directory_check(folder, write_test);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(write_test, 0);

    folder = unwritable;
    write_test = -1;
    directory_check(folder, write_test);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(write_test, 0);
    EXPECT_EQ(shell.folder_not_writable, 0) << "only a full disk sets it";
}

// A link in the folder where the probe's name used to be, to a file or to
// nothing: the probe writes neither through it, at the folder check nor in
// a replay that starts in the folder, and leaves nothing behind.
TEST_F(Folders, TheWriteProbeNeverWritesThroughALink)
{
    test::TempFolder elsewhere;
    const std::string target = elsewhere.file("precious.txt");
    const std::string missing = elsewhere.file("missing.txt");
    test::write_file(target, "kept as it is");
    for (const std::string& pointed : {target, missing}) {
        SCOPED_TRACE(pointed);
        test::TempFolder ws;
        fs::create_symlink(pointed, ws.path() / "test.tyd");
        std::string folder = ws.str();
        std::int16_t write_test = -1;
        directory_check(folder, write_test);
        EXPECT_NE(write_test, 0);
        EXPECT_EQ(folder_write_probe(ws.str()), 0);

        const int status = test::replay_program(ws, "header.flg", test::full_log_header);
        EXPECT_EQ(status, 0) << test::read_file(ws.file("run.err"));
        // (The link itself goes with the other "*.tyd" work files at the end.)
        EXPECT_EQ(test::read_file(target), "kept as it is");
        EXPECT_FALSE(fs::exists(missing)) << "a dangling link made its target";
        for (const auto& entry : fs::directory_iterator(ws.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".~", 0), std::string::npos) << entry.path();
    }
}

// "/DIR" relative to where the command was typed; the write test used to
// probe the root for it.
TEST_F(Folders, RelativeDirIsTakenFromTheCurrentFolder)
{
    const fs::path start = workspace.path() / "start";
    fs::create_directories(start / "relws");
    fs::create_directories(start / "ws");
    fs::create_directories(workspace.path() / "ws");
    const struct {
        const char* given;
        fs::path folder;
    } cases[] = {
        {"relws", start / "relws"},
        {"./ws", start / "ws"},
        {"../ws", workspace.path() / "ws"},
        {"relws/", start / "relws"},
    };
    for (const auto& c : cases) {
        fs::current_path(start);
        shell.command_line = std::string("/DIR ") + c.given;
        EXPECT_TRUE(workspace_choose()) << c.given;
        EXPECT_EQ(shell.workspace_folder, c.folder.string()) << c.given;
        EXPECT_EQ(fs::current_path(), c.folder) << c.given;
    }
    EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty());
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(Folders, MissingDriveAsksInteractivelyAndStopsABatch)
{
    ui.queue_reply(reply::retry);
    ui.queue_reply(reply::cancel);
    drive_check("e:\\data");
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "Drive E: is no longer available. Program execution is halted!");
    EXPECT_EQ(questions[0].title, "Quorvan Non Fatal Error");
    EXPECT_EQ(shell.abort_flag, -1) << "giving up stops the command, the program goes on";

    shell.abort_flag = 0;
    project.batch_file_number = 3;
    drive_check("e:\\data");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::question).size(), 2u) << "a batch never asks";
}

TEST_F(Folders, UnwritableApplicationFolderLeadsToTheFolderQuestion)
{
    nowhere_to_write();
    ui.queue_reply(reply::yes);
    ui.queue_folder_cancel();
    ui.queue_reply(reply::ok);
    ui.queue_folder_unusable();
    ui.queue_folder(unwritable);
    ui.queue_folder(workspace.str() + "/");
    EXPECT_TRUE(workspace_choose());
    EXPECT_EQ(shell.workspace_folder, workspace.str());
    EXPECT_EQ(shell.application_folder, workspace.str());

    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].title, "Quorvan Folder Access");
    EXPECT_EQ(questions[0].text,
              "The application folder cannot be accessed for writing purposes due to network or user restrictions."
              "\r\n\r\nCurrent application folder:\r\n/proc\r\n\r\nDo you wish to select a different folder and "
              "continue?");
    EXPECT_EQ(questions[1].style, reply::style_ok_cancel);
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "This folder/drive cannot be used by Quorvan. Please select a different folder.");
    EXPECT_EQ(messages[1].text.rfind("The currently selected folder/drive is the unwritable application folder.", 0),
              0u);
    const auto browsers = ui.events(UiEvent::Kind::folder);
    ASSERT_EQ(browsers.size(), 4u);
    EXPECT_EQ(browsers[0].title, "Select a folder:");
    EXPECT_EQ(browsers[0].text, "/proc");
}

// A folder whose path a project file cannot hold whole is refused like an
// unusable one, and the browser comes again.
TEST_F(Folders, FolderQuestionRefusesAFolderTooLongForAProject)
{
    const std::string too_long = test::long_folder(workspace.file("cut"), 256);
    fs::create_directories(too_long);
    nowhere_to_write();
    ui.queue_reply(reply::yes);
    ui.queue_folder(too_long);
    ui.queue_folder(workspace.str());
    EXPECT_TRUE(workspace_choose());
    EXPECT_EQ(shell.workspace_folder, workspace.str());
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Path too long for a workspace:\r\n" + too_long +
                                    "/\r\nhas 257 characters; a project file holds paths of up to 256\r\n\r\n"
                                    "Please select a different folder.");
    EXPECT_EQ(ui.events(UiEvent::Kind::folder).size(), 2u);
    EXPECT_TRUE(test::folder_files(too_long).empty()) << "nothing is left in the refused folder";
}

TEST_F(Folders, DecliningTheFolderQuestionEndsStartUp)
{
    nowhere_to_write();
    ui.queue_reply(reply::no);
    EXPECT_FALSE(workspace_choose());
    EXPECT_TRUE(shell.workspace_folder.empty());

    nowhere_to_write();
    ui.queue_reply(reply::yes);
    ui.queue_folder(unwritable + std::string("/self"));
    ui.queue_reply(reply::cancel);
    EXPECT_FALSE(workspace_choose());
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[2].text.rfind("The selected folder/drive cannot be accessed for writing purposes due to", 0),
              0u);
}

// Without "/DIR" the workspace is where the program was started when that
// can take files, else the user's data folder, made when missing; the
// result and trace files go there too, never to the program's own folder,
// even when it can be written.
TEST_F(Folders, WithoutDirTheStartFolderOrTheDataFolderIsTheWorkspace)
{
    const std::string start = workspace.file("start");
    const std::string data = workspace.file("data");
    // A project file holds the workspace in 256 characters with its separator.
    const std::string at_the_limit = test::long_folder(workspace.file("fits"), 255);
    const std::string too_long = test::long_folder(workspace.file("cut"), 256);
    for (const std::string& folder : {start, at_the_limit, too_long})
        fs::create_directories(folder);
    const struct {
        const char* name;
        std::string start;
        std::string program;
        bool in_data_folder; // else in the start folder
    } cases[] = {
        {"start", start, unwritable, false},
        {"start_at_the_limit", at_the_limit, unwritable, false},
        {"unwritable_start", unwritable, workspace.str(), true},
        {"start_too_long_for_a_project", too_long, unwritable, true},
    };
    for (const auto& c : cases) {
        shell.command_line.clear();
        shell.workspace_folder.clear();
        shell.program_folder = c.program;
        fs::current_path(c.start);
        const test::EnvironmentValue data_home_here("XDG_DATA_HOME", data.c_str());
        ASSERT_TRUE(workspace_choose()) << c.name;
        const std::string got = shell.workspace_folder;
        if (c.in_data_folder) {
            EXPECT_EQ(got.rfind(data, 0), 0u) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.start) << c.name;
        }
        EXPECT_TRUE(fs::is_directory(got)) << c.name << ": " << got;
        EXPECT_EQ(fs::exists(data), c.in_data_folder) << c.name;
        EXPECT_EQ(program_files_folder(), got) << c.name;
        EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty()) << c.name;
        fs::current_path(here);
    }
}

TEST_F(Folders, SmallHelpers)
{
    std::string name = "  a.b c ";
    EXPECT_EQ(name_capitalize(name), "A.B C");
    EXPECT_EQ(name, "a.b c");
    std::string command = "copy fields across tables";
    EXPECT_EQ(name_capitalize(command), "Copy Fields Across Tables");
    std::string empty = "   ";
    EXPECT_EQ(name_capitalize(empty), "");
    EXPECT_TRUE(file_exists(workspace.str()));
    EXPECT_FALSE(file_exists(workspace.file("none")));

    ui.queue_folder_cancel();
    EXPECT_EQ(browse_for_folder("/start/", "Pick"), "");
    EXPECT_EQ(shell.browse_cancelled, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::folder)[0].text, "/start");
    ui.queue_folder("/chosen");
    EXPECT_EQ(browse_for_folder("/start", "Pick"), "/chosen");
    EXPECT_EQ(shell.browse_cancelled, 0);
}

} // namespace
} // namespace qv
