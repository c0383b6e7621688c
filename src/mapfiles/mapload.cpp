// mapfile_load: the objects of the active map file set become "P" or "L"
// rows of "RC data".
#include "mapfiles/loaders.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/longop.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qv {

namespace mapload_detail {
namespace {

// The rows of the previous map: "P" or "L", or "" when there are none.
std::string old_map_kind()
{
    // Works only on this index, where a seek takes a code and a label; the empty label asks for
    // the first row of that code.
    rc_table.set_index(RcIndex::ldex);
    if (rc_table.record_count() == 0)
        return {};
    for (const char* code : {rc_code::polygon, rc_code::line}) {
        // A seek at or after the key can land on a row of another code, so the code found is
        // compared as well. Polygons are tried first, so "P" is the answer if both kinds are
        // present.
        if (rc_table.seek(SeekCompare::at_or_after, code, "") && rc_table.row().RCcode == code)
            return code;
    }
    return {};
}

// Grows the running extent by one object's box. With 0, 0, 10, 10 so far, a box of 5, -2, 12, 8
// gives 0, -2, 12, 10.
void widen(WorkExtent& extent, bool first, float xmin, float ymin, float xmax, float ymax)
{
    // The extent passed in may still be that of the previous map, so the first object replaces it
    // instead of being merged.
    if (first) {
        extent = {xmin, ymin, xmax, ymax};
        return;
    }
    extent.xmin = std::min(extent.xmin, xmin);
    extent.ymin = std::min(extent.ymin, ymin);
    extent.xmax = std::max(extent.xmax, xmax);
    extent.ymax = std::max(extent.ymax, ymax);
}

// Records of the open set's members, taken once per load: every record
// number read from the set is checked against them.
struct MemberCounts {
    // The initializers ask the open members for their counts, so an object of this type must be
    // created after mapfile_open and before mapfile_close.
    std::int64_t ring_refs = member_record_count(mapfile_number::ring_refs);
    std::int64_t rings = member_record_count(mapfile_number::nodes);
    std::int64_t edge_refs = member_record_count(mapfile_number::edge_refs);
    std::int64_t edges = member_record_count(mapfile_number::edges);
    std::int64_t vertices = member_record_count(mapfile_number::vertices);
};

// Stops the load when a record refers to records `first` to `last` of a
// member that holds `count`.
void check_range(const char* what, std::int64_t record, const char* target, std::int64_t first, std::int64_t last,
                 int member, std::int64_t count)
{
    mapfile_check_range(mapfiles.map_file_path, what, record, target, first, last, member, count);
}

// The record an entry of .002 or .004 names, whatever its sign.
std::int64_t mapload_magnitude(std::int32_t entry)
{
    // Widened before negating: the lowest 32-bit value, -2147483648, has no positive 32-bit
    // counterpart. As 2147483648 it exceeds every 32-bit record count, so the range check refuses
    // it before callers narrow it back.
    return entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
}

// The last ring and edge records the load walked, for the shared record
// buffers, which are filled once at the end instead of at every record.
struct LastRead {
    // 0 means that none was walked, as record numbers start at 1.
    std::int32_t ring = 0;
    std::int32_t edge = 0;
};

// Vertex count of the longest ring outline of an area: per ring 1 plus the
// vertex spans of its edges, so that shared and closing points count once.
std::int32_t largest_ring_vertices(std::int32_t j, const AreaRecord& area, const MemberCounts& counts, LastRead& last)
{
    using namespace mapfile_number;
    // A ring whose two edges hold vertices 1 to 5 and 6 to 9 counts 1 + 4 + 3 = 8. An area without
    // rings gives 0, and a ring without edge entries gives 1.
    std::int64_t largest = 0;
    // The whole span is checked once before the loop. The condition matches the loop's own, so an
    // area whose span is empty or starts below 1 is passed over without an error.
    if (area.first_ring >= 1 && area.first_ring <= area.last_ring)
        check_range("area", j, "rings", area.first_ring, area.last_ring, ring_refs, counts.ring_refs);
    for (std::int32_t r = area.first_ring; r >= 1 && r <= area.last_ring; ++r) {
        mapfiles.ring_ref = ring_ref_get(r);
        const std::int64_t ring = mapload_magnitude(mapfiles.ring_ref);
        // The check comes before the cast and the read, so only a ring number the member holds is
        // narrowed to 32 bits and followed.
        check_range("ring entry", r, "ring", ring, ring, nodes, counts.rings);
        last.ring = static_cast<std::int32_t>(ring);
        const RecordSpan ring_rec = node_entry_span(last.ring);
        if (ring_rec.first >= 1 && ring_rec.first <= ring_rec.last)
            check_range("ring", ring, "edge entries", ring_rec.first, ring_rec.last, edge_refs, counts.edge_refs);
        std::int64_t count = 1;
        for (std::int32_t e = ring_rec.first; e >= 1 && e <= ring_rec.last; ++e) {
            mapfiles.edge_ref = edge_ref_get(e);
            const std::int64_t edge = mapload_magnitude(mapfiles.edge_ref);
            check_range("edge entry", e, "edge", edge, edge, edges, counts.edges);
            last.edge = static_cast<std::int32_t>(edge);
            const RecordSpan edge_rec = edge_vertex_span(last.edge);
            check_range("edge", edge, "vertices", edge_rec.first, edge_rec.last, vertices, counts.vertices);
            count += static_cast<std::int64_t>(edge_rec.last) - edge_rec.first;
        }
        largest = std::max(largest, count);
    }
    // Edges may repeat in a damaged ring; the count stays a 32-bit one.
    return static_cast<std::int32_t>(std::min<std::int64_t>(largest, INT32_MAX));
}

} // namespace
} // namespace mapload_detail

