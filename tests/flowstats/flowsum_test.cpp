// Sum Interaction over three locations stored C, A, B (origins are the
// destinations) and the flows A>B 6, B>A 4, C>C 8, A>C 5 and X>A 3, worked
// out by hand: by origin (8, 11, 4), by destination (13, 4, 6),
// intrazonal (8, 0, 0), total 23; X is no location.
#include "flowstats/flowsum.h"

#include "flowstats_test_support.h"
#include "project/state.h"
#include "shell/state.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the sums that Sum Interaction adds as fields to the location table, along with its
// questions, messages, log and backup. run() ticks the wanted slots in the scripted form and
// starts the command: slots 0 and 1 are the origin and destination sums, 2 and 3 their intrazonal
// parts. When a flow names an unknown label the command asks first, so those tests queue a reply
// beforehand: 6 goes on, 7 stops without writing. Origins and destinations share one table, so the
// fields of both sides land in the file that field() rereads from disk.
class FlowSum : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::write_locations(workspace.file("ZONES001.DBF"), {"C", "A", "B"});
        test::write_flows(workspace.file("FLOWS002.DBF"),
                          {{"A", "B", 6}, {"B", "A", 4}, {"C", "C", 8}, {"A", "C", 5}, {"X", "A", 3}});
        test::load_project("ZONES001.DBF", "ZONES001.DBF", "FLOWS002.DBF");
    }
    // Runs the command from its menu item with the given slots stored.
    void run(std::initializer_list<int> stored)
    {
        // An initializer_list does not own its elements, so they are copied into a vector that the
        // closure can keep.
        std::vector<int> slots(stored);
        ui.queue_form("QuorSave", [slots](ModalForm& form) {
            auto& f = dynamic_cast<QuorSaveForm&>(form);
            for (int k = 0; k < 4; ++k) {
                const bool want = std::find(slots.begin(), slots.end(), k) != slots.end();
                // Each of the four rows is set, wanted or not, so the result does not hang on the
                // form's defaults. The value is in place before the click handler runs.
                f.rows[static_cast<std::size_t>(k)].Store = want;
                f.Store_Click(k);
            }
            f.Command1_Click();
        });
        CreaFlowSum_Go();
    }
    // An empty result means that the table has no such field, which is how tests see that nothing
    // was stored. A Null would read as -999999, so an expected 0 is a stored zero.
    std::vector<double> field(const char* name) { return test::column(workspace.file("ZONES001.DBF"), name); }
    std::vector<std::string> texts(UiEvent::Kind kind) const
    {
        std::vector<std::string> out;
        for (const auto& e : ui.events(kind))
            out.push_back(e.text);
        return out;
    }
};

