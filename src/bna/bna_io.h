// Private to the BNA routines: a BNA reader over an open file number or over
// its lines read in blocks, and a scope that closes the numbers a routine
// opened on every way out.
#pragma once

#include "bna/bna_format.h"
#include "platform/files.h"
#include "platform/run_error.h"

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
// number read could be the beginning of a longer one. Blanks after the last
// line end, and the end-of-text mark, are no line.
inline void refuse_cut_end(int number)
{
    std::FILE* stream = file_handle(number);
    const long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long end = std::ftell(stream);
    // The last line's bytes, read backwards up to its start (at most a few).
    std::string last;
    const auto byte_at = [&](long at) {
        std::fseek(stream, at, SEEK_SET);
        return std::fgetc(stream);
    };
    while (end > 0 && (byte_at(end - 1) == ' ' || byte_at(end - 1) == '\t'))
        --end;
    if (end > 0 && byte_at(end - 1) == '\x1A' && (end == 1 || byte_at(end - 2) == '\n' || byte_at(end - 2) == '\r'))
        end = 0; // the end mark on a line of its own
    for (long at = end - 1; at >= 0 && last.size() <= 60; --at) {
        const int c = byte_at(at);
        if (c == '\n' || c == '\r')
            break;
        last.insert(last.begin(), static_cast<char>(c));
    }
    std::fseek(stream, here, SEEK_SET);
    if (last.empty())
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
