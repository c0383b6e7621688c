// Text and number conversions.
#include "shell/numtext.h"

#include "platform/numberread.h"
#include "shell/typednumber.h"

#include "shell/state.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

namespace qv {

namespace numtext_detail {
namespace {
// Just under FLT_MAX, at the seven digits a Single is shown with, so a clamped value prints as
// 3.402823E+38. single2text also uses it as the limit from which the exponent form is kept.
constexpr float single_max = 3.402823E+38f;
constexpr float single_min = 1.401298E-45f;

bool is_mark(char c, char separator)
{
    return c == '.' || c == ',' || c == separator;
}

// Digits of |value| with `digits` significant digits and its decimal exponent.
void significant_digits(double value, int digits, std::string& mantissa, int& exponent)
{
    // to_chars: no locale, no format string; the BNA conversions call this
    // once per coordinate.
    char buffer[64];
    // Scientific form with digits - 1 decimals is exactly `digits` significant digits, already
    // rounded. 1234.5 at seven digits gives "1.234500e+03", which becomes mantissa "12345" and
    // exponent 3. The sign is dropped here, so callers add their own.
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, digits - 1).ptr;
    mantissa.clear();
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            mantissa.push_back(*p);
    }
    exponent = 0;
    // from_chars accepts a minus but no leading plus, so a "+" is stepped over first.
    if (p != end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    // One digit has to stay: callers take the first one as the leading digit, and zero is "0".
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
}

// |value| written in fixed form with `decimals` decimals, from its 15
// significant digits, rounded half away from zero.
void fixed_decimal(double value, std::size_t decimals, std::string& int_digits, std::string& dec_digits)
{
    std::string mantissa;
    int exponent = 0;
    significant_digits(value, 15, mantissa, exponent);
    // significant_digits strips trailing zeros; they are put back so that the mantissa has 15
    // digits and the exponent alone places the point.
    mantissa.resize(15, '0');
    if (value == 0) {
        mantissa = std::string(15, '0');
        exponent = 0;
    }
    std::string whole;
    std::string fraction;
    if (exponent >= 0) {
        const auto integer_count = static_cast<std::size_t>(exponent) + 1;
        // Beyond 15 integer digits the rest are unknown and written as zeros: exponent 16 means 17
        // integer digits, so two zeros follow the mantissa.
        whole = integer_count >= mantissa.size() ? mantissa + std::string(integer_count - mantissa.size(), '0')
                                                 : mantissa.substr(0, integer_count);
        fraction = integer_count >= mantissa.size() ? std::string() : mantissa.substr(integer_count);
    } else {
        whole = "0";
        // A negative exponent leaves -exponent - 1 zeros between the point and the first digit:
        // 0.00123 has exponent -3, hence "00" and then "123".
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    }
    // One digit more than is kept, so that the digit deciding the rounding exists even for a short
    // fraction.
    fraction.resize(std::max(fraction.size(), decimals + 1), '0');
    // The first dropped digit decides alone. 2.675 at two decimals has the fraction "675...", so
    // the 5 rounds "267" up to "268", although the stored double lies a little below 2.675.
    const bool round_up = fraction[decimals] >= '5';
    fraction.resize(decimals);
    std::string digits = whole + fraction;
    if (round_up) {
        // The carry runs leftwards through whole and fraction as one string: 9.996 at two decimals
        // is "999", turns to "000" and needs a new "1" in front, giving "1000".
        std::size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        // The loop also ends with i at 0 when it raised the first digit, but that digit is then 1
        // to 9. A '0' there means that the carry ran out of the left end.
        if (i == 0 && digits[0] == '0')
            digits.insert(0, "1");
    }
    // Split from the right, because a carry may have made the integer part one digit longer:
    // "1000" becomes "10" and "00".
    int_digits = digits.substr(0, digits.size() - decimals);
    dec_digits = digits.substr(digits.size() - decimals);
    const auto nonzero = int_digits.find_first_not_of('0');
    int_digits = nonzero == std::string::npos ? "0" : int_digits.substr(nonzero);
}

// |value| rounded half away from zero at `decimals` decimals, in units of
// its last decimal, as fixed_decimal rounds it from 15 significant digits:
// false where integer arithmetic cannot settle that (a value that close to
// half a unit, or too large, or not finite), for fixed_decimal to write.
bool rounded_units(double value, std::size_t decimals, std::uint64_t& units)
{
    constexpr std::uint64_t powers[] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000};
    // The power table ends at 15 decimals. NumberPattern::write relies on this limit for the size
    // of its fraction buffer.
    if (decimals >= std::size(powers) || !std::isfinite(value))
        return false;
    const double a = std::fabs(value);
    const double x = a * static_cast<double>(powers[decimals]);
    // Far below half a unit: 15 digits cannot lift it there.
    if (x < 0.25) {
        units = 0;
        return true;
    }
    // Under 1e13 units the 15-digit rounding shifts a value by at most 0.05 of a unit, well short
    // of half of one, and the result fits 64 bits easily.
    if (!(x < 1e13))
        return false;
    // a = m / 2^shift, from the bits of a normal double (a is one here).
    const auto bits = std::bit_cast<std::uint64_t>(a);
    // The sign bit is clear after fabs, so the bits above the 52 of the fraction are the biased
    // exponent alone.
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // A normal double is m * 2^(biased - 1075), where 1075 is the bias 1023 plus the 52 fraction
    // bits. 1.5 has biased 1023, so shift is 52 and m is 1.5 * 2^52.
    const int shift = 1075 - biased;
    // A subnormal has no implied leading bit, which m assumes, and the shifts below need a count
    // that is positive and inside 128 bits.
    if (biased == 0 || shift <= 0 || shift > 120)
        return false;
    using Wide = unsigned __int128;
    // The exact product: m is below 2^53 and the power below 2^50, so 128 bits hold it. The bits
    // from `shift` upwards are whole units, and those below it are the fraction kept in `rest`.
    const Wide n = static_cast<Wide>(m) * powers[decimals];
    const Wide rest = n & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    // Rounding to 15 significant digits moves a value by at most 5e-15 of
    // itself: farther than that from the half, it rounds as the value does.
    // Both sides in units of 2^-shift, to a double's precision, which the
    // margin over 5e-15 covers.
    const Wide from_half = rest >= half ? rest - half : half - rest;
    // Converted by halves: a distance above 64 bits gives up its low 56 bits, which a double could
    // not hold beside the high ones anyway.
    const double distance = (from_half >> 64) == 0
                                ? static_cast<double>(static_cast<std::uint64_t>(from_half))
                                : static_cast<double>(static_cast<std::uint64_t>(from_half >> 56)) * 0x1p56;
    // 2^shift, built by putting the exponent straight into a double's bits.
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + shift) << 52);
    // Too near the half to decide. 2.5 at no decimals has distance 0; 2.675 at two decimals is
    // 267.49999999999998 units, about 1.8e-14 from the half against a margin of 1.6e-12. Both go
    // to fixed_decimal.
    if (!(distance > x * 6e-15 * scale))
        return false;
    // An exact half was turned away above, so >= here merely picks the side.
    units = static_cast<std::uint64_t>(n >> shift) + (rest >= half ? 1 : 0);
    return true;
}

