// Version checks of distance tables and the upgrades of their sort indexes.
#include "mapfiles/versions.h"
#include "platform/plainfile.h"

#include "platform/file_lookup.h"
#include "mapfiles/datatable.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/longop.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "mapfiles/upgrade_io.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "project/questions.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace tableversions_detail {
namespace {

// Turns the name of one member into that of another of the same table, such as flows.011 into
// flows.010, by swapping the extension before the path is expanded and looked up without regard to
// case.
std::string table_file(const std::string& name, const char* extension)
{
    return file_lookup_nocase(path_expand(extension_change(name, extension)));
}

// Any answer but yes records the refusal and sets shell.abort_flag to -1, so the caller only has
// to return.
bool ask(const std::string& text)
{
    if (question_ask(text, reply::style_yes_no, upgrade_question_title()) == reply::yes)
        return true;
    version_upgrade_declined();
    shell.abort_flag = -1;
    return false;
}

// Appends key and value lines (in pairs) to the header.
void tableversions_header_append(const std::string& header, const std::vector<std::string>& lines)
{
    std::vector<distfile::HeaderPair> pairs;
    for (std::size_t k = 0; k + 1 < lines.size(); k += 2)
        pairs.push_back({lines[k], lines[k + 1]});
    distfile::header_append(header, pairs);
}

// The minus sign is lost when the line is read back, since distance_header_read takes the absolute
// value. Appending is enough to raise the version, because a later pair of the same key replaces
// the earlier one there.
std::vector<std::string> version_lines()
{
    return {"version", "-" + trim_blanks(shell.version_text)};
}

// Keeps the low 16 bits, low byte first: 740 (hex 02E4) becomes E4 02 and -1 becomes FF FF. The
// unsigned type keeps sign bits out of the shift.
std::array<char, 2> short_bytes(std::int32_t value)
{
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The cells below -10 of the matrix file `name`, read in record order.
std::int64_t cells_below_minus_ten(const std::string& name, std::int32_t rows, std::int32_t columns)
{
    bool single = false;
    const int length = matrix_cellsize(rows, columns, single);
    UpgradeFile matrix(file_lookup_nocase(path_expand(name)), UpgradeFile::read_only);
    std::int64_t count = 0;
    std::vector<char> row(static_cast<std::size_t>(columns) * static_cast<std::size_t>(length));
    for (std::int32_t i = 1; i <= rows; ++i) {
        // Two cells stand ahead of the first row, hence the 2: with 3 columns of 4 bytes, row 2
        // starts at byte (3 + 2) * 4 = 20. The product is taken in 64 bits, so a large matrix does
        // not overflow it.
        matrix.read_at((static_cast<std::int64_t>(i - 1) * columns + 2) * length, row.data(), row.size());
        for (std::int32_t j = 0; j < columns; ++j) {
            const char* at = row.data() + static_cast<std::size_t>(j) * length;
            double value = 0;
            if (single) {
                value = get_single(at);
            } else {
                std::memcpy(&value, at, sizeof value);
            }
            // Written as a negation so that a NaN, for which value >= -10 is false, is counted
            // too. A cell of exactly -10 is not.
            if (!(value >= -10))
                ++count;
        }
        // A true answer from progress means the run was cancelled. The -1 cannot be mistaken for a
        // result, as a count is zero or more.
        if (loader_display::progress(i, rows))
            return -1;
    }
    return count;
}

// Why the header's counts cannot be those of the table's matrix `name`, or
// "" when they can. Every loop over the table runs to these counts, so they
// are checked against the matrix file before anything is allocated.
std::string damaged_counts(const std::string& name, const DistanceHeader& h)
{
    const std::string counts =
        "its header " + path_filename(table_file(name, "010")) + " gives " + std::to_string(h.rows) + " rows and " + std::to_string(h.columns) + " columns";
    // Tested before the product below, where two negative counts would multiply to a positive
    // number and could pass.
    if (h.rows < 1 || h.columns < 1)
        return counts;
    bool single = false;
    const std::int64_t cell = matrix_cellsize(h.rows, h.columns, single);
    const std::int64_t length = file_length(file_lookup_nocase(path_expand(name)));
    // The file must have room for the two leading cells and one cell per pair of row and column. A
    // 10 by 10 matrix of 4-byte cells needs 102 cells, so 407 bytes (101 whole cells) are refused
    // and 408 pass. A longer file passes as well.
    if (static_cast<std::int64_t>(h.rows) * h.columns + 2 > length / cell)
        return counts + ", but its matrix " + path_filename(name) + " holds " + std::to_string(length) +
               " bytes";
    return {};
}

std::string extension_of(const std::string& name)
{
    // Takes what extension_strip cuts off, upper-cased, so that callers can compare it with forms
    // such as .011 whatever the case of the given name.
    return to_upper(name.substr(extension_strip(name).size()));
}

// Whether `name` ends in the extension of a matrix member.
bool names_matrix(const std::string& name)
{
    const std::string extension = extension_of(name);
    return extension == ".011" || extension == ".012" || extension == ".013";
}

} // namespace
} // namespace tableversions_detail

