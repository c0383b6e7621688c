// The dBASE engine: layout of the files it writes, values of every field
// kind with Null, tables written by other programs, damaged files, cursors,
// the sorted query and writes that replace a table only when complete.
#include "platform/dbase.h"
#include "platform/filereplace.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "platform/tablerows.h"
#include "support/folder_names.h"
#include "support/kill_points.h"
#include "support/test_env.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace qv {
namespace {

using dbase::Date;
using dbase::Field;
using dbase::Value;
using test::names_in;
namespace fs = std::filesystem;

std::vector<Field> every_kind()
{
    return {dbase::character_field("LABEL", 12),  dbase::numeric_field("POP", 8, 0),
            dbase::numeric_field("SHARE", 10, 3), dbase::float_field("RATE", 20, 10),
            dbase::date_field("SINCE"),           dbase::logical_field("ACTIVE")};
}

std::vector<std::vector<Value>> every_kind_rows()
{
    return {
        {std::string("Aachen"), 244951.0, 0.125, -1.5e-7, Date{1999, 12, 31}, true},
        {Value{}, Value{}, Value{}, Value{}, Value{}, Value{}},
        {std::string("\xc9vry Sud"), -3.0, 1234.5, 12345678.25, Date{2024, 2, 29}, false},
    };
}

std::shared_ptr<const dbase::Table> open(const std::string& path)
{
    return std::make_shared<const dbase::Table>(path);
}

// A header and descriptors as another program might write them.
struct ForeignTable {
    unsigned char version = 0x03;
    std::vector<std::tuple<std::string, char, int, int>> fields;
    std::vector<std::string> records; // each with its deletion flag
    int claimed_count = -1;
    unsigned char ldid = 0;

    std::string bytes() const
    {
        const int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
        int record_length = 1;
        for (const auto& f : fields)
            record_length += std::get<2>(f) + (std::get<1>(f) == 'C' ? 256 * std::get<3>(f) : 0);
        std::string out(static_cast<std::size_t>(header_length), '\0');
        out[0] = static_cast<char>(version);
        const int count = claimed_count >= 0 ? claimed_count : static_cast<int>(records.size());
        out[4] = static_cast<char>(count & 0xFF);
        out[5] = static_cast<char>(count >> 8 & 0xFF);
        out[6] = static_cast<char>(count >> 16 & 0xFF);
        out[7] = static_cast<char>(count >> 24 & 0xFF);
        out[8] = static_cast<char>(header_length & 0xFF);
        out[9] = static_cast<char>(header_length >> 8);
        out[10] = static_cast<char>(record_length & 0xFF);
        out[11] = static_cast<char>(record_length >> 8);
        out[29] = static_cast<char>(ldid);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            char* d = &out[32 + 32 * i];
            const auto& [name, type, length, decimals] = fields[i];
            std::copy(name.begin(), name.end(), d);
            d[11] = type;
            d[16] = static_cast<char>(length);
            d[17] = static_cast<char>(decimals);
        }
        out.back() = 0x0D;
        for (const auto& r : records)
            out += r;
        out += '\x1a';
        return out;
    }
};

class DbaseEngine : public test::ProgramTest {};

// A table of one numeric field `x` holding 0, 1, ... in its `records` records,
// then the fields `empty`, Null in every record.
void write_counting(const std::string& path, const dbase::Field& x, int records,
                    const std::vector<dbase::Field>& empty = {})
{
    std::vector<dbase::Field> fields{x};
    fields.insert(fields.end(), empty.begin(), empty.end());
    dbase::TableWriter w(path, fields);
    for (int k = 0; k < records; ++k) {
        std::vector<Value> row(fields.size());
        row[0] = static_cast<double>(k);
        w.append(row);
    }
    w.commit();
}

TEST_F(DbaseEngine, WritesEveryFieldKindAndReadsItBackWithNull)
{
    const std::string path = workspace.file("KINDS.DBF");
    {
        dbase::TableWriter writer(path, every_kind());
        for (const auto& row : every_kind_rows())
            writer.append(row);
        writer.commit();
    }
    const auto table = open(path);
    EXPECT_EQ(table->fields(), every_kind());
    ASSERT_EQ(table->record_count(), 3);
    const auto rows = every_kind_rows();
    for (int r = 0; r < 3; ++r) {
        for (int f = 0; f < table->field_count(); ++f)
            EXPECT_EQ(table->value(r, f), rows[r][f]) << "record " << r << " field " << every_kind()[f].name;
    }
    const std::vector<int> dao = {10, 4, 7, 7, 8, 1};
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(dbase::dao_type(table->fields()[f]), dao[f]) << table->fields()[f].name;
    EXPECT_EQ(dbase::dao_size(table->fields()[0]), 12);
    for (int dao : {1, 4, 7, 8, 10})
        EXPECT_EQ(dbase::dao_type(dbase::field_for_dao("F", dao, 30)), dao) << "a created field reads back as its type";
}

TEST_F(DbaseEngine, FileLayoutIsDbaseThree)
{
    const std::string path = workspace.file("T.DBF");
    {
        dbase::TableWriter writer(path, {dbase::character_field("NAME", 3), dbase::numeric_field("N", 5, 1)});
        writer.append({std::string("ab"), 2.25});
        writer.append({Value{}, -10.0});
        writer.commit();
    }
    const std::string bytes = test::read_file(path);
    const int header_length = 32 + 2 * 32 + 1;
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(header_length + 2 * 9 + 1));
    EXPECT_EQ(bytes[0], '\x03');
    EXPECT_EQ(bytes[4], 2) << "record count";
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]), header_length);
    EXPECT_EQ(bytes[10], 9) << "record length: flag + 3 + 5";
    EXPECT_EQ(bytes.substr(32, 5), std::string("NAME\0", 5));
    EXPECT_EQ(bytes[32 + 11], 'C');
    EXPECT_EQ(bytes[64 + 11], 'N');
    EXPECT_EQ(bytes[64 + 16], 5);
    EXPECT_EQ(bytes[64 + 17], 1);
    EXPECT_EQ(bytes[header_length - 1], '\x0d');
    EXPECT_EQ(bytes.substr(header_length, 18), " ab   2.3    -10.0") << "2.25 rounds half away from zero";
    EXPECT_EQ(bytes.back(), '\x1a');
}

TEST_F(DbaseEngine, ReadsTablesOfOtherPrograms)
{
    // A dBASE IV header with a code page mark, a 300-character text whose
    // width's high byte stands in the decimals, a wide numeric field, a
    // float in exponent form, a European decimal comma, a deleted record,
    // asterisks of an overflowed value (refused when read) and lower-case
    // field names.
    ForeignTable t;
    t.ldid = 0x57;
    t.fields = {{"name", 'C', 300 - 256, 1}, {"big", 'N', 24, 8}, {"f", 'F', 12, 3}, {"ok", 'L', 1, 0}};
    auto rec = [](std::string flag, std::string name, std::string big, std::string f, std::string ok) {
        name.resize(300, ' ');
        return flag + name + std::string(24 - big.size(), ' ') + big + std::string(12 - f.size(), ' ') + f + ok;
    };
    t.records = {rec(" ", std::string(300, 'x'), "123456789012345.12345678", "1.5E+03", "Y"),
                 rec("*", "gone", "1", "1", "T"), rec(" ", "z", "**********", "   2,5", "?"),
                 rec(" ", "", "", "", "n")};
    const std::string path = workspace.file("FOREIGN.DBF");
    test::write_file(path, t.bytes());

    const auto table = open(path);
    ASSERT_EQ(table->record_count(), 3) << "the deleted record is invisible";
    EXPECT_TRUE(table->has_deleted_records());
    EXPECT_EQ(table->fields()[0].length, 300);
    EXPECT_EQ(table->field_index("BIG"), 1);
    EXPECT_EQ(table->value(0, 0), Value(std::string(300, 'x')));
    EXPECT_EQ(table->value(0, 1), Value(123456789012345.12345678));
    EXPECT_EQ(table->value(0, 2), Value(1500.0));
    EXPECT_EQ(table->value(0, 3), Value(true));
    EXPECT_EQ(table->value(1, 0), Value(std::string("z")));
    // An overflowed value is no value: read as Null it would count as 0.
    EXPECT_THAT([&] { table->value(1, 1); },
                testing::ThrowsMessage<RunError>(testing::HasSubstr(
                    "Field big of record 2 in FOREIGN.DBF holds \"**********\", a value too wide for its field")));
    EXPECT_EQ(table->value(1, 2), Value(2.5));
    EXPECT_TRUE(dbase::is_null(table->value(1, 3)));
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(dbase::is_null(table->value(2, f)));
    EXPECT_EQ(table->value(2, 3), Value(false));
}

