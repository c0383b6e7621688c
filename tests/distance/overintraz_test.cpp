// Overwriting intrazonal distances and raising the minimum: the tables
// worked by hand, the dialog's refusals, and a stop that changes no file.
#include "distance/overintraz.h"
#include "distance/disttable.h"
#include "distance/fixture.h"
#include "shell/numtext.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Runs the overwrite-intrazonal and raise-minimum commands on small airline tables and compares
// the files with values worked by hand. A build leaves its table as the current one in shared
// state; run then queues a scripted answer to the dialog and calls the command's front end, which
// works on that table. A refused OK leaves the form open, and the script has to cancel it. Results
// are read from the .011 cells, the .014 and .015 indexes, the header and the last message, while
// refusals and stops must leave all four members byte for byte as they were.
class Intrazonal : public test::DistanceTest {
protected:
    // Runs the menu command with the dialog answered by `script`.
    void run(void (*front_end)(), std::function<void(QuorintrForm&)> script)
    {
        // The answer must be queued before the front end runs, since the dialog is shown from
        // inside that call. The cast is unchecked and relies on the name "Quorintr" belonging to a
        // QuorintrForm.
        ui.queue_form("Quorintr", [script](ModalForm& form) { script(static_cast<QuorintrForm&>(form)); });
        front_end();
    }
    static void constant(QuorintrForm& f, const std::string& text)
    {
        // Selects the typed constant as the source. Without this click the form takes its values
        // from the field given by field_index, as the field test does.
        f.Option2_Click();
        f["TbxConstant"].text = text;
        f.OK_Click();
    }
    // Raw bytes of the four members, keyed by name, so comparing two snapshots reveals a change in
    // any of them, keys appended to the header included.
    std::map<std::string, std::string> family(const std::string& base)
    {
        std::map<std::string, std::string> all;
        for (const char* e : {".010", ".011", ".014", ".015"})
            all[base + e] = bytes(base + e);
        return all;
    }
};

TEST_F(Intrazonal, ConstantOnTheSquareTable)
{
    build("ORIGS001.DBF", "ORIGS001.DBF", "SQ.010", reply::yes);
    const std::string header = bytes("SQ.010");
    run(&CreaTablIntr_Go, [](QuorintrForm& f) { constant(f, "2"); });
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Two leading counts, rows and columns, then the cells row by row. A (0,0) and B (3,4) lie 5
    // apart; only the diagonal, built as .5, becomes 2.
    EXPECT_EQ(doubles("SQ.011"), (std::vector<double>{2, 2, 2, 5, 5, 2}));
    // The new extremes and the rewritten members' records are appended.
    std::vector<std::string> records;
    EXPECT_EQ(test::header_without_records(bytes("SQ.010"), &records),
              test::header_without_records(header) +
                  "infield$\r\n[None]\r\noffmin\r\n 5\r\nminimum\r\n 2\r\ndiameter\r\n 5\r\n"
                  "diamin\r\n 2\r\ndiamax\r\n 2\r\n");
    // The old header survives as a prefix. A key can therefore stand in it twice, and a reader has
    // to take the later one.
    EXPECT_TRUE(bytes("SQ.010").starts_with(header));
    EXPECT_EQ(records, (std::vector<std::string>{"rowprint$", "colprint$", "member011", "member015", "member014",
                                                 "member011", "member015", "member014"}));
    // The matrix is symmetric, so ordering by rows and by columns gives the same index.
    EXPECT_EQ(bytes("SQ.014"), bytes("SQ.015"));
    EXPECT_FLOAT_EQ(distance.disttable_minimum, 2) << "the appended keys win";
    EXPECT_EQ(last_message(), "Intrazonal distances replaced successfully\r\nMinimum intrazonal distance: 2\r\n"
                              "Maximum intrazonal distance: 2");
    // The minimum is now 2: raising it to 1 is refused, the dialog stays.
    run(&CreaTablMini_Go, [](QuorintrForm& f) {
        constant(f, "1");
        EXPECT_TRUE(f.is_open());
        f.Cancel_Click();
    });
    EXPECT_EQ(last_message(), "Please try again: A Numeric Value exceeding 2\r\nmust be entered to raise the minimum "
                              "impedance");
}

TEST_F(Intrazonal, RaisingAZeroMinimumNamesZero)
{
    // A table whose shortest distance is 0 holds it as 2^-100.
    build("ORIGS001.DBF", "ORIGS001.DBF", "SQ.010", reply::yes);
    // The table on disk was built with .5 as its shortest distance, so the 0 in the message can
    // only come from this field.
    distance.disttable_minimum = zero_distance;
    run(&CreaTablMini_Go, [](QuorintrForm& f) {
        constant(f, "0");
        EXPECT_TRUE(f.is_open());
        f.Cancel_Click();
    });
    EXPECT_EQ(last_message(), "Please try again: A Numeric Value exceeding 0\r\nmust be entered to raise the minimum "
                              "impedance");
}

