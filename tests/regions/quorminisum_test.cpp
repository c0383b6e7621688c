// The spatial aggregation command from its menu item: the dialog's opening
// state and rules on the scripted driver, its tool tips, the Store dialog,
// and the SPATIAL AGGREGATION section written by a run and replayed.
#include "minisum_fixture.h"

#include "convert/state.h"
#include "platform/scripted_ui.h"
#include "project/batchfile.h"
#include "regions/minisum.h"
#include "regions/quorminisum.h"
#include "shell/menutree.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using Labels = std::vector<std::string>;

class QuorMinisumTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The strip's POP values are 10, 20 and 5. Setting up the map may leave messages of its
        // own, so the transcript is cleared last and messages() starts empty.
        test::aggregation_map(workspace, test::strip_bna(), {10, 20, 5});
        table = workspace.file("REGIONS1.DBF");
        ui.clear_transcript();
    }

    // Runs the menu item with `choose` working the dialog, then stores the
    // result under the proposed name.
    void run_menu(std::function<void(QuorMinisumForm&)> choose)
    {
        // Both answers are queued before the menu click, because the click runs the whole command
        // and opens the dialogs on the way. The function passed in has to end with OK, as the
        // Store dialog follows only then; tests that cancel queue QuorMinisum alone.
        ui.queue_form("QuorMinisum", [choose](ModalForm& f) { choose(static_cast<QuorMinisumForm&>(f)); });
        ui.queue_form("QuorSave", [](ModalForm& f) {
            auto& form = static_cast<QuorSaveForm&>(f);
            EXPECT_EQ(form.Caption, "Store Spatial Aggregation");
            form.Command1_Click();
        });
        menu_click(menu_position("AnalAggrMini"));
    }

    std::string messages() const
    {
        std::string texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts += e.text + "\n";
        return texts;
    }

    std::string table;
};

TEST_F(QuorMinisumTest, EveryOpeningStartsOnMinimumSumWithNoField)
{
    const std::string before = test::read_file(table);
    // The first round chooses SIZE and a percentage and then cancels. The second shows that
    // neither the form nor the field name in convert carries anything over to the next opening.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ui.queue_form("QuorMinisum", [](ModalForm& f) {
            auto& form = static_cast<QuorMinisumForm&>(f);
            EXPECT_EQ(form.OBAggrMeth, (std::array<bool, 4>{false, false, false, true}));
            EXPECT_TRUE(form.CBXfield_enabled);
            EXPECT_EQ(form.CBXfield.list_index, -1);
            EXPECT_EQ(form.CBXfield.items, (Labels{"LABEL", "XCOORD", "YCOORD", "SIZE", "LABEL2", "POP"}));
            EXPECT_TRUE(form.RDnumber);
            EXPECT_EQ(form.TBXnumber, "?");
            EXPECT_EQ(form.TBXpct, "?");
            EXPECT_TRUE(form.TBXnumber_enabled);
            EXPECT_FALSE(form.TBXpct_enabled);
            EXPECT_EQ(form.TBXnumber_ToolTipText, "Total number of map objects: 3");
            EXPECT_EQ(form.TbxFileName, "regions.006");
            EXPECT_EQ(form.TbxDbf, "REGIONS1.DBF") << "named as the file is";
            EXPECT_EQ(trim_blanks(convert.field_choice_name), "");

            // Smallest Size takes the fourth field, whatever its name.
            form.OBAggrMeth_Click(2);
            // Indexes count from 0, so 3 is the fourth field. The list shows the choice but is
            // disabled, since this method leaves the user nothing to pick.
            EXPECT_EQ(form.CBXfield.list_index, 3);
            EXPECT_EQ(form.CBXfield.text, "SIZE");
            EXPECT_FALSE(form.CBXfield_enabled);
            EXPECT_EQ(trim_blanks(convert.field_choice_name), "SIZE");
            EXPECT_EQ(convert.field_choice_index, 3);
            form.RDpct_Click();
            EXPECT_EQ(form.TBXnumber, "?");
            EXPECT_TRUE(form.TBXpct_enabled);
            EXPECT_FALSE(form.TBXnumber_enabled);
            // A value typed before Cancel must not come back: the next round expects the question
            // mark again.
            form.TBXpct = "50";
            form.CbCancel_Click();
        });
        menu_click(menu_position("AnalAggrMini"));
        EXPECT_EQ(shell.abort_flag, -1);
    }
    EXPECT_EQ(test::read_file(table), before);
}

