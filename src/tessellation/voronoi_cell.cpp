// Voronoi cells by incremental cuts, with the candidates of each cell drawn
// from bucket grids.
#include "tessellation/voronoi_cell.h"

#include "mapview/drawing.h"
#include "platform/workers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

namespace qv {

// Places four artificial neighbours by mirroring the location in the top, right, bottom and left
// side of the box, in that order. The bisector with a mirror image falls on the side itself, or
// half the margin outside it: for x = 3 and xmax = 10 the right neighbour is at 17 and the
// bisector at 10, and with a margin of 2 they are at 19 and 11.
void frame_neighbours(double x, double y, const FrameBox& box, double margin_x, double margin_y, double out_x[4],
                      double out_y[4])
{
    out_x[0] = x, out_y[0] = 2 * box.ymax - y + margin_y;
    out_x[1] = 2 * box.xmax - x + margin_x, out_y[1] = y;
    out_x[2] = x, out_y[2] = 2 * box.ymin - y - margin_y;
    out_x[3] = 2 * box.xmin - x - margin_x, out_y[3] = y;
}

// Begins the cell as a rectangle. Neighbours 0 and 2 must share the location's x, and 1 and 3 its
// y; only then is the midpoint of two successive neighbours a corner. For location (3, 4) the
// neighbours (3, 16) and (17, 4) give (10, 10).
void VoronoiCell::start(double x, double y, const double neighbour_x[4], const double neighbour_y[4])
{
    x1_ = x, y1_ = y;
    // The same cell object is reused for many locations, so the vertices of the previous one must
    // go before indexes 0 to 3 are handed out again.
    cx_.clear(), cy_.clear(), next_.clear();
    for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        add_vertex((neighbour_x[k] + neighbour_x[k1]) / 2, (neighbour_y[k] + neighbour_y[k1]) / 2);
        // The links run clockwise from the top right corner, and the last vertex leads back to the
        // first.
        next_[static_cast<std::size_t>(k)] = k1;
    }
    start_ = 0;
    measure();
}

// Vertices are only appended until the next start, so indexes stay valid through all cuts. The
// link of 0 is a placeholder that the caller must replace.
std::int32_t VoronoiCell::add_vertex(double x, double y)
{
    cx_.push_back(x), cy_.push_back(y), next_.push_back(0);
    return static_cast<std::int32_t>(cx_.size() - 1);
}

// Walks the linked ring to find the farthest vertex from the location and the number of points. It
// must run after every change of the ring, as build decides from max_dist_ when to stop.
void VoronoiCell::measure()
{
    std::int32_t v = start_, count = 0;
    max_dist_ = 0;
    // A ring cannot have more vertices than were ever added, so this bound ends the walk even if
    // the links never return to the start.
    const auto limit = static_cast<std::int32_t>(cx_.size());
    do {
        const std::size_t i = static_cast<std::size_t>(v);
        max_dist_ = std::max(max_dist_, std::sqrt((cy_[i] - y1_) * (cy_[i] - y1_) + (cx_[i] - x1_) * (cx_[i] - x1_)));
        v = next_[i];
    } while (v != start_ && ++count < limit);
    // The last step back to the start is not counted, so a square leaves count at 3 and gives 5:
    // its four vertices and the repeated closing point.
    point_count_ = count + 2;
}

