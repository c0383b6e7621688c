// The distance matrix dialog and the conversion factor dialog: their logic.
#include "distance/quortabl.h"

#include "distance/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/file_lookup.h"
#include "shell/filedialogs.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/quorsave.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <cmath>

namespace qv {

namespace quortabl_detail {
namespace {

namespace caption {
inline constexpr const char* airline = "&Airline Distance";
inline constexpr const char* feedlinks = "&Add Feedlinks";
inline constexpr const char* network = "&Network Distance";
inline constexpr const char* transport = "&Transport Network Analysis";
inline constexpr const char* flow_assignment = "&Flow Assignment to Network";
} // namespace caption

// Brings both sides to one form: the running command is trimmed and lower-cased, the caption goes
// through caption2command. A caption edited here alone would stop matching, and quortabl_init
// would then pass over its branch.
bool command_is(const char* menu_caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(menu_caption));
}

// A blank unit becomes "[Unknown]", the word impedanceunit_lookup_ accepts without raising an
// error and mfact_calc answers with "?".
std::string project_map_unit()
{
    const std::string unit = record_value(workspace.project_record.map_unit);
    return unit.empty() ? "[Unknown]" : unit;
}

void disable(QuortablForm& f, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        f[name].enabled = false;
}

// The line map's attribute table as it is named on disk, in full; "" without
// a map.
std::string line_attribute_table()
{
    if (trim_blanks(mapfiles.map_file_path).empty())
        return {};
    return data_table_path(attribute_table_name(trim_blanks(mapfiles.map_file_path), false));
}

// Reads the field names into a local list before touching any control, then offers them in the
// three attribute boxes. The items are appended to the impedance boxes, so this counts on
// quortabl_init having cleared the controls.
void attribute_lists(QuortablForm& f)
{
    const std::string table = line_attribute_table();
    guarded("quortabl_init", [&] {
        ListControl fields;
        loadvarlist(table, fields, 0);
        f["CBXAccAttr"].items = {"[Full]"};
        for (const std::string& name : fields.items) {
            f["CBXImpOutAttr"].items.push_back(name);
            f["CBXImpHomeAttr"].items.push_back(name);
            f["CBXAccAttr"].items.push_back(name);
        }
        // The third field is preselected, which takes at least three fields; with fewer, the
        // impedance boxes keep "[Unknown]".
        if (fields.items.size() > 2) {
            f["CBXImpOutAttr"].text = fields.items[2];
            f["CBXImpHomeAttr"].text = fields.items[2];
        }
        f["CBXAccAttr"].text = "[Full]";
        // OK_Click takes the folder proposed for the feed link file from this path.
        shell.input_dataset_name = table;
    });
}

} // namespace
} // namespace quortabl_detail

std::string record_value(const std::string& field)
{
    // The padding may mix NUL characters and blanks, so both are stripped from the end in one loop
    // before the ordinary trim.
    std::string text = field;
    while (!text.empty() && (text.back() == '\0' || text.back() == ' '))
        text.pop_back();
    return trim_blanks(text);
}

std::string distance_table_proposal(const std::string& origin_file, const std::string& destination_file)
{
    const std::string origin = path_filename(origin_file);
    const std::string destination = path_filename(destination_file);
    // For "zones.bna" and "centers.bna" this gives "zon" + "2" + "ters" + ".010" = "zon2ters.010".
    // The size test matters because substr throws when its start lies beyond the end of the
    // string.
    return origin.substr(0, 3) + "2" + (destination.size() > 3 ? destination.substr(3, 4) : std::string()) + ".010";
}

