// The Voronoi generator of the tessellation commands.
#include "tessellation/voronoi.h"

#include "geometry/pip.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapgeometry.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/files.h"
#include "platform/ui_driver.h"
#include "platform/workers.h"
#include "project/questions.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tessellation/regulartess.h"
#include "tessellation/state.h"
#include "tessellation/voronoi_cell.h"
#include "workspace/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <numeric>
#include <unordered_map>

namespace qv {

double single_as_double(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 7).ptr;
    double out = 0;
    // Our own seven digits read back: a rounding, no reading of a file.
    std::from_chars(text, end, out);
    return out;
}

namespace voronoi_detail {
namespace {

std::string outline_number(double value)
{
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    return std::string(text, end);
}

void ring_reverse(Ring& ring)
{
    std::reverse(ring.x.begin(), ring.x.end());
    std::reverse(ring.y.begin(), ring.y.end());
}

} // namespace
} // namespace voronoi_detail

std::vector<Ring> ring_group_read(const MapGeometry& geo, const AreaRecord& record, std::int32_t first)
{
    const double y0 = single_as_double(record.ymin);
    std::vector<Ring> group;
    for (std::int32_t r = first; r <= record.last_ring; ++r) {
        const std::int32_t ref = geo.ring_ref(r);
        if (r > first && ref > 0)
            break;
        const auto [first_entry, last_entry] = geo.ring(ref < 0 ? -ref : ref);
        Ring ring;
        geo.ring_points(first_entry, last_entry, [&](const VertexRecord& v) {
            const double x = single_as_double(v.x), y = single_as_double(v.y);
            if (ring.x.empty() || ring.x.back() != x || ring.y.back() != y)
                ring.x.push_back(x), ring.y.push_back(y);
        });
        if (ring.x.empty())
            continue;
        ring.x.push_back(ring.x.front()), ring.y.push_back(ring.y.front());
        double sum = 0;
        for (std::size_t k = 1; k < ring.x.size(); ++k)
            sum += ((ring.y[k - 1] + ring.y[k]) / 2 - y0) * (ring.x[k] - ring.x[k - 1]);
        if (r > first)
            sum = -sum;
        if (sum < 0)
            voronoi_detail::ring_reverse(ring);
        group.push_back(std::move(ring));
    }
    return group;
}

std::string outline_record(const std::string& label, const std::vector<Ring>& group)
{
    std::vector<double> x, y;
    const auto add = [&](double px, double py) {
        if (!x.empty() && x.back() == px && y.back() == py)
            return;
        x.push_back(px), y.push_back(py);
    };
    for (std::size_t r = 0; r < group.size(); ++r) {
        for (std::size_t k = 0; k < group[r].x.size(); ++k)
            add(group[r].x[k], group[r].y[k]);
        if (r > 0)
            add(x.front(), y.front());
    }
    std::string out = "\"" + label + "\"," + std::to_string(x.size()) + "\r\n";
    for (std::size_t k = 0; k < x.size(); ++k)
        out += voronoi_detail::outline_number(x[k]) + "," + voronoi_detail::outline_number(y[k]) + "\r\n";
    return out;
}

std::string piece_record(const std::string& label, const Piece& piece)
{
    std::size_t count = piece.outline.x.size();
    for (const Ring& island : piece.islands)
        count += island.x.size() + 1;
    std::string out = "\"" + label + "\"," + std::to_string(count) + "\r\n";
    const auto point = [&](double x, double y) { out += tile_number_text(x) + "," + tile_number_text(y) + "\r\n"; };
    for (std::size_t k = 0; k < piece.outline.x.size(); ++k)
        point(piece.outline.x[k], piece.outline.y[k]);
    for (const Ring& island : piece.islands) {
        for (std::size_t k = 0; k < island.x.size(); ++k)
            point(island.x[k], island.y[k]);
        point(piece.outline.x[0], piece.outline.y[0]);
    }
    return out;
}

