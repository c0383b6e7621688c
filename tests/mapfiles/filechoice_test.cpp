// The file choice: the open dialog as each command group prepares it, its
// proposals from the active files, titles, Cancel, and the hand-over of the
// chosen file to the open executor or the Table Manager.
#include "mapfiles/openfile.h"

#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "shell/state.h"
#include "tables/tablemanager.h"

namespace qv {
namespace {

class FileChoice : public test::ProgramTest {
protected:
    // Runs the file choice for `command`; the dialog gets `chosen` (empty:
    // Cancel). Returns the dialog as it was shown.
    CmDlg choose(const std::string& command, const std::string& chosen)
    {
        shell.current_command = command;
        if (chosen.empty())
            ui.queue_file_cancel();
        else
            ui.queue_file(chosen);
        openfile_set();
        return ui.dialogs().empty() ? CmDlg{} : ui.dialogs().back();
    }
};

TEST_F(FileChoice, GroupsPrepareTheDialog)
{
    mapfiles.map_file_path = "roads.006";
    CmDlg dlg = choose("quorvan mapfile -> bna", "");
    EXPECT_EQ(dlg.filter, "Map Files (*.00?)|*.006");
    EXPECT_EQ(dlg.file_name, "roads.006");
    EXPECT_EQ(dlg.init_dir, workspace.str()) << "a name without folder lies in the workspace";
    EXPECT_EQ(dlg.default_ext, ".006");
    EXPECT_EQ(dlg.dialog_title, "Quorvan Mapfile -> Bna");
    EXPECT_EQ(shell.abort_flag, -1);

    dlg = choose("copy fields across tables", "");
    EXPECT_EQ(dlg.filter, "dBASE IIIfile (*.DBF) |*.DBF");
    EXPECT_EQ(dlg.default_ext, ".DBF");
    EXPECT_EQ(dlg.dialog_title, "Copy Fields Across Tables: Open Target File");

    // A command of no group keeps the previous filter and extension.
    dlg = choose("create station/stop file", "");
    EXPECT_EQ(dlg.filter, "dBASE IIIfile (*.DBF) |*.DBF");
    EXPECT_EQ(dlg.dialog_title, "Create Station/stop File");

    mapfiles.flow_table_path = "flows.013";
    dlg = choose("quorvan distance table -> text file", "");
    EXPECT_EQ(shell.input_dataset_name, "flows.013") << "the flow table when no distance table is active";
    EXPECT_EQ(dlg.default_ext, ".01?");

    dlg = choose("view file", "");
    EXPECT_EQ(dlg.filter.rfind("All Info files|*.shp;*.bna;*.DBF;*.flg;", 0), 0u);
    EXPECT_TRUE(dlg.filter.ends_with("|Origin & Destination files (*1.DBF)|???????1.DBF|Text files (*.txt)|*.txt"));
}

TEST_F(FileChoice, ChosenFileGoesToItsCommand)
{
    test::copy_map_set(workspace, "square", "123456");
    choose("open map file", workspace.file("square.006"));
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.map_file_path, "square.006");

    static std::string started;
    const HookOverride dialog(table_commands().quorremo_init, [] { started = shell.input_dataset_name; });
    choose("delete fields", workspace.file("square.006"));
    EXPECT_EQ(started, workspace.file("square.006"));
}

TEST_F(FileChoice, BatchModeOnlyAfterAChoice)
{
    shell.io_mode = io::interactive;
    choose("run log in batchmode", "");
    EXPECT_EQ(shell.io_mode, io::interactive);
    EXPECT_EQ(ui.dialogs().back().filter, "Quorvan Log files (*.flg)|*.flg|Text files (*.txt)|*.txt");
}

} // namespace
} // namespace qv
