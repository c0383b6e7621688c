// The tessellation dialog's logic and the front ends.
#include "tessellation/quortess.h"

#include "mapfiles/state.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/frame.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tessellation/regulartess.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <cmath>

namespace qv {

namespace quortess_detail {
namespace {

// Drives the tessellation commands from the menu to the start of the run. A menu entry passes its
// caption and precondition to front_end, which refuses with a message or goes on to
// tessellation_set. That builds the form, fits it to the command through quortess_init, shows it
// and then starts tessellation_effe. While it is open, the click handlers keep the choices
// consistent and refresh the preview through tiles_update. OK_Click checks the values, has the
// outputs named through the shared shell state, and only then stores the parameters.
constexpr int set_options_prompt = 18;

// The area travels as text because areasize is text; tiles_update turns it back into a number.
std::string view_area_text()
{
    const WorkExtent& v = workspace.view_extent;
    return single2text((v.ymax - v.ymin) * (v.xmax - v.xmin));
}

// The save dialog of one output, in the workspace; false when the user
// cancelled.
bool output_dialog(const std::string& filter, const std::string& proposal, const std::string& extension,
                   std::string caption)
{
    CmDlg& d = shell.cmdlg;
    // The dialog record is shared, so it is reset to keep settings of an earlier dialog out.
    d = CmDlg{};
    d.filter = filter;
    d.file_name = proposal;
    d.init_dir = shell.workspace_folder;
    d.default_ext = extension;
    d.cancel_error = true;
    d.dialog_title = "Save Tessellation Results As " + name_capitalize(caption);
    d.flags = cdl::path_must_exist | cdl::no_change_dir | cdl::hide_read_only | cdl::overwrite_prompt;
    fileshow_save();
    if (shell.abort_flag != 0) {
        // Cleared so that a cancelled save dialog does not count as a cancelled command; the
        // caller only learns it from the false.
        shell.abort_flag = 0;
        return false;
    }
    return true;
}

} // namespace
} // namespace quortess_detail

QuortessForm::QuortessForm()
{
    // Each top is the top plus height of the frame before, as 975 + 855 = 1830. Form_Activate
    // relies on this stacking.
    frames = {QuortessFrame{"Tesselation type", 0, 975}, QuortessFrame{"Tesselation frame", 975, 855},
              QuortessFrame{"Vertices inside frame", 1830, 855}, QuortessFrame{"Set Size", 2685, 1575},
              QuortessFrame{"Save as", 4260, 855}};
    Tesstype.selected = 2;
    Framopt.selected = 0;
    vertopt.selected = 0;
}

bool QuortessForm::regular() const
{
    // Read from current_command at each call, so the command must be set before quortess_init runs
    // and stay the same while the dialog is open.
    return tessellation_kind(shell.current_command) <= 0;
}

void QuortessForm::Form_Activate()
{
    // The height hidden so far. With the type, vertices and size frames disabled it ends at 975 +
    // 855 + 1575 = 3405: the tesselation frame moves to 0, "Save as" to 4260 - 3405 = 855 and the
    // buttons to 5280 - 3405 = 1875. The positions are changed in place, so a second call on the
    // same form would shift them again.
    int shift = 0;
    for (QuortessFrame& f : frames) {
        f.visible = f.enabled;
        if (!f.enabled)
            shift += f.height;
        else
            f.top -= shift;
    }
    buttons_top -= shift;
    height -= shift;
    top += shift / 2;
}

void QuortessForm::Inrad_Change()
{
    numtext_clean(Inrad);
}

void QuortessForm::CBtest_Click()
{
    numtext_clean(Inrad);
    tiles_update(*this);
}

void QuortessForm::Tesstype_Click(int index)
{
    if (index < 0 || index > 3 || !Tesstype.enabled[static_cast<std::size_t>(index)])
        return;
    Tesstype.selected = index;
    // The most vertices a tile of the type has.
    const int most = index == tile_type_code::triangle ? 3 : index == tile_type_code::hexagon ? 6 : 4;
    for (int i = 0; i < 6; ++i)
        vertopt.enabled[static_cast<std::size_t>(i)] = i < most;
    // Keeps the choice within what the type allows: from "6" on hexagons, a change to triangles
    // falls back to index 2, which is "3".
    if (vertopt.selected >= most)
        vertopt.selected = most - 1;
    areasize = Framopt.selected == 0 ? quortess_detail::view_area_text() : single2text(mapfiles.selected_size_total);
    // While the edge length still shows its "?", there is nothing to preview.
    if (Inrad.rfind('?', 0) != 0)
        tiles_update(*this);
}

void QuortessForm::Framopt_Click(int index)
{
    if (index < 0 || index > 2 || !Framopt.enabled[static_cast<std::size_t>(index)])
        return;
    // The vertices frame is enabled just for the regular command, so this separates the two uses
    // of the options. Here the choice only changes the area behind the preview.
    if (frames[quortess_frame::vertices].enabled) {
        Framopt.selected = index;
        areasize = index == 0 ? quortess_detail::view_area_text() : single2text(mapfiles.selected_size_total);
        if (Inrad.rfind('?', 0) != 0)
            tiles_update(*this);
        return;
    }
    if (index == 2) {
        message_wait("This option is sceduled to be implemented in a future Quorvan release", kind::ok);
        Framopt.selected = 0;
        return;
    }
    Framopt.selected = index;
    // For Voronoi polygons, the Quorvan file can be chosen only with the full view; option 1 also
    // unchecks a box already ticked.
    Map_enabled = index == 0;
    if (index == 1)
        Map = false;
}

void QuortessForm::vertopt_Click(int index)
{
    if (index >= 0 && index < 6 && vertopt.enabled[static_cast<std::size_t>(index)])
        vertopt.selected = index;
}

bool QuortessForm::outputs_named()
{
    // No source: the save dialog's test that source and target differ
    // cannot trip on a name another command left.
    shell.input_dataset_name.clear();
    // With both boxes ticked only this dialog appears, and the map name is derived: "TILES.BNA"
    // leads to "TILES.006". The BNA path is then in input_dataset_name and the map path in
    // result_file_path.
    if (BNA) {
        if (!quortess_detail::output_dialog("BNA File Format (*.BNA)|*.BNA", "*.BNA", ".BNA", "BNA file")) {
            BNA = false;
            return false;
        }
        shell.input_dataset_name = shell.result_file_path;
        // The map file set is made from the BNA file: beside it, under its name.
        if (Map)
            shell.result_file_path = extension_change(trim_blanks(shell.input_dataset_name), "006");
        return true;
    }
    if (!quortess_detail::output_dialog("Quorvan File Format (*.OOx)|*.006", "*.006", ".006", "Quorvan file")) {
        Map = false;
        return false;
    }
    return true;
}

void QuortessForm::OK_Click()
{
    const float side = text2single(Inrad);
    if (side == 0) {
        message_wait("Please try again: Side length must be specified", kind::retry);
        return;
    }
    // Voronoi commands carry the "-1" set by quortess_init, so the sign is tested only for regular
    // ones.
    if (regular() && side < 0) {
        message_wait("Please try again: Side length must be greater than 0", kind::retry);
        return;
    }
    if (!BNA && !Map) {
        message_wait("Please try again: Output file unspecified", kind::retry);
        return;
    }
    // A copy, so that a refusal or a cancelled save dialog leaves the stored parameters as they
    // were.
    TessellationParams p = tessellation.tessellation_params;
    // 1 is BNA only, 2 the map only and 3 both.
    p.output_kinds = static_cast<std::int16_t>(2 * Map + BNA);
    p.frame_option = static_cast<std::int16_t>(std::max(0, Framopt.selected));
    if (regular()) {
        p.side_length = side;
        p.tile_type = static_cast<std::int16_t>(Tesstype.selected == 0   ? 0
                                                : Tesstype.selected == 1 ? 1
                                                : Tesstype.selected == 3 ? 3
                                                                         : 2);
        // The options count from 0, so index 2, captioned "3", asks for 3 vertices.
        p.vertices_inside_frame = static_cast<std::int16_t>(1 + std::max(0, vertopt.selected));
        const std::string why = tessellation_refusal(p, workspace.view_extent);
        if (!why.empty()) {
            message_wait("Please try again: " + why, kind::retry);
            return;
        }
    }
    // The outputs are named once the options hold, so that the last save
    // dialog's OK starts the run; a cancelled one unchecks its box.
    if (!outputs_named())
        return;
    tessellation.tessellation_params = p;
    shell.abort_flag = 0;
    close();
}

void QuortessForm::Cancel_Click()
{
    // Nonzero marks the cancel, where OK_Click leaves 0; the close box takes this path too.
    shell.abort_flag = -1;
    close();
}

void quortess_init(QuortessForm& form)
{
    form.Map = false;
    form.areasize = quortess_detail::view_area_text();
    const MapfilesState& m = mapfiles;
    // The two area options need an area map of version 5.3 or later; otherwise only the full view
    // can be clicked.
    if (m.map_kind != map_kind_code::area || m.map_file_version < 5.3f) {
        form.Framopt.enabled[1] = false;
        form.Framopt.enabled[2] = false;
    }
    if (!form.regular()) {
        form.frames[quortess_frame::type].enabled = false;
        form.frames[quortess_frame::size].enabled = false;
        form.Tesstype.enabled.fill(false);
        form.Tesstype.selected = -1;
        // Any nonzero value gets past the test for a missing side length in OK_Click; the field
        // itself is in a disabled frame.
        form.Inrad = "-1";
        form.Caption = "Create Voronoi Polygons";
        form.vertopt.enabled.fill(false);
        form.frames[quortess_frame::vertices].enabled = false;
    }
}

void tiles_update(QuortessForm& form)
{
    const float b = text2single(form.Inrad);
    const float area = text2single(form.areasize);
    form.Tiles = form.Size = "?";
    // Written as a negation so that a NaN is turned away as well; the results then stay "?".
    if (!(b > 0))
        return;
    // The height of an equilateral triangle of side b. For b = 2 it is 1.732, so a triangle has
    // 1.732, a hexagon, being six of them, 10.392, and the remaining types b squared, 4.
    const double t = b * std::sqrt(3.0) / 2;
    double a = static_cast<double>(b) * b;
    if (form.Tesstype.selected == tile_type_code::triangle)
        a = t * b / 2;
    else if (form.Tesstype.selected == tile_type_code::hexagon)
        a = 3 * b * t;
    const double n = area / a;
    // Keeps a NaN, an infinite or an absurdly large count out of the conversion to an integer. An
    // area of 1000 with hexagons of side 2 gives 96.2, shown as 96.
    if (!(n > 0 && n < 1e8) || !std::isfinite(a))
        return;
    form.Tiles = std::to_string(static_cast<long long>(std::nearbyint(n)));
    std::int32_t width = -15;
    form.Size = trim_blanks(significant2text(0, static_cast<float>(a), width));
}

std::string name_shorten12(std::string& name)
{
    // "LONGFILENAME.006" becomes "LONGNAME.006". The caller's string is changed as well as
    // returned.
    if (name.size() > 12)
        name = name.substr(0, 4) + name.substr(name.size() - 8);
    return name;
}

void tessellation_set()
{
    guarded("tessellation_set", [] {
        // Drops a flag left by an earlier command, which the save dialogs and this command would
        // otherwise take for their own.
        shell.abort_flag = 0;
        statusbar_change(quortess_detail::set_options_prompt);
        QuortessForm form;
        quortess_init(form);
        if (!command_form_shown(form))
            return;
        tessellation_effe();
    });
}

namespace quortess_detail {
namespace {

void front_end(const char* caption, bool precondition, const char* refusal)
{
    menubutton_dump(caption);
    // The view is required of all four commands; the regular one passes true, so it depends on the
    // view alone.
    if (!precondition || workspace.view_is_set == 0) {
        message_wait(refusal, kind::at);
        return;
    }
    tessellation_set();
}

} // namespace
} // namespace quortess_detail

void CreaTessRegu_Go()
{
    quortess_detail::front_end(
        regular_caption, true,
        "In order to 'Create Regular Tessellations' you must set a view in your project or via MapDisplay");
}

void TessVoroMap_Go()
{
    // A path of blanks counts as no active file.
    quortess_detail::front_end(
        voronoi_nodes_caption, !trim_blanks(mapfiles.map_file_path).empty(),
        "In order to create Voronoi polygons around Map File nodes you must activate a Map File and set a view "
        "in your project or via MapDisplay!");
}

void TessVoroOrig_Go()
{
    quortess_detail::front_end(
        voronoi_origins_caption, !trim_blanks(mapfiles.origin_file_path).empty(),
        "In order to 'Create Voronoi Polygons around Origin Locations' you must activate an Origin File and "
        "set a view in your project or via MapDisplay!");
}

void TessVoroDest_Go()
{
    quortess_detail::front_end(
        voronoi_destinations_caption, !trim_blanks(mapfiles.destination_file_path).empty(),
        "In order to 'Create Voronoi Polygons around Destination Locations' you must activate a Destination "
        "File and set a view in your project or via MapDisplay!");
}

namespace quortess_detail {
namespace {
// These constants exist for their initialisers, which connect the menu entries during static
// initialisation, before any menu is used.
const bool regular_menu = connect_menu_command("CreaTessRegu", [](int) { CreaTessRegu_Go(); });
const bool nodes_menu = connect_menu_command("TessVoroMap", [](int) { TessVoroMap_Go(); });
const bool origins_menu = connect_menu_command("TessVoroOrig", [](int) { TessVoroOrig_Go(); });
const bool destinations_menu = connect_menu_command("TessVoroDest", [](int) { TessVoroDest_Go(); });
} // namespace
} // namespace quortess_detail

} // namespace qv
