// Field Statistics: the dialog that lists a table's numeric fields and, on
// a click, the statistics of one field over all records (two passes: sums
// and extremes, then the squared deviations from the mean). Nothing is
// written, to the table or to the log.
#pragma once

#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "tables/state.h"

#include <string>
#include <vector>

namespace qv {

class QuorStatForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorStat"; }

    std::string folder, file, records, fields, numfields;
    ListControl fieldlist;             // the numeric fields, table order
    std::vector<std::string> StatList; // the clicked field's statistics

    // Lists the statistics of the entry at fieldlist.list_index.
    void fieldlist_Click();
    void Cancel_Click() { close(); }
};

// The lines of StatList for one field of the open recordset; leaves the
// field's minimum and maximum in range_min and range_max. A value that is no
// number a Single holds (a word in SIZE, "nan", "1e39") is refused (error
// 3421) naming field, record, table and value.
std::vector<std::string> field_statistics(dbase::Recordset& rs, const std::string& field);

// The sum of a field as Field Statistics gives it: of the values as the
// table holds them (a number field's numbers, a SIZE text's number), Null
// as 0, what is no number refused as field_statistics refuses it. Every
// dialog that shows a field's sum shows this one.
double field_sum(const std::string& path, const std::string& field);

void quorStat_init();

} // namespace qv
