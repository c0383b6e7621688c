// The tessellation executor and its log section.
#include "tessellation/tessellation.h"

#include "bna/polygonmap.h"
#include "platform/file_lookup.h"
#include "platform/numberread.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "platform/plainfile.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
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
#include "tessellation/novertex.h"
#include "tessellation/regulartess.h"
#include "tessellation/voronoi.h"
#include "workspace/state.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace qv {

namespace tessellation_detail {
namespace {

// Runs the tessellation commands, from dialog parameters or from a batch section, and logs their
// settings. Loading fills the shared parameters and output paths; execution logs them, checks the
// view and tile size, and has the regular or Voronoi generator write a work file. Regular tiles
// with selection criteria are then read back, filtered and rewritten. Only after the last refusal
// does the work file take its final name, and a map file set is built from it on request. Steps
// signal failure through shell.abort_flag, which has to be tested after each call that can set it.
constexpr const char* section_name = "TESSELLATION";
// The index is the tessellation kind: 0 is regular and 1 to 3 are the Voronoi commands, whose
// other tables are indexed by kind - 1.
const char* const captions[] = {regular_caption, voronoi_nodes_caption, voronoi_origins_caption,
                                voronoi_destinations_caption};
// The order matches the values of frame_option, and that of type_words the values of tile_type;
// the log writes by index and the loader searches for the index.
const char* const frame_words[] = {"FULL VIEW", "SAME AREA", "ALL AREAS"};
const char* const type_words[] = {"TRIANGLE", "SQUARE", "HEXAGON", "BRICK"};

// "Step 2/4" from "Step 1/4", the rest unchanged.
void step_advance(std::string& text)
{
    // Position 5 is the digit after "Step ", so this works for single-digit steps only; a 9 is
    // left as it is.
    if (text.size() > 5 && text[5] >= '0' && text[5] < '9')
        ++text[5];
}

} // namespace
} // namespace tessellation_detail

// Compares the trimmed, lower-case command with the command form of each caption and returns the
// index, or -1 if none matches. The loader rejects -1, while the executor treats it as regular
// tiles.
int tessellation_kind(const std::string& command)
{
    const std::string wanted = to_lower(trim_blanks(command));
    for (int k = 0; k < 4; ++k) {
        if (caption2command(std::string_view(tessellation_detail::captions[k])) == wanted)
            return k;
    }
    return -1;
}

// Returns an empty string when the run may go ahead, otherwise the message to show. The side
// length is tested first because the estimate divides by it.
std::string tessellation_refusal(const TessellationParams& p, const WorkExtent& view)
{
    // The negated comparison also catches NaN, which is not greater than 0.
    if (!(p.side_length > 0) || !std::isfinite(p.side_length))
        return "The side length of the tiles must be greater than 0!";
    if (p.tile_type < tile_type_code::triangle || p.tile_type > tile_type_code::brick)
        return "Unknown tile type; choose triangles, squares, hexagons or bricks!";
    const double estimate = regular_estimate(p.tile_type, p.side_length, view);
    // Negated so that a NaN estimate is refused too. Squares of side 1 over 100000 by 1000 give
    // 100002 * 1002, about 1.002E+08, and are refused. The limit also keeps the estimate within
    // the 32-bit integer that regulartess converts it to.
    if (!(estimate < tile_estimate_limit))
        return "The side length of " + tile_number_text(p.side_length) + " gives about " + tile_number_text(estimate) +
               " tiles over the current view; choose a larger side length!";
    return {};
}

std::optional<float> tile_coordinate(std::string_view text)
{
    return number_read_single(text);
}

