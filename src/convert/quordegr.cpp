// The logic of the dialog `Quordegr`.
#include "convert/quordegr.h"

#include "convert/state.h"
#include "mapfiles/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "workspace/state.h"

namespace qv {

// Fills the dialog's texts from one of two extents, checks the centre and hands the result to the
// conversion through shared state. Form_Load starts on the input file's extent, and OBview_Click
// swaps the extent and recomputes the centre. OK_Click closes the form only when the centre is in
// range, so a form still open after it means a refusal.
int unit_list_position(int code)
{
    // Code 2 has no place in the list, so higher codes move down one: code 7 sits at position 6.
    return code < 2 ? code : code - 1;
}

int unit_of_list_position(int position)
{
    // The reverse shift: position 6 gives code 7, while 0 and 1 stay as they are.
    return position < 2 ? position : position + 1;
}

void QuordegrForm::Form_Load()
{
    TraceFrame frame("Quordegr:Form_Load");
    Label2 = "WARNING: This utility converts spherical earth coordinates (lat/long in decimal degrees) to planar "
             "coordinates using Lambert's Equivalent Azimuthal projection. It does not claim any measure of geodesic "
             "precision and should not be used for small scale (ie continental or world) maps.";
    OBview_Click(0);
    // The view's y bound is 180, as the stored views allowed; a latitude
    // above 90 taken from it is refused by Ok.
    const WorkExtent& v = workspace.view_extent;
    // Equal x bounds count as no usable view, which keeps the choice disabled.
    project_view_enabled = v.xmin != v.xmax && v.xmin >= -180 && v.xmax <= 180 && v.ymin > -180 && v.ymax <= 180;
}

void QuordegrForm::OBview_Click(int index)
{
    if (index != 0 && index != 1)
        return;
    OBview = index;
    const WorkExtent& e = index == 0 ? mapfiles.work_extent : workspace.view_extent;
    LBXmin = single2text(e.xmin);
    LBXmax = single2text(e.xmax);
    LBYmin = single2text(e.ymin);
    LBYmax = single2text(e.ymax);
    // The suggested centre is the midpoint: bounds of 4 and 7 give 5.5.
    TXTxmid = single2text((e.xmax + e.xmin) / 2);
    TXTymid = single2text((e.ymax + e.ymin) / 2);
}

void QuordegrForm::OK_Click()
{
    TraceFrame frame("Quordegr:OK_Click");
    const double longitude = text2single(TXTxmid);
    const double latitude = text2single(TXTymid);
    // A refusal returns before any shared state is written, and the form stays open for a
    // correction.
    if (longitude < -180 || longitude > 180 || latitude < -90 || latitude > 90) {
        message_wait("Quorvan request: Centre coordinates must be in decimal degrees in the range (-180,-90) - (180, "
                     "90)",
                     kind::done);
        statusbar_change(13);
        return;
    }
    shell.abort_flag = 0;
    convert.conversion_unit = static_cast<std::int16_t>(unit_of_list_position(ListIndex));
    convert.command_real_value = longitude;
    convert.centre_latitude = latitude;
    close();
}

void QuordegrForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

} // namespace qv
