// Program-wide state of the file conversions: the parameters that the
// conversions' dialogs set and the FILE CONVERSION section carries. One
// instance, `convert`; reset_program_state() restores it. The input and
// output paths are the shell's (input_dataset_name, result_file_path, ...),
// the object type of a BNA conversion is the BNA import's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

struct ConvertState {
    // Target unit of the latitude/longitude conversion: a map unit code
    // (map_unit_names), never 2, earth coordinates.
    std::int16_t conversion_unit = 0;
    double command_real_value = 0; // centre longitude
    double centre_latitude = 0;
    std::string option_text; // coordinate-system clause; "?" for none

    // Characters 1 to 16 the label column's name, 17 its type letter.
    std::string field_choice_name = std::string(25, ' ');
    std::int32_t field_choice_index = 0; // position of the chosen entry, from 0
    std::int16_t label_unique_reply = 7; // a section read sets it to 0 when it logs no reply

    std::string origin_ref_file; // file names without folder
    std::string destination_ref_file;
    std::int16_t dbf_table_type = 0; // 11 airline, 12 network, 13 functional
    std::int16_t dbf_bidirectional = 0;

    std::string stop_criterion; // "", "R" origins, "C" destinations
    float cutoff_min = -1;      // -1: inactive
    float cutoff_max = -1;
};

extern ConvertState convert;

} // namespace qv
