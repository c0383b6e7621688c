/*
 * Fills, checks and hands over the settings of a gravity surface run, without any widgets.
 * gravsurf_init loads the form, shows it and leaves the outcome in shell.abort_flag; the click
 * handlers work on the string-keyed controls map, and Command1_Click copies the table and field
 * names into the shared model and tables state once its checks pass. Slots 0, 1 and 2 stand for
 * current services, potential services and clients, and number the frames, controls and value
 * arrays alike. Some shared state is written earlier: a field click loads its values, and a decay
 * click may set model.decay_function.
 */
#include "access/quorgrvsurf.h"

#include "platform/folderlist.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/gravmod.h"
#include "models/kernel.h"
#include "models/models.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace qv {

namespace quorgrvsurf_detail {
namespace {

constexpr int quorgrvsurf_prompt_set_model = 17;
const char* const frames[3] = {"Current Service Attraction:", "Potential Service Attraction:", "Client Constraints:"};

// Builds a control key, so ("Fldlist", 2) gives "Fldlist_2". The window builds the same keys, and
// a misspelt one would not fail: controls[] would just add an empty entry.
std::string quorgrvsurf_indexed(const char* name, int k)
{
    return std::string(name) + "_" + std::to_string(k);
}

// Upper case, because Form_Load lists the table names in upper case and the handlers compare them
// with ==.
std::string active_name()
{
    return to_upper(path_filename(path_expand(trim_blanks(mapfiles.distance_table_path))));
}

// The per-location array that a slot's field loads into, as the executor
// and the model section's field loader read it.
std::vector<dbase::Value>& slot_values(int slot)
{
    // The letters run against the slots: clients (2) load into array a, current services (0) into
    // array c.
    return slot == 0 ? model.loc_array_c.edit() : slot == 1 ? model.loc_array_b.edit() : model.loc_array_a.edit();
}

} // namespace
} // namespace quorgrvsurf_detail

// Reports why the input is refused and, if a control is named, moves the focus there. It does not
// close the form, so the user can correct the entry.
bool QuorGrvSurfForm::refuse(const std::string& text, const std::string& control)
{
    message_wait(text, kind::retry);
    if (!control.empty())
        focus = control;
    return false;
}

void QuorGrvSurfForm::Form_Load()
{
    std::vector<std::string> names;
    std::vector<std::string> found[2];
    for (const FolderEntry& entry :
         folder_list(path_expand(shell.workspace_folder)).value_or(std::vector<FolderEntry>{})) {
        const std::string& name = entry.name;
        // A name of four characters or fewer gets an empty extension, so a file called just ".011"
        // is not listed.
        const std::string ext = to_lower(name.size() > 4 ? name.substr(name.size() - 4) : std::string());
        if (ext == ".011" || ext == ".012")
            found[ext == ".012" ? 1 : 0].push_back(to_upper(name));
    }
    // Sorting within each group keeps all .011 tables ahead of the .012 ones: B.012, C.011 and
    // A.011 are listed as A.011, C.011, B.012.
    for (auto& group : found) {
        std::sort(group.begin(), group.end());
        names.insert(names.end(), group.begin(), group.end());
    }
    controls["Combo1"].items = controls["Combo2"].items = names;
    const MapfilesState& m = mapfiles;
    for (int k = 0; k < 3; ++k) {
        // Both service frames start from the destination file; table_chosen replaces their name
        // and count below if it accepts the table.
        const bool clients = k == 2;
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("ChooseFld", k)].text = quorgrvsurf_detail::frames[k];
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("DBname", k)].text =
            to_upper(path_filename(clients ? m.origin_file_path : m.destination_file_path));
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("NofObj", k)].text =
            std::to_string(clients ? m.origin_count : m.destination_count);
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("MinMax", k)].text = "-";
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetWeight", k)] = {"Weighed", true, true, false, {}, {}};
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetFreq", k)] = {"Frequency", true, true, true, {}, {}};
    }
    const char* decays[] = {"Neutral", "Power", "Exponential", "Tanner"};
    for (int k = 0; k < 4; ++k)
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("DstFunc", k)] = {decays[k], true, true, k == 1, {}, {}};
    controls["InitBeta"].text = "2";
    // Must precede the table_chosen calls, which read the combo texts. Both lists start on the
    // active table, a pair that Command1_Click refuses, so the user has to change one of them.
    controls["Combo1"].text = controls["Combo2"].text = quorgrvsurf_detail::active_name();
    table_chosen(0);
    table_chosen(1);
    // Runs after table_chosen, since slots 0 and 1 take their file from the DBname texts it may
    // have set. The lists start disabled because Frequency is on in every frame.
    for (int k = 0; k < 3; ++k) {
        FormControl& list = controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", k)];
        list.items.clear();
        ListControl fields;
        loadvarlist(
            path_expand(trim_blanks(k == 2 ? m.origin_file_path
                                           : controls[quorgrvsurf_detail::quorgrvsurf_indexed("DBname", k)].text)),
            fields, 1);
        list.items = fields.items;
        list.text.clear();
        list.enabled = false;
    }
    // Agrees with the Power option and the beta of 2 set above.
    model.decay_function = 'P';
}

