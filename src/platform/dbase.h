// The dBASE III table engine: reads and writes .DBF files (header, field
// descriptors, records with their deletion flag, the end-of-file mark) and
// offers the cursor operations the table services use. It knows nothing of
// the program: no state, no messages; failures are RunErrors whose text
// names the file, the field or the record and says why.
//
// Values: Null is an all-blank field of any type. Records marked as deleted
// are invisible: record numbers, counts and cursors count live records only,
// in stored order.
//
// Writes never touch a table in place: a TableWriter builds the new file
// under a unique name beside its target and renames it over the target only
// when commit() has written every record.
#pragma once

#include "platform/filereplace.h"
#include "platform/fingerprint.h"
#include "platform/hugepages.h"
#include "platform/journal.h"

#include "platform/run_error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::dbase {

// Run-time error numbers of the engine: the program's own list.
namespace err = qv::err;

// Field types as the file stores them.
namespace type {
inline constexpr char character = 'C';
inline constexpr char numeric = 'N';
inline constexpr char floating = 'F';
inline constexpr char date = 'D';
inline constexpr char logical = 'L';
inline constexpr char memo = 'M'; // read as Null; its block number is kept on rewrites
} // namespace type

inline constexpr int max_fields = 255;
inline constexpr std::size_t max_name_length = 10;
inline constexpr int max_record_length = 65535;

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Date&) const = default;
};

// A field value: Null (monostate), a number, a text, a logical or a date.
using Value = std::variant<std::monostate, double, std::string, bool, Date>;

inline bool is_null(const Value& value)
{
    return std::holds_alternative<std::monostate>(value);
}

struct Field {
    std::string name; // at most 10 characters
    char type = type::character;
    int length = 1;
    int decimals = 0;
    bool operator==(const Field&) const = default;
};

Field character_field(std::string name, int length);
Field numeric_field(std::string name, int length, int decimals);
Field float_field(std::string name, int length, int decimals);
Field date_field(std::string name);
Field logical_field(std::string name);

// The field type codes of the data-access layer the procedures test:
// 1 Yes/No, 3 Integer, 4 Long, 7 Double, 8 date, 10 Text, 12 Memo.
namespace dao {
inline constexpr int yes_no = 1;
inline constexpr int byte = 2;
inline constexpr int integer = 3;
inline constexpr int long_integer = 4;
inline constexpr int currency = 5;
inline constexpr int single = 6;
inline constexpr int double_ = 7;
inline constexpr int date = 8;
inline constexpr int text = 10;
inline constexpr int long_binary = 11;
inline constexpr int memo = 12;
} // namespace dao

int dao_type(const Field& field);
// The size the data-access layer reports: the width of a text, the bytes
// of a number's binary form otherwise.
int dao_size(const Field& field);
// The field this engine creates for a data-access type (and a text's size).
Field field_for_dao(std::string name, int dao_type, int size);

// Compares names as the engine does: ignoring letter case.
bool same_name(std::string_view a, std::string_view b);
// A field a command was asked to use is not in the table it reads: error
// 3265 with "Field does not exist:", the field and the table, so that the
// message says what to mend. Every such check of the program ends here.
[[noreturn]] void raise_field_missing(std::string_view field, std::string_view table_path);

// Read access to one table. Opening reads the header and finds the live
// records; values are decoded on demand from the mapped file.
class Table {
public:
    explicit Table(const std::string& path);
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    const std::string& path() const;
    std::uint8_t version() const;
    const std::vector<Field>& fields() const;
    int field_count() const;
    // Index of the field of that name, ignoring case; -1 when there is none.
    int field_index(std::string_view name) const;
    // Byte offset of a field in a record (after the deletion flag at 0).
    int field_offset(int field) const;
    int record_length() const;

    std::int32_t record_count() const; // live records
    bool has_deleted_records() const;

