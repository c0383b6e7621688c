// The distance table file family: the text header ".010", the matrix
// ".011"/".012"/".013" of 8-byte (double) or 4-byte (single) cells and the
// sort indexes ".014"/".015" of 32-bit entries, all little-endian with
// records counted from 1. Format code only: it knows nothing of the program
// and reports failures as run-time errors. Offsets are 64-bit.
#pragma once

#include "platform/filereplace.h"
#include "platform/fingerprint.h"

#include <optional>
#include <string_view>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::distfile {

// Tables hold fewer than 2^29 records; below 2^28 records the cells are
// doubles, from there on singles.
inline constexpr std::int64_t record_limit = std::int64_t{1} << 29;
inline constexpr std::int64_t double_limit = std::int64_t{1} << 28;
// The mark in record 1 of a complete index.
inline constexpr std::int32_t index_mark = 65;

// The record length of a matrix of rows x cols: 8, or 4 (single set) from
// 2^28 records on.
int cell_size(std::int64_t rows, std::int64_t cols, bool& single);
// Test seam: every matrix gets 4-byte cells while set.
void force_single_cells(bool on);
// The record of cell (row, col), both from 1.
inline std::int64_t cell_record(std::int64_t row, std::int64_t col, std::int64_t cols)
{
    return (row - 1) * cols + col + 2;
}

// A random-access file of fixed records. Opening for update creates the
// file when missing; reading a record past the end is damage (error 3343,
// naming the file and the record).
class RecordFile {
public:
    enum Mode { read_only, update, create };
    RecordFile(const std::string& path, Mode mode, int record_length);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::string& path() const { return path_; }
    // The identity of the file open, not of what stands at its path now.
    std::optional<FileIdentity> identity() const { return file_identity_of(fd_); }
    int record_length() const { return length_; }
    std::int64_t size() const;
    // Raw records from `first` (from 1).
    void read(std::int64_t first, char* data, std::int64_t count) const;
    void write(std::int64_t first, const char* data, std::int64_t count);
    void close();

private:
    std::string path_;
    int length_;
    int fd_ = -1;
    // Several threads write one file at once.
    EarlyWriteback writeback_;
};

// No table holds a value of this magnitude (a pair without a path is a small
// negative mark): a cell at or beyond it, or one that is not a number, is
// damage and reading it is error 3343 naming the file.
inline constexpr double cell_limit = 1e30;
// The mark of a pair without a path. In a distance matrix (".011", ".012")
// every other cell below 0 is damage too, named by its row and column.
inline constexpr float no_path_cell = -11;

// A matrix file: cells read as singles whatever their width.
class MatrixFile {
public:
    MatrixFile(const std::string& path, RecordFile::Mode mode, bool single);
    const std::string& path() const { return file_.path(); }
    std::optional<FileIdentity> identity() const { return file_.identity(); }
    bool single() const { return single_; }
    float get(std::int64_t record) const;
    void put(std::int64_t record, float value);
    // Both safe from several threads at once (for records that do not
    // overlap, when writing).
    void get(std::int64_t first, float* values, std::int64_t count) const;
    void put(std::int64_t first, const float* values, std::int64_t count);
    // The cells as they stand, damaged or not: for a reader that reads many
    // more cells than it takes, and takes each through cell_taken.
    void get_unchecked(std::int64_t first, float* values, std::int64_t count) const;
    // The cells of a matrix of doubles as it stores them, unchecked: for a
    // reader that takes few of the cells it reads, and turns only those to
    // singles. Singles are widened.
    void get_unchecked(std::int64_t first, double* values, std::int64_t count) const;
    // `value`, read unchecked from `record`, as get(record) gives it: a cell
    // that may be damaged is read again and refused as get refuses it.
    float cell_taken(std::int64_t record, float value) const
    {
        return std::fabs(value) < static_cast<float>(cell_limit) && !std::signbit(value) ? value : get(record);
    }
    std::int64_t records() const { return file_.size() / file_.record_length(); }
    void close() { file_.close(); }
    // Readers that take every cell for a distance refuse a negative one
    // other than the no-path mark; a flow table or a reader with marks of
    // its own (a pair no link reaches) keeps them.
    void refuse_negative_cells() { distances_ = true; }

private:
    RecordFile file_;
    bool single_;
    bool distances_ = false;
};

// A member of a table found damaged (a cell, an index entry or a length its
// header contradicts): error 3343 naming the file and saying why.
[[noreturn]] void raise_damaged(const std::string& path, const std::string& why);
// A sort index whose record `record` lists `entry`, where its lists hold the
// locations 1 to `locations`: error 3343 naming the index and the record.
[[noreturn]] void raise_entry_damaged(const std::string& path, std::int64_t record, std::int32_t entry,
                                      std::int32_t locations);

// A sort index file of 32-bit entries.
class IndexFile {
public:
    IndexFile(const std::string& path, RecordFile::Mode mode);
    const std::string& path() const { return file_.path(); }
    std::optional<FileIdentity> identity() const { return file_.identity(); }
    std::int32_t get(std::int64_t record) const;
    void put(std::int64_t record, std::int32_t value);
    void get(std::int64_t first, std::int32_t* values, std::int64_t count) const;
    void put(std::int64_t first, const std::int32_t* values, std::int64_t count);
    std::int64_t records() const { return file_.size() / 4; }
    void close() { file_.close(); }

private:
    RecordFile file_;
};

// A table is one result: its members are put in place together under a
// journal (journal.h), which the next open of any member or the next build
// of the table finishes.
// Finishes the commit of the family of `member` and any other journal
// naming `member` that a killed run left; nothing when there is none. Every
// member's open calls it.
void family_recover(const std::string& member);
// The suffix of a member's work file while the family is built.
inline constexpr const char* member_work_suffix = ".tyd";

// Header ".010": key line / value line pairs ending in CR LF. A value that
// a reader takes as a number ignores the blanks around it.
struct HeaderPair {
    std::string key;
    std::string value;
};
// The pairs in file order; a key without its value line gets an empty one.
// Error 53 when the file is missing.
std::vector<HeaderPair> header_read(const std::string& path);
void header_write(const std::string& path, const std::vector<HeaderPair>& pairs);
// Appends pairs on lines of their own (after a last line without its end).
void header_append(const std::string& path, const std::vector<HeaderPair>& pairs);
// The value line of the text values: blanks before it skipped, ending at a
// comma.
std::string free_text(const std::string& value);
// The number of a header's value by the one rule (blanks around it ignored),
// as a Single; none for a value that is no number or none a Single holds
// ("12abc", "", "1e39"), which a reader refuses as a damaged header rather
// than read as another number.
std::optional<float> header_number(std::string_view value);
// What names `pair` of `header` as damaged, its value no number.
std::string header_damage(const HeaderPair& pair, const std::string& header);
// The number of `pair` by header_number; a value that is none is refused as a
// damaged header (error 3343) by header_damage's text.
float header_single(const HeaderPair& pair, const std::string& header);

} // namespace qv::distfile