// The leading number of a text without decimal mark: sign, digits and an
// exponent written with E or D; 0 when it begins with no digit.
double leading_number(std::string_view text)
{
    // The number is rebuilt rather than cut out of the text, so that a D exponent reaches
    // number_read as "e": "1D3" is read as "1e3".
    std::string number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        number.push_back(text[i++]);
    const std::size_t digits_from = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        number.push_back(text[i++]);
    if (i == digits_from)
        return 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '-' || text[j] == '+'))
            exponent.push_back(text[j++]);
        const std::size_t exp_digits = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            exponent.push_back(text[j++]);
        // An exponent letter without digits after it is left out, so "12e" and "12e+" both read as
        // 12.
        if (j > exp_digits)
            number += exponent;
    }
    return number_read(number).value_or(0);
}

// Expects a value beyond a Single's range, infinities included: both callers test against FLT_MAX
// first. An ordinary 1.0 would come out as single_max.
float clamp_to_single(double value)
{
    if (value > 0)
        return value >= single_min ? single_max : single_min;
    return value <= -single_min ? -single_max : -single_min;
}
} // namespace
} // namespace numtext_detail

std::string number_text(long long value)
{
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

std::string general_text(double value, int digits, char separator)
{
    // Negative zero loses its sign here, and a nan or an infinity is written as "0" too, so the
    // text of such a value does not tell it from zero.
    if (value == 0 || !std::isfinite(value))
        return "0";
    std::string mantissa;
    int exponent = 0;
    numtext_detail::significant_digits(value, digits, mantissa, exponent);
    std::string text = value < 0 ? "-" : "";
    // The exponent is the one after rounding: 9999999.6 at seven digits rounds to 1.000000e+07, so
    // it is written "1E+07" and not with eight digits. At the small end 0.0001 stays plain and
    // 0.00001 becomes "1E-05".
    if (exponent >= digits || exponent < -4) {
        text += mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            text += separator + mantissa.substr(1);
        char exp[16];
        // At least two exponent digits, three where needed: "1E+07", "1E+100".
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return text + exp;
    }
    if (exponent < 0)
        return text + "0" + separator + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    const auto integer_digits = static_cast<std::size_t>(exponent + 1);
    // Puts back the integer zeros that significant_digits stripped: 1200 is mantissa "12" with
    // four integer digits.
    if (mantissa.size() <= integer_digits)
        return text + mantissa + std::string(integer_digits - mantissa.size(), '0');
    return text + mantissa.substr(0, integer_digits) + separator + mantissa.substr(integer_digits);
}

namespace numtext_detail {
namespace {
std::string print_form_digits(double value, int digits)
{
    std::string text = general_text(std::fabs(value), digits, '.');
    // The length test spares a plain "0", which prints as " 0".
    if (text.size() > 1 && text[0] == '0' && text[1] == '.')
        text.erase(0, 1);
    return (value < 0 ? "-" : " ") + text;
}
} // namespace
} // namespace numtext_detail

std::string print_form(float value)
{
    // The float is widened before it is rounded; seven digits hide the binary tail, so 0.1f prints
    // as " .1".
    return numtext_detail::print_form_digits(value, 7);
}

std::string print_form(double value)
{
    return numtext_detail::print_form_digits(value, 15);
}

std::string format_pattern(double value, std::string_view pattern, char separator)
{
    const auto point = pattern.find('.');
    const std::string_view int_pattern = pattern.substr(0, point);
    const std::string_view dec_pattern =
        point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1);

    // Like the general format, work from 15 significant digits and round
    // half away from zero in decimal, so 2.675 shows as 2.68.
    std::string int_digits;
    std::string dec_digits;
    numtext_detail::fixed_decimal(std::fabs(value), dec_pattern.size(), int_digits, dec_digits);

    // An integer part of zero counts as no digits, so the pattern decides whether it shows: 0.5 is
    // ".5" under "#.#" and "0.5" under "0.0".
    if (int_digits == "0")
        int_digits.clear();
    std::size_t zeros = 0;
    // Just the count of "0" matters in the integer part; a "#" there adds nothing, since the
    // digits a number has are written in full.
    for (char c : int_pattern)
        zeros += c == '0';
    if (int_digits.size() < zeros)
        int_digits.insert(0, zeros - int_digits.size(), '0');
    // dec_digits starts as long as dec_pattern, so its length also points at the pattern character
    // of its last digit. The first "0" in the pattern or nonzero digit ends the trimming.
    while (!dec_digits.empty() && dec_pattern[dec_digits.size() - 1] == '#' && dec_digits.back() == '0')
        dec_digits.pop_back();

    // The sign follows the digits shown, not the value: -0.001 under "0.00" is "0.00".
    const bool nonzero = int_digits.find_first_not_of('0') != std::string::npos ||
                         dec_digits.find_first_not_of('0') != std::string::npos;
    std::string text = value < 0 && nonzero ? "-" : "";
    text += int_digits;
    // The separator is written even when no decimal is left: 5 under "#.##" is "5.". Callers that
    // do not want it, such as single2text, take it off.
    if (point != std::string_view::npos)
        text += separator + dec_digits;
    return text;
}

