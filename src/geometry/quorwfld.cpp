// The field dialog's logic, its file dialog and the front end that ties
// them to the executor.
#include "geometry/quorwfld.h"

#include "distance/state.h"
#include "geometry/footprints.h"
#include "geometry/pointtools.h"
#include "geometry/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/questions.h"
#include "shell/filedialogs.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"

namespace qv {

namespace quorwfld_detail {
namespace {

// Runs the field dialog shared by the catchment profile, the gravity points and the footprint
// commands. quorwfld_set is the way in: quorwfld_init turns the current command into a variant
// number and fills the form from that variant's table, and the form's click methods keep the value
// ranges beside the lists up to date. OK_Click checks the choice, asks for an output file where
// one is needed and stores the result in the geometry and distance state, which must be done
// before quorwfld_effe runs. The bracketed texts are list items that name no database field.
constexpr const char* undefined = "[Undefined]";
constexpr const char* select_prompt = "[!Select...]";
constexpr const char* quorwfld_count_weight = "[Count]";
constexpr const char* unknown_unit = "[Unknown]";
constexpr int design_weight_drop = 1200;

bool is_command(const char* array, int index)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(menu_item(array, index).caption);
}

// An empty result stands for a variant that has no table here.
std::string variant_table(int variant)
{
    switch (variant) {
    case 0:
    case 3:
    case 6: return trim_blanks(mapfiles.origin_file_path);
    case 4:
    case 7: return trim_blanks(mapfiles.destination_file_path);
    case 5: return attribute_table_name(trim_blanks(mapfiles.map_file_path), true);
    default: return {};
    }
}

// An empty item counts too, as a list with nothing selected yields no field.
bool placeholder(const std::string& item)
{
    return item == undefined || item == select_prompt || item.empty();
}

} // namespace
} // namespace quorwfld_detail

// The number picks the table, the code letter and the captions. CreaFoot items 2 to 4 give 5, 6, 7
// and items 5 to 7 repeat them: item 6 gives 5 + 4 % 3 = 6. Any other command gives 0, the
// catchment profile.
int quorwfld_variant()
{
    if (quorwfld_detail::is_command("CreaPIP", 1))
        return 3;
    if (quorwfld_detail::is_command("CreaPIP", 2))
        return 4;
    for (int index = 2; index <= 7; ++index)
        if (quorwfld_detail::is_command("CreaFoot", index))
            return 5 + (index - 2) % 3;
    return 0;
}

