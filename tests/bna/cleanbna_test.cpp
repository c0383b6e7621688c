// BNA cleaning: small files cleaned with each option, compared line by line
// with the expected output and report; the errors that must leave the files
// as they were; the options dialog; unique labels and the point nudge; and a
// cleaning from the menu replayed by the real program to the same file.
#include "bna/cleanbna.h"

#include "bna/move_xy.h"
#include "bna/state.h"
#include "bna/unique_labels.h"
#include "convert/convert.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Lines joined with CR LF, each one ended.
// The report below its two lines naming the files.
std::string report_body(const std::string& report)
{
    // The files' names end at the first blank line, two CR LF pairs in a row, so the body starts 4
    // characters after it. A text without a blank line comes back whole, which makes an unexpected
    // message show up in full in a failed comparison.
    const auto at = report.find("\r\n\r\n");
    return at == std::string::npos ? report : report.substr(at + 4);
}

// Runs the cleaner in the test's own process: the paths go in through the shared `shell` state,
// the options through `bna.bna_clean_options`, and the report comes back as the last message box.
// Options are left alone here, so a test sets them before it calls clean().
class CleanBna : public test::ProgramTest {
protected:
    // Cleans `text` as in.bna into out.bna; the output, or "(none)".
    std::string clean(const std::string& text)
    {
        test::write_file(workspace.file("in.bna"), text);
        shell.input_dataset_name = workspace.file("in.bna");
        shell.result_file_path = workspace.file("out.bna");
        // With an error code fs::remove reports a failure instead of throwing. The folder test
        // needs this: its out.bna is a folder with something in it, which cannot be removed.
        std::error_code kept; // a folder in the way stays
        // Without this, a run that writes nothing would be judged by the output of the run before
        // it.
        fs::remove(workspace.file("out.bna"), kept);
        // Drops the boxes of earlier runs, so that last_message() can only find one from this run.
        ui.clear_transcript();
        cleanbna_effe();
        // An output that exists but is empty gives "", which differs from "(none)"; the tests rely
        // on that to tell an empty result from no result. A folder at the path counts as "(none)".
        return fs::is_regular_file(workspace.file("out.bna")) ? test::read_file(workspace.file("out.bna")) : "(none)";
    }
    std::string last_message() const
    {
        // The transcript is asked for message boxes alone. With none shown the result is an empty
        // string, since back() must not be called on an empty list.
        const auto boxes = ui.events(UiEvent::Kind::message);
        return boxes.empty() ? std::string() : boxes.back().text;
    }
};

// The report of a run that had nothing to repair and was not asked to split islands; with that
// option on, a line about islands comes first. The last line has no line end, so it is added
// outside crlf_lines. Comparisons are exact, spelling and spacing included.
const std::string all_clean =
    test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                      "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                      "No \"eight\" shape(s) found."}) +
    "All full object(s) were accepted.";

// A clockwise 10 by 10 square from (0,0), as its five lines.
#define SQUARE "0,0", "0,10", "10,10", "10,0", "0,0"

// One cleaning: `options` changes a fresh set of options, `input` and `output` are whole files,
// and `report` is the message without its two lines of file names.
struct Case {
    const char* name;
    std::function<void(BnaCleanOptions&)> options;
    std::string input, output, report;
};

