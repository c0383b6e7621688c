// The call trace: every traced procedure pushes its name on entry and pops it
// on its normal way out; the error handler reads the trace to say where an
// error happened and which procedures called it.
//
// Slot k holds the name and step of the procedure that was current when a
// procedure was entered at depth k (its caller). Depths above 31 save and
// restore nothing; pops below 0 are allowed and the next push counts from 1.
//
// In C++ a procedure opens a TraceFrame (push now, pop on the normal way out).
// A run-time error is a thrown RunError: frames it unwinds do not pop, so the
// trace still names the failing procedure when `guarded` catches it, reports
// it through error_report, pops the trace back to its own caller and then
// runs the procedure's clean-up.
#pragma once

#include "platform/run_error.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

inline constexpr int trace_slots = 32;
inline constexpr std::size_t trace_name_width = 32;

struct TraceSlot {
    std::string name = std::string(trace_name_width, ' ');
    std::int32_t location = 0;
};

struct CallTraceStack {
    std::int16_t depth = 0;
    std::string current_name = std::string(trace_name_width, ' ');
    std::int32_t trace_location = 0; // ErrorLocationCode of the running procedure
    std::array<TraceSlot, trace_slots> slots{};
    // Build-time setting: append every entry to Quordump.txt in the program folder.
    bool dump_entries = false;
};

extern CallTraceStack call_trace;

void trace_push(std::string_view name);
void trace_pop();
// Sets the step of the running procedure.
inline void trace_at(std::int32_t location)
{
    call_trace.trace_location = location;
}

// A name cut or padded to the trace's 32 characters.
std::string trace_fixed_name(std::string_view name);

class TraceFrame {
public:
    explicit TraceFrame(std::string_view name);
    ~TraceFrame();
    TraceFrame(const TraceFrame&) = delete;
    TraceFrame& operator=(const TraceFrame&) = delete;

    // The error handler popped for this procedure; its normal way out must not.
    void popped_by_handler() { done_ = true; }
    // Pops whatever a caught error left pushed, down to this frame's caller.
    void unwind();
    std::int16_t entry_depth() const { return entry_depth_; }

private:
    std::int16_t entry_depth_;
    int exceptions_on_entry_;
    bool done_ = false;
    TraceFrame* outer_;
};

// The innermost frame still open, for the error handler.
TraceFrame* innermost_trace_frame();

void error_report();
void error_report(const RunError& error);

// What a guarded procedure's failure is reported under: the error context
// and detail text (those in force when not given), and the run-time error
// with its number, or only as a condition found when `with_number` is false
// (the detail then says what went wrong).
struct FailureReport {
    std::optional<int> context;
    std::optional<std::string> detail;
    bool with_number = true;
};
void error_report(const RunError& error, const FailureReport& how);

struct NoCleanup {
    void operator()() const {}
};

namespace guard_detail {
// The failure as the report left it: context, detail and abort_flag.
class KeptFailure {
public:
    KeptFailure();
    void restore() const;

private:
    int context_;
    std::string detail_;
    int abort_flag_;
};

// Runs a clean-up after the report. Whatever it does, the failure's context,
// detail and abort_flag stay as the report left them; a failure of the
// clean-up itself is not reported over the first.
template <class Cleanup> void clean_up_after_report(Cleanup& cleanup)
{
    const KeptFailure kept;
    try {
        cleanup();
    } catch (const PassesErrorWayOut&) {
        throw;
    } catch (const std::exception&) {
    }
    kept.restore();
}

template <class Context> FailureReport report_of(Context& context, const RunError& error)
{
    if constexpr (std::is_invocable_r_v<FailureReport, Context&, const RunError&>)
        return context(error);
    else
        return FailureReport(context);
}
} // namespace guard_detail

// Runs `body` as the traced procedure `name` with an error way out: a
// RunError thrown anywhere inside, or a standard exception (as the run-time
// error it stands for, out of memory for a failed allocation), is reported
// under `context` (a FailureReport, or a function of the error giving one),
// then `cleanup` runs, and the procedure returns its empty value, leaving
// abort_flag set for the caller to find. The clean-up runs also when the
// report ends an unattended run.
template <class Body, class Cleanup = NoCleanup, class Context = FailureReport>
auto guarded(std::string_view name, Body&& body, Cleanup&& cleanup = {}, Context&& context = {})
    -> std::invoke_result_t<Body&>
{
    using Result = std::invoke_result_t<Body&>;
    TraceFrame frame(name);
    std::optional<RunError> failure;
    try {
        return body();
    } catch (const PassesErrorWayOut&) {
        throw;
    } catch (const RunError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = run_error_of(error);
    }
    try {
        error_report(*failure, guard_detail::report_of(context, *failure));
    } catch (...) {
        guard_detail::clean_up_after_report(cleanup);
        throw;
    }
    frame.unwind();
    guard_detail::clean_up_after_report(cleanup);
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

} // namespace qv
