// Polygon regions of the even-odd rule: the rings of an area on the local
// grid, combined one after the other as the window system combines polygon
// regions, and the one crossing test that every ring test uses, on grid
// points and on map coordinates alike.
//
// Border rule, that of filling pixel rows: a point on a ring's outline is
// inside when the ring extends from it towards greater x or greater rows.
// Rows grow southwards, so the west and north borders belong to a ring and
// the east and south ones do not; of two rings sharing a side exactly one
// holds the points of that side. Map coordinates are tested as (x, -y),
// which makes their rows grow southwards too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qv {

struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A point of map coordinates with its y turned over (row = -y).
struct MapPoint {
    double x = 0;
    double row = 0;
};

template <class Point> constexpr auto row_of()
{
    if constexpr (std::is_same_v<Point, GridPoint>)
        return &GridPoint::y;
    else
        return &MapPoint::row;
}

// Crossings of the ray from p towards greater x: an edge counts when its
// rows span p's half-open (top end included, bottom end not) and it
// crosses strictly east of p. Grid points compute exactly in 64 bits; map
// points in double, exact for the coordinate differences of any map whose
// coordinates carry seven significant digits on a common scale.
template <class Point> bool ring_crossings_odd(const std::vector<Point>& ring, Point p)
{
    using Wide = std::conditional_t<std::is_same_v<Point, GridPoint>, long long, double>;
    bool odd = false;
    const std::size_t n = ring.size();
    if (n == 0)
        return false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = ring[i], b = ring[j];
        const auto ya = static_cast<Wide>(a.*row_of<Point>()), yb = static_cast<Wide>(b.*row_of<Point>());
        const auto py = static_cast<Wide>(p.*row_of<Point>());
        if ((ya > py) == (yb > py))
            continue;
        // x of the crossing, compared without division.
        const Wide dy = yb - ya;
        const Wide lhs = (static_cast<Wide>(p.x) - static_cast<Wide>(a.x)) * dy;
        const Wide rhs = (static_cast<Wide>(b.x) - static_cast<Wide>(a.x)) * (py - ya);
        if (dy > 0 ? lhs < rhs : lhs > rhs)
            odd = !odd;
    }
    return odd;
}

// The region of rings on the grid combined by copy, OR or XOR, each ring
// filled in alternate (even-odd) mode. A point is tested against every ring
// and the answers are combined the same way.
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
    void add(std::vector<GridPoint> ring, Op op);
    bool contains(GridPoint p) const;
    bool empty() const { return rings_.empty(); }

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
    std::vector<Ring> rings_;
    std::uint32_t last_copy_ = 0;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> cells_;
    std::vector<std::uint32_t> wide_;
};

} // namespace qv
