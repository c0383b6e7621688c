// Attaching locations to nodes or lines of the loaded network.
#include "network/attach.h"

#include "distance/disttable.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <queue>

namespace qv {

namespace attach_detail {
namespace {

// The shortest text that reads back as the same single.
std::string shortest(float value)
{
    std::array<char, 32> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::to_string(value);
}

std::string padded_number(std::int32_t value)
{
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, " %09d", value);
    return buffer;
}

// Selection marks of the records of a location table: every record, or the
// selected objects of one kind of "RC data" in their load order.
std::vector<bool> selection_marks(const std::string& code, std::size_t records, bool every)
{
    std::vector<bool> marks(records + 1, every);
    if (every)
        return marks;
    const std::string kind = to_upper(code.substr(0, 1));
    if (!rc_table.is_open())
        return marks;
    rc_table.set_index(RcIndex::Iorder);
    if (!rc_table.seek(SeekCompare::at_or_after, kind, 0))
        return marks;
    std::size_t k = 0;
    for (; !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode != kind)
            break;
        ++k;
        const std::size_t at = row.Iorder ? static_cast<std::size_t>(*row.Iorder) : k;
        if (at >= 1 && at <= records)
            marks[at] = row.selectcode;
    }
    return marks;
}

bool text_less_nocase(const std::string& a, const std::string& b)
{
    return to_upper(a) < to_upper(b);
}

void progress(std::int32_t i, std::int32_t n)
{
    std::int32_t done = i;
    progress_count(done, n);
}

} // namespace
} // namespace attach_detail

float point_distance(double x1, double y1, double x2, double y2)
{
    return static_cast<float>(std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2)));
}

float edge_box_distance(float x, float y, std::int32_t edge, int mode)
{
    const NetworkState::Box& b = network.edge_box[static_cast<std::size_t>(edge)];
    std::array<float, 4> corners = {point_distance(x, y, b.xmin, b.ymin), point_distance(x, y, b.xmin, b.ymax),
                                    point_distance(x, y, b.xmax, b.ymin), point_distance(x, y, b.xmax, b.ymax)};
    std::sort(corners.begin(), corners.end());
    if (mode == 2)
        return corners[1];
    if (mode != 1)
        return corners[3];
    const bool x_out = x <= b.xmin || x >= b.xmax;
    const bool y_out = y <= b.ymin || y >= b.ymax;
    if (x_out && y_out)
        return corners[0];
    if (x_out)
        return x >= b.xmin ? x - b.xmax : b.xmin - x;
    if (y_out)
        return y >= b.ymin ? y - b.ymax : b.ymin - y;
    return 0;
}

EdgePoint getdist2edge(float x, float y, std::int32_t edge)
{
    const NetworkState& n = network;
    const std::int32_t s = n.edge_first_vertex[static_cast<std::size_t>(edge)];
    const std::int32_t l = n.edge_last_vertex[static_cast<std::size_t>(edge)];
    EdgePoint best;
    best.x = n.vertex_x[s];
    best.y = n.vertex_y[s];
    best.distance = point_distance(x, y, best.x, best.y);
    best.vertex = s;
    float length = 0;
    for (std::int32_t v = s + 1; v <= l; ++v) {
        const float x0 = n.vertex_x[v - 1], y0 = n.vertex_y[v - 1];
        const float x1 = n.vertex_x[v], y1 = n.vertex_y[v];
        const float len = point_distance(x0, y0, x1, y1);
        if (!(len > 0))
            continue;
        const auto t =
            static_cast<float>((static_cast<double>(y - y0) * (y1 - y0) + static_cast<double>(x - x0) * (x1 - x0)) /
                               (static_cast<double>(x1 - x0) * (x1 - x0) + static_cast<double>(y1 - y0) * (y1 - y0)));
        if (t > 0 && t < 1) {
            const auto fx = static_cast<float>(x0 + static_cast<double>(t) * (x1 - x0));
            const auto fy = static_cast<float>(y0 + static_cast<double>(t) * (y1 - y0));
            const float d = point_distance(x, y, fx, fy);
            if (d < best.distance) {
                best = {0, d, fx, fy, v - 1, t * len, length + t * len};
            }
        }
        length += len;
        const float d1 = point_distance(x, y, x1, y1);
        if (d1 < best.distance)
            best = {0, d1, x1, y1, v, 0, length};
    }
    best.fraction = length > 0 ? best.along / length : 0;
    return best;
}

