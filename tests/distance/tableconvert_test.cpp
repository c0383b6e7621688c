// Distance tables to dBASE and text and back: the pairs of the airline table
// from origins A, B to destinations C, D, E worked by hand, the selection
// and cut-offs, the refusals of a table that is not the project's, a stop
// that leaves nothing, the import by the reference files' labels with its
// refusals, the QuorDBmt dialog, and a Full log replayed by the program.
#include "convert/convert.h"
#include "convert/quorcutoff.h"
#include "convert/state.h"
#include "distance/dbfimport.h"
#include "distance/disttable.h"
#include "distance/fixture.h"
#include "distance/quordbmt.h"
#include "distance/state.h"
#include "distance/tableexport.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace qv {
namespace {

using Point = std::tuple<std::string, double, double>;

// Writes a location file of LABEL, X and Y. The order of the points matters: an import places its
// rows and columns by the record order of these files, so B before A gives B the first row.
void labelled(const std::string& path, const std::vector<Point>& points)
{
    dbase::TableWriter w(
        path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    for (const auto& [label, x, y] : points)
        w.append({label, x, y});
    w.commit();
}

// A pair table of ORIGIN, DESTIN and a numeric IMP, records as given.
void pairs(const std::string& path, const std::vector<std::tuple<std::string, std::string, double>>& records)
{
    // IMP keeps three decimals in ten places, room enough for the whole numbers of grid() and for
    // the -11 that marks a pair without a path.
    dbase::TableWriter w(path, {dbase::character_field("ORIGIN", 10), dbase::character_field("DESTIN", 10),
                                dbase::numeric_field("IMP", 10, 3)});
    for (const auto& [o, d, v] : records)
        w.append({o, d, v});
    w.commit();
}

// Fixture with a 2 by 3 airline table, OD, already built and its two location files loaded as the
// project's. The helpers take the place of the menu: run() for an export, import() for the way
// back, each with the paths and settings the dialogs would have left in the shared state.
class TableConvert : public test::DistanceTest {
protected:
    void SetUp() override
    {
        test::DistanceTest::SetUp();
        // Chosen so that the distances can be checked by hand. With A at 0,0 and B at 3,4: A to D
        // is 10 (6, 8), A to E is 3, B to C is 5, B to D is 5 (3, 4 apart) and B to E is 4. A and
        // C share one point, so their distance is 0 before the shortest distance of .5 takes its
        // place.
        labelled(workspace.file("DESTS001.DBF"), {{"C", 0, 0}, {"D", 6, 8}, {"E", 3, 0}});
        // The No answers the question that follows the build, so the table is on disk without
        // being made the project's. An export still needs the project's location files, which
        // activate() loads next.
        build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::no);
        ASSERT_EQ(shell.abort_flag, 0);
        activate("ORIGS001.DBF", "DESTS001.DBF");
    }
    // Makes two location files the project's. An export compares a table's header with these paths
    // and counts, so a test that builds tables from other files calls this again before it
    // exports.
    void activate(const std::string& origins, const std::string& destinations)
    {
        TB_init();
        mapfiles.origin_file_path = origins;
        // Origins go into the RC table under code R and destinations under C, the same codes that
        // select() looks for.
        dbf1file_load("R", mapfiles.origin_file_path, mapfiles.origin_count);
        mapfiles.destination_file_path = destinations;
        dbf1file_load("C", mapfiles.destination_file_path, mapfiles.destination_count);
        ASSERT_EQ(shell.abort_flag, 0);
    }
    // An export as the dispatcher runs it once the dialogs are done.
    void run(void (*effe)(), const std::string& input, const std::string& output, float low = -1, float high = -1)
    {
        // A limit of -1 is switched off, so the default arguments let through every pair that has
        // a path.
        convert.cutoff_min = low;
        convert.cutoff_max = high;
        shell.input_dataset_name = workspace.file(input);
        shell.result_file_path = workspace.file(output);
        // The flag is shared state and a refused or stopped run leaves it at -1. Clearing it here
        // lets several runs follow each other in one test, each judged by its own result.
        shell.abort_flag = 0;
        effe();
    }
    // Records of a written pair table, "DISTANCE|ORIGIN|DESTIN" with the
    // blanks after each value cut.
    std::vector<std::string> records(const std::string& name)
    {
        // Opened by its exact name. The dBASE export writes its file name in capitals, so callers
        // ask for PAIRS.DBF after exporting to pairs.dbf.
        const dbase::Table t(workspace.file(name));
        std::vector<std::string> rows;
        for (std::int32_t r = 0; r < t.record_count(); ++r) {
            const std::string_view b = t.record_bytes(r);
            // Byte 0 of a dBASE record is the deletion mark, so DISTANCE with its 16 bytes starts
            // at 1, ORIGIN with 32 at 17 and DESTIN with 32 at 49. Only blanks on the right are
            // cut: the leading blank of " 0" belongs to the value and has to stay visible.
            rows.push_back(trim_right(b.substr(1, 16)) + "|" + trim_right(b.substr(17, 32)) + "|" +
                           trim_right(b.substr(49, 32)));
        }
        return rows;
    }
    // Switches one location on or off for the exports, found by its code and its label without
    // surrounding blanks. A label that is not there changes nothing and raises no error, so a
    // misspelt one would show up only in the output.
    void select(const std::string& code, const std::string& label, bool on)
    {
        // Walks the rows without an index, so each one is visited whatever its code or label.
        rc_table.set_index(RcIndex::none);
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            RcRow row = rc_table.row();
            if (row.RCcode == code && trim_blanks(row.Label) == label) {
                row.selectcode = on;
                rc_table.update(row);
            }
        }
    }
    // The import as the menu runs it after the open and save dialogs, with
    // the fields and reference files chosen by name in QuorDBmt.
    void import(const std::string& input, const std::string& output, const std::string& origins,
                const std::string& destinations, int type,
                const std::array<std::string, 3>& fields = {"origin", "destin", "imp"},
                const std::function<void()>& more_dialogs = {})
    {
        shell.input_dataset_name = workspace.file(input);
        shell.input_file_path = workspace.file(input);
        shell.result_file_path = workspace.file(output);
        shell.output_file_path = workspace.file(output);
        shell.abort_flag = 0;
        // The handler runs when the dialog opens, inside conv_DBF2QV_effe() below. It captures by
        // value, so it holds its own copies of the names.
        ui.queue_form("QuorDBmt", [=](ModalForm& form) {
            auto& f = static_cast<QuorDBmtForm&>(form);
            // Turns a name into its place in the dialog's list, since the form stores choices as
            // indexes. A name that is missing gives the size of the list, one past the last entry,
            // so tests must use the spelling the form shows: fields in lower case, files in
            // capitals.
            const auto at = [](const std::vector<std::string>& list, const std::string& name) {
                return static_cast<int>(std::find(list.begin(), list.end(), name) - list.begin());
            };
            f.List1 = at(f.fields, fields[0]);
            f.List2 = at(f.fields, fields[1]);
            f.List3 = at(f.fields, fields[2]);
            f.File1 = at(f.files, origins);
            f.File2 = at(f.files, destinations);
            // Exactly one option is set for types 11, 12 and 13. The type also shows in the
            // extension of the matrix written: 11 gives BACK.011 and 12 gives BACK.012.
            f.Option1 = type == 11;
            f.Option2 = type == 12;
            f.Option3 = type == 13;
            f.OK_Click();
        });
        // For dialogs that come up after QuorDBmt in the same run, such as Quorparam. They have to
        // be queued before the conversion starts, because it runs through to its end in one call.
        if (more_dialogs)
            more_dialogs();
        conv_DBF2QV_effe();
    }
    // Overwrites the cells of a built matrix, row by row, to get distances that coordinates would
    // not give. The caller passes rows times columns values, six for OD.
    void put_cells(const std::string& member, const std::vector<float>& cells)
    {
        {
            distfile::MatrixFile m(workspace.file(member), distfile::RecordFile::update, false);
            // Records 1 and 2 of a matrix hold its row and column counts, so the first cell is
            // record 3. The block around this closes the file before its header is changed.
            m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
        }
        // Cells put in place by hand: the header no longer vouches for them.
        test::forget_member_records(workspace.file(extension_strip(member) + ".010"));
    }
};

