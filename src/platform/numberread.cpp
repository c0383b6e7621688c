// The one reader of numbers written as text (numberread.h).
#include "platform/numberread.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace qv {

std::optional<double> number_read(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    // Decimal digits with one decimal mark (a point or a comma) and an
    // exponent, or a written nan or infinity; a second mark, a blank between
    // digits or "0x" makes no number.
    std::size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    std::size_t comma = std::string_view::npos;
    const std::string_view body = text.substr(i);
    const auto named = [&](std::string_view name) {
        return body.size() == name.size() &&
               std::equal(body.begin(), body.end(), name.begin(), [](char a, char b) {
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
    // strtod gives a far exponent its infinity or zero, as the callers'
    // range checks expect; short texts need no allocation. The C locale's
    // decimal point is in force (numeric_locale.cpp).
    char buffer[64];
    std::string long_text;
    char* c_text = buffer;
    if (text.size() < sizeof buffer) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = '\0';
    } else {
        long_text.assign(text);
        c_text = long_text.data();
    }
    if (comma != std::string_view::npos)
        c_text[comma] = '.';
    return std::strtod(c_text, nullptr);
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
