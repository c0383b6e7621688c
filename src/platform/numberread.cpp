// The one reader of numbers written as text (numberread.h).
#include "platform/numberread.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <string>

namespace qv {

namespace numberread_detail {
namespace {

// The value of a text the rule took, by from_chars, which no locale
// changes: a far exponent gives an infinity or a zero of the sign, as the
// callers' range checks expect.
double number_convert(std::string_view text, std::size_t comma)
{
    char buffer[64];
    std::string long_text;
    char* c_text = buffer;
    if (text.size() < sizeof buffer) {
        std::copy(text.begin(), text.end(), buffer);
    } else {
        long_text.assign(text);
        c_text = long_text.data();
    }
    if (comma != std::string_view::npos)
        c_text[comma] = '.';
    const char* first = c_text;
    const char* last = c_text + text.size();
    const bool negative = first != last && *first == '-';
    if (first != last && (*first == '+' || *first == '-'))
        ++first;
    double value = 0;
    const auto [end, problem] = std::from_chars(first, last, value);
    if (problem == std::errc::result_out_of_range) {
        // Where the first significant digit stands, with the exponent: above
        // the point is too large for a Double, below it too small.
        long long place = 0;
        bool seen = false, point = false;
        const char* p = first;
        for (; p != last && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                point = true;
            } else if (*p != '0' || seen) {
                seen = true;
                if (!point)
                    ++place;
            } else if (point) {
                --place;
            }
        }
        long long exponent = 0;
        if (p != last) {
            ++p;
            const bool down = p != last && *p == '-';
            if (p != last && (*p == '-' || *p == '+'))
                ++p;
            for (; p != last && exponent < 100000000; ++p)
                exponent = exponent * 10 + (*p - '0');
            exponent = down ? -exponent : exponent;
        }
        value = seen && place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (problem != std::errc() || end != last) {
        return std::numeric_limits<double>::quiet_NaN(); // not reached: the rule took the text
    }
    return negative ? -value : value;
}

} // namespace
} // namespace numberread_detail

// The digits are an exact integer and the power of ten is exact, so one
// division rounds as from_chars does.
bool number_read_plain(std::string_view text, double& out)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // The whole digits, then those after the point, each in a loop of its
    // own: every value a table loads comes here.
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = at != end && *at == '-';
    if (negative || (at != end && *at == '+'))
        ++at;
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10; };
    std::uint64_t digits = 0;
    const char* const whole = at;
    for (; at != end && digit(*at); ++at)
        digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
    const auto before = at - whole;
    std::ptrdiff_t decimals = 0;
    if (at != end && (*at == '.' || *at == ',')) {
        const char* const fraction = ++at;
        for (; at != end && digit(*at); ++at)
            digits = digits * 10 + static_cast<std::uint64_t>(*at - '0');
        decimals = at - fraction;
        if (decimals == 0)
            return false;
    }
    if (at != end || before == 0 || before + decimals > 15)
        return false;
    const double value = static_cast<double>(digits) / powers[decimals];
    out = negative ? -value : value;
    return true;
}

std::optional<double> number_read(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Plain decimals, what nearly every text holds, the short way.
    if (double plain = 0; number_read_plain(text, plain))
        return plain;
    // Decimal digits with one decimal mark (a point or a comma) and an
    // exponent, or a written nan or infinity; a second mark, a blank between
    // digits or "0x" makes no number.
    std::size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    std::size_t comma = std::string_view::npos;
    const std::string_view body = text.substr(i);
    const auto named = [&](std::string_view name) {
        return body.size() == name.size() && std::equal(body.begin(), body.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    if (!named("nan") && !named("inf") && !named("infinity")) {
        std::size_t digits = 0;
        for (bool mark = false; i < text.size(); ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                ++digits;
            } else if ((text[i] == '.' || text[i] == ',') && !mark) {
                mark = true;
                if (text[i] == ',')
                    comma = i;
            } else {
                break;
            }
        }
        if (digits == 0)
            return std::nullopt;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            if (i < text.size() && (text[i] == '-' || text[i] == '+'))
                ++i;
            const std::size_t from = i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            if (i == from)
                return std::nullopt;
        }
        if (i != text.size())
            return std::nullopt;
    }
    return numberread_detail::number_convert(text, comma);
}

std::optional<float> number_read_single(std::string_view text)
{
    const std::optional<double> number = number_read(text);
    if (!number || !std::isfinite(*number) || std::fabs(*number) > std::numeric_limits<float>::max())
        return std::nullopt;
    return static_cast<float>(*number);
}

double number_read_leading(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::size_t digits = 0;
    for (bool point = false; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return 0;
    // The prefix is a number by the one rule.
    return number_read(text.substr(0, i)).value_or(0);
}

} // namespace qv