TEST_F(QuorMinisumTest, ThePercentageTipShowsTheFieldsRange)
{
    struct Case {
        double smallest, largest;
        const char* tip;
    };
    // The share is the smallest value over the largest: 5 / 20 is 25 percent, while 1 / 8 and 0.5
    // / 4 are both 12.5 and round to the even 12. A positive number has a blank before it where a
    // negative one has its minus sign, hence "from-2", and 0.5 is written without its leading
    // zero. A largest value of 0 shows no percentages, as there is nothing to divide by.
    const std::vector<Case> cases = {
        {5, 20, "Current data range from 5(=25%) to 20(=100%)"},
        {1, 8, "Current data range from 1(=12%) to 8(=100%)"}, // 12.5 to the even neighbour
        {-2, 8, "Current data range from-2(=-25%) to 8(=100%)"},
        {0.5, 4, "Current data range from .5(=12%) to 4(=100%)"},
        {0, 0, "Current data range from 0 to 0"}, // no share of 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(minisum_range_tip(c.smallest, c.largest), c.tip);

    ui.queue_form("QuorMinisum", [](ModalForm& f) {
        auto& form = static_cast<QuorMinisumForm&>(f);
        // Index 5 is POP. The handler is called after the selection, as a click in the list would
        // do, and reads the range 5 to 20 from the table.
        form.CBXfield.list_index = 5;
        form.CBXfield_Click();
        EXPECT_EQ(form.TBXpct_ToolTipText, "Current data range from 5(=25%) to 20(=100%)");
        form.CbCancel_Click();
    });
    menu_click(menu_position("AnalAggrMini"));
    EXPECT_EQ(messages(), "");
}

TEST_F(QuorMinisumTest, AFieldMethodWithoutAFieldDoesNotRun)
{
    const std::string before = test::read_file(table);
    ui.queue_form("QuorMinisum", [this](ModalForm& f) {
        auto& form = static_cast<QuorMinisumForm&>(f);
        // With a valid stop value only the field is missing. No Store dialog is queued, as the
        // command must end without reaching it.
        form.TBXnumber = "2";
        form.CbOk_Click();
        // Refused by name, with the dialog still up.
        EXPECT_TRUE(form.is_open());
        EXPECT_EQ(messages(), "Please select a Summation Field for the Minimum Sum method.\n");
        form.CbCancel_Click();
    });
    menu_click(menu_position("AnalAggrMini"));
    EXPECT_EQ(test::read_file(table), before);
}

TEST_F(QuorMinisumTest, TheMenuRunWritesItsLabelsAndASectionThatReplays)
{
    const std::string before = test::read_file(table);
    // The log is opened before the first run so that both sections land in it. The map was opened
    // earlier, in SetUp(), and so is not part of this log.
    log_open();
    run_menu([](QuorMinisumForm& form) {
        form.CBXfield.list_index = 5;
        form.CBXfield_Click();
        form.TBXnumber = "2";
        form.CbOk_Click();
    });
    run_menu([](QuorMinisumForm& form) {
        form.OBAggrMeth_Click(2);
        form.RDpct_Click();
        // A decimal comma is accepted on input, and the log carries the value with a point, as
        // 60.5. The first merge by size lies well above that percentage, so it is also the last.
        form.TBXpct = "60,5";
        form.CbOk_Click();
    });
    const std::string log = log_close();
    // The Store dialog proposes a new name for each run: MINIMSUM1 is taken after the first, so
    // the second gets MINIMSUM2.
    EXPECT_EQ(test::field_texts(table, "MINIMSUM1"), (Labels{"WEST", "MID", "MID"})) << messages();
    EXPECT_EQ(test::field_texts(table, "MINIMSUM2"), (Labels{"WEST", "WEST", "EAST"})) << messages();
    EXPECT_NE(messages().find("completed successfully"), std::string::npos) << messages();

    // The field name is padded with blanks to 25 characters, and the replay has to trim it again.
    // The section for SIZE has no summation field entry, since the method itself determines the
    // field.
    const std::string sum_section = "# BEGIN SPATIAL AGGREGATION SECTION\r\n"
                                    "     # AGGREGATION METHOD:\r\n"
                                    "        MINIMUM SUM\r\n"
                                    "     # SUMMATION FIELD\r\n"
                                    "        POP                      \r\n"
                                    "     # STOP CRITERION:\r\n"
                                    "        NUMBER OF MAP OBJECTS LEFT\r\n"
                                    "     # STOP CRITERION VALUE:\r\n"
                                    "        2\r\n"
                                    "     # AGGREGATION RESULTS FIELD NAME:\r\n"
                                    "        MINIMSUM1\r\n";
    const std::string size_section = "# BEGIN SPATIAL AGGREGATION SECTION\r\n"
                                     "     # AGGREGATION METHOD:\r\n"
                                     "        SMALLEST SIZE\r\n"
                                     "     # STOP CRITERION:\r\n"
                                     "        PERCENTAGE OF LARGEST VALUE\r\n"
                                     "     # STOP CRITERION VALUE:\r\n"
                                     "        60.5\r\n"
                                     "     # AGGREGATION RESULTS FIELD NAME:\r\n"
                                     "        MINIMSUM2\r\n";
    EXPECT_NE(log.find(sum_section), std::string::npos) << log;
    EXPECT_NE(log.find(size_section), std::string::npos) << log;

    // Replayed on the table as it was, the log writes the same fields.
    test::write_file(table, before);
    // A section that opens the map is put in front, because the log holds only the two
    // aggregations. The table was put back first, so the labels checked below must come from the
    // replay.
    replay_from_menu("# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
                     "     # FILE NAME:\r\n        regions.006\r\n     # FOLDER NAME:\r\n        " +
                     workspace.str() + "/\r\n# END FILE OPEN SECTION\r\n" + log);
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::field_texts(table, "MINIMSUM1"), (Labels{"WEST", "MID", "MID"}));
    EXPECT_EQ(test::field_texts(table, "MINIMSUM2"), (Labels{"WEST", "WEST", "EAST"}));
}