// Both exports through their menu entries, with each dialog answered from a queue. The expected
// texts are the six distances worked out from the coordinates.
TEST_F(TableConvert, TheAirlineTableFromTheMenu)
{
    // The comma applies to what the dialog shows, 0,5, and must not reach the files: both exports
    // still write .5 with a point, which keeps them readable under other settings.
    shell.decimal_separator = ',';
    const auto cut_off_unchanged = [](ModalForm& form) {
        auto& f = static_cast<QuorCutOffForm&>(form);
        EXPECT_EQ(f.CutOff[0], "0,5") << "the table's shortest distance";
        EXPECT_EQ(f.CutOff[1], "10") << "its diameter";
        f.Command1_Click();
    };
    // Queued in the order the menu entry asks: the table to convert, the cut-offs, then the output
    // file.
    ui.queue_file(workspace.file("OD.011"));
    ui.queue_form("QuorCutOff", cut_off_unchanged);
    ui.queue_file(workspace.file("od.txt"));
    Conv0102txt_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Rows in origin order and, within each, in destination order. Whole distances stand here
    // without a point, 10 and 3, while the dBASE export below writes 10. and 3. for the same
    // cells.
    EXPECT_EQ(
        test::read_file(workspace.file("od.txt")),
        ".5,\"A\",\"C\"\r\n10,\"A\",\"D\"\r\n3,\"A\",\"E\"\r\n5,\"B\",\"C\"\r\n5,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n");
    EXPECT_EQ(last_message(), " 6 records copied to OD.TXT");

    ui.queue_file(workspace.file("OD.011"));
    ui.queue_form("QuorCutOff", cut_off_unchanged);
    ui.queue_file(workspace.file("pairs.dbf"));
    Conv0102db_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(last_message(), " 6 records copied to PAIRS.DBF");
    EXPECT_EQ(records("PAIRS.DBF"),
              (std::vector<std::string>{".5|A|C", "10.|A|D", "3.|A|E", "5.|B|C", "5.|B|D", "4.|B|E"}));
    const dbase::Table t(workspace.file("PAIRS.DBF"));
    // The distance is exported as a character field, not a numeric one, which is why its text form
    // matters and has a test of its own.
    EXPECT_EQ(t.fields(),
              (std::vector<dbase::Field>{dbase::character_field("DISTANCE", 16), dbase::character_field("ORIGIN", 32),
                                         dbase::character_field("DESTIN", 32)}));

    // Reads the table with a second, independent dBASE reader, so that a mistake shared by the
    // project's own writer and reader would still show. This stands last because a skip ends the
    // test here, after the checks above have run.
    if (!test::python_module_present("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    test::write_file(workspace.file("read.py"),
                     "import dbfread\nt = dbfread.DBF('" + workspace.file("PAIRS.DBF") +
                         "')\nprint([(f.name, f.type, f.length) for f in t.fields])\n"
                         "for r in t:\n    print('|'.join(v.strip() for v in r.values()))\n");
    const std::string out = workspace.file("oracle.txt");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + workspace.file("read.py") + " > " + out).c_str()), 0);
    EXPECT_EQ(test::read_file(out), "[('DISTANCE', 'C', 16), ('ORIGIN', 'C', 32), ('DESTIN', 'C', 32)]\n"
                                    ".5|A|C\n10.|A|D\n3.|A|E\n5.|B|C\n5.|B|D\n4.|B|E\n");
}

