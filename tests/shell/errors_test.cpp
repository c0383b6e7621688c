// The central error handler's messages, golden texts per context, and what
// it leaves behind: abort flag, popped trace, a halted batch, an ended run.
#include "shell/errors.h"

#include <algorithm>

#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

class ErrorHandler : public test::ProgramTest {
protected:
    // Enters `depth` procedures, each calling the next at step 10 * its depth.
    void enter(int depth, int location)
    {
        for (int i = 1; i <= depth; ++i) {
            trace_push("level" + std::to_string(i));
            trace_at(i < depth ? 10 * i : location);
        }
    }
    std::string shown()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no box>") : messages.back().text;
    }
    std::string title()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string() : messages.back().title;
    }
};

TEST_F(ErrorHandler, FileNotFoundNamesTheRoutineAndThreeCallers)
{
    enter(4, 300);
    shell.error_detail_text = "/data/x.dbf";
    error_report(RunError(53));
    EXPECT_EQ(shown(), "Zorvel error:  53 - File not found\r\n"
                       "/data/x.dbf\r\n"
                       "\r\n"
                       "\r\n"
                       "Error occurred in routine level4 at location 300\r\n"
                       "Called from routine level3 at location 30\r\n"
                       "Called from routine level2 at location 20\r\n"
                       "Called from routine level1 at location 10");
    EXPECT_EQ(title(), "Quorvan regrets ...");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(shell.error_number, 0);
    EXPECT_EQ(call_trace.depth, 3) << "the handler pops for the failing procedure";
}

TEST_F(ErrorHandler, DeepTracesNameNoCallers)
{
    enter(21, 500);
    error_report(RunError(53));
    EXPECT_EQ(shown(), "Zorvel error:  53 - File not found\r\n\r\nError occurred in routine level21 at location 500");
}

TEST_F(ErrorHandler, GoldenTextsPerContext)
{
    const struct {
        int context;
        int number;
        const char* detail;
        std::string message;
        const char* title;
    } cases[] = {
        {4, 0, "/data/ROADS.00x",
         "Quorvan General ERROR 04 - corrupt QUORVAN.00? file set\r\n\r\nFiles are incomplete or missing: \r\n"
         "/data/ROADS.00x\r\n",
         "Quorvan regrets ..."},
        {216, 6, "object 12",
         "Quorvan Conversion ERROR 216 - Data out of Range\r\n\r\nXY-coordinate values out of range when procesing "
         "object:\r\nobject 12\r\n",
         "Quorvan 7.4 Message"},
        {301, 0, "/data/in.bna", "Quorvan Conversion ERROR 301 - Vavaz.BNA file is corrupt\r\n\r\n/data/in.bna\r\n",
         "Quorvan 7.4 Message"},
        {0, 0, "", "\r\n", "Quorvan regrets ..."},
        {0, 13, "",
         "Programming error 13: Contact " + std::string(support_address) +
             "!\r\n\r\n - Type mismatch\r\n\r\n\r\nError occurred in routine level1 at location 200",
         "Quorvan regrets ..."},
        {1001, 0, "", "Quorvan General ERROR 1001 - Reply to wrong question in batch file\r\n", "Quorvan regrets ..."},
    };
    for (const auto& c : cases) {
        ui.clear_transcript();
        enter(1, 200);
        shell.error_context = static_cast<std::int16_t>(c.context);
        shell.error_detail_text = c.detail;
        if (c.number)
            error_report(RunError(c.number));
        else
            error_report();
        EXPECT_EQ(shown(), c.message) << "context " << c.context;
        EXPECT_EQ(title(), c.title) << "context " << c.context;
    }
}

