// The station/stop table and the public transport import file.
#include "network/publtrans.h"

#include "bna/bna_io.h"
#include "bna/bnaconvert.h"
#include "bna/bnascan.h"
#include "bna/state.h"
#include "convert/convert.h"
#include "convert/state.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "network/attach.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "project/logwriter.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

namespace publtrans_detail {
namespace {

// Turns the lines of the active import file into a table of stops or a network of connectors. The
// menu commands check that such a file is active, leave the matching mode in
// convert.stop_criterion and open the conversion front end. The two conversions, connected at the
// end under the same captions, read that mode back along with the input and result paths in shell.
// Both gather the end points of the objects as text keys, sort them without regard to case and
// treat equal keys as one stop.
constexpr const char* stop_caption = "Create &Station/Stop File";
constexpr const char* import_caption = "Create &Public Transport Import File";
constexpr int context_conversion = 200;
constexpr int context_output = 241;
constexpr int context_bna_read = 248;
constexpr int context_table = 249;

// count keeps the sign of the header while x and y hold its absolute number of points: a count of
// -5 gives five pairs. The sign matters to the import file, which takes -2 and below as line
// segments.
struct BnaObject {
    std::string name;
    std::int32_t count = 0;
    std::vector<float> x, y;
};

// Reads the objects of a BNA file one by one; `on_object` gets each.
template <class OnObject> void objects_read(const std::string& path, OnObject on_object)
{
    const int number = file_free();
    file_open(number, path, OpenMode::input);
    bnaio::FileCloser closer(number);
    bnaio::Reader reader = bnaio::file_reader(number);
    std::string line;
    // One object serves the whole file and is overwritten by the next header, so a callback must
    // copy what it wants to keep after it returns.
    BnaObject object;
    while (reader.read_line(line)) {
        // Blank lines are passed by only where a header is expected; the pairs of an object are
        // read straight after its header.
        if (trim_blanks(line).empty())
            continue;
        const bnaio::Header h = bnaio::parse_header(line);
        object.name = h.first_label;
        object.count = h.count;
        const std::int32_t points = std::abs(h.count);
        // Resizing to the exact number drops the points of a longer object before it. A count of 0
        // leaves both vectors empty, so callbacks must test for that before they take front or
        // back.
        object.x.resize(static_cast<std::size_t>(points));
        object.y.resize(static_cast<std::size_t>(points));
        for (std::int32_t i = 0; i < points; ++i)
            reader.read_pair(object.x[static_cast<std::size_t>(i)], object.y[static_cast<std::size_t>(i)]);
        on_object(object);
        progress_filepos(number, 0);
    }
}

// Two points are the same stop when their number texts agree. The slash is the mark at which the
// conversions split the key again to get the coordinates back.
std::string key_of(float x, float y)
{
    return bnaio::number_text(x) + "/" + bnaio::number_text(y);
}

// The sort, the removal of duplicates and the binary search of the import file must all share this
// case-blind order; a search by another order could miss an entry that is there.
bool less_nocase(const std::string& a, const std::string& b)
{
    return to_upper(a) < to_upper(b);
}

bool import_has_lines()
{
    return !trim_blanks(mapfiles.bna_file_path).empty() && mapfiles.view_file_slots[slot::import_file].object_mode >= 4;
}

// The matching mode of a front end's variant; false when its file is not active.
bool matching_choose(int index, const std::string& what)
{
    // Clearing first means that index 0, or a refusal below, leaves no mode behind from an earlier
    // command.
    convert.stop_criterion.clear();
    if (index == 1) {
        if (trim_blanks(mapfiles.origin_file_path).empty()) {
            message_wait("In order to match Public Transport " + what +
                             " with Origin Locations you must activate an Origin File in your project!",
                         kind::at);
            return false;
        }
        // The letter is also the code under which locations_by_label seeks the rows, so it must
        // stay in step with matching_mode.
        convert.stop_criterion = "R";
    } else if (index == 2) {
        if (trim_blanks(mapfiles.destination_file_path).empty()) {
            message_wait("In order to match Public Transport " + what +
                             " with Destination Locations you must activate a Destination File in your project!",
                         kind::at);
            return false;
        }
        convert.stop_criterion = "C";
    }
    return true;
}

// Must come after the checks and the choice of mode, since the front end starts from what they
// left. The import file's path is handed over twice, split into folder and name for the dialog and
// whole as the input dataset.
void conversion_start()
{
    CmDlg& dlg = shell.cmdlg;
    dlg.init_dir = path_directory(mapfiles.bna_file_path);
    dlg.file_name = path_filename(mapfiles.bna_file_path);
    shell.input_dataset_name = mapfiles.bna_file_path;
    convert_set();
}

std::string matching_mode()
{
    // Any text other than the two letters counts as no matching; the station/stop table then gets
    // no MATCHLABEL field, and the import file numbers its stops from the inventory alone.
    const std::string mode = trim_blanks(convert.stop_criterion);
    return mode == "R" || mode == "C" ? mode : std::string();
}

// The selected locations of one kind in label order: their labels and
// positions as singles.
struct Location {
    std::string label;
    // Singles, because the match is an exact comparison with coordinates that are singles too; a
    // double with more digits would hardly ever be equal.
    float x = 0, y = 0;
    // Unselected locations stay in the list and are passed by when matching. Leaving them out
    // would shift the places of those after them, and the import file uses the place as the stop's
    // number.
    bool selected = false;
};
std::vector<Location> locations_by_label(const std::string& code)
{
    std::vector<Location> all;
    // With no mode or no open table the list is empty, which callers take as nothing to match
    // rather than as an error.
    if (code.empty() || !rc_table.is_open())
        return all;
    // The index must be set before the seek. It keeps the rows of one code together, so the loop
    // can end at the first row of another code; it also ends at once if the seek landed past the
    // code.
    rc_table.set_index(RcIndex::ldex);
    if (!rc_table.seek(SeekCompare::at_or_after, code, ""))
        return all;
    for (; !rc_table.eof() && rc_table.row().RCcode == code; rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        all.push_back({row.Label, static_cast<float>(row.xmin), static_cast<float>(row.ymin), row.selectcode});
    }
    return all;
}

std::string five_digits(std::int32_t n)
{
    char buffer[24];
    // Pads with zeros to five places, so 7 becomes 00007; a larger number is written in full, not
    // cut.
    std::snprintf(buffer, sizeof buffer, "%05d", n);
    return buffer;
}

} // namespace
} // namespace publtrans_detail

