// Cycle 1 of the BNA conversions: the vertex inventory.
#include "bna/vertex_inventory.h"

#include "bna/bna_io.h"
#include "bna/cycle.h"
#include "bna/bnascan.h"
#include "bna/longop.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace vertex_inventory_detail {
namespace {
constexpr int context_topo_table = 248;
constexpr int vertex_inventory_context_conversion = 249;

// Writes the points of one accepted object, with the nodes of its rings;
// returns the ring count.
std::int32_t write_points(std::int32_t p, const std::vector<float>& x, const std::vector<float>& y)
{
    auto& topo = bna.topo_data;
    const auto n = static_cast<std::int32_t>(x.size());
    std::vector<bnaio::PositionKey> stack;
    stack.reserve(4);
    std::int32_t r = 1;
    const auto append = [&](std::int32_t i, bool blank) {
        bnaio::TopoRow row;
        row.xy = bnaio::position_key(x[i - 1], y[i - 1]);
        row.label = p;
        row.code_list_blank = blank;
        return row;
    };
    for (std::int32_t i = 1; i <= n; ++i) {
        local_minmax(x[i - 1], y[i - 1]);
        bnaio::TopoRow row = append(i, true);
        if (i == 1) {
            stack.assign(1, row.xy);
            bna2map_newnode(bna.conv_node_count, row.node, row.xy);
        } else if (i == n) {
            bna2map_newnode(bna.conv_node_count, row.node, row.xy);
        } else if (!stack.empty() && row.xy == stack.back()) {
            // The ring closes here; the point after it returns to an
            // enclosing ring or starts a new one.
            bna2map_newnode(bna.conv_node_count, row.node, row.xy);
            topo.append(row);
            while (i < n) {
                ++i;
                bnaio::TopoRow next = append(i, false);
                bna2map_newnode(bna.conv_node_count, next.node, next.xy);
                topo.append(next);
                if (stack.size() > 1 && next.xy == stack[stack.size() - 2]) {
                    stack.pop_back();
                    ++r;
                    continue;
                }
                if (static_cast<int>(stack.size()) >= ring_stack_depth) {
                    shell.error_context = context::islands_limit;
                    raise_error(err::subscript_out_of_range, "more than " + std::to_string(ring_stack_depth) +
                                                                 " rings open at once in object " + std::to_string(p));
                }
                stack.push_back(next.xy);
                break;
            }
            continue;
        }
        topo.append(row);
    }
    return r;
}

// Rows come in proportion to the file read so far: the table grows to the
// size the whole file promises at once instead of by doubling, each step of
// which copies the rows into fresh memory.
void reserve_rows(std::int64_t at, std::int64_t length, std::size_t coming)
{
    auto& topo = bna.topo_data;
    if (topo.size() + coming <= topo.capacity())
        return;
    std::size_t want = std::max<std::size_t>(2 * topo.capacity(), topo.size() + coming);
    if (at > 0 && length > at)
        want = std::max(want, static_cast<std::size_t>(static_cast<double>(topo.size() + coming) *
                                                       (static_cast<double>(length) / static_cast<double>(at)) * 1.05));
    topo.reserve(want);
}

void close_work_tables()
{
    bna.topo_data.close();
    bna.node_data.close();
    drop_line_cache();
}

struct LabelRecord {
    std::string label; // 32 characters, blank-padded
    std::int32_t rings = 0;
};

std::string padded_label(const std::string& label)
{
    std::string text = label.substr(0, bnaio::label_width);
    text.resize(bnaio::label_width, ' ');
    return text;
}

// The label records of the polygons, gathered and written many to a write:
// one write of 36 bytes a polygon cost more than the rest of the cycle.
class LabelFile {
public:
    explicit LabelFile(int number) : number_(number) {}

    void add(const LabelRecord& record)
    {
        if (number_ == 0)
            return;
        pending_ += record.label;
        const auto value = static_cast<std::uint32_t>(record.rings);
        for (int shift = 0; shift < 32; shift += 8)
            pending_.push_back(static_cast<char>((value >> shift) & 0xFF));
        if (pending_.size() >= 64 * 1024)
            flush();
    }

