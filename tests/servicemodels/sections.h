// The log sections the service-location model tests replay, and the empty
// cell of a result field.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

inline constexpr std::nullopt_t none = std::nullopt;

// A SERVICE LOCATION MODEL section of `rows`, keys and values in order.
inline std::string model_section(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string s = "# BEGIN SERVICE LOCATION MODEL SECTION\r\n";
    for (const auto& [key, value] : rows)
        s += "     # " + key + "\r\n        " + value + "\r\n";
    return s + "# END SERVICE LOCATION MODEL SECTION\r\n";
}

// A VIEW section zooming in on 0..x_max x -2..3.
inline std::string view_section(int x_max)
{
    return "# BEGIN VIEW SECTION\r\n     # VIEW OPTION:\r\n        zoom in and erase\r\n"
           "     # X-MINIMUM:\r\n        0\r\n     # Y-MINIMUM:\r\n        -2\r\n"
           "     # X-MAXIMUM:\r\n        " +
           std::to_string(x_max) +
           "\r\n     # Y-MAXIMUM:\r\n        3\r\n"
           "     # REFERENCE:\r\n        [Manual Zoom In]\r\n\r\n# END VIEW SECTION\r\n";
}

} // namespace qv::test
