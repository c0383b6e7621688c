// Opening, creating, closing and deleting the map file set, and record
// access to its members through the fixed file numbers.
#include "mapfiles/mapfileset.h"

#include "platform/filenumbers.h"

#include "mapfiles/mapsetbuild.h"
#include "mapfiles/state.h"
#include "platform/faults.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/finale.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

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

// A broken set: context 4 names the member with its last character as "x"
// (roads.005 reported as roads.00x), and the handler reports no run-time
// error of its own.
[[noreturn]] void broken_member(const std::string& name)
{
    std::string shown = name;
    if (!shown.empty())
        shown.back() = 'x';
    shell.error_context = context::corrupt_file_set;
    shell.error_detail_text = shown;
    throw RunError(err::none);
}

template <std::size_t N> void read_record(int number, std::int32_t n, std::array<char, N>& bytes)
{
    if (n < 1)
        raise_error(err::bad_record_number); // bad record number
    const long long offset = static_cast<long long>(n - 1) * static_cast<long long>(N);
    if (!file_read_at(number, offset, bytes.data(), N))
        raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number));
}

template <std::size_t N> void write_record(int number, std::int32_t n, const std::array<char, N>& bytes)
{
    if (n < 1)
        raise_error(err::bad_record_number);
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
}

} // namespace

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
        broken_member(name); // never created by a reader
    }
    open_existing(path, number);
    if (length <= 0)
        raise_error(err::invalid_call);
    if (mode == mapfile_mode::nonempty && member_length(number) == 0)
        broken_member(name);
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
            broken_member(m4);
        if (member_record_count(mapfile_number::vertices) < 3)
            broken_member(mapfile_member(stem, '6'));
        const VertexRecord header = vertex_get(3);
        const float version = std::fabs(header.x);
        mapfiles.map_file_version = header.y == object_type_line ? -version : version;

        trace_at(400);
        std::int64_t count_length = 0;
        int count_record = 0;
        if (mapfiles.map_file_version > 0) {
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
    std::FILE* stream = file_handle(number);
    std::fflush(stream);
    std::error_code ec;
    const auto size = fs::file_size(file_path(number), ec);
    if (ec)
        raise_io_error(ec.value(), file_path(number));
    return static_cast<std::int64_t>(size);
}

std::int32_t member_record_count(int number)
{
    return static_cast<std::int32_t>(member_length(number) / record_length_of(number));
}

VertexRecord vertex_get(std::int32_t n)
{
    VertexBytes b;
    read_record(mapfile_number::vertices, n, b);
    return decode_vertex(b);
}

AreaRecord area_get(std::int32_t n)
{
    AreaBytes b;
    read_record(mapfile_number::areas, n, b);
    return decode_area(b);
}

NodeRecord node_get(std::int32_t n)
{
    NodeBytes b;
    read_record(mapfile_number::nodes, n, b);
    return decode_node(b);
}

EdgeRecord edge_get(std::int32_t n)
{
    EdgeBytes b;
    read_record(mapfile_number::edges, n, b);
    return decode_edge(b);
}

std::int32_t ring_ref_get(std::int32_t n)
{
    RefBytes b;
    read_record(mapfile_number::ring_refs, n, b);
    return decode_ref(b);
}

std::int32_t edge_ref_get(std::int32_t n)
{
    RefBytes b;
    read_record(mapfile_number::edge_refs, n, b);
    return decode_ref(b);
}

void vertex_put(std::int32_t n, const VertexRecord& record)
{
    write_record(mapfile_number::vertices, n, encode(record));
}

void area_put(std::int32_t n, const AreaRecord& record)
{
    write_record(mapfile_number::areas, n, encode(record));
}

void node_put(std::int32_t n, const NodeRecord& record)
{
    write_record(mapfile_number::nodes, n, encode(record));
}

void edge_put(std::int32_t n, const EdgeRecord& record)
{
    write_record(mapfile_number::edges, n, encode(record));
}

void ring_ref_put(std::int32_t n, std::int32_t entry)
{
    write_record(mapfile_number::ring_refs, n, encode_ref(entry));
}

void edge_ref_put(std::int32_t n, std::int32_t entry)
{
    write_record(mapfile_number::edge_refs, n, encode_ref(entry));
}

} // namespace qv
