// The long-operation display of the BNA routines (status text, progress by
// file position), in one place so that every cycle shows it alike.
#pragma once

#include <cstdint>
#include <string>

namespace qv::bnaio {

void longop_begin(const std::string& text);
void longop_end();
// Progress of reading the open file `file_number`.
void longop_filepos(int file_number);
// Progress i of n.
void longop_count(std::int64_t i, std::int64_t n);

}  // namespace qv::bnaio
