#include "access/quordomi.h"

#include <cstdlib>

namespace qv {

namespace {

bool holds(const std::optional<double>& value, float check)
{
    return value && static_cast<float>(*value) == check;
}

std::string count(long n)
{
    return " " + std::to_string(n);
}

} // namespace

float domi_check_value(const std::string& text)
{
    // Leading blanks, a sign, digits and "." only; what follows is ignored.
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return 0;
    std::string number;
    if (text[i] == '-' || text[i] == '+')
        number += text[i++];
    while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'))
        number += text[i++];
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

std::vector<std::string> domi_check(const std::vector<DomiField>& fields, float check_value)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            const DomiField& a = fields[i];
            const DomiField& b = fields[j];
            long both = 0, only_a = 0, only_b = 0;
            const std::size_t records = std::min(a.values.size(), b.values.size());
            for (std::size_t r = 0; r < records; ++r) {
                const bool in_a = holds(a.values[r], check_value), in_b = holds(b.values[r], check_value);
                both += in_a && in_b;
                only_a += in_a && !in_b;
                only_b += !in_a && in_b;
            }
            if (only_a == 0 && only_b == 0)
                lines.push_back(a.name + "=" + b.name + "; coverage" + count(both));
            else if (only_a == 0)
                lines.push_back(a.name + "<" + b.name + "; overlap" + count(both) + ", unique" + count(only_b));
            else if (only_b == 0)
                lines.push_back(a.name + ">" + b.name + "; overlap" + count(both) + ", unique" + count(only_a));
            else
                lines.push_back(a.name + "<>" + b.name + "; overlap" + count(both) + ", unique" + count(only_a) + " /" +
                                count(only_b));
        }
    }
    return lines;
}

} // namespace qv
