// The log-file updater (QuorActu, "Update Log(s)"): reads command logs,
// lists the folders their path values name, grouped by the key they stand
// under, and rewrites the logs with a new folder per row, keeping a ".bak"
// copy of each. The scan and the rewrite share one reading of the lines, so
// a value the scan listed is the value the rewrite finds.
#pragma once

#include "platform/ui_driver.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

struct LogKeyEntry {
    std::string id; // "H" and its number
    std::string key;
};

struct LogFolderEntry {
    std::string key_id;
    std::string row_id; // "F" and its number
    std::string original;
    std::string new_folder;
};

struct LogFolders {
    std::vector<LogKeyEntry> keys;
    std::vector<LogFolderEntry> folders;
};

// Adds the keys and folders of a log's lines.
void log_folders_scan(const std::vector<std::string>& lines, LogFolders& lists);
// The lines rewritten with the new folders; `mismatch` is called for each
// path value whose folder the lists do not hold (the line stays).
std::vector<std::string> log_folders_update(const std::vector<std::string>& lines, const LogFolders& lists,
                                            const std::function<void()>& mismatch);

// One row of the list view: a key row (bold, its key capitalised) or a
// folder row (five blanks and the original folder, the new folder beside).
struct LogUpdaterRow {
    std::string row_key; // "H..." or "F..."
    std::string text;
    std::string new_folder;
    bool bold = false;
};

class QuorActuForm : public ModalForm {
public:
    QuorActuForm();
    std::string form_name() const override { return "QuorActu"; }
    void close_box() override { cmdCancel_Click(); }

    void cmdSelect_Click();
    void cmdShow_Click();
    // The selected row (an index of rows), as a click on it.
    void lvwFolders_ItemClick(int row);
    void cmdBrowse_Click();
    void cmdClear_Click();
    void cmdClearAll_Click();
    void cmdCopyAll_Click();
    void cmdCopyMatch_Click();
    void cmdApply_Click();
    void cmdCancel_Click();

    // What the controls show.
    std::string caption = "Update Log File(s)";
    std::string lblFolder = "Folder:";
    std::string lblNumFiles = "File(s): 0";
    std::vector<std::string> lstFiles;
    bool files_shown = false;
    std::string cmdShow_caption = "S&how Selection";
    std::string cmdApply_tip = "Apply changes";
    std::vector<LogUpdaterRow> rows;
    int selected = -1;
    bool cmdSelect_enabled = true, cmdShow_enabled = false, cmdBrowse_enabled = false, cmdClear_enabled = false,
         cmdClearAll_enabled = false, cmdCopyAll_enabled = false, cmdCopyMatch_enabled = false,
         cmdApply_enabled = false;

    const LogFolders& lists() const { return lists_; }
    std::string selection_folder;

private:
    void UpdateLogFile(const std::string& path);
    void ScanLogFile(const std::string& path);
    void row_commands();
    void set_new(std::size_t row, const std::string& folder);
    LogFolderEntry* entry_of(const LogUpdaterRow& row);

    LogFolders lists_;
    std::string browse_start_folder_;
    const std::string base_caption_ = "Update Log File(s)";
    bool updating_ = false;
    bool applied_ = false;
};

// The front end of "&Update Log(s)": shows the window unless a batch runs.
void mainoptiiomode8_Go();

} // namespace qv
