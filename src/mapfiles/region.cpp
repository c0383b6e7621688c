// Polygon regions on the local grid.
#include "mapfiles/region.h"

namespace qv {

// The index is the ring's place in the order of combining, so the cell lists and wide_ ascend
// simply by being appended to. A ring without points is still stored: as a copy it moves
// last_copy_ and so empties the region.
void Region::add(std::vector<GridPoint> ring, Op op)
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
    // A box of 8 by 8 cells (64) is still listed cell by cell; one of 13 by 5 (65) goes to wide_.
    if (static_cast<long>(x1 - x0 + 1) * (y1 - y0 + 1) > wide_cells) {
        wide_.push_back(index);
        return;
    }
    for (int cy = y0; cy <= y1; ++cy) {
        for (int cx = x0; cx <= x1; ++cx)
            cells_[cell_key(cx, cy)].push_back(index);
    }
}

bool Region::contains(GridPoint p) const
{
    static const std::vector<std::uint32_t> none;
    const auto found = cells_.find(cell_key(cell_of(p.x), cell_of(p.y)));
    const std::vector<std::uint32_t>& cell = found == cells_.end() ? none : found->second;
    // Both lists ascend; merged, they give the candidates in the order the
    // rings were added.
    auto a = std::lower_bound(cell.begin(), cell.end(), last_copy_);
    auto b = std::lower_bound(wide_.begin(), wide_.end(), last_copy_);
    bool inside = false;
    while (a != cell.end() || b != wide_.end()) {
        const bool take_a = b == wide_.end() || (a != cell.end() && *a < *b);
        const std::uint32_t index = take_a ? *a++ : *b++;
        const Ring& ring = rings_[index];
        // Skipping suits a copy too: the last copy is the first candidate, when inside is still
        // false.
        if (!ring.box.holds(p))
            continue;
        const bool in = ring_crossings_odd(ring.points, p);
        inside = ring.op == Op::copy ? in : ring.op == Op::combine_or ? (inside || in) : (inside != in);
    }
    return inside;
}

} // namespace qv
