/*
 * Draws the map pictures of the location models as a series of layers: select the records, draw
 * them, give the layer its legend. The drawing calls take no record list, so they depend on the
 * selection made just before them, and a step that changes it has to put it back if a later layer
 * needs the old one. The abort flag is tested between layers, and once it is set the remaining
 * layers are skipped. Each whole picture holds a PictureSection for its duration, and temporary
 * table fields live only as long as the PictureField that wrote them.
 */
#include "servicemodels/modelpictures.h"

#include "models/kernel.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/state.h"
#include "servicemodels/modelsteps.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"
#include "shell/text.h"
#include "tables/labelfield.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

// Notes where the report stands and the current quiet setting before the body overwrites that
// setting; the destructor needs both values.
PictureSection::PictureSection() : mark_(report_line_count()), quiet_(project.model_quiet)
{
    project.model_quiet = -1;
}

// Runs on a picture's early returns too, so the quiet setting comes back however the picture ends.
// Only in window mode are the report lines since the mark handed to clean_report_model.
PictureSection::~PictureSection()
{
    if (report_window_mode()) {
        int count = report_line_count();
        clean_report_model(count, mark_);
    }
    project.model_quiet = quiet_;
}

// An empty list returns false and leaves the earlier selection in force, so a caller has to test
// the result before drawing, or know that the list has entries. The label list is set first
// because the subset call itself names only the field.
bool select_sites(const char* view, const SiteTable& t, const std::vector<std::int32_t>& sites)
{
    if (sites.empty())
        return false;
    selection.subset_label_list = set_labels(t, sites);
    runsubset_model(view, "SEL", "LABEL");
    return true;
}

// The bounds travel through the shared range_min and range_max, so they must be set before the
// subset call. Callers use a band of 0.00001 either side of zero to stand for zero in a field: a
// value of 1 lies outside it.
void select_range(const char* view, const char* code, const std::string& field, float low, float high)
{
    tables.range_min = low;
    tables.range_max = high;
    runsubset_model(view, code, field);
}

