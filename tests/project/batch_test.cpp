// The batch runner: section dispatch through the table, stored questions
// and replies, report lines, halts and their messages, failures that never
// read as success, and breaks.
#include "platform/files.h"
#include "project/batchfile.h"

#include "project/report.h"
#include "project/iomode.h"
#include "project/state.h"
#include "project_test_support.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

namespace qv {
namespace {

// replay() puts this line first in a log unless the test gives another one.
// HeaderAndOldSectionsAreRefused passes a different first line and expects the batch to halt with
// "header missing".
const std::string full_header = "# ----------------QUORVAN FULL LOG FILE HEADER----------------";

// The name goes into both the begin and the end line, so the two match whatever name is passed.
// Stored questions come after the three keys, just before the end line. Without them the section
// is eight lines long, which matters where a test counts lines.
std::string hull_section(const std::string& questions_and_replies = {}, const std::string& name = "CREATE HULL")
{
    // The factor is written with a decimal comma; the first test expects it to come back as 2.5.
    return "# BEGIN " + name +
           " SECTION\r\n"
           "     # NAME OUTPUT FILE:\r\n        hull.bna\r\n"
           "     # MULTIPLICATION FACTOR:\r\n        2,5\r\n"
           "     # APPEND TO OUTPUT FILE?\r\n        TRUE\r\n" +
           questions_and_replies + "# END " + name + " SECTION\r\n";
}

std::string question_block(const std::string& question, const std::string& reply)
{
    std::string block = "     # BEGIN QUESTION\r\n";
    // Every line of the question gets its own indent and line end. Appending the text whole would
    // indent its first line and leave the others at the margin.
    for (const std::string& line : split_crlf(question))
        block += "        " + line + "\r\n";
    return block + "     # END QUESTION\r\n     # BEGIN REPLY\r\n        " + reply + "\r\n     # END REPLY\r\n";
}

class Batch : public test::ProgramTest {
protected:
    test::HullRow row;