    // Record i (0-based, live records in stored order): its bytes, deletion
    // flag first, and the value of one field.
    std::string_view record_bytes(std::int32_t record) const;
    // The records before `record` are done with for now: the memory that a
    // file read in place holds for them goes back to the system (they are
    // read from the file again if asked for), so that one pass over a large
    // table keeps little of it in memory.
    void pass_over(std::int32_t record) const;
    Value value(std::int32_t record, int field) const;
    // The number value() gives when `field` is numeric and holds plain
    // decimals in `record` (what it nearly always holds), read without making
    // a Value; false for anything else, which value() reads.
    bool plain_number(std::int32_t record, int field, double& number) const;
    // plain_number of every live record in `field`, NaN where it reads none:
    // read once while a hold keeps these bytes of the field as they are, and
    // shared by every reader of them (a model reads its working fields
    // round after round).
    std::shared_ptr<const std::vector<double>> numbers(int field) const;
    // The held bytes this table reads (see FileHold); null for a file read
    // from the disk.
    const std::string* held() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes one field's bytes; `where` names the record in an error.
Value decode_value(const Field& field, std::string_view bytes, const std::string& where = {});
// Reads a number as a numeric field holds it: blanks around it, "." or ","
// as decimal mark, exponent form allowed. False for anything else.
bool number_from_text(std::string_view text, double& number);
// Encodes a value into exactly field.length bytes.
std::string encode_value(const Field& field, const Value& value);

// A cursor over a table: stored order, or a stable sort by one or more
// fields that ignores letter case (Null first). Copies share the table.
class Recordset {
public:
    explicit Recordset(std::shared_ptr<const Table> table);
    Recordset(std::shared_ptr<const Table> table, std::string_view order_field);
    Recordset(std::shared_ptr<const Table> table, const std::vector<std::string>& order_fields);

    const Table& table() const { return *table_; }
    std::shared_ptr<const Table> shared_table() const { return table_; }
    const std::vector<Field>& fields() const { return table_->fields(); }
    int field_count() const { return table_->field_count(); }
    std::int32_t record_count() const;

    void move_first();
    void move_last();
    void move_next();
    void move_previous();
    // Forward (or back) by n records from the current one.
    void move(std::int32_t n);
    bool eof() const;
    bool bof() const;
    // Position in the cursor's order, 0-based; record_count() past the end.
    std::int32_t position() const { return position_; }
    // The current record's number in stored order (0-based, live records).
    std::int32_t stored_record() const;
    // Whether the cursor walks the records in stored order.
    bool in_stored_order() const { return order_.empty(); }

    // Values of the current record; error 3021 past either end, 3265 for an
    // unknown name.
    Value value(int field) const;
    Value value(std::string_view name) const;

private:
    bool order_by_number(int field);

    std::shared_ptr<const Table> table_;
    HugeVector<std::int32_t> order_; // empty: stored order
    std::int32_t position_ = 0;
};

// The queries the program issues: "SELECT * FROM t ORDER BY [f];" (also
// without the ORDER BY, with "t.*" for "*" and with several fields after
// ORDER BY, separated by commas). The table is t + ".DBF" in `folder`,
// found ignoring case. Anything else is error 3343 with the statement quoted.
Recordset open_select(const std::string& folder, std::string_view statement);

// The path of table `name` (base name without extension) in `folder`, the
// extension in any case; `folder/NAME.DBF` as given when there is none.
std::string table_path(const std::string& folder, std::string_view name);

// One record under construction, all fields Null to start with.
class Record {
public:
    explicit Record(const std::vector<Field>& fields);
    void set(int field, const Value& value);
    void set(std::string_view name, const Value& value);
    // set() of a text or a number without making a Value of it.
    void set_text(int field, std::string_view text);
    void set_number(int field, double number);
    // Copies one field's bytes as they stand (a memo block number, a value
    // taken over unchanged from another table of the same field layout).
    void set_raw(int field, std::string_view bytes);
    void clear();
    const std::string& bytes() const { return bytes_; }

private:
    const std::vector<Field>* fields_;
    std::vector<int> offsets_;
    std::string bytes_;
};

namespace dbase_detail {
class TrailingLane;
} // namespace dbase_detail

// Writes a new table. The file is built as a hidden sibling of `path` and
// takes its place at commit(); destroyed without commit, it leaves `path`
// as it was. An existing read-only `path` is refused at once; temporaries
// that a killed writer left beside `path` are removed. Field names are checked (1 to 10 characters, no NUL, unique
// ignoring case) and widths limited to what readers accept.
class TableWriter {
public:
    TableWriter(std::string path, std::vector<Field> fields, std::uint8_t version = 0x03);
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    const std::vector<Field>& fields() const { return fields_; }
    Record new_record() const { return Record(fields_); }
    void append(const Record& record);
    void append(const std::vector<Value>& values);
    // A whole record as stored, deletion flag first, record_length bytes.
    void append_raw(std::string_view bytes);
    // Whole records as stored, one after another.
    void append_records(std::string_view records);
    // About this many records will come: room for them is made at once, and
    // a held table that would grow past what is worth holding goes to its
    // work file before the first.
    void expect(std::int64_t records);
    std::int32_t record_count() const { return count_; }
    int record_length() const { return record_length_; }
    // Writes the count and the end-of-file mark, then replaces `path`.
    void commit();

private:
    // Records are written in blocks of this many bytes.
    static constexpr std::size_t flush_size = std::size_t{1} << 20;
    // Runs of records this long are written as they stand (append_records).
    static constexpr std::size_t direct_size = std::size_t{1} << 16;
    // A held table grown to this size goes on in a work file (spill()).
    static constexpr std::size_t spill_size = std::size_t{64} << 20;
    // append_rows sets the deletion flags of the records it makes on the
    // cores that make them, sparing the writing thread a pass over them.
    friend bool append_rows(TableWriter& writer, std::int64_t count, std::int64_t width,
                            const std::function<void(std::int64_t row, std::string& out)>& make,
                            const std::function<bool(std::int64_t row)>& after);
    // append_records of records whose deletion flags are all blank. The
    // print and the writeback of a long run trail its write on a thread of
    // their own: the records must stay as they are until settle_trailing().
    void append_live_records(std::string_view records);
    // Waits for the work that trails the writes; throws its first failure.
    void settle_trailing();
    // `from_rows` for append_live_records: every flag blank, and the records
    // kept until settle_trailing().
    void append_run(std::string_view records, bool from_rows);
    void open_work_file();
    void spill();
    void flush();
    void fail(int error_number);

