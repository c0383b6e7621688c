// The Select Objects commands: subset1_set finds the file's attribute table,
// checks it, and either lets the analyst choose in QuorAttr and the range
// dialog, or, in a batch, loads the logged field and turns the method code
// into bounds. Also the menu front ends of the three commands.
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "platform/file_lookup.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "selection/quorattr.h"
#include "selection/quorends.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "shell/folders.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "symbols/quorrang.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"

namespace qv {

namespace subset1_detail {
namespace {

// Takes a selection or shading command from its file to its bounds or executor. subset1_set picks
// the table by the current command, opens it and, for a polygon map, compares it with the areas.
// An interactive run then goes through dialog_loop, which starts the executor itself, while a
// batch run only leaves method and bounds in tables and mapview. Failure and cancelling travel in
// shell.abort_flag, so it is tested after the steps that can set it and cleared where the command
// may carry on. The table stays open until the dialog or the batch preparation is done.
bool shading_command()
{
    return command_is_caption(sele_caption::gradient_shading) || command_is_caption(sele_caption::interval_shading) ||
           command_is_caption(sele_caption::gradient_drawing);
}

// The map file's attribute table: folder, seven characters of the name
// padded with zeros, "1." for polygons or "3." for lines, the extension.
std::string map_table_path()
{
    const std::string path = trim_blanks(mapfiles.map_file_path);
    const std::string file = path_filename(path);
    std::string base = file;
    // The extension goes first so that the zeros pad the bare name: AB.MAP becomes AB00000, and a
    // polygon map then gets AB000001. plus the table extension. Names longer than seven characters
    // are cut.
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    // Found ignoring case, as the map's other members are.
    return file_lookup_nocase(
        path_expand(path.substr(0, path.size() - file.size()) + (trim_blanks(base) + "000000").substr(0, 7) +
                    (mapfiles.map_kind == map_kind_code::area ? "1." : "3.") + tables.db_extension));
}

// A polygon map's attribute table holds one record per area, in area order,
// its first field the area's label; a message and false otherwise.
bool table_matches_areas(const std::string& table)
{
    const std::string map = trim_blanks(mapfiles.map_file_path);
    mapfile_open(map, mapfile_mode::read);
    if (shell.abort_flag != 0)
        return false;
    // Shows the reason, raises the abort flag and returns false, so that each check below can
    // refuse in one return statement.
    const auto refuse = [](const std::string& text) {
        message_wait(text, kind::ok);
        shell.abort_flag = -1;
        return false;
    };
    // Equal counts are required before the loop, because it steps through areas and records
    // together and pairs them by position alone.
    const std::int32_t areas = member_record_count(mapfile_number::areas);
    if (areas != tables.table_record_count)
        return refuse("Number or records (" + std::to_string(tables.table_record_count) + ") in file " + table +
                      " doesn't match \nnumber of map objects (" + std::to_string(areas) + ")");
    dbase::Recordset& records = current_recordset();
    if (records.field_count() < 1)
        return refuse("Record 1 from file " + table + " doesn't match " + map);
    records.move_first();
    // Areas count from 1 while the label field has index 0. The record cursor moves in the loop
    // header, so it stays level with i.
    for (std::int32_t i = 1; i <= areas; ++i, records.move_next()) {
        const std::string expected = trim_blanks(area_get(i).label);
        const dbase::Value value = records.value(0);
        if (dbase::is_null(value))
            return refuse("Empty Record " + std::to_string(i) + " in file " + table + " doesn't match " + map +
                          "\nExpected: " + expected);
        const std::string found = trim_blanks(value_text(value));
        // Only surrounding blanks are forgiven: labels that differ in case or inner spacing refuse
        // the whole table.
        if (found != expected)
            return refuse("Record " + std::to_string(i) + " from file " + table + " doesn't match " + map +
                          "\nFound: " + found + "Expected: " + expected);
    }
    return true;
}

void load_field()
{
    tables.field_table_order = -1;
    // Fills the last argument of the call; nothing here reads it afterwards.
    float total = 0;
    Dbase_Field2Mem(trim_blanks(tables.field_source_file), trim_blanks(mapview.attribute_field), object_values, total);
}

// The logged method code turned into bounds from the loaded field.
void batch_bounds(bool shading)
{
    // References into mapview, so the assignments below set the bounds directly. A code that names
    // one side leaves the other as it was: RNGMIN on a field running from 2 to 90 sets the lower
    // bound to 2 and does not touch the upper.
    float& lo = mapview.cutoff_min;
    float& hi = mapview.cutoff_max;
    const float minimum = tables.range_min, maximum = tables.range_max, lowest = tables.field_lowest_positive;
    std::string& method = tables.select_method;
    const std::string code = trim_blanks(method);
    if (shading) {
        if (code == "MINIMUM")
            lo = minimum;
        else if (code == "LOWPOS")
            lo = lowest;
        else if (code == "LOWMAX")
            lo = lowest, hi = maximum;
        else if (code == "MINIMAX")
            lo = minimum, hi = maximum;
        else if (code == "MAXIMUM")
            hi = maximum;
        // Shading leaves before the rewrite at the end, so select_method keeps its logged code.
        return;
    }
    // The single-value codes make both bounds equal. With values from 2 to 90, MAXIMUM gives 90 to
    // 90, whereas RMINMAX gives 2 to 90.
    if (code == "MINIMUM")
        lo = hi = minimum;
    else if (code == "LOWPOS")
        lo = hi = lowest;
    else if (code == "MAXIMUM")
        lo = hi = maximum;
    else if (code == "RNGMIN")
        lo = minimum;
    else if (code == "RNGLOW")
        lo = lowest;
    else if (code == "RLOWMAX")
        lo = lowest, hi = maximum;
    else if (code == "RMINMAX")
        lo = minimum, hi = maximum;
    else if (code == "RNGMAX")
        hi = maximum;
    // Once the bounds are set, the other codes are all plain ranges. The test uses the copy in
    // code, since method is about to be overwritten.
    if (code != "MINIMUM" && code != "LOWPOS" && code != "MAXIMUM")
        method = "RANGE";
}

bool range_code(const std::string& code)
{
    // These are the codes that need the field loaded in a batch; LIST, RANDOM and LOCATIO fall
    // through to false. LOWMAX and MINIMAX are absent because subset1_set tests for a shading
    // command first.
    for (const char* c : {"MAXIMUM", "RNGMAX", "RMINMAX", "RLOWMAX", "RNGMIN", "RNGLOW", "MINIMUM", "LOWPOS", "RANGE"})
        if (code == c)
            return true;
    return false;
}

// The method dialog and its follow-up until a selection runs or the
// analyst cancels.
void dialog_loop(QuorAttrFields& attr)
{
    // The folder is what remains after taking the length of the file name off the path: 13
    // characters with a 5-character name leave the first 8, separator included.
    attr.FolderInfo = trim_blanks(tables.field_source_file)
                          .substr(0, trim_blanks(tables.field_source_file).size() -
                                         path_filename(trim_blanks(tables.field_source_file)).size());
    attr.FileInfo = path_filename(trim_blanks(tables.field_source_file));
    attr.RecCount = " " + std::to_string(tables.table_record_count);
    attr.FldCount = " " + std::to_string(tables.table_field_count);
    attr.CBXattr_items.clear();
    for (const dbase::Field& field : current_recordset().fields())
        attr.CBXattr_items.push_back(field.name);
    // The attribute field may come from an earlier selection on another table, so it is offered
    // only if this table has a field of exactly that name.
    if (std::find(attr.CBXattr_items.begin(), attr.CBXattr_items.end(), trim_blanks(mapview.attribute_field)) ==
        attr.CBXattr_items.end())
        attr.CBXattr_text = "[!Select...]";
    else
        attr.CBXattr_text = trim_blanks(mapview.attribute_field);
    // Each pass shows the method dialog once. A continue brings the analyst back to it, and a
    // return ends the command.
    for (;;) {
        statusbar_change(9);
        attr.CutOff = attr.CutOff.empty() ? "1" : attr.CutOff;
        QuorAttrForm shown;
        // The form is new on each pass, so only its QuorAttrFields part is copied in and, after
        // showing, back out. That keeps the analyst's entries when the dialog comes up again.
        static_cast<QuorAttrFields&>(shown) = attr;
        ui_driver().show_form(shown);
        attr = shown;
        if (shell.abort_flag)
            return;
        const std::string method = trim_blanks(tables.select_method);
        if (method == "RANDOM")
            return subset_random_effe();
        if (method == "LOCATIO")
            return subset_location_effe();
        if (method == "LIST") {
            message_init("Loading field " + trim_blanks(mapview.attribute_field) + " from " + attr.FileInfo);
            QuorEndsForm ends;
            ends.map_command = command_is_caption(sele_caption::map);
            ends.map_kind = mapfiles.map_kind;
            quorends_init(ends, selection_file().code);
            statusbar_change(9);
            if (shell.abort_flag)
                return;
            ui_driver().show_form(ends);
            if (shell.abort_flag)
                continue;
            return subset_list_effe();
        }
        // The methods left over work on bounds and need the loaded values. A failed load ends the
        // command, unlike a cancelled range dialog, which returns to the method dialog.
        load_field();
        if (shell.abort_flag) {
            shell.abort_flag = 0;
            return;
        }
        tables.model_origin_field = trim_blanks(mapview.attribute_field).substr(0, 10);
        std::string kind = selection_file().code;
        QuorrangForm range;
        // Runs even when the range dialog will not be shown, because MINIMUM and MAXIMUM read
        // their value from the form's SelMin and SelMax.
        quorrang_init(range, kind);
        if (shell.abort_flag) {
            shell.abort_flag = 0;
            continue;
        }
        if (method == "RANGE") {
            ui_driver().show_form(range);
        } else if (method == "MINIMUM" || method == "MAXIMUM") {
            // Equal bounds turn the range executor into a search for one value: a SelMin of 2.5
            // selects from 2.5 to 2.5.
            mapview.cutoff_min = mapview.cutoff_max = text2single(method == "MINIMUM" ? range.SelMin : range.SelMax);
            mapview.subset_type_flags[0] = -1;
        } else {
            // Any method not handled above lands here and uses the lowest positive value for both
            // bounds.
            mapview.cutoff_min = mapview.cutoff_max = mapview.range_lowest_positive;
            mapview.subset_type_flags[0] = -1;
        }
        if (shell.abort_flag) {
            shell.abort_flag = 0;
            continue;
        }
        return subset_range_effe();
    }
}

} // namespace
} // namespace subset1_detail

// Expects current_command to be set and, in a batch, select_method and the attribute field as
// well. A batch run starts no executor here; an interactive one does so inside dialog_loop.
void subset1_set()
{
    guarded("subset1_set", [] {
        const bool batch = project.batch_file_number > 0;
        QuorAttrForm attr;
        if (!batch) {
            std::string caption = trim_blanks(shell.current_command);
            attr.Caption = name_capitalize(caption);
            attr.Form_Load();
        }
        auto& model = selection.model_selection;
        // Stays at -1 for a command that is none of the three files' or a shading one, which keeps
        // the size limit below from applying.
        std::int32_t count = -1;
        bool map_objects = false;
        if (command_is_caption(sele_caption::destination)) {
            model[0] = -1;
            tables.field_source_file = mapfiles.destination_file_path;
            count = mapfiles.destination_count;
        } else if (command_is_caption(sele_caption::map) || subset1_detail::shading_command()) {
            // Shading works on the map's own table, so it shares this branch and also gets the
            // area check for polygon maps.
            map_objects = true;
            model[0] = -1;
            tables.field_source_file = subset1_detail::map_table_path();
            count = mapfiles.map_object_count;
        } else if (command_is_caption(sele_caption::origin)) {
            model[0] = -1;
            tables.field_source_file = mapfiles.origin_file_path;
            count = mapfiles.origin_count;
        } else {
            // Any other command keeps the field_source_file already set and takes its category
            // from model[1].
            model[0] = model[1];
        }
        // From 65537 objects on, the list method is disabled and the range method preselected;
        // exactly 65536 still allows a list.
        if (!batch && count > 65536) {
            attr.list_enabled = false;
            attr.method = method_range;
        }
        float size = 0;
        // Cleared first, so that a flag left by an earlier command is not mistaken for a failed
        // file check. A size below 1 refuses an empty file as well as a missing one.
        shell.abort_flag = 0;
        filename_check(trim_blanks(tables.field_source_file), size);
        if (size < 1 || shell.abort_flag) {
            message_wait("Can't select map objects because file\r\n" +
                             path_expand(trim_blanks(tables.field_source_file)) + " is missing!",
                         kind::ok);
            shell.abort_flag = -1;
            statusbar_change(prompt::idle);
            return;
        }
        // Fills the record and field counts that the area check, the dialog and the sizing of
        // object_values rely on.
        dbtable_open(trim_blanks(tables.field_source_file), tables.table_record_count, tables.table_field_count);
        if (shell.abort_flag) {
            statusbar_change(prompt::idle);
            return;
        }
        if (map_objects && mapfiles.map_kind == map_kind_code::area &&
            !subset1_detail::table_matches_areas(trim_blanks(tables.field_source_file))) {
            // The table is already open at this point, so this early exit has to unload it itself.
            dbtable_unload();
            statusbar_change(prompt::idle);
            return;
        }
        // Every value empty again; made anew rather than assigned one by one.
        object_values.clear();
        // One element more than there are records. The max keeps a negative count from wrapping to
        // a huge size in the cast; it then gives a single element.
        object_values.resize(static_cast<std::size_t>(std::max(tables.table_record_count, 0)) + 1);
        if (batch) {
            const bool shading = subset1_detail::shading_command();
            if (shading || subset1_detail::range_code(trim_blanks(tables.select_method))) {
                subset1_detail::load_field();
                if (!shell.abort_flag)
                    subset1_detail::batch_bounds(shading);
            }
        } else {
            subset1_detail::dialog_loop(attr);
        }
        dbtable_unload();
        statusbar_change(prompt::idle);
    });
}

namespace subset1_detail {
namespace {

// The menu front end: the file must be active in the project.
void select_objects(void (*check)())
{
    // The check reports through the abort flag, so an old value must be gone before it runs.
    shell.abort_flag = 0;
    check();
    if (shell.abort_flag)
        return;
    subset1_set();
}

// The array exists for its initialisers, which connect the menu commands at program start.
const bool items[] = {
    connect_menu_command("MainSeleMap", [](int) { select_objects([] { Mapfile_check(0); }); }),
    connect_menu_command("MainSeleOrig", [](int) { select_objects(&Originfile_check); }),
    connect_menu_command("MainSeleDest", [](int) { select_objects(&Destinationfile_check); }),
};

} // namespace
} // namespace subset1_detail

} // namespace qv
