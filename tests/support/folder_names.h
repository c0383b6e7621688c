// The names a folder holds, for tests that check what a write left there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// The names of a folder's files, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace qv::test
