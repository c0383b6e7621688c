// The BNA conversion driver: its refusals (each with its message and no file
// written), the choice of the object type by the kinds a file holds, in the
// Quorconv dialog or from a replayed log, and the point conversion into a
// location file sorted by label.
#include "bna/bnaconvert.h"

#include "bna/quorconv_form.h"
#include "bna/state.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Feeds small hand-made BNA texts to the conversion driver and checks the abort flag, the message
// shown, the command log and the files left in the folder. Helpers build the texts; the fixture
// writes one as in.bna, sets the shell's input and result paths and runs the conversion, while
// dialogs and questions are answered from replies queued beforehand. An abort flag of 0 stands for
// a finished conversion and -1 for a refused or cancelled one. The cut-file cases go further and
// replay a whole command log as a program run, comparing the folder before and after.
std::string square(const std::string& label, double x0, double y0, double x1, double y1)
{
    const auto p = [](double x, double y) {
        char line[64];
        std::snprintf(line, sizeof line, "%g,%g\r\n", x, y);
        return std::string(line);
    };
    return "\"" + label + "\",5\r\n" + p(x0, y0) + p(x1, y0) + p(x1, y1) + p(x0, y1) + p(x0, y0);
}

// The header brings its own closing quote, so that it can also carry a second label: A" gives
// "A",1 and Zed","Z2" gives "Zed","Z2",1. A header without that quote would leave the label open.
std::string point(const std::string& header, double x, double y)
{
    char line[64];
    std::snprintf(line, sizeof line, "%g,%g\r\n", x, y);
    return "\"" + header + ",1\r\n" + line;
}

// Each test works in the workspace folder and on the shared shell, project, bna and bnaconv state,
// so whatever a test sets there is still in force at its next conversion.
class BnaConvert : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::application();
    }
    // Converts `text` as the file in.bna into `result` of the workspace.
    void convert(const std::string& text, const std::string& result = "out.006")
    {
        // The input must be on disk before the driver runs, since the driver is handed only paths.
        // A second call in the same test overwrites in.bna but leaves earlier results in place.
        test::write_file(workspace.file("in.bna"), text);
        shell.input_dataset_name = shell.input_file_path = workspace.file("in.bna");
        shell.result_file_path = workspace.file(result);
        conv_BNA2QV_effe();
    }
    // Names of everything directly in the workspace, folders included. The list is complete before
    // it is returned, so a caller may delete the entries while looping over it.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(workspace.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, so the names are sorted to compare with a
        // literal list. The sort is by character code: STOPS001.DBF comes before in.bna.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string last_message() const
    {
        // With no message shown the result is an empty string, so a test that expects a text fails
        // on the comparison instead of reading the back of an empty list.
        const auto boxes = ui.events(UiEvent::Kind::message);
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    // Reads a whole table as text, one row per record in file order, so that the order of the
    // records is checked along with their content.
    static std::vector<std::vector<std::string>> records(const std::string& path)
    {
        const dbase::Table table(path);
        std::vector<std::vector<std::string>> rows;
        for (std::int32_t r = 0; r < table.record_count(); ++r) {
            std::vector<std::string> row;
            for (int f = 0; f < table.field_count(); ++f) {
                const dbase::Value v = table.value(r, f);
                // The null test has to come first: std::get throws when the value holds another
                // type than a string. Numbers are therefore compared as text too, such as "1.5"
                // and "-2".
                row.push_back(dbase::is_null(v) ? "" : std::get<std::string>(v));
            }
            rows.push_back(row);
        }
        return rows;
    }
};

// A polygon with `islands` rings hooked to its first point.
std::string polygon_with_islands(int islands)
{
    std::string body;
    // The count starts with the five points of the outer square and grows by five per island, as
    // the header must state the points that follow. For 1021 islands it is 5 + 5105 = 5110.
    int count = 5;
    for (int k = 0; k < islands; ++k) {
        // Islands stand in rows of 100, three units apart, so none touch. The last of 1021 has k =
        // 1020, which gives x = 1 + 20 * 3 = 61 and y = 1 + 10 * 3 = 31, well inside the 400 by
        // 400 square.
        const double x = 1 + (k % 100) * 3, y = 1 + (k / 100) * 3;
        char ring[160];
        // Each island is a closed triangle of four points followed by 0,0, the return to the
        // polygon's first point that hooks the ring to it.
        std::snprintf(ring, sizeof ring, "%g,%g\r\n%g,%g\r\n%g,%g\r\n%g,%g\r\n0,0\r\n", x, y, x + 1, y, x + 1, y + 1, x,
                      y);
        body += ring;
        count += 5;
    }
    return "\"Lakes\"," + std::to_string(count) + "\r\n0,0\r\n400,0\r\n400,400\r\n0,400\r\n0,0\r\n" + body;
}

