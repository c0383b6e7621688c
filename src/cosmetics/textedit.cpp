// The map title switch, the text dialog Quortext and the CHANGE TEXT and
// MAP TITLE ACTIVATION sections.
#include "cosmetics/mapcosmetics.h"

#include "cosmetics/palette.h"

#include "mapview/hooks.h"
#include "mapview/labels.h"
#include "mapview/mapobjects.h"
#include "mapview/mappage.h"
#include "mapview/scalebar.h"
#include "mapview/state.h"
#include "platform/state_registry.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/startup.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/typednumber.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <stdexcept>
#include <QFont>
#include <QPainter>

#include <cmath>
#include <optional>

namespace qv {

// Switches the map title on and off and edits the texts of the scalebar, legend title, map title
// and legend entries, from the dialog or from a batch file's sections. Both routes fill the same
// shared state (shell.current_command, text_edit and text_font), and change_text_effe then logs it
// and applies it to the map. A target number picks the label: -1 scalebar, -2 legend title, -3 map
// title, 0 and up an index into the legend entries. The dump functions write the keys the load
// functions read back, so the two must change together. Static initialisers at the end connect it
// all to the menus, sections and hooks.
TextEditState text_edit;

namespace textedit_detail {
namespace {

// Stands after text_edit because objects of one source file are initialised in the order they are
// written.
const bool text_edit_reset = register_state_reset([] { text_edit = TextEditState{}; });

constexpr const char* default_title = "?? Map Title ??";

MenuItemState& title_item()
{
    // The check mark of this menu item is the title's on/off state; maptitle_effe, the dump and
    // the load work on it and keep no flag of their own.
    return menu_item("OptiMapCTitl");
}

std::string trim_left(const std::string& text)
{
    // Strips blanks but not tabs. A text of blanks alone finds no start and gives an empty string.
    const std::size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The caption of a target's label.
std::string caption_of(int target)
{
    // A number past the legend's end, or one below -3, gives an empty caption instead of an access
    // outside the entries.
    switch (target) {
    case -1: return map_objects.ScalebarText;
    case -2: return map_objects.Legend;
    case -3: return map_objects.MapTitle;
    default: {
        const auto& entries = mapview.legend_entries;
        return target >= 0 && static_cast<std::size_t>(target) < entries.size()
                   ? entries[static_cast<std::size_t>(target)].text
                   : std::string();
    }
    }
}

// The size of a target's label on the page, in twips. The scalebar's text
// label is as wide as the scalebar and one line high.
QSizeF label_size(int target)
{
    // The scalebar returns at once, its width being used unscaled; the other labels are pixel
    // rectangles that the last line scales to twips.
    QRect label;
    switch (target) {
    case -1: return {map_objects.Scalebar.Width, static_cast<double>(mapview.page.text_line_height)};
    case -2: label = legend_title_rect(); break;
    case -3: label = map_title_rect(); break;
    default: label = legend_text_rect(target); break;
    }
    return QSizeF(label.size()) * twips_per_pixel;
}

// The scalebar's bar drawn again with `text` under it in `font`.
void scalebar_print(const std::string& text, const TextFont* font)
{
    // Without a picture there is nothing to draw on. Otherwise the bar is redrawn first, which
    // also sets `left` and `u`, the offset and unit by which the text is placed.
    QImage& picture = map_objects.scalebar_image;
    if (picture.isNull())
        return;
    std::int32_t left = 0;
    float u = 0;
    scalebar_draw(picture, mapview.screen_unit, left, u);
    // No font means no text: the bar stays as just redrawn.
    if (!font)
        return;
    QPainter painter(&picture);
    painter.setFont(font_of(*font));
    painter.setPen(Qt::black);
    const QString shown = QString::fromLatin1(text.c_str());
    const double width = painter.fontMetrics().horizontalAdvance(shown);
    // The text is centred on 2.5 screen units right of `left`: a text 40 pixels wide starts 20
    // before that point. drawText takes the baseline, so adding the ascent puts the top of the
    // letters at 18 * u.
    painter.drawText(QPointF(2.5 * mapview.screen_unit + left - width / 2, 18 * u + painter.fontMetrics().ascent()),
                     shown);
}

} // namespace
} // namespace textedit_detail

// Map title ---------------------------------------------------------------

void maptitle_effe()
{
    // The section lives outside the guarded block and so stays open until the function returns,
    // after the hook has been called.
    std::optional<LogSection> section;
    guarded("maptitle_effe", [&] {
        section.emplace("MAP TITLE ACTIVATION");
        // Has to run before the toggle, since the dump logs the opposite of the present mark. With
        // the title off it logs TRUE, and the lines below then switch it on.
        maptitle_dump();
        MenuItemState& item = textedit_detail::title_item();
        item.checked = !item.checked;
        // Switching on puts in the default title and not an earlier text; a replay gets its own
        // wording from a CHANGE TEXT section that follows.
        map_objects.MapTitle = item.checked ? textedit_detail::default_title : "";
    });
    call_if_filled(map_picture_changed_hook);
}

void maptitle_dump()
{
    if (!log_writing())
        return;
    log_key("ACTIVATION:");
    // Inverted on purpose: the log holds the state the toggle is about to produce, and
    // maptitle_load inverts it once more.
    bool2text(!textedit_detail::title_item().checked);
}

void maptitle_load()
{
    TraceFrame frame("maptitle_load");
    section_read("MAP TITLE ACTIVATION", [](const std::string& key) {
        if (key != "# ACTIVATION:")
            return false;
        // Preset to the opposite, so that the toggle ends in the logged state.
        const std::string value = to_upper(trim_blanks(batch_value()));
        // TRUE clears the mark so that maptitle_effe sets it. A value that is neither word leaves
        // the mark alone, and the toggle then flips whatever state the map is in.
        if (value == "TRUE")
            textedit_detail::title_item().checked = false;
        else if (value == "FALSE")
            textedit_detail::title_item().checked = true;
        menubutton_dump("Map &Title");
        return true;
    });
}

// The text dialog -----------------------------------------------------------

void QuortextForm::Command1_Click()
{
    guarded("Quortext.Command1_Click", [&] {
        // The edited text and font have to be in the shared state before change_text_effe runs, as
        // it takes no arguments. The command and target it also needs were stored by
        // quortext_init.
        text_edit.edit_text = Text1;
        text_font = Text1_font;
        close();
        change_text_effe();
    });
}

void QuortextForm::Command3_Click()
{
    guarded("Quortext.Command3_Click", [&] {
        const TextFont kept = text_font;
        // font_change reports through the shared text_font and the abort flag. The flag's old
        // value is kept so that a change can be read as a cancelled choice and then undone, and
        // the cancellation does not pass for an abort of the whole command.
        const std::int16_t flag = shell.abort_flag;
        text_font = Text1_font;
        font_change();
        if (shell.abort_flag != flag) {
            // A cancelled choice keeps the text's font.
            text_font = kept;
            shell.abort_flag = flag;
            return;
        }
        Text1_font = text_font;
        Text1_font.name = trim_blanks(Text1_font.name);
    });
}

void quortext_init(int target)
{
    // Fills the form from the target's label and stores command, target, text and font before the
    // form is shown, because its buttons work on that shared state. A legend entry gets no caption
    // of its own here, and change_text_effe finds it by calc_target.
    guarded("quortext_init", [&] {
        QuortextForm form;
        if (target == -3)
            form.Caption = "Edit Map Title Text";
        else if (target == -2)
            form.Caption = "Edit Legend Title Text";
        else if (target == -1)
            form.Caption = "Edit Scalebar Text";
        // The text box is 120 twips narrower and 120 higher than the label: 2000 by 300 gives 1880
        // by 420. A label of 120 or less would leave no width, so the form then keeps its own
        // size.
        if (const QSizeF label = textedit_detail::label_size(target); label.width() > 120 && label.height() > 0) {
            form.Text1_Width = label.width() - 120;
            form.Text1_Height = label.height() + 120;
        }
        form.Label1 = std::to_string(target);
        form.Text1 = textedit_detail::caption_of(target);
        const auto& entries = mapview.legend_entries;
        // A null pointer stands for a target without a label; the form then starts from a default
        // TextFont, whose name is filled in below if it is blank.
        const TextFont* label_font = target == -3   ? &map_objects.MapTitle_font
                                     : target == -2 ? &map_objects.Legend_font
                                     : target == -1 ? &map_objects.ScalebarText_font
                                     : target >= 0 && static_cast<std::size_t>(target) < entries.size()
                                         ? &entries[static_cast<std::size_t>(target)].font
                                         : nullptr;
        form.Text1_font = label_font ? *label_font : TextFont{};
        if (trim_blanks(form.Text1_font.name).empty()) {
            form.Text1_font.name = trim_blanks(program_font());
            // A title without a font of its own shows in the page's bold title
            // type: the edit keeps that, not the plain type of the windows.
            if (target == -3) {
                form.Text1_font.bold = true;
                form.Text1_font.size = 12;
            }
        }
        shell.current_command = form.Caption;
        text_edit.calc_target = target;
        text_edit.edit_text = form.Text1;
        text_font = form.Text1_font;
        statusbar_change(26);
        ui_driver().show_form(form);
        statusbar_change(1);
    });
}

// CHANGE TEXT -----------------------------------------------------------------

void change_text_effe()
{
    std::optional<LogSection> section;
    guarded("change_text_effe", [&] {
        // The section is written and closed before anything is applied, so the log holds the
        // request even if applying it fails.
        section.emplace("CHANGE TEXT");
        change_text_dump();
        section.reset();
        trace_at(200);
        std::string command = trim_blanks(shell.current_command);
        // A batch run only lowers the case of the command; an interactive one holds a dialog
        // caption, which caption2command has to convert before it can match the names below.
        command = project.batch_file_number > 0 ? to_lower(command) : caption2command(command);
        trace_at(300);
        // A blank font name means that no font was given, and the label keeps its own.
        // change_text_load relies on this when a section has no FONT NAME.
        const bool font = !trim_blanks(text_font.name).empty();
        const std::string text = trim_right(text_edit.edit_text);
        if (command == "edit scalebar text") {
            if (font)
                map_objects.ScalebarText_font = text_font;
            textedit_detail::scalebar_print(trim_blanks(text_edit.edit_text), font ? &text_font : nullptr);
        } else if (command == "edit legend title text") {
            map_objects.Legend = text;
            if (font)
                map_objects.Legend_font = text_font;
        } else if (command == "edit map title text") {
            map_objects.MapTitle = text;
            if (font)
                map_objects.MapTitle_font = text_font;
        } else {
            // Any other command is taken as a legend entry and found by its number alone. A number
            // outside the entries changes nothing.
            auto& entries = mapview.legend_entries;
            const int target = text_edit.calc_target;
            if (target >= 0 && static_cast<std::size_t>(target) < entries.size()) {
                LegendEntry& entry = entries[static_cast<std::size_t>(target)];
                entry.text = text;
                if (font)
                    entry.font = text_font;
            }
        }
    });
    call_if_filled(map_picture_changed_hook);
}

void change_text_dump()
{
    if (!log_writing())
        return;
    // The option comes first because the loader needs it to decide how the text lines are
    // indented.
    log_key("CHANGE TEXT OPTION:");
    std::string option = trim_blanks(shell.current_command);
    // resize pads a short option with blanks to 260 characters and would cut a longer one.
    option.resize(260, ' ');
    log_text_value(option);
    if (text_edit.calc_target >= 0) {
        log_key("LEGEND ENTRY NUMBER (BOTTOM-UP 1-32):");
        log_number_value(text_edit.calc_target);
    }
    log_key("BEGIN NEW TEXT:");
    std::string text = text_edit.edit_text;
    std::size_t start = 0;
    // Writes one log value per line: "A\r\nB" gives A and B. An empty text still gives one empty
    // value, and a closing line break gives an empty last one.
    for (;;) {
        const std::size_t end = text.find("\r\n", start);
        log_text_value(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    log_key("END NEW TEXT:");
    log_key("FONT BOLD:");
    bool2text(text_font.bold);
    log_key("FONT ITALIC:");
    bool2text(text_font.italic);
    log_key("FONT NAME:");
    log_text_value(trim_blanks(text_font.name));
    log_key("FONT SIZE:");
    log_number_value(text_font.size);
    log_key("FONT STRIKETHRU:");
    bool2text(text_font.strikethru);
    log_key("FONT UNDERLINE:");
    bool2text(text_font.underline);
}

void change_text_load()
{
    TraceFrame frame("change_text_load");
    // Cleared so that a font name left by an earlier edit is not applied to this label.
    text_font.name.clear();
    std::string option;
    // Holds an entry number within 1 to the legend count. The inner max keeps the upper bound at 1
    // for an empty legend, as std::clamp requires a lower bound no greater than the upper.
    const auto limited = [](int n) { return std::clamp(n, 1, std::max<int>(1, mapview.legend_count)); };
    const auto flag = [] { return to_upper(trim_blanks(batch_value())) == "TRUE"; };
    section_read("CHANGE TEXT", [&](const std::string& key) {
        if (key == "# CHANGE TEXT OPTION:") {
            option = trim_blanks(batch_value());
            menubutton_dump(option);
        } else if (key == "# LEGEND ENTRY NUMBER (BOTTOM-UP 1-32):" ||
                   key == "# LEGEND ENTRY NUMBER (BOTTOM-UP 0-7):" ||
                   key == "# LEGEND ENTRY NUMBER (BOTTOM-UP 0-31):") {
            const std::string value = trim_blanks(batch_value());
            // A value that is neither TOP nor a number is reported and the key counts as handled;
            // calc_target keeps its former value.
            if (to_upper(value) != "TOP" && !text_is_numeric(value)) {
                batch_value_refused(key, value, "an entry is TOP or its number");
                return true;
            }
            int n =
                to_upper(value) == "TOP" ? mapview.legend_top_entry : static_cast<int>(std::lround(text2single(value)));
            // The 0-31 numbering starts one lower than the present one, so its entry 0 is entry 1
            // here.
            if (key.find("0-31") != std::string::npos)
                ++n;
            // Old entry numbers too stay within the legend.
            text_edit.calc_target = limited(n);
        } else if (key == "# BEGIN NEW TEXT:") {
            const std::string lower = to_lower(option);
            // Legend texts carry a leading blank, and two on their further lines: "North" and
            // "South" become " North\r\n  South". Scalebar and map title texts carry none. The
            // option must have been read by now, since it decides between them.
            const std::string prefix = lower == "edit scalebar text" || lower == "edit map title text" ? "" : " ";
            batch_read_line();
            std::string text = prefix + textedit_detail::trim_left(project.batch_line);
            while (batch_read_line()) {
                const std::string line = textedit_detail::trim_left(project.batch_line);
                // A line starting with # ends the text. If it is not the end mark, it is the next
                // key and goes back to be read as such, so a text without its end mark does not
                // swallow the font keys.
                if (!line.empty() && line[0] == '#') {
                    if (trim_blanks(line) != "# END NEW TEXT:")
                        batch_unread_line();
                    break;
                }
                text += "\r\n" + prefix + prefix + line;
            }
            text_edit.edit_text = text;
        } else if (key == "# FONT BOLD:") {
            text_font.bold = flag();
        } else if (key == "# FONT ITALIC:") {
            text_font.italic = flag();
        } else if (key == "# FONT NAME:") {
            text_font.name = trim_blanks(batch_value());
        } else if (key == "# FONT SIZE:") {
            // A size that cannot be read leaves text_font.size as it was.
            if (const auto size = batch_single(key))
                text_font.size = static_cast<std::int32_t>(std::lround(*size));
        } else if (key == "# FONT STRIKETHRU:") {
            text_font.strikethru = flag();
        } else if (key == "# FONT UNDERLINE:") {
            text_font.underline = flag();
        } else {
            return false;
        }
        return true;
    });
}

namespace textedit_detail {
namespace {

// A Full log's record of the cosmetics shown: the scalebar with its place
// and text, the north arrow with its place, the map title with its text.
void map_cosmetics_sections()
{
    // change_text_dump reads the shared command, target and text, so they are set here for each
    // label before the section is opened.
    const auto text_section = [](const char* command, int target, const std::string& text) {
        shell.current_command = command;
        text_edit.calc_target = target;
        text_edit.edit_text = text;
        LogSection section("CHANGE TEXT");
        change_text_dump();
    };
    if (map_objects.scalebar_shown != 0) {
        shell.current_command = caption2command(
            std::string_view(menu_item("MainOptiBord").checked ? "Scalebar with &Border" : "Scalebar &without Border"));
        {
            // The inner block closes the SCALEBAR section before the move is dumped; the north
            // arrow below is handled alike.
            LogSection section("SCALEBAR");
            scalebar_dump();
        }
        shell.current_command = "Scalebar";
        object_move_dump();
        text_section("Edit Scalebar Text", -1, map_objects.ScalebarText);
    }
    if (map_objects.north_arrow_type > 0) {
        {
            LogSection section("NORTH ARROW");
            northarrow_dump();
        }
        shell.current_command = "North Arrow";
        object_move_dump();
    }
    if (title_item().checked) {
        {
            // The section says what the switch is to end in: shown.
            title_item().checked = false;
            LogSection section("MAP TITLE ACTIVATION");
            maptitle_dump();
            title_item().checked = true;
        }
        // Follows the activation section because replaying that one puts in the default title,
        // which this text then replaces.
        text_section("Edit Map Title Text", -3, map_objects.MapTitle);
    }
}

const bool title_row = connect_section("MAP TITLE ACTIVATION", &maptitle_load, &maptitle_effe);
const bool text_row = connect_section("CHANGE TEXT", &change_text_load, &change_text_effe);
const bool textedit_rows[] = {
    map_cosmetics_dump_hook.fill(&map_cosmetics_sections),
    title_row,
    text_row,
    connect_menu_command("OptiMapCTitl", [](int) { maptitle_effe(); }),
    connect_menu_command("MapcScalChan", [](int) { quortext_init(-1); }),
    quortext_init_hook.fill([](int target) { quortext_init(target); }),
};
// Runs after the array above is filled, in order of definition. An exception from a static
// initialiser ends the program, so a connection that was not made shows at start-up and not as a
// dead menu item.
const bool textedit_rows_connected = [] {
    for (bool connected : textedit_rows) {
        if (!connected)
            throw std::logic_error("the map texts are not connected");
    }
    return true;
}();
} // namespace
} // namespace textedit_detail

} // namespace qv
