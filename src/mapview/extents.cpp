// The extent readers of the saved-view slots.
#include "mapview/extents.h"

#include "bna/bna_format.h"
#include "bna/bna_io.h"
#include "bna/bnascan.h"
#include "bna/longop.h"
#include "convert/foreign.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/viewslots.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace qv {

namespace extents_detail {
namespace {
// Context number that bnafile_mbr puts in its failure report when a run error is an overflow;
// other errors there get a default report.
constexpr int context_out_of_range = 216;

// Blanks around either name are ignored, but letter case and path spelling must agree. The
// comparison uses the name alone, so a match says nothing about the file's present contents on
// disk.
bool extents_same_name(const active_file_slot& slot, const std::string& name)
{
    return trim_blanks(slot.file_name) == trim_blanks(name);
}

// Fills the view slot for a whole file: the subset starts equal to the full extent and count, with
// its flag off. object_mode is not touched, so each caller that has a mode must set it itself.
void slot_fill(active_file_slot& s, const std::string& name, const WorkExtent& e, std::int32_t count)
{
    s.file_name = slot_file_name(name);
    s.xmin = e.xmin, s.xmax = e.xmax, s.ymin = e.ymin, s.ymax = e.ymax;
    s.object_count = count;
    s.subset_flag = 0;
    s.subset_xmin = s.xmin, s.subset_xmax = s.xmax, s.subset_ymin = s.ymin, s.subset_ymax = s.ymax;
    s.subset_count = count;
}

// Folds one object's header count into the file's content mode and makes n non-negative for the
// caller's point loop. The mode is a set of bits: 1 for a count of 1, 2 for a count above 2, 4 for
// a negative count. Starting from 0, the counts 1, 5 and -2 give 1, 3 and 7. Counts of 0 and 2
// change nothing.
std::int16_t content_flags(std::int16_t mode, std::int32_t& n)
{
    // A negative count adds only bit 4 and returns at once, so -1 does not also set bit 1. The
    // test mode < 4 keeps the bit from being added twice.
    if (n < 0) {
        n = -n;
        return mode < 4 ? static_cast<std::int16_t>(mode + 4) : mode;
    }
    if (mode % 2 == 0 && n == 1)
        return static_cast<std::int16_t>(mode + 1);
    if (n > 2 && (mode & 2) == 0)
        return static_cast<std::int16_t>(mode + 2);
    return mode;
}
} // namespace
} // namespace extents_detail

