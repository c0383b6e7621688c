// The airline distance table: cells, indexes and header worked by hand, the
// square table, single cells, a stop that leaves the old table, and replays.
#include "distance/airmatrix.h"
#include "distance/disttable.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/workers.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "distance/fixture.h"
#include "workspace/projectrecord.h"
#include "workspace/state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Builds airline distance tables from location files in a workspace folder, in this process
// through build() or by replaying a log through the program, and reads the written files back. The
// .011 member holds the matrix: two records with the numbers of rows and columns, then the cells
// row by row. The .015 and .014 members hold two leading records, then for each row or column its
// 1-based locations ordered by distance. The globals shell, mapfiles, distance and ui carry inputs
// and results between a test and the code under test, so shell.abort_flag is checked after a build
// before its files are trusted.
class Airline : public test::DistanceTest {};

// The table is worked out by hand, so each number below can be checked against the cells: row 1 is
// .5, 10, 3 and row 2 is 5, 5, 4. The .5 is also the smallest cell and the 10 the largest, which
// is where the header's minimum and diameter come from.
TEST_F(Airline, TwoOriginsThreeDestinations)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(doubles("OD.011"), (std::vector<double>{2, 3, .5, 10, 3, 5, 5, 4}));
    // After 65 and 0 come the rows' lists. Row 1 (.5, 10, 3) gives 1, 3, 2. Row 2 (5, 5, 4) gives
    // 3, 2, 1: its two cells of 5 tie, and location 2 stands before 1, so the order of ties is
    // part of what is pinned here.
    EXPECT_EQ(longs("OD.015"), (std::vector<std::int32_t>{65, 0, 1, 3, 2, 3, 2, 1}));
    // The columns' lists: column 1 (.5, 5) gives 1, 2, column 2 (10, 5) gives 2, 1 and column 3
    // (3, 4) gives 1, 2.
    EXPECT_EQ(longs("OD.014"), (std::vector<std::int32_t>{65, 0, 1, 2, 2, 1, 1, 2}));
    const std::string w = workspace.str() + "/";
    // After the keys of the format, what the table was made from.
    std::vector<std::string> records;
    EXPECT_EQ(test::header_without_records(test::read_file(workspace.file("OD.010")), &records),
              "version\r\n7.4\r\ntype\r\n 11\r\nmapfile$\r\nnone\r\nattfile$\r\nnone\r\nattfield$\r\nnone\r\n"
              "impunit$\r\nMeters              \r\ndestinationfile$\r\n" +
                  w + "DESTS001.DBF\r\noriginfile$\r\n" + w +
                  "ORIGS001.DBF\r\nrowfile$\r\nORIGS001.DBF\r\nrowrec\r\n 2\r\ncolfile$\r\nDESTS001.DBF\r\n"
                  "colrec\r\n 3\r\nrowslinked\r\n 2\r\ncolslinked\r\n 3\r\nminimum\r\n .5\r\ndiameter\r\n 10\r\n"
                  "dbconn\r\ndBASE III;          \r\ndbext\r\nDBF\r\n");
    EXPECT_EQ(records, (std::vector<std::string>{"rowprint$", "colprint$", "member011", "member015", "member014"}));
    // The records follow the keys every reader knows.
    const std::string header = test::read_file(workspace.file("OD.010"));
    // Cutting the records out must leave an exact prefix of the file; a record placed between two
    // known keys would break this.
    EXPECT_TRUE(header.starts_with(test::header_without_records(header)));
    // Yes makes it the project's table, its header read.
    EXPECT_EQ(mapfiles.distance_table_path, workspace.file("OD.011"));
    EXPECT_EQ(distance.disttable_type, 11);
    EXPECT_EQ(distance.disttable_bidirectional, 0);
    EXPECT_FLOAT_EQ(distance.disttable_minimum, .5f);
    EXPECT_FLOAT_EQ(distance.disttable_diameter, 10);
}

