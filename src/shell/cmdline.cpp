// The switch table and its two readers.
#include "shell/cmdline.h"

#include "shell/numtext.h"
#include "shell/state.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qv {

namespace cmdline_detail {
namespace {
// Entries must stand in the order of the Switch values, because switch_entry uses the value as an
// index. An upper_cased switch must be spelt in capitals here and a lower_cased one in small
// letters, since the line is converted and the text is not. A null usage keeps an entry out of the
// help and the suggestions, though it is still recognised.
constexpr std::array<CommandLineSwitch, 21> switch_table = {{
    {Switch::DIR, "/DIR", SwitchTest::upper_cased, true, "/DIR folder",
     "work here (default: the current folder when writable, else ~/.local/share/quorvan)"},
    {Switch::RUN, "/RUN", SwitchTest::upper_cased, true, "/RUN log.flg",
     "replay a Full log, report in log_run.txt, then end"},
    {Switch::SHELL, "/SHELL", SwitchTest::upper_cased, true, "/SHELL log.flg",
     "replay a Full log without breaks; report in log_shell.txt, result in Quorvan.shl"},
    {Switch::MUTE, "/MUTE", SwitchTest::upper_cased, false, "/MUTE", "no closing message after /RUN"},
    {Switch::Batall, "/Batall", SwitchTest::exact, false, "/Batall",
     "a batch from the menu replays all logs of its folder with its extension"},
    {Switch::TRACE, "/TRACE", SwitchTest::upper_cased, false, "/TRACE",
     "empty trace.txt at start; a batch chosen in the menu passes over its breaks"},
    {Switch::Trace, "/Trace", SwitchTest::exact, false, "/Trace", "add every recorded command to trace.txt"},
    {Switch::NOKILL, "NOKILL", SwitchTest::exact, false, "NOKILL", "keep the work files (*.tyd) at the end"},
    {Switch::VERSION, "/VERSION", SwitchTest::upper_cased, true, "/VERSION text", "take this text as the version"},
    {Switch::FIX, "/FIX", SwitchTest::upper_cased, true, "/FIX number", "repeatable random draws from this seed"},
    {Switch::MAP, "/MAP", SwitchTest::upper_cased, false, "/MAP", "save and print the map area only"},
    {Switch::Dev, "/Dev", SwitchTest::exact, false, "/Dev", "developer: stop at once on an error"},
    {Switch::Devel, "/Devel", SwitchTest::exact, false, "/Devel",
     "developer: raw stop criteria in model reports; also /Dev and /DEV"},
    {Switch::DEV, "/DEV", SwitchTest::upper_cased, false, "/DEV",
     "developer: the time taken in the inscribed circles' message"},
    {Switch::Range, "/Range", SwitchTest::exact, false, "/Range",
     "gravity model calibration in 40 even steps of the parameter"},
    {Switch::Size, "/Size", SwitchTest::exact, false, "/Size", "the model dialog keeps its layout between commands"},
    {Switch::Test, "/Test", SwitchTest::exact, false, "/Test", "a taller report window"},
    {Switch::Hotel, "/Hotel", SwitchTest::exact, false, "/Hotel",
     "alternative threshold distances of potential supply locations"},
    {Switch::Res, "/Res", SwitchTest::exact, false, "/Res", "the model wizard writes its texts to Resdump.txt"},
    {Switch::full, "/full", SwitchTest::lower_cased, false, "/full",
     "keep every line of the service-location model report"},
    // The parameter-file mode it belongs to does not exist here.
    {Switch::GUI, "/GUI", SwitchTest::upper_cased, true, nullptr, nullptr},
}};

// Whether `word` stands at `pos` as a whole word: at the start or after a
// blank, and followed by a blank or the end. "/run/x/demo.flg" holds no
// "/RUN": a path is never read as the switch its first folder spells.
bool whole_word_at(std::string_view text, std::string_view word, std::size_t pos)
{
    // The test for position 0 comes first, so the character before the word is read only when
    // there is one; the same holds for the end.
    const std::size_t end = pos + word.size();
    return (pos == 0 || text[pos - 1] == ' ') && (end == text.size() || text[end] == ' ');
}

bool contains_word(std::string_view text, std::string_view word)
{
    // A hit inside a longer word does not end the search: in "/x/RUN /RUN" the hit at 2 is refused
    // and the one at 7 counts.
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
        // Letter case is ignored for all switches here, even those with an exact test, so "/range"
        // ends a value although it does not turn on "/Range".
        const std::string key = to_upper(s.text);
        for (auto pos = upper_line.find(key, from); pos != std::string_view::npos;
             pos = upper_line.find(key, pos + 1)) {
            // Position 0 never counts, as a value always has its own switch before it. The first
            // whole-word hit is the earliest for this key, so the search moves on to the next key,
            // and the smallest position wins.
            if (pos > 0 && whole_word_at(upper_line, key, pos)) {
                best = std::min(best, pos);
                break;
            }
        }
    }
    return best;
}

} // namespace
} // namespace cmdline_detail