// Keeps its own copies of the pattern and its decimal part, so the caller's view need not outlive
// the constructor. The counts taken here must follow the rules of format_pattern, because write
// mixes both ways of formatting.
NumberPattern::NumberPattern(std::string_view pattern, char separator) : pattern_(pattern), separator_(separator)
{
    const auto point = pattern.find('.');
    point_ = point != std::string_view::npos;
    for (const char c : pattern.substr(0, point))
        zeros_ += c == '0';
    if (point_)
        decimal_pattern_ = pattern.substr(point + 1);
}

std::size_t NumberPattern::write(double value, char* out, std::size_t room) const
{
    const std::size_t decimals = decimal_pattern_.size();
    std::uint64_t units = 0;
    // The slow way keeps the same contract: the full length is returned, and a length above `room`
    // tells the caller that nothing was written.
    if (!numtext_detail::rounded_units(value, decimals, units)) {
        const std::string text = format_pattern(value, pattern_, separator_);
        if (text.size() <= room)
            std::memcpy(out, text.data(), text.size());
        return text.size();
    }
    char fraction[16];
    // Takes the decimals off the right end and leaves the integer part in units: 12.5 under "0.00"
    // is 1250 units, giving fraction "50" and then 12.
    for (std::size_t k = decimals; k-- > 0; units /= 10)
        fraction[k] = static_cast<char>('0' + units % 10);
    char whole[24]; // the integer digits, last first
    std::size_t digits = 0;
    for (; units > 0; units /= 10)
        whole[digits++] = static_cast<char>('0' + units % 10);
    bool nonzero = digits > 0;
    for (std::size_t k = 0; k < decimals; ++k)
        nonzero = nonzero || fraction[k] != '0';
    std::size_t kept = decimals;
    // The same trimming of "#" decimals as in format_pattern; the two must agree, or a column
    // would mix two forms.
    while (kept > 0 && decimal_pattern_[kept - 1] == '#' && fraction[kept - 1] == '0')
        --kept;
    const bool minus = value < 0 && nonzero;
    const std::size_t shown = std::max(digits, zeros_);
    // The length is settled before the first character is written, so a record without enough room
    // is left untouched.
    const std::size_t length = (minus ? 1 : 0) + shown + (point_ ? 1 + kept : 0);
    if (length > room)
        return length;
    char* to = out;
    if (minus)
        *to++ = '-';
    to = std::fill_n(to, shown - digits, '0');
    while (digits > 0)
        *to++ = whole[--digits];
    if (point_) {
        *to++ = separator_;
        std::memcpy(to, fraction, kept);
    }
    return length;
}