// Works in three steps: defaults for all commands, then the branch of the running command, then
// the unit and the attribute lists. The branches rely on the defaults, so a control that is not
// mentioned in a branch keeps what the first step gave it.
void quortabl_init(QuortablForm& f)
{
    TraceFrame frame("quortabl_init");
    // After this a control named for the first time starts enabled, visible, not chosen and
    // without items. OK_Click depends on it for PBXconnect, which is enabled unless connect_off
    // ran.
    f.controls.clear();
    f["Inmult"].text = "0.0";
    f["Inshort"].text = "0.0";
    f["Node"].value = true;
    f["OBno"].value = true;
    f["CBXImpOutAttr"].text = "[Unknown]";
    f["CBXImpHomeAttr"].text = "[Unknown]";
    // The home attribute is hidden to agree with OBno chosen above; OByes_Click brings it back.
    f["CBXImpHomeAttr"].visible = false;
    f["LBLImpHomeAttr"].visible = false;
    f["CBXAccAttr"].text = "[Inactive]";
    f["Check_part"].enabled = false;
    for (const char* name : {"Flows", "dbase", "qv013"})
        f[name].enabled = false;
    f["Netinfo"].text = "Transport network: " + path_filename(mapfiles.map_file_path);
    // The line map's attribute table, when there is one: a polygon map or
    // a set without it has none to name.
    const std::string attributes = quortabl_detail::line_attribute_table();
    const bool attributes_found = !attributes.empty() && file_found_nocase(attributes);
    f["Database"].text = "Attribute data: " + (attributes_found ? path_filename(attributes) : std::string("none"));
    f["Rowinfo"].text = "Origins: " + path_filename(mapfiles.origin_file_path);
    f["Colinfo"].text = "Destinations: " + path_filename(mapfiles.destination_file_path);
    f["Option1_0"].visible = false;
    f["Option1_1"].visible = false;
    f["Focus"].text = "Analysis focusses on:";
    f["Focus"].visible = false;
    FormControl& unit = f["AttrUnit"];
    for (const char* name : map_unit_names)
        unit.items.push_back(name);
    for (const char* name : {"Days", "Hours", "Minutes", "Seconds"})
        unit.items.push_back(name);
    unit.text = "Minutes";

    // For the commands without a choice of how points join the network. Besides disabling the
    // group it takes back the Node default, so OK_Click writes network_connect_nodes as 0 for feed
    // links unless the user chooses otherwise.
    const auto connect_off = [&] {
        quortabl_detail::disable(f, {"LBLconnect", "PBXconnect", "Node", "OBline", "LBLdirection", "OByes", "OBno",
                                     "LBLImpOutAttr", "CBXImpOutAttr", "LBLImpHomeAttr", "CBXImpHomeAttr"});
        f["Node"].value = false;
    };
    if (quortabl_detail::command_is(quortabl_detail::caption::airline)) {
        f.caption = "Airline distance matrix creation";
        quortabl_detail::disable(f, {"Netinfo", "Database", "CBXAccAttr", "mult", "Inmult", "CBassist"});
        connect_off();
        f["Inmult"].text = single2text(1.0f);
        // The table is measured in the chosen unit: only a planar map unit
        // offers others, the lengths it converts to.
        const bool planar = planar_length_unit(quortabl_detail::project_map_unit());
        f["LBLAttrUnit"].enabled = planar;
        f["AttrUnit"].enabled = planar;
        // A unit that cannot be chosen says where it is set.
        if (!planar)
            f["UnitHint"].text = "The project's Measurement Unit is " +
                                 trim_blanks(quortabl_detail::project_map_unit()) +
                                 ": to make the table in another unit, choose a length unit for the project in File > "
                                 "Edit Project (tick a file under View Settings, press Set, then pick the Measurement "
                                 "Unit).";
        // Leaves the units that airline_unit_factor can convert to; earth coordinates and the time
        // units drop out of the list.
        if (planar)
            std::erase_if(unit.items, [](const std::string& name) { return !planar_length_unit(name); });
    } else if (quortabl_detail::command_is(quortabl_detail::caption::feedlinks)) {
        f.caption = "Feed Link Addition";
        connect_off();
        quortabl_detail::disable(f, {"mult", "Inmult", "CBassist", "Short", "Inshort", "LBLAttrUnit", "AttrUnit"});
        f["Inmult"].text = single2text(1.0f);
    } else if (quortabl_detail::command_is(quortabl_detail::caption::network)) {
        f.caption = "Network distance matrix creation";
        quortabl_detail::disable(f, {"CBXAccAttr"});
    } else if (quortabl_detail::command_is(quortabl_detail::caption::transport)) {
        f.caption = "Transport Network Analysis";
        quortabl_detail::disable(f, {"CBXAccAttr", "Short", "Inshort"});
        const bool origins_selected = mapfiles.selection_menu_checked[selection_menu::origin];
        const bool destinations_selected = mapfiles.selection_menu_checked[selection_menu::destination];
        f["Rowinfo"].text = std::string(origins_selected ? "Selected Origins from " : "All Origins from ") +
                            path_filename(mapfiles.origin_file_path);
        f["Colinfo"].text =
            std::string(destinations_selected ? "Selected Destinations from " : "All Destinations from ") +
            path_filename(mapfiles.destination_file_path);
        // Option1_0 starts as the choice, and OK_Click turns it into a network_option_flag of -1;
        // with Option1_1 chosen the flag is 0.
        f["Option1_0"].value = true;
        f["Option1_0"].visible = true;
        f["Option1_1"].visible = true;
        f["Focus"].visible = true;
        for (const char* name : {"Flows", "dbase", "qv013"})
            f[name].visible = false;
    } else if (quortabl_detail::command_is(quortabl_detail::caption::flow_assignment)) {
        f.caption = "Flow assignment to network";
        quortabl_detail::disable(
            f, {"CBXAccAttr", "mult", "Inmult", "CBassist", "Short", "Inshort", "LBLAttrUnit", "AttrUnit"});
        FormControl& dbase = f["dbase"];
        FormControl& qv013 = f["qv013"];
        dbase.enabled = !trim_blanks(mapfiles.flow_file_path).empty();
        dbase.text = path_filename(mapfiles.flow_file_path);
        qv013.enabled = !trim_blanks(mapfiles.flow_table_path).empty();
        qv013.text = path_filename(mapfiles.flow_table_path);
        // Exactly one of the two is chosen: the dbase file when its path is set, even if both are,
        // otherwise the *.013 file. OK_Click looks at dbase alone to pick the file kind.
        dbase.value = dbase.enabled;
        qv013.value = !dbase.enabled;
        f["Flows"].enabled = true;
    }
    // Replaces the "Minutes" set above. For the airline table source and target unit are then the
    // same, which fits the factor of 1 already in Inmult.
    f["AttrUnit"].text = quortabl_detail::project_map_unit();
    if (!quortabl_detail::command_is(quortabl_detail::caption::airline))
        quortabl_detail::attribute_lists(f);
}

