// Compute New Variable: the keypad's insert and "CE" rules, the map
// attribute table names, and a section round trip for every target.
#include "flowstats/newvariable.h"

#include "flowstats_test_support.h"
#include "mapfiles/state.h"
#include "platform/hook.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/state.h"
#include "tables/quorsave.h"
#include "tables/state.h"
#include "workspace/hooks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the formula keypad on its own, then whole runs of Compute New Variable from front end to
// written column. The keypad tests set a form's formula and caret, press one button and compare
// both. The run tests queue the two dialogs in advance, capture the log section a run writes,
// restore the table and replay that section, which must give the same column again. Project, table
// and shell settings are program-wide state, so the tests set what they depend on before each run.
int key(const char* caption)
{
    for (std::size_t k = 0; k < keypad_captions.size(); ++k)
        if (std::string(keypad_captions[k]) == caption)
            return static_cast<int>(k);
    // An unknown caption gives -1 and no failure here, so the captions used in the cases must be
    // spelled exactly as in keypad_captions.
    return -1;
}

TEST(QuorAddKeypad, InsertsAndRemovesTokensAtTheCaret)
{
    // After an insertion the caret stands at the end of the whole text, even when the token went
    // into the middle: "AB+C" with the caret at 2 becomes "AB  POP+C " with the caret at 10. A
    // field's closing space goes to the end of the text too, not directly behind the name. CE
    // removes the whole token even if the caret is inside it, so "AB + C" at 1 becomes "+ C", and
    // the caret goes to where the token began or to the end of what precedes it.
    const struct {
        const char* name;
        const char* formula;
        std::size_t caret;
        std::function<void(QuorAddForm&)> act;
        const char* result;
        std::size_t caret_after;
    } cases[] = {
        {"field after a letter", "A", 1, [](QuorAddForm& f) { f.CBadd_Click(); }, "A  POP ", 7},
        {"field into nothing", "", 0, [](QuorAddForm& f) { f.CBadd_Click(); }, "POP ", 4},
        {"field at the start", "+ B", 0, [](QuorAddForm& f) { f.CBadd_Click(); }, "POP+ B ", 7},
        {"field inside after a letter", "AB+C", 2, [](QuorAddForm& f) { f.CBadd_Click(); }, "AB  POP+C ", 10},
        {"plus after a letter", "A", 1, [](QuorAddForm& f) { f.Command6_Click(key("+")); }, "A + ", 4},
        {"power after a letter", "A", 1, [](QuorAddForm& f) { f.Command6_Click(key("^")); }, "A^", 2},
        {"plus inside", "AB", 1, [](QuorAddForm& f) { f.Command6_Click(key("+")); }, "A+B", 3},
        {"plus at the start", "B", 0, [](QuorAddForm& f) { f.Command6_Click(key("+")); }, "+ B", 3},
        {"function at the end", "A * ", 4, [](QuorAddForm& f) { f.Command6_Click(key("@sqr")); }, "A * @sqr", 8},
        {"CE after a function", "A @sqr B", 6, [](QuorAddForm& f) { f.Command2_Click(); }, "A B", 1},
        {"CE after the first letter", "AB + C", 1, [](QuorAddForm& f) { f.Command2_Click(); }, "+ C", 0},
        {"CE at the start", "AB + C", 0, [](QuorAddForm& f) { f.Command2_Click(); }, "AB + C", 0},
        {"CE after an operator", "A + B", 3, [](QuorAddForm& f) { f.Command2_Click(); }, "A B", 1},
        {"CE after the last name", "A + #pi", 7, [](QuorAddForm& f) { f.Command2_Click(); }, "A +", 3},
        {"C", "A + B", 2, [](QuorAddForm& f) { f.Command1_Click(); }, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so no formula, caret or chosen field carries over from the one
        // before.
        QuorAddForm form;
        form.List1.items = {"POP"};
        // CBadd_Click inserts the field chosen in the list, so one has to be chosen first; the
        // cases that press other keys are not affected by it.
        form.List1_Click(0);
        form.TBconst = c.formula;
        form.caret = c.caret;
        c.act(form);
        EXPECT_EQ(form.TBconst, c.result);
        EXPECT_EQ(form.caret, c.caret_after);
    }
}

TEST(QuorAddKeypad, OkStoresAtMost256CharactersAndOnlyOkClearsTheStop)
{
    QuorAddForm form;
    EXPECT_EQ(shell.abort_flag, -1);
    // 300 characters are more than is stored: the first 256 are kept and the rest is dropped
    // without a refusal.
    form.TBconst = std::string(300, 'A');
    form.CbOK_Click();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(tables.option_text, std::string(256, 'A'));
    QuorAddForm other;
    // The first form's OK left the flag at 0, so the -1 found after closing this one shows that
    // leaving by the close box counts as a stop.
    other.close_box();
    EXPECT_EQ(shell.abort_flag, -1);
    // The flag is shared by the whole program, so it is put back for the tests that run after this
    // one.
    shell.abort_flag = 0;
}

// The name the program gives the table, and the table as it is named on
// disk where there is one.
TEST(MapAttributeTable, NamesTheTableBesideTheMap)
{
    // The map's name is put in capitals and brought to seven characters, then a digit is added:
    // "town" is filled up with zeros to TOWN000, "regional" is cut to REGIONA, and "seventh" fits
    // as it is. The second argument chooses the digit, 1 for false and 3 for true.
    EXPECT_EQ(map_attribute_table("/maps/town.001", false), "/maps/TOWN0001.DBF");
    EXPECT_EQ(map_attribute_table("/maps/town.001", true), "/maps/TOWN0003.DBF");
    EXPECT_EQ(map_attribute_table("/maps/regional.001", false), "/maps/REGIONA1.DBF");
    EXPECT_EQ(map_attribute_table("/maps/seventh.001", true), "/maps/SEVENTH3.DBF");
    test::TempFolder folder;
    test::write_file(folder.file("Town0001.dbf"), "");
    EXPECT_EQ(map_attribute_table(folder.file("town.001"), false), folder.file("Town0001.dbf"));
}

// Gives each test a project whose origins and destinations are the same table, with locations in
// file order C, A, B and a flow file without records. Its run() drives both dialogs of a
// computation, the formula first and the field to store second.
class ComputeVariable : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the tables below are written into its workspace.
        ProgramTest::SetUp();
        test::write_locations(workspace.file("ZONES001.DBF"), {"C", "A", "B"});
        test::write_flows(workspace.file("FLOWS002.DBF"), {});
        test::load_project("ZONES001.DBF", "ZONES001.DBF", "FLOWS002.DBF");
    }
    // Runs a front end with the formula typed and the proposed field name.
    void run(void (*front_end)(), const std::string& formula)
    {
        // Both dialogs are queued before the front end is called, since it opens them itself and
        // returns when they are done.
        ui.queue_form("QuorAdd", [formula](ModalForm& form) {
            auto& f = dynamic_cast<QuorAddForm&>(form);
            f.TBconst = formula;
            f.CbOK_Click();
        });
        ui.queue_form("QuorSave", [this](ModalForm& form) {
            auto& f = dynamic_cast<QuorSaveForm&>(form);
            f.rows[0].Store = true;
            f.Store_Click(0);
            f.Command1_Click();
            // Still being open means the dialog refused the input. The refusal is reported with
            // its message and the dialog closed, so that the front end can return and the test can
            // end.
            if (form.is_open()) {
                ADD_FAILURE() << last_message();
                form.close_box();
            }
        });
        front_end();
    }
    std::string last_message() const
    {
        const auto m = ui.events(UiEvent::Kind::message);
        // back() on an empty vector is undefined, so a run without messages gives a visible
        // placeholder instead.
        return m.empty() ? std::string("<none>") : m.back().text;
    }
};