std::string numtext_clean(std::string& text)
{
    if (text.empty())
        return text;
    std::string cleaned;
    for (char c : text) {
        if (c != ' ')
            cleaned.push_back(c);
    }
    int marks = 0;
    int exponents = 0;
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        const char c = cleaned[i];
        const bool mark = c == '.' || c == ',';
        const bool exp = c == 'E' || c == 'e';
        // The cut falls at the offending character: "1.5.3" becomes "1.5", "1e5.2" and "1e5e3"
        // become "1e5". "." and "," share one count, so "1,234.5" becomes "1,234".
        if ((mark && exponents > 0) || (mark && marks == 1) || (exp && exponents == 1)) {
            cleaned.resize(i);
            break;
        }
        marks += mark;
        exponents += exp;
    }
    const auto e = cleaned.find_first_of("Ee");
    if (e != std::string::npos) {
        // No decimal mark can follow the exponent letter after the cut above, so leading_number
        // sees a sign and digits. The exponent is judged by itself, whatever digits stand before
        // it.
        const double exponent = numtext_detail::leading_number(cleaned.substr(e + 1));
        const double tiny = 10 * std::ldexp(1.0, -1074);
        const bool negative = !cleaned.empty() && cleaned[0] == '-';
        double replacement = 0;
        bool replace = true;
        if (exponent < -324)
            replacement = negative ? -tiny : tiny;
        else if (exponent > 308)
            replacement = negative ? -1.79E+307 : 1.79E+307;
        else
            replace = false;
        if (replace)
            cleaned = format_pattern(replacement, "#.#######", shell.decimal_separator);
    }
    text = cleaned;
    return text;
}

bool text_is_numeric(std::string_view text)
{
    // The one rule, less the written nan and infinity no person types as a
    // number.
    return number_read(text).has_value() && text.find_first_of("0123456789") != std::string_view::npos;
}