namespace modelpictures_detail {
namespace {

bool stopped()
{
    return shell.abort_flag != 0;
}

// A drawing during which the flag was set gets no legend text.
void legend(const char* text)
{
    if (!stopped())
        run_change_text_legend(text);
}

// Removes the model's fields from the table, also after a failure; a
// removal that fails leaves the run failed.
void remove_picture_fields() noexcept
{
    // The removal runs with the flag cleared, and a flag that was pending is put back afterwards.
    // If none was pending, a flag raised by the removal itself stays. Exceptions end here as a
    // flag of -1, because this is called from a destructor, where one that escaped would end the
    // program.
    try {
        const auto pending = shell.abort_flag;
        shell.abort_flag = 0;
        runremovefields_model();
        if (pending)
            shell.abort_flag = pending;
    } catch (...) {
        shell.abort_flag = -1;
    }
}

// A field of the model's own that a drawing reads, for as long as it
// lives: `write` stores it through result slot 1, and it is removed however
// the picture ends.
class PictureField {
public:
    // Slot 1 is only borrowed: the three settings are copied whole, changed for the one write, and
    // put back before any drawing begins. The field stays in the table under its name until the
    // destructor removes it.
    template <class Write> PictureField(const char* name, std::int16_t decimals, Write write)
    {
        const auto names = tables.result_field_names;
        const auto flags = tables.result_field_flags;
        const auto kept_decimals = tables.result_field_decimals;
        tables.result_field_names[1] = name;
        tables.result_field_flags[1] = -1;
        tables.result_field_decimals[1] = decimals;
        write();
        tables.result_field_names = names;
        tables.result_field_flags = flags;
        tables.result_field_decimals = kept_decimals;
    }
    ~PictureField() { remove_picture_fields(); }
    // A copy would remove the fields a second time, perhaps while the other object's drawing still
    // reads them.
    PictureField(const PictureField&) = delete;
    PictureField& operator=(const PictureField&) = delete;
};

// Whether any record is marked: a layer of none is left out.
bool any(const std::vector<bool>& marked)
{
    return std::find(marked.begin(), marked.end(), true) != marked.end();
}

// Sites count from 1 to t.n, so flag needs t.n + 1 entries and its slot 0 is not read. The result
// is in ascending order.
std::vector<std::int32_t> sites_where(const SiteTable& t, const std::vector<bool>& flag)
{
    std::vector<std::int32_t> out;
    for (std::int32_t k = 1; k <= t.n; ++k)
        if (flag[static_cast<std::size_t>(k)])
            out.push_back(k);
    return out;
}

// The clients within reach of their centre.
std::vector<std::int32_t> in_reach(const SiteTable& t, const Allocation& a)
{
    std::vector<std::int32_t> out;
    // Centre 0 means that the client has none, so its distance is not looked at. A client exactly
    // at the reach still counts as within it.
    for (std::int32_t k = 1; k <= t.n; ++k)
        if (a.centre[static_cast<std::size_t>(k)] != 0 && a.distance[static_cast<std::size_t>(k)] <= t.reach)
            out.push_back(k);
    return out;
}

// Out of reach everywhere, then in reach where the clients are, excluded
// locations, boundaries and the catchment hull (the in-reach selection
// stays for the boundaries and the hull).
void reach_picture(const SiteTable& t, const CentreSet& set, const Allocation& a, const PictureFields& f)
{
    run_draw_erase();
    runundo_model("map");
    run_draw_map(MapDrawing::uniform_shading, 2);
    legend("Out of Reach");
    const std::vector<std::int32_t> reached = in_reach(t, a);
    if (!stopped() && select_sites("P", t, reached)) {
        run_draw_map(MapDrawing::uniform_shading, 1);
        legend("In Reach");
    }
    if (!stopped() && any(set.nogo)) {
        select_range("P", "NOT", f.nogo, -0.00001f, 0.00001f);
        run_draw_map(MapDrawing::uniform_shading, 30);
        legend("Excluded Locations");
        // Selecting the excluded locations replaced the in-reach selection, which the boundaries
        // and the hull need again. If nothing is in reach this call changes nothing, and the
        // return below keeps those layers from being drawn for the excluded locations.
        select_sites("P", t, reached);
    }
    if (stopped() || reached.empty())
        return;
    run_draw_map(MapDrawing::uniform_drawing, 29);
    legend("Boundaries");
    if (!stopped())
        draw_catchment_hull(t, a);
}

void fixed_sites(const PictureFields& f, const CentreSet& set)
{
    // The flags in set decide only whether there is a layer to draw; the records themselves are
    // chosen by the values in the table's fixed field.
    if (stopped() || !any(set.fixed))
        return;
    select_range("O", "NOT", f.fixed, -0.00001f, 0.00001f);
    run_draw_origins(26);
    run_draw_origins(6);
    legend("Fixed Sites");
}

} // namespace
} // namespace modelpictures_detail

// Draws for whatever map selection the caller has left in place, so the clients wanted must be
// selected first. The field lasts until the function returns, which covers the drawing and also
// removes it on the early return.
void draw_catchment_hull(const SiteTable& t, const Allocation& a)
{
    // ZYXWVUCENT, the label of every client's centre.
    modelpictures_detail::PictureField field("ZYXWVUCENT", 2,
                                             [&] { add_dbf_label(t.table, "Centre Label", 1, a.centre, t.table); });
    if (modelpictures_detail::stopped())
        return;
    run_draw_map(MapDrawing::attribute_hull, 30, "ZYXWVUCENT");
    modelpictures_detail::legend("Catchment Areas");
}

// Allocates afresh for a picture. The two model arrays are copied before and put back after, also
// when the allocation fails, so that drawing leaves them as the model had them. On false the
// callers draw nothing.
bool picture_allocation(const SiteTable& t, const std::vector<double>& capacity, Allocation& a)
{
    const auto demand = model.loc_array_a;
    const auto supply = model.loc_array_c;
    const bool done = site_allocate(t, t.weight, capacity, t.reach, a);
    model.loc_array_a = demand;
    model.loc_array_c = supply;
    return done;
}

