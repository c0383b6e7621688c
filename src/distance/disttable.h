// The active distance table's header readers (`variable_init`,
// `get_dimensions`, `get_columnfile`), the cell count of a matrix, and the
// way a builder puts a new table in place: every member is written beside
// the old family and the family is replaced only when all are complete, so
// a stopped build leaves the old table as it was.
#pragma once

#include "mapfiles/distancefile.h"
#include "platform/filekey.h"
#include "platform/journal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Reads the header of the table `path` into the distance-table state.
void variable_init(const std::string& path);
// "rowrec" and "colrec" of the header; abort_flag -1 when either is missing
// or not positive.
void get_dimensions(const std::string& table, std::int32_t& rows, std::int32_t& cols);
// What a refusal of a table that does not fit begins with.
inline constexpr const char* table_misfit_text = "The distance table does not fit the location table";
inline constexpr const char* flow_misfit_text = "The flow table does not fit the location table";
// What the header of `table` records of the location files it was built
// from ("originfile$"/"rowfile$" and "destinationfile$"/"colfile$", file
// names only; "rowrec" and "colrec"; the coordinates of every
// location in order, "rowprint$" and "colprint$"), beside the project's
// origin and destination files as they are now, and what it records of each
// member ("member011", ...) beside the member. Records flagged deleted do
// not count, by the one dBASE rule that the builders and every reader
// follow. A key the header lacks is not compared, so a table of an older
// build is checked by its names and counts alone.
struct TableFit {
    std::string table;
    std::int32_t rows = -1, cols = -1;
    std::string origin_file, destination_file;
    std::int32_t origin_records = -1, destination_records = -1;
    bool origin_deletions = false, destination_deletions = false;
    // What differs beyond the names and counts, one line each: a location
    // that is not the one its row or column was made from, a member that is
    // not the file the header recorded.
    std::vector<std::string> changed;
    // The location files compared (the project's, unless given).
    std::string origin_path, destination_path;
    bool fits() const;
    // What differs, one line each ("" when it fits).
    std::string differences() const;
};
TableFit table_fit(const std::string& table);
// The same beside other location files; without `destination_path`, beside
// the destination file the header names, in the table's folder (a table
// chosen beside the active one).
TableFit table_fit(const std::string& table, const std::string& origin_path,
                   const std::optional<std::string>& destination_path);
// The lines a refusal shows: `what` and what differs.
std::string table_misfit(const TableFit& fit, const char* what = table_misfit_text);
// The header pairs by which a new table records what it was made from: the
// locations of `origin_file` and `destination_file` in order ("rowprint$",
// "colprint$"; a blank name is left out).
std::vector<distfile::HeaderPair> location_records(const std::string& origin_file, const std::string& destination_file);
// The size and checksum of every member `build` has written but its header
// ("member011", ...); the members must be closed.
class FamilyBuild;
std::vector<distfile::HeaderPair> member_records(const FamilyBuild& build);
// Both, for a builder between the project's origin and destination files.
std::vector<distfile::HeaderPair> table_records(const FamilyBuild& build);
// Every command that reads the active distance table together with the
// project's origin or destination file asks here before any work: false,
// with "The distance table does not fit the location table" and what differs
// shown and abort_flag set, when the table was built from other files or
// other counts of records. A damaged header or location file is reported as
// such.
bool distance_table_fits();
// While one lives, the active table once found to fit is not checked again
// beside the same location files: a model run of many steps, which holds its
// files and changes neither the table nor its places, checks them once.
class TableFitKept {
public:
    TableFitKept();
    ~TableFitKept();
    TableFitKept(const TableFitKept&) = delete;
    TableFitKept& operator=(const TableFitKept&) = delete;
};
// The same for a flow table (an interaction matrix) read with the project's
// origin and destination files: false, with "The flow table does not fit
// the location table" and what differs shown and abort_flag set.
bool flow_table_fits(const std::string& table);

// The destination file of one of the gravity-surface dialog's two tables
// (slot 0 or 1): on return `name` holds its full path, or is empty with
// abort_flag set when the table belongs to another origin file.
void get_columnfile(int slot, std::string& name);

