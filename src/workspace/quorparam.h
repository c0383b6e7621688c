// The flow-file fields dialog: which fields of a flow table hold the origin
// label, the destination label and the flow size. The choice is kept in
// flow_fields.flowsize_field, origin_ref_field, destination_ref_field and
// field_list_index (origin, destination, flow size), so that the next call
// opens on it; a new choice for the active flow file also becomes its fields
// and the project record's field positions.
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

class QuorparamForm final : public ModalForm {
public:
    std::string form_name() const override { return "Quorparam"; }

    std::string caption = "Set fields determining Trip End Labels and Flow Size";
    std::string field_frame = "Field Selection from Flow File";
    bool file_information_visible = true;
    std::string LBLorig = "Origin:", LBLdest = "Destination:", LBLflow = "Flow File:";
    // The fields of the table, the same list in each box; -1 nothing chosen.
    std::vector<std::string> fields;
    int CBXorig = -1, CBXdest = -1, CBXsize = -1;
    bool size_enabled = true;
    std::string size_text; // "[Inactive]" for Trip End Ranking

    void CBok_Click();
    void CBcancel_Click();
    void close_box() override { CBcancel_Click(); }
};

// Asks for the fields of tables.field_source_file; abort_flag -1 when
// the table has too few fields or the user cancelled.
void quorparam_set();

} // namespace qv