// For each target the computation is run once through the dialogs and once from its own log, and
// the two resulting tables must agree byte for byte.
TEST_F(ComputeVariable, EachTargetRoundTripsThroughItsSection)
{
    // The map target reads the attribute table of a polygon map.
    mapfiles.map_file_path = workspace.file("town.001");
    mapfiles.map_file_version = 1;
    mapfiles.active_file_slots[1].object_mode = 1;
    test::write_locations(workspace.file("town0001.DBF"), {"P1", "P2"});
    const struct {
        const char* name;
        void (*front_end)();
        std::string table;
        const char* word;
    } cases[] = {
        {"origins", &CreaAddOrig_Go, workspace.file("ZONES001.DBF"), "ORIGINS"},
        {"destinations", &CreaAddDest_Go, workspace.file("ZONES001.DBF"), "DESTINATIONS"},
        {"map objects", &CreaAddMap_Go, workspace.file("town0001.DBF"), "MAP OBJECTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Origins and destinations share one table, so it is rewritten for each case. Otherwise
        // the second case would start with the first one's NEWFIELD1 already in it, while the log
        // is expected to name NewField1 every time.
        test::write_locations(c.table, {"P1", "P2", "P3"});
        rc_table.set_index(RcIndex::ldex);
        // Every location is marked as selected. The row is a copy, so the mark takes effect only
        // through update().
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            RcRow row = rc_table.row();
            row.selectcode = true;
            rc_table.update(row);
        }
        log_open();
        run(c.front_end, "POP * 2");
        const std::string log = log_close();
        EXPECT_THAT(log, HasSubstr(std::string("# WRITE RESULTS TO:\r\n        ") + c.word + "\r\n"));
        EXPECT_THAT(log, HasSubstr("# FORMULA:\r\n        POP * 2\r\n     # FIELD NAME:\r\n        NewField1\r\n"
                                   "     # FIELD DECIMALS:\r\n        2\r\n"));
        EXPECT_THAT(log, HasSubstr("# END COMPUTE VARIABLE SECTION\r\n"));
        const std::vector<double> computed = test::column(c.table, "NEWFIELD1");
        // For origins and destinations the values 1, 2, 3 of POP are doubled to 2, 4, 6; for map
        // objects just the number of records is checked.
        if (std::string(c.word) == "MAP OBJECTS")
            EXPECT_EQ(computed.size(), 3u) << last_message();
        else
            EXPECT_THAT(computed, ElementsAre(2, 4, 6)) << last_message();
        const std::string first = test::read_file(c.table);
        // The new column is taken away again, so that equal bytes afterwards can come only from
        // the replay.
        test::write_locations(c.table, {"P1", "P2", "P3"});
        // The replay starts at the section's first line. If the log had no such section, find()
        // would give npos and substr() would throw, which fails the test.
        replay_from_menu(log.substr(log.find("# BEGIN COMPUTE VARIABLE SECTION")));
        EXPECT_EQ(project.batch_error_code, 0) << report_text();
        EXPECT_EQ(test::read_file(c.table), first) << report_text();
    }
}

