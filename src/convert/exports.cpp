// The exports of the Subset menu and of "Quorvan -> BNA": the selected
// objects of the active map, the selected origins or destinations, every
// record of a location file, and the flows between selected locations, each
// written as a BNA file that replaces its target only when complete.
#include "bna/bna_format.h"
#include "bna/edge2bna.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapgeometry.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <algorithm>
#include <vector>

namespace qv {

namespace exports_detail {
namespace {

struct Point {
    float x = 0, y = 0;
};

// Shared by the four exports here. Blanks are trimmed before the path is split and joined again;
// the expanded path goes to BnaOutput, while some messages show the path as the user gave it.
std::string target_path()
{
    const std::string result = trim_blanks(shell.result_file_path);
    return path_expand(path_directory(result) + path_filename(result));
}

// Records gathered in memory and written through a work file beside the
// target, in pieces, so that large maps need no single buffer.
class BnaOutput {
public:
    explicit BnaOutput(const std::string& target) : target_(target), file_(work_file_beside(target, ".tyd")) {}
    // Flushes before handing out the file number, because the caller writes to the file directly:
    // text still in the buffer would otherwise land after the caller's.
    int number()
    {
        flush();
        return file_.number();
    }
    // The sign and size of count tell the object kind: 1 for a location, -2 for a flow line, the
    // number of points for a polygon. It must fit 32 bits.
    void header(const std::string& label, std::int64_t count)
    {
        line(bnaio::header_text(label, static_cast<std::int32_t>(count)));
    }
    void point(float x, float y) { line(bnaio::xy_text(x, y)); }
    // Ends each line with CR LF. The buffer goes out once it holds more than 1,048,576 bytes, so
    // it exceeds that by one line at most.
    void line(const std::string& text)
    {
        buffer_ += text;
        buffer_ += "\r\n";
        if (buffer_.size() > (1 << 20))
            flush();
    }
    // The rest of the buffer must reach the work file before it takes the target's place, or the
    // end of the export would be lost. A writer that returns without this call has not replaced
    // the target.
    void commit()
    {
        flush();
        file_.commit(target_);
    }

private:
    void flush()
    {
        if (!buffer_.empty())
            file_write(file_.number(), buffer_);
        buffer_.clear();
    }
    std::string target_;
    OutputBeside file_;
    std::string buffer_;
};

// The points of one ring as collected: each edge in walking direction
// without its last point, then the point where the last edge stops.
std::vector<Point> ring_collect(const MapGeometry& g, std::int32_t ring)
{
    std::vector<Point> points;
    const auto [first, last] = g.ring(ring);
    // With edges A-B-C and C-D-A this collects A, B, C, D; the block below adds the closing A. A
    // ring without edges (last before first) stays empty.
    g.ring_points(first, last, [&](const VertexRecord& v) { points.push_back({v.x, v.y}); });
    if (last >= first) {
        // A negative reference means the edge is walked backwards, so its walk stops at the start
        // vertex and not at the end vertex.
        const std::int32_t entry = g.edge_ref(last);
        const auto [start, end] = g.edge(entry < 0 ? -entry : entry);
        const VertexRecord v = g.vertex(entry < 0 ? start : end);
        points.push_back({v.x, v.y});
    }
    return points;
}

// Outer rings leave clockwise and islands counter-clockwise; a ring without
// area leaves reversed.
bool written_as_collected(const std::vector<Point>& p, bool outer)
{
    // The difference a - b is twice the area, positive for a clockwise ring. For (0,0), (0,1),
    // (1,1), (1,0), (0,0) a is 2 and b is 0, so an outer ring stays as it is and an island is
    // reversed. The sums rely on the closing point being in the list. Equal sums give false for
    // both kinds.
    double a = 0, b = 0;
    for (std::size_t j = 1; j < p.size(); ++j) {
        a += static_cast<double>(p[j].x) * p[j - 1].y;
        b += static_cast<double>(p[j - 1].x) * p[j].y;
    }
    return outer ? a > b : a < b;
}

// Relies on map_export having set the Iorder index, since a polygon's area record is found by its
// place among the polygon rows.
void polygons_write(BnaOutput& out, std::int32_t total)
{
    MapGeometry g;
    g.load();
    std::int32_t i = 0, k = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        ++i;
        const RcRow& row = rc_table.row();
        if (row.RCcode != rc_code::polygon)
            continue;
        // Counted before the selection is tested: skipping unselected polygons first would pair
        // each later row with another polygon's area record.
        ++k;
        if (!row.selectcode)
            continue;
        const AreaRecord area = area_get(k);
        std::vector<std::vector<Point>> rings;
        std::int64_t n = 0;
        for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
            // The sign of the reference gives the role, positive for an outer ring and negative
            // for an island; its absolute value is the ring number.
            const std::int32_t ring = g.ring_ref(r);
            std::vector<Point> points = ring_collect(g, ring < 0 ? -ring : ring);
            if (!written_as_collected(points, ring > 0))
                std::reverse(points.begin(), points.end());
            // Each ring after the first costs one more point, the return to the start written
            // below. An outer ring of 5 points and an island of 4 give 5 + 4 + 1 = 10. The test
            // must precede the push_back.
            n += static_cast<std::int64_t>(points.size()) + (rings.empty() ? 0 : 1);
            rings.push_back(std::move(points));
        }
        // The count is that of the points written, whatever the row says.
        out.header(trim_blanks(row.Label), n);
        if (rings.empty())
            continue;
        // Taken after the rings were turned, so it is the first point really written. The test
        // avoids front() on an empty ring.
        const Point start = rings.front().empty() ? Point{} : rings.front().front();
        for (std::size_t r = 0; r < rings.size(); ++r) {
            for (const Point& p : rings[r])
                out.point(p.x, p.y);
            // After each island the path goes back to the first point of the first ring, which
            // keeps all rings in one record and matches the count in the header.
            if (r > 0)
                out.point(start.x, start.y);
        }
        progress_count(i, total);
    }
}

void lines_write(BnaOutput& out, std::int32_t total)
{
    // Replaces the Iorder index set by map_export. The order of visiting does not affect which
    // edge is found, as each row carries its edge number in Iorder.
    rc_table.set_index(RcIndex::ldex);
    std::int32_t i = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        ++i;
        const RcRow row = rc_table.row();
        // Iorder can be absent and is dereferenced below, so it has to be tested here.
        if (row.RCcode == rc_code::line && row.selectcode && row.Iorder) {
            std::int32_t edge = *row.Iorder;
            std::string label = row.Label;
            std::int32_t whole = -1;
            // edge2bna writes straight to the work file and bypasses the buffer; its output still
            // reaches the target through the same commit.
            edge2bna(out.number(), edge, label, whole);
        }
        progress_count(i, total);
    }
}