const CommandLineSwitch& switch_entry(Switch id)
{
    // Works only while the table order matches the enum; a misplaced entry would give another
    // switch's text and rules.
    return cmdline_detail::switch_table[static_cast<std::size_t>(id)];
}

namespace cmdline_detail {
namespace {
// Takes the text as a parameter because it serves both the whole command line and a single word.
// For the "/Devel" rule that text is converted like the line: "/devel" turns on DEV, which ignores
// case, but not Dev, which compares exactly.
bool present_in(std::string_view command_line, Switch id)
{
    const CommandLineSwitch& s = switch_entry(id);
    const std::string line = as_tested(command_line, s.test);
    if (contains_word(line, s.text))
        return true;
    // "/Devel" turns on the developer behaviour of "/Dev" and "/DEV" too.
    return (id == Switch::Dev || id == Switch::DEV) && contains_word(line, as_tested("/Devel", s.test));
}
} // namespace
} // namespace cmdline_detail

bool switch_present(Switch id)
{
    return cmdline_detail::present_in(shell.command_line, id);
}

// Gives the value of the first whole-word occurrence, in its own letter case, or an empty string
// when the switch or its value is absent. For "/RUN demo.flg /MUTE" the value starts at 5, the
// next switch at 14, and the blank between them is trimmed, leaving "demo.flg". Positions found in
// the upper-cased copy are used on the original, so both must have the same length.
std::string cmdline_switch_value(std::string_view name)
{
    const std::string& line = shell.command_line;
    const std::string upper_line = to_upper(line);
    const std::string key = "/" + to_upper(name);
    std::size_t pos = upper_line.find(key);
    while (pos != std::string::npos && !cmdline_detail::whole_word_at(upper_line, key, pos))
        pos = upper_line.find(key, pos + 1);
    // A switch at the very end has no value. Past this test a blank follows the key, so start is
    // at most the length of the line and substr cannot throw.
    if (pos == std::string::npos || pos + key.size() == line.size())
        return {};
    const std::size_t start = pos + key.size() + 1;
    // "/RUN /MUTE": a value that would begin with a switch is no value.
    const std::size_t first = upper_line.find_first_not_of(' ', start);
    const std::size_t end =
        first == std::string::npos ? std::string::npos : cmdline_detail::next_switch(upper_line, first);
    const std::size_t stop = end == std::string::npos ? line.size() : end;
    if (first == std::string::npos || first >= stop)
        return {};
    // Blanks inside the value are kept, so a folder name with spaces needs no quotes.
    return trim_blanks(std::string_view(line).substr(start, stop - start));
}

// Skips the program name and puts one blank between arguments. Argument borders are lost: a quoted
// "My Work" becomes two words, which the readers cope with by letting a value run up to the next
// switch.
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

