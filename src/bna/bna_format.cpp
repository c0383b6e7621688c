// The BNA text format: header parsing, the coordinate reader, number forms.
#include "bna/bna_format.h"

#include "mapfiles/mapcoordinate.h"
#include "platform/run_error.h"

#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv::bnaio {

namespace bna_format_detail {
namespace {
constexpr std::string_view quote_comma = "\",";

// A token as a message quotes it: a long one (a damaged file may hold a
// number of millions of digits) is cut, saying how long it is.
std::string quoted_token(std::string_view token)
{
    constexpr std::size_t shown = 40;
    if (token.size() <= shown)
        return std::string(token);
    return std::string(token.substr(0, shown)) + "... (" + std::to_string(token.size()) + " characters)";
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The end-of-file mark: converters write ten after the last line end.
constexpr char end_mark = '\x1A';

// Whether `text` holds nothing but blanks, marks and a line end.
bool only_marks(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n\x1A") == std::string_view::npos;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The longest leading number of `text` (sign, digits, point, digits,
// exponent); its length, 0 when there is none.
std::size_t number_length(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            ++j;
        const std::size_t from = j;
        while (j < text.size() && is_digit(text[j]))
            ++j;
        if (j > from)
            i = j;
    }
    return i;
}

double to_double(std::string_view number)
{
    // The common form in place; an exponent "D", a leading "+" and values
    // out of range take the general way below.
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc() && end == number.data() + number.size())
        return value;
    std::string c_text(number);
    for (char& c : c_text) {
        if (c == 'D' || c == 'd')
            c = 'E';
    }
    return std::strtod(c_text.c_str(), nullptr);
}

// %.*g with "E" and at least two exponent digits, as the readers expect.
std::string g_text(double value, int digits)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
    return buffer;
}
} // namespace
} // namespace bna_format_detail

std::int32_t count_value(std::string_view text)
{
    while (!text.empty() && bna_format_detail::is_blank(text.front()))
        text.remove_prefix(1);
    const std::size_t length = bna_format_detail::number_length(text);
    if (length == 0)
        return 0;
    const double value = std::nearbyint(bna_format_detail::to_double(text.substr(0, length))); // halves to even
    if (!(std::fabs(value) <= 2147483647.0))
        raise_error(err::overflow, "Overflow: the count " + std::string(text.substr(0, length)) + " is too large");
    return static_cast<std::int32_t>(value);
}

Header parse_header(std::string_view line)
{
    Header header;
    header.pair = line.find(bna_format_detail::quote_comma);
    if (header.pair == npos)
        return header;
    if (header.pair > 1)
        header.first_label = std::string(line.substr(1, header.pair - 1));
    const std::size_t second = line.find(bna_format_detail::quote_comma, header.pair + 2);
    if (second != npos) {
        header.has_second_label = true;
        const std::size_t from = header.pair + 3;
        if (second > from)
            header.second_label = std::string(bna_format_detail::trim(line.substr(from, second - from)));
    }
    const std::size_t last = line.rfind(bna_format_detail::quote_comma);
    header.has_count = true;
    std::string_view rest = line.substr(last + 2);
    while (!rest.empty() && bna_format_detail::is_blank(rest.front()))
        rest.remove_prefix(1);
    header.count_read = bna_format_detail::number_length(rest) > 0;
    header.count = count_value(rest);
    return header;
}

Kind kind_of(std::int32_t count)
{
    if (count == 1)
        return Kind::point;
    if (count == 2)
        return Kind::circle;
    if (count == -1)
        return Kind::single_point_line;
    if (count < 0)
        return Kind::line;
    return Kind::polygon;
}

void Reader::fail(int number, const std::string& what) const
{
    raise_error(number, "Line " + std::to_string(line_number_) + ": " + what);
}

bool Reader::read_line(std::string& line)
{
    if (has_pending_) {
        if (!bna_format_detail::trim(std::string_view(pending_).substr(pending_at_)).empty())
            fail(err::type_mismatch, "more coordinates than the count of the header \"" + last_header_ + "\" gives");
        has_pending_ = false;
    }
    if (ended_ || !source_(line))
        return false;
    ++line_number_;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (at_end_mark(line)) {
        line.clear();
        return false;
    }
    return true;
}

// The mark ends the text where it stands. After text on its line it cuts
// that line short, as a file cut inside its last line; text after it would
// be lost unread. Both are refused; marks, blanks and empty lines after it
// are the end.
bool Reader::at_end_mark(const std::string& line)
{
    const std::size_t mark = line.find(bna_format_detail::end_mark);
    if (mark == npos)
        return false;
    if (!bna_format_detail::trim(std::string_view(line).substr(0, mark)).empty())
        fail(err::input_past_end, "the end-of-file mark (a character of code 26) stands inside the line, before its "
                                  "line end: the file was cut short there");
    const std::int64_t mark_line = line_number_;
    const auto after_mark = [&] {
        fail(err::type_mismatch,
             "text follows the end-of-file mark (a character of code 26)" +
                 (line_number_ == mark_line ? std::string() : " of line " + std::to_string(mark_line)) +
                 ": the file ends at the mark, and that text would be lost");
    };
    if (!bna_format_detail::only_marks(std::string_view(line).substr(mark)))
        after_mark();
    std::string rest;
    while (source_(rest)) {
        ++line_number_;
        if (!bna_format_detail::only_marks(rest))
            after_mark();
    }
    ended_ = true;
    return true;
}

