// Reading the active distance table's header, and putting a new family in
// place.
#include "distance/disttable.h"
#include "platform/folderlist.h"
#include "distance/quortabl.h"

#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/fingerprint.h"
#include "platform/outputpass.h"
#include "platform/plainfile.h"
#include "platform/state_registry.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/projectrecord.h"
#include "workspace/state.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace qv {

namespace disttable_detail {
namespace {

// A number of the header, by the one rule: a value that is none ("12abc")
// is a damaged header, never read as the number it begins with.
float header_value(const distfile::HeaderPair& pair, const std::string& header)
{
    return distfile::header_single(pair, header);
}

// Rounds to the nearest whole number before the range check, so "12.6" counts as 13 and a half
// goes away from zero: "2.5" gives 3. The cast at the end relies on the check before it, as a
// value outside the 32-bit range has no defined conversion.
std::int32_t whole_value(const distfile::HeaderPair& pair, const std::string& header)
{
    const std::string& value = pair.value;
    const double v = std::round(static_cast<double>(header_value(pair, header)));
    // Written as a negated "less than" so that a value which is not a number is refused too: each
    // comparison with it is false, and a plain "greater or equal" would let it through to the
    // cast.
    if (!(std::fabs(v) < 2147483647.0))
        raise_error(err::overflow, "Distance table header count out of range: " + trim_blanks(value));
    return static_cast<std::int32_t>(v);
}

// A location file named in a header, always in the folder of the active
// table; a file of the workspace folder is kept by its name, as the active
// files are.
std::string in_table_folder(const std::string& value)
{
    // The folder part of the header's value is dropped and the bare name is looked at twice. If
    // the active table's folder is also where the bare name expands to, the name is returned as it
    // is; otherwise it is joined to the table's folder. The join adds no separator, so
    // path_directory must leave one at the end.
    const std::string folder = path_directory(path_expand(mapfiles.distance_table_path));
    const std::string name = path_filename(distfile::free_text(value));
    if (same_file(folder, path_directory(path_expand(name))))
        return name;
    return path_expand(folder + name);
}

// The project takes a location file a header names, but keeps its own name
// of a file it holds already, whatever spelling the table was made under.
void header_location(std::string& project_path, const std::string& value)
{
    const std::string named = in_table_folder(value);
    if (!names_one_file(project_path, named))
        project_path = named;
}

std::string header_of(const std::string& table)
{
    return path_expand(extension_strip(table) + ".010");
}

// A location as a table is made from it: its place, the coordinates as the
// loaders read them. Its label's spelling may change; its place may not. A
// blank or missing coordinate counts as 0 here; the loaders refuse it on
// their own.
std::uint32_t location_print(float x, float y)
{
    // The print is a 32-bit FNV-1a hash over the raw bytes of x and then y. Prints are stored in
    // headers by prints_text and compared later by table_fit, so a change to the constants, the
    // order of the two mixes or the float type would make existing tables look moved.
    std::uint32_t h = 2166136261u;
    const auto mix = [&](const void* bytes, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            h ^= static_cast<const unsigned char*>(bytes)[k];
            h *= 16777619u;
        }
    };
    // The bytes are hashed, not the numeric value: 0.0 and -0.0 compare equal as floats but go in
    // as different bytes.
    mix(&x, sizeof x);
    mix(&y, sizeof y);
    return h;
}

// Every live record of a location file in order.
// A table is checked against its places at every open: a model that opens it
// at every step reads their file once while it stays as it was.
RememberedByIdentity<std::vector<std::uint32_t>> remembered_locations;
// The constant exists for its initializer, which registers the clearing of the remembered prints
// while the program starts. Its value is not used.
const bool remembered_locations_reset = register_state_reset([] { remembered_locations.clear(); });

// The prints come out in the order of the walk, so position k here is row or column k + 1 of a
// table made from the file. A file with fewer than three fields still gives one print per record,
// with 0 for the coordinate it lacks. The path is trimmed and expanded first, so that spellings of
// one path share a remembered entry.
std::vector<std::uint32_t> location_prints(const std::string& path)
{
    const std::string where = path_expand(trim_blanks(path));
    return remembered_locations.get(where, [&] {
        dbase::Recordset file = data_table_open(where);
        const int fields = file.field_count();
        std::vector<std::uint32_t> prints;
        prints.reserve(static_cast<std::size_t>(std::max(0, file.record_count())));
        for (file.move_first(); !file.eof(); file.move_next())
            prints.push_back(
                location_print(fields > 1 ? value_single(file, 1) : 0.0f, fields > 2 ? value_single(file, 2) : 0.0f));
        return prints;
    });
}

// Writes 8 lower case hex digits per print with no separator, the highest digit first. For 0x2a
// the shift for d = 6 is 4 and gives '2', for d = 7 it is 0 and gives 'a', so the text is
// "0000002a". prints_read depends on this fixed width and on the lower case.
std::string prints_text(const std::vector<std::uint32_t>& prints)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(prints.size() * 8, '0');
    for (std::size_t k = 0; k < prints.size(); ++k)
        for (int d = 0; d < 8; ++d)
            text[k * 8 + static_cast<std::size_t>(d)] = digits[(prints[k] >> (28 - 4 * d)) & 15u];
    return text;
}

// The prints a header records, or nothing when the value is not 8 hex
// digits for each of `count` locations.
std::optional<std::vector<std::uint32_t>> prints_read(const std::string& value, std::int32_t count)
{
    // The length is checked before a digit is read: a count of 2 needs exactly 16 characters. A
    // negative count gives nothing, while a count of 0 with a blank text gives an empty list,
    // which is a valid reading.
    const std::string text = trim_blanks(value);
    if (count < 0 || text.size() != static_cast<std::size_t>(count) * 8)
        return std::nullopt;
    std::vector<std::uint32_t> prints(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        // Each digit pushes the earlier ones up by four bits, so after eight digits the first
        // stands highest, which undoes prints_text. k / 8 picks the location: digits 0 to 7 build
        // print 0, digits 8 to 15 print 1.
        prints[k / 8] = (prints[k / 8] << 4) | static_cast<std::uint32_t>(digit);
    }
    return prints;
}

