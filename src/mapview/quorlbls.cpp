// The label settings dialog and the front end of the five label commands.
#include "mapview/quorlbls.h"

#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "platform/numberread.h"
#include "shell/startup.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"

#include <cmath>
#include <cstdlib>

namespace qv {

namespace quorlbls_detail {
namespace {

// Collects the field, colour, font and offsets for map labels and passes them to the drawing code
// through shared globals. A menu item clears abort_flag, runs its file check and calls
// QuorLBLS_init, which fills a QuorLBLsForm to suit the current command and shows it. The handlers
// store what was entered in the form's members and call update() to redraw the preview. OK_Click
// copies the members into label_params and label_rgb and sets confirmed. QuorLBLS_effe then draws,
// provided abort_flag is still 0.
std::string quorlbls_value_text(const dbase::Value& value)
{
    // Numbers are narrowed to float before they become text, so 16777217 reaches single2text as
    // 16777216.
    if (const double* number = std::get_if<double>(&value))
        return single2text(static_cast<float>(*number));
    if (const std::string* text = std::get_if<std::string>(&value))
        return trim_blanks(*text);
    if (const bool* logical = std::get_if<bool>(&value))
        return *logical ? "True" : "False";
    // Any value that is not a number, text or logical ends up here, so callers that want null as
    // empty text must test for it first, as intrazonal_range does.
    return "[Null]";
}

// The smallest and largest intrazonal flow of the flow file; false when it
// cannot be opened (abort_flag set).
bool intrazonal_range(std::string& low, std::string& high)
{
    std::int32_t records = 0, fields = 0;
    dbtable_open(mapfiles.flow_file_path, records, fields);
    // Failure is read from abort_flag alone, so the flag has to be 0 on entry; label_command sees
    // to that. low and high are left untouched here, and the form keeps its "0" texts.
    if (shell.abort_flag != 0)
        return false;
    dbase::Recordset& table = current_recordset();
    // Blanks around a value are dropped, so "12 " and "12" name the same zone. A null becomes
    // empty text, which makes two null zones equal.
    const auto text_of = [&](const std::string& field) {
        const dbase::Value v = table.value(trim_blanks(field));
        return dbase::is_null(v) ? std::string() : trim_blanks(quorlbls_value_text(v));
    };
    // The first matching record sets both bounds; starting from 0 alone would hide a smallest flow
    // above 0. Flows 5, 3, 9 give lowest 5, 3, 3 and highest 5, 5, 9. With no matching record both
    // stay 0.
    bool found = false;
    float lowest = 0, highest = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        if (text_of(mapfiles.flow_origin_field) != text_of(mapfiles.flow_destination_field))
            continue;
        const float size = value_single(table, trim_blanks(mapfiles.flow_size_field));
        if (!found || size < lowest)
            lowest = size;
        if (!found || size > highest)
            highest = size;
        found = true;
    }
    dbtable_unload();
    low = single2text(lowest);
    high = single2text(highest);
    return true;
}

bool is_command(const char* caption)
{
    return command_is(caption);
}

// True for the map command on a map kind below line. QuorLBLS_init makes the same test to offer
// the single entry "LABEL", so the two conditions have to change together.
bool map_labels_on_polygons()
{
    return is_command(label_caption::map) && mapfiles.map_kind < map_kind_code::line;
}

} // namespace
} // namespace quorlbls_detail

// Runs before QuorLBLS_init has set the list, the font or input_dataset_name, which is why the
// intrazonal range is read through mapfiles.flow_file_path. The range is first stored in locals,
// so a failed read leaves LowVal and HighVal at "0".
QuorLBLsForm::QuorLBLsForm()
{
    guarded("QUORLBLS:Form_Load", [&] {
        if (quorlbls_detail::is_command(label_caption::intrazonal)) {
            std::string low, high;
            if (quorlbls_detail::intrazonal_range(low, high)) {
                LowVal = low;
                HighVal = high;
            }
        }
        update();
    });
}

// Rebuilds the preview from the members as they stand, so a handler must store its new value
// before calling this. The offsets go in as raw text, possibly half typed.
void QuorLBLsForm::update()
{
    LabelPreviewValues values;
    values.red = HSBcolor[0];
    values.green = HSBcolor[1];
    values.blue = HSBcolor[2];
    values.x_offset = Xoff;
    values.y_offset = Yoff;
    values.fields = List1;
    values.selected = List1_index;
    // A screen unit of 0 or less is raised to 1 for the preview.
    values.screen_unit = std::max(1, mapview.screen_unit);
    values.white_font = font_of(box_font);
    values.black_font = values.white_font;
    preview = QuorLBLS_update(values);
}

