// The generalise dialog's logic and the save dialog.
#include "geometry/quorgeneral.h"

#include "convert/foreign.h"
#include "distance/disttable.h"
#include "geometry/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "shell/filedialogs.h"
#include "shell/frame.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/trace.h"
#include "workspace/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "tables/state.h"

#include <array>

namespace qv {

namespace quorgeneral_detail {
namespace {

// Prepares and answers the generalise dialog, then asks for the file that takes the result. The
// running command in shell.current_command decides between generalisation and spanning tree at
// each step, so it must stay the same while the dialog is open. quorgeneral_init fills the
// controls, OK_Click leaves the choice in tables.option_text and geometry.maximum_distance, and
// form_then_save goes on to the save dialog and the executor. abort_flag carries a cancel or a
// refusal from one step to the next.
constexpr const char* spanning_tree_caption = "Minimum Spanning &Tree";

bool spanning_tree_command()
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(spanning_tree_caption));
}

// The caption goes through caption2command and must then equal the lower-cased command, so the
// captions given here have to match the menu's wording.
bool command_is(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

constexpr std::array<const char*, 3> method_captions = {"Skeletonize", "Douglas-Peuker(Poiker)",
                                                        "Enhanced Douglas-Peuker(Poiker)"};
const std::array<std::string, 3> method_texts = {
    "Skeletonize: Remove all vertices and retain straight edges/lines connecting nodes only",
    std::string("Peuker Douglas: Remove all vertices within set tolerance distance only") + crlf +
        "after D.H. Douglas and T.K. Peucker (1973)",
    "Enhanced Peuker Douglas: Remove all vertices within set tolerance distance only including an enhancement to "
    "smoothen resulting spikes in the output"};

// A value of 0 or more gets a blank where a negative one has its minus sign: 12.5 gives " 12.5",
// -12.5 gives "-12.5".
std::string leading_blank(float v)
{
    return (v >= 0 ? " " : "") + general_text(v, 7, '.');
}

// The statistics line of the active map: its extent from .006.
std::string map_statistics(const std::string& unit)
{
    std::string text;
    guarded("quorgeneral_statistics", [&] {
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag != 0)
            return;
        // Vertex records 1 and 2 hold the low and the high corner of the map's extent; both are
        // read before the map is closed.
        const VertexRecord low = vertex_get(1), high = vertex_get(2);
        mapfile_close();
        text = "Full Map Statistics for " + path_filename(trim_blanks(mapfiles.map_file_path)) + ":" + crlf +
               " width = " + leading_blank(high.x - low.x) + " " + unit + crlf +
               "Height = " + leading_blank(high.y - low.y) + " " + unit;
    });
    // The statistics are only information: a map that can't be read leaves the text empty, and
    // clearing the flag keeps that failure from counting as a cancelled command.
    shell.abort_flag = 0;
    return text;
}

constexpr std::array<const char*, 2> spanning_tree_texts = {
    "Create full minimum spanning tree in BNAfile or FlowFile format",
    "Create links between nearest neighbors only in BNAfile or FlowFile format"};

} // namespace
} // namespace quorgeneral_detail

// Sets the generalisation captions first and then, for the spanning tree, overwrites two of the
// method buttons and hides the third along with the tolerance.
void quorgeneral_init(QuorGeneralForm& f)
{
    f.caption = "Generalize Edges/Lines";
    f["Frame_tolerance"].text = "Set Tolerance";
    f["Tolerance"].text = "";
    for (std::size_t k = 0; k < quorgeneral_detail::method_captions.size(); ++k)
        f["Option1_" + std::to_string(k)].text = quorgeneral_detail::method_captions[k];
    if (!quorgeneral_detail::spanning_tree_command()) {
        const std::string unit = trim_blanks(std::string(workspace.project_record.map_unit.c_str()));
        f["Label_unit"].text = unit;
        f["Tolerance"].text = general_text(geometry.maximum_distance, 7, shell.decimal_separator);
        f["Label_statistics"].text = quorgeneral_detail::map_statistics(unit);
    } else {
        f.caption = "Create miminum spanning tree";
        f["Frame_tolerance"].visible = false;
        f["Tolerance"].visible = false;
        f["Option1_2"].visible = false;
        f["Option1_0"].text = "Full Tree";
        f["Option1_1"].text = "Nearest Neighbors";
    }
    // Comes last so that the marked button, the explanation and the enabled state of the tolerance
    // agree from the start.
    f.Option_Click(0);
}

void QuorGeneralForm::Option_Click(int i)
{
    // Exactly one button is left marked; OK_Click relies on this when it looks for the chosen
    // caption.
    for (int k = 0; k < 3; ++k)
        controls["Option1_" + std::to_string(k)].value = k == i;
    if (quorgeneral_detail::spanning_tree_command()) {
        // The spanning tree has texts for two buttons only; the bound keeps index 2 from reading
        // past the array.
        if (i < 2)
            controls["Label_info"].text = quorgeneral_detail::spanning_tree_texts[static_cast<std::size_t>(i)];
        return;
    }
    controls["Label_info"].text = quorgeneral_detail::method_texts[static_cast<std::size_t>(i)];
    // Skeletonizing (button 0) uses no tolerance, so its field is disabled, and OK_Click does not
    // check the value then.
    controls["Frame_tolerance"].enabled = i != 0;
    controls["Tolerance"].enabled = i != 0;
}

