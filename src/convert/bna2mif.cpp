// The BNA to MapInfo interchange conversion: one pass over the BNA file
// writes the objects of one kind (polygons, else lines, else points) as a
// MIF file with a MID file of their labels beside it. Each file replaces
// its target only when complete; the objects of the other kinds, which a
// MIF file of this program does not hold, are counted in the report.
#include "bna/bna_format.h"
#include "bna/bnascan.h"
#include "bna/state.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/mif.h"
#include "convert/quormif.h"
#include "convert/state.h"
#include "project/state.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <cmath>

namespace qv {

namespace bna2mif_detail {
namespace {

// Turns one BNA file into a MIF text and a matching MID text, both built whole in memory and
// written out only at the end. convert_to_mif scans the file first, because the totals of the scan
// decide the kind of object to write, the bounds and the number of label columns. It then passes
// the objects to MifWriter::record, which appends geometry and label row in one step, so that the
// two texts keep the same order. A stop is reported through shell.abort_flag, which is tested
// between the stages. A static initialiser at the end connects the executor to the conversion
// table.
constexpr int context_bna_file = 301;

// Keeps the blanks that single2dottext may put around the number; bare_text strips them where the
// number follows a bracket, a comma or a separating blank.
std::string signed_text(float value)
{
    return single2dottext(value);
}

std::string bare_text(float value)
{
    return trim_blanks(single2dottext(value));
}

// 42 becomes " 42 ", which is why "Pline" below needs no blank of its own before the count.
std::string print_field(std::int64_t value)
{
    return " " + std::to_string(value) + " ";
}

enum class Pass { polygons, lines, points };

// The coordinate-system line of the header.
std::string coordsys_line(const std::string& option, const BnaScanStats& s)
{
    // Starts with a blank, so that it can follow the quoted unit name directly. The lowest corner
    // comes first: an extent of 0 to 10 in x and 0 to 20 in y gives " Bounds (0,0)(10,20)".
    const std::string bounds = " Bounds (" + bare_text(s.xmin) + "," + bare_text(s.ymin) + ")(" + bare_text(s.xmax) +
                               "," + bare_text(s.ymax) + ")";
    const std::string clause = trim_blanks(option);
    // An empty option and "?" both select the default line. The "?" matters in a batch run, where
    // an empty option text ends the conversion before anything is written.
    if (clause.empty() || clause == "?") {
        if (convert.conversion_unit == 2)
            return "Coordsys Earth Projection 1, 0";
        return "Coordsys NonEarth Units \"" + mif_unit_name(convert.conversion_unit) + "\"" + bounds;
    }
    // The search runs on a lower-case copy, so the spelling of "NonEarth" does not matter. Any
    // other clause goes into the header as supplied, without the scanned bounds.
    if (to_lower(clause).find("nonearth") != std::string::npos)
        return clause + "," + bounds;
    return clause;
}

// Collects both texts for a single pass. The header lines must be added before the first record,
// since header and record append to the same string.
class MifWriter {
public:
    MifWriter(Pass pass, bool three_columns) : pass_(pass), three_(three_columns) {}

    // n is the count from the object's header and decides its kind; points holds the vertices. An
    // object of another kind is only counted as left out, while a polygon with a count of 2 or
    // less is neither written nor counted.
    void record(const std::string& header_line, const std::vector<BnaVertex>& points, std::int32_t n)
    {
        const bnaio::Kind kind = bnaio::kind_of(n);
        const bool wanted = (pass_ == Pass::polygons && kind == bnaio::Kind::polygon && n > 2) ||
                            (pass_ == Pass::lines && kind == bnaio::Kind::line) ||
                            (pass_ == Pass::points && kind == bnaio::Kind::point);
        if (!wanted) {
            if ((kind == bnaio::Kind::polygon && n > 2) || kind == bnaio::Kind::line || kind == bnaio::Kind::point)
                ++left_out_;
            return;
        }
        // Must come before mid_row, which uses the new total as the ID: the first object written
        // gets 1.
        ++written_;
        if (pass_ == Pass::polygons)
            region(points);
        else if (pass_ == Pass::lines)
            pline(points);
        else
            mif_ += "Point " + signed_text(points[0].x) + " " + bare_text(points[0].y) + crlf;
        mid_row(header_line);
    }