// Cuts away the part of the cell beyond the bisector between location and candidate. The ring is
// convex, so the vertices to remove form one unbroken run, which is replaced by at most two new
// vertices. Returns false with the ring untouched when nothing is cut or too little would remain.
bool VoronoiCell::cut(double xc, double yc)
{
    // side > 0: the vertex is nearer the candidate than the location.
    const double ux = xc - x1_, uy = yc - y1_;
    const double mx = (x1_ + xc) / 2, my = (y1_ + yc) / 2;
    // The side value is the distance from the bisector times the length of (ux, uy), so the
    // tolerance is scaled by that length too. Vertices this close count as lying on the bisector
    // and are reused, which avoids tiny edges beside them.
    const double tolerance = 1e-12 * std::hypot(ux, uy) * (std::hypot(ux, uy) + max_dist_);
    side_.resize(cx_.size());
    std::int32_t v = start_, best = start_, ring = 0;
    double best_side = -std::numeric_limits<double>::infinity();
    const auto limit = static_cast<std::int32_t>(cx_.size());
    do {
        const std::size_t i = static_cast<std::size_t>(v);
        double s = ux * (cx_[i] - mx) + uy * (cy_[i] - my);
        if (std::abs(s) <= tolerance)
            s = 0;
        side_[i] = s;
        if (s > best_side)
            best_side = s, best = v;
        v = next_[i];
    } while (v != start_ && ++ring < limit);
    ++ring;
    // No vertex is nearer the candidate, so the bisector misses the cell or merely touches it.
    if (!(best_side > 0))
        return false;
    const auto side = [&](std::int32_t k) { return side_[static_cast<std::size_t>(k)]; };
    const auto after = [&](std::int32_t k) { return next_[static_cast<std::size_t>(k)]; };
    // The run of vertices nearer the candidate ends at a; b to d stay.
    std::int32_t a = best, steps = 0;
    while (side(after(a)) > 0) {
        a = after(a);
        // The step counts here and below end the walk should the signs around the ring never
        // change as expected.
        if (++steps > ring)
            return false;
    }
    const std::int32_t b = after(a);
    std::int32_t d = b, kept = 1;
    while (!(side(after(d)) > 0)) {
        d = after(d);
        if (++kept > ring)
            return false;
    }
    const std::int32_t e = after(d);
    // A new vertex is needed only where an edge truly crosses the bisector. If b or d has side 0,
    // it already lies there and serves as the end of the cut.
    const bool new_exit = side(b) < 0, new_entry = side(d) < 0;
    // Fewer than three vertices would enclose no area. This test comes before the first change to
    // the links, so refusing leaves the cell as it was.
    if (kept + new_exit + new_entry < 3)
        return false;
    const auto between = [&](std::int32_t p, std::int32_t q) {
        const std::size_t i = static_cast<std::size_t>(p), k = static_cast<std::size_t>(q);
        // The side values vary linearly along an edge. With location (0, 0), candidate (1, 0) and
        // a square from -1 to 1, the bottom edge goes from 0.5 to -1.5, so t = 0.25 and the
        // crossing is at x = 0.5.
        const double t = side_[i] / (side_[i] - side_[k]);
        return std::pair{cx_[i] + t * (cx_[k] - cx_[i]), cy_[i] + t * (cy_[k] - cy_[i])};
    };
    std::int32_t exit = b;
    if (new_exit) {
        const auto [x, y] = between(a, b);
        exit = add_vertex(x, y);
        next_[static_cast<std::size_t>(exit)] = b;
    }
    std::int32_t entry = d;
    if (new_entry) {
        const auto [x, y] = between(d, e);
        entry = add_vertex(x, y);
        next_[static_cast<std::size_t>(d)] = entry;
    }
    // This link closes the ring along the bisector. The removed vertices stay in the arrays, but
    // no link of the ring reaches them.
    next_[static_cast<std::size_t>(entry)] = exit;
    // The old start may be among the removed vertices, whereas entry is certainly on the new ring.
    start_ = entry;
    measure();
    return true;
}

// Gives the ring in link order with its first point repeated at the end. It relies on point_count_
// from the last measure.
void VoronoiCell::points(std::vector<double>& x, std::vector<double>& y) const
{
    x.clear(), y.clear();
    std::int32_t v = start_;
    for (std::int32_t k = 1; k < point_count_; ++k) {
        x.push_back(cx_[static_cast<std::size_t>(v)]);
        y.push_back(cy_[static_cast<std::size_t>(v)]);
        v = next_[static_cast<std::size_t>(v)];
    }
    x.push_back(x.front()), y.push_back(y.front());
}

