// The widgets of the generalise dialog `QuorGeneral`.
#include "distance/controls_form.h"
#include "geometry/quorgeneral.h"

namespace qv {

namespace quorgeneral_form_detail {
namespace {

using forms::ControlDialog;
using forms::Kind;

// The cast holds because this view is registered only under the name that
// QuorGeneralForm::form_name returns. The dialog works on the form's own control map, whose
// captions and states quorgeneral_init has filled before.
void quorgeneral_view(ModalForm& base)
{
    auto& f = static_cast<QuorGeneralForm&>(base);
    ControlDialog d(f, f.controls, f.caption,
                    {{"Option1_0", Kind::option, "", "method"},
                     {"Option1_1", Kind::option, "", "method"},
                     {"Option1_2", Kind::option, "", "method"},
                     {"Label_info", Kind::label, ""},
                     {"Frame_tolerance", Kind::label, ""},
                     {"Tolerance", Kind::edit, ""},
                     {"Label_unit", Kind::label, ""},
                     {"Label_statistics", Kind::label, ""},
                     {"OK", Kind::button, "&OK"},
                     {"Cancel", Kind::button, "&Cancel"}});
    // The handlers hold f by reference and leave all decisions to the form, so the rules for
    // methods and tolerance stay in one place.
    d.on("Option1_0", [&] { f.Option_Click(0); });
    d.on("Option1_1", [&] { f.Option_Click(1); });
    d.on("Option1_2", [&] { f.Option_Click(2); });
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

// Registers at static initialisation; the string must stay equal to form_name().
const bool registered = register_form_view("QuorGeneral", &quorgeneral_view);

} // namespace
} // namespace quorgeneral_form_detail

} // namespace qv