TEST_F(DbaseEngine, RefusesWhatCannotBeReadNamingFileAndCause)
{
    ForeignTable good;
    good.fields = {{"A", 'C', 2, 0}};
    good.records = {" ab", " cd"};
    struct Case {
        const char* label;
        std::string bytes;
        const char* says;
    };
    ForeignTable cut = good;
    cut.claimed_count = 5;
    ForeignTable binary = good;
    binary.fields = {{"A", 'I', 2, 0}};
    std::string bad_version = good.bytes();
    bad_version[0] = 0x00;
    // What no table of this engine could hold is refused as it is read, not
    // when results are written to the table.
    const auto with_fields = [&](std::vector<std::tuple<std::string, char, int, int>> fields) {
        ForeignTable t;
        t.fields = std::move(fields);
        std::string record = " ";
        for (const auto& f : t.fields)
            record += std::string(static_cast<std::size_t>(std::get<2>(f)), ' ');
        t.records = {record};
        return t.bytes();
    };
    const std::vector<Case> cases = {
        {"too short", "\x03\x01", "too short"},
        {"no version", bad_version, "no dBASE version"},
        {"cut short", cut.bytes(), "cut short"},
        {"binary field", binary.bytes(), "type 'I'"},
        {"a name of 11 characters without its end", with_fields({{"A", 'C', 2, 0}, {"ELEVENCHARS", 'N', 8, 0}}),
         "the name of field 2, ELEVENCHARS, has 11 characters without an end"},
        {"two fields of one name", with_fields({{"POP", 'N', 8, 0}, {"Pop", 'C', 4, 0}}),
         "field Pop is defined more than once"},
        {"more decimals than the width holds", with_fields({{"POP", 'N', 10, 20}}),
         "field POP has 20 decimals in a width of 10"},
        {"decimals up to the width", with_fields({{"POP", 'F', 10, 9}}), "field POP has 9 decimals in a width of 10"},
    };
    for (const auto& c : cases) {
        const std::string path = workspace.file("BAD.DBF");
        test::write_file(path, c.bytes);
        try {
            dbase::Table table(path);
            ADD_FAILURE() << c.label << ": opened";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), dbase::err::unreadable_table) << c.label;
            EXPECT_NE(e.description().find("BAD.DBF"), std::string::npos) << c.label << ": " << e.description();
            EXPECT_NE(e.description().find(c.says), std::string::npos) << c.label << ": " << e.description();
        }
    }
    try {
        dbase::Table table(workspace.file("NONE.DBF"));
        ADD_FAILURE() << "a missing table opened";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), 53);
    }

    ForeignTable garbage = good;
    garbage.fields = {{"N", 'N', 2, 0}};
    garbage.records = {" 12", " x1"};
    test::write_file(workspace.file("G.DBF"), garbage.bytes());
    dbase::Table table(workspace.file("G.DBF"));
    EXPECT_EQ(table.value(0, 0), Value(12.0));
    try {
        table.value(1, 0);
        ADD_FAILURE() << "garbage read as a number";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), dbase::err::conversion);
        EXPECT_NE(e.description().find("record 2 in G.DBF"), std::string::npos) << e.description();
    }
}

TEST_F(DbaseEngine, EmptyTableIsValidAndHasNoCurrentRecord)
{
    const std::string path = workspace.file("EMPTY.DBF");
    dbase::create_table(path, {dbase::numeric_field("X", 5, 0)});
    dbase::Recordset rs(open(path));
    EXPECT_EQ(rs.record_count(), 0);
    rs.move_last();
    rs.move_first();
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(rs.bof());
    try {
        rs.value(0);
        ADD_FAILURE();
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::no_current_record);
    }
}

TEST_F(DbaseEngine, CursorMovesAndOrderByIsStableIgnoringCase)
{
    const std::string path = workspace.file("ORDER.DBF");
    {
        dbase::TableWriter writer(path, {dbase::character_field("NAME", 8), dbase::numeric_field("ID", 3, 0)});
        const std::vector<std::pair<Value, double>> rows = {
            {std::string("beta"), 1}, {std::string("Alpha"), 2}, {Value{}, 3},
            {std::string("BETA"), 4}, {std::string("alpha"), 5}, {std::string("\xc9t\xe9"), 6}};
        for (const auto& [name, id] : rows)
            writer.append({name, id});
        writer.commit();
    }
    auto ids = [](dbase::Recordset rs) {
        std::vector<double> out;
        for (rs.move_first(); !rs.eof(); rs.move_next())
            out.push_back(std::get<double>(rs.value("id")));
        return out;
    };
    dbase::Recordset stored(open(path));
    EXPECT_EQ(ids(stored), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ids(dbase::open_select(workspace.str(), "SELECT * FROM order ORDER BY [Name];")),
              (std::vector<double>{3, 2, 5, 1, 4, 6}));

    stored.move_first();
    stored.move(3);
    EXPECT_EQ(stored.value(1), Value(4.0));
    stored.move_last();
    EXPECT_EQ(stored.value(1), Value(6.0));
    EXPECT_EQ(stored.stored_record(), 5);
    stored.move_next();
    EXPECT_TRUE(stored.eof());
    EXPECT_THROW(stored.move_next(), RunError);
    EXPECT_THROW(stored.value("NOSUCH"), RunError);

    // Several fields, the table named with its columns: a tie on the first
    // field (letter case aside) goes by the second.
    {
        dbase::TableWriter writer(workspace.file("PAIRS.DBF"),
                                  {dbase::character_field("O", 4), dbase::character_field("D", 4)});
        for (const char* pair : {"by", "az", "bx", "Ay"})
            writer.append({std::string(1, pair[0]), std::string(1, pair[1])});
        writer.commit();
    }
    // A table named with blanks, as the program's own exports are, bracketed
    // or not.
    fs::copy_file(workspace.file("PAIRS.DBF"), workspace.file("Air Pairs.dbf"));
    for (const char* query :
         {"SELECT pairs.* FROM pairs ORDER BY O,D;", "SELECT * FROM PAIRS ORDER BY [o], [d]",
          "SELECT [Air Pairs].* FROM [Air Pairs] ORDER BY [O],[D];", "SELECT * FROM Air Pairs ORDER BY O,D"}) {
        std::string got;
        dbase::Recordset rs = dbase::open_select(workspace.str(), query);
        for (rs.move_first(); !rs.eof(); rs.move_next())
            got += std::get<std::string>(rs.value(0)) + std::get<std::string>(rs.value(1)) + " ";
        EXPECT_EQ(got, "Ay az bx by ") << query;
    }

    for (const char* bad : {"SELECT NAME FROM order;", "SELECT * FROM order ORDER BY;", "DELETE * FROM order",
                            "SELECT other.* FROM order;", "SELECT * FROM order ORDER BY Name,;"}) {
        try {
            dbase::open_select(workspace.str(), bad);
            ADD_FAILURE() << bad;
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), dbase::err::unreadable_table) << bad;
        }
    }
}

// Ordered by a field of numbers: Null first, then ascending, equal values
// (0 and -0 too) in stored order, as by any other field.
TEST_F(DbaseEngine, OrderByNumbersPutsNullFirstAndKeepsTiesInStoredOrder)
{
    const std::string path = workspace.file("NUMBERS.DBF");
    {
        dbase::TableWriter writer(path, {dbase::numeric_field("V", 8, 2), dbase::numeric_field("ID", 3, 0)});
        const std::vector<Value> values = {5.0, Value{}, -0.0, 0.0, -2.5, 5.0, Value{}, 1000.0, -1e4, 0.0};
        for (std::size_t k = 0; k < values.size(); ++k)
            writer.append({values[k], static_cast<double>(k + 1)});
        writer.commit();
    }
    std::vector<double> ids;
    dbase::Recordset rs = dbase::open_select(workspace.str(), "SELECT * FROM numbers ORDER BY [v];");
    for (rs.move_first(); !rs.eof(); rs.move_next())
        ids.push_back(std::get<double>(rs.value("ID")));
    EXPECT_EQ(ids, (std::vector<double>{2, 7, 9, 5, 3, 4, 10, 1, 6, 8}));
}

// A field that groups many records under few values and one of values all
// different: both orders are the stable order by value, Null first.
TEST_F(DbaseEngine, OrderByNumbersOfFewAndOfManyValuesIsTheStableOrder)
{
    struct Case {
        const char* name;
        int values;
    };
    for (const Case& c : {Case{"few values", 7}, Case{"many values", 5000}}) {
        SCOPED_TRACE(c.name);
        const std::string path = workspace.file("GROUPS.DBF");
        std::vector<Value> stored;
        {
            dbase::TableWriter writer(path, {dbase::numeric_field("G", 9, 1), dbase::numeric_field("ID", 6, 0)});
            for (int k = 0; k < 5000; ++k) {
                const int v = (k * 7919) % c.values;
                // Null, -0 beside 0, and negatives among them.
                if (v == 0)
                    stored.emplace_back();
                else
                    stored.emplace_back(v == 1 ? (k % 2 ? -0.0 : 0.0) : (v - 3) * 1.5);
                writer.append({stored.back(), static_cast<double>(k)});
            }
            writer.commit();
        }
        std::vector<int> expected(stored.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            expected[k] = static_cast<int>(k);
        auto rank = [&](int k) {
            const Value& v = stored[static_cast<std::size_t>(k)];
            return dbase::is_null(v) ? -1e300 : std::get<double>(v);
        };
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return rank(a) < rank(b); });
        std::vector<int> got;
        dbase::Recordset rs = dbase::open_select(workspace.str(), "SELECT * FROM groups ORDER BY [g];");
        for (rs.move_first(); !rs.eof(); rs.move_next())
            got.push_back(static_cast<int>(std::get<double>(rs.value("ID"))));
        EXPECT_EQ(got, expected);
    }
}

// The numbers of numeric fields read as the standard library's exact
// reader reads them, to the last bit; what is no number stays refused.
TEST_F(DbaseEngine, NumbersReadToTheLastBit)
{
    struct Case {
        const char* text;
        bool number;
        double value;
    };
    const Case cases[] = {
        {"0", true, 0.0},
        {"-0", true, -0.0},
        {"-0.000", true, -0.0},
        {"  12.5 ", true, 12.5},
        {"0,25", true, 0.25},
        {"+7", true, 7.0},
        {".5", true, 0.5},
        {"-.5", true, -0.5},
        {"250123.456", true, 250123.456},
        {"123456789012345", true, 123456789012345.0},
        {"1234567890123456", true, 1234567890123456.0},
        {"0.1234567890123456789", true, 0.1234567890123456789},
        {"9007199254740993", true, 9007199254740992.0},
        {"1e5", true, 1e5},
        {"-2.5E-3", true, -2.5e-3},
        {"1.2.3", false, 0},
        {"1,2.3", false, 0},
        {"-", false, 0},
        {"+-", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        double got = 99;
        EXPECT_EQ(dbase::number_from_text(c.text, got), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(got, c.value) << c.text;
            EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.text;
        }
    }
    std::uint64_t state = 78;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 11;
    };
    for (int k = 0; k < 20000; ++k) {
        // 1 to 17 digits, the mark anywhere among them.
        const int digits = 1 + static_cast<int>(next() % 17);
        std::string text = next() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + next() % 10);
        const std::size_t sign = text[0] == '-' ? 1 : 0;
        text.insert(sign + 1 + next() % static_cast<std::uint64_t>(digits), ".");
        if (text.back() == '.')
            text += '0';
        double got = 0;
        ASSERT_TRUE(dbase::number_from_text(text, got)) << text;
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << ": " << got << " against " << expected;
    }
}

