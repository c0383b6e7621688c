// Run-time error numbers and their standard descriptions.
#include "platform/run_error.h"

#include <map>

namespace qv {

namespace {
const std::map<int, std::string>& descriptions()
{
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
        {3021, "No current record."},
        {3360, "Query is too complex."},
    };
    return table;
}
} // namespace

RunError::RunError(int number, std::string description)
    : number_(number), description_(description.empty() ? error_description(number) : std::move(description))
{
}

std::string error_description(int number)
{
    const auto& table = descriptions();
    auto it = table.find(number);
    return it == table.end() ? std::string() : it->second;
}

void raise_error(int number, std::string description)
{
    throw RunError(number, std::move(description));
}

} // namespace qv