// The size and fingerprint of a member file.
std::string member_print(const std::string& path)
{
    // When there is no print the reason is taken from errno, with a general input/output error if
    // errno is 0, so the caller gets either a usable print or an exception and no empty text that
    // could be recorded.
    const std::optional<std::string> print = file_print(path);
    if (!print)
        raise_io_error(errno != 0 ? errno : EIO, path);
    return *print;
}

// The header key of a member's print is this word followed by the member's extension, as in
// "member015". member_records writes it, and table_fit accepts it only with exactly three
// characters after the word.
constexpr std::string_view member_key = "member";

} // namespace
} // namespace disttable_detail

namespace disttable_detail {
namespace {
// The open command reads a chosen table's header here.
const bool header_reader_filled = [] {
    // Runs while the program starts, as the initializer of a constant, and hands variable_init
    // over as a callback, so the open command needs no direct call to it.
    OpenFileServices services;
    services.variable_init = [](const std::string& table) { variable_init(table); };
    set_open_file_services(services);
    return true;
}();
} // namespace
} // namespace disttable_detail

// Loads a table's header into the shared distance, mapfiles and tables state. A key the header
// lacks leaves the earlier value standing, except for the four settings reset before the loop.
// File names in the header are resolved against mapfiles.distance_table_path, not against this
// argument, so a caller that switches tables sets that path first, as table_offer and
// table_restore do. A blank path changes nothing.
void variable_init(const std::string& path)
{
    if (trim_blanks(path).empty())
        return;
    guarded("variable_init", [&] {
        DistanceState& d = distance;
        // A path containing " table" is not taken as a file: no header is read, and the steps
        // after this block work with the minimum and diameter already in the state.
        if (path.find(" table") == std::string::npos) {
            trace_at(100);
            const std::string header = disttable_detail::header_of(path);
            shell.error_detail_text = header;
            const std::vector<distfile::HeaderPair> pairs = distfile::header_read(header);
            tables.dbase_connect_string = "dBASE III;";
            tables.db_extension = "DBF";
            d.disttable_impunit = "[Unknown]";
            d.disttable_bidirectional = -1;
            trace_at(200);
            // The pairs are applied in the order of the header, and some build on earlier ones:
            // "infield$" looks at the origin and destination paths as they stand when it is met,
            // and the keys that set the bidirectional flag overwrite one another, the last one
            // winning.
            for (const distfile::HeaderPair& p : pairs) {
                const std::string& k = p.key;
                const std::string text = distfile::free_text(p.value);
                if (k == "type") {
                    d.disttable_type = static_cast<std::int16_t>(disttable_detail::whole_value(p, header));
                    if (d.disttable_type != table_type::network)
                        d.disttable_bidirectional = 0;
                } else if (k == "minimum") {
                    d.disttable_minimum = disttable_detail::header_value(p, header);
                    // A minimum of 0 or less, or one that is not a number, is replaced by 2 to the
                    // power -100, about 7.9E-31, so the stored minimum is above zero whatever the
                    // header says.
                    if (!(d.disttable_minimum > 0))
                        d.disttable_minimum = std::ldexp(1.0f, -100);
                } else if (k == "diameter") {
                    d.disttable_diameter = disttable_detail::header_value(p, header);
                } else if (k == "diamin") {
                    d.disttable_diamin = disttable_detail::header_value(p, header);
                } else if (k == "diamax") {
                    d.disttable_diamax = disttable_detail::header_value(p, header);
                } else if (k == "offmin") {
                    d.disttable_offmin = disttable_detail::header_value(p, header);
                } else if (k == "offmax") {
                    d.disttable_offmax = disttable_detail::header_value(p, header);
                } else if (k == "zmin") {
                    d.value_min = disttable_detail::header_value(p, header);
                } else if (k == "zmax") {
                    d.value_max = disttable_detail::header_value(p, header);
                } else if (k == "modpar.mtl") {
                    d.target_mtl = disttable_detail::header_value(p, header);
                } else if (k == "zobstot") {
                    d.observed_total = disttable_detail::header_value(p, header);
                } else if (k == "rowrec") {
                    mapfiles.origin_count = disttable_detail::whole_value(p, header);
                } else if (k == "colrec") {
                    mapfiles.destination_count = disttable_detail::whole_value(p, header);
                } else if (k == "attfield$") {
                    d.disttable_impedance_field = text;
                    d.disttable_bidirectional = 0;
                } else if (k == "home attfield$") {
                    // Puts back the flag that "attfield$" cleared, which works only when this key
                    // comes after it in the header.
                    d.disttable_bidirectional = -1;
                } else if (k == "direction") {
                    d.disttable_bidirectional = to_upper(trim_blanks(p.value)) == "YES" ? -1 : 0;
                } else if (k == "impunit$") {
                    d.disttable_impunit = text.substr(0, impunit_width);
                } else if (k == "colfile$" || k == "destinationfile$") {
                    disttable_detail::header_location(mapfiles.destination_file_path, p.value);
                } else if (k == "rowfile$" || k == "originfile$") {
                    disttable_detail::header_location(mapfiles.origin_file_path, p.value);
                } else if (k == "infield$") {
                    d.disttable_infield = text;
                    // Eight dashes are the marker header_closing writes for a square table. With
                    // the marker, the source becomes "undefined" if both sides are one file and
                    // "not valid" if they are two; with a real value the source is the origin
                    // file.
                    if (text != "--------")
                        d.disttable_intrazonal_source = mapfiles.origin_file_path;
                    else if (names_one_file(mapfiles.origin_file_path, mapfiles.destination_file_path))
                        d.disttable_intrazonal_source = "undefined";
                    else
                        d.disttable_intrazonal_source = "not valid";
                } else if (k == "dbconn") {
                    // Cut to 20 characters here and to 3 below, the same widths header_closing
                    // pads these two values to.
                    tables.dbase_connect_string = p.value.substr(0, 20);
                } else if (k == "dbext") {
                    tables.db_extension = p.value.substr(0, 3);
                }
            }
            // The counts drive every loop over the table.
            if (mapfiles.origin_count < 0 || mapfiles.destination_count < 0) {
                // The message is put in the detail text before the raise, because the error raised
                // with it is err::none and the detail says what is wrong.
                shell.error_detail_text = "Distance table " + to_upper(path_filename(path)) +
                                          " is damaged: its header gives " + std::to_string(mapfiles.origin_count) +
                                          " rows and " + std::to_string(mapfiles.destination_count) + " columns";
                raise_error(err::none);
            }
        }
        trace_at(300);
        // For a path ending in "013" the target read from "modpar.mtl" is kept. For others it is
        // overwritten with a point a quarter of the way from minimum to diameter: 2 and 10 give (6
        // + 10) / 4 = 4.
        if (!ends_with(trim_blanks(path), "013")) {
            d.target_mtl = (3 * d.disttable_minimum + d.disttable_diameter) / 4;
            // The logarithm is taken only of a target clearly above zero; otherwise target_ln_mtl
            // keeps its earlier value.
            if (d.target_mtl > 1e-37f)
                d.target_ln_mtl = std::log(d.target_mtl);
            d.convergence_criterion = 10;
        }
    });
}