// A table read through twice, handing back what it read, reads as before
// anywhere afterwards.
TEST_F(DbaseEngine, RecordsPassedOverReadAgain)
{
    const std::string path = workspace.file("LONG.DBF");
    constexpr int count = 60000; // about 1.5 MB of records
    {
        dbase::TableWriter writer(path, {dbase::character_field("LABEL", 12), dbase::numeric_field("N", 12, 0)});
        for (int k = 0; k < count; ++k)
            writer.append({"L" + std::to_string(k), static_cast<double>(k)});
        writer.commit();
    }
    const auto table = open(path);
    for (const char* pass : {"first pass", "second pass"}) {
        for (int k = 0; k < count; ++k) {
            ASSERT_EQ(table->value(k, 1), Value(static_cast<double>(k))) << pass;
            table->pass_over(k);
        }
    }
    table->pass_over(count);
    for (const int k : {0, 1, 12345, count - 1})
        EXPECT_EQ(table->value(k, 0), Value("L" + std::to_string(k))) << k;
}

// A table of several megabytes is scanned for deleted records a window at a
// time: deleted records in the first window, on a window's border and in
// the last record are found, and every live record reads as written.
TEST_F(DbaseEngine, DeletedRecordsOfALargeTableAreFoundWhereverTheyLie)
{
    constexpr int count = 90000; // 100-byte records: 9 MB
    const std::vector<std::vector<int>> cases = {{}, {0, 3}, {41942, 41943, 83885}, {count - 1}};
    for (const std::vector<int>& deleted : cases) {
        ForeignTable foreign;
        foreign.fields = {{"N", 'N', 99, 0}};
        for (int k = 0; k < count; ++k) {
            const std::string number = std::to_string(k);
            const bool gone = std::find(deleted.begin(), deleted.end(), k) != deleted.end();
            foreign.records.push_back((gone ? "*" : " ") + std::string(99 - number.size(), ' ') + number);
        }
        const std::string path = workspace.file("BIG.DBF");
        std::ofstream(path, std::ios::binary) << foreign.bytes();
        const auto table = open(path);
        ASSERT_EQ(table->record_count(), count - static_cast<int>(deleted.size())) << testing::PrintToString(deleted);
        EXPECT_EQ(table->has_deleted_records(), !deleted.empty());
        int record = 0;
        for (int k = 0; k < count; ++k) {
            if (std::find(deleted.begin(), deleted.end(), k) != deleted.end())
                continue;
            const bool after_deleted = std::find(deleted.begin(), deleted.end(), k - 1) != deleted.end();
            if (k % 997 == 0 || k + 1 == count || after_deleted) {
                ASSERT_EQ(table->value(record, 0), Value(static_cast<double>(k))) << k;
            }
            ++record;
        }
    }
}

TEST_F(DbaseEngine, ValuesThatDoNotFitAreRoundedOrRefused)
{
    const Field n = dbase::numeric_field("N", 8, 3);
    struct Case {
        double value;
        const char* stored;
    };
    for (const Case& c : std::vector<Case>{{1.0005, "   1.001"},
                                           {12345.6789, "12345.68"},
                                           {-1234567.4, "-1234567"},
                                           {1.5e12, "1.50e+12"},
                                           {-0.0001, "   0.000"},
                                           {2.675, "   2.675"},
                                           {-999.9996, "-1000.00"},
                                           {0.0005, "   0.001"},
                                           {9.9996, "  10.000"},
                                           {99999.9996, "100000.0"},
                                           {-0.0, "   0.000"},
                                           {-0.0004, "   0.000"},
                                           {7, "   7.000"},
                                           {1e-300, "   0.000"}})
        EXPECT_EQ(dbase::encode_value(n, c.value), c.stored) << c.value;
    // Whole numbers, what models write most: fewer decimals where the digits
    // need the room, the exponent form where they cannot have it.
    const Field wide = dbase::numeric_field("W", 19, 2);
    for (const Case& c : std::vector<Case>{{0, "               0.00"},
                                           {-5, "              -5.00"},
                                           {123456789012345, " 123456789012345.00"},
                                           {-999999999999999, "-999999999999999.00"},
                                           {1e15, "1000000000000000.00"},
                                           {-12e15, " -12000000000000000"},
                                           {1e18, "1000000000000000000"}})
        EXPECT_EQ(dbase::encode_value(wide, c.value), c.stored) << c.value;
    for (const Case& c : std::vector<Case>{
             {12345, "12345.00"}, {-1234567, "-1234567"}, {99999999, "99999999"}, {123456789, "1.23e+08"}})
        EXPECT_EQ(dbase::encode_value(n, c.value), c.stored) << c.value;
    // A result field: 19 wide, 7 decimals, a Single's value on its shortest form.
    const Field result = dbase::numeric_field("R", 19, 7);
    EXPECT_EQ(dbase::encode_value(result, double(0.1f)), "          0.1000000");
    EXPECT_EQ(dbase::encode_value(result, -2.00000005), "         -2.0000001");
    EXPECT_EQ(dbase::encode_value(result, 1e20), "1.0000000000000e+20");
    EXPECT_THROW(dbase::encode_value(dbase::numeric_field("N", 3, 0), -1.5e200), RunError);
    EXPECT_THROW(dbase::encode_value(dbase::character_field("C", 3), std::string("abcd")), RunError);
    EXPECT_EQ(dbase::encode_value(dbase::character_field("C", 3), std::string("abc   ")), "abc");
    EXPECT_EQ(dbase::encode_value(n, std::string(" 2,5 ")), "   2.500");
    EXPECT_THROW(dbase::encode_value(n, std::string("north")), RunError);

    const std::vector<std::vector<Field>> refused = {
        {dbase::character_field("TOO_LONG_NAME", 5)},
        {dbase::character_field("A B", 5)},
        {dbase::character_field("A", 5), dbase::numeric_field("a", 5, 0)},
        {dbase::numeric_field("W", 21, 0)},
        {std::vector<Field>(256, dbase::character_field("X", 1))},
    };
    for (const auto& fields : refused)
        EXPECT_THROW(dbase::TableWriter(workspace.file("R.DBF"), fields), RunError) << fields[0].name;
}

// A text or a number set without a Value is stored, or refused, as the
// Value of it would be, in fields of every kind.
TEST_F(DbaseEngine, TextsAndNumbersSetDirectlyAreStoredAsTheirValues)
{
    const std::vector<Field> fields = {dbase::character_field("C", 5),
                                       dbase::numeric_field("N", 8, 3),
                                       dbase::field_for_dao("L", dbase::dao::long_integer, 0),
                                       dbase::field_for_dao("S", dbase::dao::single, 0),
                                       dbase::logical_field("B"),
                                       dbase::date_field("D")};
    const auto outcome = [](const std::function<void()>& set, const dbase::Record& record) {
        try {
            set();
            return record.bytes();
        } catch (const RunError& e) {
            return "error " + std::to_string(e.number());
        }
    };
    const std::string texts[] = {"", "ab", "abc  ", "abcde", "abcdef", " 2,5 ", "T", "20240229", "north"};
    const double numbers[] = {0, -0.0001, 1.0005, 12345.6789, 1.5e12, -1234567.4, 141.42136, 1e300, -1e300};
    for (int field = 0; field < static_cast<int>(fields.size()); ++field) {
        for (const std::string& text : texts) {
            dbase::Record direct(fields), valued(fields);
            EXPECT_EQ(outcome([&] { direct.set_text(field, text); }, direct),
                      outcome([&] { valued.set(field, text); }, valued))
                << fields[static_cast<std::size_t>(field)].name << " \"" << text << '"';
        }
        for (const double number : numbers) {
            dbase::Record direct(fields), valued(fields);
            EXPECT_EQ(outcome([&] { direct.set_number(field, number); }, direct),
                      outcome([&] { valued.set(field, number); }, valued))
                << fields[static_cast<std::size_t>(field)].name << " " << number;
        }
    }
}

