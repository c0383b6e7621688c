// Point-in-polygon matching over the selected areas of the active map.
#include "geometry/pip.h"

#include "geometry/polygonrows.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/region.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace pip_detail {
namespace {

// The points in buckets of a square grid over their box, so that an area
// looks only at the points near its own box.
class PointBuckets {
public:
    // Keeps references to x and y rather than copies, so both vectors must outlive the grid and
    // stay unchanged. Points count from 1 to n. A NaN or infinite coordinate leaves its point out
    // of both the box and the buckets, so in_box can't return it and it stays unmatched.
    PointBuckets(const std::vector<float>& x, const std::vector<float>& y, std::int32_t n) : x_(x), y_(y)
    {
        for (std::int32_t l = 1; l <= n; ++l) {
            if (!std::isfinite(x[l]) || !std::isfinite(y[l]))
                continue;
            if (!any_) {
                xmin_ = xmax_ = x[l], ymin_ = ymax_ = y[l];
                any_ = true;
            }
            xmin_ = std::min(xmin_, x[l]), xmax_ = std::max(xmax_, x[l]);
            ymin_ = std::min(ymin_, y[l]), ymax_ = std::max(ymax_, y[l]);
        }
        // Aims at about four points a bucket when they are evenly spread: 400 points give
        // sqrt(100) = 10, a 10 by 10 grid. With 3 points the root truncates to 0, and the lower
        // bound of 1 keeps one bucket.
        side_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n) / 4)));
        buckets_.resize(static_cast<std::size_t>(side_) * side_);
        for (std::int32_t l = 1; l <= n; ++l) {
            if (std::isfinite(x[l]) && std::isfinite(y[l]))
                buckets_[static_cast<std::size_t>(cell(y[l], ymin_, ymax_)) * side_ + cell(x[l], xmin_, xmax_)]
                    .push_back(l);
        }
    }
    // The points in the box, bounds included, in ascending order.
    void in_box(float xmin, float ymin, float xmax, float ymax, std::vector<std::int32_t>& out) const
    {
        out.clear();
        if (!any_ || xmax < xmin_ || xmin > xmax_ || ymax < ymin_ || ymin > ymax_)
            return;
        // The overlap test above makes this clipping valid. Query bounds go through the same
        // cell() as the points did, and cell() never decreases as v grows, so no point of the box
        // can lie in a bucket outside this range.
        const int c0 = cell(std::max(xmin, xmin_), xmin_, xmax_), c1 = cell(std::min(xmax, xmax_), xmin_, xmax_);
        const int r0 = cell(std::max(ymin, ymin_), ymin_, ymax_), r1 = cell(std::min(ymax, ymax_), ymin_, ymax_);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                for (std::int32_t l : buckets_[static_cast<std::size_t>(r) * side_ + c]) {
                    const float px = x_[l], py = y_[l];
                    // Buckets on the rim of the range can also hold points outside the box, hence
                    // the exact comparison.
                    if (px >= xmin && px <= xmax && py >= ymin && py <= ymax)
                        out.push_back(l);
                }
            }
        }
        // Buckets are visited row by row, which mixes the point numbers. Ascending order matters
        // to PIP_proc, whose pick mode stops a part at its first hit.
        std::sort(out.begin(), out.end());
    }

private:
    int cell(float v, float low, float high) const
    {
        // Points all on one vertical or horizontal line give an extent of zero; everything then
        // goes to cell 0 instead of dividing by zero.
        if (!(high > low))
            return 0;
        const double t = (static_cast<double>(v) - low) / (static_cast<double>(high) - low) * side_;
        // The highest coordinate needs the clamp: with low 0, high 10 and side_ 5, v = 10 gives t
        // = 5, one past the last cell, and becomes 4.
        return std::clamp(static_cast<int>(t), 0, side_ - 1);
    }
    const std::vector<float>& x_;
    const std::vector<float>& y_;
    bool any_ = false;
    float xmin_ = 0, ymin_ = 0, xmax_ = 0, ymax_ = 0;
    int side_ = 1;
    std::vector<std::vector<std::int32_t>> buckets_;
};