// Cheap sources come first: a view slot already holding the name is left alone, and an open file's
// slot is copied. Otherwise the slot is cleared and the whole text is scanned, one header line and
// its points at a time, widening the shared mapfiles.work_extent. The slot is filled only after
// the scan, so a file rejected on the way leaves it cleared.
void bnafile_mbr(const std::string& name)
{
    shell.abort_flag = 0;
    if (extents_detail::extents_same_name(mapfiles.view_file_slots[slot::import_file], name))
        return;
    if (extents_detail::extents_same_name(mapfiles.active_file_slots[slot::import_file], name)) {
        active2view_copy(slot::import_file, slot::import_file, false);
        return;
    }
    viewclear(slot::import_file);
    const std::string path = path_expand(trim_blanks(name));
    const std::string file_part = path_filename(path);
    // Declared outside the guarded body because the failure report, built after that body has been
    // left, names the last header read.
    std::string previous_header;
    bnaio::FileCloser closer;
    guarded(
        "bnafile_mbr",
        [&] {
            const int number = file_free();
            file_open(number, path, OpenMode::input);
            closer.add(number);
            if (bnaio::file_length(number) == 0) {
                message_wait("Can't set view:" + std::string(crlf) + "File " + name + " is empty", kind::regret);
                return;
            }
            bnaio::Reader first = bnaio::file_reader(number);
            std::string line;
            first.read_line(line);
            if (line.empty() || line.front() != '"') {
                message_wait("Can't set view:" + std::string(crlf) + "File " + name + " contains Non-BNA data",
                             kind::regret);
                return;
            }
            previous_header = line;
            // The first line was read only as a check. The scan starts again from the beginning
            // with its own reader, so the first object is counted with its points.
            std::rewind(file_handle(number));

            trace_at(100);
            bnaio::longop_begin("Retrieving view from " + to_upper(file_part) + "...");
            std::int16_t mode = 0;
            std::int32_t count = 0;
            bool extent_started = false;
            mapfiles.work_extent = {};
            bnaio::Reader reader = bnaio::file_reader(number);
            while (shell.abort_flag == 0) {
                bool more = false;
                // Skips blank lines between objects. The loop ends either at the end of the file
                // or on a line that is not blank, which is why line.front() can be used below.
                while ((more = reader.read_line(line)) && trim_blanks(line).empty()) {
                }
                if (!more)
                    break;
                if (line.front() != '"') {
                    bnaio::longop_end();
                    message_wait("Can't read:" + std::string(crlf) + "File " + file_part +
                                     " contains Non-BNA data after object " + previous_header,
                                 kind::regret);
                    shell.abort_flag = -1;
                    return;
                }
                // Updated only after the quote check, so the message above names the last good
                // object, and before parsing, so an overflow report names the object being read.
                previous_header = line;
                std::int32_t n = bnaio::parse_header(line).count;
                // Must run before the point loop: it turns a negative n positive, and without that
                // the object's points would not be read and the next line would be taken for a
                // header.
                mode = extents_detail::content_flags(mode, n);
                for (std::int32_t i = 0; i < n; ++i) {
                    float x = 0, y = 0;
                    reader.read_pair(x, y);
                    // The extent starts at the file's first point.
                    if (!extent_started)
                        mapfiles.work_extent = {x, y, x, y};
                    extent_started = true;
                    local_minmax(x, y);
                }
                bnaio::longop_filepos(number);
                ++count;
            }
            bnaio::longop_end();
            active_file_slot& s = mapfiles.view_file_slots[slot::import_file];
            extents_detail::slot_fill(s, name, mapfiles.work_extent, count);
            s.object_mode = mode;
        },
        [&] { bnaio::longop_end(); },
        [&](const RunError& error) -> FailureReport {
            if (error.number() == err::overflow)
                return {extents_detail::context_out_of_range, previous_header + crlf + "In: " + path, false};
            return {};
        });
}

// Needs no scan of the points: the extent and the map kind come from the leading records of the
// 006 member, and the object count from the size of another member.
void mapfile_mbr(const std::string& name)
{
    if (extents_detail::extents_same_name(mapfiles.view_file_slots[slot::map_file], name))
        return;
    if (extents_detail::extents_same_name(mapfiles.active_file_slots[slot::map_file], name)) {
        active2view_copy(slot::map_file, slot::map_file, false);
        return;
    }
    guarded("mapfile_mbr", [&] {
        viewclear(slot::map_file);
        const std::string path = path_expand(extension_change(trim_blanks(name), "006"));
        const int number = file_free();
        file_open(number, path, OpenMode::input);
        bnaio::FileCloser closer(number);
        char bytes[3 * vertex_record_length];
        if (!file_read_at(number, 0, bytes, sizeof bytes))
            raise_error(err::input_past_end, "The header records of " + path + " are missing");
        active_file_slot& s = mapfiles.view_file_slots[slot::map_file];
        const WorkExtent e{get_single(&bytes[0]), get_single(&bytes[4]), get_single(&bytes[8]), get_single(&bytes[12])};
        const float type = get_single(&bytes[20]);
        s.object_mode = static_cast<std::int16_t>(std::nearbyint(type));
        std::int32_t count = 0;
        // With an error code file_size does not throw; it returns the largest unsigned value,
        // which becomes -1 here. Divided by 68 or 64 that gives 0, so a member whose size cannot
        // be read counts as no objects.
        const auto member_length = [&](const char* extension) {
            std::error_code ignored;
            return static_cast<std::int64_t>(
                std::filesystem::file_size(path_expand(extension_change(trim_blanks(name), extension)), ignored));
        };
        // The count is the member's length over a fixed record length: a 001 member of 680 bytes
        // means 10 areas. A kind other than area or line keeps the count 0.
        if (s.object_mode == map_kind_code::area)
            count = static_cast<std::int32_t>(member_length("001") / 68);
        else if (s.object_mode == map_kind_code::line)
            count = static_cast<std::int32_t>(member_length("005") / 64);
        extents_detail::slot_fill(s, name, e, count);
        s.object_mode = static_cast<std::int16_t>(std::nearbyint(type));
    });
}

