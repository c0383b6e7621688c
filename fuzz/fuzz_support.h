// What every fuzz target shares: for each input a reset program, a ui driver
// that answers every question with Yes, and an emptied folder of its own as
// workspace. Inputs of several files hold them one after another, separated
// by member_separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fuzz {

inline constexpr std::string_view member_separator = "\n@@QV@@\n";

// The parts of an input, at most `parts` of them (the last takes the rest).
std::vector<std::string_view> split_members(const std::uint8_t* data, std::size_t size, std::size_t parts);

// Resets the program and empties the workspace, runs `body`, and accepts
// the ways an input may legitimately end a run early: the program ending
// itself, or a dialog the driver has no answer for. Anything else escapes,
// and libFuzzer reports it.
void run(const std::function<void()>& body);

// A file of the workspace, written with `bytes` or only named.
std::string workspace_file(const std::string& name);
std::string write_member(const std::string& name, std::string_view bytes);

} // namespace qv::fuzz