// True tells the caller that the run is to stop; a flag already set before the pause gives true as
// well.
bool model_pause(const std::string& what)
{
    model_say("");
    Break_BF_effe(what);
    return shell.abort_flag != 0;
}

// The names are given by position, so their order must match the members of PictureFields.
// Trimming turns a blank name into an empty one, which is what the pictures test before they use
// the movable or fixed field.
PictureFields picture_fields()
{
    return {trim_blanks(model.model_location_field), trim_blanks(service.model_fixed_field),
            trim_blanks(model.model_excluded_field), trim_blanks(service.model_weight_field)};
}

// Relies on the caller's allocation for the hull and does not compute its own. The whole map is
// first shaded as in reach, without an out-of-reach layer.
void alternate_picture(const SiteTable& t, const CentreSet& set, const Allocation& a, const AlternateRound& r)
{
    const PictureFields f = picture_fields();
    PictureSection section;
    run_draw_erase();
    runundo_model("map");
    run_draw_map(MapDrawing::uniform_shading, 1);
    modelpictures_detail::legend("In Reach");
    if (!modelpictures_detail::stopped() && modelpictures_detail::any(set.nogo)) {
        select_range("P", "NOT", f.nogo, -0.00001f, 0.00001f);
        run_draw_map(MapDrawing::uniform_shading, 30);
        modelpictures_detail::legend("Excluded Locations");
        // Drops the selection of excluded locations, so that the boundaries below are not limited
        // to them.
        runundo_model("map");
    }
    if (modelpictures_detail::stopped())
        return;
    run_draw_map(MapDrawing::uniform_drawing, 29);
    modelpictures_detail::legend("Boundaries");
    // The clients without demand, then those with demand for the hull.
    std::vector<bool> demand(t.weight.size(), false), none(t.weight.size(), false);
    for (std::size_t k = 1; k < demand.size(); ++k) {
        // Weights under 5E-08 count as no demand: 1E-08 goes to none, 1 to demand. Slot 0 stays
        // false in both lists, since sites begin at 1.
        demand[k] = t.weight[k] >= 5E-08;
        none[k] = !demand[k];
    }
    if (!modelpictures_detail::stopped() && select_sites("P", t, modelpictures_detail::sites_where(t, none))) {
        run_draw_map(MapDrawing::uniform_shading, 25);
        modelpictures_detail::legend("No demand");
        select_sites("P", t, modelpictures_detail::sites_where(t, demand));
    }
    if (!modelpictures_detail::stopped())
        draw_catchment_hull(t, a);
    if (!modelpictures_detail::stopped() && !f.movable.empty()) {
        select_range("O", "NOT", f.movable, -0.00001f, 0.00001f);
        run_draw_origins(22);
        modelpictures_detail::legend("Original Sites");
    }
    // Round 1 has no earlier proposal to show, and a stable round leaves the layer out. The
    // selection comes last in the condition, so it is changed only when the layer will be drawn.
    if (!modelpictures_detail::stopped() && !r.stable && r.round >= 2 && select_sites("D", t, r.previous)) {
        run_draw_Destinations(25);
        modelpictures_detail::legend("Previously Proposed Optimized Sites");
    }
    if (!modelpictures_detail::stopped() && select_sites("D", t, r.inactive)) {
        run_draw_Destinations(-26);
        run_draw_Destinations(6);
        modelpictures_detail::legend("Inactive Sites");
    }
    if (!modelpictures_detail::stopped() && select_sites("O", t, open_sites(set.capacity))) {
        run_draw_origins(13);
        modelpictures_detail::legend("Proposed Optimized Sites");
    }
    modelpictures_detail::fixed_sites(f, set);
}