// Reads the two counts without touching the active table's state, and reports through
// shell.abort_flag: 0 once both counts are above zero, -1 when the header ends without that. A
// table whose header gives 0 rows is therefore reported as -1 as well. Unlike variable_init, it
// matches keys in any case. Both results are zeroed first, so an unreadable header does not leave
// old values in them.
void get_dimensions(const std::string& table, std::int32_t& rows, std::int32_t& cols)
{
    rows = 0;
    cols = 0;
    guarded("get_dimensions", [&] {
        const std::string header = extension_strip(table) + ".010";
        shell.error_detail_text = header;
        for (const distfile::HeaderPair& p : distfile::header_read(header)) {
            const std::string key = to_lower(trim_blanks(p.key));
            if (key == "rowrec")
                rows = disttable_detail::whole_value(p, header);
            else if (key == "colrec")
                cols = disttable_detail::whole_value(p, header);
            if (rows > 0 && cols > 0) {
                shell.abort_flag = 0;
                return;
            }
        }
        shell.abort_flag = -1;
    });
}

bool TableFit::fits() const
{
    return differences().empty();
}

// Builds one line per difference, the changed members and moved places first and the two sides
// after them. An empty result means the table fits, which is the test fits() makes. Each line is
// added with a line break before it, and the first break, two characters, is cut off at the end.
std::string TableFit::differences() const
{
    std::string lines;
    for (const std::string& line : changed)
        lines += crlf + line;
    const std::string name = to_upper(path_filename(table));
    const auto side = [&](const char* what, std::int32_t count, const std::string& built_from,
                          const std::string& project_file, std::int32_t records, bool deletions) {
        const std::string file = to_upper(path_filename(trim_blanks(project_file)));
        // A side built from another file is told by its name alone: comparing counts of two
        // different files would add a second line that says nothing new. A header that names no
        // file for the side goes on to the count.
        if (!built_from.empty() && !name_beside_is(built_from, project_file)) {
            lines += crlf + name + " was built from the " + what + " in " + to_upper(built_from) + ", not from " + file;
            return;
        }
        // A negative count or record number stands for unknown and is not compared, so a header
        // without "rowrec" or "colrec" raises no difference here.
        if (count >= 0 && records >= 0 && count != records)
            lines += crlf + name + " holds" + number_text(count) + " " + what + " of " + file + ", which now holds" +
                     number_text(records) + " records" + (deletions ? " besides those flagged deleted" : "");
    };
    side("origins", rows, origin_file, origin_path, origin_records, origin_deletions);
    side("destinations", cols, destination_file, destination_path, destination_records, destination_deletions);
    return lines.empty() ? lines : lines.substr(2);
}

std::string table_misfit(const TableFit& fit, const char* what)
{
    return std::string(what) + crlf + fit.differences();
}

TableFit table_fit(const std::string& table)
{
    return table_fit(table, mapfiles.origin_file_path, mapfiles.destination_file_path);
}