TEST_F(DbaseEngine, FailedOrAbandonedWriteLeavesTheTableAsItWas)
{
    const std::string path = workspace.file("KEEP.DBF");
    dbase::create_table(path, {dbase::numeric_field("X", 5, 0)});
    const std::string before = test::read_file(path);
    {
        dbase::TableWriter writer(path, {dbase::numeric_field("Y", 5, 0)});
        writer.append({1.0});
    }
    EXPECT_EQ(test::read_file(path), before) << "no commit";

    std::vector<Field> wide = {dbase::character_field("T", 200)};
    dbase::inject_write_failure(2);
    try {
        dbase::TableWriter writer(path, wide);
        for (int i = 0; i < 20000; ++i)
            writer.append({std::string("row")});
        writer.commit();
        ADD_FAILURE() << "the injected failure did not happen";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::disk_full);
    }
    dbase::inject_write_failure(0);
    EXPECT_EQ(test::read_file(path), before) << "disk full";
    EXPECT_EQ(std::distance(fs::directory_iterator(workspace.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";

    const std::string copy = workspace.file("COPY.DBF");
    dbase::copy_file_over(path, copy);
    EXPECT_EQ(test::read_file(copy), before);
}

// Every road by which a file is replaced gives the new file the mode and
// group of the old one, and none replaces a file that may not be written:
// refused before anything is written, named in full. Root may rename over
// a read-only file; the refusal reads the mode bits.
TEST_F(DbaseEngine, AReplacedFileKeepsItsModeAndAReadOnlyOneIsRefused)
{
    const std::string path = workspace.file("KEPT.DBF"), source = workspace.file("SOURCE.DBF");
    const std::vector<Field> one{dbase::numeric_field("X", 5, 0)};
    const struct {
        const char* road;
        std::function<void()> replace;
    } roads[] = {
        {"table writer", [&] { write_counting(path, one[0], 3); }},
        {"held table's commit",
         [&] {
             dbase::FileHold hold;
             hold.hold(path);
             write_counting(path, one[0], 4);
             hold.commit();
         }},
        {"copy", [&] { dbase::copy_file_over(source, path); }},
        {"whole file", [&] { file_replace(path, "new bytes"); }},
        {"whole file, times kept", [&] { file_replace(path, "newer bytes", Replaced::keeps_mode_and_times); }},
    };
    // Root may give the file any group; another user only one of its own.
    const gid_t group = ::geteuid() == 0 ? 1 : ::getegid();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        for (const mode_t mode : {0600, 0640, 0604}) {
            SCOPED_TRACE(mode);
            fs::remove(path);
            dbase::create_table(path, one);
            dbase::create_table(source, {dbase::numeric_field("Y", 5, 0)});
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
            // A copy takes its source's mode and group, not the replaced file's.
            ASSERT_EQ(::chmod(source.c_str(), mode), 0);
            ASSERT_EQ(::chown(source.c_str(), static_cast<uid_t>(-1), group), 0);
            const std::string before = test::read_file(path);
            road.replace();
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_NE(test::read_file(path), before) << "replaced";
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(st.st_gid, group);
        }
        for (const mode_t mode : {0444, 0}) {
            SCOPED_TRACE(mode);
            fs::remove(path);
            dbase::create_table(path, one);
            // Read while it may be read: a user other than root cannot read mode 0.
            const auto files = test::folder_files(workspace.str());
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            try {
                road.replace();
                ADD_FAILURE() << "replaced";
            } catch (const RunError& e) {
                EXPECT_EQ(e.number(), err::permission_denied);
                // A road that reads the file first meets mode 0 as a file that
                // may not be read, unless it runs as root.
                const std::string unreadable = "Permission denied: " + path +
                                               " cannot be read: its mode (000) does not let you read it. Make it "
                                               "readable for you, or work on a copy you may read.";
                if (mode != 0 || ::geteuid() == 0 || e.description() != unreadable) {
                    EXPECT_EQ(e.description(), "Permission denied: " + path);
                }
            }
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            EXPECT_EQ(test::folder_files(workspace.str()), files) << "nothing written";
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        }
    }
}

// A held table and its copy change in memory only; the files change once,
// at commit, and a hold given up (or a commit that fails at any write)
// leaves all of them as they were.
TEST_F(DbaseEngine, AHeldTableChangesOnDiskOnlyAtCommit)
{
    const std::string path = workspace.file("HELD.DBF"), backup = workspace.file("HELD.BAK");
    const std::string other = workspace.file("OTHER.DBF");
    dbase::create_table(path, {dbase::numeric_field("X", 5, 0)});
    dbase::create_table(other, {dbase::numeric_field("Z", 5, 0)});
    const std::string before = test::read_file(path), other_before = test::read_file(other);
    const auto files = [&] { return names_in(workspace.path()); };
    // Rewrites the held table twice, as a run of many steps does, with a
    // copy to its .BAK in between; another table is written as usual.
    const auto work = [&](int fail_at) {
        dbase::inject_write_failure(fail_at);
        dbase::copy_file_over(path, backup);
        for (double v : {7.0, 8.0}) {
            const auto old = open(path);
            ASSERT_TRUE(dbase::rebuild_table(
                *old, {{dbase::numeric_field("X", 5, 0), 0}, {dbase::numeric_field("Y", 5, 0), -1}},
                [&](std::int32_t, int) { return Value(v); }, [](std::int32_t) { return true; }));
        }
        dbase::create_table(other, {dbase::numeric_field("W", 5, 0)});
    };
    std::string held_bytes;
    {
        dbase::FileHold hold;
        hold.hold(backup);
        hold.hold(workspace.str() + "/./HELD.DBF"); // one table, however the path is spelt
        work(0);
        EXPECT_EQ(open(path)->field_count(), 2) << "the held bytes are read";
        EXPECT_EQ(*hold.bytes(backup), before);
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(files(), (std::vector<std::string>{".~HELD.lock", "HELD.DBF", "OTHER.DBF"}));
        EXPECT_NE(test::read_file(other), other_before) << "only held files wait";
        held_bytes = *hold.bytes(path);
    }
    EXPECT_EQ(test::read_file(path), before) << "given up";
    EXPECT_EQ(open(path)->field_count(), 1);

    // A failure at every write of the work and of the commit: the held
    // files stay as they were and no temporary is left.
    for (int fail_at = 1;; ++fail_at) {
        SCOPED_TRACE(fail_at);
        ASSERT_LT(fail_at, 100);
        bool failed = false;
        try {
            dbase::FileHold hold;
            hold.hold(backup);
            hold.hold(path);
            work(fail_at);
            hold.commit();
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::disk_full);
            failed = true;
        }
        dbase::inject_write_failure(0);
        if (!failed) {
            EXPECT_GT(fail_at, 3) << "the work itself writes";
            break;
        }
        EXPECT_EQ(test::read_file(path), before);
        EXPECT_EQ(files(), (std::vector<std::string>{"HELD.DBF", "OTHER.DBF"}));
    }
    EXPECT_EQ(test::read_file(path).substr(32), held_bytes.substr(32)) << "committed, dates aside";
    EXPECT_EQ(test::read_file(backup), before);
    EXPECT_EQ(open(path)->field_count(), 2);
}

// A file held unread and set to bytes is replaced at the commit only when
// the disk holds other bytes: the same bytes leave the very file in place.
TEST_F(DbaseEngine, AFileHeldUnreadIsReplacedOnlyWhenItsBytesChanged)
{
    const std::string path = workspace.file("HELD.BAK");
    const std::string old_bytes(40000, 'a');
    std::string last_differs = old_bytes;
    last_differs.back() = 'b';
    std::string first_differs = old_bytes;
    first_differs.front() = 'b';
    const struct Case {
        const char* label;
        bool there;
        std::string set;
        bool replaced;
    } cases[] = {
        {"the same bytes", true, old_bytes, false},          {"the last byte other", true, last_differs, true},
        {"the first byte other", true, first_differs, true}, {"one byte shorter", true, old_bytes.substr(1), true},
        {"one byte longer", true, old_bytes + "a", true},    {"no file there", false, old_bytes, true},
    };
    const auto inode = [&] {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_ino : ino_t{0};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(path);
        if (c.there)
            test::write_file(path, old_bytes);
        const ino_t before = inode();
        {
            dbase::FileHold hold;
            hold.hold(path, false);
            hold.set(path, std::make_shared<const std::string>(c.set));
            hold.commit();
        }
        EXPECT_TRUE(test::read_file(path) == c.set);
        EXPECT_EQ(inode() != before, c.replaced);
        EXPECT_EQ(names_in(workspace.path()), std::vector<std::string>{"HELD.BAK"});
    }
    // A FIFO that took the file's name during the hold is not waited on: the
    // commit ends, one way or the other, without a writer at its far end.
    std::filesystem::remove(path);
    dbase::FileHold hold;
    hold.hold(path, false);
    hold.set(path, std::make_shared<const std::string>(old_bytes));
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    try {
        hold.commit();
        EXPECT_TRUE(test::read_file(path) == old_bytes);
    } catch (const RunError&) {
        struct stat status {};
        EXPECT_TRUE(::lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode));
    }
}

// A held table rebuilt in several blocks of writes holds the bytes the same
// rebuild writes to the disk.
TEST_F(DbaseEngine, AHeldTableOfSeveralBlocksHoldsWhatTheDiskWouldHold)
{
    const std::string held = workspace.file("HELD.DBF"), plain = workspace.file("PLAIN.DBF");
    // 60,000 records of 21 bytes, 40 with the new field: 2.4 MB.
    for (const std::string& path : {held, plain})
        write_counting(path, dbase::numeric_field("X", 20, 0), 60000);
    const auto rebuild = [](const std::string& path) {
        const dbase::Table old(path);
        ASSERT_TRUE(dbase::rebuild_table(
            old, {{dbase::numeric_field("X", 20, 0), 0}, {dbase::numeric_field("Y", 19, 0), -1}},
            [](std::int32_t record, int) { return Value(static_cast<double>(record) * 3); },
            [](std::int32_t) { return true; }));
    };
    rebuild(plain);
    std::string in_memory;
    {
        dbase::FileHold hold;
        hold.hold(held);
        rebuild(held);
        in_memory = *hold.bytes(held);
    }
    const std::string on_disk = test::read_file(plain);
    ASSERT_GT(on_disk.size(), std::size_t{2} << 20);
    EXPECT_EQ(in_memory.size(), on_disk.size());
    EXPECT_TRUE(in_memory.substr(4) == on_disk.substr(4)) << "the same records, the date aside";
}

// A field of a held table written again is written in place, as a model's
// working fields are every round: the bytes are those the same rebuilds
// leave on the disk, a table opened before still reads what it read, and a
// write stopped or failed at any record changes nothing.
TEST_F(DbaseEngine, AFieldOfAHeldTableWrittenAgainHoldsWhatTheDiskWouldHold)
{
    const std::string held = workspace.file("HELD.DBF"), plain = workspace.file("PLAIN.DBF");
    // Y is added by the first write and written again by the next ones.
    const std::vector<dbase::RebuildField> with_y = {{dbase::numeric_field("X", 6, 0), 0},
                                                     {dbase::numeric_field("Y", 9, 2), -1}};
    const auto write = [](const std::string& path, const std::vector<dbase::RebuildField>& fields, double times,
                          std::int32_t stop_at = -1, std::int32_t fail_at = -1) {
        const dbase::Table old(path);
        return dbase::rebuild_table(
            old, fields,
            [&](std::int32_t record, int) {
                if (record == fail_at)
                    raise_error(err::type_mismatch, "no number");
                return Value(record * times);
            },
            [&](std::int32_t done) { return done != stop_at; });
    };
    for (const std::string& path : {held, plain})
        write_counting(path, dbase::numeric_field("X", 6, 0), 3000);
    ASSERT_TRUE(write(plain, with_y, 1));
    ASSERT_TRUE(write(plain, with_y, 2));
    dbase::FileHold hold;
    hold.hold(held);
    ASSERT_TRUE(write(held, with_y, 1));
    const auto before = std::make_shared<dbase::Table>(held);
    ASSERT_TRUE(write(held, with_y, 2));
    EXPECT_EQ(hold.bytes(held)->substr(4), test::read_file(plain).substr(4)) << "the date aside";
    EXPECT_EQ(std::get<double>(before->value(7, 1)), 7) << "read as it was when opened";
    EXPECT_EQ(std::get<double>(dbase::Table(held).value(7, 1)), 14);
    // With no reader left the bytes change where they are: no copy of them.
    const std::string* in_place = hold.bytes(held).get();
    ASSERT_TRUE(write(held, with_y, 2));
    EXPECT_EQ(hold.bytes(held).get(), in_place);
    const std::string now = *hold.bytes(held);
    for (const std::int32_t at : {1, 1500, 3000}) {
        EXPECT_FALSE(write(held, with_y, 5, at)) << at;
        EXPECT_THROW(write(held, with_y, 5, -1, at - 1), RunError) << at;
        EXPECT_EQ(*hold.bytes(held), now) << at;
    }
}

