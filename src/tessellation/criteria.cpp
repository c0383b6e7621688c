// The tile criteria: which tiles have enough vertices in the frame.
#include "geometry/pip.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <map>

namespace qv {

// Picks the tiles with enough vertices in the frame, in their given order. The points are laid out
// in one table counted from 1, marked there with the frame they lie in, and then tallied tile by
// tile. With a frame option above 0, the shared work_extent is also rebuilt around the kept tiles.
std::vector<Tile> tiles_select(const std::vector<Tile>& tiles, const TessellationParams& p)
{
    // The vertex table: every tile's points but its closing one.
    std::vector<double> x{0}, y{0};
    for (const Tile& tile : tiles) {
        for (std::size_t i = 0; i + 1 < tile.x.size(); ++i) {
            x.push_back(tile.x[i]);
            y.push_back(tile.y[i]);
        }
    }
    const auto n = static_cast<std::int32_t>(x.size()) - 1;
    // inside: 0 in no frame; 1 in the view; or the number of the area.
    std::vector<std::int32_t> inside(x.size(), 0);
    if (p.frame_option == 0) {
        const WorkExtent& v = workspace.view_extent;
        for (std::int32_t i = 1; i <= n; ++i) {
            const auto fx = static_cast<float>(x[i]), fy = static_cast<float>(y[i]);
            // A point on the border of the view counts as inside.
            inside[i] = v.xmin <= fx && fx <= v.xmax && v.ymin <= fy && fy <= v.ymax;
        }
    } else if (mapfiles.map_kind == map_kind_code::area && rc_table.is_open()) {
        std::vector<std::int32_t> ring(x.size(), 0);
        rc_table.set_index(RcIndex::Iorder);
        PIP_proc(ring, inside, x, y, n);
        if (shell.abort_flag != 0)
            return {};
    }

    std::vector<Tile> kept;
    const bool rebuild_extent = p.frame_option > 0;
    bool first_kept = rebuild_extent;
    // Runs on across the tiles and must skip the closing points just as the first loop did, or the
    // marks shift to other tiles.
    std::size_t v = 1;
    for (const Tile& tile : tiles) {
        std::map<std::int32_t, int> tally;
        int inside_count = 0, best = 0;
        for (std::size_t i = 0; i + 1 < tile.x.size(); ++i, ++v) {
            if (inside[v] <= 0)
                continue;
            ++inside_count;
            best = std::max(best, ++tally[inside[v]]);
        }
        const int needed = p.vertices_inside_frame;
        // Marks 4, 4, 7, 7, 7 give inside_count 5 but best 3: with 4 needed, only option 2 keeps
        // the tile.
        if (!(p.frame_option == 2 ? inside_count >= needed : best >= needed))
            continue;
        if (first_kept) {
            first_kept = false;
            mapfiles.work_extent = {tile.x[0], tile.y[0], tile.x[0], tile.y[0]};
        }
        for (std::size_t i = 0; i < tile.x.size(); ++i)
            local_minmax(tile.x[i], tile.y[i]);
        kept.push_back(tile);
    }
    return kept;
}

} // namespace qv
