// dBASE table access: the current table, its counts and failures, field
// lists for dialogs, field lookup, new field names and type names.
#include "tables/dbtable.h"
#include "tables/state.h"
#include "table_fixtures.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

using dbase::Value;
namespace fs = std::filesystem;

// Opens dBASE tables made on the spot in a workspace and checks what the program leaves in its
// shared state. An open writes the record and field counts through its reference arguments and
// leaves the table as the current recordset, held until dbtable_unload. Failures are read from
// shell.abort_flag, where -1 means failed, and from the messages the test driver recorded. The
// list loaders and the field lookup take a path instead and need no open first.
class DbTable : public test::ProgramTest {
protected:
    // SIZE is text yet belongs to the numeric lists, and SHARE declares 4 decimals while its
    // values show at most 3, so declared and found decimals differ. The Nulls in the second and
    // third records must not upset the loaders.
    std::string mixed_table()
    {
        const std::string path = workspace.file("mixed.DBF");
        test::make_table(path,
                         {dbase::character_field("LABEL", 10), dbase::character_field("SIZE", 5),
                          dbase::numeric_field("POP", 8, 0), dbase::logical_field("FLAG"),
                          dbase::numeric_field("SHARE", 10, 4)},
                         {{std::string("a"), std::string("3"), 10.0, true, 0.25},
                          {std::string("b"), Value{}, 20.0, false, 1.125},
                          {std::string("c"), std::string("x"), Value{}, Value{}, 2.0}});
        return path;
    }
};

