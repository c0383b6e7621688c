// Byte codecs of the map file set records: each field at its offset,
// little-endian, labels as 32 blank-padded bytes.
#include "mapfiles/records.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv {

// Fields are written byte by byte through shifts, so the stored order is low byte first whatever
// the byte order of the machine, and `at` needs no alignment. The caller provides room for the two
// bytes.
void put_integer(char* at, std::int16_t value)
{
    // Going through the unsigned type gives negative values their two's complement bits: -2
    // becomes 0xFFFE, stored as FE FF.
    const auto bits = static_cast<std::uint16_t>(value);
    at[0] = static_cast<char>(bits & 0xFFu);
    at[1] = static_cast<char>((bits >> 8) & 0xFFu);
}

std::int16_t get_integer(const char* at)
{
    // The step through unsigned char matters where char is signed: a byte FE would otherwise widen
    // to a negative number and set all the bits above it.
    const auto low = static_cast<unsigned>(static_cast<unsigned char>(at[0]));
    const auto high = static_cast<unsigned>(static_cast<unsigned char>(at[1]));
    // Narrowing to 16 bits before the signed cast brings the sign back: FE FF gives 0xFFFE, hence
    // -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void put_double(char* at, double value)
{
    // Copies the bit pattern rather than converting the number, so get_double returns exactly what
    // was stored, negative zero included.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
}

double get_double(const char* at)
{
    std::uint64_t bits = 0;
    // Each byte is widened to 64 bits before the shift, since shifts of up to 56 would overrun an
    // int.
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    return std::bit_cast<double>(bits);
}

void put_long(char* at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((bits >> (8 * i)) & 0xFFu);
}

void put_single(char* at, float value)
{
    // A float travels as its 32 bits through put_long: 1.0f is 0x3F800000, stored as 00 00 80 3F.
    put_long(at, static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

std::string map_label(std::string_view text)
{
    // Cuts a longer text by bytes; a shorter or empty one is filled with blanks by the resize
    // below, so the result has the full width in every case.
    std::string label(text.substr(0, map_label_width));
    label.resize(map_label_width, ' ');
    return label;
}

namespace records_detail {
namespace {
void put_label(char* at, const std::string& label)
{
    // The cap keeps a long label from running into the field that follows; a 5-byte label is
    // followed by 27 blanks, and no terminator is written.
    const std::size_t n = std::min(label.size(), map_label_width);
    std::memcpy(at, label.data(), n);
    std::memset(at + n, ' ', map_label_width - n);
}

std::string get_label(const char* at)
{
    // The padding stays in the result, so compare it with a text passed through map_label, not
    // with the bare text.
    return std::string(at, map_label_width);
}
} // namespace
} // namespace records_detail

VertexBytes encode(const VertexRecord& record)
{
    VertexBytes b{};
    put_single(&b[0], record.x);
    put_single(&b[4], record.y);
    return b;
}

// The offsets here and in decode_area must change together: the label fills bytes 0 to 31, and the
// nine 4-byte fields after it end at byte 67.
AreaBytes encode(const AreaRecord& record)
{
    AreaBytes b{};
    records_detail::put_label(&b[0], record.label);
    put_long(&b[32], record.first_ring);
    put_long(&b[36], record.last_ring);
    put_single(&b[40], record.size);
    put_single(&b[44], record.xmin);
    put_single(&b[48], record.ymin);
    put_single(&b[52], record.xmax);
    put_single(&b[56], record.ymax);
    put_single(&b[60], record.label_x);
    put_single(&b[64], record.label_y);
    return b;
}

NodeBytes encode(const NodeRecord& record)
{
    NodeBytes b{};
    records_detail::put_label(&b[0], record.label);
    put_long(&b[32], record.first);
    put_long(&b[36], record.last);
    put_long(&b[40], record.position);
    // Stored as given, not derived from `position`: whoever fills the record sets both.
    put_long(&b[44], record.position_copy);
    return b;
}

EdgeBytes encode(const EdgeRecord& record)
{
    EdgeBytes b{};
    records_detail::put_label(&b[0], record.label);
    put_long(&b[32], record.start_vertex);
    put_long(&b[36], record.end_vertex);
    put_long(&b[40], record.start_node);
    put_long(&b[44], record.end_node);
    put_single(&b[48], record.xmin);
    put_single(&b[52], record.ymin);
    put_single(&b[56], record.xmax);
    put_single(&b[60], record.ymax);
    return b;
}

RefBytes encode_ref(std::int32_t entry)
{
    RefBytes b{};
    put_long(&b[0], entry);
    return b;
}

VertexRecord decode_vertex(const VertexBytes& b)
{
    return {get_single(&b[0]), get_single(&b[4])};
}

// Values come back as stored, with no check of ring numbers or extents; that is left to the
// caller.
AreaRecord decode_area(const AreaBytes& b)
{
    AreaRecord r;
    r.label = records_detail::get_label(&b[0]);
    r.first_ring = get_long(&b[32]);
    r.last_ring = get_long(&b[36]);
    r.size = get_single(&b[40]);
    r.xmin = get_single(&b[44]);
    r.ymin = get_single(&b[48]);
    r.xmax = get_single(&b[52]);
    r.ymax = get_single(&b[56]);
    r.label_x = get_single(&b[60]);
    r.label_y = get_single(&b[64]);
    return r;
}

NodeRecord decode_node(const NodeBytes& b)
{
    NodeRecord r;
    r.label = records_detail::get_label(&b[0]);
    r.first = get_long(&b[32]);
    r.last = get_long(&b[36]);
    r.position = get_long(&b[40]);
    r.position_copy = get_long(&b[44]);
    return r;
}

EdgeRecord decode_edge(const EdgeBytes& b)
{
    EdgeRecord r;
    r.label = records_detail::get_label(&b[0]);
    r.start_vertex = get_long(&b[32]);
    r.end_vertex = get_long(&b[36]);
    r.start_node = get_long(&b[40]);
    r.end_node = get_long(&b[44]);
    r.xmin = get_single(&b[48]);
    r.ymin = get_single(&b[52]);
    r.xmax = get_single(&b[56]);
    r.ymax = get_single(&b[60]);
    return r;
}

std::int32_t decode_ref(const RefBytes& b)
{
    return get_long(&b[0]);
}

} // namespace qv
