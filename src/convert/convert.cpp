// The conversion table, the output front end and the dispatcher.
#include "convert/convert.h"

#include "bna/bnaconvert.h"
#include "bna/cleanbna.h"
#include "convert/quorcutoff.h"
#include "convert/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "platform/hook.h"
#include "platform/outputpass.h"
#include "project/logwriter.h"
#include "shell/filedialogs.h"
#include "shell/frame.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace qv {

namespace convert_detail {
namespace {

// Holds the fixed table of conversions and leads a command from the menu to its executor.
// Executors are connected by caption during static initialisation, and a row without one counts as
// not available. convert_set does the interactive part: it checks the command, asks for its
// options, proposes an output name, shows the save dialog and stores the paths in shell, then
// calls convert_effe. convert_effe finds the row again and runs it within a log section and, for
// BNA output, a held rewrite permission. Steps signal a stop through shell.abort_flag, so the flag
// has to be cleared before a step whose verdict is read from it.
struct ConversionRow {
    // Used in two ways: connect_conversion compares it as it stands, the dispatcher compares the
    // command with its caption2command form.
    const char* caption;
    // Null until an executor is connected; conversion_available and convert_effe both test for
    // this.
    ConversionExecutor effe = nullptr;
};

// In the dispatcher's order: the first row whose caption is the command runs.
std::array<ConversionRow, 22>& conversion_table()
{
    // A static inside the function is built on first use, so the connections made from other
    // files' static initialisers find it ready in whatever order they run. The array size must
    // equal the number of captions: a row too many would have a null caption, which the
    // comparisons cannot take.
    static std::array<ConversionRow, 22> rows = {{
        {"&Centers Minimum Bounding Rectangle from Map File"},
        {"&Boundaries Minimum Bounding Rectangle from Map File"},
        {"&Moss -> BNA"},
        {"Map&Info (MIF) -> BNA"},
        {"&Arcview (Shape) -> BNA"},
        {"&BNA -> Quorvan"},
        {"BNA -> Map&Info (MIF)"},
        {"BNA -> Mos&s"},
        {"&dBASE -> Quorvan Table"},
        {"Quorvan Distance Table -> &dBASE"},
        {"Quorvan Distance Table -> &text file"},
        {"Quorvan Origins/Destinations -> &BNA"},
        {"BNA Lat/Lon -> BNA &Planar"},
        {"Create &Station/Stop File"},
        {"Create &Public Transport Import File"},
        {"Convert &Destination File selection to BNA"},
        {"Convert &Flow File selection to BNA"},
        {"Convert &Map File selection to BNA"},
        {"Quorvan &Mapfile -> BNA"},
        {"&Add Feedlinks"},
        {"Convert &Origin File selection to BNA"},
        {"C&lean BNAfile"},
    }};
    return rows;
}

// The command must already be in the form that caption2command gives. command_now prepares the
// current one by trimming and lower-casing it.
bool is(const std::string& command, const char* caption)
{
    return command == caption2command(std::string_view(caption));
}

template <std::size_t N> bool is_any(const std::string& command, const std::array<const char*, N>& captions)
{
    for (const char* caption : captions) {
        if (is(command, caption))
            return true;
    }
    return false;
}

// The pointer leads into the static table and stays valid for the whole run; it is null for a
// command that no row carries.
const ConversionRow* row_of(const std::string& command)
{
    for (const ConversionRow& row : conversion_table()) {
        if (is(command, row.caption))
            return &row;
    }
    return nullptr;
}

// The bounding-rectangle commands log a section of their own.
bool is_mbr(const std::string& command)
{
    // Relies on the position of the two bounding-rectangle captions: they must remain rows 0 and 1
    // when the table is changed.
    return is(command, conversion_table()[0].caption) || is(command, conversion_table()[1].caption);
}

std::string command_now()
{
    return to_lower(trim_blanks(shell.current_command));
}

// Besides telling the user, it sets the abort flag, so that callers further up see the conversion
// as stopped.
void not_available()
{
    message_wait("The conversion '" + trim_blanks(shell.current_command) + "' is not available in this program",
                 kind::regret);
    shell.abort_flag = -1;
}

// The stem of "&BNA -> Quorvan": a cleaned, reprojected or feed-linked BNA
// file's map is proposed under the name of the file it was made from.
std::string cut_stem(std::string stem)
{
    // The marks are cut in turn, each from what the one before left: "roads_fdlnk_cln" becomes
    // "roads_fdlnk" and then "roads". The search uses an upper-case copy, the cut keeps the
    // original spelling. A mark at position 0 stays, as cutting there would leave an empty name.
    for (const char* mark : {"_CLN", "_PRJ", "_FDLNK"}) {
        const auto at = to_upper(stem).find(mark);
        if (at != std::string::npos && at > 0)
            stem = stem.substr(0, at);
    }
    return stem;
}

bool is_table_export(const std::string& command)
{
    return is_any(command, std::array{"Quorvan Distance Table -> &dBASE", "Quorvan Distance Table -> &text file"});
}

// The cut-off dialog of the table exports, starting from the chosen table's
// shortest distance and diameter (an interaction table: from 0 to the
// largest single). The header is read as it stands, so the active table's
// state is never touched.
void cutoff_ask(const std::string& input)
{
    // These defaults stand for an input ending in "013", and also for a header that lacks the
    // "minimum" or "diameter" key. The row and column counts likewise start from the loaded files
    // and give way to the header's own.
    convert.cutoff_min = 0;
    convert.cutoff_max = 3.402823E+38f;
    double rows = mapfiles.origin_count;
    double cols = mapfiles.destination_count;
    if (!ends_with(input, "013")) {
        // The header's numbers by the one rule: a word there is a damaged
        // header, not a cut-off of 0.
        const std::string header = path_expand(extension_strip(input) + ".010");
        for (const distfile::HeaderPair& p : distfile::header_read(header)) {
            if (p.key == "minimum")
                convert.cutoff_min = distfile::header_single(p, header);
            else if (p.key == "diameter")
                convert.cutoff_max = distfile::header_single(p, header);
            else if (p.key == "rowrec")
                rows = std::round(distfile::header_single(p, header));
            else if (p.key == "colrec")
                cols = std::round(distfile::header_single(p, header));
        }
    }
    // The product is formed in double and capped at 9.0e18, just below the largest 64-bit integer,
    // because converting a larger double would be undefined. A table of 3000 by 2000 gives 6000000
    // pairs.
    const double pairs = std::clamp(rows * cols, 0.0, 9.0e18);
    quorcutoff_show(convert.cutoff_min, convert.cutoff_max, static_cast<std::int64_t>(pairs));
}

const bool bna_row = connect_conversion("&BNA -> Quorvan", &conv_BNA2QV_effe);
// Hands convert_set to the open-file code as a callback during static initialisation, so that this
// code can start a conversion through its services.
const bool open_plugged = [] {
    OpenFileServices services;
    services.convert_set = convert_set;
    set_open_file_services(services);
    return true;
}();

} // namespace
} // namespace convert_detail