TEST_F(Intrazonal, RefusedConstants)
{
    build("ORIGS001.DBF", "ORIGS001.DBF", "SQ.010", reply::yes);
    const auto before = family("SQ");
    for (const char* text : {".0", "?", ""}) {
        SCOPED_TRACE(text);
        run(&CreaTablIntr_Go, [text](QuorintrForm& f) {
            constant(f, text);
            EXPECT_TRUE(f.is_open());
            f.Cancel_Click();
        });
        EXPECT_NE(last_message().find("A numeric nalue must be entered"), std::string::npos);
    }
    // A zero written with a leading digit is a valid constant. OK is pressed on a bare form here,
    // so the command text is set by hand and no front end rewrites the table.
    for (const char* text : {"0", "0.0", "00"}) {
        SCOPED_TRACE(text);
        QuorintrForm f;
        shell.current_command = "overwrite intrazonal distance";
        constant(f, text);
        EXPECT_FALSE(f.is_open());
    }
    EXPECT_EQ(family("SQ"), before);
}

TEST_F(Intrazonal, RaiseOnTheFirstTable)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    run(&CreaTablMini_Go, [](QuorintrForm& f) {
        EXPECT_FALSE(f["Option1"].enabled);
        constant(f, "4");
    });
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Row A was .5, 10, 3 and row B 5, 5, 4. Only .5 and 3 lie below 4, hence two raised cells;
    // the cell already at 4 is not counted.
    EXPECT_EQ(doubles("OD.011"), (std::vector<double>{2, 3, 4, 10, 4, 5, 5, 4}));
    // After two leading values, each row lists its columns from nearest to farthest: 4, 10, 4
    // gives 3, 1, 2 and 5, 5, 4 gives 3, 2, 1. Equal distances need not stand in column order.
    EXPECT_EQ(longs("OD.015"), (std::vector<std::int32_t>{65, 0, 3, 1, 2, 3, 2, 1}));
    EXPECT_EQ(last_message(), "New minimum distance: 4\r\nNumber of distances raised successfully to new minimum: 2");
    EXPECT_FLOAT_EQ(distance.disttable_minimum, 4);
    EXPECT_FLOAT_EQ(distance.disttable_diameter, 10);
}

TEST_F(Intrazonal, CellsWithoutAPathStayAndAreCounted)
{
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::yes);
    {
        distfile::MatrixFile m(workspace.file("OD.011"), distfile::RecordFile::update, false);
        // The position counts from 1 and includes the two leading counts, so 4 is the cell from A
        // to B, index 3 in the vector below.
        m.put(4, no_path_distance);
    }
    test::forget_member_records(workspace.file("OD.010"));
    run(&CreaTablMini_Go, [](QuorintrForm& f) { constant(f, "4"); });
    EXPECT_EQ(doubles("OD.011"), (std::vector<double>{2, 3, 4, -11, 4, 5, 5, 4}));
    // As a number, -11 is the lowest in row A, so column 2 now leads its order.
    EXPECT_EQ(longs("OD.015"), (std::vector<std::int32_t>{65, 0, 2, 1, 3, 3, 2, 1}));
    EXPECT_NE(last_message().find("Pairs without a distance left as they were: 1"), std::string::npos)
        << last_message();
}