std::optional<double> number_read_lenient(std::string& text)
{
    numtext_clean(text);
    // Without a mark there is a result for every text, if need be 0; none can come only from the
    // strict reading of a marked text below.
    if (text.find_first_of(".,") == std::string::npos)
        return numtext_detail::leading_number(text);
    if (text == "." || text == ",")
        return 0.0;
    return number_read(text);
}

namespace numtext_detail {
namespace {
// The number text2single and label_single read: by the one rule, where
// only the outer blanks go (a digit is asked for: a written nan or infinity
// is no typed number), else leniently.
std::optional<double> typed_number(std::string& text)
{
    // The strict reading goes first because the lenient one rewrites the caller's text and accepts
    // the start of a longer one.
    const std::optional<double> number = number_read(text);
    // A written "nan" has no digit, so it goes to the lenient reading, which finds no leading
    // digit and gives 0.
    if (!number || text.find_first_of("0123456789") == std::string::npos)
        return number_read_lenient(text);
    if (!text.empty() && (text.front() == ' ' || text.back() == ' '))
        text = trim_blanks(text);
    return number;
}
} // namespace
} // namespace numtext_detail

// constinit has the hook ready before any dynamic initialisation, so another file's static
// initialiser can fill it whatever the order of start-up.
constinit Hook<NumberRefused> number_refused_hook{"number refused"};

bool unattended_mode()
{
    // The saved mode counts as well as the current one, so a batch run stays unattended while
    // io_mode holds another value.
    const auto batch = [](int mode) { return mode == io::batch_menu || mode == io::batch_windowless; };
    // 13 and 14: a model set's run without a window.
    return batch(shell.io_mode) || batch(shell.io_mode_saved) || shell.io_mode == 13 || shell.io_mode == 14;
}

// Takes the shell's source and clears the key flag, so a refusal under this source raises an error
// instead of going to the hook. Nested sources must end in reverse order, as scoped locals do, or
// an outer name would be put back too early.
NumberSource::NumberSource(std::string where)
    : before_(std::exchange(shell.number_source, std::move(where))),
      before_key_(std::exchange(shell.number_source_key, false))
{
}

NumberSource::~NumberSource()
{
    shell.number_source = std::move(before_);
    shell.number_source_key = before_key_;
}

namespace numtext_detail {
namespace {
// An unattended run's refusal of `text`: what no one typed is no 0 and no
// largest Single, which would run on into a false answer.
void unattended_refusal(const std::string& text, const std::string& why)
{
    const std::string value = "\"" + trim_blanks(text) + "\"";
    // If the hook returns, so does this function, and text2single then gives 0.
    if (shell.number_source_key && number_refused_hook) {
        number_refused_hook(shell.number_source, trim_blanks(text), why);
        return;
    }
    raise_error(err::conversion,
                (shell.number_source.empty() ? "The text" : shell.number_source) + " holds " + value + ": " + why);
}
} // namespace
} // namespace numtext_detail

float text2single(std::string& text)
{
    const bool unattended = unattended_mode();
    // Copied before typed_number tidies `text`, so that the refusal judges and quotes what was
    // really given.
    const std::string given = unattended ? text : std::string();
    const std::optional<double> number = numtext_detail::typed_number(text);
    // A blank text is let through to the ordinary reading, which makes 0 of it without a refusal.
    if (unattended && !trim_blanks(given).empty()) {
        // Read again by the strict rule: "12abc", which a person at the dialog gets as 12, is
        // refused in an unattended run.
        const std::optional<double> strict = number_read(given);
        if (!strict || given.find_first_of("0123456789") == std::string::npos)
            numtext_detail::unattended_refusal(given, "it is no number");
        else if (!std::isfinite(*strict) || std::fabs(*strict) > FLT_MAX)
            numtext_detail::unattended_refusal(
                given, "no number a Single holds; a Single is from -3.402823E+38 to 3.402823E+38");
        else
            return static_cast<float>(*strict);
        return 0;
    }
    if (!number) {
        ui_driver().beep();
        return 0;
    }
    if (std::fabs(*number) > FLT_MAX) {
        ui_driver().beep();
        return numtext_detail::clamp_to_single(*number);
    }
    return static_cast<float>(*number);
}

