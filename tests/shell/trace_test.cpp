// The call trace: its slots, its limits at 31 and 32 levels, underflow, the
// dump file, and frames that leave the trace naming a failing procedure.
#include "shell/trace.h"

#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

class Trace : public test::ProgramTest {};

std::string name_of(int i)
{
    return "proc" + std::to_string(i);
}

TEST_F(Trace, CallerIsRestoredWithItsStep)
{
    trace_push("outer");
    trace_push("middle");
    trace_push("caller");
    trace_at(250);
    trace_push("callee");
    EXPECT_EQ(call_trace.depth, 4);
    EXPECT_EQ(call_trace.trace_location, 100);
    EXPECT_EQ(call_trace.slots[4].name, trace_fixed_name("caller"));
    EXPECT_EQ(call_trace.slots[4].location, 250);
    trace_pop();
    EXPECT_EQ(call_trace.current_name, trace_fixed_name("caller"));
    EXPECT_EQ(call_trace.trace_location, 250);
    EXPECT_EQ(call_trace.depth, 3);
}

TEST_F(Trace, ThirtySecondLevelSavesAndRestoresNothing)
{
    for (int i = 1; i <= 31; ++i) {
        trace_push(name_of(i));
        trace_at(100 + i);
    }
    EXPECT_EQ(call_trace.slots[31].name, trace_fixed_name(name_of(30)));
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
    EXPECT_EQ(dump, " 0" + std::string(12, ' ') + "first\r\n" + " 100" + std::string(10, ' ') + name + "\r\n");
}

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

} // namespace
} // namespace qv
