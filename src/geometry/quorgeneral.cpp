// The generalise dialog's logic and the save dialog.
#include "geometry/quorgeneral.h"

#include "shell/filedialogs.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "tables/state.h"

#include <array>

namespace qv {

namespace {

constexpr const char* spanning_tree_caption = "Minimum Spanning &Tree";

bool spanning_tree_command()
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(spanning_tree_caption));
}

constexpr std::array<const char*, 2> spanning_tree_texts = {
    "Create full minimum spanning tree in BNAfile or FlowFile format",
    "Create links between nearest neighbors only in BNAfile or FlowFile format"};

} // namespace

void quorgeneral_init(QuorGeneralForm& f)
{
    f.caption = "Generalize";
    f["Frame_tolerance"].text = "Tolerance";
    f["Tolerance"].text = "";
    if (spanning_tree_command()) {
        f.caption = "Create miminum spanning tree";
        f["Frame_tolerance"].visible = false;
        f["Tolerance"].visible = false;
        f["Option1_2"].visible = false;
        f["Option1_0"].text = "Full Tree";
        f["Option1_1"].text = "Nearest Neighbors";
    }
    f.Option_Click(0);
}

void QuorGeneralForm::Option_Click(int i)
{
    for (int k = 0; k < 3; ++k)
        controls["Option1_" + std::to_string(k)].value = k == i;
    if (spanning_tree_command() && i < 2)
        controls["Label_info"].text = spanning_tree_texts[static_cast<std::size_t>(i)];
}

void QuorGeneralForm::OK_Click()
{
    for (int k = 0; k < 3; ++k) {
        const FormControl& option = controls["Option1_" + std::to_string(k)];
        if (option.value)
            tables.option_text = to_lower(option.text);
    }
    shell.abort_flag = 0;
    close();
}

void QuorGeneralForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void savefile_set()
{
    CmDlg& dlg = shell.cmdlg;
    if (to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view("&Aggregate Flow File"))) {
        dlg.dialog_title = "Save Flow Aggregation Results";
        dlg.filter = "Flow Files (*2.dbf)|???????2.dbf";
        dlg.file_name.clear();
        dlg.default_ext = ".dbf";
    } else if (spanning_tree_command()) {
        const std::string extension = trim_blanks(tables.db_extension);
        dlg.dialog_title = "Saving Minimum Spanning Tree";
        dlg.filter = "BNA File Format (*.BNA)|*.BNA|Flow File ( *2." + extension + ")|???????2." + extension;
        dlg.file_name = "*.BNA";
        dlg.default_ext = ".BNA";
    }
    dlg.init_dir = shell.workspace_folder;
    fileshow_save();
    statusbar_change(prompt::idle);
}

} // namespace qv
