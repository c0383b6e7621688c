// The shapefile set to BNA conversion: the main file is read and checked
// whole in memory, the labels come from one column of the attribute table,
// and the BNA file replaces the output only when every record converted.
//
// Polygon rings follow the island convention: part 1 from S (its first
// point), every later ring followed by a return to S. So that a reader can
// tell a ring's points from those returns, a point that would print as S
// anywhere but at the two ends of part 1 is nudged with move_xy towards the
// line through its two neighbours: a middle point equal to S (or, in a
// later ring, to that ring's first point) towards its neighbours in the
// ring, and the first point of a later ring equal to S towards the ring's
// second and last-but-one points, written so at both ends of its ring.
// Nudged points are written in single precision.
#include "bna/bna_format.h"
#include "platform/plainfile.h"
#include "bna/move_xy.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/labelcolumn.h"
#include "convert/shapefile.h"
#include "platform/dbase.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace qv {

namespace shape2bna_detail {
namespace {

constexpr int context_shapefile = 212;

// A refusal of the file: the message, and nothing written.
struct Refusal {
    std::string text;
};

std::string label_of(const dbase::Table& table, std::int32_t row, int field)
{
    const dbase::Value value = table.value(row, field);
    if (dbase::is_null(value))
        return "[Null]";
    if (const auto* number = std::get_if<double>(&value))
        return trim_blanks(print_form(*number));
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* yes = std::get_if<bool>(&value))
        return *yes ? "True" : "False";
    const auto& d = std::get<dbase::Date>(value);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

struct Pt {
    double x, y;
    float fx() const { return static_cast<float>(x); }
    float fy() const { return static_cast<float>(y); }
    bool same(float sx, float sy) const { return fx() == sx && fy() == sy; }
};

class BnaText {
public:
    explicit BnaText(std::string& out) : out_(out) {}
    void header(const std::string& label, std::int64_t count)
    {
        out_ += bnaio::header_text(label, static_cast<std::int32_t>(count));
        out_ += crlf;
    }
    void point(double x, double y)
    {
        out_ += bnaio::xy_text(x, y);
        out_ += crlf;
    }
    void point(float x, float y)
    {
        out_ += bnaio::xy_text(x, y);
        out_ += crlf;
    }

private:
    std::string& out_;
};

// The rings of one polygon record (see the top of this file).
void write_polygon(BnaText& bna, const shape::Record& r)
{
    const auto at = [&](std::int64_t i) {
        return Pt{r.x[static_cast<std::size_t>(i)], r.y[static_cast<std::size_t>(i)]};
    };
    const Pt s = at(0);
    const float sx = s.fx(), sy = s.fy();
    for (std::size_t p = 0; p < r.starts.size(); ++p) {
        const std::int64_t a = r.starts[p];
        const std::int64_t b = p + 1 < r.starts.size() ? r.starts[p + 1] : r.point_count;
        const Pt first = at(a);
        bool first_moved = false;
        float mx = first.fx(), my = first.fy();
        if (p > 0 && first.same(sx, sy) && b - a >= 3) {
            const Pt next = at(a + 1), before_last = at(b - 2);
            move_xy(next.fx(), next.fy(), mx, my, before_last.fx(), before_last.fy());
            first_moved = true;
        }
        const auto write_first = [&] {
            if (first_moved)
                bna.point(mx, my);
            else
                bna.point(first.x, first.y);
        };
        write_first();
        for (std::int64_t i = a + 1; i <= b - 2; ++i) {
            const Pt q = at(i);
            if (q.same(sx, sy) || (p > 0 && q.same(mx, my))) {
                float qx = q.fx(), qy = q.fy();
                const Pt prev = at(i - 1), next = at(i + 1);
                move_xy(prev.fx(), prev.fy(), qx, qy, next.fx(), next.fy());
                bna.point(qx, qy);
            } else {
                bna.point(q.x, q.y);
            }
        }
        if (b - a >= 2)
            write_first();
        if (p > 0)
            bna.point(s.x, s.y);
    }
}

std::string upper_name(const std::string& path)
{
    return to_upper(path_filename(path));
}

void check_header(const shape::Header& h, std::size_t size, const std::string& shp)
{
    // As the file is named: an upper-cased path is no file on this system.
    const std::string where = crlf + shp;
    const std::string support = std::string(crlf) + crlf + "Solution see 'Help / Techical Support'";
    if (h.code != shape::file_code)
        throw Refusal{"File code error in shapefile: " + where};
    if (2 * static_cast<std::int64_t>(h.length_words) != static_cast<std::int64_t>(size))
        throw Refusal{"File size error in shapefile: " + where};
    if (h.version != shape::version)
        throw Refusal{"Wrong version (not 1000) in shapefile: " + where + support};
    if (h.type == shape::multipoint)
        throw Refusal{"Wrong shape type (MultiPoint) in shapefile: " + where + support};
    if (h.box[0] == 0 && h.box[1] == 0 && h.box[2] == 0 && h.box[3] == 0)
        throw Refusal{"No valid XY data in shapefile: " + where};
}

std::string unsupported(std::int32_t type)
{
    std::string text = "Conversion aborted; shapefile type" + print_form(static_cast<double>(type)) +
                       shape::type_name(type) + " not supported by Quorvan";
    switch (type) {
    case 8:
    case 11:
    case 13:
    case 15:
    case 18:
    case 21:
    case 23:
    case 25:
    case 28: text += std::string(crlf) + "See Help/Technical Support from the Quorvan main menu for solution";
    }
    return text;
}

// A member that is missing, empty (a main or index file that is only its
// header, a table of no byte) or cut short is error 212, naming the member
// and why. The main file's own length check comes with its header; the index
// file is read for nothing but its length.
void check_member(const std::string& path, bool shape_header, bool index)
{
    // What is no plain file (a loop too) is said as what it is, as a MIF's data file is.
    if (const std::string what = not_plain_file(path); !what.empty())
        raise_condition("File " + path + " is " + what + ", not a plain file", context_shapefile);
    std::error_code ec;
    if (!fs::exists(path, ec))
        raise_condition("File " + path + " is missing", context_shapefile);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size == 0 || (shape_header && size == shape::header_size))
        raise_condition("File " + path + " is empty", context_shapefile);
    if (!shape_header)
        return;
    if (size < shape::header_size)
        raise_condition("File " + path + " is truncated: it holds " + std::to_string(size) + " bytes, fewer than its " +
                            std::to_string(shape::header_size) + "-byte header",
                        context_shapefile);
    if (!index)
        return;
    std::string header(shape::header_size, '\0');
    PlainFileInput(path).read(header.data(), static_cast<std::streamsize>(header.size()));
    const std::int64_t length = 2 * static_cast<std::int64_t>(shape::read_header(header).length_words);
    if (length > static_cast<std::int64_t>(size))
        raise_condition("File " + path + " is truncated: its header gives " + std::to_string(length) +
                            " bytes, it holds " + std::to_string(size),
                        context_shapefile);
}

void check_sizes(const std::string& shp, const std::string& shx, const std::string& dbf)
{
    check_member(shp, true, false);
    check_member(shx, true, true);
    check_member(dbf, false, false);
}

void convert_shapes(LongOperation& wait)
{
    const std::string input = path_expand(trim_blanks(shell.input_file_path));
    const std::string output = path_expand(trim_blanks(shell.output_file_path));
    const std::string shp = member_path(input, "SHP");
    const std::string shx = member_path(input, "SHX");
    const std::string dbf = member_path(input, "DBF");
    statusbar_change(prompt::wait);
    shell.error_context = context_shapefile;
    check_sizes(shp, shx, dbf);
    const std::string bytes = file_bytes(shp);
    const std::string shp_name = upper_name(shp);
    try {
        const shape::Header header = shape::read_header(bytes);
        check_header(header, bytes.size(), shp);
        const dbase::Table table(dbf);
        shell.input_file_path = dbf;

        std::vector<std::string> entries;
        for (const dbase::Field& field : table.fields()) {
            std::string entry = field.name;
            entry.resize(16, ' ');
            entries.push_back(entry + dao_type_name(static_cast<std::int16_t>(dbase::dao_type(field))));
        }
        const int label_field =
            label_column_choose("Converting " + dbf, "Select datacolumn for labelling map features", entries, dbf);
        if (label_field < 0)
            return;

        // Every record checked before anything is written.
        std::vector<shape::Record> records;
        shape::Reader reader(bytes);
        for (shape::Record record; reader.next(record);) {
            if (record.type != shape::null_shape && record.type != shape::point && record.type != shape::polyline &&
                record.type != shape::polygon)
                throw Refusal{unsupported(header.type)};
            records.push_back(std::move(record));
        }
        const auto rows = static_cast<std::size_t>(table.record_count());
        if (rows != records.size())
            throw Refusal{"Can't convert " + shp_name + crlf + "The table " + upper_name(dbf) + " has " +
                          std::to_string(rows) + " rows for " + std::to_string(records.size()) + " records"};

        wait.open("Converting " + shp_name + " to " + output);
        std::string text, skipped;
        BnaText bna(text);
        std::int32_t done = 0;
        const auto total = static_cast<std::int32_t>(records.size());
        for (std::size_t k = 0; k < records.size(); ++k) {
            const shape::Record& r = records[k];
            if (r.type != shape::null_shape) {
                const std::string label = label_of(table, static_cast<std::int32_t>(k), label_field);
                const std::string quoted = "\"" + label + "\"";
                if ((r.part_count == 0) != (r.point_count == 0))
                    throw Refusal{"Can't convert " + shp_name + crlf + "No matching coordinates found" + crlf +
                                  "for feature labelled " + quoted + crlf + "(record " + std::to_string(k + 1) + ")"};
                // A ring of fewer than three points, or a line part of one,
                // would be written as a point or a circle of the BNA file.
                const std::int32_t least = r.type == shape::polygon ? 3 : r.type == shape::polyline ? 2 : 1;
                for (std::size_t p = 0; p < r.starts.size(); ++p) {
                    const std::int32_t size = (p + 1 < r.starts.size() ? r.starts[p + 1] : r.point_count) - r.starts[p];
                    if (size < least)
                        throw Refusal{"Can't convert " + shp_name + crlf + "The feature labelled " + quoted + crlf +
                                      "(record " + std::to_string(k + 1) + ") has a part of " + std::to_string(size) +
                                      (size == 1 ? " point" : " points") + "; a " +
                                      (r.type == shape::polygon ? "ring" : "line") + " needs " +
                                      std::to_string(least) + " or more"};
                }
                if (r.part_count == 0) {
                    skipped += "\\" + quoted + ",";
                } else if (r.type == shape::point) {
                    bna.header(label, 1);
                    bna.point(r.x[0], r.y[0]);
                } else if (r.type == shape::polyline) {
                    for (std::size_t p = 0; p < r.starts.size(); ++p) {
                        const std::int32_t a = r.starts[p];
                        const std::int32_t b = p + 1 < r.starts.size() ? r.starts[p + 1] : r.point_count;
                        bna.header(label, -static_cast<std::int64_t>(b - a));
                        for (std::int32_t i = a; i < b; ++i)
                            bna.point(r.x[static_cast<std::size_t>(i)], r.y[static_cast<std::size_t>(i)]);
                    }
                } else {
                    bna.header(label, static_cast<std::int64_t>(r.point_count) + r.part_count - 1);
                    write_polygon(bna, r);
                }
            }
            ++done;
            progress_count(done, total);
            if (shell.abort_flag != 0) {
                wait.close();
                return;
            }
        }
        wait.close();
        text += bna_end_marks;
        file_replace(output, text);
        std::string report = "Conversion to BNAformat completed successfully!";
        if (!skipped.empty())
            report += std::string(crlf) + crlf + "Objects skipped because reference to coordinates missing" + crlf +
                      skipped.substr(1);
        report += bna_selection_overwritten(output);
        shell.error_context = 0;
        statusbar_change(prompt::idle);
        message_wait(report, kind::ok);
    } catch (const shape::ShapeFault& fault) {
        wait.close();
        message_wait("Can't convert " + shp_name + crlf + fault.what(), kind::regret);
        shell.abort_flag = -1;
    } catch (const Refusal& refusal) {
        wait.close();
        message_wait(refusal.text, kind::regret);
        shell.abort_flag = -1;
    }
}

} // namespace
} // namespace shape2bna_detail

void conv_Shape2BNA_effe()
{
    LongOperation wait;
    guarded("conv_Shape2BNA_effe", [&] { shape2bna_detail::convert_shapes(wait); });
    wait.close();
    shell.error_context = 0;
}

namespace shape2bna_detail {
namespace {
const bool shape_row = connect_conversion("&Arcview (Shape) -> BNA", &conv_Shape2BNA_effe);
} // namespace
} // namespace shape2bna_detail

} // namespace qv
