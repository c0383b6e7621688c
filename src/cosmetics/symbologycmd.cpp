// The symbology load, save, resets and default, with their sections and
// menu items.
#include "cosmetics/symbologycmd.h"

#include "cosmetics/palette.h"
#include "cosmetics/picture.h"
#include "cosmetics/savewindow.h"
#include "cosmetics/symbologyfile.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/outputpass.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/projectchange.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"

#include <array>

namespace qv {

namespace symbologycmd_detail {
namespace {

// Loads, saves and resets the working symbology record, and writes and replays the log sections
// for these commands. A load fills mapview.symbology from the built-in palettes and perhaps a
// file, then copies it to mapview.symbology_reference, from which resets take their entries. Menu
// handlers and section loaders prepare shared state, chiefly shell.result_file_path for a save and
// mapview.draw_kind for a reset, and the same executors then serve both. With a project open,
// saving and returning to the default also change the file named in the project record.
constexpr const char* save_section = "SAVE SYMBOLOGY FILE";
constexpr const char* reset_section = "RESET SYMBOLOGY";
constexpr const char* default_section = "DEFAULT SYMBOLOGY";
constexpr const char* default_name = "[Default]";

// The words of the RESET SYMBOLOGY section, draw_kind -1 to 3.
constexpr std::array<const char*, 5> symbol_types = {"All", "Point", "Line", "Flow", "Area"};

bool project_open()
{
    return !trim_blanks(project.project_file_name).empty();
}

// The whole file of a known length.
std::string file_bytes(const std::string& path, std::size_t size)
{
    // The Closer closes the file on every way out, including when a short read raises an error.
    const int number = file_free();
    file_open(number, path, OpenMode::input);
    struct Closer {
        int number;
        ~Closer() { file_close(number); }
    } closer{number};
    std::string bytes(size, '\0');
    if (!file_read_at(number, 0, bytes.data(), size))
        raise_error(err::input_past_end, path);
    return bytes;
}

// The built-in palettes, then the file active_symbology_file names when it
// has one of the three lengths; any other length drops the project's
// reference with a message. Last the reference copy.
void symbology_effe()
{
    guarded("Symbology_effe", [] {
        // The shared draw_kind is itself the loop counter, since symbology_default is passed only
        // the record and no family. It stands at 4 once the loop ends.
        for (mapview.draw_kind = 0; mapview.draw_kind < 4; ++mapview.draw_kind)
            symbology_default(mapview.symbology);
        std::string& active = mapfiles.active_symbology_file;
        if (active != default_name) {
            const std::string name = trim_right(active);
            float size = 0;
            filename_check(name, size);
            if (size == symbology_file_size || size == symbology_file_size_32 || size == symbology_file_size_8) {
                active = name;
                const std::string bytes = file_bytes(path_expand(name), static_cast<std::size_t>(size));
                // The file is read into a copy, so an error during reading leaves the built-in
                // palettes in the working record. Entries the read does not touch keep their
                // built-in values.
                symbology_record loaded = mapview.symbology;
                symbology_file_read(bytes, loaded);
                mapview.symbology = loaded;
            } else {
                // The name goes back to the default before closefile_effe runs, and file_kind_code
                // tells that call which kind of file is meant.
                active = default_name;
                mapfiles.file_kind_code = file_kind::symbology;
                message_wait(std::string("Reference to Symbology File no longer valid:") + crlf + name + crlf + crlf +
                                 "File will be removed from project",
                             kind::regret);
                closefile_effe();
            }
        }
        // Taken after the file or the fallback has settled the record, so a later reset returns to
        // what is in use now, not to the bare palettes when a file was loaded.
        mapview.symbology_reference = mapview.symbology;
    });
}

// Initialising this constant hands the loader to the registry at program start; its value is not
// used.
const bool loads_symbology = register_symbology_effe(&symbology_effe);

// The section writers write while the log is written (not in unattended
// batch and model runs, nor inside another command).
void type_section(const char* name, const char* type)
{
    if (!log_writing())
        return;
    LogSection section(name);
    log_key("SYMBOL TYPE:");
    log_text_value(type);
}

} // namespace
} // namespace symbologycmd_detail

void SaveSymbology_dump()
{
    if (!log_writing())
        return;
    LogSection section(symbologycmd_detail::save_section);
    result_path_dump();
}

void SaveSymbology_effe()
{
    guarded("SaveSymbology_effe", [] {
        // The section is written before the file, so it is already in the log if the save then
        // fails.
        SaveSymbology_dump();
        const std::string name = trim_blanks(shell.result_file_path);
        if (name.empty())
            raise_error(err::bad_file_name, "No symbology file named");
        // Saved over the project's own symbology file, never another it holds.
        const HeldRewrite own(Rewriter::symbology_save);
        // The name is expanded only for writing; the project record below stores it as it was
        // given.
        file_replace(path_expand(name), symbology_file_bytes(mapview.symbology), Replaced::keeps_mode_and_times);
        // Without a project the save ends here, and the reference copy stays as it was at the last
        // load.
        if (!symbologycmd_detail::project_open())
            return;
        record_store(workspace.project_record.symbology_file, name);
        projectchange_effe();
        // Saved over the file in use: nothing was reloaded, yet the file
        // now holds the working record.
        if (shell.abort_flag == 0 && trim_right(mapfiles.active_symbology_file) == name)
            mapview.symbology_reference = mapview.symbology;
    });
}

void SaveSymbology_load()
{
    TraceFrame frame("SaveSymbology_load");
    // Must be constructed before the section is read, because its constructor clears
    // result_file_path.
    ResultPathKeys path;
    const bool ended =
        section_read(symbologycmd_detail::save_section, [&](const std::string& key) { return path.read(key); });
    // A section that did not end properly returns before finish(), so its folder and file lines
    // are not joined into a path.
    if (!ended)
        return;
    menubutton_dump(save_symbology_caption);
    // The project's own symbology file may be saved over; no other held file.
    command_rebuilds_held(Rewriter::symbology_save);
    path.finish();
}

void FilesaveSymb_Go()
{
    TraceFrame frame("FilesaveSymb_Go");
    menubutton_dump(save_symbology_caption);
    CmDlg& dlg = shell.cmdlg;
    // A fresh CmDlg drops whatever an earlier dialog left in the fields not set below.
    dlg = CmDlg{};
    dlg.filter = "Quorvan Symbology File (*.fsf)|*.fsf";
    dlg.file_name = numbered_filename_next("QVsym", ".fsf", ".fsf");
    dlg.init_dir = shell.workspace_folder;
    dlg.default_ext = ".fsf";
    dlg.dialog_title = "Save Symbology File As";
    statusbar_change(32);
    command_rebuilds_held(Rewriter::symbology_save);
    fileshow_save();
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        return;
    }
    shell.error_context = 0;
    shell.result_file_path = trim_blanks(shell.result_file_path);
    dlg.file_name.clear();
    SaveSymbology_effe();
}