// One part of an area: its outer ring's ring-list position and its rings.
struct Part {
    std::int32_t position = 0;
    std::vector<std::vector<MapPoint>> rings;
    bool holds(MapPoint p) const
    {
        bool inside = false;
        // Each ring that holds the point flips the result, so a point in a lake is flipped by the
        // outer ring and again by the lake, and ends outside.
        for (const auto& ring : rings)
            inside = inside != ring_crossings_odd(ring, p);
        return inside;
    }
};

} // namespace
} // namespace pip_detail

void PIP_proc(std::vector<std::int32_t>& match_ring, std::vector<std::int32_t>& match_area,
              const std::vector<double>& x, const std::vector<double>& y, std::int32_t n, PipSelection selection)
{
    guarded(
        "PIP_proc",
        [&] {
            loader_display::begin("Matching points and polygons");
            ActiveAreaMap map;
            if (!active_area_map_open(map, "Points are matched to the areas of a Map File containing polygons: the "
                                           "project has none"))
                return;
            // The pre-test compares Single values, as the points are tested.
            std::vector<float> fx(static_cast<std::size_t>(n) + 1), fy(static_cast<std::size_t>(n) + 1);
            for (std::int32_t l = 1; l <= n; ++l)
                fx[l] = static_cast<float>(x[l]), fy[l] = static_cast<float>(y[l]);
            const pip_detail::PointBuckets buckets(fx, fy, n);
            const bool pick_mode = shell.map_tool_state == 3;
            std::vector<std::int32_t> candidates;
            polygon_rows(map.areas, [&](std::int32_t k) {
                if (!rc_table.row().selectcode && !pick_mode)
                    return;
                trace_at(300);
                // Also leaves the record in the shared mapfiles.area_rec, which thus holds the
                // last area visited.
                const AreaRecord area = mapfiles.area_rec = area_get(k);
                buckets.in_box(area.xmin, area.ymin, area.xmax, area.ymax, candidates);
                const auto test = [&](const pip_detail::Part& part) {
                    for (std::int32_t l : candidates) {
                        // The y sign is flipped here and on the ring vertices below; both must
                        // change together. The box query above uses unflipped values.
                        if (match_ring[l] != 0 || !part.holds({fx[l], -static_cast<double>(fy[l])}))
                            continue;
                        match_ring[l] = part.position;
                        match_area[l] = k;
                        if (pick_mode && (rc_table.row().selectcode || selection.marks_new)) {
                            RcRow row = rc_table.row();
                            row.selectcode = true;
                            rc_table.update(row);
                            // Leaves just this part's test; later parts of the same area are still
                            // tested.
                            return;
                        }
                    }
                };
                pip_detail::Part part;
                for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
                    trace_at(310);
                    const std::int32_t entry = map.geo.ring_ref(i);
                    const auto [first, last] = map.geo.ring(entry < 0 ? -entry : entry);
                    std::vector<MapPoint> ring;
                    map.geo.ring_points(first, last, [&](const VertexRecord& p) {
                        ring.push_back({p.x, -static_cast<double>(p.y)});
                    });
                    // A positive entry after the first opens a new part, so the finished one is
                    // tested first. Entries 5, -6, 7 give one part of rings 5 and 6, then one of
                    // ring 7.
                    if (i != area.first_ring && entry > 0) {
                        test(part);
                        part = pip_detail::Part{};
                    }
                    if (part.rings.empty())
                        part.position = i;
                    part.rings.push_back(std::move(ring));
                }
                // The last part has no following outer ring to trigger its test.
                if (!part.rings.empty())
                    test(part);
            });
            loader_display::end();
        },
        loader_display::end);
    // Also after an early way out without an error.
    loader_display::end();
}

} // namespace qv
