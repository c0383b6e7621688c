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
};

const CommandLineSwitch& switch_entry(Switch id);

// The presence test of the switch in shell.command_line.
bool switch_present(Switch id);

// The value after "/" + name + blank (name in any case), up to the next
// switch of the table, trimmed; "" when the switch or its value is missing.
std::string cmdline_switch_value(std::string_view name);

// Joins the program's arguments as the procedures expect the command line.
std::string command_line_join(int argc, const char* const* argv);

// A developer halt (with "/Dev"): ends the program at once, without clean-up.
[[noreturn]] void developer_stop_now();

} // namespace qv
