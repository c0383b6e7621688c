// The open area map's rings, edges and vertices in memory.
#include "mapfiles/mapgeometry.h"

#include "mapfiles/mapfileset.h"
#include "platform/run_error.h"

#include <string>

namespace qv {

namespace mapgeometry_detail {
namespace {
// Every record of a member, in order.
template <class Get> auto read_all(int number, int length, Get get)
{
    const auto count = static_cast<std::int32_t>(member_length(number) / length);
    std::vector<decltype(get(1))> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t n = 1; n <= count; ++n)
        records.push_back(get(n));
    return records;
}
} // namespace
} // namespace mapgeometry_detail

void MapGeometry::load()
{
    ring_refs_ = mapgeometry_detail::read_all(mapfile_number::ring_refs, ring_ref_length, ring_ref_get);
    edge_refs_ = mapgeometry_detail::read_all(mapfile_number::edge_refs, edge_ref_length, edge_ref_get);
    rings_ = mapgeometry_detail::read_all(mapfile_number::nodes, node_record_length, [](std::int32_t n) {
        const NodeRecord r = node_get(n);
        return std::pair{r.first, r.last};
    });
    edges_ = mapgeometry_detail::read_all(mapfile_number::edges, edge_record_length, [](std::int32_t n) {
        const EdgeRecord r = edge_get(n);
        return std::pair{r.start_vertex, r.end_vertex};
    });
    vertices_ = mapgeometry_detail::read_all(mapfile_number::vertices, vertex_record_length, vertex_get);
}

void MapGeometry::set_ring_ref(std::int32_t i, std::int32_t entry)
{
    ring_ref_put(i, entry);
    ring_refs_[static_cast<std::size_t>(i) - 1] = entry;
}

void MapGeometry::past_end(std::int32_t n, std::size_t size)
{
    raise_error(err::input_past_end,
                "Input past end of file: record " + std::to_string(n) + " of a member of " + std::to_string(size));
}

} // namespace qv
