// The polygon conversion driver: cycles 1 to 9 in order, the question after
// the topological checks, and the clean-up after a stop.
#include "bna/polygonmap.h"

#include "bna/errfiles.h"
#include "bna/linemap.h"
#include "bna/longop.h"
#include "bna/state.h"
#include "bna/vertex_inventory.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cstdio>

namespace qv {

namespace polygonmap_detail {
namespace {
// Runs the polygon conversion as one fixed sequence in which the stages hand their work on through
// the shared tables in bna and the open map files. A stage reports a stop through
// shell.abort_flag, not through a return value, so the flag is tested before the next one starts.
// Only the error, edge and area counts travel as arguments.
constexpr int polygonmap_context_conversion = 241;
} // namespace
} // namespace polygonmap_detail

void BNA2QV_polygon_effe(std::string& input_path, std::string& output_path)
{
    TraceFrame frame("BNA2QV_polygon_effe");
    const ConvErrorFilesGuard error_files_left;
    bool node_data_open = true;
    // Captures by reference, so it sees node_data_open as it stands at the moment of the stop and
    // not as it was here.
    const auto give_up = [&] {
        conv_error_files_drop();
        Close_all_but_mapfile();
        bna.topo_data.close();
        if (node_data_open)
            bna.node_data.close();
        mapfile_close();
    };
    shell.error_context = polygonmap_detail::polygonmap_context_conversion;
    // A flag left over from an earlier operation would end the run at the first test below.
    shell.abort_flag = 0;
    shell.result_file_path = output_path;
    bna.bna_stats.object_kind = 1;
    // The old set stays until the new one is complete.
    const std::unique_ptr<MapSetBuild> build = conv_output_create(output_path, true);
    if (!build)
        return;
    bnafile_convert2(input_path, output_path);
    if (shell.abort_flag != 0)
        return give_up();
    bnafile_convert3();
    if (shell.abort_flag != 0)
        return give_up();
    conv_error_files_begin();
    std::int32_t errors = 0;
    bna2pol_nodegroup(input_path, output_path, errors);
    if (shell.abort_flag != 0)
        return give_up();
    bna2pol_nodeadd(input_path, output_path);
    if (shell.abort_flag != 0)
        return give_up();
    // Node data is finished with after cycle 5; clearing the flag keeps a later give_up from
    // closing it a second time.
    bna.node_data.close();
    node_data_open = false;
    std::int32_t edge_count = 0, area_count = 0;
    bna2pol_topology(input_path, output_path, edge_count, area_count);
    if (shell.abort_flag != 0)
        return give_up();
    // Sliver entries are numbered on from the running count: with 2 errors already counted, the
    // first sliver becomes number 3.
    bna2pol_slivers(input_path, output_path, errors, edge_count);
    if (shell.abort_flag != 0)
        return give_up();
    if (!conv_error_files_commit(input_path))
        return give_up();
    if (errors > 0 && !conv_errors_continue(input_path, errors)) {
        // A "No" leaves the same non-zero signal behind as a stopped stage.
        shell.abort_flag = -1;
        return give_up();
    }
    bna2pol_islands(input_path, output_path, area_count);
    if (shell.abort_flag != 0)
        return give_up();
    bnaio::longop_begin("Conversion cycle 9/9: Determining areasizes and gravity points");
    bna2pol_sizes(area_count);
    if (shell.abort_flag != 0)
        return give_up();
    // The edge table is for one conversion only.
    bna.edge_lookup.clear();
    bna.edge_points.clear();
    bna.edge_list.clear();
    bna.edge_vertices.clear();
    // The map files are closed before the commit puts the new set in place, so a failed commit can
    // return without give_up.
    mapfile_close();
    if (!conv_output_commit(*build, output_path))
        return;
    conv_success_message(input_path, output_path, "polygons");
}

} // namespace qv
