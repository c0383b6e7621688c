// The switch table and its two readers.
#include "shell/cmdline.h"

#include "shell/numtext.h"
#include "shell/state.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {
constexpr std::array<CommandLineSwitch, 21> switch_table = {{
    {Switch::DIR, "/DIR", SwitchTest::upper_cased, true},
    {Switch::RUN, "/RUN", SwitchTest::upper_cased, true},
    {Switch::SHELL, "/SHELL", SwitchTest::upper_cased, true},
    {Switch::MUTE, "/MUTE", SwitchTest::upper_cased, false},
    {Switch::Batall, "/Batall", SwitchTest::exact, false},
    {Switch::TRACE, "/TRACE", SwitchTest::upper_cased, false},
    {Switch::Trace, "/Trace", SwitchTest::exact, false},
    {Switch::NOKILL, "NOKILL", SwitchTest::exact, false},
    {Switch::VERSION, "/VERSION", SwitchTest::upper_cased, true},
    {Switch::FIX, "/FIX", SwitchTest::upper_cased, true},
    {Switch::MAP, "/MAP", SwitchTest::upper_cased, false},
    {Switch::Dev, "/Dev", SwitchTest::exact, false},
    {Switch::Devel, "/Devel", SwitchTest::exact, false},
    {Switch::DEV, "/DEV", SwitchTest::upper_cased, false},
    {Switch::Range, "/Range", SwitchTest::exact, false},
    {Switch::Size, "/Size", SwitchTest::exact, false},
    {Switch::Test, "/Test", SwitchTest::exact, false},
    {Switch::Hotel, "/Hotel", SwitchTest::exact, false},
    {Switch::Res, "/Res", SwitchTest::exact, false},
    {Switch::full, "/full", SwitchTest::lower_cased, false},
    {Switch::GUI, "/GUI", SwitchTest::upper_cased, true},
}};

bool starts_word(std::string_view text, std::size_t pos)
{
    return pos == 0 || text[pos - 1] == ' ';
}

// Position of `needle` where it begins a word, or npos.
std::size_t find_word_start(std::string_view text, std::string_view needle, std::size_t from = 0)
{
    for (auto pos = text.find(needle, from); pos != std::string_view::npos; pos = text.find(needle, pos + 1)) {
        if (starts_word(text, pos))
            return pos;
    }
    return std::string_view::npos;
}

// Where the next switch of the table begins in `upper_line` at or after
// `from`: a blank followed by a switch text that ends at a blank or the end.
std::size_t next_switch(std::string_view upper_line, std::size_t from)
{
    std::size_t best = std::string_view::npos;
    for (const CommandLineSwitch& s : switch_table) {
        const std::string key = to_upper(s.text);
        for (auto pos = upper_line.find(key, from); pos != std::string_view::npos;
             pos = upper_line.find(key, pos + 1)) {
            const std::size_t end = pos + key.size();
            if (pos > 0 && upper_line[pos - 1] == ' ' && (end == upper_line.size() || upper_line[end] == ' ')) {
                best = std::min(best, pos);
                break;
            }
        }
    }
    return best;
}

} // namespace

const CommandLineSwitch& switch_entry(Switch id)
{
    return switch_table[static_cast<std::size_t>(id)];
}

bool switch_present(Switch id)
{
    const CommandLineSwitch& s = switch_entry(id);
    const std::string& line = shell.command_line;
    switch (s.test) {
    case SwitchTest::upper_cased: return find_word_start(to_upper(line), s.text) != std::string::npos;
    case SwitchTest::exact: return find_word_start(line, s.text) != std::string::npos;
    case SwitchTest::lower_cased: return find_word_start(to_lower(line), s.text) != std::string::npos;
    }
    return false;
}

std::string cmdline_switch_value(std::string_view name)
{
    const std::string& line = shell.command_line;
    const std::string upper_line = to_upper(line);
    const std::string key = "/" + to_upper(name) + " ";
    const std::size_t pos = find_word_start(upper_line, key);
    if (pos == std::string::npos)
        return {};
    const std::size_t start = pos + key.size();
    // "/RUN /MUTE": a value that would begin with a switch is no value.
    const std::size_t first = upper_line.find_first_not_of(' ', start);
    const std::size_t end = first == std::string::npos ? std::string::npos : next_switch(upper_line, first);
    const std::size_t stop = end == std::string::npos ? line.size() : end;
    if (first == std::string::npos || first >= stop)
        return {};
    return trim_blanks(std::string_view(line).substr(start, stop - start));
}

std::string command_line_join(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

void developer_stop_now()
{
    shell.developer_stop = true;
    std::fflush(nullptr);
    std::_Exit(3);
}

} // namespace qv
