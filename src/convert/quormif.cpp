// The QuorMIF dialog's logic.
#include "convert/quormif.h"

#include "convert/state.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"

namespace qv {

namespace quormif_detail {
namespace {

// Turns the choices of the coordinate system dialog into one clause of text, or says which slot
// stops it. The handlers keep the view consistent: a change of mode resets everything, and a
// change of projection resets the boxes after the first. The number "0" and the text "?" both
// stand for a choice not yet made. OK_Click builds the clause from the view, logs it, and either
// stores it and closes or leaves the form open with a message.
const std::string incomplete = "Some parameter slots still need to be filled in....";

// The slot the refusal names, on a line of its own: its caption without the colon.
std::string slot_named(int slot)
{
    // Slot -1 means that no empty slot was found, and then nothing is added to the message.
    if (slot < 0 || slot > last_box)
        return {};
    std::string caption = mif_slot_captions[static_cast<std::size_t>(slot)];
    // The caption "Units:" is thus reported as "Empty: Units".
    if (!caption.empty() && caption.back() == ':')
        caption.pop_back();
    return crlf + std::string("Empty: ") + caption;
}

// Hidden boxes also lose their text, so an old value cannot reappear when a later projection shows
// the box again.
void hide_boxes(QuorMIFView& v, int from)
{
    for (int i = from; i <= last_box; ++i) {
        v.box_shown[static_cast<std::size_t>(i)] = false;
        v.box[static_cast<std::size_t>(i)] = "?";
    }
}

// A box's text for the clause: its number with a point, or empty when it
// is no number.
std::string box_number(const std::string& typed)
{
    std::string text = trim_blanks(typed);
    // A comma becomes a point only where there is no point yet: "1,5" gives "1.5", but "1,234.5"
    // keeps its comma and is refused below, as is "1,2,3" for its second one.
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos && text.find('.') == std::string::npos)
        text[comma] = '.';
    double value = 0;
    if (text.find(',') != std::string::npos || !dbase::number_from_text(text, value))
        return {};
    return text == trim_blanks(typed) ? typed : text;
}

} // namespace
} // namespace quormif_detail

std::string mif_item_number(const std::string& item)
{
    // The last parenthesis counts, so a name may hold others before it. For "Mercator (10)" it is
    // at 9 in a text of 13, and the two characters from 10 on are taken.
    const std::size_t open = item.rfind('(');
    if (open == std::string::npos || item.size() < open + 2)
        return "0";
    return item.substr(open + 1, item.size() - open - 2);
}

std::string mif_unit_of(int number)
{
    // Thirteen cells of three characters, blanks included; changing the width of one shifts the
    // cells after it.
    static const std::string cells = "mi km in ft yd mm cm m  surnmili ch ro ";
    int v = number + 1;
    // Numbers 30 to 32 fold onto the last three cells: 31 becomes 32, then 12, which is "ch".
    if (v > 11)
        v -= 20;
    if (v < 1 || v > 13)
        return {};
    std::string name = trim_blanks(cells.substr(static_cast<std::size_t>(3 * v - 3), 3));
    // The ninth cell has room for "sur" only, and the rest of the name is added here.
    if (v == 9)
        name += "vey feet";
    return name;
}

std::string mif_unit_item(const std::string& unit_name)
{
    // The project record pads its texts with NULs.
    const std::string wanted = to_lower(trim_blanks(unit_name.substr(0, unit_name.find('\0'))));
    // The list holds the map units in the order of their codes, without
    // code 2, Earth Coordinates.
    for (std::size_t code = 0; code < map_unit_names.size(); ++code) {
        if (code == 2 || to_lower(map_unit_names[code]) != wanted)
            continue;
        // Codes above 2 sit one place lower in the list, so code 3 is item 2. The unit list must
        // keep the order of the map unit names.
        return mif_units().at(code < 2 ? code : code - 1);
    }
    return {};
}

std::string quormif_clause(const QuorMIFView& v, int& bad_box, int* empty_slot)
{
    bad_box = 0;
    int empty = -1;
    // The clause grows from left to right, and "?" stops every later step, so the first gap is the
    // one reported. Projection 20, datum 109 and unit 7 begin it as: CoordSys Earth Projection 20,
    // 109, "m".
    std::string c;
    if (v.projection_shown || v.mode == 0) {
        c = v.prj != "0" ? "CoordSys Earth Projection " + v.prj : "?";
        empty = c == "?" ? 0 : empty;
    }
    if (c != "?" && (v.datum_shown || v.latlon_shown)) {
        c = v.datum_number != "0" ? c + ", " + v.datum_number : "?";
        empty = c == "?" ? 1 : empty;
    }
    if (c != "?" && v.units_shown) {
        if (v.units_number != "0") {
            const std::string unit = "\"" + mif_unit_of(std::stoi(v.units_number)) + "\"";
            // An empty clause here means that neither projection nor datum applies, so the unit
            // opens a clause of its own: CoordSys Nonearth Units "m".
            c = c.empty() ? "CoordSys Nonearth Units " + unit : c + ", " + unit;
        } else {
            c = "?";
            empty = 2;
        }
    }
    for (int i = first_box; i <= last_box && c != "?"; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!v.box_shown[k])
            continue;
        // An untouched or blank box is reported as empty, apart from the box below whose text is
        // no number.
        if (trim_blanks(v.box[k]) == "?" || trim_blanks(v.box[k]).empty()) {
            c = "?";
            empty = i;
            break;
        }
        const std::string number = quormif_detail::box_number(v.box[k]);
        if (number.empty()) {
            bad_box = i;
            c = "?";
            break;
        }
        c += ", " + number;
    }
    if (empty_slot)
        *empty_slot = empty;
    // With nothing shown at all the clause is still empty, which counts as incomplete.
    return c.empty() ? "?" : c;
}

