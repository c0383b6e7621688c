// The texts of View File and of its More button.
#include "mapfiles/fileinfo.h"
#include "platform/plainfile.h"

#include "platform/numberread.h"

#include "platform/file_lookup.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>

namespace qv {

namespace fileinfo_detail {
namespace {
// Describes a data file in text: info_header_text picks a reader by the path's last three
// characters and returns a FileInfo, and info_full_text picks one the same way for the longer
// statistics. The readers append to one string, and info_list_lines later cuts it at each CR LF.
// They signal a refusal through shell.abort_flag, which hides More after the header and empties
// the full text. The 006 readers borrow the global map file state, so they open the viewed set and
// then put the project's set back. info_010h must run on a file before info_010f, which reads the
// table type it stored.
constexpr int context_bna = 301;

} // namespace
} // namespace fileinfo_detail

// constinit has these slots initialised before any code runs, so another file's start-up code can
// fill them without a later initialisation here wiping the entry. A slot may stay empty, so
// callers test it before the call.
constinit Hook<InfoText> moss_header_info("moss_header_info");
constinit Hook<InfoText> project_header_info("project_header_info");
constinit Hook<InfoText> moss_full_info("moss_full_info");
constinit Hook<InfoText> shape_full_info("shape_full_info");

namespace fileinfo_detail {
namespace {

// The holder is built on the first call, so set_bnafile_info works even when it is called while
// other globals are still being set up. It is empty until then.
BnaInfo& bna_info()
{
    static BnaInfo info;
    return info;
}

// Takes characters, not the part after the dot: "roads.shp" gives "SHP", but "a.ee" gives ".EE"
// with its dot, which is why that kind is spelled so below. A path shorter than three characters
// is used whole, as substr would otherwise start out of range. Trailing blanks count as
// characters.
std::string kind_of(const std::string& path)
{
    return to_upper(path.size() >= 3 ? path.substr(path.size() - 3) : path);
}

// The caller owns the stream, and a failed open leaves through raise_error, so the readers need no
// check of their own. The message names the path as it was passed, not the one the lookup found.
std::unique_ptr<PlainFileInput> open_input(const std::string& path)
{
    auto in = std::make_unique<PlainFileInput>(file_lookup_nocase(path));
    if (!*in)
        raise_error(err::file_not_found, "File not found: " + path);
    return in;
}

// The leading number of a text, as far as it reads (the named lenient
// variant of the one rule); 0 when it has none.
double leading_number(std::string_view text)
{
    return number_read_leading(text);
}

// A whole number held to the range of what is kept: a header's "1e300"
// (or three hundred digits) is the largest, never a cast out of range.
long long whole_number(double value)
{
    // Just below 2 to the power 63 (about 9.22e18), so that both ends fit a long long after the
    // rounding.
    constexpr double limit = 9.0e18;
    // Tested first, because clamp compares and would let a NaN through to the cast, where the
    // result is undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<long long>(std::nearbyint(std::clamp(value, -limit, limit)));
}

void add_line(std::string& text, const std::string& line)
{
    text += line;
    text += crlf;
}

// Pads on the left: "12" at width 10 gets eight blanks. A text already that wide is returned
// whole, never cut, and the size test also keeps the unsigned subtraction from wrapping.
std::string right_aligned(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string corner_text(float value)
{
    std::int32_t width = -11;
    return significant2text(0, value, width);
}

// The first object of a BNA file.
void bna_header(const std::string& path, FileInfo& info)
{
    // Set before the open, so that a missing file is already reported under this context.
    shell.error_context = context_bna;
    const std::unique_ptr<PlainFileInput> opened = open_input(path_expand(path));
    std::istream& in = *opened;
    // peek leaves the byte in the stream, so the line read below is still complete. An empty file
    // is no error: its message becomes the text, and the flag makes info_header_text hide More.
    if (in.peek() == std::char_traits<char>::eof()) {
        info.text = "File " + path + " is empty";
        shell.abort_flag = -1;
        return;
    }
    std::string& text = info.text;
    add_line(text, "File Format: BNA ");
    std::string line;
    read_text_line(in, line);
    // Holds the last quote found while the loop walks from quote to quote. For "A","B",1 the
    // quotes stand at 0, 2, 4 and 6: the one at 2 closes the primary label, 4 opens the secondary
    // one, 6 closes it, and the next search fails, which leads to the number. With a single label
    // the search fails sooner and the secondary label is left out.
    std::size_t quote = 0; // the line is taken to begin with a quote
    std::size_t opening = 0;
    for (int count = 1;; ++count) {
        const std::size_t next = line.find('"', quote + 1);
        if (next == std::string::npos) {
            // Skips the closing quote and the comma behind it. When the line ends at the quote,
            // min holds the start at the line's end, since substr would throw beyond it; the
            // number is then 0 and no type name follows the heading.
            const std::size_t from = std::min(line.size(), quote + 2);
            const long long n = whole_number(leading_number(std::string_view(line).substr(from)));
            add_line(text, "Type first map object:");
            if (n < 0)
                add_line(text, "Curve");
            else if (n == 1)
                add_line(text, "Point");
            else if (n == 2)
                add_line(text, "Circle");
            else if (n >= 3)
                add_line(text, "Area boundary");
            add_line(text, "");
            return;
        }
        if (count + 1 == 2) {
            add_line(text, "Primary label first map object:");
            add_line(text, line.substr(0, next + 1));
        } else if (count + 1 == 3) {
            // Only the position is kept, because the label's text can be cut out once its closing
            // quote is found.
            opening = next;
        } else if (count + 1 == 4) {
            add_line(text, "Secondary label first map object: ");
            add_line(text, line.substr(opening, next - opening + 1));
        }
        quote = next;
    }
}

// The header of a map file set; the project's own set is open again after.
void map_header(const std::string& path, FileInfo& info)
{
    // Cleared because the flag is how the version check and mapfile_open report a refusal here; an
    // old value would be taken for one.
    shell.abort_flag = 0;
    quorvanfile_check_version("006", trim_blanks(path));
    // The check runs before the shared path is touched, so a refusal at this point has nothing to
    // put back.
    if (shell.abort_flag != 0) {
        info.show = FileInfo::Show::nothing;
        return;
    }
    const std::string saved = mapfiles.map_file_path;
    mapfiles.map_file_path = path;
    mapfile_open(path, mapfile_mode::read);
    if (shell.abort_flag != 0) {
        mapfiles.map_file_path = saved;
        info.show = FileInfo::Show::nothing;
        return;
    }
    // The first three vertex records are a header, not points of the map: the low corner, the high
    // corner, then the version in x and the object type in y.
    const VertexRecord low = vertex_get(1), high = vertex_get(2), version = vertex_get(3);
    // Besides building the text, this writes the viewed file's corners into shared state.
    mapfiles.work_extent = {low.x, low.y, high.x, high.y};
    const float v = version.x;
    const char sep = shell.decimal_separator;
    std::string& text = info.text;
    add_line(text, "File Type:  Quorvan Topological File");
    // The sign carries the meaning: above 0 the set was created by that version, otherwise it was
    // upgraded. Upgraded values above -2.7 show as 2.7, the rest above -4.4 as 4.3, and lower ones
    // with their sign turned: 0 gives 2.7, -3 gives 4.3 and -5 gives 5.
    if (v > 0)
        add_line(text, "Created with Quorvan version:   " + format_pattern(v, "##.00", sep));
    else
        add_line(text, "Upgraded to Quorvan version:    " + format_pattern(v > -2.7f   ? 2.7f
                                                                           : v > -4.4f ? 4.3f
                                                                                       : -v,
                                                                           "##.00", sep));
    add_line(text, std::string("Object Type:                 ") + (std::nearbyint(version.y) == 1 ? "polygon" : "arc"));
    add_line(text, "");
    add_line(text, "Map dimensions:");
    add_line(text, corner_text(low.x) + " - " + corner_text(low.y));
    add_line(text, corner_text(high.x) + " - " + corner_text(high.y));
    // The order matters: all records are read by now, the viewed set is closed while the shared
    // path still names it, and then the path goes back and the project's set is reopened. An empty
    // saved path means there was no set to reopen.
    mapfile_close();
    mapfiles.map_file_path = saved;
    if (!saved.empty())
        mapfile_open(saved, mapfile_mode::read);
}

// Puts the lowest byte first whatever the host's own order: bytes 1, 2, 0, 0 give 1 + 2 * 256 =
// 513. Each byte is widened to unsigned before the shift, so a high last byte does not run into an
// int's sign bit.
std::uint32_t bytes_le(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Holds the whole file in memory, so that the header fields can be picked by offset. The streambuf
// iterators keep blanks and line ends, which formatted reading would skip.
std::string read_bytes(const std::string& path)
{
    const std::unique_ptr<PlainFileInput> opened = open_input(path);
    std::istream& in = *opened;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Groups are four bytes long and count from 1, so group 9 is bytes 32 to 35. A file too short for
// the group raises an error instead of being read past its end.
std::int32_t group_le(const std::string& bytes, std::size_t group)
{
    const std::size_t at = (group - 1) * 4;
    if (at + 4 > bytes.size())
        raise_error(err::input_past_end, "Input past end of file");
    return static_cast<std::int32_t>(bytes_le(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
}

void shape_header(const std::string& path, FileInfo& info)
{
    const std::string bytes = read_bytes(path_expand(path));
    std::string& text = info.text;
    add_line(text, "File Type:  ArcView Shape File");
    // The file code is stored with its highest byte first, unlike the version and the shape type,
    // so the little-endian reading is turned round: bytes 0, 0, 1, 2 give 258.
    const auto code = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(group_le(bytes, 1))));
    add_line(text, "File Code: " + number_text(code));
    add_line(text, "Version:   " + number_text(group_le(bytes, 8)));
    const std::int32_t type = group_le(bytes, 9);
    const char* name = type == 1   ? "point"
                       : type == 3 ? "arc"
                       : type == 5 ? "polygon"
                       : type == 8 ? "multi point"
                                   : "unknown";
    add_line(text, "Shape Type:" + number_text(type) + " (" + name + ")");
    add_line(text, "");
    add_line(text, "Map dimensions:");
    // The four doubles fill bytes 36 to 67. The group reads so far only prove that 36 bytes are
    // there, so the box needs a check of its own before the copy.
    if (bytes.size() < 68)
        raise_error(err::input_past_end, "Input past end of file");
    double box[4];
    std::memcpy(box, bytes.data() + 36, sizeof box); // little-endian doubles on every host we build for
    text += print_form(box[0]) + "  -  " + print_form(box[1]) + crlf;
    text += print_form(box[2]) + "  -  " + print_form(box[3]) + crlf;
}

// Derives the counts from the lengths of the set's member files, not by reading every record. It
// borrows the shared map state in the way map_header does.
void map_counts(const std::string& path, std::string& text)
{
    const std::string saved = mapfiles.map_file_path;
    mapfiles.map_file_path = path;
    mapfile_open(path, mapfile_mode::read);
    // This test relies on info_full_text having cleared the flag. The text is left as it was, and
    // info_full_text then returns an empty one.
    if (shell.abort_flag != 0) {
        mapfiles.map_file_path = saved;
        return;
    }
    // Whole division, so an incomplete record at the end of a member is not counted.
    const auto records = [](int number, int length) { return member_length(number) / length; };
    // The three header records that map_header reads are no vertices: 103 records show as 100.
    add_line(text,
             "Number of vertices:        " + number_text(records(mapfile_number::vertices, vertex_record_length) - 3));
    add_line(text, "Number of arcs:            " + number_text(records(mapfile_number::edges, edge_record_length)));
    // The same member holds one record per polygon in a polygon set and one per node in an arc
    // set, so this count is labelled by the object type tested next.
    const long long rings = records(mapfile_number::nodes, node_record_length);
    if (std::nearbyint(vertex_get(3).y) == 1) {
        const long long areas = records(mapfile_number::areas, area_record_length);
        add_line(text, "Number of polygons:        " + number_text(rings));
        add_line(text, "Number of different areas: " + number_text(areas));
        // With fewer areas than polygons some area must own several, and only then is the table
        // worth a heading.
        if (areas < rings) {
            add_line(text, "");
            add_line(text, "Areas with complex polygons");
            add_line(text, "Area Label                Embedded Regions  Polygons");
            for (std::int32_t a = 1; a <= areas; ++a) {
                const AreaRecord area = area_get(a);
                // The ring range includes both ends, so 4 to 4 is one polygon and the area is left
                // out of the table.
                if (area.last_ring - area.first_ring + 1 <= 1)
                    continue;
                long long embedded = 0, others = 0;
                // The sign of a ring reference tells the two columns apart: references 5, -6, -7
                // count as two embedded and one other.
                for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i)
                    (ring_ref_get(i) < 0 ? embedded : others) += 1;
                add_line(text, map_label(area.label) + right_aligned(number_text(embedded), 10) +
                                   right_aligned(number_text(others), 10));
            }
        }
    } else {
        add_line(text, "Number of nodes:           " + number_text(rings));
    }
    mapfile_close();
    mapfiles.map_file_path = saved;
    if (!saved.empty())
        mapfile_open(saved, mapfile_mode::read);
}

// The header's key and value lines, in order; a file that ends after a key
// line gives that key with `complete` false.
struct HeaderPair {
    // Kept as read, without trimming, so the callers' comparisons need an exact match.
    std::string key;
    // Trimmed, so a line of blanks counts as empty, which info_010f passes over.
    std::string value;
    bool complete = true;
};

// Pairs strictly by position: the first line is a key, the second its value, and so on. One line
// too many in the file shifts every pair after it.
std::vector<HeaderPair> header_pairs(const std::string& path)
{
    const std::unique_ptr<PlainFileInput> opened = open_input(path_expand(path));
    std::istream& in = *opened;
    std::vector<HeaderPair> pairs;
    std::string key, value;
    while (read_text_line(in, key)) {
        if (!read_text_line(in, value)) {
            pairs.push_back({key, "", false});
            break;
        }
        pairs.push_back({key, trim_blanks(value)});
    }
    return pairs;
}

// Searches in table order and respects case. An unknown key gives an empty text rather than a null
// pointer, because the callers build a std::string from the result.
const char* label_of(const std::string& key, const char* const (*table)[2], std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        if (key == table[i][0])
            return table[i][1];
    }
    return "";
}

// Takes the row count from the array's type, so a row can be added to a table without a count to
// keep in step.
template <std::size_t N> const char* label_of(const std::string& key, const char* const (&table)[N][2])
{
    return label_of(key, table, N);
}
} // namespace
} // namespace fileinfo_detail

// Replaces whatever was set before; info_full_text looks it up at each call, so the change counts
// from the next one.
void set_bnafile_info(BnaInfo info)
{
    fileinfo_detail::bna_info() = std::move(info);
}

std::vector<std::string> info_list_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    // After a final CR LF the start equals the size and the loop ends without an empty line. A CR
    // LF at the very beginning does give an empty first line.
    while (from < text.size()) {
        const std::size_t end = text.find(crlf, from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

FileInfo info_header_text(const std::string& path)
{
    const std::string kind = fileinfo_detail::kind_of(path);
    // The extension of data tables is asked for at run time. It is compared below both as given
    // and in upper case, because kind is in upper case.
    const std::string table_extension = data_file_extension();
    // Reported under the branch's context (301 for BNA files); no window.
    std::optional<FileInfo> shown = guarded(
        "info_header",
        [&] {
            FileInfo info;
            if (kind == "BNA") {
                fileinfo_detail::bna_header(path, info);
            } else if (kind == ".EE" && moss_header_info) {
                info.text = moss_header_info(path);
            } else if (kind == ".EE") {
                // Reached only when no MOSS reader has filled the slot.
                info.show = FileInfo::Show::message;
                info.text = "Module not yet developed for this file type";
            } else if (kind == "SHP") {
                fileinfo_detail::shape_header(path, info);
            } else if (kind == "006") {
                fileinfo_detail::map_header(path, info);
            } else if (kind == "010") {
                info_010h(path, info.text);
            } else if (kind == table_extension || kind == to_upper(table_extension)) {
                info.show = FileInfo::Show::table;
                info.text = info_table_label(path_expand(path));
            } else if (kind == "FLG" || kind == "TXT" || kind == "TYD" || kind == "MID") {
                // Nothing is read here, as the window shows the file itself.
                info.show = FileInfo::Show::text_file;
                info.more = false;
            } else if (kind == "FPF" && project_header_info) {
                info.text = project_header_info(path);
                // A listing has nothing more to show.
                shell.abort_flag = -1;
            } else if (kind == "MIF" || kind == "MMI" || kind == "MBI" || kind == "BIF") {
                info.show = FileInfo::Show::message;
                info.text = "Module not yet developed for this file type";
            }
            return std::optional<FileInfo>(info);
        },
        NoCleanup{}, FailureReport{.detail = "or file " + path + " is corrupt"});
    // An empty result means the branch failed; whatever text it had built is dropped with it.
    if (!shown) {
        FileInfo nothing;
        nothing.show = FileInfo::Show::nothing;
        nothing.more = false;
        return nothing;
    }
    // Covers the branches that succeed but have nothing to add, such as an empty BNA file or a
    // project listing.
    if (shell.abort_flag != 0)
        shown->more = false;
    return *shown;
}

std::string info_full_text(const std::string& path)
{
    // The result is judged by this flag at the end, so a value left by an earlier command would
    // throw the text away.
    shell.abort_flag = 0;
    const std::string kind = fileinfo_detail::kind_of(trim_blanks(path));
    // The leading CR LF puts an empty line ahead of the statistics once the text is cut into
    // lines.
    std::string text = crlf;
    guarded("info_full", [&] {
        if (kind == "BNA") {
            // Calling an empty std::function throws, so without a plugged-in scan the text stays
            // as it is.
            if (fileinfo_detail::bna_info())
                fileinfo_detail::bna_info()(trim_blanks(path), text);
        } else if (kind == ".EE") {
            if (moss_full_info)
                text += moss_full_info(trim_blanks(path));
        } else if (kind == "SHP") {
            if (shape_full_info)
                text += shape_full_info(path);
        } else if (kind == "006") {
            fileinfo_detail::map_counts(path, text);
        } else if (kind == "010") {
            info_010f(path, text);
        }
    });
    // A raised flag discards the whole text, including lines already added.
    return shell.abort_flag == 0 ? text : std::string();
}

// Goes through the pairs in file order and writes a line for each key that gets a label, from the
// table or from the version and type cases; other keys are dropped. CR LF goes before each line
// here, not after it as in add_line.
void info_010h(const std::string& path, std::string& text)
{
    // Some keys come in two spellings, such as colfile$ and destinationfile$, which share one
    // label.
    static const char* const labels[][2] = {
        {"destinationfile$", "Destination locations from: "}, {"colfile$", "Destination locations from: "},
        {"originfile$", "Origin locations from: "},           {"rowfile$", "Origin locations from: "},
        {"rowrec", "Number of origin locations: "},           {"colrec", "Number of destination locations: "},
    };
    for (fileinfo_detail::HeaderPair& pair : fileinfo_detail::header_pairs(path)) {
        if (!pair.complete)
            break;
        std::string label = fileinfo_detail::label_of(pair.key, labels);
        std::string value = pair.value;
        if (pair.key == "version") {
            float v = text2single(value);
            // Versions may be stored without their decimal point: 430 becomes 43 and then 4.3. A
            // value from -10 to 10 keeps its original text.
            while (std::fabs(v) > 10) {
                v /= 10;
                value = print_form(v);
            }
            // The sign is read as in map_header: -43 is scaled to -4.3 and reported as an upgrade
            // to 4.3.
            if (v > 0) {
                label = "Created with Quorvan version: ";
            } else {
                label = "Upgraded with Quorvan version: ";
                value = print_form(-v);
            }
        } else if (pair.key == "type") {
            label = "Filetype: Quorvan ";
            // Kept for info_010f. The clamp comes before the narrowing cast, so a type of 99999 is
            // stored as 32767 rather than wrapping to some other type.
            mapfiles.info_table_type = static_cast<std::int16_t>(std::clamp<long long>(
                fileinfo_detail::whole_number(fileinfo_detail::leading_number(value)),
                std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
            if (value == "11")
                value = "airline distance matrix";
            else if (value == "12")
                value = "network distance matrix";
            else if (value == "13")
                value = "interaction matrix";
        }
        if (!label.empty())
            text += crlf + label + value;
    }
}

// The stored type decides what is listed. Type 13 uses the interaction table alone; type 12 uses
// both network tables, type 11 neither, and any other type only the first. Apart from type 13, the
// distance figures are collected during the walk and written after it, so their order does not
// depend on the file.
void info_010f(const std::string& path, std::string& text)
{
    static const char* const network[][2] = {
        {"arcfile$", "Network topology from: "},
        {"mapfile$", "Network topology from: "},
        {"attfile$", "Network attribute data from: "},
        {"attfield$", "Network impedance attribute field: "},
    };
    static const char* const network_only[][2] = {
        {"out attfield$", "Network impedance (out) attribute field: "},
        {"home attfield$", "Network impedance (home) attribute field: "},
        {"connectmethod", "Connect method: "},
        {"accessfield$", "Network access attribute field:"},
        {"tapfld", "Network access attribute field:"},
        {"multipl_factor", "Multiplication factor: "},
        {"max_offnet", "Longest distance to network: "},
        {"min_offnet", "Shortest distance to network: "},
    };
    static const char* const interaction[][2] = {
        {"intra$", "Intrazonal distances from: "},
        {"dfunction", "Distance function used: "},
        {"disttab", "Distance table used: "},
        {"gravmodel$", "Gravity model used: "},
        {"modpar.mtl", "Mean trip length: "},
        {"modpar.lnmtl", "Log Mean trip length: "},
        {"modpar.convcrit", "Convergence criterion (*1000): "},
        {"modpar.beta", "Distance decay parameter: "},
        {"zmin", "Smallest predicted flow: "},
        {"zmax", "Largest predicted flow: "},
        {"zobstot", "Sum of flows: "},
    };
    // Set by info_010h, which must have run last on this same file; otherwise the keys are matched
    // against another file's type.
    const std::int16_t type = mapfiles.info_table_type;
    // The dashes stand for "no field": the intrazonal line is left out both when the key is absent
    // and when the file itself holds these dashes.
    std::string impunit, infield = "--------", minimum, diameter, offmin, offmax, diamin, diamax;
    // label_of gives an empty label for an unknown key, so this test is what drops such pairs.
    const auto add = [&](const std::string& label, const std::string& value) {
        if (!trim_blanks(label).empty() && !trim_blanks(value).empty())
            text += crlf + label + value;
    };
    for (const fileinfo_detail::HeaderPair& pair : fileinfo_detail::header_pairs(path)) {
        // Unlike the break in info_010h this leaves the method, so the closing distance lines are
        // not written either.
        if (!pair.complete)
            return; // ends right after a key line
        // An empty value must not overwrite a remembered one, such as the dashes in infield.
        if (pair.value.empty())
            continue;
        const std::string& key = pair.key;
        if (type == 13) {
            add(fileinfo_detail::label_of(key, interaction), pair.value);
            continue;
        }
        // Points at the string that keeps this key's value for the end, or is null for a key to be
        // listed at once. If a key occurs twice, the later value wins.
        std::string* remembered = key == "impunit$"   ? &impunit
                                  : key == "infield$" ? &infield
                                  : key == "minimum"  ? &minimum
                                  : key == "diameter" ? &diameter
                                  : key == "offmin"   ? &offmin
                                  : key == "offmax"   ? &offmax
                                  : key == "diamin"   ? &diamin
                                  : key == "diamax"   ? &diamax
                                                      : nullptr;
        if (remembered != nullptr) {
            *remembered = pair.value;
            continue;
        }
        if (type != 11)
            add(fileinfo_detail::label_of(key, network), pair.value);
        if (type == 12)
            add(fileinfo_detail::label_of(key, network_only), pair.value);
    }
    if (type == 13)
        return;
    // These two lines are written even when their values are missing, while those below need a
    // value.
    text += std::string(crlf) + "Shortest overall distance: " + minimum;
    text += std::string(crlf) + "Longest overall distance: " + diameter;
    if (infield != "--------")
        text += std::string(crlf) + "Intrazonal distances from field: " + infield;
    // Holds pointers to the collected strings, in the order in which the lines are to appear.
    const std::pair<const char*, const std::string*> tail[] = {
        {"Shortest intrazonal distance: ", &diamin}, {"Longest intrazonal distance: ", &diamax},
        {"Shortest interzonal distance: ", &offmin}, {"Longest interzonal distance: ", &offmax},
        {"Impedance measurement unit: ", &impunit},
    };
    for (const auto& [label, value] : tail) {
        if (!value->empty())
            text += std::string(crlf) + label + *value;
    }
}

// Opens the table just for its two counts. A failure to open it passes to the caller, where
// info_header_text catches it in guarded.
std::string info_table_label(const std::string& path)
{
    const dbase::Table table(path);
    return "Number of fields:" + number_text(table.field_count()) + crlf +
           "Number of records:" + number_text(table.record_count());
}

} // namespace qv
