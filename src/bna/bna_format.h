// The BNA text format: header lines with one or two quoted labels and a
// count, coordinate lines of x,y pairs. Parsing and formatting only; the
// caller supplies the lines and decides what a header means to it. Faults of
// the file are RunErrors naming the line (13 not a number, 6 out of the
// single range, 62 input past the end of the file).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv::bnaio {

inline constexpr std::size_t label_width = 32;
inline constexpr std::size_t npos = std::string_view::npos;

// A header line taken apart. Positions are 0-based indexes into the line.
struct Header {
    std::size_t pair = npos;       // first double quote directly followed by a comma
    std::string first_label;       // text from the second character up to `pair`, as it stands
    bool has_second_label = false; // the pair occurs again after `pair`
    std::string second_label;      // between the first and the second pair, blanks removed
    std::int32_t count = 0;        // number after the last pair; 0 when there is no pair
    bool has_count = false;        // a pair exists (the text after it may still read as 0)
    bool count_read = false;       // the text after the last pair begins with a number
};

Header parse_header(std::string_view line);

// The leading number of a text (blanks skipped, ends where the number cannot
// go on, 0 when the text does not begin with one), rounded half to even.
std::int32_t count_value(std::string_view text);

// Object kinds by count: 1 point, 2 circle, -1 single-point line, <= -2
// line, 0 or >= 3 polygon.
enum class Kind { point, circle, single_point_line, line, polygon };
Kind kind_of(std::int32_t count);

// Reads a BNA text line by line and coordinate values number by number, so
// a pair split over two lines reads as one on a line. Accepts LF as well as
// CR LF and blanks around numbers. A line beginning with a code-26
// character is the end of the text.
class Reader {
public:
    using LineSource = std::function<bool(std::string&)>;
    explicit Reader(LineSource source) : source_(std::move(source)) {}

    // The next line without its line end; false at the end of the text.
    // Numbers of a coordinate line not yet read are an error: the count of
    // the object before does not match the points that follow.
    bool read_line(std::string& line);
    // The next coordinate value as a single-precision number.
    float read_value();
    void read_pair(float& x, float& y)
    {
        x = read_value();
        y = read_value();
    }
    // 1-based number of the line read last.
    std::int64_t line_number() const { return line_number_; }
    const std::string& last_header() const { return last_header_; }
    void set_last_header(std::string header) { last_header_ = std::move(header); }

private:
    [[noreturn]] void fail(int number, const std::string& what) const;
    // Whether `line` is the end-of-file mark that ends the text (read to
    // its end); a mark that cuts a line or hides text after it is refused.
    bool at_end_mark(const std::string& line);

    LineSource source_;
    std::string pending_;        // the rest of a coordinate line
    std::size_t pending_at_ = 0; // next character of pending_
    bool has_pending_ = false;
    bool ended_ = false;
    std::int64_t line_number_ = 0;
    std::string last_header_;
};

// The end of a BNA text, read backwards from the last byte of `tail` (the
// text's last bytes; `whole` when it is the whole text). Every writer ends
// each line with a line end, so a last line without one was cut short
// there and its last number could be the beginning of a longer one. Blanks,
// line ends and a run of end-of-file marks (code 26, ten of them after a
// foreign conversion) after the last line end are no line; a mark before
// that line end is the file ending inside its line. A mark anywhere before
// the end is the Reader's to refuse.
struct TextEnd {
    bool known = false; // false: `tail` holds too little to tell
    bool cut = false;
    std::string last_line; // the end of the last line, as a message shows it
};
TextEnd text_end(std::string_view tail, bool whole);
// Refuses (error 62, naming the last line) a text whose last line is cut.
void refuse_cut(const TextEnd& end);

// Writing. The general form of a single: at most 7 significant digits, "."
// as separator, exponent form (E+07) where digits cannot show the value.
std::string number_text(float value);
// The same for a double: at most 15 significant digits.
std::string number_text(double value);
// The fixed-width form of a coordinate: 9 characters, zero-filled on the
// right, no zero before the separator (12.50000, -3.000000, .2500000).
std::string fixed_text(float value);
std::string header_text(std::string_view label, std::string_view second_label, std::int32_t count);
std::string header_text(std::string_view label, std::int32_t count);
std::string xy_text(float x, float y);       // general form
std::string xy_text(double x, double y);     // general form of doubles
std::string xy_fixed_text(float x, float y); // fixed-width form

} // namespace qv::bnaio