namespace attach_detail {
namespace {

// Items (numbers first..last, those `kept`) in the cells of a square grid
// over the extent of their points, some `per_cell` a cell, numbers ascending
// in each cell. Not built (`usable` false) for fewer than `least` items or
// when a point is not a finite number.
class PointCells {
public:
    PointCells() = default;
    template <class Kept, class Point>
    PointCells(std::int32_t first, std::int32_t last, std::size_t least, double per_cell, Kept kept, Point point)
    {
        double xmin = HUGE_VAL, ymin = HUGE_VAL, xmax = -HUGE_VAL, ymax = -HUGE_VAL;
        std::size_t count = 0;
        for (std::int32_t k = first; k <= last; ++k) {
            if (!kept(k))
                continue;
            const auto [x, y] = point(k);
            if (!std::isfinite(x) || !std::isfinite(y))
                return;
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
            ++count;
        }
        if (count < least || count == 0)
            return; // a scan is as quick
        const double width = xmax - xmin, height = ymax - ymin;
        const double cells = std::max(1.0, static_cast<double>(count) / per_cell);
        cell = std::sqrt(std::max(width * height, 0.0) / cells);
        if (!(cell > 0))
            cell = std::max(width, height) / cells;
        if (!(cell > 0) || !std::isfinite(cell))
            cell = 1; // every point on one spot: one cell
        // A flat extent makes thin cells: no more cells than a few an item.
        const double most = 4.0 * static_cast<double>(count) + 16;
        while ((width / cell + 1) * (height / cell + 1) > most)
            cell *= 2;
        x0 = xmin;
        y0 = ymin;
        nx = static_cast<long>(width / cell) + 1;
        ny = static_cast<long>(height / cell) + 1;
        start.assign(static_cast<std::size_t>(nx * ny) + 1, 0);
        std::vector<std::int32_t> fill;
        for (int pass = 0; pass < 2; ++pass) {
            for (std::int32_t k = first; k <= last; ++k) {
                if (!kept(k))
                    continue;
                const auto [x, y] = point(k);
                const std::size_t c = cell_of(x, y);
                if (pass == 0)
                    ++start[c + 1];
                else
                    items[static_cast<std::size_t>(fill[c]++)] = k;
            }
            if (pass == 0) {
                for (std::size_t c = 1; c < start.size(); ++c)
                    start[c] += start[c - 1];
                fill.assign(start.begin(), start.end() - 1);
                items.resize(count);
            }
        }
        usable = true;
    }

    std::size_t cell_of(double x, double y) const
    {
        const long i = std::clamp(static_cast<long>((x - x0) / cell), 0L, nx - 1);
        const long j = std::clamp(static_cast<long>((y - y0) / cell), 0L, ny - 1);
        return static_cast<std::size_t>(j * nx + i);
    }

    bool usable = false;
    double x0 = 0, y0 = 0, cell = 0;
    long nx = 0, ny = 0;
    std::vector<std::int32_t> start; // per cell, its first entry in items
    std::vector<std::int32_t> items; // item numbers cell by cell
};

// The positioned nodes in cells, so that the nearest to a point is found
// among the cells around it. It gives what a scan of every node gives (ties
// to the lower number); a position or point that is not a finite number, or
// a point far outside, is left to the scan.
class NodeGrid {
public:
    explicit NodeGrid(const NetworkState& n)
        : n_(n), cells_(
                     1, n.network_node_count, 64, 2,
                     [&n](std::int32_t k) { return n.node_position[static_cast<std::size_t>(k)] > 0; },
                     [&n](std::int32_t k) {
                         const auto i = static_cast<std::size_t>(k);
                         return std::pair<double, double>(n.node_x[i], n.node_y[i]);
                     })
    {
    }