    // Replays `body` after a header as a batch chosen from the menu; the
    // report lines stay in project.report_lines.
    void replay(const std::string& body, const std::string& header = full_header)
    {
        path = workspace.file("batch.flg");
        test::write_file(path, header + "\r\n# ALIAS " + path + "\r\n" + body);
        shell.input_file_path = path;
        // Set again for every replay, because a menu batch puts the mode back to interactive when
        // it ends.
        shell.io_mode = io::batch_menu;
        batchfile_set();
    }
    // Takes the last n report lines, or the whole report when it is shorter: with two lines and n
    // = 5 the min gives 2, and the start iterator stays inside the vector.
    std::vector<std::string> tail(std::size_t n) const
    {
        const auto& lines = project.report_lines;
        return {lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end()};
    }
    // Ends every report line with a newline, so a reason that runs over two report lines can be
    // searched for as one string, as in "Block not closed in batch file:\n   # BEGIN REPLY".
    std::string halt_text() const
    {
        std::string all;
        for (const std::string& line : project.report_lines)
            all += line + "\n";
        return all;
    }
    // Log file of the latest replay. The closing report lines name it, so the expected reports are
    // built from it.
    std::string path;
};

TEST_F(Batch, SectionIsReadAndExecutedWithItsStoredReply)
{
    // The two menu button lines stand outside any section and leave nothing in the report: the
    // expected lines below begin with the section itself.
    replay("# MENU BUTTON: create\r\n   # MENU BUTTON: boundary hull around map file\r\n" +
           hull_section(question_block("File hull.bna already exists\r\nAppend?", "No")));
    EXPECT_EQ(test::hull.runs, 1);
    EXPECT_EQ(test::hull.output, "hull.bna");
    EXPECT_FLOAT_EQ(test::hull.factor, 2.5f) << "a decimal comma reads as well";
    EXPECT_TRUE(test::hull.append);
    EXPECT_EQ(test::hull.answers, std::vector<int>{reply::no});
    EXPECT_EQ(project.report_lines,
              (std::vector<std::string>{"Processing CREATE HULL SECTION...",
                                        "Question:", "   File hull.bna already exists", "   Append?", "Reply:", "   No",
                                        "Ready: batchfile " + path, "   processed successfully!"}));
    EXPECT_TRUE(batch_succeeded());
    EXPECT_EQ(shell.io_mode, io::interactive) << "a menu batch returns to Interactive";
    EXPECT_EQ(project.batch_file_number, 0);
    EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty()) << "no box during a batch";
}

// Both sections ask the same six questions, but the second stores a reply to a question that is
// not asked. Replies left over from the first section would show up as No among the answers.
TEST_F(Batch, RepliesBelongToTheirSection)
{
    test::hull.questions = 6;
    std::string stored;
    const char* replies[] = {"No", "Yes", "No", "No", "Yes", "No"};
    for (int k = 1; k <= 6; ++k)
        stored += question_block(test::hull_question(k), replies[k - 1]);
    // The second section holds another first question only.
    replay(hull_section(stored) + hull_section(question_block("File roads.bna already exists\r\nAppend?", "No")));
    EXPECT_EQ(test::hull.runs, 2);
    // Two runs of six questions leave six answers, not twelve, so the list compared below belongs
    // to the second section alone.
    ASSERT_EQ(test::hull.answers.size(), 6u) << "the reader starts each section afresh";
    EXPECT_EQ(test::hull.answers,
              (std::vector<int>{reply::yes, reply::yes, reply::yes, reply::yes, reply::yes, reply::yes}))
        << "second section: a different question and nothing stored for the others: default Yes";
    EXPECT_TRUE(batch_succeeded());
}

// Every case stores No, while a question without a stored reply gets the default Yes. The answer
// therefore tells whether the stored block was matched. Another folder on the second line does not
// matter, nor do a blank line before the first line of text or spaces around it; another first
// line does.
TEST_F(Batch, StoredReplyIsFoundByTheQuestionsFirstLine)
{
    // The second line holds the path of this run's workspace, which a log written elsewhere could
    // not contain.
    const std::string here = "Output file already exists:\r\n" + workspace.file("hull.bna") + "\r\nAppend?";
    const struct {
        std::string stored;
        int answer;
    } cases[] = {
        {"Output file already exists:\r\nC:\\Users\\ann\\hull.bna\r\nAppend?", reply::no},
        {"Output file already exists:\r\n/home/ann/other folder/hull.bna\r\nAppend?", reply::no},
        {"\r\n   Output file already exists:   ", reply::no},
        {"Output file was found:\r\n" + workspace.file("hull.bna") + "\r\nAppend?", reply::yes},
    };
    for (const auto& c : cases) {
        // Cleared so that a replay that never reaches the command cannot pass on the answers of
        // the case before.
        test::hull.answers.clear();
        test::hull_first_question = here;
        replay(hull_section(question_block(c.stored, "No")));
        EXPECT_EQ(test::hull.answers, std::vector<int>{c.answer}) << c.stored;
    }
}

// The default reply is Yes, so the four stored No replies are the ones that show a lookup at work;
// the mixed order would expose replies shifted by one question.
TEST_F(Batch, SixQuestionsInOneSectionAreAnsweredInOrder)
{
    test::hull.questions = 6;
    std::string stored;
    const char* replies[] = {"No", "Yes", "No", "No", "Yes", "No"};
    for (int k = 1; k <= 6; ++k)
        stored += question_block(test::hull_question(k), replies[k - 1]);
    replay(hull_section(stored));
    EXPECT_EQ(test::hull.answers,
              (std::vector<int>{reply::no, reply::yes, reply::no, reply::no, reply::yes, reply::no}));
    EXPECT_TRUE(batch_succeeded());
}

TEST_F(Batch, HaltsNameTheSectionAndTheReason)
{
    // A row without functions is a known section with no command behind it. It also makes the
    // third case telling: if "Create Hull" matched this row, the reason would be "not available"
    // instead of "Unknown section". The name lookup thus minds upper and lower case, though the
    // halt line shows the name in capitals.
    const SectionOverride unbuilt("CREATE HULL", nullptr, nullptr);
    const SectionOverride unbuilt_model("SERVICE LOCATION MODEL", nullptr, nullptr);
    const struct {
        std::string body;
        std::string reason;
        std::string halted_in;
    } cases[] = {
        {"# BEGIN SERVICE LOCATION MODEL SECTION\r\n# END SERVICE LOCATION MODEL SECTION\r\n",
         "Command of this section is not available in this program:", "SERVICE LOCATION MODEL SECTION"},
        {"# BEGIN FLY TO THE MOON SECTION\r\n# END FLY TO THE MOON SECTION\r\n",
         "Unknown section in batch file:", "FLY TO THE MOON SECTION"},
        {"# BEGIN Create Hull SECTION\r\n# END Create Hull SECTION\r\n",
         "Unknown section in batch file:", "CREATE HULL SECTION"},
    };
    for (const auto& c : cases) {
        // Report lines pile up from one replay to the next, and a reason left from the previous
        // case would satisfy the searches below.
        project.report_lines.clear();
        replay(c.body);
        const std::string report = halt_text();
        EXPECT_NE(report.find("Halted in: " + c.halted_in), std::string::npos) << report;
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
        EXPECT_EQ(report.find("processed successfully"), std::string::npos) << report;
        EXPECT_FALSE(batch_succeeded()) << c.body;
    }
}

// The file ends at three places: between two keys, inside a question block, and right after the
// begin line. A reader that took the end of the file for the end of the section would run the
// command with missing values.
TEST_F(Batch, SectionCutOffByTheEndOfTheFileIsAHalt)
{
    const std::string whole = hull_section();
    for (const std::string& cut : {whole.substr(0, whole.find("     # APPEND")),
                                   [] {
                                       const std::string s =
                                           hull_section(question_block("File hull.bna\r\nAppend?", "No"));
                                       // The search minds case, so it passes over the key "APPEND
                                       // TO OUTPUT FILE?" and stops at the question's second line.
                                       // The cut leaves the question block open.
                                       return s.substr(0, s.find("Append?"));
                                   }(),
                                   std::string("# BEGIN CREATE HULL SECTION\r\n")}) {
        project.report_lines.clear();
        test::hull.runs = 0;
        replay(cut);
        EXPECT_EQ(test::hull.runs, 0) << "the executor never runs on half-read parameters";
        EXPECT_NE(halt_text().find("Batch file ends inside section:"), std::string::npos) << halt_text();
        EXPECT_FALSE(batch_succeeded());
    }
}

// The executor of the tests' command that also closes every file after its
// first run and, after its second, takes the freed file number for a file
// of its own.
int other_file = 0;
// Set by the test before each replay, since the executor takes no arguments and can reach the path
// only through a global.
std::string other_path;
std::vector<int> answers_seen; // the reader starts each section afresh
// Imitates a command that upsets the file numbers under the running batch. The batch can then rely
// neither on its log still being open nor on its old number still meaning the log.
void hull_effe_moving_files()
{
    test::hull_effe();
    // Copied out after each run, because the answers in test::hull hold just the latest section's.
    answers_seen.insert(answers_seen.end(), test::hull.answers.begin(), test::hull.answers.end());
    // The third run leaves the files alone, so the file opened by the second run stays open until
    // the test closes it.
    if (test::hull.runs > 2)
        return;
    // This closes the batch's own log too; to go on, the batch has to open it again and find the
    // line after the section.
    file_close_all();
    if (test::hull.runs == 2) {
        other_file = file_free();
        file_open(other_file, other_path, OpenMode::output);
    }
}

// Three sections ask the same question with the replies No, Yes, No, and a message block follows
// each section. Resuming too early would repeat a section and resuming too late would skip one;
// either shows in the count of runs or in the order of answers. The place to resume must be right
// for one-character and two-character line ends alike.
TEST_F(Batch, ReplayResumesAtTheNextLineWithAnyLineEnds)
{
    const SectionOverride moving("CREATE HULL", &test::hull_load, &hull_effe_moving_files);
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        test::hull.runs = 0;
        answers_seen.clear();
        std::string body;
        for (const char* reply : {"No", "Yes", "No"})
            body += hull_section(question_block(test::hull_question(1), reply)) +
                    "# BEGIN MESSAGE\r\n   between\r\n# END MESSAGE\r\n";
        // Built here instead of by replay(), which would write the header and alias lines with CR
        // LF whatever the case asks for.
        std::string log = full_header + "\r\n" + body;
        // The step past the new line end is needed: when CR LF is replaced by itself, a search
        // from the same place would find it again without end. With "\r", "a\r\nb" is found at 1,
        // becomes "a\rb", and the search goes on at 2.
        for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += end.size())
            log.replace(at, 2, end);
        path = workspace.file("batch.flg");
        test::write_file(path, log);
        shell.input_file_path = path;
        shell.io_mode = io::batch_menu;
        other_path = workspace.file("other.txt");
        batchfile_set();
        // Closes the file left open by the second run before the next round opens the same path
        // again.
        if (other_file > 0)
            file_close(other_file);
        EXPECT_EQ(test::hull.runs, 3) << halt_text() << "line ends "
                                      << (end == "\r"   ? "CR"
                                          : end == "\n" ? "LF"
                                                        : "CR LF");
        EXPECT_EQ(answers_seen, (std::vector<int>{reply::no, reply::yes, reply::no}));
        EXPECT_TRUE(batch_succeeded()) << halt_text();
    }
}

