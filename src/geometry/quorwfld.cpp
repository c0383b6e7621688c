// The field dialog's logic, its file dialog and the front end that ties
// them to the executor.
#include "geometry/quorwfld.h"

#include "geometry/footprints.h"
#include "geometry/pointtools.h"
#include "geometry/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/state.h"
#include "shell/filedialogs.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "tables/dbtable.h"

namespace qv {

namespace {

constexpr const char* undefined = "[Undefined]";
constexpr const char* select_prompt = "[!Select...]";
constexpr const char* count_weight = "[Count]";
constexpr int design_weight_drop = 1200;

bool is_command(const char* array, int index)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(menu_item(array, index).caption);
}

std::string variant_table(int variant)
{
    switch (variant) {
    case 3:
    case 6: return trim_blanks(mapfiles.origin_file_path);
    case 4:
    case 7: return trim_blanks(mapfiles.destination_file_path);
    case 5: return attribute_table_name(trim_blanks(mapfiles.map_file_path), true);
    default: return {};
    }
}

bool placeholder(const std::string& item)
{
    return item == undefined || item == select_prompt || item.empty();
}

} // namespace

int quorwfld_variant()
{
    if (is_command("CreaPIP", 1))
        return 3;
    if (is_command("CreaPIP", 2))
        return 4;
    for (int index = 2; index <= 7; ++index)
        if (is_command("CreaFoot", index))
            return 5 + (index - 2) % 3;
    return 0;
}

bool quorwfld_init(QuorWFldForm& form)
{
    const int variant = quorwfld_variant();
    const std::string table = variant_table(variant);
    tables.field_source_file = table;
    const std::string shown = variant == 5 ? trim_blanks(mapfiles.map_file_path) : table;
    form.Filename = path_filename(shown);
    std::int32_t records = 0, fields = 0;
    ListControl& groups = form.Combo1[0];
    LoadVarCombo(table, groups, 0, records, fields);
    if (shell.abort_flag != 0)
        return false;
    if (groups.items.empty()) {
        message_wait("Sorry: " + to_upper(variant == 5 ? trim_blanks(mapfiles.map_file_path) : table) +
                         "contains only locational information",
                     kind::at);
        return false;
    }
    const bool from_origins = variant == 3 || variant == 5 || variant == 6;
    groups.add(from_origins ? undefined : select_prompt);
    groups.list_index = static_cast<int>(groups.items.size()) - 1;
    if (from_origins) {
        for (std::size_t i = 0; i + 1 < groups.items.size(); ++i)
            if (to_upper(groups.items[i]).starts_with("CACE"))
                groups.list_index = static_cast<int>(i);
        form.Text1[0] = form.Text2[0] = "?";
    }
    form.Label2_0 = "Aggregation Field";
    form.Code = std::string(1, std::string("RCFrcfff")[static_cast<std::size_t>(variant)]);
    ListControl& weights = form.Combo1[1];
    if (variant == 3 || variant == 4) {
        LoadVarCombo(table, weights, 0, records, fields);
        weights.add(count_weight);
        weights.list_index = static_cast<int>(weights.items.size()) - 1;
        form.Caption = "Set Gravity Points Parameters";
    } else {
        weights.add(count_weight);
        form.Caption = is_command("CreaFoot", 5) || is_command("CreaFoot", 6) || is_command("CreaFoot", 7)
                           ? "Set Hull parameters"
                           : "Set MBC parameters";
        form.weight_enabled = false;
        form.weight_visible = false;
        form.Text1[1] = form.Text2[1] = "1";
        form.ok_top -= design_weight_drop;
        form.height -= design_weight_drop;
    }
    form.Frame2[0] = "Aggregation";
    form.Frame2[1] = "Weight";
    return true;
}

void QuorWFldForm::OK_Click()
{
    const std::string group = Combo1[0].selected();
    if (placeholder(group)) {
        refusal = "Please select an aggregation field";
        message_wait(refusal, kind::at);
        return;
    }
    geometry.footprint_aggregation_field = group.substr(0, 10);
    geometry.footprint_weight_field = weight_visible ? Combo1[1].selected() : std::string();
    CmDlg& dlg = shell.cmdlg;
    const std::string extension = tables.db_extension;
    if (Caption.find("Hull") != std::string::npos) {
        dlg.filter = "BNA files (*.bna)|*.bna";
        dlg.file_name = "Hull.BNA";
        dlg.default_ext = ".BNA";
        dlg.dialog_title = "Save Hull boundary";
    } else {
        dlg.filter = "dBASE (*." + extension + ")|???????1." + extension;
        dlg.file_name = "???????1." + extension;
        dlg.default_ext = "." + extension;
        dlg.dialog_title = Caption.find("MBC") != std::string::npos ? "Save MBC Parameters" : "Save Gravity Points";
    }
    dlg.cancel_error = true;
    dlg.init_dir = shell.workspace_folder;
    shell.append_output_flag = 0;
    fileshow_save();
    close();
}

void QuorWFldForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void quorwfld_set()
{
    shell.abort_flag = 0;
    QuorWFldForm form;
    if (!quorwfld_init(form)) {
        shell.abort_flag = -1;
        return;
    }
    ui_driver().show_form(form);
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        return;
    }
    quorwfld_effe();
}

namespace {
const bool front_end_registered = register_quorwfld_set(&quorwfld_set);
} // namespace

} // namespace qv
