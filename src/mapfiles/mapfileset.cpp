// Opening, creating, closing and deleting the map file set, and record
// access to its members through the fixed file numbers.
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapcoordinate.h"

#include <algorithm>

#include "platform/filenumbers.h"

#include "mapfiles/datatable.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/state.h"
#include "platform/faults.h"
#include "platform/file_lookup.h"
#include "platform/fingerprint.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "shell/errors.h"
#include "shell/finale.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ctime>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace mapfileset_detail {
namespace {

int record_length_of(int number)
{
    switch (number) {
    case mapfile_number::areas: return area_record_length;
    case mapfile_number::ring_refs: return ring_ref_length;
    case mapfile_number::nodes: return node_record_length;
    case mapfile_number::edge_refs: return edge_ref_length;
    case mapfile_number::edges: return edge_record_length;
    case mapfile_number::vertices: return vertex_record_length;
    default: break;
    }
    raise_error(err::bad_file_number); // not a member of the set
}

// A broken set: context 4 names the set with the member's last character as
// "x" (roads.005 reported as roads.00x), then the member as it is named and
// what is wrong with it; the handler reports no run-time error of its own.
[[noreturn]] void broken_member(const std::string& name, const std::string& why)
{
    std::string shown = name;
    if (!shown.empty())
        shown.back() = 'x';
    shell.error_context = context::corrupt_file_set;
    shell.error_detail_text = shown + ": " + path_filename(name) + " " + why;
    throw RunError(err::none);
}

// Why an open member is too short to be read: empty, or its length.
std::string short_member(int number)
{
    const std::int64_t length = file_length(number);
    return length == 0 ? "is empty" : "is cut short: it holds" + number_text(length) + " bytes";
}

template <std::size_t N> void read_record(int number, std::int32_t n, std::array<char, N>& bytes)
{
    if (n < 1)
        raise_error(err::bad_record_number); // bad record number
    const long long offset = static_cast<long long>(n - 1) * static_cast<long long>(N);
    if (!file_read_at(number, offset, bytes.data(), N))
        raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number));
}

// What the open check last found whole: the members as they were then. An
// open of the same members unchanged is not checked again: a map drawn,
// shaded and labelled after its open reads it several times. The program's
// own record writes forget it.
struct CheckedSet {
    bool area_map = false;
    std::vector<std::string> paths;
    std::vector<FileIdentity> members;
};
std::optional<CheckedSet> checked_set;
const bool checked_set_reset = register_state_reset([] { checked_set.reset(); });

// The open members as they are now; none when one cannot be told.
std::optional<CheckedSet> members_now(bool area_map)
{
    using namespace mapfile_number;
    CheckedSet now;
    now.area_map = area_map;
    for (int number : area_map ? std::vector<int>{areas, ring_refs, nodes, edge_refs, edges, vertices}
                               : std::vector<int>{nodes, edge_refs, edges, vertices}) {
        const std::optional<FileIdentity> identity = file_identity(file_path(number));
        if (!identity)
            return std::nullopt;
        now.paths.push_back(file_path(number));
        now.members.push_back(*identity);
    }
    return now;
}

bool same_set(const CheckedSet& a, const CheckedSet& b)
{
    return a.area_map == b.area_map && a.paths == b.paths && a.members == b.members;
}

// A member changed in the second before a check could change again unseen:
// such a set is checked again at its next open.
bool settled_before(const CheckedSet& set, long long begun)
{
    for (const FileIdentity& m : set.members)
        if (!identity_settled(m, begun))
            return false;
    return true;
}

template <std::size_t N> void write_record(int number, std::int32_t n, const std::array<char, N>& bytes)
{
    if (n < 1)
        raise_error(err::bad_record_number);
    checked_set.reset();
    fault_reached(FaultPoint::record_write);
    const long long offset = static_cast<long long>(n - 1) * static_cast<long long>(N);
    file_write_at(number, offset, bytes.data(), N);
}

// For reading and writing; a member on read-only media is still readable.
const bool numbers_reserved = [] {
    for (int number : {mapfile_number::areas, mapfile_number::ring_refs, mapfile_number::nodes,
                       mapfile_number::edge_refs, mapfile_number::edges, mapfile_number::vertices})
        file_number_reserve(number);
    return true;
}();

