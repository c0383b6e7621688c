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
    FormButton CBsave{false}, CBsaveAs, CBCloseAll, CbReset{false};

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
    // Rebuilds view list element 0 from element 1, in full or by file name.
    void ChkFullPath_Click();

    // True while the window edits the open project ("&Edit Project").
    bool edits_open_project() const;
};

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
