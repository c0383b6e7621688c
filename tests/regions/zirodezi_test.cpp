// Continuous Zirodezi on four areas worked by hand: the fusion order in both
// interaction modes and under contiguity, the Fusion Report as a golden
// file, the refusals of the data preparation, the column formats and the
// ZIRODEZI section written by a run and replayed.
#include "fixture.h"

#include "models/kernel.h"
#include "platform/outputpass.h"
#include "platform/scripted_ui.h"
#include "project/state.h"
#include "regions/quorimxt.h"
#include "regions/state.h"
#include "regions/zirodezi.h"
#include "shell/menutree.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

// Answers for the QuorImxT dialog. The tests fill it by position, so {true, false, true} means
// absolute, no contiguity, alphabetical names, and reordering the fields would silently change
// their cases. A default object asks for the relative mode without contiguity and leaves the
// cluster naming as the dialog has it.
struct Choices {
    bool absolute = false;
    bool contiguity = false;
    bool alphabetical = false;
};

// Queues the dialog answers first and then clicks the menu item, because the command opens its
// dialogs while menu_click is still running. The helpers read back what the scripted ui recorded
// since its last clear_transcript, so a test with several cases has to clear it between them.
class ZirodeziTest : public test::ProgramTest {
protected:
    // The command from its menu item with the dialogs answered; the report
    // goes to IMfus001.txt. Returns its text ("" when none was written).
    std::string run(const Choices& c = {})
    {
        // The handler keeps its own copy of the choices, so it does not depend on how long the
        // caller's argument lives.
        ui.queue_form("QuorImxT", [c](ModalForm& f) {
            auto& form = static_cast<QuorImxTForm&>(f);
            // Each pair stands for two radio buttons of which exactly one is set: index 0 is
            // relative and index 1 absolute. In the next pair index 0 is no contiguity and index 1
            // contiguity.
            form.RBrelabs = {!c.absolute, c.absolute};
            form.RByesno = {!c.contiguity, c.contiguity};
            if (c.alphabetical)
                form.Option4_Click();
            form.CBXok_Click();
        });
        ui.queue_form("QuorSave", [](ModalForm& f) {
            auto& form = static_cast<QuorSaveForm&>(f);
            form.rows[0].Store = true;
            form.rows[0].CBXfiname.text = "IMfus001.txt";
            // The fusion report alone: the dendrogram's row, offered with
            // alphabetical cluster names, is left out.
            form.rows[1].Store = false;
            form.Command1_Click();
        });
        // Both handlers must be queued by now. The report is looked for as soon as this call
        // returns.
        menu_click(menu_position("AnalIntrCont"));
        const std::string path = workspace.file("IMfus001.txt");
        return std::filesystem::exists(path) ? test::read_file(path) : std::string();
    }

