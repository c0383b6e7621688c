// The MOSS conversions. Reading: the file is checked and scanned first, so
// that each object's kind is known before it is written. Writing: X and Y
// right-aligned in 12 characters each and a pen code, 26 characters a line,
// which the check reads back as width 12 with pen codes; a polygon's
// islands start with pen code 1, a line keeps no point that returns to its
// first. Both outputs replace their target only when complete.
#include "bna/bna_format.h"
#include "bna/bnafile.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/mif.h"
#include "convert/moss.h"
#include "platform/files.h"
#include "project/questions.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace mossconv_detail {
namespace {

// Registers two menu conversions, each run through a guarded wrapper that owns the progress
// window. The reading direction works on the text and per-object facts that the check and scan
// left in the shared moss state, walking the text with one running position, so each object must
// consume exactly its own lines. The writing direction is driven by a callback per BNA object and
// builds each body before its header, because the header needs the final line count. Both collect
// the whole output in memory, and a stop request returns before the target is replaced.
constexpr int mossconv_context_moss = 211;
constexpr int coordinate_width = 12;
constexpr std::size_t label_width = 32;

// `at` and `line` belong to the caller: successive calls continue through the text from where the
// last one ended.
std::string lines_of_file_text(const std::string& text, std::size_t& at, std::string& line)
{
    asciitext_read(text, at, line);
    return line;
}

// A coordinate line of the BNA output, in the form bnafile_printxy writes.
std::string bna_xy(float x, float y)
{
    return bnaio::xy_fixed_text(x, y) + crlf;
}

void convert_moss(LongOperation& wait)
{
    const std::string input = path_expand(trim_blanks(shell.input_file_path));
    const std::string output = path_expand(trim_blanks(shell.output_file_path));
    moss_check(input, false);
    if (shell.abort_flag != 0)
        return;
    // The scan needs the layout that moss_check has just stored, so the two calls cannot be
    // swapped.
    moss_scan(input);
    if (shell.abort_flag != 0)
        return;
    // A reference into the global moss state, as is `text` below; nothing called during the loop
    // may scan another file.
    const MossCounts& counts = moss.counts;
    bool as_lines = false;
    // Asked only when the file mixes closed and open objects. Any ring break in the file rules the
    // question out, so objects with islands are never turned into lines.
    if (counts.closed >= 1 && counts.open >= 1 && counts.ring_breaks == 0) {
        statusbar_change(3);
        as_lines = question_ask(std::string("In a Moss file no distinction is made between a closed polygon boundary "
                                            "and a line(road) that begins and ends in the same point") +
                                    crlf + crlf + "Do you wish to treat polygons as circular lines?",
                                reply::style_yes_no, "Define output") == reply::yes;
    }
    shell.error_context = mossconv_context_moss;
    wait.open("Converting " + to_upper(path_filename(input)) + " to " + to_upper(output) + "...");
    const std::string& text = counts.text;
    std::size_t at = 0;
    std::string header, line, bna;
    const MossLayout layout = moss.layout;
    std::int32_t done = 0;
    const auto total = static_cast<std::int32_t>(counts.objects.size());
    for (const MossObject& object : counts.objects) {
        // Skips blank lines ahead of a header. The loop ends only on a line with text, so it
        // relies on the scan having counted no more objects than there are headers.
        do
            lines_of_file_text(text, at, header);
        while (header.find_last_not_of(' ') == std::string::npos);
        // substr counts from 0, so 15 and 47 are header columns 16 and 48.
        const std::string label = trim_blanks(header.substr(15, label_width));
        const std::int64_t n = std::stoll(trim_blanks(header.substr(47, 8)));
        // Each ring break adds one point to the BNA object, a return to the first point. The count
        // precedes the points, so ring_breaks must agree with the starts_ring test below.
        std::int64_t count = n + object.ring_breaks;
        const auto point = [&](float& x, float& y, int& pen) {
            lines_of_file_text(text, at, line);
            const MossPoint p = moss_read_point(line, layout);
            x = p.x;
            y = p.y;
            pen = p.pen;
        };
        float x0 = 0, y0 = 0;
        int pen = 0;
        point(x0, y0, pen);
        // The ends are compared as text, so two values that are written alike count as the same
        // point.
        const bool differ =
            single2dottext(x0) != single2dottext(object.x_last) || single2dottext(y0) != single2dottext(object.y_last);
        // A negative count marks a line in BNA. One-point objects stay positive, and an object
        // with ring breaks stays a polygon even if its ends differ.
        if (count > 1 && (as_lines || (object.ring_breaks == 0 && differ)))
            count = -count;
        ++done;
        bna += "\"" + label + "\",\"" + std::to_string(done) + "\"," + std::to_string(count) + crlf;
        bna += bna_xy(x0, y0);
        std::int32_t rings = 0;
        for (std::int64_t k = 2; k <= n; ++k) {
            float x = 0, y = 0;
            point(x, y, pen);
            // Without pen codes, a negative X is the mark of a new ring; the sign is then dropped
            // to get the real coordinate.
            const bool starts_ring = pen > 0 || (layout.pen_codes != 6 && x < 0);
            if (layout.pen_codes != 6 && x < 0)
                x = std::fabs(x);
            if (starts_ring) {
                // The first break needs no return, since the outer ring has just ended. Each later
                // one first goes back to the object's first point, and the last return follows the
                // loop: two breaks give two extra points.
                if (rings > 0)
                    bna += bna_xy(x0, y0);
                ++rings;
            }
            bna += bna_xy(x, y);
        }
        if (rings > 0)
            bna += bna_xy(x0, y0);
        progress_count(done, total);
        if (shell.abort_flag != 0) {
            wait.close();
            return;
        }
    }
    wait.close();
    bna += bna_end_marks;
    file_replace(output, bna);
    shell.error_context = 0;
    statusbar_change(prompt::idle);
    std::string report =
        std::string("Conversion completed successfully!") + crlf + "Feature ID was added as secondary label";
    report += bna_selection_overwritten(output);
    message_wait("For your convenience: " + report, kind::ok);
}

// X or Y right-aligned in 12 characters, at most 7 significant digits (fewer
// only where an exponent would not fit).
std::string moss_number(float value)
{
    std::string text = trim_blanks(single2dottext(value));
    // Retries with fewer digits until the text fits: -1.234567E-10 has 13 characters, and 6 digits
    // give -1.23457E-10, which has 12.
    for (int digits = 6; text.size() > coordinate_width && digits >= 1; --digits) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.*G", digits, static_cast<double>(value));
        text = buffer;
    }
    // The min keeps the unsigned subtraction from wrapping if the text is still longer than the
    // field.
    return std::string(coordinate_width - std::min<std::size_t>(coordinate_width, text.size()), ' ') + text;
}

