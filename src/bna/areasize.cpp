// Cycles 8 and 9 of the polygon conversion: the embedded regions among each
// area's rings, and every area's size, box and gravity point with the
// polygon attribute table.
#include "bna/polygonmap.h"

#include "bna/bnascan.h"
#include "bna/longop.h"
#include "bna/state.h"
#include "bna/vertex_inventory.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace qv {

namespace {
constexpr int context_records = 248;
constexpr float grid_cells = 32000.0f;

struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The region of the island test: rings on the grid combined one after the
// other by OR or XOR, each ring filled in alternate (even-odd) mode. A point
// is tested against every ring and the answers are combined the same way.
//
// Border rule, that of filling pixel rows: a grid point on a ring's outline
// is inside when the ring extends from it towards greater columns or greater
// rows. The left and top borders belong to the ring, the right and bottom
// ones do not (rows grow southwards), so of two rings sharing a side exactly
// one holds the points of that side.
//
// A ring never holds a point outside its box, and a ring that does not hold
// the point leaves an OR or an XOR as it stands; only a copy, which starts
// the region anew, forgets the rings before it. So a point is tested only
// against the rings after the last copy whose boxes hold it, found through
// a grid of cells: one area of many parts then costs about as much as as
// many areas of one part each.
class Region {
public:
    enum class Op { copy, combine_or, combine_xor };
    void add(std::vector<GridPoint> ring, Op op)
    {
        const auto index = static_cast<std::uint32_t>(rings_.size());
        Box box;
        for (const GridPoint& p : ring)
            box.widen(p);
        if (op == Op::copy)
            last_copy_ = index;
        rings_.push_back({std::move(ring), op, box});
        if (box.empty())
            return; // holds no point
        const int x0 = cell_of(box.xmin), x1 = cell_of(box.xmax);
        const int y0 = cell_of(box.ymin), y1 = cell_of(box.ymax);
        if (static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1) > wide_cells) {
            wide_.push_back(index);
            return;
        }
        for (int cy = y0; cy <= y1; ++cy) {
            for (int cx = x0; cx <= x1; ++cx)
                cells_[cell_key(cx, cy)].push_back(index);
        }
    }
    bool contains(GridPoint p) const
    {
        static const std::vector<std::uint32_t> none;
        const auto found = cells_.find(cell_key(cell_of(p.x), cell_of(p.y)));
        const std::vector<std::uint32_t>& cell = found == cells_.end() ? none : found->second;
        // Both lists ascend; merged, they give the candidates in the order
        // the rings were added.
        auto a = std::lower_bound(cell.begin(), cell.end(), last_copy_);
        auto b = std::lower_bound(wide_.begin(), wide_.end(), last_copy_);
        bool inside = false;
        while (a != cell.end() || b != wide_.end()) {
            const bool take_a = b == wide_.end() || (a != cell.end() && *a < *b);
            const std::uint32_t index = take_a ? *a++ : *b++;
            const Ring& ring = rings_[index];
            if (!ring.box.holds(p))
                continue;
            const bool in = ring_contains(ring.points, p);
            inside = ring.op == Op::copy ? in : ring.op == Op::combine_or ? (inside || in) : (inside != in);
        }
        return inside;
    }

private:
    struct Box {
        std::int32_t xmin = 1, ymin = 1, xmax = 0, ymax = 0; // empty
        bool empty() const { return xmin > xmax; }
        void widen(GridPoint p)
        {
            if (empty()) {
                xmin = xmax = p.x, ymin = ymax = p.y;
                return;
            }
            xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
        }
        bool holds(GridPoint p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
    };
    struct Ring {
        std::vector<GridPoint> points;
        Op op;
        Box box;
    };
    // Cells of 256 x 256 grid units over the 16-bit grid; a ring whose box
    // spans more cells than this is looked at for every point instead.
    static constexpr int cell_shift = 8;
    static constexpr long wide_cells = 64;
    static int cell_of(std::int32_t v) { return (std::clamp(v, -32768, 32767) + 32768) >> cell_shift; }
    static std::uint32_t cell_key(int cx, int cy)
    {
        return static_cast<std::uint32_t>(cy) << 16 | static_cast<std::uint32_t>(cx);
    }

    // Crossings of the ray from p towards greater columns: an edge counts
    // when its rows span p's half-open (top end included, bottom end not)
    // and it crosses strictly right of p.
    static bool ring_contains(const std::vector<GridPoint>& ring, GridPoint p)
    {
        bool inside = false;
        const std::size_t n = ring.size();
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            const GridPoint a = ring[i], b = ring[j];
            if ((a.y > p.y) == (b.y > p.y))
                continue;
            // x of the crossing, compared without division.
            const long long dy = static_cast<long long>(b.y) - a.y;
            const long long lhs = (static_cast<long long>(p.x) - a.x) * dy;
            const long long rhs = (static_cast<long long>(b.x) - a.x) * (static_cast<long long>(p.y) - a.y);
            if (dy > 0 ? lhs < rhs : lhs > rhs)
                inside = !inside;
        }
        return inside;
    }
    std::vector<Ring> rings_;
    std::uint32_t last_copy_ = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> wide_;
};