// A null move means that there is no relocation to show, and the original sites are drawn in its
// place. With a move, an arrow joins the two sites and each end then gets its own layer.
void hotelling_picture(const SiteTable& t, const CentreSet& set, const Relocation* move)
{
    const PictureFields f = picture_fields();
    PictureSection section;
    Allocation a;
    if (!picture_allocation(t, set.capacity, a))
        return;
    modelpictures_detail::reach_picture(t, set, a, f);
    if (modelpictures_detail::stopped())
        return;
    if (!move) {
        if (!f.movable.empty()) {
            // The range starts just above zero, so a site holding 0 in the field is left out and
            // one holding 1 is taken.
            select_range("O", "RNG", f.movable, 0.00001f, largest_single);
            run_draw_origins(30);
            modelpictures_detail::legend("Original Sites");
        }
    } else {
        run_draw_arrow(t.labels[static_cast<std::size_t>(move->from)], t.labels[static_cast<std::size_t>(move->to)], 8,
                       0.5f);
        if (!modelpictures_detail::stopped() && select_sites("D", t, {move->to})) {
            run_draw_Destinations(22);
            modelpictures_detail::legend("Relocated New Site");
        }
        report_step("Show new location");
        if (!modelpictures_detail::stopped() && select_sites("O", t, {move->from})) {
            run_draw_origins(30);
            modelpictures_detail::legend("Relocated Old Site");
        }
    }
    if (std::any_of(set.fixed.begin(), set.fixed.end(), [](bool fixed) { return fixed; })) {
        report_step("Show fixed service centers");
    }
    modelpictures_detail::fixed_sites(f, set);
    std::vector<bool> movable(set.capacity.size(), false);
    // Fixed sites are left out because they have just had their own layer: an open site with
    // capacity 5 is kept only if its fixed flag is false. The loop indexes fixed by the size of
    // capacity, so the two must be equally long.
    for (std::size_t k = 1; k < movable.size(); ++k)
        movable[k] = set.capacity[k] > 0 && !set.fixed[k];
    report_step("Select best locations");
    if (!f.fixed.empty())
        report_add("");
    report_add("Show current best locations");
    if (!modelpictures_detail::stopped() && select_sites("O", t, modelpictures_detail::sites_where(t, movable))) {
        run_draw_origins(13);
        modelpictures_detail::legend("Currently Proposed Sites");
    }
}

// Shows one of three scenes after the common reach layers: the start sites, a single relocation,
// or the closing state. The start scene returns early, so move and stop have no effect on it.
void altmax_picture(const SiteTable& t, const CentreSet& set, bool start, const Relocation* move, bool stop)
{
    const PictureFields f = picture_fields();
    PictureSection section;
    Allocation a;
    if (!picture_allocation(t, set.capacity, a))
        return;
    modelpictures_detail::reach_picture(t, set, a, f);
    if (modelpictures_detail::stopped())
        return;
    if (start) {
        if (select_sites("D", t, open_sites(set.capacity))) {
            run_draw_Destinations(30);
            modelpictures_detail::legend("Start Locations");
        }
        modelpictures_detail::fixed_sites(f, set);
        return;
    }
    if (move)
        run_draw_relocation(t.labels[static_cast<std::size_t>(move->from)],
                            t.labels[static_cast<std::size_t>(move->to)]);
    if (modelpictures_detail::stopped())
        return;
    // The else branch is reached only with a move, so it may dereference the pointer. For a move
    // from site 3 to site 7 it marks 3 as the start location and 7 as the new one; when stopping,
    // the start locations come from the movable field instead, though a given move has still been
    // drawn above.
    if (stop || !move) {
        if (!f.movable.empty()) {
            select_range("D", "RNG", f.movable, 0.00001f, largest_single);
            run_draw_Destinations(30);
            modelpictures_detail::legend("Start Locations");
        }
    } else {
        if (select_sites("D", t, {move->from})) {
            run_draw_Destinations(30);
            modelpictures_detail::legend("Start locations");
        }
        if (!modelpictures_detail::stopped() && select_sites("O", t, {move->to})) {
            run_draw_origins(15);
            run_draw_origins(13);
            modelpictures_detail::legend("Location of 'New' Site");
        }
    }
    if (!modelpictures_detail::stopped() && select_sites("O", t, open_sites(set.capacity))) {
        run_draw_origins(13);
        modelpictures_detail::legend("Currently Proposed Sites");
    }
    modelpictures_detail::fixed_sites(f, set);
}

