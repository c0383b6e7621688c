// The PROJECT SECTION: its writer, its reader, and the start of a Full log.
#include "workspace/projectsection.h"
#include "platform/plainfile.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/outputpass.h"
#include "platform/file_lookup.h"
#include "platform/filereplace.h"
#include "platform/state_registry.h"
#include "platform/run_error.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/folders.h"
#include "shell/frame.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/projectchange.h"
#include "workspace/projectfile.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace projectsection_detail {
namespace {
// Turns the open project into key and value lines of a log, and turns such lines back into an
// applied project. project_dump writes the section from the project record; project_load reads it
// key by key into the record, the live file slots and the flow field names, and its end line leads
// to end_steps, which checks the result and writes the project file. project_section_effe then
// applies the project and, if that aborts, restores the file from project_file_before, which
// end_steps filled, so loading has to come first. Errors travel through shell.abort_flag and
// project.batch_error_code, not through return values or exceptions alone. The registrations at
// the end connect these functions to the section table, the Full log and the state reset.
std::string single_text(double value)
{
    // Narrowing to float gives the same text form that corner() uses for its comparison, so a
    // corner that was only written and read back does not count as a changed view.
    return general_text(static_cast<float>(value), 7, '.');
}

std::string or_none(const std::string& field)
{
    // An empty field is written as "[None]" so that the key keeps a visible value; slot_reference
    // and plain_reference turn that word back into an empty field.
    const std::string value = record_field(field);
    return value.empty() ? std::string("[None]") : value;
}

void key_value(const char* key, const std::string& value)
{
    log_key(key);
    log_text_value(value);
}

std::string field_at(const std::vector<std::string>& names, int n)
{
    // A position outside the table gives an empty name instead of an out-of-range access: with two
    // names, position 2 yields "". When the section is read again, such a blank counts as a field
    // not named.
    return n >= 0 && n < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(n)] : std::string();
}

bool same_folder(const std::string& a, const std::string& b)
{
    // Outer blanks and a closing backslash do not matter, but letter case does: "C:\Maps\" equals
    // "C:\Maps", while "c:\maps" counts as another folder.
    return path_strip_backslash(trim_blanks(a)) == path_strip_backslash(trim_blanks(b));
}

// The cosmetics sections that may stand inside the section.
bool cosmetics_section(const std::string& name)
{
    static const char* const names[] = {"PALETTE ENTRY", "SCALEBAR",    "CHANGE TEXT",
                                        "NORTH ARROW",   "OBJECT MOVE", "MAP TITLE ACTIVATION"};
    for (const char* known : names) {
        // The match is exact, letter case included. A section name outside this list reaches the
        // illegal key stop in project_load.
        if (name == known)
            return true;
    }
    return false;
}

// Only records the stop and returns normally, so the caller has to leave by itself. Without a
// detail argument, the detail of an earlier error is cleared.
void stop_with(int code, const std::string& detail = {})
{
    project.batch_error_code = static_cast<std::int16_t>(code);
    project.batch_error_detail = detail;
    shell.abort_flag = -1;
}

// A path the project record cannot hold whole would name another file or
// folder once cut: the run stops at the section, naming key, path and limit.
bool path_fits(const std::string& key, const std::string& path)
{
    const std::string why = path_too_long(path);
    if (why.empty())
        return true;
    // The detail holds the key, a line break and the reason, so the message can show which line of
    // the section is at fault.
    stop_with(halt::path_too_long, key + crlf + why);
    return false;
}

// A nested cosmetics section, read by its own row's reader. False when the
// reading stops.
bool nested_section(const std::string& line)
{
    std::string name;
    const SectionRow* row = section_row(line, &name);
    // A section without a row, or with a row that has no reader, stops the run under its name
    // instead of being skipped.
    if (!row || !row->load) {
        stop_with(halt::command_not_built, name + " SECTION");
        return false;
    }
    if (name == "PALETTE ENTRY") {
        // The SYMBOLOGY FILE key changes only the record. Before palette entries are read, the
        // live symbology is brought into line with it, or the entries would be applied to the
        // palette of the previous file.
        const std::string symbology = trim_right(record_field(workspace.project_record.symbology_file));
        if (symbology != trim_right(mapfiles.active_symbology_file)) {
            mapfiles.active_symbology_file = symbology;
            Symbology_effe();
        }
    }
    // The nested reader runs under its own section name. The outer name is put back afterwards
    // because project_load goes on reading the project section from where the nested one ended.
    const std::string outer = project.batch_section_name;
    project.batch_section_name = name;
    row->load();
    project.batch_section_name = outer;
    return shell.abort_flag == 0;
}

