// The generalise dialog `QuorGeneral` in its minimum spanning tree form, and
// the save dialog `savefile_set` of the geometry and flow commands in the
// same form. The widgets are in quorgeneral_form.cpp.
#pragma once

#include "distance/quortabl.h"
#include "platform/ui_driver.h"

#include <map>
#include <string>

namespace qv {

class QuorGeneralForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorGeneral"; }
    void close_box() override { Cancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    // Method button i (0 to 2) chosen: its explanation shows.
    void Option_Click(int i);
    // Stores the chosen method's caption, lower-cased, in option_text.
    void OK_Click();
    void Cancel_Click();

    std::string caption;
    std::map<std::string, FormControl> controls;
};

// Prepares the dialog for current_command.
void quorgeneral_init(QuorGeneralForm& form);
// Asks where the running command's result goes (the spanning tree's and
// Aggregate Flows' forms): result_file_path, or
// abort_flag -1 on Cancel or a refused name.
void savefile_set();

} // namespace qv
