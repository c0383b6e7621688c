// The rings, edges and vertices of the open area map file set (.002 to
// .006), read once from start to end: walks that take rings edge by edge in
// any order would otherwise seek once per vertex. Every index is checked
// against what the member holds.
#pragma once

#include "mapfiles/records.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

class MapGeometry {
public:
    void load();
    std::int32_t ring_ref(std::int32_t i) const { return at(ring_refs_, i); }
    // Writes the .002 entry and keeps the copy in step.
    void set_ring_ref(std::int32_t i, std::int32_t entry);
    std::int32_t edge_ref(std::int32_t k) const { return at(edge_refs_, k); }
    // first and last .004 index of a ring
    std::pair<std::int32_t, std::int32_t> ring(std::int32_t n) const { return at(rings_, n); }
    // start and end vertex of an edge
    std::pair<std::int32_t, std::int32_t> edge(std::int32_t n) const { return at(edges_, n); }
    VertexRecord vertex(std::int32_t n) const { return at(vertices_, n); }

    // The points of one ring in walking order: of each edge its start point
    // in walking direction and its inner points, so the ring closes by
    // itself. `visit(VertexRecord)` is called per point.
    template <class Visit> void ring_points(std::int32_t first_entry, std::int32_t last_entry, Visit visit) const
    {
        for (std::int32_t k = first_entry; k <= last_entry; ++k) {
            const std::int32_t entry = edge_ref(k);
            const auto [start, end] = edge(entry < 0 ? -entry : entry);
            if (entry > 0) {
                for (std::int32_t v = start; v < end; ++v)
                    visit(vertex(v));
            } else {
                for (std::int32_t v = end; v > start; --v)
                    visit(vertex(v));
            }
        }
    }

private:
    template <class T> static T at(const std::vector<T>& records, std::int32_t n)
    {
        if (n < 1 || static_cast<std::size_t>(n) > records.size())
            past_end(n, records.size());
        return records[static_cast<std::size_t>(n) - 1];
    }
    [[noreturn]] static void past_end(std::int32_t n, std::size_t size);
    std::vector<std::int32_t> ring_refs_, edge_refs_;
    std::vector<std::pair<std::int32_t, std::int32_t>> rings_, edges_;
    std::vector<VertexRecord> vertices_;
};

} // namespace qv