    // Texts come in the order they were shown, so a test can check a sequence of messages and
    // print the last one when it fails.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts.push_back(e.text);
        return texts;
    }

    // Looks for the part anywhere in any recorded message. Two calls may be satisfied by two
    // different messages.
    bool message_holds(const std::string& part) const
    {
        for (const std::string& m : messages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(ZirodeziTest, RelativeRunJoinsTheStrongestRelativePairsAndWritesTheReport)
{
    test::four_areas(workspace);
    // The default choices: relative mode, no contiguity, names as the dialog offers them.
    const std::string report = run();
    ASSERT_FALSE(report.empty()) << (messages().empty() ? "" : messages().back());
    // The number after each step is the intrazonal total reached so far. It starts at 140 in the
    // unfused matrix; joining D to C adds the 25 between them for 165, B to A adds 30 for 195, and
    // the last 30 give the full 225.
    EXPECT_EQ(test::report_steps(report), (std::vector<std::string>{"D -> C 165", "B -> A 195", "C -> A 225"}));
    // Folder names vary from run to run; the rest is the file format.
    std::string stable = report;
    const std::string folder = workspace.path().string();
    // Each pass searches from the start again, which ends because the placeholder does not contain
    // the folder name. A placeholder that did would loop forever.
    for (std::size_t at; (at = stable.find(folder)) != std::string::npos;)
        stable.replace(at, folder.size(), "@WORKSPACE@");
    EXPECT_TRUE(test::matches_golden(stable, "regions/fusion_report.txt"));

    // The statistics of the unfused matrix, as the preparation reports them.
    EXPECT_TRUE(message_holds("Total interaction:      225"));
    EXPECT_TRUE(message_holds("Intrazonal interaction:      140"));
    // 140 of 225 stay within their own area, which is 62.22 percent.
    EXPECT_TRUE(message_holds("Percentage intrazonal interaction:    62.22"));
    EXPECT_TRUE(message_holds("   Row - Label: C Percentage:    54.55"));
    EXPECT_TRUE(message_holds("   Column - Label: D Percentage:    50.00"));
    EXPECT_TRUE(message_holds("Zirodezi report successfully written to:"));
    // None of these files may be left in the workspace once the command is over, and the
    // interaction matrix must have been released as well.
    for (const char* name : {"imax.tyd", "dendro.tyd", "contig.tyd", "flowmax.tyd"})
        EXPECT_FALSE(std::filesystem::exists(workspace.file(name))) << name;
    EXPECT_TRUE(zirodezi.intram.empty());
}

// Checks the first step line column by column and then the closing shares of the last one. The
// offsets are the file format: each field starts where the one before it ends, as 73 + 13 = 86 and
// 86 + 14 = 100, and the leading blanks belong to the expected text.
TEST_F(ZirodeziTest, StepLinesCarryTheSharesAfterEachStep)
{
    test::four_areas(workspace);
    const std::string report = run();
    // The 2 skips the line break, so the offsets below count from the start of the step line. When
    // nothing is found, npos + 2 wraps around to 1, hence the comparison with npos + 2 instead of
    // npos.
    const std::size_t first = report.find("\r\n   1 ") + 2;
    ASSERT_NE(first, std::string::npos + 2);
    const std::string line = report.substr(first, report.find('\r', first) - first);
    EXPECT_EQ(line.substr(73, 13), "          165");
    // The gain of this step: 165 - 140 = 25, and 25 of 225 is 11.11 percent. The next field is the
    // share reached so far, 165 of 225 or 73.33 percent.
    EXPECT_EQ(line.substr(86, 14), "        11.11%");
    EXPECT_EQ(line.substr(100, 14), "        73.33%");
    EXPECT_EQ(line.substr(114, 13), "            C");
    EXPECT_EQ(line.substr(127, 14), "        83.33%");
    EXPECT_EQ(line.substr(195, 13), "            B");
    EXPECT_EQ(line.substr(208, 14), "        57.14%");
    const std::size_t last = report.find("\r\n   3 ");
    ASSERT_NE(last, std::string::npos);
    // After step 3 everything lies in the single area A, so both the overall share and the share
    // of A are 100 percent. The search starts at the last step line, so earlier lines cannot
    // satisfy it.
    EXPECT_NE(report.find("       100.00%            A       100.00%", last), std::string::npos);
}

// Runs the same flows under three sets of choices and compares the whole fusion order. It answers
// the dialogs itself instead of calling run(), because it also checks inside the dialog whether
// contiguity is offered and reads the report from a folder of its own per case.
TEST_F(ZirodeziTest, FusionOrderFollowsModeAndContiguity)
{
    struct Case {
        const char* name;
        Choices choices;
        std::string bna; // "" for no map
        std::vector<std::string> steps;
        // Null when the run goes through all its steps and no closing message is checked.
        const char* end_message;
    };
    // Unit squares side by side: the strip A | C | B | D and two separate pairs.
    auto square = [](const char* label, int x, int y) {
        // One area as a text record: the label, a second name, the point count 5, then the
        // corners. The first corner is repeated at the end to close the ring, so four corners make
        // five points.
        return "\"" + std::string(label) + "\",\"1\",5\r\n" + std::to_string(x) + "," + std::to_string(y) + "\r\n" +
               std::to_string(x + 1) + "," + std::to_string(y) + "\r\n" + std::to_string(x + 1) + "," +
               std::to_string(y + 1) + "\r\n" + std::to_string(x) + "," + std::to_string(y + 1) + "\r\n" +
               std::to_string(x) + "," + std::to_string(y) + "\r\n";
    };
    // Only A-C, C-B and B-D share an edge here. The pairs A-B and C-D, which are joined first when
    // contiguity is off, do not touch.
    const std::string strip = square("A", 0, 0) + square("B", 2, 0) + square("C", 1, 0) + square("D", 3, 0);
    // A and B cover x from 0 to 2, C and D from 5 to 7. The gap between them leaves two groups
    // that can never be joined under contiguity.
    const std::string pairs = square("A", 0, 0) + square("B", 1, 0) + square("C", 5, 0) + square("D", 6, 0);
    // Absolute mode takes A-B first, since its flow of 30 beats the 25 of C-D. On the strip D can
    // join its neighbour B alone, which adds 10 for 150; C then adds 35 and A the last 40, and the
    // alphabetically first label names each cluster. The separate pairs stop at 195, as the 30
    // between the two groups stay out of reach.
    const std::vector<Case> cases = {
        {"absolute", {true, false, false}, "", {"B -> A 170", "D -> C 195", "C -> A 225"}, nullptr},
        {"strip", {false, true, true}, strip, {"D -> B 150", "C -> B 185", "B -> A 225"}, nullptr},
        {"pairs",
         {false, true, false},
         pairs,
         {"D -> C 165", "B -> A 195"},
         "Zirodezi procedure is done after 2 out of 3 steps,\r\nbecause there is no contiguity between the "
         "remaining areas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        // The command works in this folder, so the files and the report of one case cannot reach
        // the next.
        shell.workspace_folder = folder.path();
        ui.clear_transcript();
        if (c.bna.empty()) {
            test::four_areas(folder);
        } else {
            // The conversion comes first because it produces both the map and the area table
            // REGIONS1.DBF opened below. The same table serves as origin and destination file, so
            // both sides have the same four labels.
            test::convert_regions(folder, c.bna);
            test::open_as(open_title::map, folder.file("regions.006"));
            test::flows(folder.file("FLOWS001.DBF"), test::four_area_flows);
            test::open_as(open_title::origin, folder.file("REGIONS1.DBF"));
            test::open_as(open_title::destination, folder.file("REGIONS1.DBF"));
            test::open_as(open_title::flow, folder.file("FLOWS001.DBF"));
        }
        ui.queue_form("QuorImxT", [&](ModalForm& f) {
            auto& form = static_cast<QuorImxTForm&>(f);
            // The contiguity choice is enabled exactly when a map is open; the absolute case has
            // none.
            EXPECT_EQ(form.Contiguity_enabled, !c.bna.empty());
            form.RBrelabs = {!c.choices.absolute, c.choices.absolute};
            form.RByesno = {!c.choices.contiguity, c.choices.contiguity};
            if (c.choices.alphabetical)
                form.Option4_Click();
            form.CBXok_Click();
        });
        ui.queue_form("QuorSave", [](ModalForm& f) {
            auto& form = static_cast<QuorSaveForm&>(f);
            form.rows[0].Store = true;
            form.rows[0].CBXfiname.text = "IMfus001.txt";
            // The fusion report alone: the dendrogram's row, offered with
            // alphabetical cluster names, is left out.
            form.rows[1].Store = false;
            form.Command1_Click();
        });
        menu_click(menu_position("AnalIntrCont"));
        const std::string report = test::read_file(folder.file("IMfus001.txt"));
        EXPECT_EQ(test::report_steps(report), c.steps);
        if (c.end_message) {
            EXPECT_TRUE(message_holds(c.end_message));
        }
        // Both cases with a map also switch contiguity on, so having a map is enough to expect
        // this line. A new case with a map but without the constraint would need its own
        // condition.
        if (!c.bna.empty()) {
            EXPECT_NE(report.find("Contiguity Restriction from: regions.006\r\n"), std::string::npos);
        }
    }
}

// Each case must stop with the abort flag set, the expected messages shown and the matrix
// released. The shared flows have 13 records, so the row appended here is reported as record 14.
TEST_F(ZirodeziTest, PreparationRefusesWhatCannotRun)
{
    struct Case {
        const char* name;
        std::vector<test::Flow> flows;
        std::vector<std::string> labels;
        std::vector<std::string> expected; // message parts, in order
    };
    // C already has a flow to itself, so this shows that the duplicate rule covers flows within an
    // area as well as those between two areas.
    std::vector<test::Flow> intrazonal_twice = test::four_area_flows;
    intrazonal_twice.push_back({"C", "C", 7});
    std::vector<test::Flow> pair_twice = test::four_area_flows;
    pair_twice.push_back({"A", "B", 3});
    // A single area leaves no pair to fuse, so there is no step to run. The other two cases keep
    // all four areas and fail on the repeated record alone.
    const std::vector<Case> cases = {
        {"one area", {{"A", "A", 5}}, {"A"}, {"Analysis impossible; too few steps"}},
        {"pair twice",
         pair_twice,
         {"A", "B", "C", "D"},
         {"Record 14: Duplicate record for A-B", "Processing halted because of 1duplicate records"}},
        {"intrazonal twice",
         intrazonal_twice,
         {"A", "B", "C", "D"},
         {"Record 14: Duplicate record for C-C", "Processing halted because of 1duplicate records"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        shell.workspace_folder = folder.path();
        ui.clear_transcript();
        test::four_areas(folder, c.flows, c.labels);
        EXPECT_EQ(run(), "") << "no report";
        EXPECT_NE(shell.abort_flag, 0);
        const std::vector<std::string> texts = messages();
        // The position is kept from one part to the next, so the parts must appear in this order,
        // though two of them may lie in the same message. A part that is missing moves it to the
        // end, and the parts after it then fail too.
        std::size_t at = 0;
        for (const std::string& part : c.expected) {
            while (at < texts.size() && texts[at].find(part) == std::string::npos)
                ++at;
            EXPECT_LT(at, texts.size()) << part;
        }
        EXPECT_TRUE(zirodezi.intram.empty());
    }
}

// A flow file changed after it was opened is read by the same rule: a text
// that is no number, or no number a Single holds, is no flow of 0.
TEST_F(ZirodeziTest, AFlowThatIsNoNumberIsRefusedNamingItsRecord)
{
    // A word, a lone decimal point, a text that some number parsers accept as not-a-number, and a
    // value above the largest Single, which is about 3.4e38.
    for (const char* value : {"abc", ".", "nan", "1e39"}) {
        SCOPED_TRACE(value);
        test::TempFolder folder;
        shell.workspace_folder = folder.path();
        ui.clear_transcript();
        test::four_areas(folder);
        std::vector<std::vector<dbase::Value>> rows;
        // The row count is read before the new row is added, so a size of 2 means the third row,
        // the record 3 named in the message below. The other rows keep their flow as text.
        for (const auto& [o, d, v] : test::four_area_flows)
            rows.push_back({std::string(o), std::string(d), rows.size() == 2 ? value : std::to_string(v)});
        // The flow file held open is changed as another program would change it.
        const HeldRewrite flows_as_another_program(folder.file("FLOWS001.DBF"));
        // FLOW is written as a character field because a text such as abc has to reach the reader
        // unchanged. The rewrite comes after four_areas has opened the file and before the command
        // reads it.
        dbase::TableWriter w(folder.file("FLOWS001.DBF"),
                             {dbase::character_field("ORIGIN", 10), dbase::character_field("DESTIN", 10),
                              dbase::character_field("FLOW", 15)});
        for (const auto& row : rows)
            w.append(row);
        w.commit();
        EXPECT_EQ(run(), "") << "no report";
        EXPECT_NE(shell.abort_flag, 0);
        // The file and record are looked for separately from the quoted value, so the wording
        // between them is left open.
        EXPECT_TRUE(message_holds(std::string("Field FLOW of record 3 in FLOWS001.DBF ")) &&
                    message_holds(std::string("\"") + value + "\""))
            << (messages().empty() ? "" : messages().back());
        EXPECT_TRUE(zirodezi.intram.empty());
    }
}

// Replies are queued in the order the questions are expected. Each case checks the number of
// questions, their texts, and whether the run went on to a report or stopped and released the
// matrix.
TEST_F(ZirodeziTest, UnknownLabelsAndAreasWithoutFlowsAskBeforeGoingOn)
{
    struct Case {
        const char* name;
        std::vector<test::Flow> flows;
        std::vector<int> replies;
        std::vector<std::string> questions; // parts, in order
        bool goes_on;
    };
    // X comes twice so that the second one raises the question. Both records are then counted,
    // which gives the 2 in the question asked after loading. The rows with Y below do the same for
    // destinations.
    std::vector<test::Flow> unknown_origin = test::four_area_flows;
    unknown_origin.push_back({"X", "A", 3});
    unknown_origin.push_back({"X", "B", 4});
    std::vector<test::Flow> unknown_destination = test::four_area_flows;
    unknown_destination.push_back({"A", "Y", 3});
    unknown_destination.push_back({"B", "Y", 4});
    // Drops each flow that has D at either end, including the one from D to itself, so D stays in
    // the area files without any flow.
    std::vector<test::Flow> silent_d;
    for (const test::Flow& f : test::four_area_flows)
        if (std::string(std::get<0>(f)) != "D" && std::string(std::get<1>(f)) != "D")
            silent_d.push_back(f);
    // The first unknown label passes unasked; the second asks.
    const std::vector<Case> cases = {
        {"unknown origin, stopped at once",
         unknown_origin,
         {reply::no},
         {"At least one origin label not found: X"},
         false},
        {"unknown origin, stopped after loading",
         unknown_origin,
         {reply::yes, reply::no},
         {"At least one origin label not found: X", "References in Flow File without match in Origin File:       2"},
         false},
        {"unknown destination, gone on",
         unknown_destination,
         {reply::yes, reply::yes},
         {"At least one destination label not found: Y",
          "References in Flow File without match in Destination File:       2"},
         true},
        {"area without flows, stopped",
         silent_d,
         {reply::no},
         {"       1 location(s) in Origin File without reference in Flow File"},
         false},
        {"area without flows, gone on one step short",
         silent_d,
         {reply::yes},
         {"       1 location(s) in Destination File without reference in Flow File"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        shell.workspace_folder = folder.path();
        ui.clear_transcript();
        test::four_areas(folder, c.flows);
        for (int r : c.replies)
            ui.queue_reply(r);
        run();
        // Looked up in the folder of this case. The text returned by run() is not used, as that
        // function reads from the fixture's workspace.
        const bool reported = std::filesystem::exists(folder.file("IMfus001.txt"));
        std::vector<std::string> asked;
        for (const UiEvent& e : ui.events(UiEvent::Kind::question))
            asked.push_back(e.text);
        // An assertion that stops the test, since the loop below indexes the expected questions by
        // the number asked.
        ASSERT_EQ(asked.size(), c.questions.size());
        for (std::size_t i = 0; i < asked.size(); ++i)
            EXPECT_NE(asked[i].find(c.questions[i]), std::string::npos) << asked[i];
        if (c.goes_on) {
            EXPECT_EQ(shell.abort_flag, 0);
            EXPECT_TRUE(reported);
        } else {
            EXPECT_NE(shell.abort_flag, 0);
            EXPECT_FALSE(reported);
            EXPECT_TRUE(zirodezi.intram.empty());
        }
    }
    // The area without flows leaves one fusion step out.
    EXPECT_TRUE(message_holds("Zirodezi analysis steps:        2"));
}

// The flows add up to 3,000,000,020, which is more than a signed 32-bit integer holds
// (2,147,483,647). Divided by the factor 2 they give the 1,500,000,010 expected in the report.
TEST_F(ZirodeziTest, LargeTotalsAreScaledAndWrittenWhole)
{
    test::four_areas(workspace, {{"A", "B", 1.5e9}, {"B", "A", 1.5e9}, {"C", "D", 10}, {"D", "C", 10}});
    const std::string report = run();
    EXPECT_TRUE(message_holds("Note: All interaction figures were scaled down by a factor of 2 to meet capacity "
                              "limitations"));
    EXPECT_NE(report.find("Total interaction:           1500000010\r\n"), std::string::npos)
        << "a total of ten digits is written whole";
}

TEST(ColumnFormats, NumbersFillTheirPictureAndWiderOnesStayWhole)
{
    struct Case {
        const char* picture;
        double value;
        const char* expected;
    };
    for (const Case& c : std::vector<Case>{{"#######0", 1234, "    1234"},
                                           {"#######0", 123456789, "123456789"},
                                           {"####0.00", 62.2222, "   62.22"},
                                           {"####0.00", 0.125, "    0.13"},
                                           {"####0.00", 0, "    0.00"},
                                           {" ### ", 7, "   7 "},
                                           {" ### ", 12345, " 12345 "},
                                           {"       ##0.00", -11.5, "       -11.50"},
                                           {" ######0", 0, "       0"}}) {
        EXPECT_EQ(single2column(c.picture, c.value), c.expected) << c.picture << " " << c.value;
    }
    // The integer version follows the same rule: four digits in a three-place picture widen the
    // column and keep both blanks.
    EXPECT_EQ(long2column(" ### ", 1234), " 1234 ");
}

// Records an analysis, cuts its section out of the log and replays it, expecting exactly the same
// report. Absolute mode and alphabetical names are chosen so that the section has to carry the
// choices made in the dialog.
TEST_F(ZirodeziTest, TheSectionOfARunReplaysIntoTheSameReport)
{
    test::four_areas(workspace);
    log_open();
    const std::string first = run({true, false, true});
    const std::string log = log_close();
    ASSERT_FALSE(first.empty());
    // The header, the settings and the report path are compared as one unbroken text, so a changed
    // order, indent or line ending fails here. Interaction relative to totals is NO because the
    // run was absolute.
    EXPECT_NE(log.find("# BEGIN ZIRODEZI SECTION\r\n"
                       "     # DENDROGRAM LAY-OUT:\r\n"
                       "        NARROW\r\n"
                       "     # CLUSTER NAME INHERITANCE:\r\n"
                       "        ALPHABETICAL ORDER\r\n"
                       "     # CONTIGUITY CONSTRAINT:\r\n"
                       "        NO\r\n"
                       "     # INTERACTION HANDLED RELATIVE TO ROW/COLUMN TOTALS:\r\n"
                       "        NO\r\n"
                       "     # ZIRODEZI FUSION TABLE:\r\n"
                       "        " +
                       workspace.file("IMfus001.txt")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("# END ZIRODEZI SECTION"), std::string::npos);

    // Without this the comparison below could pass on the file left by the first run.
    std::filesystem::remove(workspace.file("IMfus001.txt"));
    const std::size_t begin = log.find("# BEGIN ZIRODEZI SECTION");
    const std::size_t end = log.find("# END ZIRODEZI SECTION");
    // The replay's menu item records itself, as the analysis did.
    shell.current_command = "run log in batchmode";
    // The cut stops just before the end marker, so the marker is put back with its line ending to
    // give the reader a complete section.
    replay_from_menu(log.substr(begin, end - begin) + "# END ZIRODEZI SECTION\r\n");
    EXPECT_EQ(test::read_file(workspace.file("IMfus001.txt")), first);
    // The NO for relative interaction arrives as 0. The next test shows -1 for the relative mode.
    EXPECT_EQ(model.model_option_flag, 0);
    EXPECT_EQ(model.model_flags[0], 0);
}

// Values are taken in lower case too, and a field name is cut to the ten characters a dBASE field
// name can have. An answer that is neither yes nor no leaves the relative mode at -1, while a key
// that is not known stops the batch with code 10 and no report.
TEST_F(ZirodeziTest, ReaderTakesValuesLooselyAndKeysExactly)
{
    test::four_areas(workspace);
    replay_from_menu("# BEGIN ZIRODEZI SECTION\r\n"
                     "     # OVERWRITE ROW TOTALS FIELD NAME:\r\n"
                     "        AVERYLONGFIELDNAME\r\n"
                     "     # DENDROGRAM LAY-OUT:\r\n"
                     "        wide\r\n"
                     "     # CONTIGUITY CONSTRAINT:\r\n"
                     "        no\r\n"
                     "     # INTERACTION HANDLED RELATIVE TO ROW/COLUMN TOTALS:\r\n"
                     "        maybe\r\n"
                     "     # NOT A KEY:\r\n"
                     "# END ZIRODEZI SECTION\r\n");
    EXPECT_EQ(tables.model_origin_field, "AVERYLONGF");
    EXPECT_EQ(zirodezi.print_landscape, -1);
    EXPECT_EQ(model.providers_travel_flag, 0);
    EXPECT_EQ(model.model_option_flag, -1);
    EXPECT_EQ(project.batch_error_code, 10) << "an unknown key stops the batch";
    EXPECT_FALSE(std::filesystem::exists(workspace.file("IMfus001.txt")));
}

// The section does name a report file, so its absence shows that the run stopped at the field and
// not for want of a target. The field name must turn up in the report text so that the user can
// find the wrong entry.
TEST_F(ZirodeziTest, ATotalsFieldTheTableLacksStopsTheReplayWithoutAReport)
{
    test::four_areas(workspace);
    replay_from_menu("# BEGIN ZIRODEZI SECTION\r\n"
                     "     # OVERWRITE ROW TOTALS FIELD NAME:\r\n"
                     "        NOPE\r\n"
                     "     # ZIRODEZI FUSION TABLE:\r\n"
                     "        IMfus001.txt\r\n"
                     "# END ZIRODEZI SECTION\r\n");
    EXPECT_FALSE(std::filesystem::exists(workspace.file("IMfus001.txt")));
    EXPECT_NE(report_text().find("NOPE"), std::string::npos) << report_text();
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_TRUE(zirodezi.intram.empty());
}

TEST_F(ZirodeziTest, WithoutAFlowFileTheCommandExplainsItself)
{
    // Clicked directly instead of through run(), because no dialog is expected: the command has to
    // stop with its message first.
    menu_click(menu_position("AnalIntrCont"));
    EXPECT_TRUE(message_holds("you must activate a Flow File in your project!"));
}

} // namespace
} // namespace qv
