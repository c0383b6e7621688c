// Program-wide state of dissolve and generalise. The dissolve field is the
// shared attribute_field of flowstats (the dialog QuorDiss serves both);
// the generalisation's method and tolerance are option_text of tables and
// maximum_distance of geometry, which QuorGeneral sets.
//
// Who moves what:
//   dissolve_summary   the two dissolves, read by dissolve_effe's report
//   selection_note     load_dissolve_field, while a selection leaves areas
//                      out; read by dissolve_effe's report
//   work_file          the work BNA of the dissolve under way, named by
//                      the first algorithm step that writes it, removed and
//                      cleared by dissolve_effe however it ends
#pragma once

#include <string>

namespace qv {

struct DissolveState {
    std::string dissolve_summary;
    std::string selection_note;
    std::string work_file;
};
extern DissolveState dissolve;

} // namespace qv
