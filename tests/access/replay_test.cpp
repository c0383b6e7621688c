// A Full log of two opened files, their airline table and a regular
// catchment run, replayed by the real program twice to the same records.
#include "fixture.h"
#include "platform/outputpass.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <utility>

namespace qv {
namespace {

TEST(CatchmentReplay, TheProgramReplaysTheRunToTheSameFieldsTwice)
{
    test::TempFolder folder;
    // The log names the client and centre tables in other letter case.
    const std::string log = test::fixture_log("catchment_replay.flg", folder);
    const std::string origins = folder.file("ORIGS001.DBF"), centres = folder.file("DESTS001.DBF");
    const auto prepare = [&] {
        test::place_table(origins, test::origins3, "W");
        test::place_table(centres, test::destinations3, "CAP");
    };
    const auto check = [&] {
        EXPECT_THAT(test::numbers(centres, "CADEMAND"), testing::ElementsAre(15, 10, 25));
        EXPECT_THAT(test::numbers(centres, "CAPXCOEF"), testing::ElementsAre(70.83, 87.5, 87.5));
        EXPECT_THAT(test::numbers(centres, "CATHDIST"), testing::ElementsAre(3, 1, 1));
        EXPECT_THAT(test::numbers(origins, "CADISTAN"), testing::ElementsAre(2, 1, 1));
        EXPECT_THAT(test::numbers(origins, "CAREMAIN"), testing::ElementsAre(0, 5, 5));
        dbase::Table clients(origins);
        const int label = clients.field_index("CACENTRE");
        ASSERT_GE(label, 0);
        EXPECT_EQ(std::get<std::string>(clients.value(1, label)).substr(0, 2), "D2");
    };
    test::replay_twice(folder, "catchment.flg", log, prepare, check, {"ORIGS001.DBF", "DESTS001.DBF"});
}

// One name for two results clashes only in one table: a catchment log
// that names the centres' demand and the clients' distance both SAME1 runs
// and writes both; one that names the demand and the proximity coefficient,
// both the centres', is refused naming both results in the centre table,
// and neither table is written.
TEST(CatchmentReplay, OneNameIsOneFieldOnlyInOneTable)
{
    const struct {
        const char* second; // the result also named SAME1
        bool refused;
    } cases[] = {{"        CAdistan\r\n", false}, {"        CApxcoef\r\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        test::TempFolder folder;
        std::string log = test::fixture_log("catchment_replay.flg", folder);
        for (const char* from : {"        CAdemand\r\n", c.second})
            log.replace(log.find(from), std::string(from).size(), "        SAME1\r\n");
        const std::string origins = folder.file("ORIGS001.DBF"), centres = folder.file("DESTS001.DBF");
        test::place_table(origins, test::origins3, "W");
        test::place_table(centres, test::destinations3, "CAP");
        const std::string origins_before = test::read_file(origins), centres_before = test::read_file(centres);
        EXPECT_EQ(test::replay_program(folder, "catchment.flg", log), c.refused ? 1 : 0);
        const std::string report = test::read_file(folder.file("catchment_run.txt"));
        if (!c.refused) {
            EXPECT_THAT(test::numbers(centres, "SAME1"), testing::ElementsAre(15, 10, 25)) << report;
            EXPECT_THAT(test::numbers(origins, "SAME1"), testing::ElementsAre(2, 1, 1)) << report;
            continue;
        }
        EXPECT_THAT(report, testing::HasSubstr("MODEL SECTION: SAME1 is given to two results as the name of one "
                                               "field:\r\nSum of Allocated Demand as new column in DESTS001.DBF\r\n"
                                               "Proximity Coefficient as new column in DESTS001.DBF"));
        EXPECT_EQ(test::read_file(origins), origins_before);
        EXPECT_EQ(test::read_file(centres), centres_before);
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The clients with their demand and their present distance from an earlier
// catchment run, the centres with their capacity.
void measure_tables(const test::TempFolder& folder)
{
    const HeldRewrite o_as_another_program(folder.file("ORIGS001.DBF"));
    dbase::TableWriter o(folder.file("ORIGS001.DBF"),
                         {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3),
                          dbase::numeric_field("Y", 10, 3), dbase::numeric_field("DEMAND", 10, 2),
                          dbase::numeric_field("PRESENT", 10, 2)});
    const double present[] = {4, -1, .5};
    for (std::size_t k = 0; k < 3; ++k)
        o.append({test::origins3[k].label, test::origins3[k].x, 0.0, test::origins3[k].value, present[k]});
    o.commit();
    test::place_table(folder.file("DESTS001.DBF"), test::destinations3, "CAP");
}

TEST(MeasuresReplay, EveryMeasureReplaysToItsFieldsTwice)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("measures_replay.flg", folder);
    const std::string origins = folder.file("ORIGS001.DBF"), centres = folder.file("DESTS001.DBF");
    using V = std::vector<double>;
    const auto check = [&] {
        EXPECT_THAT(test::numbers(centres, "THR25"), test::ValuesNear(V{3, 6, 1}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "AVG25"), test::ValuesNear(V{2.6, 2, 1}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "THRCOMP"), test::ValuesNear(V{3, 16, 16}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "PRXCNT"), test::ValuesNear(V{30, 20, 30}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "PCNTCOMP"), test::ValuesNear(V{30, 20, 0}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "AVDSTCOMP"), test::ValuesNear(V{1.5833333, 1.25, 4.25}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "WCDSTCOMP"), test::ValuesNear(V{3, 4, 10}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "PRXCOEFF"), test::ValuesNear(V{48, -64, 80}, 0.0051));
        EXPECT_THAT(test::numbers(centres, "POTDESTN"), test::ValuesNear(V{43.37, 77.81, 100}, 0.0051));
        EXPECT_THAT(test::numbers(origins, "POTORIGN"), test::ValuesNear(V{39.39, 63.64, 100}, 0.0051));
        // Every destination as a candidate beside the present ones, power 1.
        EXPECT_THAT(test::numbers(centres, "GRAVSURF"), test::ValuesNear(V{.906, 1.368, 1.227}, 0.0051));
    };
    test::replay_twice(folder, "measures.flg", log, [&] { measure_tables(folder); }, check,
                       {"ORIGS001.DBF", "DESTS001.DBF"});
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A gravity surface whose exponential decay no Single holds at the table's
// longest distance is refused at its key before a table is read, and every
// file stays as it was, the centre table's backup of an earlier run too.
TEST(MeasuresReplay, AGravitySurfaceDecayNoTableHoldsIsRefusedAtItsKey)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("measures_replay.flg", folder);
    measure_tables(folder);
    ASSERT_EQ(test::replay_program(folder, "measures.flg", log), 0);
    ASSERT_TRUE(std::filesystem::exists(folder.file("DESTS001.BAK")));
    const std::size_t surface = log.find("# MENU BUTTON: gravity surface");
    const std::string opens = log.substr(0, log.find("# MENU BUTTON: create")) +
                              "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open distance table\r\n"
                              "     # FILE NAME:\r\n        CATCH.011\r\n     # FOLDER NAME:\r\n        " +
                              folder.str() + "/\r\n# END FILE OPEN SECTION\r\n";
    std::string section = log.substr(surface, log.find("# END MODEL SECTION", surface) - surface);
    section.replace(section.find("POWER"), 5, "EXPONENTIAL");
    section.replace(section.find("PARAMETER:\r\n        1"), 22, "PARAMETER:\r\n        -7");
    auto before = test::folder_files(folder.str());
    before.erase("run.out");
    before.erase("run.err");
    EXPECT_EQ(test::replay_program(folder, "surface.flg", opens + section + "# END MODEL SECTION\r\n"), 1);
    EXPECT_THAT(test::read_file(folder.file("surface_run.txt")),
                testing::HasSubstr("# DISTANCE DECAY PARAMETER: -7 in MODEL SECTION: Initial Beta Value too small; "
                                   "conflicts with longest distance"));
    const auto after = test::folder_files(folder.str());
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", bytes) << name;
}

// Second best distance and statistics at reach 7, and the Pareto cover set
// at 6, on the line fixture.
TEST(SecondBestReplay, DistancesStatisticsAndCoverSetReplayToTheirFieldsTwice)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("secondbest_replay.flg", folder);
    const std::string origins = folder.file("ORIGS001.DBF"), centres = folder.file("DESTS001.DBF");
    const auto prepare = [&] {
        test::place_table(origins, test::origins3, "W");
        test::place_table(centres, test::destinations3, "CAP");
    };
    using V = std::vector<double>;
    const auto check = [&] {
        EXPECT_THAT(test::numbers(origins, "FBDISTAN"), testing::ElementsAre(2, 1, 1));
        EXPECT_THAT(test::numbers(origins, "SBDISTAN"), testing::ElementsAre(6, 3, -1));
        EXPECT_THAT(test::numbers(centres, "SBAVRDIS"),
                    testing::Pointwise(testing::DoubleNear(1E-6), V{11. / 6, 11. / 6, 4. / 3}));
        EXPECT_THAT(test::numbers(centres, "SBWCSDIS"), testing::ElementsAre(6, 3, 0));
        EXPECT_THAT(test::numbers(centres, "SBUNIDEM"), testing::ElementsAre(0, 0, 30));
        EXPECT_THAT(test::numbers(centres, "PARCDOMI"), testing::ElementsAre(0, 1, 1));
        EXPECT_THAT(test::numbers(centres, "PARCEQUA"), testing::ElementsAre(2, 2, 1));
    };
    test::replay_twice(folder, "secondbest.flg", log, prepare, check, {"ORIGS001.DBF", "DESTS001.DBF"});
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A table's backup that the catchment or the proximity count holds before it
// writes, when it is a FIFO, a device or a folder, ends the run at once
// naming it: the hold never waits on it.
TEST(HeldBackupReplay, ABackupThatIsNoPlainFileEndsTheRunAtOnceNamingIt)
{
    test::TempFolder folder;
    const std::string catchment = test::fixture_log("catchment_replay.flg", folder);
    const std::string measures = test::fixture_log("measures_replay.flg", folder);
    const std::size_t count = measures.find("# BEGIN MODEL SECTION", measures.find("regular proximity count") - 80);
    const std::string proximity = measures.substr(0, measures.find("# BEGIN MODEL SECTION")) +
                                  measures.substr(count, measures.find("# END MODEL SECTION", count) + 21 - count);
    ASSERT_NE(proximity.find("regular proximity count"), std::string::npos);
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
    } plants[] = {
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a device", [](const std::string& at) { std::filesystem::create_symlink("/dev/zero", at); }},
        {"a folder", [](const std::string& at) { std::filesystem::create_directory(at); }},
    };
    const auto catchment_tables = [&] {
        test::place_table(folder.file("ORIGS001.DBF"), test::origins3, "W");
        test::place_table(folder.file("DESTS001.DBF"), test::destinations3, "CAP");
    };
    const struct {
        const char* command;
        std::string log;
        std::function<void()> prepare;
    } commands[] = {
        {"the catchment", catchment, catchment_tables},
        {"the proximity count", proximity, [&] { measure_tables(folder); }},
    };
    for (const auto& [command, log, prepare] : commands) {
        for (const auto& plant : plants) {
            SCOPED_TRACE(std::string(plant.what) + " held by " + command);
            prepare();
            const std::string backup = folder.file("DESTS001.BAK");
            std::filesystem::remove_all(backup);
            plant.plant(backup);
            test::write_file(folder.file("case.flg"), log);
            const int pid =
                test::spawn_quorvan({"/DIR", folder.str(), "/RUN", folder.file("case.flg"), "/MUTE"}, folder, "run");
            const int status = test::wait_status_within(pid, 60);
            ASSERT_NE(status, -2) << "the run waited";
            const std::string said = test::read_file(folder.file("case_run.txt"));
            EXPECT_EQ(status, 1) << said;
            EXPECT_NE(said.find("DESTS001.BAK is " + std::string(plant.what) + ", not a plain file"), std::string::npos)
                << said;
            std::filesystem::remove_all(backup);
        }
    }
}

} // namespace
} // namespace qv