    std::string path_;
    std::string temp_path_;
    std::vector<Field> fields_;
    std::uint8_t version_;
    int record_length_ = 1;
    int header_length_ = 0;
    std::int32_t count_ = 0;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::shared_ptr<std::string> memory_; // the whole file, for a held target up to spill_size
    // The bytes of a spilled held table as written, for its journal.
    std::optional<StreamFingerprint> print_;
    std::size_t unflushed_ = 0;                            // bytes of it since the last block was counted
    EarlyWriteback writeback_;                             // of the work file
    std::unique_ptr<dbase_detail::TrailingLane> trailing_; // made at the first run that trails
    std::optional<Record> scratch_;                        // append(values) fills it anew for each record
    bool committed_ = false;
};

// One field of a rebuilt table: taken over unchanged from field `source`
// of the old table (its name may differ), or, with source -1, filled anew.
struct RebuildField {
    Field field;
    int source = -1;
    // A field filled anew from values at hand: values[record], in place of
    // value_of, with no call for each record.
    const Value* values = nullptr;
    // The same from numbers at hand: numbers[record].
    const double* numbers = nullptr;
    // A field filled anew from cells its caller encodes, in place of
    // value_of: the record's cell is the field.length bytes at
    // cells->data() + cell(record) * field.length (cells may grow as cell
    // is asked). A rebuild in place writes only the cells whose bytes differ.
    std::function<std::int32_t(std::int32_t record)> cell;
    const std::string* cells = nullptr;
};

// Writes the table `old` again in its place with `fields`: every live
// record in stored order, taken-over fields byte for byte, new ones from
// `value_of(record, field)` (record 0-based, field an index into `fields`).
// `step(records_done)` runs after each record; when it returns false the
// rebuild stops and the table stays as it was. Returns whether it finished.
// With `quiet`, a rebuild in place of numbers at hand or of cells given
// encoded, which runs the steps before it writes, runs step again only
// after record quiet(records_done):
// a step that would show nothing new and keep its answer until then costs
// nothing for each record between.
// Memo block numbers are taken over with their version byte. A held table
// that the rebuild would give the same header but for its date and the
// same bytes but in the fields filled anew has those fields written in
// place, once every value is known: a model's working fields, written many
// times over, cost what their values take, not a copy of the table.
bool rebuild_table(const Table& old, const std::vector<RebuildField>& fields,
                   const std::function<Value(std::int32_t record, int field)>& value_of,
                   const std::function<bool(std::int32_t records_done)>& step,
                   const std::function<std::int32_t(std::int32_t records_done)>& quiet = {});

// Creates an empty table (replacing any file of that name).
void create_table(const std::string& path, const std::vector<Field>& fields);

// Copies a file over another through a sibling temporary file and a rename,
// so the target is either its old self or a complete copy.
void copy_file_over(const std::string& from, const std::string& to);

// Refuses (error 70) to replace an existing file that is read-only by its
// mode bits or not writable for us (refuse_unwritable, outputpass.h):
// writers build a new file and rename it over the old one, which would
// otherwise replace a read-only table. A file with another name (a hard
// link) is refused too: the rename would leave that name on the old bytes.
void check_replaceable(const std::string& path);
// Whether check_replaceable lets `path` be replaced (a missing file may be).
bool replaceable(const std::string& path);

// Test hook: the n-th write of table data from now on fails with error 61
// (disk full); 0 switches the fault off.
void inject_write_failure(int nth_write);

} // namespace qv::dbase

// The hold the engine's readers and writers work through while it is active.
#include "platform/filehold.h"
