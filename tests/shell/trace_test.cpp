// The call trace: its slots, its limits at 31 and 32 levels, underflow, the
// dump file, and frames that leave the trace naming a failing procedure.
#include "shell/trace.h"

#include "project/state.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "platform/ui_driver.h"
#include "support/test_env.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace qv {
namespace {

// The tests share the global call_trace and count on an empty one at their start: four pushes must
// give depth 4, and a pop before any push gives -1.
class Trace : public test::ProgramTest {};

std::string name_of(int i)
{
    return "proc" + std::to_string(i);
}

// A push saves the caller's name and location in the slot of the new depth and starts the new
// procedure at location 100; a pop takes them back from that slot. Here the fourth push puts
// "caller" and 250 into slot 4, and the pop returns both and leaves depth 3.
TEST_F(Trace, CallerIsRestoredWithItsStep)
{
    trace_push("outer");
    trace_push("middle");
    trace_push("caller");
    trace_at(250);
    trace_push("callee");
    EXPECT_EQ(call_trace.depth, 4);
    EXPECT_EQ(call_trace.trace_location, 100);
    // Names are held at a fixed width of 32 characters, so expected ones go through
    // trace_fixed_name before they are compared.
    EXPECT_EQ(call_trace.slots[4].name, trace_fixed_name("caller"));
    EXPECT_EQ(call_trace.slots[4].location, 250);
    trace_pop();
    EXPECT_EQ(call_trace.current_name, trace_fixed_name("caller"));
    EXPECT_EQ(call_trace.trace_location, 250);
    EXPECT_EQ(call_trace.depth, 3);
}

// Push i saves procedure i - 1, so slot 31 holds proc30 at 100 + 30 = 130. The next push raises
// the depth to 32 but has no slot to save proc31 in. The pop from 32 therefore leaves proc32 and
// 999 standing, and the pop from 31 goes straight to proc30: proc31 never comes back.
TEST_F(Trace, ThirtySecondLevelSavesAndRestoresNothing)
{
    for (int i = 1; i <= 31; ++i) {
        trace_push(name_of(i));
        trace_at(100 + i);
    }
    EXPECT_EQ(call_trace.slots[31].name, trace_fixed_name(name_of(30)));
    // A copy, so that the comparison at the end would show if the push beyond the limit had
    // overwritten the slot.
    const TraceSlot slot31 = call_trace.slots[31];
    trace_push(name_of(32));
    EXPECT_EQ(call_trace.depth, 32);
    trace_at(999);
    trace_pop(); // at depth 32: restores nothing
    EXPECT_EQ(call_trace.depth, 31);
    EXPECT_EQ(call_trace.current_name, trace_fixed_name(name_of(32)));
    EXPECT_EQ(call_trace.trace_location, 999);
    trace_pop(); // at depth 31: restores slot 31
    EXPECT_EQ(call_trace.current_name, slot31.name);
    EXPECT_EQ(call_trace.trace_location, slot31.location);
    EXPECT_EQ(call_trace.trace_location, 130);
}

TEST_F(Trace, UnderflowCountsAgainFromOne)
{
    trace_pop();
    EXPECT_EQ(call_trace.depth, -1);
    EXPECT_EQ(call_trace.current_name, std::string(32, ' '));
    EXPECT_EQ(call_trace.trace_location, 0);
    trace_push("again");
    // Counting on from -1 would give 0; a push after an underflow starts again at 1.
    EXPECT_EQ(call_trace.depth, 1);
}

TEST_F(Trace, LongNamesAreCutButDumpedWhole)
{
    const std::string name(40, 'n');
    call_trace.dump_entries = true;
    trace_push("first");
    trace_push(name);
    call_trace.dump_entries = false;
    EXPECT_EQ(call_trace.current_name, std::string(32, 'n'));
    const std::string dump = test::read_file(workspace.file("Quordump.txt"));
    // A dump line holds the location before the push, 0 with no caller and then the 100 at which
    // "first" began, filled with blanks to 14 columns (2 + 12, 4 + 10). The name follows uncut,
    // all 40 characters, while the trace itself keeps 32.
    EXPECT_EQ(dump, " 0" + std::string(12, ' ') + "first\r\n" + " 100" + std::string(10, ' ') + name + "\r\n");
}

// The inner braces set the moment of each destructor, and it is the destructor that pops.
TEST_F(Trace, FramesPopOnTheNormalWayOut)
{
    {
        TraceFrame outer("outer");
        {
            TraceFrame inner("inner");
            EXPECT_EQ(call_trace.depth, 2);
        }
        EXPECT_EQ(call_trace.current_name, trace_fixed_name("outer"));
    }
    EXPECT_EQ(call_trace.depth, 0);
}

// The error leaves "reader" by an exception, yet the report must still name it with location 420,
// and "effe" with the 300 saved when "reader" was pushed. Only after that does guarded bring the
// trace back to the depth of its caller.
TEST_F(Trace, GuardedReportsTheFailingProcedureAndUnwindsToItsCaller)
{
    shell.error_context = 0;
    shell.io_mode = io::interactive;
    trace_push("command");
    const int result = guarded("effe", [] {
        trace_at(300);
        TraceFrame deeper("reader");
        trace_at(420);
        raise_error(err::file_not_found);
        // A value other than 0, so that the check below can tell a body that ran on from one that
        // was broken off.
        return 7;
    });
    EXPECT_EQ(result, 0) << "the failing procedure returns its empty value";
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(call_trace.depth, 1);
    EXPECT_EQ(call_trace.current_name, trace_fixed_name("command"));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("Error occurred in routine reader at location 420"), std::string::npos)
        << messages[0].text;
    EXPECT_NE(messages[0].text.find("Called from routine effe at location 300"), std::string::npos);
}