// Gathers what a table's header records and compares it with the files as they are now: the
// members by their prints, then each side's places in order. File names and counts are only
// collected here; differences() compares them. The result describes the misfit and shows no
// message, but an unreadable header or location file raises an error to the caller.
TableFit table_fit(const std::string& table, const std::string& origin_path,
                   const std::optional<std::string>& destination_path)
{
    TableFit f;
    f.table = table;
    f.origin_path = origin_path;
    std::string origin_prints, destination_prints;
    std::vector<std::pair<std::string, std::string>> members;
    const std::string header = disttable_detail::header_of(table);
    // "originfile$" and "destinationfile$" win over "rowfile$" and "colfile$" wherever they stand:
    // the first pair assigns without a condition, the second only while the name is still empty.
    for (const distfile::HeaderPair& p : distfile::header_read(header)) {
        const std::string file = path_filename(distfile::free_text(p.value));
        if (p.key == "rowprint$")
            origin_prints = p.value;
        else if (p.key == "colprint$")
            destination_prints = p.value;
        else if (p.key.size() == disttable_detail::member_key.size() + 3 &&
                 p.key.starts_with(disttable_detail::member_key))
            members.emplace_back(p.key.substr(disttable_detail::member_key.size()), p.value);
        else if (p.key == "rowrec")
            f.rows = disttable_detail::whole_value(p, header);
        else if (p.key == "colrec")
            f.cols = disttable_detail::whole_value(p, header);
        else if (p.key == "originfile$" || (p.key == "rowfile$" && f.origin_file.empty()))
            f.origin_file = file;
        else if (p.key == "destinationfile$" || (p.key == "colfile$" && f.destination_file.empty()))
            f.destination_file = file;
    }
    // Without a destination from the caller, the file the header names is looked for in the
    // table's own folder. If the header names none either, the path stays empty and the
    // destinations are not counted or compared by place.
    if (destination_path)
        f.destination_path = *destination_path;
    else if (!f.destination_file.empty())
        f.destination_path = path_directory(path_expand(table)) + f.destination_file;
    const auto count = [](const std::string& path, std::int32_t& records, bool& deletions) {
        if (trim_blanks(path).empty())
            return;
        const dbase::Recordset file = data_table_open(path_expand(trim_blanks(path)));
        records = file.record_count();
        deletions = file.table().has_deleted_records();
    };
    count(f.origin_path, f.origin_records, f.origin_deletions);
    // One file serving both sides is opened and counted once, and both sides get the same numbers.
    if (names_one_file(f.origin_path, f.destination_path)) {
        f.destination_records = f.origin_records;
        f.destination_deletions = f.origin_deletions;
    } else {
        count(f.destination_path, f.destination_records, f.destination_deletions);
    }

    // A member that is not the file the header recorded is another table's,
    // or was changed since: its cells or lists would answer for other pairs.
    const std::string name = to_upper(path_filename(table));
    const std::string base = extension_strip(path_expand(table));
    std::vector<std::string> checked;
    // Walks the records from the last to the first and skips an extension already met, so that the
    // last record of a member decides. With "member011" recorded twice, only the second print is
    // compared.
    for (auto at = members.rbegin(); at != members.rend(); ++at) {
        const auto& [extension, recorded] = *at;
        if (std::find(checked.begin(), checked.end(), extension) != checked.end())
            continue; // a later record of the member counts
        checked.push_back(extension);
        const std::string member = file_lookup_nocase(base + "." + extension);
        // What is no plain file is refused as at the header; a missing
        // member is refused by its readers.
        if (const std::string what = not_plain_file(member); !what.empty())
            raise_not_plain_file(member, what);
        if (!plain_file_stands(member))
            continue;
        if (disttable_detail::member_print(member) != trim_blanks(recorded))
            f.changed.push_back(to_upper(path_filename(member)) +
                                " is damaged or another table's: it is not the file " +
                                to_upper(path_filename(disttable_detail::header_of(table))) +
                                " recorded when the table was built; rebuild the table");
    }
    // Puts the lines back into the order of the header after the backward walk. It has to happen
    // before the checks of the places add their lines, or those would be turned round as well.
    std::reverse(f.changed.begin(), f.changed.end());

    // The rows and columns must name the places they were made from, in
    // the same order at the same coordinates; a side whose file or count
    // already differs is told by that.
    std::string first_moved;
    // Both sides read from one file (a table between one file's places both
    // ways) read it once.
    std::string read_path;
    std::vector<std::uint32_t> read_prints;
    // Returns a reference to the one buffer that both sides share. It holds until the next call
    // with a different file, so each side finishes its comparison before the other asks.
    const auto prints_now = [&](const std::string& file) -> const std::vector<std::uint32_t>& {
        const std::string where = path_expand(file);
        if (read_path.empty() || where != read_path) {
            read_prints = disttable_detail::location_prints(file);
            read_path = where;
        }
        return read_prints;
    };
    const auto side = [&](const char* what, std::int32_t count, const std::string& built_from,
                          const std::string& project_file, std::int32_t records, const std::string& recorded) {
        const std::string file = trim_blanks(project_file);
        // Four cases end the check of a side: a header with no prints recorded, no file to compare
        // with, a file of another name, and a count that differs. The last two are already told by
        // differences().
        if (recorded.empty() || file.empty() || (!built_from.empty() && !name_beside_is(built_from, file)) ||
            (count >= 0 && records >= 0 && count != records))
            return;
        const std::string header = to_upper(path_filename(disttable_detail::header_of(table)));
        // The prints are read for the number of records the file has now. This matches the table's
        // own count, since a differing one has returned above: with 3 records the text must be 24
        // digits long.
        const auto prints = disttable_detail::prints_read(recorded, records);
        if (!prints) {
            f.changed.push_back(header + " does not record the " + what + " of " + to_upper(path_filename(file)) +
                                " in a form that can be read: rebuild the table");
            return;
        }
        const std::vector<std::uint32_t>& now = prints_now(file);
        // Both ends are given, so the search stops at the shorter list instead of running past it.
        // The side fits only if both lists end together; otherwise the first difference is the
        // place reported.
        const auto differs = std::mismatch(prints->begin(), prints->end(), now.begin(), now.end());
        if (differs.first == prints->end() && differs.second == now.end())
            return;
        const auto index = static_cast<std::size_t>(differs.first - prints->begin());
        // location_entry walks to the same position among the records that location_prints went
        // through, so the entry named is the one whose print differs. The index counts from 0, and
        // the message adds 1 for the row or column.
        const std::string entry = location_entry(path_expand(file), index).name;
        // One line for a table between one file's locations both ways.
        if (entry == first_moved)
            return;
        first_moved = entry;
        f.changed.push_back(name + " was not built from the " + what + " " + to_upper(path_filename(file)) +
                            " holds now: " + entry + " is not the place (its coordinates) its " +
                            (std::string_view(what) == "origins" ? "row " : "column ") + std::to_string(index + 1) +
                            " was built from; rebuild the table from " + to_upper(path_filename(file)));
    };
    side("origins", f.rows, f.origin_file, f.origin_path, f.origin_records, origin_prints);
    side("destinations", f.cols, f.destination_file, f.destination_path, f.destination_records, destination_prints);
    return f;
}