// The file reference of a slot's key: "[None]" empties it and its live
// slot, a name restores the live slot from the saved view.
bool slot_reference(const std::string& key, std::string& field, int slot, const std::string& value)
{
    // "[None]" is handled before the length check and clears both sides, so the record and the
    // live slot cannot disagree about an absent file.
    if (value == "[None]") {
        record_store(field, "");
        activeclear(slot);
        return true;
    }
    if (!path_fits(key, value))
        return false;
    record_store(field, value);
    view2active_copy(slot);
    return true;
}

// For references that have no live slot to restore, such as the distance table or the flow file:
// only the record changes. A path that does not fit leaves the field as it was and returns false,
// with the stop already set.
bool plain_reference(const std::string& key, std::string& field, const std::string& value)
{
    if (!path_fits(key, value))
        return false;
    record_store(field, value == "[None]" ? std::string() : value);
    return true;
}

// The value lines of the extent reference, up to a line that trims to
// nothing; a key line in their place ends them too.
void extent_reference_read()
{
    ProjectRecord& record = workspace.project_record;
    std::string reference;
    const std::string first = batch_value();
    // "[None]" stands alone: project_dump writes no closing empty line after it, so none is read
    // here and the reference becomes empty.
    if (first != "[None]") {
        std::string line = first;
        for (;;) {
            if (line.empty())
                break;
            if (line[0] == '#') {
                // This line is already the next key. It is handed back so that the loop in
                // project_load reads it again; otherwise that key and its value would be lost.
                batch_unread_line();
                break;
            }
            // Every line gets its line end, the last one too, because project_dump writes back
            // only lines that are closed this way. The values "A", "B" and an empty line become
            // "A", line end, "B", line end.
            reference += line + crlf;
            // The end of the input also ends the reference; the lines gathered so far are kept.
            if (!batch_read_line())
                break;
            line = trim_blanks(project.batch_line);
        }
    }
    record_store(record.map_extent_reference, reference);
}

void corner(double& field, float view_value)
{
    const float value = batch_number();
    field = value;
    // Compares the texts rather than the numbers, so digits lost when the log was written do not
    // look like a move. The flag is only set here, not cleared: one differing corner out of four
    // is enough for end_steps to treat the view as changed.
    if (general_text(value, 7, '.') != general_text(view_value, 7, '.'))
        workspace.project_view_changed = -1;
}

// The project file as it was before the section wrote its record: a run
// that halts while the project is applied leaves it so.
struct ProjectFileBefore {
    std::string path;
    std::optional<std::string> bytes; // none when there was no file
    // Tells two cases apart that both have no bytes: held means the file did not exist and has to
    // be removed again, not held means there is nothing to put back.
    bool held = false;
};
ProjectFileBefore project_file_before;

void project_file_hold(const std::string& path)
{
    // Marks the path as held before looking at the file, so the early return below leaves the
    // state "there was no file".
    project_file_before = {path, std::nullopt, true};
    std::error_code ec;
    // symlink_status looks at the name itself, so a link whose target is absent still counts as
    // existing.
    if (!fs::exists(fs::symlink_status(path, ec)))
        return;
    PlainFileInput in(path);
    std::ostringstream read;
    read << in.rdbuf();
    project_file_before.bytes = read.str();
}

void project_file_put_back()
{
    // Takes the held copy and empties the shared one first, so a second call finds nothing held
    // and cannot restore twice.
    ProjectFileBefore before = std::move(project_file_before);
    project_file_before = {};
    if (!before.held)
        return;
    std::error_code ec;
    // The section created this file, so undoing means removing it. A failed removal is ignored,
    // since ec is not looked at.
    if (!before.bytes) {
        fs::remove(before.path, ec);
        return;
    }
    PlainFileInput in(before.path);
    std::ostringstream read;
    read << in.rdbuf();
    // The file is rewritten only when its contents differ or it cannot be read; an unchanged file
    // is left alone.
    if (!in || read.str() != *before.bytes) {
        const HeldRewrite own(before.path);
        file_replace(before.path, *before.bytes);
    }
}