TextEnd text_end(std::string_view tail, bool whole)
{
    // The tail of blanks, line ends and marks, where the first line end and
    // the first mark in text order are kept, then the last line up to its
    // start (the end of it is shown).
    std::size_t first_mark = npos, first_line_end = npos;
    bool in_line = false, line_whole = false;
    std::string last;
    for (std::size_t at = tail.size(); at > 0 && !line_whole && last.size() <= 60; --at) {
        const char c = tail[at - 1];
        const bool line_end = c == '\n' || c == '\r';
        if (in_line && line_end)
            line_whole = true;
        else if (in_line)
            last.insert(last.begin(), c);
        else if (line_end)
            first_line_end = at - 1;
        else if (c == bna_format_detail::end_mark)
            first_mark = at - 1;
        else if (c != ' ' && c != '\t') {
            in_line = true;
            last.insert(last.begin(), c);
        }
    }
    TextEnd end;
    end.known = whole || line_whole || last.size() > 60;
    if (!in_line)
        return end; // nothing but blanks, line ends and marks: no last line
    // The last line ends well when a line end comes before the first mark.
    end.cut = !(first_line_end != npos && (first_mark == npos || first_line_end < first_mark));
    if (last.size() > 60)
        last = "..." + last.substr(last.size() - 57);
    end.last_line = last;
    return end;
}

void refuse_cut(const TextEnd& end)
{
    if (!end.cut)
        return;
    raise_error(err::input_past_end, "The last line \"" + end.last_line +
                                         "\" has no line end: the file was cut short there, and its last number may "
                                         "be the beginning of a longer one");
}

float Reader::read_value()
{
    for (;;) {
        if (!has_pending_) {
            // The line is read into pending_, whose room serves every line.
            std::string& line = pending_;
            const auto past_end = [&] {
                raise_error(err::input_past_end, "Input past end of file: the points of \"" + last_header_ +
                                                     "\" end before its count is reached");
            };
            if (ended_ || !source_(line))
                past_end();
            ++line_number_;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (at_end_mark(line))
                past_end();
            const std::string_view text = bna_format_detail::trim(line);
            if (text.empty())
                continue;
            if (text.front() == '"')
                fail(err::type_mismatch,
                     "a coordinate is missing: the header \"" + last_header_ + "\" counts more points than follow it");
            pending_at_ = 0;
            has_pending_ = true;
        }
        const std::size_t comma = pending_.find(',', pending_at_);
        const std::string_view token = bna_format_detail::trim(
            std::string_view(pending_).substr(pending_at_, comma == npos ? npos : comma - pending_at_));
        if (comma == npos || bna_format_detail::trim(std::string_view(pending_).substr(comma + 1)).empty())
            has_pending_ = false;
        else
            pending_at_ = comma + 1;
        if (token.empty())
            fail(err::type_mismatch, "a coordinate is missing");
        const std::size_t length = bna_format_detail::number_length(token);
        if (length == 0 || length != token.size())
            fail(err::type_mismatch, "\"" + bna_format_detail::quoted_token(token) + "\" is not a coordinate");
        const double value = bna_format_detail::to_double(token);
        if (!map_coordinate(value))
            fail(err::overflow, "the coordinate " + bna_format_detail::quoted_token(token) + " is out of range, " +
                                    beyond_map_coordinates);
        return static_cast<float>(value);
    }
}

std::string number_text(float value)
{
    if (value == 0)
        return "0";
    return bna_format_detail::g_text(value, 7);
}

std::string number_text(double value)
{
    if (value == 0)
        return "0";
    return bna_format_detail::g_text(value, 15);
}

std::string fixed_text(float value)
{
    std::string text = bna_format_detail::g_text(std::fabs(value), 7);
    if (text.find('E') == std::string::npos) {
        if (text.size() > 1 && text[0] == '0' && text[1] == '.')
            text.erase(0, 1);
        text.insert(0, value < 0 ? "-" : " ");
        if (text.find('.') == std::string::npos)
            text += '.';
        text += "00000000";
        text.resize(9);
        const std::size_t first = text.find_first_not_of(' ');
        text.erase(0, first);
        // The 9 characters hold 7 digits from 0.1 on; below that the cut
        // would change the value, and those are written in full instead.
        if (static_cast<float>(std::strtod(text.c_str(), nullptr)) == value)
            return text;
    }
    return bna_format_detail::g_text(value, 9);
}

namespace bna_format_detail {
namespace {
// A double quote inside a label would end it early for every reader; it is
// written as a single quote.
void append_label(std::string& text, std::string_view label)
{
    for (char c : label)
        text += c == '"' ? '\'' : c;
}
} // namespace
} // namespace bna_format_detail

std::string header_text(std::string_view label, std::string_view second_label, std::int32_t count)
{
    std::string text = "\"";
    bna_format_detail::append_label(text, label);
    text += "\",\"";
    bna_format_detail::append_label(text, second_label);
    text += "\",";
    text += std::to_string(count);
    return text;
}

std::string header_text(std::string_view label, std::int32_t count)
{
    std::string text = "\"";
    bna_format_detail::append_label(text, label);
    text += "\",";
    text += std::to_string(count);
    return text;
}

std::string xy_text(float x, float y)
{
    return number_text(x) + "," + number_text(y);
}

std::string xy_text(double x, double y)
{
    return number_text(x) + "," + number_text(y);
}

std::string xy_fixed_text(float x, float y)
{
    return fixed_text(x) + "," + fixed_text(y);
}

} // namespace qv::bnaio
