// Reading, checking and writing the project file; the record's resets.
#include "workspace/projectfile.h"
#include "platform/plainfile.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/fileinfo.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "platform/file_lookup.h"
#include "platform/outputpass.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/finale.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/projectchange.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

#include <cmath>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace qv {

namespace projectfile_detail {
namespace {
// The files an unattended run wrote, as it found them (no bytes: not there).
struct HeldProjectFile {
    std::string path;
    std::optional<std::string> bytes;
};
std::vector<HeldProjectFile> held_files;

void put_back_when_failed()
{
    std::vector<HeldProjectFile> held = std::move(held_files);
    held_files.clear();
    if (shell.exit_status == 0)
        return;
    for (const HeldProjectFile& file : held) {
        if (!file.bytes) {
            ::unlink(file.path.c_str());
            continue;
        }
        PlainFileInput in(file.path);
        std::ostringstream read;
        read << in.rdbuf();
        if (in && read.str() == *file.bytes)
            continue;
        try {
            const HeldRewrite own(file.path);
            file_replace(file.path, *file.bytes);
        } catch (const RunError&) {
            // The next file is put back all the same.
        }
    }
}

const bool held_put_back = register_work_database_close(&put_back_when_failed);
const bool held_reset = register_state_reset([] { held_files.clear(); });

std::string project_path()
{
    const std::string saved = shell.error_detail_text;
    std::string path = path_expand(trim_blanks(project.project_file_name));
    shell.error_detail_text = saved;
    return path;
}

bool project_named()
{
    return !trim_blanks(project.project_file_name).empty();
}

ProjectRecord read_record(int number)
{
    ProjectRecordBytes bytes{};
    if (!file_read_at(number, 0, bytes.data(), bytes.size()))
        raise_error(62, "The project file is shorter than one record: " + file_path(number));
    return decode_project_record(bytes);
}

void file_close_quietly(int number)
{
    try {
        file_close(number);
    } catch (const RunError&) {
    }
}

void close_project_file()
{
    const int number = workspace.project_file_number;
    workspace.project_file_number = 0;
    file_close(number);
}

// Steps 3 to 5 of the open: version test and record read. Failures are
// run-time errors that the caller turns into abort_flag without a message.
void read_checked()
{
    trace_at(250);
    workspace.project_file_number = static_cast<std::int16_t>(file_free());
    file_open(workspace.project_file_number, project_path(), OpenMode::input);
    trace_at(200);
    char version_bytes[4];
    if (!file_read_at(workspace.project_file_number, 0, version_bytes, sizeof version_bytes))
        raise_error(62, "The project file has no version: " + project_path());
    const long long file_number = version_number(get_single(version_bytes));

    trace_at(300);
    const std::string name = trim_blanks(project.project_file_name);
    if (version_number(shell.version_text) < file_number && name != trim_blanks(workspace.last_file_choice)) {
        workspace.last_file_choice = name;
        const int answer = question_ask(
            "The project file was created with a newer version of Quorvan. Using this project file may cause "
            "problems." +
                std::string(crlf) + crlf + "Do you wish to continue and use this project file?",
            reply::style_yes_no, "Quorvan Version Problem");
        if (answer == reply::no) {
            shell.abort_flag = -1;
            return;
        }
    }
    if (!version_accepted(file_number)) {
        message_wait("Cannot open the selected project file. File is probably corrupt. " + std::string(crlf) + crlf +
                         name + crlf + "Project file " + to_upper(path_filename(name)) +
                         " is damaged: its first four bytes hold no version of a project file",
                     kind::ok);
        shell.abort_flag = -1;
        return;
    }

    ProjectRecord record = read_record(workspace.project_file_number);
    // A view whose corners are no numbers is no view: the project opens
    // without one and says why, never halting later on a view it cannot show.
    if (!std::isfinite(record.x_lower_left) || !std::isfinite(record.y_lower_left) ||
        !std::isfinite(record.x_upper_right) || !std::isfinite(record.y_upper_right)) {
        message_wait("The view stored in the project file has corners that are not numbers: the project opens "
                     "without its view." +
                         std::string(crlf) + crlf + name,
                     kind::ok);
        record.x_lower_left = record.y_lower_left = record.x_upper_right = record.y_upper_right = 0;
        record_store(record.map_extent_reference, "[None]");
    }
    if (record.flow_field == 0 && record.origin_field == 0) {
        record.origin_field = 1;
        record.destination_field = 2;
    }
    workspace.project_record = record;
}

void patch_view(ProjectRecord& record)
{
    const std::string command = to_lower(trim_blanks(shell.current_command));
    const auto is = [&](const char* caption) { return command == caption2command(std::string_view(caption)); };
    if (is("Set &View to Selected objects")) {
        std::string reference;
        for (int n = slot::map_file; n <= slot::destination_file; ++n) {
            const active_file_slot& live = mapfiles.active_file_slots[static_cast<std::size_t>(n)];
            if (live.subset_flag != 0)
                reference += trim_blanks(live.file_name) + " [Subset]" + crlf;
        }
        record_store(record.map_extent_reference, reference);
    } else if (is("&Zoom In and Erase") || is("Zoom In and &Repaint")) {
        record_store(record.map_extent_reference, std::string("[Manual Zoom In]") + crlf);
    } else if (is("Zoom &Out (+100%)")) {
        record_store(record.map_extent_reference, std::string("[Manual Zoom Out]") + crlf);
    }
    const WorkExtent& view = workspace.view_extent;
    record.x_lower_left = view.xmin;
    record.y_lower_left = view.ymin;
    record.x_upper_right = view.xmax;
    record.y_upper_right = view.ymax;
}

// The folder a refused write names: a drive of a file from another system,
// else the project file's folder.
std::string write_protected_text(const std::string& path)
{
    if (path.size() >= 2 && path[1] == ':')
        return "Drive " + to_upper(path.substr(0, 2)) + "is write protected.";
    return "Folder " + path_directory(path) + " is write protected.";
}

// The write-back of environment_save: a refused write asks Abort, Retry or
// Ignore. Abort stops the command, not the program; a batch does not retry,
// since nothing would change between tries.
void write_back()
{
    for (;;) {
        try {
            project_record_write();
            return;
        } catch (const RunError& error) {
            if (error.number() != err::permission_denied)
                throw;
        }
        const int answer =
            question_ask(write_protected_text(project_path()) + crlf + "Program execution is halted!",
                         reply::style_abort_retry_ignore, std::string(product_name) + " Non Fatal Error");
        if (answer == reply::ignore)
            return;
        if (answer != reply::retry || project.batch_file_number > 0) {
            shell.abort_flag = -1;
            return;
        }
    }
}
// A stored text as the listing shows it: the zero bytes of a field never
// stored left out, the blanks kept.
std::string listed(std::string_view field)
{
    std::string text(field);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// The File Information listing of the project file at `path`; empty for an
// empty file. A file shorter than a record reads as zero bytes beyond its end.
std::string project_info_text(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path_expand(path)));
    ProjectRecordBytes raw{};
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    if (in.gcount() <= 0)
        return {};
    const ProjectRecord r = decode_project_record(raw);
    std::string text = "Quorvan Project File: " + path + crlf;
    text += "Created with Quorvan version: " + print_form(r.version) + crlf + crlf;
    const std::pair<const char*, const std::string*> files[] = {
        {"Work Space: ", &r.work_space},
        {"Import File: ", &r.import_file},
        {"Map File: ", &r.map_file},
        {"Distance Table: ", &r.distance_table},
        {"Origin File: ", &r.origin_file},
        {"Destination File: ", &r.destination_file},
        {"Flow File: ", &r.flow_file},
        {"Flow Table: ", &r.flow_table},
        {"Export File: ", &r.export_file},
        {"Symbology File: ", &r.symbology_file},
        {"Bitmap File: ", &r.background_bitmap_file},
    };
    for (const auto& [label, field] : files)
        text += label + listed(*field) + crlf;
    text += crlf;
    text += "Window setting derived from:" + trim_blanks(listed(r.map_extent_reference)) + crlf;
    text += "Horizontal view: " + print_form(r.x_lower_left) + " to " + print_form(r.x_upper_right) + crlf;
    text += "  Vertical view: " + print_form(r.y_lower_left) + " to " + print_form(r.y_upper_right) + crlf;
    text += "Map unit: " + listed(r.map_unit) + crlf + crlf;
    text += "Database selection: " + listed(r.database_system) + crlf;
    return text;
}

const bool project_info_filled = project_header_info.fill(project_info_text);

} // namespace
} // namespace projectfile_detail