// The flow fields a section names; taken when the section ends, so that
// nothing the section does before (a reset that undoes a flow selection)
// meets a flow file without its fields.
struct SectionFlowFields {
    std::string size, origin, destination;
};

// The live flow fields after a section: those it names, all three; else the
// fields in use when it names the flow file held open; else none, and the
// record's positions choose them from the table.
void flow_fields_take(const SectionFlowFields& named)
{
    MapfilesState& m = mapfiles;
    // All three or nothing: a section that names the size and origin fields but leaves the
    // destination blank is treated like one that names none.
    const bool all_named = !trim_blanks(named.size).empty() && !trim_blanks(named.origin).empty() &&
                           !trim_blanks(named.destination).empty();
    if (all_named) {
        m.flow_size_field = named.size;
        m.flow_origin_field = named.origin;
        m.flow_destination_field = named.destination;
        return;
    }
    // The fields in use belong to the flow file held open, so they stay valid only while the
    // record names that same file.
    if (!trim_blanks(m.flow_file_path).empty() &&
        record_field(workspace.project_record.flow_file) == trim_blanks(m.flow_file_path))
        return;
    // With no names left, flow_field_positions finds no match and the positions in the record
    // stand, which project_load set to 0, 1 and 2.
    m.flow_size_field.clear();
    m.flow_origin_field.clear();
    m.flow_destination_field.clear();
}

// Steps at the section's end; false when the project is not to be applied.
bool end_steps(bool view_reset_key, const SectionFlowFields& flow_fields)
{
    ProjectRecord& record = workspace.project_record;
    MapfilesState& m = mapfiles;
    const std::string name = trim_blanks(project.project_file_name);
    if (name.empty()) {
        stop_with(11);
        return false;
    }
    // The name comes from a log: only a project file is written under it.
    if (const std::string why = project_file_replay_refusal(path_expand(name)); !why.empty()) {
        // The user sees the reason here, and the code halt::reported marks the error as already
        // told.
        message_wait("Project file in batch file is not a project file that can be written:" + std::string(crlf) +
                         path_expand(name) + " " + why,
                     kind::regret);
        project.batch_error_code = halt::reported;
        shell.abort_flag = -1;
        return false;
    }
    // The project file is named by its full path, as an opened or saved one
    // is (caption, recent list), and stays the file checked above when the
    // project's own workspace is applied: the one that stands in any letter
    // case or through a link, never a second one beside it.
    project.project_file_name = file_lookup_nocase(path_expand(name));
    // A changed view makes the legend and the background bitmap out of date. With the same corners
    // and no VIEW RESET key, the reset that project_load had set as pending is withdrawn; when the
    // key was there, its own answer stands.
    if (workspace.project_view_changed != 0) {
        mapwindow::legend_clear();
        if (trim_blanks(m.active_bitmap_file) != "[None]")
            mapwindow::backbitmap_effe();
    } else if (!view_reset_key) {
        workspace.view_reset_pending = 0;
    }
    // A section written while no project was open holds an empty record; it
    // must never replace a project file that holds one.
    if (record.version <= 0) {
        message_wait("Project section in batch file holds no project:" + std::string(crlf) + path_expand(name),
                     kind::regret);
        project.batch_error_code = halt::reported;
        shell.abort_flag = -1;
        return false;
    }
    // Has to run before flow_field_positions, which looks for the live names that are set here.
    flow_fields_take(flow_fields);
    const std::string flow_file = record_field(record.flow_file);
    if (!flow_file.empty()) {
        std::string failure;
        const std::vector<std::string> names = flow_table_fields(flow_file, &failure);
        // No names can mean an unreadable table or one without fields; the failure text, filled
        // only by an error, decides which message is shown.
        if (names.empty()) {
            // A table that cannot be opened (a FIFO, a damaged file) is said
            // as what it is, naming the file once; one of no fields is empty.
            message_wait(failure.empty() ? "Empty Flowfile defined:" + std::string(crlf) + flow_file + crlf
                                         : "Flowfile defined cannot be opened:" + std::string(crlf) + failure + crlf,
                         kind::ok);
            shell.abort_flag = -1;
            // An error code set earlier is more precise and is kept.
            if (project.batch_error_code == 0)
                project.batch_error_code = halt::reported;
            return false;
        }
        // The log carries field names while the record stores positions, so the names are looked
        // up in the table as it is now. A column that moved since the log was written is still
        // found.
        flow_field_positions(record, names);
    }
    export_file_apply();
    // The first letter of the system decides the extension and overrides the one read from the
    // section: 'd' or 'F' gives "dbf", 'P' gives "db". Letter case counts, and with another letter
    // the extension stays as read.
    const std::string system = record_field(record.database_system);
    if (!system.empty() && (system[0] == 'd' || system[0] == 'F'))
        record_store(record.database_extension, "dbf");
    else if (!system.empty() && system[0] == 'P')
        record_store(record.database_extension, "db");
    shell.error_detail_text = name;
    // Has to come before project_record_write; held afterwards, the copy would be the new contents
    // and putting it back would undo nothing.
    project_file_hold(path_expand(name));
    project_record_write();
    shell.current_command = caption2command(std::string_view("Run Log in &Batchmode"));
    return true;
}

