// Run-time error numbers and their standard descriptions.
#include "platform/run_error.h"

#include <map>
#include <new>
#include <stdexcept>

namespace qv {

namespace run_error_detail {
namespace {
// Gives run-time error numbers their texts and carries both as an exception. A RunError created
// without a description takes its wording from this table by way of error_description, and
// raise_error builds and throws one in a single step. In the other direction, run_error_of turns a
// standard exception into a RunError, choosing the number from the exception's dynamic type.
// is_malformed sorts errors by number alone and never looks at the text.
const std::map<int, std::string>& descriptions()
{
    // Built on the first call, so an error raised while another file's static objects are still
    // being set up finds a complete table.
    static const std::map<int, std::string> table = {
        {3, "Return without GoSub"},
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {28, "Out of stack space"},
        {48, "Error in loading DLL"},
        {51, "Internal error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {59, "Bad record length"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {63, "Bad record number"},
        {64, "Bad file name"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {74, "Can't rename with different drive"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {91, "Object variable or With block variable not set"},
        {380, "Invalid property value"},
        {482, "Printer error"},
        {3011, "The database engine could not find the object."},
        {3019, "Operation invalid without a current index."},
        {3021, "No current record."},
        {3125, "The name is not a valid name."},
        {3163, "The field is too small to accept the amount of data you attempted to add."},
        {3167, "Record is deleted."},
        {3191, "Can't define field more than once."},
        {3265, "Item not found in this collection."},
        {3343, "Unrecognized database format."},
        {3349, "Numeric field overflow."},
        {3360, "Query is too complex."},
        {3421, "Data type conversion error."},
    };
    return table;
}
} // namespace
} // namespace run_error_detail

// An empty description means "use the standard one": RunError(53) reads "File not found", while
// RunError(0) stays empty because 0 is not in the table.
RunError::RunError(int number, std::string description)
    : number_(number), description_(description.empty() ? error_description(number) : std::move(description))
{
}

std::string error_description(int number)
{
    const auto& table = run_error_detail::descriptions();
    auto it = table.find(number);
    return it == table.end() ? std::string() : it->second;
}

void raise_error(int number, std::string description)
{
    throw RunError(number, std::move(description));
}

bool is_malformed(const RunError& error)
{
    return error.number() == err::type_mismatch || error.number() == err::input_past_end ||
           error.number() == err::overflow || error.number() == err::unreadable_table;
}

// The type tests run from specific to general, and whatever matches none of them ends as 51. That
// includes a RunError passed in, whose own number would be lost.
RunError run_error_of(const std::exception& failure)
{
    // Joins the standard wording and the exception's text: an out_of_range saying "x" becomes
    // "Subscript out of range: x".
    const auto with_text = [&](int number) {
        return RunError(number, error_description(number) + ": " + failure.what());
    };
    // Also matches types derived from bad_alloc, such as bad_array_new_length.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return RunError(err::out_of_memory);
    // A length_error means a container was asked to grow past its maximum size, so it counts as
    // memory too.
    if (dynamic_cast<const std::length_error*>(&failure))
        return with_text(err::out_of_memory);
    if (dynamic_cast<const std::out_of_range*>(&failure))
        return with_text(err::subscript_out_of_range);
    if (dynamic_cast<const std::overflow_error*>(&failure) || dynamic_cast<const std::range_error*>(&failure))
        return with_text(err::overflow);
    return with_text(err::internal_error);
}

} // namespace qv