namespace voronoi_detail {
namespace {

const char* kind_word(const std::string& kind)
{
    return kind == "N" ? "Node" : kind == "R" ? "Origin" : "Destination";
}

struct Location {
    std::string label;
    double x = 0, y = 0;         // stored
    double raw_x = 0, raw_y = 0; // as in "RC data"
};

bool taken(const RcRow& row, const std::string& kind)
{
    return row.RCcode == kind && row.selectcode;
}

// Every location that stands where an earlier one stands, with that one:
// two lines per pair, the earlier location first.
std::vector<std::string> duplicates_of(const std::vector<Location>& loc)
{
    std::vector<std::size_t> order(loc.size() - 1);
    std::iota(order.begin(), order.end(), std::size_t{1});
    stable_sort_on_cores(order, [&](std::size_t a, std::size_t b) {
        return loc[a].x != loc[b].x ? loc[a].x < loc[b].x : loc[a].y < loc[b].y;
    });
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t k = i + 1;
        while (k < order.size() && loc[order[k]].x == loc[order[i]].x && loc[order[k]].y == loc[order[i]].y)
            pairs.emplace_back(order[i], order[k++]);
        i = k;
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const char sep = shell.decimal_separator;
    std::vector<std::string> entries;
    for (const auto& [first, second] : pairs) {
        const Location& a = loc[first];
        const Location& b = loc[second];
        entries.push_back(a.label + "\t" + general_text(a.x, 15, sep) + "\t" + general_text(a.y, 15, sep) + "\r\n" +
                          b.label + "\t" + general_text(b.raw_x, 15, sep) + "\t" + general_text(b.raw_y, 15, sep));
    }
    return entries;
}

// The report file, written whole beside its place and then renamed.
void duplicates_write(const std::string& path, const std::vector<std::string>& entries)
{
    std::string text = "LABEL\tXCOOR\tYCOOR\r\n";
    for (const std::string& e : entries)
        text += e + "\r\n";
    OutputBeside out(path + ".part");
    file_write(out.number(), text);
    out.commit(path);
}

class TileWriter {
public:
    explicit TileWriter(int number) : number_(number) {}
    ~TileWriter() = default;
    void add(const std::string& record)
    {
        buffer_ += record;
        if (buffer_.size() > (1u << 20))
            flush();
    }
    void flush()
    {
        if (!buffer_.empty())
            file_write(number_, buffer_);
        buffer_.clear();
    }

private:
    int number_;
    std::string buffer_;
};

// The locations counted, in label order: repeated node rows are deleted for
// good.
void drop_repeated_nodes(const std::string& kind)
{
    rc_table.set_index(RcIndex::ldex);
    if (kind != "N")
        return;
    std::string remembered;
    bool any = false;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (!taken(row, kind))
            continue;
        if (any && row.Label == remembered) {
            rc_table.delete_current();
            continue;
        }
        remembered = row.Label, any = true;
    }
}

// The frame the cells are cut to, a little wider than the box it comes
// from, with that box's size.
struct CellFrame {
    FrameBox box;
    double width = 0, height = 0;
};

// The view, or the map's subset box when the cells stay in their areas.
CellFrame cell_frame(int frame_option)
{
    WorkExtent box = workspace.view_extent;
    if (frame_option != 0) {
        const active_file_slot& s = mapfiles.active_file_slots[slot::map_file];
        box = {s.subset_xmin, s.subset_ymin, s.subset_xmax, s.subset_ymax};
        // A slot restored without its subset box: the map's own box, else
        // the view.
        if (!(box.xmax > box.xmin && box.ymax > box.ymin))
            box = {s.xmin, s.ymin, s.xmax, s.ymax};
        if (!(box.xmax > box.xmin && box.ymax > box.ymin))
            box = workspace.view_extent;
    }
    CellFrame f;
    f.box = FrameBox{box.xmin, box.xmax, box.ymin, box.ymax};
    f.width = std::abs(f.box.xmax - f.box.xmin);
    f.height = std::abs(f.box.ymax - f.box.ymin);
    f.box.xmin -= 0.005 * f.width, f.box.xmax += 0.005 * f.width;
    f.box.ymin -= 0.005 * f.height, f.box.ymax += 0.005 * f.height;
    return f;
}

// The locations strictly inside the frame, from 1 on.
std::vector<Location> locations_in(const FrameBox& frame, const std::string& kind, std::string& current_label)
{
    std::vector<Location> loc(1);
    // Room for every row at once: growing by steps would move the locations
    // taken so far each time.
    loc.reserve(static_cast<std::size_t>(rc_table.record_count()) + 1);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (!taken(row, kind) ||
            !(row.xmin > frame.xmin && row.xmin < frame.xmax && row.ymin > frame.ymin && row.ymin < frame.ymax))
            continue;
        current_label = row.Label;
        Location l;
        l.label = row.Label;
        l.raw_x = row.xmin, l.raw_y = row.ymin;
        loc.push_back(std::move(l));
    }
    // The stored coordinates, each through its decimal text, on all cores.
    constexpr std::size_t per_part = 16384;
    run_parts(static_cast<long>((loc.size() + per_part - 1) / per_part), [&](long part) {
        const std::size_t first = static_cast<std::size_t>(part) * per_part;
        for (std::size_t k = std::max<std::size_t>(first, 1); k < std::min(loc.size(), first + per_part); ++k) {
            loc[k].x = single_as_double(static_cast<float>(loc[k].raw_x));
            loc[k].y = single_as_double(static_cast<float>(loc[k].raw_y));
        }
    });
    return loc;
}