TEST_F(ErrorHandler, PermissionDeniedNamesTheDriveAndTheFile)
{
    enter(2, 300);
    shell.error_detail_text = "C:\\DATA\\ROADS.001";
    error_report(RunError(70));
    EXPECT_EQ(shown(),
              "Either drive C: is WRITE-protected, or file\r\nC:/DATA/ROADS.001 is in use by another application");
    EXPECT_EQ(title(), "Quorvan 7.4 Message") << "context 101 gives kind Done";

    ui.clear_transcript();
    enter(1, 300);
    shell.error_detail_text = "/srv/maps/roads.001";
    error_report(RunError(70));
    EXPECT_EQ(
        shown(),
        "Either drive /srv/maps is WRITE-protected, or file\r\n/srv/maps/roads.001 is in use by another application");
}

// A set refused by its journal gives the advice of its cause in the
// description; the general one of error 75 would send the user elsewhere.
TEST_F(ErrorHandler, AJournalsRefusalGivesItsOwnAdviceAlone)
{
    const std::string general = "possibly 'Read Only' or in file use by other program";
    enter(1, 100);
    error_report(RunError(75, "Path/File access error: /w/NC.011 cannot be used: the last change to its set of files "
                              "was cut short and cannot be finished, since its journal /w/.~NC.011.commit is "
                              "damaged. The set may be part old and part new: remove the journal and rebuild it."));
    EXPECT_EQ(shown().find(general), std::string::npos) << shown();
    EXPECT_NE(shown().find("rebuild"), std::string::npos) << shown();
    // So does a commit refused before it began, or undone.
    for (const char* refusal :
         {"Path/File access error: /w/NC.013 cannot be replaced: a file that belongs to another user (user id 7) "
          "stands there, and its folder /w is shared (its sticky bit is set), so that only the owner of a file may "
          "replace or remove it. Nothing was changed. Ask that user to remove NC.013, or work on a copy of the "
          "files in a folder of your own.",
          "Path/File access error: /w/NC.013 cannot be replaced: a file that belongs to another user (user id 7) "
          "stands there, and its folder /w is shared (its sticky bit is set), so that only the owner of a file may "
          "replace or remove it. The change was undone: every file of its set is as it was. Ask that user to remove "
          "NC.013, or work on a copy of the files in a folder of your own."}) {
        enter(1, 100);
        error_report(RunError(75, refusal));
        EXPECT_EQ(shown().find(general), std::string::npos) << shown();
        EXPECT_NE(shown().find("Ask that user to remove NC.013"), std::string::npos) << shown();
    }
    enter(1, 100);
    error_report(RunError(75, "Path/File access error: /w/NC.011"));
    EXPECT_NE(shown().find(general), std::string::npos) << shown();
}

// A commit whose rename the system refused, undone, or a file refused for a
// cause that is known: one message of what happened, in its own words; an
// I/O fault is said as one, never as a fault of the program, and a refused
// rename or a marked file never as a write-protected drive.
TEST_F(ErrorHandler, AnUndoneCommitIsToldInItsOwnWords)
{
    for (const auto& [number, description] : std::vector<std::pair<int, std::string>>{
             {57, "Device I/O error: /w/NC.011 could not be put in place (Input/output error). The change was undone: "
                  "every file of its set is as it was."},
             {75, "Path/File access error: /w/NC.011 could not be put in place (Permission denied). The change was "
                  "undone: every file of its set is as it was."},
             {70, "Permission denied: /w/NC.BAK cannot be replaced: it is marked unchangeable (immutable or "
                  "append-only). Nothing was changed. Have that mark taken off, or work on a copy of the files in a "
                  "folder of your own."}}) {
        ui.clear_transcript();
        enter(1, 100);
        // The last path handled was another member of the set, written
        // before the commit: the file at fault is the one the text names.
        shell.error_detail_text = "/w/NC.010";
        error_report(RunError(number, description));
        const std::string said = shown();
        EXPECT_NE(said.find(description), std::string::npos) << said;
        for (const char* wrong : {"Programming error", "WRITE-protected", "possibly 'Read Only'", "NC.010"})
            EXPECT_EQ(said.find(wrong), std::string::npos) << said;
    }
}

