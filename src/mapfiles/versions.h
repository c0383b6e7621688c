// Version checks of map file sets and distance tables before use, and the
// in-place upgrades of older layouts after the user agrees. Each upgrade
// step first copies the members it rewrites to backups whose extension ends
// in a letter (.00A to .00F, .B14, .C14, .C15), builds each new member
// beside the old one and puts it in place only when it is complete, and
// then marks the set with the negative of the step's version. A step that
// a kill cut short before its mark starts again from the backup it left.
//
// Map file set versions (x of .006 record 3, object type y):
//   before 4.3  .003 and .005 records of 40 bytes with 16-bit integers
//   before 5.1  .002 and .004 entries of 16 bits
//   before 5.5  .005 records of 48 bytes without a bounding box
//   6.0, 6.3    .001 records of 68 or 66 bytes with 16-bit ring numbers
// Steps: 4.3 writes -4.3, 5.1 writes -5.2, 5.5 writes -5.5, 6.0/6.3 write -7.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// How a version check ended: the file may be used; the user (or a stored
// reply) declined the upgrade it offered; or the file was refused (unusable,
// made by a test version, unreadable, or its upgrade failed).
enum class VersionCheck { usable, declined, refused };

// Kind "006": the map file set whose .006 member is `name`; kind "010": the
// distance table whose matrix file is `name`; other kinds check nothing.
// abort_flag 0 when the file may be used, -1 when it was refused or an
// offered upgrade was declined or failed.
VersionCheck quorvanfile_check_version(const std::string& kind, const std::string& name);

// The matrix file (".011", ".012" or ".013") of the distance table of which
// `name` is any file, as the folder spells it: a person may name a table by
// its header ".010" or an index. Empty when no matrix lies beside it, or
// more than one does and the name cannot tell which.
std::string distance_table_matrix(const std::string& name);
// Whether `name` ends as a file of a distance table does: its matrix, its
// header ".010" or one of its indexes ".014" and ".015".
bool names_distance_table_member(const std::string& name);

// Upgrade steps of a map file set; `name` is any member of the set. Each
// returns with abort_flag set when it was cancelled or failed, the set as
// it was before the step.
void mapfile_restruc43(const std::string& name);
void mapfile_restruc51(const std::string& name, float object_type);
void mapfile_restruc55(const std::string& name);
void mapfile_restruc6070(const std::string& name);
void mapfile_restruc6370(const std::string& name);

// Index upgrades of a distance table (`name` any file of the table): the
// .014 index from row order to column order (before 4.4), and both indexes
// from 16-bit to 32-bit entries (before 6.5).
void flowfile_restruc44(std::int32_t& rows, std::int32_t& columns, const std::string& name);
void flowindex_restruc65(std::int32_t& rows, std::int32_t& columns, const std::string& name);

// What the version check reads of a distance table's header ".010".
struct DistanceHeader {
    float version = 0; // absolute value, in units (7.4)
    bool version_given = false;
    int type = 0;      // 11 airline, 12 network, 13 interaction
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    float minimum = 0;
    float diameter = 0;
    bool noxs = false;
    std::string origin_file;      // "originfile$" or "rowfile$"
    std::string destination_file; // "destinationfile$" or "colfile$"
    std::string unusable;         // "<key> <value>" of a number no table holds, or a distance key without one
};
// Reads the header of the table of which `name` is a file. Throws RunError.
DistanceHeader distance_header_read(const std::string& name);
// Makes the table's location files and counts the active ones: the least
// the open command needs of a table's header.
void distance_header_init(const std::string& name);

// The record length of a matrix of rows x columns: 8 (Double cells) below
// 2^28 cells plus 2, else 4 (Single cells).
int matrix_cellsize(std::int32_t rows, std::int32_t columns, bool& single);

} // namespace qv
