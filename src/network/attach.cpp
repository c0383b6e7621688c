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

// The positioned nodes in the cells of a square grid over their extent, so
// that the nearest to a point is found among the cells around it. It gives
// what a scan of every node gives (ties to the lower number); a position or
// point that is not a finite number, or a point far outside, is left to the
// scan.
class NodeGrid {
public:
    explicit NodeGrid(const NetworkState& n) : n_(n)
    {
        double xmin = HUGE_VAL, ymin = HUGE_VAL, xmax = -HUGE_VAL, ymax = -HUGE_VAL;
        std::size_t count = 0;
        for (std::int32_t k = 1; k <= n.network_node_count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (n.node_position[i] <= 0)
                continue;
            if (!std::isfinite(n.node_x[i]) || !std::isfinite(n.node_y[i]))
                return;
            xmin = std::min<double>(xmin, n.node_x[i]), xmax = std::max<double>(xmax, n.node_x[i]);
            ymin = std::min<double>(ymin, n.node_y[i]), ymax = std::max<double>(ymax, n.node_y[i]);
            ++count;
        }
        if (count < 64)
            return; // a scan is as quick
        // Some two nodes a cell.
        const double width = xmax - xmin, height = ymax - ymin;
        cell_ = std::sqrt(std::max(width * height, 0.0) / (static_cast<double>(count) / 2));
        if (!(cell_ > 0))
            cell_ = std::max(width, height) / (static_cast<double>(count) / 2);
        if (!(cell_ > 0) || !std::isfinite(cell_))
            return;
        // A flat extent makes thin cells: no more cells than a few a node.
        const double most = 4.0 * static_cast<double>(count) + 16;
        while ((width / cell_ + 1) * (height / cell_ + 1) > most)
            cell_ *= 2;
        x0_ = xmin;
        y0_ = ymin;
        nx_ = static_cast<long>(width / cell_) + 1;
        ny_ = static_cast<long>(height / cell_) + 1;
        start_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (std::int32_t k = 1; k <= n.network_node_count; ++k) {
                const auto i = static_cast<std::size_t>(k);
                if (n.node_position[i] <= 0)
                    continue;
                const std::size_t c = cell_of(n.node_x[i], n.node_y[i]);
                if (pass == 0)
                    ++start_[c + 1];
                else
                    nodes_[static_cast<std::size_t>(fill_[c]++)] = k;
            }
            if (pass == 0) {
                for (std::size_t c = 1; c < start_.size(); ++c)
                    start_[c] += start_[c - 1];
                fill_.assign(start_.begin(), start_.end() - 1);
                nodes_.resize(count);
            }
        }
        std::vector<std::int32_t>().swap(fill_);
        usable_ = true;
    }

    // False when the scan has to answer.
    bool nearest(float x, float y, std::int32_t& node, float& distance) const
    {
        if (!usable_ || !std::isfinite(x) || !std::isfinite(y))
            return false;
        const double fx = std::floor((x - x0_) / cell_), fy = std::floor((y - y0_) / cell_);
        if (std::fabs(fx) > 4.0 * static_cast<double>(nx_ + ny_) || std::fabs(fy) > 4.0 * static_cast<double>(nx_ + ny_))
            return false;
        const auto cx = static_cast<long>(fx), cy = static_cast<long>(fy);
        const long last = std::max({cx, nx_ - 1 - cx, cy, ny_ - 1 - cy});
        node = -1;
        distance = 0;
        const auto visit = [&](long i, long j) {
            if (i < 0 || j < 0 || i >= nx_ || j >= ny_)
                return;
            const auto c = static_cast<std::size_t>(j * nx_ + i);
            for (std::int32_t at = start_[c]; at < start_[c + 1]; ++at) {
                const std::int32_t k = nodes_[static_cast<std::size_t>(at)];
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
            if (node >= 0 && static_cast<double>(r - 1) * cell_ * (1 - 1e-6) > distance)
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
    std::size_t cell_of(float x, float y) const
    {
        const long i = std::clamp(static_cast<long>((x - x0_) / cell_), 0L, nx_ - 1);
        const long j = std::clamp(static_cast<long>((y - y0_) / cell_), 0L, ny_ - 1);
        return static_cast<std::size_t>(j * nx_ + i);
    }

    const NetworkState& n_;
    bool usable_ = false;
    double x0_ = 0, y0_ = 0, cell_ = 0;
    long nx_ = 0, ny_ = 0;
    std::vector<std::int32_t> start_; // per cell, its first entry in nodes_
    std::vector<std::int32_t> nodes_; // node numbers cell by cell, ascending in each
    std::vector<std::int32_t> fill_;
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
    const NetworkState& n = network;
    const auto usable = [&](std::int32_t h) {
        const auto i = static_cast<std::size_t>(h);
        return access[i] >= 0 && (first[i] >= 0 || second[i] >= 0);
    };
    std::int32_t candidate = -1;
    for (std::int32_t h = 1; h <= n.network_edge_count && candidate < 0; ++h) {
        if (usable(h))
            candidate = h;
    }
    edge = -1;
    fraction = 0;
    distance = 0;
    // No usable edge: the location stays off the network.
    if (candidate < 0)
        return;
    float bound = edge_box_distance(x, y, candidate, 3);
    EdgePoint best;
    std::int32_t best_edge = -1;
    for (std::int32_t h = candidate; h <= n.network_edge_count; ++h) {
        if (!usable(h) || !(edge_box_distance(x, y, h, 1) < bound))
            continue;
        const EdgePoint p = getdist2edge(x, y, h);
        if (p.distance < bound) {
            best = p;
            best_edge = h;
            bound = p.distance;
        }
    }
    if (best_edge < 0) {
        best = getdist2edge(x, y, candidate);
        best_edge = candidate;
    }
    edge = best_edge;
    fraction = best.fraction;
    distance = best.distance;
    QuorExtend.ListSort.push_back(attach_detail::padded_number(edge) + attach_detail::padded_number(best.vertex) + " " +
                                  " " + format_pattern(best.along, "00000000.########", '.') + " " +
                                  attach_detail::shortest(best.x) + " " + attach_detail::shortest(best.y) + " " +
                                  attach_detail::shortest(best.distance) + " " + attach_detail::shortest(x) + " " +
                                  attach_detail::shortest(y) + " " + label);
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
    for (std::int32_t j = 1; j <= records; ++j) {
        const auto k = static_cast<std::size_t>(j);
        if ((every || one_kind) && selected[k]) {
            std::int32_t e = -1;
            float t = 0, d = 0;
            findedge(prefix + trim_blanks(points.labels[k - 1]), points.x[k - 1], points.y[k - 1], first, second,
                     access, e, t, d);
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