// Takes the table named in the slot's combo box and refreshes the slot's frame from it.
// get_columnfile turns the name into that of the file describing the table's columns. On a refusal
// no control has been touched yet, and abort_flag is cleared so that it cannot pass for a
// cancelled dialog; the caller then resets the combo box.
bool QuorGrvSurfForm::table_chosen(int slot)
{
    const std::string combo = slot == 0 ? "Combo1" : "Combo2";
    std::string name = trim_blanks(controls[combo].text);
    get_columnfile(slot, name);
    if (shell.abort_flag != 0 || name.empty()) {
        shell.abort_flag = 0;
        return false;
    }
    std::int32_t rows = 0, cols = 0;
    // The chosen table is looked for in the folder of the active distance table; its column count
    // becomes the number of objects.
    get_dimensions(path_directory(path_expand(mapfiles.distance_table_path)) + trim_blanks(controls[combo].text), rows,
                   cols);
    shell.abort_flag = 0;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("DBname", slot)].text = name;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("NofObj", slot)].text = std::to_string(cols);
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("MinMax", slot)].text = "-";
    ListControl fields;
    loadvarlist(name, fields, 1);
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", slot)].items = fields.items;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", slot)].text.clear();
    // The field chosen before belonged to the previous table, so the slot falls back to Frequency;
    // a new current table resets the clients' frame as well.
    SetFreq_Click(slot);
    if (slot == 0)
        SetFreq_Click(2);
    return true;
}

void QuorGrvSurfForm::Combo1_Click()
{
    if (!table_chosen(0))
        controls["Combo1"].text = quorgrvsurf_detail::active_name();
    // One of the two tables has to be the active one. Once this list leaves it, the other is
    // locked on it, and it is freed again when this list returns.
    controls["Combo2"].enabled = to_upper(trim_blanks(controls["Combo1"].text)) == quorgrvsurf_detail::active_name();
}

void QuorGrvSurfForm::Combo2_Click()
{
    if (!table_chosen(1))
        controls["Combo2"].text = quorgrvsurf_detail::active_name();
    controls["Combo1"].enabled = to_upper(trim_blanks(controls["Combo2"].text)) == quorgrvsurf_detail::active_name();
}

// The field list is usable only while Weighed is on. SetFreq_Click disables it but keeps its text,
// so switching back finds the earlier field still chosen.
void QuorGrvSurfForm::SetWeight_Click(int index)
{
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetWeight", index)].value = true;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetFreq", index)].value = false;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", index)].enabled = true;
}

void QuorGrvSurfForm::SetFreq_Click(int index)
{
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetFreq", index)].value = true;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetWeight", index)].value = false;
    controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", index)].enabled = false;
}

// Loads the chosen field into the slot's array and shows its range. Text that is not a listed
// field is ignored, and a load that sets abort_flag leaves the old range text standing.
void QuorGrvSurfForm::Fldlist_Click(int index)
{
    guarded("QuorGrvSurf:Fldlist_Click", [&] {
        const FormControl& list = controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", index)];
        const std::string field = trim_blanks(list.text);
        if (std::find(list.items.begin(), list.items.end(), field) == list.items.end())
            return;
        const std::string table =
            index == 2 ? mapfiles.origin_file_path
                       : trim_blanks(controls[quorgrvsurf_detail::quorgrvsurf_indexed("DBname", index)].text);
        float sum = 0;
        shell.abort_flag = 0;
        tables.field_table_order = -1;
        Dbase_Field2Mem(path_expand(table), field, quorgrvsurf_detail::slot_values(index), sum);
        statusbar_change(quorgrvsurf_detail::quorgrvsurf_prompt_set_model);
        if (shell.abort_flag != 0)
            return;
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("MinMax", index)].text =
            single2text(tables.range_min) + " -" + single2text(tables.range_max);
    });
}

