// The distance matrix dialog `Quortabl`: one dialog for the airline and
// network tables, feed links, transport network analysis and flow
// assignment, prepared for the running command by `quortabl_init`. Its OK
// writes the network parameters and asks for the output. The conversion
// factor dialog `QuorOfRoad` helps with the factor of the legs off the
// network. The widgets of both live in quortabl_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <map>
#include <string>
#include <vector>

namespace qv {

// The state of one control as the dialog's logic sets and reads it.
struct FormControl {
    std::string text; // caption, or the shown text of a box
    bool enabled = true;
    bool visible = true;
    bool value = false; // option button chosen, check box ticked
    std::vector<std::string> items;
    std::string hint; // the tooltip
};

class QuortablForm : public ModalForm {
public:
    std::string form_name() const override { return "Quortabl"; }
    void close_box() override;
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void OBline_Click();
    void Node_Click();
    void OByes_Click();
    void OBno_Click();
    // The airline table's unit chosen: the conversion factor follows it.
    void AttrUnit_Click();
    void CBassist_Click();
    void OK_Click();
    void Cancel_Click();

    std::string caption;
    std::map<std::string, FormControl> controls;
};

// Prepares the dialog for current_command.
void quortabl_init(QuortablForm& form);
// Prepares and shows the dialog; abort_flag 0 when the command goes on.
void quortabl_show();
// The proposed table name: three characters of the origin file, "2" and
// characters 4 to 7 of the destination file, ".010".
std::string distance_table_proposal(const std::string& origin_file, const std::string& destination_file);

class QuorOfRoadForm : public ModalForm {
public:
    explicit QuorOfRoadForm(QuortablForm& table) : table_(table) {}
    std::string form_name() const override { return "QuorOfRoad"; }
    void close_box() override { CbCancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void Form_Load();
    void Form_Activate();
    void mfact_calc();
    void speed_update();
    void Crow_Change() { mfact_calc(); }
    void Speed_Change() { speed_update(); }
    void DistUnit_Click() { speed_update(); }
    void TimeUnit_Click() { speed_update(); }
    void MapUnit_Click();
    void AttrUnit_Click();
    void CbOK_Click();
    void CbCancel_Click();

    std::map<std::string, FormControl> controls;
    std::string focus;

private:
    QuortablForm& table_;
};

// The factor that turns lengths in `map_unit` into `impedance_unit`; 1
// unless both are planar length units (map unit names, earth coordinates
// and time units excepted).
double airline_unit_factor(const std::string& map_unit, const std::string& impedance_unit);
bool planar_length_unit(const std::string& unit);

// A text field of the project record without its padding.
std::string record_value(const std::string& field);

// The factor and abbreviation of a unit; factor unchanged and abbreviation
// empty for "[Unknown]" and blank; an unknown name is an error (reported,
// abort_flag set).
void impedanceunit_lookup_(const std::string& unit, double& factor, std::string& abbreviation);

} // namespace qv
