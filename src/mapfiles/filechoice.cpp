// The file choice of the open, convert and table commands: the open dialog
// prepared for the running command, and the hand-over of the chosen file.
#include "mapfiles/openfile.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/state.h"
#include "tables/tablemanager.h"

#include <initializer_list>

namespace qv {

namespace filechoice_detail {
namespace {

// Only the captions are converted here, so `command` must arrive already trimmed and in lower
// case, as openfile_set prepares it. The captions are written as the menu shows them, ampersand
// included, and one changed in the menu must be changed in every list that names it, or its
// command drops out of that group.
bool is_caption(const std::string& command, std::initializer_list<const char*> captions)
{
    for (const char* caption : captions) {
        if (command == caption2command(std::string_view(caption)))
            return true;
    }
    return false;
}

// The counterpart of is_caption for commands known by a window title: the title is lowered but
// otherwise compared as it stands, so blanks and punctuation must match exactly.
bool is_title(const std::string& command, std::initializer_list<const char*> titles)
{
    for (const char* title : titles) {
        if (command == to_lower(title))
            return true;
    }
    return false;
}

// A remembered path of nothing but blanks comes back empty, which the callers treat as no path at
// all.
std::string active(const std::string& path)
{
    return trim_blanks(path);
}

// Sets filter, proposal and default extension for the command; a command of
// no group keeps what the previous dialog left.
void dialog_settings(const std::string& command)
{
    CmDlg& dlg = shell.cmdlg;
    const MapfilesState& m = mapfiles;
    // The extension is used without a dot, since each branch adds its own: "dbf" gives the pattern
    // "*.dbf" and the default extension ".dbf".
    const std::string ext = trim_blanks(tables.db_extension);
    // A remembered path goes into the shared input name, which openfile_set later splits into
    // folder and file name. The pattern goes straight into the dialog and lasts only while that
    // input name is empty.
    const auto propose = [&](const std::string& path, const std::string& pattern) {
        if (!active(path).empty())
            shell.input_dataset_name = active(path);
        else
            dlg.file_name = pattern;
    };

    if (is_title(command, {open_title::bna}) ||
        is_caption(command, {"BNA -> Mos&s", "&BNA -> Quorvan", "BNA -> Map&Info (MIF)", "BNA Lat/Lon -> BNA &Planar",
                             "C&lean BNAfile"})) {
        dlg.filter = "BNA Files (*.bna)|*.bna";
        // Emptied before the proposal: a name left by an earlier command would otherwise win over
        // the "*.bna" pattern when no BNA file is remembered.
        shell.input_dataset_name.clear();
        shell.result_file_path.clear();
        propose(m.bna_file_path, "*.bna");
        dlg.default_ext = ".bna";
    } else if (is_title(command, {open_title::map}) || is_caption(command, {"Quorvan &Mapfile -> BNA"})) {
        dlg.filter = "Map Files (*.00?)|*.006";
        propose(m.map_file_path, "*.006");
        dlg.default_ext = ".006";
    } else if (is_title(command, {open_title::origin}) ||
               is_caption(command, {"Quorvan Origins/Destinations -> &BNA"})) {
        dlg.filter = "Quorvan Origin/Destination Files (*." + ext + ")|???????1." + ext;
        propose(m.origin_file_path, "*." + ext);
        dlg.default_ext = "." + ext;
    } else if (is_title(command, {open_title::destination})) {
        dlg.filter = "Destination Files (*." + ext + ")|???????1." + ext;
        propose(m.destination_file_path, "*." + ext);
        dlg.default_ext = "." + ext;
    } else if (is_caption(command, {"Quorvan Distance Table -> &dBASE", "Quorvan Distance Table -> &text file"})) {
        dlg.filter = std::string("Distance Tables|*.011;*.012;*.013|") + "Airline Distance Tables (*.011)|*.011|" +
                     "Network Distance Tables (*.012)|*.012|" + "Functional Distance Tables (*.013)|*.013";
        // Three choices in order: the remembered distance table, then the remembered flow table,
        // and the bare pattern only when both are blank.
        if (!active(m.distance_table_path).empty())
            shell.input_dataset_name = active(m.distance_table_path);
        else
            propose(m.flow_table_path, "*.011");
        dlg.default_ext = ".01?";
    } else if (is_caption(command, {"&Moss -> BNA"})) {
        dlg.filter = "Moss Files (*.ee)|*.ee";
        dlg.file_name = "*.ee";
        dlg.default_ext = ".ee";
    } else if (is_caption(command, {"Map&Info (MIF) -> BNA"})) {
        dlg.filter = "Mapinfo/Windows Files (*.mif)|*.mif";
        dlg.file_name = "*.mif";
        dlg.default_ext = ".mif";
    } else if (is_caption(command, {"Run Log in &Batchmode"})) {
        // A filter is a run of label and pattern pairs separated by bars, so a further file type
        // needs both halves; two pairs stand here.
        dlg.filter = std::string("Quorvan Log files (*.flg)|*.flg|") + "Text files (*.txt)|*.txt";
        dlg.default_ext = ".flg";
        propose(project.batch_file_path, "*.flg");
    } else if (is_caption(command, {"&Arcview (Shape) -> BNA"})) {
        dlg.filter = "Arcview Files (*.shp)|*.shp";
        dlg.file_name = "*.shp";
        dlg.default_ext = ".shp";
    } else if (is_caption(command, {"View &File"})) {
        // Only the filter is set for viewing; the default extension stays as the previous dialog
        // left it.
        dlg.filter = "All Info files|*.shp;*.bna;*." + ext + ";*.flg;*.fpf;*.006;*.010;*.mif;*.mid;*.ee;*.txt|" +
                     "ArcView Shape Files (*.shp)|*.shp|" + "BNA files (*.BNA)|*.bna|" + "dBASE files (*.dbf)|*.dbf|" +
                     "Distance Tables (*.01x)|*.010|" + "Flow files (*2." + ext + ")|???????2." + ext + "|" +
                     "Quorvan Batch files (*.flg)|*.flg|" + "Quorvan Map files (*.00x)|*.006|" +
                     "Quorvan Project files (*.fpf)|*.fpf|" + "MapInfo Export files (mid/mif)|*.mif|" +
                     "MapInfo Import Data Files (*.MID)|*.mid|" + "Moss files (*.ee)|*.ee|" +
                     "Origin & Destination files (*1." + ext + ")|???????1." + ext + "|" + "Text files (*.txt)|*.txt";
    } else if (is_title(command, {open_title::flow_table})) {
        dlg.filter = "Open Flows from Matrix (*.013)|*.013";
        if (!active(m.flow_table_path).empty()) {
            dlg.init_dir = path_directory(active(m.flow_table_path));
            dlg.file_name = active(m.flow_table_path);
        } else {
            dlg.file_name = "*.013";
        }
        dlg.default_ext = ".01?";
    } else if (is_caption(command, {"&dBASE -> Quorvan Table", "&View Table", "&Field Statistics", "&Calculate Field",
                                    "&Delete Fields", "Pareto Dominance Set", "Copy Fields &Across Tables"})) {
        dbtable_dialog_filter(dlg);
    }
}

} // namespace
} // namespace filechoice_detail

// Prepares the shared dialog record for the current command, shows the dialog and passes control
// on by caption. The chosen file is not an argument: the routines called at the end take none, so
// the state shared through `shell` has to be complete before they run.
void openfile_set()
{
    guarded("openfile_set", [] {
        project.log_quiet = 0;
        const std::string command = to_lower(trim_blanks(shell.current_command));
        CmDlg& dlg = shell.cmdlg;
        trace_at(200);
        // Has to come before the input name is read below, because it may replace or clear that
        // name.
        filechoice_detail::dialog_settings(command);

        trace_at(300);
        // Cleared before the dialog is shown, so that a flag left by an earlier command is not
        // taken for a cancelled choice.
        shell.abort_flag = 0;
        const std::string input = trim_blanks(shell.input_dataset_name);
        const std::string folder = path_directory(input);
        // A name with an embedded NUL is handled like an empty one: the dialog starts in the
        // workspace folder and keeps the file name already set.
        if (!input.empty() && input.find('\0') == std::string::npos) {
            // A name kept without its folder lies in the workspace folder.
            dlg.init_dir = folder.empty() ? shell.workspace_folder : folder;
            // Replaces any pattern put there by dialog_settings. An input of "towns.bna" alone is
            // proposed under that name in the workspace folder.
            dlg.file_name = path_filename(input);
        } else {
            dlg.init_dir = shell.workspace_folder;
        }
        trace_at(400);
        dlg.cancel_error = true;

        // Built from the command as given, not from the lowered copy, which serves only for
        // comparison.
        std::string title = trim_blanks(shell.current_command);
        title = name_capitalize(title);
        if (filechoice_detail::is_caption(command, {"Copy Fields &Across Tables"}))
            title += ": Open Target File";
        dlg.dialog_title = title;

        trace_at(500);
        fileshow_open();
        trace_at(600);
        // This return leaves only the lambda: no command is started and the input mode stays
        // unchanged, but the reset after the guarded call still runs.
        if (shell.abort_flag) {
            statusbar_change(prompt::idle);
            return;
        }
        // Set before the hand-over, because this caption is in none of the lists below and so goes
        // on to openfile_effe.
        if (filechoice_detail::is_caption(command, {"Run Log in &Batchmode"}))
            shell.io_mode = io::batch_menu;

        // These lists are independent of the groups in dialog_settings. "&dBASE -> Quorvan Table"
        // shares the table filter there but is a conversion here, and the two "Create" captions
        // have no dialog group, so they keep the earlier settings.
        if (filechoice_detail::is_caption(command, {"&Moss -> BNA", "Map&Info (MIF) -> BNA", "&Arcview (Shape) -> BNA",
                                                    "&BNA -> Quorvan", "BNA -> Map&Info (MIF)", "BNA -> Mos&s",
                                                    "&dBASE -> Quorvan Table", "Quorvan Distance Table -> &dBASE",
                                                    "Quorvan Distance Table -> &text file", "Quorvan &Mapfile -> BNA",
                                                    "Quorvan Origins/Destinations -> &BNA", "C&lean BNAfile",
                                                    "Create &Station/Stop File", "Create &Public Transport Import File",
                                                    "BNA Lat/Lon -> BNA &Planar"})) {
            open_file_services().convert_set();
        } else if (filechoice_detail::is_caption(command, {"&Calculate Field", "&Field Statistics", "&Delete Fields",
                                                           "Copy Fields &Across Tables"})) {
            table_set();
        } else if (filechoice_detail::is_caption(command, {"Pareto Dominance Set"})) {
            open_file_services().pareto_dialog();
        } else {
            // Takes whatever no list above names, such as "View &File", "&View Table" and the
            // batch log; a new command left out of the lists also ends here.
            openfile_effe();
        }
    });
    // Repeated outside the guarded body so that a value set while the command ran does not outlast
    // it, on the cancelled path too.
    project.log_quiet = 0;
}

} // namespace qv
