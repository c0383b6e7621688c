// The command log as the program writes it: header, menu-button staircase,
// a section with key and value lines, message, question and reply blocks
// and a break, pinned by a golden file; the log's name proposal; and a
// section reaching the log only when its command ran.
#include "project/logwriter.h"

#include "bna/cleanbna_log.h"
#include "mapfiles/openfile.h"
#include "project/state.h"
#include "tables/tablemanager.h"
#include "project_test_support.h"
#include "project/iomode.h"
#include "shell/state.h"
#include "shell/messages.h"
#include "support/test_env.h"

#include <functional>
#include <regex>

namespace qv {
namespace {

// The tests write logs into the workspace and compare the text read back. Some open the log
// through the menu, others put a file number into project themselves and call the writers
// directly. What gets written depends on shared state: the log number and quiet flags in project,
// and the mode and abort_flag in shell. A LogSection decides at the end of its scope whether its
// text is passed on, so the braces in these tests are part of what is tested.
class LogWriter : public test::ProgramTest {
protected:
    // The log with its path, date and time put back to the golden file's
    // place-holders.
    std::string normalised_log(const std::string& path) const
    {
        std::string text = test::read_file(path);
        // The search restarts from the front after each replacement; it ends because the
        // place-holder does not contain the path.
        for (auto pos = text.find(path); pos != std::string::npos; pos = text.find(path))
            text.replace(pos, path.size(), "<PATH>");
        // The patterns ask for exact digit counts, so "Creation time: 09:05:07" becomes "Creation
        // time: <TIME>", while a stamp in another layout stays as it is and fails the golden
        // comparison.
        text = std::regex_replace(text, std::regex("Creation date: \\d\\d-\\d\\d-\\d{4}"), "Creation date: <DATE>");
        text = std::regex_replace(text, std::regex("Creation time: \\d\\d:\\d\\d:\\d\\d"), "Creation time: <TIME>");
        return text;
    }
};

TEST_F(LogWriter, SessionLogMatchesTheGoldenFile)
{
    const std::string path = workspace.file("QVlog001.flg");
    ui.queue_file(path);
    MainOptiIOmode_Click(2); // Options > Mode of Operation > Incremental Log
    ASSERT_GT(project.log_file_number, 0);

    // The top-level title sets the staircase back to 0 before it records.
    project.menu_log_indent = 0;
    menubutton_dump("&Options");
    menubutton_dump("&Mode of Operation");
    MainOptiIOmode_Click(5); // Add Break to Log

    project.menu_log_indent = 0;
    menubutton_dump("&Create");
    menubutton_dump("Boundary Hull around &Map File");
    // Only the three values that hull_dump_keys writes are given; the other fields keep their
    // defaults.
    test::hull = test::HullCommand{"hull.bna", 1.5f, true};
    {
        // The section closes at the end of this block, so the question, reply and message blocks
        // are written while it is still open.
        LogSection section("CREATE HULL");
        test::hull_dump_keys();
        // The reply has to be waiting before question_ask runs, since the call returns it.
        ui.queue_reply(reply::no);
        EXPECT_EQ(question_ask(test::hull_question(1), reply::style_yes_no, "Select Output Mode"), reply::no);
        message_wait("a\r\nb\r\n", kind::ok);
    }
    EXPECT_EQ(project.log_indent, 0);
    // The log is still open here, so the comparison also needs every line to have reached the file
    // already.
    EXPECT_TRUE(test::matches_golden(normalised_log(path), "logs/session_golden.flg"));
}

// A section reaches the log whole when its command ran, and nothing of it
// when the command stopped, by an error on its way out or by abort_flag at
// its close; an inner section goes where it was written, and with its outer.
TEST_F(LogWriter, ASectionIsWrittenOnlyWhenItsCommandRan)
{
    // Keys inside a section stand five columns in, and so does a nested section's own BEGIN line.
    const std::string hull = "# BEGIN CREATE HULL SECTION\r\n     # NAME OUTPUT FILE:\r\n";
    const std::string inner = "     # BEGIN SUBSET SECTION\r\n     # END SUBSET SECTION\r\n";
    const std::string end = "# END CREATE HULL SECTION\r\n";
    const struct {
        const char* label;
        std::function<void()> command;
        std::string log; // what the log begins with
    } cases[] = {
        {"ran",
         [] {
             LogSection section("CREATE HULL");
             log_key("NAME OUTPUT FILE:");
         },
         hull + end},
        {"an error",
         [] {
             // The error unwinds the section before guarded deals with it, so the section is
             // dropped and the message block that follows starts at column 1, without indent.
             guarded("early_effe", [] {
                 LogSection section("CREATE HULL");
                 log_key("NAME OUTPUT FILE:");
                 raise_error(53, "File not found: roads.bna");
             });
         },
         "# BEGIN MESSAGE\r\n"},
        {"stopped",
         [] {
             LogSection section("CREATE HULL");
             log_key("NAME OUTPUT FILE:");
             // The flag is set while the section is still open; its close finds it and drops the
             // text.
             shell.abort_flag = -1;
         },
         ""},
        {"inner ran",
         [] {
             LogSection section("CREATE HULL");
             log_key("NAME OUTPUT FILE:");
             {
                 LogSection subset("SUBSET");
             }
         },
         hull + inner + end},
        {"inner stopped",
         [] {
             LogSection section("CREATE HULL");
             log_key("NAME OUTPUT FILE:");
             {
                 LogSection subset("SUBSET");
                 shell.abort_flag = -1;
             }
             // The flag is cleared before the outer section closes, so only the inner one is lost.
             shell.abort_flag = 0;
         },
         hull + end},
        {"outer stopped",
         [] {
             LogSection section("CREATE HULL");
             {
                 LogSection subset("SUBSET");
             }
             // The inner section closed normally, but its text was still held by the outer one and
             // is dropped with it.
             shell.abort_flag = -1;
         },
         ""},
        // A refusal leaves abort_flag as it was: the command did not run.
        {"refused",
         [] {
             LogSection section("CREATE HULL");
             log_key("NAME OUTPUT FILE:");
             message_refusal("The weights add up to 0", kind::at);
         },
         ""},
        {"inner refused",
         [] {
             LogSection section("CREATE HULL");
             log_key("NAME OUTPUT FILE:");
             {
                 LogSection subset("SUBSET");
                 // The refusal counts against the section open at that moment, so the outer one is
                 // still written whole.
                 message_refusal("The weights add up to 0", kind::at);
             }
         },
         hull + end},
        // A hold passes its section and the block after it on together.
        {"hold ran",
         [] {
             // A section without a name writes no BEGIN or END of its own. Declared first, it is
             // destroyed last and so decides for everything written after it.
             const LogSection hold;
             {
                 LogSection section("CREATE HULL");
                 log_key("NAME OUTPUT FILE:");
             }
             log_line(0, "# BEGIN MODEL PROGRESS REPORT");
         },
         hull + end + "# BEGIN MODEL PROGRESS REPORT\r\n"},
        {"hold stopped",
         [] {
             const LogSection hold;
             {
                 LogSection section("CREATE HULL");
                 log_key("NAME OUTPUT FILE:");
             }
             log_line(0, "# BEGIN MODEL PROGRESS REPORT");
             // The inner section has already closed without a stop, yet it must vanish too,
             // because the hold had not passed it on.
             shell.abort_flag = -1;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The label also names the file, so each case reads a log of its own.
        const std::string path = workspace.file(std::string(c.label) + ".flg");
        project.log_file_name = path;
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, path, OpenMode::output);
        shell.io_mode = io::logging;
        // The case "stopped" leaves the flag at -1; without this reset "inner ran" would start out
        // stopped and lose its sections.
        shell.abort_flag = 0;
        c.command();
        // The indent must return to 0 for a dropped section as well, or later lines would be
        // shifted.
        EXPECT_EQ(project.log_indent, 0);
        file_close(project.log_file_number);
        project.log_file_number = 0;
        const std::string log = test::read_file(path);
        // Only the beginning is compared, because after an error the rest of the message block
        // follows.
        EXPECT_EQ(log.substr(0, c.log.size()), c.log) << log;
        // An empty beginning matches any log, so the cases that expect nothing need this check of
        // the whole text.
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        }
        // This catches a section name further down, which the comparison of the beginning would
        // miss, as after the error's message block.
        EXPECT_EQ(log.find("CREATE HULL") == std::string::npos, c.log.find("CREATE HULL") == std::string::npos) << log;
    }
}

TEST_F(LogWriter, EveryWriterWritesOnlyWhileTheLogIsWritten)
{
    const struct {
        const char* writer;
        std::string section; // the section it writes whole, if any
        std::function<void()> write;
    } writers[] = {
        {"a section", "VIEW", [] { LogSection section("VIEW"); }},
        {"COPY FIELDS", "COPY FIELDS", [] { const LogSection section = table_join_dump(); }},
        {"REMOVE FIELDS", "REMOVE FIELDS", [] { const LogSection section = table_remove_dump(); }},
        {"FILE OPEN keys", "", [] { openfile_dump(); }},
        {"cleaning keys", "", [] { cleanbna_dump(); }},
        {"a break", "", [] { AddBreak_dump(); }},
    };
    const struct {
        const char* state;
        std::function<void()> set;
    } silent[] = {
        {"log_quiet", [] { project.log_quiet = -1; }},
        {"model_quiet", [] { project.model_quiet = -1; }},
        // In window-less runs the report file stands under the log's number.
        {"window-less run", [] { shell.io_mode = io::batch_windowless; }},
        {"window-less model run", [] { shell.io_mode = 13; }},
        {"window-less run saved", [] { shell.io_mode_saved = io::batch_windowless; }},
    };
    const auto open_log = [this](const std::string& name) {
        // A fresh ProjectState clears the quiet flags and indent of the round before; the two
        // modes live in shell and are set back separately.
        project = ProjectState{};
        shell.io_mode = io::logging;
        shell.io_mode_saved = 0;
        project.log_file_name = workspace.file(name);
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    };
    const auto close_log = [] {
        // The file is closed before it is read, and the number goes back to 0 so that nothing more
        // is written under it.
        file_close(project.log_file_number);
        project.log_file_number = 0;
        return test::read_file(project.log_file_name);
    };
    for (const auto& w : writers) {
        open_log("written.flg");
        // Each writer must first be seen to write in a normal logging state; otherwise its empty
        // logs below would prove nothing.
        EXPECT_TRUE(log_writing());
        w.write();
        EXPECT_EQ(project.log_indent, 0) << w.writer;
        const std::string written = close_log();
        EXPECT_NE(written, "") << w.writer;
        // A writer with a section of its own must put nothing before its BEGIN line or after its
        // END line.
        if (!w.section.empty()) {
            EXPECT_TRUE(written.starts_with("# BEGIN " + w.section + " SECTION\r\n")) << written;
            EXPECT_TRUE(written.ends_with("# END " + w.section + " SECTION\r\n")) << written;
        }
        for (const auto& s : silent) {
            open_log("quiet.flg");
            // The silencing state is set after open_log, which would otherwise undo it.
            s.set();
            EXPECT_FALSE(log_writing()) << s.state;
            w.write();
            // A section that writes nothing must still take back its indent.
            EXPECT_EQ(project.log_indent, 0) << w.writer << ", " << s.state;
            EXPECT_EQ(close_log(), "") << w.writer << ", " << s.state;
        }
    }

    // A suppressed recording of a menu button still names the command.
    open_log("quiet.flg");
    project.log_quiet = -1;
    // A value other than 0 is needed here to see whether the recording touches the flag.
    shell.abort_flag = -1;
    menubutton_dump("&Network Distance");
    // The ampersand is dropped and the title put in lower case: "&Network Distance" gives "network
    // distance".
    EXPECT_EQ(shell.current_command, "network distance");
    EXPECT_EQ(shell.abort_flag, -1) << "a suppressed recording leaves abort_flag";
    EXPECT_EQ(close_log(), "");
}

TEST_F(LogWriter, NameProposalTakesTheFirstFreeNumber)
{
    EXPECT_EQ(log_name_proposal(), "QVlog001.flg");
    for (const char* name : {"QVlog001.flg", "qvlog002.FLG", "QVlog004.flg", "notes.flg"})
        test::write_file(workspace.file(name), "");
    // Numbers 1 and 2 are taken, the second in another letter case, and notes.flg does not count.
    // The gap at 3 is used although 4 exists.
    EXPECT_EQ(log_name_proposal(), "QVlog003.flg");
    project.log_indent = 3;
    // The result stops at 0: 3 less 5 gives 0, not -2, while 12 less 5 gives 7.
    EXPECT_EQ(indent_decrease(5), 0);
    project.log_indent = 12;
    EXPECT_EQ(indent_decrease(5), 7);
}

TEST_F(LogWriter, FullLogHeader)
{
    shell.current_command = "full log";
    // The indent of 4 shows as four blanks before the header lines checked below, but not before
    // the alias line.
    project.log_indent = 4;
    project.log_file_name = workspace.file("full.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    header_dump();
    const auto lines = split_crlf(test::read_file(workspace.file("full.flg")));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "    # ----------------QUORVAN FULL LOG FILE HEADER----------------");
    EXPECT_EQ(lines[4], "    # " + std::string(60, '-'));
    EXPECT_EQ(lines[5], "# ALIAS " + workspace.file("full.flg")) << "the alias line stands at column 1";
}

} // namespace
} // namespace qv
