// Command-line switches: presence tests by their letter-case rule, and
// values that run to the next switch so that POSIX paths survive.
#include "shell/cmdline.h"

#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

namespace qv {
namespace {

// Pins how the program reads its command line, from single words up to the help text. Most cases
// write a whole line into shell.command_line and then ask cmdline_switch_value or switch_present,
// which take no line of their own and answer from that shared state, so the assignment has to come
// before the question. command_line_check is handed its line directly, and command_line_help works
// from no line at all. Loops over the switch table run by enum number and take each spelling and
// usage text from switch_entry.
class CommandLine : public test::ProgramTest {};

// Names are asked for without their slash and match in either letter case. A value keeps its inner
// blanks but loses those before the next switch: "/RUN /data/x.flg  /Trace" yields "/data/x.flg".
// NOKILL ends a value although it has no slash. An empty result does not tell a switch without a
// value from an absent one: "/RUN" and a line holding only /SHELL both give "" for RUN.
TEST_F(CommandLine, ValuesRunToTheNextSwitch)
{
    const struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"/RUN /home/me/data/x.flg /MUTE /DIR /home/me/work", "RUN", "/home/me/data/x.flg"},
        {"/RUN /home/me/data/x.flg /MUTE /DIR /home/me/work", "DIR", "/home/me/work"},
        {"/DIR /home/me/My Work /RUN b.flg", "DIR", "/home/me/My Work"},
        {"/RUN /MUTE", "RUN", ""},
        {"/RUN", "RUN", ""},
        {"/run C:\\Data\\x.flg /mute", "RUN", "C:\\Data\\x.flg"},
        {"/SHELL /data/run/x.flg", "SHELL", "/data/run/x.flg"},
        {"/SHELL /data/run/x.flg", "RUN", ""},
        {"/VERSION 8.1 beta /Dev", "VERSION", "8.1 beta"},
        {"/FIX 42 NOKILL", "FIX", "42"},
        {"/RUN /data/Devel/x.flg NOKILL", "RUN", "/data/Devel/x.flg"},
        {"/RUN /data/x.flg  /Trace", "RUN", "/data/x.flg"},
    };
    for (const auto& c : cases) {
        shell.command_line = c.line;
        EXPECT_EQ(cmdline_switch_value(c.name), c.value) << c.line << " [" << c.name << "]";
    }
}

// Two ids may share a spelling and differ in strictness: "/trace" counts for TRACE but not for
// Trace, while "/Trace" counts for TRACE as well. The word must match as a whole, so "/Develop" is
// not Dev and "/MUTED" is not MUTE.
TEST_F(CommandLine, PresenceFollowsEachSwitchsLetterCase)
{
    const struct {
        const char* line;
        Switch id;
        bool present;
    } cases[] = {
        {"/run x.flg", Switch::RUN, true},
        {"/trace", Switch::TRACE, true},
        {"/trace", Switch::Trace, false},
        {"/Trace", Switch::TRACE, true},
        {"/Devel", Switch::Dev, true},
        {"/Devel", Switch::DEV, true},
        {"/dev", Switch::Dev, false},
        {"/FULL", Switch::full, true},
        {"nokill", Switch::NOKILL, false},
        {"/RUN x NOKILL", Switch::NOKILL, true},
        {"/SHELL /data/run/x.flg", Switch::RUN, false},
        {"/SHELL /data/Devel/x.flg", Switch::Dev, false},
        {"/SHELL /run/x/demo.flg", Switch::RUN, false},
        {"/SHELL /tracelogs/x.flg", Switch::TRACE, false},
        {"/SHELL /dirdata/x.flg", Switch::DIR, false},
        {"/SHELL /Devel/x.flg", Switch::Dev, false},
        {"/SHELL /Devel/x.flg", Switch::DEV, false},
        {"/SHELL x.flg /Devel", Switch::Dev, true},
        {"/Devel /SHELL x.flg", Switch::DEV, true},
        {"/devel", Switch::DEV, true},
        {"/devel", Switch::Dev, false},
        {"/Develop", Switch::Dev, false},
        {"/RUN x.flg /MUTE", Switch::MUTE, true},
        {"/RUN x.flg /MUTED", Switch::MUTE, false},
        {"", Switch::MUTE, false},
    };
    for (const auto& c : cases) {
        shell.command_line = c.line;
        EXPECT_EQ(switch_present(c.id), c.present) << c.line << " [" << switch_entry(c.id).text << "]";
    }
}