// Fills the form for the current command and returns false when the table can't be loaded or
// offers no fields. The lists must be complete before an item is preselected, since the
// preselection works by position.
bool quorwfld_init(QuorWFldForm& form)
{
    const int variant = quorwfld_variant();
    const std::string table = quorwfld_detail::variant_table(variant);
    // Set before any Combo1_Click, because combo1_update scans this file for the field's range.
    tables.field_source_file = table;
    // For variant 5 the user sees the map's name rather than that of its attribute table.
    const std::string shown = variant == 5 ? trim_blanks(mapfiles.map_file_path) : table;
    form.Filename = path_filename(shown);
    std::int32_t records = 0, fields = 0;
    ListControl& groups = form.Combo1[0];
    LoadVarCombo(table, groups, 0, records, fields);
    if (shell.abort_flag != 0)
        return false;
    ListControl& weights = form.Combo1[1];
    if (variant == 0) {
        // The catchment profile: numeric fields only, the last catchment
        // distance field and counting preselected.
        groups.clear();
        LoadVarCombo(table, groups, 1, records, fields);
        if (shell.abort_flag != 0)
            return false;
        // Copied before the count item is added, so counting is offered as a weight but not as a
        // distance field.
        weights = groups;
        weights.add(quorwfld_detail::quorwfld_count_weight);
        form.Code = "R";
        for (const char* unit : map_unit_names)
            form.AttrUnit.add(unit);
        for (const char* unit : {"Days", "Hours", "Minutes", "Seconds"})
            form.AttrUnit.add(unit);
        form.AttrUnit.add(quorwfld_detail::unknown_unit);
        // Preselects the last item, the unknown unit.
        form.AttrUnit.list_index = static_cast<int>(form.AttrUnit.items.size()) - 1;
        for (std::size_t i = 0; i < groups.items.size(); ++i)
            if (to_upper(groups.items[i]).starts_with("CADI"))
                form.Combo1_Click(0, static_cast<int>(i));
        form.Combo1_Click(1, static_cast<int>(weights.items.size()) - 1);
        return true;
    }
    if (groups.items.empty()) {
        message_wait("Sorry: " + (variant == 5 ? trim_blanks(mapfiles.map_file_path) : table) +
                         "contains only locational information",
                     kind::at);
        return false;
    }
    const bool from_origins = variant == 3 || variant == 5 || variant == 6;
    groups.add(from_origins ? quorwfld_detail::undefined : quorwfld_detail::select_prompt);
    form.Combo1_Click(0, static_cast<int>(groups.items.size()) - 1);
    if (from_origins) {
        // The bound leaves out the item just added at the end. The loop does not stop at a match,
        // so the last field whose name starts with CACE stays selected; with none, the undefined
        // item does.
        for (std::size_t i = 0; i + 1 < groups.items.size(); ++i)
            if (to_upper(groups.items[i]).starts_with("CACE"))
                form.Combo1_Click(0, static_cast<int>(i));
    }
    form.Label2_0 = "Aggregation Field";
    // The variant indexes the string: 3 gives r, 4 gives c, 5 to 7 give f. OK_Click reads lower
    // case as aggregating and R or C as the profile.
    form.Code = std::string(1, std::string("RCFrcfff")[static_cast<std::size_t>(variant)]);
    if (variant == 3 || variant == 4) {
        LoadVarCombo(table, weights, 0, records, fields);
        weights.add(quorwfld_detail::quorwfld_count_weight);
        form.Combo1_Click(1, static_cast<int>(weights.items.size()) - 1);
        form.Caption = "Set Gravity Points Parameters";
    } else {
        weights.add(quorwfld_detail::quorwfld_count_weight);
        form.Caption = quorwfld_detail::is_command("CreaFoot", 5) || quorwfld_detail::is_command("CreaFoot", 6) ||
                               quorwfld_detail::is_command("CreaFoot", 7)
                           ? "Set Hull parameters"
                           : "Set MBC parameters";
        // Hull and circle commands take no weight. Disabling the list also exempts it from the
        // check in OK_Click, and hiding it makes the stored weight field empty.
        form.weight_enabled = false;
        form.weight_visible = false;
        form.Text1[1] = form.Text2[1] = "1";
        // The button and the lower edge move up by the same amount to close the gap left by the
        // hidden weight frame.
        form.ok_top -= quorwfld_detail::design_weight_drop;
        form.height -= quorwfld_detail::design_weight_drop;
    }
    form.Frame2[0] = "Aggregation";
    form.Frame2[1] = "Weight";
    return true;
}

// Also called by quorwfld_init for its preselections, so the range texts follow the selection
// there too.
void QuorWFldForm::Combo1_Click(int member, int list_index)
{
    Combo1[member].list_index = list_index;
    combo1_update(member);
}

// Shows the lowest and highest value of the selected field. Counting shows 1 for both and a
// placeholder shows "?", which OK_Click takes as no choice.
void QuorWFldForm::combo1_update(int member)
{
    const std::string item = Combo1[member].selected();
    if (item == quorwfld_detail::quorwfld_count_weight) {
        Text1[member] = Text2[member] = "1";
        return;
    }
    if (quorwfld_detail::placeholder(item)) {
        Text1[member] = Text2[member] = "?";
        return;
    }
    dbase::Value low, high;
    dbase_scanfield(tables.field_source_file, item, low, high);
    const auto text = [](const dbase::Value& v) {
        if (const double* n = std::get_if<double>(&v))
            return single2text(static_cast<float>(*n));
        if (const std::string* t = std::get_if<std::string>(&v))
            return trim_blanks(*t);
        // A value that is neither number nor text, such as that of a field with no usable entries,
        // shows as "?".
        return std::string("?");
    };
    Text1[member] = text(low);
    Text2[member] = text(high);
}

