// Command-line switches. There is no argument parser: each switch is found by
// a text search in the whole command line, in one of three ways that never
// change per switch (any letter case, exact case, lower case).
//
// On POSIX every absolute path starts with "/", so a switch is only seen as a
// whole word (at the start or after a blank, and followed by a blank or the
// end): "/run/x/demo.flg" and "/tracelogs/a" name folders, not switches. A
// switch's value runs up to the next switch of the table instead of the
// next "/":
//   quorvan /RUN /home/me/data/x.flg /MUTE /DIR /home/me/My Work
// "/Devel" is the one longer word that also counts as "/Dev" and "/DEV".
#pragma once

#include <string>
#include <string_view>

namespace qv {

enum class Switch {
    DIR,
    RUN,
    SHELL,
    MUTE,
    Batall,
    TRACE,
    Trace,
    NOKILL,
    VERSION,
    FIX,
    MAP,
    Dev,
    Devel,
    DEV,
    Range,
    Size,
    Test,
    Hotel,
    Res,
    full,
    GUI,
};

enum class SwitchTest { upper_cased, exact, lower_cased };

struct CommandLineSwitch {
    Switch id;
    const char* text; // as searched, "/" included
    SwitchTest test;
    bool takes_value;
    const char* usage; // as --help shows it; nullptr: not shown
    const char* help;
};

const CommandLineSwitch& switch_entry(Switch id);

// The presence test of the switch in shell.command_line.
bool switch_present(Switch id);

// The value after "/" + name + blank (name in any case), up to the next
// switch of the table, trimmed; "" when the switch or its value is missing.
std::string cmdline_switch_value(std::string_view name);

// Joins the program's arguments as the procedures expect the command line.
std::string command_line_join(int argc, const char* const* argv);

// What a command line asks for before anything starts. Each blank-separated
// word must be a switch of the table (by its letter-case rule), part of the
// value of the switch before it, or one of --help, -h, /? and --version; a
// word starting with "-" is never part of a value, so "/RUN x.flg --mute"
// names "--mute" instead of replaying "x.flg --mute".
enum class CommandLineAsk { start, help, version, refused };
struct CommandLineCheck {
    CommandLineAsk ask = CommandLineAsk::start;
    std::string message; // why a start is refused, naming the word
};
CommandLineCheck command_line_check(std::string_view line);
// The switches, one line each, as --help prints them.
std::string command_line_help();

// A developer halt (with "/Dev"): ends the program at once, without clean-up.
[[noreturn]] void developer_stop_now();

} // namespace qv
