// Access to the map file set: the members .001 to .006 under their fixed
// file numbers, opened, created, closed and deleted as one set, and record
// access to each member through the codecs of mapfiles/records.h. Only one
// set is open at a time.
//
// Readers open with mapfile_open: nothing is ever created or deleted, and a
// missing member, or an empty .004 or .006, is a broken set reported with
// error context 4. Writers build a new set beside the old one and put it in
// place when complete (mapfiles/mapsetbuild.h).
#pragma once

#include "mapfiles/records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The fixed file numbers of the open set's members.
namespace mapfile_number {
inline constexpr int areas = 3;      // .001
inline constexpr int ring_refs = 10; // .002
inline constexpr int nodes = 5;      // .003 (rings of an area map)
inline constexpr int edge_refs = 6;  // .004
inline constexpr int edges = 7;      // .005
inline constexpr int vertices = 4;   // .006
} // namespace mapfile_number

// Modes of mapfile_open and of a member's file_open.
namespace mapfile_mode {
inline constexpr int read = 0;     // members may be empty (not .004, .006)
inline constexpr int nonempty = 6; // every member must hold records
} // namespace mapfile_mode

// The version this program writes into new sets.
inline constexpr float mapfile_current_version = 7.4f;

// The stem of a set: full path of any member's name, or of the stem itself,
// without its extension.
std::string mapfile_stem(std::string_view name);
// stem + ".00" + digit.
std::string mapfile_member(std::string_view stem, char digit);

// Opens one existing member under `number` for reading and writing with the
// record length `length`; the number is closed first. A missing member, or
// an empty one with mode 6, is a broken set (context 4, the name's last
// character shown as "x", then the member and why). Throws RunError.
void file_open(const std::string& name, int number, int length, int mode);

// Opens the set named like `name`; sets map_file_version and
// map_object_count. An empty name does nothing. A member that is not a whole
// number of records, any record that refers to records the member it names
// does not hold, or a vertex that is no number, is a damaged set, refused
// before anything reads or follows it. Errors go to the central error handler and leave abort_flag
// set; members opened so far stay open.
void mapfile_open(std::string_view name, int mode);
void mapfile_close();
// Deletes the members .001 to .006 and the backups .00A to .00F (any
// ".00?"), unless "NOKILL" is on the command line.
void mapfile_kill(std::string_view name);
// Closes file numbers 8, 2, 1 and 11 to 99.
void Close_all_but_mapfile();

// Number of whole records of an open member (its length over its record
// length) and its length in bytes.
std::int32_t member_record_count(int number);
std::int64_t member_length(int number);

// Record access to the open set, record numbers from 1. Reading past the
// end is run-time error 62; writing past the end extends the member.
VertexRecord vertex_get(std::int32_t n);
AreaRecord area_get(std::int32_t n);
NodeRecord node_get(std::int32_t n);
EdgeRecord edge_get(std::int32_t n);
std::int32_t ring_ref_get(std::int32_t n);
std::int32_t edge_ref_get(std::int32_t n);
void vertex_put(std::int32_t n, const VertexRecord& record);
void area_put(std::int32_t n, const AreaRecord& record);
void node_put(std::int32_t n, const NodeRecord& record);
void edge_put(std::int32_t n, const EdgeRecord& record);
void ring_ref_put(std::int32_t n, std::int32_t entry);
void edge_ref_put(std::int32_t n, std::int32_t entry);

// Stops the command with "Map file <NAME> is damaged: <why>", the set named
// by its member `name` as the loaders name it.
[[noreturn]] void mapfile_damaged(std::string_view name, const std::string& why);
// The same when a record refers to records `first` to `last` of the open
// member `member`, which holds `count`: "<what><record> refers to
// <target><first> to<last> of <MEMBER>, which holds<count>" (one record
// named alone). Nothing when they are all there.
void mapfile_check_range(std::string_view name, const char* what, std::int64_t record, const char* target,
                         std::int64_t first, std::int64_t last, int member, std::int64_t count);

// The spans the drawing walks by, read without their records' labels: the
// .002 entries of an area, the .004 entries of a ring or node, the .006
// records of an edge. Errors as for the whole records.
struct RecordSpan {
    std::int32_t first = 0;
    std::int32_t last = 0;
};
RecordSpan area_ring_span(std::int32_t n);
RecordSpan node_entry_span(std::int32_t n);
RecordSpan edge_vertex_span(std::int32_t n);
// Vertices first to last in one read, into `out` (emptied first; nothing
// when last < first). Errors as for vertex_get.
void vertices_get(std::int32_t first, std::int32_t last, std::vector<VertexRecord>& out);
// The .004 entries first to last in one read, likewise. Errors as for
// edge_ref_get.
void edge_refs_get(std::int32_t first, std::int32_t last, std::vector<std::int32_t>& out);

// The object count of a member length: rounded to the nearest whole number.
std::int32_t object_count_of(std::int64_t length, int record_length);

} // namespace qv