// The caption is recorded first, then each check may end the command with its own message; the
// front end opens only when both have passed.
void PublStop_Go(int index)
{
    menubutton_dump(publtrans_detail::stop_caption);
    if (!publtrans_detail::import_has_lines()) {
        message_wait("In order to 'Create a Public Transport Station/Stop file' you must activate an Import File "
                     "containing curves/lines in your project!",
                     kind::at);
        return;
    }
    if (!publtrans_detail::matching_choose(index, "Station/Stop file"))
        return;
    publtrans_detail::conversion_start();
}

void PublNetw_Go(int index)
{
    menubutton_dump(publtrans_detail::import_caption);
    if (!publtrans_detail::import_has_lines()) {
        message_wait("In order to 'Create a Public Transport network file' you must activate an Import File "
                     "containing curves/lines in your project!",
                     kind::at);
        return;
    }
    if (!publtrans_detail::matching_choose(index, "network file"))
        return;
    publtrans_detail::conversion_start();
}

// Does what PublNetw_Go does with index 0: the mode is cleared, so no locations are matched.
void CreaPublNetw_Go()
{
    menubutton_dump(publtrans_detail::import_caption);
    if (!publtrans_detail::import_has_lines()) {
        message_wait("In order to 'Create a Public Transport Network' must activate an Import File containing "
                     "curves/lines in your project!",
                     kind::at);
        return;
    }
    convert.stop_criterion.clear();
    publtrans_detail::conversion_start();
}

