// The simplification of one edge's vertices: Skeletonize keeps the end
// points, Douglas-Peucker the points that lie at least the tolerance from
// the simplified line, Enhanced smooths the spikes Douglas-Peucker leaves.
// End points never move or go, so neighbouring areas keep one boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct EdgePoints {
    std::vector<float> x, y;
    std::size_t size() const { return x.size(); }
};

// The fewest points an edge keeps: 2, or for a closed edge (first point
// equal to the last) its count, but at most 4.
std::size_t minimum_retained(const EdgePoints& p);

// The distance of point k from the chord a-b as the method measures it:
// to the line through a and b, a vertical or horizontal chord by the one
// coordinate that differs (a closed edge's first chord counts as horizontal).
float chord_distance(const EdgePoints& p, std::size_t a, std::size_t b, std::size_t k);

// Positions (from 0, ascending) of the points Douglas-Peucker retains; the
// tolerance must be positive. Chords are split by a priority queue: the
// largest distance first, on equal distances the later point.
std::vector<std::size_t> douglas_peucker(const EdgePoints& p, float tolerance);
// The same result by the plain loop that rescans every point per retained
// point (quadratic; a reference for tests).
std::vector<std::size_t> douglas_peucker_scan(const EdgePoints& p, float tolerance);

// The end points, and with `extremes` also the first points of smallest and
// largest x and y, in their order.
std::vector<std::size_t> skeletonize(const EdgePoints& p, bool extremes);

// Douglas-Peucker, then five smoothing passes; points may move.
EdgePoints enhanced(const EdgePoints& p, float tolerance);

EdgePoints pick(const EdgePoints& p, const std::vector<std::size_t>& positions);

enum class GeneralizeMethod { skeletonize, douglas_peucker, enhanced, unknown };
// By the first four letters of the method text, lower-cased.
GeneralizeMethod generalize_method(const std::string& option_text);

// One edge simplified by `method` (not unknown).
EdgePoints generalize_edge(const EdgePoints& p, GeneralizeMethod method, float tolerance, bool extremes);

} // namespace qv