namespace cmdline_detail {
namespace {
// The switch that `word` is by its own letter-case rule, or nullptr.
const CommandLineSwitch* switch_word(std::string_view word)
{
    // The first match wins, so "/Devel" comes back as the Dev entry and "/Trace" as TRACE. The
    // caller needs only takes_value, which is the same for both entries of each pair.
    for (const CommandLineSwitch& s : switch_table) {
        if (present_in(word, s.id))
            return &s;
    }
    return nullptr;
}

// The words are views into the line and are valid only as long as its text is. Runs of blanks give
// no empty words.
std::vector<std::string_view> blank_words(std::string_view line)
{
    std::vector<std::string_view> words;
    for (std::size_t at = line.find_first_not_of(' '); at != std::string_view::npos;
         at = line.find_first_not_of(' ', at)) {
        // At the last word find returns npos, the largest value, so min turns it into the end of
        // the line.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

constexpr const char* help_hint = " (quorvan --help lists the switches)";

// "--mute" for "/MUTE": the switch a user may have meant.
CommandLineCheck unknown_switch(std::string_view word)
{
    // Compares without leading dashes and slashes and without letter case: "--mute" becomes "MUTE"
    // and matches "/MUTE" less its slash. NOKILL has no slash to drop. A word of dashes alone
    // leaves nothing to compare and gets the general message.
    const std::size_t name = word.find_first_not_of("-/");
    const std::string bare = name == std::string_view::npos ? std::string() : to_upper(word.substr(name));
    for (const CommandLineSwitch& s : switch_table) {
        if (s.usage && !bare.empty() && to_upper(s.text).substr(s.text[0] == '/' ? 1 : 0) == bare)
            return {CommandLineAsk::refused,
                    "Unknown switch " + std::string(word) + ": the switch is " + s.text + help_hint};
    }
    return {CommandLineAsk::refused, "Unknown switch " + std::string(word) + help_hint};
}

bool negative_number(std::string_view word)
{
    // The cast is needed because isdigit is undefined for a negative char, which a letter outside
    // ASCII can be.
    return word.size() > 1 && word[0] == '-' && std::isdigit(static_cast<unsigned char>(word[1]));
}
} // namespace
} // namespace cmdline_detail

// Checks the words in passes: a request for help wins over one for the version wherever they
// stand, and both win over any mistake in the line. After that the first word that fits neither a
// switch nor an open value decides the message.
CommandLineCheck command_line_check(std::string_view line)
{
    const std::vector<std::string_view> words = cmdline_detail::blank_words(line);
    for (std::string_view word : words) {
        if (word == "--help" || word == "-h" || word == "/?")
            return {CommandLineAsk::help, {}};
    }
    for (std::string_view word : words) {
        if (word == "--version")
            return {CommandLineAsk::version, {}};
    }
    // A value runs over the words after its switch ("/DIR /home/me/My
    // Work"); a later word of it that starts like a switch is none of the
    // table's, which a value would otherwise swallow.
    bool value_open = false;
    // Counts the words of the open value, since its first word may start with a slash and later
    // ones may not: "/DIR /data" passes, while "/DIR /data /work" is refused at "/work".
    int value_words = 0;
    for (std::string_view word : words) {
        if (const CommandLineSwitch* s = cmdline_detail::switch_word(word)) {
            value_open = s->takes_value;
            value_words = 0;
            continue;
        }
        // A negative number is let through as part of a value, as in "/FIX -5"; without an open
        // value it is refused like any other dashed word.
        const bool dashed = word.size() > 1 && word[0] == '-' && !(value_open && cmdline_detail::negative_number(word));
        // A second slash marks a path, so "/home/me" is not taken for a mistyped switch.
        const bool path = word.find('/', 1) != std::string_view::npos;
        if (dashed || (word[0] == '/' && word.size() > 1 && !path && (!value_open || value_words > 0)))
            return cmdline_detail::unknown_switch(word);
        // A word that belongs to no value is most likely a log file named without its switch, so
        // the message shows how to replay it.
        if (!value_open)
            return {CommandLineAsk::refused, "Unknown argument " + std::string(word) +
                                                 ": a Full log is replayed with /RUN " + std::string(word) +
                                                 cmdline_detail::help_hint};
        ++value_words;
    }
    return {};
}

std::string command_line_help()
{
    // Pads the usage to 18 characters so the descriptions line up: "/MUTE" with its indent has 7
    // and gets 11 blanks. A usage of 18 or more still gets one blank.
    const auto line = [](std::string_view usage, std::string_view help) {
        std::string text = "  " + std::string(usage);
        text.resize(std::max<std::size_t>(text.size() + 1, 18), ' ');
        return text + std::string(help) + "\n";
    };
    std::string text = "Usage: quorvan [switch ...]\n"
                       "Opens the map window; with /RUN or /SHELL it replays a Full log without a window\n"
                       "and ends, with exit status 0 only when the whole log replayed.\n"
                       "Switches are found in any order and, except where shown, in any letter case.\n";
    text += line("-h, --help, /?", "print these lines and end");
    text += line("--version", "print the version and end");
    for (const CommandLineSwitch& s : cmdline_detail::switch_table) {
        if (s.usage)
            text += line(s.usage, std::string(s.help) + (s.test == SwitchTest::exact ? " (this case only)" : ""));
    }
    return text;
}

// Ends the process on the spot with exit status 3. _Exit runs no destructors or exit handlers, and
// whether it writes out buffers is left to the platform, so the C output streams are flushed
// before it.
void developer_stop_now()
{
    shell.developer_stop = true;
    std::fflush(nullptr);
    std::_Exit(3);
}

} // namespace qv
