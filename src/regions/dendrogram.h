// The Zirodezi dendrogram: the fusion steps of a run drawn as a tree of code
// page 437 box characters, one text row per area, the horizontal axis the
// cumulative intrazonal interaction in percent. The tree is completed with
// link records, ordered depth first, cut into segments, rendered, repaired
// where lines meet and framed by a header and a percentage scale.
#pragma once

#include "regions/state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// One segment of a tree row: columns Start to Length in scale units, the
// character code Char.
struct DendroSegment {
    std::int32_t Branch = 0;
    std::int32_t Start = 0;
    std::int32_t Length = 0;
    std::uint8_t Char = 0;
};

struct DendroLayout {
    std::vector<fusion_record> records;  // 0 header, then steps and link records
    std::vector<std::int32_t> planned;   // row position -> record of the area shown there
    std::vector<DendroSegment> segments; // in (Branch, Start) order, equal keys in order of making
};

// Completion, row order and segments. Areas above `descend_limit` (origins
// only) are not descended into. `wide`: 1 percent per column, else 2.
DendroLayout dendrogrm_layout(const std::vector<fusion_record>& fusion, std::int32_t descend_limit, bool wide);
// The tree lines as rendered and repaired, without the frame.
std::vector<std::string> dendrogrm_lines(const DendroLayout& layout, bool wide);
// The whole dendrogram file's text, CR LF line ends.
std::string zirodezi_dendrogram_text(const std::vector<fusion_record>& fusion, std::int32_t descend_limit, bool wide);

} // namespace qv
