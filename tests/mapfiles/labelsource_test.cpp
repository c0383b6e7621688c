// Label loads of the table services find the loaded origins in RC data: a
// text field naming origins becomes their object numbers.
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "platform/dbase.h"
#include "shell/state.h"
#include "tables/fieldload.h"
#include "tables/state.h"

namespace qv {
namespace {

class LabelSource : public test::ProgramTest {};

TEST_F(LabelSource, OriginLabelsBecomeObjectNumbers)
{
    test::copy_fixtures(workspace, {"TOWNS001.DBF"});
    std::string towns = "towns001.dbf";
    dbf1file_load("R", towns, mapfiles.origin_count);
    ASSERT_EQ(shell.abort_flag, 0);

    const std::string nearest = workspace.file("NEAR001.DBF");
    {
        dbase::TableWriter writer(nearest, {dbase::character_field("NEAR", 20)});
        for (const char* label : {"Charlie", "Alpha", "Nowhere"})
            writer.append(std::vector<dbase::Value>{std::string(label)});
        writer.commit();
    }
    mapfiles.origin_file_path = nearest;
    tables.field_table_order = 0;
    std::vector<dbase::Value> values;
    float total = 0;
    Dbase_Field2Mem(nearest, "NEAR", values, total);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(values, (std::vector<dbase::Value>{dbase::Value{}, 3.0, 1.0, std::string("Nowhere")}));
}

} // namespace
} // namespace qv