TEST_F(ComputeVariable, CalculateFieldNamesItsTable)
{
    test::write_locations(workspace.file("OTHER001.DBF"), {"x", "y"});
    // This table is not one of the project's files; the command takes it from the file dialog's
    // name, and the log therefore has to record the path for a replay.
    shell.cmdlg.file_name = workspace.file("OTHER001.DBF");
    menubutton_dump("&Calculate Field");
    log_open();
    run(&quoradd_init, "POP + 1");
    const std::string log = log_close();
    EXPECT_THAT(test::column(workspace.file("OTHER001.DBF"), "NEWFIELD1"), ElementsAre(2, 3)) << last_message();
    EXPECT_THAT(log, HasSubstr("        TABLE\r\n     # TABLE NAME:\r\n        " + workspace.file("OTHER001.DBF")));
    test::write_locations(workspace.file("OTHER001.DBF"), {"x", "y"});
    replay_from_menu(log.substr(log.find("# BEGIN COMPUTE VARIABLE SECTION")));
    EXPECT_THAT(test::column(workspace.file("OTHER001.DBF"), "NEWFIELD1"), ElementsAre(2, 3)) << report_text();
}

TEST_F(ComputeVariable, AReplayTakesTheSelectionActiveNow)
{
    // The origin selection stands: the replay's reset does not undo it here.
    const HookOverride keep_selection(undo_subset_hook(), ProjectService([] {}));
    mapfiles.active_file_slots[2].subset_flag = -1;
    // The section's reading half stays real and its running half does nothing, so the settings can
    // be checked just as the section left them.
    const SectionOverride read_only("COMPUTE VARIABLE", &quoradd_load, [] {});
    const struct {
        const char* target;
        std::int16_t flag;
    } cases[] = {{"ORIGINS", -1}, {"TABLE", 0}};
    // The same selection is active in both rounds. ORIGINS takes over its flag of -1, while TABLE,
    // which has no selection of its own, gets 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        replay_from_menu(std::string("# BEGIN COMPUTE VARIABLE SECTION\r\n     # WRITE RESULTS TO:\r\n        ") +
                         c.target +
                         "\r\n     # FORMULA:\r\n        POP\r\n     # FIELD NAME:\r\n        F\r\n"
                         "# END COMPUTE VARIABLE SECTION\r\n");
        EXPECT_EQ(tables.store_unselected_flag, c.flag);
        EXPECT_EQ(tables.select_method, "RETAIN");
        EXPECT_EQ(tables.option_text, "POP");
    }
}

TEST_F(ComputeVariable, MissingFilesAreSaid)
{
    CreaAddMap_Go();
    EXPECT_EQ(last_message(), "In order to 'Calculate New Variables' for this file type, you must first activate a "
                              "Map File in your project");
    mapfiles.map_file_path = workspace.file("lines.001");
    // With object_mode 2 the table looked for ends in 3, LINES003.DBF, whereas the polygon map
    // above, with mode 1, used town0001.DBF.
    mapfiles.active_file_slots[1].object_mode = 2;
    CreaAddMap_Go();
    EXPECT_EQ(last_message(),
              "Can't compute for map objects because file\r\n" + workspace.file("LINES003.DBF") + " is missing!");
    // A refusal leaves the stop set, as closing the keypad does; accepting a formula is what
    // clears it.
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