// Every record of a member, in order.
template <class Get> auto read_all(int number, int length, Get get)
{
    const auto count = static_cast<std::int32_t>(member_length(number) / length);
    std::vector<decltype(get(1))> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t n = 1; n <= count; ++n)
        records.push_back(get(n));
    return records;
}

// The members .002 to .006 of the open set, read once from start to end:
// the cycles walk rings edge by edge in any order, which record access by
// record would turn into a seek per vertex.
class Geometry {
public:
    void load()
    {
        ring_refs_ = read_all(mapfile_number::ring_refs, ring_ref_length, ring_ref_get);
        edge_refs_ = read_all(mapfile_number::edge_refs, edge_ref_length, edge_ref_get);
        rings_ = read_all(mapfile_number::nodes, node_record_length, [](std::int32_t n) {
            const NodeRecord r = node_get(n);
            return std::pair{r.first, r.last};
        });
        edges_ = read_all(mapfile_number::edges, edge_record_length, [](std::int32_t n) {
            const EdgeRecord r = edge_get(n);
            return std::pair{r.start_vertex, r.end_vertex};
        });
        vertices_ = read_all(mapfile_number::vertices, vertex_record_length, vertex_get);
    }
    std::int32_t ring_ref(std::int32_t i) const { return at(ring_refs_, i); }
    void set_ring_ref(std::int32_t i, std::int32_t entry)
    {
        ring_ref_put(i, entry);
        ring_refs_[static_cast<std::size_t>(i) - 1] = entry;
    }
    std::int32_t edge_ref(std::int32_t k) const { return at(edge_refs_, k); }
    // first and last .004 index of a ring
    std::pair<std::int32_t, std::int32_t> ring(std::int32_t n) const { return at(rings_, n); }
    // start and end vertex of an edge
    std::pair<std::int32_t, std::int32_t> edge(std::int32_t n) const { return at(edges_, n); }
    VertexRecord vertex(std::int32_t n) const { return at(vertices_, n); }

private:
    template <class T> static T at(const std::vector<T>& records, std::int32_t n)
    {
        if (n < 1 || static_cast<std::size_t>(n) > records.size())
            raise_error(err::input_past_end, "Input past end of file: record " + std::to_string(n) +
                                                 " of a member of " + std::to_string(records.size()));
        return records[static_cast<std::size_t>(n) - 1];
    }
    std::vector<std::int32_t> ring_refs_, edge_refs_;
    std::vector<std::pair<std::int32_t, std::int32_t>> rings_, edges_;
    std::vector<VertexRecord> vertices_;
};

std::int16_t grid_value(double value)
{
    const double rounded = std::nearbyint(value);
    if (!(rounded >= std::numeric_limits<std::int16_t>::min() && rounded <= std::numeric_limits<std::int16_t>::max())) {
        shell.abort_flag = -1;
        return -32000;
    }
    return static_cast<std::int16_t>(rounded);
}

// The box of all vertices of all rings of area_rec, into area_rec.
void area_box(const Geometry& geo)
{
    AreaRecord& area = mapfiles.area_rec;
    bool first = true;
    for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
        const auto [first_entry, last_entry] = geo.ring(std::abs(geo.ring_ref(i)));
        for (std::int32_t k = first_entry; k >= 1 && k <= last_entry; ++k) {
            const auto [start, end] = geo.edge(std::abs(geo.edge_ref(k)));
            for (std::int32_t v = start; v <= end; ++v) {
                const VertexRecord p = geo.vertex(v);
                if (first) {
                    mapfiles.work_extent = {p.x, p.y, p.x, p.y};
                    first = false;
                } else {
                    local_minmax(p.x, p.y);
                }
            }
        }
    }
    const WorkExtent& e = mapfiles.work_extent;
    area.xmin = e.xmin, area.ymin = e.ymin, area.xmax = e.xmax, area.ymax = e.ymax;
}

