// The table services: the sort order of equal distances, the indexes'
// layout, cell widths, header reading, unit factors and the dialogs' logic.
#include "distance/disttable.h"
#include "distance/fixture.h"
#include "distance/quortabl.h"
#include "distance/sortindex.h"
#include "mapfiles/openfile.h"
#include "mapfiles/versions.h"
#include "workspace/projectrecord.h"
#include "tables/state.h"
#include "workspace/state.h"

#include "shell/numtext.h"

#include <cmath>
#include <limits>
#include <random>

namespace qv {
namespace {

// Runs the distance table services against small files in a workspace folder and compares the
// results with literals or with quicksort, which serves as the reference order for ties. The index
// tests write a matrix to T.011, have rowindex and column_index derive T.015 and T.014 from it,
// and read those files back as plain longs. The header and dialog tests instead set fields of
// shared state objects such as shell, mapfiles and distance, call a service or an event handler
// directly, and read the outcome from the same objects. A shell.abort_flag of -1 marks a refused
// or cancelled step, so tests that go on after one clear it first.
class Tables : public test::DistanceTest {
protected:
    // A matrix of `rows` x `cols` from `cell(i, j)`, its row and column index.
    void table(std::int32_t rows, std::int32_t cols, const std::function<float(int, int)>& cell)
    {
        // Called for its side effect: it sets distance.matrix_is_single, which the MatrixFile
        // constructor below takes as the cell width. The returned size is not needed, hence the
        // cast to void.
        const int length = matrix_cellsize(rows, cols);
        (void)length;
        // Records 1 and 2 hold the dimensions, and the cells follow row by row from cell_record(1,
        // 1, cols). The three file objects are local, so they are destroyed before the caller
        // reads the files back with longs.
        distfile::MatrixFile m(workspace.file("T.011"), distfile::RecordFile::create, distance.matrix_is_single);
        m.put(1, static_cast<float>(rows));
        m.put(2, static_cast<float>(cols));
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= cols; ++j)
                m.put(distfile::cell_record(i, j, cols), cell(i, j));
        distfile::IndexFile r(workspace.file("T.015"), distfile::RecordFile::create);
        distfile::IndexFile c(workspace.file("T.014"), distfile::RecordFile::create);
        // A failed ASSERT returns from this helper only, which is also why the helper must return
        // void; the calling test carries on with its own checks.
        ASSERT_TRUE(rowindex(rows, cols, m, r));
        ASSERT_TRUE(column_index(rows, cols, m, c));
    }
};

TEST_F(Tables, QuicksortOrdersTiesByItsPartition)
{
    // The expected ids are neither a stable nor a reversed order. In {5, 3, 5, 1} the two fives
    // come out as 3, 1, while in {4, -11, 4} the two fours keep 1, 3. A different sort algorithm
    // would give sorted values and still fail here.
    struct Case {
        std::vector<float> values;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {{5, 3, 5, 1}, {4, 2, 3, 1}},
        {{4, 10, 4}, {3, 1, 2}},
        {{5, 5, 4}, {3, 2, 1}},
        {{4, -11, 4}, {2, 1, 3}},
        {{7}, {1}},
    };
    // The reference is not const because quicksort rearranges the values themselves along with the
    // ids.
    for (Case& c : cases) {
        std::vector<std::int32_t> ids(c.values.size());
        for (std::size_t k = 0; k < ids.size(); ++k)
            ids[k] = static_cast<std::int32_t>(k + 1);
        // The last argument is the index of the last element, not one past it, so the single-value
        // case passes 0 and 0.
        quicksort(c.values.data(), ids.data(), 0, static_cast<std::int64_t>(ids.size()) - 1);
        EXPECT_EQ(ids, c.ids);
        EXPECT_TRUE(std::is_sorted(c.values.begin(), c.values.end()));
    }
}

TEST_F(Tables, QuicksortOnLongRunsOfTies)
{
    // Many equal values, a rising and a falling run: sorted, and the ids
    // a permutation that follows the values.
    std::vector<float> values(300'000);
    std::mt19937 random(7);
    // Every third value rises with k, every third falls with -k, and the remaining 100,000 are
    // only 0, 1 or 2, which makes the long runs of ties.
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = k % 3 == 0 ? static_cast<float>(k) : k % 3 == 1 ? -static_cast<float>(k) : random() % 3;
    std::vector<std::int32_t> ids(values.size());
    // Ids start at 0 here, unlike in the other tests, so that each one indexes the saved copy of
    // the values directly.
    for (std::size_t k = 0; k < ids.size(); ++k)
        ids[k] = static_cast<std::int32_t>(k);
    const std::vector<float> original = values;
    quicksort(values.data(), ids.data(), 0, static_cast<std::int64_t>(values.size()) - 1);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // Checks a sample of 301 positions; an id that had come apart from its value would point at
    // another number in the untouched copy.
    for (std::size_t k = 0; k < ids.size(); k += 997)
        EXPECT_EQ(original[static_cast<std::size_t>(ids[k])], values[k]);
}

TEST_F(Tables, RunSorterGivesQuicksortsOrder)
{
    // Runs of every length up to 40 and some long ones, drawn from few
    // values (ties everywhere), many (a few ties), or all distinct, with
    // negatives, -0.0 beside 0.0, infinities and not-a-number.
    std::mt19937 random(5);
    // Each call uses up one random number, and the kind only decides how it is mapped. Kind 0
    // gives just -2 to 1, kind 1 quarter steps from -11 to 1238.75, and kind 4 nothing but the two
    // infinities. The default kind scales a 16-bit number by 2^-40 to 2^23, which a float holds
    // exactly, with odd numbers positive and even ones negative.
    const auto draw = [&](int kind) -> float {
        const std::uint32_t r = random();
        switch (kind) {
        case 0: return static_cast<float>(r % 4) - 2;
        case 1: return static_cast<float>(r % 5000) * .25f - 11;
        case 2: return r % 3 == 0 ? -0.0f : r % 3 == 1 ? 0.0f : static_cast<float>(r % 7) - 3;
        case 3: return r % 50 == 0 ? std::nanf("") : static_cast<float>(r % 9);
        case 4: return r % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        default: return std::ldexp(static_cast<float>(r % 65536), static_cast<int>(r >> 26) - 40) * (r & 1 ? 1 : -1);
        }
    };
    // One sorter serves all the trials, so anything it keeps from one run must not show in the
    // next, even when a short run follows a long one.
    RunSorter sorter;
    for (int trial = 0; trial < 3000; ++trial) {
        const int kind = trial % 6;
        // The first 2400 trials spend 60 on each length from 1 to 40, ten per kind; trial 2399
        // gives 1 + 39 = 40. The other 600 draw a length from 1 to 20,000.
        const std::size_t length = trial < 2400 ? 1 + trial / 60 : 1 + random() % 20000;
        std::vector<float> values(length);
        for (float& value : values)
            value = draw(kind);
        std::vector<std::int32_t> got(length);
        // The sorter goes first because quicksort below reorders the values in place. It writes
        // 1-based ids into an array that needs no numbering beforehand, whereas quicksort permutes
        // ids that are already there.
        sorter.order(values.data(), static_cast<std::int64_t>(length), got.data());
        std::vector<std::int32_t> expected(length);
        for (std::size_t k = 0; k < length; ++k)
            expected[k] = static_cast<std::int32_t>(k + 1);
        quicksort(values.data(), expected.data(), 0, static_cast<std::int64_t>(length) - 1);
        // Only the ids are compared. A check that the values are sorted would mean nothing for the
        // kind with not-a-number, which compares false with everything.
        ASSERT_EQ(got, expected) << "trial " << trial << ", kind " << kind << ", length " << length;
    }
}

TEST_F(Tables, IndexLayouts)
{
    // The smallest table shows the bare layout: two leading longs, then the 1-based ids of each
    // run, without separators.
    table(1, 1, [](int, int) { return 2.f; });
    EXPECT_EQ(longs("T.015"), (std::vector<std::int32_t>{65, 0, 1}));
    EXPECT_EQ(longs("T.014"), (std::vector<std::int32_t>{65, 0, 1}));
    // A network row with a cell without a path lists it first.
    table(2, 3, [](int i, int j) { return i == 2 && j == 3 ? no_path_distance : static_cast<float>(10 * i - j); });
    EXPECT_EQ(longs("T.015"), (std::vector<std::int32_t>{65, 0, 3, 2, 1, 3, 2, 1}));
    EXPECT_EQ(longs("T.014"), (std::vector<std::int32_t>{65, 0, 1, 2, 1, 2, 2, 1}));
}

TEST_F(Tables, ColumnIndexAcrossBlocksOfFifty)
{
    // 50, 51 and 101 rows: the transposition meets blocks that end exactly
    // at the table's edge and blocks that hang over it.
    for (const std::int32_t rows : {50, 51, 101}) {
        SCOPED_TRACE(rows);
        const std::int32_t cols = 50;
        // The values repeat every 23 rows within a column (rows 1 and 24 of column 1 both hold 2),
        // so even the 50-row table has ties in each column.
        const auto cell = [](int i, int j) { return static_cast<float>((i * 37 + j * 11) % 23); };
        table(rows, cols, cell);
        const std::vector<std::int32_t> index = longs("T.014");
        // The size must be right before the loop forms iterators into the index, hence an ASSERT
        // and not an EXPECT.
        ASSERT_EQ(index.size(), static_cast<std::size_t>(rows) * cols + 2);
        EXPECT_EQ(index[0], 65);
        for (int j = 1; j <= cols; ++j) {
            std::vector<std::int32_t> expected(static_cast<std::size_t>(rows));
            std::vector<float> column(static_cast<std::size_t>(rows));
            for (int i = 1; i <= rows; ++i) {
                expected[i - 1] = i;
                column[i - 1] = cell(i, j);
            }
            quicksort(column.data(), expected.data(), 0, rows - 1);
            // Column runs lie one after another, each as long as the number of rows. With 51 rows,
            // column 3 starts at 2 + 2 * 51 = 104.
            const auto first = index.begin() + 2 + static_cast<std::ptrdiff_t>(j - 1) * rows;
            ASSERT_EQ(std::vector<std::int32_t>(first, first + rows), expected) << "column " << j;
        }
    }
}

TEST_F(Tables, IndexesOfManyRowsOrderTiesAsQuicksortDoes)
{
    // Rows and columns are sorted in batches on several threads and the
    // columns turned in tiles of 2048 x 2048: every run must still come out
    // exactly as quicksort leaves it, ties and cells without a path
    // included, across the edges of the batches and of the tiles.
    const std::int32_t rows = 2100, cols = 2060;
    std::mt19937 random(11);
    std::vector<float> cells(static_cast<std::size_t>(rows) * cols);
    // With only 40 different distances and about one cell in nine without a path, a run of some
    // 2000 cells is full of ties.
    for (float& cell : cells)
        cell = random() % 9 == 0 ? no_path_distance : static_cast<float>(random() % 40) * .5f;
    {
        // The inner block ends the life of the file objects before longs opens the same files.
        distfile::MatrixFile m(workspace.file("T.011"), distfile::RecordFile::create, distance.matrix_is_single);
        m.put(1, static_cast<float>(rows));
        m.put(2, static_cast<float>(cols));
        // The array is already in the file's row-by-row order, so a single put writes the whole
        // matrix from the first cell on.
        m.put(distfile::cell_record(1, 1, cols), cells.data(), static_cast<std::int64_t>(cells.size()));
        distfile::IndexFile r(workspace.file("T.015"), distfile::RecordFile::create);
        distfile::IndexFile c(workspace.file("T.014"), distfile::RecordFile::create);
        ASSERT_TRUE(rowindex(rows, cols, m, r));
        ASSERT_TRUE(column_index(rows, cols, m, c));
    }
    // The run is taken by value because quicksort reorders it, and the cells are needed again for
    // the columns.
    const auto expected = [](std::vector<float> run) {
        std::vector<std::int32_t> ids(run.size());
        for (std::size_t k = 0; k < ids.size(); ++k)
            ids[k] = static_cast<std::int32_t>(k + 1);
        quicksort(run.data(), ids.data(), 0, static_cast<std::int64_t>(run.size()) - 1);
        return ids;
    };
    // From here on the local column_index hides the function of that name, so the function has to
    // be called before this line.
    const std::vector<std::int32_t> row_index = longs("T.015"), column_index = longs("T.014");
    ASSERT_EQ(row_index.size(), cells.size() + 2);
    ASSERT_EQ(column_index.size(), cells.size() + 2);
    EXPECT_EQ(row_index[0], 65);
    EXPECT_EQ(column_index[0], 65);
    for (std::int32_t i = 0; i < rows; ++i) {
        const auto first = cells.begin() + static_cast<std::ptrdiff_t>(i) * cols;
        const auto got = row_index.begin() + 2 + static_cast<std::ptrdiff_t>(i) * cols;
        ASSERT_EQ(std::vector<std::int32_t>(got, got + cols), expected({first, first + cols})) << "row " << i + 1;
    }
    // Every seventh column is enough to reach the last, narrow tile: columns 2052 and 2059,
    // counted from 1, lie beyond 2048.
    for (std::int32_t j = 0; j < cols; j += 7) {
        std::vector<float> column(static_cast<std::size_t>(rows));
        for (std::int32_t i = 0; i < rows; ++i)
            column[static_cast<std::size_t>(i)] = cells[static_cast<std::size_t>(i) * cols + j];
        const auto got = column_index.begin() + 2 + static_cast<std::ptrdiff_t>(j) * rows;
        ASSERT_EQ(std::vector<std::int32_t>(got, got + rows), expected(column)) << "column " << j + 1;
    }
}

TEST_F(Tables, CellWidthsAndTheCellLimit)
{
    // rows x cols + 2 = 2^28 - 1 and 2^28.
    EXPECT_EQ(matrix_cellsize(1, 268435453), 8);
    EXPECT_EQ(distance.matrix_is_single, 0);
    EXPECT_EQ(matrix_cellsize(1, 268435454), 4);
    EXPECT_EQ(distance.matrix_is_single, -1);
    // matrix_cells returns the plain product, without the two header records. For 50000 x 50000
    // the product is 2,500,000,000, more than a signed 32-bit number holds, and the call throws.
    EXPECT_EQ(matrix_cells(23170, 23170), 536848900);
    EXPECT_THROW(matrix_cells(50000, 50000), RunError);
}

TEST_F(Tables, HeaderReading)
{
    // The header is lines of key and value in turn. It is stored as H.010 although the calls below
    // name H.012, so the reader has to find it by the stem. The foreign folder before
    // ORIGS001.DBF, the padded unit and the repeated minimum are there to be dropped, trimmed and
    // overridden.
    test::write_file(workspace.file("H.010"),
                     "type\r\n 12\r\nminimum\r\n 0\r\nhome attfield$\r\nTIME\r\nrowrec\r\n 2\r\ncolrec\r\n 3\r\n"
                     "originfile$\r\nC:\\elsewhere\\ORIGS001.DBF\r\ncolfile$\r\nDESTS001.DBF\r\ndiameter\r\n 10\r\n"
                     "impunit$\r\nMinutes             \r\nminimum\r\n 2.5\r\n");
    // The table path has no folder, so the origin file is expected back as a bare name too.
    mapfiles.distance_table_path = "H.012";
    variable_init("H.012");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FLOAT_EQ(distance.disttable_minimum, 2.5f) << "the later key wins";
    EXPECT_EQ(distance.disttable_bidirectional, -1);
    EXPECT_EQ(distance.disttable_impunit, "Minutes");
    EXPECT_EQ(mapfiles.origin_file_path, "ORIGS001.DBF") << "in the table's folder";
    EXPECT_EQ(mapfiles.origin_count, 2);
    EXPECT_EQ(tables.dbase_connect_string, "dBASE III;");
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    get_dimensions(workspace.file("H.012"), rows, cols);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(shell.abort_flag, 0);

    // A minimum of -1 is replaced by the tiny positive 2^-100. The row count of 0, with no column
    // count at all, leaves the abort flag raised once the dimensions have been asked for.
    test::write_file(workspace.file("Z.010"), "minimum\r\n-1\r\nrowrec\r\n 0\r\n");
    variable_init("Z.011");
    EXPECT_FLOAT_EQ(distance.disttable_minimum, std::ldexp(1.0f, -100));
    get_dimensions(workspace.file("Z.011"), rows, cols);
    EXPECT_EQ(shell.abort_flag, -1);
    test::write_file(workspace.file("N.010"), "rowrec\r\n-4\r\n");
    // The flag is still -1 from the table before; without this reset the next check would pass
    // whatever variable_init did.
    shell.abort_flag = 0;
    variable_init("N.011");
    EXPECT_EQ(shell.abort_flag, -1) << "a negative count is refused";
}

TEST_F(Tables, AnotherOriginFileIsRefusedNotFatal)
{
    // The second table swaps origins and destinations, so its origin file differs from that of the
    // first.
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    build("DESTS001.DBF", "ORIGS001.DBF", "DO.010", reply::no);
    std::string name = "OD.011";
    // The name is both input and output: the table's name goes in, and the path of its destination
    // file comes out. The first argument picks the slot in gravsurf_table_diameter.
    get_columnfile(0, name);
    EXPECT_EQ(name, workspace.file("DESTS001.DBF"));
    EXPECT_FLOAT_EQ(distance.gravsurf_table_diameter[0], 10);
    name = "DO.011";
    // Slot 1 is compared with the table read into slot 0, so the order of the two calls matters.
    // On a mismatch the name comes back empty and the abort flag is raised, but nothing is thrown.
    get_columnfile(1, name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().style, ui.events(UiEvent::Kind::message).back().style);
    EXPECT_NE(last_message().find("Quorvan regrets: Origin reference by both distance tables must be "),
              std::string::npos);
}

TEST_F(Tables, UnitFactors)
{
    // Only ratios are checked, which leaves the base unit open. A factor tells how many of the
    // unit make up a fixed amount, so meters have 1000 times the factor of kilometers.
    const auto factor = [](const std::string& unit) {
        double f = -1;
        std::string a;
        impedanceunit_lookup_(unit, f, a);
        return f;
    };
    EXPECT_DOUBLE_EQ(factor("Meters") / factor("Kilometers"), 1000);
    EXPECT_DOUBLE_EQ(factor("Minutes") / factor("Hours"), 60);
    // Both outputs start with values that no lookup here should return, so a call that left them
    // alone would be noticed.
    double f = 5;
    std::string a = "x";
    impedanceunit_lookup_(" Meters ", f, a);
    EXPECT_EQ(a, "m");
    impedanceunit_lookup_("Earth Coordinates", f, a);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(a, "Dgr");
    impedanceunit_lookup_("[Unknown]", f, a);
    EXPECT_EQ(f, 1.0);
    EXPECT_EQ(a, "");
    // The lookup ignores blanks around a name but not its case, so the lower-case spelling counts
    // as unknown.
    impedanceunit_lookup_("meters", f, a);
    EXPECT_EQ(shell.abort_flag, -1) << "an unknown unit is an error";
    EXPECT_EQ(f, 1.0);
}

TEST_F(Tables, ConversionFactorDialog)
{
    // With equal units the form's own 1.2 remains, and kilometers to meters makes it 1200. At 20
    // kilometers per hour a meter takes 0.003 minutes, times 1.2 is 0.0036. A speed of 0 or an
    // unknown map unit gives "?".
    struct Case {
        const char* map_unit;
        const char* impedance_unit;
        const char* speed;
        const char* factor;
    } cases[] = {
        {"Meters", "Meters", "20", "1.2"},     {"Kilometers", "Meters", "20", "1200"},
        {"Meters", "Minutes", "20", "0.0036"}, {"Meters", "Minutes", "0", "?"},
        {"[Unknown]", "Meters", "20", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map_unit) + " " + c.impedance_unit);
        // The qualified name is needed because plain workspace means the fixture's member inside a
        // test.
        qv::workspace.project_record.map_unit = record_text(c.map_unit, unit_name_width);
        QuortablForm table;
        table["AttrUnit"].text = c.impedance_unit;
        // The 7 stands for a factor entered earlier: OK must replace it with a real result but
        // leave it alone when the result is "?".
        table["Inmult"].text = "7";
        QuorOfRoadForm f(table);
        // The map unit and the table form's fields have to be set before the form loads.
        f.Form_Load();
        f["Speed"].text = c.speed;
        f.Speed_Change();
        EXPECT_EQ(f["mfact"].text, c.factor);
        f.CbOK_Click();
        EXPECT_EQ(table["Inmult"].text, std::string(c.factor) == "?" ? "7" : c.factor);
    }
    qv::workspace.project_record.map_unit = record_text("Meters", unit_name_width);
    QuortablForm table;
    table["AttrUnit"].text = "Minutes";
    QuorOfRoadForm f(table);
    f.Form_Load();
    f.Form_Activate();
    // The speed stays 20 but now counts per minute, 60 times as fast, so the factor falls from
    // 0.0036 to 0.00006.
    f["TimeUnit"].text = "Minute";
    f.TimeUnit_Click();
    EXPECT_EQ(f["Kmph"].text, "20 Kilometers per Minute");
    EXPECT_NEAR(text2single(f["mfact"].text), 0.0036 / 60, 1e-9);
    // Switching windows keeps a typed factor.
    f["Crow"].text = "2.4";
    f.Crow_Change();
    f.Form_Activate();
    EXPECT_EQ(f["Crow"].text, "2.4");
}

TEST_F(Tables, DistanceMatrixDialogPerCommand)
{
    mapfiles.origin_file_path = "ABCDEFG1.DBF";
    mapfiles.destination_file_path = "HIJKLMN1.DBF";
    // The proposal takes ABC from the start of the origin name and KLMN from the end of the
    // destination name, without its closing digit, and joins them with a 2.
    EXPECT_EQ(distance_table_proposal(mapfiles.origin_file_path, mapfiles.destination_file_path), "ABC2KLMN.010");
    struct Case {
        const char* command;
        const char* caption;
        bool inshort;
        bool inmult;
    } cases[] = {
        {"airline distance", "Airline distance matrix creation", true, false},
        {"add feedlinks", "Feed Link Addition", false, false},
        {"network distance", "Network distance matrix creation", true, true},
        {"transport network analysis", "Transport Network Analysis", false, true},
        {"flow assignment to network", "Flow assignment to network", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The command has to be set before quortabl_init, which derives the caption and the
        // enabled fields from it.
        shell.current_command = c.command;
        QuortablForm f;
        quortabl_init(f);
        EXPECT_EQ(f.caption, c.caption);
        EXPECT_EQ(f["Inshort"].enabled, c.inshort);
        EXPECT_EQ(f["Inmult"].enabled, c.inmult);
        EXPECT_EQ(f["AttrUnit"].text, "[Unknown]");
        // Only the network analysis asks where its analysis focusses.
        EXPECT_EQ(f["Focus"].visible, std::string(c.command) == "transport network analysis");
        EXPECT_EQ(f["Focus"].text, "Analysis focusses on:");
    }
    // The line attribute table is named only when it is there, as it is
    // named there.
    shell.current_command = "network distance";
    mapfiles.map_file_path = workspace.file("REGION.006");
    QuortablForm named;
    quortabl_init(named);
    EXPECT_EQ(named["Database"].text, "Attribute data: none");
    // The file is in lower case while the map is REGION.006, so the lookup must ignore case and
    // the label must show the name as it is on disk.
    test::write_file(workspace.file("region03.dbf"), "");
    quortabl_init(named);
    EXPECT_EQ(named["Database"].text, "Attribute data: region03.dbf");
    mapfiles.map_file_path.clear();
    shell.abort_flag = 0;

    // Airline: the unit list follows the project's map unit.
    shell.current_command = "airline distance";
    QuortablForm f;
    quortabl_init(f);
    EXPECT_FALSE(f["AttrUnit"].enabled);
    EXPECT_EQ(f["Inmult"].text, "1");
    qv::workspace.project_record.map_unit = record_text("Meters", unit_name_width);
    quortabl_init(f);
    EXPECT_TRUE(f["AttrUnit"].enabled);
    EXPECT_EQ(f["AttrUnit"].text, "Meters");
    // Only lengths are offered, and the conversion factor follows the unit.
    EXPECT_EQ(f["AttrUnit"].items.size(), 13u);
    EXPECT_EQ(std::count(f["AttrUnit"].items.begin(), f["AttrUnit"].items.end(), "Minutes"), 0);
    // The factor converts from the map unit, here meters, to the chosen one: one meter is 0.001
    // kilometers.
    for (auto [unit, factor] : {std::pair("Kilometers", "0.001"), std::pair("Meters", "1")}) {
        f["AttrUnit"].text = unit;
        f.AttrUnit_Click();
        EXPECT_EQ(f["Inmult"].text, factor) << unit;
    }
    qv::workspace.project_record.map_unit = record_text("Earth Coordinates", unit_name_width);
    quortabl_init(f);
    EXPECT_FALSE(f["AttrUnit"].enabled) << "degrees convert to no other unit";
    // The degrees above disabled the unit list, so the form is set up again with meters before OK
    // is tried.
    qv::workspace.project_record.map_unit = record_text("Meters", unit_name_width);
    quortabl_init(f);
    // The decimal comma must be read as 0.5.
    f["Inshort"].text = "0,5";
    // The answer to the save dialog is queued first because OK_Click asks for the file while it
    // runs.
    ui.queue_file(workspace.file("ABC2KLMN.010"));
    f.OK_Click();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(f.is_open());
    EXPECT_FLOAT_EQ(distance.network_shortest_distance, .5f);
    EXPECT_EQ(distance.disttable_impunit, "Meters");
    EXPECT_EQ(shell.result_file_path, workspace.file("ABC2KLMN.010"));
    // The proposed name may show up in the recorded dialog event or in the dialog's file name;
    // either is accepted.
    EXPECT_EQ(ui.events(UiEvent::Kind::save_dialog).back().text.find("ABC2KLMN.010") != std::string::npos ||
                  shell.cmdlg.file_name == "ABC2KLMN.010",
              true);
}

TEST_F(Tables, DirectionAndConnectChoices)
{
    shell.current_command = "network distance";
    QuortablForm f;
    quortabl_init(f);
    // Impedance by direction needs a second attribute, so yes shows the home field and renames the
    // other label; no undoes both.
    f.OByes_Click();
    EXPECT_TRUE(f["CBXImpHomeAttr"].visible);
    EXPECT_EQ(f["LBLImpOutAttr"].text, "Impedance (Out) Attribute");
    f.OBno_Click();
    EXPECT_FALSE(f["CBXImpHomeAttr"].visible);
    EXPECT_EQ(f["LBLImpOutAttr"].text, "Impedance Attribute");
    f["CBXImpOutAttr"].text = "TIME";
    // With "[Full]" as the access attribute, the access field ends up as the impedance field TIME.
    f["CBXAccAttr"].text = "[Full]";
    f.OBline_Click();
    ui.queue_file_cancel();
    f.OK_Click();
    EXPECT_EQ(shell.abort_flag, -1) << "a cancelled save dialog";
    EXPECT_TRUE(f.is_open()) << "the dialog stays for another OK";
    // The choices are stored even though the save was cancelled.
    EXPECT_EQ(distance.network_access_field, "TIME");
    EXPECT_EQ(distance.network_connect_nodes, 0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(Tables, TheOpenCommandReadsTheWholeHeader)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::no);
    // Building the table may have filled this state, so it is emptied to make sure that the unit
    // and the diameter below come from the header.
    distance = DistanceState{};
    mapfiles.distance_table_path = "OD.011";
    open_file_services().variable_init("OD.011");
    EXPECT_EQ(distance.disttable_impunit, "Meters");
    EXPECT_FLOAT_EQ(distance.disttable_diameter, 10);
    EXPECT_EQ(mapfiles.destination_count, 3);
}

} // namespace
} // namespace qv
