// Private to the BNA conversions: the error way out shared by every cycle.
// A fault of the BNA file (a missing coordinate, a count that does not match,
// a header without a count) is reported as a corrupt BNA file naming the
// line; any other run-time error under the context in force, with the input
// file as its detail. Either way abort_flag is left at -1.
#pragma once

#include "bna/longop.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <string>
#include <string_view>

namespace qv::bnaio {

inline bool is_file_fault(const RunError& error)
{
    return error.number() == 13 || error.number() == 62 || error.number() == 6;
}

template <class Body, class Cleanup>
void conv_cycle(std::string_view name, const std::string& input_path, Body&& body, Cleanup&& cleanup)
{
    TraceFrame frame(name);
    try {
        body();
    } catch (const RunError& error) {
        cleanup();
        longop_end();
        if (is_file_fault(error)) {
            shell.error_context = context::bna_corrupt;
            shell.error_detail_text = "File " + input_path + crlf + error.description();
            error_report();
        } else {
            shell.error_detail_text = input_path;
            error_report(error);
        }
        frame.unwind();
    }
}

} // namespace qv::bnaio