// The labels and coordinates of a location file in record order. A
// location without a coordinate is refused (reported), as the loaders
// refuse it.
struct LocationPoints {
    std::vector<std::string> labels;
    std::vector<float> x;
    std::vector<float> y;
};
LocationPoints location_points(const std::string& path);
// Location `index` (from 0, in the order location_points reads them) of the
// file `path` as a refusal names it ("record 2 (B) of ZONES001.DBF", the
// label left out when blank) with the names of its X and Y fields.
struct LocationEntry {
    std::string name;
    std::string x_field, y_field;
};
LocationEntry location_entry(const std::string& path, std::size_t index);
// A distance or coordinate as a refusal shows it: seven digits at most.
std::string refusal_number(double value);
// What a refusal of a distance beyond distfile::cell_limit says of it.
inline constexpr const char* table_reach_text = "a distance table holds distances below 1E+30";
// False, with the reason shown and abort_flag set, for a shortest distance
// that the builders cannot write (every cell is at least this) or that the
// log reader would refuse on replay.
bool shortest_distance_held(float shortest);

// What the airline and network builders share.
// A text cut or blank-padded to `width`; a whole number in the header's
// form (a blank before a non-negative number).
std::string fixed_width(const std::string& text, std::size_t width);
std::string whole_text(std::int64_t value);
// The section keys of the table's output: SHORTEST DISTANCE, IMPEDANCE
// UNIT, FOLDER OUTPUT FILE and NAME OUTPUT FILE.
void table_output_dump();
// Reads one of those keys (true when `key` is one); the folder and name
// are kept for table_output_path.
bool table_output_key(const std::string& key, std::string& folder, std::string& name);
// The keys FOLDER OUTPUT FILE and NAME OUTPUT FILE of result_file_path alone,
// and their reader.
void output_file_dump();
bool output_file_key(const std::string& key, std::string& folder, std::string& name);
// result_file_path from the folder and name read (batch_output_path: a
// name never read, "" here, halts the run at `name_key`).
void table_output_path(const std::string& folder, const std::string& name,
                       const std::string& name_key = "# NAME OUTPUT FILE:");
// minimum and diameter from the statistics of the cells (the diagonal's
// only for a square table).
void table_extremes(bool square);
// The header pairs from "rowslinked" to "dbext".
void header_closing(std::vector<distfile::HeaderPair>& header, std::int32_t rows, std::int32_t cols, bool square);

// Makes `remembered` the active table again and reads its header, keeping
// a stop that is set (a builder that did not add its table).
void table_restore(const std::string& remembered);
// Says that the table `what` (e.g. "Airline distance matrix NAME") was
// created and asks whether it joins the project: Yes makes `table` the
// project's and the active table, No brings `remembered` back.
void table_offer(const std::string& what, const std::string& table, const std::string& remembered);

// rows x cols as the tables count cells; an overflow error when the product
// passes 2,147,483,645.
std::int64_t matrix_cells(std::int64_t rows, std::int64_t cols);
// The record length of a rows x cols matrix; sets matrix_is_single.
int matrix_cellsize(std::int64_t rows, std::int64_t cols);

// The members of a table being built beside its family `base` (folder and
// name without extension), each in a work file of this process. Until
// commit() the old family is untouched; a build that is dropped removes what
// it wrote. The commit is journalled (journal.h), so a kill
// during its renames is finished by the next open of the table.
class FamilyBuild {
public:
    explicit FamilyBuild(std::string base);
    ~FamilyBuild();
    FamilyBuild(const FamilyBuild&) = delete;
    FamilyBuild& operator=(const FamilyBuild&) = delete;

    // Where the new member with `extension` ("011") is written.
    std::string member(const std::string& extension);
    // The final name of a member.
    std::string final_name(const std::string& extension) const;
    // Puts every new member in place, the header last; with
    // `whole_family` the old members that were not rebuilt go as well. A
    // member that is a folder or read-only is refused before anything is
    // renamed.
    void commit(bool whole_family);
    // What commit() would rename and remove, in the family's folder, for a
    // commit of several results together; committed() then says that it
    // was made.
    Journal prepare(bool whole_family) const;
    void committed() { committed_ = true; }
    // The members written so far: extension and work file.
    std::vector<std::pair<std::string, std::string>> written() const;

private:
    struct Member {
        std::string extension, work;
    };
    std::string base_;
    std::vector<Member> members_;
    bool committed_ = false;
};

// The row index and then the column index (a copy of the row index for a
// symmetric table) of the matrix; false when stopped.
bool table_indexes(FamilyBuild& build, std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix,
                   bool symmetric);

} // namespace qv