float label_single(std::string_view text)
{
    // The reading may rewrite its text; a copy keeps the label's own untouched.
    std::string copy(text);
    const std::optional<double> number = numtext_detail::typed_number(copy);
    if (!number || std::isnan(*number))
        return 0;
    if (std::fabs(*number) > FLT_MAX)
        return numtext_detail::clamp_to_single(*number);
    return static_cast<float>(*number);
}

std::optional<double> text_number(std::string_view text)
{
    return number_read(text);
}

bool number_text_unusable(std::string text)
{
    const std::optional<double> value = text_number(text);
    return value && (!std::isfinite(*value) || std::fabs(*value) > FLT_MAX);
}

std::string single2text(float value)
{
    const char separator = shell.decimal_separator;
    std::string text = general_text(value, 7, separator);
    if (text.find("E+") != std::string::npos) {
        // Large values are written out in plain digits: 12345678 is first "1.234568E+07", then
        // "12345678.00", and loses its zeros below. The largest Single keeps the exponent form.
        if (value < numtext_detail::single_max)
            text = format_pattern(value, "0.00", separator);
    } else if (const auto e = text.find("E-"); e != std::string::npos) {
        // As many decimals as the exponent reach just the first significant digit: 2E-05 gets five
        // and becomes "0.00002" without its leading zero.
        const int n = std::atoi(text.c_str() + e + 2); // the exponent general_text wrote
        text = format_pattern(value, "#######." + std::string(static_cast<std::size_t>(n), '#'), separator);
    }
    // Zeros are trimmed just where a separator stands; without this test "100" would shrink to
    // "1".
    if (text.find(separator) != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == separator)
            text.pop_back();
    }
    return text;
}

namespace numtext_detail {
namespace {
// The fewest significant digits, seven at least, whose decimal reads back
// as `value`.
// `value` rounded to `digits` significant digits: what general_text writes
// of it, read back, without a string (a flow table's scan takes this for
// every record).
double rounded_to_digits(double value, int digits)
{
    if (value == 0)
        return 0; // general_text's "0", without the sign
    char buffer[64];
    // The same rounding call that general_text rests on, so the number read back is the one its
    // text shows. The sign is kept here.
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1).ptr;
    double read = 0;
    std::from_chars(buffer, end, read);
    return read;
}

int single_digits(float value)
{
    // Tries the shortest form first: 16777216 at seven digits is 16777220, another Single, so it
    // takes eight.
    for (int digits = 7; digits < 9; ++digits)
        // general_text's own digits read back: a rounding, no reading.
        if (static_cast<float>(rounded_to_digits(value, digits)) == value)
            return digits;
    // Nine significant digits tell any two Singles apart, so no test is needed.
    return 9;
}
} // namespace
} // namespace numtext_detail

std::string shown_text(float value)
{
    return general_text(value, 7, shell.decimal_separator);
}

std::string bound_text(float value)
{
    // 16777216 shows as "16777216" here, where shown_text gives "1.677722E+07".
    return general_text(value, numtext_detail::single_digits(value), shell.decimal_separator);
}

double held_value(float value)
{
    // An infinity or a nan has no decimal digits to round, so it goes back as it came.
    if (!std::isfinite(value))
        return value;
    // A whole number of seven digits or fewer is shown as it is: a table's
    // counts and totals, summed over every object a selection keeps.
    if (std::fabs(value) < 1e7f && value == std::trunc(value))
        return value == 0 ? 0.0 : static_cast<double>(value);
    // The digits bound_text shows, read back.
    return numtext_detail::rounded_to_digits(value, numtext_detail::single_digits(value));
}

std::string shown_text(double value)
{
    return general_text(value, 15, shell.decimal_separator);
}

