// Edge simplification: Skeletonize, Douglas-Peucker and its smoothing.
#include "dissolve/simplify.h"

#include "shell/text.h"

#include <cmath>
#include <queue>

namespace qv {

namespace simplify_detail {
namespace {

// Thins the vertices of one edge by a method chosen from an option text. generalize_edge hands the
// edge on: Skeletonize and Douglas-Peucker give positions that pick turns into points, while
// Enhanced takes the Douglas-Peucker points and then drops or moves some of them. Distances for
// Douglas-Peucker come from Chord, and minimum_retained sets the count below which neither it nor
// the smoothing goes. The queue version and the scan version must agree, so both compare distances
// in single precision and prefer the later point when they are equal.
bool closed(const EdgePoints& p)
{
    return p.size() > 1 && p.x.front() == p.x.back() && p.y.front() == p.y.back();
}

double simplify_length(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

// The point at `distance` from (x1, y1) towards (x2, y2); straight up when
// the two coincide.
void newpnt(double x1, double y1, double x2, double y2, double distance, double& x, double& y)
{
    // Coinciding points stay out of this branch, where their length of 0 would be a divisor. The
    // distance is not capped by the segment: from (0, 0) towards (3, 4), a distance of 10 gives
    // (6, 8).
    if (x1 != x2 && y1 != y2) {
        const double l = simplify_length(x1, y1, x2, y2);
        x = x1 + (x2 - x1) * distance / l;
        y = y1 + (y2 - y1) * distance / l;
    } else if (x1 == x2) {
        x = x1;
        y = y2 < y1 ? y1 - distance : y1 + distance;
    } else {
        y = y1;
        x = x2 < x1 ? x1 - distance : x1 + distance;
    }
}

} // namespace
} // namespace simplify_detail

std::size_t minimum_retained(const EdgePoints& p)
{
    // Four points are the three corners of a triangle and the closing point; with fewer, a closed
    // edge would enclose nothing.
    return simplify_detail::closed(p) ? std::min<std::size_t>(p.size(), 4) : std::min<std::size_t>(p.size(), 2);
}

namespace simplify_detail {
namespace {

// The measure of one chord, its slope, intercept and foot divisor worked
// out once for all the points it spans.
class Chord {
public:
    Chord(const EdgePoints& p, std::size_t a, std::size_t b) : p_(p)
    {
        xa_ = p.x[a], ya_ = p.y[a];
        const double xb = p.x[b], yb = p.y[b];
        // A slope is worked out only when both coordinates differ, so it is neither infinite nor 0
        // and 1 / s_ can be formed.
        if (xa_ != xb && ya_ != yb) {
            kind_ = Kind::sloped;
            s_ = (yb - ya_) / (xb - xa_);
            c_ = ya_ - s_ * xa_;
            divisor_ = s_ + 1 / s_;
        } else {
            kind_ = ya_ != yb ? Kind::vertical : Kind::horizontal;
        }
    }
    float operator()(std::size_t k) const
    {
        const double xk = p_.x[k], yk = p_.y[k];
        switch (kind_) {
        case Kind::sloped: {
            // The perpendicular through k meets the chord at its foot.
            const double ck = yk + xk / s_;
            // For a chord from (0, 0) to (4, 4) the slope is 1, the intercept 0 and the divisor 2.
            // The point (4, 0) has ck = 4, so its foot is (2, 2) and its distance about 2.83.
            const double fx = (ck - c_) / divisor_;
            const double fy = s_ * fx + c_;
            return static_cast<float>(simplify_length(xk, yk, fx, fy));
        }
        case Kind::vertical: return static_cast<float>(std::fabs(xk - xa_));
        case Kind::horizontal: break;
        }
        return static_cast<float>(std::fabs(yk - ya_));
    }

private:
    enum class Kind { sloped, vertical, horizontal };
    // Held by reference, so the points must outlive the chord and stay unchanged while it is in
    // use.
    const EdgePoints& p_;
    Kind kind_ = Kind::horizontal;
    double xa_ = 0, ya_ = 0, s_ = 0, c_ = 0, divisor_ = 0;
};

} // namespace
} // namespace simplify_detail

float chord_distance(const EdgePoints& p, std::size_t a, std::size_t b, std::size_t k)
{
    return simplify_detail::Chord(p, a, b)(k);
}

std::vector<std::size_t> douglas_peucker(const EdgePoints& p, float tolerance)
{
    const std::size_t n = p.size();
    if (n < 3) {
        std::vector<std::size_t> all(n);
        for (std::size_t i = 0; i < n; ++i)
            all[i] = i;
        return all;
    }
    // A chord's farthest point: the largest distance first, on equal
    // distances the later point.
    struct Split {
        float d;
        std::size_t k, a, b;
        bool operator<(const Split& o) const { return d < o.d || (d == o.d && k < o.k); }
    };
    std::priority_queue<Split> queue;
    const auto farthest = [&](std::size_t a, std::size_t b) {
        // Neighbouring points have nothing between them to retain, so no split is queued.
        if (b - a < 2)
            return;
        // Starting below 0 lets a point at distance 0 be chosen too, which is needed while the
        // minimum count is not reached.
        Split best{-1, 0, a, b};
        const simplify_detail::Chord chord(p, a, b);
        for (std::size_t k = a + 1; k < b; ++k) {
            const float d = chord(k);
            if (d >= best.d)
                best.d = d, best.k = k;
        }
        queue.push(best);
    };
    std::vector<char> kept(n, 0);
    kept.front() = kept.back() = 1;
    std::size_t retained = 2;
    const std::size_t minimum = minimum_retained(p);
    farthest(0, n - 1);
    while (!queue.empty()) {
        const Split c = queue.top();
        // The top is the largest distance left, so once it is below the tolerance the others are
        // as well. Take the closed square (0,0), (1,0), (1,1), (0,1), (0,0) with tolerance 10: its
        // minimum of 4 forces in position 3 and then 2, although both distances are 1, and the
        // result is 0, 2, 3, 4.
        if (c.d < tolerance && retained >= minimum)
            break;
        queue.pop();
        kept[c.k] = 1;
        ++retained;
        farthest(c.a, c.k);
        farthest(c.k, c.b);
    }
    std::vector<std::size_t> out;
    out.reserve(retained);
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i])
            out.push_back(i);
    return out;
}

