// The pictures and stepwise pauses of the drivers that compute in memory
// (relocation and Spatial Pareto). A picture only selects and draws through
// the model steps; the rounds read nothing it changes. The catchment hull
// needs the centre of every client in a field of the table: that field is
// written for the drawing and removed as soon as it is drawn, however the
// picture ends.
#pragma once

#include "servicemodels/relocation.h"
#include "servicemodels/sitetable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The inner steps of a picture or a search: their report lines go when it ends (kept
// under "/full"), and they write nothing to the log.
class PictureSection {
public:
    PictureSection();
    ~PictureSection();
    PictureSection(const PictureSection&) = delete;
    PictureSection& operator=(const PictureSection&) = delete;

private:
    int mark_ = 0;
    std::int16_t quiet_ = 0;
};

// Selects in view "O", "D" or "P" the records of `sites` (by label); false,
// selecting nothing, when there are none.
bool select_sites(const char* view, const SiteTable& t, const std::vector<std::int32_t>& sites);
// A range selection of a view on a field of the table.
void select_range(const char* view, const char* code, const std::string& field, float low, float high);

// Draws the attribute hull of the catchment areas of `a` (palette entry 30)
// over the current map selection, its legend "Catchment Areas".
void draw_catchment_hull(const SiteTable& t, const Allocation& a);

// The allocation a picture draws from, computed without touching what the
// rounds keep of theirs.
bool picture_allocation(const SiteTable& t, const std::vector<double>& capacity, Allocation& a);

// A stepwise pause of a driver run on its own (a blank line, then the
// report window's pause); true when the user ended the run there.
bool model_pause(const std::string& what);

// The field names a relocation picture selects on, trimmed.
struct PictureFields {
    std::string movable, fixed, nogo, weight;
};
PictureFields picture_fields();

// Alternate relocation, a round: the catchments of the round (`a`), the
// centres it began with (`previous`, drawn from round 2 on when the run is
// not stable), the inactive centres, and the centres proposed (`set`).
struct AlternateRound {
    int round = 0;
    bool stable = false;
    std::vector<std::int32_t> previous;
    std::vector<std::int32_t> inactive;
};
void alternate_picture(const SiteTable& t, const CentreSet& set, const Allocation& a, const AlternateRound& r);

// Hotelling relocation, a round: the catchments of the new set, and the move
// (none when the round found no gain) with its arrow at half the head size.
void hotelling_picture(const SiteTable& t, const CentreSet& set, const Relocation* move);

// Maximum-coverage relocation: the start picture (`start`), or a round's
// with its move (none when there was none) and whether the rounds stop.
void altmax_picture(const SiteTable& t, const CentreSet& set, bool start, const Relocation* move, bool stop);

// Spatial Pareto, a node: the clients it covers, its set, and the clients
// the start points cover alone ("1" flags, one per record).
struct ParetoNode {
    std::string set, covered, start_covered;
    std::string start_field; // the partial solution, blank for none
};
void pareto_picture(const SiteTable& t, const ParetoNode& node);

// Combination: the start situation (round 0, drawn only with start
// locations) or the situation after a round, as the driver's allocation
// left it, with the clients it serves and the sites of that round
// (`latest`, left out when the run stops there).
struct CombinationScene {
    int expansion = 0;
    int round = 0;
    bool stopping = false;
    const Allocation* allocation = nullptr;
    const std::vector<double>* capacity = nullptr;
    const std::vector<bool>* is_start = nullptr;
    const std::vector<bool>* nogo = nullptr;
    std::vector<std::int32_t> served;
    std::vector<std::int32_t> latest;
};
void combination_picture(const SiteTable& t, const CombinationScene& scene);

} // namespace qv
