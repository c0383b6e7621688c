// The cut-off dialog `QuorCutOff`: narrows the range of values a command
// stores to a low and a high end. The caller hands it the pair of cut-off
// values it set (its own data bounds, or -1 for an inactive side) and reads
// them back when the dialog has closed; Ok always stores both. Its widgets
// live in quorcutoff_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <cstdint>
#include <string>

namespace qv {

class QuorCutOffForm : public ModalForm {
public:
    // `pairs`: the records the caller may store, for the note's warning.
    QuorCutOffForm(float& cutoff_min, float& cutoff_max, std::int64_t pairs);
    std::string form_name() const override { return "QuorCutOff"; }

    void Form_Load();
    void Command1_Click(); // Ok
    void Command2_Click(); // Reset

    std::string caption = " Set cut_off values";
    std::string Label1;    // the note
    std::string CutOff[2]; // low-end and high-end entries
    std::string reported;  // the message Ok showed, "" for none

private:
    float& cutoff_min_;
    float& cutoff_max_;
    std::int64_t pairs_;
};

// Loads the dialog over the pair, shows it modally and returns when it is closed.
void quorcutoff_show(float& cutoff_min, float& cutoff_max, std::int64_t pairs);

} // namespace qv
