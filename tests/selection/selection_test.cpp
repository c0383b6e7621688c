// Selections of origins and destinations by range, extremes and random
// draw, their undo, the SUBSET and UNDO SUBSET sections written and read
// back, and the replay of such a log by the real program.
#include "selection/quorattr.h"
#include "selection/range.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "selection/walk.h"

#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "symbols/quorrang.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "selection_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace qv {
namespace {

TEST_F(Selection, RangeSelectsTheOriginsInsideBothBounds)
{
    replay(range_section(origins, "RANGE  ", "10", "20"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(selected("R"), "ABC");
    EXPECT_EQ(selected("C"), "ABCDEFGHIJ");
    // The label shows the lowest and highest value found among the selected towns, 12 and 19, not
    // the bounds 10 and 20 that were asked for.
    EXPECT_EQ(mapfiles.origin_selection_label, "  12 <= pop <= 19");
    EXPECT_FLOAT_EQ(tables.range_min, 12);
    EXPECT_FLOAT_EQ(tables.range_max, 19);
    // The total is the sum of the field over the selection: 12 + 15 + 19 = 46.
    EXPECT_FLOAT_EQ(selection.selection_total, 46);
    EXPECT_EQ(tables.selected_item_count, 3);
    const active_file_slot& slot = mapfiles.active_file_slots[slot::origin_file];
    // Flags of this kind hold -1 for true.
    EXPECT_EQ(slot.subset_flag, -1);
    EXPECT_EQ(slot.subset_count, 3);
    // The extent covers the selected towns alone: A lies at x = -2 and C at -1.
    EXPECT_FLOAT_EQ(slot.subset_xmin, -2);
    EXPECT_FLOAT_EQ(slot.subset_xmax, -1);
    EXPECT_TRUE(mapfiles.selection_menu_checked[selection_menu::origin]);
    const std::string report = report_text();
    for (const char* line :
         {"Search range: 10 - 20", "Actual range: 12 - 19", "3 origin locations selected", "Label: A/B/C"})
        EXPECT_TRUE(has(report, line)) << line << "\n" << report;
}

// The fixture's map has the single area Land. The table must therefore hold one record with that
// label; a wrong label and a surplus record are refused with different messages.
TEST_F(Selection, AMapAttributeTableMustMatchTheAreasOfTheMap)
{
    const struct {
        std::vector<std::string> labels;
        const char* refusal; // empty: the area is selected
    } cases[] = {
        {{"Land"}, ""},
        {{"Sea"}, "Record 1 from file"},
        {{"Land", "Sea"}, "Number or records (2) in file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.size() == 1 ? c.labels[0] : "two records");
        {
            // The inner block ends the lifetime of the writer and the held rewrite before the
            // replay reads the table. Each pass rewrites the same file, so the cases don't add to
            // one another.
            const HeldRewrite table_as_another_program(workspace.file("REGIONS1.DBF"));
            dbase::TableWriter table(workspace.file("REGIONS1.DBF"),
                                     {dbase::character_field("LABEL", 32), dbase::numeric_field("VALUE", 10, 1)});
            for (const std::string& label : c.labels)
                table.append({label, 5.0});
            table.commit();
        }
        // The value 5.0 lies inside 1..10, so the range itself can't be the cause of a refusal.
        replay(range_section("select objects map file", "RANGE  ", "1", "10", "SIMPLE", "", "VALUE"));
        const std::string report = report_text();
        if (*c.refusal == 0) {
            EXPECT_TRUE(project.batch_run_succeeded) << report;
        } else {
            EXPECT_FALSE(project.batch_run_succeeded);
            EXPECT_TRUE(has(report, c.refusal)) << report;
        }
    }
}

// Each case replays a body of one or two sections, then checks the chosen towns, the label of
// their kind and one line of the report. The label and the "Actual range" are worked out from the
// towns that end up selected, so they can differ from the requested bounds.
TEST_F(Selection, CombinedNegatedAndExtremeSelectionsAndTheirLabels)
{
    struct Case {
        const char* name;
        std::string body;
        const char* code;
        std::string selected;
        std::string label;
        std::string message;
    };
    const std::string first = range_section(origins, "RANGE  ", "10", "20");
    const Case cases[] = {
        {"multiple AND keeps what was selected and is in range",
         first + range_section(origins, "RANGE  ", "14", "100", "MULTIPLE", "AND"), "R", "BC",
         "  (12 <= pop <= 19 AND 15 <= pop <= 19)", "Actual range: 15 - 19"},
        {"multiple OR adds the in-range objects",
         first + range_section(origins, "RANGE  ", "50", "60", "MULTIPLE", "OR"), "R", "ABCIJ",
         "  (12 <= pop <= 19 OR 12 <= pop <= 60)", "Actual range: 12 - 60"},
        {"NOT keeps neither bound", range_section(origins, "RANGE  ", "12", "19", "SIMPLE", "NOT "), "R", "DEFGHIJ",
         "  3 <= pop <= 60", "7 origin locations selected"},
        {"minimum of origins with thousands separators",
         range_section(origins, "MINIMUM", "0", "0", "SIMPLE", "", "BIG"), "R", "G", "  big = 1,234,570(minimum)",
         "Minimum found: 1234570"},
        {"minimum of destinations written plainly",
         range_section(destinations, "MINIMUM", "0", "0", "SIMPLE", "", "BIG"), "C", "G", "  big = 1234570(minimum)",
         "1 destination locations selected"},
        {"maximum", range_section(origins, "MAXIMUM", "0", "0"), "R", "J", "  pop = 60(maximum)", "Maximum found: 60"},
        {"bounds from the field", range_section(origins, "RANGE  ", "MINIMUM", "10"), "R", "DG", "  3 <= pop <= 5",
         "Search range: 3 - 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replay(c.body);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(selected(c.code), c.selected);
        // Origins and destinations keep separate labels. For the BIG minimum, 1234567 + 3 =
        // 1234570, the origin label has thousands separators and the destination label has none.
        EXPECT_EQ(std::string(c.code) == "R" ? mapfiles.origin_selection_label : mapfiles.destination_selection_label,
                  c.label);
        EXPECT_TRUE(has(report_text(), c.message)) << report_text();
    }
}

// No town has a POP between 100 and 200, so the AND leaves nothing. The empty result must not
// replace the selection of the first section, neither in the rows nor in the count held by the
// file slot.
TEST_F(Selection, ASelectionOfNothingIsRefusedAndKeepsThePreviousOne)
{
    replay(range_section(origins, "RANGE  ", "10", "20") +
           range_section(origins, "RANGE  ", "100", "200", "MULTIPLE", "AND"));
    EXPECT_TRUE(has(report_text(), "No objects meet selection criteria")) << report_text();
    EXPECT_EQ(selected("R"), "ABC");
    EXPECT_EQ(mapfiles.active_file_slots[slot::origin_file].subset_count, 3);
}

TEST_F(Selection, ReaderTurnsNamedBoundsIntoMethodCodes)
{
    // Each hand-written pair of bounds, read without running the selection.
    const std::map<std::pair<std::string, std::string>, std::string> codes = {
        {{"MINIMUM", "20"}, "RNGMIN"},       {{"LOWPOS", "20"}, "RNGLOW"},       {{"10", "MAXIMUM"}, "RNGMAX"},
        {{"MINIMUM", "MAXIMUM"}, "RMINMAX"}, {{"LOWPOS", "MAXIMUM"}, "RLOWMAX"}, {{"10", "20"}, "RANGE"},
    };
    for (const auto& [bounds, code] : codes) {
        // The section keeps its real reader, while the empty function stands in for the run step.
        // What the reader stored can thus be checked before a selection changes it.
        SectionOverride row("SUBSET", &subset_load, [] {});
        replay(range_section(origins, "RANGE  ", bounds.first, bounds.second, "EXPAND"));
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(trim_blanks(tables.select_method), code) << bounds.first << " " << bounds.second;
        // No selection was active: EXPAND reads as a new selection.
        EXPECT_EQ(mapview.subset_type_flags[0], -1);
        EXPECT_EQ(mapview.subset_or_expand, 0);
    }
}

// The seed comes from the command line, so a draw can be repeated exactly. The checks after the
// first draw look at counts and membership instead of particular towns, and so hold for whatever
// seed is set at that point.
TEST_F(Selection, RandomDrawsRepeatWithTheFixedSeedAndRespectTheSelectionType)
{
    shell.command_line = "/FIX 7";
    replay(random_section("NEW", 3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const std::string first = selected("R");
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(mapfiles.origin_selection_label, "  Random selection");
    EXPECT_TRUE(has(report_text(), "3 origin locations randomly selected\n   Labels: ")) << report_text();
    // The replay starts over with the same seed and must arrive at the same three towns.
    replay(random_section("NEW", 3));
    EXPECT_EQ(selected("R"), first);

    // The same draw on another seed differs somewhere over a few seeds.
    bool differs = false;
    // Three out of ten towns can be drawn in 120 ways, so one other seed might hit the same set by
    // chance. Seeds 8 to 12 are tried, none equal to the 7 used above, and the loop stops at the
    // first difference.
    for (int seed = 1; seed <= 5 && !differs; ++seed) {
        shell.command_line = "/FIX " + std::to_string(seed + 7);
        replay(random_section("NEW", 3));
        differs = selected("R") != first;
    }
    EXPECT_TRUE(differs);

    // EXPAND adds 2 to the 4 of a range selection; SUBSET keeps 2 of 5.
    replay(range_section(origins, "RANGE  ", "10", "25") + random_section("EXPAND", 2));
    const std::string expanded = selected("R");
    EXPECT_EQ(expanded.size(), 6u);
    for (char c : std::string("ABCE"))
        EXPECT_NE(expanded.find(c), std::string::npos) << c;
    EXPECT_TRUE(has(report_text(), "6 origin locations randomly selected")) << report_text();
    // The range 10..30 selects A, B, C, E and F, and both towns kept must come from these five.
    replay(range_section(origins, "RANGE  ", "10", "30") + random_section("SUBSET", 2));
    const std::string kept = selected("R");
    EXPECT_EQ(kept.size(), 2u);
    for (char c : kept)
        EXPECT_NE(std::string("ABCEF").find(c), std::string::npos) << c;
    EXPECT_EQ(mapfiles.active_file_slots[slot::origin_file].subset_count, 2);
}

// A draw has to leave at least one object out: 10 of 10 is refused and 9 of 10 is the largest that
// passes. After the refusal all towns are still selected.
TEST_F(Selection, RandomRefusesToDrawEveryObjectAndTheReplayFails)
{
    replay(random_section("NEW", 10));
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_TRUE(has(report_text(), "Requested number (10) exceeds or equals number of available objects (10)"))
        << report_text();
    EXPECT_EQ(selected("R"), "ABCDEFGHIJ");
    replay(random_section("NEW", 9));
    EXPECT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(selected("R").size(), 9u);
}

// The wording depends on what was active. Undoing all with both kinds selected gives one common
// message, while undoing all with just origins selected gives the same message as undoing the
// origins by name.
TEST_F(Selection, UndoReactivatesTheFilesAndSaysWhich)
{
    const std::string on_origins = range_section(origins, "RANGE  ", "10", "20");
    const std::string on_destinations = range_section(destinations, "RANGE  ", "10", "20");
    struct Case {
        std::string body;
        std::string message;
    };
    const Case cases[] = {
        {on_origins + undo_section("undo origin file selection"),
         "Selection undone successfully; All origins reactivated!"},
        {on_destinations + undo_section("undo destination file selection"),
         "Selection undone successfully;   All destinations reactivated!"},
        {on_origins + on_destinations + undo_section("undo all selections"), "All selections undone successfully!"},
        {on_origins + undo_section("undo all selections"), "Selection undone successfully; All origins reactivated!"},
    };
    for (const Case& c : cases) {
        replay(c.body);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_TRUE(has(report_text(), c.message)) << report_text();
        // Both kinds are checked in each case, so an undo of one must also leave the other
        // complete.
        EXPECT_EQ(selected("R"), "ABCDEFGHIJ");
        EXPECT_EQ(selected("C"), "ABCDEFGHIJ");
        EXPECT_EQ(mapfiles.origin_selection_label, "  All origins");
        EXPECT_FALSE(mapfiles.selection_menu_checked[selection_menu::origin]);
        EXPECT_EQ(mapfiles.active_file_slots[slot::origin_file].subset_flag, 0);
        EXPECT_EQ(mapfiles.active_file_slots[slot::origin_file].subset_count, 10);
    }

    // The flows: options back at their defaults, the scale at the largest flow.
    mapfiles.selection_menu_checked[selection_menu::flow] = true;
    mapfiles.flow_selection_options[4] = -1;
    mapfiles.flow_selection_options[11] = 7;
    shell.current_command = "undo all selections";
    // In interactive mode the message reaches the recorded user interface events, where the test
    // can pick it up.
    shell.io_mode = io::interactive;
    undo_subset_run();
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Selection undone successfully; All Flows reactivated!");
    EXPECT_FALSE(mapfiles.selection_menu_checked[selection_menu::flow]);
    EXPECT_EQ(mapfiles.flow_selection_options[4], 0);
    EXPECT_EQ(mapfiles.flow_selection_options[3], -1);
    EXPECT_EQ(mapfiles.flow_selection_options[11], 0);
    EXPECT_EQ(mapfiles.flow_selection_options[13], mapfiles.flow_size_max);
}

// The reset puts all origins back but must not log an undo section, even while logging is on; the
// undo command that follows must log one.
TEST_F(Selection, FullResetUndoesWithoutASectionAndAnUndoIsLogged)
{
    replay(range_section(origins, "RANGE  ", "10", "20"));
    shell.io_mode = io::logging;
    log_open();
    full_reset();
    EXPECT_EQ(selected("R"), "ABCDEFGHIJ");
    shell.current_command = "undo origin file selection";
    undo_subset_effe();
    const std::string log = log_close();
    // The first and the last match coincide when there is at most one section. They would also
    // coincide if there were none, so the next check is needed to show that one was written.
    EXPECT_EQ(log.find("# BEGIN UNDO SUBSET SECTION"), log.rfind("# BEGIN UNDO SUBSET SECTION")) << log;
    EXPECT_NE(log.find("# BEGIN UNDO SUBSET SECTION\r\n     # UNDO SUBSET OPTION:\r\n        undo origin file "
                       "selection\r\n# END UNDO SUBSET SECTION"),
              std::string::npos)
        << log;
}

// In mode 1 the position moves in steps: with width 25 the value 24.9 still gives 0, and 25 gives
// 0.25. In modes 0 and 2 it follows the value, so 25 of 0..100 gives 0.25 and 75 gives 0.75. When
// both ends of the range are equal, mode 0 gives 0 and mode 2 gives 0.5.
TEST(SelectionRamp, IntervalsGradientsAndTheirDegenerateRanges)
{
    struct Case {
        int mode;
        float v, lo, hi, width;
        double t;
    };
    const Case cases[] = {
        {1, 0, 0, 100, 25, 0},     {1, 24.9f, 0, 100, 25, 0}, {1, 25, 0, 100, 25, 0.25}, {1, 50, 0, 100, 25, 0.5},
        {1, 99, 0, 100, 25, 0.75}, {1, 100, 0, 100, 25, 1},   {1, 60, 0, 100, 50, 1},    {0, 25, 0, 100, 0, 0.25},
        {0, 7, 7, 7, 0, 0},        {2, 7, 7, 7, 3, 0.5},      {2, 75, 0, 100, 3, 0.75},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ramp_position(c.mode, c.v, c.lo, c.hi, c.width), c.t)
            << "mode " << c.mode << " v " << c.v << " width " << c.width;
    // Two colours in percent, red, green and blue each: full blue at position 0 and full red at
    // position 1. The result packs red in the low byte and blue in the third. At 0.25, blue is 75
    // percent of 255, rounded to 191, and red 25 percent, rounded to 64, so 191 * 65536 + 64 =
    // 12517440.
    mapview.gradient_rgb = {0, 0, 100, 100, 0, 0};
    EXPECT_EQ(ramp_color(ramp_position(0, 25, 0, 100, 0)), 12517440);
    EXPECT_EQ(ramp_color(0), 255 * 65536);
    EXPECT_EQ(ramp_color(1), 255);
}

// The tally counts every row it is given but stops adding labels to the shared list after 39. The
// label list is kept in the selection state, not in the tally object.
TEST(SelectionLabels, AtMost39LabelsAndMessagesCutAtASlash)
{
    RcRow row;
    SelectedTally tally("R");
    for (int i = 1; i <= 45; ++i) {
        row.Label = "T" + std::to_string(i);
        tally.add(row);
    }
    EXPECT_EQ(tally.count, 45);
    // Slashes stand between labels, so 38 of them mean 39 labels, although 45 rows were counted.
    EXPECT_EQ(std::count(selection.subset_label_list.begin(), selection.subset_label_list.end(), '/'), 38);
    // With this flag set the limit doesn't apply: 44 slashes are 45 labels. The row still holds
    // T45 each time, so repeated labels are not merged. The number also shows that a new tally
    // starts the list afresh.
    selection.model_selection[1] = 1;
    SelectedTally model("R");
    for (int i = 1; i <= 45; ++i)
        model.add(row);
    EXPECT_EQ(std::count(selection.subset_label_list.begin(), selection.subset_label_list.end(), '/'), 44);
    // The state is global and outlives this test, so the flag is put back.
    selection.model_selection[1] = 0;

    const std::string ten = "abcdefghi/"; // 10 characters
    // The list is 85 characters long, with slashes at positions 69 and 83 counted from 0. The cut
    // falls on the one at 69, which is dropped along with everything after it, leaving 69
    // characters and the dots.
    const std::string list = ten + ten + ten + ten + ten + ten + ten + "abcdefghijklm/x";
    EXPECT_EQ(label_text_cut(list), list.substr(0, 69) + "...");
    // Without a slash there is no place to cut, and just the dots remain.
    EXPECT_EQ(label_text_cut(std::string(80, 'a')), "...");
    EXPECT_EQ(label_text_cut("A/B/C"), "A/B/C");
}

// Sets the state that a dialog would leave, writes the section, spoils the state, then reads the
// section back through the reader alone. Values that match at the end must have come from the log.
TEST_F(Selection, WrittenSectionsReadBackAsTheyWereWritten)
{
    struct Case {
        const char* command;
        const char* method;
        float lo, hi;
        std::int16_t simple, negated, either;
    };
    const Case cases[] = {
        {"Select objects &Origin File", "RANGE", 10, 20, -1, 0, 0},
        {"Select objects &Origin File", "RANGE", 10, 20, -1, -1, 0},
        {"Select objects &Destination File", "MAXIMUM", 60, 60, -1, 0, 0},
        {"Select objects &Origin File", "RANDOM", 0, 3, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        shell.io_mode = io::logging;
        log_open();
        // The command has the capitals and the & of the menu text, while the option in a section
        // is plain lower case.
        menubutton_dump(c.command);
        tables.select_method = c.method;
        mapview.attribute_field = "POP";
        mapview.cutoff_min = c.lo;
        mapview.cutoff_max = c.hi;
        mapview.subset_type_flags = {c.simple, c.negated};
        mapview.subset_or_expand = c.either;
        {
            // The block ends the section's lifetime before the log is closed and its text taken.
            std::optional<LogSection> section;
            subset_randomrange_dump(section);
        }
        const std::string log = log_close();
        // Starts at the section itself and so drops the menu entry in front of it; replay supplies
        // its own prefix.
        const std::string body = log.substr(log.find("# BEGIN SUBSET"));
        // Neither -5 nor the cleared fields match a case, so a value that the reader failed to set
        // would show up below.
        mapview.cutoff_min = mapview.cutoff_max = -5;
        tables.select_method.clear();
        mapview.subset_type_flags = {0, 0};
        SectionOverride row("SUBSET", &subset_load, [] {});
        replay(body);
        ASSERT_TRUE(project.batch_run_succeeded) << body << report_text();
        EXPECT_EQ(trim_blanks(tables.select_method), c.method);
        // A random draw uses the upper cutoff as its number of objects, here 3, and has no lower
        // bound to read back.
        if (std::string(c.method) != "RANDOM") {
            EXPECT_FLOAT_EQ(mapview.cutoff_min, c.lo);
        }
        EXPECT_FLOAT_EQ(mapview.cutoff_max, c.hi);
        EXPECT_EQ(mapview.subset_type_flags[0], c.simple);
        EXPECT_EQ(mapview.subset_type_flags[1], c.negated);
        // The destination case expects the origin path too, because both kinds use the same town
        // table.
        EXPECT_EQ(selection.subset_table_file, mapfiles.origin_file_path);
    }
}

// The section announces five labels but lists three, and reading must stop at the closing line
// instead of taking it for a label. Quotes are removed when they form a pair; B is kept as it is,
// and the unclosed quote before C stays part of the label.
TEST_F(Selection, ListSectionsStopAtTheNextKeyAndKeepUnquotedLabels)
{
    SectionOverride row("SUBSET", &subset_load, [] {});
    replay("# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", origins) + key("SUBSET METHOD:", "LIST") +
           key("SUBSET FIELD:", "LABEL") + key("NUMBER OF SELECTED OBJECTS:", "5") +
           "     # LIST OF SELECTED OBJECTS:\n        \"A\"\n        B\n        \"C\n# END SUBSET SECTION\n");
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(selection.selection_list, (std::vector<std::string>{"A", "B", "\"C"}));
}

// The run step is replaced by an empty function, so the failure has to come from the reader, which
// doesn't accept "Biggest flow" as a scale option. The report must name the section.
TEST_F(Selection, AFlowOptionNamingNoOptionStopsTheReplay)
{
    SectionOverride row("SUBSET", &subset_load, [] {});
    replay("# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", "select objects flow file") +
           key("SUBSET METHOD:", "FLOW") + key("SCALE BOUNDS TO:", "Biggest flow") + "# END SUBSET SECTION\n");
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_TRUE(has(report_text(), "SUBSET SECTION")) << report_text();
}

// Runs the program itself on a complete log, so the header that the other replays don't need goes
// in front. The fixed seed lets two runs with a random draw give the same report.
TEST_F(Selection, TheProgramReplaysSelectionsAndUndoTheSameTwice)
{
    const std::string log = test::full_log_header + prefix + range_section(origins, "RANGE  ", "10", "20") +
                            undo_section("undo origin file selection") + random_section("NEW", 3) +
                            undo_section("undo all selections");
    std::string reports[2];
    for (std::string& report : reports) {
        ASSERT_EQ(test::replay_program(workspace, "select.flg", log, {"/FIX", "7"}), 0)
            << test::read_file(workspace.file("run.err"));
        report = test::read_file(workspace.file("select_run.txt"));
        // Each of these two statements drops one line from the top; what follows must be equal in
        // both runs.
        report = report.substr(report.find("\r\n") + 2);
        report = report.substr(report.find("\r\n") + 2); // the date line differs
    }
    EXPECT_EQ(reports[0], reports[1]);
    for (const char* line : {"3 origin locations selected", "Label: A/B/C", "All origins reactivated!",
                             "3 origin locations randomly selected"})
        EXPECT_TRUE(has(reports[0], line)) << line << "\n" << reports[0];
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Takes the interactive path from the menu to the log, and must end with the same towns as the
// replayed range section.
TEST_F(Selection, TheMenuCommandRunsTheMethodAndRangeDialogsAndLogsTheSection)
{
    // An empty body opens the map, the towns and the view without selecting anything.
    replay("");
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    shell.io_mode = io::logging;
    log_open();
    // Both answers are queued before the menu click, since the dialogs come up while that call is
    // running: first the method and field, then the bounds. The casts rely on each form name
    // belonging to the class used here.
    ui.queue_form("QuorAttr", [](ModalForm& form) {
        auto& attr = static_cast<QuorAttrForm&>(form);
        attr.Method_Click(method_range);
        attr.CBXattr_text = "POP";
        attr.OK_Click();
    });
    ui.queue_form("Quorrang", [](ModalForm& form) {
        auto& range = static_cast<QuorrangForm&>(form);
        range.SelMin = "10";
        range.SelMax = "20";
        range.Ok_Click();
    });
    menu_click(menu_position("MainSeleOrig"));
    const std::string log = log_close();
    EXPECT_EQ(selected("R"), "ABC");
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text,
              "Search range: 10 - 20\r\nActual range: 12 - 19\r\n3 origin locations selected\r\nLabel: A/B/C");
    // The logged text has the same keys in the same order as range_section builds them, including
    // the two blanks after RANGE, but with \r\n line ends.
    EXPECT_NE(log.find("# BEGIN SUBSET SECTION\r\n     # SUBSET OPTION:\r\n        select objects origin file\r\n"
                       "     # SUBSET METHOD:\r\n        RANGE  \r\n     # SUBSET FIELD:\r\n        POP\r\n"
                       "     # SUBSET LOWER BOUND:\r\n        10\r\n     # SUBSET UPPER BOUND:\r\n        20\r\n"
                       "     # SELECTION TYPE:\r\n        SIMPLE\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("# END SUBSET SECTION"), std::string::npos) << log;
}

} // namespace
} // namespace qv
