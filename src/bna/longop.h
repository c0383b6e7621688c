// The long-operation display of the BNA routines: the shell's wait text and
// progress, reported no more often than the display can change (about once
// per percent), so that long files are not slowed by the reports.
#pragma once

#include <cstdint>
#include <string>

namespace qv::bnaio {

void longop_begin(const std::string& text);
void longop_end();
// Progress of reading the open file `file_number`.
void longop_filepos(int file_number);
// Progress of a reader that stands at `position` of a file of `length` bytes.
void longop_filepos_at(std::int64_t position, std::int64_t length);
// Progress i of n.
void longop_count(std::int64_t i, std::int64_t n);

} // namespace qv::bnaio