// The numbers a table reads of a field at once are those its bytes hold,
// record by record, after every kind of write to a held table: a field
// written in place, another one, a write stopped half way, a table written
// over it, a reader of bytes replaced since.
TEST_F(DbaseEngine, NumbersOfAHeldFieldAreThoseItsBytesHoldAfterEveryWrite)
{
    const std::string held = workspace.file("HELD.DBF"), other = workspace.file("OTHER.DBF");
    write_counting(held, dbase::numeric_field("X", 6, 0), 2000);
    const std::vector<dbase::RebuildField> with_y = {{dbase::numeric_field("X", 6, 0), 0},
                                                     {dbase::numeric_field("Y", 9, 2), -1}};
    // Y: the record over `by`, a Null every seventh record when asked.
    const auto write_y = [&](double by, bool nulls, std::int32_t stop_at = -1) {
        const dbase::Table old(held);
        return dbase::rebuild_table(
            old, with_y,
            [&](std::int32_t record, int) {
                return nulls && record % 7 == 3 ? Value() : Value(std::floor(record / 300.0) / by);
            },
            [&](std::int32_t done) { return done != stop_at; });
    };
    // Every record's number against the value the table reads of it.
    const auto agrees = [](const dbase::Table& table, int field) -> ::testing::AssertionResult {
        const auto numbers = table.numbers(field);
        if (static_cast<std::int32_t>(numbers->size()) != table.record_count())
            return ::testing::AssertionFailure() << numbers->size() << " numbers";
        for (std::int32_t r = 0; r < table.record_count(); ++r) {
            const Value v = table.value(r, field);
            const double n = (*numbers)[static_cast<std::size_t>(r)];
            if (dbase::is_null(v) ? !std::isnan(n) : std::get<double>(v) != n)
                return ::testing::AssertionFailure() << "record " << r << ": " << n;
        }
        return ::testing::AssertionSuccess();
    };
    dbase::FileHold hold;
    hold.hold(held);
    ASSERT_TRUE(write_y(3, false)); // Y added
    EXPECT_TRUE(agrees(dbase::Table(held), 1));
    const auto x = dbase::Table(held).numbers(0);
    EXPECT_EQ(dbase::Table(held).numbers(0), x) << "read once while the bytes stay";
    const auto before = std::make_shared<dbase::Table>(held);
    for (const double by : {7.0, 11.0}) {
        ASSERT_TRUE(write_y(by, by == 7));
        SCOPED_TRACE(by);
        EXPECT_TRUE(agrees(dbase::Table(held), 1));
        EXPECT_TRUE(agrees(dbase::Table(held), 0));
        EXPECT_TRUE(agrees(*before, 1)) << "a reader of the bytes before the write";
        before->numbers(1);
    }
    EXPECT_EQ(dbase::Table(held).numbers(0), x) << "kept through writes of another field";
    EXPECT_FALSE(write_y(13, true, 1000));
    EXPECT_TRUE(agrees(dbase::Table(held), 1)) << "a stopped write";
    hold.commit();
    ASSERT_TRUE(write_y(17, true));
    EXPECT_TRUE(agrees(dbase::Table(held), 1)) << "written after a commit";
    write_counting(other, dbase::numeric_field("Y", 9, 2), 2000);
    dbase::copy_file_over(other, held);
    EXPECT_TRUE(agrees(dbase::Table(held), 0)) << "a table copied over it";
    // Tables written over it one after another, each into the pages of the
    // bytes replaced the time before, and read every other time.
    for (const int times : {1, 2, 3, 4, 5}) {
        dbase::TableWriter w(held, {dbase::numeric_field("X", 6, 0)});
        for (int k = 0; k < 1500; ++k)
            w.append({static_cast<double>(k * times)});
        w.commit();
        if (times % 2 == 1) {
            EXPECT_TRUE(agrees(dbase::Table(held), 0)) << "a table written over it " << times;
        }
    }
}

// A held table rebuilt step after step may write into the pages of bytes
// it replaced, but only once no table opened on them reads them any more: a
// reader keeps what it read, and each rebuild holds what the disk would.
TEST_F(DbaseEngine, AHeldTableRebuiltWritesNoBytesAReaderHolds)
{
    const std::string held = workspace.file("HELD.DBF"), plain = workspace.file("PLAIN.DBF");
    for (const std::string& path : {held, plain})
        write_counting(path, dbase::numeric_field("X", 6, 0), 3000);
    // Each step adds a field to what the table holds, its values `times` the record.
    const auto step = [](const std::string& path, int times) {
        const dbase::Table old(path);
        std::vector<dbase::RebuildField> fields;
        for (int i = 0; i < old.field_count(); ++i)
            fields.push_back({old.fields()[static_cast<std::size_t>(i)], i});
        fields.push_back({dbase::numeric_field("F" + std::to_string(times), 9, 0), -1});
        ASSERT_TRUE(dbase::rebuild_table(
            old, fields, [&](std::int32_t record, int) { return Value(static_cast<double>(record) * times); },
            [](std::int32_t) { return true; }));
    };
    dbase::FileHold hold;
    hold.hold(held);
    step(held, 2);
    auto reader = std::make_shared<dbase::Table>(held);
    const std::shared_ptr<const std::string> read = hold.bytes(held);
    const std::string as_read = *read;
    step(held, 3); // the bytes `reader` reads are replaced
    step(held, 4);
    EXPECT_TRUE(*read == as_read) << "bytes a reader holds are not written";
    EXPECT_EQ(std::get<double>(reader->value(7, 1)), 14) << "read as it was when opened";
    reader.reset();
    step(held, 5);
    for (int times : {2, 3, 4, 5})
        step(plain, times);
    EXPECT_EQ(hold.bytes(held)->substr(4), test::read_file(plain).substr(4)) << "the date aside";
    EXPECT_EQ(std::get<double>(dbase::Table(held).value(7, 4)), 35);
}

// Runs of one value, the same to the bit or not (0 and -0), broken by
// other kinds of value, are written as each value alone writes, whether
// they come from value_of or are given, to a new field or in place.
TEST_F(DbaseEngine, RunsOfOneValueAreWrittenAsEachValueAlone)
{
    const std::vector<Value> ys = {
        1.5,  1.5,  1.5,  0.0, -0.0, -0.0, 0.0, Value{}, 1.5, std::string("  "), 1.5, std::string("3.25"),
        3.25, true, -1.0, 2.0, 2.0,  2.5,  0.1, 0.1};
    const auto n = static_cast<std::int32_t>(ys.size());
    const dbase::Field x = dbase::numeric_field("X", 6, 0), y = dbase::numeric_field("Y", 9, 2);
    const std::string expected = workspace.file("EXPECTED.DBF");
    {
        dbase::TableWriter w(expected, {x, y});
        for (std::int32_t k = 0; k < n; ++k)
            w.append({static_cast<double>(k), ys[static_cast<std::size_t>(k)]});
        w.commit();
    }
    const auto fill = [&](const std::string& path, bool given) {
        const dbase::Table old(path);
        std::vector<dbase::RebuildField> fields = {{x, 0}, {y, -1}};
        if (given)
            fields[1].values = ys.data();
        ASSERT_TRUE(dbase::rebuild_table(
            old, fields, [&](std::int32_t record, int) { return ys[static_cast<std::size_t>(record)]; },
            [](std::int32_t) { return true; }));
    };
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "given" : "value_of");
        const std::string path = workspace.file("RUNS.DBF");
        {
            dbase::TableWriter w(path, {x});
            for (std::int32_t k = 0; k < n; ++k)
                w.append({static_cast<double>(k)});
            w.commit();
        }
        dbase::FileHold hold;
        hold.hold(path);
        fill(path, given); // a new field, record by record
        EXPECT_EQ(hold.bytes(path)->substr(4), test::read_file(expected).substr(4)) << "the date aside";
        const std::string* in_place = hold.bytes(path).get();
        fill(path, given); // in place
        EXPECT_EQ(hold.bytes(path).get(), in_place);
        EXPECT_EQ(hold.bytes(path)->substr(4), test::read_file(expected).substr(4)) << "the date aside";
    }
}

