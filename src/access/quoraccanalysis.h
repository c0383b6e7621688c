// The accessibility parameter dialog `QuorAccAnalysis` without its widgets:
// the one dialog of eighteen accessibility, catchment, profile and ranking
// commands. Its load handler lays it out for current_command from the
// layout table, the direction options set the client and centre tables,
// the four field slots load their fields into the model parameter block,
// and OK runs the command's validator from the validator table. The
// widgets are in quoraccanalysis_form.cpp; `access_init` checks the active
// distance table and shows the dialog.
#pragma once

#include "distance/quortabl.h"
#include "platform/ui_driver.h"

#include <array>
#include <map>
#include <string>

namespace qv {

// How the layout leaves a field slot or a parameter box.
enum class SlotUse {
    none,     // frame disabled
    required, // ticked and locked: the slot must be filled
    on,       // ticked, may be switched off
    off,      // cleared, may be switched on
};
enum class ParamUse {
    none,     // the parameter frame is disabled for both
    required, // ticked and locked, the box shows "?"
    optional, // cleared, may be ticked
    no,       // cleared and disabled
};

struct AccessLayout {
    const char* caption; // the menu caption
    const char* frame1;  // the direction frame's caption
    std::array<SlotUse, 4> slots;
    ParamUse maximum_distance;
    ParamUse capacity;
    bool pareto = false;
    const char* window = nullptr;         // a caption of its own
    const char* capacity_label = nullptr; // Label1(1) of its own
};
// The layouts in the order the load handler compares them.
const std::vector<AccessLayout>& access_layouts();

class QuorAccAnalysisForm;
using AccessValidator = bool (*)(QuorAccAnalysisForm&);
struct AccessValidation {
    const char* caption;
    AccessValidator validator;
    int location; // the error-location code while it runs
};
const std::vector<AccessValidation>& access_validations();

class QuorAccAnalysisForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorAccAnalysis"; }
    // The window's close box counts as Cancel.
    void close_box() override { Cancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void Form_Load();
    void Form_Activate();
    void Option2_Click(int index);
    void Check1_Click(int index);
    void Check2_Click(int index);
    // The pick event of slot `index`'s field list: its text is the choice.
    void Combo1_Click(int index);
    void OK_Click();
    void Cancel_Click();

    // Sets an option's or check box's value from code; a change runs its
    // click handler as a click would, clearing an option runs nothing.
    void set_value(const std::string& control, bool value);
    // Whether slot k's list has a chosen entry.
    bool chosen(int slot) const { return list_index[static_cast<std::size_t>(slot)] >= 0; }
    // The validators' refusal: heading, blank line, request; focus moves.
    bool refuse(const std::string& heading, const std::string& request, const std::string& control);

    std::string caption = "Accessibility Analysis Modelling Parameters";
    std::map<std::string, FormControl> controls;
    std::array<std::string, 4> slot_info;
    std::array<int, 4> list_index{-1, -1, -1, -1};
    std::string focus;
};

// Control names of the arrays: "Combo1_2" for `Combo1`(2).
std::string control_name(const char* array, int index);

// The dialog set-up of the accessibility commands: checks the active
// distance table, resets the model parameters and shows the dialog;
// abort_flag 0 after OK, -1 after Cancel or a failed check.
void access_init();
// Lays a form out for current_command without showing it (tests, widgets).
void access_prepare(QuorAccAnalysisForm& form);

} // namespace qv