std::vector<GridPoint> ring_outline(const Geometry& geo, std::int32_t first, std::int32_t last)
{
    std::vector<GridPoint> points;
    for (std::int32_t k = first; k <= last; ++k) {
        const std::int32_t entry = geo.edge_ref(k);
        const auto [start, end] = geo.edge(std::abs(entry));
        if (entry > 0) {
            for (std::int32_t v = start; v < end; ++v) {
                const VertexRecord p = geo.vertex(v);
                points.push_back({local_grid_x(p.x), local_grid_y(p.y)});
            }
        } else {
            for (std::int32_t v = end; v > start; --v) {
                const VertexRecord p = geo.vertex(v);
                points.push_back({local_grid_x(p.x), local_grid_y(p.y)});
            }
        }
    }
    if (!points.empty())
        points.push_back(points.front());
    // An outline off the grid is tested as far as it goes.
    shell.abort_flag = 0;
    return points;
}

void cycle8(std::int32_t area_count)
{
    Geometry geo;
    geo.load();
    for (std::int32_t b = 1; b <= area_count; ++b) {
        trace_at(110);
        AreaRecord& area = mapfiles.area_rec;
        area = area_get(b);
        trace_at(420);
        area_box(geo);
        if (area.first_ring < area.last_ring) {
            trace_at(112);
            local_parameters_strech();
            Region running;
            bool have_region = false;
            for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
                const std::int32_t ring_number = geo.ring_ref(i);
                const auto [first_entry, last_entry] = geo.ring(std::abs(ring_number));
                if (first_entry <= 0)
                    continue;
                trace_at(1130);
                std::vector<GridPoint> outline = ring_outline(geo, first_entry, last_entry);
                trace_at(1140);
                if (i == area.first_ring) {
                    running.add(std::move(outline), Region::Op::copy);
                    have_region = true;
                    continue;
                }
                if (outline.size() < 2)
                    continue;
                const GridPoint test{(outline[0].x + outline[1].x) / 2, (outline[0].y + outline[1].y) / 2};
                // Without a first ring there is nothing to lie in: the ring
                // starts the region as a further part.
                if (have_region && running.contains(test)) {
                    geo.set_ring_ref(i, -std::abs(ring_number));
                    running.add(std::move(outline), Region::Op::combine_xor);
                } else {
                    running.add(std::move(outline), have_region ? Region::Op::combine_or : Region::Op::copy);
                    have_region = true;
                }
            }
        }
        trace_at(190);
        bnaio::longop_count(b, area_count);
        if (shell.abort_flag != 0)
            return;
    }
}

struct Sums {
    double size = 0, mx = 0, my = 0;
};