void open_existing(const std::string& path, int number)
{
    file_close(number);
    try {
        file_open(number, path, OpenMode::binary);
    } catch (const RunError& error) {
        if (error.number() != err::permission_denied)
            throw;
        file_open(number, path, OpenMode::input);
    }
    file_hold_records(number);
}

// The record an entry of .002 or .004 names, whatever its sign.
std::int64_t magnitude(std::int32_t entry)
{
    return entry < 0 ? -static_cast<std::int64_t>(entry) : entry;
}

// Calls `each(record, bytes)` for every record of the open member `number`,
// read a block at a time into one buffer kept for the next member, small
// enough to stay in the cache. Read through the system, not the member's
// map: a check of a large set neither maps nor holds it.
template <typename Each> void for_each_record(int number, Each&& each)
{
    const int length = record_length_of(number);
    const std::int64_t count = member_record_count(number);
    const std::int64_t block = std::max<std::int64_t>(1, 64 * 1024 / length);
    thread_local std::vector<char> bytes;
    for (std::int64_t first = 0; first < count; first += block) {
        const std::int64_t n = std::min(block, count - first);
        bytes.resize(static_cast<std::size_t>(n * length));
        if (!file_read_through(number, first * length, bytes.data(), bytes.size()))
            raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number));
        for (std::int64_t i = 0; i < n; ++i)
            each(first + i + 1, bytes.data() + i * length);
    }
}

// A span a reader walks from first to last: empty when last comes before
// first or both are 0 (a ring or node with no entry yet).
bool span_is_empty(std::int64_t first, std::int64_t last)
{
    return last < first || (first == 0 && last == 0);
}

// A coordinate as a message shows it, whatever it holds.
std::string coordinate_text(float value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    return trim_blanks(single2text(value));
}

// Where an area's entries of .002 begin and end, and which area it is.
struct AreaSpan {
    std::int64_t first = 0, last = 0, area = 0;
};

// Two areas taking the same ring entries would draw and dissolve one ring
// twice: the entries of each area are its own.
void areas_apart(std::string_view name, std::vector<AreaSpan>& spans)
{
    std::sort(spans.begin(), spans.end(), [](const AreaSpan& a, const AreaSpan& b) {
        return a.first < b.first || (a.first == b.first && a.area < b.area);
    });
    for (std::size_t k = 1; k < spans.size(); ++k) {
        const AreaSpan& a = spans[k - 1];
        const AreaSpan& b = spans[k];
        if (b.first > a.last)
            continue;
        const AreaSpan& later = a.area < b.area ? b : a;
        const AreaSpan& earlier = a.area < b.area ? a : b;
        mapfile_damaged(name, "area" + number_text(later.area) + " of " +
                                  to_upper(path_filename(file_path(mapfile_number::areas))) + " refers to rings" +
                                  number_text(later.first) + " to" + number_text(later.last) + " of " +
                                  to_upper(path_filename(file_path(mapfile_number::ring_refs))) + ", which area" +
                                  number_text(earlier.area) + " takes too (rings" + number_text(earlier.first) + " to" +
                                  number_text(earlier.last) + ")");
    }
}

