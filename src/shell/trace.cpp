// The call trace and its frames.
#include "shell/trace.h"
#include "platform/plainfile.h"

#include "shell/cmdline.h"
#include "shell/folders.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "platform/files.h"
#include "platform/state_registry.h"
#include "platform/vectorstate.h"

#include <cstdio>

namespace qv {

CallTraceStack call_trace;

namespace trace_detail {
namespace {
TraceFrame* innermost = nullptr;

const bool trace_registered = register_state_reset([] {
    const bool dump = call_trace.dump_entries;
    call_trace = CallTraceStack{};
    call_trace.dump_entries = dump;
    innermost = nullptr;
});

// One line per entry, opened and closed each time so that it is on disk
// before the procedure runs.
void dump_entry(std::string_view name)
{
    std::string line = number_text(call_trace.trace_location) + " ";
    if (line.size() < 14)
        line.append(14 - line.size(), ' ');
    line.append(name);
    line += "\r\n";
    const std::string path = path_strip_backslash(program_files_folder()) + "/Quordump.txt";
    std::FILE* file = open_plain_stream(path, "ab");
    if (!file)
        raise_io_error(errno, path);
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
    if (std::fclose(file) != 0 || !written)
        raise_io_error(errno, path);
}
} // namespace
} // namespace trace_detail

std::string trace_fixed_name(std::string_view name)
{
    std::string fixed(name.substr(0, trace_name_width));
    fixed.resize(trace_name_width, ' ');
    return fixed;
}

void trace_push(std::string_view name)
{
    CallTraceStack& t = call_trace;
    t.depth = static_cast<std::int16_t>(t.depth + 1);
    if (t.depth < 1)
        t.depth = 1;
    if (t.depth <= trace_slots - 1) {
        t.slots[t.depth].name = t.current_name;
        t.slots[t.depth].location = t.trace_location;
    }
    if (t.dump_entries)
        trace_detail::dump_entry(name);
    t.current_name = trace_fixed_name(name);
    t.trace_location = 100;
}

void trace_pop()
{
    CallTraceStack& t = call_trace;
    if (t.depth >= 0 && t.depth <= trace_slots - 1) {
        t.current_name = t.slots[t.depth].name;
        t.trace_location = t.slots[t.depth].location;
    }
    t.depth = static_cast<std::int16_t>(t.depth - 1);
    if (t.depth < 0 && switch_present(Switch::Dev))
        developer_stop_now();
}

TraceFrame::TraceFrame(std::string_view name)
    : entry_depth_(call_trace.depth), exceptions_on_entry_(std::uncaught_exceptions()), outer_(trace_detail::innermost)
{
    // A procedure may follow window work that left the vector state dirty.
    clear_upper_vector_state();
    trace_push(name);
    trace_detail::innermost = this;
}

TraceFrame::~TraceFrame()
{
    trace_detail::innermost = outer_;
    // Unwinding by an exception leaves the trace as it stands, naming the
    // failing procedure, for whoever catches it.
    if (!done_ && std::uncaught_exceptions() == exceptions_on_entry_)
        trace_pop();
}

void TraceFrame::unwind()
{
    while (call_trace.depth > entry_depth_)
        trace_pop();
    done_ = true;
}

TraceFrame* innermost_trace_frame()
{
    return trace_detail::innermost;
}

} // namespace qv
