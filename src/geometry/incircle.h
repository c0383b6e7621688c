// The largest inscribed circle of every selected polygon of the active
// map: the accuracy dialog qrvCircIN (its logic; widgets in
// qrvcircin_form.cpp), the front end after the menu's checks, the executor
// with its randomised search and the CENTRE AND RADIUS LARGEST INSCRIBED
// CIRCLE section. The result is a location-style table (LABEL, XCOORD,
// YCOORD, RADIUS) written whole beside the chosen output name.
#pragma once

#include "platform/ui_driver.h"
#include "project/logwriter.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr const char* incircle_map_refusal = "In order to 'Calculate Largest Inscribed Circle' you must "
                                                    "activate a Map File containing polygons in your project!";

class QrvCircINForm final : public ModalForm {
public:
    std::string form_name() const override { return "qrvCircIN"; }
    // Form_Load: chooses "Quick && Dirty" then "Intermediate (default)" and
    // fills the explanations.
    void Form_Load();
    void OBspeed_Click(int index);
    void CbOK_Click();
    void CbCancel_Click();

    std::string Caption = "Set parameters inscribed circle";
    std::array<bool, 4> OBspeed{};
    std::string Label1, Label2, Label3, Label4;
};

// The trial points of option button `index`, and the log's method names.
std::int16_t incircle_trials(int index);
std::string incircle_method_name(std::int16_t trials);

// qrvCircIN, the save dialog "Save Inscribed Circle Parameters", then
// InCirc_effe unless either is cancelled.
void incircle_front_end();
void InCirc_effe();
LogSection InCirc_dump();
void InCirc_load();
// The table InCirc_effe writes for result_file_path: the name's stem padded
// with "0" and cut to 7, then "1." and the table extension, upper-cased,
// in the same folder.
std::string incircle_table_path(const std::string& result_path);
// Whether `path` may not be written because the project uses it (the
// refusal is shown and abort_flag set); deletes nothing, since results
// replace a file only when complete.
bool output_refused(const std::string& path);

} // namespace qv