void SymbologyReset_Click(int index)
{
    menubutton_dump(reset_caption(index));
    // The item index is the family number itself, and the executor takes it from draw_kind.
    mapview.draw_kind = static_cast<std::int16_t>(index);
    SymbologyReset_effe();
}

void SymbologyReset_effe()
{
    guarded("SymbologyReset_effe", [] {
        // draw_kind must be set before each call: SymbologyDefault_effe leaves it at 4, which is
        // refused here.
        const int kind = mapview.draw_kind;
        if (kind > 3)
            raise_error(err::subscript_out_of_range, "No symbology family " + std::to_string(kind));
        const symbology_record& from = mapview.symbology_reference;
        symbology_record& to = mapview.symbology;
        // A negative kind runs families 3, 2, 1, 0. Any other kind is both start and end, so kind
        // 2 gives a single pass for family 2.
        for (int family = kind < 0 ? 3 : kind; family >= (kind < 0 ? 0 : kind); --family) {
            // The palettes lie one after another in the record, so family 2 covers entries 2 *
            // palette_classes up to just before 3 * palette_classes.
            for (int c = 0; c < palette_classes; ++c)
                palette_entry_copy(from, to, static_cast<std::size_t>(family * palette_classes + c));
        }
        Symbologyreset_dump();
    });
}

