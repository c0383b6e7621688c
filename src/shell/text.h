// Small text helpers shared by every subsystem. Texts are Windows-1252 bytes;
// line breaks inside message and log texts are CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr const char* crlf = "\r\n";

// Blanks off both ends (only the blank character, as the procedures trim).
std::string trim_blanks(std::string_view text);
std::string trim_right(std::string_view text);
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// The lines of a text cut at every CR LF; a text ending in CR LF has an
// empty last line.
std::vector<std::string> split_crlf(std::string_view text);
bool ends_with(std::string_view text, std::string_view suffix);

} // namespace qv
