// A tile file as an area map file set.
#include "tessellation/novertex.h"

#include "bna/errfiles.h"
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "bna/vertex_inventory.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/state.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cstdio>

namespace qv {

namespace novertex_detail {
namespace {

// Turns a tile file into an area map file set in two stages. tile_topology sorts points and sides
// to find the shared nodes and edges, and describes the rings by signed edge numbers. novertex
// reads and checks the tiles, then writes those tables as edge, vertex, ring and area records. The
// writing goes through the shared mapfiles state, so the active paths and version are saved first
// and put back afterwards. The new set is committed only after its areas have been measured.
struct Point {
    float x, y;
    // The sort and the lower_bound search in tile_topology must share this order. Equality is
    // exact, so points that differ in the last bit become two nodes.
    bool operator<(const Point& o) const { return x < o.x || (x == o.x && y < o.y); }
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

} // namespace
} // namespace novertex_detail

TileTopology tile_topology(const std::vector<Tile>& tiles)
{
    TileTopology t;
    std::vector<novertex_detail::Point> points;
    for (const Tile& tile : tiles)
        for (std::size_t i = 0; i < tile.x.size(); ++i)
            points.push_back({tile.x[i], tile.y[i]});
    std::sort(points.begin(), points.end());
    // unique drops only adjacent duplicates, so it needs the sort before it.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    for (const novertex_detail::Point& p : points) {
        t.node_x.push_back(p.x);
        t.node_y.push_back(p.y);
    }
    // The number of a point, from 1. The search does not check for a match; it relies on the point
    // having come from the same tiles as the list.
    const auto node = [&](float x, float y) {
        return static_cast<std::int32_t>(std::lower_bound(points.begin(), points.end(), novertex_detail::Point{x, y}) -
                                         points.begin()) +
               1;
    };
    // Every side as (lower, higher) node and whether the tile runs it forward.
    struct Side {
        std::int64_t key;
        bool forward;
    };
    std::vector<Side> sides;
    // A second list, because sides must stay in ring order while the keys are sorted and thinned
    // out.
    std::vector<std::int64_t> keys;
    for (const Tile& tile : tiles) {
        std::int32_t previous = node(tile.x[0], tile.y[0]);
        for (std::size_t i = 1; i < tile.x.size(); ++i) {
            const std::int32_t here = node(tile.x[i], tile.y[i]);
            const std::int32_t lo = std::min(previous, here), hi = std::max(previous, here);
            // The lower node fills the high half, so sorting by key sorts by lower, then higher
            // node. A side 7 to 3 and a side 3 to 7 both get lo 3 and hi 7, which makes them one
            // edge.
            const std::int64_t key = (static_cast<std::int64_t>(lo) << 32) | static_cast<std::uint32_t>(hi);
            sides.push_back({key, previous == lo});
            keys.push_back(key);
            previous = here;
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::int64_t key : keys) {
        t.edge_lo.push_back(static_cast<std::int32_t>(key >> 32));
        t.edge_hi.push_back(static_cast<std::int32_t>(key & 0xffffffff));
    }
    // Follows the sides in the order they were pushed; it is not reset between tiles.
    std::size_t s = 0;
    for (std::size_t r = 0; r < tiles.size(); ++r) {
        // The entry about to be added, counted from 1: a ring of 3 sides followed by one of 4
        // gives 1 to 3 and 4 to 7.
        t.ring_first.push_back(static_cast<std::int32_t>(t.edge_list.size()) + 1);
        for (std::size_t i = 1; i < tiles[r].x.size(); ++i, ++s) {
            const auto m =
                static_cast<std::int32_t>(std::lower_bound(keys.begin(), keys.end(), sides[s].key) - keys.begin()) + 1;
            // Negative when the ring runs the edge from its higher to its lower node.
            t.edge_list.push_back(sides[s].forward ? m : -m);
        }
        t.ring_last.push_back(static_cast<std::int32_t>(t.edge_list.size()));
        const auto ring = static_cast<std::int32_t>(r) + 1;
        // Only the record just before is compared, so equal labels with another label between them
        // make two areas.
        if (r > 0 && tiles[r].label == tiles[r - 1].label) {
            t.area_last_ring.back() = ring;
        } else {
            t.area_label.push_back(tiles[r].label);
            t.area_first_ring.push_back(ring);
            t.area_last_ring.push_back(ring);
        }
    }
    return t;
}

std::string tessellation_set_name(const std::string& result_path)
{
    return path_directory(result_path) + extension_strip(path_filename(result_path)) + ".00X";
}

void novertex(const std::string& tile_file_name, std::int32_t& tile_count)
{
    MapfilesState& m = mapfiles;
    const std::string saved_map = m.map_file_path, saved_bna = m.bna_file_path;
    const float saved_version = m.map_file_version;
    const std::string folder = path_directory(path_expand(trim_blanks(shell.result_file_path)));
    const std::string set_name = tessellation_set_name(path_expand(trim_blanks(shell.result_file_path)));
    // Called once after the guarded block, so it serves success and failure alike.
    const auto restore = [&] {
        m.map_file_path = saved_map;
        m.bna_file_path = saved_bna;
        m.map_file_version = saved_version;
    };
    const bool done = guarded(
        "novertex",
        [&] {
            trace_at(100);
            m.map_file_version = 1.0f;
            bna.bna_stats.object_kind = 1;
            // The active set is closed before map_file_path points to the new one.
            mapfile_close();
            m.map_file_path = set_name;
            const std::string prefix = "Saving Tessellation in mapfile " + path_filename(set_name) + ": Step ";
            message_init(prefix + "1/6");
            std::vector<Tile> tiles;
            std::string why;
            trace_at(500);
            if (!tile_file_read(path_expand(folder + tile_file_name), tiles, why))
                raise_condition(why);
            if (tiles.empty())
                raise_condition("The tile file " + tile_file_name + " holds no tiles.");
            // The limit is tested on records, so a cell cut into two pieces counts twice here.
            if (tiles.size() > static_cast<std::size_t>(max_polygons))
                raise_condition(polygon_limit_text + std::string(crlf) + "the tile file " + tile_file_name + " holds " +
                                std::to_string(tiles.size()) + " tiles");
            for (const Tile& tile : tiles) {
                // A ring repeats its first point at the end, so a triangle has 4 points. The test
                // also ensures the first point that tile_topology reads without checking.
                if (tile.x.size() < 4)
                    raise_condition("The tile " + tile.label + " has fewer than three points.");
            }
            message_remove();
            message_init(prefix + "2/6");
            trace_at(600);
            const TileTopology t = tile_topology(tiles);
            message_remove();
            trace_at(1200);
            message_init(prefix + "5/6");
            // The old set stays until the new one is complete.
            MapSetBuild build(set_name, true);
            m.map_file_version = 1.0f;
            trace_at(200);
            bnafile_convert3();
            for (std::int32_t e = 1; e <= t.edges(); ++e) {
                EdgeRecord edge;
                // Edge 1 owns vertices 4 and 5, edge 2 owns 6 and 7, so the edges never share a
                // vertex record.
                edge.start_vertex = 2 * e + 2;
                edge.end_vertex = 2 * e + 3;
                // The lower node is written first, so that a positive reference in edge_list
                // follows the stored direction.
                const float x1 = t.node_x[t.edge_lo[e]], y1 = t.node_y[t.edge_lo[e]];
                const float x2 = t.node_x[t.edge_hi[e]], y2 = t.node_y[t.edge_hi[e]];
                edge.xmin = std::min(x1, x2), edge.xmax = std::max(x1, x2);
                edge.ymin = std::min(y1, y2), edge.ymax = std::max(y1, y2);
                edge_put(e, edge);
                vertex_put(2 * e + 2, {x1, y1});
                vertex_put(2 * e + 3, {x2, y2});
            }
            for (std::size_t i = 0; i < t.edge_list.size(); ++i)
                edge_ref_put(static_cast<std::int32_t>(i) + 1, t.edge_list[i]);
            for (std::size_t r = 0; r < t.ring_first.size(); ++r) {
                NodeRecord ring;
                ring.first = t.ring_first[r];
                ring.last = t.ring_last[r];
                node_put(static_cast<std::int32_t>(r) + 1, ring);
                // Ring references equal ring numbers, because the rings of an area are
                // consecutive; its first and last ring then describe it fully.
                ring_ref_put(static_cast<std::int32_t>(r) + 1, static_cast<std::int32_t>(r) + 1);
            }
            for (std::size_t a = 0; a < t.area_label.size(); ++a) {
                AreaRecord area;
                std::string label = t.area_label[a];
                // The label between its double quotes.
                if (label.size() >= 2 && label.front() == '"' && label.back() == '"')
                    label = label.substr(1, label.size() - 2);
                // Pads a short label with blanks and cuts a long one to the fixed width.
                label.resize(map_label_width, ' ');
                area.label = label;
                area.first_ring = t.area_first_ring[a];
                area.last_ring = t.area_last_ring[a];
                area_put(static_cast<std::int32_t>(a) + 1, area);
            }
            message_remove();
            trace_at(1400);
            message_init(prefix + "6/6");
            bna.loc_array_i = {"", no_second_label};
            // Counts areas, not tile records: pieces of one cell count once.
            tile_count = static_cast<std::int32_t>(t.area_label.size());
            bna2pol_sizes(tile_count);
            // The measuring reports trouble through abort_flag. Raising a condition here takes the
            // failure path and skips the commit.
            if (shell.abort_flag != 0)
                raise_condition("The areas of " + path_filename(set_name) + " could not be measured.");
            mapfile_close();
            build.commit();
            trace_at(1500);
            return true;
        },
        [&] {
            message_remove();
            mapfile_close();
        });
    restore();
    if (!done)
        shell.abort_flag = -1;
}

} // namespace qv
