// The BNA conversion driver and the point conversion.
#include "bna/bnaconvert.h"

#include "platform/filekey.h"
#include "bna/bna_io.h"
#include "bna/bnascan.h"
#include "bna/cycle.h"
#include "bna/errfiles.h"
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv {

// Turns a BNA file into location or map files and holds the logic of the type dialog.
// conv_BNA2QV_effe scans the input into bna.bna_stats, and the refusals, the choice of type and
// the dialog read their counts from there. The chosen type passes through
// bnaconv.conversion_object_type, while shell.abort_flag tells a caller whether a step refused or
// was cancelled. The scan must therefore come first, and the type must be settled before a
// conversion starts. Points are read, sorted and written here; lines and polygons go through
// convert_map to their own routines.
BnaConvertState bnaconv;

namespace bnaconvert_detail {
namespace {

// The variable exists so that the registration runs during static initialization. A reset replaces
// the whole state: the type returns to none and the dialog's selection to -1.
const bool registered = register_state_reset([] { bnaconv = BnaConvertState{}; });

constexpr int context_general = 200;
constexpr int context_conversion = 241;
constexpr int context_point_read = 248;
constexpr int prompt_object_type = 13;

// Both arrays are indexed by the object_type values 0 to 2, so their order must follow those
// constants. A choice in the dialog is logged with these captions, an automatic one with the
// lower-case words.
constexpr std::array<const char*, 3> option_captions = {"Point", "Line", "Polygon"};
constexpr std::array<const char*, 3> object_words = {"point", "line", "polygon"};

// Twips of the row below the options that the note starts on.
constexpr int reserved_row_top = 2160;
// The dialog grows by this height for each line of its note.
constexpr int reserved_row_height = 255;

// The file-name part of a result path without its extension; a name
// without "." is its own stem.
std::string result_stem(const std::string& result_path)
{
    // The last dot counts: "regions.v2.bna" gives "regions.v2". A name such as ".bna" gives an
    // empty stem, which the driver refuses.
    const std::string name = path_filename(trim_blanks(result_path));
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Shows the reason and marks the run as aborted. It does not leave the calling routine, so the
// caller has to stop by itself.
void refuse(const std::string& text)
{
    message_wait(text, kind::ok);
    shell.abort_flag = -1;
}

// How many objects of a type the scan found.
std::int32_t objects_of(std::int16_t type)
{
    // A type outside 0 to 2 counts as zero objects. Circles belong to none of the three types and
    // are not counted here.
    const BnaScanStats& s = bna.bna_stats;
    switch (type) {
    case object_type::point: return s.points;
    case object_type::line: return s.curves;
    case object_type::polygon: return s.polygons;
    default: return 0;
    }
}

// Gives a type when exactly one of the three counts is above zero. Circles are not looked at: 5
// points and 2 circles still give point.
std::int16_t type_from_kinds()
{
    const BnaScanStats& s = bna.bna_stats;
    if (s.points > 0 && s.curves == 0 && s.polygons == 0)
        return object_type::point;
    if (s.curves > 0 && s.points == 0 && s.polygons == 0)
        return object_type::line;
    if (s.polygons > 0 && s.points == 0 && s.curves == 0)
        return object_type::polygon;
    // Reached by a mixture, such as 3 points and 2 polygons, and by a file holding nothing but
    // circles. The caller then has to ask.
    return -1;
}

void log_object_type(const std::string& value)
{
    if (!log_writing())
        return;
    logfile();
    log_key("OBJECT TYPE:");
    log_text_value(value);
}

// The refusals of a scanned file, before any type is chosen; true when the
// file was refused.
bool refused_by_scan()
{
    // Slivers and embedded regions are counted by the full scan alone; after a quick scan both are
    // zero and the first two tests pass.
    const BnaScanStats& s = bna.bna_stats;
    if (s.slivers >= 1) {
        refuse("Can't convert BNA file due to" + number_text(s.slivers) + " slivers" + crlf +
               "(Most likely duplication of first or last XY-point" + crlf + "in one or more polygon definitions)" +
               crlf + "Try running \xb4" + "Clean BNAfile\xb4 first");
        return true;
    }
    // The limit itself is accepted: 1020 islands pass, 1021 are refused.
    if (s.max_embedded_regions > max_islands_per_polygon) {
        refuse("Can't convert BNA file because" + number_text(s.max_embedded_regions) +
               " islands/lakes for a single polygon" + crlf + "exceeds systemlimit of 1020" + crlf +
               "Try running \xb4" + "Clean BNAfile\xb4 with 'Remove Retraced Lines' option checked first");
        return true;
    }
    // A file is refused here when none of its objects has a label. With 3 unlabelled objects out
    // of 10 it goes on.
    if (s.unlabelled == s.objects) {
        refuse("Can't convert BNA file due to missing labels");
        return true;
    }
    return false;
}

// Settles conversion_object_type; false when the conversion is not to go on.
bool object_type_chosen()
{
    // This test stands before the batch test, so a rebuild inside a batch takes its type from the
    // map and not from the log. A map_kind of 1 gives 2 (polygon), and 2 gives 1 (line).
    if (bnaconv.internal_conversion_flag != 0) {
        bnaconv.conversion_object_type = static_cast<std::int16_t>(3 - mapfiles.map_kind);
        return true;
    }
    if (project.batch_file_number != 0)
        return true; // the section's reader has set it from the log
    const std::int16_t automatic = type_from_kinds();
    if (automatic >= 0) {
        bnaconv.conversion_object_type = automatic;
        log_object_type(object_words[static_cast<std::size_t>(automatic)]);
        return true;
    }
    // quorconv_init must come before the dialog opens, as it sets the options and the selection.
    // OK with nothing selected also clears the flag, so true can be returned with type 3; the
    // driver's range check catches that.
    statusbar_change(prompt_object_type);
    quorconv_init();
    quorconv_show();
    return shell.abort_flag == 0;
}

// Runs the line or polygon conversion into the map set named by the result path.
void convert_map(bool polygons, std::string input)
{
    std::string output = map_set_name(shell.result_file_path);
    // The project's own map file set as the target: it is closed first and
    // the new set takes its place on disk.
    const std::string active = trim_blanks(mapfiles.map_file_path);
    // Member 6 stands for the whole set in the comparison. The files are compared, not the path
    // texts, so two spellings of one path can still match.
    if (!active.empty() &&
        same_file(mapfile_member(mapfile_stem(active), '6'), mapfile_member(mapfile_stem(output), '6'))) {
        // closefile_effe takes no argument, so the kind is set before the call.
        mapfiles.file_kind_code = file_kind::map_file;
        closefile_effe();
    }
    shell.error_context = context_conversion;
    mapfiles.map_file_version = polygons ? 1.0f : -2.0f;
    if (polygons)
        BNA2QV_polygon_effe(input, output);
    else
        BNA2QV_line_effe(input, output);
}

} // namespace
} // namespace bnaconvert_detail

// Builds a base name of eight characters: the stem is padded with zeros, cut to seven and followed
// by "1". "stops" becomes "stops00" and then STOPS001, while "districts" becomes DISTRIC1, so
// stems that agree in their first seven characters name the same file. The folder keeps its letter
// case.
std::string location_file_name(const std::string& result_path)
{
    const std::string folder = path_directory(trim_blanks(result_path));
    const std::string stem = (bnaconvert_detail::result_stem(result_path) + "0000000").substr(0, 7);
    return folder + to_upper(stem + "1." + trim_blanks(tables.db_extension));
}

std::string map_set_name(const std::string& result_path)
{
    // The name as the user gave it: on a file system that compares case an
    // upper-cased name would be another file than the one reported.
    return path_directory(trim_blanks(result_path)) + bnaconvert_detail::result_stem(result_path) + ".006";
}

void conv_BNA2QV_effe()
{
    // The general context and text are set first, for a failure before a later step sets its own.
    // Clearing abort_flag keeps an earlier refusal from stopping this run.
    guarded("conv_BNA2QV_effe", [] {
        shell.error_context = bnaconvert_detail::context_general;
        shell.error_detail_text = "General conversion error";
        shell.abort_flag = 0;
        std::string input = path_expand(trim_blanks(shell.input_file_path));
        shell.result_file_path = trim_blanks(shell.result_file_path);
        // Without a result name the quick scan is enough, since the empty stem is refused further
        // down. A real conversion needs the full scan for its sliver and island counts.
        if (!shell.result_file_path.empty())
            bnafile_scan(input, bna.bna_stats);
        else
            bnafile_scanquick(input, bna.bna_stats);
        // The order matters: after a failed scan the counts are not to be judged, and a file that
        // will be refused should not first ask the user for a type.
        if (shell.abort_flag != 0 || bnaconvert_detail::refused_by_scan() || !bnaconvert_detail::object_type_chosen()) {
            statusbar_change(prompt::idle);
            return;
        }
        const std::int16_t type = bnaconv.conversion_object_type;
        // Catches type 3, which stays when the dialog was confirmed without a selection or when no
        // type was set. It also protects the index into object_words below.
        if (type < object_type::point || type > object_type::polygon) {
            bnaconvert_detail::refuse("Can't convert BNA file: no object type was chosen");
        } else if (bnaconvert_detail::result_stem(shell.result_file_path).empty()) {
            // A type from the log or from map_kind need not occur in this file, so its count is
            // checked before the conversion runs.
            bnaconvert_detail::refuse("Can't convert BNA file: no output file was given");
        } else if (bnaconvert_detail::objects_of(type) == 0) {
            // The count covers the repeats after the first: three equal labels count as 2. The
            // scan collects labels from objects of all kinds, not from points alone.
            bnaconvert_detail::refuse(std::string("Can't convert BNA file because it holds no ") +
                                      bnaconvert_detail::object_words[static_cast<std::size_t>(type)] + " objects");
        } else if (type == object_type::point && bna.bna_stats.duplicate_labels >= 1) {
            bnaconvert_detail::refuse("Can't convert BNA file due to occurrance of" +
                                      number_text(bna.bna_stats.duplicate_labels) + " duplicate labels." + crlf + crlf +
                                      "Requirement for Quorvan Origin/Destination Point files is" + crlf +
                                      "that all labels are unique!");
        } else if (type == object_type::point) {
            // The scan leaves the kind of the last object it read, so in a mixed file this has to
            // be set to the point value again.
            bna.bna_stats.object_kind = 3;
            BNA2QV_point_effe();
        } else {
            bnaconvert_detail::convert_map(type == object_type::polygon, input);
        }
        statusbar_change(prompt::idle);
    });
}

// Relies on bna.bna_stats from a scan of the same input, which decides whether the table gets a
// LABEL_2 column. The points are held in memory until the whole file is read, because they are
// sorted before writing.
void BNA2QV_point_effe()
{
    TraceFrame frame("BNA2QV_point_effe");
    shell.error_context = bnaconvert_detail::context_conversion;
    const std::string input = path_expand(trim_blanks(shell.input_file_path));
    const std::string target = location_file_name(shell.result_file_path);
    const bool second_labels = bna.bna_stats.second_labels > 0;
    struct Point {
        std::string label, second;
        float x = 0, y = 0;
    };
    std::vector<Point> points;
    int file = 0;
    bnaio::conv_cycle(
        "BNA2QV_point_effe", input,
        [&] {
            bnaio::longop_begin("Converting " + to_upper(path_filename(input)) + crlf + "to " +
                                to_upper(path_filename(target)) + "...");
            // The old table stays until the new one is complete.
            shell.error_context = bnaconvert_detail::context_point_read;
            file = file_free();
            file_open(file, input, OpenMode::input);
            // Closes the input on each way out of this block, the early return and an exception
            // included.
            bnaio::FileCloser closer(file);
            bnaio::refuse_cut_end(file);
            bnaio::Reader reader = bnaio::file_reader(file);
            std::string line;
            std::int32_t labels_cut = 0;
            while (reader.read_line(line)) {
                if (trim_blanks(line).empty())
                    continue;
                const bnaio::Header header = bnaio::parse_header(line);
                // A header cut before its count (a file cut short) is a
                // damaged file, not an object to pass over.
                if (!header.count_read)
                    raise_error(err::type_mismatch, "Line " + std::to_string(reader.line_number()) + ": the header \"" +
                                                        line + "\" holds no count");
                reader.set_last_header(line);
                Point point;
                // Counts a point once even when both its labels are too long; other objects are
                // left out, as they are not written.
                if (header.count == 1 && (header.first_label.size() > bnaio::label_width ||
                                          trim_blanks(header.second_label).size() > bnaio::label_width))
                    ++labels_cut;
                point.label = header.first_label;
                // The cut can fall just after a blank, so the shortened label is trimmed again.
                if (point.label.size() > bnaio::label_width)
                    point.label = trim_blanks(point.label.substr(0, bnaio::label_width));
                // The placeholder marks a header without a second label; a second label that is
                // present but blank stays empty.
                point.second = header.has_second_label ? trim_blanks(header.second_label) : "[None]";
                if (point.second.size() > bnaio::label_width)
                    point.second = trim_blanks(point.second.substr(0, bnaio::label_width));
                // The coordinates of lines and polygons are read too, though not kept, so that the
                // reader stands at the next header. A curve's count is negative: -5 means five
                // pairs to pass.
                const std::int32_t count = header.count;
                for (std::int32_t i = 0; i < std::abs(count); ++i)
                    reader.read_pair(point.x, point.y);
                if (count == 1)
                    points.push_back(std::move(point));
                bnaio::longop_filepos(file);
                // Leaving here on an abort comes before the table writer exists, so the target is
                // not touched.
                if (shell.abort_flag != 0)
                    return;
            }
            shell.error_context = 0;
            // The label index orders as the table engine sorts: ignoring
            // letter case, equal labels in file order.
            std::stable_sort(points.begin(), points.end(),
                             [](const Point& a, const Point& b) { return to_upper(a.label) < to_upper(b.label); });
            std::vector<dbase::Field> fields = {dbase::character_field("LABEL", 32),
                                                dbase::character_field("XCOORD", 13),
                                                dbase::character_field("YCOORD", 13)};
            // The order of the fields must match the order of the values appended below.
            if (second_labels)
                fields.push_back(dbase::character_field("LABEL_2", 32));
            // The table takes its name only when every record is written.
            dbase::TableWriter table(target, fields);
            for (const Point& p : points) {
                std::vector<dbase::Value> values = {p.label, bnaio::number_text(p.x), bnaio::number_text(p.y)};
                if (second_labels)
                    values.emplace_back(p.second);
                table.append(values);
            }
            table.commit();
            bnaio::longop_end();
            // An internal rebuild ends without a message.
            if (bnaconv.internal_conversion_flag == 0)
                // Names as they are: on a case-sensitive disk an upper-cased
                // path names another file.
                message_wait("Conversion from " + input + crlf + "to " + path_filename(target) +
                                 " completed successfully!" + labels_cut_notice(labels_cut, "points"),
                             kind::ok);
        },
        [] {});
    // The early return on an abort skips the longop_end of the normal way, so it is called here.
    if (shell.abort_flag != 0)
        bnaio::longop_end();
}

// Starts from an empty view, so nothing stays from an earlier dialog. With 4 points and 2
// polygons, options 2 and 0 are enabled and 0 ends up selected. With none of the three kinds the
// selection stays -1.
void quorconv_init()
{
    QuorconvView& view = bnaconv.quorconv;
    view = QuorconvView{};
    view.caption = "Conversion options " + to_upper(trim_blanks(path_filename(shell.input_dataset_name)));
    // The last selection stands: points before lines before polygons.
    for (int option : {2, 1, 0}) {
        if (bnaconvert_detail::objects_of(static_cast<std::int16_t>(option)) > 0) {
            view.enabled[static_cast<std::size_t>(option)] = true;
            quorconv_effe(option);
        }
    }
}

// Selects an option and rebuilds the note on what the choice leaves out. The view is recomputed
// from the scan counts, so it can be called again for each click.
void quorconv_effe(int option)
{
    QuorconvView& view = bnaconv.quorconv;
    view.selected = option;
    const BnaScanStats& s = bna.bna_stats;
    struct Ignored {
        std::int32_t count;
        const char* text;
    };
    const Ignored points{s.points, " point objects will be ignored"};
    const Ignored curves{s.curves, " curve objects will be ignored"};
    const Ignored polygons{s.polygons, " polygon objects will be ignored"};
    std::array<Ignored, 2> lines = {curves, polygons};
    if (option == object_type::line)
        lines = {points, polygons};
    else if (option == object_type::polygon)
        lines = {points, curves};
    std::string note;
    int d = bnaconvert_detail::reserved_row_top;
    view.message_top = d;
    // Kinds with no objects take no row. One ignored kind gives d = 2160 + 255 = 2415 and a height
    // of 2415 + 765 = 3180; with none the height is 2415.
    for (const Ignored& line : lines) {
        if (line.count <= 0)
            continue;
        note += std::to_string(line.count) + line.text + crlf;
        d += bnaconvert_detail::reserved_row_height;
    }
    if (!note.empty()) {
        view.message = std::string("Note:") + crlf + note;
        view.height = d + 3 * bnaconvert_detail::reserved_row_height;
    } else {
        view.message.clear();
        view.height = d + bnaconvert_detail::reserved_row_height;
    }
}

// Takes over the selection, or type 3 when nothing enabled is selected. The test for a negative
// selection must stay first, because -1 would index outside the array.
void quorconv_ok()
{
    const QuorconvView& view = bnaconv.quorconv;
    const int chosen = view.selected >= 0 && view.enabled[static_cast<std::size_t>(view.selected)] ? view.selected : 3;
    bnaconv.conversion_object_type = static_cast<std::int16_t>(chosen);
    // With no option to choose nothing is logged: the driver converts nothing.
    if (chosen < 3)
        bnaconvert_detail::log_object_type(bnaconvert_detail::option_captions[static_cast<std::size_t>(chosen)]);
    shell.abort_flag = 0;
}

void quorconv_cancel()
{
    shell.abort_flag = -1;
}

// The flag must be set before the form is shown, since OK clears it during that call.
void quorconv_show()
{
    shell.abort_flag = -1;
    QuorconvForm form;
    ui_driver().show_form(form);
}

} // namespace qv