// Sets both option buttons itself, so the pair stays exclusive in the control state as well.
// Joining to lines is what makes the access attribute available; Node_Click undoes each of these
// settings.
void QuortablForm::OBline_Click()
{
    controls["Node"].value = false;
    controls["OBline"].value = true;
    controls["CBXAccAttr"].enabled = true;
    if (quortabl_detail::command_is(quortabl_detail::caption::flow_assignment))
        controls["Check_part"].enabled = true;
}

void QuortablForm::Node_Click()
{
    controls["Node"].value = true;
    controls["OBline"].value = false;
    controls["CBXAccAttr"].enabled = false;
    if (quortabl_detail::command_is(quortabl_detail::caption::flow_assignment))
        controls["Check_part"].enabled = false;
}

// For the other commands Inmult belongs to the user or to the assist dialog, so a change of unit
// must not overwrite it. For the airline table the box is disabled and shows the computed factor,
// 1000 from km to m.
void QuortablForm::AttrUnit_Click()
{
    if (!quortabl_detail::command_is(quortabl_detail::caption::airline))
        return;
    const double factor = airline_unit_factor(quortabl_detail::project_map_unit(), controls["AttrUnit"].text);
    controls["Inmult"].text = single2text(static_cast<float>(factor));
}

// Changes what is shown and chosen, not the attribute texts: OK_Click stores the home attribute in
// either case, and network_directional records whether the directions differ.
void QuortablForm::OByes_Click()
{
    controls["OByes"].value = true;
    controls["OBno"].value = false;
    controls["LBLImpOutAttr"].text = "Impedance (Out) Attribute";
    controls["LBLImpHomeAttr"].visible = true;
    controls["CBXImpHomeAttr"].visible = true;
}

void QuortablForm::OBno_Click()
{
    controls["OByes"].value = false;
    controls["OBno"].value = true;
    controls["LBLImpOutAttr"].text = "Impedance Attribute";
    controls["LBLImpHomeAttr"].visible = false;
    controls["CBXImpHomeAttr"].visible = false;
}

// Form_Load has to come first, since Form_Activate computes the factor from the controls it fills.
// The helper keeps a reference to this form and writes Inmult through it, so it must not outlive
// the form.
void QuortablForm::CBassist_Click()
{
    QuorOfRoadForm helper(*this);
    helper.Form_Load();
    helper.Form_Activate();
    ui_driver().show_form(helper);
}

void QuortablForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

// Closing the window counts as a cancel; otherwise abort_flag would keep whatever value it had
// before.
void QuortablForm::close_box()
{
    Cancel_Click();
}

// Stores the choices first and asks for the output afterwards. When the user cancels the question
// the stored values remain, and the next OK writes them again from the controls.
void QuortablForm::OK_Click()
{
    DistanceState& d = distance;
    mapfiles.file_kind_code = controls["dbase"].value ? trim_blanks(tables.db_extension) : "013";
    // True for network tables, transport analysis and flow assignment through PBXconnect, and for
    // feed links through the first test, because connect_off disables PBXconnect there. An airline
    // table leaves the network parameters as they were.
    if (quortabl_detail::command_is(quortabl_detail::caption::feedlinks) || controls["PBXconnect"].enabled) {
        d.network_multiplication_factor = text2single(controls["Inmult"].text);
        d.network_impedance_field = controls["CBXImpOutAttr"].text.substr(0, network_field_width);
        d.network_home_impedance_field = controls["CBXImpHomeAttr"].text.substr(0, network_field_width);
        const std::string access = controls["CBXAccAttr"].text;
        // "[Full]" is no field name: it stands for the impedance field itself, which must
        // therefore be stored before this line.
        d.network_access_field = access == "[Full]" ? d.network_impedance_field : access.substr(0, network_field_width);
        d.network_connect_nodes = controls["Node"].value ? -1 : 0;
        d.network_directional = controls["OByes"].value ? -1 : 0;
    }
    d.network_shortest_distance = text2single(controls["Inshort"].text);
    // One flag serves two questions: the half-way check box in flow assignment, the Option1 pair
    // elsewhere. Where that pair is hidden Option1_0 is not chosen, so the flag is 0.
    if (quortabl_detail::command_is(quortabl_detail::caption::flow_assignment))
        d.network_option_flag = controls["Check_part"].value ? -1 : 0;
    else
        d.network_option_flag = controls["Option1_0"].value ? -1 : 0;
    d.disttable_impunit = controls["AttrUnit"].text.substr(0, impunit_width);
    // Clears a -1 that a cancelled assist dialog may have left. From here on a nonzero flag comes
    // from the output question below.
    shell.abort_flag = 0;
    CmDlg& dlg = shell.cmdlg;
    if (quortabl_detail::command_is(quortabl_detail::caption::feedlinks)) {
        // The prefix goes on before name_shorten8 runs, so it counts towards the shortened name.
        std::string name = "Fd" + extension_strip(path_filename(mapfiles.map_file_path));
        dlg.dialog_title = "Save Output File with Feed Links As";
        dlg.filter = "BNA Format (*.bna)|*.bna";
        dlg.file_name = blanks2underscore(name_shorten8(name) + ".BNA");
        dlg.default_ext = ".bna";
        dlg.init_dir = path_directory(shell.input_dataset_name);
        fileshow_save();
    } else if (quortabl_detail::command_is(quortabl_detail::caption::airline) ||
               quortabl_detail::command_is(quortabl_detail::caption::network)) {
        dlg.dialog_title = "Save Distance Table";
        dlg.filter = "Quorvan distance table (*.010)|*.010";
        dlg.file_name = distance_table_proposal(mapfiles.origin_file_path, mapfiles.destination_file_path);
        dlg.default_ext = ".010";
        dlg.init_dir = shell.workspace_folder;
        // As in a replay, a new table may replace the project's.
        command_rebuilds_held(Rewriter::distance_build);
        fileshow_save();
    } else {
        // Transport network analysis and flow assignment name their result
        // fields; a cancel there keeps this dialog for another OK.
        quorsave_ask();
    }
    // The dialog closes only when the output was settled; otherwise it stays open with its entries
    // for another OK.
    if (shell.abort_flag == 0)
        close();
}

// The form is local and gone on return, so the choices live on in the shared state that OK_Click
// fills, and callers learn the outcome from shell.abort_flag.
void quortabl_show()
{
    QuortablForm form;
    quortabl_init(form);
    statusbar_change(prompt::ok_when_done);
    ui_driver().show_form(form);
}

} // namespace qv
