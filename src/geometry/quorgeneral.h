// The generalise dialog `QuorGeneral` in its two uses (generalisation and
// the minimum spanning tree), and the save dialog `savefile_set` of the
// dissolve, generalisation, spanning tree and flow aggregation commands. The widgets are in quorgeneral_form.cpp.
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
// Asks where the running command's result goes: result_file_path, or
// abort_flag -1 on Cancel or a refused name. Any other command shows
// nothing and changes nothing.
void savefile_set();
// Shows the command's dialog, then the save dialog, then runs the executor;
// a Cancel in either ends the command.
void form_then_save(ModalForm& form, void (*effe)());
// Whether `path` is the project's map, origin or destination file (the
// same file, whatever its name's spelling): the refusal is shown and
// abort_flag set.
bool active_file_refused(const std::string& path);

} // namespace qv
