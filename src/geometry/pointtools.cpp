// Polygon labels for locations, the longest distance to the boundary, and
// the front end of the point-in-polygon menu.
#include "geometry/pointtools.h"

#include "geometry/incircle.h"
#include "geometry/pip.h"
#include "geometry/polygonrows.h"
#include "geometry/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/models.h"
#include "platform/hook.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/labelfield.h"
#include "tables/quorsave.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <cmath>

namespace qv {

namespace pointtools_detail {
namespace {

// Used for writing the log section, reading it back and registering it, so the three can't drift
// apart.
constexpr const char* longdist_section = "LONGEST DISTANCE TO BOUNDARY";
constexpr const char* gravity_points_name = "Gravity Points";
constexpr const char* mbr_centroids_name = "MBR centroids";
constexpr const char* longest_map_refusal = "In order to 'Calculate Longest Distance to Boundary' you must activate "
                                            "a Map File containing polygons in your project!";

Hook<FieldDialogFrontEnd>& quorwfld_hook()
{
    // Built on the first call, so a front end can be registered during static initialisation
    // whatever order the source files are initialised in.
    static Hook<FieldDialogFrontEnd> hook("field dialog of the footprint commands");
    return hook;
}

std::string pip_section(const std::string& kind)
{
    // The results must equal the two titles registered at the end of the file. Any kind other than
    // "C" counts as origins.
    return std::string("ADD POLYGON LABEL TO ") + (kind == "C" ? "DESTINATION" : "ORIGIN") + " FILE";
}

bool polygon_map()
{
    return !trim_blanks(mapfiles.map_file_path).empty() && mapfiles.map_kind == map_kind_code::area;
}

// The first failing check's message, kind "At"; true when all pass.
bool checks_pass(std::initializer_list<std::pair<bool, const char*>> checks)
{
    // Order decides which message appears, so callers put the more general condition first. The
    // conditions themselves are all evaluated before the call.
    for (const auto& [passes, message] : checks) {
        if (!passes) {
            message_wait(message, kind::at);
            return false;
        }
    }
    return true;
}

std::string map_attribute_table()
{
    return attribute_table_name(trim_blanks(mapfiles.map_file_path), true);
}

} // namespace
} // namespace pointtools_detail

bool register_quorwfld_set(FieldDialogFrontEnd front_end)
{
    return pointtools_detail::quorwfld_hook().fill(front_end);
}

std::string creapip_caption(int index)
{
    return menu_item("CreaPIP", index).caption;
}

// Runs the menu item at position index. The caption is dumped before any check, so a refused
// command is dumped too. Indexes outside 0 to 6 do nothing more.
void CreaPIP_Go(int index)
{
    menubutton_dump(creapip_caption(index));
    const bool origins = !trim_blanks(mapfiles.origin_file_path).empty();
    const bool destinations = !trim_blanks(mapfiles.destination_file_path).empty();
    const bool map = !trim_blanks(mapfiles.map_file_path).empty();
    switch (index) {
    case 0:
        if (pointtools_detail::checks_pass({{pointtools_detail::polygon_map(), incircle_map_refusal}}))
            incircle_front_end();
        return;
    case 1:
    case 2: {
        const bool from_origins = index == 1;
        if (!pointtools_detail::checks_pass(
                {{from_origins ? origins : destinations,
                  from_origins ? "In order to 'Create Weighed Gravity Points based on Origin Locations' you "
                                 "must activate an Origin File in your project!"
                               : "In order to 'Create Weighed Gravity Points based on Destination "
                                 "Locations' you must activate a Destination File in your project!"}}))
            return;
        // Tells origins (0) from destinations (1) and has to be set before the dialog is called,
        // since the hook takes no argument.
        geometry.geom_option = from_origins ? 0 : 1;
        // With no front end registered the hook is empty, and the command is refused instead of
        // calling it.
        if (pointtools_detail::quorwfld_hook())
            pointtools_detail::quorwfld_hook()();
        else
            menu_refuse();
        return;
    }
    case 3:
    case 4:
        if (!pointtools_detail::checks_pass(
                {{pointtools_detail::polygon_map(), pointtools_detail::longest_map_refusal}}))
            return;
        // This code is how the choice between items 3 and 4 reaches LongDist_dump and
        // LongDist_effe, so it must be set before LongDist_set.
        mapfiles.file_kind_code = index == 3 ? "Grv" : "Mbr";
        LongDist_set();
        return;
    case 5:
        // A missing map would also fail the polygon check; testing for it separately gives that
        // case its own message.
        if (pointtools_detail::checks_pass(
                {{origins, "In order to 'Add Polygon Labels to Origin Locations' you must activate an "
                           "Origin File in your project!"},
                 {map, "In order to 'Add Polygon Labels to Origin Locations' you must activate a Map File "
                       "in your project!"},
                 {pointtools_detail::polygon_map(),
                  "In order to 'Add Polygon Labels to Origin Locations' you must activate a "
                  "Map File containing polygons in your project!"}}))
            PIP_set("R");
        return;
    case 6:
        if (pointtools_detail::checks_pass(
                {{destinations, "In order to 'Add Polygon Labels to Destination Locations' you must "
                                "activate a Destination File in your project!"},
                 {map, "In order to 'Add Polygon Labels to Destination Locations' you must activate a Map "
                       "File in your project!"},
                 {pointtools_detail::polygon_map(),
                  "In order to 'Add Polygon Labels to Destination Locations' you must "
                  "activate in your project a Map File containing polygons!"}}))
            PIP_set("C");
        return;
    default: return;
    }
}

// Stores the table path before quorsave_ask runs, in field_source_file for origins and in
// target_table_path for destinations. If quorsave_ask returns false, nothing is calculated.
void PIP_set(const std::string& kind)
{
    if (kind == "R")
        tables.field_source_file = mapfiles.origin_file_path;
    else
        shell.target_table_path = mapfiles.destination_file_path;
    if (quorsave_ask())
        PIP_effe(kind);
}

// Like PIP_set, but the table is the map's own attribute table, because the result is one value
// per area rather than per location.
void LongDist_set()
{
    tables.field_source_file = pointtools_detail::map_attribute_table();
    if (quorsave_ask())
        LongDist_effe();
}

// Returns the section still open, so that PIP_effe can do its work before closing it. The key
// written here is the one PIP_load looks for with "# " in front; change both together.
LogSection PIP_dump(const std::string& kind)
{
    LogSection section(pointtools_detail::pip_section(kind));
    if (log_writing()) {
        log_key("LABEL FIELD NAME:");
        log_text_value(to_upper(trim_blanks(tables.result_field_names[0])));
    }
    return section;
}

// Counterpart of PIP_dump: takes the field name from a batch section and sets the same table path
// as PIP_set, without asking. When section_read returns false, the paths stay untouched.
void PIP_load(const std::string& kind)
{
    models_defaults();
    const bool read = section_read(pointtools_detail::pip_section(kind), [](const std::string& key) {
        // False reports a key that this section doesn't know.
        if (key != "# LABEL FIELD NAME:")
            return false;
        batch_result_field(0);
        return true;
    });
    if (!read)
        return;
    if (kind == "R")
        tables.field_source_file = mapfiles.origin_file_path;
    else
        shell.target_table_path = mapfiles.destination_file_path;
    // 5 and 6 are the positions of these two commands in CreaPIP_Go.
    menubutton_dump(creapip_caption(kind == "R" ? 5 : 6));
}

// Walks the location rows three times: to count them, to collect coordinates and to drop
// unselected ones. The i-th matching row must be the same location in each walk, which is why the
// index is Iorder throughout.
void PIP_effe(const std::string& kind)
{
    LogSection section = PIP_dump(kind);
    guarded("PIP_effe", [&] {
        trace_at(110);
        const std::string table = kind == "R" ? mapfiles.origin_file_path : mapfiles.destination_file_path;
        trace_at(200);
        rc_table.set_index(RcIndex::Iorder);
        std::int32_t n = 0;
        // The comparison adds 1 for a row of this kind and 0 otherwise.
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
            n += rc_table.row().RCcode == kind;
        // One extra element because PIP_proc counts from 1. With no locations the arrays still
        // have their unused element 0.
        const auto size = static_cast<std::size_t>(n) + 1;
        std::vector<double> x(size), y(size);
        std::vector<std::int32_t> ring(size), area(size);
        trace_at(300);
        std::int32_t i = 0;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            if (rc_table.row().RCcode != kind)
                continue;
            ++i;
            // A location's coordinates are read from the xmin and ymin of its row. They are
            // rounded to float here although the array holds doubles; PIP_proc narrows them the
            // same way, so the match sees the same values.
            x[i] = static_cast<float>(rc_table.row().xmin);
            y[i] = static_cast<float>(rc_table.row().ymin);
        }
        trace_at(400);
        // Both match arrays start as zeros, so every point is open to matching. The ring positions
        // aren't used afterwards; PIP_proc needs them to mark points already matched.
        PIP_proc(ring, area, x, y, n);
        // Leaves before add_dbf_label, so an aborted match adds no labels. The return ends just
        // the lambda, and the section is still closed below.
        if (shell.abort_flag != 0)
            return;
        // PIP_proc has walked the same rc_table in between, so order and counter are set up
        // afresh.
        rc_table.set_index(RcIndex::Iorder);
        i = 0;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            if (rc_table.row().RCcode != kind)
                continue;
            ++i;
            // PIP_proc matches unselected locations as well. Setting them to 0 makes them equal to
            // locations that lie in no area. The counter must advance before this test, or later
            // rows would take their neighbour's area.
            if (!rc_table.row().selectcode)
                area[i] = 0;
        }
        add_dbf_label(trim_blanks(table), "Polygon Label", 0, area, pointtools_detail::map_attribute_table());
        add_dbf_report(0);
    });
    section.close();
    statusbar_change(prompt::idle);
}