    // False when the scan has to answer.
    bool nearest(float x, float y, std::int32_t& node, float& distance) const
    {
        const PointCells& g = cells_;
        if (!g.usable || !std::isfinite(x) || !std::isfinite(y))
            return false;
        const double fx = std::floor((x - g.x0) / g.cell), fy = std::floor((y - g.y0) / g.cell);
        const double far = 4.0 * static_cast<double>(g.nx + g.ny);
        if (std::fabs(fx) > far || std::fabs(fy) > far)
            return false;
        const auto cx = static_cast<long>(fx), cy = static_cast<long>(fy);
        const long last = std::max({cx, g.nx - 1 - cx, cy, g.ny - 1 - cy});
        node = -1;
        distance = 0;
        const auto visit = [&](long i, long j) {
            if (i < 0 || j < 0 || i >= g.nx || j >= g.ny)
                return;
            const auto c = static_cast<std::size_t>(j * g.nx + i);
            for (std::int32_t at = g.start[c]; at < g.start[c + 1]; ++at) {
                const std::int32_t k = g.items[static_cast<std::size_t>(at)];
                const auto ki = static_cast<std::size_t>(k);
                const float d = point_distance(x, y, n_.node_x[ki], n_.node_y[ki]);
                if (node < 0 || d < distance || (d == distance && k < node)) {
                    node = k;
                    distance = d;
                }
            }
        };
        for (long r = 0; r <= last; ++r) {
            // Every cell of ring r lies (r - 1) cells away at least; with a
            // margin far above the rounding of a distance, a node there
            // cannot come out at the distance found or nearer.
            if (node >= 0 && static_cast<double>(r - 1) * g.cell * (1 - 1e-6) > distance)
                break;
            if (r == 0) {
                visit(cx, cy);
                continue;
            }
            for (long i = cx - r; i <= cx + r; ++i) {
                visit(i, cy - r);
                visit(i, cy + r);
            }
            for (long j = cy - r + 1; j <= cy + r - 1; ++j) {
                visit(cx - r, j);
                visit(cx + r, j);
            }
        }
        return node >= 0;
    }

private:
    const NetworkState& n_;
    PointCells cells_;
};

void nearest_node(const NodeGrid* grid, float x, float y, std::int32_t& node, float& distance)
{
    if (grid && grid->nearest(x, y, node, distance))
        return;
    const NetworkState& n = network;
    node = -1;
    distance = 0;
    for (std::int32_t k = 1; k <= n.network_node_count; ++k) {
        if (n.node_position[static_cast<std::size_t>(k)] <= 0)
            continue;
        const float d =
            point_distance(x, y, n.node_x[static_cast<std::size_t>(k)], n.node_y[static_cast<std::size_t>(k)]);
        if (node < 0 || d < distance) {
            node = k;
            distance = d;
        }
    }
    if (node < 0)
        raise_condition("The network " + mapfiles.map_file_path + " has no node with a position");
}

// An edge is usable for attaching when its access is open and one of its
// directions.
bool usable_edge(std::int32_t h, const std::vector<float>& first, const std::vector<float>& second,
                 const std::vector<float>& access)
{
    const auto i = static_cast<std::size_t>(h);
    return access[i] >= 0 && (first[i] >= 0 || second[i] >= 0);
}

// How far a point lies from a box at least, in double (a box with its least
// corner beyond its greatest is empty and lies nowhere).
double box_reach(const NetworkState::Box& b, double x, double y)
{
    if (!(b.xmin <= b.xmax))
        return HUGE_VAL;
    const double dx = std::max({b.xmin - x, x - b.xmax, 0.0});
    const double dy = std::max({b.ymin - y, y - b.ymax, 0.0});
    return std::sqrt(dx * dx + dy * dy);
}

// The usable edges in cells by the centres of their boxes, each cell with
// the box of its edges and above the cells a pyramid of boxes of 2 x 2
// below, so that the nearest edge to a point is found among the boxes near
// it, nearest first. It gives what a scan of every edge gives: the lowest
// numbered of the nearest usable edges, unless none is nearer than the far
// corner of the first usable edge's box, which then stays. That holds since
// every point of an edge lies in its box, so the box is never farther than
// the edge; a set where an edge leaves its box, or a box or point that is
// not a finite number, is left to the scan.
class EdgeIndex {
public:
    EdgeIndex(const NetworkState& n, const std::vector<float>& first, const std::vector<float>& second,
              const std::vector<float>& access)
        : n_(n), cells_(cells_of(n, first, second, access, candidate_))
    {
        if (!cells_.usable)
            return;
        const PointCells& g = cells_;
        constexpr NetworkState::Box nowhere{HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
        Level cells{g.nx, g.ny, std::vector<NetworkState::Box>(static_cast<std::size_t>(g.nx * g.ny), nowhere)};
        for (std::size_t c = 0; c + 1 < g.start.size(); ++c)
            for (std::int32_t at = g.start[c]; at < g.start[c + 1]; ++at)
                widen(cells.boxes[c], n.edge_box[static_cast<std::size_t>(g.items[static_cast<std::size_t>(at)])]);
        levels_.push_back(std::move(cells));
        while (levels_.back().nx > 1 || levels_.back().ny > 1) {
            const Level& below = levels_.back();
            Level up{(below.nx + 1) / 2, (below.ny + 1) / 2, {}};
            up.boxes.assign(static_cast<std::size_t>(up.nx * up.ny), nowhere);
            for (long j = 0; j < below.ny; ++j)
                for (long i = 0; i < below.nx; ++i)
                    widen(up.boxes[static_cast<std::size_t>((j / 2) * up.nx + i / 2)],
                          below.boxes[static_cast<std::size_t>(j * below.nx + i)]);
            levels_.push_back(std::move(up));
        }
    }

    // False when the scan has to answer.
    bool nearest(float x, float y, std::int32_t& edge) const
    {
        if (levels_.empty() || !std::isfinite(x) || !std::isfinite(y))
            return false;
        std::int32_t best = -1;
        float best_distance = 0;
        // Boxes farther than this cannot hold an edge at the distance found
        // or nearer: the margin lies far above the rounding of a distance.
        const auto beyond = [&](double reach) {
            return best >= 0 && reach > best_distance + best_distance * 1e-6 + 1e-30;
        };
        struct Box {
            double reach;
            std::size_t level;
            long i, j;
            bool operator>(const Box& other) const { return reach > other.reach; }
        };
        std::priority_queue<Box, std::vector<Box>, std::greater<>> near;
        const auto push = [&](std::size_t level, long i, long j) {
            const Level& l = levels_[level];
            if (i >= l.nx || j >= l.ny)
                return;
            const double reach = box_reach(l.boxes[static_cast<std::size_t>(j * l.nx + i)], x, y);
            if (reach < HUGE_VAL)
                near.push({reach, level, i, j});
        };
        push(levels_.size() - 1, 0, 0);
        while (!near.empty()) {
            const Box b = near.top();
            near.pop();
            if (beyond(b.reach))
                break;
            if (b.level > 0) {
                for (long j = 2 * b.j; j <= 2 * b.j + 1; ++j)
                    for (long i = 2 * b.i; i <= 2 * b.i + 1; ++i)
                        push(b.level - 1, i, j);
                continue;
            }
            const auto c = static_cast<std::size_t>(b.j * levels_[0].nx + b.i);
            for (std::int32_t at = cells_.start[c]; at < cells_.start[c + 1]; ++at) {
                const std::int32_t h = cells_.items[static_cast<std::size_t>(at)];
                if (beyond(box_reach(n_.edge_box[static_cast<std::size_t>(h)], x, y)))
                    continue;
                const float d = getdist2edge(x, y, h).distance;
                if (std::isnan(d))
                    continue;
                if (best < 0 || d < best_distance || (d == best_distance && h < best)) {
                    best = h;
                    best_distance = d;
                }
            }
        }
        edge = best >= 0 && best_distance < edge_box_distance(x, y, candidate_, 3) ? best : candidate_;
        return true;
    }

private:
    struct Level {
        long nx = 0, ny = 0;
        std::vector<NetworkState::Box> boxes;
    };

    // The usable edges in cells, none when an edge leaves its box; the
    // lowest numbered usable edge goes to `candidate`.
    static PointCells cells_of(const NetworkState& n, const std::vector<float>& first, const std::vector<float>& second,
                               const std::vector<float>& access, std::int32_t& candidate)
    {
        for (std::int32_t h = 1; h <= n.network_edge_count; ++h) {
            if (!usable_edge(h, first, second, access))
                continue;
            if (candidate < 0)
                candidate = h;
            if (!boxed(n, h))
                return {};
        }
        return PointCells(
            1, n.network_edge_count, 64, 16, [&](std::int32_t h) { return usable_edge(h, first, second, access); },
            [&n](std::int32_t h) {
                const NetworkState::Box& b = n.edge_box[static_cast<std::size_t>(h)];
                return std::pair<double, double>((static_cast<double>(b.xmin) + b.xmax) / 2,
                                                 (static_cast<double>(b.ymin) + b.ymax) / 2);
            });
    }

    // Whether the edge's box is whole and holds every vertex of the edge.
    static bool boxed(const NetworkState& n, std::int32_t h)
    {
        const auto i = static_cast<std::size_t>(h);
        const NetworkState::Box& b = n.edge_box[i];
        if (!(b.xmin <= b.xmax && b.ymin <= b.ymax))
            return false;
        for (std::int32_t v = n.edge_first_vertex[i]; v <= n.edge_last_vertex[i]; ++v) {
            const float x = n.vertex_x[static_cast<std::size_t>(v)], y = n.vertex_y[static_cast<std::size_t>(v)];
            if (!(x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax))
                return false;
        }
        return true;
    }

    static void widen(NetworkState::Box& into, const NetworkState::Box& b)
    {
        into.xmin = std::min(into.xmin, b.xmin), into.ymin = std::min(into.ymin, b.ymin);
        into.xmax = std::max(into.xmax, b.xmax), into.ymax = std::max(into.ymax, b.ymax);
    }

    const NetworkState& n_;
    std::int32_t candidate_ = -1;
    PointCells cells_;
    std::vector<Level> levels_; // the cells first, the one box of all last
};

// The nearest usable edge by the index, or by a scan of every edge: see
// findedge.
void attach_to_edge(const EdgeIndex* index, const std::string& label, float x, float y, const std::vector<float>& first,
                    const std::vector<float>& second, const std::vector<float>& access, std::int32_t& edge,
                    float& fraction, float& distance)
{
    const NetworkState& n = network;
    edge = -1;
    fraction = 0;
    distance = 0;
    std::int32_t best_edge = -1;
    if (!index || !index->nearest(x, y, best_edge)) {
        std::int32_t candidate = -1;
        for (std::int32_t h = 1; h <= n.network_edge_count && candidate < 0; ++h) {
            if (usable_edge(h, first, second, access))
                candidate = h;
        }
        // No usable edge: the location stays off the network.
        if (candidate < 0)
            return;
        float bound = edge_box_distance(x, y, candidate, 3);
        for (std::int32_t h = candidate; h <= n.network_edge_count; ++h) {
            if (!usable_edge(h, first, second, access) || !(edge_box_distance(x, y, h, 1) < bound))
                continue;
            const float d = getdist2edge(x, y, h).distance;
            if (d < bound) {
                best_edge = h;
                bound = d;
            }
        }
        if (best_edge < 0)
            best_edge = candidate;
    }
    const EdgePoint best = getdist2edge(x, y, best_edge);
    edge = best_edge;
    fraction = best.fraction;
    distance = best.distance;
    QuorExtend.ListSort.push_back(padded_number(edge) + padded_number(best.vertex) + " " + " " +
                                  format_pattern(best.along, "00000000.########", '.') + " " + shortest(best.x) + " " +
                                  shortest(best.y) + " " + shortest(best.distance) + " " + shortest(x) + " " +
                                  shortest(y) + " " + label);
}

} // namespace
} // namespace attach_detail

void findnode(float x, float y, std::int32_t& node, float& distance)
{
    attach_detail::nearest_node(nullptr, x, y, node, distance);
}

void findedge(const std::string& label, float x, float y, const std::vector<float>& first,
              const std::vector<float>& second, const std::vector<float>& access, std::int32_t& edge, float& fraction,
              float& distance)
{
    attach_detail::attach_to_edge(nullptr, label, x, y, first, second, access, edge, fraction, distance);
}

void centers2nod(const std::string& table, const std::string& code, Attachments& a, std::int32_t& count, float factor,
                 float& max_offnet)
{
    TraceFrame frame("centers2nod");
    const LocationPoints points = location_points(table);
    const auto records = static_cast<std::int32_t>(points.x.size());
    a.resize(points.x.size());
    const std::vector<bool> selected = attach_detail::selection_marks(code, points.x.size(), code == "all");
    const attach_detail::NodeGrid grid(network);
    shell.abort_flag = 0;
    for (std::int32_t i = 1; i <= records; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (selected[k]) {
            std::int32_t node = -1;
            float d = 0;
            attach_detail::nearest_node(&grid, points.x[k - 1], points.y[k - 1], node, d);
            a.node[k] = node;
            a.leg[k] = d * factor;
            a.offnet[k] = d * factor;
            if (d > max_offnet)
                max_offnet = d;
        }
        attach_detail::progress(i, records);
        if (shell.abort_flag != 0)
            return;
    }
    count = records;
}

void centers2edg(const std::string& table, const std::string& code, const std::vector<float>& first,
                 const std::vector<float>& second, const std::vector<float>& access, Attachments& a,
                 std::int32_t& count, float factor, float& max_offnet)
{
    TraceFrame frame("centers2edg");
    const NetworkState& n = network;
    const LocationPoints points = location_points(table);
    const auto records = static_cast<std::int32_t>(points.x.size());
    a.resize(points.x.size());
    const bool every = code == "RC" || code == "CR";
    const std::string upper = to_upper(code);
    const bool one_kind = upper == "R" || upper == "C";
    const std::vector<bool> selected = attach_detail::selection_marks(code, points.x.size(), every);
    const char letter = code.empty() ? ' ' : code[0];
    const std::string prefix(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    std::optional<attach_detail::EdgeIndex> index; // made for the first selected location
    for (std::int32_t j = 1; j <= records; ++j) {
        const auto k = static_cast<std::size_t>(j);
        if ((every || one_kind) && selected[k]) {
            std::int32_t e = -1;
            float t = 0, d = 0;
            if (!index)
                index.emplace(n, first, second, access);
            attach_detail::attach_to_edge(&*index, prefix + trim_blanks(points.labels[k - 1]), points.x[k - 1],
                                          points.y[k - 1], first, second, access, e, t, d);
            if (e > 0) {
                const auto ei = static_cast<std::size_t>(e);
                a.edge[k] = e;
                a.node[k] = n.edge_start_node[ei];
                a.node_b[k] = n.edge_end_node[ei];
                a.offnet[k] = d * factor;
                a.fraction[k] = t;
                if (d > max_offnet)
                    max_offnet = d;
                std::int32_t p = n.node_first_pointer[static_cast<std::size_t>(a.node[k])];
                while (p < n.node_last_pointer[static_cast<std::size_t>(a.node[k])] &&
                       std::abs(n.edge_pointers[static_cast<std::size_t>(p)]) != e)
                    ++p;
                // A loop is listed both ways at its one node: it leaves in
                // its own direction.
                const std::int32_t entry = a.node[k] == a.node_b[k] ? e : n.edge_pointers[static_cast<std::size_t>(p)];
                const bool swapped = (letter == 'c' && entry < 0) || (letter == 'r' && entry > 0) ||
                                     (letter != 'r' && letter != 'c' && entry > 0);
                const float to_start = swapped ? second[ei] : first[ei];
                const float to_end = swapped ? first[ei] : second[ei];
                if (to_start >= 0) {
                    a.leg[k] = t * to_start + d * factor;
                } else {
                    a.leg[k] = -1;
                    a.node[k] = -1;
                }
                if (to_end >= 0) {
                    a.leg_b[k] = (1 - t) * to_end + d * factor;
                } else {
                    a.leg_b[k] = -1;
                    a.node_b[k] = -1;
                }
            }
        }
        attach_detail::progress(j, records);
        if (shell.abort_flag != 0)
            break;
    }
    std::stable_sort(QuorExtend.ListSort.begin(), QuorExtend.ListSort.end(), attach_detail::text_less_nocase);
    count = records;
}

} // namespace qv
