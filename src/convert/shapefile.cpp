// The shapefile main file in memory.
#include "convert/shapefile.h"

#include "mapfiles/mapcoordinate.h"
#include "platform/run_error.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace shapefile_detail {
namespace {

// The cast to unsigned char keeps bytes of 128 and up from turning negative where char is signed,
// which would spoil the sums and shifts built on them.
unsigned byte_at(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]);
}

// Word `position` (1-based) of the file; error 62 past its end.
std::string_view word(std::string_view file, std::int64_t position)
{
    // Accepts words that lie whole in the file: with 100 bytes, positions 1 to 25 pass, since 25 *
    // 4 = 100, and 26 raises the error.
    if (position < 1 || static_cast<std::uint64_t>(position) * 4 > file.size())
        raise_error(err::input_past_end);
    return file.substr(static_cast<std::size_t>(position - 1) * 4, 4);
}

} // namespace
} // namespace shapefile_detail

// With byte order 0, the bytes 0, 0, 39, 10 give 39 * 256 + 10 = 9994; order 1 gives the same from
// 10, 39, 0, 0. Any order other than 0 is taken as little-endian.
std::int32_t bytes_to_long(std::string_view text, int byte_order)
{
    const unsigned b1 = shapefile_detail::byte_at(text, 0), b2 = shapefile_detail::byte_at(text, 1),
                   b3 = shapefile_detail::byte_at(text, 2), b4 = shapefile_detail::byte_at(text, 3);
    std::int32_t magnitude = 0;
    bool negative = false;
    if (byte_order == 0) {
        // The remainder by 128 drops the sign bit, so the sum is at most 2147483647 and neither
        // the cast nor the later negation can overflow.
        magnitude = static_cast<std::int32_t>(b4 + 256u * b3 + 65536u * b2 + 16777216u * (b1 % 128));
        negative = b1 >= 128;
    } else {
        magnitude = static_cast<std::int32_t>(b1 + 256u * b2 + 65536u * b3 + 16777216u * (b4 % 128));
        negative = b4 >= 128;
    }
    return negative ? -magnitude : magnitude;
}

