// Drawing a map file set: its edges, the outlines of selected objects, the
// hulls and the outline walk of a line network; shading its areas.
#include "mapview/drawing.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/legpict.h"
#include "mapview/state.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <variant>

namespace qv {

namespace mapdraw_detail {
namespace {

// Whether the report window's Abort was pressed during this replay.
bool user_aborted()
{
    // Outside a batch run the model's abort flag is ignored.
    return project.batch_file_number > 0 && project.model_abort_flag == -1;
}

// The wait text of a drawing or shading: the set's file name as given, its
// member digit an "x".
std::string map_wait_text(const char* verb, const std::string& name)
{
    // The last character of the file name gives way to the "x": a file name "town1" with the verb
    // "Drawing " reads "Drawing townx ...". An empty name leaves just the "x".
    const std::string file = path_filename(trim_blanks(name));
    return verb + (file.empty() ? file : file.substr(0, file.size() - 1)) + "x ...";
}

bool is_gradient_drawing()
{
    return command_is(draw_caption::gradient_drawing);
}

// Edges are numbered from 1 to this count, which is why edge_work gets one slot more and leaves
// slot 0 unused.
std::int32_t edge_count()
{
    return member_record_count(mapfile_number::edges);
}

// Vertices of ring `ring_id` of the open area map as picture points; the
// last vertex of each edge is the first of the next and is left out. False
// when a vertex has no picture position.
bool ring_points(std::int32_t ring_id, std::vector<QPoint>& points)
{
    points.clear();
    // The sign of a ring reference is dropped here; the direction of travel comes from the signs
    // of the edge references.
    const RecordSpan ring = node_entry_span(std::abs(ring_id));
    bool fits = true;
    thread_local std::vector<VertexRecord> run; // kept for their capacity
    thread_local std::vector<std::int32_t> ids;
    // A vertex that does not fit is left out and the walk goes on, so after a false result points
    // holds an incomplete ring that the caller must not draw.
    const auto take = [&](const VertexRecord& vertex) {
        QPoint at;
        if (picture_point(vertex.x, vertex.y, at))
            points.push_back(at);
        else
            fits = false;
    };
    // The buffer outlives the call. Without clearing it, a ring with no entries would take the
    // edges of the ring before it.
    ids.clear();
    if (ring.first > 0)
        edge_refs_get(ring.first, ring.last, ids);
    for (const std::int32_t id : ids) {
        const RecordSpan edge = edge_vertex_span(std::abs(id));
        // A negative reference runs the edge from its end to its start. For vertices 10 to 14, a
        // positive one gives 10, 11, 12, 13 and a negative one 14, 13, 12, 11; the vertex left out
        // comes from the next edge.
        if (id < 0) {
            vertices_get(edge.first + 1, edge.last, run);
            std::for_each(run.rbegin(), run.rend(), take);
        } else {
            vertices_get(edge.first, edge.last - 1, run);
            std::for_each(run.begin(), run.end(), take);
        }
    }
    return fits;
}

// Compares the values of two objects by number. A number outside object_values counts as a default
// value, so two such numbers are equal.
bool same_value(std::int32_t a, std::int32_t b)
{
    const auto at = [](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < object_values.size() ? object_values[static_cast<std::size_t>(i)]
                                                                            : dbase::Value();
    };
    return at(a) == at(b);
}

// The edges of the selected areas, counted (or, for the attribute hull,
// marked by area and value) in edge_work.
void count_selected_edges(bool attribute_hull, std::int32_t n)
{
    // The walk relies on this order: the k-th polygon row belongs to area record k.
    rc_table.set_index(RcIndex::Iorder);
    const std::int32_t rows = rc_table.record_count();
    std::int32_t k = 0;
    std::int32_t counted = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        // A copy goes to progress_count, so the row count here stays its own whatever happens to
        // the argument.
        std::int32_t at = ++counted;
        progress_count(at, rows);
        const RcRow& row = rc_table.row();
        if (row.RCcode != rc_code::polygon)
            continue;
        // Counted before the selection is looked at, since unselected areas have area records too.
        ++k;
        if (!row.selectcode)
            continue;
        const AreaRecord area = area_get(k);
        // The test r > 0 ends the loop at once for an area whose first ring is 0, that is, one
        // without rings.
        for (std::int32_t r = area.first_ring; r <= area.last_ring && r > 0; ++r) {
            const NodeRecord ring = node_get(std::abs(ring_ref_get(r)));
            for (std::int32_t j = ring.first; j <= ring.last && j > 0; ++j) {
                const std::int32_t e = std::abs(edge_ref_get(j));
                // Keeps a reference outside the edge table from indexing past edge_work.
                if (e < 1 || e > n)
                    continue;
                // For the attribute hull, -3 means not met yet, a number from 0 up is the one area
                // met so far, -1 is a border between different values and -2 an edge to leave out.
                // An edge of areas 4 and 7 goes from -3 to 4, then to -2 if their values are
                // equal, or to -1 if not. Once at -1 or -2 it stays there.
                std::int32_t& w = edge_work[static_cast<std::size_t>(e)];
                if (!attribute_hull) {
                    // The plain count: an edge used by one selected area ends at 1, an edge shared
                    // by two at 2.
                    ++w;
                } else if (w == -3) {
                    w = k;
                } else if (w >= 0) {
                    // The same area on both sides also makes the edge an inner one, whatever its
                    // value.
                    w = (w == k || same_value(w, k)) ? -2 : -1;
                }
            }
        }
    }
}

struct WalkPoint {
    float x = 0, y = 0;
};

WalkPoint vertex_point(std::int32_t v)
{
    const VertexRecord r = vertex_get(v);
    return {r.x, r.y};
}

// The outline walk of a line network, from its leftmost vertex.
void outline_walk(std::int32_t n, PictureCanvas& canvas)
{
    // The caller must have sized edge_work to n + 1 zeros. The state of the walk is the node
    // reached, the point there (current) and the vertex just before it on the edge travelled
    // (previous).
    std::int32_t start = 0, node = 0;
    WalkPoint current, previous;
    bool found = false;
    float minimum = 0;
    for (std::int32_t d = 1; d <= n; ++d) {
        const EdgeRecord edge = edge_get(d);
        const WalkPoint s = vertex_point(edge.start_vertex);
        // If the leftmost point is the start of an edge, the walk leaves along it and arrives at
        // its end node. The strict comparison keeps the first edge found when several share the
        // smallest x.
        if (!found || s.x < minimum) {
            found = true;
            minimum = s.x;
            start = d;
            node = edge.end_node;
            current = vertex_point(edge.end_vertex);
            previous = vertex_point(edge.end_vertex - 1);
        }
        const WalkPoint e = vertex_point(edge.end_vertex);
        // The mirror case: the end vertex is further left, so the edge is travelled backwards and
        // the walk arrives at its start node.
        if (e.x < minimum) {
            minimum = e.x;
            start = d;
            node = edge.start_node;
            current = vertex_point(edge.start_vertex);
            previous = vertex_point(edge.start_vertex + 1);
        }
    }
    if (!found)
        return;
    // The first edge is drawn and counted before the loop, so that meeting it again can end the
    // walk.
    edge_draw(start, canvas);
    edge_work[static_cast<std::size_t>(start)] = 1;
    std::int32_t chosen = 0;
    // Each edge is passed at most three times, so the walk ends.
    while (std::abs(chosen) != start || chosen == 0) {
        if (chosen != 0 && edge_work[static_cast<std::size_t>(std::abs(chosen))] >= 3)
            break;
        // The direction from the current point back along the edge just travelled, against which
        // the turns at the node are measured.
        const float a = segment_angle(previous.x, previous.y, current.x, current.y);
        const NodeRecord at = node_get(node);
        float best = -1;
        chosen = 0;
        for (std::int32_t j = at.first; j <= at.last && j > 0; ++j) {
            const std::int32_t id = edge_ref_get(j);
            const EdgeRecord edge = edge_get(std::abs(id));
            // The neighbour of the node's vertex on each edge there: a negative reference leaves
            // from the edge's end, a positive one from its start.
            const WalkPoint away = vertex_point(id < 0 ? edge.end_vertex - 1 : edge.start_vertex + 1);
            float turn = segment_angle(away.x, away.y, current.x, current.y) - a;
            // Turns are brought to 0 or more, and the largest wins. Arriving eastwards, a is 180;
            // an edge to the north (90) gives -90, so 270, and one to the east (0) gives 180, so
            // the walk goes north. The edge it came by has turn 0 and is taken when there is no
            // other, which leads the walk back out of a dead end.
            while (turn < 0)
                turn += 360;
            if (turn > best) {
                best = turn;
                chosen = id;
            }
        }
        // A node that lists no edges ends the walk.
        if (chosen == 0)
            break;
        const std::int32_t e = std::abs(chosen);
        // Drawn even when it is the start edge again; the loop condition ends the walk after this
        // pass.
        edge_draw(e, canvas);
        ++edge_work[static_cast<std::size_t>(e)];
        const EdgeRecord edge = edge_get(e);
        // A negative choice was travelled from end to start, so the walk now stands at the start
        // node.
        if (chosen < 0) {
            current = vertex_point(edge.start_vertex);
            previous = vertex_point(edge.start_vertex + 1);
            node = edge.start_node;
        } else {
            current = vertex_point(edge.end_vertex);
            previous = vertex_point(edge.end_vertex - 1);
            node = edge.end_node;
        }
    }
}

// The point halfway along an edge as drawn (lengths in whole pixels) and
// the vertex at the end side of the segment that holds it.
struct EdgeMiddle {
    // In map coordinates, although the lengths that place it are measured in pixels.
    float x = 0, y = 0;
    VertexRecord toward;
};

// Nothing when a vertex does not fit the picture (abort_flag -1) or when the
// middle coincides with that vertex, so that it has no direction.
std::optional<EdgeMiddle> edge_middle(std::int32_t edge)
{
    // Cleared so that -1 afterwards can come from a vertex that does not fit. An abort already
    // pending is lost here.
    shell.abort_flag = 0;
    const EdgeRecord record = edge_get(edge);
    std::vector<QPoint> points;
    // The middle needs the whole length, so one vertex outside the picture range gives up the
    // edge.
    for (std::int32_t v = record.start_vertex; v <= record.end_vertex; ++v) {
        QPoint at;
        if (!picture_point(vertex_get(v).x, vertex_get(v).y, at)) {
            shell.abort_flag = -1;
            return std::nullopt;
        }
        points.push_back(at);
    }
    const auto length = [](QPoint a, QPoint b) {
        return std::nearbyint(std::hypot(static_cast<double>(a.x()) - b.x(), static_cast<double>(a.y()) - b.y()));
    };
    double total = 0;
    // The sum is rounded after each addition, not just at the end, so it can differ from the
    // rounded true length.
    for (std::size_t i = 1; i < points.size(); ++i)
        total = std::nearbyint(total + std::hypot(static_cast<double>(points[i - 1].x()) - points[i].x(),
                                                  static_cast<double>(points[i - 1].y()) - points[i].y()));
    // What is left to walk, starting from the end vertex. Half of a total of 5 rounds to 2 in the
    // default mode.
    double h = std::nearbyint(total / 2);
    std::int32_t p = record.end_vertex;
    // From the end back to the start, with p the vertex nearer the end. points starts at 0, hence
    // the offset by start_vertex.
    for (std::int32_t i = record.end_vertex - 1; i >= record.start_vertex; --i) {
        const double d = length(points[static_cast<std::size_t>(p - record.start_vertex)],
                                points[static_cast<std::size_t>(i - record.start_vertex)]);
        const VertexRecord P = vertex_get(p), Q = vertex_get(i);
        // The middle lies in this segment. With segments of 10 and then 6 pixels, h starts at 8;
        // the last segment leaves 2, and the middle is 2/10 of the way from P to Q in the first.
        if (d >= h) {
            // This is already the answer when the remaining length is exactly the segment's: the
            // middle is then Q itself.
            EdgeMiddle m{Q.x, Q.y, P};
            if (d > h) {
                m.x = static_cast<float>(P.x + (Q.x - P.x) * h / d);
                m.y = static_cast<float>(P.y + (Q.y - P.y) * h / d);
            }
            // An edge one pixel long ends here: half of 1 rounds to 0, which puts the middle on P.
            // Callers divide by this distance, so it must not be 0.
            if (std::hypot(static_cast<double>(P.x) - m.x, static_cast<double>(P.y) - m.y) <= 0)
                return std::nullopt;
            return m;
        }
        h -= d;
        p = i;
    }
    // Reached when the segments run out before the half length is used up, for instance with a
    // single vertex.
    return std::nullopt;
}

} // namespace
} // namespace mapdraw_detail

