// The method dialog's logic.
#include "selection/quorattr.h"

#include "mapfiles/state.h"
#include "mapview/state.h"
#include "selection/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "tables/state.h"

namespace qv {

namespace quorattr_detail {
namespace {
// Decides what the method dialog offers and turns its state into the settings a selection or
// shading command reads. Form_Load enables options for the current command, Method_Click switches
// between the field frame and the number frame, and OK_Click checks the entries before writing to
// mapview, tables and shell. A refused entry returns from OK_Click without close(), so the dialog
// stays up for another try.
const char* const field_help = "Select any field by name. Use the List method for qualitative data and any of the "
                               "other methods for quantitative data. Click OK to continue.";
const char* const number_help = "In case of active selections option Expand allows to add more objects to the "
                                "current selection and option Subset allows to select objects from current "
                                "selection only. Click OK to continue.";

// Location is refused only when the command is the map selection and the map is not of the area
// kind; origin and destination commands keep it.
bool map_without_polygons()
{
    return command_is_caption(sele_caption::map) && mapfiles.map_kind != map_kind_code::area;
}
} // namespace
} // namespace quorattr_detail

QuorAttrForm::QuorAttrForm() = default;

void QuorAttrForm::Form_Load()
{
    location_enabled = !quorattr_detail::map_without_polygons();
    expand_enabled = subset_enabled = false;
    // Expand and Subset need an existing selection, so both are enabled only when the menu entry
    // belonging to the current command is checked.
    const int menus[] = {selection_menu::map, selection_menu::origin, selection_menu::destination};
    const char* captions[] = {sele_caption::map, sele_caption::origin, sele_caption::destination};
    for (int i = 0; i < 3; ++i)
        if (command_is_caption(captions[i]) && mapfiles.selection_menu_checked[static_cast<std::size_t>(menus[i])])
            expand_enabled = subset_enabled = true;
}

void QuorAttrForm::Method_Click(int chosen)
{
    // 32768 records still pass; from 32769 on, the choice falls back to Range after the message,
    // and the rest of the method runs as if Range had been clicked.
    if (chosen == method_list && text2single(trim_blanks(RecCount)) > 32768) {
        message_wait("Number of records exceeds maximum for 'List method'", kind::ok);
        chosen = method_range;
    }
    // Returning here leaves method and the frames as they were, so the earlier choice stays in
    // force.
    if (chosen == method_location && quorattr_detail::map_without_polygons())
        return;
    method = chosen;
    const bool by_number = chosen == method_random || chosen == method_location;
    field_frame_visible = !by_number;
    number_frame_visible = by_number;
    if (by_number) {
        number_frame_caption = "Select number of objects";
        number_label = "Objects:";
        LBhelp = quorattr_detail::number_help;
    } else if (chosen == method_range || chosen == method_minimum || chosen == method_lowpos) {
        LBhelp = quorattr_detail::field_help;
    }
}

void QuorAttrForm::OK_Click()
{
    int n = 0;
    if (command_is_caption(sele_caption::map))
        n = slot::map_file;
    else if (command_is_caption(sele_caption::origin))
        n = slot::origin_file;
    else if (command_is_caption(sele_caption::destination))
        n = slot::destination_file;
    const active_file_slot& s = mapfiles.active_file_slots[static_cast<std::size_t>(n)];
    // With 100 objects of which 30 are selected, New may draw on 100, Expand on the 70 unselected
    // and Subset on the 30 selected.
    const std::int32_t total = s.object_count, selected = s.subset_count, unselected = total - selected;
    // Cleared before the branches because Random and Location return without a field; an older
    // field name must not remain.
    mapview.attribute_field.clear();
    if (method == method_random || method == method_location) {
        mapview.cutoff_max = text2single(CutOff);
        // The negated form also refuses a NaN, which a plain test for less than 1 would let
        // through.
        if (!(mapview.cutoff_max >= 1)) {
            message_wait("Enter number of objects to be selected", kind::retry);
            return;
        }
        // The two flags encode the type: New sets the first to -1, Expand sets the second, and
        // Subset leaves both 0.
        mapview.subset_type_flags[0] = 0;
        mapview.subset_or_expand = 0;
        std::int32_t available = total;
        if (OBsubsettype == 0) {
            mapview.subset_type_flags[0] = -1;
        } else if (OBsubsettype == 1) {
            mapview.subset_or_expand = -1;
            available = unselected;
        } else {
            available = selected;
        }
        // With 10 objects available, 9 is accepted and 10 is refused.
        if (mapview.cutoff_max > static_cast<float>(available - 1) && available - 1 >= 1) {
            message_wait("Number of objects to be selected (" + trim_blanks(CutOff) +
                             ") equals or exceeds available maximum (" + std::to_string(available) + ")",
                         kind::retry);
            return;
        }
        tables.select_method = method == method_random ? "RANDOM" : "LOCATIO";
        shell.abort_flag = 0;
        close();
        return;
    }
    if (CBXattr_text.find('[') != std::string::npos) {
        message_wait("Please try again: First select attribute field", kind::retry);
        return;
    }
    mapview.attribute_field = trim_blanks(CBXattr_text).substr(0, 25);
    const char* codes[] = {"LIST", "RANGE", "LOWPOS", "MINIMUM", "MAXIMUM"};
    // The codes follow the order of AttrMethod. Random and Location have returned above, so the
    // index stays within 0 to 4.
    tables.select_method = codes[method];
    shell.abort_flag = 0;
    mapview.cutoff_max = text2single(CutOff);
    close();
}

void QuorAttrForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

} // namespace qv
