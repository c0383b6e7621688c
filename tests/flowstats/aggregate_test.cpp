// Aggregate Flows and the aggregated interaction list. Locations stored
// C, A, B with the regions North, South, South; flows A>B 6, B>A 4, C>C 8,
// A>C 5 and X>A 3 (X is no location): North>North 8, South>North 5,
// South>South 10.
#include "flowstats/aggregate.h"

#include "flowstats/fuselist.h"
#include "flowstats/quordiss.h"
#include "flowstats/state.h"
#include "flowstats_test_support.h"
#include "workspace/quorparam.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the summing of flows per pair of regions by scripting the command's dialogs and reading
// back the table it writes. SetUp writes and loads the files, a test may rewrite them afterwards,
// and run() queues the answers and then starts the command. Results are judged from the output on
// disk, through test::records, and from the last message shown. The FuseList test needs no
// project: it calls fuselist_effe directly with its own scripted driver.
class AggregateFlows : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::write_locations(workspace.file("ZONES001.DBF"), {"C", "A", "B"}, {"North", "South", "South"});
        test::write_flows(workspace.file("FLOWS002.DBF"),
                          {{"A", "B", 6}, {"B", "A", 4}, {"C", "C", 8}, {"A", "C", 5}, {"X", "A", 3}});
        test::load_project("ZONES001.DBF", "ZONES001.DBF", "FLOWS002.DBF");
    }
    std::string output() const { return workspace.file("REGIONS2.DBF"); }
    // The command from its menu item with these region fields chosen.
    void run(const std::string& origin_field, const std::string& destination_field)
    {
        // Everything is queued before the command starts, since the command asks while it runs.
        // The closure copies the two names and so does not depend on the parameters of run().
        ui.queue_form("QuorDiss", [=](ModalForm& form) {
            auto& f = dynamic_cast<QuorDissForm&>(form);
            const auto pick = [](ListControl& list, const std::string& name) {
                // A name that is not in the list falls back to item 0 without an error, so a
                // misspelt field shows only in the records.
                const auto at = std::find(list.items.begin(), list.items.end(), name);
                list.list_index = at == list.items.end() ? 0 : static_cast<int>(at - list.items.begin());
            };
            pick(f.origin.fields, origin_field);
            pick(f.destination.fields, destination_field);
            f.CBok_Click();
        });
        ui.queue_file(output());
        ui.queue_form("Quorparam", [](ModalForm& form) { dynamic_cast<QuorparamForm&>(form).CBcancel_Click(); });
        CreaFlowAggr_Go();
    }
    std::string last_message() const
    {
        const auto m = ui.events(UiEvent::Kind::message);
        return m.empty() ? std::string("<none>") : m.back().text;
    }
};

TEST_F(AggregateFlows, SumsFlowsPerPairOfRegions)
{
    run("REGION", "REGION");
    // The sizes read 8. and not 8.0: records() prints a double with one decimal, so this column
    // comes back as text.
    EXPECT_THAT(test::records(output()), ElementsAre("8.|North|North", "5.|South|North", "10.|South|South"))
        << last_message();
    EXPECT_EQ(last_message(), "Writing of " + output() + " completed successfully!");
}

TEST_F(AggregateFlows, NullRegionsAndNoneOnOneSide)
{
    // The table is rewritten after loading, with A's region Null. A>B 6 and A>C 5 then start from
    // [Null], and with no destination field the location labels B and C stand on that side.
    test::write_locations(workspace.file("ZONES001.DBF"), {"C", "A", "B"}, {"North", "", "South"});
    run("REGION", "[None]");
    EXPECT_THAT(test::records(output()), ElementsAre("8.|North|C", "4.|South|A", "6.|[Null]|B", "5.|[Null]|C"));
}

TEST_F(AggregateFlows, NeitherFieldChosenAsksAgain)
{
    ui.queue_form("QuorDiss", [](ModalForm& form) {
        auto& f = dynamic_cast<QuorDissForm&>(form);
        f.CBok_Click();
        // Checked inside the handler, while the command still waits: OK must leave the form open,
        // and only the Cancel after it ends the dialog.
        EXPECT_TRUE(f.is_open());
        f.CBcancel_Click();
    });
    CreaFlowAggr_Go();
    EXPECT_EQ(last_message(), "Please try again: Select at least one attribute field for aggregation");
    EXPECT_FALSE(std::filesystem::exists(output()));
}

TEST_F(AggregateFlows, NoFlowCountedWritesNoTableAndKeepsTheOldOne)
{
    test::write_flows(output(), {{"keep", "me", 1}});
    const std::string before = test::read_file(output());
    // A size of zero, a negative size and two unknown labels: none of the three counts.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 0}, {"A", "B", -2}, {"X", "Y", 5}});
    run("REGION", "REGION");
    EXPECT_EQ(test::read_file(output()), before);
    EXPECT_THAT(last_message(), HasSubstr("No interaction was counted"));
}

TEST_F(AggregateFlows, ManyFlowRecordsPass)
{
    // 40000 records are more than a signed 16-bit counter can hold (32767). The lower-case labels
    // also have to match A and B.
    std::vector<test::Flow> flows(40000, test::Flow{"a", "b", 1});
    test::write_flows(workspace.file("FLOWS002.DBF"), flows);
    run("REGION", "REGION");
    EXPECT_THAT(test::records(output()), ElementsAre("40000.|South|South"));
}

TEST_F(AggregateFlows, TheSectionReplaysWithoutDialogs)
{
    log_open();
    run("REGION", "REGION");
    const std::string log = log_close();
    EXPECT_THAT(log, HasSubstr("# AGGREGATE FLOW ORIGIN FIELD:\r\n        REGION\r\n"));
    const std::string first = test::read_file(output());
    std::filesystem::remove(output());
    // Clearing the state makes the replay take its choices from the log and not from what the
    // first run left behind.
    flowstats = FlowstatsState{};
    replay_from_menu(log.substr(log.find("# BEGIN AGGREGATE FLOWS SECTION")));
    EXPECT_EQ(test::read_file(output()), first) << report_text();
}

TEST(FuseList, SumsPairsAndKeepsLabelsOfOtherCaseApart)
{
    test::TempFolder folder;
    ScriptedUi ui;
    set_ui_driver(&ui);
    const std::string path = folder.file("LIST0002.DBF");
    EXPECT_TRUE(
        fuselist_effe(path, {{"b", "x", 1}, {"a/1", "x!y", 2}, {"B", "x", 3}, {"b", "x", 4}, {"a/1", "x!y", 1}}));
    // b>x gives 1 + 4 = 5 and stays apart from B>x 3. The slash and exclamation mark inside labels
    // must not split or merge pairs.
    EXPECT_THAT(test::records(path), ElementsAre("3.|a/1|x!y", "3.|B|x", "5.|b|x"));
    EXPECT_TRUE(fuselist_effe(path, {{"one", "two", 0.5f}}));
    // The second call replaces the table: none of the earlier pairs remain.
    EXPECT_THAT(test::records(path), ElementsAre("0.5|one|two"));
    // The driver is a local object, so the global pointer is cleared before it goes out of scope.
    set_ui_driver(nullptr);
}

} // namespace
} // namespace qv
