// The Model Wizard `QuorWizard` without its widgets: the model list of the
// chosen family, the pages of numbered items (page tables), the option and
// field handlers, each model's defaults and texts, and the checks that
// store a page into the parameter block (rule tables). The widgets are in
// quorwizard_form.cpp; `runmodel_set` shows the wizard and runs the model.
#pragma once

#include "distance/quortabl.h"
#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv {

// Where a frame sits on its page, in twips.
struct FrameBox {
    int left = 0;
    int top = 0;
    int height = 0;
    bool at_back = false; // sent behind the others
};

class QuorWizardForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorWizard"; }
    // The title bar's close box counts as Cancel without restoring the mode.
    void close_box() override;
    FormControl& operator[](const std::string& control) { return controls[control]; }
    const FormControl& at(const std::string& control) const;

    void Form_Load();
    void Build_ModelList();
    void optAlgor_Click(int index);
    void optIOmode_Click(int index);
    void optCrit_Click(int index);
    void optUse_Click(int index);
    void optNoGo_Click(int index);
    void cboFieldIn_Change();
    void cboFieldIn_Click() { cboFieldIn_Change(); }
    // Whether the key was taken: Enter applies a typed name in the Reduction family.
    bool cboFieldIn_KeyDown(int key_code);
    void cboFieldWeight_Change();
    void cboFieldWeight_Click() { cboFieldWeight_Change(); }
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdFinish_Click();
    void cmdCancel_Click();

    void LoadItemData();
    void ShowAboutText();
    void HideComponents();
    void ShowItems(int step);
    // `step` is the page that follows the one checked: 3, 4 or 5.
    bool ValidateStep(int step);

    // Selects or clears an option from code; selecting runs its click
    // handler as a click would and clears the others of its array.
    void set_option(const std::string& array, int index, bool value = true);
    bool option(const std::string& array, int index) const;
    // The last page of the current model type.
    int last_step() const;
    // A refusal: the message box, then the focus (nothing hidden gets it).
    bool refuse(const std::string& message, const std::string& control, bool select_text);
    // A weight field typed rather than picked counts as picked once its page
    // is left; a name that is no field is refused. False after a refusal.
    bool weight_field_take();

    std::string caption = "Model Wizard";
    std::map<std::string, FormControl> controls;
    std::map<std::string, FrameBox> frames;
    std::string focus;          // the control that has the focus
    bool text_selected = false; // the focused box's whole text is selected

    int wizard_step = 1;
    std::array<bool, 2> use_option_no{true, true};
    std::string category_name;
    std::string prompt_locations, prompt_weight, prompt_output, prompt_fixed, prompt_condition, prompt_range,
        prompt_method, prompt_runmode, prompt_model, prompt_nogo, prompt_ties;
    std::array<std::string, 4> step_descriptions;
    bool percentage_condition = false;
    // The sum of the weight field's values as the table holds them.
    double weight_total = 0;
    std::string weight_field_loaded; // the field weight_total was summed from
    std::int16_t max_removals = 0;
};

// "optAlgor_3" for `optAlgor`(3).
std::string control_of(const char* array, int index);

// Rounds to `digits` significant digits (half to even) and writes the result
// without a zero before the decimal separator: 308.5 gives "310", 0.5 ".5".
std::string rounded2text(float value, int digits);

// The wizard's numbered texts: model descriptions (101-115) and item
// explanations (201-238); "" for a number the table does not hold.
std::string wizard_text(int number);
// The information panel's texts as "/Res" writes them, one line each.
std::vector<std::string> wizard_text_dump();

// The interactive set-up of a service-location model run: checks the
// distance table, asks the direction of travel of a bi-directional table,
// shows the wizard for the category in model_selection[1] and runs the
// model in the report window.
void runmodel_set();

} // namespace qv
