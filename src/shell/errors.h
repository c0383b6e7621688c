// The central error handler: builds one message from the error context, its
// detail, the run-time error and the call trace, shows or logs it, stops a
// running batch, ends an unattended run with a failure, sets abort_flag and
// lets the program go on. Declared with the call trace (shell/trace.h):
//   error_report()            a condition found, no run-time error pending
//   error_report(RunError)    the error way out of a traced procedure
#pragma once

#include "shell/trace.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

namespace context {
inline constexpr int none = 0;
inline constexpr int corrupt_file_set = 4;
inline constexpr int regional_settings = 21;
inline constexpr int create_database = 50;
inline constexpr int delete_files = 52;
inline constexpr int keyfields = 60;
inline constexpr int missing_folder = 61;
inline constexpr int missing_source_field = 62;
inline constexpr int file_write = 101;
inline constexpr int topology = 213;
inline constexpr int islands_limit = 214;
inline constexpr int bna_corrupt = 301;
inline constexpr int printer = 482;
inline constexpr int batch_reply = 1001;
} // namespace context

// Leaves the procedure through its error way out with a condition it found,
// described by `detail` (under `context` when given), not a run-time error.
[[noreturn]] void raise_condition(const std::string& detail, std::optional<int> context = {});

inline constexpr const char* support_address = "support@quorvan.example";

// What the handler makes of an error in the present state: the message and
// the context, detail and error number it leaves behind. Changes nothing.
struct ErrorOutcome {
    std::string message;
    int context = 0;
    std::string detail;
    int number = 0;
    bool routine_blanked = false; // the error names no routine (device, drive)
};
ErrorOutcome error_message_build(int number, const std::string& description);

} // namespace qv