// programming_error must not return. After the loop there is no value to return, and within it a
// second connection would silently replace the first executor.
bool connect_conversion(std::string_view caption, ConversionExecutor effe)
{
    for (convert_detail::ConversionRow& row : convert_detail::conversion_table()) {
        if (row.caption != caption)
            continue;
        if (row.effe)
            programming_error("the conversion \"" + std::string(caption) + "\" is connected twice");
        row.effe = effe;
        return true;
    }
    programming_error("no conversion is called \"" + std::string(caption) + "\"");
}

bool conversion_available(const std::string& command)
{
    const convert_detail::ConversionRow* row = convert_detail::row_of(command);
    return row && row->effe;
}

// Matches the command against the captions and fills the proposal through set, the one place that
// marks it as known. A command that matches no branch comes back with just the title, so a new
// table row needs a branch here too.
OutputProposal output_proposal(const std::string& command, const std::string& input)
{
    OutputProposal p;
    p.title = "Save Converted File As";
    std::string stem = extension_strip(trim_blanks(path_filename(input)));
    // name_shorten8 changes its argument, hence the copy. The full stem is still needed for the
    // "_CLN" and "_PRJ" names and for cut_stem, which looks for those marks.
    std::string short_stem = stem;
    name_shorten8(short_stem);
    const std::string folder = trim_blanks(path_directory(input));
    // The station/stop and public transport names are built from the current BNA file, not from
    // the input: CITY.BNA leads to "CITYStp1" and "PTCITY" before shortening.
    std::string bna_stem = extension_strip(trim_blanks(path_filename(mapfiles.bna_file_path)));
    const char* bna_filter = "BNA Format (*.bna)|*.bna";
    const auto set = [&](std::string filter, std::string name, std::string ext, std::string dir) {
        p.filter = std::move(filter);
        p.file_name = std::move(name);
        p.default_ext = std::move(ext);
        p.init_dir = std::move(dir);
        p.known = true;
    };
    if (convert_detail::is_any(
            command, std::array{"&Moss -> BNA", "Map&Info (MIF) -> BNA", "&Arcview (Shape) -> BNA",
                                "Convert &Origin File selection to BNA", "Convert &Destination File selection to BNA",
                                "Convert &Flow File selection to BNA", "Convert &Map File selection to BNA",
                                "Quorvan Origins/Destinations -> &BNA", "&Add Feedlinks", "Quorvan &Mapfile -> BNA"})) {
        set(bna_filter, short_stem + ".BNA", ".bna", folder);
    } else if (convert_detail::is_any(command, std::array{"&Centers Minimum Bounding Rectangle from Map File",
                                                          "&Boundaries Minimum Bounding Rectangle from Map File"})) {
        p.title = "Save MBR File As";
        set(bna_filter, short_stem + ".BNA", ".bna", folder);
    } else if (convert_detail::is(command, "C&lean BNAfile")) {
        set(bna_filter, stem + "_CLN.BNA", ".bna", folder);
    } else if (convert_detail::is(command, "BNA Lat/Lon -> BNA &Planar")) {
        set(bna_filter, stem + "_PRJ.BNA", ".bna", folder);
    } else if (convert_detail::is(command, "&BNA -> Quorvan")) {
        std::string cut = convert_detail::cut_stem(stem);
        // A file of points becomes a location table, which is named .dbf.
        set("Quorvan Native Format (*.00x)|*.006|dBASE III Format (*.dbf)|*.dbf", name_shorten8(cut) + ".006", ".006",
            folder);
    } else if (convert_detail::is(command, "BNA -> Map&Info (MIF)")) {
        set("MapInfo Exchange Format (*.MIF)|*.MIF", short_stem + ".MIF", ".MIF", folder);
    } else if (convert_detail::is(command, "BNA -> Mos&s")) {
        set("MOSS Exchange Format (*.*)|*.*", short_stem + ".EE", ".EE", folder);
    } else if (convert_detail::is(command, "&dBASE -> Quorvan Table")) {
        set("Quorvan Distance Table (*.010)|*.010", short_stem + ".010", ".010", shell.workspace_folder);
    } else if (convert_detail::is(command, "Quorvan Distance Table -> &dBASE")) {
        set("dBASE III Format (*.dbf)|*.dbf", short_stem + ".dbf", ".dbf", folder);
    } else if (convert_detail::is(command, "Quorvan Distance Table -> &text file")) {
        set("Unformatted Text Format (*.txt)|*.txt", short_stem + ".txt", ".txt", folder);
    } else if (convert_detail::is(command, "Create &Station/Stop File")) {
        p.title = "Save Station/Stop File As";
        std::string name = bna_stem + "Stp1";
        set("dBASE III Format (*.dbf)|*.dbf", name_shorten8(name) + ".dbf", ".dbf", folder);
    } else if (convert_detail::is(command, "Create &Public Transport Import File")) {
        p.title = "Save Public Transport Import File As";
        std::string name = "PT" + bna_stem;
        set(bna_filter, name_shorten8(name) + ".BNA", ".bna", folder);
    }
    return p;
}