// A Full log starts from a reset map window and records the whole project,
// cosmetics included.
void full_log_start()
{
    full_reset();
    project.log_project_reset = -1;
    // The destructor clears the flag however project_dump ends. If it stayed set, later sections
    // would also be written with a project reset and all the cosmetics.
    struct Clear {
        ~Clear() { project.log_project_reset = 0; }
    } clear;
    project_dump();
}
} // namespace
} // namespace projectsection_detail

// Opens the table just to list its columns in table order; the index in the result is the position
// stored in the project record.
std::vector<std::string> flow_table_fields(const std::string& flow_file, std::string* failure)
{
    std::vector<std::string> names;
    try {
        dbase::Recordset table = data_table_open(path_expand(flow_file));
        for (const auto& field : table.fields())
            names.push_back(field.name);
    } catch (const RunError& error) {
        // Drops names gathered before the error, so the caller gets a whole list or none, not a
        // part of one.
        names.clear();
        if (failure)
            *failure = error.description();
    }
    return names;
}

// Positions count from 0: for the columns VOLUME, FROM, TO and the live names VOLUME, FROM, TO,
// the record gets 0, 1 and 2. One column fills one role, tested in the order size, origin,
// destination, and when two columns share a name the later one wins.
void flow_field_positions(ProjectRecord& record, const std::vector<std::string>& names)
{
    const MapfilesState& m = mapfiles;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto n = static_cast<std::int16_t>(i);
        if (names[i] == trim_blanks(m.flow_size_field))
            record.flow_field = n;
        else if (names[i] == trim_blanks(m.flow_origin_field))
            record.origin_field = n;
        else if (names[i] == trim_blanks(m.flow_destination_field))
            record.destination_field = n;
    }
}

std::string project_file_replay_refusal(const std::string& path)
{
    // Letter case is ignored, so "A.FPF" passes. This test comes first because it needs no access
    // to the disk.
    if (to_lower(fs::path(path).extension().string()) != ".fpf")
        return "is not named as a project file (*.fpf)";
    // The file the project is written to is the one there in any letter case.
    const std::string found = file_lookup_nocase(path);
    if (const std::string what = not_plain_name(found); !what.empty())
        return not_plain_text(what);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(found, ec);
    // Nothing stands there yet, so there is nothing to overwrite and the path is accepted.
    if (status.type() == fs::file_type::not_found)
        return {};
    const auto size = fs::file_size(found, ec);
    if (ec)
        return "cannot be read (" + ec.message() + ")";
    // A file shorter than one record cannot be a project file, whatever its name says, and must
    // not be overwritten by a replay.
    if (size < project_record_length)
        return "holds " + std::to_string(size) + " bytes, fewer than the " + std::to_string(project_record_length) +
               " of a project record";
    return {};
}

