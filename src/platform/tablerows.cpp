#include "platform/tablerows.h"

#include "platform/workers.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

namespace qv::dbase {

bool append_rows(TableWriter& writer, std::int64_t count, std::int64_t width,
                 const std::function<void(std::int64_t row, std::string& out)>& make,
                 const std::function<bool(std::int64_t row)>& after)
{
    struct Row {
        std::string records;
        std::exception_ptr failure;
    };
    // About half a million pairs a band: each core gets rows enough, and
    // the band's records (some tens of megabytes) are all that is held.
    constexpr std::int64_t band_cells = std::int64_t{1} << 19;
    const std::int64_t band = std::max<std::int64_t>(1, band_cells / std::max<std::int64_t>(width, 1));
    std::vector<Row> made(static_cast<std::size_t>(std::min(band, std::max<std::int64_t>(count, 0))));
    const auto length = static_cast<std::size_t>(writer.record_length());
    for (std::int64_t top = 0; top < count; top += band) {
        const std::int64_t rows = std::min(band, count - top);
        const long parts = static_cast<long>(std::min<std::int64_t>(rows, core_count() * 4));
        run_parts(parts, [&](long part) {
            for (std::int64_t k = rows * part / parts; k < rows * (part + 1) / parts; ++k) {
                Row& row = made[static_cast<std::size_t>(k)];
                row.records.clear();
                row.failure = nullptr;
                try {
                    make(top + k, row.records);
                } catch (...) {
                    row.failure = std::current_exception();
                }
            }
        });
        for (std::int64_t k = 0; k < rows; ++k) {
            const Row& row = made[static_cast<std::size_t>(k)];
            const std::string_view records(row.records);
            for (std::size_t at = 0; at + length <= records.size(); at += length)
                writer.append_raw(records.substr(at, length));
            if (row.failure)
                std::rethrow_exception(row.failure);
            if (after && !after(top + k))
                return false;
        }
    }
    return true;
}

} // namespace qv::dbase