// Every switch of the table against paths whose first folder or name spells
// it, in the letter cases a user may type: the path is the value, and the
// switch counts only once it stands as a word of its own.
TEST_F(CommandLine, PathsThatBeginWithASwitchAreNoSwitch)
{
    // The bound takes GUI as the last enumerator and the numbers as running without gaps from 0; a
    // switch added after GUI would go untested here.
    for (int i = 0; i <= static_cast<int>(Switch::GUI); ++i) {
        const auto id = static_cast<Switch>(i);
        const std::string text = switch_entry(id).text;
        // The path must follow a switch other than the one under test, or the absence check below
        // would fail by right. For RUN the line becomes "/SHELL /RUN/x/demo.flg", and RUN, the
        // carrier, must come back empty; for SHELL the two change places.
        const std::string carrier = id == Switch::SHELL ? "SHELL" : "RUN";
        const std::string other = id == Switch::SHELL ? "RUN" : "SHELL";
        for (const std::string& spelled : {text, to_lower(text), to_upper(text)}) {
            // Four shapes: the switch as the first folder, as the start of a longer folder name,
            // as the stem of a file name, and further inside a path.
            for (const std::string& path :
                 {spelled + "/x/demo.flg", spelled + "logs/a.flg", spelled + ".flg", "/data" + spelled + "/x.flg"}) {
                shell.command_line = "/" + other + " " + path;
                EXPECT_EQ(cmdline_switch_value(other), path) << shell.command_line;
                EXPECT_TRUE(cmdline_switch_value(carrier).empty()) << shell.command_line;
                EXPECT_FALSE(switch_present(id)) << shell.command_line << " [" << text << "]";
                // Two values in one line, where the first must stop at the second switch and not
                // at the path. Presence is not asked here, since DIR itself is among the ids and
                // does stand in this line.
                shell.command_line = "/DIR " + path + " /" + other + " " + path;
                EXPECT_EQ(cmdline_switch_value("DIR"), path) << shell.command_line;
                EXPECT_EQ(cmdline_switch_value(other), path) << shell.command_line;
                if (id == Switch::Dev || id == Switch::DEV)
                    continue;
                // The switch is added in its table spelling, so ids with a strict letter case
                // match too, whatever case the path uses.
                shell.command_line = "/" + other + " " + path + " " + text;
                EXPECT_TRUE(switch_present(id)) << shell.command_line << " [" << text << "]";
                EXPECT_EQ(cmdline_switch_value(other), path) << shell.command_line;
            }
        }
    }
}

TEST_F(CommandLine, ArgumentsAreJoinedByBlanks)
{
    // The program name is counted in the 4 but left out of the result. The blank inside the path
    // gets no quotes; the value survives because it runs on to /MUTE.
    const char* argv[] = {"quorvan", "/RUN", "/data/my batch.flg", "/MUTE"};
    shell.command_line = command_line_join(4, argv);
    EXPECT_EQ(shell.command_line, "/RUN /data/my batch.flg /MUTE");
    EXPECT_EQ(cmdline_switch_value("RUN"), "/data/my batch.flg");
}