std::vector<std::size_t> douglas_peucker_scan(const EdgePoints& p, float tolerance)
{
    const std::size_t n = p.size();
    constexpr float unmeasured = 3.4028231E+38f;
    // Points 1..n; anchor a, floater b (0 once retained), distance d.
    std::vector<std::size_t> a(n + 1, 1), b(n + 1, n);
    std::vector<float> d(n + 1, unmeasured);
    const std::size_t minimum = minimum_retained(p);
    float largest = unmeasured;
    std::size_t retained = std::min<std::size_t>(n, 2);
    while (largest >= tolerance || retained < minimum) {
        largest = 0;
        std::size_t best = 0;
        for (std::size_t k = 2; k + 1 <= n; ++k) {
            if (b[k] < 1)
                continue;
            // Points count from 1 here but from 0 in the edge, hence the three subtractions.
            d[k] = chord_distance(p, a[k] - 1, b[k] - 1, k - 1);
            if (d[k] >= largest)
                largest = d[k], best = k;
        }
        // No point is left to measure and largest is 0, so a tolerance above 0 is what ends the
        // loop after the continue.
        if (best == 0) {
            if (retained < minimum)
                break; // nothing left to retain
            continue;
        }
        // Both parts of the loop condition are now false, so this leaves the loop without
        // retaining the point.
        if (largest < tolerance && retained >= minimum)
            continue;
        ++retained;
        // The points strictly inside the split chord get the new point as their nearer end: as
        // floater if they come before it, as anchor if after.
        for (std::size_t i = a[best] + 1; i + 1 <= b[best]; ++i) {
            if (i < best)
                b[i] = best;
            else if (i > best)
                a[i] = best;
        }
        // Cleared after the loop above, which still uses this value as its bound.
        b[best] = 0;
    }
    std::vector<std::size_t> out;
    for (std::size_t k = 1; k <= n; ++k)
        if (k == 1 || k == n || b[k] == 0 || d[k] >= tolerance)
            out.push_back(k - 1);
    return out;
}

std::vector<std::size_t> skeletonize(const EdgePoints& p, bool extremes)
{
    const std::size_t n = p.size();
    std::vector<char> kept(n, 0);
    // Leaves before front() and back(), which an empty vector does not allow.
    if (n == 0)
        return {};
    kept.front() = kept.back() = 1;
    if (extremes) {
        std::size_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
        for (std::size_t i = 1; i < n; ++i) {
            // Strict comparisons keep the first of equal extremes. One point may be several
            // extremes or an end point; the flags still list it once.
            if (p.x[i] < p.x[xmin])
                xmin = i;
            if (p.x[i] > p.x[xmax])
                xmax = i;
            if (p.y[i] < p.y[ymin])
                ymin = i;
            if (p.y[i] > p.y[ymax])
                ymax = i;
        }
        kept[xmin] = kept[xmax] = kept[ymin] = kept[ymax] = 1;
    }
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
        if (kept[i])
            out.push_back(i);
    return out;
}

