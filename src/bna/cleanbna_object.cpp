// The cleaning of one BNA object: duplicate points, retraced spikes,
// overlapping sections and "eight" shapes of a polygon's rings, lines that
// run back over themselves, and the walk over a polygon's parts that drops
// slivers and partial parts, keeps holes with their outer ring and may
// split off islands.
#include "bna/cleanbna_work.h"

#include "bna/bna_format.h"
#include "bna/move_xy.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace qv::bnaclean {

namespace cleanbna_object_detail {
namespace {

struct Ring {
    int start = 0, end = 0;
};

using Points = std::vector<Point>;

// Replaces p[from..to] by `with`; the rings after `r` follow the change.
void replace_span(Points& p, std::vector<Ring>& rings, std::size_t r, int from, int to, const Points& with)
{
    p.erase(p.begin() + from, p.begin() + to + 1);
    p.insert(p.begin() + from, with.begin(), with.end());
    const int delta = static_cast<int>(with.size()) - (to - from + 1);
    rings[r].end += delta;
    for (std::size_t later = r + 1; later < rings.size(); ++later) {
        rings[later].start += delta;
        rings[later].end += delta;
    }
}

Points span(const Points& p, int from, int to)
{
    return from <= to ? Points(p.begin() + from, p.begin() + to + 1) : Points{};
}

bool prints_alike(Point a, Point b)
{
    return bnaio::number_text(a.x) == bnaio::number_text(b.x) && bnaio::number_text(a.y) == bnaio::number_text(b.y);
}

class ObjectWork {
public:
    ObjectWork(Cleaner& cleaner, Object& object) : c_(cleaner), o_(object), p_(object.p) {}

    void run()
    {
        const std::int32_t c = o_.count;
        const int n = std::abs(c);
        if (c_.options.nodes_only && c <= -2) {
            const Point last = p_[static_cast<std::size_t>(n)];
            p_.resize(3);
            p_[2] = last;
            c_.counters.duplicates += n - 2;
            accept();
            return;
        }
        if (n < 2) {
            accept();
            return;
        }
        drop_duplicates();
        if (c >= 4) {
            polygon_repairs();
            if (o_.n() > 0)
                walk_parts();
        } else {
            retracing_line();
        }
        accept();
    }

private:
    int n() const { return o_.n(); }

    // A point equal to the one kept before it goes, unless it repeats the
    // first point between rings.
    void drop_duplicates()
    {
        const int n = this->n();
        Points kept{p_[0], p_[1]};
        for (int q = 2; q <= n; ++q) {
            const Point point = p_[static_cast<std::size_t>(q)];
            if (point == kept.back() && !(point == p_[1] && kept.size() >= 3 && q < n - 1)) {
                ++c_.counters.duplicates;
                continue;
            }
            kept.push_back(point);
        }
        p_ = std::move(kept);
    }

    void polygon_repairs()
    {
        int n = this->n();
        if (n > 3 && p_[n].x != p_[1].x && p_[n].y != p_[1].y) {
            p_.resize(1); // not closed
            return;
        }
        if (n <= 3)
            return;
        std::vector<Ring> rings;
        Ring ring{1, n};
        for (int j = 2; j <= n - 1; ++j) {
            if (p_[j] == p_[1]) {
                ring.end = j;
                rings.push_back(ring);
                ring = Ring{j + 1, n};
            }
        }
        rings.push_back(ring);
        for (std::size_t r = 0; r < rings.size(); ++r)
            remove_spikes(rings, r);
        for (std::size_t r = 0; r < rings.size(); ++r) {
            if (split_loop(rings, r))
                break;
        }
    }

    // The boundary runs out to p[i] and straight back: p[i] and its return
    // go.
    void remove_spikes(std::vector<Ring>& rings, std::size_t r)
    {
        int i = rings[r].start + 2;
        while (i < rings[r].end - 2) {
            if (p_[i - 1] == p_[i + 1]) {
                replace_span(p_, rings, r, i, i + 1, {});
                ++c_.counters.retraced;
                if (i > rings[r].start + 2)
                    --i;
            } else {
                ++i;
            }
        }
    }

    // The first place where the ring comes back to a point it passed: an
    // edge run back (overlap) or a touch in one point ("eight"). The loop
    // becomes a part of its own after the ring. True when repaired.
    bool split_loop(std::vector<Ring>& rings, std::size_t r)
    {
        const int s = rings[r].start, e = rings[r].end;
        for (int i = s + 2; i <= e - 1; ++i) {
            for (int k = s + 1; k <= i - 1; ++k) {
                if (!(p_[i] == p_[k]))
                    continue;
                if (p_[i - 1] == p_[k - 1] || p_[i - 1] == p_[k + 1])
                    continue;
                const bool overlap = p_[i + 1] == p_[k - 1];
                if (!overlap && p_[i + 1] == p_[k + 1])
                    continue;
                Points ring = span(p_, s, overlap ? k - 2 : k);
                const Points rest = span(p_, i + 1, e);
                const Points loop = span(p_, k, i);
                ring.insert(ring.end(), rest.begin(), rest.end());
                ring.insert(ring.end(), loop.begin(), loop.end());
                ring.push_back(p_[1]);
                replace_span(p_, rings, r, s, e, ring);
                ++(overlap ? c_.counters.overlaps : c_.counters.eights);
                return true;
            }
        }
        return false;
    }