bool names_distance_table_member(const std::string& name)
{
    // Trimmed first, since trailing blanks would count as part of the extension and match nothing.
    const std::string extension = tableversions_detail::extension_of(trim_blanks(name));
    return tableversions_detail::names_matrix(trim_blanks(name)) || extension == ".010" || extension == ".014" ||
           extension == ".015";
}

// A matrix name or an empty one comes back trimmed but is not looked up on disk. For another
// member exactly one of .011, .012 and .013 must stand beside it; none or several give an empty
// string, which check_distance_table answers by asking for the matrix itself.
std::string distance_table_matrix(const std::string& name)
{
    const std::string given = trim_blanks(name);
    if (given.empty() || tableversions_detail::names_matrix(given))
        return given;
    std::string found;
    for (const char* extension : {"011", "012", "013"}) {
        const std::string candidate = tableversions_detail::table_file(given, extension);
        std::error_code ec;
        // The error_code form does not throw: a path that cannot be examined just does not count
        // as found.
        if (!fs::is_regular_file(candidate, ec))
            continue;
        // With two matrices of the same name there is no telling which is meant, so neither is
        // returned.
        if (!found.empty())
            return {};
        found = candidate;
    }
    if (found.empty())
        return {};
    // In the folder the person gave (or bare), spelt as the folder spells it.
    return given.substr(0, given.size() - path_filename(given).size()) + path_filename(found);
}

// The caller learns through single how to decode a cell: as a 4-byte single when true, as a double
// when false.
int matrix_cellsize(std::int32_t rows, std::int32_t columns, bool& single)
{
    return distfile::cell_size(rows, columns, single);
}