EdgePoints pick(const EdgePoints& p, const std::vector<std::size_t>& positions)
{
    EdgePoints out;
    out.x.reserve(positions.size());
    out.y.reserve(positions.size());
    for (std::size_t i : positions) {
        out.x.push_back(p.x[i]);
        out.y.push_back(p.y[i]);
    }
    return out;
}

EdgePoints enhanced(const EdgePoints& original, float tolerance)
{
    EdgePoints p = pick(original, douglas_peucker(original, tolerance));
    const std::size_t minimum = minimum_retained(original);
    const std::size_t n = p.size();
    std::vector<char> live(n, 1);
    std::vector<std::size_t> prev(n), next(n);
    // The points left form a linked list over their positions, so neighbours are found without
    // moving the arrays.
    for (std::size_t i = 0; i < n; ++i)
        prev[i] = i == 0 ? 0 : i - 1, next[i] = i + 1;
    std::size_t retained = n;
    // Meant for inner points: the last point's next lies past the arrays. The loop below runs from
    // 1 to n - 2, which also keeps both ends in place.
    const auto remove = [&](std::size_t k) {
        live[k] = 0;
        next[prev[k]] = next[k];
        prev[next[k]] = prev[k];
        --retained;
    };
    const double tol = tolerance;
    for (int pass = 5; pass >= 1 && retained > minimum; --pass) {
        // The limits widen from pass to pass: with a tolerance of 10, l1 goes from about 2.83 to
        // 14.14 and l2 from 2 to 10. Two arms of length tol at a right angle end tol times the
        // root of 2 apart, so with both arms long enough the last pass acts on angles below 90
        // degrees, the first on those below about 16.
        const double l1 = tol * std::sqrt(2.0) / pass;
        const double l2 = tol / pass;
        bool changed = true;
        while (changed && retained > minimum) {
            changed = false;
            for (std::size_t k = 1; k + 1 < n && retained > minimum; ++k) {
                if (!live[k])
                    continue;
                const double ax = p.x[prev[k]], ay = p.y[prev[k]], bx = p.x[next[k]], by = p.y[next[k]];
                const double kx = p.x[k], ky = p.y[k];
                // Neighbours this close make k the tip of a narrow spike, whatever its height.
                if (simplify_detail::simplify_length(ax, ay, bx, by) < l1) {
                    remove(k);
                    changed = true;
                    continue;
                }
                // An arm no longer than l2 is represented by the neighbour itself, a longer one by
                // the point tol along it.
                double a2x = ax, a2y = ay, b2x = bx, b2y = by;
                if (simplify_detail::simplify_length(kx, ky, bx, by) > l2)
                    simplify_detail::newpnt(kx, ky, bx, by, tol, b2x, b2y);
                if (simplify_detail::simplify_length(ax, ay, kx, ky) > l2) {
                    simplify_detail::newpnt(kx, ky, ax, ay, tol, a2x, a2y);
                    if (simplify_detail::simplify_length(a2x, a2y, b2x, b2y) < l1) {
                        // The spike is blunted by moving k along the arm to its previous
                        // neighbour. Later points in this round already see the new position.
                        p.x[k] = static_cast<float>(a2x), p.y[k] = static_cast<float>(a2y);
                        changed = true;
                    }
                } else if (simplify_detail::simplify_length(ax, ay, b2x, b2y) < l1) {
                    remove(k);
                    changed = true;
                }
            }
        }
    }
    EdgePoints out;
    for (std::size_t i = 0; i < n; ++i)
        if (live[i]) {
            out.x.push_back(p.x[i]);
            out.y.push_back(p.y[i]);
        }
    return out;
}

GeneralizeMethod generalize_method(const std::string& option_text)
{
    // "Skeletonize" and " SKEL " both come down to "skel"; a text of fewer than four letters
    // matches nothing and gives unknown.
    const std::string head = to_lower(trim_blanks(option_text)).substr(0, 4);
    if (head == "skel")
        return GeneralizeMethod::skeletonize;
    if (head == "doug")
        return GeneralizeMethod::douglas_peucker;
    if (head == "enha")
        return GeneralizeMethod::enhanced;
    return GeneralizeMethod::unknown;
}

EdgePoints generalize_edge(const EdgePoints& p, GeneralizeMethod method, float tolerance, bool extremes)
{
    switch (method) {
    case GeneralizeMethod::skeletonize: return pick(p, skeletonize(p, extremes));
    case GeneralizeMethod::douglas_peucker: return pick(p, douglas_peucker(p, tolerance));
    case GeneralizeMethod::enhanced: return enhanced(p, tolerance);
    // An unknown method returns the edge unchanged.
    case GeneralizeMethod::unknown: break;
    }
    return p;
}

} // namespace qv