// The extension does not depend on the input, so an empty one will do. The test is case-sensitive:
// each branch of output_proposal that writes BNA must give ".bna" in lower case, or convert_effe
// will not hold the rewrite permission for it.
bool conversion_writes_bna(const std::string& command)
{
    return output_proposal(command, {}).default_ext == ".bna";
}

// A false result means that the user has been told and the abort flag is set, so the caller only
// has to return.
bool conversion_check()
{
    if (conversion_available(convert_detail::command_now()))
        return true;
    convert_detail::not_available();
    return false;
}

void convert_set()
{
    guarded("convert_set", [] {
        const std::string command = convert_detail::command_now();
        if (!conversion_check())
            return;
        CmDlg& dlg = shell.cmdlg;
        dlg.dialog_title = "Save Converted File As";
        if (convert_detail::is_any(command,
                                   std::array{"Convert &Map File selection to BNA", "Quorvan &Mapfile -> BNA"})) {
            // Cleared first, so that the test after this chain sees the verdict of the version
            // check and not an earlier stop.
            shell.abort_flag = 0;
            quorvanfile_check_version("006", trim_blanks(shell.input_dataset_name));
        } else if (convert_detail::is_mbr(command)) {
            shell.abort_flag = 0;
            quorvanfile_check_version("006", trim_blanks(mapfiles.map_file_path));
        } else if (convert_detail::is_table_export(command)) {
            convert_detail::cutoff_ask(trim_blanks(shell.input_dataset_name));
        } else if (convert_detail::is(command, "C&lean BNAfile")) {
            // The options come before the output name. A refusal ends the command here, after the
            // frame has been redrawn and the status bar set back to idle.
            const bool accepted = cleanbna_ask();
            frame_refresh();
            if (!accepted) {
                statusbar_change(prompt::idle);
                return;
            }
        }
        if (shell.abort_flag != 0)
            return;
        trace_at(300);
        const OutputProposal p = output_proposal(command, shell.input_dataset_name);
        if (p.known) {
            dlg.dialog_title = p.title;
            dlg.filter = p.filter;
            dlg.file_name = p.file_name;
            dlg.default_ext = p.default_ext;
            dlg.init_dir = p.init_dir;
            if (convert_detail::is(command, "Create &Station/Stop File"))
                shell.result_file_path = p.init_dir + p.file_name;
        }
        // From here on the flag belongs to the save dialog; a value other than 0 after
        // fileshow_save ends the command without running it.
        shell.abort_flag = 0;
        trace_at(500);
        // Applied to the proposed name before the dialog opens, so a name the user types there
        // does not pass through it.
        dlg.file_name = blanks2underscore(trim_blanks(dlg.file_name));
        fileshow_save();
        if (shell.abort_flag != 0) {
            statusbar_change(prompt::idle);
            return;
        }
        // Executors take their paths from shell and not from parameters, so these have to be set
        // before convert_effe is called.
        shell.input_file_path = path_expand(trim_blanks(shell.input_dataset_name));
        shell.output_file_path = path_expand(trim_blanks(shell.result_file_path));
        convert_effe();
    });
}