TEST_F(Trace, CleanUpFollowsTheReportAndKeepsItsContextAndDetail)
{
    // A batch from the menu keeps context and detail for its halt message;
    // an interactive run shows them in the box. Either way the clean-up,
    // which ends the long operation, comes after the report.
    // What the report showed: a box, or in a batch the report window's lines.
    const auto shown = [&] {
        std::string text;
        for (const UiEvent& box : ui.events(UiEvent::Kind::message))
            text += box.text;
        for (const std::string& line : project.report_lines)
            text += line + "\r\n";
        return text;
    };
    // The interactive round expects the report in a box and the batch round in the report lines;
    // shown joins both, so the same checks serve for either.
    for (const int mode : {io::interactive, io::batch_menu}) {
        SCOPED_TRACE(mode);
        ui.clear_transcript();
        project.report_lines.clear();
        shell.io_mode = static_cast<std::int16_t>(mode);
        project.batch_file_number = mode == io::batch_menu ? 3 : 0;
        shell.error_context = 0;
        std::string shown_at_clean_up;
        int context_after_report = -1;
        std::string detail_after_report;
        guarded(
            "bna2pol_islands",
            [] {
                message_init("Conversion cycle 8/9");
                shell.error_context = context::islands_limit;
                // Under the islands_limit context this error has to be reported as topological
                // problem 214 and not as a programming error.
                raise_error(err::subscript_out_of_range);
            },
            [&] {
                // Taken first, because the clean-up goes on to change this state; text found here
                // must have been reported before the clean-up began.
                shown_at_clean_up = shown();
                context_after_report = shell.error_context;
                detail_after_report = shell.error_detail_text;
                message_remove();
                // The idle prompt sets error_context to 0 outside windowless runs, and abort_flag
                // is cleared below. guarded has to put the context back and leave the flag at -1,
                // or the halt message would lose its cause.
                statusbar_change(prompt::idle);
                path_expand("elsewhere.tyd");
                shell.abort_flag = 0;
            },
            FailureReport{.detail = "/data/islands.bna"});
        const std::string text = shown_at_clean_up;
        EXPECT_NE(text.find("214 - Topological problem"), std::string::npos)
            << "reported before the clean-up: " << text;
        const auto limit = text.find("The number of islands/lakes exceeds the system limit:");
        EXPECT_NE(limit, std::string::npos) << text;
        // Searched from the limit sentence onwards, so the file's name must follow it.
        EXPECT_NE(text.find("/data/islands.bna", limit), std::string::npos) << text;
        EXPECT_EQ(text.find("Programming error"), std::string::npos);
        EXPECT_EQ(shell.error_context, context_after_report);
        EXPECT_EQ(shell.error_detail_text, detail_after_report);
        EXPECT_EQ(shell.abort_flag, -1);
    }
    // Without this, two empty texts would satisfy the comparison in the loop. It looks at the
    // batch round, the last one.
    EXPECT_NE(shell.error_detail_text, "") << "kept for the halt message";
}

TEST_F(Trace, StandardExceptionsEndTheProcedureLikeRunTimeErrors)
{
    struct Case {
        std::function<void()> fail;
        std::string shown;
    };
    // reserve beyond max_size throws std::length_error, which must read as out of memory like
    // bad_alloc; at on an empty vector throws std::out_of_range. Both expected texts stop at the
    // colon and leave open what follows it.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); },
         "Programming error 7: Contact support@quorvan.example!\r\n\r\n - Out of memory"},
        {[] { std::vector<double>().reserve(std::vector<double>().max_size() + 1); }, " - Out of memory: "},
        {[] { (void)std::vector<int>().at(3); }, " - Subscript out of range: "},
        {[] { throw std::runtime_error("odd state"); }, " - Internal error: odd state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ui.clear_transcript();
        // Cleared per case, so that the -1 checked below comes from this failure.
        shell.abort_flag = 0;
        trace_push("command");
        bool cleaned = false;
        const int result = guarded(
            "effe",
            [&] {
                TraceFrame deeper("reader");
                c.fail();
                return 7;
            },
            [&] { cleaned = true; });
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(cleaned);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(call_trace.current_name, trace_fixed_name("command"));
        const auto boxes = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.shown), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("Error occurred in routine reader"), std::string::npos);
        // Takes off the "command" pushed for this case, so that the next one starts at the same
        // depth.
        trace_pop();
    }
}

// In this unattended run the report itself throws ProgramEnd out of guarded. The clean-up still
// has to run on that way out, and the exit status has to be 1.
TEST_F(Trace, CleanUpRunsWhenTheReportEndsAnUnattendedRun)
{
    shell.command_line = "/RUN /data/x.flg";
    shell.io_mode = io::batch_windowless;
    bool cleaned = false;
    EXPECT_THROW(guarded(
                     "effe", [] { throw std::bad_alloc(); }, [&] { cleaned = true; }),
                 ProgramEnd);
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(shell.exit_status, 1);
}

// guarded turns other exceptions into a report and an empty result. This one must pass through
// unreported, or a dialog that a test did not foresee would look like an ordinary failure of the
// program.
TEST_F(Trace, ATestsUnexpectedDialogPassesEveryErrorWayOut)
{
    EXPECT_THROW(guarded("effe", [] { ui_driver().ask_question("Sure?", reply::style_yes_no, "T"); }),
                 UnexpectedInteraction);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

} // namespace
} // namespace qv
