// Trip-end ranking on the fixture of triplength_support.h, row-wise: from A
// (x = 1) the destinations lie A .5, C 1, B 2; from B: B .5, A 2, C 3; from
// C: C .5, A 1, B 3. The capacities in file order are C 0, A 1, B 2.
#include "access/quoraccanalysis.h"
#include "platform/outputpass.h"
#include "flowstats/triprank.h"

#include "convert/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "tables/quorsave.h"
#include "tables/state.h"
#include "triplength_support.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"

#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TripRank : public test::TripFixture {
protected:
    std::string flows() const { return workspace.file("FLOWS002.DBF"); }
    // Runs the command from its menu item, storing every result with one
    // decimal.
    void run_from_menu()
    {
        qv::tables.field_source_file = flows();
        ui.queue_form("Quorparam", [](ModalForm& form) {
            auto& f = dynamic_cast<QuorparamForm&>(form);
            f.CBXorig = 0;
            f.CBXdest = 1;
            f.CBok_Click();
        });
        // Along the rows, every destination eligible: the dialog as it opens.
        ui.queue_form("QuorAccAnalysis", [](ModalForm& form) { dynamic_cast<QuorAccAnalysisForm&>(form).OK_Click(); });
        ui.queue_form("QuorSave", [](ModalForm& form) {
            auto& f = dynamic_cast<QuorSaveForm&>(form);
            for (int k = 0; k < 4; ++k) {
                f.rows[static_cast<std::size_t>(k)].Store = true;
                f.Store_Click(k);
                f.rows[static_cast<std::size_t>(k)].Decimals = "1";
            }
            f.Command1_Click();
        });
        MainAnalTrip_Go();
    }
    // Runs the executor with the given capacity field (values in file order).
    void run(const std::string& capacity = {}, std::vector<double> capacities = {})
    {
        shell.current_command = "trip end ranking";
        models_defaults();
        model.origin_ref_field = "ORIG";
        model.destination_ref_field = "DEST";
        tables.model_destination_field = capacity;
        for (std::size_t k = 0; k < capacities.size(); ++k)
            model.loc_array_c[k + 1] = capacities[k];
        const char* names[] = {"TEactdis", "TEactrnk", "TEclsdis", "TEclslab"};
        for (std::size_t k = 0; k < 4; ++k) {
            tables.result_field_flags[k] = -1;
            tables.result_field_names[k] = names[k];
            tables.result_field_decimals[k] = 1;
        }
        triprank_effe();
    }
};

TEST_F(TripRank, RanksEachFlowAmongTheDestinationsOfItsOrigin)
{
    const std::string before = test::read_file(flows());
    run();
    EXPECT_THAT(test::records(flows()), ElementsAre("A|B|6.0|2.0|3.0|0.5|A", "B|A|4.0|2.0|2.0|0.5|B",
                                                    "C|C|8.0|0.5|1.0|0.5|C", "A|C|5.0|1.0|2.0|0.5|A", "X|A|3.0||||"));
    EXPECT_EQ(test::read_file(workspace.file("FLOWS002.BAK")), before);
    EXPECT_EQ(last_message(), "Writing of field(s) TEACTDIS, TEACTRNK, TECLSDIS, TECLSLAB completed successfully");
}

TEST_F(TripRank, ColumnWiseRanksTheOriginsOfEachDestination)
{
    models_defaults();
    model.providers_travel_flag = -1;
    shell.current_command = "trip end ranking";
    model.origin_ref_field = "ORIG";
    model.destination_ref_field = "DEST";
    for (std::size_t k = 0; k < 4; ++k) {
        tables.result_field_flags[k] = -1;
        tables.result_field_names[k] = std::string("R") + std::to_string(k);
        tables.result_field_decimals[k] = 1;
    }
    triprank_effe();
    // Into B: B .5, A 2, C 3; into A: A .5, C 1, B 2; into C: C .5, A 1, B 3.
    EXPECT_THAT(test::records(flows()), ElementsAre("A|B|6.0|2.0|2.0|0.5|B", "B|A|4.0|2.0|3.0|0.5|A",
                                                    "C|C|8.0|0.5|1.0|0.5|C", "A|C|5.0|1.0|2.0|0.5|C", "X|A|3.0||||"));
}