TEST_F(Batch, MalformedSectionHaltsTheBatch)
{
    const std::string keys = "     # NAME OUTPUT FILE:\r\n        hull.bna\r\n";
    const struct {
        std::string section;
        std::string reason;
    } cases[] = {
        {"# BEGIN CREATE HULL SECTION\r\n" + keys +
             "     # BEGIN QUESTION\r\n        Append?\r\n     # END QUESTION\r\n     # BEGIN REPLY\r\n        No\r\n"
             "# END CREATE HULL SECTION\r\n",
         "Block not closed in batch file:\n   # BEGIN REPLY"},
        // A reply with no question before it, or a second one, would answer
        // the next question asked, whatever it asks.
        {"# BEGIN CREATE HULL SECTION\r\n" + keys +
             "     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n# END CREATE HULL SECTION\r\n",
         "CREATE HULL SECTION: line 6: # BEGIN REPLY follows no QUESTION block; the section is damaged"},
        {"# BEGIN CREATE HULL SECTION\r\n" + keys + question_block("Append?", "No") +
             "     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n# END CREATE HULL SECTION\r\n",
         "CREATE HULL SECTION: line 12: # BEGIN REPLY follows no QUESTION block; the section is damaged"},
        {"# BEGIN CREATE HULL SECTION\r\n     # BEGIN QUESTION\r\n        Append?\r\n" + keys +
             "# END CREATE HULL SECTION\r\n",
         "Block not closed in batch file:\n   # BEGIN QUESTION"},
        {"# BEGIN TESSELATION SECTION\r\n     # BEGIN MESSAGE\r\n        done\r\n# END TESSELLATION SECTION\r\n",
         "Block not closed in batch file:\n   # BEGIN MESSAGE"},
        // Outside any section a block ends only with its end line: one
        // that never comes would pass over the rest of the log.
        {"# BEGIN MESSAGE\r\n   Full log started\r\n", "Halted in: MESSAGE\n"},
    };
    // Gives the case that begins as TESSELATION a command to find, since the old spelling leads to
    // the TESSELLATION row. The halt is then about the open message block and not about an unknown
    // name.
    const SectionOverride old_name("TESSELLATION", &test::hull_load, &test::hull_effe);
    for (const auto& c : cases) {
        project.report_lines.clear();
        test::hull.runs = 0;
        // The next section closes the block that this one left open.
        replay(c.section + hull_section(question_block("Append?", "No")));
        EXPECT_EQ(test::hull.runs, 0) << c.section;
        EXPECT_NE(halt_text().find(c.reason), std::string::npos) << halt_text();
        EXPECT_FALSE(batch_succeeded());
    }

    // A run-time error in a reader is reported; the batch stops, the program
    // goes on.
    const SectionOverride failing(
        "CREATE HULL", [] { raise_error(62, "Input past end of file"); }, &test::hull_effe);
    // From here the loader itself raises the error, so the executor must not run and the report
    // must close with the abort line.
    project.report_lines.clear();
    replay(hull_section());
    EXPECT_EQ(test::hull.runs, 0);
    EXPECT_NE(halt_text().find("non-fatal error"), std::string::npos) << halt_text();
    EXPECT_EQ(tail(1), std::vector<std::string>{"   processing aborted!"});
    EXPECT_FALSE(batch_succeeded());
}

