// Cutting a convex cell to a ring group: the parts of every ring inside the
// cell, joined along the cell's boundary in its own direction.
#include "tessellation/voronoi_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qv {

// Clips each ring of the group against the convex cell, then rebuilds closed outlines from what is
// left. The cell's boundary is measured as one running length; ring_parts adds the runs of
// crossing rings to one shared list of chains, whose ends then get positions on that length.
// clip_cell walks from a chain's exit to the nearest following entry, adding the corners it
// passes, until it is back at its first chain. Rings wholly inside bypass the walk, and ring_holds
// places such islands and settles the case without chains. The side tests rely on the cell being
// clockwise.
bool ring_holds(const Ring& ring, double x, double y)
{
    bool inside = false;
    for (std::size_t i = 1; i < ring.x.size(); ++i) {
        const double xa = ring.x[i - 1], ya = ring.y[i - 1], xb = ring.x[i], yb = ring.y[i];
        // Counts crossings to the right of the point. The half-open test on y counts a vertex
        // shared by two edges once and skips horizontal edges, so yb - ya is never zero in the
        // division.
        if ((ya > y) != (yb > y) && x < xa + (y - ya) * (xb - xa) / (yb - ya))
            inside = !inside;
    }
    return inside;
}

namespace voronoi_clip_detail {
namespace {

struct ClipPoint {
    double x, y;
};

// A run of a ring inside the cell from one boundary point to another.
struct Chain {
    std::vector<ClipPoint> points;
    double entry = 0, exit = 0; // positions along the cell's boundary
};

// Keeps a reference to the cell, which must outlive it. The cell must be closed and not empty, as
// the corner count is its size less one.
class Boundary {
public:
    Boundary(const Ring& cell, double tolerance) : cell_(cell), tolerance_(tolerance)
    {
        corners_ = cell.x.size() - 1;
        // Holds one entry more than there are corners: a square of side 10 gives 0, 10, 20, 30,
        // 40, and the last is the perimeter.
        along_.push_back(0);
        for (std::size_t i = 0; i < corners_; ++i)
            along_.push_back(along_.back() + std::hypot(cell.x[i + 1] - cell.x[i], cell.y[i + 1] - cell.y[i]));
    }
    std::size_t corners() const { return corners_; }
    double perimeter() const { return along_.back(); }
    double corner_position(std::size_t i) const { return along_[i]; }
    ClipPoint corner(std::size_t i) const { return {cell_.x[i], cell_.y[i]}; }

    // The position of a point on (or next to) the boundary.
    double position(ClipPoint p) const
    {
        double best = std::numeric_limits<double>::infinity(), at = 0;
        for (std::size_t i = 0; i < corners_; ++i) {
            const double ex = cell_.x[i + 1] - cell_.x[i], ey = cell_.y[i + 1] - cell_.y[i];
            const double length2 = ex * ex + ey * ey;
            // Projects the point onto the edge; an edge of zero length uses its first corner
            // instead of dividing by zero.
            double t = length2 > 0 ? ((p.x - cell_.x[i]) * ex + (p.y - cell_.y[i]) * ey) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(cell_.x[i] + t * ex - p.x, cell_.y[i] + t * ey - p.y);
            if (d < best)
                best = d, at = along_[i] + t * (along_[i + 1] - along_[i]);
        }
        // The end of the boundary is its start again, so a point at the first corner must not get
        // two positions a whole perimeter apart.
        return at >= perimeter() - tolerance_ ? 0 : at;
    }

