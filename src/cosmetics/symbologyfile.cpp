// Encoding and decoding of the symbology file's three layouts.
#include "cosmetics/symbologyfile.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qv {

namespace symbologyfile_detail {
namespace {

// Turns a symbology record into a flat byte string and back, one array after another, lowest byte
// first whatever the machine's own order. Writing goes through put_all to put, and reading through
// get_array to symbologyfile_get, with the running offset handed from one array to the next. The
// order of the calls is therefore the file layout, and symbology_file_bytes and
// symbology_file_read must keep the same one. Nothing in the bytes names the layout: the length
// alone selects it.
template <class T> void put(std::string& out, T value)
{
    using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>, std::int32_t, T>>;
    const U bits = std::bit_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xffu));
}

template <class T> T symbologyfile_get(std::string_view bytes, std::size_t offset)
{
    using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>, std::int32_t, T>>;
    U bits = 0;
    // Each byte is widened by way of unsigned char. A plain char may be signed, and 0x80 would
    // then become 0xffffff80 and set the higher bits too. The caller has to know that offset +
    // sizeof(T) lies within the bytes.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits = static_cast<U>(bits | static_cast<U>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i));
    return std::bit_cast<T>(bits);
}

template <class T, std::size_t N> void put_all(std::string& out, const std::array<T, N>& values)
{
    for (const T value : values)
        put(out, value);
}

// Reads `count` values of one array starting at `offset` into the entries
// `family * 32 + class` of `values`, `per_family` classes a family.
template <class T, std::size_t N>
std::size_t get_array(std::string_view bytes, std::size_t offset, int per_family, std::array<T, N>& values)
{
    // The file packs the classes while the record keeps a fixed stride. With per_family 8, the
    // ninth value read is family 1, class 0, and lands in entry 32; entries 8 to 31 keep what they
    // held.
    for (int family = 0; family < 4; ++family) {
        for (int c = 0; c < per_family; ++c) {
            values[static_cast<std::size_t>(family * palette_classes + c)] = symbologyfile_get<T>(bytes, offset);
            offset += sizeof(T);
        }
    }
    return offset;
}

// The five fields both older layouts hold, then the classic-wedge mark.
void read_older(std::string_view bytes, int per_family, symbology_record& r)
{
    // The five fields take 16 bytes a class together, which gives both lengths: 4 * 32 * 16 = 2048
    // and 4 * 8 * 16 = 512.
    std::size_t at = 0;
    at = get_array(bytes, at, per_family, r.back_color);
    at = get_array(bytes, at, per_family, r.symbol_color);
    at = get_array(bytes, at, per_family, r.symbol_size);
    at = get_array(bytes, at, per_family, r.symbol_style);
    get_array(bytes, at, per_family, r.symbol_shape);
    for (int family = 0; family < 4; ++family) {
        for (int c = 0; c < per_family; ++c)
            r.classic_wedge[static_cast<std::size_t>(family * palette_classes + c)] = -1;
    }
}

} // namespace
} // namespace symbologyfile_detail

std::string symbology_file_bytes(const symbology_record& r)
{
    std::string out;
    out.reserve(symbology_file_size);
    // The first five arrays stand in the order read_older expects too. A field added, dropped or
    // resized changes the length by which the reader knows the file.
    symbologyfile_detail::put_all(out, r.back_color);
    symbologyfile_detail::put_all(out, r.symbol_color);
    symbologyfile_detail::put_all(out, r.symbol_size);
    symbologyfile_detail::put_all(out, r.symbol_style);
    symbologyfile_detail::put_all(out, r.symbol_shape);
    symbologyfile_detail::put_all(out, r.directional_offset);
    symbologyfile_detail::put_all(out, r.head_size);
    symbologyfile_detail::put_all(out, r.head_position);
    symbologyfile_detail::put_all(out, r.head_indent);
    symbologyfile_detail::put_all(out, r.head_stretch);
    symbologyfile_detail::put_all(out, r.classic_wedge);
    return out;
}

bool symbology_file_read(std::string_view bytes, symbology_record& r)
{
    // The length is settled before anything is stored, so a refused file cannot leave the record
    // half replaced, and the unchecked reads below stay inside the bytes.
    switch (bytes.size()) {
    case symbology_file_size: {
        std::size_t at = 0;
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.back_color);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.symbol_color);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.symbol_size);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.symbol_style);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.symbol_shape);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.directional_offset);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.head_size);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.head_position);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.head_indent);
        at = symbologyfile_detail::get_array(bytes, at, palette_classes, r.head_stretch);
        symbologyfile_detail::get_array(bytes, at, palette_classes, r.classic_wedge);
        return true;
    }
    case symbology_file_size_32: symbologyfile_detail::read_older(bytes, palette_classes, r); return true;
    case symbology_file_size_8: symbologyfile_detail::read_older(bytes, 8, r); return true;
    default: return false;
    }
}

} // namespace qv
