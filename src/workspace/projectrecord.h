// The project record and its byte layout: one record of 4667 bytes, the
// first of a project file (".fpf"), fields at fixed offsets, numbers
// little-endian, doubles unaligned, texts blank-padded single-byte text.
// Format code only: it knows nothing of the program's state.
#pragma once

#include "shell/paths.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t project_record_length = 4667;
// Each folder and file the record names: the width path_too_long checks.
inline constexpr std::size_t project_reference_width = project_path_width;
inline constexpr std::size_t map_extent_reference_width = 1024;
inline constexpr std::size_t database_system_width = 20;
inline constexpr std::size_t database_extension_width = 3;
inline constexpr std::size_t unit_name_width = 20;
inline constexpr std::size_t project_reserved_length = 722;

// Texts hold exactly their field's bytes. A field never stored holds zero
// bytes, as a fresh record does; storing a value pads it with blanks.
struct ProjectRecord {
    float version = 0;
    std::string work_space = std::string(project_reference_width, '\0');
    std::string import_file = std::string(project_reference_width, '\0');
    std::string map_file = std::string(project_reference_width, '\0');
    std::string distance_table = std::string(project_reference_width, '\0');
    std::string origin_file = std::string(project_reference_width, '\0');
    std::string destination_file = std::string(project_reference_width, '\0');
    std::string flow_file = std::string(project_reference_width, '\0');
    std::string flow_table = std::string(project_reference_width, '\0');
    std::string symbology_file = std::string(project_reference_width, '\0');
    std::string background_bitmap_file = std::string(project_reference_width, '\0');
    double x_lower_left = 0;
    double y_lower_left = 0;
    double x_upper_right = 0;
    double y_upper_right = 0;
    // What the saved view was derived from: lines ended by CR LF.
    std::string map_extent_reference = std::string(map_extent_reference_width, '\0');
    std::string database_system = std::string(database_system_width, '\0');
    std::string database_extension = std::string(database_extension_width, '\0');
    std::string export_file = std::string(project_reference_width, '\0');
    std::string map_unit = std::string(unit_name_width, '\0');
    std::string impedance_unit = std::string(unit_name_width, '\0');
    std::int16_t flow_field = 0; // ordinals in the flow file's table, from 0
    std::int16_t origin_field = 0;
    std::int16_t destination_field = 0;
    // Carried as read; never interpreted.
    std::array<char, project_reserved_length> reserved{};

    bool operator==(const ProjectRecord&) const = default;
};

using ProjectRecordBytes = std::array<char, project_record_length>;

ProjectRecordBytes encode(const ProjectRecord& record);
ProjectRecord decode_project_record(const ProjectRecordBytes& bytes);

// A value as a text field stores it: cut or blank-padded to `width`.
std::string record_text(std::string_view value, std::size_t width);

// The version check's number of a version: its shortest decimal form with
// the point removed (7.4 gives 74, 7.0 gives 7); -1 when that is no whole
// number (an exponent form, not a number).
long long version_number(float version);
long long version_number(std::string_view version_text);

} // namespace qv