// The first key is valid and already read when the unknown one turns up. The command must still
// not run on the part that was understood.
TEST_F(Batch, IllegalKeyStopsBeforeTheExecutor)
{
    replay("# BEGIN CREATE HULL SECTION\r\n     # NAME OUTPUT FILE:\r\n        a.bna\r\n     # COLOUR:\r\n"
           "        red\r\n# END CREATE HULL SECTION\r\n");
    EXPECT_EQ(test::hull.runs, 0);
    EXPECT_NE(halt_text().find("Illegal key-phrase in batch file:\n   # COLOUR:"), std::string::npos) << halt_text();
    EXPECT_FALSE(batch_succeeded());
}

TEST_F(Batch, FailedCommandNeverEndsAsSuccess)
{
    // The failure must be reported alike whether or not the command's clean-up clears, so both
    // rounds share the same expectations.
    for (const bool clean_up_clears : {false, true}) {
        project.report_lines.clear();
        test::hull.fail = true;
        test::hull.clean_up_clears = clean_up_clears;
        // After the error every file but the map file set's members is closed.
        constexpr int data_file = 20, map_member = 3;
        file_open(data_file, workspace.file("data.txt"), OpenMode::output);
        file_open(map_member, workspace.file("map.001"), OpenMode::binary);
        // With two sections, a batch that carried on after the failure would have a second chance
        // to end in the success lines.
        replay(hull_section() + hull_section());
        EXPECT_EQ(tail(2),
                  (std::vector<std::string>{"Error in batchfile " + path + ";", "   processing aborted!"}))
            << halt_text();
        EXPECT_FALSE(batch_succeeded());
        EXPECT_NE(halt_text().find("non-fatal error"), std::string::npos);
        EXPECT_FALSE(file_is_open(data_file));
        EXPECT_TRUE(file_is_open(map_member));
        // This file outlives the error, so the test closes it itself; the next round opens the
        // same number again.
        file_close(map_member);
    }
}