// Reads the header as alternating key and value lines. Keys must match exactly; the value of an
// unknown key is still looked at for damage, and a repeated key overwrites what the earlier one
// gave. Damage in a value is not raised here but left in h.unusable for check_distance_table to
// report.
DistanceHeader distance_header_read(const std::string& name)
{
    const std::string header = tableversions_detail::table_file(name, "010");
    shell.error_detail_text = header;
    PlainFileInput in(header);
    // A failed open that carries no error number is reported as a missing file.
    if (!in)
        raise_io_error(in.error() != 0 ? in.error() : ENOENT, header);
    DistanceHeader h;
    const auto next = [&](std::string& line) { return read_text_line(in, line); };
    std::string key;
    std::string value;
    // A last key without its value line ends the loop and is dropped.
    while (next(key) && next(value)) {
        const std::string v = trim_blanks(value);
        // Here and in the two checks below, the test for an empty h.unusable keeps the first
        // damage found, so the message names the earliest bad entry.
        if (h.unusable.empty() && number_text_unusable(v))
            h.unusable = key + " " + v;
        // The distances the models check their parameters against: a key
        // without its value would read as 0, and a model refuse its own
        // parameters instead of the table.
        static const char* const distances[] = {"minimum", "diameter", "diamin", "diamax", "offmin", "offmax"};
        if (h.unusable.empty() && std::find(std::begin(distances), std::end(distances), key) != std::end(distances) &&
            !text_number(v))
            h.unusable = "no number for " + key + ": \"" + v.substr(0, 40) + (v.size() > 40 ? "..." : "") + "\"";
        // The kind and the counts: "100x" or "2.5" would be read as another
        // count, "1e2" is 100 as everywhere else.
        static const char* const counts[] = {"type", "rowrec", "colrec"};
        if (h.unusable.empty() && std::find(std::begin(counts), std::end(counts), key) != std::end(counts)) {
            const std::optional<double> n = text_number(v);
            if (!n || *n != std::floor(*n))
                h.unusable = "no whole number for " + key + ": \"" + v.substr(0, 40) + (v.size() > 40 ? "..." : "") +
                             "\"";
        }
        // Read quietly: a value that is no number is named above, as the
        // header's damage.
        if (key == "version") {
            // Tells a header that lacks the key from one whose version reads as 0.
            h.version_given = true;
            // The sign that version_lines writes is dropped here, so -7.4 reads as 7.4. Only whole
            // numbers above 10 are then taken as tenths: 74 gives 7.4, while 10 stays 10.
            h.version = std::fabs(label_single(v));
            // Some editions wrote the version in tenths (74 for 7.4).
            if (h.version > 10 && h.version == std::floor(h.version))
                h.version /= 10;
        } else if (key == "type") {
            h.type = static_cast<int>(std::lround(label_single(v)));
        } else if (key == "colrec") {
            h.columns = static_cast<std::int32_t>(std::lround(label_single(v)));
        } else if (key == "rowrec") {
            h.rows = static_cast<std::int32_t>(std::lround(label_single(v)));
        } else if (key == "minimum") {
            h.minimum = label_single(v);
        } else if (key == "diameter") {
            h.diameter = label_single(v);
        } else if (key == "noxs") {
            // The key alone counts. The number stored with it is not kept, so a count of 0 marks
            // the table as done just as well.
            h.noxs = true;
        } else if (key == "originfile$" || key == "rowfile$") {
            h.origin_file = v;
        } else if (key == "destinationfile$" || key == "colfile$") {
            h.destination_file = v;
        }
    }
    return h;
}

void distance_header_init(const std::string& name)
{
    guarded("variable_init", [&] {
        const DistanceHeader h = distance_header_read(name);
        // A header that names no file leaves the active file as it was instead of clearing it.
        // Only the file-name part is kept, which is how the state holds its active files.
        if (!h.origin_file.empty())
            mapfiles.origin_file_path = path_filename(h.origin_file);
        if (!h.destination_file.empty())
            mapfiles.destination_file_path = path_filename(h.destination_file);
        // Counts of 0 pass here; check_distance_table refuses them through damaged_counts.
        if (h.rows < 0 || h.columns < 0)
            data_file_error("Table " + to_upper(path_filename(name)) + " is damaged: its header gives " +
                            std::to_string(h.rows) + " rows and " + std::to_string(h.columns) + " columns");
        mapfiles.origin_count = h.rows;
        mapfiles.destination_count = h.columns;
    });
}