// The six cells are chosen around the limits: a zero, a value just over 100, one clearly over it,
// 100 itself and a pair without a path. The last, -11, must be missing from each output, even with
// both cut-offs off.
TEST_F(TableConvert, SelectionAndCutOffs)
{
    // A-C 0, A-D 100.1, A-E the next single above 100, B-C without a path, B-D 100, B-E 4.
    put_cells("OD.011", {0, 100.1f, std::nextafter(100.0f, 200.0f), -11, 100, 4});
    // Each case changes a limit or one selection. At most 100 keeps the single just above 100 but
    // drops 100.1, so the upper limit has a small tolerance. At least 4 keeps 4 itself, and a
    // lower limit of 0 keeps the zero distance.
    const struct {
        const char* name;
        float low, high;
        const char* unselected; // "R A": origin A
        const char* lines;
    } cases[] = {
        {"every pair", -1, -1, "",
         "0,\"A\",\"C\"\r\n100.1,\"A\",\"D\"\r\n100,\"A\",\"E\"\r\n100,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n"},
        {"at most 100", -1, 100, "", "0,\"A\",\"C\"\r\n100,\"A\",\"E\"\r\n100,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n"},
        {"at least 4", 4, -1, "", "100.1,\"A\",\"D\"\r\n100,\"A\",\"E\"\r\n100,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n"},
        {"origin A unselected", -1, -1, "R A", "100,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n"},
        {"destination C unselected", -1, 100, "C C", "100,\"A\",\"E\"\r\n100,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n"},
        {"destination E unselected", 0, 50, "C E", "0,\"A\",\"C\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string unselected = c.unselected;
        // The first character is the code and the label starts at the third: "C E" means
        // destination E.
        if (!unselected.empty())
            select(unselected.substr(0, 1), unselected.substr(2), false);
        run(&conv_QV2txt_effe, "OD.011", "cut.txt", c.low, c.high);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        EXPECT_EQ(test::read_file(workspace.file("cut.txt")), c.lines);
        // Selects the location again, so the next case starts with all of them and does not
        // inherit this one's gap.
        if (!unselected.empty())
            select(unselected.substr(0, 1), unselected.substr(2), true);
    }
    run(&conv_QV2DBF_effe, "OD.011", "cut.dbf", -1, 100);
    // The next single above 100 is about 100.0000076. The table keeps those digits, where the text
    // export above writes the same cell as 100.
    EXPECT_EQ(records("CUT.DBF"), (std::vector<std::string>{" 0|A|C", "100.0000076|A|E", "100.|B|D", "4.|B|E"}));
    EXPECT_EQ(last_message(), " 4 records copied to CUT.DBF");

    // Nobody selected: the three fields and no record, an empty text.
    for (const char* label : {"A", "B"})
        select("R", label, false);
    // An export without any pair still completes: the table gets its fields and a count of 0, so a
    // reader finds a valid empty file.
    run(&conv_QV2DBF_effe, "OD.011", "none.dbf");
    EXPECT_EQ(dbase::Table(workspace.file("NONE.DBF")).record_count(), 0);
    EXPECT_EQ(last_message(), " 0 records copied to NONE.DBF");
    run(&conv_QV2txt_effe, "OD.011", "none.txt");
    EXPECT_EQ(test::read_file(workspace.file("none.txt")), "");
}

// Pins the number forms apart from any file. distance_text() is the form of the dBASE field and
// distance_line_text() that of the text export.
TEST_F(TableConvert, DistanceTexts)
{
    // Whole numbers end in a point, fractions below one lose their zero, and 0 and 1E+35 carry a
    // leading blank. The table export stores these texts as they are, so a change here changes the
    // bytes of each exported table.
    const std::pair<float, const char*> cases[] = {
        {12.5f, "12.5"}, {12, "12."},       {.25f, ".25"}, {.5f, ".5"},
        {0, " 0"},       {1e35f, " 1E+35"}, {-1, "-1"},    {1234567.5f, "1234567.5"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(distance_text(value), text) << value;
    EXPECT_EQ(distance_line_text(12.5f), "12.5");
    EXPECT_EQ(distance_line_text(-5), "-5");
    // The tolerance of the upper limit seen directly: the next single above 100 is within 100, and
    // 100.1 is not.
    EXPECT_TRUE(within_cutoffs(std::nextafter(100.0f, 200.0f), -1, 100));
    EXPECT_FALSE(within_cutoffs(100.1f, -1, 100));
    // A negative distance stands for a missing path and is refused even with both limits off.
    // Without that, a limit of -1 would let such cells through.
    EXPECT_FALSE(within_cutoffs(-5, -1, -1));
}

// An export takes its labels from the project's location files, so a table built from others would
// get wrong names without any sign of it. Both exports have to compare the header first and write
// nothing when it differs.
TEST_F(TableConvert, ATableOfOtherLocationsIsRefused)
{
    labelled(workspace.file("OTHER001.DBF"), {{"F", 1, 1}, {"G", 2, 2}, {"H", 3, 3}});
    // Two ways to differ. SQ is 2 by 2 where the project has 2 by 3, so its counts give it away.
    // OT is 2 by 3 like the project and can be told apart only by the name of its destination
    // file.
    build("ORIGS001.DBF", "OTHER001.DBF", "OT.010", reply::no);
    build("ORIGS001.DBF", "ORIGS001.DBF", "SQ.010", reply::no);
    // The project must hold the files of OD again, because the refusals below name them as the
    // other side of the comparison.
    activate("ORIGS001.DBF", "DESTS001.DBF");
    const struct {
        const char* table;
        std::string says;
    } cases[] = {
        {"SQ.011", "Quorvan regrets: Can't convert SQ.011\r\nThe table holds 2 by 2 distances from ORIGS001.DBF to "
                   "ORIGS001.DBF, as its header SQ.010 says\r\nThe project holds 2 origins in ORIGS001.DBF and 3 "
                   "destinations in DESTS001.DBF"},
        {"OT.011", "distances from ORIGS001.DBF to OTHER001.DBF"},
    };
    for (const auto& c : cases) {
        for (void (*effe)() : {&conv_QV2txt_effe, &conv_QV2DBF_effe}) {
            run(effe, c.table, "refused.txt");
            EXPECT_EQ(shell.abort_flag, -1);
            EXPECT_NE(last_message().find(c.says), std::string::npos) << last_message();
        }
        // Both spellings are checked because the text export keeps the name as given and the dBASE
        // export writes it in capitals.
        EXPECT_FALSE(fs::exists(workspace.file("refused.txt")));
        EXPECT_FALSE(fs::exists(workspace.file("REFUSED.DBF")));
    }
    // Folders and letter case of the header's files do not matter.
    mapfiles.destination_file_path = workspace.file("dests001.dbf");
    run(&conv_QV2txt_effe, "OD.011", "ok.txt");
    EXPECT_EQ(shell.abort_flag, 0) << last_message();
}

// A stopped export or import must leave an existing file of the same name byte for byte as it was,
// report the stop through the flag and leave no .tyd file behind.
TEST_F(TableConvert, AStopLeavesTheOldOutput)
{
    // Enough origins for the progress to yield while the pairs are walked.
    std::vector<Point> many;
    // A hundred labels, L0 to L99, on a grid seven wide: k = 10 lies at 3, 1. With three
    // destinations that makes 300 pairs to walk.
    for (int k = 0; k < 100; ++k)
        many.push_back({"L" + std::to_string(k), k % 7, k / 7});
    labelled(workspace.file("MANY0001.DBF"), many);
    build("MANY0001.DBF", "DESTS001.DBF", "MANY.010", reply::no);
    activate("MANY0001.DBF", "DESTS001.DBF");
    test::write_file(workspace.file("od.txt"), "old text");
    test::write_file(workspace.file("PAIRS.DBF"), "old table");
    for (void (*effe)() : {&conv_QV2txt_effe, &conv_QV2DBF_effe}) {
        // The wait text's yield comes first, then those of the walk.
        ui.at_yield(2, [] { shell.abort_flag = -1; });
        // Each export aims at the file filled with old content above. The table's name turns into
        // PAIRS.DBF, which is why that one was written in capitals.
        run(effe, "MANY.011", effe == &conv_QV2txt_effe ? "od.txt" : "pairs.dbf");
        EXPECT_EQ(shell.abort_flag, -1) << "a stop is no success";
    }
    EXPECT_EQ(test::read_file(workspace.file("od.txt")), "old text");
    EXPECT_EQ(test::read_file(workspace.file("PAIRS.DBF")), "old table");
    // The workspace is searched whole, since a leftover could stand under a name other than that
    // of the output.
    for (const auto& entry : fs::directory_iterator(workspace.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tyd"), std::string::npos) << entry.path();
    // Unstopped, the same export replaces them.
    run(&conv_QV2txt_effe, "MANY.011", "od.txt");
    // Shows that the old files survived because of the stop, not because the export could not
    // replace them.
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_NE(test::read_file(workspace.file("od.txt")), "old text");

    // The way back stopped: the table of that name stays as it was.
    run(&conv_QV2DBF_effe, "MANY.011", "many.dbf");
    ASSERT_EQ(shell.abort_flag, 0);
    const std::string matrix = bytes("MANY.011");
    // Stopped while the records are read, whichever yield that is.
    for (int k = 1; k <= 20; ++k)
        ui.at_yield(k, [] {
            // Checking the status text limits the stop to the phase that reads records. A bare
            // yield number could fall in an earlier phase and test something else.
            if (shell.quormain.status_simple_text.rfind("Converting", 0) == 0)
                shell.abort_flag = -1;
        });
    import("MANY.DBF", "MANY.010", "MANY0001.DBF", "DESTS001.DBF", 11, {"origin", "destin", "distance"});
    EXPECT_EQ(shell.abort_flag, -1);
    // The import was told to write MANY.010 as type 11, so this is the very matrix it would have
    // replaced.
    EXPECT_EQ(bytes("MANY.011"), matrix);
    for (const auto& entry : fs::directory_iterator(workspace.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tyd"), std::string::npos) << entry.path();
}

// ------------------------------------------------------------------ import

TEST_F(TableConvert, TheExportConvertsBack)
{
    run(&conv_QV2DBF_effe, "OD.011", "pairs.dbf");
    // A marker value. If the import touched the active table despite the No, 77 would be replaced
    // by the new table's maximum of 10.
    distance.disttable_offmax = 77;
    ui.queue_reply(reply::no);
    import("PAIRS.DBF", "BACK.010", "ORIGS001.DBF", "DESTS001.DBF", 12, {"origin", "destin", "distance"});
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(bytes("BACK.012"), bytes("OD.011"));
    EXPECT_EQ(bytes("BACK.014"), bytes("OD.014"));
    EXPECT_EQ(bytes("BACK.015"), bytes("OD.015"));
    const std::string w = workspace.str() + "/";
    std::vector<std::string> records;
    // The member records are taken out and listed apart, which lets the rest of the header be
    // compared as one text. The range comes from the cells: minimum .5 and diameter 10.
    EXPECT_EQ(test::header_without_records(bytes("BACK.010"), &records),
              "version\r\n7.4\r\ntype\r\n 12\r\narcfile\r\nnone\r\nattfile$\r\nnone\r\n"
              "attfield$\r\nnone\r\ndestinationfile$\r\n" +
                  w + "DESTS001.DBF\r\noriginfile$\r\n" + w +
                  "ORIGS001.DBF\r\nrowrec\r\n 2\r\ncolrec\r\n 3\r\nrowslinked\r\n 2\r\n"
                  "colslinked\r\n 3\r\nminimum\r\n .5\r\ndiameter\r\n 10\r\ndiamin\r\n 0\r\n"
                  "diamax\r\n 0\r\noffmin\r\n .5\r\noffmax\r\n 10\r\ninfield$\r\n--------\r\n"
                  "direction\r\nNo\r\nnoxs\r\n 0\r\n");
    EXPECT_EQ(records, (std::vector<std::string>{"rowprint$", "colprint$", "member012", "member015", "member014"}));
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().text,
              "Conversion completed successfully!\r\nFrom: " + workspace.file("PAIRS.DBF") +
                  "\r\nTo: " + workspace.file("BACK.010") +
                  "\r\nSize:  2 by 3\r\nDistance range: 0.5 - 10\r\n\r\nDo you wish to add the network distance "
                  "matrix to the current project?");
    // No: nothing of the project or the active table changed.
    EXPECT_TRUE(mapfiles.distance_table_path.empty());
    EXPECT_EQ(distance.disttable_offmax, 77);

    // Reference files in another order give the rows in their order; Yes
    // makes the table the project's.
    labelled(workspace.file("BACKW001.DBF"), {{"B", 3, 4}, {"A", 0, 0}});
    ui.queue_reply(reply::yes);
    import("PAIRS.DBF", "BACK.010", "BACKW001.DBF", "DESTS001.DBF", 11, {"origin", "destin", "distance"});
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Two counts, then row B with 5, 5, 4 and row A with .5, 10, 3. The table lists A first, so
    // the row order comes from the reference file and not from the records.
    EXPECT_EQ(doubles("BACK.011"), (std::vector<double>{2, 3, 5, 5, 4, .5, 10, 3}));
    EXPECT_FALSE(fs::exists(workspace.file("BACK.012"))) << "the family is replaced whole";
    EXPECT_EQ(mapfiles.distance_table_path, workspace.file("BACK.011"));
    EXPECT_EQ(mapfiles.origin_file_path, "BACKW001.DBF");
    // After the Yes the imported table is the active one, and its diameter is that of the longest
    // pair, A to D.
    EXPECT_FLOAT_EQ(distance.disttable_diameter, 10);
}

// Adds reference files of three origins and four destinations for imports whose records are made
// up, not exported. The sizes differ, so swapped rows and columns would be noticed.
class TableImport : public TableConvert {
protected:
    // Three origins X, Y, Z by four destinations P, Q, R, S.
    void SetUp() override
    {
        TableConvert::SetUp();
        labelled(workspace.file("THREE001.DBF"), {{"X", 0, 0}, {"Y", 0, 1}, {"Z", 0, 2}});
        labelled(workspace.file("FOUR0001.DBF"), {{"P", 0, 0}, {"Q", 0, 1}, {"R", 0, 2}, {"S", 0, 3}});
    }
    // All twelve pairs, each value naming its own cell: ten times the row plus the column. Z to R
    // is 3 * 10 + 3 = 33, so a misplaced cell shows at a glance. The destination loop is the outer
    // one, so record 0 is Z to S, 1 is X to S, 2 is Y to S and 4 is X to Q; the refusal tests rely
    // on these places.
    static std::vector<std::tuple<std::string, std::string, double>> grid()
    {
        std::vector<std::tuple<std::string, std::string, double>> r;
        // Stored out of order: the sort and the labels place them.
        for (const char* d : {"S", "Q", "P", "R"})
            for (const char* o : {"Z", "X", "Y"})
                r.push_back({o, d, (o[0] - 'X' + 1) * 10 + (d[0] - 'P' + 1)});
        return r;
    }
};

TEST_F(TableImport, ThreeByFour)
{
    auto records = grid();
    std::get<2>(records[0]) = -11; // Z to S: no path
    pairs(workspace.file("GRID.DBF"), records);
    ui.queue_reply(reply::no);
    import("GRID.DBF", "GRID.010", "THREE001.DBF", "FOUR0001.DBF", 11);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Counts first, then the cells row by row. The -11 is kept in its place, where Z to S would
    // have been 34.
    EXPECT_EQ(doubles("GRID.011"), (std::vector<double>{3, 4, 11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, -11}));
    const std::string header = bytes("GRID.010");
    EXPECT_NE(header.find("rowrec\r\n 3\r\ncolrec\r\n 4\r\n"), std::string::npos) << header;
    // The pair without a path counts for neither end of the range: the minimum is 11, not -11, and
    // the largest value left is 33. It is counted in noxs instead.
    EXPECT_NE(header.find("minimum\r\n 11\r\ndiameter\r\n 33\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("noxs\r\n 1\r\n"), std::string::npos) << header;
    EXPECT_EQ(longs("GRID.015").front(), 65);
    // As many entries as the matrix has: twelve cells and two more.
    EXPECT_EQ(longs("GRID.014").size(), 14u);

    // The same pairs in a table named with a blank, as the program's own
    // exports are: the same table.
    pairs(workspace.file("Air Pairs.dbf"), records);
    ui.queue_reply(reply::no);
    import("Air Pairs.dbf", "SPACED.010", "THREE001.DBF", "FOUR0001.DBF", 11);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(bytes("SPACED.011"), bytes("GRID.011"));

    // An interaction table: its values, no index.
    ui.queue_reply(reply::no);
    import("GRID.DBF", "FLOWS.010", "THREE001.DBF", "FOUR0001.DBF", 13);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The total leaves out the -11 as well: 50 for row X, 90 for row Y and 31 + 32 + 33 = 96 for
    // row Z make 236.
    EXPECT_NE(bytes("FLOWS.010").find("zmin\r\n 11\r\nzmax\r\n 33\r\nzobstot\r\n 236\r\n"), std::string::npos)
        << bytes("FLOWS.010");
    EXPECT_FALSE(fs::exists(workspace.file("FLOWS.014")));
    EXPECT_FALSE(fs::exists(workspace.file("FLOWS.015")));

    // Yes makes the input the project's flow file, and its fields are asked.
    ui.queue_reply(reply::yes);
    import("GRID.DBF", "FLOWS.010", "THREE001.DBF", "FOUR0001.DBF", 13, {"origin", "destin", "imp"}, [this] {
        ui.queue_form("Quorparam", [](ModalForm& form) {
            auto& f = static_cast<QuorparamForm&>(form);
    // This dialog lists the fields in capitals, unlike QuorDBmt, which shows the same three in
    // lower case.
    EXPECT_EQ(f.fields, (std::vector<std::string>{"ORIGIN", "DESTIN", "IMP"}));
    f.CBXorig = 0, f.CBXdest = 1, f.CBXsize = 2;
    f.CBok_Click();
});
} // namespace
);
EXPECT_EQ(shell.abort_flag, 0) << last_message();
// The text is compared up to its first NUL and without blanks around it. Where there is no NUL,
// find() gives npos and the whole text is taken.
EXPECT_EQ(trim_blanks(qv::workspace.project_record.flow_file.substr(0,
                                                                    qv::workspace.project_record.flow_file.find('\0'))),
          workspace.file("GRID.DBF"));
// Interaction values are no distances, so even after a Yes the project gets no distance table from
// them.
EXPECT_TRUE(mapfiles.distance_table_path.empty());
} // namespace qv

// Each damaged table must be refused with a message that names its fault, and the old header must
// stay. Apart from the two cases that lack a record, the tables keep twelve records, so the count
// alone cannot catch them.
TEST_F(TableImport, RefusalsLeaveTheOldTable)
{
    test::write_file(workspace.file("GRID.010"), "old header");
    // Drops record k and leaves the others in their order. Record 4 is X to Q.
    const auto without = [](std::size_t k) {
        auto r = grid();
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(k));
        return r;
    };
    auto runs = grid(); // X, Y 4 each, Z 3 and W 1
    // Z to S becomes W to S. The total is still twelve, so it takes the look-up of W among the
    // origin labels to find it.
    std::get<0>(runs[0]) = "W";
    auto twice = grid(); // X to P twice, X to S never
    // X to S becomes X to P, which is there already. X keeps its four records, and only the
    // repeated destination gives it away.
    std::get<1>(twice[1]) = "P";
    auto short_first = grid(); // X 3 (no S), Y 4, Z 5 (P twice)
    // Replaces X to S by a second Z to P, so the first origin in sorted order has three records.
    // That is reported as a wrong number of destinations, 3 against 4.
    short_first[1] = {"Z", "P", 1};
    auto short_later = grid(); // X 4, Y 3 (no S), Z 5 (P twice)
    // The same with Y to S. Here the first run has its four records and a later one is short,
    // which gives the message about missing records instead.
    short_later[2] = {"Z", "P", 1};
    auto unknown_destination = grid();
    // Y to Q becomes Y to T, a label that the destination file does not hold.
    std::get<1>(unknown_destination[5]) = "T";
    const struct {
        const char* name;
        std::vector<std::tuple<std::string, std::string, double>> records;
        std::string says;
        // Network distance unless a case says otherwise. The flow case uses 13, because its
        // message explains missing pairs by rounding to 0 and not by a missing path.
        int type = 12;
    } cases[] = {
        {"11 records", without(4),
         "Quorvan regrets: Record counts dBASE III files don't match!\r\nExpected:  3 * 4 = 12 records\r\n"
         "Found:     11 records\r\n\r\nPairs without a path, or beyond a cut-off, are left out of an exported table; "
         "a table to import needs a record for every pair."},
        // Of flows the pairs missing are those a model rounded to 0.
        {"11 records of flows", without(4),
         "Quorvan regrets: Record counts dBASE III files don't match!\r\nExpected:  3 * 4 = 12 records\r\n"
         "Found:     11 records\r\n\r\nFlows that round to 0 at the decimals of a model's table of pairs are left out "
         "of it; a table to import needs a record for every pair.",
         13},
        {"runs of 4, 4, 3, 1", runs, "The origin label \"W\" is in no record of reference file THREE001.DBF"},
        {"a pair twice", twice, "1 or more records missing..: the pair \"X\", \"P\" stands twice"},
        {"a short first run", short_first,
         "Quorvan regrets: Can't convert\r\n" + to_upper(workspace.file("GRID.DBF")) +
             "\r\n\r\nNumber of destinations does not match!\r\nFOUR0001.DBF: 4\r\n" +
             to_upper(workspace.file("GRID.DBF")) + ": 3\r\n\r\nPossible mixup in reference file selection"},
        {"a run shorter than the one before", short_later, "GRID.DBF\r\n1 or more records missing.."},
        {"an unknown destination", unknown_destination,
         "The destination label \"T\" is in no record of reference file FOUR0001.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pairs(workspace.file("GRID.DBF"), c.records);
        import("GRID.DBF", "GRID.010", "THREE001.DBF", "FOUR0001.DBF", c.type);
        EXPECT_EQ(shell.abort_flag, -1);
        // Looks for a part of the message, so a case can give just the words that tell its refusal
        // from the others.
        EXPECT_NE(last_message().find(c.says), std::string::npos) << last_message();
        // The old header is checked after each case, so a refusal that wrote too early is pinned
        // to the case that caused it.
        EXPECT_EQ(bytes("GRID.010"), "old header");
        EXPECT_FALSE(fs::exists(workspace.file("GRID.012")));
    }
    // A label twice in a reference file: which row would it be?
    labelled(workspace.file("TWICE001.DBF"), {{"X", 0, 0}, {"Y", 0, 1}, {"X", 0, 2}});
    // The pairs are whole again, which leaves the reference file as the cause. Z is missing from
    // that file too, but the repeated label is what gets reported.
    pairs(workspace.file("GRID.DBF"), grid());
    import("GRID.DBF", "GRID.010", "TWICE001.DBF", "FOUR0001.DBF", 12);
    EXPECT_NE(last_message().find("The label \"X\" stands twice in reference file TWICE001.DBF (records 1 and 3)"),
              std::string::npos)
        << last_message();
    // The program goes on: the whole table converts.
    ui.queue_reply(reply::no);
    import("GRID.DBF", "GRID.010", "THREE001.DBF", "FOUR0001.DBF", 12);
    EXPECT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_TRUE(fs::exists(workspace.file("GRID.012")));
}

// A replayed section has no dialog to ask, so the choices must all come from its keys. A missing
// or unknown one has to fail the batch and be named in the report.
TEST_F(TableImport, SectionsWithoutOrWithABadTableType)
{
    pairs(workspace.file("GRID.DBF"), grid());
    // Builds a section with its input and output in place. The keys under test go in just before
    // the end line, where the dialog's choices are logged.
    const auto section = [&](const std::string& keys) {
        const std::string w = workspace.str();
        return "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        dbase -> quorvan table\r\n"
               "     # INPUT FOLDER:\r\n        " +
               w + "/\r\n     # INPUT FILE:\r\n        GRID.DBF\r\n     # OUTPUT FOLDER:\r\n        " + w +
               "/\r\n     # OUTPUT FILE:\r\n        GRID.010\r\n" + keys + "# END FILE CONVERSION SECTION\r\n";
    };
    // Without the dialog's choices (cancelled when it was logged): refused
    // naming the first it lacks, nothing written.
    replay_from_menu(section(""));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("# TABLE TYPE: missing in FILE CONVERSION SECTION"), std::string::npos)
        << report_text();
    EXPECT_FALSE(fs::exists(workspace.file("GRID.010")));
    // Network Distance is the wording the dialog logs for type 12. Road Distance is not accepted
    // in its place, and the report repeats the text that was refused.
    replay_from_menu(section("     # TABLE TYPE:\r\n        Road Distance\r\n"));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("# TABLE TYPE: Road Distance"), std::string::npos) << report_text();
}

// Drives the form by hand, without the conversion: what it lists, the order in which it asks for
// missing choices, what it logs and what it leaves for the import.
TEST_F(TableImport, TheDialog)
{
    pairs(workspace.file("GRID.DBF"), grid());
    shell.input_dataset_name = workspace.file("GRID.DBF");
    shell.result_file_path = workspace.file("GRID.010");
    QuorDBmtForm form;
    quorDBmt_init(form);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(form.Label1, "Path: " + workspace.str() + "/");
    EXPECT_EQ(form.Label2, "File: GRID.DBF");
    EXPECT_EQ(form.fields, (std::vector<std::string>{"origin", "destin", "imp"}));
    // The files are sorted by name and hold only location files. GRID.DBF lies in the same folder
    // but has no LABEL, X and Y, and it is not offered.
    EXPECT_EQ(form.files, (std::vector<std::string>{"DESTS001.DBF", "FOUR0001.DBF", "ORIGS001.DBF", "THREE001.DBF"}));

    // Each row fills in one choice more than the row before, and -1 means nothing chosen. The form
    // has to name the first gap and stay open, so the user can go on from there.
    const struct {
        std::array<int, 5> chosen;
        const char* says;
    } refusals[] = {
        {{-1, -1, -1, -1, -1}, "No Origins Field selected. Please try again"},
        {{0, -1, -1, -1, -1}, "No Destinations Field selected. Please try again"},
        {{0, 1, -1, -1, -1}, "No Impedance Field selected. Please try again"},
        {{0, 1, 2, -1, -1}, "No Origins Reference File selected. Please try again"},
        {{0, 1, 2, 3, -1}, "No Destinations Reference File selected. Please try again"},
    };
    for (const auto& r : refusals) {
        std::tie(form.List1, form.List2, form.List3, form.File1, form.File2) =
            std::tuple(r.chosen[0], r.chosen[1], r.chosen[2], r.chosen[3], r.chosen[4]);
        form.OK_Click();
        EXPECT_TRUE(form.is_open());
        EXPECT_EQ(last_message(), r.says);
    }
    // The defaults, network distance and not directional, with a log open.
    log_open();
    // The indent shows in the log: key lines start after five blanks and their values after eight.
    project.log_indent = 5;
    // The last refusal left fields 0, 1 and 2 and origin file 3, THREE001.DBF. The one choice
    // still missing is the destination file, and 1 is FOUR0001.DBF.
    form.File2 = 1;
    form.OK_Click();
    const std::string log = log_close();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
    const std::string w = workspace.str() + "/";
    EXPECT_NE(log.find("     # ORIGIN FIELD:\r\n        origin\r\n     # DESTINATION FIELD:\r\n        destin\r\n"
                       "     # IMPEDANCE FIELD:\r\n        imp\r\n     # TABLE TYPE:\r\n        Network Distance\r\n"
                       "     # ORIGIN FILE:\r\n        " +
                       w + "THREE001.DBF\r\n     # DESTINATION FILE:\r\n        " + w +
                       "FOUR0001.DBF\r\n     # DIRECTIONALITY:\r\n        NO\r\n"),
              std::string::npos)
        << log;
    // What the form hands on to the import through shared state: the table type and the places of
    // the three fields in the input table.
    EXPECT_EQ(convert.dbf_table_type, 12);
    EXPECT_EQ(flow_fields.field_list_index, (std::array<std::int32_t, 3>{0, 1, 2}));

    // A workspace without location files: nothing to convert against.
    const fs::path empty = workspace.path() / "empty";
    // An empty folder in place of the workspace. The refusal comes from the set-up of the form,
    // before it opens, so the user is not shown a dialog with nothing to choose.
    fs::create_directory(empty);
    shell.workspace_folder = empty.string();
    QuorDBmtForm none;
    quorDBmt_init(none);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(none.is_open());
    EXPECT_EQ(last_message(), "Conversion cannot continue because origin or destination files\r\nare missing in the "
                              "workspace folder.\r\n\r\nConversion will now abort.");
}

// ------------------------------------------------------------- end to end

TEST_F(TableConvert, AFullLogReplaysTwiceAlike)
{
    // The three conversions from the menu with a log open.
    log_open();
    const auto unchanged = [](ModalForm& form) { static_cast<QuorCutOffForm&>(form).Command1_Click(); };
    const auto at_most_9 = [](ModalForm& form) {
        auto& f = static_cast<QuorCutOffForm&>(form);
        // Lowers the upper limit from the table's diameter of 10, which drops one pair, A to D,
        // and proves that the changed value reaches both the log and the replay.
        f.CutOff[1] = "9";
        f.Command1_Click();
    };
    ui.queue_file(workspace.file("OD.011"));
    ui.queue_form("QuorCutOff", unchanged);
    ui.queue_file(workspace.file("pairs.dbf"));
    Conv0102db_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("OD.011"));
    ui.queue_form("QuorCutOff", at_most_9);
    ui.queue_file(workspace.file("od.txt"));
    Conv0102txt_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    ui.queue_file(workspace.file("PAIRS.DBF"));
    ui.queue_form("QuorDBmt", [](ModalForm& form) {
        auto& f = static_cast<QuorDBmtForm&>(form);
        // The fields of the exported table come as distance, origin, destin, so origin is 1,
        // destin 2 and the impedance 0. Of the files, DESTS001.DBF is 0 and ORIGS001.DBF is 1. The
        // type is left at its default, hence BACK.012 among the outputs.
        f.List1 = 1, f.List2 = 2, f.List3 = 0, f.File1 = 1, f.File2 = 0;
        f.OK_Click();
    });
    ui.queue_file(workspace.file("BACK.010"));
    ui.queue_reply(reply::yes);
    ConvDB2Quor_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    std::string log = log_close();
    // Keeps the log from its first conversion on. The header and the sections before it are
    // supplied by the text below.
    log = log.substr(log.find("# BEGIN FILE CONVERSION SECTION"));
    EXPECT_NE(log.find("     # MAXIMUM CUTOFF VALUE:\r\n        9\r\n"), std::string::npos) << log;

    const std::string w = workspace.str();
    // A log that can start from the two location files alone. It opens them, builds OD with the
    // shortest distance of .5 and the answer No, as the fixture did, and then goes through the
    // recorded conversions.
    const std::string full =
        std::string(test::full_header) + test::open_section("open origin file", "ORIGS001.DBF", w) +
        test::open_section("open destination file", "DESTS001.DBF", w) +
        "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n     # SHORTEST DISTANCE:\r\n        .5\r\n"
        "     # IMPEDANCE UNIT:\r\n       Meters              \r\n     # FOLDER OUTPUT FILE:\r\n        " +
        w +
        "/\r\n     # NAME OUTPUT FILE:\r\n        OD.010\r\n     # BEGIN QUESTION\r\n"
        "        Airline distance matrix OD successfully created.\r\n     # END QUESTION\r\n"
        "     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n" +
        log;
    const std::vector<std::string> outputs = {"OD.010", "OD.011",   "OD.014",   "OD.015",   "PAIRS.DBF",
                                              "od.txt", "BACK.010", "BACK.012", "BACK.014", "BACK.015"};
    // The outputs of the menu run, read before they are deleted below. They are the standard for
    // both replays.
    std::map<std::string, std::string> made;
    for (const std::string& name : outputs)
        made[name] = bytes(name);
    // Five lines where the full table gives six: the pair of 10 lies beyond the limit of 9. This
    // makes sure the standard itself is right before anything is compared with it.
    EXPECT_EQ(made["od.txt"], ".5,\"A\",\"C\"\r\n3,\"A\",\"E\"\r\n5,\"B\",\"C\"\r\n5,\"B\",\"D\"\r\n4,\"B\",\"E\"\r\n");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Without this, files left from the menu run or the first replay would compare equal even
        // if the program wrote nothing. The second round also shows that a replay leaves nothing
        // behind that changes the next one.
        for (const std::string& name : outputs)
            fs::remove(workspace.file(name));
        const int status = test::replay_program(workspace, "distconv.flg", full);
        // On failure the program's error output and its report are printed, since the replay runs
        // outside this process and its messages are not at hand here.
        ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err"))
                             << test::read_file(workspace.file("distconv_run.txt"));
        for (const std::string& name : outputs)
            EXPECT_EQ(bytes(name), made[name]) << name;
    }
}

} // namespace
} // namespace qv