// A message says each cause once, and names each file as the text does: no
// general advice after a cause the description gives, however it is worded;
// a journal named as the journal stays the journal; a work file that stands
// in the workspace is named as it stands, whatever the current folder.
TEST_F(ErrorHandler, EachCauseIsToldOnceOfTheFileItIsAbout)
{
    const std::string general = "possibly 'Read Only'";
    test::write_file(workspace.file(".~w7-3-x.DBF.tyd"), "");
    const struct {
        int number;
        std::string description, says, not_said;
    } cases[] = {
        {75, "Path/File access error: /w/x.dbf was changed by another program, and nothing was changed. Run the "
             "command again.",
         "Run the command again.", general},
        {75, "Path/File access error: /w/x.dbf is a FIFO, not a plain file", "is a FIFO", general},
        {75, "Path/File access error: /w/My Maps/x.dbf", general, "<none>"},
        {61, "Disk full: /w/NC.011 could not be put in place (No space left on device), and the change could not be "
             "undone yet: /w/NC.010 could not be put back (No space left on device). Nothing is lost: the journal "
             "/w/.~NC.010.commit keeps the files' old bytes",
         "the journal /w/.~NC.010.commit keeps", "journal /w/NC.010"},
        {75, "Path/File access error: .~w7-3-x.DBF.tyd is a FIFO, not a plain file", ".~w7-3-x.DBF.tyd is a FIFO",
         "x.DBF is a FIFO"},
        {70, "Permission denied: /w/ZONES.011 cannot be read: its mode (000) does not let you read it.",
         "/w/ZONES.011 cannot be read", "WRITE-protected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ui.clear_transcript();
        enter(1, 100);
        error_report(RunError(c.number, c.description));
        EXPECT_NE(shown().find(c.says), std::string::npos) << shown();
        EXPECT_EQ(shown().find(c.not_said), std::string::npos) << shown();
    }
}

TEST_F(ErrorHandler, DiskFullNamesTheWorkspace)
{
    shell.workspace_folder = "/home/me/work/";
    enter(1, 100);
    error_report(RunError(61));
    EXPECT_EQ(shown(), "No more storage capacity on drive /home/me/work:\r\n\r\nZorvel error:  61 - Disk full"
                       "\r\n\r\nError occurred in routine level1 at location 100");
}

// An output is written beside its target under a hidden work name: a failure
// to make or fill it names the target the user gave, and a detail left from
// the last path handled (the run's report) is not shown as the file at fault.
TEST_F(ErrorHandler, AFailedOutputIsNamedByItsTargetNotItsWorkFile)
{
    const struct {
        int number;
        std::string description;
        std::string detail;
        std::string says;
    } cases[] = {
        {61, "Disk full: /w/.~w29541-1-OUT.011.tyd", "/w/OUT", "Disk full: /w/OUT.011"},
        {61, "Disk full: /w/.~w29541-12-REGION.001.set.tyd", "", "Disk full: /w/REGION.001"},
        {64, "Bad file name: /w/.~w29541-1-" + std::string(300, 'A') + ".011.tyd", "/w/case_run.txt",
         "AAAA.011\r\nFilename error"}, // the long line is wrapped
        {53, "File not found: /w/../tmp/.~w7-3-x.013.tyd", "/w/../tmp/x",
         "File not found: /w/../tmp/x.013\r\n/w/../tmp/x"},
        {76, "Path not found: .~w7-3-x.DBF.tyd", "", "Path not found: x.DBF"},
        // A journal's marker names the file it stands beside, in capitals.
        {61, "Disk full: /w/.~OUTD.005.commit", "", "Disk full: /w/OUTD.005"},
        {61, "Disk full: " + workspace.str() + "/.~OUTD.005.commit", "", "Disk full: " + workspace.str() + "/outd.005"},
    };
    // The marker's file as the folder holds it, in its own case.
    test::write_file(workspace.file("outd.005"), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ui.clear_transcript();
        enter(1, 100);
        shell.error_detail_text = c.detail;
        error_report(RunError(c.number, c.description));
        EXPECT_NE(shown().find(c.says), std::string::npos) << shown();
        EXPECT_EQ(shown().find(".~"), std::string::npos) << shown();
        EXPECT_EQ(shown().find("case_run.txt"), std::string::npos) << shown();
    }
}

// A work file that stands (left behind by a failed commit) and a second name
// holding a replaced file's old bytes are named as they stand: the user
// looks for those very files.
TEST_F(ErrorHandler, AWorkFileLeftBehindAndASecondNameAreNamedAsTheyStand)
{
    const test::TempFolder folder;
    const std::string left = folder.file(".~w29541-17-GrvViz01.010.tyd");
    test::write_file(left, "new");
    const std::string gone = folder.file(".~w29541-18-GrvViz01.011.tyd");
    const std::string second = folder.file(".~w29541-19-NCGRAVT1.DBF.was.tyd");
    ui.clear_transcript();
    enter(1, 100);
    error_report(RunError(57, "Device I/O error: " + gone +
                                  " could not be put in place (Input/output error). "
                                  "These files could not be removed and are left behind: " +
                                  left + " (Input/output error), " + second + " (Input/output error); remove them."));
    const std::string said = shown();
    EXPECT_TRUE(test::holds_across_breaks(said, folder.file("GrvViz01.011") + " could not be put in place")) << said;
    EXPECT_TRUE(test::holds_across_breaks(said, left + " (Input/output error)")) << said;
    EXPECT_TRUE(test::holds_across_breaks(said, second + " (Input/output error)")) << said;
    EXPECT_FALSE(test::holds_across_breaks(said, "GrvViz01.010 (")) << said;
    EXPECT_FALSE(test::holds_across_breaks(said, "NCGRAVT1.DBF.was (")) << said;
}

TEST_F(ErrorHandler, ContextThatClearsTheNumberDropsTheRoutineLines)
{
    enter(3, 100);
    shell.error_context = 216;
    shell.error_detail_text = "object";
    error_report(RunError(6));
    EXPECT_EQ(shown().find("Error occurred"), std::string::npos) << shown();
}

TEST_F(ErrorHandler, DetailKeepsTheErrorForTheBatchHaltMessage)
{
    shell.io_mode = io::batch_menu; // before the runner has opened its batch
    enter(1, 100);
    shell.error_context = 50;
    error_report(RunError(75));
    EXPECT_EQ(shell.error_detail_text, "Zorvel error:  75 - Path/File access error");
}

TEST_F(ErrorHandler, DuringABatchTheMessageGoesToTheReportAndHaltsIt)
{
    project.batch_file_number = 3;
    shell.io_mode = io::batch_menu;
    enter(1, 100);
    error_report(RunError(53));
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty()) << "no box in a batch";
    ASSERT_FALSE(project.report_lines.empty());
    EXPECT_EQ(project.report_lines[0], "   Quorvan 7.4 non-fatal error: ");
    EXPECT_EQ(project.batch_error_code, -1);
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(ErrorHandler, InteractiveRunsClearContextAndDetailAfterTheMessage)
{
    enter(1, 100);
    shell.error_context = 50;
    shell.error_detail_text = "/data/x.tyd";
    error_report(RunError(75));
    EXPECT_EQ(shell.error_context, 0);
    EXPECT_EQ(shell.error_detail_text, "");
}

TEST_F(ErrorHandler, AnUnattendedRunEndsAsAFailure)
{
    shell.command_line = "/RUN /data/x.flg";
    shell.io_mode = io::batch_windowless;
    enter(1, 100);
    try {
        error_report(RunError(53));
        FAIL() << "the run goes on after an error";
    } catch (const ProgramEnd& end) {
        EXPECT_NE(end.exit_status, 0);
    }
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty()) << "no box in an unattended run";
}

} // namespace
} // namespace qv