// A table in another unit than the map's holds its distances in that unit,
// and the shortest distance is one of them; a unit that is no length leaves
// the map's measure.
TEST_F(Airline, TheTableIsMeasuredInItsImpedanceUnit)
{
    // The map's unit has to be known before the build, since the Kilometers case converts from it:
    // 10 map units in metres become .01.
    qv::workspace.project_record.map_unit = record_text("Meters", unit_name_width);
    struct Case {
        const char* unit;
        // Given in the table's own unit. The .5 of the metre cases is therefore .0005 in
        // kilometres, and it turns up unchanged as the first cell.
        float shortest;
        std::vector<double> cells; // after the two dimensions
    };
    const Case cases[] = {
        {"Kilometers", .0005f, {.0005, .01, .003, .005, .005, .004}},
        {"Meters", .5f, {.5, 10, 3, 5, 5, 4}},
        {"Minutes", .5f, {.5, 10, 3, 5, 5, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::no, true, c.shortest, c.unit);
        ASSERT_EQ(shell.abort_flag, 0);
        const std::vector<double> cells = doubles("OD.011");
        ASSERT_EQ(cells.size(), c.cells.size() + 2);
        // The first two records are the dimensions, hence k + 2. The tolerance is relative, so
        // .0005 is held to 5e-10 and 10 to 1e-5; one absolute tolerance would be too loose for
        // kilometres or too strict for metres.
        for (std::size_t k = 0; k < c.cells.size(); ++k)
            EXPECT_NEAR(cells[k + 2], c.cells[k], 1e-6 * c.cells[k]) << k;
        // The search stops at the end of the unit's name, so blanks that pad the value in the
        // header don't matter.
        EXPECT_NE(test::read_file(workspace.file("OD.010")).find(std::string("impunit$\r\n") + c.unit),
                  std::string::npos);
    }
}

// Naming one file as origins and destinations gives a table whose cells mirror across the
// diagonal, so the order along row k is also the order along column k and one index serves for
// both.
TEST_F(Airline, SquareTableCopiesTheRowIndex)
{
    // The two names differ only in case and must still count as one file.
    build("ORIGS001.DBF", "origs001.dbf", "SQ.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0);
    // Two points 5 apart. The diagonal would be 0 and carries the shortest distance .5 instead.
    EXPECT_EQ(doubles("SQ.011"), (std::vector<double>{2, 2, .5, 5, 5, .5}));
    EXPECT_EQ(test::read_file(workspace.file("SQ.014")), test::read_file(workspace.file("SQ.015")));
    const std::string header = test::read_file(workspace.file("SQ.010"));
    // The header of a square table gives the range on the diagonal (.5 to .5) apart from the range
    // off it (5 to 5). The 2 by 3 table above has none of these keys.
    EXPECT_NE(header.find("diamin\r\n .5\r\ndiamax\r\n .5\r\noffmin\r\n 5\r\noffmax\r\n 5\r\ninfield$\r\n--------\r\n"),
              std::string::npos)
        << header;
    EXPECT_TRUE(mapfiles.distance_table_path.empty()) << "No keeps the table that was active";
}

// Two files of the same points make a table equal to its transpose; its
// indexes must still be those the partition gives each row and column, ties
// (many on a grid) in the partition's order.
TEST_F(Airline, OnePointSetInTwoFilesIndexesAsThePartitionSorts)
{
    std::vector<std::pair<double, double>> grid;
    // The coordinates repeat after 5 and 4 steps, so the pair repeats after 20: points 20 to 29
    // lie on points 0 to 9. Columns 1 and 21 are thus equal in each row, which guarantees ties.
    for (int k = 0; k < 30; ++k)
        grid.emplace_back((k * 7) % 5, (k * 3) % 4);
    test::locations(workspace.file("ORIGS001.DBF"), grid);
    // Same points under another name, so the build can't tell from the names that the table is
    // symmetric.
    test::locations(workspace.file("SAME0001.DBF"), grid);
    build("ORIGS001.DBF", "SAME0001.DBF", "OD.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0);
    const std::vector<double> cells = doubles("OD.011");
    const auto n = static_cast<std::int32_t>(grid.size());
    ASSERT_GE(cells.size(), static_cast<std::size_t>(n) * n + 2);
    const std::vector<std::int32_t> rows = longs("OD.015"), columns = longs("OD.014");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(n) * n + 2);
    ASSERT_EQ(columns.size(), rows.size());
    bool tied = false;
    for (std::int32_t run = 0; run < n; ++run) {
        std::vector<float> across(static_cast<std::size_t>(n)), down(across.size());
        for (std::int32_t k = 0; k < n; ++k) {
            // Cell (row, column), both counted from 0, stands at 2 + row * n + column. A row is
            // read along consecutive cells and a column in steps of n.
            across[static_cast<std::size_t>(k)] = static_cast<float>(cells[2 + run * n + k]);
            down[static_cast<std::size_t>(k)] = static_cast<float>(cells[2 + k * n + run]);
        }
        // A set keeps one of each value, so fewer members than cells means that some distances are
        // equal.
        tied |= std::set<float>(across.begin(), across.end()).size() < across.size();
        std::vector<std::int32_t> by_row(across.size()), by_column(across.size());
        for (std::int32_t k = 0; k < n; ++k)
            by_row[static_cast<std::size_t>(k)] = by_column[static_cast<std::size_t>(k)] = k + 1;
        // The expected order has to come from quicksort itself. Another sort would order the
        // distances correctly but could place equal ones differently, and the comparison would
        // fail on the ties.
        quicksort(across.data(), by_row.data(), 0, n - 1);
        quicksort(down.data(), by_column.data(), 0, n - 1);
        EXPECT_EQ(std::vector<std::int32_t>(rows.begin() + 2 + run * n, rows.begin() + 2 + (run + 1) * n), by_row)
            << "row " << run + 1;
        EXPECT_EQ(std::vector<std::int32_t>(columns.begin() + 2 + run * n, columns.begin() + 2 + (run + 1) * n),
                  by_column)
            << "column " << run + 1;
    }
    // Without a tie the comparisons above would pass for any correct sort and say nothing about
    // the order of equal cells.
    EXPECT_TRUE(tied) << "the grid is meant to give equal distances";
}

// Rows are sorted as they are worked out, on several threads and over
// batches: each index must still be the one the written matrix gives.
TEST_F(Airline, IndexesAreThoseOfTheWrittenMatrix)
{
    // Makes points that repeat on purpose: x has a period of 31 and y of 29, so the pair repeats
    // after 899 points. With a count of 1100 the last 201 points lie on the first 201. The shift
    // moves x off the whole numbers, so that two sets needn't share a point.
    const auto grid = [](int count, int a, int b, double shift) {
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < count; ++k)
            points.emplace_back((k * a) % 31 + shift, (k * b) % 29);
        return points;
    };
    // When same_file is set, destinations stays empty and the origins serve for both sides.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> origins, destinations;
        bool same_file;
    } cases[] = {
        // Repeated points and equal distances everywhere, over two batches.
        {"one set in two files", grid(1100, 7, 3, 0), grid(1100, 7, 3, 0), false},
        {"two sets", grid(1100, 7, 3, 0), grid(1000, 5, 2, .5), false},
        {"one file", grid(300, 7, 3, 0), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::locations(workspace.file("GRIDORIG.DBF"), c.origins);
        if (!c.same_file)
            test::locations(workspace.file("GRIDDEST.DBF"), c.destinations);
        build("GRIDORIG.DBF", c.same_file ? "GRIDORIG.DBF" : "GRIDDEST.DBF", "OD.010", reply::no);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        const auto rows = static_cast<std::int32_t>(c.origins.size());
        const auto cols = static_cast<std::int32_t>(c.same_file ? rows : c.destinations.size());
        {
            // These objects live in a block of their own so that the index files are closed before
            // their bytes are compared below.
            distfile::MatrixFile m(workspace.file("OD.011"), distfile::RecordFile::read_only, false);
            // The two leading records count too: 1100 by 1100 cells make 1,210,002 records.
            ASSERT_EQ(m.records(), static_cast<std::int64_t>(rows) * cols + 2);
            distfile::IndexFile r(workspace.file("T.015"), distfile::RecordFile::create);
            distfile::IndexFile k(workspace.file("T.014"), distfile::RecordFile::create);
            // rowindex and column_index work from the finished matrix file. They are the reference
            // here, while the build sorts its rows as it computes them.
            ASSERT_TRUE(rowindex(rows, cols, m, r));
            ASSERT_TRUE(column_index(rows, cols, m, k));
        }
        // Comparing inside EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print two binary
        // strings of several megabytes.
        EXPECT_TRUE(bytes("OD.015") == bytes("T.015")) << "row index";
        EXPECT_TRUE(bytes("OD.014") == bytes("T.014")) << "column index";
    }
}

// Builds the same table twice under one name, the second time with cells of 4 bytes, and expects
// equal distances and byte-identical indexes. The width of a cell may change the matrix file only.
TEST_F(Airline, SingleCellsHoldTheSameTable)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    const std::string rows = test::read_file(workspace.file("OD.015"));
    const std::string columns = test::read_file(workspace.file("OD.014"));
    {
        // In force until the end of this block, so it covers the second build and none after it.
        test::SingleCells singles;
        build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    }
    EXPECT_EQ(singles("OD.011"), (std::vector<float>{2, 3, .5, 10, 3, 5, 5, 4}));
    EXPECT_EQ(test::read_file(workspace.file("OD.015")), rows);
    EXPECT_EQ(test::read_file(workspace.file("OD.014")), columns);
}