// The members of one group: a grid of square buckets over their box.
struct VoronoiCells::Group {
    std::vector<std::int32_t> members;
    double x0 = 0, y0 = 0, size = 1;
    int columns = 1, rows = 1;
    // The items of bucket b are bucket_items from bucket_start[b] up to, but not including,
    // bucket_start[b + 1]; buckets are numbered row by row.
    std::vector<std::int32_t> bucket_start, bucket_items;

    // The clamp puts members on or beyond the last bucket edge into the last column, so each
    // member has a bucket even when the column count is capped.
    int column_of(double x) const { return std::clamp(static_cast<int>((x - x0) / size), 0, columns - 1); }
    int row_of(double y) const { return std::clamp(static_cast<int>((y - y0) / size), 0, rows - 1); }
};

namespace voronoi_cell_detail {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Members on lines, sorted: (across, along, member).
using Line = std::vector<std::tuple<double, double, std::int32_t>>;

// Hands each member of `line` the members nearest below and above it along
// the line among those with its across-value (0 where none).
template <typename Set> void line_neighbours(const Line& line, const Set& set)
{
    // The line must be sorted, so that equal across-values form one run. Members at the same place
    // share their neighbours and are never each other's: along-values 2, 5, 5, 9 of members 4, 1,
    // 7, 3 give both 1 and 7 the neighbours 4 and 3. Zero can mean none because locations count
    // from 1.
    for (std::size_t i = 0; i < line.size();) {
        std::size_t end = i;
        while (end < line.size() && std::get<0>(line[end]) == std::get<0>(line[i]))
            ++end;
        std::int32_t below = 0;
        for (std::size_t k = i; k < end;) {
            std::size_t same = k;
            while (same < end && std::get<1>(line[same]) == std::get<1>(line[k]))
                ++same;
            const std::int32_t above = same < end ? std::get<2>(line[same]) : 0;
            for (std::size_t q = k; q < same; ++q)
                set(std::get<2>(line[q]), below, above);
            below = std::get<2>(line[k]);
            k = same;
        }
        i = end;
    }
}

// A cell's candidates in (distance, slot) order.
struct Candidate {
    double dist;
    // The slot only breaks ties between equal distances; m is the location whose coordinates are
    // used.
    std::int32_t slot, m;
    bool operator>(const Candidate& o) const { return dist != o.dist ? dist > o.dist : slot > o.slot; }
};

// The scratch of one thread's cells, kept from cell to cell.
struct BuildScratch {
    std::vector<Candidate> heap; // a heap by std::greater
    std::vector<float> bearings_seen;
    std::vector<Candidate> batch;
    std::vector<float> batch_bearing;
};

} // namespace
} // namespace voronoi_cell_detail