void cycle9(std::int32_t& area_count)
{
    const std::string table_path = attribute_table_name(shell.result_file_path, true);
    std::remove(table_path.c_str());
    trace_at(200);
    // Creating the table is opening the folder as a database.
    shell.error_context = context::create_database;
    shell.error_detail_text = to_upper(table_path);
    trace_at(300);
    const auto& seconds = bna.loc_array_i;
    const std::string first_second = seconds.size() > 1 ? seconds[1] : seconds.empty() ? "" : seconds[0];
    const bool second_labels = first_second != no_second_label;
    std::vector<dbase::Field> fields = {
        dbase::field_for_dao("LABEL", dbase::dao::text, map_label_width),
        dbase::field_for_dao("XCOORD", dbase::dao::text, 13),
        dbase::field_for_dao("YCOORD", dbase::dao::text, 13),
        dbase::field_for_dao("SIZE", dbase::dao::text, 16),
    };
    if (second_labels)
        fields.push_back(dbase::field_for_dao("LABEL2", dbase::dao::text, map_label_width));
    dbase::TableWriter table(table_path, fields);
    shell.error_context = context_records;

    area_count = object_count_of(member_length(mapfile_number::areas), area_record_length);
    Geometry geo;
    geo.load();
    trace_at(400);
    std::int32_t reduced = 0;
    std::string reduced_list;
    for (std::int32_t b = 1; b <= area_count; ++b) {
        trace_at(410);
        AreaRecord& area = mapfiles.area_rec;
        area = area_get(b);
        Sums total;
        bool box_started = false;
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        const auto widen = [&](float x, float y) {
            if (!box_started) {
                xmin = xmax = x, ymin = ymax = y;
                box_started = true;
                return;
            }
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        };
        double sx = 0, sy = 0, ex = 0, ey = 0;
        for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
            trace_at(420);
            double s1 = 0, s2 = 0, cx = 0, cy = 0;
            trace_at(422);
            const std::int32_t r = geo.ring_ref(i);
            const auto [first_entry, last_entry] = geo.ring(std::abs(r));
            for (std::int32_t k = first_entry; k >= 1 && k <= last_entry; ++k) {
                const std::int32_t entry = geo.edge_ref(k);
                const auto [start_vertex, end_vertex] = geo.edge(std::abs(entry));
                const VertexRecord start = geo.vertex(start_vertex);
                const VertexRecord end = geo.vertex(end_vertex);
                sx = start.x, sy = start.y, ex = end.x, ey = end.y;
                const std::int32_t step = entry > 0 ? 1 : -1;
                std::int32_t v = entry > 0 ? start_vertex : end_vertex;
                const std::int32_t stop = entry > 0 ? end_vertex : start_vertex;
                VertexRecord p = geo.vertex(v);
                double px = p.x, py = p.y;
                widen(p.x, p.y);
                while (v != stop) {
                    v += step;
                    p = geo.vertex(v);
                    const double x = p.x, y = p.y;
                    s1 += x * py;
                    s2 += y * px;
                    cx += (x * py - y * px) * (x + px);
                    cy += (y * px - x * py) * (y + py);
                    px = x, py = y;
                    widen(p.x, p.y);
                }
            }
            trace_at(424);
            const double size = std::fabs(s1 - s2) / 2;
            const double s = s1 > s2 ? 1.0 : -1.0;
            const double sign = r > 0 ? 1.0 : -1.0;
            total.size += sign * size;
            total.mx += sign * s * cx;
            total.my += sign * s * cy;
        }
        trace_at(440);
        double a = total.size, x = 0, y = 0;
        if (a == 0) {
            ++reduced;
            reduced_list.push_back('/');
            reduced_list.append(trim_blanks(area.label));
            x = (sx + ex) / 2, y = (sy + ey) / 2;
        } else {
            x = total.mx / (6 * std::fabs(a));
            y = -total.my / (6 * std::fabs(a));
            if (a < 0)
                a = -a, x = -x, y = -y;
        }
        if (!std::isfinite(a) || !std::isfinite(x) || !std::isfinite(y) ||
            std::fabs(a) > std::numeric_limits<float>::max())
            raise_error(err::overflow, "The size of area " + trim_blanks(area.label) + " is out of range");
        const char sep = shell.decimal_separator;
        std::vector<dbase::Value> values = {
            area.label.substr(0, map_label_width), general_text(static_cast<float>(x), 7, sep),
            general_text(static_cast<float>(y), 7, sep), general_text(static_cast<float>(a), 7, sep)};
        if (second_labels) {
            const auto index = static_cast<std::size_t>(b);
            values.emplace_back(index < bna.loc_array_i.size() ? bna.loc_array_i[index].substr(0, map_label_width)
                                                               : std::string());
        }
        table.append(values);
        area.size = static_cast<float>(a);
        area.xmin = xmin, area.ymin = ymin, area.xmax = xmax, area.ymax = ymax;
        area.label_x = static_cast<float>(x), area.label_y = static_cast<float>(y);
        trace_at(450);
        area_put(b, area);
        bnaio::longop_count(b, area_count);
        if (shell.abort_flag != 0)
            break;
        trace_at(460);
    }
    table.commit();
    if (reduced > 0 && shell.abort_flag == 0) {
        reduced_list[0] = ' ';
        message_wait("Warning:" + number_text(reduced) +
                         " polygons have been reduced to simple lines without area shape!" + crlf +
                         "This may cause problems with further analysis" + crlf +
                         "Involved polygons are labeled:" + reduced_list,
                     kind::ok);
    }
    trace_at(500);
}
} // namespace

void local_parameters_strech()
{
    const AreaRecord& area = mapfiles.area_rec;
    mapfiles.work_extent = {-area.xmin, area.ymax, (area.xmax - area.xmin) / grid_cells,
                            (area.ymax - area.ymin) / grid_cells};
}

// A box of no width or height puts all its points in grid column or row 0
// rather than dividing by zero.
std::int16_t local_grid_x(float x)
{
    const WorkExtent& frame = mapfiles.work_extent;
    if (frame.xmax == 0)
        return 0;
    return grid_value((static_cast<double>(x) + frame.xmin) / frame.xmax);
}

std::int16_t local_grid_y(float y)
{
    const WorkExtent& frame = mapfiles.work_extent;
    if (frame.ymax == 0)
        return 0;
    return grid_value((static_cast<double>(frame.ymin) - y) / frame.ymax);
}

void bna2pol_islands(std::string& input_path, std::string& output_path, std::int32_t area_count)
{
    (void)output_path;
    guarded(
        "bna2pol_islands",
        [&] {
            bnaio::longop_begin("Conversion cycle 8/9: Checking embedded regions");
            cycle8(area_count);
            bnaio::longop_end();
        },
        bnaio::longop_end, FailureReport{.detail = input_path});
}

void bna2pol_sizes(std::int32_t& area_count)
{
    // The caller's status message goes at the end, whoever showed it.
    const auto remove_message = [] {
        if (bna.display.open)
            bnaio::longop_end();
        else
            message_remove();
    };
    guarded(
        "bna2pol_sizes",
        [&] {
            cycle9(area_count);
            remove_message();
        },
        remove_message);
}

} // namespace qv