// Tests for damage come before the tests for age, because a header that is empty or garbled could
// otherwise be called too old. The upgrades wait until damaged_counts has passed, since they loop
// over rows and columns. A version of 7.31 or more skips both upgrades and the noxs count, leaving
// only the test for identical distances.
void check_distance_table(const std::string& name)
{
    trace_at(160);
    const std::string header = tableversions_detail::table_file(name, "010");
    // Shown as given: a path upper-cased names a file that is not there.
    const std::string& NAME = name;
    // Another member read as the matrix would make a sound table look
    // damaged.
    if (!tableversions_detail::names_matrix(name)) {
        const std::string matrix = distance_table_matrix(name);
        return upgrade_refuse("File unusable: " + name + " is not the matrix of a distance table." + crlf +
                              (matrix.empty() ? std::string("Please choose the table's matrix file (.011 airline, "
                                                            ".012 network or .013 interaction).")
                                              : "Please choose its matrix " + path_filename(matrix) + "."));
    }
    const std::string product = product_name;
    trace_at(170);
    const DistanceHeader h = distance_header_read(name);
    const float v = h.version;
    std::int32_t rows = h.rows;
    std::int32_t columns = h.columns;
    trace_at(180);
    // A header of no bytes was never written by any release: it is damaged,
    // not old.
    if (std::error_code ec; std::filesystem::file_size(header, ec) == 0 && !ec) {
        return upgrade_refuse("File unusable: Distance table " + NAME + " is damaged: its header " +
                              path_filename(header) + " is empty." + crlf +
                              "Sorry, it needs to be recreated");
    }
    // Damage reads as no version or a version from no release; it is not age.
    const std::string header_name = path_filename(header);
    if (!h.unusable.empty()) {
        return upgrade_refuse("File unusable: Distance table " + NAME + " is damaged: its header " + header_name +
                              " gives " + h.unusable + "." + crlf + "Sorry, it needs to be recreated");
    }
    // All four must be missing. A header that lacks only its version goes on to the age test
    // below.
    if (!h.version_given && h.type == 0 && h.rows == 0 && h.columns == 0) {
        return upgrade_refuse("File unusable: Distance table " + NAME + " is damaged: its header " + header_name +
                              " holds no version, type or size of a distance table." + crlf +
                              "Sorry, it needs to be recreated");
    }
    // The 0.001 absorbs rounding in the two floats, so that a table of the program's own version
    // is not taken for a later one.
    if (const float own = text2single(shell.version_text); v > own + 0.001f) {
        return upgrade_refuse("File unusable: Distance table " + NAME + ": its header " + header_name +
                              " gives version " + trim_blanks(general_text(v, 7, '.')) + ", later than this " +
                              "program's version " + trim_blanks(shell.version_text) + "." + crlf +
                              "Sorry, it needs to be recreated");
    }
    if (v < 4.1f) {
        return upgrade_refuse("Table too old: Distance table " + NAME +
                      " was created with a Quorvan version preceeding release 4.1." + crlf +
                      "This table can't be used by current " + product + " version." + crlf +
                      "Sorry, it needs to be recreated from scratch");
    }
    // An exact comparison is enough, as a float holds 5 exactly; 5.01 is not caught.
    if (v == 5.0f) {
        return upgrade_refuse("File suspect: Distance table " + NAME +
                      " was created with a Quorvan testversion and can't be used by current " + product + " version." +
                      "  Sorry, but it needs to be reconverted from a BNA file.");
    }
    if (const std::string damage = tableversions_detail::damaged_counts(name, h); !damage.empty()) {
        return upgrade_refuse("File unusable: Distance table " + NAME + " is damaged: " + damage + "." + crlf +
                      "Sorry, it needs to be recreated");
    }
    if (v < 4.4f) {
        if (!tableversions_detail::ask(
                "Distance table " + NAME + " was created with a Quorvan version preceding 4.4." +
                " Cannot be used by current " + product +
                " version until it is upgraded. After upgrading the table can no longer be used by Quorvan "
                "versions older than 4.4." +
                crlf + "Do you want automatic upgrading now?"))
            return;
        // The transposition has to come first: it works on 2-byte records, which
        // flowindex_restruc65 then widens to 4 bytes. The version lines follow only when neither
        // step has set the abort flag, so a table whose upgrade was aborted still counts as old at
        // the next check.
        flowfile_restruc44(rows, columns, name);
        if (shell.abort_flag)
            return;
        flowindex_restruc65(rows, columns, name);
        if (shell.abort_flag)
            return;
        tableversions_detail::tableversions_header_append(header, tableversions_detail::version_lines());
    } else if (v < 7.31f) {
        trace_at(188);
        // The size of a widened index: two leading records and one per cell, 4 bytes each, so a 10
        // by 10 table needs 408 bytes. In 2-byte records the same table takes 204. The length of
        // .015 decides here, not the version, so an index that is already wide is not rewritten.
        const std::int64_t needed = static_cast<std::int64_t>(rows) * columns * 4 + 8;
        if (file_length(tableversions_detail::table_file(name, "015")) < needed) {
            if (!tableversions_detail::ask(
                    "Distance table " + NAME + " was created with a Quorvan version preceding 6.5." +
                    "  Cannot be used by current " + product +
                    " version until it is upgraded.  After upgrading the table can no longer be used by Quorvan "
                    "versions older than 6.5." +
                    "\r\r" + "Do you want automatic upgrading now?"))
                return;
            flowindex_restruc65(rows, columns, name);
            if (shell.abort_flag)
                return;
            tableversions_detail::tableversions_header_append(header, tableversions_detail::version_lines());
        }
    }
    trace_at(189);
    // v is still the version read at the start, so a table just upgraded from before 4.4 comes
    // through here as well. Airline tables (type 11) and headers that already hold noxs are left
    // out.
    if (v < 7.31f && !shell.abort_flag && !h.noxs && h.type != 11) {
        message_wait(std::string("Distance table will updated to latest Quorvan version.") + crlf +
                         "This may take a while but does not affect usage in earlier versions",
                     kind::ok);
        loader_display::begin("Updating distance table...");
        const std::int64_t count = tableversions_detail::cells_below_minus_ten(name, rows, columns);
        // A cancelled count writes nothing to the header, so the next check counts again.
        if (count < 0)
            return;
        std::vector<std::string> lines = tableversions_detail::version_lines();
        // This key is what keeps the count from being repeated: distance_header_read sets h.noxs
        // when it meets it.
        lines.push_back("noxs");
        lines.push_back(std::to_string(count));
        tableversions_detail::tableversions_header_append(header, lines);
        loader_display::end();
        message_wait("Updating distance table done succesfully", kind::ok);
    }
    trace_at(190);
    // Compares the two header values only, without reading the matrix. Interaction matrices (type
    // 13) are exempt, as their cells are not distances.
    if (!shell.abort_flag && h.type != 13 && h.minimum == h.diameter) {
        upgrade_refuse("File unusable: All distances in distance table " + NAME + " are identical" + crlf +
               "Please recreate this table using a more realistic minimum distance setting!");
    }
    trace_at(200);
}

