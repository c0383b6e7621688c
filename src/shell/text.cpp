// Text helpers.
#include "shell/text.h"

#include <cctype>

namespace qv {

// Trims, changes case, splits and compares texts byte by byte, leaving the argument as it was.
std::string trim_blanks(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    // For "  ab " first is 2 and last is 3, so 2 characters are taken.
    return std::string(text.substr(first, last - first + 1));
}

std::string trim_right(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string to_upper(std::string_view text)
{
    std::string result(text);
    // A byte above 127 may be negative as a char, which toupper does not accept, hence the cast to
    // unsigned char.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string to_lower(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::vector<std::string> split_crlf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto pos = text.find(crlf); pos != std::string_view::npos; pos = text.find(crlf, start)) {
        lines.emplace_back(text.substr(start, pos - start));
        start = pos + 2;
    }
    // Runs even when nothing is left, so an empty text gives one empty line.
    lines.emplace_back(text.substr(start));
    return lines;
}

bool ends_with(std::string_view text, std::string_view suffix)
{
    // The size test comes first because the subtraction would wrap round for a suffix longer than
    // the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace qv
