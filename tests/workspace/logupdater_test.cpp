// The log-file updater: the folders of a folder of logs listed by key, a new
// folder chosen and copied to the matching rows, and the logs rewritten with
// their ".bak" copies kept; the reading rules on their own.
#include "workspace/logupdater.h"

#include "project/state.h"
#include "project/iomode.h"
#include "shell/state.h"
#include "workspace_test_support.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Tests the log updater twice over: first through its form, reached by the menu click, then
// through its scan and update functions on lines held in memory. The fixture copies two logs into
// the workspace and keeps their bytes as they were, so the form test can compare both the backups
// and the rewritten logs with them. Answers for the dialogs and the form's handler are queued
// before the click, which runs the whole exchange.
class LogUpdater : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        for (const char* name : {"convert.flg", "open.flg"}) {
            fs::copy_file(test::fixture_path(std::string("logs/moved/") + name), workspace.file(name));
            // The order of the names fixes the indexes: originals[0] is convert.flg and
            // originals[1] is open.flg.
            originals.push_back(test::read_file(workspace.file(name)));
        }
    }
    std::vector<std::string> originals;
};

TEST_F(LogUpdater, RewritesTheSelectedLogsAndKeepsTheirBackups)
{
    std::vector<std::string> listed;
    ui.queue_files({workspace.file("convert.flg"), workspace.file("open.flg")});
    ui.queue_folder("/srv/moved");
    ui.queue_form("QuorActu", [&](ModalForm& f) {
        auto& form = static_cast<QuorActuForm&>(f);
        form.cmdSelect_Click();
        for (const LogUpdaterRow& row : form.rows)
            listed.push_back(row.text);
        form.lvwFolders_ItemClick(1);
        EXPECT_TRUE(form.cmdBrowse_enabled);
        form.cmdBrowse_Click();
        EXPECT_TRUE(form.cmdApply_enabled);
        // Matching must ignore case: the File Name row reads D:\DATA and the others D:\data, yet
        // the checks on open.flg expect its file name to move as well.
        form.cmdCopyMatch_Click();
        form.cmdApply_Click();
        EXPECT_FALSE(form.cmdApply_enabled);
        form.cmdCancel_Click();
    });
    MainOptiIOmode_Click(8); // Options > Mode of Operation > Update Log(s)

    EXPECT_EQ(listed, (std::vector<std::string>{"Input Folder:", "     D:\\data", "Output Folder:", "     D:\\data",
                                                "File Name:", "     D:\\DATA", "Folder Name:", "     D:\\data",
                                                "Map File:", "     D:\\data"}));
    EXPECT_EQ(test::read_file(workspace.file("convert.bak")), originals[0]);
    EXPECT_EQ(test::read_file(workspace.file("open.bak")), originals[1]);
    std::string convert = originals[0];
    // The pattern is 17 characters: eight blanks, the seven of D:\data, then CR LF. Requiring the
    // line end right after the folder leaves longer paths alone. The replacement does not contain
    // the pattern, so searching again from the start comes to an end.
    for (auto at = convert.find("        D:\\data\r\n"); at != std::string::npos;
         at = convert.find("        D:\\data\r\n"))
        convert.replace(at, 17, "        /srv/moved\r\n");
    EXPECT_EQ(test::read_file(workspace.file("convert.flg")), convert) << "the message keeps its path";
    const std::string open = test::read_file(workspace.file("open.flg"));
    EXPECT_NE(open.find("     # FILE NAME:\r\n        /srv/moved/region.006\r\n"), std::string::npos) << open;
    EXPECT_NE(open.find("     # FOLDER NAME:\r\n        /srv/moved/\r\n"), std::string::npos) << open;
    EXPECT_NE(open.find("     # MAP FILE:\r\n        /srv/moved/region.006\r\n"), std::string::npos) << open;
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty()) << "every value matched a row";
}

TEST_F(LogUpdater, RowsLeftEmptyKeepTheirFolders)
{
    const std::vector<std::string> lines = {
        "# INPUT FOLDER:", "   D:\\data", "# OUTPUT FILE:", "   E:\\out\\a.dbf", "# CONVERT OPTION:", "   C:name"};
    LogFolders lists;
    log_folders_scan(lines, lists);
    ASSERT_EQ(lists.folders.size(), 2u) << "a drive letter without a folder names none";
    // Only the second folder, E:\out, gets a new one, so E:\out\a.dbf becomes F:\new\a.dbf with
    // its file name kept, while D:\data stays because its new_folder is empty.
    lists.folders[1].new_folder = "F:\\new";
    int mismatches = 0;
    const auto out = log_folders_update(lines, lists, [&] { ++mismatches; });
    EXPECT_EQ(out, (std::vector<std::string>{"# INPUT FOLDER:", "   D:\\data", "# OUTPUT FILE:", "   F:\\new\\a.dbf",
                                             "# CONVERT OPTION:", "   C:name"}));
    // Neither the row left empty nor C:name, which has no row, counts as a mismatch.
    EXPECT_EQ(mismatches, 0);
}

TEST_F(LogUpdater, DuringABatchTheMenuItemOnlyRecordsItself)
{
    // A number other than 0 marks a batch as running; it goes back to 0 once the click is done.
    project.batch_file_number = 3;
    MainOptiIOmode_Click(8); // no form is queued: showing one fails the test
    project.batch_file_number = 0;
    EXPECT_EQ(shell.current_command, "update log(s)");
}

} // namespace
} // namespace qv