// Prepares, for each positive group number, the row and column neighbours and the bucket grid that
// build reads. Locations with group 0 or less stay at -1 and take part in no other cell.
VoronoiCells::VoronoiCells(const std::vector<double>& x, const std::vector<double>& y,
                           const std::vector<std::int32_t>& group)
    : x_(x), y_(y), group_of_(group.size(), -1), line_(group.size())
{
    std::vector<std::pair<std::int32_t, std::int32_t>> keyed;
    for (std::size_t m = 1; m < group.size(); ++m) {
        if (group[m] > 0)
            keyed.emplace_back(group[m], static_cast<std::int32_t>(m));
    }
    // Sorting by group, then location, makes each group one run with its members in ascending
    // order.
    stable_sort_on_cores(keyed, std::less<>());
    for (std::size_t i = 0; i < keyed.size();) {
        Group* g = new Group;
        groups_.push_back(g);
        const std::int32_t key = keyed[i].first;
        for (; i < keyed.size() && keyed[i].first == key; ++i) {
            g->members.push_back(keyed[i].second);
            group_of_[static_cast<std::size_t>(keyed[i].second)] = static_cast<std::int32_t>(groups_.size() - 1);
        }
        double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
        for (std::int32_t m : g->members) {
            const double px = x[static_cast<std::size_t>(m)], py = y[static_cast<std::size_t>(m)];
            xmin = std::min(xmin, px), xmax = std::max(xmax, px);
            ymin = std::min(ymin, py), ymax = std::max(ymax, py);
        }
        // Rows, then columns, one sorted list at a time.
        for (const bool rows : {true, false}) {
            voronoi_cell_detail::Line line; // (y, x) or (x, y)
            line.reserve(g->members.size());
            for (std::int32_t m : g->members) {
                const double px = x[static_cast<std::size_t>(m)], py = y[static_cast<std::size_t>(m)];
                line.emplace_back(rows ? py : px, rows ? px : py, m);
            }
            stable_sort_on_cores(line, std::less<>());
            voronoi_cell_detail::line_neighbours(line, [&](std::int32_t m, std::int32_t below, std::int32_t above) {
                LineNeighbours& near = line_[static_cast<std::size_t>(m)];
                (rows ? near.left : near.below) = below;
                (rows ? near.right : near.above) = above;
            });
        }
        // About two locations per bucket.
        const double span = std::max(xmax - xmin, ymax - ymin);
        const double buckets = std::max(1.0, static_cast<double>(g->members.size()) / 2);
        // For 50 members over 100 by 40 this aims at 25 buckets: the size is 100 / 5 = 20, with 6
        // columns and 3 rows. When all members share one place the span is 0, and size 1 avoids a
        // division by zero.
        g->size = span > 0 ? std::max(span / std::ceil(std::sqrt(buckets)), span * 1e-9) : 1;
        g->x0 = xmin, g->y0 = ymin;
        g->columns = std::max(1, static_cast<int>(std::min(4096.0, std::floor((xmax - xmin) / g->size) + 1)));
        g->rows = std::max(1, static_cast<int>(std::min(4096.0, std::floor((ymax - ymin) / g->size) + 1)));
        const std::size_t cells = static_cast<std::size_t>(g->columns) * static_cast<std::size_t>(g->rows);
        g->bucket_start.assign(cells + 1, 0);
        std::vector<std::size_t> bucket(g->members.size());
        for (std::size_t k = 0; k < g->members.size(); ++k) {
            const std::size_t m = static_cast<std::size_t>(g->members[k]);
            bucket[k] = static_cast<std::size_t>(g->row_of(y[m])) * static_cast<std::size_t>(g->columns) +
                        static_cast<std::size_t>(g->column_of(x[m]));
            // Counts are kept one place further on, so that the running sum turns them into
            // starts: counts 2, 0, 3 become 0, 2, 2, 5.
            ++g->bucket_start[bucket[k] + 1];
        }
        for (std::size_t c = 0; c < cells; ++c)
            g->bucket_start[c + 1] += g->bucket_start[c];
        g->bucket_items.resize(g->members.size());
        // A copy of the starts serves as write positions, leaving bucket_start intact for the
        // lookups.
        std::vector<std::int32_t> fill(g->bucket_start.begin(), g->bucket_start.end() - 1);
        for (std::size_t k = 0; k < g->members.size(); ++k)
            g->bucket_items[static_cast<std::size_t>(fill[bucket[k]]++)] = g->members[k];
    }
}

// The groups are allocated in the constructor and owned here.
VoronoiCells::~VoronoiCells()
{
    for (Group* g : groups_)
        delete g;
}

// The count includes the location itself, so 1 means that it is alone or in no group.
std::int32_t VoronoiCells::neighbour_count(std::int32_t j) const
{
    const std::int32_t g = group_of_[static_cast<std::size_t>(j)];
    return g < 0 ? 1 : static_cast<std::int32_t>(groups_[static_cast<std::size_t>(g)]->members.size());
}