TEST_F(QuorMinisumTest, OldSpellingsAndWhatTheSectionCarriesAreRead)
{
    struct Case {
        const char* name;
        std::string keys;
        bool succeeds;
        Labels labels;
    };
    // The first case uses the spelling CRITERIUM in both keys, which must read the same as
    // CRITERION. With a stop at 100 percent one merge is made: 25 is 125 percent of the largest
    // value, 20. A field that is not in the table and an unknown key must both fail the batch.
    const std::vector<Case> cases = {
        {"criterium",
         "     # AGGREGATION METHOD:\r\n        MINIMUM SUM\r\n     # SUMMATION FIELD\r\n        POP\r\n"
         "     # STOP CRITERIUM:\r\n        NUMBER OF MAP OBJECTS LEFT\r\n"
         "     # STOP CRITERIUM VALUE:\r\n        2.5\r\n",
         true,
         {"WEST", "MID", "MID"}},
        {"a 25-character name",
         "     # AGGREGATION METHOD:\r\n        MINIMUM SUM\r\n     # SUMMATION FIELD\r\n"
         "        POP                      \r\n"
         "     # STOP CRITERION:\r\n        PERCENTAGE OF LARGEST VALUE\r\n"
         "     # STOP CRITERION VALUE:\r\n        100\r\n",
         true,
         {"WEST", "MID", "MID"}}, // 25 x 100 / 20 lies above 100
        {"rectangles",
         "     # AGGREGATION METHOD:\r\n        SMALLEST MINIMUM BOUNDING RECTANGLE\r\n"
         "     # STOP CRITERION:\r\n        NUMBER OF MAP OBJECTS LEFT\r\n"
         "     # STOP CRITERION VALUE:\r\n        2\r\n",
         true,
         {"WEST", "WEST", "EAST"}},
        {"a field the table lacks",
         "     # AGGREGATION METHOD:\r\n        MINIMUM SUM\r\n     # SUMMATION FIELD\r\n        NOPE\r\n"
         "     # STOP CRITERION:\r\n        NUMBER OF MAP OBJECTS LEFT\r\n",
         false,
         {}},
        {"an unknown key", "     # STOP AFTER:\r\n        2\r\n", false, {}},
    };
    const std::string before = test::read_file(table);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the table back without a result column, so labels written by one case cannot
        // satisfy the next.
        test::write_file(table, before);
        // The result name is given in small letters and read back as RSLT, so the name is stored
        // in capitals.
        replay_from_menu("# BEGIN SPATIAL AGGREGATION SECTION\r\n" + c.keys +
                         "     # AGGREGATION RESULTS FIELD NAME:\r\n        rslt\r\n"
                         "# END SPATIAL AGGREGATION SECTION\r\n");
        EXPECT_EQ(batch_succeeded(), c.succeeds) << report_text();
        // For the failing cases the expected list is empty: no RSLT column may have been added.
        EXPECT_EQ(test::field_texts(table, "RSLT"), c.labels);
    }
}

} // namespace
} // namespace qv
