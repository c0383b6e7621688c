// The BNA cleaning keys of the FILE CONVERSION section.
#include "bna/cleanbna_log.h"

#include "bna/state.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"

namespace qv {

namespace cleanbna_log_detail {
namespace {
// A printed single: sign blank or "-", 7 significant digits, the regional
// separator, one blank after.
std::string printed(float value)
{
    // With a comma as the separator, 2.5 comes out as " 2,5 ".
    std::string text = print_form(value);
    for (char& c : text) {
        if (c == '.')
            c = shell.decimal_separator;
    }
    return text + " ";
}

// Any non-zero value counts as YES, so the swap flag logs alike whether the dialog stored 255 or
// cleanbna_load stored -1.
const char* yes_no(std::int16_t flag)
{
    return flag ? "YES" : "NO";
}

// The match is exact after trimming: "yes" in small letters, an empty line or any other text reads
// as off. The other words of the section are compared in capitals and so accept either case.
bool is_yes(const std::string& value)
{
    return trim_blanks(value) == "YES";
}
} // namespace
} // namespace cleanbna_log_detail

// Writes each option as a key line followed by its value lines. cleanbna_load recognises the same
// key and label texts, so a wording changed here must change there too, or the option is no longer
// read back.
void cleanbna_dump()
{
    // A window-less run's report file stands under the log's number.
    if (!log_writing())
        return;
    logfile();
    const BnaCleanOptions& o = bna.bna_clean_options;
    const int key = project.log_indent;
    // Values, and the labels of the coordinate pairs, stand three columns deeper than their key;
    // the reader trims key and label lines, so the indent does not matter to it.
    const int value = key + 3;
    log_line(key, "# SNAP PARAMETER:");
    log_line(value, o.snap_grid != 0 ? cleanbna_log_detail::printed(o.snap_grid) : std::string("NO SNAPPING"));
    log_line(key, "# SWAP LABELS:");
    log_line(value, cleanbna_log_detail::yes_no(o.swap_labels));
    log_line(key, "# SPLIT OFF ISLANDS:");
    log_line(value, cleanbna_log_detail::yes_no(o.split_islands));
    log_line(key, "# UNIQUE LABELS:");
    log_line(value, cleanbna_log_detail::yes_no(o.unique_labels));
    log_line(key, "# XY TRANSLATION:");
    // The block has two shapes: a label and a number for X and then for Y, four lines in all, or
    // the single line NO. The reader tells them apart by the first line.
    if (o.translate) {
        log_line(value, "X COORDINATE OFFSET:");
        log_line(value, cleanbna_log_detail::printed(o.translate_x));
        log_line(value, "Y COORDINATE OFFSET:");
        log_line(value, cleanbna_log_detail::printed(o.translate_y));
    } else {
        log_line(value, "NO");
    }
    log_line(key, "# XY RANDOMISATION:");
    if (o.randomise) {
        log_line(value, "X MAXIMUM DEVIATION:");
        log_line(value, cleanbna_log_detail::printed(o.random_x));
        log_line(value, "Y MAXIMUM DEVIATION:");
        log_line(value, cleanbna_log_detail::printed(o.random_y));
    } else {
        log_line(value, "NO");
    }
    log_line(key, "# NODES ONLY:");
    log_line(value, cleanbna_log_detail::yes_no(o.nodes_only));
    log_line(key, "# HALVE RETRACING LINES:");
    log_line(value, cleanbna_log_detail::yes_no(o.halve_retracing));
}

// Handles one key line and takes its values from next_line. An unknown key returns false before
// any line is taken, so the caller can still treat it as something else. A known key changes only
// its own option.
bool cleanbna_load(const std::string& key_line, const std::function<std::string()>& next_line)
{
    BnaCleanOptions& o = bna.bna_clean_options;
    const std::string key = trim_blanks(key_line);
    // Each call takes one line from the source, so the order of these calls must follow the order
    // of the lines in the section.
    const auto number = [&next_line](const std::string& label) { return batch_single_of(label, next_line()); };
    if (key == "# SNAP PARAMETER:") {
        // Kept in a variable because it is both tested and converted; a second next_line() would
        // move on to the following line.
        const std::string value = next_line();
        if (to_upper(trim_blanks(value)) == "NO SNAPPING") {
            o.snap_grid = 0;
        } else {
            o.snap_grid = batch_single_of(key, value, "the grid is a number or NO SNAPPING");
        }
    } else if (key == "# SWAP LABELS:") {
        o.swap_labels = cleanbna_log_detail::is_yes(next_line()) ? -1 : 0;
    } else if (key == "# SPLIT OFF ISLANDS:") {
        o.split_islands = cleanbna_log_detail::is_yes(next_line()) ? -1 : 0;
    } else if (key == "# UNIQUE LABELS:") {
        o.unique_labels = cleanbna_log_detail::is_yes(next_line()) ? -1 : 0;
    } else if (key == "# XY TRANSLATION:") {
        // The first line decides. "X COORDINATE OFFSET:", "100", "Y COORDINATE OFFSET:", "-50"
        // switches translation on with 100 and -50; NO switches it off and clears both offsets, so
        // no values from an earlier project remain.
        if (to_upper(trim_blanks(next_line())) == "X COORDINATE OFFSET:") {
            o.translate = -1;
            o.translate_x = number("X COORDINATE OFFSET:");
            if (to_upper(trim_blanks(next_line())) == "Y COORDINATE OFFSET:")
                o.translate_y = number("Y COORDINATE OFFSET:");
        } else {
            o.translate = 0;
            o.translate_x = 0;
            o.translate_y = 0;
        }
    } else if (key == "# XY RANDOMISATION:") {
        if (to_upper(trim_blanks(next_line())) == "X MAXIMUM DEVIATION:") {
            o.randomise = -1;
            o.random_x = number("X MAXIMUM DEVIATION:");
            // The Y pair follows at once: it is no key line of the section.
            if (to_upper(trim_blanks(next_line())) == "Y MAXIMUM DEVIATION:")
                o.random_y = number("Y MAXIMUM DEVIATION:");
        } else {
            // Reached by the NO line; the deviations are cleared along with the flag.
            o.randomise = 0;
            o.random_x = 0;
            o.random_y = 0;
        }
    } else if (key == "# NODES ONLY:") {
        o.nodes_only = cleanbna_log_detail::is_yes(next_line()) ? -1 : 0;
    } else if (key == "# HALVE RETRACING LINES:") {
        o.halve_retracing = cleanbna_log_detail::is_yes(next_line()) ? -1 : 0;
    } else {
        return false;
    }
    return true;
}

// Binds the parser to batch_value() as its line source; the overload above works with any other
// source of lines.
bool cleanbna_load(const std::string& key_line)
{
    return cleanbna_load(key_line, [] { return batch_value(); });
}

} // namespace qv