TEST_F(FlowSum, SumsInRecordOrderWithOneQuestionForAnUnknownLabel)
{
    ui.queue_reply(6);
    run({0, 1, 2, 3});
    EXPECT_THAT(field("ORIGNSUM1"), ElementsAre(8, 11, 4));
    // X>A 3 is left out on the destination side too: A receives only the 4 from B, not 7.
    EXPECT_THAT(field("DESTNSUM1"), ElementsAre(13, 4, 6));
    EXPECT_THAT(field("ORIGINTRA1"), ElementsAre(8, 0, 0));
    EXPECT_THAT(field("DESTINTRA1"), ElementsAre(8, 0, 0));
    const auto questions = texts(UiEvent::Kind::question);
    // Stops the test here if the count is wrong, because questions[0] on an empty vector is
    // undefined.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_THAT(questions[0], HasSubstr("At least one label is not found in ZONES001.DBF"));
    const auto messages = texts(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    // The flow from X is left out, and the closing message says so.
    EXPECT_THAT(messages,
                ::testing::Contains(std::string("Origin total equals Destination total : 23\r\n"
                                                "Totals can be used for doubly constrained gravity model.\r\n"
                                                "Left out: 1 flow whose origin label is not in ZONES001.DBF")));
}

TEST_F(FlowSum, AnUnselectedOriginLeavesItsFlowsOut)
{
    // Only the origin row of A is switched off. A>B 6 and A>C 5 drop out, while B>A 4 still counts
    // for A as a destination, so both sides total 8 + 4 = 12.
    test::select_location("R", "A", false);
    ui.queue_reply(6);
    run({0, 1});
    EXPECT_THAT(field("ORIGNSUM1"), ElementsAre(8, 0, 4));
    EXPECT_THAT(field("DESTNSUM1"), ElementsAre(8, 4, 0));
    EXPECT_THAT(texts(UiEvent::Kind::message), ::testing::Contains(HasSubstr("Destination total : 12\r\n")));
}

TEST_F(FlowSum, OnlyTheOriginSumGivesTheTotalLine)
{
    ui.queue_reply(6);
    run({0});
    // With one side stored there is nothing to compare, so the message gives the total without the
    // line on equal totals.
    EXPECT_THAT(texts(UiEvent::Kind::message),
                ::testing::Contains(std::string("Total amount of stored interaction: 23\r\n\r\n"
                                                "Left out: 1 flow whose origin label is not in ZONES001.DBF")));
    EXPECT_TRUE(field("DESTNSUM1").empty());
}

// Every flow left out for a label that is not among the locations is
// counted, also after the one question.
TEST_F(FlowSum, TheFlowsLeftOutAreCountedByTheirMissingEnd)
{
    // X>A lacks its origin; A>X and B>Y lack their destination. Only A>B 5 counts, so the known
    // origins A and B get nothing for the flows that lead outside.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "X", 2}, {"A", "B", 5}, {"B", "Y", 1}, {"X", "A", 3}});
    ui.queue_reply(6);
    ui.queue_reply(6);
    run({0, 1});
    EXPECT_THAT(field("ORIGNSUM1"), ElementsAre(0, 5, 0));
    EXPECT_THAT(texts(UiEvent::Kind::message),
                ::testing::Contains(HasSubstr("Left out: 1 flow whose origin label is not in ZONES001.DBF\r\n"
                                              "Left out: 2 flows whose destination label is not in ZONES001.DBF")));
}

TEST_F(FlowSum, LabelsOfAnotherCaseMatchButAreNotIntrazonal)
{
    // Labels are matched without regard to case, so a>A adds 2 to A. The intrazonal test compares
    // the texts as written, so a>A is not intrazonal and only B>B 3 is. No reply is queued, as
    // both labels are found.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"a", "A", 2}, {"B", "B", 3}});
    run({0, 1, 2, 3});
    EXPECT_THAT(field("ORIGNSUM1"), ElementsAre(0, 2, 3));
    EXPECT_THAT(field("ORIGINTRA1"), ElementsAre(0, 0, 3));
    EXPECT_THAT(field("DESTINTRA1"), ElementsAre(0, 0, 3));
}

TEST_F(FlowSum, NoWritesNoFieldsAndClosesTheSection)
{
    // The flow from X raises the question, and 7 declines. The log section must still be closed.
    ui.queue_reply(7);
    log_open();
    run({0, 1});
    const std::string log = log_close();
    EXPECT_TRUE(field("ORIGNSUM1").empty());
    EXPECT_THAT(log, HasSubstr("# BEGIN SUM INTERACTION SECTION"));
    EXPECT_THAT(log, HasSubstr("# END SUM INTERACTION SECTION"));
}

TEST_F(FlowSum, NothingCountedIsSaidAndStoresNothing)
{
    // Both labels exist, so no question comes up; the size of 0 alone leaves nothing to count.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"C", "A", 0}});
    run({0, 1});
    EXPECT_TRUE(field("ORIGNSUM1").empty());
    EXPECT_THAT(texts(UiEvent::Kind::message).back(), HasSubstr("do not agree with FLOWS002.DBF"));
}

TEST_F(FlowSum, WithoutAFlowFileTheCommandSaysSo)
{
    mapfiles.flow_file_path.clear();
    // Called directly, since run() would queue a form that this refusal never opens.
    CreaFlowSum_Go();
    EXPECT_EQ(texts(UiEvent::Kind::message).back(),
              "In order to 'Sum Flow Data' you must at least activate a Flow File in your project");
}

TEST_F(FlowSum, TheSectionReplaysTheSameFields)
{
    ui.queue_reply(6);
    log_open();
    run({0, 2});
    const std::string log = log_close();
    EXPECT_THAT(log, HasSubstr("# SUM ORIGIN FIELD NAME:\r\n        Orignsum1\r\n"
                               "     # SUM ORIGIN FIELD DECIMALS:\r\n        2\r\n"
                               "     # INTRAZONAL ORIGIN FIELD NAME:"));
    const std::string first = test::read_file(workspace.file("ZONES001.DBF"));
    // Puts the table back without the sum fields, so the replay starts from the same file as the
    // first run and the bytes can be compared.
    test::write_locations(workspace.file("ZONES001.DBF"), {"C", "A", "B"});
    const std::size_t begin = log.find("# BEGIN SUM INTERACTION SECTION");
    // substr would throw on npos, so a missing section is reported as a failed check instead.
    ASSERT_NE(begin, std::string::npos);
    replay_from_menu(log.substr(begin));
    EXPECT_EQ(project.batch_error_code, 0) << report_text();
    EXPECT_EQ(test::read_file(workspace.file("ZONES001.DBF")), first) << report_text();
}

// The table named in another letter case, with "./", through ".." or a
// linked folder, as origin file, destination file or both: the same sums,
// and its .BAK holds the table as it stood before the command.
TEST_F(FlowSum, EverySpellingOfTheTableGivesTheSameSumsAndBackup)
{
    std::filesystem::create_directory(workspace.file("sub"));
    // The link points at the workspace itself, so linked/ZONES001.DBF is the same file reached by
    // another path.
    std::filesystem::create_directory_symlink(workspace.path(), workspace.file("linked"));
    const std::string table = workspace.file("ZONES001.DBF"), backup = workspace.file("ZONES001.BAK");
    const std::string before = test::read_file(table);
    const auto sums = [&](const std::string& origins, const std::string& destinations) {
        // The old backup goes and the table gets its first bytes back, so each run starts alike
        // and a .BAK found afterwards comes from that run.
        std::filesystem::remove(backup);
        test::write_file(table, before);
        test::load_project(origins, destinations, "FLOWS002.DBF");
        ui.queue_reply(6);
        run({0, 1, 2, 3});
        // Taking two spellings for two files could back the table up twice, and the second copy
        // would already hold new sums.
        EXPECT_EQ(test::read_file(backup), before) << "the table before the command";
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(workspace.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        // The exact listing shows that no temporary file and no copy under another spelling stays
        // behind. Upper-case names sort before lower-case ones.
        EXPECT_EQ(names, (std::vector<std::string>{"FLOWS002.DBF", "ZONES001.BAK", "ZONES001.DBF", "linked", "sub"}));
        return test::records(table);
    };
    const std::vector<std::string> on_disk = sums(table, table);
    // Guards the baseline: if it were empty, the comparisons below could pass without any sums.
    ASSERT_EQ(on_disk.size(), 3u);
    for (const std::string& spelt : {workspace.file("zones001.dbf"), workspace.str() + "/./ZONES001.DBF",
                                     workspace.str() + "/sub/../Zones001.Dbf", workspace.file("linked/ZONES001.DBF")}) {
        SCOPED_TRACE(spelt);
        // Each spelling is tried on both sides, then on one side with the plain path on the other,
        // which makes twelve runs after the baseline.
        for (const auto& [origins, destinations] : {std::pair{spelt, spelt}, {spelt, table}, {table, spelt}}) {
            SCOPED_TRACE(origins == table ? "destination file" : destinations == table ? "origin file" : "both");
            EXPECT_EQ(sums(origins, destinations), on_disk);
        }
    }
}

// A table with a second name (a hard link) is refused before the sums are
// written, saying so: a new table renamed over one name would leave the
// other on the old bytes.
TEST_F(FlowSum, ATableWithAnotherNameIsRefusedAndLeftOneFile)
{
    const std::string table = workspace.file("ZONES001.DBF"), link = workspace.file("LINKED.DBF");
    std::filesystem::create_hard_link(table, link);
    const std::string before = test::read_file(table);
    // The flow from X still raises its question, so the reply is needed for the command to get as
    // far as writing.
    ui.queue_reply(6);
    run({0, 1, 2, 3});
    EXPECT_NE(shell.abort_flag, 0);
    const std::string refusal = table + " cannot be replaced: the file has another name (a hard link)";
    // The path makes the message long, so it is compared in a way that allows for line breaks
    // within it.
    EXPECT_THAT(texts(UiEvent::Kind::message), ::testing::Contains(::testing::Truly([&](const std::string& message) {
                    return test::holds_across_breaks(message, refusal);
                })));
    EXPECT_EQ(test::read_file(table), before);
    // Both names are read: writing in place would change both, while a rename would change only
    // the first.
    EXPECT_EQ(test::read_file(link), before);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("ZONES001.BAK")));
}

} // namespace
} // namespace qv