// The direction of the first point as seen from the second, in degrees counterclockwise from the x
// axis with y upwards. Seen from (0,0), the point (1,0) gives 0, (0,1) about 90, (-1,0) 180 and
// (0,-1) about 270. Two equal points give about 270.
float segment_angle(float x1, float y1, float x2, float y2)
{
    double slope;
    // A vertical segment would divide by zero; a huge slope takes its place and the arctangent
    // turns it into nearly 90 or -90.
    if (x1 == x2)
        slope = y1 > y2 ? 1e37 : -1e37;
    else
        slope = (static_cast<double>(y1) - y2) / (static_cast<double>(x1) - x2);
    // The arctangent covers half a circle. Adding 180 moves points on the left to their own half,
    // and adding 360 keeps those on the right from being negative.
    double angle = std::atan(slope) * 180 / 3.141593 + (x1 >= x2 ? 360 : 180);
    while (angle >= 360)
        angle -= 360;
    return static_cast<float>(angle);
}

// Draws one edge with the canvas pen, or for draw_kind 22 just an arrow head at its middle. A line
// stops at the first vertex that does not fit the picture; what was drawn before it stays.
void edge_draw(std::int32_t edge, PictureCanvas& canvas)
{
    const EdgeRecord record = edge_get(edge);
    QPoint previous;
    if (!picture_point(vertex_get(record.start_vertex).x, vertex_get(record.start_vertex).y, previous))
        return;
    // Width and colour come from the current row of rc_table, so the caller must stand on the row
    // of this edge. A total of 3.6 draws 4 wide; a total that rounds to 0, or a missing or
    // negative colour, draws nothing.
    if (mapdraw_detail::is_gradient_drawing()) {
        const RcRow& row = rc_table.row();
        const double total = row.total.value_or(0);
        const std::int32_t color = row.color.value_or(-1);
        if (std::nearbyint(total) < 1 || color < 0)
            return;
        // The picture's own pen is changed and keeps these values after the edge; the canvas takes
        // them over with apply_pen.
        PenSettings& pen = mapview.picture.pen;
        pen.fore_color = color;
        pen.draw_width = static_cast<std::int16_t>(std::nearbyint(total));
        canvas.apply_pen();
    }
    const bool indicator = mapview.draw_kind == 22;
    for (std::int32_t v = record.start_vertex + 1; v <= record.end_vertex; ++v) {
        const VertexRecord vertex = vertex_get(v);
        QPoint next;
        if (!picture_point(vertex.x, vertex.y, next))
            break;
        if (!indicator)
            canvas.line(previous, next);
        previous = next;
    }
    if (!indicator)
        return;
    // The head lies along the segment that holds the middle and points to
    // that segment's end; a middle without direction gets none.
    const std::optional<mapdraw_detail::EdgeMiddle> middle = mapdraw_detail::edge_middle(edge);
    // An edge that does not fit loses its arrow head but must not stop the drawing of the others.
    shell.abort_flag = 0;
    if (!middle)
        return;
    const double mx = middle->x, my = middle->y;
    const double px = middle->toward.x, py = middle->toward.y;
    // Above 0, because edge_middle returns nothing for a middle without direction.
    const double d = std::hypot(px - mx, py - my);
    const ViewTransform& t = mapview.view_transform;
    // The centre of the head's base, 8 view units behind the middle. With scales of 1, the middle
    // (100,50) and the segment end (120,50), it is (92,50) and the corners are (92,52) and
    // (92,48): a quarter of the head's length to either side.
    const double tx = mx - (px - mx) * 8 * t.view_x_scale / d;
    const double ty = my - (py - my) * 8 * t.view_y_scale / d;
    const double dx = mx - tx, dy = my - ty;
    QPoint c1, c2, m;
    if (!picture_point(static_cast<float>(tx - dy / 4), static_cast<float>(ty + dx / 4), c1) ||
        !picture_point(static_cast<float>(tx + dy / 4), static_cast<float>(ty - dx / 4), c2) ||
        !picture_point(middle->x, middle->y, m))
        return;
    QPainter& painter = canvas.painter();
    // A copy of the current pen, so the head keeps its width and style and changes just the
    // colour; save and restore bring the edge colour back for the next edge.
    QPen pen = painter.pen();
    pen.setColor(Qt::black);
    painter.save();
    painter.setPen(pen);
    canvas.line(c1, m);
    canvas.line(c1, c2);
    canvas.line(c2, m);
    painter.restore();
}