    const std::string& mif() const { return mif_; }
    const std::string& mid() const { return mid_; }
    std::int32_t written() const { return written_; }
    std::int32_t left_out() const { return left_out_; }
    void header(const std::string& text) { mif_ += text; }

private:
    void vertex(const BnaVertex& p) { mif_ += signed_text(p.x) + " " + bare_text(p.y) + crlf; }

    // Parts end where vertex 1 recurs; points after the last return form a
    // last part, so that an unclosed polygon keeps its points.
    void region(const std::vector<BnaVertex>& v)
    {
        const std::size_t n = v.size();
        std::vector<std::pair<std::size_t, std::size_t>> parts; // [from, to) 0-based
        std::size_t from = 0;
        // The comparison with vertex 0 is exact. For A B C A D E D A, the return at k = 3 gives
        // the part [0, 4) and sets from to 4; the return at k = 7 gives [4, 7) and sets from to 8,
        // which leaves no rest. The result is "Region 2" with parts of 4 and 3 points.
        for (std::size_t k = 1; k < n; ++k) {
            if (v[k].x == v[0].x && v[k].y == v[0].y) {
                // The first part includes its closing vertex, hence k + 1. Later parts stop before
                // the recurring vertex, which only marks the return to the start. When it occurs
                // twice in a row, k equals from and no empty part is added.
                if (parts.empty())
                    parts.push_back({0, k + 1});
                else if (k > from)
                    parts.push_back({from, k});
                from = k + 1;
            }
        }
        if (parts.empty())
            parts.push_back({0, n});
        else if (from < n)
            parts.push_back({from, n});
        mif_ += "Region " + std::to_string(parts.size()) + crlf;
        for (const auto& [a, b] : parts) {
            mif_ += print_field(static_cast<std::int64_t>(b - a)) + crlf;
            for (std::size_t k = a; k < b; ++k)
                vertex(v[k]);
        }
        // The plain mean of the vertices, not the centre of the area: each recurrence of vertex 1
        // counts again, and a densely digitised stretch pulls the point towards it.
        float cx = 0, cy = 0;
        for (const BnaVertex& p : v) {
            cx += p.x;
            cy += p.y;
        }
        cx /= static_cast<float>(n);
        cy /= static_cast<float>(n);
        mif_ += std::string("  Pen (1,2,16711680)") + crlf + "  Brush (1,2,16711680)" + crlf + "  Center " +
                bare_text(cx) + " " + bare_text(cy) + crlf;
    }

    void pline(const std::vector<BnaVertex>& v)
    {
        mif_ += "Pline" + print_field(static_cast<std::int64_t>(v.size())) + crlf;
        for (const BnaVertex& p : v)
            vertex(p);
        mif_ += std::string("  Pen (1,2,255)") + crlf;
    }

    // The labels as the BNA header has them, with their double quotes.
    void mid_row(const std::string& line)
    {
        // A label ends at a quote followed by a comma, so a comma inside a label does not cut it.
        // In "A1","Town",5 first is 3 and the label is the 4 characters up to the quote; the
        // second label starts at 5, two further on, and ends with the quote at 10.
        const std::size_t first = line.find("\",");
        std::string row = print_field(written_) + "," + line.substr(0, first + 1);
        if (three_) {
            const std::size_t from = first + 2;
            const std::size_t second = line.find("\",", from);
            row += "," + line.substr(from, second + 1 - from);
        }
        mid_ += row + crlf;
    }