// Tries four sources before scanning: this view slot, the same live slot, then the view and live
// slots of its partner. The table is read only when none of them holds the name.
void dbffile_mbr(const std::string& name, std::int32_t slot)
{
    shell.abort_flag = 0;
    auto& views = mapfiles.view_file_slots;
    auto& live = mapfiles.active_file_slots;
    active_file_slot& view = slot_at(views, slot);
    if (extents_detail::extents_same_name(view, name))
        return;
    if (extents_detail::extents_same_name(slot_at(live, slot), name)) {
        active2view_copy(slot, slot, false);
        return;
    }
    // Partner slots add up to 5, so 2 gives 3 and 3 gives 2. The slot passed in must have such a
    // partner, since the result is used as a slot number too.
    const int other = 5 - slot;
    if (extents_detail::extents_same_name(slot_at(views, other), name)) {
        view2view_copy(slot, other, -1);
        return;
    }
    if (extents_detail::extents_same_name(slot_at(live, other), name)) {
        active2view_copy(slot, other, true);
        return;
    }
    viewclear(slot);
    LongOperation wait;
    guarded(
        "dbffile_mbr",
        [&] {
            dbase::Recordset table = data_table_open(path_expand(trim_blanks(name)));
            const std::int32_t records = table.record_count();
            // An empty table has no extent to show: the abort flag tells the caller, and the slot
            // stays cleared.
            if (records == 0) {
                shell.abort_flag = -1;
                return;
            }
            wait.open("Scanning " + to_upper(trim_blanks(name)) + "...");
            mapfiles.work_extent = {};
            bool first = true;
            for (table.move_first(); !table.eof(); table.move_next()) {
                const dbase::Value vx = table.value(1);
                const dbase::Value vy = table.value(2);
                // A record without coordinates says nothing about the extent.
                if (dbase::is_null(vx) || dbase::is_null(vy))
                    continue;
                const float x = value_single(table, 1);
                const float y = value_single(table, 2);
                // Seeds the extent with the first usable record. For points (500, 20) and (700,
                // 10), widening from the zeroed extent would wrongly take in the origin.
                if (first)
                    mapfiles.work_extent = {x, y, x, y};
                local_minmax(x, y);
                first = false;
                // Adding 1 turns the record position into a running count for the progress
                // display. The abort flag is tested straight afterwards, so an abort stops the
                // scan at this record.
                std::int32_t i = table.position() + 1;
                progress_count(i, records);
                if (shell.abort_flag)
                    break;
            }
            // An aborted scan has covered only part of the table, so its extent is dropped and the
            // slot stays cleared. The stored count is that of the whole table, including records
            // skipped for missing coordinates.
            if (shell.abort_flag == 0)
                extents_detail::slot_fill(slot_at(views, slot), name, mapfiles.work_extent, records);
            wait.close();
        },
        [] {},
        [&](const RunError&) {
            return FailureReport{std::nullopt, trim_blanks(name), true};
        });
}

namespace extents_detail {
namespace {
// A converted BNA file's extent becomes the import file's view slot.
const bool bna_extent_filled = bna_view_extent_hook.fill([](const std::string& path) { bnafile_mbr(path); });
} // namespace
} // namespace extents_detail

} // namespace qv