// Makes the "rowprint$" and "colprint$" pairs that table_fit later compares. The prints are taken
// from the files as they are at this call, so the files must still be the ones the cells were
// computed from.
std::vector<distfile::HeaderPair> location_records(const std::string& origin_file, const std::string& destination_file)
{
    std::vector<distfile::HeaderPair> pairs;
    // A file that is not there records nothing: the table is then checked
    // by its names and counts, as one of an older build.
    const auto found = [](const std::string& file) {
        return !trim_blanks(file).empty() && file_found_nocase(data_table_path(path_expand(trim_blanks(file))));
    };
    if (found(origin_file))
        pairs.push_back({"rowprint$", disttable_detail::prints_text(disttable_detail::location_prints(origin_file))});
    if (found(destination_file))
        pairs.push_back(
            {"colprint$", disttable_detail::prints_text(disttable_detail::location_prints(destination_file))});
    return pairs;
}

// Prints the work files, as the members do not have their final names yet. They must be fully
// written and closed before this call, or the header would record contents that change afterwards.
// The header "010" is left out because it is the file that carries these prints. An extension that
// was asked for but has no file on disk is skipped.
std::vector<distfile::HeaderPair> member_records(const FamilyBuild& build)
{
    std::vector<distfile::HeaderPair> pairs;
    for (const auto& [extension, work] : build.written())
        if (extension != "010" && plain_file_stands(work))
            pairs.push_back(
                {std::string(disttable_detail::member_key) + extension, disttable_detail::member_print(work)});
    return pairs;
}

// The pairs for a new table's header, places first and members after. The places come from the
// active origin and destination files, so those must be the ones the table was built from.
std::vector<distfile::HeaderPair> table_records(const FamilyBuild& build)
{
    std::vector<distfile::HeaderPair> pairs =
        location_records(mapfiles.origin_file_path, mapfiles.destination_file_path);
    for (distfile::HeaderPair& p : member_records(build))
        pairs.push_back(std::move(p));
    return pairs;
}

namespace disttable_detail {
namespace {

// Separates two ways to fail. An error while reading is handled by guarded and leaves "read"
// false, after which the abort flag is made nonzero if it is still 0. A misfit is kept as text and
// shown only after the guarded part has ended. Both return false with the abort flag set.
bool fits_or_refused(const std::string& table, const char* what)
{
    std::string refusal;
    const bool read = guarded("distance_table_fits", [&] {
        const TableFit fit = table_fit(table);
        if (!fit.fits())
            refusal = table_misfit(fit, what);
        return true;
    });
    if (!read) {
        shell.abort_flag = static_cast<std::int16_t>(shell.abort_flag ? shell.abort_flag : -1);
        return false;
    }
    if (refusal.empty())
        return true;
    message_wait(refusal, kind::retry);
    shell.abort_flag = -1;
    return false;
}

// The units the distance matrix dialog offers, its "[Unknown]", and the
// project's own map unit, which the dialog shows whatever it is.
bool impedance_unit_known(const std::string& unit)
{
    // The comparison is exact in spelling and case, and an empty unit is refused even if the
    // project's own map unit is empty.
    if (unit == "[Unknown]" || (!unit.empty() && unit == record_value(workspace.project_record.map_unit)))
        return true;
    for (const char* name : {"Day", "Days", "Hour", "Hours", "Minute", "Minutes", "Second", "Seconds"})
        if (unit == name)
            return true;
    return std::find(map_unit_names.begin(), map_unit_names.end(), unit) != map_unit_names.end();
}

} // namespace
} // namespace disttable_detail

namespace disttable_detail {
namespace {
// Scopes counts the TableFitKept objects now alive, which may be nested. The remembered files are
// valid only while it is above 0.
struct FitKept {
    int scopes = 0;
    // The table, origin and destination file last found to fit.
    std::optional<std::array<std::string, 3>> fitted;
} fit_kept;
} // namespace
} // namespace disttable_detail

TableFitKept::TableFitKept()
{
    ++disttable_detail::fit_kept.scopes;
}

// The last scope to end forgets the result, so that a file changed between two commands is checked
// again at the next one.
TableFitKept::~TableFitKept()
{
    if (--disttable_detail::fit_kept.scopes == 0)
        disttable_detail::fit_kept.fitted.reset();
}

// Checks the active table against the project's two location files. Only a success is remembered,
// and only inside a TableFitKept scope; a refusal is worked out and shown again at each call. A
// change of any of the three paths makes the remembered result miss.
bool distance_table_fits()
{
    if (trim_blanks(mapfiles.distance_table_path).empty())
        return true;
    auto& kept = disttable_detail::fit_kept;
    const std::array<std::string, 3> files = {mapfiles.distance_table_path, mapfiles.origin_file_path,
                                              mapfiles.destination_file_path};
    if (kept.scopes > 0 && kept.fitted == files)
        return true;
    // A table without its header is refused by the readers of its members.
    const std::string table = path_expand(trim_blanks(mapfiles.distance_table_path));
    if (!plain_file_stands(file_lookup_nocase(disttable_detail::header_of(table))))
        return true;
    const bool fits = disttable_detail::fits_or_refused(table, table_misfit_text);
    if (fits && kept.scopes > 0)
        kept.fitted = files;
    return fits;
}

// The same check for a table given by the caller, against the project's active origin and
// destination files. It is not remembered between calls. A blank name or a table without a header
// passes here.
bool flow_table_fits(const std::string& given)
{
    const std::string table = path_expand(trim_blanks(given));
    if (table.empty() || !plain_file_stands(file_lookup_nocase(disttable_detail::header_of(table))))
        return true;
    return disttable_detail::fits_or_refused(table, flow_misfit_text);
}

