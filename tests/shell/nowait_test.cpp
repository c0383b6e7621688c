// Nothing that stands at a name makes a run wait or receives its bytes: a
// FIFO, a device or a folder where the report, the project list, a distance
// table's header or a table's backup is read or written is refused at once,
// naming the file and what it is, and the report is made anew and written
// only through the file it made. Replayed by the real program, each run is
// killed when it has not ended in time, so that one that waits fails
// instead of hanging.
#include "support/log_sections.h"
#include "support/test_env.h"

#include <filesystem>
#include <functional>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

using test::key;
using test::section;

std::string open_file(const std::string& option, const std::string& name)
{
    return section("FILE OPEN", key("FILE OPEN OPTION:", option) + key("FILE NAME:", name) + key("FOLDER NAME:", "."));
}

const std::string locations_open = open_file("open map file", "region.006") +
                                   open_file("open origin file", "REGION01.DBF") +
                                   open_file("open destination file", "REGION01.DBF");

// A gravity model whose results go into a field of the origins' table,
// which holds the table and its backup before it writes.
const std::string gravity_into_field = section(
    "MODEL", key("MODEL OPTION:", "unconstrained gravity model") + key("FIELD NAME ORIGIN ATTRACTIONS:", "LONGDIST") +
                 key("FIELD NAME DESTINATION ATTRACTIONS:", "LONGDIST") +
                 key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".25") +
                 key("BETA VALUE OPTION:", "FIXED") + key("CONVERGENCE CRITERION:", "1") +
                 key("FIELD NAME MODEL RESULTS:", "GRAVRES") + key("FIELD DECIMALS MODEL RESULTS:", "2"));

class NoWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
            fs::copy_file(std::string(test::fixtures_folder()) + "/../../examples/sample/" + name, folder.file(name));
        ASSERT_EQ(test::replay_program(folder, "sample.flg", test::read_file(folder.file("region.flg"))), 0)
            << test::read_file(folder.file("run.err"));
        for (const char* name : {"sample.flg", "sample_run.txt", "run.out", "run.err"})
            fs::remove(folder.file(name));
    }

    // Replays `body` as case.flg; its exit status, -2 when it had to be
    // killed after 60 seconds.
    int replay(const std::string& body)
    {
        test::write_file(folder.file("case.flg"), std::string(test::full_log_header) + body);
        const int pid =
            test::spawn_quorvan({"/DIR", folder.str(), "/RUN", folder.file("case.flg"), "/MUTE"}, folder, "run");
        return test::wait_status_within(pid, 60);
    }

    // What the run said: its report, if one was made, and its error output.
    std::string said() const
    {
        std::error_code ec;
        const std::string report = folder.file("case_run.txt");
        return (fs::is_regular_file(report, ec) ? test::read_file(report) : std::string()) +
               test::read_file(folder.file("run.err"));
    }

    test::TempFolder folder;
};

TEST_F(NoWait, WhatIsNoPlainFileAtANameARunOpensIsRefusedAtOnceNamingIt)
{
    const struct {
        const char* name; // where the plant stands
        const char* role;
        std::string body;
        bool fails; // the run fails, else it goes on without the file
    } names[] = {
        {"case_run.txt", "the run's report", locations_open, true},
        {"Quorvan.fpl", "the project list", locations_open, false},
        {"ZONES.010", "the header of the distance table a section opens",
         locations_open + open_file("open distance table", "ZONES.011"), true},
        {"REGION01.BAK", "the backup of a table a model writes its results into",
         locations_open + open_file("open distance table", "ZONES.011") + gravity_into_field, true},
    };
    for (const auto& name : names) {
        const std::string at = folder.file(name.name);
        const std::string kept = folder.file(std::string(name.name) + ".kept");
        std::error_code ec;
        fs::rename(at, kept, ec);
        for (const auto& plant : test::not_plain_files(false)) {
            SCOPED_TRACE(std::string(plant.what) + " as " + name.role);
            plant.plant(at);
            const int status = replay(name.body);
            ASSERT_NE(status, -2) << "the run waited";
            EXPECT_EQ(status, name.fails ? 1 : 0) << said();
            EXPECT_NE(said().find(std::string(name.name) + " is " + plant.what + ", not a plain file"),
                      std::string::npos)
                << said();
            EXPECT_EQ(said().find("Programming error"), std::string::npos) << said();
            fs::remove_all(at);
            fs::remove(folder.file("case_run.txt"));
        }
        if (fs::exists(kept))
            fs::rename(kept, at);
    }
}

