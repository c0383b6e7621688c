// QuorMinisum: the option rules, the loading of the chosen field and the OK
// that stores the aggregation parameters.
#include "regions/quorminisum.h"

#include "convert/state.h"
#include "mapfiles/state.h"
#include "platform/file_lookup.h"
#include "regions/minisum.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/typednumber.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"

#include <cmath>

namespace qv {

namespace quorminisum_detail {
namespace {

std::string choice_name(std::string name)
{
    name.resize(25, ' ');
    return name;
}

} // namespace
} // namespace quorminisum_detail

std::string minisum_range_tip(double smallest, double largest)
{
    const std::string low = print_form(static_cast<float>(smallest));
    const std::string high = print_form(static_cast<float>(largest));
    // No share of a largest value of 0.
    if (largest == 0)
        return "Current data range from" + low + " to" + high;
    const auto share = static_cast<long long>(std::nearbyint(smallest * 100.0 / largest));
    return "Current data range from" + low + "(=" + std::to_string(share) + "%)" + " to" + high + "(=100%)";
}

void QuorMinisumForm::Form_Load()
{
    TraceFrame frame("QuorMinisum:Form_Load");
    const std::string table = trim_blanks(tables.field_source_file);
    TbxPath = path_directory(trim_blanks(mapfiles.map_file_path));
    TbxFileName = path_filename(trim_blanks(mapfiles.map_file_path));
    // The table as it is named on disk, which may differ in case from the
    // name made of the map file's.
    TbxDbf = path_filename(file_lookup_nocase(path_expand(table)));
    std::int32_t records = 0, fields = 0;
    LoadVarCombo(table, CBXfield, 0, records, fields);
    CBXfield.list_index = -1;
    TBXnumber_ToolTipText = "Total number of map objects:" + number_text(records);
    TBXnumber = "?";
    TBXpct = "?";
    convert.field_choice_name = quorminisum_detail::choice_name("");
    OBAggrMeth_Click(0);
    OBAggrMeth_Click(3);
    // The table stays current while the dialog is up: choosing a field loads it.
    dbtable_open(table, records, fields);
}

void QuorMinisumForm::OBAggrMeth_Click(int index)
{
    OBAggrMeth = {};
    OBAggrMeth[static_cast<std::size_t>(index)] = true;
    switch (index) {
    case 2:
        // Smallest Size: the fourth field, whatever its name.
        if (CBXfield.items.size() > aggregation::size_field) {
            CBXfield.list_index = aggregation::size_field;
            CBXfield_Click();
            CBXfield.text = CBXfield.selected();
        }
        CBXfield_enabled = false;
        break;
    case 3: CBXfield_enabled = true; break;
    default: CBXfield_enabled = false; break;
    }
    statusbar_change(18);
}

void QuorMinisumForm::CBXfield_Click()
{
    if (CBXfield.list_index < 0)
        return;
    convert.field_choice_name = quorminisum_detail::choice_name(CBXfield.selected());
    convert.field_choice_index = CBXfield.list_index;
    loading_demand();
    TBXpct_ToolTipText = minisum_range_tip(convert.command_real_value, convert.centre_latitude);
}

void QuorMinisumForm::RDnumber_Click()
{
    RDnumber = true;
    RDpct = false;
    TBXpct = "?";
    TBXpct_enabled = false;
    TBXnumber_enabled = true;
}

void QuorMinisumForm::RDpct_Click()
{
    RDnumber = false;
    RDpct = true;
    TBXnumber = "?";
    TBXnumber_enabled = false;
    TBXpct_enabled = true;
}

void QuorMinisumForm::CbOk_Click()
{
    // Refused here, with the dialog still up: a run without a field or
    // with a stop value read as 0 would merge every area into one region.
    if (OBAggrMeth[3] && CBXfield.list_index < 0) {
        message_wait("Please select a Summation Field for the Minimum Sum method.", kind::retry);
        return;
    }
    if (!text_is_numeric(RDnumber ? TBXnumber : TBXpct)) {
        message_wait(RDnumber ? "Please enter a numeric value as number of map objects left."
                              : "Please enter a numeric value as percentage of largest value.",
                     kind::retry);
        return;
    }
    shell.abort_flag = 0;
    if (OBAggrMeth[0]) {
        convert.field_choice_name = quorminisum_detail::choice_name("");
        convert.field_choice_index = aggregation::shortest_perimeter;
    } else if (OBAggrMeth[1]) {
        convert.field_choice_name = quorminisum_detail::choice_name("");
        convert.field_choice_index = aggregation::smallest_rectangle;
    } else {
        convert.field_choice_name = quorminisum_detail::choice_name(CBXfield.selected());
        convert.field_choice_index = CBXfield.list_index;
    }
    convert.conversion_unit = RDnumber ? aggregation::stop_regions_left : aggregation::stop_percentage;
    convert.command_real_value = text2single(RDnumber ? TBXnumber : TBXpct);
    close();
}

void QuorMinisumForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    convert.field_choice_name = quorminisum_detail::choice_name("");
    close();
}

void QuorMinisumForm::close_box()
{
    shell.abort_flag = -1;
    close();
}

} // namespace qv