// The name goes in as a table and comes out as the path of its destination file, or empty when the
// table is refused. The table is looked for in the active table's folder, whatever folder the name
// carries. The lowest bit of the slot chooses which of two places gets the minimum and diameter,
// so slots 0 and 2 share one.
void get_columnfile(int slot, std::string& name)
{
    guarded("get_columnfile", [&] {
        const std::string folder = path_directory(path_expand(mapfiles.distance_table_path));
        // Copied before the name is cleared below, because the refusal message still has to show
        // the table the user chose.
        const std::string table = name;
        const std::string header = path_expand(folder + extension_strip(path_filename(table)) + ".010");
        shell.error_detail_text = header;
        name.clear();
        std::string origin;
        for (const distfile::HeaderPair& p : distfile::header_read(header)) {
            const std::string file = path_expand(folder + path_filename(distfile::free_text(p.value)));
            if (p.key == "destinationfile$" || p.key == "colfile$") {
                name = file;
            } else if (p.key == "originfile$" || p.key == "rowfile$") {
                origin = file;
            } else if (p.key == "minimum") {
                float minimum = disttable_detail::header_value(p, header);
                if (minimum <= 1e-37f)
                    minimum = std::ldexp(1.0f, -100);
                distance.gravsurf_table_minimum[slot & 1] = minimum;
            } else if (p.key == "diameter") {
                distance.gravsurf_table_diameter[slot & 1] = disttable_detail::header_value(p, header);
            }
        }
        shell.abort_flag = 0;
        // Two tables can be used together only if their rows stand for the same origins, so the
        // origin file must be the active one. Clearing the name and setting the abort flag tells
        // the caller that nothing was chosen.
        if (!names_one_file(origin, mapfiles.origin_file_path)) {
            // A user's choice, not a reason to end the program.
            message_wait(std::string(product_name) + " regrets: Origin reference by both distance tables must be " +
                             path_expand(mapfiles.origin_file_path) + crlf + "Selected distance table " + table +
                             " refers to: " + origin,
                         kind::regret);
            name.clear();
            shell.abort_flag = -1;
        }
    });
}

// Cuts or pads to exactly the width: "DBF" at 5 becomes "DBF" and two blanks, "Kilometers" at 4
// becomes "Kilo".
std::string fixed_width(const std::string& text, std::size_t width)
{
    std::string t = text.substr(0, width);
    t.resize(width, ' ');
    return t;
}

// A blank takes the place of the sign for zero and above, so 5 gives " 5" and -5 gives "-5".
std::string whole_text(std::int64_t value)
{
    return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}

// The keys written here and in output_file_dump are the ones table_output_key and output_file_key
// look for, there with "# " in front. A key changed on one side has to be changed on the other.
void table_output_dump()
{
    const DistanceState& d = distance;
    log_key("SHORTEST DISTANCE:");
    log_number_value(d.network_shortest_distance);
    log_key("IMPEDANCE UNIT:");
    log_line(project.log_indent + 2, fixed_width(d.disttable_impunit, impunit_width));
    output_file_dump();
}

void output_file_dump()
{
    log_key("FOLDER OUTPUT FILE:");
    log_text_value(path_directory(shell.result_file_path));
    log_key("NAME OUTPUT FILE:");
    log_text_value(path_filename(shell.result_file_path));
}

// Returns true when the key was one of its own and its value has been read, and false with nothing
// read otherwise, so callers can try their own keys first and pass the rest on, as
// table_output_key does.
bool output_file_key(const std::string& key, std::string& folder, std::string& name)
{
    if (key == "# FOLDER OUTPUT FILE:") {
        folder = batch_value();
    } else if (key == "# NAME OUTPUT FILE:") {
        name = batch_value();
        // A name of nothing, or a folder's, would write members named by
        // their extension alone beside or into the folder.
        if (const std::string why = output_name_refusal(name, true); !why.empty() && shell.abort_flag == 0)
            batch_value_invalid(key, name, why);
    } else {
        return false;
    }
    return true;
}

bool table_output_key(const std::string& key, std::string& folder, std::string& name)
{
    if (key == "# IMPEDANCE UNIT:") {
        const std::string unit = batch_value();
        // The airline table is measured in its unit and every table's header
        // names it: a unit no dialog offers would be taken as no unit.
        if (!disttable_detail::impedance_unit_known(unit))
            batch_value_invalid(key, unit,
                                "an impedance unit is a map unit (such as Kilometers), Days, Hours, Minutes, Seconds "
                                "or [Unknown]");
        distance.disttable_impunit = unit.substr(0, impunit_width);
    } else if (key == "# SHORTEST DISTANCE:") {
        const std::string value = batch_value();
        const std::optional<double> shortest = text_number(value);
        // Every cell is at least the shortest distance: one no table can hold
        // would be met only as damage in the new table's own work files.
        if (shell.abort_flag == 0 && (!shortest || !(*shortest >= 0 && *shortest < distfile::cell_limit)))
            batch_value_refused(key, value, "the shortest distance must be a number of at least 0 and below 1E+30");
        // After an abort the distance is set to 0, so a refused text is not converted into the
        // shared state.
        distance.network_shortest_distance = shell.abort_flag == 0 ? text2single(value) : 0;
    } else
        return output_file_key(key, folder, name);
    return true;
}

// Joins the folder and name collected by output_file_key once all keys are read. When no path
// comes back, shell.result_file_path keeps its earlier value.
void table_output_path(const std::string& folder, const std::string& name, const std::string& name_key)
{
    // A name read empty was refused at its key: empty here is a missing line.
    const std::string path =
        batch_output_path(name_key, name.empty() ? std::nullopt : std::optional<std::string>(name), folder);
    if (!path.empty())
        shell.result_file_path = path;
}

