// Selection by list: replayed LIST sections over the towns with a zone field,
// a line map by object numbers, and the Select Tripends dialog's lists.
#include "selection/listsel.h"
#include "platform/outputpass.h"
#include "selection/quorattr.h"
#include "selection/quorends.h"
#include "selection/sections.h"
#include "selection/state.h"

#include "mapfiles/state.h"
#include "mapview/state.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "tables/dbtable.h"
#include "tables/state.h"
#include "selection_fixture.h"

#include <algorithm>

namespace qv {
namespace {

// Builds the text of one LIST section as a replay reads it. The count line is taken from the
// entries, so it agrees with the lines below it; an empty list gives a count of 0 and no entry
// lines. The option defaults to the origins, and a caller passes another one to select elsewhere.
inline std::string list_section(const std::string& field, const std::vector<std::string>& entries,
                                const std::string& option = origins)
{
    std::string text = "# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", option) + key("SUBSET METHOD:", "LIST") +
                       key("SUBSET FIELD:", field) +
                       key("NUMBER OF SELECTED OBJECTS:", std::to_string(entries.size())) +
                       "     # LIST OF SELECTED OBJECTS:\n";
    // The quotes keep an entry's own blanks, so "  East " reaches the reader with them. A quote
    // inside an entry is not escaped.
    for (const std::string& entry : entries)
        text += "        \"" + entry + "\"\n";
    return text + "# END SUBSET SECTION\n";
}

// The two long names are alike up to and including the blank after the colon and differ from the
// 47th character on. A comparison cut at 40 characters would take F and G for one zone.
const std::string long_a = "A zone whose name runs on past forty letters: one";
const std::string long_b = "A zone whose name runs on past forty letters: two";

class ListSelection : public Selection {
protected:
    void SetUp() override
    {
        Selection::SetUp();
        // The towns again, with zones: two spellings of South, a shared
        // North and West, two long names alike in their first 40 letters,
        // one zone missing; J's population is 7.
        const HeldRewrite table_as_another_program(workspace.file("TOWNS001.DBF"));
        dbase::TableWriter table(workspace.file("TOWNS001.DBF"),
                                 {dbase::character_field("LABEL", 32), dbase::numeric_field("XCOORD", 10, 2),
                                  dbase::numeric_field("YCOORD", 10, 2), dbase::numeric_field("POP", 8, 0),
                                  dbase::character_field("ZONE", 60)});
        // The order of the rows fixes the object order, and so the letters that selected() strings
        // together in the tests. Changing a zone or a population here changes the expected
        // letters, counts and dialog totals further down.
        const std::tuple<const char*, double, dbase::Value> towns[] = {{"A", 12, std::string("South")},
                                                                       {"B", 15, std::string("SOUTH")},
                                                                       {"C", 19, std::string("North")},
                                                                       {"D", 5, std::string("North")},
                                                                       {"E", 25, std::string("East")},
                                                                       {"F", 30, long_a},
                                                                       {"G", 3, long_b},
                                                                       {"H", 40, std::string("West")},
                                                                       {"I", 50, dbase::Value{}},
                                                                       {"J", 7, std::string("West")}};
        // A stands at (-2, -1) and each next town lies 0.5 further in x and 0.25 in y, which puts
        // J at (2.5, 1.25).
        double x = -2;
        for (const auto& [label, pop, zone] : towns) {
            table.append({std::string(label), x, x / 2, pop, zone});
            x += 0.5;
        }
        table.commit();
    }
};

// Replays each case as its own origin selection and checks the objects selected, the report and
// the file slot together. The cases pin down that an entry must equal the field's text, apart from
// blanks around it.
TEST_F(ListSelection, EntriesMatchWholeTextsOnceEach)
{
    struct Case {
        const char* name;
        const char* field;
        std::vector<std::string> entries;
        std::string selected;
        int count;
        int unknown; // error 60 reports
    };
    // A trace of the mixed case: North takes C and D, Nowhere matches nothing, East takes E. That
    // makes three objects and one report, and the good entries stay selected although one failed.
    const Case cases[] = {
        {"blanks around an entry", "ZONE", {"  East "}, "E", 1, 0},
        {"values are texts, not numbers", "POP", {"07"}, "", 0, 1},
        {"a number as its text", "POP", {"7"}, "J", 1, 0},
        {"a shared value selects all its objects", "ZONE", {"North"}, "CD", 2, 0},
        {"letter case counts", "ZONE", {"South"}, "A", 1, 0},
        {"the other case form", "ZONE", {"SOUTH"}, "B", 1, 0},
        {"an unknown entry between two good ones", "ZONE", {"North", "Nowhere", "East"}, "CDE", 3, 1},
        {"a label listed twice counts once", "LABEL", {"A", "B", "A"}, "AB", 2, 0},
        {"long values compare whole", "ZONE", {long_b}, "G", 1, 0},
        {"a missing value", "ZONE", {"[NULL]"}, "I", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replay(list_section(c.field, c.entries));
        const std::string report = report_text();
        // A single unknown entry is enough to mark the whole run as failed, even when other
        // entries matched.
        EXPECT_EQ(project.batch_run_succeeded, c.unknown == 0) << report;
        EXPECT_EQ(selected("R"), c.selected);
        // The destinations come from the same towns, so this shows that an origin selection does
        // not spill over to them.
        EXPECT_EQ(selected("C"), "ABCDEFGHIJ");
        EXPECT_TRUE(has(report, std::to_string(c.count) + " origin locations selected")) << report;
        std::size_t reports = 0;
        // The step past each hit keeps find from returning the same place for ever.
        for (std::size_t at = 0; (at = report.find("not found!", at)) != std::string::npos; ++at)
            ++reports;
        EXPECT_EQ(reports, static_cast<std::size_t>(c.unknown)) << report;
        if (c.unknown) {
            EXPECT_TRUE(has(report, "60 - keyfields in selected files don't match.")) << report;
        }
        const active_file_slot& slot = mapfiles.active_file_slots[slot::origin_file];
        // When nothing matches, as with "07", the slot goes back to "no subset": the flag is 0 and
        // the count is the whole file's 10, not 0.
        EXPECT_EQ(slot.subset_flag, c.count > 0 ? -1 : 0);
        EXPECT_EQ(slot.subset_count, c.count > 0 ? c.count : 10);
    }
    // This reads what the last case of the table left behind, so a case added after "a missing
    // value" changes the expected label.
    EXPECT_EQ(mapfiles.origin_selection_label, "  zone = [NULL]");
    replay(list_section("ZONE", {"North", "Nowhere", "East"}));
    // The label names the first and the last entry of the list with a slash between them, whatever
    // stands in the middle.
    EXPECT_EQ(mapfiles.origin_selection_label, "  zone = North/East");
    EXPECT_TRUE(has(report_text(), "Item \"Nowhere\" not found!")) << report_text();
}

TEST_F(ListSelection, NoneOrAllSelectedLeaveNoSubsetAndTheWholeExtent)
{
    // The two ends of the range: an empty list selects nothing and ten labels select everything.
    // Both must leave the slot as if there were no subset.
    for (const std::vector<std::string>& entries :
         {std::vector<std::string>{}, std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}}) {
        // A subset first, so that a stale count or extent would show.
        replay(list_section("LABEL", {"A"}) + list_section("LABEL", entries));
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        // The slot looks the same in both rounds, so only the objects' own select codes tell none
        // from all.
        EXPECT_EQ(selected("R"), entries.empty() ? "" : "ABCDEFGHIJ");
        const active_file_slot& slot = mapfiles.active_file_slots[slot::origin_file];
        EXPECT_EQ(slot.subset_flag, 0);
        EXPECT_EQ(slot.subset_count, 10);
        EXPECT_FLOAT_EQ(slot.subset_xmin, slot.xmin);
        EXPECT_FLOAT_EQ(slot.subset_xmax, slot.xmax);
        EXPECT_TRUE(has(report_text(), std::to_string(entries.size()) + " origin locations selected"));
    }
    // The second round listed all ten labels, and the label still names its first and last entry
    // although the subset flag is 0.
    EXPECT_EQ(mapfiles.origin_selection_label, "  label = A/J");
    // With an empty list there is no entry to name, so the label falls back to the general text.
    replay(list_section("LABEL", {}));
    EXPECT_EQ(mapfiles.origin_selection_label, "  All origins");
}

TEST_F(ListSelection, AMissingTableInABatchChangesNothing)
{
    // Gives the later checks a known state to compare with: A and B selected, a count of 2 and a
    // label of its own.
    replay(list_section("LABEL", {"A", "B"}));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The batch's table has gone: checked before anything changes.
    shell.io_mode = io::batch_menu;
    shell.current_command = "select objects origin file";
    // This name has no file behind it, while the field and the list are good, so the missing table
    // is the one reason to stop.
    selection.subset_table_file = workspace.file("GONE.DBF");
    mapview.attribute_field = "ZONE";
    selection.selection_list = {"North"};
    subset_list_effe();
    // The abort flag tells the caller of the failure; the selection, the label and the slot count
    // below must still be those of the first replay.
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(selected("R"), "AB");
    EXPECT_EQ(mapfiles.origin_selection_label, "  label = A/B");
    EXPECT_EQ(mapfiles.active_file_slots[slot::origin_file].subset_count, 2);
    // A replay says why it stops.
    std::filesystem::remove(workspace.file("TOWNS001.DBF"));
    replay_from_menu(list_section("ZONE", {"North"}));
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_TRUE(has(report_text(), "TOWNS001.DBF not found or empty")) << report_text();
}

TEST_F(ListSelection, ALineMapIsSelectedByObjectNumbers)
{
    // Labels run against the object numbers: object 7 is Road3 and object 2 is Road8. A match by
    // label or by row order from the other end would therefore give different roads. Each road is
    // a single point at (k, -k), so the extent shows which objects were taken.
    for (int k = 1; k <= 9; ++k) {
        RcRow row;
        row.Label = "Road" + std::to_string(10 - k);
        row.RCcode = "L";
        row.Iorder = k;
        row.xmin = row.xmax = k;
        row.ymin = row.ymax = -k;
        row.selectcode = true;
        rc_table.add(row);
    }
    mapfiles.map_kind = map_kind_code::line;
    mapfiles.map_file_path = workspace.file("roads.006");
    mapfiles.active_file_slots[slot::map_file].object_count = 9;
    shell.current_command = "select objects map file";
    shell.io_mode = io::interactive;
    mapview.attribute_field = "LENGTH";
    // "07" has the value of an existing object number but not its text, so it has to be reported
    // as not found.
    selection.selection_list = {"7", "2", "07"};
    subset_list_effe();
    // The names come in the order of the rows, not of the list: object 2 before object 7.
    EXPECT_EQ(selected("L"), "Road8Road3");
    // The label is made from the list as given, so its last entry shows here although it matched
    // no object.
    EXPECT_EQ(mapfiles.map_selection_label, "  length = 7/07");
    const auto messages = ui.events(UiEvent::Kind::message);
    // The check has to be fatal, because the next line counts back two from the end and would run
    // below zero on a shorter list.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_NE(messages[messages.size() - 2].text.find("Item \"07\" not found!"), std::string::npos);
    EXPECT_EQ(messages.back().text, "2 map objects selected");
    const active_file_slot& slot = mapfiles.active_file_slots[slot::map_file];
    EXPECT_EQ(slot.subset_count, 2);
    // Objects 2 and 7 lie at x = 2 and x = 7, so the subset's extent reaches from the one to the
    // other and not over all nine roads.
    EXPECT_FLOAT_EQ(slot.subset_xmin, 2);
    EXPECT_FLOAT_EQ(slot.subset_xmax, 7);
}

TEST_F(ListSelection, WrittenListSectionsReadBackWithTheirBlanksAndDuplicates)
{
    replay("");
    shell.io_mode = io::logging;
    log_open();
    shell.current_command = "select objects origin file";
    mapview.attribute_field = "ZONE";
    // The leading blank and the repeated East are what a trimming or duplicate-removing writer or
    // reader would lose.
    const std::vector<std::string> list = {" North", "East", "East"};
    selection.selection_list = list;
    {
        std::optional<LogSection> section;
        // The section object lives only in this block, so it is destroyed before log_close() takes
        // the text.
        subset_list_dump(section);
    }
    const std::string log = log_close();
    const std::string body = log.substr(log.find("# BEGIN SUBSET"));
    // Emptied so that the comparison below can pass only with what the replay has read back.
    selection.selection_list.clear();
    // Pairs the section's loader with an empty action for the life of this object. The replay then
    // only reads the values, and the list can be compared as it was loaded.
    SectionOverride row("SUBSET", &subset_load, [] {});
    replay(body);
    ASSERT_TRUE(project.batch_run_succeeded) << body << report_text();
    EXPECT_EQ(selection.selection_list, list);
    EXPECT_EQ(trim_blanks(tables.select_method), "LIST");
    EXPECT_EQ(trim_blanks(mapview.attribute_field), "ZONE");
}

// The dialog filled from the towns with A, B, C, H and J selected.
class TripendsDialog : public ListSelection {
protected:
    void SetUp() override
    {
        ListSelection::SetUp();
        // Chosen so that North is split, with C selected and D not, while both objects of West are
        // selected. The expected sides and counts in the dialog tests start from this.
        replay(list_section("LABEL", {"A", "B", "C", "H", "J"}));
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        shell.current_command = "select objects origin file";
        tables.field_source_file = workspace.file("TOWNS001.DBF");
        mapview.attribute_field = "ZONE";
        // The table has to be open while quorends_init() fills the form and is unloaded
        // afterwards, so the tests work on a form that already holds its values.
        dbtable_open(tables.field_source_file, tables.table_record_count, tables.table_field_count);
        quorends_init(form, "R");
        dbtable_unload();
    }
    // Takes the bare values in list order, without the object labels that an entry's text() adds.
    static std::vector<std::string> values(const EndsList& list)
    {
        std::vector<std::string> out;
        for (const EndsEntry& entry : list.items())
            out.push_back(entry.value);
        return out;
    }
    QuorEndsForm form;
};

TEST_F(TripendsDialog, LoadingSplitsTheValuesAndCounts)
{
    ASSERT_EQ(shell.abort_flag, 0);
    // North (C selected, D not) and West (H and J selected) stand where
    // their objects are; values sort as a list box sorts, ignoring case.
    EXPECT_EQ(values(form.YselShort), (std::vector<std::string>{"North", "South", "SOUTH", "West"}));
    EXPECT_EQ(values(form.NselShort), (std::vector<std::string>{"[NULL]", long_a, long_b, "East", "North"}));
    // North is counted once on each side, so there are 4 + 5 = 9 items for only eight different
    // zones. The records count objects: A, B, C, H and J of ten.
    EXPECT_EQ(form.Counts, "Items:  4 / 9 = Records:  5 / 10");
    EXPECT_EQ(form.Caption, "Select Origin Locations");
    // The line shows only C, because D, the other object of North, belongs to the entry on the
    // unselected side.
    EXPECT_EQ(form.YselShort.items().front().text(), "North                                   C");

    // A value on both sides moves without a second entry; its objects follow.
    form.NselShort_DblClick("North");
    EXPECT_EQ(values(form.YselShort), (std::vector<std::string>{"North", "South", "SOUTH", "West"}));
    EXPECT_FALSE(form.NselShort.holds("North"));
    // D joins C, so the records go from 5 to 6. The items stay at 4, as North was already there,
    // and the total stays at the nine loaded.
    EXPECT_EQ(form.Counts, "Items:  4 / 9 = Records:  6 / 10");

    // Reverse twice restores both sides.
    const auto yes = form.Ysel.items(), no = form.Nsel.items();
    form.Reverse_Click();
    EXPECT_EQ(form.Ysel.items(), no);
    form.Reverse_Click();
    EXPECT_EQ(form.Ysel.items(), yes);
    EXPECT_EQ(form.Nsel.items(), no);

    // Update moves the highlighted values of both sides once each.
    form.YselShort.highlighted = {"West"};
    form.NselShort.highlighted = {"East"};
    form.Update_Click();
    EXPECT_EQ(values(form.YselShort), (std::vector<std::string>{"East", "North", "South", "SOUTH"}));
    EXPECT_EQ(values(form.NselShort), (std::vector<std::string>{"[NULL]", long_a, long_b, "West"}));
    // West takes H and J away and East brings E: 6 - 2 + 1 = 5 records, and 4 - 1 + 1 = 4 items.
    EXPECT_EQ(form.Counts, "Items:  4 / 9 = Records:  5 / 10");
}

TEST_F(TripendsDialog, OkNeedsASelectionAndHandsOverTheValues)
{
    form.None_Click();
    EXPECT_EQ(form.Counts, "Items:  0 / 9 = Records:  0 / 10");
    // With nothing on the selected side OK only gives its message, and the form stays open for
    // another try.
    form.OK_Click();
    EXPECT_TRUE(form.is_open());
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, "Impossible to continue without any selection.");
    form.All_Click();
    // North stood on both sides: one item now, of the nine loaded.
    EXPECT_EQ(form.Counts, "Items:  8 / 9 = Records:  10 / 10");
    form.YselShort_DblClick("South");
    form.YselShort_DblClick(long_a);
    form.OK_Click();
    EXPECT_FALSE(form.is_open());
    // The values are handed over in the order of the list box, which ignores case; SOUTH stays
    // when South is moved out, since the two are separate values.
    EXPECT_EQ(selection.selection_list, (std::vector<std::string>{"[NULL]", long_b, "East", "North", "SOUTH", "West"}));
    // This counts objects, not values: of ten, A left with South and F with the long name, so
    // eight remain for six values.
    EXPECT_EQ(tables.selected_item_count, 8);
}

