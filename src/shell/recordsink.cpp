// The record sink's one slot.
#include "shell/recordsink.h"

#include "platform/hook.h"

namespace qv {

namespace recordsink_detail {
namespace {
// constinit sets the slot up at compile time, before any dynamic static initialiser runs.
constinit Hook<const RecordSink*> sink_hook{"record sink"};
RecordSink filled{};
} // namespace
} // namespace recordsink_detail

const RecordSink& record_sink()
{
    if (!recordsink_detail::sink_hook)
        programming_error("the record sink is used before the project library filled it");
    return *recordsink_detail::sink_hook.get();
}

void record_sink_fill(const RecordSink& sink)
{
    // The hook points at this copy, so the caller's sink object need not outlive the call.
    recordsink_detail::filled = sink;
    recordsink_detail::sink_hook.fill(&recordsink_detail::filled);
}

} // namespace qv