// Reads records of a header line followed by its points, the form both record writers produce. On
// failure it returns false with the reason in `why`, and `tiles` may hold the records read before
// the bad one.
bool tile_file_read(const std::string& path, std::vector<Tile>& tiles, std::string& why)
{
    PlainFileInput in(file_lookup_nocase(path));
    if (!in) {
        why = "The tile file " + path + " cannot be read!";
        return false;
    }
    tiles.clear();
    std::string line;
    std::int64_t number = 0;
    // Returns false so that a caller can set the message and leave in one statement.
    const auto bad = [&](const std::string& what) {
        why = "Line " + std::to_string(number) + " of " + path_filename(path) + ": " + what;
        return false;
    };
    while (read_text_line(in, line)) {
        ++number;
        // Blank lines are accepted between records only; inside a tile they fail the search for a
        // comma.
        if (trim_blanks(line).empty())
            continue;
        // The last comma is taken, so a label may contain commas itself. In "10001",5 it is at
        // position 7 with the closing quote at 6. Requiring at least 2 stops one quote from
        // serving as both opening and closing quote.
        const auto comma = line.rfind(',');
        if (line.empty() || line[0] != '"' || comma == std::string::npos || comma < 2 || line[comma - 1] != '"')
            return bad("a tile header (\"label\",count) was expected");
        Tile tile;
        // The label keeps its quotes, which is why tile_record_text adds none.
        tile.label = line.substr(0, comma);
        char* end = nullptr;
        const std::string count_text = trim_blanks(line.substr(comma + 1));
        const long count = std::strtol(count_text.c_str(), &end, 10);
        // The smallest tile is a triangle with its first point repeated, hence 4. A count too
        // large for strtol comes back as the largest long and fails the upper bound.
        if (count_text.empty() || *end != '\0' || count < 4 || count > 1000000)
            return bad("a tile needs at least three points and a closing point");
        for (long i = 0; i < count; ++i) {
            if (!read_text_line(in, line))
                return bad("the file ends inside a tile");
            ++number;
            const auto c = line.find(',');
            if (c == std::string::npos)
                return bad("a point x,y was expected");
            // Each coordinate a number by the one rule that a Single holds,
            // read in place.
            const std::string_view point(line);
            const std::optional<float> x = tile_coordinate(point.substr(0, c));
            const std::optional<float> y = tile_coordinate(point.substr(c + 1));
            if (!x || !y)
                return bad("a point x,y was expected");
            tile.x.push_back(*x);
            tile.y.push_back(*y);
        }
        // Exact comparison works because equal coordinate texts read to equal floats. The count of
        // at least 4 ensures that both ends exist.
        if (tile.x.front() != tile.x.back() || tile.y.front() != tile.y.back())
            return bad("the tile " + tile.label + " is not closed");
        tiles.push_back(std::move(tile));
    }
    return true;
}

// Writes the same layout as the generator, so a selected file has the form of an unselected one.
void tile_record_text(std::string& out, const Tile& tile)
{
    out += tile.label + "," + std::to_string(tile.x.size()) + "\r\n";
    for (std::size_t i = 0; i < tile.x.size(); ++i)
        out += tile_number_text(tile.x[i]) + "," + tile_number_text(tile.y[i]) + "\r\n";
}