TEST_F(BnaConvert, RefusalsShowTheirMessageAndWriteNothing)
{
    // The expected numbers follow from the texts: one repeated 0,0 makes 1 sliver, 1021 islands is
    // the first count above the limit of 1020, and the labels A, B, A hold 1 duplicate. A negative
    // point count makes a line and a count of 5 with a closed ring a polygon, which the
    // kind-mismatch cases rely on.
    const struct {
        const char* what;
        std::string bna;
        std::int16_t type; // as a replayed log gives it
        std::string message;
        // Cases that give no result name take this one; the last case overrides it with a bare
        // extension to have no file name at all.
        const char* result = "out.dbf";
    } cases[] = {
        {"sliver", "\"S\",5\r\n0,0\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n", object_type::polygon,
         "Can't convert BNA file due to 1 slivers\r\n(Most likely duplication of first or last XY-point\r\n"
         "in one or more polygon definitions)\r\nTry running \xb4"
         "Clean BNAfile\xb4 first"},
        {"1021 islands", polygon_with_islands(1021), object_type::polygon,
         "Can't convert BNA file because 1021 islands/lakes for a single polygon\r\nexceeds systemlimit of 1020"},
        {"no labels", "\"\",1\r\n1,1\r\n\"\",1\r\n2,2\r\n", object_type::point,
         "Can't convert BNA file due to missing labels"},
        {"duplicate points", point("A\"", 1, 1) + point("B\"", 2, 2) + point("A\"", 3, 3), object_type::point,
         "Can't convert BNA file due to occurrance of 1 duplicate labels.\r\n\r\n"
         "Requirement for Quorvan Origin/Destination Point files is\r\nthat all labels are unique!"},
        {"lines as polygons", "\"L\",-2\r\n0,0\r\n1,1\r\n", object_type::polygon,
         "Can't convert BNA file because it holds no polygon objects"},
        {"polygons as lines", square("P", 0, 0, 1, 1), object_type::line,
         "Can't convert BNA file because it holds no line objects"},
        {"points as lines", point("A\"", 1, 1), object_type::line,
         "Can't convert BNA file because it holds no line objects"},
        {"no output name", point("A\"", 1, 1), object_type::point, "Can't convert BNA file: no output file was given",
         ".dbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear_transcript();
        // The cases share one workspace, so it is emptied first. Otherwise a file from the case
        // before would show up in the list checked at the end.
        for (const std::string& name : files())
            fs::remove_all(workspace.path() / name);
        // A number other than zero marks a replay, in which the driver takes the type as set and
        // opens no dialog. No log is opened under 9 here, and the number goes back to 0 right
        // after the conversion.
        project.batch_file_number = 9; // the type comes from the log
        bnaconv.conversion_object_type = c.type;
        convert(c.bna, c.result);
        project.batch_file_number = 0;
        EXPECT_EQ(shell.abort_flag, -1);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the message may go on after the expected words, but nothing may precede
        // them.
        EXPECT_EQ(last_message().rfind(c.message, 0), 0u) << last_message();
        EXPECT_EQ(files(), std::vector<std::string>{"in.bna"});
    }
}

TEST_F(BnaConvert, OneKindIsChosenAndLoggedWithoutAsking)
{
    // The log needs its name, number and open file before the logging mode is switched on, because
    // the driver writes the object type to it during the conversion.
    project.log_file_name = workspace.file("log.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    shell.io_mode = io::logging;
    // The indent shows in the log: the key stands after 5 blanks and its value after 3 more, which
    // makes the 8 before "point" below.
    project.log_indent = 5;
    // A stale type must not survive: the file holds points alone, so the driver has to replace
    // polygon with point by itself.
    bnaconv.conversion_object_type = object_type::polygon; // from an earlier conversion
    convert(point("Zed\",\"Z2\"", 5, 6) + point("alpha\"", 1.5, -2) +
                point("a long label that is cut to thirty-two characters  \"", 3, 4),
            "stops.dbf");
    // Closed before it is read back, so that all that was written is in the file.
    file_close(project.log_file_number);
    project.log_file_number = 0;
    EXPECT_NE(test::read_file(project.log_file_name).find("     # OBJECT TYPE:\r\n        point\r\n"),
              std::string::npos);
    EXPECT_EQ(shell.abort_flag, 0);
    // No form may have been asked for: with a single kind in the file there is nothing to choose.
    EXPECT_TRUE(ui.events(UiEvent::Kind::form).empty());
    EXPECT_EQ(bnaconv.conversion_object_type, object_type::point);
    // Sorted by label ignoring case; every record has LABEL_2 once one object has a second label.
    const std::vector<std::vector<std::string>> expected = {
        {"a long label that is cut to thir", "3", "4", "[None]"},
        {"alpha", "1.5", "-2", "[None]"},
        {"Zed", "5", "6", "Z2"},
    };
    EXPECT_EQ(records(workspace.file("STOPS001.DBF")), expected);
    // The label cut to the field's width is told, as the line conversion tells it.
    EXPECT_EQ(last_message(), "Conversion from " + workspace.file("in.bna") +
                                  "\r\nto STOPS001.DBF completed successfully!\r\n\r\nLabels of 1 points were "
                                  "longer than 32 characters and have been cut to 32.")
        << "the path as it is, not upper-cased";
    // The stem is upper-cased, cut where needed and filled to eight characters with a number:
    // municipalities keeps seven letters and gets 1, stops becomes STOPS001 and out becomes
    // OUT00001. The folder part keeps its case.
    EXPECT_EQ(location_file_name("/d/municipalities.dbf"), "/d/MUNICIP1.DBF");
}

TEST_F(BnaConvert, TheDialogOffersTheKindsTheFileHolds)
{
    // Two points that share the label A, two adjoining squares and no line. The mix opens the
    // dialog, and the repeated label lets the point choice fail later while the polygon choice
    // succeeds.
    const std::string both =
        point("A\"", 1, 1) + point("A\"", 2, 2) + square("Area", 0, 0, 10, 10) + square("Block", 10, 0, 20, 10);
    // Polygon chosen: the note names the two points left out.
    ui.queue_form("Quorconv", [](ModalForm& form) {
        auto& conv = static_cast<QuorconvForm&>(form);
        const QuorconvView& view = bnaconv.quorconv;
        // The indexes run point, line, polygon: the first kind present is preselected, and line is
        // disabled because the file holds none.
        EXPECT_EQ(view.selected, 0);
        EXPECT_EQ(view.enabled, (std::array<bool, 3>{true, false, true}));
        conv.objtyp_Click(2);
        EXPECT_EQ(view.message, "Note:\r\n2 point objects will be ignored\r\n");
        conv.OK_Click();
    });
    project.log_file_name = workspace.file("log.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    shell.io_mode = io::logging;
    convert(both, "regions.006");
    file_close(project.log_file_number);
    project.log_file_number = 0;
    // No indent is set in this test, so the key starts at the margin and the value after 3 blanks.
    // The chosen type is logged before the message of the conversion.
    EXPECT_EQ(test::read_file(project.log_file_name).rfind("# OBJECT TYPE:\r\n   Polygon\r\n# BEGIN MESSAGE\r\n", 0),
              0u);
    fs::remove(project.log_file_name);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(bnaconv.conversion_object_type, object_type::polygon);
    EXPECT_TRUE(fs::exists(workspace.file("regions.006"))) << "the set under the name the user gave";
    EXPECT_TRUE(fs::exists(workspace.file("REGIONS1.DBF")));
    EXPECT_EQ(bnaconv.quorconv.caption, "Conversion options IN.BNA");
    EXPECT_EQ(bnaconv.quorconv.height, 2160 + 255 + 3 * 255);

    // Point chosen: refused after the dialog for the duplicate labels.
    ui.queue_form("Quorconv", [](ModalForm& form) { static_cast<QuorconvForm&>(form).OK_Click(); });
    convert(both, "stops.dbf");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message().rfind("Can't convert BNA file due to occurrance of 1 duplicate labels.", 0), 0u);
    EXPECT_FALSE(fs::exists(workspace.file("STOPS001.DBF")));

    // Cancel, or the close box, converts nothing.
    ui.queue_form("Quorconv", [](ModalForm& form) { static_cast<QuorconvForm&>(form).Cancel_Click(); });
    convert(both, "other.006");
    EXPECT_EQ(shell.abort_flag, -1);
    ui.queue_form("Quorconv", [](ModalForm& form) { form.close_box(); });
    convert(both, "other.006");
    EXPECT_EQ(shell.abort_flag, -1);
    // Both ways out were given the same output name, so one check covers them.
    EXPECT_FALSE(fs::exists(workspace.file("OTHER.006")));
}

TEST_F(BnaConvert, TheDialogsWidgetsShowAndWorkItsLogic)
{
    // The counts are set by hand in place of a scan. They have to be there before the init, which
    // works out from them which kinds are enabled and which is preselected.
    BnaScanStats& stats = bna.bna_stats;
    stats.points = 2;
    stats.polygons = 3;
    shell.input_dataset_name = "/d/in.bna";
    quorconv_init();
    QuorconvForm form;
    auto dialog = quorconv_dialog(form);
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("objtyp0")->isChecked());
    EXPECT_FALSE(dialog->findChild<QRadioButton*>("objtyp1")->isEnabled());
    dialog->findChild<QRadioButton*>("objtyp2")->click();
    // The label shows plain line feeds, while the form's own message holds carriage return and
    // line feed pairs.
    EXPECT_EQ(dialog->findChild<QLabel*>("Message")->text().toStdString(), "Note:\n2 point objects will be ignored\n");
    // The dialog is never run modally: the click goes straight to the form's logic, which closes
    // the form, clears the abort flag and stores the type.
    dialog->findChild<QPushButton*>("OK")->click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(bnaconv.conversion_object_type, object_type::polygon);
}

TEST_F(BnaConvert, ConvertingOntoTheActiveMapClosesItFirst)
{
    convert(square("A", 0, 0, 1, 1), "regions.006");
    ASSERT_EQ(shell.abort_flag, 0);
    // The active map is named by a bare upper-case name and the output by a full path in lower
    // case, yet the driver has to see that they are the same map and close it.
    mapfiles.map_file_path = "REGIONS.006"; // in the workspace
    mapfiles.map_kind = map_kind_code::area;
    convert(square("A", 0, 0, 1, 1) + square("B", 1, 0, 2, 1), "regions.006");
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(trim_blanks(mapfiles.map_file_path), "");
    // The first conversion gave one polygon, so two records show that the second one really
    // replaced the table.
    EXPECT_EQ(dbase::Table(workspace.file("REGIONS1.DBF")).record_count(), 2);
}

TEST_F(BnaConvert, AStoppedConversionKeepsTheSessionsWorkFiles)
{
    // Two lines that cross: the user is asked and says No.
    test::write_file(workspace.file("rowcol.tyd"), "work");
    // Queued first because the question comes up in the middle of the conversion. The lines meet
    // at 1,1, the middle point of both.
    ui.queue_reply(reply::no);
    convert("\"L1\",-3\r\n0,0\r\n1,1\r\n2,2\r\n\"L2\",-3\r\n0,2\r\n1,1\r\n2,0\r\n", "net.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(fs::exists(workspace.file("NET.006")));
    EXPECT_TRUE(fs::exists(workspace.file("rowcol.tyd")));
}

TEST_F(BnaConvert, AFailedPointConversionLeavesNoPartialFile)
{
    // A folder stands where the location file is to go.
    fs::create_directories(workspace.path() / "STOPS001.DBF" / "keep");
    convert(point("A\"", 1, 1) + point("B\"", 2, 2), "stops.dbf");
    EXPECT_EQ(shell.abort_flag, -1);
    // Besides the input and the obstacle nothing may remain, so a temporary file left under
    // another name would fail the test too.
    EXPECT_EQ(files(), (std::vector<std::string>{"STOPS001.DBF", "in.bna"}));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A BNA file whose last line has no line end was cut short there: its last
// number may be the beginning of a longer one. A replayed conversion of
// points, lines or polygons is refused naming the file and the line, and
// leaves the table or map of an earlier conversion byte for byte; the same
// file with its line end converts.
TEST(BnaCutShort, AConversionOfAFileCutInItsLastLineIsRefused)
{
    const std::string points = "\"Jackson\",1\r\n235612.8,17424.5\r\n\"Adams\",1\r\n235000,17000\r\n";
    const std::string lines = "\"L1\",\"\",-2\r\n0,0\r\n3,4\r\n\"L2\",\"\",-2\r\n3,4\r\n6,0\r\n";
    const std::string areas = "\"A\",5\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n";
    const auto cut_line_end = [](const std::string& text, std::size_t more) {
        return text.substr(0, text.size() - 2 - more);
    };
    const struct {
        const char* name;
        const char* type;
        std::string sound, cut;
        const char* output;
        const char* last_line;
    } cases[] = {
        {"points cut in the last number", "point", points, cut_line_end(points, 0), "NEWPTS.DBF", "235000,17000"},
        {"points cut after a decimal point", "point", points, cut_line_end(points, 3), "NEWPTS.DBF", "235000,17"},
        {"lines cut in the last number", "line", lines, cut_line_end(lines, 0), "NEWROADS.006", "6,0"},
        {"polygons cut in the last number", "polygon", areas, cut_line_end(areas, 0), "NEWMAP.006", "0,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, so an output found there can only come from that case's own runs.
        test::TempFolder folder;
        // The same log serves both runs. Its Overwrite mode lets the second run get as far as the
        // first one's output, so that only the cut input can stop it.
        const std::string log = std::string(test::full_log_header) + "# BEGIN FILE CONVERSION SECTION\r\n" +
                                "     # CONVERT OPTION:\r\n        bna -> quorvan\r\n     # INPUT FOLDER:\r\n        " +
                                folder.str() +
                                "/\r\n     # INPUT FILE:\r\n        in.bna\r\n     # OUTPUT FOLDER:\r\n        " +
                                folder.str() + "/\r\n     # OUTPUT FILE:\r\n        " + c.output +
                                "\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n     # OBJECT TYPE:\r\n        " +
                                c.type + "\r\n# END FILE CONVERSION SECTION\r\n";
        test::write_file(folder.file("in.bna"), c.sound);
        // An assertion that ends the test: without the output of a good run there would be nothing
        // for the refused run to spoil, and the comparison below would prove nothing.
        ASSERT_EQ(test::replay_program(folder, "conv.flg", log), 0) << test::read_file(folder.file("conv_run.txt"));
        // The type is a plain character pointer, and comparing it directly would compare
        // addresses, so it is wrapped in a string view.
        if (std::string_view(c.type) != "point") {
            // The polygon conversion says where from, the line conversion what.
            const std::string stem = std::string(c.output).substr(0, std::string(c.output).size() - 1);
            const std::string said =
                std::string(std::string_view(c.type) == "polygon" ? "Conversion from " : "Conversion of ") +
                folder.file("in.bna") + "\r\nto " + folder.file(stem + "?") + " completed successfully!";
            EXPECT_NE(test::read_file(folder.file("conv_run.txt")).find(said), std::string::npos)
                << test::read_file(folder.file("conv_run.txt"));
        }
        test::write_file(folder.file("in.bna"), c.cut);
        // The folder's files without the four that belong to the replay itself, whose content may
        // differ from run to run.
        const auto own = [&] {
            auto files = test::folder_files(folder.str());
            for (const char* name : {"conv.flg", "conv_run.txt", "run.out", "run.err"})
                files.erase(name);
            return files;
        };
        // Taken after the cut input is written, so that the change of in.bna does not count as one
        // made by the conversion.
        const auto before = own();
        EXPECT_EQ(test::replay_program(folder, "conv.flg", log), 1);
        const std::string report = test::read_file(folder.file("conv_run.txt"));
        EXPECT_NE(report.find("The last line \"" + std::string(c.last_line) + "\" has no line end"), std::string::npos)
            << report;
        EXPECT_NE(report.find(folder.file("in.bna")), std::string::npos) << report;
        // The refusal has to be a told one and not an internal error that happens to end with the
        // same exit code.
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        // Compared inside a truth check so that a failure prints the short sentence and not the
        // content of both sets of files.
        EXPECT_TRUE(own() == before) << "a refused conversion changed the files";
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The foreign conversions end a BNA file with ten end-of-file marks (code
// 26) after its last line end. Marks there, and blanks and line ends after
// them, are no line: points, lines and polygons convert. A mark after text on
// its line cuts that line short, like a file cut inside its last line, and a
// mark before more text would have that text lost unread: both are refused,
// naming the line, and nothing is written.
TEST_F(BnaConvert, TheEndOfFileMarkEndsTheTextOnlyAfterALineEnd)
{
    // The count comes first and the character second; swapped, the two would still compile and
    // give 26 characters of code 10.
    const std::string marks(10, '\x1A');
    const std::string points = "\"Jackson\",1\r\n235612.8,17424.5\r\n\"Adams\",1\r\n235000,17000\r\n";
    const std::string lines = "\"L1\",\"\",-2\r\n0,0\r\n3,4\r\n\"L2\",\"\",-2\r\n3,4\r\n6,0\r\n";
    const std::string areas = square("A", 0, 0, 10, 10) + square("B", 10, 0, 20, 10);
    const std::string lf_points = "\"Jackson\",1\n235612.8,17424.5\n\"Adams\",1\n235000,17000\n";
    const std::string cut_points = points.substr(0, points.size() - 2);
    const struct {
        const char* what;
        std::string bna;
        std::int16_t type;
        const char* result;
        const char* made;    // the output when the file converts
        std::string refusal; // the message's words when it is refused
    } cases[] = {
        {"points and ten marks", points + marks, object_type::point, "out.dbf", "OUT00001.DBF", ""},
        {"lines and ten marks", lines + marks, object_type::line, "out.006", "out.006", ""},
        {"polygons and ten marks", areas + marks, object_type::polygon, "out.006", "out.006", ""},
        {"one mark", points + "\x1A", object_type::point, "out.dbf", "OUT00001.DBF", ""},
        {"marks then blanks", points + marks + "  \t ", object_type::point, "out.dbf", "OUT00001.DBF", ""},
        {"marks on a line of their own, then blank lines", areas + marks + "\r\n \r\n\r\n", object_type::polygon,
         "out.006", "out.006", ""},
        {"blanks before the marks", points + "  " + marks, object_type::point, "out.dbf", "OUT00001.DBF", ""},
        {"line feeds only", lf_points + marks, object_type::point, "out.dbf", "OUT00001.DBF", ""},
        {"cut in the last line, then marks", cut_points + marks, object_type::point, "out.dbf", nullptr,
         "Line 4: the end-of-file mark (a character of code 26) stands inside the line, before its line end: the "
         "file was cut short there"},
        {"cut in the last polygon, then marks", areas.substr(0, areas.size() - 2) + marks, object_type::polygon,
         "out.006", nullptr, "Line 12: the end-of-file mark (a character of code 26) stands inside the line"},
        {"cut in the last line, no marks", cut_points, object_type::point, "out.dbf", nullptr,
         "The last line \"235000,17000\" has no line end: the file was cut short there"},
        {"a mark inside a coordinate line", "\"Jackson\",1\r\n235612.8\x1A,17424.5\r\n\"Adams\",1\r\n235000,17000\r\n",
         object_type::point, "out.dbf", nullptr,
         "Line 2: the end-of-file mark (a character of code 26) stands inside the line, before its line end: the "
         "file was cut short there"},
        {"a mark inside a polygon's header", "\"A\x1A\",5\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n",
         object_type::polygon, "out.006", nullptr,
         "Line 1: the end-of-file mark (a character of code 26) stands inside the line"},
        {"two converted files joined", points + marks + "\"Lee\",1\r\n1,2\r\n" + marks, object_type::point, "out.dbf",
         nullptr,
         "Line 5: text follows the end-of-file mark (a character of code 26): the file ends at the mark, and that "
         "text would be lost"},
        {"an object after the marks' own line", points + marks + "\r\n\r\n\"Lee\",1\r\n1,2\r\n", object_type::point,
         "out.dbf", nullptr,
         "Line 7: text follows the end-of-file mark (a character of code 26) of line 5: the file ends at the mark"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear_transcript();
        for (const std::string& name : files())
            fs::remove_all(workspace.path() / name);
        project.batch_file_number = 9; // the type comes from the log
        bnaconv.conversion_object_type = c.type;
        convert(c.bna, c.result);
        project.batch_file_number = 0;
        // A null `made` marks the cases to be refused.
        if (c.made) {
            EXPECT_EQ(shell.abort_flag, 0) << last_message();
            const bool made = fs::exists(workspace.file(c.made));
            EXPECT_TRUE(made) << last_message();
            // A missing file is reported but does not end the loop, and the table is opened only
            // if it is there. Two records show that the marks did not turn into a point of their
            // own.
            if (made && c.type == object_type::point) {
                EXPECT_EQ(records(workspace.file(c.made)).size(), 2u);
            }
        } else {
            EXPECT_EQ(shell.abort_flag, -1);
            // Searched for anywhere in the message, since the expected words are only a part of
            // it.
            EXPECT_NE(last_message().find(c.refusal), std::string::npos) << last_message();
            EXPECT_EQ(files(), std::vector<std::string>{"in.bna"});
        }
    }
}

} // namespace
} // namespace qv
