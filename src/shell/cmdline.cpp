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

// Whether `word` stands at `pos` as a whole word: at the start or after a
// blank, and followed by a blank or the end. "/run/x/demo.flg" holds no
// "/RUN": a path is never read as the switch its first folder spells.
bool whole_word_at(std::string_view text, std::string_view word, std::size_t pos)
{
    const std::size_t end = pos + word.size();
    return (pos == 0 || text[pos - 1] == ' ') && (end == text.size() || text[end] == ' ');
}

bool contains_word(std::string_view text, std::string_view word)
{
    for (auto pos = text.find(word); pos != std::string_view::npos; pos = text.find(word, pos + 1)) {
        if (whole_word_at(text, word, pos))
            return true;
    }
    return false;
}

// The line as the switch's presence test compares it.
std::string as_tested(std::string_view line, SwitchTest test)
{
    switch (test) {
    case SwitchTest::upper_cased: return to_upper(line);
    case SwitchTest::lower_cased: return to_lower(line);
    case SwitchTest::exact: break;
    }
    return std::string(line);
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
            if (pos > 0 && whole_word_at(upper_line, key, pos)) {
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
    const std::string line = as_tested(shell.command_line, s.test);
    if (contains_word(line, s.text))
        return true;
    // "/Devel" turns on the developer behaviour of "/Dev" and "/DEV" too.
    return (id == Switch::Dev || id == Switch::DEV) && contains_word(line, as_tested("/Devel", s.test));
}

std::string cmdline_switch_value(std::string_view name)
{
    const std::string& line = shell.command_line;
    const std::string upper_line = to_upper(line);
    const std::string key = "/" + to_upper(name);
    std::size_t pos = upper_line.find(key);
    while (pos != std::string::npos && !whole_word_at(upper_line, key, pos))
        pos = upper_line.find(key, pos + 1);
    if (pos == std::string::npos || pos + key.size() == line.size())
        return {};
    const std::size_t start = pos + key.size() + 1;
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
