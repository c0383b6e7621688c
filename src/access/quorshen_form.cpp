// The widgets of the multi-modal dialog `QuorShen`.
#include "access/multimodal.h"
#include "distance/controls_form.h"

namespace qv {

namespace quorshen_form_detail {
namespace {

using forms::ControlDef;
using forms::ControlDialog;
using forms::Kind;

// Collects every control in one table first and builds the dialog from it only afterwards. The
// handlers it attaches only forward to the form's own methods, so the dialog's rules belong in
// QuorShenForm and not here.
void quorshen_view(ModalForm& base)
{
    // The cast is unchecked, so this view must be registered only under the name of a form that
    // really is a QuorShenForm.
    auto& f = static_cast<QuorShenForm&>(base);
    // Control and group names live as long as the program.
    static const std::vector<std::string> names = [] {
        // Four modes of seven names give 28 strings; the demand box of mode 2, for instance, sits
        // at 2 * 7 + 5 = 19.
        std::vector<std::string> n;
        for (int k = 0; k < 4; ++k)
            for (const char* part : {"FRMmode", "CBXdistab", "RBexpo", "RBpow", "TBXdispar", "CBXdemand", "decay"})
                n.push_back(std::string(part) + "_" + std::to_string(k));
        return n;
    }();
    std::vector<ControlDef> defs = {{"FRMdifmod", Kind::label, "Number of different modes"},
                                    {"RBmode_0", Kind::option, " 2", "modes"},
                                    {"RBmode_1", Kind::option, " 3", "modes"},
                                    {"RBmode_2", Kind::option, " 4", "modes"}};
    for (std::size_t k = 0; k < 4; ++k) {
        // The offsets follow the order of the parts listed above, so a part added or moved there
        // changes them all. n[6] names no control: it is the group of the mode's two decay
        // options, separate for each mode so that a choice in one leaves the others alone.
        const std::string* n = &names[k * 7];
        defs.push_back({n[0].c_str(), Kind::label, ""});
        defs.push_back({n[1].c_str(), Kind::combo, "Distance Table:"});
        defs.push_back({n[2].c_str(), Kind::option, "Exponential Function", n[6].c_str()});
        defs.push_back({n[3].c_str(), Kind::option, "Power function", n[6].c_str()});
        defs.push_back({n[4].c_str(), Kind::edit, "Distance Decay Parameter:"});
        defs.push_back({n[5].c_str(), Kind::combo, "Demand for Opportunities:"});
        // Total supply is one field shared by all modes, so it is added once.
        if (k == 0)
            defs.push_back({"CBXtotsup", Kind::combo, "Total Supply:"});
    }
    f["Note"].text = "The measure gives the accessibility per transport mode, weighing the available opportunities "
                     "(supply) by the competing demand of all modes.";
    defs.push_back({"Note", Kind::label, ""});
    defs.push_back({"CbOK", Kind::button, "&Ok"});
    defs.push_back({"CbCancel", Kind::button, "&Cancel"});
    ControlDialog d(f, f.controls, f.caption, defs);
    for (int k = 0; k < 3; ++k) {
        const std::string option = "RBmode_" + std::to_string(k);
        // The name is captured by value because the string ends with this pass of the loop, while
        // the handler runs later. Index k = 0 stands for two modes.
        d.on(option.c_str(), [&f, k, option] {
            if (f[option].value)
                f.RBmode_Click(k);
        });
    }
    d.on("CbOK", [&] { f.CbOK_Click(); });
    d.on("CbCancel", [&] { f.CbCancel_Click(); });
    d.exec();
}

// Registration happens as this constant is initialised; nothing here calls the view directly.
const bool quorshen_registered = register_form_view("QuorShen", &quorshen_view);

} // namespace
} // namespace quorshen_form_detail

} // namespace qv