// Checks the fields, then the distance range, then asks for the file, and stores only after all of
// these have passed. A return before the end leaves the dialog open and the stored parameters
// unchanged.
void QuorWFldForm::OK_Click()
{
    const char letter = Code.empty() ? 'R' : Code.front();
    const bool aggregates = letter == 'r' || letter == 'c' || letter == 'f';
    const bool profile = letter == 'R' || letter == 'C';
    const std::string first = Combo1[0].selected();
    if (trim_blanks(Text1[0]) == "?" || first.empty() || quorwfld_detail::placeholder(first)) {
        refusal = aggregates ? "Select a database field for aggregation first"
                             : "Select a database field for catchment distance first";
        message_wait(refusal, kind::retry);
        return;
    }
    if (Combo1[1].selected().empty() && weight_enabled) {
        refusal = "Select a database field for weighing first";
        message_wait(refusal, kind::retry);
        return;
    }
    refusal.clear();
    // Compares the field's range with the limits of the current distance table, if there is one. A
    // lowest value of 0 or less is not compared. A mismatch is only a warning that the user may
    // override.
    if (profile && !trim_blanks(mapfiles.distance_table_path).empty()) {
        const float low = text2single(Text1[0]);
        const bool mismatch = (low > 0 && distance_value_check(Text1[0], distance.disttable_minimum, 1) != 0) ||
                              distance_value_check(Text2[0], distance.disttable_diameter, 2) != 0;
        if (mismatch && question_ask(std::string("Values in selected distance field do not match current distance "
                                                 "table") +
                                         crlf + "Continue regardless?",
                                     reply::style_yes_no, "Possible mistake?") == reply::no)
            return;
    }
    if (aggregates) {
        CmDlg& dlg = shell.cmdlg;
        const std::string extension = tables.db_extension;
        // The caption set by quorwfld_init decides the file type and title, so the words Hull and
        // MBC must stay in those captions.
        if (Caption.find("Hull") != std::string::npos) {
            dlg.filter = "BNA Format (*.bna)|*.bna";
            dlg.file_name = "Hull.BNA";
            dlg.default_ext = ".bna";
            dlg.dialog_title = "Save Hull boundary";
        } else {
            dlg.filter = "dBASE III (*." + extension + ")|???????1." + extension;
            dlg.file_name = "???????1." + extension;
            dlg.default_ext = "." + extension;
            dlg.dialog_title = Caption.find("MBC") != std::string::npos ? "Save MBC Parameters" : "Save Gravity Points";
        }
        dlg.cancel_error = true;
        dlg.init_dir = shell.workspace_folder;
        shell.append_output_flag = 0;
        fileshow_save();
        if (shell.abort_flag != 0) {
            // A cancelled file dialog returns to this dialog.
            shell.abort_flag = 0;
            return;
        }
    }
    // dBASE III field names have at most 10 characters.
    geometry.footprint_aggregation_field = first.substr(0, 10);
    geometry.footprint_weight_field = weight_visible ? Combo1[1].selected().substr(0, 10) : std::string();
    // Takes the upper end of the selected field's range, as shown in the dialog.
    distance.intrazonal_value = text2single(Text2[0]);
    const std::string unit =
        AttrUnit.selected().empty() ? std::string(quorwfld_detail::unknown_unit) : AttrUnit.selected();
    geometry.catchment_profile_unit = unit.substr(0, 20);
    shell.abort_flag = 0;
    close();
}

void QuorWFldForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

// Shows the dialog and runs the executor after OK. A failed preparation leaves abort_flag at -1,
// whereas a cancel by the user resets it to 0 and just ends the command.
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

// The hook is a local static, so it is built on first use and is ready even when another file's
// static initialiser registers first.
Hook<CatchmentProfileRun>& catchment_profile_hook()
{
    static Hook<CatchmentProfileRun> hook("catchment profile");
    return hook;
}

bool register_catprof_effe(CatchmentProfileRun run)
{
    return catchment_profile_hook().fill(run);
}

namespace quorwfld_detail {
namespace {
// Hands quorwfld_set to the point tools at static initialisation, which makes the gravity point
// items available.
const bool front_end_registered = register_quorwfld_set(&quorwfld_set);
} // namespace
} // namespace quorwfld_detail

} // namespace qv
