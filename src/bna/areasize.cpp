// Cycles 8 and 9 of the polygon conversion: the embedded regions among each
// area's rings, and every area's size, box and gravity point with the
// polygon attribute table.
#include "bna/polygonmap.h"
#include "bna/ringgrid.h"

#include "bna/bnascan.h"
#include "bna/longop.h"
#include "bna/member_image.h"
#include "bna/state.h"
#include "bna/vertex_inventory.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapgeometry.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/region.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_map>

namespace qv {

namespace {
constexpr int context_records = 248;

// The box of all vertices of all rings of area_rec, into area_rec.
void area_box(const MapGeometry& geo)
{
    // Works on the shared record, so the caller must have decoded the wanted area into
    // mapfiles.area_rec first.
    AreaRecord& area = mapfiles.area_rec;
    bool first = true;
    for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
        // Ring and edge references are signed: a negative ring is embedded and a negative edge
        // runs backwards. Neither matters for a box, so the plain number is looked up.
        const auto [first_entry, last_entry] = geo.ring(std::abs(geo.ring_ref(i)));
        // The test for k >= 1 skips a ring without edges, whose first entry is 0.
        for (std::int32_t k = first_entry; k >= 1 && k <= last_entry; ++k) {
            const auto [start, end] = geo.edge(std::abs(geo.edge_ref(k)));
            for (std::int32_t v = start; v <= end; ++v) {
                const VertexRecord p = geo.vertex(v);
                if (first) {
                    // The first vertex sets all four limits, so the extent left by the area before
                    // cannot reach into this one.
                    mapfiles.work_extent = {p.x, p.y, p.x, p.y};
                    first = false;
                } else {
                    local_minmax(p.x, p.y);
                }
            }
        }
    }
    const WorkExtent& e = mapfiles.work_extent;
    area.xmin = e.xmin, area.ymin = e.ymin, area.xmax = e.xmax, area.ymax = e.ymax;
}

// Decides for each area which of its rings lie inside the ones before them. The result is the sign
// of the ring reference, which cycle9 reads to add or subtract the ring; the area records are only
// read here.
void cycle8(std::int32_t area_count)
{
    MapGeometry geo;
    geo.load();
    // Read in one run: the member was just written through the same stream.
    const bnaio::MemberImage areas(mapfile_number::areas);
    for (std::int32_t b = 1; b <= area_count; ++b) {
        trace_at(110);
        AreaRecord& area = mapfiles.area_rec;
        area = decode_area(areas.get<area_record_length>(b));
        trace_at(420);
        area_box(geo);
        // An area with a single ring can have nothing embedded, so the region work is left out for
        // it.
        if (area.first_ring < area.last_ring) {
            trace_at(112);
            local_parameters_strech();
            Region running;
            bool have_region = false;
            for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
                const std::int32_t ring_number = geo.ring_ref(i);
                const auto [first_entry, last_entry] = geo.ring(std::abs(ring_number));
                if (first_entry <= 0)
                    continue;
                trace_at(1130);
                std::vector<GridPoint> outline = ring_outline(geo, first_entry, last_entry);
                trace_at(1140);
                // The first ring is the starting region and is not tested itself, so its reference
                // keeps its sign.
                if (i == area.first_ring) {
                    running.add(std::move(outline), Region::Op::copy);
                    have_region = true;
                    continue;
                }
                // ring_outline repeats the first point at the end, so an outline with any point
                // has at least two. Only an empty one is skipped here.
                if (outline.size() < 2)
                    continue;
                // One point stands for the whole ring: the middle of its first side, (12, 23) for
                // a side from (10, 20) to (14, 26). This relies on rings that do not cross each
                // other.
                const GridPoint test{(outline[0].x + outline[1].x) / 2, (outline[0].y + outline[1].y) / 2};
                // Without a first ring there is nothing to lie in: the ring
                // starts the region as a further part.
                if (have_region && running.contains(test)) {
                    // Taking abs first keeps a reference that is already negative from being
                    // turned back to positive.
                    geo.set_ring_ref(i, -std::abs(ring_number));
                    // XOR cuts the embedded ring out of the region. With B inside A and C inside
                    // B, B becomes negative and leaves a hole, so C then tests as outside and is
                    // added as land. An enclosing ring must therefore come before the rings it
                    // holds.
                    running.add(std::move(outline), Region::Op::combine_xor);
                } else {
                    running.add(std::move(outline), have_region ? Region::Op::combine_or : Region::Op::copy);
                    have_region = true;
                }
            }
        }
        trace_at(190);
        // ring_outline clears abort_flag, so the check below sees only what was set after the last
        // outline of this area.
        bnaio::longop_count(b, area_count);
        if (shell.abort_flag != 0)
            return;
    }
}

