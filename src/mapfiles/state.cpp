// The map file set's program-wide state.
#include "mapfiles/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"

#include "mapfiles/rcdata.h"
#include "platform/state_registry.h"
#include "shell/startup.h"
#include "shell/text.h"
#include "tables/fieldload.h"
#include "tables/quorsave.h"

#include <climits>

namespace qv {

MapfilesState mapfiles;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] {
    mapfiles = MapfilesState{};
    TB_init();
});
const bool rc_data_at_startup = register_startup_step(&TB_init);

// The labels of the loaded objects of one kind in their order, for label
// loads of the table services. Puts the cursor back so that no user's
// cursor moves.
std::vector<std::string> labels_of_kind(char kind)
{
    std::vector<std::string> labels;
    if (!rc_table.is_open())
        return labels;
    RcTable& walker = rc_table;
    const RcTable::Cursor saved = walker.cursor();
    struct PutBack {
        const RcTable::Cursor& saved;
        ~PutBack() { rc_table.restore(saved); }
    } put_back{saved};
    walker.set_index(RcIndex::Iorder);
    const std::string code(1, kind);
    for (walker.seek(SeekCompare::at_or_after, code, INT_MIN); !walker.no_match() && !walker.eof();
         walker.move_next()) {
        if (walker.row().RCcode != code)
            break;
        labels.push_back(walker.row().Label);
    }
    return labels;
}

const bool label_source_registered = register_object_label_source(
    {[] { return mapfiles.origin_file_path; }, [] { return mapfiles.destination_file_path; }, labels_of_kind});

// The active files as the Store Model Results dialog reads them.
ResultFilesView result_files_view()
{
    ResultFilesView view;
    view.origin_file_path = mapfiles.origin_file_path;
    view.destination_file_path = mapfiles.destination_file_path;
    view.flow_file_path = mapfiles.flow_file_path;
    view.distance_table_path = mapfiles.distance_table_path;
    if (const std::string map = trim_blanks(mapfiles.map_file_path); !map.empty() && mapfiles.map_file_version != 0) {
        view.map_lines = mapfiles.map_file_version < 0;
        view.map_table_path = data_table_path(attribute_table_name(map, !view.map_lines));
    }
    for (std::size_t i = 0; i < view.subset_flags.size(); ++i)
        view.subset_flags[i] = mapfiles.active_file_slots[i].subset_flag;
    view.origin_count = mapfiles.origin_count;
    view.destination_count = mapfiles.destination_count;
    return view;
}
const bool result_files_registered = register_result_files_source(&result_files_view);
} // namespace
} // namespace state_detail

} // namespace qv