// Interrupts the replacement of an existing table at many points in turn. Whatever the moment, the
// four old members must keep their bytes, the old table must stay the active one and no work file
// may remain.
TEST_F(Airline, AStopLeavesTheOldTableActive)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    std::map<std::string, std::string> before;
    // Taken before any attempt, so each stopped build is compared with the original table and not
    // with what an earlier attempt left.
    for (const char* member : {"OD.010", "OD.011", "OD.014", "OD.015"})
        before[member] = test::read_file(workspace.file(member));
    // Another table under the same name, large enough to report progress,
    // stopped at every yield of its build after the first (counted on a
    // trial build; a long operation starts by clearing the stop, so a stop
    // as the row index closes is gone before the next one begins).
    std::vector<std::pair<double, double>> points;
    // The points fill a grid 7 wide, k / 7 being a whole-number division: point 99 lies at (1,
    // 14).
    for (int k = 0; k < 100; ++k)
        points.push_back({k % 7, k / 7});
    test::locations(workspace.file("MANY0001.DBF"), points);
    const int first = ui.yields;
    build("MANY0001.DBF", "DESTS001.DBF", "TRIAL.010", reply::no);
    const int yields = ui.yields - first;
    // With only a few yields the loop below would run rarely or not at all and the test would pass
    // without having stopped anything.
    ASSERT_GE(yields, 20);
    // Covers the yields from the second up to two before the last. With 20 yields in the trial,
    // stop_at runs from 2 to 18.
    for (int stop_at = 2; stop_at < yields - 1; ++stop_at) {
        SCOPED_TRACE(stop_at);
        ui.at_yield(stop_at, [] { shell.abort_flag = -1; });
        build("MANY0001.DBF", "DESTS001.DBF", "OD.010", reply::yes, false);
        EXPECT_EQ(shell.abort_flag, -1) << "a stop is no success";
        for (const auto& [member, bytes] : before)
            EXPECT_EQ(test::read_file(workspace.file(member)), bytes) << member;
        EXPECT_EQ(mapfiles.distance_table_path, workspace.file("OD.011"));
        EXPECT_EQ(mapfiles.origin_file_path, "ORIGS001.DBF") << "the old header is read again";
        for (const auto& entry : fs::directory_iterator(workspace.path()))
            EXPECT_NE(entry.path().extension(), ".tyd") << entry.path();
    }
}

