// The flow-file fields dialog's logic.
#include "workspace/quorparam.h"
#include "platform/plainfile.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace qv {

namespace quorparam_detail {
namespace {

// Lets the user pick which table fields hold the origin, destination and flow size, and carries
// the choice into the shared state. quorparam_set() reads the field names, works out the starting
// positions and shows the form. CBok_Click() stores the choice in flow_fields and, for a new file
// or size field, may recount the flow totals and save the positions in the project record. The
// outcome comes back through shell.abort_flag: 0 when accepted, -1 when cancelled, when fields are
// too few or when the scan failed.
bool quorparam_is_command(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

// Removing NULs lets a name made of nothing else count as empty in the checks of quorparam_set().
std::string without_nul(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    return text;
}

// A position outside the list, such as -1 for nothing chosen, gives an empty name.
std::string entry(const QuorparamForm& form, int position)
{
    if (position < 0 || position >= static_cast<int>(form.fields.size()))
        return {};
    return form.fields[static_cast<std::size_t>(position)];
}

// A remembered position beyond the table offered falls back to its default.
int within(int position, int fallback, int count)
{
    if (position >= 0 && position < count)
        return position;
    // With two fields and a fallback of 2 the result is -1, so the box opens with nothing chosen.
    return fallback < count ? fallback : -1;
}

// Record 1 of the project file as saved; none when it cannot be read.
std::optional<ProjectRecord> project_record_stored()
{
    PlainFileInput in(file_lookup_nocase(path_expand(trim_blanks(project.project_file_name))));
    ProjectRecordBytes raw{};
    if (in.read(raw.data(), static_cast<std::streamsize>(raw.size())))
        return decode_project_record(raw);
    return std::nullopt;
}

} // namespace
} // namespace quorparam_detail

// Does not touch flow_fields; the -1 makes quorparam_set() stop once the form is gone.
void QuorparamForm::CBcancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void QuorparamForm::CBok_Click()
{
    guarded("Quorparam.CbOK_Click", [&] {
        flow_fields.field_list_index = {CBXorig, CBXdest, CBXsize};
        // With no size field chosen, the text of the box stands in, which is "[Inactive]" for Trip
        // End Ranking.
        flow_fields.flowsize_field = CBXsize >= 0 ? quorparam_detail::entry(*this, CBXsize) : size_text;
        flow_fields.origin_ref_field = quorparam_detail::entry(*this, CBXorig);
        flow_fields.destination_ref_field = quorparam_detail::entry(*this, CBXdest);
        close();

        std::string kept = mapfiles.flow_file_path;
        bool scan_failed = false;
        const std::string source = trim_blanks(tables.field_source_file);
        const std::string file_part = path_filename(source);
        // The file the fields are taken to belong to. A source whose file name has '2' as its
        // eighth character, as in ABCDEFG2.DBF, is used itself; otherwise it is the active flow
        // file, or the record's flow file when none is active.
        std::string in_question = kept;
        if (file_part.size() >= 8 && file_part[7] == '2')
            in_question = source;
        else if (trim_blanks(kept).empty())
            in_question = record_field(workspace.project_record.flow_file);

        // A different size field, or a file other than the record's, counts as new. With CBXsize
        // at -1 the size name is left out of the test, so the file alone decides.
        const bool is_new = !trim_blanks(in_question).empty() &&
                            ((flow_fields.flowsize_field != mapfiles.flow_size_field && CBXsize >= 0) ||
                             record_field(workspace.project_record.flow_file) != trim_blanks(in_question));
        if (is_new) {
            mapfiles.flow_size_field = flow_fields.flowsize_field;
            mapfiles.flow_origin_field = flow_fields.origin_ref_field;
            mapfiles.flow_destination_field = flow_fields.destination_ref_field;
            if (mapfiles.flow_fields_pending != 0 && workspace.locations_changed == 0) {
                // The totals are those of the file whose fields were chosen,
                // which the project window makes the flow file only when saved.
                const bool active = trim_blanks(in_question) == trim_blanks(kept);
                // flow_calc_stat() takes no argument, so the file is handed over through the
                // shared path, which is put back right after.
                mapfiles.flow_file_path = in_question;
                flow_calc_stat();
                mapfiles.flow_file_path = kept;
                if (shell.abort_flag != 0) {
                    scan_failed = true;
                    if (active) {
                        mapfiles.file_kind_code = "XYZ";
                        closefile_effe();
                        // closefile_effe() may change the path, so it is read again; otherwise the
                        // assignment near the end would bring the old path back.
                        kept = mapfiles.flow_file_path;
                    }
                }
                mapfiles.flow_selection_options[13] = mapfiles.flow_size_max;
                mapfiles.selection_menu_checked[selection_menu::flow] = false;
                // Cleared so that a later OK does not count the totals again unless the flag is
                // set anew.
                mapfiles.flow_fields_pending = 0;
            }
            if (trim_blanks(in_question) == trim_blanks(kept)) {
                // The positions go into the record in memory, which names the
                // files held open, and into the record as saved.
                const auto positions = [&](ProjectRecord& record) {
                    record.flow_field = static_cast<std::int16_t>(CBXsize);
                    record.origin_field = static_cast<std::int16_t>(CBXorig);
                    record.destination_field = static_cast<std::int16_t>(CBXdest);
                };
                positions(workspace.project_record);
                if (!trim_blanks(project.project_file_name).empty()) {
                    // The saved record is read back and just the three positions are changed in
                    // it, so other unsaved changes in memory do not reach the file. If it cannot
                    // be read, nothing is written.
                    if (std::optional<ProjectRecord> stored = quorparam_detail::project_record_stored()) {
                        positions(*stored);
                        project_record_write(*stored, path_expand(trim_blanks(project.project_file_name)));
                    }
                }
            }
        }
        mapfiles.flow_file_path = kept;
        // A file without valid records is not taken: its chooser drops it.
        shell.abort_flag = scan_failed ? -1 : 0;
    });
}

void quorparam_set()
{
    guarded("quorparam_set", [&] {
        LongOperation wait("Inspecting Flow File");
        QuorparamForm form;
        const std::string source = trim_blanks(tables.field_source_file);
        {
            // The block ends the table's life once its names are copied, before the form is shown.
            const dbase::Table table(path_expand(source));
            for (const dbase::Field& field : table.fields())
                form.fields.push_back(field.name);
        }
        const int count = static_cast<int>(form.fields.size());
        const bool ranking = quorparam_detail::quorparam_is_command("Trip &End Ranking");
        bool enough = true;
        if (ranking) {
            form.size_text = "[Inactive]";
            form.size_enabled = false;
            form.LBLorig = "Origin File: " + mapfiles.origin_file_path;
            form.LBLdest = "Destination File: " + mapfiles.destination_file_path;
            form.LBLflow = "Flow File: " + mapfiles.flow_file_path;
            // Ranking needs no size field, so two fields are enough and become origin and
            // destination. With three or more, the first field is skipped.
            if (count >= 3) {
                form.CBXorig = 1;
                form.CBXdest = 2;
            } else if (count == 2) {
                form.CBXorig = 0;
                form.CBXdest = 1;
            } else {
                enough = false;
            }
        } else {
            form.field_frame = "Field Selection";
            form.file_information_visible = false;
            if (count < 2) {
                enough = false;
            } else {
                // A reference, so defaults set here stay in flow_fields. A blank remembered name
                // resets its position: size to the first field, origin to the second, destination
                // to the third.
                auto& index = flow_fields.field_list_index;
                if (trim_blanks(quorparam_detail::without_nul(flow_fields.flowsize_field)).empty())
                    index[2] = 0;
                if (trim_blanks(quorparam_detail::without_nul(flow_fields.origin_ref_field)).empty())
                    index[0] = 1;
                if (trim_blanks(quorparam_detail::without_nul(flow_fields.destination_ref_field)).empty())
                    index[1] = 2;
                form.CBXsize = quorparam_detail::within(index[2], 0, count);
                form.CBXorig = quorparam_detail::within(index[0], 1, count);
                form.CBXdest = quorparam_detail::within(index[1], 2, count);
            }
        }
        // Zero before the form is shown, so a nonzero flag after the scan in CBok_Click() is the
        // scan's own.
        shell.abort_flag = enough ? 0 : -1;
        if (!enough) {
            message_wait("Not enough fields present in " + to_upper(source), kind::ok);
            statusbar_change(1);
            return;
        }
        wait.close();
        statusbar_change(9);
        ui_driver().show_form(form);
        if (shell.abort_flag != 0) {
            statusbar_change(1);
            return;
        }
        // Ranking and the five commands named here return without drawing and leave the status bar
        // at 9.
        if (!quorparam_detail::quorparam_is_command("&Flow Assignment to Network") && !ranking &&
            !quorparam_detail::quorparam_is_command("&Edit Project") &&
            !quorparam_detail::quorparam_is_command("&Aggregate Flow File") &&
            !quorparam_detail::quorparam_is_command("&Proces Zirodezi Fusion Report") &&
            !quorparam_detail::quorparam_is_command("&New Project")) {
            mapwindow::draw_effe();
            statusbar_change(1);
        }
    });
}

} // namespace qv