void pareto_picture(const SiteTable& t, const ParetoNode& node)
{
    PictureSection section;
    std::vector<double> capacity(static_cast<std::size_t>(t.n) + 1, 0.0);
    std::vector<bool> covered(capacity.size(), false), start_covered(capacity.size(), false);
    // The node's strings count from 0 and the sites from 1: in the set "0100" character 1 opens
    // site 2 with capacity 99999. Characters beyond t.n are ignored, and a covered string shorter
    // than the set leaves the rest uncovered.
    for (std::size_t j = 0; j < node.set.size() && j + 1 < capacity.size(); ++j) {
        capacity[j + 1] = node.set[j] == '1' ? 99999.0 : 0.0;
        covered[j + 1] = j < node.covered.size() && node.covered[j] == '1';
        start_covered[j + 1] = j < node.start_covered.size() && node.start_covered[j] == '1';
    }
    Allocation a;
    if (!picture_allocation(t, capacity, a))
        return;
    run_draw_erase();
    runundo_model("map");
    run_draw_map(MapDrawing::uniform_shading, 2);
    modelpictures_detail::legend("Out of Reach");
    // With no covered site the picture ends at the out-of-reach layer. Otherwise the covered sites
    // stay selected for the boundaries and the hull.
    if (modelpictures_detail::stopped() || !select_sites("P", t, modelpictures_detail::sites_where(t, covered)))
        return;
    run_draw_map(MapDrawing::uniform_shading, 1);
    modelpictures_detail::legend("In Reach");
    if (!modelpictures_detail::stopped()) {
        run_draw_map(MapDrawing::uniform_drawing, 29);
        modelpictures_detail::legend("Boundaries");
    }
    if (!modelpictures_detail::stopped())
        draw_catchment_hull(t, a);
    const bool partial = !node.start_field.empty();
    if (!modelpictures_detail::stopped() && partial &&
        select_sites("P", t, modelpictures_detail::sites_where(t, start_covered))) {
        run_draw_map(MapDrawing::uniform_shading, 25);
        modelpictures_detail::legend("Covered by start locations");
    }
    if (!modelpictures_detail::stopped() && select_sites("D", t, open_sites(capacity))) {
        run_draw_Destinations(14);
        modelpictures_detail::legend("Proposed sites");
    }
    if (!modelpictures_detail::stopped() && partial) {
        // The start points as the model takes them.
        select_range("O", "RNG", node.start_field, 0.001f, largest_single);
        run_draw_origins(14);
        run_draw_origins(21);
        modelpictures_detail::legend("Start locations");
    }
}