// Every word must be a switch, part of a switch's value or an ask for help
// or the version; the first word that is none of them is named.
TEST_F(CommandLine, CheckNamesTheWordItCannotPlace)
{
    // An ask for help wins even after an unknown word, as in "--bogus --help". A leading minus
    // does not rule out a value: "/FIX -3" passes, while "/RUN --mute" is refused.
    const struct {
        const char* line;
        CommandLineAsk ask;
        const char* message = ""; // the start of the refusal
    } cases[] = {
        {"", CommandLineAsk::start},
        {"/RUN /home/me/x.flg /MUTE /DIR /home/me/My Work", CommandLineAsk::start},
        {"/run C:\\Data\\x.flg /mute", CommandLineAsk::start},
        {"/SHELL /run/x/demo.flg", CommandLineAsk::start},
        {"/VERSION 8.1 beta /Dev", CommandLineAsk::start},
        {"/FIX -3 NOKILL", CommandLineAsk::start},
        {"/devel /trace /FULL", CommandLineAsk::start},
        {"/RUN", CommandLineAsk::start},
        {"--help", CommandLineAsk::help},
        {"-h", CommandLineAsk::help},
        {"/?", CommandLineAsk::help},
        {"/RUN x.flg --bogus --help", CommandLineAsk::help},
        {"--version", CommandLineAsk::version},
        {"NOKILL --version", CommandLineAsk::version},
        {"--bogus", CommandLineAsk::refused, "Unknown switch --bogus (quorvan --help lists the switches)"},
        {"/RUN x.flg --mute", CommandLineAsk::refused, "Unknown switch --mute: the switch is /MUTE"},
        {"/RUN x.flg -MUTE", CommandLineAsk::refused, "Unknown switch -MUTE: the switch is /MUTE"},
        {"/RUN x.flg /bogus", CommandLineAsk::refused, "Unknown switch /bogus ("},
        {"/batall", CommandLineAsk::refused, "Unknown switch /batall: the switch is /Batall"},
        {"--", CommandLineAsk::refused, "Unknown switch -- ("},
        {"/RUN --mute", CommandLineAsk::refused, "Unknown switch --mute"},
        {"region.flg", CommandLineAsk::refused,
         "Unknown argument region.flg: a Full log is replayed with /RUN region.flg"},
        {"/home/me/x.flg", CommandLineAsk::refused, "Unknown argument /home/me/x.flg:"},
        {"/MUTE x.flg", CommandLineAsk::refused, "Unknown argument x.flg:"},
        {"nokill", CommandLineAsk::refused, "Unknown argument nokill:"},
    };
    for (const auto& c : cases) {
        const CommandLineCheck check = command_line_check(c.line);
        EXPECT_EQ(check.ask, c.ask) << c.line << ": " << check.message;
        // rfind from position 0 tests for a prefix. Rows without a message have an empty one,
        // which matches anything, so only their ask is checked.
        EXPECT_EQ(check.message.rfind(c.message, 0), 0u) << c.line << ": " << check.message;
    }
}

TEST_F(CommandLine, HelpListsEverySwitchOnALineOfItsOwn)
{
    const std::string help = command_line_help();
    for (const char* asks : {"\n  -h, --help, /?", "\n  --version"})
        EXPECT_NE(help.find(asks), std::string::npos) << asks;
    for (int i = 0; i <= static_cast<int>(Switch::GUI); ++i) {
        const CommandLineSwitch& s = switch_entry(static_cast<Switch>(i));
        // A switch may have a null usage; it is then required neither in the help nor in the
        // manual.
        if (s.usage) {
            // The line break and indent before the usage and the blank after it keep a mention
            // inside another switch's description from counting.
            EXPECT_NE(help.find("\n  " + std::string(s.usage) + " "), std::string::npos) << s.text;
        }
    }
    // The manual page names them all too.
    const std::string manual = test::read_file(std::string(QUORVAN_FIXTURES) + "/../../desktop/quorvan.1");
    // Stops here if the page could not be read, instead of reporting every switch as missing from
    // it.
    ASSERT_FALSE(manual.empty());
    for (int i = 0; i <= static_cast<int>(Switch::GUI); ++i) {
        const CommandLineSwitch& s = switch_entry(static_cast<Switch>(i));
        if (s.usage) {
            EXPECT_NE(manual.find(s.text), std::string::npos) << s.text;
        }
    }
}

} // namespace
} // namespace qv
