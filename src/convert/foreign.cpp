// The shared steps of the conversions of foreign files.
#include "convert/foreign.h"
#include "platform/plainfile.h"

#include "convert/mif.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "shell/iomode.h"
#include "shell/longops.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

constinit Hook<BnaViewExtent> bna_view_extent_hook{"bna view extent"};

// The reader pulls its lines from `text` through a callback, and `at` is the offset reached so
// far. One `points` vector is cleared and refilled for each object, so `each` must copy whatever
// it wants to keep after it returns.
void bna_each_object(std::string_view text,
                     const std::function<void(const std::string& line, const bnaio::Header& header,
                                              const std::vector<BnaVertex>& points)>& each)
{
    // A text cut inside its last line is refused before any object is
    // handed on, by the rule of every BNA reader.
    bnaio::refuse_cut(bnaio::text_end(text, true));
    std::size_t at = 0;
    // Progress is counted in blocks of 4096 bytes, and the added 1 keeps the total above zero for
    // a short text: 10000 bytes give 10000 / 4096 + 1 = 3.
    const auto total = static_cast<std::int32_t>(text.size() / 4096 + 1);
    bnaio::Reader reader([&](std::string& line) { return asciitext_read(text, at, line); });
    std::string line;
    std::vector<BnaVertex> points;
    while (reader.read_line(line)) {
        if (trim_blanks(line).empty())
            continue;
        reader.set_last_header(line);
        const bnaio::Header header = bnaio::parse_header(line);
        if (!header.has_count)
            raise_error(err::type_mismatch,
                        "Line " + std::to_string(reader.line_number()) + ": \"" + line + "\" is no BNA header");
        points.clear();
        // The sign of the count is dropped: a header with -5 is followed by five pairs, just as
        // one with 5 is.
        const std::int64_t n = std::llabs(static_cast<std::int64_t>(header.count));
        for (std::int64_t i = 0; i < n; ++i) {
            BnaVertex p;
            reader.read_pair(p.x, p.y);
            points.push_back(p);
        }
        each(line, header, points);
        std::int32_t done = static_cast<std::int32_t>(at / 4096);
        progress_count(done, total);
        // Tested after each object, so a callback that sets abort_flag ends the walk as soon as it
        // returns. Objects already handed on are not taken back; the caller has to test the flag
        // before it uses what it gathered.
        if (shell.abort_flag != 0)
            return;
    }
}

std::string file_bytes(const std::string& path)
{
    const std::string found = file_lookup_nocase(path);
    // Refused before the open, to name the file as it was given.
    if (const std::string what = not_plain_file(found); !what.empty())
        raise_not_plain_file(path, what);
    PlainFileInput in(found);
    // A stream that failed without an error number is reported as EACCES, so that the message has
    // a reason to show.
    if (!in)
        raise_io_error(in.error() == 0 ? EACCES : in.error(), path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string member_path(const std::string& path, std::string_view extension)
{
    const std::string found = file_lookup_nocase(extension_change(path, extension));
    std::error_code ec;
    if (fs::exists(found, ec))
        return found;
    // None there: named in the letter case of the given file's extension, as
    // the user would look for it.
    const std::string given = path_filename(path);
    const std::size_t dot = given.rfind('.');
    // True only for an extension that has letters and no capitals: "shp" passes, "SHP" differs
    // from its lower case, and "123" equals its upper case and so tells nothing about the user's
    // habit.
    const bool lower = dot != std::string::npos && given.substr(dot + 1) == to_lower(given.substr(dot + 1)) &&
                       given.substr(dot + 1) != to_upper(given.substr(dot + 1));
    return lower ? extension_change(path, to_lower(std::string(extension))) : found;
}

std::string bna_selection_overwritten(const std::string& output)
{
    const std::string selection = trim_blanks(mapfiles.bna_file_path);
    if (selection.empty() || !names_one_file(selection, output))
        return {};
    // The path and the subset flag are cleared before the save and before environment_change, so
    // both run with the selection already gone.
    mapfiles.bna_file_path.clear();
    mapfiles.active_file_slots[slot::import_file].subset_flag = 0;
    if (open_file_services().environment_save)
        open_file_services().environment_save("BNA");
    environment_change();
    return "\r\n\r\nBecause current BNA file selection was overwritten,\r\nyou must reselect it and may need to reset "
           "the "
           "view";
}

} // namespace qv