// A member of a set that is no plain file (a link loop too) is refused
// naming that member, by every command that reads the set: the distance
// table's column and row indexes, a MIF's data file, a shapefile's index
// and table.
TEST_F(NoWait, AMemberOfASetThatIsNoPlainFileIsRefusedNamingIt)
{
    fs::copy_file(std::string(test::fixtures_folder()) + "/convert/foreign.MIF", folder.file("FOREIGN.MIF"));
    fs::copy_file(std::string(test::fixtures_folder()) + "/convert/foreign.MID", folder.file("FOREIGN.MID"));
    for (const char* member : {"shp", "shx", "dbf"})
        fs::copy_file(std::string(test::fixtures_folder()) + "/convert/areas." + member,
                      folder.file(std::string("areas.") + member));
    const std::string distances = locations_open + open_file("open distance table", "ZONES.011");
    const auto conversion = [](const std::string& option, const std::string& input, const std::string& output,
                               const std::string& keys) {
        return section("FILE CONVERSION", key("CONVERT OPTION:", option) + key("INPUT FOLDER:", ".") +
                                              key("INPUT FILE:", input) + key("OUTPUT FOLDER:", ".") +
                                              key("OUTPUT FILE:", output) + key("OUTPUT FILE MODE:", "Overwrite") +
                                              keys);
    };
    const std::string text_export = conversion("Quorvan Distance Table -> &text file", "ZONES.011", "PAIRS.TXT", "");
    const std::string dbase_export = conversion("Quorvan Distance Table -> &dBASE", "ZONES.011", "PAIRS2.DBF", "");
    const std::string proximity = section(
        "MODEL", key("MODEL OPTION:", "regular proximity count") + key("CLIENT FILE NAME:", "REGION01.DBF") +
                     key("COUNT OPTION:", "WEIGHT") + key("WEIGHT FIELD NAME:", "SIZE") +
                     key("CENTRE FILE NAME:", "REGION01.DBF") + key("MAXIMUM DISTANCE:", "5") +
                     key("FIELD NAME MODEL RESULTS:", "PRXCNT") + key("FIELD DECIMALS MODEL RESULTS:", "2"));
    const std::string from_mif =
        conversion("Map&Info (MIF) -> BNA", "FOREIGN.MIF", "FOREIGN.BNA",
                   key("NAME LABEL ITEM:", "name") + key("DATA TYPE LABEL ITEM:", "Char(20)"));
    const std::string from_shapes = conversion("&Arcview (Shape) -> BNA", "areas.shp", "AREAS.BNA",
                                               key("NAME LABEL ITEM:", "ZONE") + key("DATA TYPE LABEL ITEM:", "Text"));
    const struct {
        const char* member;
        const char* command;
        std::string body;
    } cases[] = {
        {"ZONES.014", "the gravity model", distances + gravity_into_field},
        {"ZONES.015", "the gravity model", distances + gravity_into_field},
        {"ZONES.014", "the text export", distances + text_export},
        {"ZONES.015", "the text export", distances + text_export},
        {"ZONES.014", "the dBASE export", distances + dbase_export},
        {"ZONES.015", "the dBASE export", distances + dbase_export},
        {"ZONES.014", "the proximity count", distances + proximity},
        {"ZONES.015", "the proximity count", distances + proximity},
        {"FOREIGN.MID", "the MIF conversion", from_mif},
        {"areas.shx", "the shapefile conversion", from_shapes},
        {"areas.dbf", "the shapefile conversion", from_shapes},
    };
    for (const auto& c : cases) {
        // With the member as it is, the command does its work.
        ASSERT_EQ(replay(c.body), 0) << c.command << ": " << said();
        fs::remove(folder.file("case_run.txt"));
        const std::string at = folder.file(c.member);
        const std::string kept = at + ".kept";
        fs::rename(at, kept);
        const std::string bytes = test::read_file(folder.file("REGION01.DBF"));
        for (const auto& plant : test::not_plain_files(true)) {
            SCOPED_TRACE(std::string(plant.what) + " at " + c.member + " for " + c.command);
            plant.plant(at);
            const int status = replay(c.body);
            ASSERT_NE(status, -2) << "the run waited";
            EXPECT_EQ(status, 1) << said();
            EXPECT_NE(said().find(at + " is " + plant.what + ", not a plain file"), std::string::npos) << said();
            EXPECT_EQ(said().find("Programming error"), std::string::npos) << said();
            EXPECT_EQ(test::read_file(folder.file("REGION01.DBF")), bytes);
            fs::remove_all(at);
            fs::remove(folder.file("case_run.txt"));
        }
        fs::rename(kept, at);
    }
}

// Another name of the file at the report's name keeps its bytes (here the
// project's import file); a name swapped for a link while the run goes
// sends nothing to the link's target: the rest of the report goes to the
// file the run made.
TEST_F(NoWait, TheReportIsMadeAnewAndWrittenOnlyThroughTheFileItMade)
{
    const std::string report = folder.file("case_run.txt"), import_file = folder.file("region.bna");
    const std::string import_bytes = test::read_file(import_file);
    fs::create_hard_link(import_file, report);
    ASSERT_EQ(replay(locations_open), 0) << said();
    EXPECT_EQ(test::read_file(import_file), import_bytes);
    EXPECT_FALSE(fs::equivalent(import_file, report));
    EXPECT_NE(test::read_file(report).find("processed successfully!"), std::string::npos) << said();

    const std::string kept = folder.file("kept.txt"), moved = folder.file("moved.txt");
    test::write_file(kept, "kept\n");
    test::write_file(folder.file("case.flg"), std::string(test::full_log_header) + locations_open);
    test::SpawnOptions options;
    options.environment.push_back("QUORVAN_KILL_AT=progress:1:stop");
    const int pid =
        test::spawn_quorvan({"/DIR", folder.str(), "/RUN", folder.file("case.flg"), "/MUTE"}, folder, "run", options);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    fs::rename(report, moved);
    fs::create_symlink(kept, report);
    ::kill(pid, SIGCONT);
    EXPECT_EQ(test::wait_status_within(pid, 60), 0) << test::read_file(folder.file("run.err"));
    EXPECT_EQ(test::read_file(kept), "kept\n");
    EXPECT_TRUE(fs::is_symlink(report));
    const std::string written = test::read_file(moved);
    EXPECT_TRUE(written.starts_with("Quorvan Progress Report ")) << written;
    EXPECT_NE(written.find("processed successfully!"), std::string::npos) << written;
}

} // namespace
} // namespace qv