// The failure leaves the command as an exception instead of being handled inside it. replay() must
// still return normally, with the reason in the report and the second section not run.
TEST_F(Batch, FailureEscapingACommandEndsTheCommandNotTheProgram)
{
    test::hull.escapes = true;
    replay(hull_section() + hull_section());
    EXPECT_EQ(test::hull.runs, 1) << "the batch stops after the failed section";
    EXPECT_NE(halt_text().find(" - Out of memory"), std::string::npos) << halt_text();
    EXPECT_FALSE(batch_succeeded());
}

TEST_F(Batch, HeaderAndOldSectionsAreRefused)
{
    // The log starts with a section line where the header belongs, so the sound section after it
    // must not run.
    replay(hull_section(), "# BEGIN PROJECT SECTION");
    EXPECT_EQ(test::hull.runs, 0);
    EXPECT_NE(halt_text().find("Incorrect batchfile; header missing"), std::string::npos);
    EXPECT_NE(halt_text().find("Batch file incomplete or invalid parameters were used"), std::string::npos);
    EXPECT_FALSE(batch_succeeded());

    project.report_lines.clear();
    // Here the header is right and the old ENVIRONMENT section stops the batch, again before the
    // hull section is reached.
    replay("# BEGIN ENVIRONMENT SECTION\r\n# END ENVIRONMENT SECTION\r\n" + hull_section());
    EXPECT_EQ(test::hull.runs, 0);
    EXPECT_EQ(tail(1), std::vector<std::string>{"   processing aborted!"});
    EXPECT_FALSE(batch_succeeded());
}

TEST_F(Batch, OldNamesTopLevelBlocksAndPassedOverSectionsReplay)
{
    const SectionOverride old_name("TESSELLATION", &test::hull_load, &test::hull_effe);
    // Four things a log may hold before or instead of a current section: a message that quotes a
    // section line, a question block outside any section, a section that is passed over, and a
    // section under its old name.
    const std::string body = "# BEGIN MESSAGE\r\n   # BEGIN VIEW SECTION\r\n# END MESSAGE\r\n" +
                             question_block("Start?", "Yes") +
                             "# BEGIN FILE CLOSE SECTION\r\n     # FILE:\r\n        x\r\n# END FILE CLOSE SECTION\r\n" +
                             hull_section({}, "TESSELATION");
    replay(body);
    EXPECT_EQ(test::hull.runs, 1);
    // The blocks and the passed-over section leave one "Processing" line apiece. The old name is
    // reported as the log spells it. The hull question gets the default Yes, because its section
    // stores no reply and the "Start?" block before it is not one of its own.
    EXPECT_EQ(project.report_lines,
              (std::vector<std::string>{"Processing MESSAGE...", "Processing QUESTION...", "Processing REPLY...",
                                        "Processing FILE CLOSE SECTION...", "Processing TESSELATION SECTION...",
                                        "Question:", "   File hull.bna already exists", "   Append?", "Reply:",
                                        "   Yes", "Ready: batchfile " + path, "   processed successfully!"}))
        << "a section name inside a message block is text of the message";
}