// A null coordinate must not be taken for 0, which would put the point on an axis and give
// plausible but wrong distances. The refusal names the record, the file and the axis.
TEST_F(Airline, NullCoordinateIsRefused)
{
    dbase::TableWriter w(
        workspace.file("NULLS001.DBF"),
        {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    w.append({std::string("A"), 1.0, dbase::Value{}});
    w.commit();
    build("NULLS001.DBF", "DESTS001.DBF", "NU.010", reply::yes, false);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Record 1 of NULLS001.DBF has no Y coordinate"), std::string::npos) << last_message();
    EXPECT_FALSE(fs::exists(workspace.file("NU.011")));
}

// A shortest distance from the dialog that every cell would carry and no
// table holds, or that the build's log could not replay, is refused before
// anything is written.
TEST_F(Airline, AShortestDistanceNoTableHoldsIsRefused)
{
    // The limit itself is refused, since the distance must lie below 1E+30. 3e38 still fits a
    // float, so the conversion can't be what catches it.
    const struct {
        float shortest;
        const char* shown;
    } cases[] = {{1e30f, "1E+30"}, {3e38f, "3E+38"}, {-5, "-5"}};
    const auto before = test::folder_files(workspace.str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The previous refusal left the flag at -1. Without clearing it the check below would hold
        // even if this run refused nothing.
        shell.abort_flag = 0;
        mapfiles.origin_file_path = "ORIGS001.DBF";
        mapfiles.destination_file_path = "DESTS001.DBF";
        distance.network_shortest_distance = c.shortest;
        shell.result_file_path = workspace.file("SH.010");
        // The command is called directly, with its inputs set in the global state as above, so the
        // value arrives as if from the dialog and not from a log.
        airmatrix_effe();
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(last_message(),
                  std::string("Shortest distance ") + c.shown + " refused: it must be at least 0 and below 1E+30");
        EXPECT_EQ(test::folder_files(workspace.str()), before);
    }
}

TEST_F(Airline, TheLimitOfCells)
{
    // 23170 squared is 536,848,900, just within the limit of 536,870,909, and the empty text means
    // no objection. 23171 squared is 536,895,241 and exceeds it.
    EXPECT_EQ(table_limit_text(23170, 23170), "");
    EXPECT_EQ(table_limit_text(23171, 23171),
              "Exceeding system limit:\r\nThe maximum number of cells a distance table can contain is 536870909, "
              "you are attempting to build a 23171x23171 table");
    // 50000 squared is 2,500,000,000, more than the 2,147,483,647 of a signed 32-bit integer. This
    // raises an error instead of returning the limit text.
    EXPECT_THROW(table_limit_text(50000, 50000), RunError);
    mapfiles.origin_file_path = "ORIGS001.DBF";
    mapfiles.destination_file_path = "DESTS001.DBF";
    // Only the counts matter for this check, so they are set by hand to far more than the two
    // small files hold.
    mapfiles.origin_count = 50000;
    mapfiles.destination_count = 50000;
    CreaTablAirl_Go();
    EXPECT_EQ(shell.abort_flag, -1) << "out of range is reported as an error";
}

// Records a build in a log, wipes its matrix and settings, and replays the log. The replay has to
// restore both from the log's text alone.
TEST_F(Airline, SectionRoundTripAndReplay)
{
    log_open();
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    const std::string log = log_close();
    EXPECT_NE(
        log.find("# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n     # SHORTEST DISTANCE:\r\n        .5\r\n"
                 "     # IMPEDANCE UNIT:\r\n       Meters              \r\n     # FOLDER OUTPUT FILE:\r\n        " +
                 workspace.str() + "/\r\n     # NAME OUTPUT FILE:\r\n        OD.010\r\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("# END CREATE AIRLINE DISTANCE TABLE SECTION"), std::string::npos);
    const std::string matrix = test::read_file(workspace.file("OD.011"));
    // With the file gone and, on the next line, the settings back at their defaults, neither can
    // pass the checks below by being left over.
    fs::remove(workspace.file("OD.011"));
    distance = DistanceState{};
    replay_log(log);
    EXPECT_TRUE(batch_succeeded());
    EXPECT_EQ(test::read_file(workspace.file("OD.011")), matrix);
    EXPECT_FLOAT_EQ(distance.network_shortest_distance, .5f);
    EXPECT_EQ(distance.disttable_impunit, "Meters");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Runs the program itself on a log that opens both files, builds the table, answers the closing
// question and then raises small distances. Two runs must leave the same bytes, so nothing that
// varies between runs may get into the members.
TEST_F(Airline, TheProgramReplaysAFullLogTwiceAlike)
{
    const std::string w = workspace.str();
    const std::string log =
        std::string(test::full_header) + test::open_section("open origin file", "ORIGS001.DBF", w) +
        test::open_section("open destination file", "DESTS001.DBF", w) +
        "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n     # SHORTEST DISTANCE:\r\n        .5\r\n"
        "     # IMPEDANCE UNIT:\r\n       Meters              \r\n     # FOLDER OUTPUT FILE:\r\n"
        "        " +
        w +
        "/\r\n     # NAME OUTPUT FILE:\r\n        OD.010\r\n     # BEGIN QUESTION\r\n"
        "        Airline distance matrix OD successfully created.\r\n     # END QUESTION\r\n"
        "     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n"
        "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n"
        "# BEGIN OVERWRITE INTRAZONAL/MINIMUM DISTANCE SECTION\r\n     # REPLACE OPTION:\r\n"
        "        raise minimum distance\r\n     # OVERWRITE VALUE:\r\n         4\r\n"
        "# END OVERWRITE INTRAZONAL/MINIMUM DISTANCE SECTION\r\n";
    test::write_file(workspace.file("airline.flg"), log);
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Each run has to start without the table. Otherwise the second would replace the first
        // one's files, and a member it failed to write would still compare equal.
        for (const char* member : {"OD.010", "OD.011", "OD.014", "OD.015"})
            fs::remove(workspace.file(member));
        const int status = test::wait_status(
            test::spawn_quorvan({"/DIR", w, "/RUN", workspace.file("airline.flg"), "/MUTE"}, workspace, "run"));
        ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err"))
                             << test::read_file(workspace.file("airline_run.txt"));
        // The table as built and then raised to 4.
        EXPECT_EQ(doubles("OD.011"), (std::vector<double>{2, 3, 4, 10, 4, 5, 5, 4}));
        // Raising to 4 turns row 1 from .5, 10, 3 into 4, 10, 4. Locations 1 and 3 now tie and the
        // index gives 3 first, where the table as built had 1, 3, 2. Row 2 has nothing below 4 and
        // keeps its list.
        EXPECT_EQ(longs("OD.015"), (std::vector<std::int32_t>{65, 0, 3, 1, 2, 3, 2, 1}));
        // The header follows the cells: the minimum goes from .5 to 4 and the diameter stays at
        // 10.
        EXPECT_NE(bytes("OD.010").find("minimum\r\n 4\r\ndiameter\r\n 10\r\n"), std::string::npos);
        std::string all;
        for (const char* member : {"OD.010", "OD.011", "OD.014", "OD.015"})
            all += bytes(member);
        if (run == 1)
            first = all;
        else
            EXPECT_EQ(all, first);
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(Airline, TheSampleProjectBuildsItsTable)
{
    const fs::path sample = fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
    // The log and its maps are copied so that the run writes its results into the workspace and
    // not into the examples folder.
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        fs::copy_file(sample / name, workspace.path() / name);
    const int status = test::wait_status(test::spawn_quorvan(
        {"/DIR", workspace.str(), "/RUN", workspace.file("region.flg"), "/MUTE"}, workspace, "sample"));
    ASSERT_EQ(status, 0) << test::read_file(workspace.file("region_run.txt"));
    const std::vector<double> cells = doubles("REGION.011");
    // 31 zones on both sides: 961 cells and the two dimensions, 963 records.
    ASSERT_EQ(cells.size(), 31u * 31u + 2u);
    EXPECT_EQ(cells[0], 31);
    EXPECT_EQ(longs("REGION.015")[0], 65);
    EXPECT_EQ(longs("REGION.014").size(), 31u * 31u + 2u);
    EXPECT_NE(bytes("REGION.010").find("rowrec\r\n 31\r\n"), std::string::npos);
    // Its pairs up to 20 apart, exported to dBASE: the zones themselves
    // (the shortest distance) among them.
    const dbase::Table pairs(workspace.file("PAIRS.DBF"));
    // The 31 zones paired with themselves are not enough, so at least one true pair must be there.
    // Staying below 961 shows that the limit of 20 left some out.
    EXPECT_GT(pairs.record_count(), 31);
    EXPECT_LT(pairs.record_count(), 31 * 31);
    // Byte 0 of a dBASE record is its deletion mark, so the first field starts at byte 1; its 16
    // characters are read as the distance.
    for (std::int32_t r = 0; r < pairs.record_count(); ++r)
        EXPECT_LE(std::strtod(std::string(pairs.record_bytes(r).substr(1, 16)).c_str(), nullptr), 20.0) << r;
    // The network table over the roads, not added to the project.
    EXPECT_EQ(doubles("ROADS.012").size(), 31u * 31u + 2u);
    EXPECT_NE(bytes("ROADS.010").find("noxs\r\n 0\r\n"), std::string::npos);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Three gigabytes on disk and minutes of work: run with QUORVAN_LARGE_TESTS=1.
TEST_F(Airline, ATableOfSingleCells)
{
    if (!std::getenv("QUORVAN_LARGE_TESTS"))
        GTEST_SKIP() << "set QUORVAN_LARGE_TESTS=1 to build a 16,385 x 16,384 table";
    // Nothing here asks for single cells: at 16385 by 16384, that is 268,451,840 cells, the build
    // is expected to choose 4 bytes a cell by itself.
    std::vector<std::pair<double, double>> rows(16385);
    std::vector<std::pair<double, double>> cols(16384);
    for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k] = {double(k % 128), double(k / 128)};
    for (std::size_t k = 0; k < cols.size(); ++k)
        cols[k] = {double(k % 127), double(k / 127)};
    test::locations(workspace.file("BIGROWS1.DBF"), rows);
    test::locations(workspace.file("BIGCOLS1.DBF"), cols);
    build("BIGROWS1.DBF", "BIGCOLS1.DBF", "BIG.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The two dimensions take 4 bytes each as well, so the file has 1,073,807,368 bytes.
    EXPECT_EQ(fs::file_size(workspace.file("BIG.011")), (16385ull * 16384ull + 2) * 4);
    distfile::MatrixFile m(workspace.file("BIG.011"), distfile::RecordFile::read_only, true);
    EXPECT_EQ(m.get(1), 16385);
    // The very last cell, so that record positions are tried at the far end of the file. Origin
    // 16384 lies at (0, 128) and destination 16383 at (0, 129), counted from 0, which makes the
    // distance 1.
    EXPECT_FLOAT_EQ(m.get(distfile::cell_record(16385, 16384, 16384)),
                    static_cast<float>(std::hypot(16384 % 128 - 16383 % 127, 16384 / 128 - 16383 / 127)));
    distfile::IndexFile c(workspace.file("BIG.014"), distfile::RecordFile::read_only);
    EXPECT_EQ(c.get(1), 65);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The table's cells and both indexes are the same bytes whatever number of
// cores builds them: each part writes its own rows and runs.
TEST_F(Airline, TheSameBytesOnOneThreeAndEightCores)
{
    std::vector<std::pair<double, double>> origins, destinations;
    for (int k = 0; k < 1100; ++k)
        origins.emplace_back((k * 7919) % 1009 + .25, (k * 104729) % 997);
    for (int k = 0; k < 900; ++k)
        destinations.emplace_back((k * 31) % 211, (k * 17) % 199 + .5);
    test::locations(workspace.file("CORESORG.DBF"), origins);
    test::locations(workspace.file("CORESDST.DBF"), destinations);
    // Holds the members as the one-core build made them; the later builds are compared with these.
    std::map<std::string, std::string> first;
    for (const char* cores : {"1", "3", "8"}) {
        SCOPED_TRACE(std::string(cores) + " cores");
        const test::EnvironmentValue count("QUORVAN_CORES", cores);
        // Shows that the variable took effect. Otherwise all three builds could run on the same
        // number of cores and agree trivially.
        ASSERT_EQ(core_count(), std::atol(cores));
        // Each build is a new table, not the replacement of the last one.
        for (const auto& file : fs::directory_iterator(workspace.path()))
            if (file.path().filename().string().rfind("OD.", 0) == 0)
                fs::remove(file.path());
        build("CORESORG.DBF", "CORESDST.DBF", "OD.010", reply::yes);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        for (const char* member : {"OD.011", "OD.014", "OD.015"}) {
            const std::string made = bytes(member);
            // Two empty or truncated files would also be equal, so a plausible size is required
            // first.
            ASSERT_GT(made.size(), 1000u) << member;
            if (!first.count(member))
                first[member] = made;
            else
                EXPECT_TRUE(made == first[member]) << member;
        }
    }
}

} // namespace
} // namespace qv