std::string significant2text(std::int32_t whole, float real, std::int32_t& width)
{
    const char separator = shell.decimal_separator;
    // The sign of `width` picks the form: negative asks for decimals, positive for a whole number.
    // A real equal to `whole` needs no decimals and takes the whole form; the caller sees the
    // changed sign.
    if (width < 0 && real == static_cast<float>(whole))
        width = -width;

    // Keeps the last w characters, so a short text is padded and a long one is cut on its left.
    auto right_align = [](const std::string& text, std::size_t w) {
        const std::string padded = std::string(w, ' ') + text;
        return padded.substr(padded.size() - w);
    };

    if (width >= 0) {
        const auto w = static_cast<std::size_t>(width);
        const std::string digits = std::to_string(std::llabs(static_cast<long long>(whole)));
        if (digits.size() > w)
            return std::string(w, '#');
        return right_align(std::to_string(whole), w);
    }

    width = -width;
    const auto w = static_cast<std::size_t>(width);
    // Zero is measured as 1, which has one integer digit as well.
    const double m = real == 0 ? 1.0 : std::fabs(static_cast<double>(real));
    const std::string general = general_text(m, 15, separator);
    const auto mark = general.find_first_of(std::string(".") + separator);
    // The position of the mark is the number of integer digits: 123.45 gives 3, and f below
    // becomes 4 to make up seven digits.
    int d = mark == std::string::npos ? std::max<int>(1, static_cast<int>(general.size())) : static_cast<int>(mark);
    int f = 0;
    if (d < 7) {
        f = 7 - d;
        d = 7;
    }

    std::string text;
    if (d <= 7) {
        std::string pattern;
        // The test keeps w - f - 2 from going below zero. For 123.45 in width 10 the pattern is
        // "0000.00000", giving "0123.45000"; the steps below turn that into "   123.450".
        if (f < width - 1)
            pattern = std::string(w - f - 2, '0') + "." + std::string(static_cast<std::size_t>(f) + 1, '0');
        else
            pattern = "0." + std::string(w - 2, '#');
        text = format_pattern(real, pattern, separator);
    } else {
        // Keeps seven significant digits of a longer number; zeros fill the other places, so
        // 123456792 in width 9 is "123456800".
        const long long k = std::llround(m / std::pow(10.0, d - 7));
        if (width < d)
            text = std::string(w, '#');
        else if (width == d)
            text = std::to_string(k) + std::string(static_cast<std::size_t>(d - 7), '0');
        else if (width == d + 1)
            text = std::to_string(k) + std::string(static_cast<std::size_t>(d - 7), '0') + ".";
        else
            text = format_pattern(real, std::string(w - 2, '#') + ".0", separator);
    }

    for (std::size_t i = 0; i < text.size() && text[i] == '0'; ++i) {
        // The zero right before the mark stays, so 0.5 does not lose it with the padding.
        if (i + 1 < text.size() && numtext_detail::is_mark(text[i + 1], separator))
            break;
        text[i] = ' ';
    }
    // Drops zeros until one is left at the end: "12.000" becomes "12.0".
    while (text.size() >= 2 && text.compare(text.size() - 2, 2, "00") == 0 &&
           text.find_first_of(std::string(".") + separator) != std::string::npos)
        text.pop_back();

    const auto first = text.find_first_not_of(' ');
    // Moves the minus over one padding zero: "-0123.5" becomes " -123.5".
    if (first != std::string::npos && text.compare(first, 2, "-0") == 0) {
        text[first] = ' ';
        text[first + 1] = '-';
    } else if (!text.empty() && text[0] == '-' && text.size() > w) {
        // Cut on the right here, because right_align would cut on the left and lose the minus.
        text.resize(w);
    }
    return right_align(text, w);
}

std::string caption2command(std::string& caption)
{
    // Done before the single "&" is removed, or half of an escaped "&&" would be taken for the
    // access key mark. The caller's caption is changed too: "Search && Replace" becomes "Search
    // and Replace".
    for (auto pos = caption.find("&&"); pos != std::string::npos; pos = caption.find("&&"))
        caption.replace(pos, 2, "and");
    std::string command = caption;
    if (const auto amp = command.find('&'); amp != std::string::npos)
        command.erase(amp, 1);
    if (command.size() > current_command_width)
        command.resize(current_command_width);
    command = trim_blanks(command);
    // Tested after the trimming, which brings the suffix to the end, and before the lowering,
    // since it is spelt with a capital: "&Flow Subset" gives "flow".
    if (ends_with(command, " Subset"))
        command.resize(command.size() - 7);
    return to_lower(command);
}

} // namespace qv