// Numbers given for a field of a held table written again go straight into
// its records: each cell as the value alone encodes, runs included, the
// numbers kept of the field those its bytes read as, and a write stopped
// at any record changes nothing.
TEST_F(DbaseEngine, NumbersGivenForAFieldWrittenInPlaceAreWhatTheyEncode)
{
    const std::vector<Value> ys = {0.0,   -0.0,   7.0,    7.0,     7.0,     -5.0,    12345.0,  123456789012345.0,
                                   1e15,  1e18,   2.675,  2.675,   -0.0004, Value{}, Value{},  true,
                                   false, 1e-300, -1e300, 99999.0, 99999.0, 0.1,     1234567.0};
    const auto n = static_cast<std::int32_t>(ys.size());
    const dbase::Field x = dbase::numeric_field("X", 6, 0);
    for (const dbase::Field& y : {dbase::numeric_field("Y", 19, 2), dbase::numeric_field("Y", 8, 3),
                                  dbase::float_field("Y", 20, 10), dbase::numeric_field("Y", 12, 0)}) {
        SCOPED_TRACE(std::to_string(y.length) + "," + std::to_string(y.decimals));
        const std::string path = workspace.file("GIVEN.DBF"), disk = workspace.file("DISK.DBF");
        write_counting(path, x, n, {y});
        dbase::FileHold hold;
        hold.hold(path);
        const auto fill = [&](const std::vector<Value>& values, std::int32_t stop_at = -1) {
            const dbase::Table old(path);
            std::vector<dbase::RebuildField> fields = {{x, 0}, {y, -1, values.data()}};
            return dbase::rebuild_table(
                old, fields, [](std::int32_t, int) { return Value{}; },
                [&](std::int32_t done) { return done != stop_at; });
        };
        // Each cell as the value alone encodes, and the numbers kept against
        // those the same bytes read from the disk.
        const auto holds = [&](const std::vector<Value>& values) {
            const dbase::Table table(path);
            for (std::int32_t k = 0; k < n; ++k)
                EXPECT_EQ(table.record_bytes(k).substr(1 + x.length),
                          dbase::encode_value(y, values[static_cast<std::size_t>(k)]))
                    << "record " << k;
            test::write_file(disk, *hold.bytes(path));
            const auto kept = table.numbers(1), read = dbase::Table(disk).numbers(1);
            ASSERT_EQ(kept->size(), read->size());
            for (std::size_t k = 0; k < read->size(); ++k)
                EXPECT_TRUE(std::memcmp(&(*kept)[k], &(*read)[k], sizeof(double)) == 0 ||
                            (std::isnan((*kept)[k]) && std::isnan((*read)[k])))
                    << "record " << k << ": " << (*kept)[k] << " read as " << (*read)[k];
        };
        std::vector<Value> first(ys.size(), Value(3.0));
        ASSERT_TRUE(fill(first));
        const std::string* in_place = hold.bytes(path).get();
        ASSERT_TRUE(fill(ys));
        EXPECT_EQ(hold.bytes(path).get(), in_place) << "written where they lie";
        holds(ys);
        // Written again with a few values changed, some only in their kind
        // or sign, while a reader holds the numbers read before.
        std::vector<Value> changed = ys;
        changed[0] = -0.0;
        changed[1] = 0.0;
        changed[3] = 8.0;
        changed[13] = 5.0;
        changed[15] = -1.0;
        changed[16] = Value{};
        changed[22] = true;
        const auto numbers_before = dbase::Table(path).numbers(1);
        const std::vector<double> as_read = *numbers_before;
        for (const std::vector<Value>* values : std::vector<const std::vector<Value>*>{&changed, &ys, &changed}) {
            ASSERT_TRUE(fill(*values));
            holds(*values);
            EXPECT_TRUE(std::memcmp(numbers_before->data(), as_read.data(), as_read.size() * sizeof(double)) == 0)
                << "numbers a reader holds stay";
        }
        const std::string now = *hold.bytes(path);
        for (const std::int32_t at : {1, n / 2, n}) {
            EXPECT_FALSE(fill(first, at)) << at;
            EXPECT_EQ(*hold.bytes(path), now) << at;
        }
        std::vector<Value> unwritable = first;
        unwritable.back() = std::numeric_limits<double>::quiet_NaN();
        EXPECT_THROW(fill(unwritable), RunError);
        EXPECT_EQ(*hold.bytes(path), now) << "a value that fails at the last record";
    }
}

// A write in place of numbers at hand runs its step only where the step's
// quiet stretch ends: a stop there changes nothing, and a step between is
// never asked.
TEST_F(DbaseEngine, AWriteInPlaceRunsItsStepWhereItsQuietStretchEnds)
{
    const dbase::Field x = dbase::numeric_field("X", 6, 0), y = dbase::numeric_field("Y", 9, 2);
    const std::int32_t n = 50;
    const std::string path = workspace.file("QUIET.DBF");
    write_counting(path, x, n, {y});
    dbase::FileHold hold;
    hold.hold(path);
    std::vector<std::int32_t> seen;
    const auto fill = [&](double times, std::int32_t stop_at) {
        std::vector<Value> values;
        for (std::int32_t k = 0; k < n; ++k)
            values.emplace_back(k * times);
        seen.clear();
        const dbase::Table old(path);
        return dbase::rebuild_table(
            old, {{x, 0}, {y, -1, values.data()}}, [](std::int32_t, int) { return Value{}; },
            [&](std::int32_t done) {
                seen.push_back(done);
                return done != stop_at;
            },
            [](std::int32_t done) { return done + 4; });
    };
    ASSERT_TRUE(fill(2, -1));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 6, 11, 16, 21, 26, 31, 36, 41, 46}));
    const std::string now = *hold.bytes(path);
    EXPECT_EQ(dbase::Table(path).record_bytes(7).substr(1 + x.length), dbase::encode_value(y, 14.0));
    EXPECT_FALSE(fill(3, 11));
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 6, 11}));
    EXPECT_EQ(*hold.bytes(path), now) << "a stop where the step ran";
    ASSERT_TRUE(fill(3, 12)) << "a step between is not asked";
    EXPECT_EQ(dbase::Table(path).record_bytes(7).substr(1 + x.length), dbase::encode_value(y, 21.0));
}

// Cells given encoded for a field of a held table go where they lie, only
// where the bytes differ: every record holds its cell whether it changed or
// not, also after the field was written by other means, the bytes a
// rebuild on the disk writes, and a stop or a failure at any record changes
// nothing.
TEST_F(DbaseEngine, CellsGivenEncodedAreWrittenInPlaceWhereTheyDiffer)
{
    const dbase::Field x = dbase::numeric_field("X", 6, 0), label = dbase::character_field("L", 12);
    const std::int32_t n = 40;
    const std::vector<Value> texts = {std::string("north"), Value{}, std::string("twelve chars"),
                                      std::string("north  ")};
    std::string cells;
    for (const Value& text : texts)
        cells += dbase::encode_value(label, text);
    const std::string held = workspace.file("CELLS.DBF"), plain = workspace.file("PLAIN.DBF");
    write_counting(held, x, n, {label});
    write_counting(plain, x, n, {label});
    std::vector<std::int32_t> asked;
    // The cells of `pick`, or with `by_value` the same texts as values.
    const auto fill = [&](const std::string& path, const std::vector<int>& pick, std::int32_t stop_at = -1,
                          std::int32_t fail_at = -1, bool by_value = false) {
        const dbase::Table old(path);
        std::vector<dbase::RebuildField> fields = {{x, 0}, {label, -1}};
        if (!by_value) {
            fields[1].cell = [&](std::int32_t record) {
                if (record == fail_at)
                    raise_error(err::type_mismatch, "no cell");
                return pick[static_cast<std::size_t>(record)];
            };
            fields[1].cells = &cells;
        }
        asked.clear();
        return dbase::rebuild_table(
            old, fields, [&](std::int32_t record, int) { return texts[static_cast<std::size_t>(pick[record])]; },
            [&](std::int32_t done) {
                asked.push_back(done);
                return done != stop_at;
            },
            [](std::int32_t done) { return done + 9; });
    };
    const auto picks = [&](int every, int cell) {
        std::vector<int> pick(static_cast<std::size_t>(n), 0);
        for (std::int32_t k = 0; k < n; k += every)
            pick[static_cast<std::size_t>(k)] = cell;
        return pick;
    };
    dbase::FileHold hold;
    hold.hold(held);
    ASSERT_TRUE(fill(held, picks(1, 1)));
    const std::string* in_place = hold.bytes(held).get();
    const std::vector<std::pair<std::vector<int>, bool>> steps = {
        {picks(7, 2), false}, {picks(3, 3), false}, {picks(1, 1), false}, {picks(5, 2), false},
        {picks(4, 1), true},  {picks(5, 2), false}, {picks(6, 2), false}};
    for (const auto& [pick, by_value] : steps) {
        ASSERT_TRUE(fill(held, pick, -1, -1, by_value));
        if (!by_value) {
            EXPECT_EQ(asked, (std::vector<std::int32_t>{1, 11, 21, 31, 40}))
                << "the last step runs after the last cell";
        }
        ASSERT_TRUE(fill(plain, pick, -1, -1, by_value));
        EXPECT_EQ(hold.bytes(held).get(), in_place) << "written where they lie";
        EXPECT_EQ(hold.bytes(held)->substr(4), test::read_file(plain).substr(4)) << "the date aside";
        const dbase::Table table(held);
        for (std::int32_t k = 0; k < n; ++k)
            EXPECT_EQ(table.record_bytes(k).substr(1 + x.length),
                      dbase::encode_value(label, texts[static_cast<std::size_t>(pick[static_cast<std::size_t>(k)])]))
                << "record " << k;
    }
    const std::string now = *hold.bytes(held);
    for (const std::int32_t at : {1, 21, n}) {
        EXPECT_FALSE(fill(held, picks(1, 2), at)) << at;
        EXPECT_EQ(*hold.bytes(held), now) << "a stop at " << at;
        EXPECT_THROW(fill(held, picks(1, 2), -1, at - 1), RunError);
        EXPECT_EQ(*hold.bytes(held), now) << "a failure at " << at - 1;
    }
}

// A backup told what its writes leave holds that, whatever is copied to it:
// the file the copies come from is then filled in place with no copy of its
// bytes first, and a backup nothing wrote stays as it was. A copy that would
// leave it as it is writes nothing, and so asks the output rule nothing.
TEST_F(DbaseEngine, ABackupWhoseWritesBecomeTheOriginalSharesNoBytesWithTheTable)
{
    static int asked = 0;
    asked = 0;
    const HookOverride<OutputRule> rule(output_rule_hook, [](const std::string&) {
        ++asked;
        return std::string();
    });
    const std::string table = workspace.file("T.DBF"), backup = workspace.file("T.BAK");
    const std::vector<dbase::RebuildField> fill_y = {{dbase::numeric_field("X", 6, 0), 0},
                                                     {dbase::numeric_field("Y", 9, 2), -1}};
    {
        dbase::TableWriter w(table, {dbase::numeric_field("X", 6, 0), dbase::numeric_field("Y", 9, 2)});
        for (int k = 0; k < 50; ++k)
            w.append({static_cast<double>(k), 0.0});
        w.commit();
    }
    test::write_file(backup, "an earlier backup");
    const std::string before = test::read_file(table);
    const auto fill = [&](double times) {
        const dbase::Table old(table);
        ASSERT_TRUE(dbase::rebuild_table(
            old, fill_y, [&](std::int32_t record, int) { return Value(record * times); },
            [](std::int32_t) { return true; }));
    };
    {
        dbase::FileHold hold;
        hold.hold(backup);
        hold.hold(table);
        hold.writes_become(backup, hold.original(table));
        hold.commit();
    }
    EXPECT_EQ(test::read_file(backup), "an earlier backup") << "nothing wrote it";
    dbase::FileHold hold;
    hold.hold(backup);
    hold.hold(table);
    hold.writes_become(backup, hold.original(table));
    asked = 0;
    for (double times : {1.0, 2.0, 3.0}) {
        dbase::copy_file_over(table, backup);
        EXPECT_EQ(asked, 1) << times;
        EXPECT_EQ(*hold.bytes(backup), before) << times;
        const std::string* filled = hold.bytes(table).get();
        fill(times);
        if (times > 1) {
            EXPECT_EQ(hold.bytes(table).get(), filled) << "filled where it lies";
        }
    }
    hold.commit();
    EXPECT_EQ(test::read_file(backup), before);
    EXPECT_EQ(std::get<double>(dbase::Table(table).value(7, 1)), 21);
}

