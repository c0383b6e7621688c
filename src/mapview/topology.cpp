// The topology displays: nodes, dangling and pseudo nodes, vertices and the
// centroids of the areas as point symbols, each node and vertex also
// appended to the display file as a point record.
#include "mapview/drawing.h"
#include "platform/plainfile.h"

#include "bna/bna_format.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "platform/filereplace.h"
#include "platform/outputpass.h"
#include "shell/errors.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/state.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

namespace topology_detail {
namespace {

namespace topo_kind {
inline constexpr std::int16_t all_nodes = 20;
inline constexpr std::int16_t all_vertices = 24;
inline constexpr std::int16_t dangling_nodes = 28;
inline constexpr std::int16_t pseudo_nodes = 32;
inline constexpr std::int16_t centroids = -4;
} // namespace topo_kind

// Whether a node met by `ends` edge ends belongs to the display.
bool node_shown(std::int16_t kind, std::int64_t ends)
{
    // One end makes a dangling node, two a pseudo node; a node with three shows under all_nodes
    // alone. In a polygon map a closed edge standing by itself starts and ends at one position, so
    // it counts 2 there.
    return kind == topo_kind::all_nodes || (kind == topo_kind::dangling_nodes && ends == 1) ||
           (kind == topo_kind::pseudo_nodes && ends == 2);
}

// The constructor settles the symbol and the display file, show adds a record to text_ and draws
// the point, and commit writes text_ out. Records stay in memory until commit, so a display broken
// off by an exception adds none of them to the file. The canvas must outlive the object.
class PointDisplay {
public:
    explicit PointDisplay(PictureCanvas& canvas) : canvas_(canvas)
    {
        const symbology_record& s = mapview.symbology;
        const std::size_t entry = palette_entry(0, mapview.palette_number);
        color_ = s.symbol_color[entry];
        shape_ = s.symbol_shape[entry];
        // The sign of the size is dropped. draw reads the width back from mapview for each point,
        // so changing mapview.draw_width during a display changes its symbols.
        mapview.draw_width = static_cast<float>(std::abs(s.symbol_size[entry]));
        const std::string file = trim_blanks(workspace.active_export_file);
        wanted_ = !file.empty();
        if (wanted_) {
            // The display file is built beside its target and replaces it
            // whole at the end: a failure leaves it as it was.
            path_ = path_expand(file);
            // Earlier contents are taken in if this session has already written the file, and new
            // records follow them. Otherwise text_ starts empty and commit replaces whatever the
            // file held.
            if (workspace.export_file_written) {
                PlainFileInput before(path_);
                text_.assign(std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>());
            }
            output_pass(path_);
        }
    }
    // Exports and draws the point named `name`.
    void show(const std::string& name, float x, float y)
    {
        mapview.bna_export_name1 = name;
        if (wanted_)
            text_ += bnaio::header_text(mapview.bna_export_name1, mapview.bna_export_name2, 1) + crlf +
                     bnaio::xy_text(x, y) + crlf;
        draw(x, y);
    }
    void draw(float x, float y)
    {
        QPoint at;
        // A point without a picture position is still passed on, at coordinates far off the
        // picture; show has already added its record by then.
        if (!picture_point(x, y, at))
            at = QPoint(-32000, -32000);
        point_symbol(canvas_.painter(), mapview.picture.pen, color_, shape_, mapview.draw_width, at);
    }
    // Puts the display file in place; later displays of the session append.
    void commit()
    {
        if (!wanted_)
            return;
        // The flag is set after the write: if file_replace throws, it keeps its earlier value.
        file_replace(path_, text_);
        workspace.export_file_written = true;
    }

private:
    PictureCanvas& canvas_;
    std::int32_t color_ = 0;
    int shape_ = 0;
    std::string path_, text_;
    bool wanted_ = false;
};

struct PointKey {
    float x, y;
    bool operator==(const PointKey& o) const { return x == o.x && y == o.y; }
};
struct PointHash {
    std::size_t operator()(const PointKey& p) const
    {
        // Exact equality: +0 and -0 are one position.
        const float x = p.x == 0 ? 0.0f : p.x;
        const float y = p.y == 0 ? 0.0f : p.y;
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        // The two bit patterns fill separate halves of the word, so (1, 2) and (2, 1) give
        // different words.
        return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(a) << 32) | b);
    }
};