// Signed totals over the rings of one area. The size is already halved, while mx and my still have
// to be divided by six times the size.
struct Sums {
    double size = 0, mx = 0, my = 0;
};

void cycle9(std::int32_t& area_count)
{
    const std::string table_path = map_set_table_path(shell.result_file_path, true);
    std::remove(table_path.c_str());
    trace_at(200);
    // Creating the table is opening the folder as a database.
    shell.error_context = context::create_database;
    shell.error_detail_text = to_upper(attribute_table_name(shell.result_file_path, true));
    trace_at(300);
    const auto& seconds = bna.loc_array_i;
    // Entry 1 belongs to area 1, as the rows below are indexed by b; entry 0 is looked at only
    // when it is the sole one. This one label decides whether the whole table gets a LABEL2
    // column.
    const std::string first_second = seconds.size() > 1 ? seconds[1] : seconds.empty() ? "" : seconds[0];
    const bool second_labels = first_second != no_second_label;
    // The values of each row are appended in this same order, with LABEL2 last, so a change here
    // needs the same change there.
    std::vector<dbase::Field> fields = {
        dbase::field_for_dao("LABEL", dbase::dao::text, map_label_width),
        dbase::field_for_dao("XCOORD", dbase::dao::text, 13),
        dbase::field_for_dao("YCOORD", dbase::dao::text, 13),
        dbase::field_for_dao("SIZE", dbase::dao::text, 16),
    };
    if (second_labels)
        fields.push_back(dbase::field_for_dao("LABEL2", dbase::dao::text, map_label_width));
    dbase::TableWriter table(table_path, fields);
    shell.error_context = context_records;

    // The count is taken from the length of the areas member and handed back to the caller,
    // replacing the value passed in.
    area_count = object_count_of(member_length(mapfile_number::areas), area_record_length);
    MapGeometry geo;
    geo.load();
    // Every record is read and rewritten in turn: done on the stream, each
    // would cost two seeks, each emptying its buffer.
    bnaio::MemberImage areas(mapfile_number::areas);
    trace_at(400);
    std::int32_t reduced = 0;
    std::string reduced_list;
    for (std::int32_t b = 1; b <= area_count; ++b) {
        trace_at(410);
        AreaRecord& area = mapfiles.area_rec;
        area = decode_area(areas.get<area_record_length>(b));
        Sums total;
        bool box_started = false;
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
        const auto widen = [&](float x, float y) {
            if (!box_started) {
                xmin = xmax = x, ymin = ymax = y;
                box_started = true;
                return;
            }
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        };
        // Declared outside the ring loop because the end points of the last edge read are needed
        // after it, to place an area of size 0.
        double sx = 0, sy = 0, ex = 0, ey = 0;
        for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
            trace_at(420);
            double s1 = 0, s2 = 0, cx = 0, cy = 0;
            trace_at(422);
            const std::int32_t r = geo.ring_ref(i);
            const auto [first_entry, last_entry] = geo.ring(std::abs(r));
            for (std::int32_t k = first_entry; k >= 1 && k <= last_entry; ++k) {
                const std::int32_t entry = geo.edge_ref(k);
                const auto [start_vertex, end_vertex] = geo.edge(std::abs(entry));
                const VertexRecord start = geo.vertex(start_vertex);
                const VertexRecord end = geo.vertex(end_vertex);
                sx = start.x, sy = start.y, ex = end.x, ey = end.y;
                // A negative entry walks the edge from its end to its start: vertices 10 to 14 are
                // taken as 14, 13, 12, 11, 10. Joined edges then follow each other around the
                // ring.
                const std::int32_t step = entry > 0 ? 1 : -1;
                std::int32_t v = entry > 0 ? start_vertex : end_vertex;
                const std::int32_t stop = entry > 0 ? end_vertex : start_vertex;
                VertexRecord p = geo.vertex(v);
                double px = p.x, py = p.y;
                widen(p.x, p.y);
                // Only segments within an edge are summed. Each edge must begin at the vertex
                // where the one before ended, since a gap between them would add nothing.
                while (v != stop) {
                    v += step;
                    p = geo.vertex(v);
                    const double x = p.x, y = p.y;
                    // The cross products of the area formula. The square (0,0), (0,2), (2,2),
                    // (2,0) gives s1 = 8, s2 = 0 and so size 4; cx = 24 and cy = -24 lead to the
                    // gravity point (1, 1).
                    s1 += x * py;
                    s2 += y * px;
                    cx += (x * py - y * px) * (x + px);
                    cy += (y * px - x * py) * (y + py);
                    px = x, py = y;
                    widen(p.x, p.y);
                }
            }
            trace_at(424);
            const double size = std::fabs(s1 - s2) / 2;
            // Undoes the direction of travel: a ring walked the other way has both moments
            // negated, and s turns them back.
            const double s = s1 > s2 ? 1.0 : -1.0;
            // Embedded rings are subtracted, so an outer ring of 10 with a hole of 4 gives 6.
            const double sign = r > 0 ? 1.0 : -1.0;
            total.size += sign * size;
            total.mx += sign * s * cx;
            total.my += sign * s * cy;
        }
        trace_at(440);
        double a = total.size, x = 0, y = 0;
        // Without a size there is nothing to divide by, so the point is put halfway between the
        // ends of the last edge. An area without edges gets (0, 0).
        if (a == 0) {
            ++reduced;
            reduced_list.push_back('/');
            reduced_list.append(trim_blanks(area.label));
            x = (sx + ex) / 2, y = (sy + ey) / 2;
        } else {
            x = total.mx / (6 * std::fabs(a));
            // The minus is needed because cy is summed with its cross product the other way round
            // from cx.
            y = -total.my / (6 * std::fabs(a));
            // The total is negative when the subtracted rings outweigh the others. The division
            // used the absolute size, so the point has to change sign along with it: mx = -24 and
            // a = -4 give -1, then 1.
            if (a < 0)
                a = -a, x = -x, y = -y;
        }
        // Checked before anything is stored, since the size is narrowed to a float for both the
        // table and the record.
        if (!std::isfinite(a) || !std::isfinite(x) || !std::isfinite(y) ||
            std::fabs(a) > std::numeric_limits<float>::max())
            raise_error(err::overflow, "The size of area " + trim_blanks(area.label) + " is out of range");
        const char sep = shell.decimal_separator;
        std::vector<dbase::Value> values = {
            area.label.substr(0, map_label_width), general_text(static_cast<float>(x), 7, sep),
            general_text(static_cast<float>(y), 7, sep), general_text(static_cast<float>(a), 7, sep)};
        if (second_labels) {
            // A label list shorter than the area count leaves the remaining LABEL2 values empty.
            const auto index = static_cast<std::size_t>(b);
            values.emplace_back(index < bna.loc_array_i.size() ? bna.loc_array_i[index].substr(0, map_label_width)
                                                               : std::string());
        }
        table.append(values);
        area.size = static_cast<float>(a);
        area.xmin = xmin, area.ymin = ymin, area.xmax = xmax, area.ymax = ymax;
        area.label_x = static_cast<float>(x), area.label_y = static_cast<float>(y);
        trace_at(450);
        fault_reached(FaultPoint::record_write);
        // Changes only the image in memory; areas.store() after the loop writes it out.
        areas.put(b, encode(area));
        bnaio::longop_count(b, area_count);
        if (shell.abort_flag != 0)
            break;
        trace_at(460);
    }
    // Reached after an abort as well. The row and the record of an area are both done before the
    // flag is tested, so table and member cover the same areas.
    areas.store();
    table.commit();
    if (reduced > 0 && shell.abort_flag == 0) {
        // Each label was added with a slash before it, and the leading one becomes the blank after
        // the colon. The list cannot be empty here, as reduced is above 0.
        reduced_list[0] = ' ';
        message_wait("Warning:" + number_text(reduced) +
                         " polygons have been reduced to simple lines without area shape!" + crlf +
                         "This may cause problems with further analysis" + crlf +
                         "Involved polygons are labeled:" + reduced_list,
                     kind::ok);
    }
    trace_at(500);
}
} // namespace

