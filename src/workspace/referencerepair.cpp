// The reference repair window's logic.
#include "workspace/referencerepair.h"

#include "project/state.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/projectfile.h"
#include "workspace/projectopen.h"
#include "workspace/state.h"

namespace qv {

// Rebuilds the broken references of a project from the user's choices and writes them to the
// project file. Form_Load turns each invalid entry of workspace.reference_table into a heading row
// and an entry row. A click selects a row, and Browse puts the chosen path both into the row's
// new_path and into the table's first text. Apply checks the rows but takes what it writes from
// the table, so the two must be kept in step. The outcome leaves the window only through the flags
// and records in workspace.
std::string repair_filter(const std::string& code, const std::string& ext)
{
    if (code == "BMP")
        return "Quorvan Bitmap Registration Files *.fmr|*.fmr";
    if (code == "DSF")
        return "Destination Files (*." + ext + ")|???????1." + ext;
    if (code == "DST")
        return "All Distance Tables (*.011,*.012)|*.011;*.012|Airline Distance Tables (*.011)|*.011|Network "
               "Distance Tables (*.012)|*.012";
    if (code == "EXP")
        return "BNA (Vavaz) Files (*.bna)|*.bna";
    if (code == "FLF")
        return "Flow Files (*." + ext + ")|???????2." + ext;
    if (code == "FLT")
        return "Flow Tables (*.013)|*.013";
    if (code == "IMP")
        return "Import Files (*.BNA)|*.bna";
    if (code == "MAP")
        return "Quorvan Map Files *.00x|*.006";
    if (code == "ORI")
        return "Origin Files (*." + ext + ")|???????1." + ext;
    if (code == "SYM")
        return "Quorvan Symbology Files *.fsf|*.fsf";
    return {};
}

void QuorUpdForm::Form_Load()
{
    WorkspaceState& w = workspace;
    shell.abort_flag = 0;
    w.references_update_cancelled = 0;
    w.references_applied = 0;
    cmdBrowse.enabled = false;
    cmdApply.enabled = false;
    rows.clear();
    for (int k = 0; k < reference_kinds; ++k) {
        // NULs go before the blanks are trimmed, so a text of only NULs and blanks counts as empty
        // and gives no rows.
        std::string invalid = w.reference_table[static_cast<std::size_t>(k)].second;
        std::erase(invalid, '\0');
        invalid = trim_blanks(invalid);
        if (invalid.empty())
            continue;
        // Both rows carry the same kind, the index into reference_table. With only kinds 0 and 3
        // invalid, the rows are heading, entry, heading, entry, and the entries are rows 1 and 3.
        rows.push_back({"HEAD" + std::to_string(k), reference_captions[k], {}, k});
        rows.push_back({reference_codes[k], invalid, {}, k});
    }
    shell.abort_flag = 0;
}

void QuorUpdForm::lvwFolders_ItemClick(int row)
{
    // An index outside the rows, such as -1 for no item, leaves the earlier selection standing. As
    // selected is set only here, lvwFolders_DblClick can index rows after testing just for a
    // negative value.
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return;
    selected = row;
    cmdBrowse.enabled = !rows[static_cast<std::size_t>(row)].heading();
}

void QuorUpdForm::lvwFolders_DblClick()
{
    if (selected >= 0 && !rows[static_cast<std::size_t>(selected)].heading())
        cmdBrowse_Click();
}

void QuorUpdForm::lvwFolders_KeyDown(int key_code)
{
    if (key_code == 13)
        lvwFolders_DblClick();
}

void QuorUpdForm::cmdBrowse_Click()
{
    if (selected < 0 || static_cast<std::size_t>(selected) >= rows.size())
        return;
    guarded("QuorUpd:cmdBrowse_Click", [&] {
        RepairRow& row = rows[static_cast<std::size_t>(selected)];
        auto& pair = workspace.reference_table[static_cast<std::size_t>(row.kind)];
        if (row.key == "WRK") {
            // A folder that cannot be written is never taken: ask again.
            for (;;) {
                std::string folder =
                    path_strip_backslash(browse_for_folder(shell.workspace_folder, "Select new folder:"));
                // A cancel is tested before the empty name, so it ends the loop without a message
                // and leaves the row as it was.
                if (shell.browse_cancelled != 0)
                    break;
                if (folder.empty()) {
                    message_wait("This folder cannot be used by Quorvan. Please select a different folder.", kind::ok);
                    break;
                }
                std::int16_t write_test = 1;
                // Cleared first, so that a flag left by an earlier step cannot reject the folder,
                // and cleared again after the result is taken, so that a refusal does not outlast
                // this check.
                shell.abort_flag = 0;
                directory_check(folder, write_test);
                const bool usable = shell.abort_flag == 0 && write_test != 0;
                shell.abort_flag = 0;
                if (usable) {
                    row.new_path = folder;
                    pair.first = folder;
                    cmdApply.enabled = true;
                    break;
                }
            }
        } else {
            CmDlg dialog;
            dialog.filter = repair_filter(row.key, tables.db_extension);
            dialog.flags = cdl::file_must_exist;
            if (ui_driver().show_open(dialog) && !trim_blanks(dialog.file_name).empty()) {
                row.new_path = trim_blanks(dialog.file_name);
                pair.first = row.new_path;
                // One new path is enough to enable Apply; cmdApply_Click itself insists on the
                // rest.
                cmdApply.enabled = true;
            }
        }
        lvwFolders_ItemClick(selected);
    });
}

void QuorUpdForm::cmdApply_Click()
{
    guarded("QuorUpd:cmdApply_Click", [&] {
        // Runs before anything is stored, so a missing path leaves the record, the file and both
        // buttons unchanged.
        for (const RepairRow& row : rows) {
            if (!row.heading() && row.new_path.empty()) {
                message_wait("Please update all paths before applying the changes.", kind::ok);
                return;
            }
        }
        cmdApply.enabled = false;
        cmdBrowse.enabled = false;
        WorkspaceState& w = workspace;
        w.references_applied = 0;
        ProjectRecord& record = w.project_record_repair;
        const auto fields = reference_fields(record);
        // Stores all kinds, not just the repaired ones: the first text of a kind without rows is
        // its valid reference, so it is written back along with the new paths.
        for (int k = 0; k < reference_kinds; ++k)
            record_store(*fields[static_cast<std::size_t>(k)],
                         trim_blanks(w.reference_table[static_cast<std::size_t>(k)].first));
        if (record_field(record.symbology_file).empty())
            record_store(record.symbology_file, "[Default]");
        if (record_field(record.background_bitmap_file).empty())
            record_store(record.background_bitmap_file, "[None]");
        project_record_write(record, path_expand(trim_blanks(project.project_file_name)));
        references_check();
        // Set only after the write and the check, so it stays 0 if either of them does not come to
        // its end.
        w.references_applied = -1;
        shell.abort_flag = 0;
        message_wait(std::string("Project file succesfully updated.") + crlf + crlf +
                         trim_blanks(project.project_file_name),
                     kind::ok);
        w.references_update_cancelled = 0;
        close_box();
    });
}

void QuorUpdForm::close_box()
{
    workspace.references_update_cancelled = -1;
    close();
}

void reference_repair_window()
{
    QuorUpdForm form;
    // The rows must be there before the window is shown, because the view fills its list while it
    // is constructed.
    form.Form_Load();
    ui_driver().show_form(form);
}

} // namespace qv
