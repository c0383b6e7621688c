// Front ends of the shading, gradient and hull commands.
#include "cosmetics/shadingcmd.h"

#include "cosmetics/quorsymb.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/discrete.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "project/state.h"
#include "selection/quorattr.h"
#include "selection/sections.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "symbols/quorrang.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"

namespace qv {

namespace shadingcmd_detail {
namespace {

// Runs the menu commands that colour or draw map objects by a field of the attribute table. Each
// command readies the table and shows the field dialog; the gradient and interval commands then
// load the chosen field into object_values and show the range dialog before subset_range_effe,
// while the discrete and hull commands go straight to draw_effe. Steps report to each other
// through shell.abort_flag, and mapview.draw_kind tells the executor which drawing is meant. The
// menu items and the hull hook are connected by the array at the end.
constexpr const char* field_help = "Select any field by name. Click OK to continue";

// The field dialog as quorattr_init left it, with the table's fields; false
// (and abort_flag -1) when the table was refused or offers no field.
bool field_dialog(QuorAttrFields& attr, bool numeric, const char* empty_message)
{
    // quorattr_init hands back the record count here and leaves the rest in the shared quorattr,
    // from which only the file names and counts are copied; other settings in attr keep their
    // defaults unless set below.
    std::int32_t records = 0;
    quorattr_init(records);
    tables.table_record_count = records;
    if (shell.abort_flag != 0 || !quorattr.loaded) {
        shell.abort_flag = -1;
        return false;
    }
    attr.FolderInfo = quorattr.FolderInfo;
    attr.FileInfo = quorattr.FileInfo;
    attr.RecCount = quorattr.RecCount;
    attr.FldCount = quorattr.FldCount;
    // The List method reads every value into a list: not for huge maps.
    if (mapfiles.map_object_count > 65536 && project.batch_file_number == 0) {
        // Exactly 65536 objects still keep the List method and 65537 lose it, but only while
        // batch_file_number is 0.
        attr.list_enabled = false;
        attr.method = method_range;
    }
    // One entry more than there are records: 10 records give 11 entries, and a zero or negative
    // count still gives one.
    object_values.assign(static_cast<std::size_t>(std::max(records, 0)) + 1, dbase::Value());
    ListControl combo;
    LoadVarCombo(trim_blanks(tables.field_source_file), combo, numeric ? 1 : 0, tables.table_record_count,
                 tables.table_field_count);
    attr.CBXattr_items = combo.items;
    // A null empty_message lets the dialog open even with no field to offer, so such a caller must
    // check for an empty field name itself.
    if (combo.items.empty() && empty_message != nullptr) {
        message_wait(empty_message + trim_blanks(tables.field_source_file), kind::ok);
        shell.abort_flag = -1;
        statusbar_change(1);
        return false;
    }
    if (!combo.items.empty())
        attr.CBXattr_text = "[Select!]";
    attr.method = method_range;
    attr.method_frame_visible = false;
    attr.field_frame_visible = true;
    attr.number_frame_visible = false;
    return true;
}

// Shows the field dialog with `attr`, keeping what it holds for the next showing.
void show_field_dialog(QuorAttrFields& attr)
{
    statusbar_change(9);
    QuorAttrForm shown;
    // Only the QuorAttrFields part is copied in and back out; the form object itself is new at
    // each showing.
    static_cast<QuorAttrFields&>(shown) = attr;
    ui_driver().show_form(shown);
    attr = shown;
}

// The three commands of the range dialog: field, range, and the executor.
void gradient_front(std::int16_t kind, const char* caption, bool interval_check)
{
    mapview.draw_kind = kind;
    QuorAttrFields attr;
    if (!field_dialog(attr, true, "No numeric fields present in "))
        return;
    attr.field_frame_caption = caption;
    attr.LBhelp = field_help;
    // One pass is one trip through both dialogs. A cancelled field dialog or a failed field read
    // leaves the loop, while going back from the range dialog repeats it with the earlier choices
    // still in attr.
    for (;;) {
        show_field_dialog(attr);
        if (shell.abort_flag != 0)
            break;
        tables.field_table_order = -1;
        float total = 0;
        Dbase_Field2Mem(trim_blanks(tables.field_source_file), trim_blanks(mapview.attribute_field), object_values,
                        total);
        if (shell.abort_flag != 0) {
            shell.abort_flag = 0;
            break;
        }
        // A dBASE field name has at most ten characters, so the name is cut to that length.
        tables.model_origin_field = trim_blanks(mapview.attribute_field).substr(0, 10);
        std::string object_kind = "P";
        QuorrangForm range;
        quorrang_init(range, object_kind);
        if (shell.abort_flag == 0)
            ui_driver().show_form(range);
        // Unloading comes before the flag is tested, so it happens whether the range was accepted
        // or not.
        dbtable_unload();
        // "&Back", or a range that makes no intervals: the field dialog again.
        if (shell.abort_flag == 0 && interval_check &&
            (mapview.cutoff_max == mapview.cutoff_min || mapview.range_interval_width == 0))
            shell.abort_flag = -1;
        if (shell.abort_flag != 0) {
            // The flag must be cleared before the next pass, or field_dialog's successor would
            // read the old refusal as a cancel.
            shell.abort_flag = 0;
            continue;
        }
        subset_range_effe();
        break;
    }
    statusbar_change(1);
}

} // namespace
} // namespace shadingcmd_detail

void gradshade_set()
{
    guarded("gradshade_set", [] { shadingcmd_detail::gradient_front(3, "Derive Gradient From", false); });
}

void Inteshade_set()
{
    guarded("Inteshade_set", [] { shadingcmd_detail::gradient_front(3, "Set intervals using", true); });
}

void GradientDraw_set()
{
    guarded("GradientDraw_set", [] {
        Mapfile_check(2);
        if (shell.abort_flag == 0)
            shadingcmd_detail::gradient_front(5, "Derive Gradient From", false);
    });
}

void attributehull_set()
{
    guarded("attributehull_set", [] {
        mapview.draw_kind = 13;
        QuorAttrFields attr;
        if (shadingcmd_detail::field_dialog(attr, false, "No fields present in ")) {
            shadingcmd_detail::show_field_dialog(attr);
            if (shell.abort_flag != 0) {
                shell.abort_flag = 0;
            } else {
                draw_effe();
            }
        }
        statusbar_change(1);
    });
}

void DiscreteDraw_set()
{
    guarded("DiscreteDraw_set", [] {
        // Shading and drawing share this front end; the caption of the running command tells them
        // apart only after the dialog.
        QuorAttrFields attr;
        if (!shadingcmd_detail::field_dialog(attr, false, nullptr))
            return;
        attr.number_frame_visible = true;
        attr.field_frame_caption = "Differentiate Using";
        // The leading blank separates the number from "upto" in the help text. With 5 legend
        // classes in use, n is " 27", which also becomes the proposed CutOff.
        const std::string n = " " + std::to_string(32 - mapview.legend_count);
        attr.LBhelp = "Discrete draw can currently handle upto" + n + " different legend classes";
        if (mapview.legend_count > 0)
            attr.LBhelp += " (maximum is 32 on a clean sheet)";
        attr.LBhelp += "; should more classes occur then the symbology of the first legend class will be used "
                       "again. And so on. You may enter a lower number for different classes to be distinguished.";
        attr.CutOff = n;
        shadingcmd_detail::show_field_dialog(attr);
        // The name can be empty here because field_dialog was given no message for a table without
        // fields.
        if (shell.abort_flag == 0 && !trim_blanks(mapview.attribute_field).empty()) {
            // The draw executor writes the DRAW section around them.
            mapview.draw_kind = command_is(draw_caption::discrete_drawing) ? 5 : 3;
            draw_effe();
        }
        statusbar_change(1);
    });
}

namespace shadingcmd_detail {
namespace {
// The values are not read; building the array at program start is what connects the commands.
const bool front_ends[] = {
    connect_menu_command("MainDispGrad", [](int) { gradshade_set(); }),
    connect_menu_command("MainDispInte", [](int) { Inteshade_set(); }),
    connect_menu_command("MapsLineGrad", [](int) { GradientDraw_set(); }),
    connect_menu_command("MainDispDisc", [](int) { DiscreteDraw_set(); }),
    connect_menu_command("MapsLineDisc", [](int) { DiscreteDraw_set(); }),
    // The hull starts in the picker, which comes back here with the class.
    connect_menu_command("DrawHullAttr",
                         [](int) {
                             mapview.draw_kind = 13;
                             quorsymb_init();
                         }),
    attributehull_set_hook.fill([] { attributehull_set(); }),
};
} // namespace
} // namespace shadingcmd_detail

} // namespace qv
