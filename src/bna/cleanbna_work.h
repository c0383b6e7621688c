// Private to the BNA cleaning: one object as the run read it, the run's
// counters, and the cleaning of one object (points, rings, lines and the
// parts of a polygon) that hands what it keeps to the run's part writer.
#pragma once

#include "bna/state.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv::bnaclean {

struct Point {
    float x = 0, y = 0;
};
inline bool operator==(Point a, Point b)
{
    return a.x == b.x && a.y == b.y;
}

struct Counters {
    std::int32_t duplicates = 0;
    std::int32_t slivers = 0; // slivers and partial parts
    std::int32_t overlaps = 0;
    std::int32_t retraced = 0;
    std::int32_t eights = 0;
    std::int32_t halved = 0;
    std::int32_t removed = 0; // whole objects not written
    std::int32_t islands = 0; // parts written beyond the first of their object
    std::int32_t relabelled = 0;
};

struct Object {
    // Label fields as the header holds them: quotes and the comma included;
    // the secondary field is empty for a header with one label.
    std::string primary, secondary;
    std::int32_t count = 0; // signed, as read
    // The points from index 1; index 0 is unused.
    std::vector<Point> p{Point{}};
    int n() const { return static_cast<int>(p.size()) - 1; }
};

struct Cleaner {
    const BnaCleanOptions& options;
    Counters& counters;
    // Writes points from..to of the object under a header with `count`.
    std::function<void(Object&, std::int32_t count, int from, int to)> write;
    // Gives a further part written from the same object a label of its own.
    std::function<void(Object&)> relabel;

    // Cleans an object whose points are all read (normalised and snapped)
    // and writes what is kept.
    void clean(Object& object);
};

} // namespace qv::bnaclean
