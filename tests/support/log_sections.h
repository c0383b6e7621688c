// Builders of the sections and keys of a log the tests replay, written as
// the program writes them (CRLF, the key's and the value's indents).
#pragma once

#include <string>

namespace qv::test {

inline std::string key(const std::string& name, const std::string& value)
{
    return "     # " + name + "\r\n        " + value + "\r\n";
}

inline std::string section(const std::string& name, const std::string& keys)
{
    return "# BEGIN " + name + " SECTION\r\n" + keys + "# END " + name + " SECTION\r\n";
}

} // namespace qv::test