TEST_F(Batch, BreakWaitsForResumeOrAbort)
{
    project.report_buttons = true; // a report window shows its buttons
    ui.open_windows = 1;
    // The click has to be arranged beforehand, since replay() does not return until the batch is
    // over. It arrives at the third yield, so the batch must keep yielding while it waits.
    ui.at_yield(3, [] { Quorreport_cmdResume_Click(); });
    replay("# BREAK\r\n" + hull_section());
    EXPECT_EQ(test::hull.runs, 1);
    EXPECT_EQ(project.report_lines.front(), "#Break# in batchfile; processing interrupted...");
    EXPECT_TRUE(batch_succeeded());
    EXPECT_EQ(project.model_abort_flag, 0);

    project.report_lines.clear();
    test::hull.runs = 0;
    // The same wait ended by the other button: the abort flag goes to -1, and the section after
    // the break is not run.
    ui.at_yield(2, [] { Quorreport_OK_Click(); }); // "&Abort"
    replay("# BREAK\r\n" + hull_section());
    EXPECT_EQ(test::hull.runs, 0) << "the batch stops before its next section";
    EXPECT_EQ(tail(1), std::vector<std::string>{"   Batch file incomplete or invalid parameters were used"})
        << halt_text();
    EXPECT_EQ(project.model_abort_flag, -1);
    EXPECT_FALSE(batch_succeeded());
}

// No report buttons are set up here, so nothing could ever end a wait. The break must ask with one
// box, and the queued Ok lets the batch go on to its section.
TEST_F(Batch, BreakWithoutReportWindowAsksInsteadOfWaiting)
{
    ui.queue_reply(reply::ok);
    replay("# BREAK\r\n" + hull_section());
    EXPECT_EQ(ui.events(UiEvent::Kind::question).size(), 1u);
    EXPECT_EQ(test::hull.runs, 1);
}

// Calls the break handler directly, without a batch around it. /SHELL passes the break silently,
// /RUN with /MUTE writes the text to the log file, and /RUN alone shows it in a box and leaves the
// file without it.
TEST_F(Batch, WindowlessBreaks)
{
    const struct {
        const char* command_line;
        int boxes;
        bool report_line;
    } cases[] = {
        {"/SHELL x.flg", 0, false},
        {"/RUN x.flg /MUTE", 0, true},
        {"/RUN x.flg", 1, false},
    };
    for (const auto& c : cases) {
        // Drops the boxes of the previous case, so the count below is this case's own.
        ui.clear_transcript();
        shell.command_line = c.command_line;
        shell.io_mode = io::batch_windowless;
        // A mark rather than an open file: the handler must leave the number as it found it, which
        // the last check of the loop confirms.
        project.batch_file_number = 5;
        project.log_file_name = workspace.file("x_run.txt");
        project.log_file_number = static_cast<std::int16_t>(file_free());
        // Each case needs an empty file; the line written under /MUTE would otherwise still be
        // there when the last case expects none.
        file_open(project.log_file_number, project.log_file_name, OpenMode::output);
        Break_BF_effe("");
        // Closed before it is read back, so that the text written is complete on disk.
        file_close(project.log_file_number);
        const auto boxes = ui.events(UiEvent::Kind::message);
        EXPECT_EQ(static_cast<int>(boxes.size()), c.boxes) << c.command_line;
        if (c.boxes) {
            // Checked only when a box is expected, as boxes[0] does not exist in an empty list.
            EXPECT_EQ(boxes[0].text, "Break encountered in batch file, Click <Ok> to continue");
        }
        // Compares two truth values: the file must hold exactly this one line where report_line is
        // true, and must not where it is false.
        EXPECT_EQ(test::read_file(workspace.file("x_run.txt")) ==
                      "Break encountered in batch file, Click <Ok> to continue\r\n",
                  c.report_line)
            << c.command_line;
        EXPECT_EQ(shell.io_mode, io::batch_windowless) << "the mode comes back after the box";
        EXPECT_EQ(project.batch_file_number, 5);
    }
}

