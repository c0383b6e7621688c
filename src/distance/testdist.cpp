// The active distance table's check.
#include "distance/testdist.h"

#include "platform/file_lookup.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace qv {

namespace testdist_detail {
namespace {

constexpr const char* recalculate = "Please recalculate the distance table and try again.";

// Length in bytes; a missing or unreadable file counts as empty.
std::int64_t file_length(const std::string& path)
{
    // The error_code overloads report a failure through `error` instead of throwing, so a file
    // that cannot be read yields 0 here and the size tests then turn it down.
    std::error_code error;
    const std::string found = file_lookup_nocase(path);
    if (!std::filesystem::is_regular_file(found, error))
        return 0;
    const auto bytes = std::filesystem::file_size(found, error);
    return error ? 0 : static_cast<std::int64_t>(bytes);
}

// Records of `length` bytes beyond the two header records, rounded.
std::int64_t records_beyond_header(std::int64_t bytes, int length)
{
    // With 4-byte records, 56 bytes are 14 records, and 12 remain once the two header records are
    // taken off. An empty file gives -2, which equals no cell count. Because of the rounding,
    // stray bytes of less than half a record do not change the result.
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(bytes) / length - 2));
}

void refuse(const std::string& text, const char* kind)
{
    // This neither throws nor leaves the caller, so the caller has to return by itself once it has
    // refused.
    message_wait(text, kind);
    shell.abort_flag = -1;
}

// Refuses a member of the table that is not there: its size would be taken
// as 0 and blamed on the matrix dimensions.
bool missing(const std::string& member)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(file_lookup_nocase(path_expand(member)), error))
        return false;
    refuse("ERROR: File " + member + " of the distance table is missing.\r\n" + recalculate, kind::ok);
    return true;
}

} // namespace
} // namespace testdist_detail

void testdist(std::string& base, std::string& description, std::string& extension)
{
    guarded("testdist", [&] {
        MapfilesState& m = mapfiles;
        const std::string path = trim_blanks(m.distance_table_path);
        if (path.empty()) {
            testdist_detail::refuse(
                "In order to perform any accessibility analysis or display location profiles you first need to "
                "activate a Distance Table in your project!",
                kind::at);
            return;
        }
        // The file name's own extension decides, so that a folder named
        // "v1.01" is no part of it.
        const std::string name = path_filename(path);
        const auto dot = name.rfind('.');
        const std::string own = dot == std::string::npos ? std::string() : to_lower(name.substr(dot));
        if (own.rfind(".01", 0) != 0) {
            testdist_detail::refuse("Distance table " + path + " not found", kind::retry);
            return;
        }
        // `own` is a lower-cased copy of the same length, so cutting its size off the path keeps
        // the letter case of the rest: "Run/Dist.011" gives "Run/Dist".
        base = path.substr(0, path.size() - own.size());
        if (own == ".011") {
            description = " (air-line distances)";
            extension = ".011";
        } else if (own == ".012") {
            description = " (network distances)";
            extension = ".012";
        }

        // The counts come from the matrix itself; a file too short to hold
        // them leaves the project's counts alone and fails the size test.
        if (!extension.empty())
            for (const std::string& member : {base + extension, base + ".014", base + ".015"})
                if (testdist_detail::missing(member))
                    return;
        const std::string data = path_expand(base + extension);
        const std::int64_t bytes = testdist_detail::file_length(data);
        bool single = false;
        int length = distfile::cell_size(m.origin_count, m.destination_count, single);
        std::int64_t rows = -1, cols = -1;
        // Records 1 and 2 hold the row and column counts, so at least two records must be there
        // before they are read. Otherwise rows and cols stay at -1 and `counts` below becomes
        // false.
        if (!extension.empty() && bytes >= 2 * length) {
            distfile::MatrixFile matrix(data, distfile::RecordFile::read_only, single);
            const float r = matrix.get(1), c = matrix.get(2);
            matrix.close();
            // The range is tested before lrint. As a float, 2147483647 is stored as 2147483648, so
            // the strict comparison keeps the rounded value inside 32 bits. NaN and infinities are
            // turned away too.
            if (std::isfinite(r) && std::isfinite(c) && std::fabs(r) < 2147483647.0f && std::fabs(c) < 2147483647.0f) {
                rows = std::lrint(r);
                cols = std::lrint(c);
            }
        }
        // Both factors are 64-bit and at most 2^31 in size, so the product cannot overflow before
        // it is compared with the limit.
        const bool counts = rows >= 0 && cols >= 0 && rows * cols < distfile::record_limit;
        if (counts) {
            m.origin_count = static_cast<std::int32_t>(rows);
            m.destination_count = static_cast<std::int32_t>(cols);
            // The cell size depends on the counts, so it is taken again for those just read; the
            // size test below needs this length and not the earlier one.
            length = distfile::cell_size(rows, cols, single);
            distance.matrix_is_single = single ? -1 : 0;
        }
        // The cast comes first so that the multiplication runs in 64 bits; two 32-bit counts could
        // overflow.
        const std::int64_t cells = static_cast<std::int64_t>(m.origin_count) * m.destination_count;
        // A table of 3 rows and 4 columns needs exactly 12 cells beyond the header, which is 56
        // bytes when a cell takes 4.
        if (!counts || testdist_detail::records_beyond_header(bytes, length) != cells) {
            testdist_detail::refuse("Size of file " + base + extension + " does not fit matrix dimensions.\r\n" +
                                        testdist_detail::recalculate,
                                    kind::retry);
            return;
        }
        // The sort indexes are measured with a fixed record of 4 bytes, whatever the cell size of
        // the matrix, and must hold one entry per cell.
        for (const char* index : {".014", ".015"})
            if (testdist_detail::records_beyond_header(testdist_detail::file_length(path_expand(base + index)), 4) !=
                cells) {
                testdist_detail::refuse("ERROR: Size of file " + base + index + " does not fit matrix dimensions.\r\n" +
                                            testdist_detail::recalculate,
                                        kind::ok);
                return;
            }
    });
}

void testdist()
{
    // The description is dropped here. The other two arguments are the shared state itself, so
    // base is already replaced when a later test refuses the table.
    std::string description;
    testdist(distance.disttable_base_path, description, distance.disttable_extension);
}

} // namespace qv
