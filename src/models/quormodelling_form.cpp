// The widgets of the gravity and potential model dialog `QuorModelling`.
#include "distance/controls_form.h"
#include "models/quormodelling.h"

namespace qv {

namespace quormodelling_form_detail {
namespace {

using forms::ControlDialog;
using forms::Kind;

// Builds the dialog from a table of named controls, ties their events to the handlers of the form
// passed in, and then runs it. The handlers hold the logic and the entries of `f.controls` the
// state, so a control added here also needs its event tied below if the form has to react to it.
void quormodelling_view(ModalForm& base)
{
    // The cast is unchecked: it holds because this view is registered under the name that
    // `QuorModellingForm::form_name` returns.
    auto& f = static_cast<QuorModellingForm&>(base);
    // The names are the keys by which the form finds its controls. The options carry two group
    // names, "decay" and "beta", as one choice of each kind is needed.
    ControlDialog d(f, f.controls, f.caption,
                    {{"FrmFParam", Kind::label, "Distance Decay Function"},
                     {"Option1_0", Kind::option, "Neutral ", "decay"},
                     {"Option1_1", Kind::option, "Power ", "decay"},
                     {"Option1_2", Kind::option, "Exponential ", "decay"},
                     {"Option1_3", Kind::option, "Tanner ", "decay"},
                     {"FrmBParam", Kind::label, "Beta Value"},
                     {"FixedBeta", Kind::option, "Fixed", "beta"},
                     {"CalibBeta", Kind::option, "Calibrate to MTL", "beta"},
                     {"FrmMParam", Kind::label, "Model Parameters"},
                     {"txtMTL", Kind::edit, "Mean Trip Length:"},
                     {"txtlnMTL", Kind::edit, "Ln Mean Trip Length:"},
                     {"txtInitBeta", Kind::edit, "Initial Beta Value:"},
                     {"txtCrit", Kind::edit, "Convergence Criterion in %:"},
                     {"FrmOParam", Kind::label, ""},
                     {"CBXattr_0", Kind::combo, "Field"},
                     {"LBLinfo_0", Kind::label, ""},
                     {"FrmDParam", Kind::label, ""},
                     {"CBXattr_1", Kind::combo, "Field"},
                     {"LBLinfo_1", Kind::label, ""},
                     {"FrmSParam", Kind::label, "Scaling Parameters"},
                     {"Check1", Kind::check, "Scale Highest Score"},
                     {"TBScalVal", Kind::edit, "Scale Value: "},
                     {"OK", Kind::button, "&Ok"},
                     {"Cancel", Kind::button, "&Cancel"}});
    // `k` is captured by value, since the loop variable is gone by the time a handler runs.
    for (int k = 0; k < 4; ++k)
        d.on(("Option1_" + std::to_string(k)).c_str(), [&f, k] {
            // An event for an option that is now off is passed over: going from Neutral to Power
            // runs `Option1_Click(1)`, not `Option1_Click(0)`.
            if (f["Option1_" + std::to_string(k)].value)
                f.Option1_Click(k);
        });
    d.on("FixedBeta", [&] { f.FixedBeta_Click(); });
    d.on("CalibBeta", [&] { f.CalibBeta_Click(); });
    d.on("CBXattr_0", [&] { f.CBXattr_Click(0); });
    d.on("CBXattr_1", [&] { f.CBXattr_Click(1); });
    d.on("Check1", [&] { f.Check1_Click(); });
    d.on("TBScalVal", [&] { f.TBScalVal_Change(); });
    d.on("txtCrit", [&] { f.txtCrit_Change(); });
    d.on("txtInitBeta", [&] { f.txtInitBeta_Change(); });
    d.on("txtMTL", [&] { f.txtMTL_Change(); });
    d.on("txtlnMTL", [&] { f.txtlnMTL_Change(); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    // Comes last, so that every handler is tied before the user can act.
    d.exec();
}

const bool quormodelling_registered = register_form_view("QuorModelling", &quormodelling_view);

} // namespace
} // namespace quormodelling_form_detail

} // namespace qv