// Works in two stages: every object adds its end points to the inventory, then each run of entries
// with one key becomes a record. The scan comes before the long operation opens, and a scan that
// sets the abort flag ends the conversion with nothing written.
void conv_bna2stopeffe()
{
    shell.error_context = publtrans_detail::context_conversion;
    shell.error_detail_text = "General conversion error";
    // Reset here so that a value other than 0 after the scan can only come from this run.
    shell.abort_flag = 0;
    std::string input = shell.input_file_path;
    BnaScanStats stats;
    bnafile_scan(input, stats);
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        return;
    }
    LongOperation long_operation;
    guarded(
        "conv_bna2stopeffe",
        [&] {
            bnaconv.conversion_object_type = 0;
            bna.bna_stats.object_kind = 3;
            const std::string mode = publtrans_detail::matching_mode();
            shell.error_context = publtrans_detail::context_output;
            const std::string table = location_file_name(shell.result_file_path);
            long_operation.open("Making Station/Stop inventory...");

            shell.error_context = publtrans_detail::context_bna_read;
            std::vector<std::string> inventory;
            publtrans_detail::objects_read(shell.input_file_path, [&](const publtrans_detail::BnaObject& o) {
                if (o.x.empty())
                    return;
                // The key comes first in the entry so that sorting brings the entries of one point
                // together, and by name within the point. An object of a single point is entered
                // once, a longer one for both its ends, whatever the sign of its count.
                inventory.push_back(publtrans_detail::key_of(o.x.front(), o.y.front()) + "|" + o.name);
                if (o.x.size() > 1)
                    inventory.push_back(publtrans_detail::key_of(o.x.back(), o.y.back()) + "|" + o.name);
            });
            // A stable sort keeps entries that differ only in case in the order of the input.
            std::stable_sort(inventory.begin(), inventory.end(), publtrans_detail::less_nocase);
            long_operation.close();

            long_operation.open("Creating " + path_filename(table) + "...");
            shell.error_context = publtrans_detail::context_table;
            std::vector<dbase::Field> fields = {
                dbase::field_for_dao("LABEL", dbase::dao::text, 32),
                dbase::field_for_dao("XCOORD", dbase::dao::text, 13),
                dbase::field_for_dao("YCOORD", dbase::dao::text, 13),
                dbase::field_for_dao("STOP_ID", dbase::dao::long_integer, 0),
                dbase::field_for_dao("CONNECT", dbase::dao::long_integer, 0),
            };
            // The field is added last because the match is also the last value pushed onto each
            // record; the two conditions must stay the same.
            if (!mode.empty())
                fields.push_back(dbase::field_for_dao("MATCHLABEL", dbase::dao::text, 32));
            dbase::TableWriter writer(table, fields);
            const std::vector<publtrans_detail::Location> locations = publtrans_detail::locations_by_label(mode);
            const auto inventory_count = static_cast<std::int32_t>(inventory.size());
            std::int32_t stop = 0;
            // The step is left out of the loop head because i jumps to the first entry of the next
            // stop at the end of the body.
            for (std::size_t i = 0; i < inventory.size();) {
                const std::string key = inventory[i].substr(0, inventory[i].find('|'));
                // CONNECT counts the different names at the point. The entries 5/7|A, 5/7|A and
                // 5/7|B give 2: the first counts as 1, the repeated A adds nothing and B adds one.
                std::int32_t connect = 1;
                std::size_t j = i + 1;
                for (; j < inventory.size() && inventory[j].substr(0, inventory[j].find('|')) == key; ++j) {
                    if (inventory[j] != inventory[j - 1])
                        ++connect;
                }
                ++stop;
                const std::string xs = key.substr(0, key.find('/'));
                const std::string ys = key.substr(key.find('/') + 1);
                // The values follow the order of the fields above. The label and STOP_ID carry the
                // same number, so the third stop is STOP00003 with 3.
                std::vector<dbase::Value> record = {"STOP" + publtrans_detail::five_digits(stop), xs, ys,
                                                    static_cast<double>(stop), static_cast<double>(connect)};
                if (!mode.empty()) {
                    std::string match = "No match";
                    // The key's texts are turned back into singles to compare them with the
                    // locations' singles.
                    const float x = text2single(xs), y = text2single(ys);
                    // The search goes on after a hit, so of several selected locations at one
                    // point the last in label order gives the label.
                    for (const publtrans_detail::Location& l : locations) {
                        if (l.selected && l.x == x && l.y == y)
                            match = l.label;
                    }
                    record.push_back(match);
                }
                writer.append(record);
                i = j;
                std::int32_t done = static_cast<std::int32_t>(j);
                // Progress is measured in inventory entries, not in stops, so that it reaches the
                // total with the last stop.
                progress_count(done, inventory_count);
            }
            writer.commit();
            long_operation.close();
            message_wait("Creation of Station/Stop File " + to_upper(path_filename(table)) + " completed successfully!",
                         kind::ok);
        },
        [&] { long_operation.close(); });
    statusbar_change(prompt::idle);
}

