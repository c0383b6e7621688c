// The long-operation display of the BNA routines.
#include "bna/longop.h"

#include "bna/state.h"
#include "platform/files.h"
#include "shell/longops.h"

#include <cstdio>

namespace qv::bnaio {

void longop_begin(const std::string& text)
{
    // Starting from a fresh state drops the thresholds and file number of the previous operation,
    // which could otherwise hold back this one's first reports.
    bna.display = BnaDisplay{};
    bna.display.open = true;
    message_init(text);
}

void longop_end()
{
    // A second call, or one with no display open, removes nothing.
    if (!bna.display.open)
        return;
    bna.display.open = false;
    message_remove();
}

void longop_filepos(int file_number)
{
    BnaDisplay& d = bna.display;
    std::FILE* stream = file_handle(file_number);
    // The length is measured once per file, and the read position is put back so that the caller's
    // reading goes on undisturbed.
    if (d.file != file_number) {
        d.file = file_number;
        const long here = std::ftell(stream);
        std::fseek(stream, 0, SEEK_END);
        d.length = std::ftell(stream);
        std::fseek(stream, here, SEEK_SET);
        d.next_report = 0;
    }
    const long position = std::ftell(stream);
    if (position < d.next_report)
        return;
    // At position 1000 of 5000 bytes the next report waits for 1051; the 1 keeps the threshold
    // moving in files under 100 bytes.
    d.next_report = position + d.length / 100 + 1;
    progress_filepos(file_number, 128);
}

void longop_filepos_at(std::int64_t position, std::int64_t length)
{
    BnaDisplay& d = bna.display;
    if (position < d.next_report)
        return;
    d.next_report = position + length / 100 + 1;
    progress_filepos_at(position, length, 128);
}

void longop_count(std::int64_t i, std::int64_t n)
{
    BnaDisplay& d = bna.display;
    // The final count, i == n, passes even below the threshold, so the display reaches its end.
    if (i < d.next_count && i < n)
        return;
    d.next_count = i + n / 100 + 1;
    auto step = static_cast<std::int32_t>(i);
    progress_count(step, static_cast<std::int32_t>(n));
}

} // namespace qv::bnaio
