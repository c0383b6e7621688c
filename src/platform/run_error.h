// The run-time error of the program: a number from the table the procedures
// share (53 file not found, 61 disk full, 3021 no current record ...) and its
// description. Thrown by the platform layer and by procedures; caught where a
// traced procedure has its error way out (shell/trace.h `guarded`).
#pragma once

#include <exception>
#include <string>

namespace qv {

class RunError : public std::exception {
public:
    RunError(int number, std::string description = {});
    int number() const { return number_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    int number_;
    std::string description_;
};

// The standard wording of a run-time error number; an empty text for numbers
// the table does not know.
std::string error_description(int number);

[[noreturn]] void raise_error(int number, std::string description = {});

// Well-known numbers, named where the code tests for them.
namespace err {
inline constexpr int file_not_found = 53;
inline constexpr int disk_full = 61;
inline constexpr int bad_file_name = 64;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int path_file_access = 75;
inline constexpr int path_not_found = 76;
inline constexpr int printer_error = 482;
inline constexpr int no_such_object = 3011;
inline constexpr int no_current_record = 3021;
} // namespace err

// Ends the program from deep inside a procedure: unwinds to main(), which
// returns `exit_status`. Scopes on the way still close their files and logs.
struct ProgramEnd {
    int exit_status = 0;
};

} // namespace qv
