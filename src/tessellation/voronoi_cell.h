// The Voronoi cell of one location, built incrementally: a rectangle made
// by the bisectors towards four frame neighbours, cut by the bisector of
// every other location in order of increasing distance until no farther
// location can reach it. VoronoiCells feeds each cell its candidates from
// per-group bucket grids in (distance, slot) order, the order a sort of all
// locations by distance would give, so a cell is cut by the same locations
// in the same order whatever the number of locations.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

struct FrameBox {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};

// A convex ring of vertices, clockwise with y upwards. Vertex numbers are
// never reused within one cell; `next` links the ring.
class VoronoiCell {
public:
    // The rectangle around (x, y) halfway to the neighbours above, right,
    // below and left (indexes 0 to 3); the ring starts at the top-right
    // corner.
    void start(double x, double y, const double neighbour_x[4], const double neighbour_y[4]);
    // Cuts the cell by the bisector between the location and (xc, yc);
    // false when the bisector does not reach the cell or a cut would leave
    // fewer than three vertices (the ring is then as before). A crossing on
    // a vertex is that vertex.
    bool cut(double xc, double yc);
    double max_dist() const { return max_dist_; }
    // Vertices on the ring plus one, the closing point.
    std::int32_t point_count() const { return point_count_; }
    // The ring from its start, clockwise, the first point repeated last.
    void points(std::vector<double>& x, std::vector<double>& y) const;

private:
    std::int32_t add_vertex(double x, double y);
    void measure();

    double x1_ = 0, y1_ = 0;
    std::vector<double> cx_, cy_;
    std::vector<std::int32_t> next_;
    std::vector<double> side_; // scratch of cut(), by vertex number
    std::int32_t start_ = 0;
    std::int32_t point_count_ = 0;
    double max_dist_ = 0;
};

// The locations of one run, from index 1 (index 0 unused): x and y as
// stored, and the group of each: locations meet only within one group; a
// location of group 0 or less gets no cell.
class VoronoiCells {
public:
    VoronoiCells(const std::vector<double>& x, const std::vector<double>& y, const std::vector<std::int32_t>& group);
    ~VoronoiCells();
    VoronoiCells(const VoronoiCells&) = delete;
    VoronoiCells& operator=(const VoronoiCells&) = delete;

    // 1 + the number of other locations of j's group.
    std::int32_t neighbour_count(std::int32_t j) const;
    // Builds the cell of location j inside `box`: the frame neighbours are
    // j's reflections in the box's sides, moved outwards by `margin` in x
    // and in y, and on each side the nearest location of its group on the
    // same row or column takes the place of the reflection.
    void build(std::int32_t j, const FrameBox& box, double margin_x, double margin_y, VoronoiCell& cell) const;

private:
    struct Group;
    // The group's locations nearest to a location on its row (left,
    // right) and column (below, above); 0 where there are none.
    struct LineNeighbours {
        std::int32_t left = 0, right = 0, below = 0, above = 0;
    };
    const std::vector<double>& x_;
    const std::vector<double>& y_;
    std::vector<std::int32_t> group_of_; // index into groups_, -1 none
    std::vector<LineNeighbours> line_;
    std::vector<Group*> groups_;
};

// The reflections of (x, y) in the sides of `box`, moved outwards by the
// margins: above, right, below, left.
void frame_neighbours(double x, double y, const FrameBox& box, double margin_x, double margin_y, double out_x[4],
                      double out_y[4]);

} // namespace qv