    void flush()
    {
        if (pending_.empty())
            return;
        file_write(number_, pending_);
        pending_.clear();
    }

private:
    int number_;
    std::string pending_;
};

// Cycle 2: one area per label, in label order, with its range of rings.
void area_inventory(std::vector<LabelRecord>& labels, LabelFile& label_file)
{
    bnaio::longop_begin("Conversion cycle 2: Polygon Inventory");
    const auto p = static_cast<std::int32_t>(labels.size());
    labels.push_back({std::string(bnaio::label_width, ' '), 0});
    label_file.add(labels.back());
    label_file.flush();
    std::vector<std::int32_t>& order = bna.label_order;
    order[static_cast<std::size_t>(p) + 1] = p + 1;
    AreaRecord& area = mapfiles.area_rec;
    area = AreaRecord{};
    area.label_x = 0;
    area.label_y = 0;
    bna.loc_array_i.assign(static_cast<std::size_t>(p) + 1, std::string());

    std::string current = labels[static_cast<std::size_t>(order[1]) - 1].label;
    std::int32_t d = labels[static_cast<std::size_t>(order[1]) - 1].rings;
    std::int32_t f = 1;
    std::int32_t k = 0;
    for (std::int32_t j = 2; j <= p + 1; ++j) {
        const LabelRecord& record = labels[static_cast<std::size_t>(order[j]) - 1];
        if (record.label != current) {
            ++k;
            area.label = current;
            area.first_ring = f;
            area.last_ring = d;
            area_put(k, area);
            bna.loc_array_i[static_cast<std::size_t>(k)] = bna.loc_array_c[static_cast<std::size_t>(order[j - 1])];
            f = d + 1;
        }
        d += record.rings;
        current = record.label;
        bnaio::longop_count(j, p + 1);
        if (shell.abort_flag != 0)
            break;
    }
    bnaio::longop_end();
}

// Cycle 3: the ring list, area by area; rings are numbered in file order.
void ring_inventory(const std::vector<LabelRecord>& labels)
{
    bnaio::longop_begin("Conversion cycle 3: Island inventory");
    const std::size_t p = labels.size() - 1; // without the closing record
    std::vector<std::int32_t> before(p + 1, 0);
    for (std::size_t q = 1; q <= p; ++q)
        before[q] = before[q - 1] + labels[q - 1].rings;
    std::int32_t entry = 0;
    for (std::size_t j = 1; j <= p; ++j) {
        const auto q = static_cast<std::size_t>(bna.label_order[j]);
        for (std::int32_t ring = 1; ring <= labels[q - 1].rings; ++ring)
            ring_ref_put(++entry, before[q - 1] + ring);
        bnaio::longop_count(static_cast<std::int64_t>(j), static_cast<std::int64_t>(p));
        if (shell.abort_flag != 0)
            break;
    }
    bnaio::longop_end();
}

void cycle1(std::string& input_path, bool polygons)
{
    trace_at(100);
    bnaio::longop_begin("Conversion cycle 1: Loading data in temporary database");
    const int number = file_free();
    file_open(number, input_path, OpenMode::input);
    bnaio::FileCloser closer(number);
    bnaio::refuse_cut_end(number);

    // The extent starts at the file's first point, whatever its object.
    bnaio::Reader first = bnaio::file_reader(number);
    std::string line;
    while (first.read_line(line) && trim_blanks(line).empty()) {
    }
    first.set_last_header(trim_blanks(line));
    float x0 = 0, y0 = 0;
    first.read_pair(x0, y0);
    mapfiles.work_extent = {x0, y0, x0, y0};
    std::rewind(file_handle(number));

    trace_at(200);
    int label_number = 0;
    std::vector<LabelRecord> labels;
    if (polygons) {
        const std::string label_path = path_expand("quorvan1.tyd");
        std::remove(label_path.c_str());
        label_number = file_free();
        file_open(label_number, label_path, OpenMode::output);
        closer.add(label_number);
    }
    LabelFile label_file(label_number);
    shell.error_context = context_topo_table;
    bna.topo_data.open();
    bna.node_data.open();
    shell.error_context = vertex_inventory_context_conversion;
    bna.conv_object_count = 0;
    bna.conv_node_count = 0;
    bna.conv_labels_cut = 0;
    bna.conv_single_point_lines = 0;
    bna.conv_zero_length_lines = 0;
    bna.loc_array_c.clear();
    bna.loc_array_c.push_back("");
    // The scan counted the objects; a count from another file is only a
    // hint, held to what the file could hold.
    const auto objects =
        static_cast<std::size_t>(std::clamp<std::int64_t>(bna.bna_stats.objects, 0, bnaio::file_length(number) / 8));
    bna.loc_array_c.reserve(objects + 1, 8 * objects);
    drop_line_cache();
    if (!polygons) {
        const auto points = static_cast<std::size_t>(
            std::clamp<std::int64_t>(bna.bna_stats.vertices, 0, bnaio::file_length(number) / 4));
        bna.line_x.reserve(points);
        bna.line_y.reserve(points);
        bna.line_counts.reserve(objects);
        bna.line_ends.reserve(objects);
        bna.line_labels.reserve(objects, 16 * objects);
    }
    bna.conv_ring_counts.assign(1, 0);

    trace_at(300);
    const std::int64_t length = bnaio::file_length(number);
    BlockLines lines(number);
    bnaio::Reader reader = bnaio::block_reader(lines);
    std::vector<float> x, y;
    for (;;) {
        bool found = false;
        while (reader.read_line(line)) {
            if (!trim_blanks(line).empty()) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        reader.set_last_header(trim_blanks(line));
        const bnaio::ConvObject object = bnaio::conv_header(line, reader.line_number());
        bnaio::read_points(reader, object.count, x, y);
        const auto n = static_cast<std::int32_t>(x.size());
        // A line of one point cannot become an edge: it is passed over, and
        // the success message says how many were.
        if (!polygons && object.count == -1 && !object.label_refused)
            ++bna.conv_single_point_lines;
        const bool accepted = polygons ? bnaio::polygon_accepted(object, x, y) : bnaio::line_accepted(object, x, y);
        // So are lines whose points all lie at one place (an intrazonal
        // flow's line), and they are counted too.
        if (!accepted && !polygons && object.count <= -2 && !object.label_refused)
            ++bna.conv_zero_length_lines;
        if (!accepted)
            continue;
        if (!polygons) {
            bna.line_x.insert(bna.line_x.end(), x.begin(), x.end());
            bna.line_y.insert(bna.line_y.end(), y.begin(), y.end());
            bna.line_counts.push_back(n);
            bna.line_labels.push_back(std::string_view(object.first_label).substr(0, map_label_width));
        }
        for (std::int32_t i = 0; i < n; ++i) {
            x[i] = bnaio::normalise7(x[i]);
            y[i] = bnaio::normalise7(y[i]);
        }
        const std::int32_t p = ++bna.conv_object_count;
        if (polygons && p > max_polygons)
            raise_condition(polygon_limit_text + std::string(crlf) + input_path);
        if (object.first_label.size() > bnaio::label_width || object.second_label.size() > bnaio::label_width)
            ++bna.conv_labels_cut;
        bna.loc_array_c.push_back(object.second_label);
        bnaio::clean_points(x, y);
        if (!polygons && x.size() == 1) {
            // A line folded back onto its start (A, B, A) still becomes an
            // edge from A to A: both of its ends need their row at A.
            x.push_back(x[0]);
            y.push_back(y[0]);
        }
        reserve_rows(lines.position(), length, x.size());
        const std::size_t first_row = bna.topo_data.size();
        const std::int32_t rings = write_points(p, x, y);
        if (!polygons) {
            // Cleaning keeps the first point and the position of the last,
            // and both are nodes: cycle 3 takes them from here instead of
            // looking the positions up again.
            bna.line_ends.push_back(
                {bna.topo_data.row(first_row).node, bna.topo_data.row(bna.topo_data.size() - 1).node});
        }
        if (polygons) {
            labels.push_back({padded_label(object.first_label), rings});
            bna.conv_ring_counts.push_back(rings);
            label_file.add(labels.back());
        }
        bnaio::longop_filepos_at(lines.position(), length);
        if (shell.abort_flag != 0) {
            label_file.flush();
            close_work_tables();
            return;
        }
    }
    label_file.flush();

    if (polygons) {
        // Ordered by label (ordinal, 32 characters), equal labels in file order.
        std::vector<std::int32_t>& order = bna.label_order;
        order.assign(labels.size() + 2, 0);
        for (std::size_t i = 0; i < labels.size(); ++i)
            order[i + 1] = static_cast<std::int32_t>(i + 1);
        std::stable_sort(order.begin() + 1, order.begin() + 1 + static_cast<std::ptrdiff_t>(labels.size()),
                         [&](std::int32_t a, std::int32_t b) { return labels[a - 1].label < labels[b - 1].label; });
        if (shell.abort_flag == 0)
            area_inventory(labels, label_file);
        if (shell.abort_flag == 0)
            ring_inventory(labels);
    }
}
} // namespace
} // namespace vertex_inventory_detail

