// The MOSS file check and scan.
#include "convert/moss.h"

#include "bna/bnascan.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/mif.h"
#include "mapfiles/fileinfo.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/mapcoordinate.h"
#include "mapfiles/state.h"
#include "platform/numberread.h"
#include "platform/state_registry.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace qv {

// Checks that a text has the layout of a MOSS file, then reads it whole to count its objects and
// find their extent. moss_check samples the first lines and leaves the layout in moss and the
// first point in mapfiles.work_extent. moss_scan starts from both, so it must follow a check that
// succeeded. Both cut a coordinate line with moss_read_point, and both return nothing, so callers
// look at shell.abort_flag. The two info functions run these steps quietly and turn the result
// into text.
MossState moss;

namespace moss_detail {
namespace {

// A state reset replaces layout and counts together, so no layout of an earlier file stays behind.
const bool registered = register_state_reset([] { moss = MossState{}; });

constexpr int context_moss = 211;
// The count field is the last of the header: it starts at 47 and is 8 wide, which gives 55.
constexpr std::size_t header_width = 55;
constexpr int lines_checked = 1000;

// The file's lines without their ends (CR LF, LF or a lone CR).
class Lines {
public:
    // Keeps a reference to the text, which must outlive the reader and stay unchanged while it is
    // in use.
    explicit Lines(const std::string& text) : text_(text) {}
    bool next(std::string& line)
    {
        if (!asciitext_read(text_, at_, line))
            return false;
        ++number_;
        return true;
    }
    // Whether only blank lines are left.
    bool at_end() const { return text_.find_first_not_of(" \r\n", at_) == std::string::npos; }
    std::int64_t number() const { return number_; }

private:
    const std::string& text_;
    std::size_t at_ = 0;
    std::int64_t number_ = 0;
};

std::string field(const std::string& text, std::size_t from, std::size_t width)
{
    // A start beyond the end would make substr throw; a short line gives an empty field instead,
    // which the number readers refuse.
    return from < text.size() ? text.substr(from, width) : std::string();
}

// The whole number of a header's count field, or -1 when it is none.
std::int64_t header_count(const std::string& header)
{
    const std::string text = trim_blanks(field(header, 47, 8));
    // Digits alone pass, so a sign, a point or a blank in the middle gives -1. The length limit of
    // 9 keeps the value small. A count of 0 is returned as 0, and callers refuse it together with
    // -1.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(text);
}

bool has_pen_code(const std::string& line)
{
    if (line.size() < 2)
        return false;
    // Looks at the last two characters alone, a blank and then 0 or 1; a line of coordinates that
    // happens to end this way counts as having a pen code.
    const std::string tail = line.substr(line.size() - 2);
    return tail == " 0" || tail == " 1";
}

// A coordinate field: blanks around one decimal number ("." or "," as
// separator, an exponent allowed). Anything else, a blank field included, is
// no coordinate: NaN, which the scan refuses naming the line; a number no
// Single holds is an infinity of its sign, refused as out of range.
float coordinate_value(std::string_view text)
{
    const std::size_t from = text.find_first_not_of(' ');
    if (from == std::string_view::npos)
        return std::numeric_limits<float>::quiet_NaN();
    text = text.substr(from, text.find_last_not_of(' ') + 1 - from);
    std::size_t at = 0;
    // Passes over a run of digits from the current place and returns how many there were.
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - start;
    };
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    // Digits on both sides of the separator add up, so ".5" and "5." are numbers and "." is not.
    std::size_t mantissa = digits();
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        mantissa += digits();
    }
    bool whole = mantissa > 0;
    if (whole && at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
        ++at;
        if (at < text.size() && (text[at] == '-' || text[at] == '+'))
            ++at;
        // An exponent letter needs digits after it: "1E" is refused, "1E5" is accepted.
        whole = digits() > 0;
    }
    // Text left over after the number, as in "12 3" or "12a", makes the field no coordinate.
    if (!whole || at != text.size())
        return std::numeric_limits<float>::quiet_NaN();
    std::string point(text);
    std::replace(point.begin(), point.end(), ',', '.');
    // The size is judged as a double, before the value becomes a float: 1e39 gives plus infinity
    // and -1e39 minus infinity.
    if (const double value = std::strtod(point.c_str(), nullptr); !(std::fabs(value) <= FLT_MAX))
        return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(value));
    return text2single(text);
}

