// The logic of the dBASE to distance table dialog.
#include "distance/quordbmt.h"

#include "platform/folderlist.h"

#include "convert/state.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

// Prepares and evaluates the dialog that describes how a dBASE table becomes a distance table.
// quorDBmt_init must run first: it fills the field and file lists that OK_Click later indexes by
// position. An accepted OK copies the choices into convert and flow_fields and logs them if a log
// is being written. The outcome is left in shell.abort_flag, 0 for accepted and -1 for cancelled
// or impossible.
std::vector<std::string> reference_files(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be listed counts as an empty one.
    for (const FolderEntry& entry : folder_list(folder).value_or(std::vector<FolderEntry>{})) {
        const std::string& name = entry.name;
        // The length test comes first and makes substr(7) valid: "abcdefg1.DBF" has 12 characters
        // and its tail "1.DBF" matches in lower case.
        if (name.size() == 12 && to_lower(name.substr(7)) == "1.dbf" && entry_is_plain_file(folder, entry))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Names that differ only in letter case are ordered by their exact characters, so the
        // order does not depend on how the folder was listed.
        return to_lower(a) < to_lower(b) || (to_lower(a) == to_lower(b) && a < b);
    });
    return names;
}

std::string table_type_caption(int type)
{
    // The codes are those OK_Click stores in dbf_table_type.
    switch (type) {
    case 11: return "Airline Distance";
    case 12: return "Network Distance";
    case 13: return "Functional Distance";
    default: return {};
    }
}

void quorDBmt_init(QuorDBmtForm& form)
{
    guarded("quorDBmt_init", [&] {
        const std::string input = trim_blanks(shell.input_dataset_name);
        form.Label1 = "Path: " + trim_blanks(path_directory(input));
        form.Label2 = "File: " + trim_blanks(path_filename(input));
        const std::string folder = trim_blanks(shell.workspace_folder);
        // A blank workspace folder is not searched and ends in the same refusal as a folder
        // without location files.
        form.files = folder.empty() ? std::vector<std::string>{} : reference_files(folder);
        if (form.files.empty()) {
            message_wait(std::string("Conversion cannot continue because origin or destination files") + crlf +
                             "are missing in the workspace folder." + crlf + crlf + "Conversion will now abort.",
                         kind::ok);
            form.close();
            // Set together with closing the form, and the return leaves the input table unopened.
            shell.abort_flag = -1;
            return;
        }
        const dbase::Table table(path_expand(input));
        form.fields.clear();
        for (const dbase::Field& field : table.fields())
            form.fields.push_back(to_lower(field.name));
    });
}

void QuorDBmtForm::OK_Click()
{
    TraceFrame frame("QUORDBMT:Ok_Click");
    // The checks run from top to bottom and stop at the first failure, so one message appears at a
    // time. Each position must lie from 0 to count - 1; -1 means nothing was chosen.
    const struct {
        int chosen;
        std::size_t count;
        const char* refusal;
    } checks[] = {
        {List1, fields.size(), "No Origins Field selected. Please try again"},
        {List2, fields.size(), "No Destinations Field selected. Please try again"},
        {List3, fields.size(), "No Impedance Field selected. Please try again"},
        {File1, files.size(), "No Origins Reference File selected. Please try again"},
        {File2, files.size(), "No Destinations Reference File selected. Please try again"},
    };
    for (const auto& check : checks) {
        if (check.chosen < 0 || static_cast<std::size_t>(check.chosen) >= check.count) {
            message_wait(check.refusal, kind::retry);
            return;
        }
    }
    ConvertState& c = convert;
    flow_fields.origin_ref_field = trim_blanks(fields[static_cast<std::size_t>(List1)]);
    flow_fields.destination_ref_field = trim_blanks(fields[static_cast<std::size_t>(List2)]);
    flow_fields.flowsize_field = trim_blanks(fields[static_cast<std::size_t>(List3)]);
    c.origin_ref_file = trim_blanks(files[static_cast<std::size_t>(File1)]);
    c.destination_ref_file = trim_blanks(files[static_cast<std::size_t>(File2)]);
    // Option3 is not read: with neither of the first two set the type is 13, functional distance.
    c.dbf_table_type = Option1 ? 11 : Option2 ? 12 : 13;
    c.dbf_bidirectional = Option4 ? -1 : 0;
    // The positions are kept beside the names, in the order origin, destination, impedance.
    flow_fields.field_list_index = {List1, List2, List3};
    if (log_writing()) {
        // The log gets the reference files with the result file's folder in front, while the state
        // keeps the bare names.
        const std::string folder = path_directory(trim_blanks(shell.result_file_path));
        log_key("ORIGIN FIELD:");
        log_text_value(fields[static_cast<std::size_t>(List1)]);
        log_key("DESTINATION FIELD:");
        log_text_value(fields[static_cast<std::size_t>(List2)]);
        log_key("IMPEDANCE FIELD:");
        log_text_value(fields[static_cast<std::size_t>(List3)]);
        log_key("TABLE TYPE:");
        log_text_value(table_type_caption(c.dbf_table_type));
        log_key("ORIGIN FILE:");
        log_text_value(folder + c.origin_ref_file);
        log_key("DESTINATION FILE:");
        log_text_value(folder + c.destination_ref_file);
        log_key("DIRECTIONALITY:");
        log_text_value(c.dbf_bidirectional ? "YES" : "NO");
    }
    // A refused choice returns earlier, so the 0 means that the whole selection was stored.
    shell.abort_flag = 0;
    close();
}

void QuorDBmtForm::Cancel_Click()
{
    TraceFrame frame("QUORDBMT:Cancel_Click");
    shell.abort_flag = -1;
    close();
}

} // namespace qv
