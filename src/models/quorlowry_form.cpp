// The widgets of the Garin-Lowry dialog `Quorlowry`.
#include "distance/controls_form.h"
#include "models/quormodelling.h"

namespace qv {

namespace quorlowry_form_detail {
namespace {

using forms::ControlDialog;
using forms::Kind;

void quorlowry_view(ModalForm& base)
{
    // The cast is not checked at run time, so this view may be registered only for forms that
    // really are a QuorlowryForm.
    auto& f = static_cast<QuorlowryForm&>(base);
    // The names in the first column are the keys the form's handlers use in controls, so a renamed
    // row loses its handler and its state. The last text of an option row is its group; "decay",
    // "beta" and "stop" match the groups that QuorlowryForm::set_value keeps exclusive.
    ControlDialog d(f, f.controls, f.caption,
                    {{"BasEmp", Kind::label, "Basic Employment"},
                     {"CBXempl", Kind::combo, "Field"},
                     {"LBLinfo_0", Kind::label, ""},
                     {"ResAttr", Kind::label, "Residential Attraction"},
                     {"CBXresi", Kind::combo, "Field"},
                     {"LBLinfo_1", Kind::label, ""},
                     {"SrvAttr", Kind::label, "Service Attraction"},
                     {"CBXserv", Kind::combo, "Field"},
                     {"LBLinfo_2", Kind::label, ""},
                     {"DecayFunctions", Kind::heading, "Distance Decay Functions"},
                     {"Power", Kind::option, "Power", "decay"},
                     {"Exponential", Kind::option, "Exponential", "decay"},
                     {"Tanner", Kind::option, "Tanner", "decay"},
                     {"Neutral", Kind::option, "Neutral", "decay"},
                     {"FixedBeta", Kind::option, "Fixed", "beta"},
                     {"CalibBeta", Kind::option, "Calibrate to MTL", "beta"},
                     {"BasModBeta", Kind::edit, "Intial Beta Value:"},
                     {"BasmodCC", Kind::edit, "Convergence Criterion:"},
                     {"Label_BasMTL", Kind::label, ""},
                     {"BasModMTL", Kind::edit, ""},
                     {"BasModPR", Kind::edit, "Population Ratio:"},
                     {"SrvModBeta", Kind::edit, "Initial Beta Value:"},
                     {"SrvModCC", Kind::edit, "Convergence Criterion:"},
                     {"Label_SrvMTL", Kind::label, ""},
                     {"SrvModMTL", Kind::edit, ""},
                     {"SrvModSR", Kind::edit, "Service Ratio:"},
                     {"Halt", Kind::check, "Halt between cycles"},
                     {"Percentage", Kind::option, "Percentage", "stop"},
                     {"Absolute", Kind::option, "Absolute", "stop"},
                     {"StopValue", Kind::edit, "Value:"},
                     {"OK", Kind::button, "&OK"},
                     {"Cancel", Kind::button, "&Cancel"}});
    d.on("CBXempl", [&] { f.CBXempl_Click(); });
    d.on("CBXresi", [&] { f.CBXresi_Click(); });
    d.on("CBXserv", [&] { f.CBXserv_Click(); });
    // Tanner has no handler because Form_Load disables it. Percentage, Absolute and Halt need none
    // either: OK_Click reads Percentage and Halt from their values.
    d.on("Power", [&] { f.Power_Click(); });
    d.on("Exponential", [&] { f.Exponential_Click(); });
    d.on("Neutral", [&] { f.Neutral_Click(); });
    d.on("FixedBeta", [&] { f.FixedBeta_Click(); });
    d.on("CalibBeta", [&] { f.CalibBeta_Click(); });
    // The name is captured by value, as the loop variable is gone when a handler runs; the literal
    // it points to lives on.
    for (const char* box : {"BasModBeta", "BasmodCC", "BasModMTL", "BasModPR", "SrvModBeta", "SrvModCC", "SrvModMTL",
                            "SrvModSR", "StopValue"})
        d.on(box, [&f, box] { f.box_Change(box); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    // Comes after the last handler is attached. The handlers refer to f, which belongs to the
    // caller and outlives this dialog.
    d.exec();
}

// Registers the view as a static initialiser, so no other code has to call it.
const bool registered = register_form_view("Quorlowry", &quorlowry_view);

} // namespace
} // namespace quorlowry_form_detail

} // namespace qv