// Looks the command up itself and does not rely on an earlier conversion_check, so an unknown or
// unconnected command ends in not_available here as well.
void convert_effe()
{
    guarded("convert_effe", [] {
        const std::string command = convert_detail::command_now();
        // A conversion that stops early leaves nothing of its section.
        std::optional<LogSection> section;
        if (!convert_detail::is_mbr(command)) {
            section.emplace("FILE CONVERSION");
            convert_dump();
        }
        pointer_busy(true);
        frame_refresh();
        const convert_detail::ConversionRow* row = convert_detail::row_of(command);
        // A conversion to BNA may replace the project's import file and then
        // clears its selection; no other file the project holds, and no
        // other conversion that file, whatever its output is named.
        std::optional<HeldRewrite> import_file;
        // Held until the guarded body ends, which covers the executor's whole run. Being declared
        // after the log section, it is released before the section is closed.
        if (conversion_writes_bna(command))
            import_file.emplace(Rewriter::conversion_to_bna);
        if (row && row->effe)
            row->effe();
        else
            convert_detail::not_available();
        pointer_busy(false);
    });
    // An exception in the body skips the call inside it, so the busy pointer is reset here as
    // well. After a normal run this is the second call in a row.
    pointer_busy(false);
}

std::string single2dottext(const float& value)
{
    return print_form(value);
}

// Changes the caller's string and also returns a copy of it. Only the first separator is replaced:
// with a comma as separator "3,5" becomes "3.5", and a text without one stays as it is.
std::string text2dottext(std::string& text)
{
    const auto at = text.find(shell.decimal_separator);
    if (at != std::string::npos)
        text[at] = '.';
    return text;
}

} // namespace qv