// A polygon map counts the edge ends sharing a position, which is complete only after the last
// edge. Other maps take the count from the node record and show a matching end at once, under its
// own vertex number.
void nodes_draw(std::int16_t kind, PointDisplay& display)
{
    const std::int32_t n = member_record_count(mapfile_number::edges);
    const bool polygon_map = mapfiles.map_kind == 1;
    // Distinct positions in first-seen order with their edge ends.
    struct Position {
        PointKey at;
        std::int64_t ends = 0;
        std::string name; // the vertex record it was first seen at
    };
    std::vector<Position> positions;
    std::unordered_map<PointKey, std::size_t, PointHash> index;
    for (std::int32_t i = 1; i <= n; ++i) {
        const EdgeRecord edge = edge_get(i);
        const std::pair<std::int32_t, std::int32_t> ends[] = {{std::abs(edge.start_vertex), edge.start_node},
                                                              {std::abs(edge.end_vertex), edge.end_node}};
        for (const auto& [vertex, node] : ends) {
            const VertexRecord v = vertex_get(vertex);
            const std::string name = std::to_string(vertex);
            if (polygon_map) {
                const PointKey key{v.x, v.y};
                // positions.size() is the slot a new key will occupy, so the push_back must follow
                // before another key is tried. A known key keeps its first slot and name.
                const auto [at, added] = index.try_emplace(key, positions.size());
                if (added)
                    positions.push_back({key, 0, name});
                ++positions[at->second].ends;
                continue;
            }
            const NodeRecord record = node_get(std::abs(node));
            // first and last are both counted: 7 and 8 give 2 ends, a pseudo node, and equal
            // numbers give 1, a dangling node. The absolute value accepts them in either order.
            if (node_shown(kind, static_cast<std::int64_t>(std::abs(record.last - record.first)) + 1))
                display.show(name, v.x, v.y);
        }
        shell.abort_flag = 0;
    }
    // Empty unless the map is a polygon map, as the loop above fills it for that kind alone.
    for (const Position& p : positions) {
        if (node_shown(kind, p.ends))
            display.show(p.name, p.at.x, p.at.y);
    }
}

void vertices_draw(PointDisplay& display)
{
    const std::int32_t n = member_record_count(mapfile_number::vertices);
    // The first three records are not displayed; topology_draw reads the map kind from the y of
    // the third. With three records or fewer nothing is shown.
    for (std::int32_t i = 4; i <= n; ++i) {
        const VertexRecord v = vertex_get(i);
        display.show(std::to_string(i), v.x, v.y);
        shell.abort_flag = 0;
    }
}

void centroids_draw(PointDisplay& display)
{
    if (mapfiles.map_kind != 1)
        return;
    const symbology_record& s = mapview.symbology;
    const std::size_t entry = palette_entry(0, mapview.palette_number);
    PenSettings& pen = mapview.picture.pen;
    pen.fill_style = s.symbol_style[entry];
    pen.fore_color = pen.fill_color = s.symbol_color[entry];
    pen.tag = std::to_string(s.back_color[entry]);
    pen.draw_width = 1;
    const std::int32_t areas = member_record_count(mapfile_number::areas);
    for (std::int32_t c = 1; c <= areas; ++c) {
        const AreaRecord area = area_get(c);
        // The area's label point serves as its centroid. draw is called instead of show, so no
        // record is added to the display file.
        display.draw(area.label_x, area.label_y);
    }
}

} // namespace
} // namespace topology_detail

bool topology_draw(std::int16_t kind, PictureCanvas& canvas)
{
    if (kind != topology_detail::topo_kind::all_nodes && kind != topology_detail::topo_kind::dangling_nodes &&
        kind != topology_detail::topo_kind::pseudo_nodes && kind != topology_detail::topo_kind::all_vertices &&
        kind != topology_detail::topo_kind::centroids)
        return false;
    // The kind is stored as a coordinate and rounded to an integer. It must be set before the
    // drawing functions run, since nodes_draw and centroids_draw branch on it.
    mapfiles.map_kind = static_cast<std::int16_t>(std::nearbyint(vertex_get(3).y));
    // The project's display file is written by design; no other held file.
    const HeldRewrite own(Rewriter::drawing_export);
    // Built after `own`, which therefore stays in force from the constructor's output_pass to the
    // file_replace in commit.
    topology_detail::PointDisplay display(canvas);
    if (kind == topology_detail::topo_kind::all_vertices)
        topology_detail::vertices_draw(display);
    else if (kind == topology_detail::topo_kind::centroids)
        topology_detail::centroids_draw(display);
    else
        topology_detail::nodes_draw(kind, display);
    display.commit();
    return true;
}

} // namespace qv