// A pen code: 0 or 1 by the one rule; -1 for anything else ("ab", "0x"),
// which the scan refuses with the line.
int pen_value(std::string_view text)
{
    const std::optional<double> pen = number_read(text);
    return pen && (*pen == 0 || *pen == 1) ? static_cast<int>(*pen) : -1;
}

} // namespace
} // namespace moss_detail

MossPoint moss_read_point(const std::string& line, const MossLayout& layout)
{
    MossPoint p;
    const auto cw = static_cast<std::size_t>(layout.coord_width);
    // A width of 0 or less means free format: the line is split into words at blanks and commas
    // instead of fixed columns.
    if (layout.coord_width <= 0) {
        std::string text = line;
        for (char& c : text)
            if (c == ',')
                c = ' ';
        std::vector<std::string> words;
        for (std::size_t at = text.find_first_not_of(' '); at != std::string::npos;) {
            const std::size_t end = text.find(' ', at);
            words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? end : text.find_first_not_of(' ', end);
        }
        // A missing word is passed on as an empty text and becomes NaN, so a line that is too
        // short is refused and not read as 0.
        p.x = moss_detail::coordinate_value(words.size() >= 1 ? words[0] : std::string());
        p.y = moss_detail::coordinate_value(words.size() >= 2 ? words[1] : std::string());
        if (layout.pen_codes == 6 && words.size() >= 3)
            p.pen = moss_detail::pen_value(words[2]);
        return p;
    }
    p.x = moss_detail::coordinate_value(moss_detail::field(line, 0, cw));
    // Layout 6 has a pen code in the last two characters, layout 7 has none and y takes the rest
    // of the line. With width 10 and layout 6, a line of 22 has x at 0 to 9, y at 10 to 19 and the
    // pen at 20 to 21.
    if (layout.pen_codes == 6) {
        // The subtraction is unsigned, so a line shorter than x and pen together must give 0 here
        // and not a huge width.
        const std::size_t y_width = line.size() >= cw + 2 ? line.size() - cw - 2 : 0;
        p.y = moss_detail::coordinate_value(moss_detail::field(line, cw, y_width));
        p.pen = moss_detail::pen_value(moss_detail::field(line, line.size() >= 2 ? line.size() - 2 : 0, 2));
    } else {
        p.y = moss_detail::coordinate_value(moss_detail::field(line, cw, std::string::npos));
    }
    return p;
}

namespace moss_detail {
namespace {

std::string cant_read(const std::string& name)
{
    return std::string(crlf) + "Can't read input file:" + name + crlf;
}

} // namespace
} // namespace moss_detail