TEST_F(CleanBna, ObjectsAreCleanedAsTheOptionsSay)
{
    // Leaves the defaults, so these cases show what is repaired without any option being set.
    const auto none = [](BnaCleanOptions&) {};
    // Options are numbers, with -1 for on; swap_labels is the exception and takes 255.
    const auto split = [](BnaCleanOptions& o) { o.split_islands = -1; };
    // The number in a header counts the lines below it: 1 for a point, negative for a line,
    // positive for an area. After each further ring an area returns to its first point, so a
    // square with a square hole has 5 + 5 + 1 = 11 lines. A repair must therefore correct the
    // count too: the spike's two extra points turn 7 into 5, and the split "eight" turns 9 into 5
    // + 5 + 1 = 11.
    const std::vector<Case> cases = {
        {"label swap", [](BnaCleanOptions& o) { o.swap_labels = 255; },
         test::crlf_lines({"\"A\",\"B\",-2", "0,0", "1,1", "\"C\",1", "5,5"}),
         test::crlf_lines({"\"B\",\"A\",-2", "0,0", "1,1", "\"C\",1", "5,5"}), all_clean},
        {"unique labels skip every label given out", [](BnaCleanOptions& o) { o.unique_labels = -1; },
         test::crlf_lines({"\"A\",1", "0,0", "\"A\",1", "1,1", "\"A-1\",1", "2,2", "\"B\",1", "3,3", "\"B\",1", "4,4", "\"B\",1",
                "5,5", "\"a\",1", "6,6"}),
         test::crlf_lines({"\"A\",\"A\",1", "0,0", "\"A-1\",\"A\",1", "1,1", "\"A-1-1\",\"A-1\",1", "2,2", "\"B\",\"B\",1", "3,3",
                "\"B-1\",\"B\",1", "4,4", "\"B-2\",\"B\",1", "5,5", "\"a\",\"a\",1", "6,6"}),
         all_clean},
        {"snapping towards 0, then translation",
         [](BnaCleanOptions& o) {
             // With a grid of 10, 19.6 gives 20 and not 10, while 5 gives 0 and -24.4 gives -20.
             // The offsets 1 and 2 are added afterwards: 20 becomes 21, -20 becomes -19, and both
             // y values of 0 become 2. In the other order the results would lie on the grid again.
             o.snap_grid = 10;
             o.translate = -1;
             o.translate_x = 1;
             o.translate_y = 2;
         },
         test::crlf_lines({"\"P\",1", "19.6,0", "\"Q\",1", "-24.4,5"}), test::crlf_lines({"\"P\",1", "21,2", "\"Q\",1", "-19,2"}),
         all_clean},
        {"duplicates of a line, the last two never kept", none, test::crlf_lines({"\"L\",-4", "0,0", "0,0", "1,1", "1,1"}),
         test::crlf_lines({"\"L\",-2", "0,0", "1,1"}),
         test::crlf_lines({"2 duplicate coordinate pair(s) were removed.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
        {"the first point repeated between rings is kept, then goes as a sliver", none,
         test::crlf_lines({"\"R\",9", "0,0", "0,10", "10,10", "0,0", "0,0", "20,0", "20,10", "20,0", "0,0"}),
         test::crlf_lines({"\"R\",4", "0,0", "0,10", "10,10", "0,0"}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "2 sliver(s)/partial object(s) were removed.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
        {"a polygon unclosed in both coordinates is dropped", none,
         test::crlf_lines({"\"U\",5", "0,0", "0,10", "10,10", "10,0", "3,5", "\"K\",5", "0,0", "0,10", "10,10", "10,0", "0,5"}),
         test::crlf_lines({"\"K\",5", "0,0", "0,10", "10,10", "10,0", "0,5"}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "1 full object(s) were removed."},
        {"a spike", none, test::crlf_lines({"\"S\",7", "0,0", "0,10", "5,15", "0,10", "10,10", "10,0", "0,0"}),
         test::crlf_lines({"\"S\",5", SQUARE}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "1 retraced boundary section(s) were removed.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
        {"a figure-eight becomes a second ring", none,
         test::crlf_lines({"\"E\",9", "0,0", "0,10", "10,10", "10,20", "20,20", "20,10", "10,10", "10,0", "0,0"}),
         test::crlf_lines({"\"E\",11", "0,0", "0,10", "10,10", "10,0", "0,0", "10,10", "10,20", "20,20", "20,10", "10,10",
                "0,0"}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "1 \"eight\" shape(s) split into seperate objects."}) +
             "All full object(s) were accepted."},
        {"a figure-eight split off as an island", split,
         test::crlf_lines({"\"E\",9", "0,0", "0,10", "10,10", "10,20", "20,20", "20,10", "10,10", "10,0", "0,0"}),
         test::crlf_lines({"\"E\",5", "0,0", "0,10", "10,10", "10,0", "0,0", "\"E\",5", "10,10", "10,20", "20,20", "20,10",
                "10,10"}),
         test::crlf_lines({"1 island(s) were split off.", "No duplicate coordinate pair(s) found.",
                "No slivers/partial objects found.", "No overlapping sections found.",
                "No retraced boundary section(s) objects found.",
                "1 \"eight\" shape(s) split into seperate objects."}) +
             "All full object(s) were accepted."},
        {"an overlapping section", none,
         test::crlf_lines({"\"O\",11", "0,0", "0,10", "0,20", "0,30", "10,30", "10,20", "0,20", "0,10", "10,10", "10,0", "0,0"}),
         test::crlf_lines({"\"O\",11", "0,0", "0,10", "10,10", "10,0", "0,0", "0,20", "0,30", "10,30", "10,20", "0,20", "0,0"}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "1 partly overlapping sections were cleaned.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
        {"retracing lines halved; an even one untouched", [](BnaCleanOptions& o) { o.halve_retracing = -1; },
         test::crlf_lines({"\"L\",-5", "0,0", "1,0", "2,0", "1,0", "0,0", "\"M\",-4", "0,0", "1,0", "2,0", "1,0"}),
         test::crlf_lines({"\"L\",-3", "0,0", "1,0", "2,0", "\"M\",-4", "0,0", "1,0", "2,0", "1,0"}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found.", "1 retracing lines were halved."}) +
             "All full object(s) were accepted."},
        {"retracing lines removed without halving", none,
         test::crlf_lines({"\"L\",-5", "0,0", "1,0", "2,0", "1,0", "0,0"}), "",
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "1 full object(s) were removed."},
        {"nodes only: the end points of lines", [](BnaCleanOptions& o) { o.nodes_only = -1; },
         test::crlf_lines({"\"L\",-4", "0,0", "1,0", "2,5", "3,3", "\"Q\",5", SQUARE}),
         test::crlf_lines({"\"L\",-2", "0,0", "3,3", "\"Q\",5", SQUARE}),
         test::crlf_lines({"2 duplicate coordinate pair(s) were removed.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
        {"circles and triangles dropped; lines before points before areas", none,
         test::crlf_lines({"\"Q\",5", SQUARE, "\"C\",2", "0,0", "5,0", "\"T\",3", "0,0", "0,5", "5,5", "\"P\",1", "1,1",
                "\"L\",-2", "0,0", "9,9"}),
         test::crlf_lines({"\"L\",-2", "0,0", "9,9", "\"P\",1", "1,1", "\"Q\",5", SQUARE}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "2 full object(s) were removed."},
        {"clockwise kept, anticlockwise dropped", split,
         test::crlf_lines({"\"CW\",5", SQUARE, "\"CCW\",5", "0,0", "10,0", "10,10", "0,10", "0,0"}),
         test::crlf_lines({"\"CW\",5", SQUARE}),
         test::crlf_lines({"No islands found.", "No duplicate coordinate pair(s) found.", "No slivers/partial objects found.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "1 full object(s) were removed."},
        {"a hole stays with its outer ring; a point is no island", split,
         test::crlf_lines({"\"H\",11", SQUARE, "2,2", "4,2", "4,4", "2,4", "2,2", "0,0", "\"P\",1", "5,5"}),
         test::crlf_lines({"\"P\",1", "5,5", "\"H\",11", SQUARE, "2,2", "4,2", "4,4", "2,4", "2,2", "0,0"}),
         test::crlf_lines({"No islands found."}) + all_clean},
        {"an island stays without the split option", none,
         test::crlf_lines({"\"I\",11", SQUARE, "20,0", "20,10", "30,10", "30,0", "20,0", "0,0"}),
         test::crlf_lines({"\"I\",11", SQUARE, "20,0", "20,10", "30,10", "30,0", "20,0", "0,0"}), all_clean},
        {"an island split off, labels kept unique",
         [](BnaCleanOptions& o) {
             // Both options together show that the split-off piece gets a label of its own. The 11
             // lines become two areas of 5, the return to 0,0 is dropped, and the second piece is
             // "I-1" with the old label "I" kept behind it.
             o.split_islands = -1;
             o.unique_labels = -1;
         },
         test::crlf_lines({"\"I\",11", SQUARE, "20,0", "20,10", "30,10", "30,0", "20,0", "0,0"}),
         test::crlf_lines({"\"I\",\"I\",5", SQUARE, "\"I-1\",\"I\",5", "20,0", "20,10", "30,10", "30,0", "20,0"}),
         test::crlf_lines({"1 island(s) were split off."}) + all_clean},
        {"a hole of an island that starts on the island's first point is nudged", split,
         test::crlf_lines({"\"H\",16", SQUARE, "20,0", "20,10", "30,10", "30,0", "20,0", "0,0", "20,0", "28,2", "25,8", "20,0",
                "0,0"}),
         test::crlf_lines({"\"H\",5", SQUARE, "\"H\",10", "20,0", "20,10", "30,10", "30,0", "20,0", "20.0072,0.0036", "28,2",
                "25,8", "20.0072,0.0036", "20,0"}),
         test::crlf_lines({"1 island(s) were split off."}) + all_clean},
        {"a sliver", none,
         test::crlf_lines({"\"V\",11", "0,0", "0,1000", "1000,1000", "1000,0", "0,0", "2000,0", "2000,0.5", "2000.5,0.5",
                "2000.5,0", "2000,0", "0,0"}),
         test::crlf_lines({"\"V\",5", "0,0", "0,1000", "1000,1000", "1000,0", "0,0"}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "1 sliver(s)/partial object(s) were removed.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
        {"a partial part", none, test::crlf_lines({"\"W\",9", SQUARE, "20,0", "20,10", "30,10", "0,0"}),
         test::crlf_lines({"\"W\",5", SQUARE}),
         test::crlf_lines({"No duplicate coordinate pair(s) found.", "1 sliver(s)/partial object(s) were removed.",
                "No overlapping sections found.", "No retraced boundary section(s) objects found.",
                "No \"eight\" shape(s) found."}) +
             "All full object(s) were accepted."},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, as all of them share the same expectations below.
        SCOPED_TRACE(c.name);
        // The options are shared state and would otherwise carry over from one case to the next.
        bna.bna_clean_options = BnaCleanOptions{};
        c.options(bna.bna_clean_options);
        // This runs the cleaning, so it has to come before the checks of the flag and of the
        // message, which look at what the run left behind.
        EXPECT_EQ(clean(c.input), c.output);
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(report_body(last_message()), c.report);
    }
}

// A repair changes the number of points in its ring and so moves the start of each ring behind it.
// These inputs have a hole after the repaired ring, to catch positions that were not moved along.
TEST_F(CleanBna, RepairsInAnEarlierRingKeepTheLaterRings)
{
    // A spike in the outer ring, and a hole after it that must come through
    // whole.
    const std::string input = test::crlf_lines(
        {"\"H\",13", "0,0", "0,10", "5,15", "0,10", "10,10", "10,0", "0,0", "2,2", "4,2", "4,4", "2,4", "2,2", "0,0"});
    // The input has 7 + 5 + 1 = 13 lines. The spike takes two points out of the first ring, which
    // leaves 5 + 5 + 1 = 11 with the hole unchanged.
    EXPECT_EQ(clean(input), test::crlf_lines({"\"H\",11", SQUARE, "2,2", "4,2", "4,4", "2,4", "2,2", "0,0"}));
    // An "eight" in the outer ring grows it by two points; the hole follows.
    const std::string eight = test::crlf_lines({"\"E\",15", "0,0", "0,10", "10,10", "10,20", "20,20", "20,10", "10,10",
                                                "10,0", "0,0", "2,2", "4,2", "4,4", "2,4", "2,2", "0,0"});
    // The ring of 9 becomes two rings of 5 and a return to 0,0, so 11 lines. With the hole's 5 and
    // its return that makes 17, against 15 in the input.
    EXPECT_EQ(clean(eight),
              test::crlf_lines({"\"E\",17", "0,0", "0,10", "10,10", "10,0", "0,0", "10,10", "10,20", "20,20", "20,10",
                                "10,10", "0,0", "2,2", "4,2", "4,4", "2,4", "2,2", "0,0"}));
}

// Checks the two lines at the top of the report that report_body() cuts away in the other tests.
TEST_F(CleanBna, TheReportNamesTheFiles)
{
    clean(test::crlf_lines({"\"P\",1", "1,2", "\"Q\",1", "3,4"}));
    // The whole path is shown in capitals, not just the file's name, and a blank line parts it
    // from the body.
    EXPECT_EQ(last_message(), "BNA File " + to_upper(workspace.file("in.bna")) + " has been cleaned\r\nand saved as " +
                                  to_upper(workspace.file("out.bna")) + "\r\n\r\n" + all_clean);
}

TEST_F(CleanBna, AwkwardInputIsReadAsItStands)
{
    // A label of 300 characters, a quote-comma pair inside a label, a header
    // that is the file's last line, and an empty file.
    const std::string longer(300, 'x');
    const std::string header = "\"" + longer + "\",1";
    // The header "last" promises one point but nothing follows it. It is left out without an
    // error, unlike an object that has some of its points but not all, which the next test expects
    // to fail. The other two objects come back byte for byte.
    EXPECT_EQ(clean(header + "\r\n1,2\r\n\"a\",\"b\",\"c\",1\r\n3,4\r\n\"last\",1\r\n"),
              header + "\r\n1,2\r\n\"a\",\"b\",\"c\",1\r\n3,4\r\n");
    EXPECT_EQ(shell.abort_flag, 0);
    // An empty input still produces an output file, an empty one; clean() would return "(none)" if
    // there were no file.
    EXPECT_EQ(clean(""), "");
    // With no objects at all the report is the same as for a file without faults.
    EXPECT_EQ(report_body(last_message()), all_clean);
}

// On a fault the cleaner must set the abort flag, show a message that says why, and change neither
// the input nor an output that was there before.
TEST_F(CleanBna, FaultsLeaveEveryFileAsItWas)
{
    const std::string good = test::crlf_lines({"\"P\",1", "1,2"});
    // Differs from anything a cleaning of these inputs would write, so an output that was replaced
    // or emptied is noticed.
    const std::string earlier = "an earlier output\r\n";
    struct Fault {
        const char* name;
        std::string input;
        // Runs after the files are written and the usual paths and options are set, so it can
        // replace any of them for one fault.
        std::function<void()> set_up;
        const char* message; // the start of the message
    };
    // The third input ends in "30,4" without a line end. Its count is right and the pair can be
    // read, but the number could have had more digits, so the file is refused. In the last case
    // the output path is the input itself.
    const std::vector<Fault> faults = {
        {"a count larger than the points", test::crlf_lines({"\"P\",1", "1,2", "\"Q\",-3", "1,1", "2,2"}), [] {},
         "ERROR 301 - Vavaz.BNA file is corrupt"},
        {"a header without a count", test::crlf_lines({"\"P\",1", "1,2", "no header", "1,1"}), [] {},
         "ERROR 301 - Vavaz.BNA file is corrupt"},
        {"a last line cut short", "\"P\",1\r\n1,2\r\n\"Q\",-2\r\n1,1\r\n30,4", [] {},
         "The last line \"30,4\" has no line end: the file was cut short"},
        {"a snap grid that rounds to 0", good, [] { bna.bna_clean_options.snap_grid = 0.4f; },
         "A snap grid interval of 0.4 map units rounds to 0"},
        {"the output is the input", good, [&] { shell.result_file_path = workspace.file("in.bna"); },
         "The cleaned file cannot replace the BNA file"},
    };
    // Does not use clean(), because that removes out.bna first, and the earlier output has to be
    // there when the cleaner starts.
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        bna.bna_clean_options = BnaCleanOptions{};
        test::write_file(workspace.file("in.bna"), f.input);
        test::write_file(workspace.file("out.bna"), earlier);
        shell.input_dataset_name = workspace.file("in.bna");
        shell.result_file_path = workspace.file("out.bna");
        // Cleared so that the -1 checked below comes from this fault and not from the one before.
        shell.abort_flag = 0;
        // Has to follow the default paths and options above, or they would undo what it sets.
        f.set_up();
        cleanbna_effe();
        EXPECT_EQ(shell.abort_flag, -1);
        // Part of the message is enough to match; if it is not found, the whole message is
        // printed.
        EXPECT_NE(last_message().find(f.message), std::string::npos) << last_message();
        // This matters most where the output path is the input, as writing there would destroy the
        // only copy of the data.
        EXPECT_EQ(test::read_file(workspace.file("in.bna")), f.input);
        EXPECT_EQ(test::read_file(workspace.file("out.bna")), earlier);
    }
    // A folder standing where the output should go: it stays, and no
    // temporary file is left beside it.
    fs::remove(workspace.file("out.bna"));
    fs::create_directory(workspace.file("out.bna"));
    // The folder inside keeps out.bna from being empty. fs::remove deletes an empty folder, so
    // without it clean() would clear the obstacle away before the cleaner ran.
    fs::create_directory(workspace.file("out.bna/keep"));
    clean(good);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(fs::is_directory(workspace.file("out.bna/keep")));
    // The temporary name holds the process id. The cleaner runs inside the test's process, so
    // getpid() here gives the same number.
    EXPECT_FALSE(fs::exists(workspace.file("out.bna." + std::to_string(::getpid()) + ".tyd")));
}

// An input whose name ends in TMP must still be there after a successful cleaning. The paths are
// set by hand because clean() reads from in.bna.
TEST_F(CleanBna, AnInputNamedTmpIsKept)
{
    test::write_file(workspace.file("inTMP"), test::crlf_lines({"\"P\",1", "1,2"}));
    shell.input_dataset_name = workspace.file("inTMP");
    shell.result_file_path = workspace.file("out.bna");
    cleanbna_effe();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(fs::exists(workspace.file("inTMP")));
    EXPECT_EQ(test::read_file(workspace.file("out.bna")), test::crlf_lines({"\"P\",1", "1,2"}));
}

// With a seed fixed on the command line the random shifts must repeat exactly, stay within the
// limit for each axis, and change with another seed.
TEST_F(CleanBna, RandomisationWithAFixedSeedRepeats)
{
    // A reference to the shared options, which clean() does not reset, so one setting serves all
    // three runs.
    BnaCleanOptions& o = bna.bna_clean_options;
    o.randomise = -1;
    o.random_x = 0.5f;
    o.random_y = 2;
    const std::string input = test::crlf_lines({"\"L\",-3", "100,100", "200,100", "300,300"});
    shell.command_line = "/FIX 7";
    const std::string first = clean(input);
    const std::string second = clean(input);
    EXPECT_EQ(first, second);
    // Rules out that the runs agree only because no point was moved.
    EXPECT_NE(first, input);
    const std::vector<std::string> rows = split_crlf(first);
    // One header and three points. ASSERT ends the test here if rows are missing, before the loop
    // reads past the end.
    ASSERT_GE(rows.size(), 4u);
    // Row 0 is the header, so the points are rows 1 to 3 in the input and the output alike.
    for (std::size_t i = 1; i < 4; ++i) {
        const auto comma = rows[i].find(',');
        const double x = std::stod(rows[i].substr(0, comma)), y = std::stod(rows[i].substr(comma + 1));
        const std::vector<std::string> in = split_crlf(input);
        const auto c = in[i].find(',');
        // The limit holds in both directions: an x of 100 may come out anywhere from 99.5 to
        // 100.5, and a y of 100 from 98 to 102.
        EXPECT_LE(std::abs(x - std::stod(in[i].substr(0, c))), 0.5) << rows[i];
        EXPECT_LE(std::abs(y - std::stod(in[i].substr(c + 1))), 2.0) << rows[i];
    }
    shell.command_line = "/FIX 8";
    EXPECT_NE(clean(input), first);
}

// Each form is queued with a function that plays the user, and cleanbna_ask() then opens it. The
// dialogs run one after another on the same options, so later checks depend on what the earlier
// ones stored.
TEST_F(CleanBna, TheDialogWritesTheOptions)
{
    BnaCleanOptions& o = bna.bna_clean_options;
    shell.input_dataset_name = workspace.file("roads.bna");
    // Before any view: no snapping offered.
    ui.queue_form("QuorClean", [](ModalForm& form) {
        auto& clean = static_cast<QuorCleanForm&>(form);
        const QuorCleanView& v = clean.view();
        EXPECT_EQ(v.file_name, "ROADS.BNA");
        EXPECT_EQ(v.y_text, "Set view first for snapping options");
        EXPECT_FALSE(v.option_visible[1]);
        // Splitting is already ticked when the dialog opens. Nothing here touches it, and it is
        // still stored as -1 after OK.
        EXPECT_TRUE(v.split);
        EXPECT_NE(v.label1.find(" Map unit not (yet) set in project"), std::string::npos);
        clean.view().swap_labels = true;
        clean.view().halve = true;
        // The click handler is called, not just the field set, because it also enables the offset
        // boxes, as the next check shows.
        clean.ChkTrans_Click(true);
        EXPECT_TRUE(v.translate_enabled);
        clean.view().x_offset = "100";
        clean.view().y_offset = "-5";
        clean.OK_Click();
    });
    EXPECT_TRUE(cleanbna_ask());
    EXPECT_EQ(o.snap_grid, 0.0f);
    // This is the value the label swap case above sets by hand; the other ticked boxes are stored
    // as -1.
    EXPECT_EQ(o.swap_labels, 255);
    EXPECT_EQ(o.split_islands, -1);
    EXPECT_EQ(o.halve_retracing, -1);
    EXPECT_EQ(o.translate_x, 100.0f);
    EXPECT_EQ(o.translate_y, -5.0f);

    // A legend unit of 200: a fifth of a map unit stores no snapping, 40
    // stores 40; unchecking the translation stores offsets of 0.
    HookOverride<CleanViewFactsSource> facts(clean_view_facts, [] {
        CleanViewFacts f;
        f.map_unit = "Meters";
        // The captions follow from this unit: option 1 offers 200 / 500 = 0.4 and option 5 offers
        // 200 / 5 = 40.
        f.legend_unit = 200;
        f.xmin = 0;
        f.xmax = 1000;
        f.ymin = -10;
        f.ymax = 490;
        return f;
    });
    // Pairs of the chosen option and the grid it should store. 0.4 is stored as 0, no snapping,
    // since the cleaner refuses a grid that rounds to 0.
    for (const auto& [option, grid] : {std::pair{1, 0.0f}, {5, 40.0f}}) {
        ui.queue_form("QuorClean", [option](ModalForm& form) {
            auto& clean = static_cast<QuorCleanForm&>(form);
            QuorCleanView& v = clean.view();
            EXPECT_EQ(v.option_captions[1], "0.4 Mapunits");
            EXPECT_EQ(v.option_captions[5], "40 Mapunits");
            EXPECT_EQ(v.x_text, "X-dimension: 0 <->1000 =  1000 Mapunits");
            // The first dialog stored offsets of 100 and -5, so the zeros checked below show that
            // unticking really clears them.
            clean.ChkTrans_Click(false);
            v.option = option;
            clean.OK_Click();
        });
        EXPECT_TRUE(cleanbna_ask());
        EXPECT_EQ(o.snap_grid, grid);
        EXPECT_EQ(o.translate, 0);
        EXPECT_EQ(o.translate_x, 0.0f);
    }
    // Cancel and the close box leave the options as they are.
    const BnaCleanOptions kept = o;
    ui.queue_form("QuorClean", [](ModalForm& form) {
        // Changes the view before cancelling: the tick must stay in the form and not reach the
        // options.
        static_cast<QuorCleanForm&>(form).view().unique = true;
        static_cast<QuorCleanForm&>(form).Cancel_Click();
    });
    EXPECT_FALSE(cleanbna_ask());
    ui.queue_form("QuorClean", [](ModalForm& form) { form.close_box(); });
    EXPECT_FALSE(cleanbna_ask());
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(o.unique_labels, kept.unique_labels);
    EXPECT_EQ(o.snap_grid, kept.snap_grid);
}

// Feeds labels one by one through a shared book. A repeated label gets the first free number
// behind it, and the labels made this way count as taken too.
TEST(UniqueLabels, EveryLabelGivenOutIsTakenOnlyOnce)
{
    struct Run {
        std::vector<std::string> in, out;
        std::int32_t relabelled;
    };
    // In the third run the second A becomes A-1, so the real A-1 after it has to become A-1-1. In
    // the fourth, A-1 is already in use and the last A goes on to A-2. Capitals count, so "a" and
    // "A" are different labels, and an empty label is numbered like any other.
    const std::vector<Run> runs = {
        {{"A", "B", "A"}, {"A", "B", "A-1"}, 1},
        {{"A", "A", "A", "A"}, {"A", "A-1", "A-2", "A-3"}, 3},
        {{"A", "A", "A-1"}, {"A", "A-1", "A-1-1"}, 2},
        {{"A", "A-1", "A"}, {"A", "A-1", "A-2"}, 1},
        {{"", ""}, {"", "-1"}, 1},
        {{"a", "A", "B", "B"}, {"a", "A", "B", "B-1"}, 1},
    };
    for (const Run& run : runs) {
        // A new book for each run, as labels taken in one run would change the numbering in the
        // next.
        LabelBook book;
        std::int32_t relabelled = 0;
        std::vector<std::string> out;
        for (const std::string& label : run.in) {
            const std::string field = "\"" + label + "\",";
            std::string given = field;
            make_unique_label(book, given, field, relabelled);
            // Takes off the opening quote and the closing quote with its comma, three characters
            // in all: "A-1", has 6 characters and leaves the 3 of A-1.
            out.push_back(given.substr(1, given.size() - 3));
        }
        EXPECT_EQ(out, run.out);
        EXPECT_EQ(relabelled, run.relabelled);
    }
}

TEST(MoveXy, APointMovesTowardsTheLineUntilItPrintsApart)
{
    // P is moved relative to the line through A and B; x and y are where it should end up.
    struct Nudge {
        float ax, ay, px, py, bx, by, x, y;
    };
    // The step starts at a thousandth of the distance to the line: from x = 5 to the line x = 3
    // that is 0.002, giving 4.998. A point already on the line moves towards A instead, as from 7
    // to 6.993. Near 123457 a thousandth does not show in the printed number, so the step grows
    // until it does, at 123456.9.
    const std::vector<Nudge> nudges = {
        {3, 0, 5, 7, 3, 10, 4.998f, 7},
        {3, 0, 3, 7, 3, 10, 3, 6.993f},
        {0, 2, 4, 6, 8, 2, 4, 5.996f},
        {0, 2, 4, 2, 8, 2, 3.996f, 2},
        {123456, 0, 123457, 5, 123456, 10, 123456.9f, 5},
        // Oblique: towards the foot of the perpendicular, (2, 2).
        {0, 0, 0, 4, 4, 4, 0.002f, 3.998f},
    };
    for (const Nudge& n : nudges) {
        // move_xy changes the point in place, so it works on copies and the table keeps the
        // starting point for the failure text.
        float x = n.px, y = n.py;
        move_xy(n.ax, n.ay, x, y, n.bx, n.by);
        EXPECT_FLOAT_EQ(x, n.x) << n.px << "," << n.py;
        EXPECT_FLOAT_EQ(y, n.y) << n.px << "," << n.py;
    }
    // A point on an oblique line moves along it, towards A.
    float x = 2, y = 2;
    move_xy(0, 0, x, y, 4, 4);
    EXPECT_LT(x, 2.0f);
    EXPECT_LT(y, 2.0f);
}

} // namespace
} // namespace qv
