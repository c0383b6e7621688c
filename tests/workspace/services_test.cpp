// The project services of File Open: opening a project reads and checks
// it, puts it first in the recent list, applies it and makes its saved view
// slots live; clearing writes the defaults.
#include "mapfiles/openfile.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/hooks.h"
#include "workspace/state.h"
#include "../mapfiles/mapfiles_test_support.h"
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

TEST_F(ProjectServices, OpenedProjectIsListedAppliedAndItsViewSlotsSaved)
{
    test::copy_map_set(workspace, "roads", "3456");

    open_project();

    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.map_file_path, "roads.006");
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::line);
    EXPECT_EQ(test::recent_entries_on_disk(), (std::vector<std::string>{path, "/older.fpf"}));
    EXPECT_EQ(project.project_file_name, path);
    EXPECT_NE(shell.quormain.caption.find("[" + path + "]"), std::string::npos) << shell.quormain.caption;
    // The loaded map's slot is saved with the view and live again.
    EXPECT_GT(mapfiles.active_file_slots[1].object_count, 0);
    EXPECT_EQ(mapfiles.view_file_slots[1].object_count, mapfiles.active_file_slots[1].object_count);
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
