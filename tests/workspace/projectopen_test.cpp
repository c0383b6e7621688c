// Opening a project whose files moved: the workspace rewrite offered by the
// question and applied after Yes and a folder, a rewrite cancelled later
// leaving the file as it was, and a project without workspace going to the
// repair of each reference instead of a rewrite of "/".
#include "workspace/projectopen.h"

#include "mapfiles/state.h"
#include "shell/state.h"
#include "workspace/hooks.h"
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace_test_support.h"

namespace qv {
namespace {

class ProjectOpen : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_map_set(workspace, "roads", "3456");
    }
    // A project made on a machine where its files lay in /gone/place.
    void write_moved_project(const std::string& work_space, const std::string& origin = {})
    {
        ProjectRecord record = test::default_record();
        record_store(record.work_space, work_space);
        record_store(record.map_file, "/gone/place/roads.006");
        record_store(record.origin_file, origin);
        record_store(record.map_extent_reference, "/gone/place/roads.006\r\n");
        test::write_file(path, test::record_bytes(record));
        original = test::read_file(path);
    }
    void open()
    {
        project.project_file_name = path;
        shell.current_command = "open project";
        projects_restore(0);
    }
    ProjectRecord on_disk() const
    {
        const std::string bytes = test::read_file(path);
        ProjectRecordBytes raw{};
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(raw.size()), raw.begin());
        return decode_project_record(raw);
    }
    std::string path = workspace.file("moved.fpf");
    std::string original;
};

TEST_F(ProjectOpen, MovedWorkspaceIsRewrittenAfterYesAndTheProjectApplied)
{
    write_moved_project("/gone/place/");
    ui.queue_reply(reply::yes);
    ui.queue_folder(workspace.str());
    open();

    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].text.find("/gone/place/"), std::string::npos) << questions[0].text;
    const ProjectRecord record = on_disk();
    EXPECT_EQ(record_field(record.work_space), workspace.str() + "/");
    EXPECT_EQ(record_field(record.map_file), workspace.file("roads.006"));
    EXPECT_EQ(record_field(record.map_extent_reference), workspace.file("roads.006") + "\r\n");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.map_file_path, workspace.file("roads.006"));
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::line);
}

TEST_F(ProjectOpen, RepairCancelledAfterTheRewriteLeavesTheFileAsItWas)
{
    // The origins are not in the new folder either: the repair window follows.
    write_moved_project("/gone/place/", "/gone/place/towns001.dbf");
    ui.queue_reply(reply::yes);
    ui.queue_folder(workspace.str());
    bool repaired = false;
    HookOverride<ProjectService> window(reference_repair_hook(), [&] {
        repaired = true;
        qv::workspace.references_update_cancelled = -1;
    });
    open();

    EXPECT_TRUE(repaired);
    EXPECT_EQ(test::read_file(path), original);
    EXPECT_EQ(mapfiles.map_file_path, "");
}

TEST_F(ProjectOpen, CancelInTheQuestionChangesNothing)
{
    write_moved_project("/gone/place/");
    ui.queue_reply(reply::cancel);
    open();
    EXPECT_EQ(test::read_file(path), original);
    EXPECT_EQ(mapfiles.map_file_path, "");
    EXPECT_EQ(test::recent_entries_on_disk(), std::vector<std::string>{});
}

TEST_F(ProjectOpen, WithoutWorkspaceEachReferenceIsRepairedNotTheRoot)
{
    write_moved_project("");
    bool repaired = false;
    HookOverride<ProjectService> window(reference_repair_hook(), [&] {
        repaired = true;
        qv::workspace.references_update_cancelled = -1;
    });
    open(); // no question is queued: asking one fails the test
    EXPECT_TRUE(repaired);
    EXPECT_EQ(test::read_file(path), original);
}

TEST_F(ProjectOpen, WithoutTheRepairWindowInvalidReferencesAreDroppedWithTheirMessage)
{
    write_moved_project("");
    open();
    EXPECT_EQ(mapfiles.map_file_path, "");
    const auto shown = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front().text.find("Reference to Map File no longer valid:"), std::string::npos);
    EXPECT_EQ(record_field(on_disk().map_file), "");
    EXPECT_EQ(test::recent_entries_on_disk(), std::vector<std::string>{path});
}

} // namespace
} // namespace qv
