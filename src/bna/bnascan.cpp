// The BNA topology scan and the quick scan.
#include "bna/bnascan.h"

#include "bna/bna_format.h"
#include "bna/bna_io.h"
#include "bna/longop.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "shell/errors.h"
#include "shell/quorextend.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace qv {

namespace bnascan_detail {
namespace {
constexpr int bnascan_context_conversion = 241;
constexpr int context_out_of_range = 216;

// A file's fault: reported under `context` with `detail`, the file closed.
void scan_fail(int file_number, int context, const std::string& detail)
{
    file_close(file_number);
    shell.error_context = static_cast<std::int16_t>(context);
    shell.error_detail_text = detail;
    error_report();
}

// The list box sorts ignoring case; exact equals end up side by side.
void label_list_sort()
{
    auto& list = QuorExtend.ListSort;
    // The exact comparison breaks ties between labels that differ in case alone. Without it
    // "Main", "MAIN", "Main" could stay in that order, and the two equal labels would not be
    // neighbours.
    std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        const int c = strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
}

// Needs the sorted list, as it compares neighbours. Each repeat after the first counts, so A, A,
// A, B adds 2; labels differing in case are not duplicates.
void label_list_count_duplicates(BnaScanStats& stats)
{
    const auto& list = QuorExtend.ListSort;
    if (list.empty())
        return;
    const std::string* previous = &list.front();
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i] == *previous)
            ++stats.duplicate_labels;
        else
            previous = &list[i];
    }
}

// The scanned file becomes the project's import file unless another holds
// the slot.
void record_bna_slot(const std::string& path, const BnaScanStats& stats)
{
    active_file_slot& s = mapfiles.active_file_slots[slot::import_file];
    if (trim_right(s.file_name).empty())
        s.file_name = slot_file_name(path);
    // A slot held by another file is left as it is.
    if (trim_right(s.file_name) != path)
        return;
    // The content bits every reader of the slot takes: 1 points, 2 polygons,
    // 4 lines.
    s.object_mode = static_cast<std::int16_t>((stats.points > 0 ? 1 : 0) + (stats.polygons > 0 ? 2 : 0) +
                                              (stats.curves > 0 ? 4 : 0));
    const WorkExtent& e = mapfiles.work_extent;
    s.xmin = e.xmin, s.xmax = e.xmax, s.ymin = e.ymin, s.ymax = e.ymax;
    // Circles are not in this sum, so it can be lower than the number of objects scanned. The
    // subset below starts as the whole file.
    s.object_count = stats.curves + stats.points + stats.polygons;
    s.subset_flag = 0;
    s.subset_xmin = s.xmin, s.subset_xmax = s.xmax, s.subset_ymin = s.ymin, s.subset_ymax = s.ymax;
    s.subset_count = s.object_count;
}

// Where the scan stands, for the report of a fault of the file.
struct ScanPlace {
    // Set before an object's coordinates are read, so a fault among them can name the object they
    // belong to.
    std::string previous_header;
    bool in_coordinates = false;
};

// A fault of the file: a coordinate out of range while the full scan reads
// an object's points names the object; any other names the line.
FailureReport scan_failure(const RunError& error, const std::string& path, const ScanPlace& place, bool full)
{
    // An error that is not a fault of the file gets an empty report here.
    if (!is_malformed(error))
        return {};
    if (full && place.in_coordinates && error.number() == err::overflow)
        return {context_out_of_range, place.previous_header + crlf + "In: " + path + crlf + error.description(), false};
    return {context::bna_corrupt, "File " + path + crlf + error.description(), false};
}

