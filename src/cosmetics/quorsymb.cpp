// The symbology picker's logic and the customise items that open it.
#include "cosmetics/quorsymb.h"

#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/samples.h"
#include "mapview/state.h"
#include "shell/folders.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/quorparam.h"

#include <cstdlib>
#include <memory>

namespace qv {

constinit Hook<PickerService> quorcosm_init_hook{"quorcosm_init"};
constinit Hook<PickerService> attributehull_set_hook{"attributehull_set"};

namespace quorsymb_detail {
namespace {

// The holder starts with a default form, so quorsymb_last has something to return before the first
// picker is shown. quorsymb_init replaces the form, which destroys the old one, so a reference
// from quorsymb_last must not be kept across that call.
std::unique_ptr<QuorsymbForm>& last_form()
{
    static std::unique_ptr<QuorsymbForm> form = std::make_unique<QuorsymbForm>();
    return form;
}

bool customise_kind(int kind)
{
    return kind >= 16 && kind <= 19;
}

std::string title_of(int kind)
{
    // Kind 8 has to be tested first, because 8 & 3 is 0 and would give the point title. Kinds 16
    // to 19 map to 0 to 3, so 18 gives "Flow Cosmetics".
    if (kind == 8)
        return "Mixed Cosmetics";
    static const char* const titles[4] = {"Point Cosmetics", "Line Cosmetics", "Flow Cosmetics", "Area Cosmetics"};
    return titles[kind & 3];
}

bool command_is_caption(const std::string& command, const char* caption)
{
    return command == caption2command(std::string_view(caption));
}

} // namespace
} // namespace quorsymb_detail

bool QuorsymbForm::customising() const
{
    return quorsymb_detail::customise_kind(mapview.draw_kind);
}

// The class goes into palette_number before anything else, so the path taken below finds it there.
// The current command is tested before draw_kind, so the display and attribute hull commands take
// their own path whatever the kind. Except when customising, the form is closed on the way out,
// which is how the window knows to end its event loop.
void QuorsymbForm::symbpict_Click(int index)
{
    TraceFrame frame("Quorsymb.symbpict_Click");
    mapview.palette_number = static_cast<std::int16_t>(index);
    shell.current_command = trim_blanks(shell.current_command);
    const std::string command = to_lower(shell.current_command);
    if (quorsymb_detail::command_is_caption(command, "&Maps") ||
        quorsymb_detail::command_is_caption(command, "Display &Outlines && Locations")) {
        // The display command goes on with the class once the picker is gone.
        close();
        return;
    }
    if (quorsymb_detail::command_is_caption(command, draw_caption::attribute_hull)) {
        visible = false;
        close();
        if (attributehull_set_hook)
            attributehull_set_hook();
        else
            menu_refuse();
        return;
    }
    if (mapview.draw_kind == 2) {
        visible = false;
        close();
        // The field dialog draws the lines itself once the fields are chosen.
        quorparam_set();
        return;
    }
    if (customising()) {
        // The form isn't closed on this path, so the window shows itself again after the click.
        // The picture counts as cleared while the editor runs, and quorsymb_set then renews the
        // sample so that it shows the edited class.
        SymbolPicture& picture = symbpict[static_cast<std::size_t>(index)];
        picture.cleared = true;
        visible = false;
        if (quorcosm_init_hook)
            quorcosm_init_hook();
        else
            menu_refuse();
        done_visible = true;
        for (SymbolPicture& p : symbpict)
            p.enabled = true;
        picture.cleared = false;
        quorsymb_set(static_cast<std::int16_t>(index));
        visible = true;
        return;
    }
    visible = false;
    close();
    draw_effe();
}

void QuorsymbForm::Done_Click()
{
    // Done holds the button's text, which also carries the mode: "Ok" leaves the command running
    // with 0, while "Cancel" aborts it with -1. The close box comes through here too.
    shell.abort_flag = Done == "Ok" ? 0 : -1;
    close();
    statusbar_change(prompt::idle);
}

void quorsymb_init()
{
    TraceFrame frame("quorsymb_init");
    legend_check();
    // When legend_check aborts, no form is made and quorsymb_last still returns the previous
    // picker.
    if (shell.abort_flag != 0)
        return;
    const int kind = mapview.draw_kind;
    const bool customise = quorsymb_detail::customise_kind(kind);
    statusbar_change(customise ? prompt::symbols_ok : prompt::symbols_cancel);
    auto form = std::make_unique<QuorsymbForm>();
    QuorsymbForm& f = *form;
    f.Title = quorsymb_detail::title_of(kind);
    f.left = customise ? 0 : static_cast<int>(mapview.layout.title_left);
    f.top = 0;
    std::string caption = customise ? "Edit symbology" : "Choose symbology";
    f.caption = name_capitalize(caption);
    f.Done = customise ? "Ok" : "Cancel";

    using namespace quorsymb_design;
    // Integer division gives cells of 753 by 571 twips and margins of 136 and 105. Picture 13 is
    // in column 1, row 3, so its left is 753 + 136 = 889 and its top 3 * 571 + 105 = 1818.
    f.cell_width = symbox_width / 4;
    f.cell_height = symbox_height / 8;
    f.margin_x = (f.cell_width - symbpict_width) / 2;
    f.margin_y = (f.cell_height - symbpict_height) / 2;
    for (int i = 0; i < 32; ++i) {
        SymbolPicture& p = f.symbpict[static_cast<std::size_t>(i)];
        p.tab_index = i + 2;
        p.visible = true;
        p.left = (i % 4) * f.cell_width + f.margin_x;
        p.top = (i / 4) * f.cell_height + f.margin_y;
        quorsymb_set(static_cast<std::int16_t>(i));
    }
    f.left = std::abs(f.left);
    // Moving the pointer doesn't move the form, so f stays valid below, and the form outlives this
    // call for quorsymb_last.
    quorsymb_detail::last_form() = std::move(form);
    ui_driver().show_form(f);
}

const QuorsymbForm& quorsymb_last()
{
    return *quorsymb_detail::last_form();
}

namespace quorsymb_detail {
namespace {

// The four customise items: draw_kind 16 to 19.
const bool customise_items = connect_menu_command("CosmCust", [](int index) {
    // The index must be 0 to 3, since customise_kind accepts 16 to 19 only.
    mapview.draw_kind = static_cast<std::int16_t>(16 + index);
    quorsymb_init();
});

// The display command chooses the class of its layer here.
const bool display_picker = symbology_picker_hook.fill(&quorsymb_init);

} // namespace
} // namespace quorsymb_detail

} // namespace qv