// The open check: a member that is not a whole number of records, any
// record naming records of another member that it does not hold, or a
// vertex that is no number, is a damaged set, refused before anything reads
// or follows it.
void check_members(std::string_view name, bool area_map)
{
    using namespace mapfile_number;
    const auto opened = area_map ? std::vector<int>{areas, ring_refs, nodes, edge_refs, edges, vertices}
                                 : std::vector<int>{nodes, edge_refs, edges, vertices};
    for (int number : opened) {
        const std::int64_t length = member_length(number);
        const int record = record_length_of(number);
        if (length % record != 0)
            mapfile_damaged(name, to_upper(path_filename(file_path(number))) + " ends inside a record:" +
                                      number_text(length) + " bytes in records of" + number_text(record) + " bytes");
    }
    const std::int64_t ring_entries = area_map ? member_record_count(ring_refs) : 0;
    const std::int64_t rings = member_record_count(nodes);
    const std::int64_t edge_entries = member_record_count(edge_refs);
    const std::int64_t edge_records = member_record_count(edges);
    const std::int64_t vertex_records = member_record_count(vertices);
    // An empty member is one a writer has yet to fill (mode 0 opens it).
    const auto refers = [&](const char* what, std::int64_t record, const char* target, std::int64_t first,
                            std::int64_t last, int member, std::int64_t count) {
        if (count > 0)
            mapfile_check_range(name, what, record, target, first, last, member, count);
    };
    // An area or a ring takes at least one entry once written (a ring not
    // yet written holds 0 and 0): a span that runs backwards would drop its
    // rings or edges from every map, dissolve and measure without a word.
    const auto forwards = [&](const char* what, std::int64_t record, const char* target, std::int64_t first,
                              std::int64_t last, int member, std::int64_t count) {
        if (count > 0 && last < first)
            mapfile_damaged(name, what + number_text(record) + " refers to " + target + number_text(first) + " to" +
                                      number_text(last) + " of " + to_upper(path_filename(file_path(member))) +
                                      ": its first comes after its last");
    };
    if (area_map) {
        // Writers may order the areas as they like, but between them the
        // areas take every ring entry: entries none takes mean .001 lost
        // whole records.
        std::int64_t taken = 0;
        std::vector<AreaSpan> spans;
        // One an area, at most: grown a step at a time it would pass through
        // twice the memory, each step a fresh stretch.
        if (ring_entries > 0)
            spans.reserve(static_cast<std::size_t>(member_record_count(areas)));
        for_each_record(areas, [&](std::int64_t a, const char* bytes) {
            const std::int32_t first = get_long(bytes + 32);
            const std::int32_t last = get_long(bytes + 36);
            forwards("area", a, "rings", first, last, ring_refs, ring_entries);
            // Every area of a written map has a ring: one without would be
            // read past the end of .002 by the walks that take its first.
            if (ring_entries > 0 && first == 0 && last == 0)
                mapfile_damaged(name, "area" + number_text(a) + " of " + to_upper(path_filename(file_path(areas))) +
                                          " has no rings");
            if (span_is_empty(first, last))
                return;
            refers("area", a, "rings", first, last, ring_refs, ring_entries);
            taken = std::max<std::int64_t>(taken, last);
            if (ring_entries > 0)
                spans.push_back({first, last, a});
        });
        if (taken < ring_entries)
            mapfile_damaged(name, to_upper(path_filename(file_path(areas))) +
                                      " ends early: " + to_upper(path_filename(file_path(ring_refs))) + " holds" +
                                      number_text(ring_entries) + " ring entries, its areas take" + number_text(taken));
        areas_apart(name, spans);
        // A ring is an area's outline or hole, or both (an island's outline
        // is its surrounding area's hole): named once, or twice with opposite
        // signs. A ring no entry names means an entry was overwritten.
        // An empty .003 is one a writer has yet to fill: nothing to name.
        std::vector<std::int64_t> named(ring_entries > 0 && rings > 0 ? static_cast<std::size_t>(rings) + 1 : 0, 0);
        std::vector<std::uint8_t> times(named.size(), 0);
        for_each_record(ring_refs, [&](std::int64_t r, const char* bytes) {
            const std::int32_t entry = get_long(bytes);
            const std::int64_t ring = magnitude(entry);
            refers("ring entry", r, "ring", ring, ring, nodes, rings);
            const auto k = static_cast<std::size_t>(ring);
            if (k >= named.size())
                return;
            const std::int64_t before = named[k];
            if (times[k] == 1 && (before < 0) == (entry < 0))
                mapfile_damaged(name, "ring entries" + number_text(magnitude(before)) + " and" + number_text(r) +
                                          " of " + to_upper(path_filename(file_path(ring_refs))) + " both name ring" +
                                          number_text(ring) + " of " + to_upper(path_filename(file_path(nodes))) +
                                          (entry < 0 ? " as a hole" : " as an outline"));
            if (times[k] == 2)
                mapfile_damaged(name, "ring" + number_text(ring) + " of " + to_upper(path_filename(file_path(nodes))) +
                                          " is named by more than two entries of " +
                                          to_upper(path_filename(file_path(ring_refs))) + ", the third is entry" +
                                          number_text(r));
            named[k] = entry < 0 ? -r : r;
            ++times[k];
        });
        for (std::size_t k = 1; k < times.size(); ++k)
            if (times[k] == 0)
                mapfile_damaged(name, "ring" + number_text(static_cast<std::int64_t>(k)) + " of " +
                                          to_upper(path_filename(file_path(nodes))) + " is named by no entry of " +
                                          to_upper(path_filename(file_path(ring_refs))) +
                                          " (an entry names another ring in its place)");
    }
    for_each_record(nodes, [&](std::int64_t n, const char* bytes) {
        const std::int32_t first = get_long(bytes + 32);
        const std::int32_t last = get_long(bytes + 36);
        if (area_map && !(first == 0 && last == 0))
            forwards("ring", n, "edge entries", first, last, edge_refs, edge_entries);
        if (!span_is_empty(first, last))
            refers(area_map ? "ring" : "node", n, "edge entries", first, last, edge_refs, edge_entries);
    });
    for_each_record(edge_refs, [&](std::int64_t e, const char* bytes) {
        const std::int64_t edge = magnitude(get_long(bytes));
        refers("edge entry", e, "edge", edge, edge, edges, edge_records);
    });
    for_each_record(edges, [&](std::int64_t e, const char* bytes) {
        const std::int32_t first = get_long(bytes + 32);
        const std::int32_t last = get_long(bytes + 36);
        refers("edge", e, "vertices", first, last, vertices, vertex_records);
        // Records 1 to 3 of .006 are its extent and version; an edge that
        // runs backwards would draw and dissolve as nothing.
        if (vertex_records > 0 && (first < first_vertex_record || last < first))
            mapfile_damaged(name, "edge" + number_text(e) + " of " + to_upper(path_filename(file_path(edges))) +
                                      " refers to vertices" + number_text(first) + " to" + number_text(last) + " of " +
                                      to_upper(path_filename(file_path(vertices))) +
                                      (last < first ? ": its end comes before its start"
                                                    : ", whose records 1 to 3 are its extent and version"));
    });
    // A coordinate that is no number would pass into every picture and
    // every result written from the set.
    for_each_record(vertices, [&](std::int64_t v, const char* bytes) {
        const float x = get_single(bytes), y = get_single(bytes + 4);
        if (!std::isfinite(x) || !std::isfinite(y))
            mapfile_damaged(name, "vertex record" + number_text(v) + " is not a number (" + coordinate_text(x) + ", " +
                                      coordinate_text(y) + ")");
        if (!map_coordinate(x) || !map_coordinate(y))
            mapfile_damaged(name, "vertex record" + number_text(v) + " (" + coordinate_text(x) + ", " +
                                      coordinate_text(y) + ") lies " + beyond_map_coordinates);
    });
}

} // namespace
} // namespace mapfileset_detail

