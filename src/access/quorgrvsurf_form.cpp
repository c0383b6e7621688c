// The widgets of the gravity surface dialog `QuorGrvSurf`.
#include "access/quorgrvsurf.h"
#include "distance/controls_form.h"

namespace qv {

namespace quorgrvsurf_form_detail {
namespace {

using forms::ControlDef;
using forms::ControlDialog;
using forms::Kind;

// Describes the dialog as a table of control definitions, ties each control to its form handler
// and runs it. The cast relies on this view being registered only under the name of
// QuorGrvSurfForm.
void quorgrvsurf_view(ModalForm& base)
{
    auto& f = static_cast<QuorGrvSurfForm&>(base);
    // Control and group names live as long as the program.
    static const std::vector<std::string> names = [] {
        // Eight names per frame, in the order the n[0] to n[7] lookups below expect; adding or
        // moving a part means changing those and the stride of 8. The last, "weigh", names an
        // option group and not a control.
        std::vector<std::string> n;
        for (int k = 0; k < 3; ++k)
            for (const char* part :
                 {"ChooseFld", "SetWeight", "SetFreq", "Fldlist", "DBname", "NofObj", "MinMax", "weigh"})
                n.push_back(std::string(part) + "_" + std::to_string(k));
        return n;
    }();
    std::vector<ControlDef> defs = {{"Combo1", Kind::combo, "Clients to current services:"},
                                    {"Combo2", Kind::combo, "Clients to potential services:"}};
    for (std::size_t k = 0; k < 3; ++k) {
        // Frame 1 starts at names[8] with "ChooseFld_1" and ends at names[15] with "weigh_1". A
        // group per frame lets each one hold its own choice between Weighed and Frequency.
        const std::string* n = &names[k * 8];
        defs.push_back({n[0].c_str(), Kind::label, ""});
        defs.push_back({n[1].c_str(), Kind::option, "Weighed", n[7].c_str()});
        defs.push_back({n[2].c_str(), Kind::option, "Frequency", n[7].c_str()});
        defs.push_back({n[3].c_str(), Kind::combo, "Field:"});
        defs.push_back({n[4].c_str(), Kind::label, "From:"});
        defs.push_back({n[5].c_str(), Kind::label, "Number of objects:"});
        defs.push_back({n[6].c_str(), Kind::label, "Range:"});
    }
    // The digits after DstFunc are the indexes DstFunc_Click takes, so the order here has to match
    // its codes.
    const ControlDef rest[] = {{"DstFunc", Kind::heading, "Distance decay functions: "},
                               {"DstFunc_0", Kind::option, "Neutral", "decay"},
                               {"DstFunc_1", Kind::option, "Power", "decay"},
                               {"DstFunc_2", Kind::option, "Exponential", "decay"},
                               {"DstFunc_3", Kind::option, "Tanner", "decay"},
                               {"InitBeta", Kind::edit, "Initial Beta Value:"},
                               {"Command1", Kind::button, "&Ok"},
                               {"Cancel", Kind::button, "&Cancel"}};
    defs.insert(defs.end(), std::begin(rest), std::end(rest));
    ControlDialog d(f, f.controls, f.caption, defs);
    d.on("Combo1", [&] { f.Combo1_Click(); });
    d.on("Combo2", [&] { f.Combo2_Click(); });
    // k is captured by value, because the handlers run after this loop has ended.
    for (int k = 0; k < 3; ++k) {
        d.on(("SetWeight_" + std::to_string(k)).c_str(), [&f, k] { f.SetWeight_Click(k); });
        d.on(("SetFreq_" + std::to_string(k)).c_str(), [&f, k] { f.SetFreq_Click(k); });
        d.on(("Fldlist_" + std::to_string(k)).c_str(), [&f, k] { f.Fldlist_Click(k); });
    }
    for (int k = 0; k < 4; ++k)
        d.on(("DstFunc_" + std::to_string(k)).c_str(), [&f, k] { f.DstFunc_Click(k); });
    d.on("Command1", [&] { f.Command1_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

// The name equals what QuorGrvSurfForm::form_name returns.
const bool quorgrvsurf_registered = register_form_view("QuorGrvSurf", &quorgrvsurf_view);

} // namespace
} // namespace quorgrvsurf_form_detail

} // namespace qv
