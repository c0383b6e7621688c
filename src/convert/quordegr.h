// The dialog `Quordegr` of the latitude/longitude conversion: the centre of
// the projection and the target unit. It opens over the input file's
// extent; "Project View" offers the map window's view instead when that
// lies in the range of degrees. Ok stores the centre and the unit code in
// the conversion state; Cancel sets abort_flag. Its widgets live in
// quordegr_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

class QuordegrForm : public ModalForm {
public:
    std::string form_name() const override { return "Quordegr"; }
    void close_box() override { Cancel_Click(); }

    void Form_Load();
    void OBview_Click(int index);
    void OK_Click();
    void Cancel_Click();

    std::string caption = "Quorvan Lat/Lon to Planar conversion";
    std::string Label2;
    std::string infolder, infile;
    int OBview = -1; // the chosen extent: 0 input file, 1 project view
    bool project_view_enabled = false;
    std::string LBXmin, LBYmin, LBXmax, LBYmax;
    std::string TXTxmid, TXTymid; // longitude, latitude
    std::vector<std::string> cbxMapunits;
    int ListIndex = 0;
};

// The list position of a unit code in cbxMapunits, and back.
int unit_list_position(int code);
int unit_of_list_position(int position);

} // namespace qv