void QuorGeneralForm::OK_Click()
{
    if (!quorgeneral_detail::spanning_tree_command()) {
        const float tolerance = text2single(controls["Tolerance"].text);
        // Written as a negated comparison so that a NaN is refused along with 0 and negative
        // values. The dialog stays open for another try.
        if (!controls["Option1_0"].value && !(tolerance > 0)) {
            message_wait("Please try again: the tolerance must be greater than 0", kind::retry);
            return;
        }
        geometry.maximum_distance = tolerance;
    }
    for (int k = 0; k < 3; ++k) {
        const FormControl& option = controls["Option1_" + std::to_string(k)];
        // The caption itself is the stored choice, for example "skeletonize" or "nearest
        // neighbors", so rewording a button changes what option_text holds.
        if (option.value)
            tables.option_text = to_lower(option.text);
    }
    shell.abort_flag = 0;
    close();
}

// The flag is what tells the caller of a cancel; closing the form alone would look like OK.
void QuorGeneralForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

bool active_file_refused(const std::string& path)
{
    const std::string target = path_expand(trim_blanks(path));
    // Pointers to the live state are paired with the word the message uses; the first file that
    // matches ends the search.
    const std::pair<const std::string*, const char*> active[] = {{&mapfiles.map_file_path, "map"},
                                                                 {&mapfiles.origin_file_path, "origin"},
                                                                 {&mapfiles.destination_file_path, "destination"}};
    for (const auto& [file, what] : active) {
        if (trim_blanks(*file).empty())
            continue;
        // The same file under another spelling of its path, or a name that
        // the program's case-blind lookups would take for it.
        const std::string active_path = path_expand(trim_blanks(*file));
        if (!same_file(target, active_path))
            continue;
        message_wait("Can't overwrite file:" + path_filename(trim_blanks(*file)) + crlf + "Because it selected as " +
                         what + " file in current project",
                     kind::regret);
        shell.abort_flag = -1;
        return true;
    }
    return false;
}

// The executor runs only after both dialogs have left abort_flag at 0, so effe can count on a
// result path that was not refused.
void form_then_save(ModalForm& form, void (*effe)())
{
    if (!command_form_shown(form))
        return;
    savefile_set();
    if (shell.abort_flag == 0)
        effe();
}

// Picks title and filter by the running command, clears the earlier result path and shows the
// dialog. The flag is reset first, so its value on return tells of this dialog alone.
void savefile_set()
{
    shell.abort_flag = 0;
    CmDlg& dlg = shell.cmdlg;
    constexpr const char* bna_or_map = "BNA Files (*.bna)|*.bna|Quorvan Files (*.006)|*.006";
    if (quorgeneral_detail::command_is("&Boundaries") || quorgeneral_detail::command_is("&Pseudo Nodes")) {
        dlg.dialog_title = "Save Dissolve Results";
        dlg.filter = bna_or_map;
    } else if (quorgeneral_detail::command_is("&Generalize Edges/Lines")) {
        dlg.dialog_title = "Save Generalization Results";
        if (mapfiles.map_kind == map_kind_code::area)
            dlg.filter = "Quorvan Files (*.006)|*.006";
        else if (mapfiles.map_kind == map_kind_code::line)
            dlg.filter = bna_or_map;
    } else if (quorgeneral_detail::spanning_tree_command()) {
        const std::string extension = trim_blanks(tables.db_extension);
        dlg.dialog_title = "Saving Minimum Spanning Tree";
        dlg.filter = "BNA File Format (*.BNA)|*.BNA|Flow File ( *2." + extension + ")|???????2." + extension;
        dlg.default_ext = ".BNA";
    } else if (quorgeneral_detail::command_is("&Aggregate Flow File")) {
        dlg.dialog_title = "Save Flow Aggregation Results";
        dlg.filter = "Flow Files (*2.dbf)|???????2.dbf";
        dlg.default_ext = ".dbf";
    } else {
        // Leaves before any path is cleared, so an unrelated command keeps its names.
        return;
    }
    dlg.file_name.clear();
    dlg.cancel_error = true;
    // Must be read before input_dataset_name is cleared below: the folder of the previous dataset
    // is where the dialog opens, with the workspace folder as fallback.
    const std::string previous = trim_blanks(shell.input_dataset_name);
    dlg.init_dir = previous.empty() ? shell.workspace_folder : path_directory(previous);
    shell.result_file_path.clear();
    shell.input_dataset_name.clear();
    fileshow_save();
    statusbar_change(prompt::idle);
    // The return value is not needed: a refusal sets abort_flag, which form_then_save tests next.
    if (shell.abort_flag == 0)
        active_file_refused(shell.result_file_path);
}

} // namespace qv
