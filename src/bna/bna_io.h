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

// Refuses an open BNA file whose last line has no line end (text_end): its
// end is read backwards a block at a time until it tells.
inline void refuse_cut_end(int number)
{
    std::FILE* stream = file_handle(number);
    const long here = std::ftell(stream);
    std::fseek(stream, 0, SEEK_END);
    long from = std::ftell(stream);
    std::string tail;
    TextEnd end;
    while (!end.known) {
        const long block = std::min<long>(from, 4096);
        std::string bytes(static_cast<std::size_t>(block), '\0');
        std::fseek(stream, from - block, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), stream) != bytes.size())
            break;
        from -= block;
        tail.insert(0, bytes);
        end = text_end(tail, from == 0);
    }
    std::fseek(stream, here, SEEK_SET);
    refuse_cut(end);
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
