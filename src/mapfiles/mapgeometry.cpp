// The open area map's rings, edges and vertices in memory.
#include "mapfiles/mapgeometry.h"

#include "mapfiles/mapfileset.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {
// Every record of a member, in order, read a run of records at a time and
// decoded from its bytes: a read and a full decoding (labels included) per
// record cost more than the rest of the walks that use them.
template <class Decode> auto read_all(int number, int length, Decode decode)
{
    constexpr std::int32_t run = 4096;
    const auto count = static_cast<std::int32_t>(member_length(number) / length);
    std::vector<decltype(decode(static_cast<const char*>(nullptr)))> records;
    records.reserve(static_cast<std::size_t>(count));
    std::vector<char> bytes;
    for (std::int32_t first = 1; first <= count; first += run) {
        const std::int32_t n = std::min(run, count - first + 1);
        bytes.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(length));
        if (!file_read_at(number, static_cast<long long>(first - 1) * length, bytes.data(), bytes.size()))
            raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number));
        for (std::int32_t k = 0; k < n; ++k)
            records.push_back(decode(bytes.data() + static_cast<std::ptrdiff_t>(k) * length));
    }
    return records;
}

// The pair of longs at byte 32 of a node or an edge record: the first and
// last edge entry of a ring, the start and end vertex of an edge.
std::pair<std::int32_t, std::int32_t> span_at_32(const char* record)
{
    return {get_long(record + 32), get_long(record + 36)};
}
} // namespace

void MapGeometry::load()
{
    ring_refs_ = read_all(mapfile_number::ring_refs, ring_ref_length, get_long);
    edge_refs_ = read_all(mapfile_number::edge_refs, edge_ref_length, get_long);
    rings_ = read_all(mapfile_number::nodes, node_record_length, span_at_32);
    edges_ = read_all(mapfile_number::edges, edge_record_length, span_at_32);
    vertices_ = read_all(mapfile_number::vertices, vertex_record_length, [](const char* record) {
        return VertexRecord{get_single(record), get_single(record + 4)};
    });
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
