// QuorImxT: the enabling rules and the OK that stores the parameters.
#include "regions/quorimxt.h"

#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "regions/state.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"

namespace qv {

// Decides which Zirodezi choices are open, keeps them consistent as they are clicked and stores
// them in shared state. QuorImxT_show() runs Form_Activate() first, because the view copies the
// form's fields while it is being built, then shows the form and reads shell.abort_flag. The form
// is local to that call, so the choices outlive it only in the tables, zirodezi and model objects.
std::string map_attribute_table()
{
    const std::string map = trim_blanks(mapfiles.map_file_path);
    if (map.empty())
        return {};
    std::string stem = trim_blanks(path_filename(extension_strip(map)));
    if (mapfiles.map_file_version <= 0)
        return stem;
    return data_table_path(attribute_table_name(map, true));
}

void QuorImxTForm::Form_Activate()
{
    TraceFrame frame("QUORIMXT:Form_Activate");
    // Cleared first, so that a list without a table path ends up empty and its check box disabled.
    List1.clear();
    List2.clear();
    const std::string origins = trim_blanks(tables.field_source_file);
    const std::string destinations = trim_blanks(model.target_table_path);
    if (!origins.empty())
        loadvarlist(origins, List1, -1);
    if (!destinations.empty())
        loadvarlist(destinations, List2, -1);
    Check1_enabled = !List1.items.empty();
    Check2_enabled = !List2.items.empty();
    Contiguity_enabled = false;
    const std::string origin_path = trim_blanks(mapfiles.origin_file_path);
    // Two different files leave only alphabetical naming open, and with it the dendrogram lay-out;
    // one shared file preselects the largest sum of flows.
    if (origin_path != trim_blanks(mapfiles.destination_file_path)) {
        Option3_enabled = false;
        Option3 = false;
        Option4 = true;
        Frame2_enabled = true;
    } else {
        Option3_enabled = true;
        Option3 = true;
        Option4 = false;
        Frame2_enabled = false;
        const std::string table = map_attribute_table();
        // Contiguity is offered only when the origin file's data table is the active map's
        // attribute table.
        if (!table.empty() && data_table_path(origin_path) == table)
            Contiguity_enabled = true;
    }
    RByesno_enabled = Contiguity_enabled;
}

void QuorImxTForm::Check1_Click()
{
    List1_enabled = Check1;
}

void QuorImxTForm::Check2_Click()
{
    List2_enabled = Check2;
}

void QuorImxTForm::Option1_Click()
{
    Option1 = true;
    Option2 = false;
    zirodezi.print_landscape = 0;
}

void QuorImxTForm::Option2_Click()
{
    Option1 = false;
    Option2 = true;
    zirodezi.print_landscape = -1;
}

void QuorImxTForm::Option3_Click()
{
    Option3 = true;
    Option4 = false;
    Frame2_enabled = false;
}

void QuorImxTForm::Option4_Click()
{
    Option3 = false;
    Option4 = true;
    Frame2_enabled = true;
}

void QuorImxTForm::CBXok_Click()
{
    TraceFrame frame("QuorImxT:CBXok_click");
    std::string row, column;
    // Both fields are checked before anything is stored, so a refusal leaves the parameters as
    // they were and the form open.
    if (Check1) {
        if (List1.list_index < 0) {
            message_wait("No Row Field specified yet", kind::retry);
            return;
        }
        row = List1.selected();
    }
    if (Check2) {
        if (List2.list_index < 0) {
            message_wait("No Column Field specified yet", kind::retry);
            return;
        }
        column = List2.selected();
    }
    // An unticked box stores an empty name; a long name is cut, so "POPULATION_99" becomes
    // "POPULATION".
    tables.model_origin_field = row.substr(0, 10);
    tables.model_destination_field = column.substr(0, 10);
    // Stored here as well, because a default left untouched raises no click.
    zirodezi.print_landscape = Option1 ? 0 : -1;
    model.model_flags[0] = Option3 ? 255 : 0;
    model.providers_travel_flag = RByesno[1] ? -1 : 0;
    // Runs opposite to the flag above: "Absolute" gives 0, "Relative" gives -1.
    model.model_option_flag = RBrelabs[1] ? 0 : -1;
    shell.abort_flag = 0;
    close();
}

void QuorImxTForm::CBXcancel_Click()
{
    TraceFrame frame("QuorImxT:CBXcancel_click");
    shell.abort_flag = -1;
    close();
}

bool QuorImxT_show()
{
    QuorImxTForm form;
    form.Form_Activate();
    // Preset to cancelled, so that without an accepted OK the result is false.
    shell.abort_flag = -1;
    ui_driver().show_form(form);
    return shell.abort_flag == 0;
}

} // namespace qv
