// value_single: a number read from the record's bytes where they hold one as
// it is, and through the table's value otherwise, the same either way.
#include "mapfiles/datatable.h"

#include "platform/dbase.h"
#include "support/test_env.h"

#include <cfloat>
#include <string>
#include <vector>

namespace qv {
namespace {

class ValueSingle : public test::ProgramTest {};

TEST_F(ValueSingle, TextAndDecimalsReadAsTheTableValueReadsThem)
{
    // A text field of 12 and a numeric field of 8 with 2 decimals.
    const struct {
        const char* text; // stored left-aligned, blanks after
        const char* decimals;
        float text_value, decimals_value;
    } cases[] = {
        {"75161.19", "   12.50", 75161.19f, 12.5f},
        {"  -1.5", "   -0.25", -1.5f, -0.25f},
        {"", "", 0.0f, 0.0f},                       // blanks: a Null, read as 0
        {"1e3", "   1E+02", 1000.0f, 100.0f},       // exponents: not plain decimals
        {"3.5e38", "    7.00", 3.402823e38f, 7.0f}, // beyond a Single: as the text rule clamps it
        {"2.75", "    0.00", 2.75f, 0.0f},          // NULs after the text, as some writers pad
    };
    const std::string path = workspace.file("PLACES.DBF");
    {
        dbase::TableWriter writer(path, {dbase::character_field("X", 12), dbase::numeric_field("N", 8, 2)});
        for (std::size_t k = 0; k < std::size(cases); ++k) {
            std::string text = cases[k].text;
            if (k == std::size(cases) - 1)
                text += std::string(2, '\0');
            std::string decimals = cases[k].decimals;
            text.resize(12, ' ');
            decimals.insert(0, 8 - decimals.size(), ' ');
            writer.append_raw(" " + text + decimals);
        }
        writer.commit();
    }
    dbase::Recordset file = data_table_open(path);
    std::int32_t record = 0;
    for (file.move_first(); !file.eof(); file.move_next(), ++record) {
        const auto& c = cases[record];
        SCOPED_TRACE("record " + std::to_string(record + 1));
        EXPECT_EQ(value_single(file, 0), c.text_value);
        EXPECT_EQ(value_single(file, 1), c.decimals_value);
        EXPECT_EQ(value_single(file.table(), record, 0), c.text_value);
        EXPECT_EQ(value_single(file.table(), record, 1), c.decimals_value);
    }
    EXPECT_EQ(record, static_cast<std::int32_t>(std::size(cases)));
}

} // namespace
} // namespace qv
