// The project services of File Open: opening a project reads and checks
// it, puts it first in the recent list, hands it to the application and
// makes its saved view slots live; without an application nothing changes.
#include "mapfiles/openfile.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/hooks.h"
#include "workspace/state.h"
#include "workspace_test_support.h"

namespace qv {
namespace {

class ProjectServices : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ProjectRecord record = test::default_record();
        record_store(record.map_file, "roads.006");
        test::write_file(path, test::record_bytes(record));
        test::write_recent_list({"/older.fpf"});
    }
    void open_project()
    {
        shell.current_command = "open project";
        shell.input_dataset_name = path;
        openfile_effe();
    }
    std::string path = workspace.file("commute.fpf");
};

TEST_F(ProjectServices, OpenedProjectIsListedAppliedAndItsViewSlotsMadeLive)
{
    mapfiles.view_file_slots[1].file_name = slot_file_name("roads.006");
    mapfiles.view_file_slots[1].object_count = 12;
    std::string applied_map;
    HookOverride<ProjectService> apply(projectchange_hook(), [&] {
        applied_map = record_field(qv::workspace.project_record.map_file);
        EXPECT_EQ(qv::workspace.project_view_changed, -1);
    });

    open_project();

    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(applied_map, "roads.006");
    EXPECT_EQ(test::recent_entries_on_disk(), (std::vector<std::string>{path, "/older.fpf"}));
    EXPECT_EQ(project.project_file_name, path);
    EXPECT_EQ(trim_blanks(mapfiles.active_file_slots[1].file_name), "roads.006");
    EXPECT_EQ(mapfiles.active_file_slots[1].object_count, 12);
}

TEST_F(ProjectServices, WithoutTheApplicationOpeningSaysSoAndChangesNothing)
{
    mapfiles.map_file_path = "current.006";
    open_project();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapfiles.map_file_path, "current.006");
    EXPECT_EQ(test::recent_entries_on_disk(), std::vector<std::string>{"/older.fpf"});
    const auto shown = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, "Applying a project is not available in this program");
}

TEST_F(ProjectServices, ClearingTheProjectWritesItsDefaults)
{
    project.project_file_name = path;
    environment_open(false);
    mapfiles.map_file_path = "roads.006";
    open_file_services().project_clear();
    EXPECT_EQ(mapfiles.map_file_path, "");
    environment_open(false);
    EXPECT_EQ(record_field(qv::workspace.project_record.map_file), "");
}

} // namespace
} // namespace qv
