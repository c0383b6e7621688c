// Byte codec of the project record: each field at its offset.
#include "workspace/projectrecord.h"

#include "mapfiles/records.h"
#include "shell/numtext.h"

#include <charconv>
#include <cstring>

namespace qv {

namespace projectrecord_detail {
namespace {
// The ten file references from offset 4, in file order.
constexpr std::array<std::string ProjectRecord::*, 10> references = {
    &ProjectRecord::work_space,     &ProjectRecord::import_file,
    &ProjectRecord::map_file,       &ProjectRecord::distance_table,
    &ProjectRecord::origin_file,    &ProjectRecord::destination_file,
    &ProjectRecord::flow_file,      &ProjectRecord::flow_table,
    &ProjectRecord::symbology_file, &ProjectRecord::background_bitmap_file,
};

// A field that already has its full width is copied byte for byte, so a never stored field keeps
// its zero bytes. Another length is cut or blank-padded first, which keeps the copy within
// `width`.
void put_text(char* at, const std::string& field, std::size_t width)
{
    const std::string fixed = field.size() == width ? field : record_text(field, width);
    std::memcpy(at, fixed.data(), width);
}

// Padding and zero bytes are kept, so that a decoded field encodes to the same bytes again.
std::string get_text(const char* at, std::size_t width)
{
    return std::string(at, width);
}
} // namespace
} // namespace projectrecord_detail

// A longer value loses its end without notice: "metres" at width 3 gives "met". Callers that must
// not lose text have to check the length beforehand.
std::string record_text(std::string_view value, std::size_t width)
{
    std::string text(value.substr(0, width));
    text.resize(width, ' ');
    return text;
}

// The offsets are the file format, so a field's width cannot change without moving everything
// behind it. The last numeric field starts at 3943 and takes 2 bytes, and the reserved block from
// 3945 runs 722 bytes to the record's end at 4667.
ProjectRecordBytes encode(const ProjectRecord& r)
{
    ProjectRecordBytes b{};
    put_single(&b[0], r.version);
    // The ten references must end exactly where the doubles begin: 4 + 10 * 256 = 2564. A change
    // to the reference width or to the list's length breaks this.
    std::size_t at = 4;
    for (auto field : projectrecord_detail::references) {
        projectrecord_detail::put_text(&b[at], r.*field, project_reference_width);
        at += project_reference_width;
    }
    put_double(&b[2564], r.x_lower_left);
    put_double(&b[2572], r.y_lower_left);
    put_double(&b[2580], r.x_upper_right);
    put_double(&b[2588], r.y_upper_right);
    projectrecord_detail::put_text(&b[2596], r.map_extent_reference, map_extent_reference_width);
    projectrecord_detail::put_text(&b[3620], r.database_system, database_system_width);
    projectrecord_detail::put_text(&b[3640], r.database_extension, database_extension_width);
    projectrecord_detail::put_text(&b[3643], r.export_file, project_reference_width);
    projectrecord_detail::put_text(&b[3899], r.map_unit, unit_name_width);
    projectrecord_detail::put_text(&b[3919], r.impedance_unit, unit_name_width);
    put_integer(&b[3939], r.flow_field);
    put_integer(&b[3941], r.origin_field);
    put_integer(&b[3943], r.destination_field);
    std::memcpy(&b[3945], r.reserved.data(), project_reserved_length);
    return b;
}

// The mirror of encode: both must use the same offsets and the same list of references. It judges
// nothing, so a record with an unknown version decodes too, and the caller has to check it.
ProjectRecord decode_project_record(const ProjectRecordBytes& b)
{
    ProjectRecord r;
    r.version = get_single(&b[0]);
    std::size_t at = 4;
    for (auto field : projectrecord_detail::references) {
        r.*field = projectrecord_detail::get_text(&b[at], project_reference_width);
        at += project_reference_width;
    }
    r.x_lower_left = get_double(&b[2564]);
    r.y_lower_left = get_double(&b[2572]);
    r.x_upper_right = get_double(&b[2580]);
    r.y_upper_right = get_double(&b[2588]);
    r.map_extent_reference = projectrecord_detail::get_text(&b[2596], map_extent_reference_width);
    r.database_system = projectrecord_detail::get_text(&b[3620], database_system_width);
    r.database_extension = projectrecord_detail::get_text(&b[3640], database_extension_width);
    r.export_file = projectrecord_detail::get_text(&b[3643], project_reference_width);
    r.map_unit = projectrecord_detail::get_text(&b[3899], unit_name_width);
    r.impedance_unit = projectrecord_detail::get_text(&b[3919], unit_name_width);
    r.flow_field = get_integer(&b[3939]);
    r.origin_field = get_integer(&b[3941]);
    r.destination_field = get_integer(&b[3943]);
    std::memcpy(r.reserved.data(), &b[3945], project_reserved_length);
    return r;
}

// Dropping the points before parsing turns "7.4" into 74, but "7.40" into 740, so the text must be
// in its shortest form.
long long version_number(std::string_view version_text)
{
    std::string digits;
    for (char c : version_text) {
        if (c != '.')
            digits.push_back(c);
    }
    long long number = 0;
    // A version's digits, checked whole below: no number of the one rule.
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    // The parse must use up all characters: "1e+20" stops at the "e" and gives -1, as do an empty
    // text and a number too large for the type.
    if (digits.empty() || error != std::errc() || stop != end)
        return -1;
    return number;
}

// Seven digits are as many as a float can show without its rounding error, so 7.4 reads "7.4" and
// not a longer neighbour.
long long version_number(float version)
{
    return version_number(general_text(version, 7, '.'));
}

} // namespace qv
