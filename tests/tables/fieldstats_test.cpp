// Field Statistics: the lines of a hand-computed example, an all-Null field
// and a text field, a value that is no number refused, and the dialog's
// front end choosing whether to open.
#include "tables/fieldstats.h"

#include "shell/state.h"
#include "support/test_env.h"
#include "table_fixtures.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <functional>

namespace qv {
namespace {

using dbase::Value;
using Lines = std::vector<std::string>;

class FieldStatistics : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        path = workspace.file("stats.dbf");
        test::make_table(path,
                         {dbase::numeric_field("V", 4, 0), dbase::numeric_field("EMPTY", 6, 2),
                          dbase::character_field("SIZE", 6), dbase::character_field("NAME", 6)},
                         {{3.0, Value{}, "1", "a"},
                          {Value{}, Value{}, "2", "b"},
                          {-2.0, Value{}, "", "c"},
                          {0.0, Value{}, "", "d"},
                          {5.0, Value{}, "", "e"}});
    }
    std::string path;
};

TEST_F(FieldStatistics, LinesOfOneField)
{
    dbtable_open(path, tables.table_record_count, tables.table_field_count);
    dbase::Recordset& rs = current_recordset();
    EXPECT_EQ(field_statistics(rs, "V"),
              (Lines{"Field: V", "Type: Long", "Sum: 6", "Average: 1.2", "Standard Deviation: 2.481935", "Minimum: -2",
                     "Maximum: 5", "N. of Positive Values: 2", "N. of Zero Values: 2", "N. of Negative Values: 1",
                     "Lowest Positive Value: 3", "Highest Negative Value: -2"}));
    EXPECT_EQ(tables.range_min, -2.0f);
    EXPECT_EQ(tables.range_max, 5.0f);
    EXPECT_EQ(field_statistics(rs, "EMPTY"),
              (Lines{"Field: EMPTY", "Type: Double", "Sum: 0", "Average: 0", "Standard Deviation: 0", "Minimum: 0",
                     "Maximum: 0", "N. of Positive Values: 0", "N. of Zero Values: 5", "N. of Negative Values: 0"}));
    // The text field SIZE, which the numeric lists offer, is summed up as
    // numbers, a blank as 0. Another text field is none.
    EXPECT_EQ(field_statistics(rs, "SIZE"),
              (Lines{"Field: SIZE", "Type: Text", "Sum: 3", "Average: 0.6", "Standard Deviation: 0.8", "Minimum: 0",
                     "Maximum: 2", "N. of Positive Values: 2", "N. of Zero Values: 3", "N. of Negative Values: 0",
                     "Lowest Positive Value: 1"}));
    EXPECT_EQ(field_statistics(rs, "NAME"), (Lines{"Field: NAME", "Type: Not numeric"}));
}

// A text in SIZE that is no number a Single holds, counted as 0 or as an
// infinity, would pass for a true value in every line: the statistics and
// the sum every dialog shows refuse it, naming field, record, table and
// value; at the window the refusal is reported and the dialog goes on.
TEST_F(FieldStatistics, AValueThatIsNoNumberIsRefusedNamingItsRecord)
{
    const std::string sound = test::read_file(path);
    for (const char* value : {"x", ".", "0x10", "1 5", "nan", "+inf", "1e39"}) {
        SCOPED_TRACE(value);
        test::write_file(path, test::dbf_with_value(sound, 2, "SIZE", value));
        const std::string refusal = "Field SIZE of record 3 in stats.dbf";
        const auto expect_refused = [&](const std::function<void()>& read) {
            try {
                read();
                ADD_FAILURE() << "not refused";
            } catch (const RunError& e) {
                EXPECT_EQ(e.number(), err::conversion);
                EXPECT_NE(e.description().find(refusal), std::string::npos) << e.description();
                EXPECT_NE(e.description().find(std::string("\"") + value + "\""), std::string::npos) << e.description();
            }
        };
        expect_refused([&] { field_sum(path, "SIZE"); });
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        expect_refused([&] { field_statistics(current_recordset(), "SIZE"); });
        dbtable_unload();

        shell.cmdlg.file_name = path;
        ui.queue_form("QuorStat", [](ModalForm& f) {
            auto& form = static_cast<QuorStatForm&>(f);
            form.fieldlist.list_index = 2;
            form.fieldlist_Click();
            EXPECT_TRUE(form.StatList.empty());
            form.fieldlist.list_index = 0;
            form.fieldlist_Click();
            EXPECT_EQ(form.StatList.at(2), "Sum: 6");
            form.Cancel_Click();
        });
        quorStat_init();
        EXPECT_FALSE(ui.forms_pending());
        EXPECT_NE(ui.events(UiEvent::Kind::message).back().text.find(refusal), std::string::npos)
            << ui.events(UiEvent::Kind::message).back().text;
        EXPECT_EQ(test::read_file(path), test::dbf_with_value(sound, 2, "SIZE", value));
    }
}

TEST_F(FieldStatistics, LargeValuesAreSummedAndShownAsTheTableHoldsThem)
{
    // Summed in single precision the 1 below is lost, and 2450321000 shows
    // as the Single's 2450320896.
    const std::string big = workspace.file("big.dbf");
    test::make_table(big, {dbase::numeric_field("POP", 12, 0)}, {{2450321000.0}, {430713600.0}, {1.0}});
    dbtable_open(big, tables.table_record_count, tables.table_field_count);
    const Lines lines = field_statistics(current_recordset(), "POP");
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "Sum: 2881034601");
    EXPECT_EQ(lines[3], "Average: 9.603449E+08");
    EXPECT_EQ(lines[5], "Minimum: 1");
    EXPECT_EQ(lines[6], "Maximum: 2.450321E+09");
    EXPECT_EQ(lines[10], "Lowest Positive Value: 1");
}

TEST_F(FieldStatistics, DialogListsTheNumericFields)
{
    shell.cmdlg.file_name = path;
    ui.queue_form("QuorStat", [](ModalForm& f) {
        auto& form = static_cast<QuorStatForm&>(f);
        EXPECT_EQ(form.fieldlist.items, (Lines{"V", "EMPTY", "SIZE"}));
        EXPECT_EQ(form.records, "5");
        EXPECT_EQ(form.numfields, "3");
        form.fieldlist.list_index = 0;
        form.fieldlist_Click();
        EXPECT_EQ(form.StatList.at(2), "Sum: 6");
        form.Cancel_Click();
    });
    quorStat_init();
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_FALSE(tables.dbf.recordset.has_value()); // the table is released

    const std::string text_only = workspace.file("names.dbf");
    test::make_table(text_only, {dbase::character_field("NAME", 6)}, {{"a"}});
    shell.cmdlg.file_name = text_only;
    quorStat_init();
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, text_only + " does not contain numeric fields");
}

} // namespace
} // namespace qv