LogSection LongDist_dump()
{
    LogSection section(pointtools_detail::longdist_section);
    if (log_writing()) {
        log_key("REFERENCE OBJECTS:");
        const std::string& code = mapfiles.file_kind_code;
        // A code other than the two known ones is written as an empty value; LongDist_effe calls
        // this before it checks the code.
        log_text_value(to_upper(code == "Grv"   ? pointtools_detail::gravity_points_name
                                : code == "Mbr" ? pointtools_detail::mbr_centroids_name
                                                : ""));
        log_key("FIELD NAME LONGEST DISTANCE:");
        log_text_value(to_upper(trim_blanks(tables.result_field_names[0])));
        log_key("FIELD DECIMALS LONGEST DISTANCE:");
        log_number_value(tables.result_field_decimals[0]);
    }
    return section;
}

// Reads back what LongDist_dump writes. The reference is compared in upper case, so "MBR
// CENTROIDS" gives "Mbr"; an unknown name leaves file_kind_code as it was, and no menu caption is
// dumped unless the code is one of the two.
void LongDist_load()
{
    models_defaults();
    const bool read = section_read(pointtools_detail::longdist_section, [](const std::string& key) {
        if (key == "# REFERENCE OBJECTS:") {
            const std::string value = to_upper(batch_value());
            if (value == to_upper(pointtools_detail::gravity_points_name))
                mapfiles.file_kind_code = "Grv";
            else if (value == to_upper(pointtools_detail::mbr_centroids_name))
                mapfiles.file_kind_code = "Mbr";
        } else if (key == "# FIELD NAME LONGEST DISTANCE:") {
            batch_result_field(0);
        } else if (key == "# FIELD DECIMALS LONGEST DISTANCE:") {
            batch_decimals(tables.result_field_decimals[0]);
        } else {
            return false;
        }
        return true;
    });
    if (!read)
        return;
    tables.field_source_file = pointtools_detail::map_attribute_table();
    if (mapfiles.file_kind_code == "Grv")
        menubutton_dump(creapip_caption(3));
    else if (mapfiles.file_kind_code == "Mbr")
        menubutton_dump(creapip_caption(4));
}

