// Dissolve and generalise end to end: the real program replays a Full log
// that dissolves and generalises an area map and a line map, twice, with
// the same bytes; and a section the program wrote replays into the same
// result.
#include "dissolve/dissolve.h"
#include "platform/outputpass.h"

#include "bna/linemap.h"
#include "flowstats/state.h"
#include "geometry/fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <set>
#include <sys/resource.h>

namespace qv {
namespace {

class DissolveReplay : public test::ProgramTest {
protected:
    // The L and S map with V = "X" for both, and NET.006 of three lines
    // (the first two "A", the closed third "B").
    void maps(const test::TempFolder& folder)
    {
        test::polygon_map(folder, test::l_and_s);
        const HeldRewrite w_as_another_program(folder.file("REGIONS1.DBF"));
        dbase::TableWriter w(folder.file("REGIONS1.DBF"),
                             {dbase::character_field("LABEL", 32), dbase::character_field("V", 10)});
        w.append({std::string("L"), std::string("X")});
        w.append({std::string("S"), std::string("X")});
        w.commit();
        std::string input = folder.file("net.bna");
        std::string output = folder.file("NET.006");
        test::write_file(input, "\"L1\",\"\",-4\r\n0,0\r\n1,2\r\n2,0\r\n3,0\r\n\"L2\",\"\",-2\r\n3,0\r\n5,0\r\n"
                                "\"L3\",\"\",-5\r\n10,0\r\n10,2\r\n12,2\r\n12,0\r\n10,0\r\n");
        BNA2QV_line_effe(input, output);
        const HeldRewrite t_as_another_program(folder.file("NET00003.DBF"));
        dbase::TableWriter t(folder.file("NET00003.DBF"),
                             {dbase::numeric_field("LINE-ID", 8, 0), dbase::character_field("V", 10)});
        t.append({1.0, std::string("A")});
        t.append({2.0, std::string("A")});
        t.append({3.0, std::string("B")});
        t.commit();
    }
    int run(const test::TempFolder& folder)
    {
        maps(folder);
        return test::replay_program(folder, "dissolve.flg", test::fixture_log("dissolve_replay.flg", folder));
    }
};

TEST_F(DissolveReplay, TheProgramReplaysBothCommandsAlikeTwice)
{
    test::TempFolder first, second;
    ASSERT_EQ(run(first), 0) << test::read_file(first.file("run.err"));
    ASSERT_EQ(run(second), 0) << test::read_file(second.file("run.err"));
    EXPECT_EQ(test::read_file(first.file("joined.bna")).substr(0, 15), "\"1\",\"A\",-5\r\n0,0");
    EXPECT_EQ(test::read_file(first.file("simple.bna")).substr(0, 19), "\"L1\",-2\r\n0,0\r\n3,0\r\n");
    for (const char* file : {"merged.001", "merged.005", "merged.006", "MERGED01.DBF", "gen.005", "gen.006",
                             "GEN00001.DBF", "joined.bna", "simple.bna"})
        EXPECT_EQ(test::read_file(first.file(file)), test::read_file(second.file(file))) << file;
    EXPECT_EQ(test::column(first.file("MERGED01.DBF"), "LABEL"), std::vector<std::string>{"X"});
}

TEST_F(DissolveReplay, AWrittenSectionReplaysIntoTheSameResult)
{
    maps(workspace);
    test::open_file(open_title::map, workspace.file("regions.006"));
    log_open();
    menubutton_dump("&Boundaries");
    flowstats.attribute_field = "V";
    shell.result_file_path = workspace.file("merged.bna");
    dissolve_effe();
    const std::string log = log_close();
    ASSERT_EQ(shell.abort_flag, 0);
    const std::string section = log.substr(log.find("# BEGIN DISSOLVE SECTION"));
    EXPECT_NE(section.find("# DISSOLVE OPTION:\r\n        boundaries\r\n"), std::string::npos) << section;
    EXPECT_NE(section.find("# DISSOLVE FIELD:\r\n        V\r\n"), std::string::npos) << section;
    const std::string written = test::read_file(workspace.file("merged.bna"));
    std::filesystem::remove(workspace.file("merged.bna"));
    flowstats.attribute_field.clear();
    shell.current_command.clear();
    replay_from_menu(section);
    EXPECT_EQ(test::read_file(workspace.file("merged.bna")), written) << report_text();
}

// A value of the map's FILE OPEN or of the DISSOLVE section that no command
// can take halts the run at its key, naming key and value, with every file
// as it was; an empty folder is the workspace.
TEST_F(DissolveReplay, ValuesNoDissolveTakesAreRefusedAtTheKey)
{
    const std::string huge(100000, '9');
    const struct {
        const char* key;
        std::string value;
        std::string says; // "" for a run that succeeds
        const char* halt = "Invalid value in batch file:";
    } cases[] = {
        {"FOLDER NAME:", "", ""},
        {"FILE NAME:", "", "FILE OPEN SECTION: a file is opened by its name"},
        // A folder's name, however long its digits, is a name, not a number;
        // one longer than any name is refused, shown by its beginning.
        {"FOLDER NAME:", huge,
         "FILE OPEN SECTION: a name of a file, folder, table or field holds at most 255 "
         "characters"},
        {"DISSOLVE OPTION:", "", "DISSOLVE SECTION: a dissolve is of boundaries or pseudo nodes"},
        {"DISSOLVE OPTION:", "abc", "DISSOLVE SECTION: a dissolve is of boundaries or pseudo nodes"},
        {"DISSOLVE FIELD:", "", "DISSOLVE SECTION: a dissolve groups by a field of a name"},
        {"DISSOLVE FIELD:", "abc", "DISSOLVE SECTION: the table "},
        {"OUTPUT FOLDER:", "abc", "DISSOLVE SECTION: there is no such folder"},
        {"OUTPUT FOLDER:", "\xFF\xFE", "DISSOLVE SECTION: there is no such folder"},
        {"OUTPUT FILE:", "", "DISSOLVE SECTION: a dissolve writes a file of a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value.substr(0, 20));
        test::TempFolder ws;
        maps(ws);
        const auto key = [&](const char* name, const std::string& value) {
            return std::string("     # ") + name + "\r\n        " + (name == std::string(c.key) ? c.value : value) +
                   "\r\n";
        };
        const std::string log =
            std::string(test::full_log_header) + "# BEGIN FILE OPEN SECTION\r\n" +
            key("FILE OPEN OPTION:", "open map file") + key("FILE NAME:", "regions.006") +
            key("FOLDER NAME:", ws.str() + "/") + "# END FILE OPEN SECTION\r\n# BEGIN DISSOLVE SECTION\r\n" +
            key("DISSOLVE OPTION:", "boundaries") + key("DISSOLVE FIELD:", "V") + key("OUTPUT FOLDER:", ".") +
            key("OUTPUT FILE:", "merged.bna") + "# END DISSOLVE SECTION\r\n";
        const auto before = test::folder_files(ws.str());
        const int status = test::replay_program(ws, "run.flg", log);
        const std::string report = test::read_file(ws.file("run_run.txt"));
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report.substr(0, 2000);
        if (c.says.empty()) {
            EXPECT_EQ(status, 0) << report;
            EXPECT_TRUE(std::filesystem::exists(ws.file("merged.bna")));
            continue;
        }
        EXPECT_EQ(status, 1);
        const std::string shown =
            c.value == huge ? c.value.substr(0, 1000) + "... (100000 characters) in " + c.says : c.value;
        EXPECT_NE(report.find(std::string(c.halt) + "\r\n# " + c.key + " " + shown), std::string::npos)
            << report.substr(0, 2000);
        EXPECT_EQ(report.find("Invalid number"), std::string::npos);
        if (c.value.size() < 900) {
            EXPECT_NE(report.find("# " + std::string(c.key) + " " + c.value + " in " + c.says), std::string::npos)
                << report;
        }
        auto after = test::folder_files(ws.str());
        for (const char* own : {"run.flg", "run_run.txt", "run.out", "run.err"})
            after.erase(own);
        EXPECT_EQ(after, before);
    }
}

TEST_F(DissolveReplay, TheSampleJoinsTheRoadsAndSimplifiesTheZones)
{
    const std::filesystem::path sample = std::filesystem::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        std::filesystem::copy_file(sample / name, workspace.path() / name);
    const int status = test::wait_status(test::spawn_quorvan(
        {"/DIR", workspace.str(), "/RUN", workspace.file("region.flg"), "/MUTE"}, workspace, "sample"));
    ASSERT_EQ(status, 0) << test::read_file(workspace.file("region_run.txt"));
    const std::string report = test::read_file(workspace.file("region_run.txt"));
    // The four corner centres are the roads' only nodes where two meet.
    EXPECT_NE(report.find("Number of pseudo-nodes removed: 4"), std::string::npos) << report;
    EXPECT_NE(report.find("Number of coordinate pairs reduced from 108 to 98"), std::string::npos)
        << "the ten bends go";
    const auto edges_and_areas = [](const std::string& map) {
        mapfile_open(map, mapfile_mode::read);
        const auto counts =
            std::pair{member_record_count(mapfile_number::edges), member_record_count(mapfile_number::areas)};
        mapfile_close();
        return counts;
    };
    EXPECT_EQ(edges_and_areas(workspace.file("SIMPLE.006")), edges_and_areas(workspace.file("REGION.006")));
}

// A result keeps the name the user gave, and a replayed FILE OPEN opens it
// in the folder its section names, not a set of that name in the workspace.
TEST_F(DissolveReplay, AResultKeepsItsNameAndReopensFromItsFolder)
{
    maps(workspace);
    test::TempFolder elsewhere;
    // A decoy of the same name in the workspace: the L and S map, two areas.
    for (char d : std::string("123456"))
        std::filesystem::copy_file(workspace.file(std::string("regions.00") + d),
                                   workspace.file(std::string("diss2.00") + d));
    std::filesystem::copy_file(workspace.file("REGIONS1.DBF"), workspace.file("DISS2001.DBF"));
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    const auto open = [&](const std::string& name, const std::string& folder) {
        return "# BEGIN FILE OPEN SECTION\r\n" + key("FILE OPEN OPTION:", "open map file") + key("FILE NAME:", name) +
               key("FOLDER NAME:", folder + "/") + "# END FILE OPEN SECTION\r\n";
    };
    const std::string log =
        std::string(test::full_log_header) + open("regions.006", workspace.str()) + "# BEGIN DISSOLVE SECTION\r\n" +
        key("DISSOLVE OPTION:", "boundaries") + key("DISSOLVE FIELD:", "V") +
        key("OUTPUT FOLDER:", elsewhere.str() + "/") + key("OUTPUT FILE:", "diss2.006") + "# END DISSOLVE SECTION\r\n" +
        open("diss2.006", elsewhere.str()) + "# BEGIN GENERALIZE SECTION\r\n" +
        key("GENERALIZE METHOD:", "enhanced douglas-peuker(poiker)") + key("GENERALIZE TOLERANCE:", "1") +
        key("OUTPUT FOLDER:", workspace.str() + "/") + key("OUTPUT FILE:", "gen.006") + "# END GENERALIZE SECTION\r\n";
    ASSERT_EQ(test::replay_program(workspace, "reopen.flg", log), 0) << test::read_file(workspace.file("run.err"));
    for (char d : std::string("123456")) {
        EXPECT_TRUE(std::filesystem::exists(elsewhere.file(std::string("diss2.00") + d))) << d;
        EXPECT_FALSE(std::filesystem::exists(elsewhere.file(std::string("DISS2.00") + d))) << d;
    }
    EXPECT_EQ(test::column(workspace.file("GEN00001.DBF"), "LABEL"), std::vector<std::string>{"X"})
        << "the dissolved map of one area was generalised, not the decoy of two";

    // Found in any letter case, as the program's other files are.
    const std::string again = std::string(test::full_log_header) + open("DISS2.006", elsewhere.str());
    EXPECT_EQ(test::replay_program(workspace, "again.flg", again), 0) << test::read_file(workspace.file("run.err"));
}

// The dissolves' work files are the run's own: a user's files of the names
// that older work files had stay as they were, and nothing of the run is
// left in the workspace once it ends.
TEST_F(DissolveReplay, AUsersFilesOfWorkFileNamesSurviveBothDissolves)
{
    const std::map<std::string, std::string> own = {
        {"tyd.bna", "\"mine\",1\r\n1,2\r\n"}, {"tyd.err", "my notes\r\n"}, {"tyd_Err.bna", "\"x\",1\r\n0,0\r\n"}};
    for (const auto& [name, bytes] : own)
        test::write_file(workspace.file(name), bytes);
    ASSERT_EQ(run(workspace), 0) << test::read_file(workspace.file("run.err"));
    EXPECT_EQ(test::read_file(workspace.file("joined.bna")).substr(0, 15), "\"1\",\"A\",-5\r\n0,0");
    EXPECT_EQ(test::column(workspace.file("MERGED01.DBF"), "LABEL"), std::vector<std::string>{"X"});
    for (const auto& [name, bytes] : own)
        EXPECT_EQ(test::read_file(workspace.file(name)), bytes) << name;
    for (const auto& entry : std::filesystem::directory_iterator(workspace.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".~")) << entry.path();
}

// An entry of .004 that breaks its ring (edge 1 walked backwards, say,
// where the ring goes on from elsewhere) is named with the ring, both ends of
// the break and what each entry says, not as an overlap of polygons; nothing
// in the folder changes.
TEST_F(DissolveReplay, ABrokenRingIsNamedByItsEntriesNotAsAnOverlap)
{
    maps(workspace);
    const std::string log = std::string(test::full_log_header) + "# BEGIN FILE OPEN SECTION\r\n" +
                            "     # FILE OPEN OPTION:\r\n        open map file\r\n" +
                            "     # FILE NAME:\r\n        regions.006\r\n" + "     # FOLDER NAME:\r\n        " +
                            workspace.str() + "/\r\n# END FILE OPEN SECTION\r\n# BEGIN DISSOLVE SECTION\r\n" +
                            "     # DISSOLVE OPTION:\r\n        boundaries\r\n" +
                            "     # DISSOLVE FIELD:\r\n        LABEL\r\n" + "     # OUTPUT FOLDER:\r\n        " +
                            workspace.str() + "/\r\n" +
                            "     # OUTPUT FILE:\r\n        broken.006\r\n# END DISSOLVE SECTION\r\n";
    const std::string entries = test::read_file(workspace.file("regions.004"));
    const std::set<std::string> own = {"broken.flg", "broken_run.txt", "run.out", "run.err"};
    const struct {
        std::size_t entry; // from 1
        std::int32_t value;
    } cases[] = {{2, -1}, {4, -1}, {5, -1}, {7, -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entry) + " = " + std::to_string(c.value));
        std::string damaged = entries;
        ASSERT_LE(c.entry * 4, damaged.size());
        for (std::size_t b = 0; b < 4; ++b)
            damaged[(c.entry - 1) * 4 + b] = static_cast<char>(static_cast<std::uint32_t>(c.value) >> (8 * b));
        test::write_file(workspace.file("regions.004"), damaged);
        const auto before = test::folder_files(workspace.str());
        EXPECT_EQ(test::replay_program(workspace, "broken.flg", log), 1);
        const std::string report = test::read_file(workspace.file("broken_run.txt"));
        const std::string said = "entry " + std::to_string(c.entry) + ", " + std::to_string(c.value) + ", walks edge " +
                                 std::to_string(std::abs(c.value)) +
                                 (c.value < 0 ? " from its last vertex to its first" : "");
        EXPECT_NE(report.find("Map file REGIONS.006 is damaged: ring "), std::string::npos) << report;
        EXPECT_NE(report.find("breaks between its edge entries"), std::string::npos) << report;
        EXPECT_NE(report.find(said), std::string::npos) << said << "\n" << report;
        EXPECT_EQ(report.find("polygon duplication"), std::string::npos) << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        const auto after = test::folder_files(workspace.str());
        for (const auto& [name, bytes] : after)
            if (!own.count(name)) {
                EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name << " written or changed";
            }
        // The fixture's own conversion left its work file for a run to sweep.
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(own.count(name) || name.ends_with(".tyd") || after.count(name)) << name << " went";
    }
}

// A dissolve killed while its work file stands (in the algorithm, in the
// rebuild of the map file set) leaves it to the end-of-run sweep of any
// later run, which takes it; the user's files of the old work names stay.
// A disk that fills while the dissolved boundaries are written names the
// output the user asked for, not the program's own work file.
TEST_F(DissolveReplay, AFullDiskNamesTheOutputNotItsWorkFile)
{
#if defined(__SANITIZE_THREAD__)
    // The sanitizer's runtime cannot start in a program whose files may not
    // grow past a few KiB: the program would end before its first line.
    GTEST_SKIP() << "no file size limit under ThreadSanitizer";
#endif
    // One area of 400 vertices: its boundary outgrows the limit below, the
    // report up to it does not.
    std::string ring = "\"R\",\"1\",401\r\n";
    for (int k = 0; k <= 400; ++k) {
        const double a = 2 * 3.14159265358979 * (k % 400) / 400;
        ring += std::to_string(1000 + 900 * std::cos(a)) + "," + std::to_string(1000 + 900 * std::sin(a)) + "\r\n";
    }
    test::polygon_map(workspace, ring);
    const HeldRewrite w_as_another_program(workspace.file("REGIONS1.DBF"));
    dbase::TableWriter w(workspace.file("REGIONS1.DBF"),
                         {dbase::character_field("LABEL", 32), dbase::character_field("V", 10)});
    w.append({std::string("R"), std::string("X")});
    w.commit();
    const std::string log = std::string(test::full_log_header) +
                            "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
                            "     # FILE NAME:\r\n        regions.006\r\n     # FOLDER NAME:\r\n        " +
                            workspace.str() +
                            "/\r\n# END FILE OPEN SECTION\r\n# BEGIN DISSOLVE SECTION\r\n     # DISSOLVE OPTION:\r\n"
                            "        boundaries\r\n     # DISSOLVE FIELD:\r\n        V\r\n     # OUTPUT FOLDER:\r\n"
                            "        .\r\n     # OUTPUT FILE:\r\n        merged.006\r\n# END DISSOLVE SECTION\r\n";
    test::write_file(workspace.file("full.flg"), log);
    test::program_path(workspace); // made before the limit holds
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // A write past the limit fails with EFBIG instead of ending the program.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{2048, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    const int pid =
        test::spawn_quorvan({"/DIR", workspace.str(), "/RUN", workspace.file("full.flg"), "/MUTE"}, workspace, "run");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(test::wait_status(pid), 1);
    const std::string report = test::read_file(workspace.file("full_run.txt"));
    EXPECT_NE(report.find("Disk full: " + workspace.file("merged.006")), std::string::npos) << report;
    EXPECT_EQ(report.find("dissolve.bna"), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(workspace.file("merged.006")));
}

TEST_F(DissolveReplay, AKilledDissolveLeavesNothingALaterRunKeeps)
{
    maps(workspace);
    test::write_file(workspace.file("tyd.bna"), "\"mine\",1\r\n1,2\r\n");
    test::write_file(workspace.file("tyd.err"), "my notes\r\n");
    const std::string log = std::string(test::full_log_header) +
                            "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
                            "     # FILE NAME:\r\n        regions.006\r\n     # FOLDER NAME:\r\n        " +
                            workspace.str() +
                            "/\r\n# END FILE OPEN SECTION\r\n# BEGIN DISSOLVE SECTION\r\n"
                            "     # DISSOLVE OPTION:\r\n        boundaries\r\n     # DISSOLVE FIELD:\r\n        V\r\n"
                            "     # OUTPUT FOLDER:\r\n        " +
                            workspace.str() +
                            "/\r\n     # OUTPUT FILE:\r\n"
                            "        merged.006\r\n# END DISSOLVE SECTION\r\n";
    const auto left = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(workspace.path()))
            if (entry.path().filename().string().starts_with(".~"))
                names.push_back(entry.path().filename().string());
        return names;
    };
    int work_files_seen = 0;
    for (const char* kill : {"record_write:1", "record_write:4", "progress:2", "progress:6"}) {
        SCOPED_TRACE(kill);
        test::write_file(workspace.file("kill.flg"), log);
        test::SpawnOptions options;
        options.environment.push_back(std::string("QUORVAN_KILL_AT=") + kill);
        EXPECT_EQ(
            test::wait_status(test::spawn_quorvan(
                {"/DIR", workspace.str(), "/RUN", workspace.file("kill.flg"), "/MUTE"}, workspace, "kill", options)),
            128 + SIGKILL);
        for (const std::string& name : left())
            work_files_seen += name.find("dissolve.bna") != std::string::npos ? 1 : 0;
        ASSERT_EQ(test::replay_program(workspace, "later.flg", test::full_log_header), 0);
        EXPECT_EQ(left(), std::vector<std::string>{});
        EXPECT_EQ(test::read_file(workspace.file("tyd.bna")), "\"mine\",1\r\n1,2\r\n");
        EXPECT_EQ(test::read_file(workspace.file("tyd.err")), "my notes\r\n");
    }
    EXPECT_GT(work_files_seen, 0) << "no kill came while the work file stood";
}

} // namespace
} // namespace qv
