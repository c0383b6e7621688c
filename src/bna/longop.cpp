// The long-operation display of the BNA routines.
#include "bna/longop.h"

#include "platform/files.h"
#include "shell/longops.h"

#include <cstdio>

namespace qv::bnaio {

namespace {
struct Display {
    bool open = false;
    int file = 0;
    long length = 0;
    long next_report = 0; // file position of the next report
    std::int64_t next_count = 0;
};
Display display;
} // namespace

void longop_begin(const std::string& text)
{
    display = Display{};
    display.open = true;
    message_init(text);
}

void longop_end()
{
    if (!display.open)
        return;
    display.open = false;
    message_remove();
}

void longop_filepos(int file_number)
{
    std::FILE* stream = file_handle(file_number);
    if (display.file != file_number) {
        display.file = file_number;
        const long here = std::ftell(stream);
        std::fseek(stream, 0, SEEK_END);
        display.length = std::ftell(stream);
        std::fseek(stream, here, SEEK_SET);
        display.next_report = 0;
    }
    const long position = std::ftell(stream);
    if (position < display.next_report)
        return;
    display.next_report = position + display.length / 100 + 1;
    progress_filepos(file_number, 128);
}

void longop_count(std::int64_t i, std::int64_t n)
{
    if (i < display.next_count && i < n)
        return;
    display.next_count = i + n / 100 + 1;
    auto step = static_cast<std::int32_t>(i);
    progress_count(step, static_cast<std::int32_t>(n));
}

} // namespace qv::bnaio
