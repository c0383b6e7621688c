// The main file of a shapefile set, read in memory: the word readers (big-
// and little-endian 32-bit words, little-endian doubles, points) and a
// reader that takes the file apart into its header and records, checking
// every count and offset against the file before it is used. Format code:
// no program state, no messages; a fault is a ShapeFault naming the record.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A 32-bit word of `text` (at least 4 characters): byte order 0 big-endian,
// 1 little-endian; the top bit of the most significant byte is the sign,
// the other 31 bits the magnitude.
std::int32_t bytes_to_long(std::string_view text, int byte_order);
// Eight characters as one little-endian IEEE 754 double.
double bytes_to_double(std::string_view text);
// Reads X and Y from the four words at `position` (1-based word number) and
// leaves the position on the last word read. Words past the end of `file`
// are error 62.
void shape_read_xy(std::int64_t& position, std::string_view file, double& x, double& y);
// Reads n points from `position` on into x[0..n) and y[0..n) and leaves the
// position 4n higher.
void shape_read_points(std::int64_t& position, std::string_view file, std::int32_t n, std::vector<double>& x,
                       std::vector<double>& y);

namespace shape {

inline constexpr std::int32_t file_code = 9994;
inline constexpr std::int32_t version = 1000;
inline constexpr std::int32_t null_shape = 0;
inline constexpr std::int32_t point = 1;
inline constexpr std::int32_t polyline = 3;
inline constexpr std::int32_t polygon = 5;
inline constexpr std::int32_t multipoint = 8;
inline constexpr std::size_t header_size = 100;

// The name a shape type code goes by in messages: " (PolygonZ)", or
// " not recognised" for a code that is no shape type.
std::string type_name(std::int32_t type);

struct Header {
    std::int32_t code = 0;
    std::int32_t length_words = 0; // 16-bit words
    std::int32_t version = 0;
    std::int32_t type = 0;
    std::array<double, 4> box{}; // xmin, ymin, xmax, ymax
};

// One record: its shape type (0 for a null shape), its part starts (0-based
// into the points) and its points; part and point counts as stored.
struct Record {
    std::int32_t type = null_shape;
    std::int32_t part_count = 0;
    std::int32_t point_count = 0;
    std::vector<std::int32_t> starts;
    std::vector<double> x, y;
};

// A fault of the file; `record` is the 1-based record number, 0 for the header.
class ShapeFault : public std::runtime_error {
public:
    ShapeFault(std::int64_t record, const std::string& what) : std::runtime_error(what), record_(record) {}
    std::int64_t record() const { return record_; }

private:
    std::int64_t record_;
};

// The header of the file; fewer than 100 bytes are a fault.
Header read_header(std::string_view file);

// Walks the records of a file whose header has been read. Every record
// must lie in the file, hold what its counts say, have rising part starts
// within its points and the file's shape type or none.
class Reader {
public:
    explicit Reader(std::string_view file);
    const Header& header() const { return header_; }
    // The next record; false after the last.
    bool next(Record& record);
    // 1-based number of the record read last.
    std::int64_t record_number() const { return number_; }
    // Byte offset of the next record.
    std::size_t offset() const { return offset_; }

private:
    [[noreturn]] void fail(const std::string& what) const;

    std::string_view file_;
    Header header_;
    std::size_t offset_ = header_size;
    std::int64_t number_ = 0;
};

} // namespace shape

} // namespace qv