void mapfile_damaged(std::string_view name, const std::string& why)
{
    data_file_error("Map file " + to_upper(path_filename(name)) + " is damaged: " + why);
}

void mapfile_check_range(std::string_view name, const char* what, std::int64_t record, const char* target,
                         std::int64_t first, std::int64_t last, int member, std::int64_t count)
{
    if (first >= 1 && first <= count && last <= count)
        return;
    const std::string named = first == last ? number_text(first) : number_text(first) + " to" + number_text(last);
    // The member that holds the record, which is where the damage lies.
    static const std::pair<std::string_view, int> holders[] = {
        {"area", mapfile_number::areas}, {"ring entry", mapfile_number::ring_refs}, {"ring", mapfile_number::nodes},
        {"node", mapfile_number::nodes}, {"edge entry", mapfile_number::edge_refs}, {"edge", mapfile_number::edges}};
    std::string holder;
    for (const auto& [kind, number] : holders)
        if (kind == what)
            holder = "; the " + std::string(what) + " is a record of " + to_upper(path_filename(file_path(number)));
    mapfile_damaged(name, what + number_text(record) + " refers to " + target + named + " of " +
                              to_upper(path_filename(file_path(member))) + ", which holds" + number_text(count) +
                              holder);
}

std::string mapfile_stem(std::string_view name)
{
    const std::string saved_detail = shell.error_detail_text;
    const std::string full = path_expand(name);
    shell.error_detail_text = saved_detail;
    return extension_strip(full);
}

std::string mapfile_member(std::string_view stem, char digit)
{
    return std::string(stem) + ".00" + digit;
}

std::int32_t object_count_of(std::int64_t length, int record_length)
{
    return static_cast<std::int32_t>(std::llround(static_cast<double>(length) / record_length));
}

void file_open(const std::string& name, int number, int length, int mode)
{
    shell.error_detail_text = name;
    const std::string path = file_lookup_nocase(path_expand(name));
    shell.error_detail_text = name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        file_close(number);
        // never created by a reader
        mapfileset_detail::broken_member(name, fs::exists(path, ec) ? "is not a file" : "is missing");
    }
    mapfileset_detail::open_existing(path, number);
    if (length <= 0)
        raise_error(err::invalid_call);
    if (mode == mapfile_mode::nonempty && member_length(number) == 0)
        mapfileset_detail::broken_member(name, "is empty");
}