void QuorLBLsForm::List1_Click(int index)
{
    guarded("QUORLBLS:List1_Click", [&] {
        // Nothing selected: nothing to show, and no reason to stop.
        if (index < 0 || static_cast<std::size_t>(index) >= List1.size())
            return;
        List1_index = index;
        const std::string field = trim_blanks(List1[static_cast<std::size_t>(index)]);
        // Polygon labels return before the scan below: QuorLBLS_init offers "LABEL" without
        // setting input_dataset_name for it, so there is no field to scan.
        if (quorlbls_detail::map_labels_on_polygons()) {
            // The visibility test makes the frame's height come off once, however often the entry
            // is clicked: OK_top goes from 5040 to 3345 and form_height from 5460 to 3765.
            if (Frame2_visible) {
                Frame2_visible = false;
                OK_top -= frame2_height;
                Frame3_top = 0;
                form_height -= frame2_height;
            }
            return update();
        }
        dbase::Value minimum, maximum;
        // Reads the dataset named by shell.input_dataset_name, which QuorLBLS_init must have set
        // to the file whose fields are listed.
        dbase_scanfield(trim_blanks(shell.input_dataset_name), field, minimum, maximum);
        LowVal = quorlbls_detail::quorlbls_value_text(minimum);
        HighVal = quorlbls_detail::quorlbls_value_text(maximum);
        update();
    });
}

// Limits the typed number to 0..255 and hands it to HSBcolor_Change, which moves the bar and
// redraws. c must be 0, 1 or 2, as it indexes the arrays unchecked. Typing "300" with the bar at
// 128 sets the box to "255", then the bar to 255 and the box to " 255".
void QuorLBLsForm::TBcolor_Change(int c, const std::string& text)
{
    const char* const traced[3] = {"QUORLBLS:TBred_Change", "QUORLBLS:TBgreen_Change", "QUORLBLS:TBblue_Change"};
    guarded(traced[c], [&] {
        std::string& box = TBcolor[static_cast<std::size_t>(c)];
        box = text;
        double v = number_read_leading(text);
        if (v > 255) {
            box = "255";
            v = 255;
        } else if (v < 0) {
            box = "0";
            v = 0;
        }
        // Rounds to the nearest whole number, with halves going to the even one in the default
        // rounding mode: 126.5 gives 126 and 127.5 gives 128.
        HSBcolor_Change(c, static_cast<int>(std::nearbyint(v)));
    });
}

void QuorLBLsForm::HSBcolor_Change(int c, int value)
{
    const char* const traced[3] = {"QUORLBLS:HSBred_Change", "QUORLBLS:HSBgreen_Change", "QUORLBLS:HSBblue_Change"};
    guarded(traced[c], [&] {
        value = std::clamp(value, 0, 255);
        int& bar = HSBcolor[static_cast<std::size_t>(c)];
        // An unchanged value leaves the box text alone, so typing can go on: with the bar at 12,
        // "12.3" rounds to 12 and stays in the box instead of turning into " 12".
        if (value == bar)
            return;
        bar = value;
        TBcolor[static_cast<std::size_t>(c)] = " " + std::to_string(value);
        update();
    });
}

// Keeps the text exactly as typed, so an unfinished entry such as "-" can stand; OK_Click cleans
// it.
void QuorLBLsForm::Xoff_Change(const std::string& text)
{
    guarded("QUORLBLS:xoff_Change", [&] {
        Xoff = text;
        update();
    });
}

void QuorLBLsForm::Yoff_Change(const std::string& text)
{
    guarded("QUORLBLS:yoff_Change", [&] {
        Yoff = text;
        update();
    });
}

void QuorLBLsForm::CBfont_Click()
{
    guarded("QUORLBLs:CBfont_Click", [&] {
        // font_change works on the global text_font, so the preview font is lent to it and the old
        // one is kept for a cancelled choice.
        const TextFont old = text_font;
        const std::int16_t flag = shell.abort_flag;
        text_font = box_font;
        font_change();
        // A cancel is recognised by abort_flag having changed. The flag has to be put back,
        // because QuorLBLS_init draws only when it is 0.
        if (shell.abort_flag != flag) {
            // A cancelled choice keeps the font and the command.
            text_font = old;
            shell.abort_flag = flag;
            return;
        }
        box_font = text_font;
        box_font.name = trim_blanks(box_font.name);
        update();
    });
}