std::string record_field(std::string_view field)
{
    std::string text(field);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return trim_blanks(text);
}

void record_store(std::string& field, std::string_view value)
{
    field = record_text(value, field.size());
}

bool version_accepted(long long file_number)
{
    static constexpr long long accepted[] = {7, 70, 71, 72, 73, 74, 75, 76};
    return std::find(std::begin(accepted), std::end(accepted), file_number) != std::end(accepted) ||
           file_number == version_number(shell.version_text);
}

void environment_open(bool keep_open)
{
    TraceFrame frame("environment_open");
    shell.abort_flag = 0;
    float size = 0;
    filename_check(trim_blanks(project.project_file_name), size);
    if (size <= 0 || size < static_cast<float>(project_record_length)) {
        const char* text =
            size <= 0 ? "Project file not found on this machine. Please check if path and filename are correct."
                      : "Project file is corrupt and cannot not be opened.";
        message_wait(std::string(text) + crlf + crlf + projectfile_detail::project_path(), kind::regret);
        projects_remove();
        shell.abort_flag = -1;
        return;
    }

    // A failure here is not reported: it refuses the file like a bad version.
    const std::int16_t depth = call_trace.depth;
    try {
        projectfile_detail::read_checked();
    } catch (const RunError&) {
        while (call_trace.depth > depth)
            trace_pop();
        shell.abort_flag = -1;
    }
    if (shell.abort_flag) {
        trace_at(400);
        environment_clear();
    }
    trace_at(500);
    if (workspace.project_file_number > 0 && (!keep_open || shell.abort_flag)) {
        try {
            projectfile_detail::close_project_file();
        } catch (const RunError&) {
            shell.abort_flag = -1;
        }
    }
    trace_at(600);
}

