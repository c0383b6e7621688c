// The project window's logic: the workspace folder and every file reference
// of the project as the labels of a modal form, what each file contains, the
// saved view, and the choosers behind the labels. The window holds the
// references as its label texts; nothing reaches project_record until the
// window is saved. Its widgets live in projectwindow_form.cpp.
#pragma once

#include "platform/hook.h"
#include "platform/ui_driver.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace qv {

// Fills view slot `slot` (0 import, 1 map, 2 origin, 3 destination) with the
// extent of file `name`; abort_flag -1 afterwards when the file could not be
// read. The map window fills it; until then a slot only takes the name.
using ExtentReader = std::function<void(const std::string& name, int slot)>;
Hook<ExtentReader>& view_extent_reader_hook();

struct FormCheck {
    bool enabled = false;
    bool checked = false;
};

struct FormButton {
    bool enabled = true;
    bool visible = true;
    std::string caption;
    std::string tip;
};

class QuorProjectForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorProject"; }

    std::string caption = "Project Information ";
    // Reference labels.
    std::string WorkSpace;
    std::string ImportFile, MapFile, DistanceTable, OriginFile, DestinationFile;
    std::string FlowFile, ExportFile, FlowTable;
    std::string SymbologyFile = "[Default]";
    std::string BitmapFile = "[None]";
    bool OriginFile_enabled = true;
    bool DestinationFile_enabled = true;
    // Content labels.
    std::string LblImportContent = "No Content", LblMapContent = "No Content", LblDistanceContent = "No Content";
    std::string LblOriginContent = "No Content", LblDestinationContent = "No Content", LblFlowContent = "No Content";
    // Hidden: positions of the flow-size, origin and destination fields.
    std::string LBLimpfld, LblOrgfld, LblDesfld;
    // The saved view.
    std::string XMin, YMin, XMax, YMax, MapUnit;
    bool ChkFullPath = false;
    FormCheck Chkimport, ChkMap, ChkMapSel, ChkOrigin, ChkOriginSel, ChkDestination, ChkDestinationSel;
    // ViewList element 0 (shown) and element 1 (the lines in full).
    std::vector<std::string> view_list;
    std::vector<std::string> view_list_full;
    FormButton CBsave{false, true, "&Save", "Store all changes in current project file"};
    FormButton CBsaveAs{true, true, "Save &As", "Store all changes in new project file"};
    FormButton CBCloseAll, CbReset{false};
    // The task assistant: its rows, the chosen one, its hint, and which
    // reference labels the chosen task uses.
    std::vector<std::string> Assistant;
    std::string Assistant_text;
    std::string HelpText;
    bool WorkSpace_enabled = true, SymbologyFile_enabled = true, ImportFile_enabled = true, MapFile_enabled = true;
    bool DistanceTable_enabled = true, FlowFile_enabled = true, ExportFile_enabled = true, FlowTable_enabled = true;
    bool BitmapFile_enabled = true;
    // The view list's buttons and state.
    FormButton CBset{false}, CBadd{false};
    std::string LblViewParameters = "Current view parameters derived from:";
    bool MapUnit_enabled = false;
    bool SetViewImage_visible = false;
    // The application folder and the database connect string.
    std::string LblAppFolder, LblDatabase;

    // Mouse-down handlers of the reference labels; button 2 is the right one.
    void ImportFile_MouseDown(int button);
    void MapFile_MouseDown(int button);
    void OriginFile_MouseDown(int button);
    void DestinationFile_MouseDown(int button);
    void ExportFile_MouseDown(int button);
    void SymbologyFile_MouseDown(int button);
    void BitmapFile_MouseDown(int button);
    void DistanceTable_MouseDown(int button);
    void FlowTable_MouseDown(int button);
    void FlowFile_MouseDown(int button);
    void WorkSpace_Click();
    // A distance table that a command has just made joins the window with the
    // location files beside it; nothing while abort_flag is set.
    void AddDistTable(const std::string& table_path);
    void CBcancel_Click() { close(); }
    // Save stores the window into the named project file; Save As asks for
    // a new file name first. Both apply the project and close the window.
    void CBsave_Click();
    void CBsaveAs_Click();
    void CBCloseAll_Click();
    void CbReset_Click();
    // The task assistant: fills its rows; a chosen row sets the buttons, the
    // reference labels, the hint and the view sign; Help opens its page.
    void LoadAssistent();
    void Assistant_Click(const std::string& row);
    void CBhelp_Click();
    // The advanced options window over this window's labels.
    void CBoptions_Click();
    // Escape (27) acts as Cancel.
    void Form_KeyPress(int key_ascii);
    void close_box() override;
    // Every file reference and the shown view list in full or by file name,
    // as ChkFullPath asks.
    void ChkFullPath_Click();
    // Refills the shown view list from the full one as ChkFullPath asks.
    void ViewList_show();
    // The view list: Set rebuilds it and the extent from the checked boxes,
    // Add widens both by the checked files not yet listed.
    void CBset_Click();
    void CBadd_Click();
    // A view check box changed: the buttons follow, and a checked box clears
    // its partner of the same file (All against Subset).
    void ViewCheck_Click(FormCheck& box);

    // True while the window edits the open project ("&Edit Project").
    bool edits_open_project() const;
};

// The window into project_record and the project file; nothing changes
// when project_references_fit refuses.
void environment_update(QuorProjectForm& form);
// Whether a project file holds the window's workspace and files whole; if
// not, a message names the first one it would cut and abort_flag is set.
bool project_references_fit(const QuorProjectForm& form);
// Empties the window's file references; keep_import_and_map keeps the
// import file, the map file and the background bitmap.
void project_closeall(QuorProjectForm& form, bool keep_import_and_map);

// Map units per picture unit of the current view (x, y); the map window
// fills it. Without one, a view corner changes only when its text does.
using ViewScaleReader = std::function<std::pair<float, float>()>;
Hook<ViewScaleReader>& view_scale_reader_hook();

// Starts the menu command of the task on assistant row `row`; a row
// without one starts nothing.
void assistant_task_start(const std::string& row);
// The menu items (name, index) that the tasks start.
std::vector<std::pair<std::string, int>> assistant_menu_items();

// The help page name of a task: its first 27 characters, "/" and blanks as "_".
std::string helptopic_name(std::string& caption);

// Prepares `form` for current_command (New Project or Edit Project).
void quorproject_init(QuorProjectForm& form);
// Fills every label of `form` from project_record and the active files.
void project_set(QuorProjectForm& form);
// The menu commands "&New Project" and "&Edit Project": set up, shown modally.
void quorproject_show();

// The content label of a BNA file's object mode (bits 1 points, 2 polygons, 4 lines).
std::string import_content_text(int object_mode);
// What a distance table's description says of the table's unit and direction.
struct TableDescription {
    std::string impunit;
    bool has_impunit = false;
    bool has_direction = false;
    std::int16_t bidirectional = 0;
};
// Reads `path` (".010") for "impunit$", "attfield$", "home attfield$" and
// "direction"; a file that cannot be read tells nothing.
TableDescription read_table_description(const std::string& path);

} // namespace qv