TEST_F(TripRank, ACapacityOfZeroIsNoAlternative)
{
    run("CAP", {0, 1, 2});
    EXPECT_THAT(test::records(flows()), ElementsAre("A|B|6.0|2.0|2.0|0.5|A", "B|A|4.0|2.0|2.0|0.5|B", "C|C|8.0|0.5|||",
                                                    "A|C|5.0|1.0|1.0|0.5|A", "X|A|3.0||||"));
}

TEST_F(TripRank, AFieldOfAResultsNameKeepsItsPlace)
{
    {
        const HeldRewrite out_as_another_program(flows());
        dbase::TableWriter out(flows(), {dbase::character_field("ORIG", 12), dbase::character_field("TEACTRNK", 4),
                                         dbase::character_field("DEST", 12)});
        out.append({std::string("A"), std::string("old"), std::string("B")});
        out.commit();
    }
    run();
    const dbase::Table table(flows());
    std::vector<std::string> names;
    for (const auto& f : table.fields())
        names.push_back(f.name);
    EXPECT_THAT(names, ElementsAre("ORIG", "TEACTRNK", "DEST", "TEACTDIS", "TECLSDIS", "TECLSLAB"));
    EXPECT_THAT(test::records(flows()), ElementsAre("A|3.0|B|2.0|0.5|A"));
}

TEST_F(TripRank, TheModelSectionReplaysToTheSameFile)
{
    const std::string original = test::read_file(flows());
    log_open();
    run_from_menu();
    const std::string log = log_close();
    EXPECT_THAT(log, HasSubstr("# NAME ORIGIN REFERENCE FIELD:\r\n        ORIG      \r\n"));
    const std::string first = test::read_file(flows());
    EXPECT_THAT(test::records(flows()), ElementsAre("A|B|6.0|2.0|3.0|0.5|A", "B|A|4.0|2.0|2.0|0.5|B",
                                                    "C|C|8.0|0.5|1.0|0.5|C", "A|C|5.0|1.0|2.0|0.5|A", "X|A|3.0||||"))
        << last_message();
    const std::size_t begin = log.find("# BEGIN MODEL SECTION");
    ASSERT_NE(begin, std::string::npos) << log;
    for (int pass = 0; pass < 2; ++pass) {
        test::write_file(flows(), original);
        replay_from_menu(log.substr(begin));
        EXPECT_EQ(project.batch_error_code, 0) << report_text();
        EXPECT_EQ(test::read_file(flows()), first) << report_text();
    }
}

TEST_F(TripRank, AMissingFileOrIndexIsReportedAndTheFlowFileKept)
{
    mapfiles.distance_table_path.clear();
    MainAnalTrip_Go();
    EXPECT_EQ(last_message(),
              "In order to perform 'Trip End Ranking' you must activate a Distance Table in your project!");

    mapfiles.distance_table_path = workspace.file("AIR.011");
    std::filesystem::remove(workspace.file("AIR.015"));
    const std::string before = test::read_file(flows());
    run();
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_THAT(last_message(), HasSubstr(workspace.file("AIR.015"))) << "the error names the missing index";
    EXPECT_EQ(test::read_file(flows()), before);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The log's airline table made by a replay of its start, and the log left
// opening that table instead of making it.
void airline_table_first(const test::TempFolder& folder, std::string& log)
{
    const std::size_t from = log.find("# BEGIN CREATE AIRLINE"), to = log.find("# BEGIN FILE OPEN", from);
    ASSERT_EQ(test::replay_program(folder, "air.flg", log.substr(0, to)), 0);
    log.replace(from, to - from,
                "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open distance table\r\n"
                "     # FILE NAME:\r\n        AIR.011\r\n     # FOLDER NAME:\r\n        " +
                    folder.str() + "/\r\n# END FILE OPEN SECTION\r\n");
}

// The real program replays the command from a Full log, twice alike, with
// the capacity field loaded from the destination file.
TEST(TripRankReplay, TheProgramRanksFromTheLog)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("triprank_replay.flg", folder);
    test::write_trip_zones(folder.file("ZONES001.DBF"));
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        test::write_flows(folder.file("FLOWS002.DBF"), test::TripFixture::default_flows());
        const int status = test::replay_program(folder, "rank.flg", log);
        ASSERT_EQ(status, 0) << test::read_file(folder.file("run.err")) << test::read_file(folder.file("run.out"))
                             << test::read_file(folder.file("rank_run.txt"));
        EXPECT_THAT(test::records(folder.file("FLOWS002.DBF")),
                    ElementsAre("A|B|6.0|2.0|2.0|0.5|A", "B|A|4.0|2.0|2.0|0.5|B", "C|C|8.0|0.5|||",
                                "A|C|5.0|1.0|1.0|0.5|A", "X|A|3.0||||"))
            << test::read_file(folder.file("rank_run.txt"));
        if (run == 1)
            first = test::read_file(folder.file("FLOWS002.DBF"));
        else
            EXPECT_EQ(test::read_file(folder.file("FLOWS002.DBF")), first);
    }
}