void environment_save(const std::string& code)
{
    guarded("environment_save", [&] {
        // The record in memory is the project as it stands: it names every
        // file held open, whatever order the opens, closes and views came
        // in. The file keeps the project as it was saved: a view is stored
        // in it at once, the files opened only by a save of the project.
        if (code == "WND")
            projectfile_detail::patch_view(workspace.project_record);
        project_record_hold_open_files();
        if (!projectfile_detail::project_named())
            return;
        const ProjectRecord held = workspace.project_record;
        // The file environment_open left open is closed, and the record in
        // memory put back, on every way out.
        struct KeptOpen {
            const ProjectRecord& held;
            ~KeptOpen()
            {
                if (workspace.project_file_number > 0)
                    projectfile_detail::file_close_quietly(workspace.project_file_number);
                workspace.project_file_number = 0;
                workspace.project_record = held;
            }
        } kept_open{held};
        environment_open(true);
        if (shell.abort_flag || workspace.project_file_number <= 0) {
            shell.error_detail_text = projectfile_detail::project_path();
            raise_error(err::file_not_found, "The project file cannot be read");
        }
        trace_at(200);
        workspace.project_record = projectfile_detail::read_record(workspace.project_file_number);
        trace_at(300);
        projectfile_detail::close_project_file();
        if (code == "WND")
            projectfile_detail::patch_view(workspace.project_record);
        trace_at(400);
        projectfile_detail::write_back();
    });
}

