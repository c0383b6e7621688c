// The dialog QuorMIF ("Quorvan BNA to MapInfo conversion"): the coordinate
// system of a BNA file in MapInfo's terms, built into the clause of a MIF
// header. The logic is QuorMIFForm over QuorMIFView; the widgets
// (quormif_form.cpp) show the view and call the handlers. Controls:
// "Option1" 0..2, "cbxProjection", "cbxDatum", "CbxLatLon", "cbxMapunits",
// "TxtParam" 3..11, "OK", "Cancel".
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

struct MifProjection {
    const char* item;
    std::vector<int> boxes; // parameter boxes shown besides box 3
};
const std::vector<MifProjection>& mif_projections();
const std::vector<std::string>& mif_units();
const std::vector<std::string>& mif_latlon_datums();
const std::vector<std::string>& mif_datums();

// The number at the end of a list item: "Mercator (10)" gives "10".
std::string mif_item_number(const std::string& item);
// The unit name of a MapInfo unit number: 7 "m", 8 "survey feet".
std::string mif_unit_of(int number);
// The item of the unit list for a map unit name ("meters" gives "Meters (7)"),
// compared without regard to case; empty for Earth Coordinates or a name
// that is no map unit.
std::string mif_unit_item(const std::string& unit_name);

inline constexpr int first_box = 3;
inline constexpr int last_box = 11;

// The slots' captions: 0 the projection, 1 the datum, 2 the units, then
// the boxes 3 to 11.
inline constexpr std::array<const char*, last_box + 1> mif_slot_captions = {
    "Projection:",          "Datum (/ Area/ Ellipsoid):", "Units:",       "Origin, Longitude:",
    "Origin, Latitude:",    "Standard Parallel 1:",       "Standard Parallel 2:", "Azimuth:",
    "Scale Factor:",        "False Easting:",             "False Northing:",      "Range:"};

struct QuorMIFView {
    // Set by the writer.
    std::string bna_name;
    std::string xmin, xmax, ymin, ymax;

    int mode = 0; // Option1: 0 longitude - latitude, 1 known projection, 2 unknown
    bool projection_shown = false, datum_shown = false, latlon_shown = false, units_shown = false;
    std::string projection = "?", datum = "?", latlon = "?", units = "?"; // the combos' texts
    std::array<bool, last_box + 1> box_shown{};
    std::array<std::string, last_box + 1> box{}; // members 3 to 11
    std::string prj = "0", datum_number = "0", units_number = "0";
    // The project's unit as an item of the unit list: the list opens on it
    // whenever it is shown; empty for none.
    std::string preset_units;
    std::string message; // the refusal of the last OK
};

// The clause the view gives, "?" while a choice or a shown box is missing.
// A box must read as a number; a decimal comma is written as a point, any
// other text as typed. `bad_box` is the first box that is no number (0 none);
// `empty_slot`, when given, the first slot still to be filled in (-1 none).
std::string quormif_clause(const QuorMIFView& view, int& bad_box, int* empty_slot = nullptr);

// The first parameter of a logged clause that is no number, empty when all
// are: a replay refuses what the dialog's OK refuses. The leading
// "CoordSys ..." item and a quoted unit are no parameters.
std::string mif_clause_bad_parameter(const std::string& clause);

class QuorMIFForm : public ModalForm {
public:
    QuorMIFForm();
    std::string form_name() const override { return "QuorMIF"; }
    QuorMIFView& view() { return view_; }

    // Opens the unit list on `item` now and after every change of mode.
    void preselect_units(const std::string& item);
    void Option1_Click(int member);
    void cbxProjection_Click(const std::string& item);
    void cbxDatum_Click(const std::string& item);
    void CbxLatLon_Click(const std::string& item);
    void cbxMapunits_Click(const std::string& item);
    void TxtParam_Change(int member, const std::string& text) { view_.box.at(static_cast<std::size_t>(member)) = text; }
    // Builds the clause and logs it; closes the dialog when it is complete.
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }

private:
    void parameter_check();
    QuorMIFView view_;
};

} // namespace qv