double bytes_to_double(std::string_view text)
{
    std::uint64_t bits = 0;
    // Goes from the last byte to the first, so that byte 7 ends up in the top eight bits.
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | shapefile_detail::byte_at(text, static_cast<std::size_t>(i));
    // Copying the bits reinterprets them as a double without the undefined behaviour of a pointer
    // cast.
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void shape_read_xy(std::int64_t& position, std::string_view file, double& x, double& y)
{
    // Checking the last word first means a failed read leaves x, y and the position as they were.
    shapefile_detail::word(file, position + 3); // all four words lie in the file
    const std::string_view at = file.substr(static_cast<std::size_t>(position - 1) * 4, 16);
    x = bytes_to_double(at.substr(0, 8));
    y = bytes_to_double(at.substr(8, 8));
    // From position 28 this reads words 28 to 31 and stops on 31, so a caller reading on must add
    // 1 first.
    position += 3;
}

void shape_read_points(std::int64_t& position, std::string_view file, std::int32_t n, std::vector<double>& x,
                       std::vector<double>& y)
{
    // With no points to read, the position and both vectors stay untouched.
    if (n <= 0)
        return;
    // Two points from position 1 end at word 1 + 8 - 1 = 8. The check comes before the vectors
    // grow, so a count too large for the file allocates nothing.
    shapefile_detail::word(file, position + 4 * static_cast<std::int64_t>(n) - 1);
    // The vectors grow but never shrink: elements from n on keep their earlier values, so the
    // caller must go by n and not by size().
    if (x.size() < static_cast<std::size_t>(n))
        x.resize(static_cast<std::size_t>(n));
    if (y.size() < static_cast<std::size_t>(n))
        y.resize(static_cast<std::size_t>(n));
    const char* at = file.data() + static_cast<std::size_t>(position - 1) * 4;
    for (std::int32_t i = 0; i < n; ++i, at += 16) {
        x[static_cast<std::size_t>(i)] = bytes_to_double({at, 8});
        y[static_cast<std::size_t>(i)] = bytes_to_double({at + 8, 8});
    }
    // Unlike shape_read_xy, this ends on the word after the last one read.
    position += 4 * static_cast<std::int64_t>(n);
}

namespace shape {

// Each text starts with a blank because callers append it straight to the type number.
std::string type_name(std::int32_t type)
{
    switch (type) {
    case 0: return " (Null Shape)";
    case 1: return " (Point)";
    case 3: return " (Polyline)";
    case 5: return " (Polygon)";
    case 8: return " (MultiPoint)";
    case 11: return " (PointZ)";
    case 13: return " (PolylineZ)";
    case 15: return " (PolygonZ)";
    case 18: return " (MultiPointZ)";
    case 21: return " (PointM)";
    case 23: return " (PolylineM)";
    case 25: return " (PolygonM)";
    case 28: return " (MultiPointM)";
    case 31: return " (MultiPatch)";
    default: return " not recognised";
    }
}

Header read_header(std::string_view file)
{
    // Once this passes, the fixed offsets below lie inside the file. The values themselves are not
    // judged here; check_header does that for the conversion.
    if (file.size() < header_size)
        throw ShapeFault(0, "The file holds " + std::to_string(file.size()) + " bytes, fewer than its header");
    Header h;
    // The code and the length are big-endian, the version and the type little-endian.
    h.code = bytes_to_long(file.substr(0, 4), 0);
    h.length_words = bytes_to_long(file.substr(24, 4), 0);
    h.version = bytes_to_long(file.substr(28, 4), 1);
    h.type = bytes_to_long(file.substr(32, 4), 1);
    for (std::size_t i = 0; i < 4; ++i)
        h.box[i] = bytes_to_double(file.substr(36 + 8 * i, 8));
    return h;
}

// The reader keeps only a view, so the file's bytes must outlive it. A file shorter than its
// header throws here, before any record is asked for.
Reader::Reader(std::string_view file) : file_(file), header_(read_header(file)) {}

namespace shapefile_detail {
namespace {
std::string number_form(double v)
{
    // Fixed words, because the C library's spelling of these values differs between platforms.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char text[32];
    // Seventeen significant digits identify a double exactly, and the longest such text, 24
    // characters, fits the buffer.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}
} // namespace
} // namespace shapefile_detail

void Reader::fail(const std::string& what) const
{
    throw ShapeFault(number_, "Record " + std::to_string(number_) + " " + what);
}

// The record number rises before the checks, so that a fault names the right record, but the
// offset moves only after all have passed. After a fault the reader should be dropped: another
// call would meet the same bytes under the next number.
bool Reader::next(Record& record)
{
    if (offset_ >= file_.size())
        return false;
    ++number_;
    const std::size_t left = file_.size() - offset_;
    // Twelve bytes are the 8-byte record header and the 4-byte shape type, the least a record can
    // have.
    if (left < 12)
        fail("is cut short by the end of the file (" + std::to_string(left) + " bytes left)");
    const std::int64_t words = bytes_to_long(file_.substr(offset_ + 4, 4), 0);
    // Two words just hold the shape type. Negative lengths also stop here, before the conversion
    // to unsigned.
    if (words < 2)
        fail("has a content length of " + std::to_string(words) + " words");
    const std::uint64_t content = 2 * static_cast<std::uint64_t>(words);
    // The subtraction cannot wrap, as at least 12 bytes are left. With 28 left, a content of up to
    // 20 bytes fits.
    if (content > left - 8)
        fail("lies past the end of the file: its content of " + std::to_string(content) + " bytes starts at byte " +
             std::to_string(offset_ + 8) + " of " + std::to_string(file_.size()));
    const std::string_view c = file_.substr(offset_ + 8, static_cast<std::size_t>(content));
    // Clears what the caller's last record left, since a null shape sets nothing but the type.
    record = Record{};
    record.type = bytes_to_long(c.substr(0, 4), 1);
    // A type with no branch below passes if it equals the header's, and comes back without points;
    // convert_shapes refuses it.
    if (record.type != null_shape && record.type != header_.type)
        fail("has shape type " + std::to_string(record.type) + type_name(record.type) + ", not the file's type " +
             std::to_string(header_.type) + type_name(header_.type));
    if (record.type == point) {
        if (content < 20)
            fail("is too short for a point (" + std::to_string(content) + " bytes)");
        record.part_count = 1;
        record.point_count = 1;
        record.starts = {0};
        record.x = {bytes_to_double(c.substr(4, 8))};
        record.y = {bytes_to_double(c.substr(12, 8))};
    } else if (record.type == polyline || record.type == polygon) {
        // The 44 bytes are the type (4), a bounding box that is not read (32) and the two counts
        // (4 each).
        if (content < 44)
            fail("is too short for its part and point counts (" + std::to_string(content) + " bytes)");
        record.part_count = bytes_to_long(c.substr(36, 4), 1);
        record.point_count = bytes_to_long(c.substr(40, 4), 1);
        if (record.part_count < 0 || record.point_count < 0)
            fail("counts " + std::to_string(record.part_count) + " parts and " + std::to_string(record.point_count) +
                 " points");
        // Summed in 64 bits so that huge counts cannot wrap. One part of 4 points needs 44 + 4 +
        // 64 = 112 bytes; surplus content is allowed.
        const std::uint64_t needed = 44 + 4 * static_cast<std::uint64_t>(record.part_count) +
                                     16 * static_cast<std::uint64_t>(record.point_count);
        if (needed > content)
            fail("counts " + std::to_string(record.part_count) + " parts and " + std::to_string(record.point_count) +
                 " points, more than its " + std::to_string(content) + " bytes hold");
        // If either count is zero, the starts and points stay empty while the counts remain as
        // stored. The conversion skips a record with both zero and refuses one with only one zero.
        if (record.part_count > 0 && record.point_count > 0) {
            record.starts.resize(static_cast<std::size_t>(record.part_count));
            for (std::int32_t i = 0; i < record.part_count; ++i) {
                const std::int32_t start = bytes_to_long(c.substr(44 + 4 * static_cast<std::size_t>(i), 4), 1);
                // Starting at least one past the previous part gives every part a point. With 10
                // points, starts 0, 4, 7 make parts of 4, 3 and 3, while 0, 4, 4 fails.
                const std::int32_t low = i == 0 ? 0 : record.starts[static_cast<std::size_t>(i) - 1] + 1;
                if (i == 0 ? start != 0 : start < low || start >= record.point_count)
                    fail("has part " + std::to_string(i + 1) + " starting at point " + std::to_string(start) +
                         (i == 0 ? ", not at its first point"
                                 : ": part starts must rise within its " + std::to_string(record.point_count) +
                                       " points"));
                record.starts[static_cast<std::size_t>(i)] = start;
            }
            const std::size_t n = static_cast<std::size_t>(record.point_count);
            record.x.resize(n);
            record.y.resize(n);
            const char* at = c.data() + 44 + 4 * static_cast<std::size_t>(record.part_count);
            for (std::size_t i = 0; i < n; ++i, at += 16) {
                record.x[i] = bytes_to_double({at, 8});
                record.y[i] = bytes_to_double({at + 8, 8});
            }
        }
    }
    // A coordinate that is not a number, or one no Single holds, would be
    // written as text no reader takes back.
    for (std::size_t i = 0; i < record.x.size(); ++i)
        if (!std::isfinite(record.x[i]) || !std::isfinite(record.y[i]))
            fail("has point " + std::to_string(i + 1) + " at (" + shapefile_detail::number_form(record.x[i]) + ", " +
                 shapefile_detail::number_form(record.y[i]) + "), which is no coordinate");
        else if (!map_coordinate(record.x[i]) || !map_coordinate(record.y[i]))
            fail("has point " + std::to_string(i + 1) + " at (" + shapefile_detail::number_form(record.x[i]) + ", " +
                 shapefile_detail::number_form(record.y[i]) + "), " + beyond_map_coordinates);
    // Steps by the stated content length, so surplus bytes after the points are passed over.
    offset_ += 8 + static_cast<std::size_t>(content);
    return true;
}

} // namespace shape

} // namespace qv