// A held table opened many times is looked through once for its deletion
// flags; a flag that is neither blank nor "*" (live, but not as this engine
// writes it) is never taken for a blank, however often the table is opened:
// its rebuild writes the blank a rebuild on the disk writes.
TEST_F(DbaseEngine, AHeldTableOpenedAgainKeepsItsOddFlagsInSight)
{
    const std::string held = workspace.file("ODD.DBF"), plain = workspace.file("ODDPLAIN.DBF");
    const std::vector<dbase::RebuildField> fill_y = {{dbase::numeric_field("X", 6, 0), 0},
                                                     {dbase::numeric_field("Y", 9, 2), -1}};
    for (const std::string& path : {held, plain}) {
        dbase::TableWriter w(path, {dbase::numeric_field("X", 6, 0), dbase::numeric_field("Y", 9, 2)});
        for (int k = 0; k < 5; ++k)
            w.append({static_cast<double>(k), 0.0});
        w.commit();
        std::string bytes = test::read_file(path);
        const std::size_t second = 32 + 2 * 32 + 1 + 16; // header, two fields, end mark, one record
        ASSERT_EQ(bytes[second], ' ');
        bytes[second] = 'x';
        test::write_file(path, bytes);
    }
    const auto fill = [&](const std::string& path, double times) {
        const dbase::Table old(path);
        ASSERT_EQ(old.record_count(), 5) << "a flag other than \"*\" is a live record";
        ASSERT_TRUE(dbase::rebuild_table(
            old, fill_y, [&](std::int32_t record, int) { return Value(record * times); },
            [](std::int32_t) { return true; }));
    };
    fill(plain, 1);
    dbase::FileHold hold;
    hold.hold(held);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(dbase::Table(held).record_count(), 5);
    fill(held, 1);
    EXPECT_EQ(hold.bytes(held)->substr(4), test::read_file(plain).substr(4)) << "the date aside";
    // Rebuilt, every flag is a blank: the next fills are written in place.
    const std::string* rebuilt = hold.bytes(held).get();
    fill(held, 2);
    fill(plain, 2);
    EXPECT_EQ(hold.bytes(held).get(), rebuilt);
    EXPECT_EQ(hold.bytes(held)->substr(4), test::read_file(plain).substr(4));
}

// The table of pairs the held-table tests write: 300,000 records of 251
// bytes, 75 MB, past what a hold keeps in memory; expected beforehand or not.
constexpr int pair_count = 300000;
void pairs_write(const std::string& path, bool expected)
{
    dbase::TableWriter w(path, {dbase::numeric_field("K", 10, 0), dbase::character_field("L", 240)});
    if (expected)
        w.expect(pair_count);
    dbase::Record r = w.new_record();
    for (int k = 0; k < pair_count; ++k) {
        r.set_number(0, k);
        r.set_text(1, "pair " + std::to_string(k * 7));
        w.append(r);
    }
    w.commit();
}

// A held table written larger than is worth holding (a table of pairs) goes
// on in a work file beside its target: readers of the hold read it there,
// the target stays as it was until the hold commits the very bytes a write
// to the disk gives, and a hold given up or a write failed at any block
// leaves the target and nothing else. A target held unread is not read.
TEST_F(DbaseEngine, AHeldTableTooLargeToHoldIsWrittenToItsWorkFile)
{
    const std::string held = workspace.file("PAIRS.DBF"), plain = workspace.file("PLAIN.DBF");
    constexpr int count = pair_count;
    const auto write = [&](const std::string& path, int fail_at = 0) {
        dbase::inject_write_failure(fail_at);
        // Not expected: the hold finds the table too large as it grows.
        pairs_write(path, false);
        dbase::inject_write_failure(0);
    };
    const auto files = [&] { return names_in(workspace.path()); };
    write(plain);
    const std::string expected = test::read_file(plain);
    // An old target that is no table at all: held unread, it is never looked at.
    test::write_file(held, "the old pairs");
    {
        dbase::FileHold hold;
        hold.hold(held, false);
        write(held);
        EXPECT_TRUE(test::read_file(held) == "the old pairs");
        EXPECT_EQ(files().size(), 4u) << "the table, its lock, its work file and the plain table";
        const dbase::Table read(held);
        EXPECT_EQ(read.record_count(), count);
        EXPECT_EQ(std::get<std::string>(read.value(count - 1, 1)), "pair " + std::to_string((count - 1) * 7));
    }
    EXPECT_TRUE(test::read_file(held) == "the old pairs") << "given up";
    EXPECT_EQ(files(), (std::vector<std::string>{"PAIRS.DBF", "PLAIN.DBF"}));

    // A failure at a block written while held, before and after the spill,
    // and at the commit's own writes: nothing changes, nothing is left.
    // (About 72 blocks of a megabyte in all, the first 64 held.)
    for (const int fail_at : {3, 66, 71}) {
        SCOPED_TRACE(fail_at);
        dbase::FileHold hold;
        hold.hold(held, false);
        EXPECT_THROW(write(held, fail_at), RunError);
        dbase::inject_write_failure(0);
        hold.commit();
        EXPECT_TRUE(test::read_file(held) == "the old pairs");
        EXPECT_EQ(files(), (std::vector<std::string>{".~PAIRS.lock", "PAIRS.DBF", "PLAIN.DBF"}));
    }

    {
        dbase::FileHold hold;
        hold.hold(held, false);
        hold.hold(workspace.file("SMALL.DBF"));
        write(held);
        dbase::create_table(workspace.file("SMALL.DBF"), {dbase::numeric_field("X", 5, 0)});
        hold.commit();
        EXPECT_EQ(dbase::Table(held).record_count(), count) << "read from the disk after the commit";
    }
    const std::string written = test::read_file(held);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written.compare(4, std::string::npos, expected, 4) == 0) << "the same bytes, the date aside";
    EXPECT_EQ(files(), (std::vector<std::string>{"PAIRS.DBF", "PLAIN.DBF", "SMALL.DBF"}));
}

// A held table expected too large to hold goes to its work file from its
// first record, and its journal records that file by the bytes as they were
// written, not read back: a commit killed once its journal is in place is
// finished by the next open with the new table, which it does only when
// the file holds every byte the journal says it does.
TEST_F(DbaseEngine, ASpilledTableKilledAtItsCommitIsFinishedByTheNextOpen)
{
    const std::string held = workspace.file("PAIRS.DBF");
    constexpr int count = pair_count;
    test::write_file(held, "the old pairs");
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] {
        dbase::FileHold hold;
        hold.hold(held, false);
        pairs_write(held, true);
        hold.commit();
    }));
    EXPECT_TRUE(test::read_file(held) == "the old pairs") << "killed before its first rename";
    const dbase::Table read(held);
    EXPECT_EQ(read.record_count(), count);
    EXPECT_EQ(std::get<std::string>(read.value(count - 1, 1)), "pair " + std::to_string((count - 1) * 7));
    EXPECT_EQ(names_in(workspace.path()), std::vector<std::string>{"PAIRS.DBF"});
}

// A few bytes of that work file changed after the kill, between the blocks
// a sampled print would read: the next open finds it is not what its
// journal recorded and leaves the old table as it was.
TEST_F(DbaseEngine, ASpilledTableChangedAfterItsJournalIsNeverPutInPlace)
{
    static std::vector<std::string> heard;
    heard.clear();
    const HookOverride<JournalNotice> listen(journal_notice_hook(),
                                             [](const std::string& text) { heard.push_back(text); });
    const std::string held = workspace.file("PAIRS.DBF");
    test::write_file(held, "the old pairs");
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] {
        dbase::FileHold hold;
        hold.hold(held, false);
        pairs_write(held, true);
        hold.commit();
    }));
    std::vector<std::string> works;
    for (const std::string& name : names_in(workspace.path()))
        if (name.ends_with(".tyd") && name.find(".was.") == std::string::npos) // not the old table's second name
            works.push_back(name);
    ASSERT_EQ(works.size(), 1u);
    {
        std::fstream f(workspace.file(works.front()), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(40 * 1000 * 1000 + 12345);
        f.write("xyz", 3);
    }
    journal_settle(held);
    EXPECT_TRUE(test::read_file(held) == "the old pairs");
    EXPECT_EQ(names_in(workspace.path()), std::vector<std::string>{"PAIRS.DBF"});
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard.front().find(works.front()), std::string::npos) << heard.front();
}

