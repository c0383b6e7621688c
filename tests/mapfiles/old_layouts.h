// A small generator of files in the layouts of older editions, made from
// the hand-made current fixtures (make_fixtures.py): map file sets with
// 16-bit records, edges without bounding boxes and narrow area records, and
// distance tables with 16-bit sort indexes.
#pragma once

#include "mapfiles_test_support.h"
#include "support/test_env.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qv::test {

inline std::string le16(std::int32_t v)
{
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

inline std::string le32(std::int32_t v)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

inline std::string single_bytes(float v)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

inline std::int32_t long_at(const std::string& bytes, std::size_t offset)
{
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Records of `length` bytes of a file's content.
inline std::vector<std::string> records(const std::string& bytes, std::size_t length)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; at + length <= bytes.size(); at += length)
        out.push_back(bytes.substr(at, length));
    return out;
}

// The content of a fixture of the mapfiles folder.
inline std::string fixture_bytes(const std::string& name)
{
    return read_file(fixture_path("mapfiles/" + name));
}

// A .006 with record 3 set to (x, y).
inline std::string with_marker(std::string vertices, float x, float y)
{
    const std::string marker = single_bytes(x) + single_bytes(y);
    vertices.replace(16, 8, marker);
    return vertices;
}

// Old .003/.005 records of 40 bytes: the label and four 16-bit integers.
inline std::string narrow_labelled(const std::string& current, std::size_t length)
{
    std::string out;
    for (const std::string& r : records(current, length)) {
        out += r.substr(0, 32);
        for (int k = 0; k < 4; ++k)
            out += le16(long_at(r, 32 + 4 * k));
    }
    return out;
}

inline std::string narrow_refs(const std::string& current)
{
    std::string out;
    for (const std::string& r : records(current, 4))
        out += le16(long_at(r, 0));
    return out;
}

// Edges of the layout before 5.5: 48 bytes, no bounding box.
inline std::string edges_without_boxes(const std::string& current)
{
    std::string out;
    for (const std::string& r : records(current, 64))
        out += r.substr(0, 48);
    return out;
}

// Area records of the 6.0 (68 bytes) or 6.3 (66 bytes) layout, with values
// in the integers that are not carried over.
inline std::string old_areas(const std::string& current, int length)
{
    std::string out;
    for (const std::string& r : records(current, 68)) {
        out += r.substr(0, 32) + le16(long_at(r, 32)) + le16(long_at(r, 36)) + le16(4660);
        if (length == 68)
            out += le16(-2);
        out += r.substr(40, 28);
    }
    return out;
}

// Members of a fixture set, replacing any of the same name.
inline void put_set(const TempFolder& ws, const std::string& stem, const char* digits)
{
    for (const char* d = digits; *d; ++d) {
        const std::string name = stem + ".00" + *d;
        write_file(ws.file(name), fixture_bytes(name));
    }
}

// The roads line map as written before 4.3 (version `x`).
inline void write_roads_before_43(const TempFolder& ws, float x)
{
    write_file(ws.file("roads.003"), narrow_labelled(fixture_bytes("roads.003"), 48));
    write_file(ws.file("roads.004"), narrow_refs(fixture_bytes("roads.004")));
    write_file(ws.file("roads.005"), narrow_labelled(fixture_bytes("roads.005"), 64));
    write_file(ws.file("roads.006"), with_marker(fixture_bytes("roads.006"), x, 2.0f));
}

// The roads line map as written between 5.1 and 5.5 (version `x`).
inline void write_roads_before_55(const TempFolder& ws, float x)
{
    put_set(ws, "roads", "34");
    write_file(ws.file("roads.005"), edges_without_boxes(fixture_bytes("roads.005")));
    write_file(ws.file("roads.006"), with_marker(fixture_bytes("roads.006"), x, 2.0f));
}

// The square area map with areas of `length` bytes (68 or 66), version `x`.
inline void write_square_areas(const TempFolder& ws, float x, int length)
{
    put_set(ws, "square", "2345");
    write_file(ws.file("square.001"), old_areas(fixture_bytes("square.001"), length));
    write_file(ws.file("square.006"), with_marker(fixture_bytes("square.006"), x, 1.0f));
}

// A distance table "dist" of R rows and C columns with its header, a
// network matrix (.012, Double cells) and 16-bit indexes: .014 entry (r, c)
// holds 10r + c at record (r - 1) C + c + 2, .015 entry k holds -k.
inline void write_distance_table(const TempFolder& ws, const std::string& version, int rows, int columns,
                                 const std::vector<double>& cells, const std::string& extra_header = {},
                                 bool with_015 = true, const std::string& type = "12")
{
    write_file(ws.file("dist.010"), "version\r\n" + version + "\r\ntype\r\n" + type + "\r\nrowrec\r\n" +
                                        std::to_string(rows) + "\r\ncolrec\r\n" + std::to_string(columns) +
                                        "\r\nminimum\r\n0\r\ndiameter\r\n12.5\r\n" + extra_header);
    std::string matrix(16, '\0');
    for (double cell : cells) {
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &cell, 8);
        matrix += bytes;
    }
    write_file(ws.file("dist.012"), matrix);
    std::string row_order = le16(740) + le16(7);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            row_order += le16(10 * r + c);
    write_file(ws.file("dist.014"), row_order);
    if (with_015) {
        std::string other = le16(65) + le16(3);
        for (int k = 1; k <= rows * columns; ++k)
            other += le16(-k);
        write_file(ws.file("dist.015"), other);
    }
}

} // namespace qv::test