void scan_file(std::string& path, BnaScanStats& stats, bool full, ScanPlace& place)
{
    shell.abort_flag = 0;
    const int number = file_free();
    file_open(number, path, OpenMode::input);
    bnaio::FileCloser closer(number);
    const std::int64_t length = bnaio::file_length(number);
    if (length == 0) {
        scan_fail(number, context::bna_corrupt, "File " + path + " is empty");
        return;
    }

    // The extent starts at the file's first point.
    trace_at(200);
    bnaio::Reader first = bnaio::file_reader(number);
    std::string line;
    first.read_line(line);
    // The first line is tested untrimmed, so a leading blank or an empty first line is refused in
    // both scans.
    if (line.empty() || line.front() != '"') {
        scan_fail(number, context::bna_corrupt, "File " + path + crlf + " contains Non-BNA data");
        return;
    }
    trace_at(300);
    bool extent_set = false;
    first.set_last_header(trim_blanks(line));
    // A header with count 0 has no pair to read; the extent then starts at the first vertex met in
    // the main loop.
    if (bnaio::parse_header(line).count != 0) {
        float x = 0, y = 0;
        first.read_pair(x, y);
        mapfiles.work_extent = {x, y, x, y};
        extent_set = true;
    }
    // The main loop reads the first object again, so the file must go back to its start.
    std::rewind(file_handle(number));

    trace_at(400);
    shell.error_context = bnascan_context_conversion;
    // The counts start from zero, but the kind and the extent are carried over: the quick scan
    // does not compute an extent and leaves the one it was given.
    const std::int16_t kind_before = stats.object_kind;
    const float extent[4] = {stats.xmin, stats.ymin, stats.xmax, stats.ymax};
    stats = BnaScanStats{};
    stats.object_kind = kind_before;
    stats.xmin = extent[0], stats.ymin = extent[1], stats.xmax = extent[2], stats.ymax = extent[3];
    bnaio::longop_begin((full ? "Topology scan of " : "Topology quickscan of ") + to_upper(path_filename(path)) +
                        "...");
    trace_at(500);
    // Labels left from an earlier scan would count as duplicates.
    QuorExtend.ListSort.clear();

    BlockLines lines(number);
    bnaio::Reader reader = bnaio::block_reader(lines);
    std::string& previous_header = place.previous_header;
    std::string header_line;
    bool& in_coordinates = place.in_coordinates;
    in_coordinates = false;
    while (shell.abort_flag == 0) {
        trace_at(510);
        bool found = false;
        while (reader.read_line(line)) {
            // The quick scan takes the next line as a header whatever it holds, so a blank line
            // between objects fails the quote test below. The full scan passes over blank lines.
            if (!full) {
                header_line = line;
                found = true;
                break;
            }
            header_line = trim_blanks(line);
            if (!header_line.empty()) {
                found = true;
                break;
            }
        }
        if (!found)
            break;
        if (header_line.empty() || header_line.front() != '"') {
            if (full) {
                scan_fail(number, context::bna_corrupt,
                          "File: " + path + crlf + "contains Non-BNA data after component: " + previous_header);
            } else {
                bnaio::longop_end();
                scan_fail(number, context::bna_corrupt,
                          "File " + path + crlf + " contains Non-BNA data after component " + previous_header);
            }
            return;
        }
        // A starting value that stays for circles and single point curves, which set no kind of
        // their own.
        stats.object_kind = 5;
        previous_header = trim_blanks(header_line);
        reader.set_last_header(previous_header);

        trace_at(520);
        ++stats.objects;
        const bnaio::Header header = bnaio::parse_header(header_line);
        // No writer puts a double quote inside a label: one there is a
        // closing quote lost, and the header would be read into a label.
        if (header.first_label.find('"') != std::string::npos ||
            header.second_label.find('"') != std::string::npos) {
            if (!full)
                bnaio::longop_end();
            scan_fail(number, context::bna_corrupt,
                      "File: " + path + crlf + "Line " + std::to_string(reader.line_number()) +
                          ": the quotes of the header " + previous_header + " do not pair");
            return;
        }
        if (header.pair != bnaio::npos && header.pair >= 2) {
            if (header.has_second_label)
                ++stats.second_labels;
            trace_at(530);
            // Labels beyond the limit are not collected and so take no part in the search for
            // duplicates.
            if (QuorExtend.ListSort.size() < label_list_limit)
                QuorExtend.ListSort.push_back(header.first_label);
        } else {
            ++stats.unlabelled;
        }

        // The sign and size of the count give the kind: -7 is a curve of seven points, 1 a point,
        // 2 a circle, and the rest, 0 included, a polygon.
        const std::int32_t n = header.count;
        const std::int32_t count = n < 0 ? -n : n;
        const bool circle = n == 2;
        if (n < 0) {
            ++stats.curves;
            if (n == -1)
                ++stats.single_point_curves;
            else
                stats.object_kind = 2;
        } else if (n == 2) {
            ++stats.circles;
        } else if (n == 1) {
            ++stats.points;
            stats.object_kind = 3;
        } else {
            ++stats.polygons;
            stats.object_kind = 1;
        }

        trace_at(540);
        in_coordinates = true;
        float fx = 0, fy = 0;
        std::int32_t last_closure = 1;
        std::int32_t regions = 0;
        bool differs = false;
        for (std::int32_t j = 1; j <= count; ++j) {
            float x = 0, y = 0;
            reader.read_pair(x, y);
            // The quick scan reads the pairs just to reach the next header. A circle's second pair
            // is kept out of the extent and the vertex count.
            if (!full || (circle && j == n))
                continue;
            if (!extent_set) {
                mapfiles.work_extent = {x, y, x, y};
                extent_set = true;
            }
            local_minmax(x, y);
            if (j == 1) {
                fx = x, fy = y;
            } else if (x == fx && y == fy) {
                // A return to the first point closes a ring. In a polygon of 10 points closing at
                // 5 and 10, the return at 5 counts one region and the one at 10 ends the polygon.
                // A first point repeated at 2 gives 2 - 1 = 1, below 3, and counts as a sliver; a
                // triangle closing at 4 gives 3 and passes.
                if (stats.object_kind == 1) {
                    if (j - last_closure < 3 || j < 4)
                        ++stats.slivers;
                    else if (j < n)
                        ++regions;
                    last_closure = j;
                }
            } else {
                differs = true;
            }
            ++stats.vertices;
        }
        in_coordinates = false;

        trace_at(550);
        if (full) {
            // Counts objects of more than one pair in which no compared point differed from the
            // first.
            if (!differs && count > 1)
                ++stats.degenerated;
            if (regions > 0) {
                stats.embedded_regions += regions;
                // The largest number in a single polygon is what the conversion holds against its
                // island limit.
                stats.max_embedded_regions = std::max(stats.max_embedded_regions, regions);
            }
        }
        trace_at(560);
        bnaio::longop_filepos_at(lines.position(), length);
    }

    trace_at(600);
    // Sorting must come before the count, which compares neighbours. Duplicates are counted when
    // the file holds points.
    label_list_sort();
    if (stats.points > 0)
        label_list_count_duplicates(stats);
    if (full) {
        trace_at(700);
        record_bna_slot(path, stats);
        stats.xmin = mapfiles.work_extent.xmin;
        stats.ymin = mapfiles.work_extent.ymin;
        stats.xmax = mapfiles.work_extent.xmax;
        stats.ymax = mapfiles.work_extent.ymax;
    }
    trace_at(900);
    bnaio::longop_end();
    file_close(number);
}

void scan_guarded(const char* name, std::string& path, BnaScanStats& stats, bool full)
{
    shell.abort_flag = 0;
    // Declared outside the guarded call because the failure report reads it after scan_file has
    // been left by an exception.
    ScanPlace place;
    guarded(
        name, [&] { scan_file(path, stats, full, place); }, bnaio::longop_end,
        [&](const RunError& error) { return scan_failure(error, path, place, full); });
}
} // namespace
} // namespace bnascan_detail

void bnafile_scan(std::string& path, BnaScanStats& stats)
{
    bnascan_detail::scan_guarded("bnafile_scan", path, stats, true);
}

void bnafile_scanquick(std::string& path, BnaScanStats& stats)
{
    bnascan_detail::scan_guarded("bnafile_scanquick", path, stats, false);
}

} // namespace qv
