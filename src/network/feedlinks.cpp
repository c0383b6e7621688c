// The feed-links command and its section.
#include "network/feedlinks.h"

#include "bna/edge2bna.h"
#include "convert/convert.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "network/attach.h"
#include "network/loadnet.h"
#include "network/netmatrix.h"
#include "network/state.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

namespace feedlinks_detail {
namespace {

// Writes a copy of the active line map with feed links from the selected origins and destinations
// to their nearest lines. The menu path and the batch section both fill the shared `shell` and
// `distance` settings, and the job works from those. It loads the network, attaches the locations,
// which leaves a list sorted by line in QuorExtend.ListSort, and then walks the lines and that
// list together in one pass. The order matters: the list must be complete before the first line is
// written.
constexpr const char* feedlinks_section_name = "CREATE FEEDLINKS";
constexpr const char* feedlinks_menu_caption = "&Add Feedlinks";

// The labels of the map's lines: the "L" rows of "RC data" in load order,
// or, where the map is not loaded, the labels of the edge records.
std::vector<std::string> line_labels(std::int32_t edges)
{
    std::vector<std::string> labels(static_cast<std::size_t>(edges) + 1);
    // Kept apart from the labels because an empty label in the table is a valid one and must not
    // be replaced from the edge record.
    std::vector<bool> found(labels.size(), false);
    if (rc_table.is_open()) {
        rc_table.set_index(RcIndex::Iorder);
        // Seeks the first line row and stops at the first row of another code, which relies on the
        // index keeping rows of one code together.
        if (rc_table.seek(SeekCompare::at_or_after, rc_code::line, 0)) {
            for (; !rc_table.eof() && rc_table.row().RCcode == rc_code::line; rc_table.move_next()) {
                const RcRow& row = rc_table.row();
                // Rows with a null or out-of-range Iorder are passed over; the edges they leave
                // without a label are filled in by the loop below.
                if (row.Iorder && *row.Iorder >= 1 && *row.Iorder <= edges) {
                    labels[static_cast<std::size_t>(*row.Iorder)] = row.Label;
                    found[static_cast<std::size_t>(*row.Iorder)] = true;
                }
            }
        }
    }
    // Reads the map's edge records, so the map file has to be open when this function is called.
    for (std::int32_t e = 1; e <= edges; ++e) {
        if (!found[static_cast<std::size_t>(e)])
            labels[static_cast<std::size_t>(e)] = edge_get(e).label;
    }
    return labels;
}

// The line number of an attachment entry: its first 10 characters.
std::int32_t entry_line(const std::string& entry)
{
    return static_cast<std::int32_t>(std::strtol(entry.substr(0, 10).c_str(), nullptr, 10));
}

} // namespace
} // namespace feedlinks_detail

void MainCreaFeed_Go()
{
    menubutton_dump(feedlinks_detail::feedlinks_menu_caption);
    const MapfilesState& m = mapfiles;
    const bool locations = !trim_blanks(m.origin_file_path).empty() || !trim_blanks(m.destination_file_path).empty();
    // One location file is enough, but a map of areas alone is refused because it has no lines to
    // attach to.
    if (!locations || trim_blanks(m.map_file_path).empty() || m.map_kind == map_kind_code::area) {
        message_wait("In order to 'Create Feed Links' you must activate in your project both a Map File containing "
                     "lines AND an Origin File and/or a Destination File!",
                     kind::at);
        return;
    }
    shell.input_dataset_name = m.map_file_path;
    // Settings are asked for here, and a cancel shows in shell.abort_flag, which keeps the job
    // from starting.
    netmatrix_set();
    if (shell.abort_flag == 0)
        CreaFeed_set();
}

void CreaFeed_set()
{
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        return;
    }
    shell.input_file_path = path_expand(trim_blanks(shell.input_dataset_name));
    // The result path stays unexpanded, as the log writes it in that form, while output_file_path
    // gets the expanded one. Trimming comes first because the expansion uses the trimmed text.
    shell.result_file_path = trim_blanks(shell.result_file_path);
    shell.output_file_path = path_expand(shell.result_file_path);
    CreaFeed_effe();
}