// For each selected area, takes the distance from its reference point to the farthest vertex of
// its rings and adds the results as a field of the attribute table. Needs file_kind_code and
// field_source_file set beforehand, by the menu or by LongDist_load.
void LongDist_effe()
{
    LogSection section = LongDist_dump();
    guarded(
        "LongDist_effe",
        [&] {
            const std::string& code = mapfiles.file_kind_code;
            if (code != "Grv" && code != "Mbr") {
                // Any other kind would measure from (0, 0).
                message_wait("The longest distance to the boundary is measured from Gravity Points or MBR "
                             "centroids, not from '" +
                                 code + "'",
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
            const bool gravity = code == "Grv";
            loader_display::begin("Calculating Longest Distance");
            trace_at(110);
            ActiveAreaMap map;
            if (!active_area_map_open(map, pointtools_detail::longest_map_refusal))
                return;
            trace_at(200);
            // Element i belongs to area record i, and element 0 is unused. Areas that aren't
            // selected keep -1, which can't be mistaken for a distance. A negative area count is
            // treated as 0.
            std::vector<dbase::Value> distances(static_cast<std::size_t>(std::max(map.areas, 0)) + 1, -1.0);
            trace_at(300);
            polygon_rows(map.areas, [&](std::int32_t i) {
                if (!rc_table.row().selectcode)
                    return;
                const AreaRecord area = area_get(i);
                // Without gravity points the reference is the middle of the area's box: xmin 2 and
                // xmax 6 give 4.
                const float rx = gravity ? area.label_x : (area.xmin + area.xmax) / 2;
                const float ry = gravity ? area.label_y : (area.ymin + area.ymax) / 2;
                // A selected area without rings ends with 0, not -1.
                float longest = 0;
                // Every vertex of every ring: each edge gives its start point
                // in walking direction and its inner points.
                for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
                    // The sign of an entry doesn't matter here, unlike in PIP_proc: islands and
                    // outer rings are measured alike, so it is stripped to get the ring number.
                    const std::int32_t entry = map.geo.ring_ref(r);
                    const auto [first, last] = map.geo.ring(entry < 0 ? -entry : entry);
                    map.geo.ring_points(first, last, [&](const VertexRecord& p) {
                        // Vertices are enough, because the point of a straight edge farthest from
                        // any given point is one of its ends. The sum is formed in double and then
                        // narrowed to float for the comparison: differences of 3 and 4 give 5.
                        const double dx = static_cast<double>(rx) - p.x, dy = static_cast<double>(ry) - p.y;
                        longest = std::max(longest, static_cast<float>(std::sqrt(dy * dy + dx * dx)));
                    });
                }
                distances[static_cast<std::size_t>(i)] = static_cast<double>(longest);
            });
            loader_display::end();
            add_dbf_field(trim_blanks(tables.field_source_file), "Longest Distance to Boundary", 0, distances, 2);
            add_dbf_report(0);
        },
        loader_display::end);
    // Also after an early way out without an error.
    loader_display::end();
    section.close();
    statusbar_change(prompt::idle);
}

namespace pointtools_detail {
namespace {
// These constants exist for their initialisers, which connect the commands at program start. The
// section titles must match pip_section, and the lambdas supply the kind that the argument-free
// callbacks can't carry.
const bool pip_origin_row = connect_section(
    "ADD POLYGON LABEL TO ORIGIN FILE", [] { PIP_load("R"); }, [] { PIP_effe("R"); });
const bool pip_destination_row = connect_section(
    "ADD POLYGON LABEL TO DESTINATION FILE", [] { PIP_load("C"); }, [] { PIP_effe("C"); });
// Load and execute are registered separately, so the loader has to leave all its settings in
// shared state for LongDist_effe.
const bool longdist_row = connect_section(longdist_section, &LongDist_load, &LongDist_effe);
const bool pointtools_menu_connected = connect_menu_command("CreaPIP", &CreaPIP_Go);
} // namespace
} // namespace pointtools_detail

} // namespace qv
