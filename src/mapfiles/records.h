// Record types of the map file set members .001 to .006 and their byte
// codecs. Every member is a file of fixed-length records in little-endian
// order with no header; the codecs write each field at its offset, so the
// layout never depends on the compiler's struct padding or the host's byte
// order.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t map_label_width = 32;

inline constexpr int area_record_length = 68;  // .001
inline constexpr int ring_ref_length = 4;      // .002
inline constexpr int node_record_length = 48;  // .003
inline constexpr int edge_ref_length = 4;      // .004
inline constexpr int edge_record_length = 64;  // .005
inline constexpr int vertex_record_length = 8; // .006

// .006: records 1 and 2 hold the extent (xmin, ymin) and (xmax, ymax),
// record 3 the version in x and the object type in y; vertices from 4 on.
inline constexpr std::int32_t first_vertex_record = 4;
inline constexpr float object_type_area = 1.0f;
inline constexpr float object_type_line = 2.0f;

struct VertexRecord {
    float x = 0;
    float y = 0;
};

struct AreaRecord {
    std::string label = std::string(map_label_width, ' ');
    std::int32_t first_ring = 0; // first index into .002
    std::int32_t last_ring = 0;
    float size = 0;
    float xmin = 0;
    float ymin = 0;
    float xmax = 0;
    float ymax = 0;
    float label_x = 0;
    float label_y = 0;
};

// A ring of an area map or a node of a line map (.003).
struct NodeRecord {
    std::string label = std::string(map_label_width, ' ');
    std::int32_t first = 0;    // first index into .004
    std::int32_t last = 0;     // 0 while a node has no entry yet
    std::int32_t position = 0; // line map: .006 record of the node
    std::int32_t position_copy = 0;
};

struct EdgeRecord {
    std::string label = std::string(map_label_width, ' ');
    std::int32_t start_vertex = 0; // .006 records
    std::int32_t end_vertex = 0;
    std::int32_t start_node = 0; // .003 records (line maps)
    std::int32_t end_node = 0;
    float xmin = 0;
    float ymin = 0;
    float xmax = 0;
    float ymax = 0;
};

using VertexBytes = std::array<char, vertex_record_length>;
using AreaBytes = std::array<char, area_record_length>;
using NodeBytes = std::array<char, node_record_length>;
using EdgeBytes = std::array<char, edge_record_length>;
using RefBytes = std::array<char, 4>;

VertexBytes encode(const VertexRecord& record);
AreaBytes encode(const AreaRecord& record);
NodeBytes encode(const NodeRecord& record);
EdgeBytes encode(const EdgeRecord& record);
RefBytes encode_ref(std::int32_t entry);

VertexRecord decode_vertex(const VertexBytes& bytes);
AreaRecord decode_area(const AreaBytes& bytes);
NodeRecord decode_node(const NodeBytes& bytes);
EdgeRecord decode_edge(const EdgeBytes& bytes);
std::int32_t decode_ref(const RefBytes& bytes);

// A label as the members store it: cut or blank-padded to 32 bytes.
std::string map_label(std::string_view text);

// Little-endian field access at a byte offset.
void put_integer(char* at, std::int16_t value);
void put_long(char* at, std::int32_t value);
void put_single(char* at, float value);
void put_double(char* at, double value);
std::int16_t get_integer(const char* at);
// Inline: the readers of the members call them for every field.
inline std::int32_t get_long(const char* at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return static_cast<std::int32_t>(bits);
}
inline float get_single(const char* at)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(get_long(at)));
}
double get_double(const char* at);

} // namespace qv
