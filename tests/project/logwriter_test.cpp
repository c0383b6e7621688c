// The command log as the program writes it: header, menu-button staircase,
// a section with key and value lines, message, question and reply blocks
// and a break, pinned by a golden file; the log's name proposal; and the
// section writer's end line when a command stops early.
#include "project/logwriter.h"

#include "project/state.h"
#include "project_test_support.h"
#include "shell/iomode.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <regex>

namespace qv {
namespace {

class LogWriter : public test::ProgramTest {
protected:
    // The log with its path, date and time put back to the golden file's
    // place-holders.
    std::string normalised_log(const std::string& path) const
    {
        std::string text = test::read_file(path);
        for (auto pos = text.find(path); pos != std::string::npos; pos = text.find(path))
            text.replace(pos, path.size(), "<PATH>");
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
    test::hull = test::HullCommand{"hull.bna", 1.5f, true};
    {
        LogSection section("CREATE HULL");
        test::hull_dump_keys();
        ui.queue_reply(reply::no);
        EXPECT_EQ(question_ask(test::hull_question(1), reply::style_yes_no, "Select Output Mode"), reply::no);
        message_wait("a\r\nb\r\n", kind::ok);
    }
    EXPECT_EQ(project.log_indent, 0);
    EXPECT_EQ(normalised_log(path), test::read_file(test::fixture_path("logs/session_golden.flg")));
}

TEST_F(LogWriter, SectionEndsAlsoWhenTheCommandStopsEarly)
{
    project.log_file_name = workspace.file("early.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    shell.io_mode = io::logging;
    const auto command = [] {
        guarded("early_effe", [] {
            LogSection section("CREATE HULL");
            log_key("NAME OUTPUT FILE:");
            raise_error(53, "File not found: roads.bna");
        });
    };
    command();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(project.log_indent, 0);
    const std::string log = test::read_file(workspace.file("early.flg"));
    EXPECT_EQ(log.rfind("# BEGIN CREATE HULL SECTION\r\n     # NAME OUTPUT FILE:\r\n# END CREATE HULL SECTION\r\n"
                        "# BEGIN MESSAGE\r\n",
                        0),
              0u)
        << log;
}

TEST_F(LogWriter, WritersKeepQuietInWindowlessAndSuppressedRuns)
{
    project.log_file_name = workspace.file("quiet.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    shell.io_mode = io::logging;
    project.log_quiet = -1;
    shell.abort_flag = -1;
    menubutton_dump("&Network Distance");
    EXPECT_EQ(shell.current_command, "network distance");
    EXPECT_EQ(shell.abort_flag, -1) << "a suppressed recording leaves abort_flag";
    {
        LogSection section("VIEW");
    }
    AddBreak_dump();
    project.log_quiet = 0;
    shell.io_mode = io::batch_windowless;
    {
        LogSection section("VIEW");
    }
    AddBreak_dump();
    EXPECT_EQ(test::read_file(workspace.file("quiet.flg")), "");
}

TEST_F(LogWriter, NameProposalTakesTheFirstFreeNumber)
{
    EXPECT_EQ(log_name_proposal(), "QVlog001.flg");
    for (const char* name : {"QVlog001.flg", "qvlog002.FLG", "QVlog004.flg", "notes.flg"})
        test::write_file(workspace.file(name), "");
    EXPECT_EQ(log_name_proposal(), "QVlog003.flg");
    project.log_indent = 3;
    EXPECT_EQ(indent_decrease(5), 0);
    project.log_indent = 12;
    EXPECT_EQ(indent_decrease(5), 7);
}

TEST_F(LogWriter, FullLogHeader)
{
    shell.current_command = "full log";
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