void drop_line_cache()
{
    decltype(bna.line_x)().swap(bna.line_x);
    decltype(bna.line_y)().swap(bna.line_y);
    decltype(bna.line_counts)().swap(bna.line_counts);
    decltype(bna.line_ends)().swap(bna.line_ends);
    bna.line_labels.release();
}

void bna2map_newnode(std::int32_t& counter, std::int32_t& node, const bnaio::PositionKey& key)
{
    // A new position gets the next number.
    node = bna.node_data.find_or_add(key, counter + 1);
    if (node > counter)
        counter = node;
}

void bnafile_convert2(std::string& input_path, std::string& output_path)
{
    (void)output_path;
    shell.abort_flag = 0;
    const bool polygons = bna.bna_stats.object_kind == 1;
    bnaio::conv_cycle(
        "bnafile_convert2", input_path,
        [&] {
            vertex_inventory_detail::cycle1(input_path, polygons);
            bnaio::longop_end();
        },
        vertex_inventory_detail::close_work_tables);
}

namespace bnaio {

ConvObject conv_header(const std::string& line, std::int64_t line_number)
{
    const std::size_t pair = line.find("\",");
    const auto fault = [&](const std::string& why) {
        raise_error(err::type_mismatch, "Line " + std::to_string(line_number) + ": " + why + ": " + trim_blanks(line));
    };
    if (pair == std::string::npos)
        fault("a header needs a quoted label followed by a comma and a count");
    if (trim_right(line).size() == pair + 2)
        fault("the header has no count");
    ConvObject object;
    object.label_refused = pair == 0;
    if (pair > 1)
        object.first_label = trim_blanks(line.substr(1, pair - 1));
    const std::size_t second = line.find("\",", pair + 1 + 1);
    object.second_label = no_second_label;
    if (second != std::string::npos && second >= pair + 3)
        object.second_label = trim_blanks(line.substr(pair + 3, second - pair - 3));
    else if (second != std::string::npos)
        object.second_label.clear();
    object.count = count_value(std::string_view(line).substr(line.rfind("\",") + 2));
    if (object.count == 0)
        fault("an object of 0 points cannot be converted");
    return object;
}

void read_points(Reader& reader, std::int32_t count, std::vector<float>& x, std::vector<float>& y)
{
    const std::int64_t n = count < 0 ? -static_cast<std::int64_t>(count) : count;
    x.clear(), y.clear();
    for (std::int64_t i = 0; i < n; ++i) {
        float px = 0, py = 0;
        reader.read_pair(px, py);
        x.push_back(px), y.push_back(py);
    }
}

namespace vertex_inventory_detail {
namespace {
// Compared as the conversions compare points: by their 7-digit values.
bool all_at_first(const std::vector<float>& x, const std::vector<float>& y)
{
    if (x.empty())
        return true;
    const float fx = normalise7(x[0]), fy = normalise7(y[0]);
    for (std::size_t i = 1; i < x.size(); ++i) {
        if ((x[i] != x[0] && normalise7(x[i]) != fx) || (y[i] != y[0] && normalise7(y[i]) != fy))
            return false;
    }
    return true;
}
} // namespace
} // namespace vertex_inventory_detail

bool line_accepted(const ConvObject& object, const std::vector<float>& x, const std::vector<float>& y)
{
    return !object.label_refused && object.count <= -2 && !vertex_inventory_detail::all_at_first(x, y);
}

bool polygon_accepted(const ConvObject& object, const std::vector<float>& x, const std::vector<float>& y)
{
    return !object.label_refused && object.count >= 3 && !vertex_inventory_detail::all_at_first(x, y);
}

void clean_points(std::vector<float>& x, std::vector<float>& y)
{
    if (x.empty())
        return;
    const float fx = x[0], fy = y[0];
    std::size_t kept = 1;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i] == x[kept - 1] && y[i] == y[kept - 1])
            continue;
        x[kept] = x[i], y[kept] = y[i];
        ++kept;
    }
    x.resize(kept), y.resize(kept);

    // A, B, A becomes A, unless B is the object's first point; the check
    // runs again on the point before, as far back as the second point.
    kept = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (kept >= 2 && x[i] == x[kept - 2] && y[i] == y[kept - 2] && !(x[kept - 1] == fx && y[kept - 1] == fy)) {
            --kept; // the centre goes; the point before it stands for the point after
            continue;
        }
        x[kept] = x[i], y[kept] = y[i];
        ++kept;
    }
    x.resize(kept), y.resize(kept);
}

} // namespace bnaio
} // namespace qv