// Rows made on the cores a band at a time go into the table in row order,
// across bands; a row that fails has its records before the failure in and
// fails the append there; a row after which the caller stops is the last.
TEST_F(DbaseEngine, RowsMadeOnTheCoresAreAppendedInOrder)
{
    const std::vector<dbase::Field> fields = {dbase::numeric_field("ROW", 4, 0), dbase::numeric_field("K", 4, 0)};
    // A width of a quarter of a million records a row: bands of two rows.
    constexpr std::int64_t width = std::int64_t{1} << 18, rows = 7;
    const auto append = [&](const std::string& path, std::int64_t fail_row, std::int64_t stop_row) {
        dbase::TableWriter w(path, fields);
        std::vector<std::int64_t> after;
        bool done = false;
        try {
            done = dbase::append_rows(
                w, rows, width,
                [&](std::int64_t row, std::string& out) {
                    dbase::Record r = w.new_record();
                    for (int k = 0; k < row + 1; ++k) {
                        if (row == fail_row && k == 2)
                            raise_error(err::type_mismatch, "row " + std::to_string(row));
                        r.set_number(0, static_cast<double>(row));
                        r.set_number(1, k);
                        out += r.bytes();
                    }
                },
                [&](std::int64_t row) {
                    after.push_back(row);
                    return row != stop_row;
                });
        } catch (const RunError& e) {
            EXPECT_EQ(e.description(), "row " + std::to_string(fail_row));
        }
        return std::make_tuple(done, after, w.record_count());
    };
    const std::string path = workspace.file("ROWS.DBF");
    {
        const auto [done, after, count] = append(path, -1, -1);
        EXPECT_TRUE(done);
        EXPECT_EQ(after, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(count, 28);
    }
    {
        const auto [done, after, count] = append(path, 4, -1);
        EXPECT_FALSE(done);
        EXPECT_EQ(after, (std::vector<std::int64_t>{0, 1, 2, 3}));
        EXPECT_EQ(count, 1 + 2 + 3 + 4 + 2) << "the failing row's records before the failure";
    }
    {
        const auto [done, after, count] = append(path, 6, 2);
        EXPECT_FALSE(done);
        EXPECT_EQ(after, (std::vector<std::int64_t>{0, 1, 2}));
        EXPECT_EQ(count, 6);
    }
    // The order of the records as a table holds them.
    dbase::TableWriter w(path, fields);
    ASSERT_TRUE(dbase::append_rows(w, rows, width, [&](std::int64_t row, std::string& out) {
        dbase::Record r = w.new_record();
        for (int k = 0; k < row + 1; ++k) {
            r.set_number(0, static_cast<double>(row));
            r.set_number(1, k);
            out += r.bytes();
        }
    }));
    w.commit();
    const auto table = open(path);
    std::int32_t at = 0;
    for (int row = 0; row < rows; ++row)
        for (int k = 0; k < row + 1; ++k, ++at) {
            EXPECT_EQ(std::get<double>(table->value(at, 0)), row);
            EXPECT_EQ(std::get<double>(table->value(at, 1)), k);
        }
    EXPECT_EQ(at, table->record_count());
}

// Rows long enough to go to the file as they stand give the bytes that one
// record after another gives: a record flagged otherwise is still written
// live, and a held table that goes on in its work file is known by the
// bytes written, so that its hold puts it in place.
TEST_F(DbaseEngine, LongRowsAreTheBytesOfOneRecordAfterAnother)
{
    const std::vector<dbase::Field> fields = {dbase::numeric_field("ROW", 6, 0), dbase::character_field("TEXT", 20)};
    constexpr std::int64_t rows = 5, per_row = 4000; // rows of about 100 KiB
    const auto record_of = [&](std::int64_t row, std::int64_t k) {
        dbase::Record r(fields);
        r.set_number(0, static_cast<double>(row));
        r.set_text(1, "text " + std::to_string(row * per_row + k));
        return r;
    };
    const auto by_rows = [&](const std::string& path, std::int64_t width) {
        dbase::TableWriter w(path, fields);
        ASSERT_TRUE(dbase::append_rows(w, rows, width, [&](std::int64_t row, std::string& out) {
            for (std::int64_t k = 0; k < per_row; ++k) {
                std::string bytes = record_of(row, k).bytes();
                if (row == 3 && k == 17)
                    bytes[0] = '*';
                out += bytes;
            }
        }));
        w.commit();
    };
    const std::string one_by_one = workspace.file("ONE.DBF");
    {
        dbase::TableWriter w(one_by_one, fields);
        for (std::int64_t row = 0; row < rows; ++row)
            for (std::int64_t k = 0; k < per_row; ++k)
                w.append(record_of(row, k));
        w.commit();
    }
    const std::string expected = test::read_file(one_by_one).substr(4);
    const std::string plain = workspace.file("ROWS.DBF");
    by_rows(plain, per_row);
    EXPECT_TRUE(test::read_file(plain).substr(4) == expected);
    // Held, and said to be too large to hold: it goes on in its work file
    // from the first row, and a commit killed before its rename is finished
    // by the next open only when the file holds the bytes its journal says.
    const std::string held = workspace.file("HELD.DBF");
    test::write_file(held, "the old rows");
    ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, 2, [&] {
        dbase::FileHold hold;
        hold.hold(held, false);
        by_rows(held, std::int64_t{1} << 22);
        hold.commit();
    }));
    EXPECT_EQ(dbase::Table(held).record_count(), rows * per_row);
    EXPECT_TRUE(test::read_file(held).substr(4) == expected);
}

// Field bytes made once for many records are those Record::set_text makes;
// a text too long for its field fails only the record that takes it, with
// the error set_text raises.
TEST_F(DbaseEngine, FieldTextsAreTheBytesOfTheRecord)
{
    const std::vector<dbase::Field> fields = {dbase::character_field("SCORE", 6), dbase::character_field("LABEL", 4)};
    const std::vector<std::string> texts = {"ab", "", "abcd", "ab    ", "abcde", "  x"};
    // Made from texts that go before the records take them.
    const dbase::FieldTexts made(fields, 1, std::vector<std::string>(texts));
    EXPECT_EQ(made.offset(), 7u);
    std::string expected_error;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        dbase::Record record(fields);
        std::string bytes(static_cast<std::size_t>(1 + 6 + 4), '.');
        try {
            record.set_text(1, texts[k]);
        } catch (const RunError& e) {
            expected_error = e.description();
            try {
                made.put(k, bytes.data());
                ADD_FAILURE() << "text " << k << " was taken";
            } catch (const RunError& e2) {
                EXPECT_EQ(e2.number(), e.number());
                EXPECT_EQ(e2.description(), e.description());
            }
            continue;
        }
        made.put(k, bytes.data());
        EXPECT_EQ(bytes.substr(7), record.bytes().substr(7)) << "text " << k;
        EXPECT_EQ(bytes.substr(0, 7), ".......") << "only the field is written";
    }
    EXPECT_NE(expected_error.find("longer than field LABEL"), std::string::npos) << expected_error;
    // A text written straight into a field: blanks after it, and the
    // record's error for a text that does not fit.
    std::string record(11, '.');
    dbase::put_character(fields, 0, 1, "12.5", record.data());
    EXPECT_EQ(record, ".12.5  ....");
    dbase::put_character(fields, 0, 1, "123456   ", record.data());
    EXPECT_EQ(record, ".123456....");
    EXPECT_THROW(dbase::put_character(fields, 0, 1, "1234567", record.data()), RunError);
}

TEST_F(DbaseEngine, TemporaryOfAKilledWriterGoesAtTheNextRewrite)
{
    const std::string path = workspace.file("KEEP.DBF");
    dbase::create_table(path, {dbase::numeric_field("X", 5, 0)});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dbase::TableWriter writer(path, {dbase::numeric_field("Y", 5, 0)});
        writer.append({1.0});
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(workspace.path()))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::string killed = ".~w" + std::to_string(child) + "-";
    ASSERT_EQ(names().size(), 2u);
    ASSERT_EQ(names()[0].rfind(killed, 0), 0u) << names()[0];

    // Only our own naming, of this table, of a process that is gone (a
    // name without the work files' tag is a user's, whatever its digits).
    const std::vector<std::string> others = {".~w1-0-KEEP.DBF.tyd", ".~w" + std::to_string(child) + "-0-OTHER.DBF.tyd",
                                             "KEEP.DBF.tyd", ".~wx-0-KEEP.DBF.tyd",
                                             ".~" + std::to_string(child) + "-0-KEEP.DBF.tyd"};
    for (const std::string& name : others)
        test::write_file(workspace.file(name), "x");
    dbase::create_table(path, {dbase::numeric_field("Z", 5, 0)});
    std::vector<std::string> expected = others;
    expected.push_back("KEEP.DBF");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
}

// An independent reader, when installed, reads what we write.
TEST_F(DbaseEngine, IndependentReaderAgrees)
{
    if (!test::python_module_present("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    const std::string path = workspace.file("KINDS.DBF");
    {
        dbase::TableWriter writer(path, every_kind());
        for (const auto& row : every_kind_rows())
            writer.append(row);
        writer.commit();
    }
    const std::string out = workspace.file("out.txt");
    const std::string script = "import dbfread\n"
                               "t = dbfread.DBF('" +
                               path +
                               "', encoding='cp1252')\n"
                               "for r in t:\n"
                               "    print('|'.join(repr(v) for v in r.values()))\n";
    test::write_file(workspace.file("read.py"), script);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + workspace.file("read.py") + " > " + out).c_str()), 0);
    EXPECT_EQ(test::read_file(out), "'Aachen'|244951|0.125|-1.5e-07|datetime.date(1999, 12, 31)|True\n"
                                    "''|None|None|None|None|None\n"
                                    "'\xc3\x89vry Sud'|-3|1234.5|12345678.25|datetime.date(2024, 2, 29)|False\n");
}

// A table open for reading reads as it was opened when another program cuts
// the file short or rewrites it in place: its values stay, never a crash.
TEST_F(DbaseEngine, OpenTableReadsOnWhenTheFileIsCutShortUnderIt)
{
    const std::string path = workspace.file("CUT.DBF");
    {
        dbase::TableWriter writer(path, {dbase::numeric_field("N", 8, 0)});
        for (int k = 0; k < 5000; ++k)
            writer.append({static_cast<double>(k)});
        writer.commit();
    }
    dbase::Recordset rs(open(path));
    std::filesystem::resize_file(path, 40); // another program, while it is open
    double sum = 0;
    std::int32_t count = 0;
    for (rs.move_first(); !rs.eof(); rs.move_next(), ++count)
        sum += std::get<double>(rs.value(0));
    EXPECT_EQ(count, 5000);
    EXPECT_EQ(sum, 4999.0 * 5000 / 2);
}

} // namespace
} // namespace qv