void mapfile_open(std::string_view name, int mode)
{
    guarded("mapfile_open", [&] {
        trace_at(101);
        if (trim_blanks(name).empty())
            return;
        mapfile_recover(name);
        const std::string stem = mapfile_stem(name);
        const std::string m4 = mapfile_member(stem, '4');
        trace_at(204);
        file_open(m4, mapfile_number::edge_refs, edge_ref_length, mode);
        trace_at(205);
        file_open(mapfile_member(stem, '5'), mapfile_number::edges, edge_record_length, mode);
        trace_at(206);
        file_open(mapfile_member(stem, '6'), mapfile_number::vertices, vertex_record_length, mode);

        // The version and the map kind are the set's own: a set without edge
        // entries or header records is broken, whatever was opened before.
        trace_at(300);
        if (member_length(mapfile_number::edge_refs) <= 2)
            mapfileset_detail::broken_member(m4, mapfileset_detail::short_member(mapfile_number::edge_refs));
        if (member_record_count(mapfile_number::vertices) < 3)
            mapfileset_detail::broken_member(mapfile_member(stem, '6'),
                                             mapfileset_detail::short_member(mapfile_number::vertices));
        const VertexRecord header = vertex_get(3);
        const float version = std::fabs(header.x);
        mapfiles.map_file_version = header.y == object_type_line ? -version : version;

        trace_at(400);
        std::int64_t count_length = 0;
        int count_record = 0;
        if (mapfiles.map_file_version > 0) {
            // The version record's object type alone makes this an area map:
            // a missing area member may as well be a damaged type.
            for (const char digit : {'1', '2'}) {
                std::error_code ec;
                const std::string member = mapfile_member(stem, digit);
                if (!fs::exists(file_lookup_nocase(path_expand(member)), ec))
                    mapfileset_detail::broken_member(
                        member, "is missing, while " + to_upper(path_filename(mapfile_member(stem, '6'))) +
                                    " gives the object type of an area map (" + trim_blanks(single2text(header.y)) +
                                    "); a line map has no " + path_filename(member));
            }
            file_open(mapfile_member(stem, '1'), mapfile_number::areas, area_record_length, mode);
            file_open(mapfile_member(stem, '2'), mapfile_number::ring_refs, ring_ref_length, mode);
            file_open(mapfile_member(stem, '3'), mapfile_number::nodes, node_record_length, mode);
            count_length = member_length(mapfile_number::areas);
            count_record = area_record_length;
        } else {
            file_open(mapfile_member(stem, '3'), mapfile_number::nodes, node_record_length, mode);
            count_length = member_length(mapfile_number::edges);
            count_record = edge_record_length;
        }
        trace_at(450);
        {
            using namespace mapfileset_detail;
            const bool area_map = mapfiles.map_file_version > 0;
            const long long begun = clock_now_ns();
            const std::optional<CheckedSet> before = members_now(area_map);
            if (!before || !checked_set || !same_set(*checked_set, *before)) {
                checked_set.reset();
                check_members(mapfile_member(stem, '6'), area_map);
                // Remembered only when nothing changed while it was checked.
                const std::optional<CheckedSet> after = members_now(area_map);
                if (before && after && same_set(*before, *after) && settled_before(*after, begun))
                    checked_set = after;
            }
        }
        trace_at(500);
        mapfiles.map_object_count = object_count_of(count_length, count_record);
        shell.error_context = context::none;
    });
}

void mapfile_close()
{
    for (int number : {mapfile_number::areas, mapfile_number::ring_refs, mapfile_number::nodes,
                       mapfile_number::edge_refs, mapfile_number::edges, mapfile_number::vertices})
        file_close(number);
}

void mapfile_kill(std::string_view name)
{
    mapfileset_detail::checked_set.reset();
    filelist_kill(mapfile_stem(name) + ".00?");
}

void Close_all_but_mapfile()
{
    file_close(8);
    file_close(2);
    file_close(1);
    for (int number = 11; number <= 99; ++number)
        file_close(number);
}

std::int64_t member_length(int number)
{
    return file_length(number);
}

std::int32_t member_record_count(int number)
{
    return static_cast<std::int32_t>(member_length(number) / mapfileset_detail::record_length_of(number));
}