std::string moss_line(float x, float y, int pen)
{
    // Nothing separates X from Y, so two full fields touch and only the column positions tell them
    // apart.
    return moss_number(x) + moss_number(y) + (pen ? " 1" : " 0") + crlf;
}

std::string moss_header(std::int32_t id, const std::string& label, std::int64_t lines)
{
    char id_text[32];
    // Expects a negative id: -1 becomes "-0001". Five characters hold down to -9999, and with 10
    // blanks, 32 of label and 8 of count they make the 55 of a header.
    std::snprintf(id_text, sizeof id_text, "-%04d", -id);
    std::string padded = label.substr(0, std::min(label.size(), label_width));
    padded.resize(label_width, ' ');
    if (lines > 99999999)
        raise_condition("An object of " + std::to_string(lines) + " points does not fit a MOSS header",
                        mossconv_context_moss);
    char count_text[32];
    std::snprintf(count_text, sizeof count_text, "%08lld", static_cast<long long>(lines));
    return std::string(id_text) + std::string(10, ' ') + padded + count_text + crlf;
}

void convert_to_moss(LongOperation& wait)
{
    const std::string input = path_expand(trim_blanks(shell.input_file_path));
    const std::string output = path_expand(trim_blanks(shell.output_file_path));
    shell.error_context = 301;
    shell.abort_flag = 0;
    wait.open("Converting " + to_upper(path_filename(input)) + "to " + to_upper(path_filename(output)) + "...");
    shell.error_detail_text = input; // a fault of the BNA file names it
    std::string out;
    std::int32_t id = 0;
    bna_each_object(file_bytes(input),
                    [&](const std::string&, const bnaio::Header& h, const std::vector<BnaVertex>& points) {
                        const auto n = points.size();
                        // An object without points gets no header and uses up no id.
                        if (n == 0)
                            return;
                        // The id stops at -9999 to keep its field width, so every object after the
                        // 9999th shares that id.
                        if (id > -9999)
                            --id;
                        const bool line_object = h.count < 0;
                        std::string body;
                        std::int64_t written = 0;
                        const BnaVertex& first = points[0];
                        const auto equals_first = [&](const BnaVertex& p) { return p.x == first.x && p.y == first.y; };
                        body += moss_line(first.x, first.y, 0);
                        ++written;
                        std::int32_t returns = 0;
                        for (std::size_t k = 1; k < points.size(); ++k) {
                            const BnaVertex& p = points[k];
                            if (line_object) {
                                // A line that ends where it began reads back open without its last point.
                                if (k + 1 == points.size() && equals_first(p))
                                    continue;
                                body += moss_line(p.x, p.y, 0);
                            } else {
                                // Looks at the source points, not the written ones, so an island
                                // is still recognised when the return before it was left out.
                                const bool island = k >= 2 && equals_first(points[k - 1]);
                                // Only the first return, which closes the outer ring, is written.
                                // A B C A D E D A becomes A B C A, D with pen 1, E, D: seven lines
                                // and one break, from which the reading direction restores the
                                // eighth point.
                                if (equals_first(p) && ++returns > 1)
                                    continue;
                                body += moss_line(p.x, p.y, island ? 1 : 0);
                            }
                            ++written;
                        }
                        // Uses `written`, not the BNA count, because skipped returns make the body
                        // shorter.
                        out += moss_header(id, h.first_label, written) + body;
                    });
    wait.close();
    if (shell.abort_flag != 0)
        return; // stopped: nothing written
    file_replace(output, out);
    shell.error_context = 0;
    statusbar_change(prompt::idle);
    message_wait("Successfully converted " + input + crlf + "to " + output, kind::ok);
}

} // namespace
} // namespace mossconv_detail

void conv_Moss2BNA_effe()
{
    // Declared outside the guarded call so that it can still be closed when the conversion ends
    // early, including before it was opened.
    LongOperation wait;
    guarded("conv_Moss2BNA_effe", [&] { mossconv_detail::convert_moss(wait); });
    wait.close();
    shell.error_context = 0;
}

void conv_bna2moss_effe()
{
    LongOperation wait;
    guarded("conv_bna2moss_effe", [&] { mossconv_detail::convert_to_moss(wait); });
    wait.close();
    // Needed for the stopped path, which returns with the context still set.
    shell.error_context = 0;
}

namespace mossconv_detail {
namespace {
// Initialised at program start for its side effect; the second entry is connected only if the
// first call returned true.
const bool moss_rows =
    connect_conversion("&Moss -> BNA", &conv_Moss2BNA_effe) && connect_conversion("BNA -> Mos&s", &conv_bna2moss_effe);
} // namespace
} // namespace mossconv_detail

} // namespace qv
