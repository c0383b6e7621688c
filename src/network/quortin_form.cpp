// The widgets of the centroid connecting network's option dialog `QuorTIN`.
#include "distance/controls_form.h"
#include "network/centnet.h"

namespace qv {

namespace quortin_form_detail {
namespace {

using forms::ControlDialog;
using forms::Kind;

// Shows the dialog as widgets built from a list and leaves the decisions to the form: the buttons
// call its click handlers, and the option texts are copied from its controls before the dialog
// runs.
void quortin_view(ModalForm& base)
{
    auto& f = static_cast<QuorTinForm&>(base);
    // The last word of an option names its group, so the choice of shape and the choice of
    // polygons are made independently.
    ControlDialog d(f, f.controls, f.caption,
                    {{"FrameShape", Kind::label, ""},
                     {"OBstraight", Kind::option, "", "shape"},
                     {"OBborder", Kind::option, "", "shape"},
                     {"FramePolygons", Kind::label, ""},
                     {"OByes", Kind::option, "", "polygons"},
                     {"OBno", Kind::option, "", "polygons"},
                     {"FrameHelp", Kind::label, ""},
                     {"LabelHelp", Kind::label, ""},
                     {"CbOK", Kind::button, "&Ok"},
                     {"CbCancel", Kind::button, "&Cancel"}});
    // The options' captions change with the kind of output.
    for (const char* name : {"OBstraight", "OBborder", "OByes", "OBno"}) {
        if (auto* option = d.findChild<QRadioButton*>(name))
            option->setText(to_qstring(f[name].text));
    }
    if (auto* help = d.findChild<QLabel*>("LabelHelp"))
        help->setWordWrap(true);
    // The handlers must be connected before exec, which returns only when the dialog is closed.
    d.on("CbOK", [&] { f.CbOK_Click(); });
    d.on("CbCancel", [&] { f.CbCancel_Click(); });
    d.exec();
}

// Initialised at program start, so the view is known by name before the form is shown.
const bool registered = register_form_view("QuorTIN", &quortin_view);

} // namespace
} // namespace quortin_form_detail

} // namespace qv
