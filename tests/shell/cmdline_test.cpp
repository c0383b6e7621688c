// Command-line switches: presence tests by their letter-case rule, and
// values that run to the next switch so that POSIX paths survive.
#include "shell/cmdline.h"

#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

class CommandLine : public test::ProgramTest {};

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
        {"", Switch::MUTE, false},
    };
    for (const auto& c : cases) {
        shell.command_line = c.line;
        EXPECT_EQ(switch_present(c.id), c.present) << c.line << " [" << switch_entry(c.id).text << "]";
    }
}

TEST_F(CommandLine, ArgumentsAreJoinedByBlanks)
{
    const char* argv[] = {"quorvan", "/RUN", "/data/my batch.flg", "/MUTE"};
    shell.command_line = command_line_join(4, argv);
    EXPECT_EQ(shell.command_line, "/RUN /data/my batch.flg /MUTE");
    EXPECT_EQ(cmdline_switch_value("RUN"), "/data/my batch.flg");
}

} // namespace
} // namespace qv
