// Program-wide state of the distance tables and networks: the state of the
// active distance table as its header gave it, the parameters of the
// distance commands. One instance, `distance`; reset_program_state() restores it.
//
// Who moves what:
//   disttable_* (table state)     variable_init reads a header; the builders
//                                 and overintraz_effe set the statistics they write
//   network parameters            Quortabl's OK, airmatrix_load
//   intrazonal_field / _value     Quorintr's OK, overintraz_load
//   matrix_is_single              matrix_cellsize, before a matrix is opened
#pragma once

#include "mapfiles/distancefile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Distance table types, the header's "type".
namespace table_type {
inline constexpr std::int16_t airline = 11;
inline constexpr std::int16_t network = 12;
inline constexpr std::int16_t interaction = 13;
} // namespace table_type

// A matrix cell of a pair without a distance.
inline constexpr float no_path_distance = distfile::no_path_cell;

// A table's shortest distance of 0 or less is held as 2^-100, so that its
// logarithm is defined; a user reads it as the 0 it stands for.
inline constexpr float zero_distance = 0x1p-100f;
inline float shown_distance(float d)
{
    return d == zero_distance ? 0.0f : d;
}

inline constexpr std::size_t impunit_width = 20;
inline constexpr std::size_t network_field_width = 10;

struct DistanceState {
    std::int16_t disttable_type = 0;
    float disttable_minimum = 0;
    float disttable_diameter = 0;
    float disttable_diamin = 0;
    float disttable_diamax = 0;
    float disttable_offmin = 0;
    float disttable_offmax = 0;
    std::string disttable_impedance_field;
    std::string disttable_impunit = "[Unknown]";
    std::string disttable_infield;
    std::string disttable_intrazonal_source;
    std::int16_t disttable_bidirectional = -1;
    // Of interaction matrices.
    float target_mtl = 0;
    float target_ln_mtl = 0;
    float value_min = 0;
    float value_max = 0;
    float observed_total = 0;
    float convergence_criterion = 10;

    std::int16_t matrix_is_single = 0; // -1 for 4-byte cells
    // The active table's matrix member without and with its extension, as
    // testdist found them.
    std::string disttable_base_path;
    std::string disttable_extension;

    // Set by the distance matrix dialog or the commands' log readers.
    std::string network_impedance_field;
    std::string network_home_impedance_field;
    std::string network_access_field;
    std::int16_t network_connect_nodes = -1;
    std::int16_t network_directional = 0;
    float network_multiplication_factor = 0;
    float network_shortest_distance = 0;
    std::int16_t network_option_flag = 0;

    // Overwrite intrazonal / raise minimum.
    std::string intrazonal_field;
    float intrazonal_value = -1;

    // The two tables of the gravity-surface dialog.
    float gravsurf_table_minimum[2] = {0, 0};
    float gravsurf_table_diameter[2] = {0, 0};
};

extern DistanceState distance;

} // namespace qv