void project_dump()
{
    guarded("project_dump", [] {
        if (!log_writing())
            return;
        const ProjectRecord& r = workspace.project_record;
        LogSection section("PROJECT");
        const bool reset = project.log_project_reset != 0;
        projectsection_detail::key_value("PROJECT RESET:", reset ? "YES" : "NO");
        if (!reset) {
            // Writing the key uses up the pending reset: the next section says "NO" unless
            // something sets the flag again. In a section with a project reset, the key is left
            // out and the flag stays.
            projectsection_detail::key_value("VIEW RESET:", workspace.view_reset_pending != 0 ? "YES" : "NO");
            workspace.view_reset_pending = 0;
        }
        projectsection_detail::key_value("PROJECT FILE:", trim_blanks(project.project_file_name));
        projectsection_detail::key_value("PROJECT FILE VERSION:", projectsection_detail::single_text(r.version));
        // The key is matched letter for letter by project_load, in this spelling; changing it on
        // one side makes the reader stop at an illegal key.
        projectsection_detail::key_value("DATABASE MANAGEMENT SYTEM:", record_field(r.database_system));
        projectsection_detail::key_value("DATABASE FILE EXTENSION:", record_field(r.database_extension));
        // Written only when it differs from the program folder, so a log from a default setup
        // carries no folder of this machine.
        if (!trim_blanks(shell.application_folder).empty() &&
            !projectsection_detail::same_folder(shell.application_folder, shell.program_folder))
            projectsection_detail::key_value("APPLICATION FOLDER:", trim_blanks(shell.application_folder));
        projectsection_detail::key_value("PROJECT WORK SPACE:", record_field(r.work_space));
        projectsection_detail::key_value("IMPORT FILE:", projectsection_detail::or_none(r.import_file));
        projectsection_detail::key_value("MAP FILE:", projectsection_detail::or_none(r.map_file));
        projectsection_detail::key_value("DISTANCE TABLE:", projectsection_detail::or_none(r.distance_table));
        projectsection_detail::key_value("ORIGIN FILE:", projectsection_detail::or_none(r.origin_file));
        projectsection_detail::key_value("DESTINATION FILE:", projectsection_detail::or_none(r.destination_file));
        projectsection_detail::key_value("FLOW FILE:", projectsection_detail::or_none(r.flow_file));
        if (!record_field(r.flow_file).empty()) {
            // Names are written instead of positions. If the table cannot be read, the list is
            // empty and the three keys get blank values, which the reader takes as no names given.
            const std::vector<std::string> names = flow_table_fields(record_field(r.flow_file));
            projectsection_detail::key_value("FLOW FIELD:", projectsection_detail::field_at(names, r.flow_field));
            projectsection_detail::key_value("ORIGIN FIELD:", projectsection_detail::field_at(names, r.origin_field));
            projectsection_detail::key_value("DESTINATION FIELD:",
                                             projectsection_detail::field_at(names, r.destination_field));
        }
        projectsection_detail::key_value("FLOW TABLE:", projectsection_detail::or_none(r.flow_table));
        projectsection_detail::key_value("SYMBOLOGY FILE:", projectsection_detail::or_none(r.symbology_file));
        projectsection_detail::key_value("BACKGROUND BITMAP FILE:",
                                         projectsection_detail::or_none(r.background_bitmap_file));
        projectsection_detail::key_value("EXPORT FILE:", projectsection_detail::or_none(r.export_file));
        log_key("MAP EXTENT REFERENCE:");
        const std::string reference = r.map_extent_reference;
        if (record_field(reference).empty()) {
            log_text_value("[None]");
        } else {
            // Only lines ended by CR LF belong to the reference.
            std::size_t at = 0;
            // For "A", line end, "B", line end, blanks, this writes A and B and leaves the
            // trailing blanks out. The step of 2 passes over the CR and LF.
            for (auto end = reference.find(crlf, at); end != std::string::npos; end = reference.find(crlf, at)) {
                log_text_value(trim_blanks(reference.substr(at, end - at)));
                at = end + 2;
            }
            // The empty line tells extent_reference_read that the list is over.
            log_text_value("");
        }
        projectsection_detail::key_value("X-COORDINATE LOWER LEFT CORNER:",
                                         projectsection_detail::single_text(r.x_lower_left));
        projectsection_detail::key_value("Y-COORDINATE LOWER LEFT CORNER:",
                                         projectsection_detail::single_text(r.y_lower_left));
        projectsection_detail::key_value("X-COORDINATE UPPER RIGHT CORNER:",
                                         projectsection_detail::single_text(r.x_upper_right));
        projectsection_detail::key_value("Y-COORDINATE UPPER RIGHT CORNER:",
                                         projectsection_detail::single_text(r.y_upper_right));
        projectsection_detail::key_value("MAP MEASUREMENT UNIT:", record_field(r.map_unit));
        // The cosmetics come last, after the symbology key, because nested_section compares the
        // record's symbology file when it reads a palette entry.
        if (reset)
            Cosmetics_dump();
    });
}