// Neutral and Tanner only move the option mark here; their code reaches model.decay_function in
// Command1_Click.
void QuorGrvSurfForm::DstFunc_Click(int index)
{
    for (int k = 0; k < 4; ++k)
        controls[quorgrvsurf_detail::quorgrvsurf_indexed("DstFunc", k)].value = k == index;
    if (index == 1) {
        controls["InitBeta"].text = "2";
        model.decay_function = 'P';
    } else if (index == 2 && model.target_mtl != 0) {
        // The starting beta is the inverse of target_mtl, so 4 gives 0.25. With a target_mtl of 0
        // the branch below keeps the typed beta and avoids the division.
        controls["InitBeta"].text = single2text(1 / model.target_mtl);
        model.decay_function = 'E';
    } else if (index == 2) {
        model.decay_function = 'E';
    }
}

// Checks run from tables to beta to fields, and the first failure returns with the form open.
// Decay and beta are stored before their check, so a refused attempt still changes them in model;
// the names are stored only at the end.
void QuorGrvSurfForm::Command1_Click()
{
    const std::string regrets = std::string(product_name) + " regrets:\r\n";
    const std::string current = trim_blanks(controls["Combo1"].text);
    const std::string potential = trim_blanks(controls["Combo2"].text);
    if (current == potential) {
        refuse(regrets + "Current & Potential Service to Clients Distance Tables must be different");
        return;
    }
    if (current != quorgrvsurf_detail::active_name() && potential != quorgrvsurf_detail::active_name()) {
        refuse(regrets + "Either Current or Potential Service to Clients Distance Tables must be " +
               path_expand(mapfiles.distance_table_path));
        return;
    }
    // Same order as the DstFunc options, so the index of the marked one picks its code.
    const char codes[] = {'N', 'P', 'E', 'T'};
    char decay = 'T';
    for (int k = 0; k < 4; ++k)
        if (controls[quorgrvsurf_detail::quorgrvsurf_indexed("DstFunc", k)].value)
            decay = codes[k];
    model.decay_function = decay;
    model.beta = text2single(controls["InitBeta"].text);
    if (const std::string why = gravsurf_beta_refusal(decay, model.beta); !why.empty()) {
        refuse(why, "InitBeta");
        return;
    }
    // A frame set to "Weighed" needs its field.
    std::string fields[3];
    for (int k = 0; k < 3; ++k) {
        // A Frequency frame leaves its field name empty, even if its disabled list still shows
        // one.
        if (!controls[quorgrvsurf_detail::quorgrvsurf_indexed("SetWeight", k)].value)
            continue;
        const FormControl& list = controls[quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", k)];
        fields[k] = trim_blanks(list.text);
        if (std::find(list.items.begin(), list.items.end(), fields[k]) == list.items.end()) {
            std::string frame = quorgrvsurf_detail::frames[k];
            // Drops the closing colon, so the message reads "the field of Client Constraints (or
            // choose ...".
            frame.pop_back();
            refuse("Insufficient information:\r\n\r\nPlease select the field of " + frame + " (or choose Frequency).",
                   quorgrvsurf_detail::quorgrvsurf_indexed("Fldlist", k));
            return;
        }
    }
    model.current_distance_table = current;
    model.potential_distance_table = potential;
    // dBASE field names hold at most ten characters.
    tables.model_destination_field = fields[0].substr(0, 10);
    model.model_third_field = fields[1].substr(0, 10);
    tables.model_origin_field = fields[2].substr(0, 10);
    model.target_table_path = trim_blanks(controls["DBname_0"].text);
    tables.potential_centre_file = trim_blanks(controls["DBname_1"].text);
    tables.field_source_file = mapfiles.origin_file_path;
    shell.abort_flag = 0;
    close();
}

void QuorGrvSurfForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void gravsurf_prepare(QuorGrvSurfForm& form)
{
    statusbar_change(quorgrvsurf_detail::quorgrvsurf_prompt_set_model);
    form.Form_Load();
}

// Runs the dialog to its end. A form that cannot be loaded is not shown and counts as cancelled,
// with abort_flag at -1.
void gravsurf_init()
{
    TraceFrame frame("gravsurf_init");
    QuorGrvSurfForm form;
    const bool prepared = guarded("QuorGrvSurf:Form_Load", [&] {
        gravsurf_prepare(form);
        return true;
    });
    if (!prepared) {
        shell.abort_flag = -1;
        return;
    }
    shell.abort_flag = 0;
    form.focus = "Cancel";
    ui_driver().show_form(form);
    // A form still open once its window is gone got neither OK nor Cancel, so it is cancelled.
    if (form.is_open())
        form.Cancel_Click();
    statusbar_change(prompt::idle);
}

namespace quorgrvsurf_detail {
namespace {

// Set during static initialization, which ties the dialog to its model command without a call from
// elsewhere.
const bool quorgrvsurf_registered = [] {
    model_command("&Gravity Surface").dialog = gravsurf_init;
    return true;
}();

} // namespace
} // namespace quorgrvsurf_detail

} // namespace qv