// Turns the .014 index from row order into column order. With rows and columns counted from 0,
// cell (r, c) moves from record r * columns + c + 3 to record c * rows + r + 3; in a table of 2
// rows and 3 columns, cell (1, 0) goes from record 6 to record 4. Values are read from the backup
// and written to a scratch copy, so the index itself stays whole until the commit.
void flowfile_restruc44(std::int32_t& rows, std::int32_t& columns, const std::string& name)
{
    guarded("flowfile_restruc44", [&] {
        const std::string index = tableversions_detail::table_file(name, "014");
        const std::string backup = tableversions_detail::table_file(name, "B14");
        // The backup is also the source of the transposition, so without it nothing is touched.
        if (!backup_copy(index, backup,
                         "Copying original file " + to_upper(path_filename(index)) + " to " +
                             to_upper(path_filename(backup))))
            return;
        loader_display::begin("Upgrading index file " + to_upper(path_filename(index)));
        // Built beside the index from a copy of the backup, so that records
        // the transposition does not touch stay, and put in place when done.
        ScratchFile scratch(work_file_beside(index, ".tyd"));
        const std::string& fresh = scratch.path();
        work_file_copy(backup, fresh, index);
        bool complete = false;
        {
            UpgradeFile from(backup, UpgradeFile::read_only);
            UpgradeFile to(fresh, UpgradeFile::update);
            // Blocks of 50 by 50 hold memory at 2500 values however large the table is, while a
            // read or write still moves up to 50 records at once. segment serves both directions,
            // as neither c_count nor r_count exceeds block.
            constexpr std::int32_t block = 50;
            std::vector<char> segment(block * 2);
            std::vector<std::int32_t> work(block * block);
            bool cancelled = false;
            for (std::int32_t r0 = 0; r0 < rows && !cancelled; r0 += block) {
                // Cut at the table's edge: 120 rows give blocks of 50, 50 and 20. work keeps its
                // stride of 50 in a short block too, and the filling and the emptying loop must
                // agree on that.
                const std::int32_t r_count = std::min(block, rows - r0);
                for (std::int32_t c0 = 0; c0 < columns; c0 += block) {
                    const std::int32_t c_count = std::min(block, columns - c0);
                    for (std::int32_t dr = 0; dr < r_count; ++dr) {
                        // Record numbers count from 1 and the first two records are not cells,
                        // hence the 3 here and the first - 1 in the byte offset.
                        const std::int64_t first = static_cast<std::int64_t>(r0 + dr) * columns + c0 + 3;
                        from.read_at((first - 1) * 2, segment.data(), static_cast<std::size_t>(c_count) * 2);
                        for (std::int32_t dc = 0; dc < c_count; ++dc)
                            work[dr * block + dc] = short_at(segment.data() + 2 * dc);
                    }
                    for (std::int32_t dc = 0; dc < c_count; ++dc) {
                        for (std::int32_t dr = 0; dr < r_count; ++dr) {
                            const auto bytes = tableversions_detail::short_bytes(work[dr * block + dc]);
                            segment[2 * dr] = bytes[0];
                            segment[2 * dr + 1] = bytes[1];
                        }
                        const std::int64_t first = static_cast<std::int64_t>(c0 + dc) * rows + r0 + 3;
                        to.write_at((first - 1) * 2, segment.data(), static_cast<std::size_t>(r_count) * 2);
                    }
                }
                // Asked once per band of up to 50 rows, so a cancel takes effect between bands and
                // not within one.
                cancelled = loader_display::progress(std::min(r0 + block, rows), rows);
            }
            if (!cancelled) {
                // Record 1 takes the program's version in hundredths, 7.4 as 740. It is written
                // only after the last band, while record 2 keeps what the copy of the backup
                // brought.
                const auto version = static_cast<std::int32_t>(std::lround(text2single(shell.version_text) * 100));
                to.write_at(0, tableversions_detail::short_bytes(version).data(), 2);
                complete = true;
            }
            // The source is closed first, then the finished copy is put in the index's place.
            // After a cancel it is only closed, and the index remains as it was.
            from.close();
            if (complete)
                to.commit(index);
            else
                to.close();
        }
        if (!complete)
            return;
        // Reached only after the commit; a cancelled run has returned above.
        scratch.keep();
        loader_display::end();
    });
    // The returns above leave only the lambda, so the display is ended here after a cancel too.
    loader_display::end();
}

