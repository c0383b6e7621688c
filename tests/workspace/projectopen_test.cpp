// Opening a project whose files moved: the workspace rewrite offered by the
// question and applied after Yes and a folder, a rewrite cancelled later
// leaving the file as it was, and a project without workspace going to the
// repair of each reference instead of a rewrite of "/"; references and the
// project's own name in another letter case than the files on disk.
#include "workspace/projectopen.h"

#include "mapfiles/state.h"
#include "workspace/state.h"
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

// The map set is roads.003 ... roads.006: a reference in another case names
// it, as every reader finds it, so the project opens as it is.
struct CaseOfNames {
    const char* label;
    const char* map_file;     // "@" stands for the workspace folder
    const char* project_name; // the project's own name as the recent list has it
    friend void PrintTo(const CaseOfNames& c, std::ostream* out) { *out << c.label; }
};

class ProjectOpenInAnyCase : public ProjectOpen, public ::testing::WithParamInterface<CaseOfNames> {};

TEST_P(ProjectOpenInAnyCase, OpensWithoutRepair)
{
    std::string map_file = GetParam().map_file;
    if (map_file.starts_with('@'))
        map_file = workspace.str() + map_file.substr(1);
    ProjectRecord record = test::default_record();
    record_store(record.work_space, workspace.str() + "/");
    record_store(record.map_file, map_file);
    record_store(record.map_extent_reference, map_file + "\r\n");
    test::write_file(path, test::record_bytes(record));
    original = test::read_file(path);
    bool repaired = false;
    HookOverride<ProjectService> window(reference_repair_hook(), [&] {
        repaired = true;
        qv::workspace.references_update_cancelled = -1;
    });
    project.project_file_name = workspace.file(GetParam().project_name);
    shell.current_command = "open project";
    projects_restore(0);

    EXPECT_FALSE(repaired);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::line) << "the map set is open";
    EXPECT_EQ(record_field(qv::workspace.project_record.map_file), map_file) << "the name stays as given";
    EXPECT_EQ(test::read_file(path), original);
}

INSTANTIATE_TEST_SUITE_P(Names, ProjectOpenInAnyCase,
                         ::testing::Values(CaseOfNames{"UpperCase", "ROADS.006", "moved.fpf"},
                                           CaseOfNames{"InTheWorkspaceFolder", "./Roads.006", "moved.fpf"},
                                           CaseOfNames{"FullPath", "@/ROADS.006", "moved.fpf"},
                                           CaseOfNames{"ProjectNamedInUpperCase", "roads.006", "MOVED.FPF"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The check itself: a name in another case is a good reference, a name of
// no file in any case a bad one.
TEST_F(ProjectOpen, TheReferenceCheckFindsNamesInAnyCase)
{
    ProjectRecord& record = qv::workspace.project_record_repair;
    record = test::default_record();
    record_store(record.work_space, workspace.str() + "/");
    for (const auto& [name, found] : {std::pair{"ROADS.006", true}, std::pair{"./roads.006", true},
                                      std::pair{"ROADS.007", false}}) {
        record_store(record.map_file, name);
        EXPECT_EQ(references_check(), found) << name;
        const auto& [good, bad] = qv::workspace.reference_table[8];
        EXPECT_EQ(found ? good : bad, name);
    }
}

// The folders of a project are probed for writing without opening a name
// that is there: a link in the workspace keeps its target as it was.
TEST_F(ProjectOpen, TheReferenceCheckWritesNothingThroughALink)
{
    test::TempFolder elsewhere;
    const std::string target = elsewhere.file("precious.txt");
    test::write_file(target, "kept as it is");
    std::filesystem::create_symlink(target, workspace.path() / "test.tyd");
    ProjectRecord& record = qv::workspace.project_record_repair;
    record = test::default_record();
    record_store(record.work_space, workspace.str() + "/");
    record_store(record.map_file, "ROADS.006");
    EXPECT_TRUE(references_check());
    EXPECT_FALSE(folder_write_test(workspace.str()));
    EXPECT_EQ(test::read_file(target), "kept as it is");
    EXPECT_TRUE(std::filesystem::is_symlink(workspace.path() / "test.tyd"));
}

} // namespace
} // namespace qv