void map_export(LongOperation& wait)
{
    // Without a map there is nothing to convert: an empty file reported as a
    // conversion would pass for the map.
    if (trim_blanks(mapfiles.map_file_path).empty()) {
        // The message box is for interactive use; in a batch run just the call below reports the
        // missing map.
        if (project.batch_file_number <= 0)
            message_wait("In order to convert a Quorvan Map File to BNA Format, you must first activate a Map File "
                         "in your project",
                         kind::at);
        active_files_required({ActiveFile::map});
        return;
    }
    const std::string target = target_path();
    // Opened before BnaOutput is created, so that a map that fails to open leaves the target
    // untouched.
    mapfile_open(trim_blanks(mapfiles.map_file_path), mapfile_mode::read);
    if (shell.abort_flag != 0)
        return;
    wait.open("Map file selection is converted to " + path_filename(trim_blanks(shell.result_file_path)));
    BnaOutput out(target);
    rc_table.set_index(RcIndex::Iorder);
    const std::int32_t total = rc_table.record_count();
    if (mapfiles.map_kind == map_kind_code::area)
        polygons_write(out, total);
    else if (mapfiles.map_kind == map_kind_code::line)
        lines_write(out, total);
    out.commit();
    wait.close();
    message_wait("Conversion of Map File selection to " + trim_blanks(shell.result_file_path) +
                     " completed successfully!" + bna_selection_overwritten(target),
                 kind::ok);
}

void locations_export(const std::string& kind, LongOperation& wait)
{
    const std::string target = target_path();
    wait.open("Creating " + path_filename(target) + " from selection...");
    BnaOutput out(target);
    rc_table.set_index(RcIndex::Iorder);
    const std::int32_t total = rc_table.record_count();
    std::int32_t i = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        ++i;
        const RcRow& row = rc_table.row();
        if (row.RCcode == kind && row.selectcode) {
            out.header(trim_blanks(row.Label), 1);
            // The coordinate goes through its printed form and back, so the file gets the value of
            // the printed digits, not a direct cast as in selected_location.
            out.point(text2single(print_form(row.xmin)), text2single(print_form(row.ymin)));
        }
        progress_count(i, total);
    }
    out.commit();
    wait.close();
    message_wait("Conversion of selection to " + trim_blanks(shell.output_file_path) + " completed successfully!" +
                     bna_selection_overwritten(target),
                 kind::ok);
}

// Reads the location file itself and not rc_table, so the selection plays no part and every record
// with coordinates is written.
void location_file_export(LongOperation& wait)
{
    const std::string target = target_path();
    wait.open("Creating " + path_filename(target) + "...");
    dbase::Recordset table = data_table_open(path_expand(trim_blanks(shell.input_dataset_name)));
    // Fields are addressed by position from 0: label, x, y. The count is checked before any of
    // them is read.
    if (table.field_count() < 3)
        data_file_error(trim_blanks(shell.input_dataset_name) +
                        " holds no location records: label, x and y must be its first three fields");
    BnaOutput out(target);
    const std::int32_t total = table.record_count();
    std::int32_t i = 0, left_out = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        ++i;
        const dbase::Value x = table.value(1);
        const dbase::Value y = table.value(2);
        // A record without coordinates has no place: it is counted, not
        // written at 0,0.
        if (dbase::is_null(x) || dbase::is_null(y)) {
            ++left_out;
        } else {
            out.header(trim_blanks(value_text(table.value(0))), 1);
            out.point(value_single(table, 1), value_single(table, 2));
        }
        progress_count(i, total);
    }
    out.commit();
    wait.close();
    std::string report = "Successfully created " + target;
    if (left_out > 0)
        report += "\r\n\r\n" + std::to_string(left_out) +
                  (left_out == 1 ? " record without coordinates was" : " records without coordinates were") +
                  " left out";
    message_wait(report + bna_selection_overwritten(target), kind::ok);
}

