// The field dialog of Aggregate Flows and of the Dissolve commands: which
// attribute field of the origin and of the destination table names each
// location's region, or on which field of the map's attribute table to
// dissolve (one side only). The widgets are in quordiss_form.cpp.
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <string>

namespace qv {

// One side of the dialog: its table and the fields, headed by "[None]".
struct QuorDissSide {
    std::string frame;
    std::string folder;
    std::string file_name;
    std::string record_count;
    std::string field_count;
    ListControl fields;
};

class QuorDissForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorDiss"; }

    std::string Caption = "Dissolve on Attribute";
    QuorDissSide origin;
    QuorDissSide destination;
    // The dissolve use: only the origin side shows, holding the map's table.
    bool dissolve_use = false;
    // What a selection leaves out of the dissolve, shown under the table.
    std::string selection_note;

    // OK: both choices into attribute_field and aggregation_field, or the
    // "Retry" message while neither side names a field.
    void CBok_Click();
    void CBcancel_Click();
    void close_box() override { CBcancel_Click(); }
};

// Prepares the dialog for current_command: the active origin and
// destination files, or for "&Boundaries" and "&Pseudo Nodes" the map's
// attribute table (field_source_file).
void quordiss_init(QuorDissForm& form);

} // namespace qv