TEST_F(Intrazonal, FieldValuesAndTheirRefusal)
{
    dbase::TableWriter w(workspace.file("ZONES001.DBF"),
                         {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                          dbase::numeric_field("Y", 8, 2), dbase::numeric_field("INTRA", 8, 2)});
    w.append({std::string("A"), 0.0, 0.0, -3.0});
    w.append({std::string("B"), 3.0, 4.0, dbase::Value{}});
    w.append({std::string("C"), 6.0, 8.0, 1.5});
    w.commit();
    build("ZONES001.DBF", "ZONES001.DBF", "ZZ.010", reply::yes);
    run(&CreaTablIntr_Go, [](QuorintrForm& f) {
        // Fields count from 0, so 3 is INTRA, after LABEL, X and Y.
        f.field_index = 3;
        f.OK_Click();
    });
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::vector<double> cells = doubles("ZZ.011");
    // In a table of three columns the diagonal lies at 2 + k * (3 + 1), that is 2, 6 and 10.
    EXPECT_EQ(cells[2], -11) << "a negative value has no distance";
    EXPECT_EQ(cells[6], 0) << "an empty value is 0";
    EXPECT_EQ(cells[10], 1.5);
    EXPECT_FLOAT_EQ(distance.disttable_diamin, 0) << "statistics start from the first value written";
    EXPECT_FLOAT_EQ(distance.disttable_diamax, 1.5);

    // A location file that no longer matches the table is refused.
    const HeldRewrite elsewhere(workspace.file("ZONES001.DBF"));
    dbase::TableWriter more(workspace.file("ZONES001.DBF"),
                            {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                             dbase::numeric_field("Y", 8, 2), dbase::numeric_field("INTRA", 8, 2)});
    // Only the location file grows to four records; the table keeps its three rows, and the
    // mismatch must be found before any member is written.
    for (int k = 0; k < 4; ++k)
        more.append({std::string("Z"), 0.0, 0.0, 1.0});
    more.commit();
    const auto before = family("ZZ");
    run(&CreaTablIntr_Go, [](QuorintrForm& f) {
        f.field_index = 3;
        f.OK_Click();
    });
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("holds 4 records, but distance table ZZ.011 has 3 rows"), std::string::npos)
        << last_message();
    EXPECT_EQ(family("ZZ"), before);
}

TEST_F(Intrazonal, AStopChangesNoFile)
{
    std::vector<std::pair<double, double>> points;
    // A grid with x from 0 to 8 and y from 0 to 11. Neighbours are 1 apart, so many cells lie
    // below the new minimum of 3, and 100 x 100 cells give the command enough work to yield often.
    for (int k = 0; k < 100; ++k)
        points.push_back({k % 9, k / 9});
    test::locations(workspace.file("MANY0001.DBF"), points);
    build("MANY0001.DBF", "MANY0001.DBF", "MM.010", reply::yes);
    const auto before = family("MM");
    const int first = ui.yields;
    distance.disttable_minimum = .5f;
    run(&CreaTablMini_Go, [](QuorintrForm& f) { constant(f, "3"); });
    const int yields = ui.yields - first;
    ASSERT_GE(yields, 20);
    // The uninterrupted run has raised the table, so it is built again. The comparison with the
    // first snapshot relies on both builds giving the same bytes.
    build("MANY0001.DBF", "MANY0001.DBF", "MM.010", reply::yes);
    // The last yields come after the new table is in place.
    for (int stop_at = 2; stop_at < yields - 4; stop_at += 3) {
        SCOPED_TRACE(stop_at);
        ui.at_yield(stop_at, [] { shell.abort_flag = -1; });
        run(&CreaTablMini_Go, [](QuorintrForm& f) { constant(f, "3"); });
        // Compared as a plain truth value, so a failure does not print the members; .011 alone
        // holds (2 + 100 * 100) * 8 = 80,016 bytes.
        EXPECT_TRUE(family("MM") == before);
        EXPECT_EQ(mapfiles.distance_table_path, workspace.file("MM.011"));
        // The next round depends on this too: were the minimum left at 3, raising it to 3 would be
        // refused and no work would be interrupted.
        EXPECT_FLOAT_EQ(distance.disttable_minimum, .5f);
    }
}

TEST_F(Intrazonal, SectionRoundTripAndTheOlderName)
{
    build("ORIGS001.DBF", "ORIGS001.DBF", "SQ.010", reply::yes);
    log_open();
    run(&CreaTablIntr_Go, [](QuorintrForm& f) { constant(f, "2"); });
    const std::string log = log_close();
    EXPECT_NE(log.find("# BEGIN OVERWRITE INTRAZONAL/MINIMUM DISTANCE SECTION\r\n     # REPLACE OPTION:\r\n"
                       "        overwrite intrazonal distance\r\n     # OVERWRITE VALUE:\r\n         2\r\n"),
              std::string::npos)
        << log;
    // Cleared so that the replay has to take both the value and the command from the section, not
    // from what the first run left behind.
    distance.intrazonal_value = 0;
    shell.current_command.clear();
    // This section has no REPLACE OPTION key, so its name alone decides the command. It opens no
    // file either: SQ is still the current table from the build.
    replay_log(std::string(test::full_header) +
               "# BEGIN OVERWRITE INTRAZONAL DISTANCE SECTION\r\n     # OVERWRITE VALUE:\r\n         3\r\n"
               "# END OVERWRITE INTRAZONAL DISTANCE SECTION\r\n");
    EXPECT_TRUE(batch_succeeded());
    EXPECT_EQ(doubles("SQ.011"), (std::vector<double>{2, 2, 3, 5, 5, 3}));
}

} // namespace
} // namespace qv