// Opens the set, removes the previous map's rows, adds one row per area or per edge, then fills
// the map's active file slot. The slot is written only when the load runs to its end; a stop by
// the user leaves it as it was and sets abort_flag to -1.
void mapfile_load()
{
    // A return inside leaves only the lambda, so the loader_display::end() after it still runs.
    guarded("mapfile_load", [] {
        mapfiles.selection_menu_checked[selection_menu::map] = false;
        trace_at(110);
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        // With an empty path nothing was opened, and the rows of the previous map stay.
        if (trim_blanks(mapfiles.map_file_path).empty())
            return;
        // mapfile_open reports its errors through the flag, so it must be tested before the old
        // rows are touched: a set that fails to open leaves the previous map's rows in place.
        if (shell.abort_flag != 0)
            return; // a broken set has been reported
        statusbar_change(prompt::wait);

        trace_at(130);
        const std::string old_kind = mapload_detail::old_map_kind();
        std::int32_t walked = 0;
        // False means the user stopped the unloading. The rows deleted by then are gone, and the
        // new set is closed without being loaded.
        if (!old_kind.empty() && !rc_unload_kind(old_kind, "Unloading map objects data from previous map...", walked)) {
            mapfile_close();
            shell.abort_flag = -1;
            return;
        }

        trace_at(190);
        // The version is set by mapfile_open. Above 0 the objects are the areas of .001; otherwise
        // they are the edges of .005, one line each.
        const bool polygons = mapfiles.map_file_version > 0;
        loader_display::begin("Loading map objects data from " + to_upper(path_filename(mapfiles.map_file_path)) +
                              "...");
        WorkExtent extent = mapfiles.work_extent;
        std::int32_t count = 0;
        if (polygons) {
            trace_at(200);
            float size_total = 0;
            // Stays 0 while the sum is built in size_total, which is stored at the end or when the
            // user stops.
            mapfiles.selected_size_total = 0;
            const std::int32_t areas = member_record_count(mapfile_number::areas);
            const mapload_detail::MemberCounts counts;
            mapload_detail::LastRead last;
            for (std::int32_t j = 1; j <= areas; ++j) {
                trace_at(210);
                mapfiles.area_rec = area_get(j);
                // A reference into the shared buffer, not a copy: nothing may refill area_rec
                // before this pass is done with it.
                const AreaRecord& area = mapfiles.area_rec;
                size_total += area.size;
                trace_at(220);
                const std::int32_t nxy = mapload_detail::largest_ring_vertices(j, area, counts, last);
                trace_at(230);
                RcRow row;
                row.RCcode = rc_code::polygon;
                row.Label = area.label;
                row.xmin = area.xmin;
                row.ymin = area.ymin;
                row.xmax = area.xmax;
                row.ymax = area.ymax;
                row.size = area.size;
                row.selectcode = true;
                row.color = -1;
                row.nxy = nxy;
                row.total = 0.0;
                row.selvar = "none";
                // The record number in .001, which ties the row to its area whatever order an
                // index gives the rows.
                row.Iorder = j;
                // The row is moved from here, so the code below takes the box from the area
                // record.
                rc_table.add(std::move(row));
                mapload_detail::widen(extent, j == 1, area.xmin, area.ymin, area.xmax, area.ymax);
                mapfiles.work_extent = extent;
                count = j;
                trace_at(240);
                // On a stop, the rows added so far remain, and size total and work extent cover
                // just those areas.
                if (loader_display::progress(j, areas)) {
                    mapfiles.selected_size_total = size_total;
                    mapfile_close();
                    shell.abort_flag = -1;
                    return;
                }
                trace_at(250);
            }
            mapfiles.selected_size_total = size_total;
            if (last.ring > 0)
                mapfiles.ring_rec = node_get(last.ring);
            if (last.edge > 0)
                mapfiles.edge_rec = edge_get(last.edge);
            trace_at(300);
            mapfiles.map_selection_label = "  All polygons";
        } else {
            trace_at(400);
            const std::int32_t edges = member_record_count(mapfile_number::edges);
            const std::int64_t vertices = member_record_count(mapfile_number::vertices);
            // The rows keep what is read: a million edges' records go once passed.
            PassedPages pages(mapfile_number::edges);
            for (std::int32_t i = 1; i <= edges; ++i) {
                pages.passed(static_cast<long long>(i - 1) * edge_record_length, edge_record_length);
                mapfiles.edge_rec = edge_get(i);
                const EdgeRecord& edge = mapfiles.edge_rec;
                // Checked before the row is added, so no line row stands for an edge whose
                // vertices are not there.
                mapload_detail::check_range("edge", i, "vertices", edge.start_vertex, edge.end_vertex,
                                            mapfile_number::vertices, vertices);
                // Size, color, nxy, total and selvar are not set for lines and keep the defaults
                // of RcRow.
                RcRow row;
                row.RCcode = rc_code::line;
                row.Label = edge.label;
                row.xmin = edge.xmin;
                row.ymin = edge.ymin;
                row.xmax = edge.xmax;
                row.ymax = edge.ymax;
                row.selectcode = true;
                row.Iorder = i;
                rc_table.add(std::move(row));
                mapload_detail::widen(extent, i == 1, edge.xmin, edge.ymin, edge.xmax, edge.ymax);
                mapfiles.work_extent = extent;
                count = i;
                if (loader_display::progress(i, edges)) {
                    mapfile_close();
                    shell.abort_flag = -1;
                    return;
                }
            }
            mapfiles.map_selection_label = "  All lines";
        }
        // A map without objects has no extent of its own.
        if (count == 0)
            mapfiles.work_extent = extent = WorkExtent{};

        trace_at(500);
        active_file_slot& slot = mapfiles.active_file_slots[slot::map_file];
        slot.file_name = slot_file_name(mapfiles.map_file_path);
        slot.object_mode = polygons ? map_kind_code::area : map_kind_code::line;
        // The subset starts out as the whole map: same extent, same count, and its flag 0.
        slot.xmin = slot.subset_xmin = extent.xmin;
        slot.xmax = slot.subset_xmax = extent.xmax;
        slot.ymin = slot.subset_ymin = extent.ymin;
        slot.ymax = slot.subset_ymax = extent.ymax;
        slot.object_count = slot.subset_count = count;
        slot.subset_flag = 0;
        rc_table.set_index(RcIndex::ldex);
        mapfile_close();
    });
    loader_display::end();
}

// Deletes the rows with the given code and returns false only when the user stops it. It then
// skips loader_display::end(), which is left to the caller; mapfile_load does that last. `walked`
// is not touched when there is nothing to delete.
bool rc_unload_kind(const std::string& code, const std::string& wait_text, std::int32_t& walked)
{
    rc_table.set_index(RcIndex::ldex);
    if (rc_table.record_count() == 0)
        return true;
    if (!rc_table.seek(SeekCompare::at_or_after, code, "") || rc_table.row().RCcode != code)
        return true;
    rc_table.move_last();
    // Taken before any row is deleted, because progress counts all rows passed: with 10 rows, 4 of
    // them matching, it runs to 10 of 10.
    const std::int32_t total = rc_table.record_count();
    loader_display::begin(wait_text);
    walked = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (rc_table.row().RCcode == code)
            rc_table.delete_current();
        ++walked;
        if (loader_display::progress(walked, total))
            return false;
    }
    loader_display::end();
    return true;
}

} // namespace qv