// Widens the records of both sort indexes from 2 to 4 bytes. The indexes must still be narrow: in
// a wide one each half would be taken for a record of its own. For versions from 4.4 on,
// check_distance_table makes sure of this by the length of .015.
void flowindex_restruc65(std::int32_t&, std::int32_t&, const std::string& name)
{
    guarded("flowindex_restruc65", [&] {
        // The indexes are handled one after the other, and a failure on .014 returns before .015
        // is touched.
        for (const auto& [extension, backup_extension] : {std::pair{"014", "C14"}, std::pair{"015", "C15"}}) {
            const std::string index = tableversions_detail::table_file(name, extension);
            const std::string backup = tableversions_detail::table_file(name, backup_extension);
            // An index the table never had is an empty one.
            if (const std::string what = not_plain_file(index); !what.empty())
                raise_not_plain_file(index, what);
            // Creating the file gives the backup and the rewrite something to work on; it gets its
            // first record at the end of the loop.
            if (!plain_file_stands(index))
                UpgradeFile(index, UpgradeFile::create).close();
            if (!backup_copy(index, backup,
                             "Copying original file " + path_filename(index) + " to " + path_filename(backup)))
                return;
            if (!member_rewrite(index, backup, 2, 4, "Upgrading index file " + path_filename(index),
                                [](std::int32_t i, const char* old_record, char* record) {
                                    // Record 1 becomes 65 whatever it held before; each later
                                    // record keeps its value and only grows to 4 bytes.
                                    put_long(record, i == 1 ? 65 : short_at(old_record));
                                    return true;
                                }))
                return;
            // An index without records gives the rewrite no record 1 to set, so the same mark is
            // written here and both kinds of index start alike.
            if (file_length(index) < 4) {
                UpgradeFile file(index, UpgradeFile::update);
                std::array<char, 4> mark{};
                put_long(mark.data(), 65);
                file.write(1, mark);
            }
        }
    });
    loader_display::end();
}

} // namespace qv
