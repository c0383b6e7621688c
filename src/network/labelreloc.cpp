// The label relocation commands and their section.
#include "network/labelreloc.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "platform/outputpass.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cstdint>

namespace qv {

namespace labelreloc_detail {
namespace {

// Moves the label points of a polygon map's areas onto the origins or destinations that carry the
// same label, and writes the areas back into the map. A menu command or a batch section first
// passes its choice to menubutton_dump. labelreloc_effe takes no argument and tells origins from
// destinations by shell.current_command, so the choice has to be made before the run. The run then
// walks the areas in order, looks each label up in rc_table and writes each record on, moved or
// not.
constexpr const char* labelreloc_section_name = "LABEL RELOCATE";
constexpr const char* origin_caption = "Replace with &Origin locations";
constexpr const char* destination_caption = "Replace with &Destination locations";

// Starts the run at once when both paths are named and the map is not a line map, else shows the
// refusal. A path of blanks counts as no file.
void front_end(const char* caption, const std::string& location_file, const char* refusal)
{
    menubutton_dump(caption);
    const MapfilesState& m = mapfiles;
    if (!trim_blanks(location_file).empty() && !trim_blanks(m.map_file_path).empty() &&
        m.map_kind != map_kind_code::line) {
        labelreloc_effe();
        return;
    }
    message_wait(refusal, kind::at);
}

} // namespace
} // namespace labelreloc_detail

void CentReplOrig_Go()
{
    labelreloc_detail::front_end(
        labelreloc_detail::origin_caption, mapfiles.origin_file_path,
        "In order to 'Replace Centroid Locations with Origin Locations' you must activate a Map File containing "
        "polygons and an Origin File in your project!");
}

void CentReplDest_Go()
{
    labelreloc_detail::front_end(
        labelreloc_detail::destination_caption, mapfiles.destination_file_path,
        "In order to 'Replace Centroid Locations with Destination Locations' you must activate a Map File "
        "containing polygons and a Destination File in your project!");
}

// The section is returned so that the caller holds it for as long as its run lasts.
LogSection labelreloc_dump()
{
    LogSection section(labelreloc_detail::labelreloc_section_name);
    if (log_writing()) {
        log_key("OPTION:");
        log_text_value(trim_blanks(shell.current_command));
    }
    return section;
}

void labelreloc_load()
{
    section_read(labelreloc_detail::labelreloc_section_name, [](const std::string& key) {
        if (key != "# OPTION:")
            return false;
        // The batch value goes the same way as a menu caption, so both end in the same test in
        // labelreloc_effe.
        menubutton_dump(batch_value());
        return true;
    });
}

void labelreloc_effe()
{
    LogSection section = labelreloc_dump();
    // The open map's label points move in its own files, by design.
    const HeldRewrite relocated(Rewriter::label_relocation);
    // Whatever differs from the origin caption's command counts as destinations; there is no third
    // outcome.
    const bool origins = to_lower(trim_blanks(shell.current_command)) ==
                         caption2command(std::string_view(labelreloc_detail::origin_caption));
    const char* code = origins ? rc_code::origin : rc_code::destination;
    if (!active_files_required({ActiveFile::map, origins ? ActiveFile::origin : ActiveFile::destination}))
        return;
    LongOperation long_operation;
    // A return in here leaves the lambda only, so the closing steps after it run after a stop too.
    guarded("labelreloc_effe", [&] {
        trace_at(100);
        statusbar_change(prompt::wait);
        slider_init();
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag != 0)
            return;
        const std::string member = mapfile_member(mapfile_stem(mapfiles.map_file_path), '1');
        const std::int32_t n = member_record_count(mapfile_number::areas);
        long_operation.open("Replacing label locations...");
        // The new area member is written beside the old one and replaces it
        // only when every record is in it: an abort leaves the map as it was.
        OutputBeside scratch(work_file_beside(member, ".tyd"));
        // Of several locations with one label the first in the file counts.
        rc_table.set_index(RcIndex::ldex);
        std::int32_t r = 0;
        for (std::int32_t j = 1; j <= n; ++j) {
            trace_at(200);
            AreaRecord area = area_get(j);
            // Leading blanks stay in the search key; only trailing ones are cut.
            const std::string label = trim_right(area.label);
            // The selection is tested on the row the search found. When that row is not selected,
            // the area keeps its old point.
            if (rc_table.seek(SeekCompare::equal, code, label) && rc_table.row().selectcode) {
                ++r;
                area.label_x = static_cast<float>(rc_table.row().xmin);
                area.label_y = static_cast<float>(rc_table.row().ymin);
            }
            // Areas without a match are written as well, so the new member has all n records in
            // their old order.
            const AreaBytes bytes = encode(area);
            file_write(scratch.number(), std::string_view(bytes.data(), bytes.size()));
            std::int32_t done = j;
            progress_count(done, n);
            if (shell.abort_flag != 0)
                return;
        }
        trace_at(300);
        // The map is closed before the commit, which puts another file in the place of one of its
        // members.
        mapfile_close();
        scratch.commit(member);
        long_operation.close();
        // With 50 areas, 37 of them matched to a selected row, the message starts with 37/50.
        message_wait(std::to_string(r) + "/" + std::to_string(n) + " label locations replaced in " +
                         mapfiles.map_file_path,
                     kind::ok);
    });
    // Reached after a stop as well as after a success, when the operation and the map have been
    // closed once already.
    long_operation.close();
    statusbar_change(prompt::idle);
    mapfile_close();
}

namespace labelreloc_detail {
namespace {
// Initializing this constant is what connects the section's name to its reader and its run.
const bool labelreloc_row = connect_section(labelreloc_section_name, &labelreloc_load, &labelreloc_effe);
const bool labelreloc_menus[] = {
    connect_menu_command("CentReplOrig", [](int) { CentReplOrig_Go(); }),
    connect_menu_command("CentReplDest", [](int) { CentReplDest_Go(); }),
};
} // namespace
} // namespace labelreloc_detail

} // namespace qv
