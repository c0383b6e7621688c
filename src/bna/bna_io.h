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
    const long size = std::ftell(stream);
    const auto is_tail = [](int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x1A'; };
    // The bytes from the last line's start to the end, read a block at a
    // time backwards: the tail of blanks, line ends and marks, then the line
    // before it (at most a few characters of it are shown).
    std::string tail;
    long from = size;
    bool in_line = false;
    for (bool done = false; from > 0 && !done;) {
        const long block = std::min<long>(from, 4096);
        std::string bytes(static_cast<std::size_t>(block), '\0');
        std::fseek(stream, from - block, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
        std::size_t at = bytes.size();
        while (at > 0) {
            const int c = static_cast<unsigned char>(bytes[at - 1]);
            if (!in_line && !is_tail(c))
                in_line = true;
            if (in_line && (c == '\n' || c == '\r')) {
                done = true;
                break;
            }
            --at;
        }
        tail.insert(0, bytes, at, std::string::npos);
        from -= block - static_cast<long>(at);
        if (bytes.size() < static_cast<std::size_t>(block))
            break;
        if (in_line && tail.size() > 4096 + 60)
            break; // a line this long is shown by its end only
    }
    std::fseek(stream, here, SEEK_SET);
    std::size_t text_end = tail.size();
    while (text_end > 0 && is_tail(static_cast<unsigned char>(tail[text_end - 1])))
        --text_end;
    if (text_end == 0)
        return; // nothing but blanks, line ends and marks: no last line
    // The last line ends well when a line end comes before the first mark.
    const std::size_t mark = tail.find('\x1A', text_end);
    const std::size_t line_end = tail.find_first_of("\r\n", text_end);
    if (line_end != std::string::npos && (mark == std::string::npos || line_end < mark))
        return;
    std::string last = tail.substr(0, text_end);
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