std::string mif_clause_bad_parameter(const std::string& clause)
{
    // Starting at the first comma skips the leading "CoordSys ..." item; a clause without a comma
    // has nothing to check.
    std::size_t start = clause.find(',');
    while (start != std::string::npos) {
        const std::size_t end = clause.find(',', start + 1);
        const std::string item =
            trim_blanks(clause.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
        double value = 0;
        // A trailing comma leaves an empty item, reported as "(empty)" because an empty result
        // means that all is well.
        if (item.empty() || (item.front() != '"' && !dbase::number_from_text(item, value)))
            return item.empty() ? "(empty)" : item;
        start = end;
    }
    return {};
}

QuorMIFForm::QuorMIFForm()
{
    quormif_detail::hide_boxes(view_, first_box);
    Option1_Click(0);
}

void QuorMIFForm::Option1_Click(int member)
{
    QuorMIFView& v = view_;
    v.mode = member;
    quormif_detail::hide_boxes(v, first_box);
    v.prj = v.datum_number = v.units_number = "0";
    v.projection = v.datum = v.latlon = v.units = "?";
    v.projection_shown = member == 1;
    v.datum_shown = member == 1;
    v.units_shown = member != 0;
    v.latlon_shown = member == 0;
    // This mode shows no projection list, so its number is set here and the clause can be built
    // without that choice.
    if (member == 0)
        v.prj = "1";
    if (member == 1)
        v.box_shown[first_box] = true;
    // The preset has to follow the resets above, which would otherwise wipe it.
    if (v.units_shown && !v.preset_units.empty())
        cbxMapunits_Click(v.preset_units);
}

void QuorMIFForm::preselect_units(const std::string& item)
{
    view_.preset_units = item;
    if (view_.units_shown && !item.empty())
        cbxMapunits_Click(item);
}

void QuorMIFForm::cbxProjection_Click(const std::string& item)
{
    QuorMIFView& v = view_;
    v.projection = item;
    if (item != "?") {
        const std::string number = mif_item_number(item);
        // Picking the same projection again keeps what was typed in the boxes.
        if (number != v.prj) {
            v.prj = number;
            // The first box is left alone, since a known projection shows it whichever one is
            // picked.
            quormif_detail::hide_boxes(v, first_box + 1);
            for (const MifProjection& p : mif_projections()) {
                if (p.item == item) {
                    for (int box : p.boxes)
                        v.box_shown[static_cast<std::size_t>(box)] = true;
                }
            }
        }
    }
    // The check comes after the boxes are reset, or the values it fills in would be lost.
    parameter_check();
}

void QuorMIFForm::cbxDatum_Click(const std::string& item)
{
    view_.datum = item;
    if (item != "?")
        view_.datum_number = mif_item_number(item);
    parameter_check();
}

void QuorMIFForm::CbxLatLon_Click(const std::string& item)
{
    view_.latlon = item;
    // Both datum lists write the same number; a mode shows one of them at most.
    if (item != "?")
        view_.datum_number = mif_item_number(item);
}

void QuorMIFForm::cbxMapunits_Click(const std::string& item)
{
    view_.units = item;
    if (item != "?")
        view_.units_number = mif_item_number(item);
}

// Stereographic on the Netherlands datum: the national grid's parameters.
void QuorMIFForm::parameter_check()
{
    // Called after either choice, so the order in which projection and datum are picked does not
    // matter.
    if (view_.prj == "20" && view_.datum_number == "109") {
        view_.box[3] = "5.387638889";
        view_.box[4] = "52.156160556";
        view_.box[8] = "0.9999079";
        view_.box[9] = "155000";
        view_.box[10] = "463000";
    }
}

void QuorMIFForm::OK_Click()
{
    int bad_box = 0, empty_slot = -1;
    const std::string c = quormif_clause(view_, bad_box, &empty_slot);
    // The clause is logged before the outcome is tested, so a refused attempt leaves a "?" in the
    // log.
    if (log_writing()) {
        log_key("PROJECTION PARAMETER STRING:");
        log_text_value(c);
    }
    if (c != "?") {
        convert.option_text = c;
        shell.abort_flag = 0;
        view_.message.clear();
        close();
        return;
    }
    // Box numbers start at 3, which leaves 0 free to mean that no box was wrong.
    view_.message = bad_box > 0 ? "The parameter in box " + std::to_string(bad_box) +
                                      " must be a number: " + trim_blanks(view_.box[static_cast<std::size_t>(bad_box)])
                                : quormif_detail::incomplete + quormif_detail::slot_named(empty_slot);
    message_wait(view_.message, kind::retry);
}

void QuorMIFForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

} // namespace qv
