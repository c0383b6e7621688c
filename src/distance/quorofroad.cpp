// The unit factor table and the conversion factor dialog's logic.
#include "distance/quortabl.h"

#include "distance/state.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <array>

namespace qv {

namespace quorofroad_detail {
namespace {

// Lengths of one radian of a great circle of 40,000 km, in map_unit_names
// order, and the units' abbreviations.
struct LengthUnit {
    // A conversion divides the target unit's factor by the source unit's: from km to m that is
    // 6366197.7 / 6366.1977 = 1000.
    double factor;
    // Must not be empty: callers of impedanceunit_lookup_ tell a length unit from a time unit by
    // whether an abbreviation came back.
    const char* abbreviation;
};
constexpr std::array<LengthUnit, 14> length_units = {{
    {636619770, "cm"},
    {316461.11, "Cns"},
    {1.0, "Dgr"},
    {20886475, "Ft"},
    {250637700, "\""},
    {6366.1977, "km"},
    {31646178, "Lks"},
    {6366197.7, "m"},
    {3955.7713, "Mls"},
    {6366197700, "mm"},
    {3437.4718, "NMls"},
    {1265844.4, "Rds"},
    {20886433, "SFt"},
    {6962157.9, "Yrd"},
}};

struct TimeUnit {
    const char* name;
    double per_day;
};
// Singular and plural carry the same factor because the dialogs offer both forms: the speed's time
// unit is "Hour", the impedance unit "Hours".
constexpr std::array<TimeUnit, 8> time_units = {{
    {"Day", 1},
    {"Days", 1},
    {"Hour", 24},
    {"Hours", 24},
    {"Minute", 1440},
    {"Minutes", 1440},
    {"Second", 86400},
    {"Seconds", 86400},
}};

} // namespace
} // namespace quorofroad_detail

// Clears the abbreviation first, so that a caller's old value cannot pass for a match, then tries
// the time units and after them the map units. A time unit sets just the factor, a length unit
// sets both. Names must match exactly, case included, once the outer blanks are trimmed.
void impedanceunit_lookup_(const std::string& unit, double& factor, std::string& abbreviation)
{
    abbreviation.clear();
    const std::string name = trim_blanks(unit);
    if (name.empty() || name == "[Unknown]")
        return;
    for (const quorofroad_detail::TimeUnit& t : quorofroad_detail::time_units) {
        if (name == t.name) {
            factor = t.per_day;
            return;
        }
    }
    // One index serves two tables, so map_unit_names and length_units must keep the same order and
    // length; k is not checked against length_units.
    for (std::size_t k = 0; k < map_unit_names.size(); ++k) {
        if (name == map_unit_names[k]) {
            factor = quorofroad_detail::length_units[k].factor;
            abbreviation = quorofroad_detail::length_units[k].abbreviation;
            return;
        }
    }
    guarded("impedanceunit_lookup_",
            [&] { raise_error(err::invalid_call, "Unit " + name + " is neither a map unit nor a time unit"); });
}

namespace quorofroad_detail {
namespace {
// Returns a pointer into the static table, so it stays valid and two lookups of one unit give the
// same address, which airline_unit_factor relies on. The result is nullptr for earth coordinates,
// time units and names not in the list.
const LengthUnit* planar_unit(const std::string& unit)
{
    const std::string name = trim_blanks(unit);
    for (std::size_t k = 0; k < map_unit_names.size(); ++k)
        if (name == map_unit_names[k] && name != "Earth Coordinates")
            return &length_units[k];
    return nullptr;
}
} // namespace
} // namespace quorofroad_detail

bool planar_length_unit(const std::string& unit)
{
    return quorofroad_detail::planar_unit(unit) != nullptr;
}

double airline_unit_factor(const std::string& map_unit, const std::string& impedance_unit)
{
    const auto* from = quorofroad_detail::planar_unit(map_unit);
    const auto* to = quorofroad_detail::planar_unit(impedance_unit);
    // Equal pointers mean the same unit and give exactly 1.0 without a division.
    return from && to && from != to ? to->factor / from->factor : 1.0;
}

void QuorOfRoadForm::Form_Load()
{
    const ProjectRecord& r = workspace.project_record;
    controls["XMin"].text = single2text(static_cast<float>(r.x_lower_left));
    controls["YMin"].text = single2text(static_cast<float>(r.y_lower_left));
    controls["XMax"].text = single2text(static_cast<float>(r.x_upper_right));
    controls["YMax"].text = single2text(static_cast<float>(r.y_upper_right));
    std::string unit = record_value(r.map_unit);
    controls["MapUnit"].text = unit.empty() ? "[Unknown]" : unit;
    controls["MapUnit"].enabled = false;
    for (const char* name : map_unit_names) {
        controls["MapUnit"].items.push_back(name);
        controls["DistUnit"].items.push_back(name);
    }
    // Entry 5 is the kilometre in length_units, so the dialog opens with a speed of 20 km per
    // hour.
    controls["DistUnit"].text = map_unit_names[5];
    controls["TimeUnit"].items = {"Day", "Hour", "Minute", "Second"};
    controls["TimeUnit"].text = "Hour";
    controls["Speed"].text = "20";
    // Every opening starts from 1.2; switching windows keeps what was typed.
    controls["Crow"].text = std::string("1") + shell.decimal_separator + "2";
    controls["AttrFld"].text = table_["CBXImpOutAttr"].text;
    controls["AttrUnit"].text = table_["AttrUnit"].text;
    FormControl& views = controls["ViewList"];
    views.items.clear();
    const std::string references = record_value(r.map_extent_reference);
    std::size_t start = 0;
    // A name is listed once its line end is found: "a.bna\r\nb.bna\r\n" gives two entries, and
    // text after the last line end is not listed.
    for (std::size_t end = references.find("\r\n"); end != std::string::npos;
         start = end + 2, end = references.find("\r\n", start))
        views.items.push_back(path_filename(references.substr(start, end - start)));
    controls["Kmph"].text =
        controls["Speed"].text + " " + controls["DistUnit"].text + " per " + controls["TimeUnit"].text;
}

void QuorOfRoadForm::Form_Activate()
{
    mfact_calc();
}

// Recomputes the factor from the texts now in the controls and leaves it in mfact, or "?" where it
// cannot be computed. CbOK_Click tests for that mark.
void QuorOfRoadForm::mfact_calc()
{
    FormControl& mfact = controls["mfact"];
    const auto unknown = [&] {
        focus = "CbCancel";
        mfact.text = "?";
    };
    const std::string map_unit = trim_blanks(controls["MapUnit"].text);
    if (map_unit == "[Unknown]")
        return unknown();
    focus = "CbOK";
    double map_factor = 0;
    std::string abbreviation;
    impedanceunit_lookup_(map_unit, map_factor, abbreviation);
    // Without an abbreviation the map unit is no length, and map_factor may still be 0, which must
    // not become a divisor.
    if (abbreviation.empty())
        return unknown();
    const double crow = text2single(controls["Crow"].text);
    double impedance_factor = 0;
    std::string impedance_abbreviation;
    impedanceunit_lookup_(controls["AttrUnit"].text, impedance_factor, impedance_abbreviation);
    double factor = 0;
    if (!impedance_abbreviation.empty()) {
        // A length impedance needs no speed: a km map with impedance in m and a parameter of 1.2
        // gives 1.2 * 1000 = 1200.
        factor = crow * impedance_factor / map_factor;
    } else {
        const double speed = text2single(controls["Speed"].text);
        if (speed == 0)
            return unknown();
        double distance_factor = 0;
        double time_factor = 0;
        std::string ignored;
        impedanceunit_lookup_(controls["DistUnit"].text, distance_factor, ignored);
        impedanceunit_lookup_(controls["TimeUnit"].text, time_factor, ignored);
        // With km for both map and speed, 20 per hour and an impedance in minutes, the length
        // factors cancel: 1.2 * 1440 / (20 * 24) = 3.6 minutes for each kilometre.
        factor = (crow * impedance_factor * distance_factor) / (speed * time_factor * map_factor);
    }
    mfact.text = single2text(static_cast<float>(factor));
}

void QuorOfRoadForm::speed_update()
{
    controls["Kmph"].text =
        controls["Speed"].text + " " + controls["DistUnit"].text + " per " + controls["TimeUnit"].text;
    mfact_calc();
}

void QuorOfRoadForm::MapUnit_Click()
{
    if (!trim_blanks(controls["MapUnit"].text).empty())
        mfact_calc();
}

void QuorOfRoadForm::AttrUnit_Click()
{
    double factor = 0;
    std::string abbreviation;
    impedanceunit_lookup_(controls["AttrUnit"].text, factor, abbreviation);
    controls["Off Road Speed parameters"].enabled = abbreviation.empty();
    mfact_calc();
}

// Hands the factor as text to the table dialog's Inmult box, where it becomes a number in that
// dialog's OK_Click. With "?" the old Inmult stays and the flag is set as for a cancel.
void QuorOfRoadForm::CbOK_Click()
{
    if (controls["mfact"].text != "?") {
        shell.abort_flag = 0;
        table_["Inmult"].text = controls["mfact"].text;
    } else {
        shell.abort_flag = -1;
    }
    close();
}

void QuorOfRoadForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    close();
}

} // namespace qv