// The capacity, is_start, allocation and nogo pointers of the scene are followed without a test,
// so the caller must set them and keep their targets alive during the call. Round 0 is the picture
// of the start sites alone; without any, the old picture is erased and nothing else is drawn.
void combination_picture(const SiteTable& t, const CombinationScene& scene)
{
    const PictureFields f = picture_fields();
    PictureSection section;
    const std::vector<double>& capacity = *scene.capacity;
    const std::vector<bool>& is_start = *scene.is_start;
    const Allocation& a = *scene.allocation;
    const std::vector<std::int32_t>& served = scene.served;
    const bool has_start = modelpictures_detail::any(is_start);
    run_draw_erase();
    if (modelpictures_detail::stopped() || (scene.round == 0 && !has_start))
        return;
    runundo_model("map");
    run_draw_map(MapDrawing::uniform_shading, 2);
    modelpictures_detail::legend("Out of Reach");
    std::vector<std::int32_t> no_demand;
    for (std::int32_t k = 1; k <= t.n; ++k)
        if (t.weight[static_cast<std::size_t>(k)] <= 0)
            no_demand.push_back(k);
    if (!modelpictures_detail::stopped() && select_sites("P", t, served)) {
        run_draw_map(MapDrawing::uniform_shading, 1);
        modelpictures_detail::legend(scene.round == 0 ? "In Reach" : "Fully in reach");
    }
    if (!modelpictures_detail::stopped() && modelpictures_detail::any(*scene.nogo)) {
        select_range("P", "NOT", f.nogo, -0.00001f, 0.00001f);
        run_draw_map(MapDrawing::uniform_shading, 30);
        modelpictures_detail::legend("Excluded Locations");
        // Brings back the served clients after the excluded locations were selected. An empty list
        // would leave the selection unchanged, which is why the next block tests served again.
        select_sites("P", t, served);
    }
    if (!modelpictures_detail::stopped() && !served.empty()) {
        run_draw_map(MapDrawing::uniform_drawing, 29);
        modelpictures_detail::legend("Boundaries");
        if (!modelpictures_detail::stopped())
            draw_catchment_hull(t, a);
    }
    // Comes after the hull because it replaces the served selection that the hull depends on.
    if (!modelpictures_detail::stopped() && select_sites("P", t, no_demand)) {
        run_draw_map(MapDrawing::uniform_shading, 25);
        modelpictures_detail::legend("No demand");
    }
    if (modelpictures_detail::stopped())
        return;
    std::vector<std::int32_t> starts, open;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        if (is_start[static_cast<std::size_t>(k)])
            starts.push_back(k);
        if (capacity[static_cast<std::size_t>(k)] != 0)
            open.push_back(k);
    }
    // The market type shows each site by the demand it serves, one legend
    // unit a tenth of the total.
    const bool symbols = scene.expansion == 17;
    std::vector<dbase::Value> allocated(static_cast<std::size_t>(t.n) + 1);
    for (std::int32_t k = 1; k <= t.n; ++k)
        allocated[static_cast<std::size_t>(k)] = a.allocated[static_cast<std::size_t>(k)];
    // Held in an optional so that the size field is written only for type 17, yet outlives the
    // block and serves the symbol layers below. Declared after section, it is destroyed first, on
    // every return, so its removal still runs under the section's quiet setting.
    std::optional<modelpictures_detail::PictureField> sizes;
    if (symbols)
        sizes.emplace("ZYXWVUSIZE", 7, [&] { add_dbf_field(t.table, "Allocated Demand", 1, allocated, 0); });
    const auto scale = static_cast<std::int32_t>(std::lround(t.total));
    // Selects and draws one layer of sites; an empty list or a set abort flag gives neither
    // drawing nor legend. The entry is used for symbols and plain marks alike.
    const auto sites = [&](const std::vector<std::int32_t>& which, std::int32_t entry, const char* text) {
        if (modelpictures_detail::stopped() || !select_sites("D", t, which))
            return;
        if (symbols)
            run_symbol_Destinations(entry, scale);
        else
            run_draw_Destinations(entry);
        modelpictures_detail::legend(text);
    };
    if (scene.round == 0) {
        if (symbols)
            sites(starts, 25, "Start Locations (legend unit = 10%)");
        else
            sites(starts, 13, "Start Locations");
        return;
    }
    if (symbols) {
        // In round 1 without start sites this layer is left out, and the latest site is shown
        // alone unless the run is stopping.
        if (has_start || scene.round > 1)
            sites(open, 13, "Proposed Sites (legend unit = 10%)");
        if (has_start)
            sites(starts, 25, "Start Locations (legend unit = 10%)");
        if (!scene.stopping)
            sites(scene.latest, 22, "Latest Proposed Site (legend unit = 10%)");
        return;
    }
    // Here the latest site is drawn before the open ones, the reverse of the symbol branch above.
    if (!scene.stopping)
        sites(scene.latest, 22, "Latest Proposed Site");
    sites(open, 30, "Proposed Sites");
    if (!modelpictures_detail::stopped() && select_sites("D", t, starts)) {
        run_draw_Destinations(26);
        run_draw_Destinations(6);
        modelpictures_detail::legend("Start/Fixed Locations");
    }
}

} // namespace qv
