// Helpers shared by the mapfiles tests: copying the hand-made fixtures into
// the test's workspace.
#pragma once

#include "support/test_env.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace qv::test {

inline void copy_fixtures(const TempFolder& workspace, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        std::filesystem::copy_file(fixture_path(std::string("mapfiles/") + name), workspace.file(name));
}

inline void copy_map_set(const TempFolder& workspace, const std::string& stem, const char* digits)
{
    for (const char* d = digits; *d; ++d) {
        const std::string name = stem + ".00" + *d;
        std::filesystem::copy_file(fixture_path("mapfiles/" + name), workspace.file(name));
    }
}

} // namespace qv::test