TEST_F(DbTable, OpensTablesOfAnyNameInPlaceAndWalksThem)
{
    fs::create_directory(workspace.path() / "data");
    // The name has a blank, lower case letters and more than eight characters, so an open that
    // needed a short name would have to copy the table first.
    const std::string path = workspace.file("data/commuter trips.dbf");
    test::make_table(path, {dbase::character_field("NAME", 10)}, {{std::string("x")}, {std::string("y")}});

    dbtable_open(path, tables.table_record_count, tables.table_field_count);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(tables.table_record_count, 2);
    EXPECT_EQ(tables.table_field_count, 1);
    EXPECT_EQ(tables.dbf.record_source, "commuter trips");
    EXPECT_EQ(tables.dbf.copy_path, "");
    dbase::Recordset& rs = current_recordset();
    EXPECT_EQ(rs.value("name"), Value(std::string("x")));
    rs.move_next();
    EXPECT_EQ(rs.value(0), Value(std::string("y")));
    dbtable_unload();
    EXPECT_FALSE(tables.dbf.recordset);

    std::vector<std::string> files;
    // Listing after the unload catches files that an open leaves behind; the folder is an entry
    // too and comes before its contents.
    for (const auto& entry : fs::recursive_directory_iterator(workspace.path()))
        files.push_back(fs::relative(entry.path(), workspace.path()).string());
    EXPECT_EQ(files, (std::vector<std::string>{"data", "data/commuter trips.dbf"}))
        << "no copy under a user's name, nothing left behind";
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(DbTable, EmptyTableIsValidMissingOneFailsQuietly)
{
    const std::string empty = workspace.file("EMPTY.DBF");
    dbase::create_table(empty, {dbase::numeric_field("X", 4, 0)});
    dbtable_open(empty, tables.table_record_count, tables.table_field_count);
    EXPECT_EQ(shell.abort_flag, 0) << "a table without records is no error";
    EXPECT_EQ(tables.table_record_count, 0);
    EXPECT_EQ(tables.table_field_count, 1);
    EXPECT_TRUE(current_recordset().eof());
    dbtable_unload();

    // A stale count of 7 shows that a failed open sets the count to 0 itself.
    tables.table_record_count = 7;
    dbtable_open(workspace.file("NONE.DBF"), tables.table_record_count, tables.table_field_count);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(tables.table_record_count, 0);
    // A missing file leaves its full path here and shows no message, unlike a file that exists but
    // cannot be read.
    EXPECT_EQ(shell.error_detail_text, workspace.file("NONE.DBF"));
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(DbTable, UnreadableTableIsReportedWithItsCause)
{
    const std::string path = workspace.file("BROKEN.DBF");
    test::write_file(path, std::string("\x03\x01\x02\x03", 4) + std::string(40, '\0'));
    dbtable_open(path, tables.table_record_count, tables.table_field_count);
    EXPECT_EQ(shell.abort_flag, -1);
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("BROKEN.DBF cannot be read as a dBASE table"), std::string::npos)
        << messages[0].text;
    EXPECT_EQ(messages[0].text.find("Programming error"), std::string::npos) << messages[0].text;
    EXPECT_FALSE(tables.dbf.recordset);
}

TEST_F(DbTable, SelectOrdersTheRecordsByAField)
{
    const std::string path = mixed_table();
    dbtable_open_select(path, "SELECT * FROM mixed ORDER BY [SHARE];", tables.table_record_count,
                        tables.table_field_count);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(tables.table_record_count, 3);
    std::vector<Value> labels;
    for (auto& rs = current_recordset(); !rs.eof(); rs.move_next())
        labels.push_back(rs.value("LABEL"));
    EXPECT_EQ(labels, (std::vector<Value>{std::string("a"), std::string("b"), std::string("c")}));
    dbtable_unload();
}

TEST_F(DbTable, FieldListsForDialogs)
{
    const std::string path = mixed_table();
    ListControl list;
    list.add("POP");
    // Loading replaces the items but finds the selected text again: POP moves from 0 to 1 because
    // SIZE now comes before it.
    list.list_index = 0;
    loadvarlist(path, list, 1);
    EXPECT_EQ(list.items, (std::vector<std::string>{"SIZE", "POP", "SHARE"}));
    EXPECT_EQ(list.list_index, 1) << "the selection is kept";
    loadvarlist(path, list, 0);
    EXPECT_EQ(list.items.size(), 5u);

    ListControl editable;
    editable.items = {"SHARE"};
    editable.list_index = 0;
    editable.index = 3;
    // With -1 the decimals come from the values: SHARE declares 4, but 1.125 needs 3, so its entry
    // ends in 3.
    tables.decimals_detection_flag = -1;
    std::int32_t records = 0, fields = 0;
    LoadVarCombo(path, editable, 1, records, fields);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(editable.list_index, 2);
    EXPECT_EQ(editable.text, "[!Select...]");
    ASSERT_EQ(QuorExtend.ListSort.size(), 3u);
    // An entry is the control's index, the name padded to 40 characters, then the decimals. That
    // puts the decimals at position 41, as 1 + 4 + 36 = 41 for SIZE.
    EXPECT_EQ(QuorExtend.ListSort[0], "3" + std::string("SIZE") + std::string(36, ' ') + "0");
    EXPECT_EQ(QuorExtend.ListSort[1].substr(41), "0") << "POP";
    EXPECT_EQ(QuorExtend.ListSort[2].substr(41), "3") << "SHARE 1.125";

    ListControl drop_down;
    // A drop-down list keeps the selected field as its text, where the editable one above goes
    // back to its prompt. POP is 2 here because all five fields are listed.
    drop_down.drop_down_list = true;
    drop_down.items = {"POP"};
    drop_down.list_index = 0;
    tables.decimals_detection_flag = 0;
    LoadVarCombo(path, drop_down, 0, records, fields);
    EXPECT_EQ(drop_down.list_index, 2);
    EXPECT_EQ(drop_down.text, "POP");

    ListControl key;
    key.text = "LABEL";
    LoadJoinCombo(path, key);
    EXPECT_EQ(key.items.size(), 5u);
    EXPECT_EQ(key.text, "LABEL");
}

TEST_F(DbTable, CheckFieldIgnoresCaseAndBlanks)
{
    mixed_table();
    std::int32_t index = 0;
    dbtable_checkfield(workspace.str(), "mixed.DBF", "  pop ", index);
    // Counted from 0, after LABEL and SIZE; -1 means no such field, and the table is released
    // after a failed lookup too.
    EXPECT_EQ(index, 2);
    dbtable_checkfield(workspace.str(), "mixed.DBF", "NONE", index);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(tables.dbf.recordset);
}

TEST_F(DbTable, UniqueFieldNameNeverNamesAnExistingField)
{
    struct Case {
        std::vector<std::string> fields;
        std::string base;
        std::string expected;
    };
    // A number is added even when the base is free, and it is the lowest one not taken, compared
    // without case: CADEMAND3 alone leaves CAdemand1 free. Names hold at most 10 characters, so
    // POPULATION is cut to POPULATIO before the digit, and since POPULATIO1 exists the result is
    // POPULATIO2.
    const std::vector<Case> cases = {
        {{"CADEMAND", "CADEMAND1"}, "CAdemand", "CAdemand2"},
        {{"CADEMAND3"}, "CAdemand", "CAdemand1"},
        {{"LABEL"}, "CAdemand", "CAdemand1"},
        {{"POP1"}, "POP", "POP2"},
        {{"POPULATIO1"}, "POPULATION", "POPULATIO2"},
    };
    for (const Case& c : cases) {
        std::vector<dbase::Field> fields;
        for (const auto& name : c.fields)
            fields.push_back(dbase::numeric_field(name, 5, 0));
        const std::string path = workspace.file("U.DBF");
        test::make_table(path, fields, {});
        EXPECT_EQ(unique_field_name(c.base, path), c.expected) << c.base;
    }
}

TEST(DaoTypeName, NamesTheTypeCodes)
{
    EXPECT_EQ(dao_type_name(1), "Yes/No");
    EXPECT_EQ(dao_type_name(7), "Double");
    EXPECT_EQ(dao_type_name(10), "Text");
    EXPECT_EQ(dao_type_name(9), "Unknown");
    EXPECT_EQ(dao_type_name(15), "Unknown");
}

} // namespace
} // namespace qv