void Symbologyreset_dump()
{
    const int kind = mapview.draw_kind;
    // The word's index is the kind plus one, with "All" at 0: kind 2 gives index 3, "Flow". The
    // mask keeps the index within the table for larger kinds.
    symbologycmd_detail::type_section(
        symbologycmd_detail::reset_section,
        symbologycmd_detail::symbol_types[static_cast<std::size_t>(kind < 0 ? 0 : (kind & 3) + 1)]);
}

void Symbologyreset_load()
{
    TraceFrame frame("Symbologyreset_load");
    const bool ended = section_read(symbologycmd_detail::reset_section, [](const std::string& key) {
        if (key != "# SYMBOL TYPE:")
            return false;
        const std::string value = batch_value();
        // Undoes the shift made when writing: "Line" is found at index 2 and gives draw_kind 1,
        // while "All" gives -1. An unknown word leaves draw_kind unchanged.
        for (std::size_t i = 0; i < symbologycmd_detail::symbol_types.size(); ++i) {
            if (value == symbologycmd_detail::symbol_types[i])
                mapview.draw_kind = static_cast<std::int16_t>(static_cast<int>(i) - 1);
        }
        return true;
    });
    if (!ended || !section_end_line(symbologycmd_detail::reset_section, trim_blanks(project.batch_line)))
        return;
    guarded("Symbologyreset_load", [] {
        const int kind = mapview.draw_kind;
        // Checked before a caption is looked up, since draw_kind may still hold a 4 from an
        // earlier command when the section gave no known word.
        if (kind > 3)
            raise_error(err::subscript_out_of_range, "No reset item " + std::to_string(kind));
        menubutton_dump(kind < 0 ? default_symbology_caption : reset_caption(kind));
    });
}

void FileReseSymb_Go()
{
    menubutton_dump(default_symbology_caption);
    mapview.draw_kind = -1;
    SymbologyDefault_effe();
}

void SymbologyDefault_effe()
{
    guarded("SymbologyDefault_effe", [] {
        Symbologydefault_dump();
        // With a project open the default name goes into its record and environment_effe applies
        // it; otherwise the name is set directly and the symbology loaded at once.
        if (symbologycmd_detail::project_open()) {
            record_store(workspace.project_record.symbology_file, symbologycmd_detail::default_name);
            environment_effe();
        } else {
            mapfiles.active_symbology_file = symbologycmd_detail::default_name;
            Symbology_effe();
        }
        // The families are reset one at a time after the load, so each copies from the reference
        // as it stands then. The local counter sets draw_kind anew before each call.
        for (std::int16_t family = 0; family < 4; ++family) {
            mapview.draw_kind = family;
            SymbologyReset_effe();
        }
        mapview.draw_kind = 4;
    });
}

void Symbologydefault_dump()
{
    symbologycmd_detail::type_section(symbologycmd_detail::default_section, "All");
}

void Symbologydefault_load()
{
    TraceFrame frame("Symbologydefault_load");
    const bool ended = section_read(symbologycmd_detail::default_section, [](const std::string& key) {
        if (key != "# SYMBOL TYPE:")
            return false;
        // Any other word is accepted without effect, because the executor resets all four families
        // whatever draw_kind holds.
        if (batch_value() == "All")
            mapview.draw_kind = -1;
        return true;
    });
    if (ended)
        menubutton_dump(default_symbology_caption);
}

namespace symbologycmd_detail {
namespace {

// Each row ties a section name to its loader, which reads the keys into shared state, and to the
// executor that works from that state.
const bool save_row = connect_section(save_section, &SaveSymbology_load, &SaveSymbology_effe);
const bool reset_row = connect_section(reset_section, &Symbologyreset_load, &SymbologyReset_effe);
const bool default_row = connect_section(default_section, &Symbologydefault_load, &SymbologyDefault_effe);

// The reset handler takes the item index as its family; the other two commands have no use for it.
const bool menu_items[] = {
    connect_menu_command("FileSaveSymb", [](int) { FilesaveSymb_Go(); }),
    connect_menu_command("MainSymbRese", &SymbologyReset_Click),
    connect_menu_command("FileReseSymb", [](int) { FileReseSymb_Go(); }),
};

} // namespace
} // namespace symbologycmd_detail

} // namespace qv