// Must run before header_closing, which writes the two results. For a square table the smaller
// minimum and the larger maximum of the two pairs count: offmin 3 and diamin 1 give a minimum of
// 1, offmax 40 and diamax 2 a diameter of 40. For other tables the diamin and diamax values are
// ignored, so old ones left in the state do no harm.
void table_extremes(bool square)
{
    DistanceState& d = distance;
    if (square) {
        d.disttable_minimum = d.disttable_offmin <= d.disttable_diamin ? d.disttable_offmin : d.disttable_diamin;
        d.disttable_diameter = std::max(d.disttable_diamax, d.disttable_offmax);
    } else {
        d.disttable_minimum = d.disttable_offmin;
        d.disttable_diameter = d.disttable_offmax;
    }
}

// Makes the row index "015" first and the column index "014" after it. In a symmetric table row k
// and column k hold the same cells, so the column index is copied from the finished row index
// instead of being computed from the matrix. A false return leaves the build uncommitted, and its
// destructor then removes the work files.
bool table_indexes(FamilyBuild& build, std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix,
                   bool symmetric)
{
    distfile::IndexFile row_index(build.member("015"), distfile::RecordFile::create);
    if (!rowindex(rows, cols, matrix, row_index))
        return false;
    distfile::IndexFile column_file(build.member("014"), distfile::RecordFile::create);
    const bool indexed =
        symmetric ? index_copy(rows, cols, row_index, column_file) : column_index(rows, cols, matrix, column_file);
    // Closed here, before the caller can take the members' prints for the header, so that the
    // files on disk are complete by then.
    column_file.close();
    row_index.close();
    return indexed;
}

// Appends the closing part of a header from the shared state, so table_extremes and the settings
// must be in place before. The keys are spelled as variable_init reads them. The row of dashes for
// "infield$" is written for square tables only, together with the four separate extremes.
void header_closing(std::vector<distfile::HeaderPair>& header, std::int32_t rows, std::int32_t cols, bool square)
{
    const DistanceState& d = distance;
    const auto real = [](float value) { return print_form(value); };
    header.push_back({"rowslinked", whole_text(rows)});
    header.push_back({"colslinked", whole_text(cols)});
    header.push_back({"minimum", real(d.disttable_minimum)});
    header.push_back({"diameter", real(d.disttable_diameter)});
    if (square) {
        header.push_back({"diamin", real(d.disttable_diamin)});
        header.push_back({"diamax", real(d.disttable_diamax)});
        header.push_back({"offmin", real(d.disttable_offmin)});
        header.push_back({"offmax", real(d.disttable_offmax)});
        header.push_back({"infield$", "--------"});
    }
    header.push_back({"dbconn", fixed_width(tables.dbase_connect_string, 20)});
    header.push_back({"dbext", fixed_width(tables.db_extension, 3)});
}

// The path is set before variable_init, which resolves the header's file names against it. An
// abort flag set before the call survives the rereading; if it was 0, the flag variable_init
// leaves stands.
void table_restore(const std::string& remembered)
{
    mapfiles.distance_table_path = remembered;
    const int abort = shell.abort_flag;
    variable_init(remembered);
    shell.abort_flag = static_cast<std::int16_t>(abort ? abort : shell.abort_flag);
}

// By this point the build may have changed the shared distance state. Any answer but yes goes back
// to the remembered table and rereads its header; yes makes the new table active in the project
// record and in mapfiles, and then loads its header.
void table_offer(const std::string& what, const std::string& table, const std::string& remembered)
{
    // The table is written: the person is asked, not kept waiting.
    statusbar_change(prompt::yes_or_no, false);
    const int reply = question_ask(what + " successfully created." + crlf + crlf +
                                       "Do you wish to add the distance matrix to the current project?",
                                   reply::style_yes_no, "Add Distance Matrix");
    if (reply != reply::yes) {
        table_restore(remembered);
        return;
    }
    workspace.project_record.distance_table = record_text(table, project_reference_width);
    mapfiles.distance_table_path = table;
    // The project window is modal and closed while a command runs: it shows
    // the table from the project record when it next opens.
    variable_init(table);
}

// Returns three lists that run in step: entry k of x, y and labels comes from the same record. The
// fields are taken by position, the label first, then X and Y, whatever their names are.
LocationPoints location_points(const std::string& path)
{
    dbase::Recordset file = data_table_open(path);
    const std::string name = to_upper(path_filename(path));
    LocationPoints l;
    if (file.field_count() < 3)
        data_file_error(name + " needs a label, an X and a Y field");
    for (file.move_first(); !file.eof(); file.move_next()) {
        l.x.push_back(location_coordinate(file, 1, name));
        l.y.push_back(location_coordinate(file, 2, name));
        l.labels.push_back(value_text(file.value(0)));
    }
    return l;
}

// Finds an entry by walking from the first record, since the index counts the records the walk
// meets and not their stored positions. The number in the name comes from the stored position, so
// it can be higher than index + 1. Past the end, or with fewer than three fields, the name is only
// the file's and the field names stay empty.
LocationEntry location_entry(const std::string& path, std::size_t index)
{
    dbase::Recordset file = data_table_open(path);
    file.move_first();
    for (std::size_t k = 0; k < index && !file.eof(); ++k)
        file.move_next();
    LocationEntry l;
    const std::string name = to_upper(path_filename(path));
    if (file.eof() || file.field_count() < 3) {
        l.name = name;
        return l;
    }
    const std::string label = trim_blanks(value_text(file.value(0)));
    l.name =
        "record" + number_text(file.stored_record() + 1) + (label.empty() ? "" : " (" + label + ")") + " of " + name;
    l.x_field = file.fields()[1].name;
    l.y_field = file.fields()[2].name;
    return l;
}