TEST(SectionTable, CommandsOfEveryLibraryAreConnected)
{
    // The tests of the log call nothing of these commands' files.
    for (const char* name : {"FILE OPEN", "COPY FIELDS", "REMOVE FIELDS"}) {
        // The lookup takes the whole begin line, as it stands in a log, and not the bare name.
        const SectionRow* row = section_row(std::string("# BEGIN ") + name + " SECTION");
        // A fatal check, because the next two lines read through the pointer.
        ASSERT_NE(row, nullptr) << name;
        EXPECT_NE(row->load, nullptr) << name;
        EXPECT_NE(row->effe, nullptr) << name;
    }
}

TEST(ReplyWords, ConvertBothWays)
{
    // Spaces around a word are ignored but its case is not: "yes" and " meters" give 0, the result
    // for a word that is not known. The other way round, a number without a word gives an empty
    // text.
    EXPECT_EQ(text2reply("  Yes "), reply::yes);
    EXPECT_EQ(text2reply("yes"), 0);
    EXPECT_EQ(reply2text(7), "No");
    EXPECT_EQ(reply2text(9), "");
    EXPECT_EQ(text2unit("Nautical Miles"), 10);
    EXPECT_EQ(text2unit(" meters"), 0);
    // The default follows the buttons of the box: Retry for retry and cancel, Ok for ok and
    // cancel, so a question without a stored reply is not cancelled.
    EXPECT_EQ(question_default_reply(reply::style_retry_cancel), reply::retry);
    EXPECT_EQ(question_default_reply(reply::style_ok_cancel), reply::ok);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Has no replay() of its own: its tests write their logs themselves, several at once or one to be
// picked in a dialog.
class BatchSeries : public test::ProgramTest {
protected:
    test::HullRow row;
};

TEST_F(BatchSeries, BatallReplaysEveryLogOfTheFolder)
{
    const std::string body = full_header + "\r\n" + hull_section();
    for (const char* name : {"a.flg", "b.flg", "c.flg"})
        test::write_file(workspace.file(name), body);
    test::write_file(workspace.file("notes.txt"), "not a log");
    shell.command_line = "/Batall";
    // The log chosen is the middle one of three. Three runs therefore show that the series covers
    // the folder and does not start at the chosen file.
    shell.input_dataset_name = workspace.file("b.flg");
    shell.input_file_path = workspace.file("b.flg");
    shell.io_mode = io::batch_menu;
    batchfile_set();
    EXPECT_EQ(test::hull.runs, 3);
    int starts = 0, separators = 0, closings = 0;
    for (const std::string& line : project.report_lines) {
        // Each comparison adds 0 or 1. Searching backwards from position 0 can match at the start
        // of the line only, so this is a test for a prefix.
        starts += line.rfind("Processing batchfile: ", 0) == 0;
        separators += line == std::string(60, '-');
        closings += line == "   processed successfully!";
    }
    EXPECT_EQ(starts, 3);
    // Separators stand between logs, so three logs have two.
    EXPECT_EQ(separators, 2);
    EXPECT_EQ(closings, 1) << "one set of closing lines at the end";
    EXPECT_TRUE(batch_succeeded());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(BatchSeries, RunLogInBatchmodeFromTheMenu)
{
    shell.quormain.caption = "Quorvan 7.4";
    test::write_file(workspace.file("QVlog001.flg"), full_header + "\r\n" + hull_section());
    // Queued before the click, because the file dialog opens and the batch runs to its end within
    // that one call.
    ui.queue_file(workspace.file("QVlog001.flg"));
    MainOptiIOmode_Click(7);
    ASSERT_EQ(ui.dialogs().size(), 1u);
    EXPECT_EQ(ui.dialogs()[0].filter, "QuorVan logfile (*.flg)|*.flg");
    EXPECT_EQ(test::hull.runs, 1);
    EXPECT_EQ(project.report_lines.back(), "   processed successfully!");
    std::vector<std::string> captions;
    for (const UiEvent& e : ui.events(UiEvent::Kind::caption))
        captions.push_back(e.text);
    // The caption changes twice: the batch mark is added for the run and the original text comes
    // back afterwards.
    EXPECT_EQ(captions, (std::vector<std::string>{"Quorvan 7.4 (Batch Mode)", "Quorvan 7.4"}));
    EXPECT_EQ(shell.io_mode, io::interactive);
    EXPECT_EQ(project.batch_file_number, 0);
    EXPECT_TRUE(ui.frame().mode_checked[0]);
}

} // namespace
} // namespace qv