void GetEdgeCenter(std::int32_t edge, float& x, float& y)
{
    TraceFrame frame("GetEdgeCenter");
    // Without a middle x and y keep the caller's values. shell.abort_flag then tells the cases
    // apart: -1 for a vertex that does not fit, 0 for a middle without direction.
    if (const std::optional<mapdraw_detail::EdgeMiddle> middle = mapdraw_detail::edge_middle(edge)) {
        x = middle->x;
        y = middle->y;
    }
}

void mapfile_draw(const std::string& name)
{
    if (trim_blanks(name).empty()) {
        project.batch_error_code = halt::map_file_undefined;
        shell.abort_flag = -1;
        return;
    }
    LongOperation wait;
    guarded("mapfile_draw", [&] {
        shell.error_detail_text = name;
        mapfile_open(name, mapfile_mode::read);
        if (shell.abort_flag == -1)
            return;
        PictureCanvas canvas;
        const std::int32_t n = mapdraw_detail::edge_count();
        // Taken once, so the branches and the tests inside the loops agree on the kind throughout
        // the drawing.
        const std::int16_t kind = mapview.draw_kind;
        const std::string drawing = mapdraw_detail::map_wait_text("Drawing ", name);
        // The outlines of a polygon map count their edges first, under a
        // wait text of their own.
        if (!(mapfiles.map_kind == 1 && (kind == 5 || kind == 13)))
            wait.open(drawing);
        // True means the kind was handled there, and the branches below are passed over.
        if (topology_draw(kind, canvas)) {
        } else if (kind == 1 || kind == 22) {
            for (std::int32_t i = 1; i <= n; ++i) {
                edge_draw(i, canvas);
                std::int32_t at = i;
                progress_count(at, n);
            }
        } else if (kind == 5 || kind == 13) {
            // The y of vertex 3 carries the map kind, so the set must be open first. The value 1
            // selects the area treatment, others the line treatment.
            mapfiles.map_kind = static_cast<std::int16_t>(std::nearbyint(vertex_get(3).y));
            const bool polygon_map = mapfiles.map_kind == 1;
            const bool attribute_hull = command_is(draw_caption::attribute_hull);
            // Slot 0 stays unused. The start value is -3 for the attribute hull, where 0 and above
            // are area numbers, and 0 where passes are counted.
            if (polygon_map || kind == 13)
                edge_work.assign(static_cast<std::size_t>(n) + 1, attribute_hull ? -3 : 0);
            if (polygon_map) {
                wait.open("Checking edge occurences");
                mapdraw_detail::count_selected_edges(attribute_hull, n);
                wait.open(drawing);
                for (std::int32_t i = 1; i <= n; ++i) {
                    std::int32_t& w = edge_work[static_cast<std::size_t>(i)];
                    // The attribute hull draws borders between different values and edges met by
                    // one selected area. Kind 13 takes edges used exactly once, the outer
                    // boundary; kind 5 takes each used edge once, however many areas share it.
                    if (attribute_hull ? w >= -1 : kind == 13 ? w == 1 : w >= 1)
                        edge_draw(i, canvas);
                    // Kind 5 sets its counts back to zero and leaves the table in place, while
                    // kind 13 empties it after drawing.
                    if (!attribute_hull && kind == 5 && w >= 1)
                        w = 0;
                    std::int32_t at = i;
                    progress_count(at, n);
                }
            } else if (kind == 13) {
                mapdraw_detail::outline_walk(n, canvas);
            } else {
                rc_table.set_index(RcIndex::ldex);
                const std::int32_t rows = rc_table.record_count();
                std::int32_t counted = 0;
                for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
                    // The row stays current during edge_draw, which reads its colour and total for
                    // a gradient drawing. A line row without an Iorder has no edge number and is
                    // skipped.
                    const RcRow& row = rc_table.row();
                    if (row.RCcode == rc_code::line && row.selectcode && row.Iorder)
                        edge_draw(*row.Iorder, canvas);
                    std::int32_t at = ++counted;
                    progress_count(at, rows);
                }
            }
            if (kind == 13)
                edge_work.clear();
        } else if (kind == -3) {
            // Unlike kinds 5 and 13, this kind ignores the selection.
            mapfiles.map_kind = static_cast<std::int16_t>(std::nearbyint(vertex_get(3).y));
            if (mapfiles.map_kind == 1) {
                // Counts the use of each edge by the rings of all areas; an edge in no ring stays
                // at 0 and is not drawn.
                edge_work.assign(static_cast<std::size_t>(n) + 1, 0);
                const std::int32_t areas = member_record_count(mapfile_number::areas);
                wait.open("Checking edge occurences");
                for (std::int32_t c = 1; c <= areas; ++c) {
                    const AreaRecord area = area_get(c);
                    for (std::int32_t r = area.first_ring; r <= area.last_ring && r > 0; ++r) {
                        const NodeRecord ring = node_get(std::abs(ring_ref_get(r)));
                        for (std::int32_t j = ring.first; j <= ring.last && j > 0; ++j) {
                            const std::int32_t e = std::abs(edge_ref_get(j));
                            if (e >= 1 && e <= n)
                                ++edge_work[static_cast<std::size_t>(e)];
                        }
                    }
                    std::int32_t at = c;
                    progress_count(at, areas);
                }
                wait.open(drawing);
                for (std::int32_t i = 1; i <= n; ++i) {
                    if (edge_work[static_cast<std::size_t>(i)] >= 1)
                        edge_draw(i, canvas);
                    std::int32_t at = i;
                    progress_count(at, n);
                }
            } else {
                for (std::int32_t i = 1; i <= n; ++i) {
                    edge_draw(i, canvas);
                    std::int32_t at = i;
                    progress_count(at, n);
                }
            }
        }
        // A drawing runs to its end; the report window's Abort pressed
        // meanwhile still stops the replay after it.
        shell.abort_flag = mapdraw_detail::user_aborted() ? -1 : 0;
    });
    // Drawing another set replaced the open files, so the current map is opened again for the code
    // that reads it next. This also happens when the set to draw could not be opened.
    if (!trim_blanks(mapfiles.map_file_path).empty() && trim_blanks(mapfiles.map_file_path) != trim_blanks(name))
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    call_if_filled(map_picture_changed_hook);
    wait.close();
}