LogSection CreaFeed_dump()
{
    LogSection section(feedlinks_detail::feedlinks_section_name);
    if (log_writing()) {
        log_key("OUTPUT FOLDER:");
        log_text_value(path_directory(shell.result_file_path));
        log_key("OUTPUT FILE:");
        log_text_value(path_filename(shell.result_file_path));
        log_key("FIELD NAME IMPEDANCE ATTRIBUTE:");
        // Written at a width of 10, the same length to which CreaFeed_load cuts the field names
        // when it reads them back.
        log_text_value(fixed_width(distance.network_impedance_field, 10));
        log_key("FIELD NAME ACCESS ATTRIBUTE:");
        log_text_value(fixed_width(distance.network_access_field, 10));
    }
    return section;
}

void CreaFeed_load()
{
    DistanceState& d = distance;
    // These two settings have no key in the section, so they are reset here and not left over from
    // an earlier network command.
    d.network_directional = 0;
    d.network_connect_nodes = 0;
    shell.input_dataset_name = mapfiles.map_file_path;
    std::string folder;
    std::string name;
    // An unknown key is refused with false. Folder and name are collected separately and joined
    // once the section has been read.
    const bool read = section_read(feedlinks_detail::feedlinks_section_name, [&](const std::string& key) {
        if (key == "# FIELD NAME IMPEDANCE ATTRIBUTE:")
            d.network_impedance_field = batch_value().substr(0, 10);
        else if (key == "# FIELD NAME ACCESS ATTRIBUTE:")
            d.network_access_field = batch_value().substr(0, 10);
        else if (key == "# OUTPUT FOLDER:")
            folder = batch_value();
        else if (key == "# OUTPUT FILE:")
            name = batch_value();
        else
            return false;
        return true;
    });
    if (!read)
        return;
    menubutton_dump(feedlinks_detail::feedlinks_menu_caption);
    table_output_path(folder, name, "# OUTPUT FILE:");
    float size = 0;
    filename_check(trim_blanks(shell.input_dataset_name), size);
    // `size` starts at 0 and is filled by the file check, so a map file without content is refused
    // just like an empty name.
    if (trim_blanks(shell.input_dataset_name).empty() || size < 1) {
        batch_file_refused(shell.input_dataset_name);
        return;
    }
    shell.input_file_path = trim_blanks(mapfiles.map_file_path);
    shell.output_file_path = path_expand(shell.result_file_path);
}

