// A Full log of File Open commands replayed through the real executable:
// the map file set in an older layout is upgraded as the stored reply says,
// location and flow files load, and a missing file or a map file set the
// version check refuses ends the run with a failure.
#include "mapfiles_test_support.h"
#include "old_layouts.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace fs = std::filesystem;

namespace qv {
namespace {

class OpenReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copy_fixtures(ws, {"TOWNS001.DBF", "TRIPS002.DBF"});
        test::write_roads_before_55(ws, 5.2f);
        std::string log = test::fixture_log("open_files.flg", ws);
        batch = ws.file("open_files.flg");
        test::write_file(batch, log);
    }
    // Runs the program on the batch without a display; the exit status.
    int run() { return test::wait_status(test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run")); }
    std::string report() const { return test::read_file(ws.file("open_files_run.txt")); }

    // The log with the stored reply to the upgrade question replaced.
    void reply(const std::string& answer)
    {
        std::string log = test::read_file(batch);
        const std::string stored = "     # BEGIN REPLY\r\n        Yes\r\n";
        const auto at = log.find(stored);
        ASSERT_NE(at, std::string::npos);
        log.replace(at, stored.size(), "     # BEGIN REPLY\r\n        " + answer + "\r\n");
        test::write_file(batch, log);
    }

    test::TempFolder ws;
    std::string batch;
};

TEST_F(OpenReplay, FullLogOpensAndUpgradesEveryFile)
{
    fs::copy_file(ws.file("TOWNS001.DBF"), ws.file("GONE0001.DBF"));
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    const std::string text = report();
    std::size_t sections = 0;
    for (std::size_t at = 0; (at = text.find("Processing FILE OPEN SECTION...", at)) != std::string::npos; ++at)
        ++sections;
    EXPECT_EQ(sections, 5u) << text;
    EXPECT_NE(text.find("processed successfully!"), std::string::npos) << text;
    EXPECT_EQ(test::read_file(ws.file("roads.005")), test::fixture_bytes("roads.005"));
    EXPECT_EQ(test::read_file(ws.file("roads.006")), test::with_marker(test::fixture_bytes("roads.006"), -5.5f, 2.0f));
}

// A map file set that cannot be used halts the replay at its section: the
// rest of the log would run on a map that is not there.
TEST_F(OpenReplay, RefusedMapSetHaltsTheRunAsAFailure)
{
    fs::copy_file(ws.file("TOWNS001.DBF"), ws.file("GONE0001.DBF"));
    const std::string vertices = test::read_file(ws.file("roads.006"));
    const struct {
        const char* name;
        std::string set; // the .006 member
        const char* told;
    } cases[] = {
        {"unusable", test::with_marker(vertices, 5.2f, 1.0f), "File too old: Map file ROADS.006"},
        {"test version", test::with_marker(vertices, 5.0f, 2.0f), "File suspect: Map file ROADS.006"},
        {"unreadable version record", vertices.substr(0, 10), "non-fatal error"},
    };
    for (const auto& c : cases) {
        test::write_file(ws.file("roads.006"), c.set);
        EXPECT_EQ(run(), 1) << c.name << "\n" << test::read_file(ws.file("run.err"));
        const std::string text = report();
        EXPECT_NE(text.find(c.told), std::string::npos) << c.name << "\n" << text;
        const std::string opened = "Processing FILE OPEN SECTION...";
        EXPECT_EQ(text.find(opened, text.find(opened) + 1), std::string::npos)
            << c.name << ": no section after the map's runs\n"
            << text;
        EXPECT_NE(text.find("processing aborted!"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(test::read_file(ws.file("roads.006")), c.set) << c.name;
    }
}

// Declining the upgrade by the stored reply is an answer, not a failure:
// the set stays as it was and the replay goes on.
TEST_F(OpenReplay, DeclinedUpgradeEndsTheRunAsUsual)
{
    fs::copy_file(ws.file("TOWNS001.DBF"), ws.file("GONE0001.DBF"));
    const std::string edges = test::read_file(ws.file("roads.005"));
    reply("No");
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();
    EXPECT_EQ(test::read_file(ws.file("roads.005")), edges);
}

TEST_F(OpenReplay, MissingFileEndsTheRunWithAFailure)
{
    EXPECT_EQ(run(), 1) << test::read_file(ws.file("run.err"));
    const std::string text = report();
    EXPECT_NE(text.find("Halted in: FILE OPEN SECTION"), std::string::npos) << text;
    EXPECT_NE(text.find("File missing from directory:\r\n" + ws.file("GONE0001.DBF")), std::string::npos) << text;
    EXPECT_EQ(text.find("processed successfully!"), std::string::npos);
}

// A map file set with a member cut short, inside a record or at a record
// boundary, is refused when opened, naming the member, and the run fails
// before any command works on what is left; the members stay as they were.
TEST(TruncatedMapReplay, SetWithAMemberCutShortFailsTheRun)
{
    const struct {
        const char* set;
        const char* member;
        std::size_t kept; // bytes left of the member
        const char* told;
    } cases[] = {
        {"square", "square.001", 134, "SQUARE.001 ends inside a record: 134 bytes in records of 68 bytes"},
        // Cut at a record boundary: the ring entries tell that areas are gone.
        {"square", "square.001", 68, "SQUARE.001 ends early: SQUARE.002 holds 3 ring entries, its areas take 2"},
        {"square", "square.001", 0, "SQUARE.001 ends early: SQUARE.002 holds 3 ring entries, its areas take 0"},
        {"square", "square.002", 10, "SQUARE.002 ends inside a record: 10 bytes in records of 4 bytes"},
        {"square", "square.006", 101, "SQUARE.006 ends inside a record: 101 bytes in records of 8 bytes"},
        {"roads", "roads.003", 190, "ROADS.003 ends inside a record: 190 bytes in records of 48 bytes"},
        {"roads", "roads.004", 22, "ROADS.004 ends inside a record: 22 bytes in records of 4 bytes"},
        {"roads", "roads.005", 130, "ROADS.005 ends inside a record: 130 bytes in records of 64 bytes"},
        {"roads", "roads.005", 128, "edge entry 4 refers to edge 3 of ROADS.005, which holds 2"},
        {"roads", "roads.006", 80, "edge 3 refers to vertices 9 to 11 of ROADS.006, which holds 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " cut to " + std::to_string(c.kept) + " bytes");
        test::TempFolder ws;
        test::copy_map_set(ws, c.set, std::string(c.set) == "square" ? "123456" : "3456");
        const std::string cut = test::read_file(ws.file(c.member)).substr(0, c.kept);
        test::write_file(ws.file(c.member), cut);
        const std::string log = std::string(test::full_log_header) +
                                "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
                                "     # FILE NAME:\r\n        " +
                                c.set + ".006\r\n     # FOLDER NAME:\r\n        " + ws.str() +
                                "/\r\n# END FILE OPEN SECTION\r\n";
        EXPECT_EQ(test::replay_program(ws, "open_map.flg", log), 1) << test::read_file(ws.file("run.err"));
        const std::string text = test::read_file(ws.file("open_map_run.txt"));
        EXPECT_NE(text.find("Map file " + to_upper(c.set) + ".006 is damaged: " + c.told), std::string::npos) << text;
        EXPECT_EQ(text.find("processed successfully!"), std::string::npos) << text;
        EXPECT_EQ(test::read_file(ws.file(c.member)), cut);
    }
}

// Damage to the indexes of a set (a span that runs backwards or into the
// header records, two areas taking the same rings, a ring named twice the
// same way or by no entry, a version record no release wrote, an object
// type that does not fit the members) is refused when the set is opened,
// naming the member, the record and the fault; the members stay as they were.
TEST(DamagedIndexReplay, TheMemberTheRecordAndTheFaultAreNamed)
{
    const auto long_at = [](std::size_t offset, std::int32_t value) {
        return [offset, value](std::string b) {
            std::memcpy(b.data() + offset, &value, 4);
            return b;
        };
    };
    const auto single_at = [](std::size_t offset, float value) {
        return [offset, value](std::string b) {
            std::memcpy(b.data() + offset, &value, 4);
            return b;
        };
    };
    const struct {
        const char* set;
        const char* member;
        std::function<std::string(std::string)> damage;
        const char* told;
    } cases[] = {
        {"square", "square.005", long_at(36, 3),
         "Map file SQUARE.006 is damaged: edge 1 of SQUARE.005 refers to vertices 4 to 3 of SQUARE.006: its end "
         "comes before its start"},
        {"square", "square.005", long_at(64 + 32, 2),
         "Map file SQUARE.006 is damaged: edge 2 of SQUARE.005 refers to vertices 2 to 9 of SQUARE.006, whose "
         "records 1 to 3 are its extent and version"},
        {"roads", "roads.005", long_at(32, 3),
         "Map file ROADS.006 is damaged: edge 1 of ROADS.005 refers to vertices 3 to 5 of ROADS.006, whose records 1 "
         "to 3 are its extent and version"},
        {"square", "square.001", long_at(68 + 32, 2),
         "Map file SQUARE.006 is damaged: area 2 of SQUARE.001 refers to rings 2 to 3 of SQUARE.002, which area 1 "
         "takes too (rings 1 to 2)"},
        {"square", "square.002", long_at(8, -2),
         "Map file SQUARE.006 is damaged: ring entries 2 and 3 of SQUARE.002 both name ring 2 of SQUARE.003 as a "
         "hole"},
        {"square", "square.002", long_at(0, 2),
         "Map file SQUARE.006 is damaged: ring 2 of SQUARE.003 is named by more than two entries of SQUARE.002, the "
         "third is entry 3"},
        // A ring record more than the entries name.
        {"square", "square.003", [](std::string b) { return b + b.substr(48, 48); },
         "Map file SQUARE.006 is damaged: ring 3 of SQUARE.003 is named by no entry of SQUARE.002"},
        {"square", "square.006", single_at(16 + 4, -52893964.0f),
         "File unusable: Map file SQUARE.006 is damaged: its version record (record 3) holds 7.4 and -52893964, "
         "which is no version and object type of any release."},
        {"square", "square.006", single_at(16, std::numeric_limits<float>::quiet_NaN()),
         "File unusable: Map file SQUARE.006 is damaged: its version record (record 3) holds nan and 1"},
        {"roads", "roads.006", single_at(16 + 4, 1.0f),
         "roads.001 is missing, while ROADS.006 gives the object type of an area map (1); a line map has no "
         "roads.001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        test::TempFolder ws;
        test::copy_map_set(ws, c.set, std::string(c.set) == "square" ? "123456" : "3456");
        const std::string damaged = c.damage(test::read_file(ws.file(c.member)));
        test::write_file(ws.file(c.member), damaged);
        const std::string log = std::string(test::full_log_header) +
                                "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
                                "     # FILE NAME:\r\n        " +
                                c.set + ".006\r\n     # FOLDER NAME:\r\n        .\r\n# END FILE OPEN SECTION\r\n";
        EXPECT_EQ(test::replay_program(ws, "open_map.flg", log), 1) << test::read_file(ws.file("run.err"));
        const std::string text = test::read_file(ws.file("open_map_run.txt"));
        EXPECT_NE(text.find(c.told), std::string::npos) << text;
        EXPECT_EQ(text.find("processed successfully!"), std::string::npos) << text;
        EXPECT_EQ(test::read_file(ws.file(c.member)), damaged);
    }
}

// Names in a log and on the command line in another letter case than the
// files: the replay finds roads.006, towns001.dbf and its own log, as the
// program's readers and its reference check do.
TEST(OpenReplayInAnyCase, NamesInAnotherCaseOpenTheFilesThatAreThere)
{
    test::TempFolder ws;
    test::copy_map_set(ws, "roads", "3456");
    test::copy_fixtures(ws, {"TOWNS001.DBF"});
    fs::rename(ws.file("TOWNS001.DBF"), ws.file("towns001.dbf"));
    const auto open = [](const char* option, const char* name) {
        return std::string("# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        ") + option +
               "\r\n     # FILE NAME:\r\n        " + name + "\r\n     # FOLDER NAME:\r\n        .\r\n"
               "# END FILE OPEN SECTION\r\n";
    };
    test::write_file(ws.file("any_case.flg"), std::string(test::full_log_header) + open("open map file", "ROADS.006") +
                                                  open("open origin file", "Towns001.DBF"));
    const int status = test::wait_status(
        test::spawn_quorvan({"/DIR", ws.str(), "/RUN", ws.file("ANY_CASE.FLG"), "/MUTE"}, ws, "run"));
    std::string report;
    for (const auto& entry : fs::directory_iterator(ws.path()))
        if (to_lower(entry.path().filename().string()) == "any_case_run.txt")
            report = test::read_file(entry.path().string());
    EXPECT_EQ(status, 0) << test::read_file(ws.file("run.err")) << report;
    EXPECT_NE(report.find("processed successfully!"), std::string::npos) << report;
    EXPECT_FALSE(fs::exists(ws.file("ROADS.006"))) << "no second set is made";
}

} // namespace
} // namespace qv