    // The part of segment p-q inside the cell as parameters t0 < t1 of it;
    // false when none. A segment along a cell edge is inside when it runs
    // the edge's way.
    bool inside_part(ClipPoint p, ClipPoint q, double& t0, double& t1) const
    {
        t0 = 0, t1 = 1;
        for (std::size_t i = 0; i < corners_; ++i) {
            const double ex = cell_.x[i + 1] - cell_.x[i], ey = cell_.y[i + 1] - cell_.y[i];
            // The cross products below are distance times edge length, so the tolerance is scaled
            // by the length to stay a distance.
            const double near = tolerance_ * std::hypot(ex, ey);
            // Positive means left of the edge, which is outside a clockwise cell; negative means
            // inside.
            double na = ex * (p.y - cell_.y[i]) - ey * (p.x - cell_.x[i]);
            double nb = ex * (q.y - cell_.y[i]) - ey * (q.x - cell_.x[i]);
            if (std::abs(na) <= near)
                na = 0;
            if (std::abs(nb) <= near)
                nb = 0;
            if (na == 0 && nb == 0) {
                if (ex * (q.x - p.x) + ey * (q.y - p.y) > 0)
                    continue;
                return false;
            }
            if (na <= 0 && nb <= 0)
                continue;
            // Reached also when one end only touches the edge from outside, so such a segment
            // leaves no part.
            if (na >= 0 && nb >= 0)
                return false;
            // The signs differ strictly here, so the divisor is not zero. With na = 30 and nb =
            // -10, t is 0.75: the segment comes in there and t0 rises to it; with the signs
            // swapped it goes out and t1 falls.
            const double t = na / (na - nb);
            if (na > 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        // Drops parts no longer than the tolerance, such as a segment that clips a corner.
        return t0 < t1 && (t1 - t0) * std::hypot(q.x - p.x, q.y - p.y) > tolerance_;
    }

private:
    const Ring& cell_;
    double tolerance_;
    std::size_t corners_ = 0;
    std::vector<double> along_;
};

ClipPoint at(const Ring& r, std::size_t i)
{
    return {r.x[i], r.y[i]};
}

void push(Ring& ring, ClipPoint p)
{
    if (!ring.x.empty() && ring.x.back() == p.x && ring.y.back() == p.y)
        return;
    ring.x.push_back(p.x), ring.y.push_back(p.y);
}

void close(Ring& ring)
{
    if (!ring.x.empty())
        push(ring, {ring.x.front(), ring.y.front()});
    if (ring.x.size() == 1)
        ring.x.push_back(ring.x.front()), ring.y.push_back(ring.y.front());
}

// The parts of one ring inside the cell: chains, or the whole ring when it
// lies inside (true).
bool ring_parts(const Ring& ring, const Boundary& boundary, std::vector<Chain>& chains)
{
    const std::size_t edges = ring.x.size() - 1;
    struct Part {
        double t0, t1;
        bool kept;
    };
    std::vector<Part> parts(edges);
    bool whole = true;
    for (std::size_t i = 0; i < edges; ++i) {
        Part& part = parts[i];
        part.kept = boundary.inside_part(at(ring, i), at(ring, i + 1), part.t0, part.t1);
        // Comparing with exactly 0 and 1 is sound because inside_part changes these values only at
        // a real crossing.
        whole = whole && part.kept && part.t0 == 0 && part.t1 == 1;
    }
    if (whole)
        return true;
    const auto joins = [&](std::size_t i) { // part i goes on from part i-1
        const Part& before = parts[(i + edges - 1) % edges];
        return parts[i].kept && before.kept && before.t1 == 1 && parts[i].t0 == 0;
    };
    std::size_t first = 0;
    // Looks for a part that begins a chain, so that a run across the ring's closing point stays in
    // one piece. With 6 edges and parts 5, 0 and 1 joined, first is 5 and one chain results, not
    // two.
    while (first < edges && (!parts[first].kept || joins(first)))
        ++first;
    if (first == edges)
        return false;
    for (std::size_t k = 0; k < edges; ++k) {
        const std::size_t i = (first + k) % edges;
        if (!parts[i].kept)
            continue;
        const ClipPoint p = at(ring, i), q = at(ring, i + 1);
        const Part& part = parts[i];
        // Uncut ends take the ring's own vertex unchanged, so no rounding enters and push can
        // recognise equal points.
        const ClipPoint from = part.t0 == 0 ? p : ClipPoint{p.x + part.t0 * (q.x - p.x), p.y + part.t0 * (q.y - p.y)};
        const ClipPoint to = part.t1 == 1 ? q : ClipPoint{p.x + part.t1 * (q.x - p.x), p.y + part.t1 * (q.y - p.y)};
        if (!joins(i)) {
            chains.push_back({});
            chains.back().points.push_back(from);
        }
        chains.back().points.push_back(to);
    }
    return false;
}

} // namespace
} // namespace voronoi_clip_detail

std::vector<Piece> clip_cell(const Ring& cell, const std::vector<Ring>& group, double inside_x, double inside_y,
                             double tolerance)
{
    std::vector<Piece> pieces;
    // A closed triangle has four points, so anything shorter has no area.
    if (cell.x.size() < 4 || group.empty())
        return pieces;
    const voronoi_clip_detail::Boundary boundary(cell, tolerance);
    std::vector<voronoi_clip_detail::Chain> chains;
    std::vector<const Ring*> inside_islands;
    bool outer_inside = false;
    for (std::size_t r = 0; r < group.size(); ++r) {
        if (group[r].x.size() < 4)
            continue;
        if (voronoi_clip_detail::ring_parts(group[r], boundary, chains)) {
            if (r == 0)
                outer_inside = true;
            else
                inside_islands.push_back(&group[r]);
        }
    }
    const double perimeter = boundary.perimeter();
    for (voronoi_clip_detail::Chain& c : chains) {
        c.entry = boundary.position(c.points.front());
        c.exit = boundary.position(c.points.back());
    }
    // Join the chains along the boundary: after a chain leaves the cell the
    // outline follows the boundary to the next chain that enters it.
    std::vector<bool> used(chains.size(), false);
    // Each chain not yet used starts a piece and is used once, so one cell can give several
    // pieces.
    for (std::size_t s = 0; s < chains.size(); ++s) {
        if (used[s])
            continue;
        Piece piece;
        std::size_t c = s;
        // Each further pass takes an unused chain, so the bound is enough to get back to chain s.
        for (std::size_t guard = 0; guard <= chains.size(); ++guard) {
            used[c] = true;
            for (const voronoi_clip_detail::ClipPoint& p : chains[c].points)
                voronoi_clip_detail::push(piece.outline, p);
            const double from = chains[c].exit;
            std::size_t next = chains.size();
            double best = std::numeric_limits<double>::infinity();
            for (std::size_t k = 0; k < chains.size(); ++k) {
                // The starting chain stays a candidate although used, since reaching its entry is
                // what closes the outline.
                if (used[k] && k != s)
                    continue;
                // Distance onwards along the boundary: with a perimeter of 40, exit 35 and entry 3
                // give -32, hence 8. Near-equal positions count as 0, or rounding could turn a
                // direct join into a full lap.
                double d = chains[k].entry - from;
                if (std::abs(d) <= tolerance)
                    d = 0;
                else if (d < 0)
                    d += perimeter;
                if (d < best)
                    best = d, next = k;
            }
            if (next == chains.size())
                break;
            std::vector<std::pair<double, std::size_t>> corners;
            for (std::size_t i = 0; i < boundary.corners(); ++i) {
                double d = boundary.corner_position(i) - from;
                // A corner at the exit itself is moved a full lap on, so it is not added again. In
                // the square of side 10, from exit 35 to entry 3, corner 0 lies at 5 and is added;
                // corner 10 lies at 15, beyond the entry at 8.
                if (d <= tolerance)
                    d += perimeter;
                if (d < best - tolerance)
                    corners.emplace_back(d, i);
            }
            std::sort(corners.begin(), corners.end());
            for (const auto& corner : corners)
                voronoi_clip_detail::push(piece.outline, boundary.corner(corner.second));
            // Tested after the corners are added, because the last stretch back to the first entry
            // needs its corners too.
            if (next == s)
                break;
            c = next;
        }
        voronoi_clip_detail::close(piece.outline);
        if (piece.outline.x.size() >= 4)
            pieces.push_back(std::move(piece));
    }
    if (outer_inside) {
        Piece piece;
        piece.outline = group[0];
        // No ring edge passes through the cell, so it lies wholly in or out of the outer ring, and
        // one point decides. If in, the cell itself is the outline.
        pieces.push_back(std::move(piece));
    } else if (chains.empty() && ring_holds(group[0], inside_x, inside_y)) {
        Piece piece;
        piece.outline = cell;
        pieces.push_back(std::move(piece));
    }
    for (const Ring* island : inside_islands) {
        // The middle of the first edge stands for the whole island, and the first piece holding it
        // takes it; an island held by none is left out.
        const double x = (island->x[0] + island->x[1]) / 2, y = (island->y[0] + island->y[1]) / 2;
        for (Piece& piece : pieces) {
            if (ring_holds(piece.outline, x, y)) {
                piece.islands.push_back(*island);
                break;
            }
        }
    }
    return pieces;
}

} // namespace qv