// Locations on one spot are written to a report and the user asked whether
// to go on; false when not.
bool duplicates_accepted(const std::vector<Location>& loc, const std::string& kind)
{
    const std::vector<std::string> entries = duplicates_of(loc);
    if (entries.empty())
        return true;
    const std::string folder = path_strip_backslash(trim_blanks(shell.workspace_folder));
    const std::string report = folder.empty() ? std::string("Vor_Dupl.txt") : folder + "/Vor_Dupl.txt";
    duplicates_write(report, entries);
    const std::string text = std::string("Duplicate coordinates were found in the ") + kind_word(kind) +
                             " file. These may cause problems.\r\nAn error file has been generated "
                             "containing all duplicate items:\r\n" +
                             report + "\r\n\r\nDo you wish to continue anyway?";
    if (question_ask(text, reply::style_yes_no, "Voronoi Duplicates") == reply::yes)
        return true;
    message_remove();
    shell.abort_flag = -1;
    return false;
}

// The locations' coordinates from 1 on and, in their areas, the area and
// ring each lies in (ring 0: in none) and the group of locations whose
// cells meet.
struct CellSites {
    std::vector<double> x, y;
    std::vector<std::int32_t> ring_start, area, group;
};

// Whether the ring's walk comes back to a point it passed and so closes a
// loop that lies inside another loop of the same walk: an embedded ring that
// did not close on its own in the source, joined to its outer ring. Drawn
// with the even-odd rule, the inner loop is a hole that is not one.
bool ring_holds_an_open_loop(const MapGeometry& geo, std::int32_t first_entry, std::int32_t last_entry)
{
    using Point = std::pair<float, float>;
    struct PointHash {
        std::size_t operator()(const Point& p) const
        {
            return std::hash<float>()(p.first) * 31 + std::hash<float>()(p.second);
        }
    };
    std::vector<std::vector<Point>> loops;
    std::vector<Point> walk;
    std::unordered_map<Point, std::size_t, PointHash> at;
    geo.ring_points(first_entry, last_entry, [&](const VertexRecord& v) {
        const Point p{v.x, v.y};
        const auto seen = at.find(p);
        if (seen == at.end()) {
            at.emplace(p, walk.size());
            walk.push_back(p);
            return;
        }
        const std::size_t from = seen->second;
        if (walk.size() - from >= 3)
            loops.emplace_back(walk.begin() + static_cast<std::ptrdiff_t>(from), walk.end());
        for (std::size_t k = from + 1; k < walk.size(); ++k)
            at.erase(walk[k]);
        walk.resize(from + 1);
    });
    if (loops.empty())
        return false;
    loops.push_back(walk);
    const auto inside = [](const std::vector<Point>& loop, const Point& p) {
        bool in = false;
        for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const auto [xi, yi] = loop[i];
            const auto [xj, yj] = loop[j];
            if ((yi > p.second) != (yj > p.second) &&
                p.first < (double(xj) - xi) * (double(p.second) - yi) / (double(yj) - yi) + xi)
                in = !in;
        }
        return in;
    };
    for (const auto& outer : loops)
        for (const auto& inner : loops)
            if (&outer != &inner && outer.size() >= 3 && std::any_of(inner.begin(), inner.end(), [&](const Point& p) {
                    return std::find(outer.begin(), outer.end(), p) == outer.end() && inside(outer, p);
                }))
                return true;
    return false;
}

