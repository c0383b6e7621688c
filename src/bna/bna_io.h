// Private to the BNA routines: a BNA reader over an open file number or over
// its lines read in blocks, and a scope that closes the numbers a routine
// opened on every way out.
#pragma once

#include "bna/bna_format.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace qv::bnaio {

inline Reader file_reader(int number)
{
    return Reader([number](std::string& line) { return file_read_line(number, line); });
}

inline Reader block_reader(BlockLines& lines)
{
    return Reader([&lines](std::string& line) { return lines.read_line(line); });
}

inline std::int64_t file_length(int number)
{
    std::FILE* stream = file_handle(number);
    const long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    const long length = std::ftell(stream);
    std::fseek(stream, here, SEEK_SET);
    return length;
}

// Refuses an open BNA file whose last line has no line end: every writer
// ends each line with one, so the text was cut short there and the last
// number read could be the beginning of a longer one. Blanks, line ends and
// a run of end-of-file marks (code 26, ten of them after a foreign
// conversion) after the last line end are no line; a mark before that line
// end is the file ending inside its line. A mark anywhere before the end is
// the reader's to refuse.
inline void refuse_cut_end(int number)
{
    std::FILE* stream = file_handle(number);
    const long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long from = std::ftell(stream);
    // Read backwards a block at a time: the tail of blanks, line ends and
    // marks, where the first line end and the first mark in file order are
    // kept, then the last line up to its start (the end of it is shown).
    long first_mark = -1, first_line_end = -1;
    bool in_line = false, line_whole = false;
    std::string last;
    while (from > 0 && !line_whole && last.size() <= 60) {
        const long block = std::min<long>(from, 4096);
        std::string bytes(static_cast<std::size_t>(block), '\0');
        std::fseek(stream, from - block, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size())
            break;
        from -= block;
        for (long at = block - 1; at >= 0 && !line_whole && last.size() <= 60; --at) {
            const char c = bytes[static_cast<std::size_t>(at)];
            const bool line_end = c == '\n' || c == '\r';
            if (in_line && line_end) {
                line_whole = true;
            } else if (in_line) {
                last.insert(last.begin(), c);
            } else if (line_end) {
                first_line_end = from + at;
            } else if (c == '\x1A') {
                first_mark = from + at;
            } else if (c != ' ' && c != '\t') {
                in_line = true;
                last.insert(last.begin(), c);
            }
        }
    }
    std::fseek(stream, here, SEEK_SET);
    if (!in_line)
        return; // nothing but blanks, line ends and marks: no last line
    // The last line ends well when a line end comes before the first mark.
    if (first_line_end >= 0 && (first_mark < 0 || first_line_end < first_mark))
        return;
    if (last.size() > 60)
        last = "..." + last.substr(last.size() - 57);
    raise_error(err::input_past_end, "The last line \"" + last +
                                         "\" has no line end: the file was cut short there, and its last number may "
                                         "be the beginning of a longer one");
}

class FileCloser {
public:
    FileCloser() = default;
    explicit FileCloser(int number) { add(number); }
    ~FileCloser()
    {
        for (int number : numbers_) {
            try {
                file_close(number);
            } catch (...) {
                // Closing after a failure: the failure is what gets reported.
            }
        }
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    void add(int number) { numbers_.push_back(number); }

private:
    std::vector<int> numbers_;
};

} // namespace qv::bnaio