VertexRecord vertex_get(std::int32_t n)
{
    VertexBytes b;
    mapfileset_detail::read_record(mapfile_number::vertices, n, b);
    return decode_vertex(b);
}

AreaRecord area_get(std::int32_t n)
{
    AreaBytes b;
    mapfileset_detail::read_record(mapfile_number::areas, n, b);
    return decode_area(b);
}

NodeRecord node_get(std::int32_t n)
{
    NodeBytes b;
    mapfileset_detail::read_record(mapfile_number::nodes, n, b);
    return decode_node(b);
}

EdgeRecord edge_get(std::int32_t n)
{
    EdgeBytes b;
    mapfileset_detail::read_record(mapfile_number::edges, n, b);
    return decode_edge(b);
}

std::int32_t ring_ref_get(std::int32_t n)
{
    RefBytes b;
    mapfileset_detail::read_record(mapfile_number::ring_refs, n, b);
    return decode_ref(b);
}

std::int32_t edge_ref_get(std::int32_t n)
{
    RefBytes b;
    mapfileset_detail::read_record(mapfile_number::edge_refs, n, b);
    return decode_ref(b);
}

RecordSpan area_ring_span(std::int32_t n)
{
    AreaBytes b;
    mapfileset_detail::read_record(mapfile_number::areas, n, b);
    return {get_long(b.data() + 32), get_long(b.data() + 36)};
}

RecordSpan node_entry_span(std::int32_t n)
{
    NodeBytes b;
    mapfileset_detail::read_record(mapfile_number::nodes, n, b);
    return {get_long(b.data() + 32), get_long(b.data() + 36)};
}

RecordSpan edge_vertex_span(std::int32_t n)
{
    EdgeBytes b;
    mapfileset_detail::read_record(mapfile_number::edges, n, b);
    return {get_long(b.data() + 32), get_long(b.data() + 36)};
}

namespace mapfileset_detail {
namespace {
// Records first to last of the open member `number` in one read; empty when
// last < first.
const std::vector<char>& records_get(int number, std::int32_t first, std::int32_t last)
{
    thread_local std::vector<char> bytes;
    bytes.clear();
    if (last < first)
        return bytes;
    if (first < 1)
        raise_error(err::bad_record_number);
    const int length = record_length_of(number);
    const std::size_t count = static_cast<std::size_t>(last) - static_cast<std::size_t>(first) + 1;
    bytes.resize(count * static_cast<std::size_t>(length));
    const long long offset = static_cast<long long>(first - 1) * length;
    if (!file_read_at(number, offset, bytes.data(), bytes.size()))
        raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number));
    return bytes;
}
} // namespace
} // namespace mapfileset_detail

void vertices_get(std::int32_t first, std::int32_t last, std::vector<VertexRecord>& out)
{
    const std::vector<char>& bytes = mapfileset_detail::records_get(mapfile_number::vertices, first, last);
    const std::size_t count = bytes.size() / vertex_record_length;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = {get_single(bytes.data() + i * vertex_record_length),
                  get_single(bytes.data() + i * vertex_record_length + 4)};
}

void edge_refs_get(std::int32_t first, std::int32_t last, std::vector<std::int32_t>& out)
{
    const std::vector<char>& bytes = mapfileset_detail::records_get(mapfile_number::edge_refs, first, last);
    const std::size_t count = bytes.size() / edge_ref_length;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = get_long(bytes.data() + i * edge_ref_length);
}

void vertex_put(std::int32_t n, const VertexRecord& record)
{
    mapfileset_detail::write_record(mapfile_number::vertices, n, encode(record));
}

void area_put(std::int32_t n, const AreaRecord& record)
{
    mapfileset_detail::write_record(mapfile_number::areas, n, encode(record));
}

void node_put(std::int32_t n, const NodeRecord& record)
{
    mapfileset_detail::write_record(mapfile_number::nodes, n, encode(record));
}

void edge_put(std::int32_t n, const EdgeRecord& record)
{
    mapfileset_detail::write_record(mapfile_number::edges, n, encode(record));
}

void ring_ref_put(std::int32_t n, std::int32_t entry)
{
    mapfileset_detail::write_record(mapfile_number::ring_refs, n, encode_ref(entry));
}

void edge_ref_put(std::int32_t n, std::int32_t entry)
{
    mapfileset_detail::write_record(mapfile_number::edge_refs, n, encode_ref(entry));
}

} // namespace qv