namespace mapdraw_detail {
namespace {
// The fill brush of an area palette class, as the shading makes it: styles
// 0 and 1 shade solid.
QBrush area_brush(const PenSettings& pen)
{
    static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::BDiagPattern,
                                             Qt::FDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    // Style 2 picks the first hatch and style 7 the last; values outside this range also fall back
    // to solid.
    const int style = pen.fill_style;
    return QBrush(color_of(pen.fill_color), style >= 2 && style <= 7 ? hatches[style - 2] : Qt::SolidPattern);
}

void apply_area_class(std::int16_t number)
{
    // The number can come from an object's colour field, so it is checked before it indexes the
    // symbology arrays.
    if (number < 0 || number >= palette_classes)
        raise_error(err::subscript_out_of_range, "No palette class " + std::to_string(number));
    // The area classes follow three blocks of palette_classes entries. If a block had 10 entries,
    // class 2 would be entry 32.
    const std::size_t e = static_cast<std::size_t>(3 * palette_classes + number);
    const symbology_record& s = mapview.symbology;
    PenSettings& pen = mapview.picture.pen;
    pen.fill_style = s.symbol_style[e];
    pen.fill_color = s.symbol_color[e];
    pen.fore_color = s.symbol_color[e];
    pen.tag = number_text(s.back_color[e]);
    // A size of 0 means draw style 5 with width 1. Others give style 6 with the size without its
    // sign as width, so -3 draws 3 wide.
    const std::int32_t size = s.symbol_size[e];
    pen.draw_style = size != 0 ? 6 : 5;
    pen.draw_width = static_cast<std::int16_t>(size != 0 ? std::abs(size) : 1);
}
} // namespace
} // namespace mapdraw_detail

