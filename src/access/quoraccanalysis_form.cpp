// The widgets of the accessibility parameter dialog `QuorAccAnalysis`.
#include "access/quoraccanalysis.h"
#include "distance/controls_form.h"

namespace qv {

namespace quoraccanalysis_form_detail {
namespace {

using forms::ControlDef;
using forms::ControlDialog;
using forms::Kind;

// Builds the parameter dialog from a flat list of control definitions and hands every event to the
// form object, which holds the state and the rules. The registration at the end ties this function
// to the form's name, so the downcast holds only while that name belongs to `QuorAccAnalysisForm`.
// The control list is complete before the dialog is constructed, and the handlers are attached
// before `exec` runs it.
void quoraccanalysis_view(ModalForm& base)
{
    auto& f = static_cast<QuorAccAnalysisForm&>(base);
    // Names of the controls live as long as the dialog.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        // Four names per slot, grouped by slot, so slot k starts at index k * 4. Changing the
        // parts or their order breaks the offsets used below.
        for (int k = 0; k < 4; ++k)
            for (const char* part : {"Frame2", "Check2", "Combo1", "LBInfo1"})
                n.push_back(control_name(part, k));
        return n;
    }();
    std::vector<ControlDef> defs = {{"Frame1", Kind::label, ""},
                                    {"Option2_0", Kind::option, "", "direction"},
                                    {"Option2_1", Kind::option, "", "direction"}};
    // Slots in the order they stand: weight, allocation centre, capacity, second best.
    for (int k : {0, 2, 1, 3}) {
        // Slot 2, shown second, takes names 8 to 11: frame, check box, field list, info label.
        const auto at = static_cast<std::size_t>(k) * 4;
        defs.push_back({names[at].c_str(), Kind::label, ""});
        // A box alone on its row says what ticking it does.
        defs.push_back({names[at + 1].c_str(), Kind::check, "Use this field"});
        defs.push_back({names[at + 2].c_str(), Kind::combo, "Field:"});
        defs.push_back({names[at + 3].c_str(), Kind::label, ""});
    }
    const ControlDef rest[] = {
        {"Frame3", Kind::label, ""},   {"Check1_0", Kind::check, "Maximum Distance:"},
        {"Text1_3", Kind::edit, ""},   {"Check1_1", Kind::check, "Use a capacity:"},
        {"Label1_1", Kind::label, ""}, {"Text2_3", Kind::edit, ""},
        {"Frame4", Kind::label, ""},   {"ChkPareto", Kind::check, "Retain all in case of duplicates"},
        {"OK", Kind::button, "&Ok"},   {"Cancel", Kind::button, "&Cancel"}};
    defs.insert(defs.end(), std::begin(rest), std::end(rest));
    ControlDialog d(f, f.controls, f.caption, defs);
    for (int k = 0; k < 2; ++k) {
        const std::string option = control_name("Option2", k);
        // Picking one option can also clear the other, so only the option now set calls
        // `Option2_Click`. `option` is captured by value because the loop's string is gone when
        // the event arrives.
        d.on(option.c_str(), [&f, k, option] {
            if (f[option].value)
                f.Option2_Click(k);
        });
        d.on(control_name("Check1", k).c_str(), [&f, k] { f.Check1_Click(k); });
    }
    for (int k = 0; k < 4; ++k) {
        d.on(control_name("Check2", k).c_str(), [&f, k] { f.Check2_Click(k); });
        d.on(control_name("Combo1", k).c_str(), [&f, k] { f.Combo1_Click(k); });
    }
    d.on("OK", [&] { f.OK_Click(); });
    d.on("Cancel", [&] { f.Cancel_Click(); });
    d.exec();
}

const bool registered = register_form_view("QuorAccAnalysis", &quoraccanalysis_view);

} // namespace
} // namespace quoraccanalysis_form_detail

} // namespace qv