void QuorLBLsForm::OK_Click()
{
    guarded("QUORLBLS:OKClick", [&] {
        // The cleaned offsets go through the change handlers so that the boxes and the preview
        // match them even when the check below keeps the dialog open.
        Xoff_Change(numtext_clean(Xoff));
        Yoff_Change(numtext_clean(Yoff));
        const bool intrazonal = quorlbls_detail::is_command(label_caption::intrazonal);
        const bool chosen = List1_index >= 0 && static_cast<std::size_t>(List1_index) < List1.size();
        // The intrazonal command hides the list and needs no selection; its field is then stored
        // as 25 blanks.
        if (!intrazonal && !chosen) {
            message_wait("Select a database field first", kind::retry);
            return;
        }
        label_params.x_offset = text2single(Xoff);
        label_params.y_offset = text2single(Yoff);
        std::string field = chosen ? List1[static_cast<std::size_t>(List1_index)] : "";
        // The field is stored at a fixed width of 25: "ZONE" gets 21 blanks added, and a longer
        // name is cut.
        field = field.substr(0, 25);
        field.resize(25, ' ');
        label_params.field = field;
        label_rgb = {HSBcolor[0], HSBcolor[1], HSBcolor[2]};
        // The font of the common font dialog: the one chosen last, or the
        // preview's when none was ever chosen.
        if (trim_blanks(text_font.name).empty())
            text_font.name = box_font.name;
        // Tells QuorLBLS_init that the dialog ended with OK; closing by any other handler leaves
        // it false.
        confirmed = true;
        close();
    });
}

// Serves the Cancel button and, through close_box, the window's close box. The flag of -1 also
// keeps QuorLBLS_init from drawing.
void QuorLBLsForm::Command1_Click()
{
    shell.abort_flag = -1;
    close();
    statusbar_change(1);
}

void QuorLBLS_init()
{
    guarded("QuorLBLS_init", [&] {
        QuorLBLsForm form;
        // The map picture prints in the text font, the program's when it has none.
        form.box_font = text_font;
        if (trim_blanks(form.box_font.name).empty())
            form.box_font.name = trim_blanks(program_font());
        if (quorlbls_detail::is_command(label_caption::origin) ||
            quorlbls_detail::is_command(label_caption::destination)) {
            const bool origins = quorlbls_detail::is_command(label_caption::origin);
            shell.input_dataset_name =
                path_expand(origins ? mapfiles.origin_file_path : mapfiles.destination_file_path);
            // No entry is selected yet: List1_index stays -1, so OK_Click asks for a field until
            // one is clicked.
            ListControl list;
            loadvarlist(shell.input_dataset_name, list, 0);
            form.List1 = list.items;
        } else if (quorlbls_detail::is_command(label_caption::map) && mapfiles.map_kind < map_kind_code::line) {
            form.List1 = {"LABEL"};
            // Selects the single entry in advance and folds away the field frame, so OK works
            // without a choice.
            form.List1_Click(0);
        } else if (quorlbls_detail::is_command(label_caption::map)) {
            shell.input_dataset_name = path_expand(attribute_table_name(trim_blanks(mapfiles.map_file_path), false));
            ListControl list;
            loadvarlist(shell.input_dataset_name, list, 0);
            form.List1 = list.items;
        } else if (quorlbls_detail::is_command(label_caption::intrazonal)) {
            shell.input_dataset_name = path_expand(mapfiles.flow_file_path);
            // Without intrazonal flow there is nothing to label: the dialog is never shown and the
            // status bar is reset.
            if (mapfiles.intrazonal_flow_total <= 0) {
                message_wait("Sorry: Dataset " + trim_blanks(mapfiles.flow_file_path) +
                                 " contains no intrazonal interaction data",
                             kind::regret);
                statusbar_change(1);
                return;
            }
            form.Label12 = "Intra from:";
            form.List1_visible = false;
        } else if (quorlbls_detail::is_command(label_caption::flow)) {
            shell.input_dataset_name = path_expand(mapfiles.flow_file_path);
            ListControl list;
            loadvarlist(shell.input_dataset_name, list, 0);
            form.List1 = list.items;
        }
        form.Filename = path_filename(shell.input_dataset_name);
        // The constructor drew its preview before box_font was set, so it has to be drawn again
        // here.
        form.update();
        statusbar_change(6);
        ui_driver().show_form(form);
        if (form.confirmed && shell.abort_flag == 0)
            QuorLBLS_effe();
    });
}

namespace quorlbls_detail {
namespace {

// The menu items: the file the variant needs, then the dialog.
void label_command(void (*check)())
{
    // A cancelled dialog leaves -1 behind; without this reset the test below would refuse the next
    // label command.
    shell.abort_flag = 0;
    check();
    if (shell.abort_flag == 0)
        QuorLBLS_init();
}

// The array exists for its initialisers, which connect the menu items at program start. The flow
// and intrazonal items share one file check; QuorLBLS_init tells them apart by the current
// command.
const bool label_items[] = {
    connect_menu_command("DispLabeMap", [](int) { label_command([] { Mapfile_check(0); }); }),
    connect_menu_command("DispLabeOrig", [](int) { label_command(&Originfile_check); }),
    connect_menu_command("DispLabeDest", [](int) { label_command(&Destinationfile_check); }),
    connect_menu_command("DispLabeFlow", [](int) { label_command(&Flowfile_check); }),
    connect_menu_command("DispLabeIntr", [](int) { label_command(&Flowfile_check); }),
};

} // namespace
} // namespace quorlbls_detail

} // namespace qv
