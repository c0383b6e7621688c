// A BNA file of `count` triangles around (0,0), each passing it twice (its
// first and last point): the test input of the point limit of one position.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace qv::test {

inline std::string fan(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const double a = 6.283185307179586 * i / count, b = 6.283185307179586 * (i + 1) / count;
        char lines[160];
        std::snprintf(lines, sizeof lines, "\"T%d\",4\r\n0,0\r\n%.6f,%.6f\r\n%.6f,%.6f\r\n0,0\r\n", i,
                      100 * std::cos(a), 100 * std::sin(a), 100 * std::cos(b), 100 * std::sin(b));
        text += lines;
    }
    return text;
}

} // namespace qv::test