    // A line that runs out and back along itself, turning at its middle.
    void retracing_line()
    {
        const int n = this->n();
        if (o_.count > -2 || n <= 0 || n % 2 == 0)
            return;
        for (int front = 1, back = n; front < back; ++front, --back) {
            if (!(p_[front] == p_[back]))
                return;
        }
        if (c_.options.halve_retracing) {
            p_.resize(static_cast<std::size_t>(n / 2 + 2));
            ++c_.counters.halved;
        } else {
            p_.resize(1);
        }
    }

    double term(int j) const
    {
        return (static_cast<double>(p_[j].x) - p_[j - 1].x) * (static_cast<double>(p_[j - 1].y) + p_[j].y) / 2;
    }

    // Walks the parts of a polygon: a part closes where the list returns to
    // its first point. Areas are positive for clockwise rings.
    void walk_parts()
    {
        const bool split = c_.options.split_islands != 0;
        double area = 0, outer = 0;
        int opening = 1, limit = 1, islands_seen = 1, holes_since_split = 0, removals = 0;
        int i = 1;
        while (i < n()) {
            const int j = i + 1;
            if (!(p_[j] == p_[1])) {
                if (j > limit)
                    area += term(j);
                i = j;
                continue;
            }
            if (accepted_ == 0) {
                area += term(j);
                if (area > 0 && j >= 4) {
                    accepted_ = 1;
                    mark_ = 1;
                    pending_start_ = 1;
                    pending_end_ = j;
                    opening = j;
                    outer = area;
                    area = 0;
                    limit = j + 1;
                    i = j;
                } else {
                    // The running area carries into the next first part.
                    p_.erase(p_.begin() + 1, p_.begin() + j);
                    ++removals;
                    i = 1;
                }
                continue;
            }
            const int o = opening;
            const bool hooked = j - o >= 5 && p_[j - 1] == p_[o + 1];
            if (std::fabs(area) < 1e-6 * outer || !hooked) {
                // A sliver, or a part that is no ring hooked to the first point.
                p_.erase(p_.begin() + o + 1, p_.begin() + j + 1);
                ++removals;
                area = 0;
                i = o;
                continue;
            }
            if (split && area > 0) {
                holes_since_split = 0;
                ++islands_seen;
                write_pending();
                mark_ = o;
                pending_start_ = o + 1;
                pending_end_ = j - 1;
                limit = j + 1;
                ++accepted_;
                if (area > outer)
                    outer = area;
            } else if (split && area < 0) {
                ++holes_since_split;
                if (islands_seen > 1 && holes_since_split == 1) {
                    // The island closes where the first point stood after it.
                    for (int q = pending_end_; q >= pending_start_; --q)
                        p_[q + 1] = p_[q];
                    mark_ = pending_start_;
                    ++pending_start_;
                    ++pending_end_;
                }
                if (prints_alike(p_[j - 1], p_[pending_start_]) && pending_end_ + 2 < j) {
                    Point moved = p_[j - 1];
                    move_xy(p_[j - 2].x, p_[j - 2].y, moved.x, moved.y, p_[pending_end_ + 2].x, p_[pending_end_ + 2].y);
                    p_[j - 1] = moved;
                    p_[pending_end_ + 1] = moved;
                }
                pending_end_ = j;
                p_[j] = p_[pending_start_];
                limit = j + 1;
            }
            opening = j;
            area = 0;
            i = j;
        }
        opening_ = opening;
        if (n() > 1)
            c_.counters.slivers += removals;
        if (n() == 1)
            p_.resize(1);
        walked_ = true;
    }

    // Writes the pending part; a second part of the same object is
    // relabelled with the unique-labels option.
    void write_pending()
    {
        if (parts_of_object_ > 0 && c_.options.unique_labels)
            c_.relabel(o_);
        c_.write(o_, pending_end_ - pending_start_ + 1, pending_start_, pending_end_);
        if (parts_of_object_ > 0)
            ++c_.counters.islands;
        ++parts_of_object_;
    }

    void accept()
    {
        const int n = this->n();
        if (walked_ && c_.options.split_islands && accepted_ >= 1 && mark_ < n - 2) {
            if (accepted_ == 1) {
                pending_start_ = mark_;
                pending_end_ = opening_;
            }
            write_pending();
            return;
        }
        const std::int32_t c = o_.count;
        if ((c == 1 && n == 1) || (c <= -2 && n > 1) || (c >= 4 && n > 3)) {
            c_.write(o_, c <= -2 ? -n : n, 1, n);
        } else {
            ++c_.counters.removed;
        }
    }

    Cleaner& c_;
    Object& o_;
    Points& p_;
    bool walked_ = false;
    int accepted_ = 0;
    int mark_ = 1, opening_ = 1;
    int pending_start_ = 1, pending_end_ = 0;
    int parts_of_object_ = 0;
};

} // namespace
} // namespace cleanbna_object_detail

void Cleaner::clean(Object& object)
{
    cleanbna_object_detail::ObjectWork(*this, object).run();
}

} // namespace qv::bnaclean
