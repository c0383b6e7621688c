// The program-wide state of a Continuous Zirodezi run: the per-area arrays,
// the run state, the in-process work tables "Intram" and "contig" and the
// fusion records. Parameters shared with the model commands stay in their
// owners (tables.model_origin_field, model.providers_travel_flag, ...);
// this block holds what only the regionalisation uses.
//
// Who moves what: zirodezi_defaults sizes the arrays; zirodezi_init fills
// "Intram", the totals and the unfused statistics; zirodezi_preproc scores
// "Intram" and fills "contig"; zirodezi_processor consumes both and appends
// fusion records; zirodezi_reset empties the work tables and the records.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// One fusion record: element 0 of `fusion_records` is the header, element k
// step k. Shares and totals stay in double (no Single rounding of moved
// interaction).
struct fusion_record {
    std::int32_t step = 0;
    double intra_part1 = 0;
    double intra_part2 = 0;
    std::int32_t best_row_area = 0;
    std::int32_t best_col_area = 0;
    double best_row_share = 0;
    double best_col_share = 0;
    std::int32_t worst_row_area = 0;
    std::int32_t worst_col_area = 0;
    double worst_row_share = 1;
    double worst_col_share = 1;
    std::int32_t dissolved_area = 0;
    std::string dissolved_label;
    std::int32_t enlarged_area = 0;
    std::string enlarged_label;
    std::int32_t planned_steps = 0;
};

// One "Intram" record of the pair i < j: Cell0 from i to j, Cell1 from j to i.
struct intram_cell {
    double Cell0 = 0;
    double Cell1 = 0;
    double Score = 0;
};

// The Score index: highest first, equal scores by the lowest pair first.
struct RankKey {
    double score = 0;
    std::int32_t i = 0;
    std::int32_t j = 0;
    bool operator<(const RankKey& o) const
    {
        if (score != o.score)
            return score > o.score;
        if (i != o.i)
            return i < o.i;
        return j < o.j;
    }
};

struct ZirodeziState {
    std::int32_t imax_area_count = 0; // N
    std::vector<double> imax_row_total, imax_col_total, imax_intra_row, imax_intra_col;
    std::vector<std::string> loc_array_c; // cluster labels, "Largest Sum of Flows"
    double imax_intra_part1 = 0;
    double imax_intra_part2 = 0;
    double flow_total = 0;
    double interaction_scale = 1;
    std::int32_t imax_planned_steps = 0;
    std::int32_t imax_origin_offset = 0;
    std::int32_t loaded_records = 0;
    // Dendrogram lay-out: -1 wide, 0 narrow; kept between runs.
    std::int16_t print_landscape = 0;

    fusion_record fusion_rec; // the statistics of the unfused matrix
    std::vector<fusion_record> fusion_records;

    // "Intram": the cells by pair, the Score index and each area's partners.
    std::map<std::pair<std::int32_t, std::int32_t>, intram_cell> intram;
    std::set<RankKey> imxrank;
    std::vector<std::set<std::int32_t>> partners;
    // "contig": the neighbours of each map area (both orientations).
    std::vector<std::set<std::int32_t>> contig;
    std::int64_t contig_records = 0; // ordered pairs held
};

extern ZirodeziState zirodezi;

} // namespace qv