// A location that no area holds but that lies in the box of an area whose
// ring holds an open loop may be in what that loop bounds: it would get no
// polygon and no word. The run stops naming the area instead.
void locations_refuse_broken_areas(const CellSites& s, const MapGeometry& geo, std::string& current_label)
{
    std::vector<std::size_t> outside;
    for (std::size_t j = 1; j < s.x.size(); ++j)
        if (s.ring_start[j] <= 0)
            outside.push_back(j);
    if (outside.empty())
        return;
    const std::int32_t count = member_record_count(mapfile_number::areas);
    for (std::int32_t a = 1; a <= count; ++a) {
        const AreaRecord area = area_get(a);
        if (std::none_of(outside.begin(), outside.end(), [&](std::size_t j) {
                return s.x[j] >= area.xmin && s.x[j] <= area.xmax && s.y[j] >= area.ymin && s.y[j] <= area.ymax;
            }))
            continue;
        for (std::int32_t r = area.first_ring; r >= 1 && r <= area.last_ring; ++r) {
            const std::int32_t ref = geo.ring_ref(r);
            const auto [first, last] = geo.ring(ref < 0 ? -ref : ref);
            if (first >= 1 && last >= first && ring_holds_an_open_loop(geo, first, last)) {
                current_label = trim_blanks(area.label);
                raise_condition("area " + current_label + " has an embedded ring that does not close");
            }
        }
    }
}

CellSites cell_sites(const std::vector<Location>& loc, int frame_option, MapGeometry& geo, std::string& current_label)
{
    const auto n = static_cast<std::int32_t>(loc.size() - 1);
    CellSites s;
    s.x.resize(static_cast<std::size_t>(n) + 1);
    s.y.resize(s.x.size());
    for (std::int32_t j = 1; j <= n; ++j)
        s.x[static_cast<std::size_t>(j)] = loc[static_cast<std::size_t>(j)].x,
        s.y[static_cast<std::size_t>(j)] = loc[static_cast<std::size_t>(j)].y;
    s.ring_start.assign(s.x.size(), 1);
    s.area.assign(s.x.size(), 0);
    if (frame_option != 0) {
        std::fill(s.ring_start.begin(), s.ring_start.end(), 0);
        rc_table.set_index(RcIndex::Iorder);
        PIP_proc(s.ring_start, s.area, s.x, s.y, n);
        if (shell.abort_flag != 0)
            raise_condition("the locations could not be matched with the areas");
        geo.load();
        locations_refuse_broken_areas(s, geo, current_label);
    }
    s.group = s.ring_start;
    if (frame_option == 2) {
        for (std::int32_t& g : s.group)
            g = g > 0 ? 1 : 0;
    }
    return s;
}

// What one location gives: its records, or that it is skipped, or the
// failure that ends the run there.
struct CellOutcome {
    std::string records;
    bool skipped = false;
    std::exception_ptr failure;
};