void mapfile_shade()
{
    LongOperation wait;
    guarded("mapfile_shade", [&wait] {
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag == -1)
            return;
        wait.open(mapdraw_detail::map_wait_text("Shading ", mapfiles.map_file_path));
        enum class Mode { per_object, by_class, uniform };
        // Per object, the row's colour is the fill colour itself; by class, it is a palette class
        // number; uniform shading uses the class in palette_number and ignores the row's colour.
        const Mode mode = command_is(draw_caption::gradient_shading) || command_is(draw_caption::interval_shading)
                              ? Mode::per_object
                          : command_is(draw_caption::discrete_shading) ? Mode::by_class
                                                                       : Mode::uniform;
        PenSettings& pen = mapview.picture.pen;
        // Set before the class is applied, which puts its own draw style in place of the 0.
        pen.draw_style = 0;
        if (mode == Mode::per_object)
            pen.draw_width = 1;
        else if (mode == Mode::uniform)
            mapdraw_detail::apply_area_class(mapview.palette_number);
        // Must be made before the loop sets fill_style to 1, or a hatched class would shade solid.
        // Uniform shading keeps this brush throughout; the other modes replace it for each area.
        QBrush brush = mapdraw_detail::area_brush(pen);
        PictureCanvas canvas;
        // Needed for the count in k: the k-th polygon row is matched with area k.
        rc_table.set_index(RcIndex::Iorder);
        const std::int32_t rows = rc_table.record_count();
        std::int32_t k = 0;
        std::int32_t counted = 0;
        // The rings of the area in hand; their buffers serve the next area.
        std::vector<std::vector<QPoint>> rings;
        std::size_t used = 0;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            // The report window's Abort ends the walk.
            if (shell.abort_flag != 0)
                break;
            std::int32_t at = ++counted;
            progress_count(at, rows);
            const RcRow& row = rc_table.row();
            if (row.RCcode != rc_code::polygon)
                continue;
            // Skipped areas count too, otherwise the areas after them would get the wrong rings.
            ++k;
            const std::int32_t color = row.color.value_or(-1);
            // A missing colour counts as -1 and skips the object, except in uniform shading.
            if (!row.selectcode || (mode != Mode::by_class && mode != Mode::uniform && color < 0) ||
                (mode == Mode::by_class && color < 0))
                continue;
            if (mode == Mode::per_object) {
                pen.fore_color = pen.fill_color = color;
                brush = QBrush(color_of(color));
            } else if (mode == Mode::by_class) {
                // The shared palette number changes with each area and ends at the class of the
                // last one shaded.
                mapview.palette_number = static_cast<std::int16_t>(color);
                mapdraw_detail::apply_area_class(mapview.palette_number);
                // Made from the class's fill style before that style is overwritten for the
                // outlines.
                brush = mapdraw_detail::area_brush(pen);
            }
            // The outlines are not filled: the area is filled as one below.
            pen.fill_style = 1;
            canvas.apply_pen();
            used = 0;
            const RecordSpan area = area_ring_span(k);
            for (std::int32_t r = area.first; r <= area.last && r > 0; ++r) {
                if (used == rings.size())
                    rings.emplace_back();
                std::vector<QPoint>& points = rings[used];
                // A ring that does not fit, or has fewer than two points, is skipped without
                // advancing used, so the next ring overwrites its buffer. The area's other rings
                // are still drawn.
                if (!mapdraw_detail::ring_points(ring_ref_get(r), points) || points.size() < 2)
                    continue;
                canvas.ring_outline(points);
                ++used;
            }
            // Limited to the first used buffers, as those behind them may hold rings of earlier
            // areas.
            canvas.fill_area(std::span(rings.data(), used), brush);
        }
        wait.close();
        // Leaves the last ring in polygon_points in the layout polygon_fill expects, with the
        // points starting at slot 1.
        if (used > 0) {
            polygon_points.assign(1, QPoint());
            polygon_points.insert(polygon_points.end(), rings[used - 1].begin(), rings[used - 1].end());
        }
    });
    call_if_filled(map_picture_changed_hook);
}