void project_load()
{
    TraceFrame frame("project_load");
    WorkspaceState& w = workspace;
    ProjectRecord& record = w.project_record;
    // A reset of the view is assumed until the VIEW RESET key or end_steps says otherwise.
    w.view_reset_pending = -1;
    w.project_view_changed = 0;
    // Without a view in use, the corners are compared with an empty extent instead of values left
    // over from an earlier one.
    if (w.view_is_set == 0)
        w.view_extent = WorkExtent{};
    // Starting positions for flow tables whose fields the section does not name: size in the first
    // column, origin in the second, destination in the third.
    record.flow_field = 0;
    record.origin_field = 1;
    record.destination_field = 2;
    projectsection_detail::SectionFlowFields flow_fields;
    bool view_reset_key = false;

    // Only the end line leads to end_steps. If the input runs out before it, the record may be
    // partly filled, but no project file is written by this function.
    while (batch_read_line()) {
        const std::string line = trim_blanks(project.batch_line);
        // Lines that do not start with '#' are values left unread or blank lines, and are passed
        // over.
        if (line.empty() || line[0] != '#')
            continue;
        if (line == "# END PROJECT SECTION") {
            projectsection_detail::end_steps(view_reset_key, flow_fields);
            return;
        }
        // Acts at once, where the key stands. project_dump writes it as the first key, so the
        // reset clears the old state before the other keys fill in the new one.
        if (line == "# PROJECT RESET:") {
            if (to_upper(batch_value()) == "YES")
                full_reset();
        } else if (line == "# VIEW RESET:") {
            // Only "NO" withdraws the pending reset. The key is remembered for any answer, so that
            // end_steps does not override it.
            if (to_upper(batch_value()) == "NO")
                w.view_reset_pending = 0;
            view_reset_key = true;
        } else if (line == "# PROJECT FILE:") {
            project.project_file_name = batch_value();
        } else if (line == "# PROJECT FILE VERSION:") {
            record.version = batch_number();
        } else if (line == "# DATABASE MANAGEMENT SYTEM:") {
            record_store(record.database_system, batch_value());
        } else if (line == "# DATABASE FILE EXTENSION:") {
            record_store(record.database_extension, batch_value());
        } else if (line == "# APPLICATION FOLDER:") {
            // A folder of another machine would move the recent list away.
            const std::string folder = path_add_separator(batch_value());
            // The folder is tested without its closing separator but kept with it.
            if (file_exists(path_strip_backslash(folder)))
                shell.application_folder = folder;
        } else if (line == "# PROJECT WORK SPACE:") {
            // The path is expanded and given its separator first, so the length check measures
            // exactly the text that is stored.
            const std::string folder = path_add_separator(path_expand(batch_value()));
            if (!projectsection_detail::path_fits(line, folder))
                return;
            record_store(record.work_space, folder);
        } else if (line == "# IMPORT FILE:") {
            if (!projectsection_detail::slot_reference(line, record.import_file, slot::import_file, batch_value()))
                return;
        } else if (line == "# MAP FILE:") {
            if (!projectsection_detail::slot_reference(line, record.map_file, slot::map_file, batch_value()))
                return;
        } else if (line == "# DISTANCE TABLE:") {
            if (!projectsection_detail::plain_reference(line, record.distance_table, batch_value()))
                return;
        } else if (line == "# ORIGIN FILE:") {
            if (!projectsection_detail::slot_reference(line, record.origin_file, slot::origin_file, batch_value()))
                return;
        } else if (line == "# DESTINATION FILE:") {
            if (!projectsection_detail::slot_reference(line, record.destination_file, slot::destination_file,
                                                       batch_value()))
                return;
        } else if (line == "# FLOW FILE:") {
            if (!projectsection_detail::plain_reference(line, record.flow_file, batch_value()))
                return;
        } else if (line == "# FLOW FIELD:") {
            // Kept aside until the end line and cut to flow_field_width; a shorter name is left
            // whole.
            flow_fields.size = batch_value().substr(0, flow_field_width);
        } else if (line == "# ORIGIN FIELD:") {
            flow_fields.origin = batch_value().substr(0, flow_field_width);
        } else if (line == "# DESTINATION FIELD:") {
            flow_fields.destination = batch_value().substr(0, flow_field_width);
        } else if (line == "# FLOW TABLE:") {
            if (!projectsection_detail::plain_reference(line, record.flow_table, batch_value()))
                return;
        } else if (line == "# SYMBOLOGY FILE:") {
            const std::string value = batch_value();
            if (!projectsection_detail::path_fits(line, value))
                return;
            // For the symbology, no file means the default one, so "[None]" is stored as
            // "[Default]" and not as an empty field.
            record_store(record.symbology_file, value == "[None]" ? std::string("[Default]") : value);
        } else if (line == "# BACKGROUND BITMAP FILE:") {
            const std::string value = batch_value();
            if (!projectsection_detail::path_fits(line, value))
                return;
            // Unlike the other references, "[None]" is stored here as it stands.
            record_store(record.background_bitmap_file, value);
        } else if (line == "# EXPORT FILE:" || line == "# DESIRE LINE EXPORT FILE:") {
            if (!projectsection_detail::plain_reference(line, record.export_file, batch_value()))
                return;
        } else if (line == "# MAP EXTENT REFERENCE:") {
            projectsection_detail::extent_reference_read();
        } else if (line == "# X-COORDINATE LOWER LEFT CORNER:") {
            projectsection_detail::corner(record.x_lower_left, w.view_extent.xmin);
        } else if (line == "# Y-COORDINATE LOWER LEFT CORNER:") {
            projectsection_detail::corner(record.y_lower_left, w.view_extent.ymin);
        } else if (line == "# X-COORDINATE UPPER RIGHT CORNER:") {
            projectsection_detail::corner(record.x_upper_right, w.view_extent.xmax);
        } else if (line == "# Y-COORDINATE UPPER RIGHT CORNER:") {
            projectsection_detail::corner(record.y_upper_right, w.view_extent.ymax);
        } else if (line == "# MAP MEASUREMENT UNIT:") {
            record_store(record.map_unit, batch_value());
        } else if (line == "# BEGIN QUESTION") {
            batchquestion_load();
        } else if (line == "# BEGIN REPLY") {
            batchreply_load();
            if (shell.abort_flag)
                return;
        } else if (line == "# BEGIN MESSAGE") {
            batchmessage_load("MESSAGE");
        } else if (projectsection_detail::cosmetics_section(section_name_of(line))) {
            if (!projectsection_detail::nested_section(line))
                return;
        } else {
            // An unknown key stops the run instead of being skipped, since the project would
            // otherwise be applied with a part of it silently left out.
            projectsection_detail::stop_with(halt::illegal_key);
            return;
        }
        // Catches a stop raised inside the branches that do not return by themselves, such as a
        // reset or a question.
        if (shell.abort_flag)
            return;
    }
}

void project_section_effe()
{
    projectchange_effe();
    // The section has already written its record to the project file, so when applying it is
    // aborted the earlier contents are put back.
    if (shell.abort_flag != 0)
        guarded("project_section_effe", [] { projectsection_detail::project_file_put_back(); });
    // After a success the held copy is dropped; kept, it could later replace the newly written
    // file. The two calls that follow run after an abort as well.
    projectsection_detail::project_file_before = {};
    projects_update();
    frame_refresh();
}

namespace projectsection_detail {
namespace {
// These constants exist for their initializers: the calls run during static initialization and
// register the functions, with no explicit setup call.
const bool project_row = connect_section("PROJECT", &project_load, &project_section_effe);
const bool full_log_starts = register_full_log_start(&full_log_start);
const bool before_reset = register_state_reset([] { project_file_before = {}; });
} // namespace
} // namespace projectsection_detail

} // namespace qv