// Starts from a rectangle and cuts it with the other members of the group, nearest first, until
// none left can reach the cell. It changes only the given cell and per-thread scratch, so threads
// may run it at once with a cell each.
void VoronoiCells::build(std::int32_t j, const FrameBox& box, double margin_x, double margin_y, VoronoiCell& cell) const
{
    const double x1 = x_[static_cast<std::size_t>(j)], y1 = y_[static_cast<std::size_t>(j)];
    double nx[4], ny[4];
    frame_neighbours(x1, y1, box, margin_x, margin_y, nx, ny);
    const std::int32_t gi = group_of_[static_cast<std::size_t>(j)];
    // Without a group nothing but the frame bounds the cell.
    if (gi < 0) {
        cell.start(x1, y1, nx, ny);
        return;
    }
    const Group& g = *groups_[static_cast<std::size_t>(gi)];
    using voronoi_cell_detail::Candidate;
    using voronoi_cell_detail::infinity;
    // The nearest location on each side of the same row and column.
    const LineNeighbours& line = line_[static_cast<std::size_t>(j)];
    const auto at = [](const std::vector<double>& v, std::int32_t m) { return v[static_cast<std::size_t>(m)]; };
    // A neighbour in the same row or column replaces the mirror image only if it is nearer. It
    // keeps the alignment that start needs, and members farther along that line cannot cut any
    // deeper.
    if (line.right)
        nx[1] = std::min(nx[1], at(x_, line.right));
    if (line.left)
        nx[3] = std::max(nx[3], at(x_, line.left));
    if (line.above)
        ny[0] = std::min(ny[0], at(y_, line.above));
    if (line.below)
        ny[2] = std::max(ny[2], at(y_, line.below));
    cell.start(x1, y1, nx, ny);

    // Candidates in (distance, slot) order; location 1 stands in slot j
    // while cell j is built, as the current location takes slot 1.
    thread_local voronoi_cell_detail::BuildScratch scratch;
    std::vector<Candidate>& heap = scratch.heap;
    // The scratch keeps its memory between cells, but its contents belong to the previous cell.
    heap.clear();
    const auto push = [&](const Candidate& c) {
        heap.push_back(c);
        std::push_heap(heap.begin(), heap.end(), std::greater<>());
    };
    const auto pop = [&] {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        heap.pop_back();
    };
    const int bx = g.column_of(x1), by = g.row_of(y1);
    int r = -1;
    double reach = 0; // every location not yet pushed lies at least this far
    bool all = false;
    const auto visit = [&](int c, int row) {
        const std::size_t b =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(g.columns) + static_cast<std::size_t>(c);
        for (std::int32_t k = g.bucket_start[b]; k < g.bucket_start[b + 1]; ++k) {
            const std::int32_t m = g.bucket_items[static_cast<std::size_t>(k)];
            const double xm = x_[static_cast<std::size_t>(m)], ym = y_[static_cast<std::size_t>(m)];
            // Members in the same row or column were dealt with by the starting rectangle. This
            // also drops members at the location's own place, which have no bisector with it.
            if (m == j || xm == x1 || ym == y1)
                continue;
            push({std::sqrt((ym - y1) * (ym - y1) + (xm - x1) * (xm - x1)), m == 1 ? j : m, m});
        }
    };
    // Visits the next square ring of buckets around the location's own, then works out how near an
    // unvisited member could still be.
    const auto widen = [&] {
        ++r;
        const int c0 = bx - r, c1 = bx + r, r0 = by - r, r1 = by + r;
        for (int c = std::max(c0, 0); c <= std::min(c1, g.columns - 1); ++c) {
            if (r0 >= 0)
                visit(c, r0);
            // For r = 0 both rows are the same bucket, which must not be pushed twice.
            if (r1 < g.rows && r1 != r0)
                visit(c, r1);
        }
        // The corners were visited with the top and bottom rows, so the side columns leave them
        // out.
        for (int row = std::max(r0 + 1, 0); row <= std::min(r1 - 1, g.rows - 1); ++row) {
            if (c0 >= 0)
                visit(c0, row);
            if (c1 < g.columns && c1 != c0)
                visit(c1, row);
        }
        // Only sides with buckets beyond the ring limit the reach. With x0 = 0, size 20 and x1 =
        // 50, the columns allow 10 after the first bucket and 30 after the next ring. If no side
        // is left it stays infinite and all members have been seen.
        reach = infinity;
        if (c0 > 0)
            reach = std::min(reach, x1 - (g.x0 + c0 * g.size));
        if (c1 < g.columns - 1)
            reach = std::min(reach, g.x0 + (c1 + 1) * g.size - x1);
        if (r0 > 0)
            reach = std::min(reach, y1 - (g.y0 + r0 * g.size));
        if (r1 < g.rows - 1)
            reach = std::min(reach, g.y0 + (r1 + 1) * g.size - y1);
        all = reach == infinity;
    };
    widen();
    std::vector<float>& bearings_seen = scratch.bearings_seen;
    std::vector<Candidate>& batch = scratch.batch;
    std::vector<float>& batch_bearing = scratch.batch_bearing;
    bearings_seen.clear();
    for (;;) {
        // Push until every location at the top's single-precision distance
        // is in the heap.
        for (;;) {
            if (all)
                break;
            // A candidate's bisector lies at half its distance, so it can cut only when nearer
            // than twice the farthest vertex: with that vertex at 5, candidates from 10 on change
            // nothing.
            const double stop = 2 * cell.max_dist();
            if (heap.empty() ? reach >= stop : heap.front().dist >= stop && reach >= stop)
                return;
            if (!heap.empty()) {
                // Distances that round to the top's single value lie below the next single value.
                // The reach must pass that, with a little slack for rounding, or an unseen member
                // could belong to the same batch.
                const double ceiling =
                    std::nextafter(static_cast<float>(heap.front().dist), std::numeric_limits<float>::infinity());
                if (reach > ceiling * (1 + 1e-9))
                    break;
            }
            widen();
        }
        if (heap.empty() || !(2 * cell.max_dist() > heap.front().dist))
            return;
        // Candidates of one single-precision distance hide one another by
        // bearing: of those on one ray the last in order stays.
        batch.clear(), batch_bearing.clear();
        const float level = static_cast<float>(heap.front().dist);
        while (!heap.empty() && static_cast<float>(heap.front().dist) == level) {
            const Candidate c = heap.front();
            pop();
            batch.push_back(c);
            batch_bearing.push_back(segment_angle(static_cast<float>(x_[static_cast<std::size_t>(c.m)]),
                                                  static_cast<float>(y_[static_cast<std::size_t>(c.m)]),
                                                  static_cast<float>(x1), static_cast<float>(y1)));
        }
        for (std::size_t k = 0; k < batch.size(); ++k) {
            const float b = batch_bearing[k];
            const bool hidden = std::find(bearings_seen.begin(), bearings_seen.end(), b) != bearings_seen.end() ||
                                std::find(batch_bearing.begin() + static_cast<std::ptrdiff_t>(k) + 1,
                                          batch_bearing.end(), b) != batch_bearing.end();
            if (hidden)
                continue;
            // Each cut can shrink the cell, so the limit is tested again. The batch and the heap
            // are in distance order, so nothing later can cut either.
            if (!(2 * cell.max_dist() > batch[k].dist))
                return;
            cell.cut(x_[static_cast<std::size_t>(batch[k].m)], y_[static_cast<std::size_t>(batch[k].m)]);
        }
        // Bearings are added only after the whole batch is done, since otherwise each candidate
        // would find its own and be hidden. From now on they hide farther candidates on the same
        // rays.
        bearings_seen.insert(bearings_seen.end(), batch_bearing.begin(), batch_bearing.end());
    }
}

} // namespace qv