// The same bounds as for the batch key in table_output_key, tested on the number itself. A value
// that is not a number fails both comparisons and is refused.
bool shortest_distance_held(float shortest)
{
    if (shortest >= 0 && shortest < distfile::cell_limit)
        return true;
    message_wait("Shortest distance " + refusal_number(shortest) + " refused: it must be at least 0 and below 1E+30",
                 kind::retry);
    shell.abort_flag = -1;
    return false;
}

// Seven significant digits are what a single precision value can carry; more would show digits the
// person did not enter.
std::string refusal_number(double value)
{
    if (std::isnan(value))
        return "not a number";
    return std::isfinite(value) ? general_text(value, 7, '.') : "beyond any number";
}

// The product is formed in 64 bits, so tables too large for a 32-bit count are seen: 46340 x 46340
// is 2147395600 and passes, 46341 x 46341 is 2147488281 and is refused. The signs are tested
// separately because two negative counts would give a positive product.
std::int64_t matrix_cells(std::int64_t rows, std::int64_t cols)
{
    const std::int64_t cells = rows * cols;
    if (rows < 0 || cols < 0 || cells > 2147483645)
        raise_error(err::overflow, error_description(err::overflow) + ": a table of " + std::to_string(rows) + " x " +
                                       std::to_string(cols) + " cells");
    return cells;
}

// Besides returning the cell length it stores in the shared state whether the cells are single, as
// -1 or 0, so it has to be called again when the dimensions change.
int matrix_cellsize(std::int64_t rows, std::int64_t cols)
{
    bool single = false;
    const int length = distfile::cell_size(rows, cols, single);
    distance.matrix_is_single = single ? -1 : 0;
    return length;
}

// Recovery runs on the family's header name before the build creates a member of its own, so it
// deals only with what an earlier run left.
FamilyBuild::FamilyBuild(std::string base) : base_(std::move(base))
{
    distfile::family_recover(final_name("010"));
}

// A build that ends without a commit, by a return or an exception, removes its work files and
// leaves the family under its final names alone. Errors are collected and dropped, since a
// destructor must not throw.
FamilyBuild::~FamilyBuild()
{
    if (committed_)
        return;
    std::error_code ec;
    for (const Member& m : members_)
        fs::remove(m.work, ec);
}

// Returns the path of the work file to write, not the final name. Asking again for an extension
// gives the same path, so writers and later readers of one member meet at one file. The work file
// lies beside its target, which lets the commit put it in place by a rename.
std::string FamilyBuild::member(const std::string& extension)
{
    for (const Member& m : members_)
        if (m.extension == extension)
            return m.work;
    members_.push_back({extension, work_file_beside(final_name(extension), distfile::member_work_suffix)});
    return members_.back().work;
}

// Lists each member that was asked for, in the order of the first request, even if no file was
// written for it; member_records looks for the file itself.
std::vector<std::pair<std::string, std::string>> FamilyBuild::written() const
{
    std::vector<std::pair<std::string, std::string>> members;
    for (const Member& m : members_)
        members.emplace_back(m.extension, m.work);
    return members;
}

std::string FamilyBuild::final_name(const std::string& extension) const
{
    return base_ + "." + extension;
}

// The journal is prepared completely before journal_commit gets it, so a refusal in prepare comes
// while no member has been renamed. The committed mark is set through the callback, and until it
// runs the destructor still removes the work files.
void FamilyBuild::commit(bool whole_family)
{
    for (const Member& m : members_)
        output_pass(final_name(m.extension));
    journal_commit(prepare(whole_family), [this] { committed_ = true; });
}

Journal FamilyBuild::prepare(bool whole_family) const
{
    std::vector<Member> order = members_;
    // The header goes last and the other members keep their order. The header records the prints
    // of the members, so it should not stand under its final name before they do.
    std::stable_partition(order.begin(), order.end(), [](const Member& m) { return m.extension != "010"; });
    Journal journal;
    for (const Member& m : order) {
        const std::string target = final_name(m.extension);
        // Set for each target before its checks, so that an error raised by one of them names the
        // file concerned.
        shell.error_detail_text = target;
        std::error_code ec;
        // One look: a file removed between two would be called no file.
        if (const fs::file_status st = fs::status(target, ec); fs::exists(st) && !fs::is_regular_file(st))
            raise_error(err::path_file_access, "Path/File access error: " + target + " is not a file");
        dbase::check_replaceable(target);
        journal.renames.push_back({m.work, target});
    }
    if (whole_family) {
        // Members of an earlier build that this one did not write (a ".012"
        // beside a new ".011"), found ignoring case as the names were given.
        const fs::path base(base_);
        // The name is compared in lower case and must be the stem, ".01" and one more character.
        // For the stem "roads" that is 5 + 4 = 9 characters beginning with "roads.01", so
        // "ROADS.012" is found and "roads2.012" is not.
        const std::string stem = to_lower(base.filename().string());
        // Only names of a member's length are copied: a folder of many
        // thousand others costs a look at each length.
        const auto listed = folder_list(base.parent_path().string(),
                                        [&](std::string_view name) { return name.size() == stem.size() + 4; });
        // A folder that cannot be listed counts as empty: no old members are removed, and the
        // renames still go ahead.
        for (const FolderEntry& entry : listed.value_or(std::vector<FolderEntry>{})) {
            const std::string& name = entry.name;
            const std::string lower = to_lower(name);
            if (lower.size() != stem.size() + 4 || lower.compare(0, stem.size() + 3, stem + ".01") != 0)
                continue;
            bool rebuilt = false;
            // This comparison is exact, although the files were found ignoring case: an old
            // "ROADS.011" beside a new "roads.011" is not the file being written and goes with the
            // removals.
            for (const Member& m : members_)
                rebuilt = rebuilt || name == fs::path(final_name(m.extension)).filename().string();
            if (!rebuilt)
                journal.removals.push_back((base.parent_path() / name).string());
        }
    }
    return journal;
}

} // namespace qv
