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

// The run-time error numbers the program raises, by name.
namespace err {
// No run-time error: a condition the procedure found, described by the error
// context and detail it set before raising.
inline constexpr int none = 0;
inline constexpr int invalid_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int subscript_out_of_range = 9;
inline constexpr int type_mismatch = 13;
inline constexpr int internal_error = 51;
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int file_already_open = 55;
inline constexpr int device_io_error = 57;
inline constexpr int file_already_exists = 58;
inline constexpr int bad_record_length = 59;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_record_number = 63;
inline constexpr int bad_file_name = 64;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int path_file_access = 75;
inline constexpr int path_not_found = 76;
inline constexpr int object_not_set = 91;
inline constexpr int printer_error = 482;
inline constexpr int no_such_object = 3011;
inline constexpr int no_current_index = 3019;
inline constexpr int no_current_record = 3021;
inline constexpr int bad_name = 3125;
inline constexpr int text_too_long = 3163;
inline constexpr int record_deleted = 3167;
inline constexpr int duplicate_field = 3191;
inline constexpr int field_not_found = 3265;
inline constexpr int unreadable_table = 3343; // not a dBASE table, or damaged
inline constexpr int numeric_overflow = 3349;
inline constexpr int too_many_fields = 3360;
inline constexpr int conversion = 3421;
} // namespace err

// Whether the error says the file being read is malformed (a missing or
// extra value, a value of the wrong type or out of range, an early end,
// a table the engine cannot read as one), rather than that it could not be
// read at all.
bool is_malformed(const RunError& error);

// The run-time error that stands for a standard exception escaping the
// program's code: out of memory (7) for a failed or impossible allocation,
// otherwise a number near its meaning, with its text appended.
RunError run_error_of(const std::exception& failure);

// Exceptions that no error way out may catch (a test's scripted ui meeting a
// dialog nobody queued) derive from this as well.
struct PassesErrorWayOut {
    virtual ~PassesErrorWayOut() = default;
};

// Ends the program from deep inside a procedure: unwinds to main(), which
// returns `exit_status`. Scopes on the way still close their files and logs.
struct ProgramEnd {
    int exit_status = 0;
};

} // namespace qv