void moss_check(const std::string& name, bool quiet)
{
    TraceFrame frame("moss_check");
    shell.abort_flag = 0;
    shell.error_detail_text.clear();
    std::string detail;
    try {
        const std::string text = file_bytes(path_expand(name));
        // The checks sit in a lambda so that a return from any of them still reaches the shared
        // ending below, which shows and stores the detail.
        [&] {
            if (text.empty()) {
                detail = "File " + name + " is empty";
                return;
            }
            std::string first;
            // Collecting up to 60 characters is enough to tell a longer line from one of exactly
            // 55 without copying all of it.
            for (std::size_t i = 0; i < text.size() && first.size() < 60; ++i) {
                const char c = text[i];
                if (c == '\r' || c == '\n')
                    break;
                // The cast keeps letters above 127, which would be negative as a signed char;
                // control characters are left out of the count.
                if (static_cast<unsigned char>(c) > 30)
                    first += c;
            }
            if (first.size() != moss_detail::header_width) {
                // The added blanks make the line long enough for the substr calls below, even when
                // it is empty.
                std::string padded = first + std::string(moss_detail::header_width, ' ');
                detail = moss_detail::cant_read(name) + "First line in file does not agree with MOSS format" + crlf +
                         crlf + "ID:    " + padded.substr(0, 5) + crlf + "Type:  " + padded.substr(5, 10) + crlf +
                         "Label: " + padded.substr(15, 32) + crlf + "NofXYs:" + padded.substr(47, 8) + crlf + padded;
                shell.error_context = moss_detail::context_moss;
                return;
            }
            moss_detail::Lines lines(text);
            std::string header;
            // Starts again from the top: the loop above looked at the raw text without moving this
            // reader.
            lines.next(header);
            std::int64_t remaining = moss_detail::header_count(header);
            if (remaining <= 0) {
                detail = moss_detail::cant_read(name) + "File contains non-MOSS data:" + crlf + header;
                return;
            }
            MossLayout layout;
            layout.coord_width = -1;
            std::string previous = header, line, first_coordinates;
            std::size_t width = 0;
            // Samples at most 1000 coordinate lines, headers not counted. A file that ends inside
            // an object passes here and is refused by moss_scan.
            for (int checked = 0; checked < moss_detail::lines_checked && lines.next(line); ++checked) {
                if (width == 0) {
                    width = line.size();
                    first_coordinates = line;
                    // Two fields of equal width, with or without the two characters of the pen
                    // code, always add up to an even length.
                    if (width % 2 != 0) {
                        detail = moss_detail::cant_read(name) +
                                 "File does NOT contain correct fixed format coordinate data;" + crlf +
                                 "X and Y coordinate must be of equal width" + crlf + line + crlf;
                        return;
                    }
                } else if (line.size() != width) {
                    detail = moss_detail::cant_read(name) +
                             "File does not contain fixed format coordinate data:" + crlf + previous + crlf + line +
                             crlf;
                    return;
                }
                previous = line;
                // A single line without a pen code turns the whole file into layout 7.
                if (!moss_detail::has_pen_code(line))
                    layout.pen_codes = 7;
                // Once an object has all its lines the next one must be a header, unless only
                // blank lines are left.
                if (--remaining == 0 && !lines.at_end()) {
                    lines.next(header);
                    previous = header;
                    remaining = moss_detail::header_count(header);
                    if (remaining <= 0) {
                        detail = moss_detail::cant_read(name) + "File contains non-MOSS data:" + crlf + header;
                        return;
                    }
                }
            }
            const auto w = static_cast<std::int32_t>(width);
            // A line of 22 with pen codes gives 11 - 1 = 10 for each coordinate; a line of 20
            // without them gives 10.
            layout.coord_width = layout.pen_codes == 6 ? w / 2 - 1 : w / 2;
            moss.layout = layout;
            // The first point seeds the lower corner of the extent, from which moss_scan starts.
            // It is read again there, and refused there if it is no coordinate.
            const MossPoint p = moss_read_point(first_coordinates, layout);
            mapfiles.work_extent.xmin = p.x;
            mapfiles.work_extent.ymin = p.y;
        }();
    } catch (const RunError& error) {
        detail = "File " + to_upper(name) + " is corrupt:" + crlf + error.what();
    }
    // Success leaves the abort flag at 0 as set at the start.
    if (detail.empty())
        return;
    if (!quiet)
        message_wait(std::string(product_name) + " regrets: " + detail, kind::regret);
    // After the message, whose display starts from a clean error state.
    shell.error_detail_text = detail;
    shell.abort_flag = -1;
}