void CreaFeed_effe()
{
    LogSection section = CreaFeed_dump();
    MapfilesState& m = mapfiles;
    NetworkState& n = network;
    pointer_busy(true);
    frame_refresh();
    // Repeated here although the menu path checks it too, because a batch run enters directly.
    // These early returns come before the common ending and must therefore release the busy
    // pointer themselves.
    if (trim_blanks(m.map_file_path).empty()) {
        shell.abort_flag = -1;
        project.batch_error_code = halt::map_file_undefined;
        pointer_busy(false);
        return;
    }
    const bool origins = !trim_blanks(m.origin_file_path).empty();
    // When both paths name one file it is handled once, as origins; otherwise each location
    // selected in both roles would get its feed link twice.
    const bool destinations = !trim_blanks(m.destination_file_path).empty() &&
                              !(origins && names_one_file(m.origin_file_path, m.destination_file_path));
    if (!origins && trim_blanks(m.destination_file_path).empty()) {
        shell.abort_flag = -1;
        project.batch_error_code = halt::origin_file_undefined;
        pointer_busy(false);
        return;
    }
    LongOperation long_operation;
    guarded(
        "CreaFeed_effe",
        [&] {
            trace_at(100);
            const std::string table = attribute_table_name(path_expand(m.map_file_path), false);
            shell.input_dataset_name = table;
            if (!network_load(table, {false, false}))
                return;
            // Both attachment calls append to this list, so entries of an earlier run must go
            // first, and it must not be cleared between the two calls.
            QuorExtend.ListSort.clear();
            const float factor = distance.network_multiplication_factor;
            std::int32_t count = 0;
            float max_offnet = 0;
            trace_at(200);
            // The capital codes R and C restrict the work to selected locations. `count` and
            // `max_offnet` are shared by both calls, and a false result ends the job before
            // anything is written.
            const auto link = [&](const std::string& path, const char* code, const char* what, Attachments& to) {
                long_operation.open("Linking (selected) " + std::string(what) + " from " +
                                    to_upper(path_filename(path)) + " to network lines");
                centers2edg(path, code, n.edge_impedance_out, n.edge_impedance_home, n.edge_access, to, count, factor,
                            max_offnet);
                long_operation.close();
                return shell.abort_flag == 0;
            };
            if (origins && !link(m.origin_file_path, "R", "origins", n.origin))
                return;
            if (destinations && !link(m.destination_file_path, "C", "destinations", n.destination))
                return;

            trace_at(300);
            // Has to precede line_labels, which may fall back on the edge records of the open map.
            mapfile_open(m.map_file_path, mapfile_mode::read);
            if (shell.abort_flag != 0)
                return;
            const std::string target = path_expand(trim_blanks(shell.result_file_path));
            long_operation.open("Storing Original Map plus Feed links as " + path_filename(shell.result_file_path));
            // Written beside the target, which it replaces only when complete.
            OutputBeside scratch(work_file_beside(target, ".tyd"));
            const std::vector<std::string> labels = feedlinks_detail::line_labels(n.network_edge_count);
            const auto& list = QuorExtend.ListSort;
            // Cursor into the sorted list. As both the list and the loop run in ascending order of
            // line, one pass is enough.
            std::int32_t p = 0;
            for (std::int32_t k = 1; k <= n.network_edge_count; ++k) {
                // Line and label are handed over as copies, so the loop counter and the label
                // table stay unchanged whatever the call does with them.
                std::int32_t line = k;
                std::string label = labels[static_cast<std::size_t>(k)];
                std::int32_t position = -1;
                if (p < static_cast<std::int32_t>(list.size()) &&
                    feedlinks_detail::entry_line(list[static_cast<std::size_t>(p)]) <= k)
                    position = p;
                edge2bna(scratch.number(), line, label, position);
                if (shell.abort_flag != 0)
                    return;
                // The cursor takes over the position the call leaves behind, but not the -1 of a
                // line without attachments, which would lose the place in the list.
                if (position >= 0)
                    p = position;
                if (k % 1024 == 0 || k == n.network_edge_count) {
                    std::int32_t done = k;
                    progress_count(done, n.network_edge_count);
                    if (shell.abort_flag != 0)
                        return;
                }
            }
            // Reached after the last line has been written; each earlier return skips it and
            // leaves the target as it was.
            scratch.commit(target);
            long_operation.close();
            message_wait("Storage of Original Map plus Feed Links as " + trim_blanks(shell.result_file_path) +
                             " completed successfully!",
                         kind::ok);
        },
        [&] { long_operation.close(); });
    // Outside the guarded body, so an early return in there still closes the map and releases the
    // pointer.
    mapfile_close();
    pointer_busy(false);
}

namespace feedlinks_detail {
namespace {
// Initialisers run for their effect: the batch section and the conversion table both start the
// same CreaFeed_effe, the menu goes through the checks of MainCreaFeed_Go.
const bool feedlinks_row = connect_section(feedlinks_section_name, &CreaFeed_load, &CreaFeed_effe);
const bool feedlinks_conversion = connect_conversion(feedlinks_menu_caption, &CreaFeed_effe);
const bool feedlinks_menu = connect_menu_command("MainCreaFeed", [](int) { MainCreaFeed_Go(); });
} // namespace
} // namespace feedlinks_detail

} // namespace qv
