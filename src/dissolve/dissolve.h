// The Dissolve commands: "&Boundaries" merges neighbouring areas that share
// a value of an attribute field, "&Pseudo Nodes" joins lines of one value
// where exactly two meet. Front ends, the field grouping, the executor with
// its DISSOLVE section, and the storing of a result (a BNA file or a map
// file set) that the generalisation shares.
#pragma once

#include "platform/ui_driver.h"

#include "project/logwriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The attribute table of the active map: 1 for areas, 3 for lines.
std::string dissolve_table_path(bool polygons);

// Groups the records of `table` by the text of `field`: groups from 1
// (0: Null or not selected), values from 0 (0 empty), count. abort_flag -1
// when the field is missing or unsuited.
void load_dissolve_field(const std::string& table, const std::string& field, std::vector<std::int32_t>& groups,
                         std::vector<std::string>& values, std::int32_t& count);

// "Only the 1 selected area of 100 is dissolved." while a selection leaves
// areas out of a boundary dissolve; empty when every area takes part.
std::string dissolve_selection_note(std::int32_t selected, std::int32_t areas);
// The same for the active map's polygon rows of "RC data" as they are now.
std::string dissolve_selection_note();

void CreaDissBoun_Go();
void CreaDissPseu_Go();
void Dissolve_set();
void dissolve_effe();
void Dissolveboundaries_effe();
void Dissolvepseudonodes_effe();
LogSection dissolve_dump();
void dissolve_load();

// The lower-cased extension of a result path, from its last "." on.
std::string result_extension(const std::string& path);

} // namespace qv