void moss_scan(const std::string& name)
{
    guarded("moss_scan", [&] {
        shell.error_context = moss_detail::context_moss;
        MossCounts counts;
        WorkExtent& e = mapfiles.work_extent;
        // The extent starts as the single point moss_check left there, and point() widens it with
        // each line.
        e.xmax = e.xmin;
        e.ymax = e.ymin;
        // The text is kept in the counts, so it passes into moss together with the objects.
        counts.text = file_bytes(path_expand(name));
        const std::string& text = counts.text;
        moss_detail::Lines lines(text);
        const MossLayout& layout = moss.layout;
        std::string header, previous_header, line;
        // Shows the header of the last finished object and the current one, which brackets the
        // place of the error.
        const auto fail = [&](const std::string& what) {
            raise_condition("File " + name + crlf + what + crlf + previous_header + crlf + header,
                            moss_detail::context_moss);
        };
        // Fixed-format lines are all as wide as the check found them: one
        // cut short or run on would read its digits into the wrong field.
        const std::size_t width =
            layout.coord_width > 0 ? 2 * static_cast<std::size_t>(layout.coord_width) + (layout.pen_codes == 6 ? 2 : 0)
                                   : 0;
        // Reads and checks one coordinate line. The width comes first, then the syntax, then the
        // range, and the extent is widened only by points that passed all three.
        const auto point = [&] {
            if (!lines.next(line))
                fail("Incomplete object definition at end of file");
            if (width > 0 && line.size() != width)
                fail("Line " + std::to_string(lines.number()) + " holds " + std::to_string(line.size()) +
                     " characters where the coordinate lines of the file hold " + std::to_string(width));
            const MossPoint p = moss_read_point(line, layout);
            if (std::isnan(p.x) || std::isnan(p.y) || p.pen < 0)
                fail("Syntax error in file about line " + number_text(lines.number()));
            if (!map_coordinate(p.x) || !map_coordinate(p.y))
                fail("Line " + std::to_string(lines.number()) + " holds a coordinate " + beyond_map_coordinates);
            local_minmax(p.x, p.y);
            return p;
        };
        while (!lines.at_end()) {
            lines.next(header);
            // Trailing blanks are ignored, so the count must end exactly in column 55. For a blank
            // line npos + 1 wraps to 0, which refuses it between two objects.
            if (header.find_last_not_of(' ') + 1 != moss_detail::header_width)
                fail("Syntax error in file about line " + number_text(lines.number()));
            const std::int64_t n = moss_detail::header_count(header);
            if (n <= 0)
                fail("The header in line " + std::to_string(lines.number()) + " does not count its coordinate lines" +
                     " with a positive whole number");
            MossObject object;
            // An object of one line leaves last equal to first, and the loop below does not run.
            const MossPoint first = point();
            MossPoint last = first;
            for (std::int64_t k = 2; k <= n; ++k) {
                last = point();
                // A new ring shows as pen code 1, or as a negative x in files without pen codes.
                // The first point is not tested, so the count is of rings beyond the first.
                if (layout.pen_codes == 6 ? last.pen == 1 : last.x < 0)
                    ++object.ring_breaks;
            }
            object.x_last = last.x;
            object.y_last = last.y;
            counts.ring_breaks += object.ring_breaks;
            // One line is a point. Otherwise equal end points or a ring break make the object
            // closed, and the rest are open: 0 0, 5 0, 5 5 counts as open, and with 0 0 added at
            // the end as closed.
            if (n == 1)
                ++counts.points;
            else if ((first.x == last.x && first.y == last.y) || object.ring_breaks > 0)
                ++counts.closed;
            else
                ++counts.open;
            counts.objects.push_back(object);
            previous_header = header;
        }
        // Stored after the whole file has been read, so a scan that fails leaves the earlier
        // counts as they were. The line reader still refers to the moved text and must not be used
        // from here on.
        moss.counts = std::move(counts);
        shell.error_context = 0;
    });
}

std::string moss_info_header(const std::string& path)
{
    // Quiet, because the caller shows the returned text: the detail of a failed check takes the
    // place of the header information.
    moss_check(path, true);
    if (shell.abort_flag != 0)
        return shell.error_detail_text;
    return std::string("File Type:  Moss input file") + crlf + "Map units:  Positive decimals" + crlf;
}

std::string moss_info_full(const std::string& path)
{
    // Must come before moss_scan, which relies on the layout and the first point set here; a
    // failure of either gives an empty text.
    moss_check(path, true);
    if (shell.abort_flag != 0)
        return {};
    moss_scan(path);
    if (shell.abort_flag != 0)
        return {};
    const WorkExtent& e = mapfiles.work_extent;
    const auto coordinate = [](float value) {
        std::int32_t width = -12;
        return significant2text(0, value, width);
    };
    const auto count = [](std::int32_t value) {
        std::int32_t width = 6;
        return significant2text(value, 0, width);
    };
    std::string text = std::string("Map dimensions:") + crlf + coordinate(e.xmin) + "  -  " + coordinate(e.ymin) +
                       crlf + coordinate(e.xmax) + "  -  " + coordinate(e.ymax) + crlf + crlf +
                       "Contents (objects):" + crlf;
    const MossCounts& c = moss.counts;
    // Kinds that do not occur get no line.
    if (c.points > 0)
        text += "Points:     " + count(c.points) + crlf;
    if (c.open > 0)
        text += "Lines:      " + count(c.open) + crlf;
    if (c.closed > 0)
        text += "Polygons:   " + count(c.closed) + crlf;
    return text;
}

namespace moss_detail {
namespace {
// Hands both functions to their hooks during static initialisation; the second is filled when the
// first call returned true.
const bool info_filled = moss_header_info.fill(moss_info_header) && moss_full_info.fill(moss_info_full);
} // namespace
} // namespace moss_detail

} // namespace qv
