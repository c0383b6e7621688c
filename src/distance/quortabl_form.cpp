// The widgets of the distance dialogs `Quortabl`, `QuorOfRoad` and
// `Quorintr`: each control is a widget named as the control, shown from the
// logic's control state and read back into it before every handler.
#include "distance/controls_form.h"
#include "distance/overintraz.h"
#include "distance/quortabl.h"

namespace qv {

namespace quortabl_form_detail {
namespace {

using forms::ControlDialog;
using forms::Kind;

// Builds the widgets, binds the handlers and runs the dialog until it is closed. The cast is
// unchecked: it holds because this view is registered under the name that QuortablForm::form_name
// returns.
void quortabl_view(ModalForm& base)
{
    auto& f = static_cast<QuortablForm&>(base);
    // The names must equal the keys used by the logic, or widget and state would not meet. Some
    // keys, such as PBXconnect and LBLconnect, have no entry here and exist as state alone. Both
    // file pairs carry the group "files", but quortabl_init does not show them together: transport
    // analysis hides dbase and qv013, and the other commands keep the Option1 pair hidden.
    ControlDialog d(f, f.controls, f.caption.empty() ? "Distance matrix creation" : f.caption,
                    {{"Netinfo", Kind::label, ""},
                     {"Database", Kind::label, ""},
                     {"Focus", Kind::label, ""},
                     {"Option1_1", Kind::option, "Origins", "files"},
                     {"Rowinfo", Kind::label, ""},
                     {"Option1_0", Kind::option, "Destinations", "files"},
                     {"Colinfo", Kind::label, ""},
                     {"Flows", Kind::label, ""},
                     {"dbase", Kind::option, "dbase flow file", "files"},
                     {"qv013", Kind::option, "quorvan *.013 flow file", "files"},
                     {"Node", Kind::option, "Nodes", "connect"},
                     {"OBline", Kind::option, "Lines", "connect"},
                     {"OByes", Kind::option, "Distinction between direction: Yes", "direction"},
                     {"OBno", Kind::option, "No", "direction"},
                     {"CBXImpOutAttr", Kind::combo, "Impedance (out) Attribute:"},
                     {"CBXImpHomeAttr", Kind::combo, "Impedance (home) Attribute:"},
                     {"CBXAccAttr", Kind::combo, "Access Attribute:"},
                     {"Check_part", Kind::check, "Assign flows starting or ending halfway to full line segment"},
                     {"Inmult", Kind::edit, "Conversion Factor (map units to impedance units):"},
                     {"CBassist", Kind::button, "&Assist"},
                     {"Inshort", Kind::edit, "Shortest Distance (in impedance units):"},
                     {"AttrUnit", Kind::combo, "Impedance Unit:"},
                     {"UnitHint", Kind::label, ""},
                     {"OK", Kind::button, "&OK"},
                     {"Cancel", Kind::button, "&Cancel"}});
    // The handlers capture f by reference, which is sound because they are bound and run within
    // this call. Boxes without a handler, such as Inshort and CBXAccAttr, need none: OK_Click
    // reads their state when it runs.
    d.on("OBline", [&] { f.OBline_Click(); });
    d.on("Node", [&] { f.Node_Click(); });
    d.on("OByes", [&] { f.OByes_Click(); });
    d.on("OBno", [&] { f.OBno_Click(); });
    d.on("AttrUnit", [&] { f.AttrUnit_Click(); });
    d.on("CBassist", [&] { f.CBassist_Click(); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

// Form_Load must have filled the controls before this runs, as CBassist_Click sees to; the lists
// of units and the first result come from there and not from this table.
void quorofroad_view(ModalForm& base)
{
    auto& f = static_cast<QuorOfRoadForm&>(base);
    // The fourth place of an entry is the option group, so entries that only want a tooltip pass
    // nullptr there.
    ControlDialog d(
        f, f.controls, "Conversion Factor Calculation",
        {{"OnRoad", Kind::heading, "On Road Impedance"},
         {"AttrFld", Kind::label, "Attribute Field:"},
         {"AttrUnit", Kind::label, "Unit:"},
         {"CrowFlight", Kind::heading, "Crow Flight Conversion"},
         {"Crow", Kind::edit, "Parameter:"},
         {"OffRoad", Kind::heading, "Off Road Speed parameters"},
         {"Speed", Kind::edit, "Speed:"},
         {"DistUnit", Kind::combo, "Distance Unit:"},
         {"TimeUnit", Kind::combo, "Time Unit:"},
         {"Kmph", Kind::label, ""},
         {"Result", Kind::heading, "Result"},
         {"mfact", Kind::label, "Conversion Factor:"},
         {"ViewSettings", Kind::heading, "View Settings"},
         {"MapUnit", Kind::combo, "Measurement Unit:"},
         {"ViewList", Kind::list, "Current view parameters derived from:"},
         {"ViewCorner", Kind::heading, "View Corner                   X-Value                        Y-Value"},
         {"XMin", Kind::label, "Lower Left X:", nullptr, "Current Mapextent: Left"},
         {"YMin", Kind::label, "Lower Left Y:", nullptr, "Current Mapextent: Bottom"},
         {"XMax", Kind::label, "Upper Right X:", nullptr, "Current Mapextent: Right"},
         {"YMax", Kind::label, "Upper Right Y:", nullptr, "Current Mapextent: Top"},
         {"CbOK", Kind::button, "&OK", nullptr, "Retain current conversion factor"},
         {"CbCancel", Kind::button, "&Cancel", nullptr, "Do not retain conversion factor"}});
    // These four are the inputs that can change the factor here: Form_Load disables MapUnit, and
    // AttrUnit is shown as a label. Each one recomputes mfact, so CbOK_Click finds a result that
    // matches the boxes.
    d.on("Crow", [&] { f.Crow_Change(); });
    d.on("Speed", [&] { f.Speed_Change(); });
    d.on("DistUnit", [&] { f.DistUnit_Click(); });
    d.on("TimeUnit", [&] { f.TimeUnit_Click(); });
    d.on("CbOK", [&] { f.CbOK_Click(); });
    d.on("CbCancel", [&] { f.CbCancel_Click(); });
    d.exec();
}

// Serves the intrazonal dialog in the same way as the other two, with a fixed title when the form
// has no caption of its own.
void quorintr_view(ModalForm& base)
{
    auto& f = static_cast<QuorintrForm&>(base);
    ControlDialog d(f, f.controls, f.caption.empty() ? "Intrazonal Distance Substitution" : f.caption,
                    {{"Disttab", Kind::label, "Distance Table:"},
                     {"DBFile", Kind::label, "DBF File:"},
                     {"Replace", Kind::heading, "Replace Intrazonal Distance with"},
                     {"Option1", Kind::option, "Field from DBF file"},
                     {"Option2", Kind::option, "Constant"},
                     {"fieldlist", Kind::list, "Select Field Box"},
                     {"TbxConstant", Kind::edit, "Constant Entry Box"},
                     {"HelpText", Kind::label, ""},
                     {"OK", Kind::button, "&Ok"},
                     {"Cancel", Kind::button, "&Cancel"}});
    // The logic needs the position of the chosen field, which FormControl has no member for, so
    // the row is copied into field_index when the widgets are read back. It must be set before
    // exec starts the dialog.
    d.on_take = [&f](const std::string& name, QWidget* w) {
        // The cast is right only as long as "fieldlist" is a Kind::list entry backed by a
        // QListWidget. With no row selected currentRow gives -1, so field_index can be negative.
        if (name == "fieldlist")
            f.field_index = static_cast<QListWidget*>(w)->currentRow();
    };
    d.on("Option1", [&] { f.Option1_Click(); });
    d.on("Option2", [&] { f.Option2_Click(); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

// The registration is a side effect of initialising this constant, whose value is not read in the
// file. The name must be the one the form's form_name returns: a wrong pairing would compile and
// then cast the form to the wrong type.
const bool quortabl_registered = register_form_view("Quortabl", &quortabl_view);
const bool quorofroad_registered = register_form_view("QuorOfRoad", &quorofroad_view);
const bool quorintr_registered = register_form_view("Quorintr", &quorintr_view);

} // namespace
} // namespace quortabl_form_detail

} // namespace qv