void bna2pol_islands(std::string& input_path, std::string& output_path, std::int32_t area_count)
{
    (void)output_path;
    guarded(
        "bna2pol_islands",
        [&] {
            bnaio::longop_begin("Conversion cycle 8/9: Checking embedded regions");
            cycle8(area_count);
            bnaio::longop_end();
        },
        bnaio::longop_end, FailureReport{.detail = input_path});
}

void bna2pol_sizes(std::int32_t& area_count)
{
    // The caller's status message goes at the end, whoever showed it.
    const auto remove_message = [] {
        // This step opens no display of its own, so it has to find out which kind of message is
        // showing and close that one.
        if (bna.display.open)
            bnaio::longop_end();
        else
            message_remove();
    };
    guarded(
        "bna2pol_sizes",
        [&] {
            cycle9(area_count);
            // Needed on the normal way out; the same function is also handed to guarded.
            remove_message();
        },
        remove_message);
}

std::vector<GridPoint> ring_outline(const MapGeometry& geo, std::int32_t first, std::int32_t last)
{
    std::vector<GridPoint> points;
    geo.ring_points(first, last, [&](const VertexRecord& p) {
        points.push_back({local_grid_x(p.x), local_grid_y(p.y)});
    });
    // Closes the outline, so the last side is present too. An empty ring stays empty, which cycle8
    // relies on when it checks the size.
    if (!points.empty())
        points.push_back(points.front());
    // An outline off the grid is tested as far as it goes.
    shell.abort_flag = 0;
    return points;
}

} // namespace qv