// The records of location j: its whole cell, or the cell cut to the ring
// group of its area (`area`, read beforehand), or that group's outline when
// the location is alone in it. Reads only what it is given, so that many
// locations are worked at once.
void cell_records(std::int32_t j, const std::vector<Location>& loc, const CellSites& s, const VoronoiCells& cells,
                  const CellFrame& frame, int frame_option, const MapGeometry& geo, const AreaRecord* area,
                  VoronoiCell& cell, CellOutcome& out)
{
    const std::size_t js = static_cast<std::size_t>(j);
    const std::string label = trim_blanks(loc[js].label);
    std::vector<double> cx, cy;
    if (frame_option != 0 && mapfiles.map_file_version > 0) {
        cells.build(j, {area->xmin, area->xmax, area->ymin, area->ymax}, 0.005 * (double(area->xmax) - area->xmin),
                    0.005 * (double(area->ymax) - area->ymin), cell);
    } else {
        cells.build(j, frame.box, 0, 0, cell);
    }
    cell.points(cx, cy);
    if (frame_option == 0) {
        out.records = piece_record(label, Piece{Ring{cx, cy}, {}});
        return;
    }
    const std::vector<Ring> outline = ring_group_read(geo, *area, s.ring_start[js]);
    if (cells.neighbour_count(j) <= 1) {
        out.records = outline_record(label, outline);
        return;
    }
    const double tolerance = 1e-9 * std::max(frame.width, frame.height);
    const std::vector<Piece> pieces = clip_cell(Ring{cx, cy}, outline, s.x[js], s.y[js], tolerance);
    out.skipped = pieces.empty();
    for (const Piece& piece : pieces)
        out.records += piece_record(label, piece);
}

// Each location's cell as tile records: whole in the frame, or cut to the
// outline of its area. Each cell and its records depend on the locations
// and the map alone, so a batch of them is worked on all cores, a few cells
// a part so that a busy core holds up little, and then written in order.
// The area records are read here first, as the map's members are read on
// one thread. A location that fails ends the run as it would alone, after
// the records before it.
void write_cells(const std::vector<Location>& loc, const CellSites& s, const CellFrame& frame, int frame_option,
                 const MapGeometry& geo, TileWriter& tiles, std::string& current_label)
{
    const auto n = static_cast<std::int32_t>(loc.size() - 1);
    const VoronoiCells cells(s.x, s.y, s.group);
    constexpr std::int32_t batch = 32768, cells_per_part = 64;
    std::vector<CellOutcome> outcomes(static_cast<std::size_t>(std::min(n, batch)));
    std::vector<const AreaRecord*> areas(outcomes.size());
    std::unordered_map<std::int32_t, AreaRecord> area_records;
    for (std::int32_t top = 1; top <= n; top += batch) {
        std::int32_t count = std::min(batch, n - top + 1);
        for (std::int32_t k = 0; k < count; ++k) {
            CellOutcome& out = outcomes[static_cast<std::size_t>(k)];
            out = CellOutcome{};
            const std::size_t js = static_cast<std::size_t>(top + k);
            if (frame_option == 0 || s.ring_start[js] <= 0)
                continue;
            auto known = area_records.find(s.area[js]);
            try {
                if (known == area_records.end())
                    known = area_records.emplace(s.area[js], area_get(s.area[js])).first;
            } catch (...) {
                // Nothing after this location is worked or written.
                out.failure = std::current_exception();
                count = k + 1;
                break;
            }
            areas[static_cast<std::size_t>(k)] = &known->second;
        }
        run_parts((count + cells_per_part - 1) / cells_per_part, [&](long part) {
            VoronoiCell cell;
            const std::int32_t first = static_cast<std::int32_t>(part) * cells_per_part;
            for (std::int32_t k = first; k < std::min(count, first + cells_per_part); ++k) {
                const std::int32_t j = top + k;
                CellOutcome& out = outcomes[static_cast<std::size_t>(k)];
                if (out.failure || s.ring_start[static_cast<std::size_t>(j)] <= 0)
                    continue;
                try {
                    cell_records(j, loc, s, cells, frame, frame_option, geo, areas[static_cast<std::size_t>(k)], cell,
                                 out);
                } catch (...) {
                    out.failure = std::current_exception();
                }
            }
        });
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t j = top + k;
            const CellOutcome& out = outcomes[static_cast<std::size_t>(k)];
            current_label = loc[static_cast<std::size_t>(j)].label;
            if (out.failure)
                std::rethrow_exception(out.failure);
            if (out.skipped) {
                tiles.flush();
                message_wait("Skipping location " + trim_blanks(current_label) + " due to topology problems", kind::ok);
            }
            tiles.add(out.records);
            std::int32_t step = j;
            progress_count(step, n);
            if (shell.abort_flag != 0)
                return;
        }
    }
}

} // namespace
} // namespace voronoi_detail

