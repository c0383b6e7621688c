// The minimum spanning tree over the locations of a square distance table:
// links of least total distance found by always taking the shortest link
// between two locations of different trees, saved as a BNA file of
// two-point lines or as a flow file; and its CREATE SPANNING TREE section.
#pragma once

#include "mapfiles/distancefile.h"
#include "project/logwriter.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

struct SpanLink {
    std::int32_t column = 0; // the first location
    std::int32_t row = 0;    // the second
    float distance = 0;
    bool written = true; // false for a nearest-neighbours link between two linked locations
};

// The links in the order found, from the n x m matrix and its column index
// (.014). Cells below 0 (no distance) never link. Each column keeps its
// place in its index between steps, since a row once in the column's tree
// stays there. `apart` is the number of trees left when no distance joins
// them (1 when the tree is whole). `step` is called after each link; a
// false return stops the search.
std::vector<SpanLink> spanning_links(const distfile::MatrixFile& matrix, const distfile::IndexFile& column_index,
                                     std::int32_t n, std::int32_t m, bool full_tree, std::int32_t& apart,
                                     const std::function<bool(std::int32_t)>& step = {});

void spantree_effe();
LogSection spantree_dump();
void spantree_load();

} // namespace qv