    Pass pass_;
    bool three_;
    std::string mif_, mid_;
    std::int32_t written_ = 0;
    std::int32_t left_out_ = 0;
};

void convert_to_mif(LongOperation& wait)
{
    std::string input = path_expand(trim_blanks(shell.input_file_path));
    const std::string mif_path = path_expand(trim_blanks(shell.result_file_path));
    const std::string mid_path = extension_change(mif_path, "MID");
    shell.abort_flag = 0;
    // A reference to the shared statistics: the scan fills them, and the dialog, the header and
    // the choice of the pass read them from here.
    BnaScanStats& s = bna.bna_stats;
    bnafile_scan(input, s);
    if (shell.abort_flag != 0)
        return;
    // The map window's view of the import file takes the converted file's extent.
    if (bna_view_extent_hook) {
        bna_view_extent_hook(input);
        if (shell.abort_flag != 0)
            return;
    }
    if (s.curves + s.polygons + s.points == 0) {
        message_wait(std::string("No convertable points, polygons or lines present in:") + crlf + input, kind::ok);
        shell.abort_flag = -1;
        return;
    }
    if (project.batch_file_number > 0 && convert.option_text.empty()) {
        // Logged when the dialog was cancelled: nothing was written then.
        return;
    }
    if (project.batch_file_number == 0) {
        QuorMIFForm form;
        QuorMIFView& v = form.view();
        v.bna_name = to_upper(path_filename(trim_blanks(shell.input_dataset_name)));
        v.xmin = single2text(s.xmin);
        v.xmax = single2text(s.xmax);
        v.ymin = single2text(s.ymin);
        v.ymax = single2text(s.ymax);
        form.preselect_units(mif_unit_item(workspace.project_record.map_unit));
        statusbar_change(13);
        // Set before the dialog is shown, so that a cancelled dialog leaves the conversion marked
        // as stopped. The files are written only if the flag is back at 0 by the test after the
        // pass.
        shell.abort_flag = -1;
        if (!command_form_shown(form))
            return;
    }
    shell.error_context = context_bna_file;
    const Pass pass = s.polygons > 0 ? Pass::polygons : s.curves > 0 ? Pass::lines : Pass::points;
    // Three columns need a second label on every object, because each MID row must have as many
    // fields as the header declares. With 10 objects and 9 second labels the file gets two columns
    // and those 9 labels are dropped.
    const bool three = s.second_labels == s.objects;
    MifWriter writer(pass, three);
    writer.header(std::string("Version 300") + crlf + "Charset \"WindowsLatin1\"" + crlf + "Delimiter \",\"" + crlf +
                  coordsys_line(convert.option_text, s) + crlf);
    writer.header(three ? std::string("Columns 3") + crlf + " ID Integer" + crlf + " Label_1 Char(32)" + crlf +
                              " Label_2 Char(32)" + crlf
                        : std::string("Columns 2") + crlf + " ID Integer" + crlf + " Label Char(32)" + crlf);
    writer.header(std::string("Data") + crlf + crlf);

    const char* what = pass == Pass::polygons ? "Converting polygons from "
                       : pass == Pass::lines  ? "Converting lines/flows from "
                                              : "Converting points from ";
    wait.open(what + to_upper(path_filename(input)) + "...");
    bna_each_object(file_bytes(input),
                    [&](const std::string& line, const bnaio::Header& h, const std::vector<BnaVertex>& points) {
                        writer.record(line, points, h.count);
                    });
    wait.close();
    if (shell.abort_flag != 0)
        return; // stopped: nothing written
    // Up to here both texts exist only in memory, so a stop leaves the old targets as they were.
    // The MID goes first: once the new MIF is in place, its labels are there already.
    file_replace(mid_path, writer.mid());
    file_replace(mif_path, writer.mif());
    shell.error_context = 0;
    std::string report = "BNAfile sucessfully converted to MapInfo MID/MIF format";
    if (writer.left_out() > 0)
        report += std::string(crlf) + crlf + std::to_string(writer.left_out()) +
                  (pass == Pass::polygons ? " line and point objects were" : " point objects were") +
                  " not converted: a MIF file holds the objects of one kind only";
    statusbar_change(prompt::idle);
    message_wait(report, kind::ok);
}

} // namespace
} // namespace bna2mif_detail

void conv_BNA2MIF_effe()
{
    // Declared outside the guarded body, so that it lives until the failure report has been dealt
    // with.
    LongOperation wait;
    guarded(
        "conv_BNA2MIF_effe", [&] { bna2mif_detail::convert_to_mif(wait); }, [] {},
        [](const RunError&) {
            return FailureReport{.context = bna2mif_detail::context_bna_file,
                                 .detail = trim_blanks(shell.input_file_path)};
        });
}

namespace bna2mif_detail {
namespace {
// Runs during static initialisation. The caption must match the table's text character by
// character, the ampersand included, or connect_conversion raises a programming error.
const bool mif_writer_row = connect_conversion("BNA -> Map&Info (MIF)", &conv_BNA2MIF_effe);
} // namespace
} // namespace bna2mif_detail

} // namespace qv
