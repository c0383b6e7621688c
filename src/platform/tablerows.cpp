#include "platform/tablerows.h"

#include "platform/workers.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <future>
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
    // the two bands' records (some tens of megabytes) are all that is held.
    constexpr std::int64_t band_cells = std::int64_t{1} << 19;
    const std::int64_t band = std::max<std::int64_t>(1, band_cells / std::max<std::int64_t>(width, 1));
    const auto slot_rows = static_cast<std::size_t>(std::min(band, std::max<std::int64_t>(count, 0)));
    std::vector<Row> slots[2] = {std::vector<Row>(slot_rows), std::vector<Row>(slot_rows)};
    const auto length = static_cast<std::size_t>(writer.record_length());
    const auto make_band = [&](std::int64_t top) {
        std::vector<Row>& made = slots[(top / band) % 2];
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
                // Every record appended is live, whatever make wrote.
                for (std::size_t at = 0; at < row.records.size(); at += length)
                    row.records[at] = ' ';
            }
        });
    };
    // The writer's print and writeback read a band's records after they are
    // written: they are done before its slot is made anew, and before the
    // slots go, however this ends.
    struct Settled {
        TableWriter& writer;
        ~Settled()
        {
            try {
                writer.settle_trailing();
            } catch (...) {
                // Only what trailed a run that is being left: the table is lost.
            }
        }
    } settled{writer};
    writer.expect(count * width);
    if (count > 0)
        make_band(0);
    for (std::int64_t top = 0; top < count; top += band) {
        // The next band is made on the cores while this thread writes this
        // one: the copy into the file's pages is the one part that cannot
        // be shared out. Leaving this scope in any way waits for it.
        std::future<void> next;
        if (top + band < count)
            next = std::async(std::launch::async, make_band, top + band);
        const std::vector<Row>& made = slots[(top / band) % 2];
        const std::int64_t rows = std::min(band, count - top);
        for (std::int64_t k = 0; k < rows; ++k) {
            const Row& row = made[static_cast<std::size_t>(k)];
            writer.append_live_records(row.records);
            if (row.failure)
                std::rethrow_exception(row.failure);
            if (after && !after(top + k))
                return false;
        }
        writer.settle_trailing();
        if (next.valid())
            next.get();
    }
    return true;
}

FieldTexts::FieldTexts(const std::vector<Field>& fields, int field, const std::vector<std::string>& texts)
    : fields_(fields), field_(field)
{
    for (int k = 0; k < field; ++k)
        offset_ += static_cast<std::size_t>(fields[static_cast<std::size_t>(k)].length);
    width_ = static_cast<std::size_t>(fields[static_cast<std::size_t>(field)].length);
    bytes_.assign(texts.size() * width_, ' ');
    fits_.assign(texts.size(), 0);
    too_long_.resize(texts.size());
    Record record(fields_);
    for (std::size_t k = 0; k < texts.size(); ++k) {
        try {
            record.set_text(field, texts[k]);
        } catch (const RunError&) {
            too_long_[k] = texts[k];
            continue;
        }
        bytes_.replace(k * width_, width_, record.bytes(), offset_, width_);
        fits_[k] = 1;
    }
}

void FieldTexts::raise_too_long(std::size_t k) const
{
    Record(fields_).set_text(field_, too_long_[k]);
    // set_text refused the text when it was made; it always will.
    raise_error(err::text_too_long, "The text \"" + too_long_[k] + "\" is longer than field " +
                                        fields_[static_cast<std::size_t>(field_)].name);
}

void put_character(const std::vector<Field>& fields, int field, std::size_t offset, std::string_view text, char* record)
{
    const Field& f = fields[static_cast<std::size_t>(field)];
    const auto width = static_cast<std::size_t>(f.length);
    if (text.size() > width || f.type != type::character) {
        // The record's own way, which raises the error.
        Record whole(fields);
        whole.set_text(field, text);
        std::memcpy(record + offset, whole.bytes().data() + offset, width);
        return;
    }
    std::memcpy(record + offset, text.data(), text.size());
    std::memset(record + offset + text.size(), ' ', width - text.size());
}

} // namespace qv::dbase