// The flow's location when its row is loaded and selected.
bool selected_location(const char* kind, const std::string& label, Point& at)
{
    // The seek by kind and label needs the ldex index, which flows_export sets before its loop.
    // When the result is false, the point is left unchanged.
    if (!rc_table.seek(SeekCompare::equal, kind, label))
        return false;
    const RcRow& row = rc_table.row();
    if (!row.selectcode)
        return false;
    at = {static_cast<float>(row.xmin), static_cast<float>(row.ymin)};
    return true;
}

void flows_export(LongOperation& wait)
{
    const std::string target = target_path();
    // In a replay convert_load has set this path and checked the three flow fields against the
    // same table.
    dbase::Recordset flows = data_table_open(trim_blanks(tables.field_source_file));
    wait.open("Creating " + path_filename(target) + " from flow selection...");
    BnaOutput out(target);
    const auto& o = mapfiles.flow_selection_options;
    float lower = o[11], upper = o[12];
    // With o[9] at 0 the bounds are percentages of o[13]: for o[13] = 200, o[11] = 10 and o[12] =
    // 50 the range becomes 20 to 100. Otherwise o[11] and o[12] are used as sizes directly.
    if (o[9] == 0) {
        lower = o[13] * o[11] / 100;
        upper = o[13] * o[12] / 100;
    }
    rc_table.set_index(RcIndex::ldex);
    const std::string size_field = trim_blanks(flow_fields.flowsize_field);
    const std::string origin_field = trim_blanks(flow_fields.origin_ref_field);
    const std::string destination_field = trim_blanks(flow_fields.destination_ref_field);
    const std::int32_t total = flows.record_count();
    std::int32_t i = 0;
    for (flows.move_first(); !flows.eof(); flows.move_next()) {
        ++i;
        const float size = value_single(flows, size_field);
        // A negative upper bound switches the size filter off, the lower bound included. Otherwise
        // both bounds belong to the range.
        if (upper < 0 || (lower <= size && size <= upper)) {
            const std::string origin = trim_blanks(value_text(flows.value(origin_field)));
            const std::string destination = trim_blanks(value_text(flows.value(destination_field)));
            Point from, to;
            if (selected_location(rc_code::origin, origin, from) &&
                selected_location(rc_code::destination, destination, to)) {
                // The label joins size, origin and destination, as in 120/A/B. The negative count
                // marks an open line of two points in BNA.
                out.header(trim_blanks(print_form(size)) + "/" + origin + "/" + destination, -2);
                out.point(from.x, from.y);
                out.point(to.x, to.y);
            }
        }
        progress_count(i, total);
    }
    out.commit();
    slider_remove();
    wait.close();
}

// The wait object lives outside the guarded body, so it is closed and the prompt reset even when
// the body returns early. A body that completes has closed it already, before its message, so
// close runs twice.
void run(const char* name, void (*body)(LongOperation&))
{
    LongOperation wait;
    guarded(name, [&] { body(wait); });
    wait.close();
    statusbar_change(prompt::idle);
}

// Runs at program start. An executor takes no arguments, so the lambdas without captures supply
// the location kind for the two captions that share convOrig2BNAeffe.
const bool export_rows =
    connect_conversion("Convert &Map File selection to BNA", &convMap2BNAeffe) &&
    connect_conversion("Quorvan &Mapfile -> BNA", &convMap2BNAeffe) &&
    connect_conversion("Convert &Origin File selection to BNA", [] { convOrig2BNAeffe("R"); }) &&
    connect_conversion("Convert &Destination File selection to BNA", [] { convOrig2BNAeffe("C"); }) &&
    connect_conversion("Quorvan Origins/Destinations -> &BNA", &convdbase2bnaeffe) &&
    connect_conversion("Convert &Flow File selection to BNA", &convFlow2BNAeffe);

} // namespace
} // namespace exports_detail

void convMap2BNAeffe()
{
    exports_detail::run("convMap2BNAeffe", &exports_detail::map_export);
    // Stands outside the body so that the map is closed on its early returns too.
    mapfile_close();
}

void convOrig2BNAeffe(const char* kind)
{
    // Does not use run, which takes a plain function pointer: this body has to capture the kind.
    const std::string k = kind;
    LongOperation wait;
    guarded("convOrig2BNAeffe", [&] { exports_detail::locations_export(k, wait); });
    wait.close();
    statusbar_change(prompt::idle);
}

void convdbase2bnaeffe()
{
    exports_detail::run("convdbase2bnaeffe", &exports_detail::location_file_export);
}

void convFlow2BNAeffe()
{
    exports_detail::run("convFlow2BNAeffe", &exports_detail::flows_export);
}

} // namespace qv
