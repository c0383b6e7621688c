// Private to the BNA conversions: the error way out shared by every cycle.
// A fault of the BNA file (a missing coordinate, a count that does not match,
// a header without a count) is reported as a corrupt BNA file naming the
// line; a condition the cycle found and described itself as it stands; any
// other run-time error under the context in force, with the input file as
// its detail. The cycle's clean-up and the end of its long operation follow
// the report, and abort_flag is left at -1.
#pragma once

#include "bna/longop.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <string>
#include <string_view>

namespace qv::bnaio {

inline FailureReport cycle_failure(const RunError& error, const std::string& input_path)
{
    if (is_malformed(error))
        return {context::bna_corrupt, "File " + input_path + crlf + error.description(), false};
    if (error.number() == err::none)
        return {};
    return {std::nullopt, input_path};
}

template <class Body, class Cleanup>
void conv_cycle(std::string_view name, const std::string& input_path, Body&& body, Cleanup&& cleanup)
{
    guarded(
        name, body,
        [&] {
            cleanup();
            longop_end();
        },
        [&](const RunError& error) { return cycle_failure(error, input_path); });
}

} // namespace qv::bnaio