TEST_F(TripendsDialog, TheMenuCommandSelectsWhatTheDialogKept)
{
    shell.io_mode = io::interactive;
    // The handlers are queued before the click because the menu command opens both dialogs itself,
    // first the method and then the values.
    ui.queue_form("QuorAttr", [](ModalForm& f) {
        auto& attr = static_cast<QuorAttrForm&>(f);
        attr.Method_Click(method_list);
        attr.CBXattr_text = "ZONE";
        attr.OK_Click();
    });
    ui.queue_form("QuorEnds", [](ModalForm& f) {
        auto& ends = static_cast<QuorEndsForm&>(f);
        ends.NselShort_DblClick("North");
        ends.YselShort_DblClick("West");
        ends.OK_Click();
    });
    menu_click(menu_position("MainSeleOrig"));
    // From A, B, C, H and J, moving North over adds D and moving West out drops H and J.
    EXPECT_EQ(selected("R"), "ABCD");
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, "4 origin locations selected");
    EXPECT_EQ(mapfiles.origin_selection_label, "  zone = North/SOUTH");
}

TEST_F(ListSelection, TheProgramReplaysAListAndTheSameReportTwice)
{
    // North and West give the origins C, D, H and J, and the second section gives the destinations
    // E and F; hence the 4 and the 2 looked for at the end.
    const std::string log = test::full_log_header + prefix + list_section("ZONE", {"North", "West"}) +
                            list_section("LABEL", {"E", "F"}, destinations);
    std::string reports[2];
    for (std::string& report : reports) {
        ASSERT_EQ(test::replay_program(workspace, "list.flg", log, {}), 0)
            << test::read_file(workspace.file("run.err"));
        report = test::read_file(workspace.file("list_run.txt"));
        // Cuts the first line and then the second, since a line with the date would make two equal
        // runs differ.
        report = report.substr(report.find("\r\n") + 2);
        report = report.substr(report.find("\r\n") + 2); // the date line differs
    }
    EXPECT_EQ(reports[0], reports[1]);
    for (const char* line : {"4 origin locations selected", "2 destination locations selected"})
        EXPECT_TRUE(has(reports[0], line)) << line << "\n" << reports[0];
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(TripendsDialog, AFieldTheTableLacksIsReportedAndNoDialogShows)
{
    shell.io_mode = io::interactive;
    ui.queue_form("QuorAttr", [](ModalForm& f) {
        auto& attr = static_cast<QuorAttrForm&>(f);
        attr.Method_Click(method_list);
        attr.CBXattr_text = "NOPE";
        attr.OK_Click();
    });
    menu_click(menu_position("MainSeleOrig"));
    // The method dialog was the only one queued, so this shows that it was opened and used up.
    EXPECT_FALSE(ui.forms_pending());
    // The selection made in SetUp must survive the refused field.
    EXPECT_EQ(selected("R"), "ABCHJ");
    EXPECT_NE(ui.events(UiEvent::Kind::message).back().text.find("NOPE"), std::string::npos)
        << ui.events(UiEvent::Kind::message).back().text;
}

} // namespace
} // namespace qv