// A sort index with an entry no table has is a damaged file, named as
// such, and the flow file keeps what it held.
TEST(TripRankReplay, ADamagedSortIndexIsNamed)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("triprank_replay.flg", folder);
    test::write_trip_zones(folder.file("ZONES001.DBF"));
    test::write_flows(folder.file("FLOWS002.DBF"), test::TripFixture::default_flows());
    ASSERT_NO_FATAL_FAILURE(airline_table_first(folder, log));
    for (const char* member : {"AIR.014", "AIR.015"}) {
        std::string index = test::read_file(folder.file(member));
        ASSERT_GT(index.size(), 12u);
        const std::int32_t wrong = 99;
        std::memcpy(index.data() + 8, &wrong, 4);
        test::write_file(folder.file(member), index);
    }
    // The damage meets the reader that finds it, as in a table of an older
    // build.
    test::forget_member_records(folder.file("AIR.010"));
    const std::string flows = test::read_file(folder.file("FLOWS002.DBF"));
    EXPECT_EQ(test::replay_program(folder, "rank.flg", log), 1);
    const std::string report = test::read_file(folder.file("rank_run.txt"));
    EXPECT_THAT(report, HasSubstr("Distance table " + folder.file("AIR.01")));
    EXPECT_THAT(report, HasSubstr("is damaged: the sort index lists counterpart 99"));
    EXPECT_THAT(report, Not(HasSubstr("Programming error")));
    EXPECT_EQ(test::read_file(folder.file("FLOWS002.DBF")), flows);
}

// A run refused for a reference field the flow file lacks leaves every
// file as it was, the flow file's older backup too: the backup is made only
// with the rewritten table it belongs to.
TEST(TripRankReplay, ARefusedRunLeavesTheFlowFileAndItsBackup)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("triprank_replay.flg", folder);
    test::write_trip_zones(folder.file("ZONES001.DBF"));
    test::write_flows(folder.file("FLOWS002.DBF"), test::TripFixture::default_flows());
    test::write_file(folder.file("FLOWS002.BAK"), "an older backup");
    ASSERT_NO_FATAL_FAILURE(airline_table_first(folder, log));
    const std::size_t ref = log.find("ORIG      ");
    ASSERT_NE(ref, std::string::npos);
    log.replace(ref, 10, "NOPE      ");
    auto before = test::folder_files(folder.str());
    before.erase("run.out");
    before.erase("run.err");
    EXPECT_EQ(test::replay_program(folder, "rank.flg", log), 1);
    EXPECT_THAT(test::read_file(folder.file("rank_run.txt")), HasSubstr("NOPE"))
        << test::read_file(folder.file("rank_run.txt"));
    auto after = test::folder_files(folder.str());
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", bytes) << name;
}

} // namespace
} // namespace qv
