// Loading fields into memory: location records, value ranges, value arrays
// with their statistics, labels as object numbers, typed distance checks.
#include "tables/fieldload.h"
#include "tables/state.h"
#include "table_fixtures.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cstdio>
#include <cstring>

namespace qv {
namespace {

using dbase::Value;

using FieldLoad = test::ProgramTest;

// Loads one field of a table into memory and checks the values together with the statistics the
// load leaves in tables: bounds, decimals, counts and type. The arrays have one slot more than the
// table has records, so record n sits in slot n and slot 0 is unused. Each load overwrites the
// statistics, so they are read before the next one. A refusal sets shell.abort_flag to -1 and
// shows a message, and tests that go on after one reset both. The last test compares typed
// distances with a limit and needs no table.
TEST_F(FieldLoad, StorefieldFillsLocationRecords)
{
    const std::string path = workspace.file("LOC.DBF");
    test::make_table(path, {dbase::character_field("NAME", 5), dbase::numeric_field("POP", 6, 1)},
                     {{std::string("a"), 2.5}, {std::string("12"), Value{}}, {std::string("c"), -1.0}});
    // The load writes the first two members, a 1 and the value, and leaves the last two as the
    // caller had them; the 7s show that.
    std::vector<LocationRecord> records(4, LocationRecord{0, 0, 7, 7});
    float total = 0;
    dbase_storefield(path, "pop", records, total);
    EXPECT_FLOAT_EQ(total, 1.5f);
    EXPECT_EQ(records[1], (LocationRecord{1, 2.5f, 7, 7}));
    EXPECT_EQ(records[2], (LocationRecord{1, 0, 7, 7})) << "Null is 0 and counts in the bounds";
    EXPECT_FLOAT_EQ(tables.range_min, -1.0f);
    EXPECT_FLOAT_EQ(tables.range_max, 2.5f);

    // total is read before it is written: -1 going in asks for a quiet load, and the sum comes
    // back in its place. The first load's events must be cleared, or they would count against this
    // one.
    total = -1; // quiet: no wait text, no progress
    ui.clear_transcript();
    dbase_storefield(path, "NAME", records, total);
    EXPECT_FLOAT_EQ(total, 0) << "a text field loads as zeros";
    // Record 2 holds the text 12 and still gives 0: unlike SIZE, the text field NAME is not read
    // as numbers.
    EXPECT_EQ(records[2][1], 0);
    EXPECT_EQ(records[2][0], 1);
    EXPECT_TRUE(ui.events(UiEvent::Kind::progress).empty());
    EXPECT_TRUE(ui.events(UiEvent::Kind::status).empty());
}

// The text field SIZE of a converted map, which every numeric field list
// offers, loads as the numbers it holds, as the lists promise.
TEST_F(FieldLoad, StorefieldReadsTheSizeTextAsNumbers)
{
    const std::string path = workspace.file("REGION01.DBF");
    test::make_table(path, {dbase::character_field("LABEL", 5), dbase::character_field("SIZE", 16)},
                     {{std::string("a"), std::string("1250.5")}, {std::string("b"), std::string("749.5")}});
    std::vector<LocationRecord> records;
    float total = 0;
    dbase_storefield(path, "SIZE", records, total);
    EXPECT_FLOAT_EQ(total, 2000);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_FLOAT_EQ(records[1][1], 1250.5f);
    EXPECT_FLOAT_EQ(tables.range_min, 749.5f);
    EXPECT_FLOAT_EQ(tables.range_max, 1250.5f);
}

// A SIZE text field with no number in it is refused by name, type and table
// instead of loading as zeros; a word among numbers is refused naming its
// record and value, and so are numbers whose sum no Single holds.
TEST_F(FieldLoad, StorefieldRefusesASizeTextOfNoNumbers)
{
    // Each 3e38 fits a Single, whose largest value is about 3.4e38, but their sum 6e38 does not,
    // so the total needs a check of its own. A blank beside a number reads as 0 and passes, while
    // a table of blanks holds no number at all and is refused.
    struct Case {
        const char* name;
        std::vector<Value> sizes;
        std::string says; // empty: read
    } cases[] = {
        {"words",
         {std::string("small"), std::string("large")},
         "Field SIZE of ZONES001.DBF is of type Text and holds no numbers"},
        {"blanks", {Value{}, Value{}}, "Field SIZE of ZONES001.DBF is of type Text and holds no numbers"},
        {"a word among numbers",
         {std::string("small"), std::string("12.5")},
         "Field SIZE of record 1 in ZONES001.DBF does not hold a number: \"small\""},
        {"a sum no Single holds",
         {std::string("3e38"), std::string("3e38")},
         "Field SIZE of ZONES001.DBF holds values too large: together they pass the largest number a Single holds"},
        {"a blank and a number", {Value{}, std::string("12.5")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal of the case before would otherwise still be in the flag and the transcript.
        shell.abort_flag = 0;
        ui.clear_transcript();
        const std::string path = workspace.file("ZONES001.DBF");
        test::make_table(path, {dbase::character_field("LABEL", 5), dbase::character_field("SIZE", 16)},
                         {{std::string("a"), c.sizes[0]}, {std::string("b"), c.sizes[1]}});
        std::vector<LocationRecord> records;
        float total = 0;
        dbase_storefield(path, "size", records, total);
        const auto messages = ui.events(UiEvent::Kind::message);
        EXPECT_FALSE(tables.dbf.recordset) << "the table is released either way";
        if (c.says.empty()) {
            EXPECT_EQ(shell.abort_flag, 0);
            EXPECT_TRUE(messages.empty());
            EXPECT_FLOAT_EQ(total, 12.5f);
            continue;
        }
        EXPECT_EQ(shell.abort_flag, -1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find(c.says), std::string::npos) << messages[0].text;
    }
}

TEST_F(FieldLoad, ScanfieldSkipsNullsAndStaysInsideTheField)
{
    const std::string path = workspace.file("SCAN.DBF");
    test::make_table(path,
                     {dbase::numeric_field("V", 6, 2), dbase::character_field("T", 5), dbase::numeric_field("E", 3, 0)},
                     {{Value{}, std::string("pear"), Value{}},
                      {Value{}, Value{}, Value{}},
                      {Value{}, std::string("apple"), Value{}},
                      {4.5, std::string("fig"), Value{}},
                      {-2.25, Value{}, Value{}},
                      {3.0, std::string("kiwi"), Value{}}});
    // V starts with three Nulls, so the first record cannot serve as the starting bound; the scan
    // has to pass them first. It also has to go on after 4.5, because the lowest value, -2.25,
    // comes later.
    Value lo, hi;
    dbase_scanfield(path, "V", lo, hi);
    EXPECT_EQ(lo, Value(-2.25));
    EXPECT_EQ(hi, Value(4.5));
    // Text is compared as text, so the bounds are the first and last in alphabetical order. The
    // Nulls in between do not count as empty texts, which would sort before apple.
    dbase_scanfield(path, "T", lo, hi);
    EXPECT_EQ(lo, Value(std::string("apple")));
    EXPECT_EQ(hi, Value(std::string("pear")));
    // No record of E ends the search for a first value, so the scan must stop at the end of the
    // table and give Null for both bounds.
    dbase_scanfield(path, "E", lo, hi);
    EXPECT_EQ(shell.abort_flag, 0) << "a field of Nulls is no error";
    EXPECT_TRUE(dbase::is_null(lo));
    EXPECT_TRUE(dbase::is_null(hi));
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(FieldLoad, Field2MemValuesAndStatistics)
{
    const std::string path = workspace.file("VALS.DBF");
    test::make_table(path, {dbase::character_field("T", 8), dbase::numeric_field("N", 8, 2)},
                     {{std::string("12.5"), -4.0}, {std::string("3"), 0.25}, {Value{}, Value{}}});
    std::vector<Value> v;
    float total = 0;
    Dbase_Field2Mem(path, "t", v, total);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1], Value(12.5));
    EXPECT_EQ(v[2], Value(3.0));
    EXPECT_EQ(v[3], Value(0.0));
    EXPECT_FLOAT_EQ(total, 15.5f);
    // The Null loads as 0 and takes part in the minimum, yet the lowest positive value skips it
    // and is 3.
    EXPECT_FLOAT_EQ(tables.range_min, 0);
    EXPECT_FLOAT_EQ(tables.range_max, 12.5f);
    EXPECT_FLOAT_EQ(tables.field_lowest_positive, 3);
    EXPECT_EQ(tables.field_max_decimals, 1);
    // This counts the values above 0, not the records: 12.5 and 3 make 2, and the 0 from the Null
    // is left out.
    EXPECT_EQ(tables.field_value_count, 2);
    EXPECT_EQ(tables.field_negative_count, 0);
    EXPECT_EQ(tables.field_dao_type, dbase::dao::text);

    Dbase_Field2Mem(path, "N", v, total);
    EXPECT_FLOAT_EQ(total, -3.75f);
    EXPECT_EQ(tables.field_negative_count, 1);
    EXPECT_EQ(tables.field_max_decimals, 2);
    EXPECT_EQ(tables.field_dao_type, dbase::dao::double_);
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(FieldLoad, Field2MemRefusesTextsAndMissingFields)
{
    const std::string path = workspace.file("TXT.DBF");
    // The first text reads as a number and the second does not, so one good record is not enough
    // to accept the field.
    test::make_table(path, {dbase::character_field("T", 8)}, {{std::string("1")}, {std::string("north")}});
    std::vector<Value> v;
    float total = 0;
    Dbase_Field2Mem(path, "T", v, total);
    EXPECT_EQ(shell.abort_flag, -1);
    auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.substr(0, 53), "Field T is not suited for selection with Range method");

    shell.abort_flag = 0;
    ui.clear_transcript();
    Dbase_Field2Mem(path, "POP", v, total);
    EXPECT_EQ(shell.abort_flag, -1);
    messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("Field POP not found in " + path), std::string::npos) << messages[0].text;
    EXPECT_FALSE(tables.dbf.recordset);
}

TEST_F(FieldLoad, Field2MemLabelsBecomeObjectNumbers)
{
    const std::string origins = workspace.file("ORIG1.DBF");
    test::make_table(origins, {dbase::character_field("NAME", 20)},
                     {{std::string("Delft")},
                      {std::string("Delft")},
                      {std::string("Aa")},
                      {std::string(" no ALLOCATION ")},
                      {std::string("Zwolle")},
                      {Value{}}});
    // Objects are numbered from 1 in the order of these labels: Aalten 1, Breda 2, Delft 3. Blanks
    // after a label do not matter, so Delft gives 3, and Aa gives 1 as the start of Aalten.
    const HookOverride labels(object_label_source_hook(),
                              {[&] { return origins; }, [] { return std::string(); },
                               [](char kind) {
                                   EXPECT_EQ(kind, 'R');
                                   return std::vector<std::string>{"Aalten", "Breda", "Delft  "};
                               }});
    tables.field_table_order = 0;
    std::vector<Value> v;
    float total = 0;
    Dbase_Field2Mem(origins, "NAME", v, total);
    ASSERT_EQ(shell.abort_flag, 0);
    // The no ALLOCATION text gives 0 despite its blanks and capitals, as does the Null. Zwolle
    // begins no label and stays text, so the array can hold numbers and texts side by side.
    EXPECT_EQ(v, (std::vector<Value>{Value{}, 3.0, 3.0, 1.0, 0.0, std::string("Zwolle"), 0.0}))
        << "a label starting with the value matches; one naming no object keeps its text";
    // Holds the names that matched an object, once each and in the order met; Zwolle and the two
    // records that gave 0 are not in it.
    EXPECT_EQ(QuorExtend.ListSort, (std::vector<std::string>{"Delft", "Aa"}));

    // With -1 the texts are kept and not turned into numbers. The blank in front stays, the one
    // behind is dropped, and a Null becomes an empty text.
    tables.load_field_as_text = -1;
    Dbase_Field2Mem(origins, "NAME", v, total);
    EXPECT_EQ(v[4], Value(std::string(" no ALLOCATION")));
    EXPECT_EQ(v[6], Value(std::string()));
}

// A load of the same bytes again gives what the first gave, statistics
// included; a change of one record, or the same bytes in a field of another
// kind, is read anew.
TEST_F(FieldLoad, Field2MemAgainReadsWhatTheBytesHoldNow)
{
    // The floats are compared exactly, so a repeated load must give identical results, not merely
    // close ones.
    struct Loaded {
        std::vector<Value> values;
        float total, low, high, lowest_positive;
        int decimals, positives, negatives;
        bool operator==(const Loaded&) const = default;
    };
    const auto load = [&](const std::string& path, const char* field) {
        Loaded l{};
        Dbase_Field2Mem(path, field, l.values, l.total);
        EXPECT_EQ(shell.abort_flag, 0);
        l.low = tables.range_min;
        l.high = tables.range_max;
        l.lowest_positive = tables.field_lowest_positive;
        l.decimals = tables.field_max_decimals;
        l.positives = tables.field_value_count;
        l.negatives = tables.field_negative_count;
        return l;
    };
    const std::string path = workspace.file("AGAIN.DBF");
    // Field N as numbers, or as texts of the very same bytes.
    const auto write = [&](const std::string& to, char type, double second) {
        const dbase::Field n = type == 'N' ? dbase::numeric_field("N", 9, 3) : dbase::character_field("N", 9);
        // The text is 9 wide with 3 decimals, just as the numeric field N is declared, so both
        // kinds of field hold the same bytes, for example 0.100 behind four blanks.
        const auto cell = [&](double x) -> Value {
            char text[16];
            std::snprintf(text, sizeof text, "%9.3f", x);
            return type == 'N' ? Value(x) : Value(std::string(text));
        };
        test::make_table(to, {dbase::character_field("T", 4), n},
                         {{std::string("a"), cell(0.1)},
                          {std::string("b"), cell(second)},
                          {std::string("c"), Value{}},
                          {std::string("d"), cell(-12.0)}});
    };
    write(path, 'N', 0.125);
    const Loaded first = load(path, "N");
    EXPECT_EQ(first.values, (std::vector<Value>{Value{}, 0.1, 0.125, 0.0, -12.0}));
    EXPECT_EQ(first.decimals, 3);
    EXPECT_EQ(load(path, "N"), first) << "the same bytes";
    const std::string other = workspace.file("OTHER.DBF");
    write(other, 'N', 0.125);
    EXPECT_EQ(load(other, "N"), first) << "the same bytes in another table";

    write(path, 'N', 7.25);
    const Loaded changed = load(path, "N");
    EXPECT_EQ(changed.values[2], Value(7.25)) << "one record changed";
    // The sum is 0.1 + 7.25 + 0 - 12 = -4.65. With 0.125 gone, 7.25 sets the most decimals, which
    // drop from 3 to 2.
    EXPECT_FLOAT_EQ(changed.total, -4.65f);
    EXPECT_EQ(changed.decimals, 2);
    EXPECT_EQ(changed.positives, 2);
    EXPECT_EQ(changed.negatives, 1);

    write(path, 'C', 0.125);
    const Loaded text = load(path, "N");
    // A text is read as a Single and then widened, so this 0.1 differs from the double 0.1 the
    // numeric field gave. Results kept from the earlier load of these bytes would fail here, so
    // the field's type has to count as well as its bytes.
    EXPECT_EQ(text.values[1], Value(static_cast<double>(0.1f))) << "the same bytes in a text field, read as singles";
}

// The most decimals are those of each number's shortest text: a number
// below 0.001, or a large whole one, is shown with a power of ten; a cell
// may hold more decimals than its field declares.
TEST_F(FieldLoad, Field2MemCountsTheDecimalsEachNumberShows)
{
    struct Case {
        std::vector<const char*> cells;
        char decimals; // declared by the field
        int expected;
    };
    // The expected number is the length of the shown text after its point: 0.0001 shows as 1E-04,
    // has no point and gives 0, while 15000000 shows as 1.5E+07, where 5E+07 makes 5. The declared
    // decimals set no limit, as 0.125 in a field of 2 gives 3. Trailing zeros are not shown, so
    // 2.50 gives 1.
    const std::vector<Case> cases = {
        {{"0.1000", "-3.0500"}, 4, 2}, {{"1234567.25"}, 2, 2},  {{"0.0010"}, 4, 3},       {{"0.0001"}, 4, 0},
        {{"0.00015"}, 5, 5},           {{"15000000.00"}, 2, 5}, {{"0.125", "2.5"}, 2, 3}, {{"2.50", "7"}, 2, 1},
    };
    for (const Case& c : cases) {
        // The cells' very texts, in a text field then declared numeric.
        const std::string path = workspace.file("DEC.DBF");
        std::vector<std::vector<Value>> rows;
        for (const char* cell : c.cells)
            rows.push_back({std::string(12 - std::strlen(cell), ' ') + cell});
        test::make_table(path, {dbase::character_field("N", 12)}, rows);
        std::FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        // A dBASE header has 32 bytes before the first field descriptor; in the descriptor, byte
        // 11 is the type and byte 17 the decimals. Changing these two leaves the cells' text as
        // written.
        std::fseek(file, 32 + 11, SEEK_SET);
        std::fputc('N', file);
        std::fseek(file, 32 + 17, SEEK_SET);
        std::fputc(c.decimals, file);
        // Closing flushes the patched bytes before the load opens the file.
        std::fclose(file);
        std::vector<Value> v;
        float total = 0;
        Dbase_Field2Mem(path, "N", v, total);
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(tables.field_max_decimals, c.expected) << c.cells.front();
    }
}

TEST(DistanceValueCheck, ComparesAtTheTypedPrecision)
{
    struct Case {
        const char* typed;
        float limit;
        std::int16_t mode;
        std::int16_t expected;
    };
    // The limit is first brought to the decimals typed: 12.34 becomes 12.3 for one decimal, so
    // 12.3 passes as a minimum in mode 1 and 12.4 fails as a maximum in mode 2. Mode 3 lets 5 pass
    // against 12. The comma in 12,35 counts as a decimal point, and 12.35 is over 12.34.
    const std::vector<Case> cases = {
        {"12.3", 12.3f, 2, 0}, {"12.4", 12.34f, 2, -1}, {"12.3", 12.34f, 1, 0},   {"12.5", 12.34f, 2, -1},
        {"12", 12.4f, 2, 0},   {"11", 12.4f, 1, -1},    {"12,35", 12.34f, 2, -1}, {"5", 12.0f, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(distance_value_check(c.typed, c.limit, c.mode), c.expected) << c.typed << " mode " << c.mode;
}

} // namespace
} // namespace qv
