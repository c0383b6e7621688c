// Text and number conversions. Numbers in dialogs, logs and reports are read
// and written here only, whatever the machine's locale: "." and "," are read
// alike, and the regional separator (shell.decimal_separator) is written.
#pragma once

#include "platform/hook.h"
#include "shell/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// A whole number with one blank in place of a plus sign: " 53", "-5".
std::string number_text(long long value);

// The general number format: up to `digits` significant digits, a leading
// zero before the separator, exponent form ("1.234568E+07", "1E-05") where
// plain digits cannot show the value.
std::string general_text(double value, int digits, char separator);

// The print form: a blank before a non-negative number, "-" before a
// negative one, no zero before the point (" .5"), "." as decimal mark.
std::string print_form(float value);
std::string print_form(double value);

// A number written with a pattern of "0" (digit always shown), "#" (digit
// shown when significant) and "." (the decimal separator `separator`);
// integer digits beyond the pattern are shown in full.
std::string format_pattern(double value, std::string_view pattern, char separator);

// format_pattern with one pattern for many numbers, written straight into a
// record: the pattern is read once, and a number whose rounding integer
// arithmetic settles exactly (nearly every one) is written with no
// allocation; the rest go through format_pattern itself.
class NumberPattern {
public:
    NumberPattern(std::string_view pattern, char separator);
    // Writes the text of `value` at `out`, which has room for `room`
    // characters, and returns its length. A longer text is not written.
    std::size_t write(double value, char* out, std::size_t room) const;

private:
    std::string pattern_;
    std::string decimal_pattern_;
    std::size_t zeros_ = 0; // integer digits always shown
    bool point_ = false;
    char separator_ = '.';
};

// Tidies a typed number: blanks removed, cut before a second decimal mark,
// a mark after the exponent or a second exponent letter; an exponent beyond
// a Double's range becomes the largest or the smallest value.
std::string numtext_clean(std::string& text);
// The lenient reading of a typed or logged number that `number_read` does
// not take: the text tidied by numtext_clean (the caller's too); with a
// decimal mark it must then be a number whole ("1.5.3" reads 1.5, a lone
// mark 0, "1.5abc" none); without one, the number it begins with, exponent
// and all ("12abc" reads 12, "1 000" 1000, "abc" 0).
std::optional<double> number_read_lenient(std::string& text);
// A Single from text, "." and "," alike on any machine: the number
// `number_read` reads, or else `number_read_lenient`'s (a beep and 0 when
// that is none either). Beyond a Single's range it beeps and gives the
// largest Single of the sign. In an unattended run no one hears the beep:
// a text that is no number (an empty one aside) or no number a Single holds
// is refused there, naming shell.number_source and the text (a log key's
// value through number_refused_hook, which halts the run at the key; any
// other as error 3421).
float text2single(std::string& text);
// Whether no person answers the program: a replay of a log, and a model run
// inside one.
bool unattended_mode();
// Refuses, at the log key being read (shell.number_source), a value that is
// no number (`why` says how); the batch runner fills it.
using NumberRefused = void (*)(const std::string& key, const std::string& value, const std::string& why);
extern constinit Hook<NumberRefused> number_refused_hook;
// Names where the texts text2single reads come from while it stands; the
// source before it comes back at its end.
class NumberSource {
public:
    explicit NumberSource(std::string where);
    ~NumberSource();
    NumberSource(const NumberSource&) = delete;
    NumberSource& operator=(const NumberSource&) = delete;

private:
    std::string before_;
    bool before_key_;
};
// The Single a label shows (a corner of the project window, written in the
// regional form): as text2single reads it, without a beep; 0 for none, the
// largest Single of the sign beyond a Single's range.
float label_single(std::string_view text);
inline float text2single(std::string_view text)
{
    std::string copy(text);
    return text2single(copy);
}
std::string single2text(float value);
// A number as a table holds it, for a user to read: seven significant digits
// for a Single, fifteen for a Double (a sum), exponent form where plain
// digits cannot show it, the regional decimal mark. Every value and sum a
// person is shown goes through it, so one value always shows one number.
std::string shown_text(float value);
std::string shown_text(double value);
// A bound in a box the person may leave as it stands: as shown_text, with
// eight or nine digits where seven would read back as another Single, so
// that the bound taken back is the value it was made from.
std::string bound_text(float value);
// The number a Single stands for, as bound_text shows it: 2450320896f, read
// from "2.450321E+09", is 2450321000. Sums are taken of these, so that a sum
// of Singles is the sum of the numbers the table holds.
double held_value(float value);
// Whether `text` is written as a number (as `text_number` reads it) that no
// field or parameter can hold: not finite, or beyond a Single's range. Text
// that is not a number is not.
bool number_text_unusable(std::string text);
// The number that `text` is, without its leading and trailing blanks: digits
// with one decimal mark (a point or a comma) and an exponent; none when it
// holds anything else ("abc", "12abc", "1,2.5", "1 2", "0x10", ""). "nan",
// "inf" and "1e999" (an infinity) are numbers here, for the caller's range
// check.
std::optional<double> text_number(std::string_view text);
std::string significant2text(std::int32_t whole, float real, std::int32_t& width);
std::string caption2command(std::string& caption);
inline std::string caption2command(std::string_view caption)
{
    std::string copy(caption);
    return caption2command(copy);
}
inline std::int32_t long_max(std::int32_t a, std::int32_t b)
{
    return a > b ? a : b;
}

} // namespace qv