// Reads the input twice: the first pass finds the extent of the map and the list of stops, the
// second writes the connectors, whose shifts and stop numbers depend on both being complete. A
// refusal returns from the inner function only, so the status bar is still reset.
void conv_bna2publeffe()
{
    shell.error_detail_text = "General conversion error";
    shell.abort_flag = 0;
    LongOperation long_operation;
    guarded(
        "conv_bna2publeffe",
        [&] {
            shell.error_context = publtrans_detail::context_conversion;
            const std::string input = shell.input_file_path;
            {
                // The block ends the life of the closer before the passes below open the same file
                // again.
                const int number = file_free();
                file_open(number, input, OpenMode::input);
                bnaio::FileCloser closer(number);
                std::string first;
                // The very first line must start with a quotation mark, so a file that opens with
                // a blank line is refused here although objects_read would pass the blank line by.
                if (!file_read_line(number, first) || first.empty() || first.front() != '"') {
                    message_wait("Can't make Public Transport Import File:" + std::string(crlf) + "File " + input +
                                     " contains Non-BNA data",
                                 kind::regret);
                    shell.abort_flag = -1;
                    return;
                }
            }
            long_operation.open("Making Public Transport Connection Inventory...");
            std::vector<std::string> inventory;
            float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
            bool started = false;
            std::int32_t segments = 0, routes = 0;
            std::string previous;
            publtrans_detail::objects_read(input, [&](const publtrans_detail::BnaObject& o) {
                for (std::size_t i = 0; i < o.x.size(); ++i) {
                    // The first point sets all four bounds; starting from the zeros would stretch
                    // the extent to the origin. Points of every object count, not just those of
                    // lines.
                    if (!started) {
                        xmin = xmax = o.x[i];
                        ymin = ymax = o.y[i];
                        started = true;
                    }
                    xmin = std::min(xmin, o.x[i]), xmax = std::max(xmax, o.x[i]);
                    ymin = std::min(ymin, o.y[i]), ymax = std::max(ymax, o.y[i]);
                }
                if (o.count < 0 && !o.x.empty()) {
                    inventory.push_back(publtrans_detail::key_of(o.x.front(), o.y.front()));
                    inventory.push_back(publtrans_detail::key_of(o.x.back(), o.y.back()));
                }
                // The second pass must use this same limit, or the numbers reported here would not
                // be those of the routes written.
                if (o.count <= -2) {
                    ++segments;
                    // A route is an unbroken run of segments with one name, so A, A, B, A makes
                    // three routes. The test for the first segment lets a route with an empty name
                    // count as well.
                    if (segments == 1 || o.name != previous)
                        ++routes;
                    previous = o.name;
                }
            });
            if (segments == 0) {
                long_operation.close();
                message_wait("Can't make Public Transport Import File:" + std::string(crlf) + "File " + input +
                                 " does not contain line data",
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
            // Each shift exceeds twice the map's extent, so shifted points clear the originals.
            // With x from 0 to 100, w is 201: points moved right lie from 201 to 301, those moved
            // left from -201 to -101. The added 1 keeps the shift above zero when all points share
            // one x.
            const auto w = static_cast<float>(2.0f * (xmax - xmin) + 1);
            // The height of one route's layer: with y from 0 to 50, h is 101, so route 1 lies from
            // 101 to 151 and route 2 from 202 to 252.
            const auto h = static_cast<float>(2.0f * (ymax - ymin) + 1);
            std::sort(inventory.begin(), inventory.end(), publtrans_detail::less_nocase);
            // Duplicates are dropped only after the sort, which makes them neighbours. From here
            // on the list must not change, because an entry's place in it is its stop number.
            inventory.erase(
                std::unique(inventory.begin(), inventory.end(),
                            [](const std::string& a, const std::string& b) { return to_upper(a) == to_upper(b); }),
                inventory.end());
            long_operation.close();
            message_wait("Public Transport Import File contains:" + std::string(crlf) + std::to_string(routes) +
                             " different connectors" + crlf + std::to_string(segments) + " line segments" + crlf +
                             std::to_string(inventory.size()) + " different stop/stations",
                         kind::ok);

            long_operation.open("Creating Public Transport Import File...");
            bnaconv.conversion_object_type = 0;
            bna.bna_stats.object_kind = 3;
            shell.error_context = publtrans_detail::context_output;
            shell.output_file_path = trim_blanks(shell.result_file_path);
            const std::string mode = publtrans_detail::matching_mode();
            const std::vector<publtrans_detail::Location> locations = publtrans_detail::locations_by_label(mode);
            // A selected location at the point gives its place in the list, counted from 1; the
            // first hit wins. Otherwise the number counts down from 99999 by the place in the
            // inventory: the first entry gets 99999, the third 99997. The two ranges stay apart
            // while locations and stops together number less than 100000.
            const auto stop_number = [&](float x, float y) {
                for (std::size_t k = 0; k < locations.size(); ++k) {
                    if (locations[k].selected && locations[k].x == x && locations[k].y == y)
                        return static_cast<std::int32_t>(k + 1);
                }
                const std::string key = publtrans_detail::key_of(x, y);
                // The result is not tested for an exact hit, so the function may be asked only
                // about points that the first pass entered.
                const auto at =
                    std::lower_bound(inventory.begin(), inventory.end(), key, publtrans_detail::less_nocase);
                return 100000 - static_cast<std::int32_t>(at - inventory.begin() + 1);
            };
            const auto tag = [&](std::int32_t number) { return "_" + publtrans_detail::five_digits(number); };

            // The connectors go to a work file beside the target, which takes the target's place
            // only at the commit below.
            OutputBeside scratch(work_file_beside(path_expand(shell.output_file_path), ".tyd"));
            const int out = scratch.number();
            const auto connector = [&](const std::string& name, const std::string& second, float x1, float y1, float x2,
                                       float y2) {
                // The count of -2 marks a line of two points and must agree with the two pairs
                // printed after it.
                file_print_line(out, bnaio::header_text(name, second, -2));
                file_print_line(out, bnaio::xy_text(x1, y1));
                file_print_line(out, bnaio::xy_text(x2, y2));
            };
            std::int32_t route = 0;
            std::int32_t a_number = 0;
            std::string route_name;
            bool first_segment = true;
            publtrans_detail::objects_read(input, [&](const publtrans_detail::BnaObject& o) {
                // Besides leaving out everything but lines, this ensures the two points that
                // front, back and the length below rely on.
                if (o.count > -2)
                    return;
                const bool new_route = first_segment || o.name != route_name;
                first_segment = false;
                if (new_route) {
                    ++route;
                    route_name = o.name;
                }
                // A name of more than ten characters keeps its first five and last five:
                // CENTRALSTATION becomes CENTRATION.
                const std::string label =
                    o.name.size() <= 10 ? o.name : o.name.substr(0, 5) + o.name.substr(o.name.size() - 5);
                const float ax = o.x.front(), ay = o.y.front();
                const float bx = o.x.back(), by = o.y.back();
                // Only a route's first segment looks up its start; later ones take the end number
                // of the segment before. Segments of a route must therefore follow one another in
                // travel order, each starting where the last one ended.
                if (new_route)
                    a_number = stop_number(ax, ay);
                const float layer = static_cast<float>(route) * h;
                // Platforms lie w to the left at the map's own height, departures w to the right
                // and arrivals w to the left, both raised by the route's layer. Connectors meet
                // only where these sums come out the same, so a change to one shift must be made
                // in all of them.
                connector("PFRM_DPRT_" + label + tag(a_number), "Access", ax - w, ay, ax + w, ay + layer);
                connector("CONT_DPRT_" + label + tag(a_number), "Continue", ax + w, ay, ax + w, ay + layer);
                float length = 0;
                // The connector is drawn straight, so the length along all the points of the
                // segment is carried as its second label: (0,0), (3,4), (3,10) gives 5 + 6 = 11.
                for (std::size_t i = 1; i < o.x.size(); ++i)
                    length = static_cast<float>(static_cast<double>(length) +
                                                point_distance(o.x[i - 1], o.y[i - 1], o.x[i], o.y[i]));
                const std::int32_t b_number = stop_number(bx, by);
                connector("DPRT_ARRV_" + label + tag(a_number) + tag(b_number), bnaio::number_text(length), ax + w,
                          ay + layer, bx - w, by + layer);
                connector("ARRV_PFRM_" + label + tag(b_number), "Egress", bx - w, by + layer, bx - w, by);
                // Ends w to the right of the stop, where the Continue connector of the next
                // segment starts, so a traveller can ride on without passing the platform.
                connector("ARRV_CONT_" + label + tag(b_number), "Continue", bx - w, by + layer, bx + w, by);
                // Carries the end of this segment over as the start of the next one.
                a_number = b_number;
            });
            // One connector for each distinct stop, from its true position to the platform point
            // where Access begins and Egress ends; this is what ties the layers of all routes to
            // the map.
            for (const std::string& key : inventory) {
                const float x = text2single(key.substr(0, key.find('/')));
                const float y = text2single(key.substr(key.find('/') + 1));
                connector("STOP_PFRM" + tag(stop_number(x, y)), "Station", x, y, x - w, y);
            }
            // Reached only after every connector has been written.
            scratch.commit(path_expand(shell.output_file_path));
            long_operation.close();
            message_wait("Creation of Public Transport Import File " + shell.output_file_path +
                             " completed successfully!",
                         kind::ok);
        },
        [&] { long_operation.close(); });
    statusbar_change(prompt::idle);
}

namespace publtrans_detail {
namespace {
// The array exists for its initialisers, which make the connections when the program starts. The
// two conversions must be connected under the very captions that the commands record.
const bool connected[] = {
    connect_conversion(stop_caption, &conv_bna2stopeffe),
    connect_conversion(import_caption, &conv_bna2publeffe),
    connect_menu_command("PublStop", &PublStop_Go),
    connect_menu_command("PublNetw", &PublNetw_Go),
    connect_menu_command("CreaPublStop", [](int) { PublStop_Go(0); }),
    connect_menu_command("CreaPublNetw", [](int) { CreaPublNetw_Go(); }),
};
} // namespace
} // namespace publtrans_detail

} // namespace qv