void environment_defaults()
{
    guarded("environment_defaults", [] {
        ProjectRecord& r = workspace.project_record;
        record_store(r.work_space, shell.workspace_folder);
        for (std::string* field : {&r.import_file, &r.map_file, &r.distance_table, &r.origin_file, &r.destination_file,
                                   &r.flow_file, &r.flow_table, &r.export_file, &r.map_extent_reference})
            record_store(*field, "");
        record_store(r.database_system, tables.dbase_connect_string);
        record_store(r.database_extension, tables.db_extension);
        record_store(r.background_bitmap_file, "[None]");
        record_store(r.symbology_file, "[Default]");
        record_store(r.map_unit, "[Unknown]");
        record_store(r.impedance_unit, "[Unknown]");
        r.flow_field = 0;
        r.origin_field = 1;
        r.destination_field = 2;
    });
}

void environment_clear()
{
    environment_defaults();
    guarded("environment_clear", [] {
        MapfilesState& m = mapfiles;
        for (std::string* path :
             {&m.bna_file_path, &m.map_file_path, &m.distance_table_path, &m.origin_file_path, &m.destination_file_path,
              &m.flow_file_path, &workspace.active_export_file, &m.flow_table_path})
            path->clear();
        m.active_bitmap_file = "[None]";
        m.active_symbology_file = "[Default]";
        workspace.bitmap_menu_checked = false;
        if (shell.abort_flag == 0 && projectfile_detail::project_named())
            project_record_write();
    });
}

void project_defaults()
{
    guarded("project_defaults", [] {
        MapfilesState& m = mapfiles;
        shell.input_dataset_name.clear();
        shell.cmdlg.file_name.clear();
        for (std::string* text :
             {&m.bna_file_path, &workspace.active_export_file, &m.map_file_path, &m.flow_file_path,
              &m.destination_file_path, &m.origin_file_path, &m.distance_table_path, &m.flow_table_path,
              &m.flow_size_field, &m.flow_origin_field, &m.flow_destination_field})
            text->clear();
        m.active_symbology_file = "[Default]";
        workspace.project_view.x_lower_left = 0;
        workspace.project_view.x_upper_right = 0;
        m.active_bitmap_file = "[None]";
        workspace.view_is_set = 0;
        Symbology_effe();
        if (project.log_quiet != 0) {
            for (int n = 0; n < 4; ++n)
                viewclear(n);
        }
        project.log_quiet = 0;
        project.model_quiet = 0;
        environment_change();
    });
}

void project_file_hold_for_run(const std::string& path)
{
    using projectfile_detail::held_files;
    if (shell.io_mode != io::batch_windowless)
        return;
    for (const auto& held : held_files)
        if (held.path == path)
            return;
    std::optional<std::string> bytes;
    if (PlainFileInput in(path); in) {
        std::ostringstream read;
        read << in.rdbuf();
        bytes = read.str();
    }
    held_files.push_back({path, std::move(bytes)});
}

void project_record_write()
{
    project_record_write(workspace.project_record, projectfile_detail::project_path());
}

void project_record_write(ProjectRecord& record, const std::string& path)
{
    // A record never read nor stored carries no version; the file would be
    // refused at its next open.
    if (record.version == 0)
        record.version = text2single(shell.version_text);
    const ProjectRecordBytes bytes = encode(record);
    // The record replaces the file's first bytes; what follows it stays. The
    // file is built beside and renamed over, so a full disk or a kill leaves
    // the project file as it was, never empty or cut.
    project_file_hold_for_run(path);
    std::string whole;
    if (PlainFileInput in(path); in) {
        std::ostringstream read;
        read << in.rdbuf();
        whole = read.str();
    }
    if (whole.size() < bytes.size())
        whole.resize(bytes.size());
    std::copy(bytes.begin(), bytes.end(), whole.begin());
    // The project's own file is saved over; no other file it holds is.
    const HeldRewrite own(Rewriter::project_save);
    file_replace(path, whole);
}

} // namespace qv