// Fills points 1 to n of polygon_points on the picture that the code selects, with that picture's
// own pen settings. The caller must have filled the shared list and ended any painter on the
// target.
void polygon_fill(std::int32_t code, std::int16_t n)
{
    guarded("polygon_fill", [&] {
        // Slot 0 does not count as a point, so a list of 5 entries allows n up to 4.
        if (n < 1 || static_cast<std::size_t>(n) >= polygon_points.size())
            return;
        const std::vector<QPoint> ring(polygon_points.begin() + 1, polygon_points.begin() + 1 + n);
        QImage* target = nullptr;
        PenSettings* pen = nullptr;
        if (code == 68) {
            target = &mapview.picture.image;
            pen = &mapview.picture.pen;
        } else if (code == legpict_target) {
            target = &quorcosm_pictures.LegPict;
            pen = &quorcosm_pictures.LegPict_pen;
        } else if (code >= 36 && code <= 67) {
            // Codes 36 to 67 stand for the legend entries 1 to 32; entry 0 has no code.
            const std::size_t entry = static_cast<std::size_t>(code - 35);
            if (entry < mapview.legend_entries.size()) {
                target = &mapview.legend_entries[entry].sample_image;
                pen = &mapview.legend_entries[entry].sample;
            }
        }
        // Also catches codes that match no picture or a legend entry that does not exist.
        if (!target || target->isNull())
            return;
        QPainter painter(target);
        painter_setup(painter, *pen);
        // Qt closes the ring itself, so the first point need not be repeated at the end.
        painter.drawPolygon(QPolygon(QList<QPoint>(ring.begin(), ring.end())), Qt::OddEvenFill);
    });
}

} // namespace qv