// Writes the keys that tessellation_load reads back, so a log section can serve as batch input.
// The section object goes to the caller, which holds it for the whole run.
LogSection Tessellation_dump()
{
    LogSection section(tessellation_detail::section_name);
    if (!log_writing())
        return section;
    const TessellationParams& p = tessellation.tessellation_params;
    log_key("TESSELLATION OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    log_key("TESSELLATION FRAME OPTION:");
    // An option outside the table leaves the key without a value instead of reading past the
    // array.
    if (p.frame_option >= 0 && p.frame_option <= 2)
        log_text_value(tessellation_detail::frame_words[p.frame_option]);
    // Tile type, vertex count and side length are logged for regular tiles only.
    if (tessellation_kind(shell.current_command) == 0) {
        log_key("TESSELLATION TYPE:");
        if (p.tile_type >= 0 && p.tile_type <= 3)
            log_text_value(tessellation_detail::type_words[p.tile_type]);
        log_key("NUMBER OF VERTICES INSIDE FRAME:");
        log_number_value(p.vertices_inside_frame);
        log_key("RADIX LENGTH:");
        log_text_value(general_text(p.side_length, 7, shell.decimal_separator));
    }
    if (p.output_kinds & 1) {
        log_key("OUTPUT FOLDER BNA-FILE:");
        log_text_value(trim_blanks(path_directory(shell.input_dataset_name)));
        log_key("OUTPUT FILENAME BNA-FILE:");
        log_text_value(trim_blanks(path_filename(shell.input_dataset_name)));
    }
    if (p.output_kinds & 2) {
        log_key("OUTPUT FOLDER QUORVAN FILE:");
        log_text_value(path_directory(shell.result_file_path));
        log_key("OUTPUT FILENAME QUORVAN FILE:");
        log_text_value(path_filename(shell.result_file_path));
    }
    return section;
}

// Parameters without a key in the section keep their present values. The output kinds start from
// 0, so only the section decides which files are written.
void tessellation_load()
{
    TessellationParams& p = tessellation.tessellation_params;
    std::int16_t kinds = 0;
    std::string bna_folder, bna_name, map_folder, map_name;
    // A word that matches no entry leaves the field unchanged; the match is exact, including case.
    const auto word = [](const std::string& value, const char* const* words, int n, std::int16_t& field) {
        for (int i = 0; i < n; ++i) {
            if (value == words[i])
                field = static_cast<std::int16_t>(i);
        }
    };
    const bool read = section_read(tessellation_detail::section_name, [&](const std::string& key) {
        if (key == "# TESSELLATION OPTION:") {
            menubutton_dump(batch_value());
        } else if (key == "# TESSELATION OPTION:") {
            // This spelling of the key may carry a command in the same spelling, which is
            // translated to the command form of the present caption. Other values pass through
            // unchanged.
            const std::string value = batch_value();
            menubutton_dump(
                to_upper(value) == "REGULAR TESSELATION" ? caption2command(std::string_view(regular_caption)) : value);
        } else if (key == "# TESSELLATION FRAME OPTION:" || key == "# TESSELATION FRAME OPTION:") {
            word(batch_value(), tessellation_detail::frame_words, 3, p.frame_option);
        } else if (key == "# TESSELLATION TYPE:" || key == "# TESSELATION TYPE:") {
            word(batch_value(), tessellation_detail::type_words, 4, p.tile_type);
        } else if (key == "# NUMBER OF VERTICES INSIDE FRAME:") {
            const std::string value = batch_value();
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // The whole text must be a number, and the range is tested before the cast so that the
            // value cannot wrap in 16 bits.
            if (value.empty() || *end != '\0' || n < -32768 || n > 32767)
                raise_error(err::type_mismatch, value);
            p.vertices_inside_frame = static_cast<std::int16_t>(n);
        } else if (key == "# RADIX LENGTH:") {
            // Without a usable number the side length stays as it was.
            p.side_length = batch_single(key).value_or(p.side_length);
        } else if (key == "# OUTPUT FOLDER BNA-FILE:") {
            bna_folder = batch_value();
        } else if (key == "# OUTPUT FILENAME BNA-FILE:") {
            bna_name = batch_value();
            // The file name selects the output; a folder key alone does not.
            kinds |= 1;
        } else if (key == "# OUTPUT FOLDER QUORVAN FILE:") {
            map_folder = batch_value();
        } else if (key == "# OUTPUT FILENAME QUORVAN FILE:") {
            map_name = batch_value();
            kinds |= 2;
        } else {
            return false;
        }
        return true;
    });
    if (!read)
        return;
    const int kind = tessellation_kind(shell.current_command);
    // The command and the outputs can be judged only now, since their keys may come in any order.
    // An unknown command or a section without an output file name stops the batch.
    if (kind < 0 || kinds == 0) {
        project.batch_error_code = halt::illegal_key;
        shell.abort_flag = -1;
        return;
    }
    p.output_kinds = kinds;
    if (kinds & 2)
        shell.result_file_path = batch_output_path("# OUTPUT FILENAME QUORVAN FILE:", map_name, map_folder);
    if (kinds & 1)
        shell.input_dataset_name = batch_output_path("# OUTPUT FILENAME BNA-FILE:", bna_name, bna_folder);
    // Tested after both paths are built, as either step may have raised the flag.
    if (shell.abort_flag != 0)
        return;
    // The tile count is left to the executor, because it depends on the view.
    if (kind == 0 && !(p.side_length > 0)) {
        message_wait("The side length of the tiles must be greater than 0!", kind::at);
        shell.abort_flag = -1;
    }
}

void tessellation_effe()
{
    // Logged before the checks, so that a refused run also leaves its settings in an open log.
    LogSection section = Tessellation_dump();
    TessellationParams& p = tessellation.tessellation_params;
    const int tile_kind = std::max(0, tessellation_kind(shell.current_command));
    if (workspace.view_is_set == 0) {
        // With a map open, the view is what is missing.
        message_wait(trim_blanks(mapfiles.map_file_path).empty()
                         ? "Tessellations cover the current view: open a map or set a view first!"
                         : "Tessellations cover the current view, and no view is set on " +
                               path_filename(trim_blanks(mapfiles.map_file_path)) + ": set a view first!",
                     kind::at);
        shell.abort_flag = -1;
        return;
    }
    // Only the regular generator is sized by side_length, so Voronoi runs skip this test.
    if (const std::string why = tile_kind == 0 ? tessellation_refusal(p, workspace.view_extent) : std::string();
        !why.empty()) {
        message_wait(why, kind::at);
        shell.abort_flag = -1;
        return;
    }
    // Declared outside the guarded body so that the closing handler can reach it.
    LongOperation long_operation;
    // A return inside the body leaves only the lambda; control then goes on to the status bar
    // reset after it.
    guarded(
        "tessellation_effe",
        [&] {
            trace_at(200);
            const char* const kind_lines[] = {
                "Creating tessellation in triangles:", "Creating tessellation in squares:",
                "Creating tessellation in hexagons:", "Creating tessellation in bricks:"};
            const char* const voronoi_lines[] = {"Creating Voronoi Polygons around Nodes",
                                                 "Creating Voronoi Polygons around Origin Locations",
                                                 "Creating Voronoi Polygons around Destination Locations"};
            std::string kind_line;
            if (tile_kind > 0) {
                kind_line = voronoi_lines[tile_kind - 1];
            } else {
                if (p.tile_type >= 0 && p.tile_type <= 3)
                    kind_line = std::string(kind_lines[p.tile_type]) + crlf;
                kind_line += "At least" + number_text(p.vertices_inside_frame) + " vertices per tile";
            }
            // Only the node command needs this step, and it comes before any output is opened.
            if (tile_kind == 1) {
                trace_at(130);
                voronoi_node_rows();
                if (shell.abort_flag != 0)
                    return;
            }
            trace_at(300);
            const char* const phrases[] = {" in current tessellation", " in same area", " inside hull"};
            if (p.frame_option >= 0 && p.frame_option <= 2)
                kind_line += std::string(phrases[p.frame_option]) + crlf;
            trace_at(400);
            // Whether tiles must be filtered after generation. The defaults, frame option 0 and 1
            // vertex, give false and "Step 1/1"; raising the vertices to 2 gives true and "Step
            // 1/4". Voronoi runs do not enter this pass.
            const bool criteria = tile_kind == 0 && (p.frame_option > 0 || p.vertices_inside_frame > 1);
            trace_at(500);
            std::string tile_file_path;
            if (p.output_kinds & 1) {
                // A name the user gave as ".BNA" keeps its spelling.
                const std::string named = trim_blanks(shell.input_dataset_name);
                tile_file_path = path_expand(to_lower(named.substr(extension_strip(named).size())) == ".bna"
                                                 ? named
                                                 : extension_change(named, "bna"));
                shell.result_file_path = shell.input_dataset_name;
            } else {
                // Without a BNA output the tiles still need a file for novertex to read, named
                // after the map file set.
                tile_file_path = path_expand(extension_change(trim_blanks(shell.result_file_path), "tyd"));
            }
            // The text must begin with "Step " and one digit, because step_advance changes
            // position 5.
            std::string progress = std::string("Step 1/") + (criteria ? "4" : "1") + " " + kind_line;

            trace_at(600);
            // Opened before the tile file, so that the tile file gets none of
            // the set's file numbers; the Voronoi generator closes it.
            if (tile_kind > 1 && p.frame_option != 0) {
                mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
                if (shell.abort_flag != 0)
                    return;
            }
            // The tiles go to a work file beside the result, which replaces
            // an older result only once the run is complete.
            shell.error_detail_text = tile_file_path;
            OutputBeside scratch(tile_file_path + ".part");
            long_operation.open(progress + "...");
            trace_at(610);
            // The regular generator labels from 10001 on and expects this start.
            std::int32_t tile_count = 10000;
            if (tile_kind > 0) {
                const char* const letters[] = {"N", "R", "C"};
                voronoi_effe(scratch.number(), letters[tile_kind - 1], tile_count);
            } else {
                regulartess(scratch.number(), tile_count);
                // Turns the last label into a count: 10066 becomes 66.
                tile_count -= 10000;
            }
            trace_at(700);
            if (shell.abort_flag != 0) {
                long_operation.close();
                return;
            }
            trace_at(800);
            // Closed before the selection pass opens the same path for reading.
            scratch.close();
            long_operation.close();

            // A negative count is raised to 0 first, since converting it to an unsigned type would
            // give a huge number.
            std::size_t tiles_made = static_cast<std::size_t>(std::max(0, tile_count));
            if (criteria) {
                trace_at(810);
                tessellation_detail::step_advance(progress);
                long_operation.open(progress + "...");
                std::vector<Tile> tiles;
                std::string why;
                if (!tile_file_read(scratch.path(), tiles, why))
                    raise_condition(why);
                trace_at(830);
                long_operation.close();
                tessellation_detail::step_advance(progress);
                long_operation.open(progress + "...");
                const std::vector<Tile> kept = tiles_select(tiles, p);
                if (shell.abort_flag != 0)
                    return;
                trace_at(840);
                long_operation.close();
                tessellation_detail::step_advance(progress);
                long_operation.open(progress + "...");
                long_operation.close();
                // Leaving here skips the commit, so an older result stays in place.
                if (kept.empty()) {
                    message_wait("No tiles meet tessellation criteria; no file created!", kind::ok);
                    shell.abort_flag = -1;
                    return;
                }
                // From here on the polygon limit applies to the selected tiles, not to all those
                // generated.
                tiles_made = kept.size();
                // The whole text is built in memory before the work file is opened again to take
                // it.
                std::string text;
                for (const Tile& tile : kept)
                    tile_record_text(text, tile);
                scratch.open_again();
                file_write(scratch.number(), text);
                trace_at(860);
            }
            if (tile_kind > 0) {
                trace_at(870);
                // Voronoi runs use the plain view as extent; regular runs keep the one grown over
                // their overhanging tiles.
                mapfiles.work_extent = workspace.view_extent;
            }
            // A map file set numbers no more polygons than its reader takes:
            // refused before any file is written.
            if ((p.output_kinds & 2) && tiles_made > static_cast<std::size_t>(max_polygons)) {
                long_operation.close();
                message_wait(std::string(polygon_limit_text) + crlf + "the tessellation makes " +
                                 std::to_string(tiles_made) + " tiles; no file created!",
                             kind::at);
                shell.abort_flag = -1;
                return;
            }
            trace_at(900);
            // Comes after all refusals and before novertex, which is given the final file name.
            scratch.commit(tile_file_path);
            // Values above 1 include bit 2, the map file set; 1 is the BNA file alone.
            if (p.output_kinds > 1) {
                novertex(path_filename(tile_file_path), tile_count);
                if (shell.abort_flag != 0)
                    return;
            }
            message_wait("Tessellations completed successfully!", kind::ok);
        },
        [&] { long_operation.close(); });
    trace_at(1000);
    statusbar_change(prompt::idle);
}

namespace tessellation_detail {
namespace {
// Initialising this constant registers the loader and the executor under the section name at
// program start; the value itself is not used here.
const bool tessellation_row = connect_section(section_name, &tessellation_load, &tessellation_effe);
} // namespace
} // namespace tessellation_detail

} // namespace qv