void voronoi_node_rows()
{
    message_init("Loading node information from " + path_filename(trim_blanks(mapfiles.map_file_path)) + "...");
    rc_table.set_index(RcIndex::ldex);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (rc_table.row().RCcode == "N")
            rc_table.delete_current();
    }
    mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    if (shell.abort_flag != 0)
        return;
    const auto add = [](std::int32_t vertex) {
        const VertexRecord v = vertex_get(vertex < 0 ? -vertex : vertex);
        RcRow row;
        row.RCcode = "N";
        row.selectcode = true;
        row.total = 0;
        row.nxy = 1;
        row.Label = "Node" + print_form(v.x) + print_form(v.y);
        row.xmin = v.x, row.ymin = v.y;
        rc_table.add(std::move(row));
    };
    std::int32_t edges = member_record_count(mapfile_number::edges);
    for (std::int32_t i = 1; i <= edges; ++i) {
        const EdgeRecord edge = edge_get(i);
        add(edge.start_vertex);
        add(edge.end_vertex);
        std::int32_t step = i;
        progress_count(step, edges);
        if (shell.abort_flag != 0)
            break;
    }
    message_remove();
}

void voronoi_effe(int tile_file_number, const std::string& kind, std::int32_t& tile_count)
{
    TraceFrame frame("voronoi_effe");
    tile_count = 0;
    const TessellationParams& p = tessellation.tessellation_params;
    const int frame_option = p.frame_option;
    std::string current_label;
    // The map file set stays open from the executor's opening on; its
    // members have fixed file numbers, which the tile file must not hold.
    const bool area_map = mapfiles.map_kind == map_kind_code::area && !trim_blanks(mapfiles.map_file_path).empty();
    const bool map_open = kind == "N" || (frame_option != 0 && area_map);
    voronoi_detail::TileWriter tiles(tile_file_number);
    try {
        if (frame_option != 0 && !area_map) {
            message_wait("Voronoi polygons in their areas need an area map: open one or choose Full View!",
                         kind::regret);
            shell.abort_flag = -1;
            return;
        }
        for (const int member : {mapfile_number::areas, mapfile_number::ring_refs, mapfile_number::nodes,
                                 mapfile_number::edge_refs, mapfile_number::edges, mapfile_number::vertices}) {
            if (map_open && member == tile_file_number)
                raise_error(err::file_already_open, "tile file");
        }
        voronoi_detail::drop_repeated_nodes(kind);
        const voronoi_detail::CellFrame frame = voronoi_detail::cell_frame(frame_option);
        const std::vector<voronoi_detail::Location> loc = voronoi_detail::locations_in(frame.box, kind, current_label);
        const auto n = static_cast<std::int32_t>(loc.size() - 1);
        tile_count = n;
        if (n > 0)
            current_label = loc[1].label;
        model.loc_array_b.assign(static_cast<std::size_t>(n) + 1, dbase::Value{std::string("[None]")});
        if (!voronoi_detail::duplicates_accepted(loc, kind))
            return;
        if (n == 0) {
            message_remove();
            message_wait(std::string("No ") + voronoi_detail::kind_word(kind) +
                             "s in current view; Tessellation procedure aborted",
                         kind::ok);
            shell.abort_flag = -1;
            return;
        }
        MapGeometry geo;
        const voronoi_detail::CellSites sites = cell_sites(loc, frame_option, geo, current_label);
        voronoi_detail::write_cells(loc, sites, frame, frame_option, geo, tiles, current_label);
        tiles.flush();
    } catch (const PassesErrorWayOut&) {
        throw;
    } catch (const std::exception&) {
        frame.unwind();
        try {
            tiles.flush();
        } catch (const std::exception&) {
        }
        message_remove();
        message_wait("Due to topological problems with area " + current_label +
                         " calculation of voronoi polygons must be aborted",
                     kind::ok);
        shell.abort_flag = -1;
    }
    if (map_open)
        mapfile_close();
}

} // namespace qv
