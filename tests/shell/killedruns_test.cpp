// Results killed at each rename of their commit, with the real program: then
// something else runs in the same folder (a run that ends and sweeps its
// work files, a table command, the same build again, a second copy while the
// first commits), and the next open and a model on the result see a whole
// set, the old one or the new one, never members of both.
#include "platform/dbase.h"
#include "shell/numtext.h"
#include "support/test_env.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace qv {
namespace {

using Files = std::map<std::string, std::string>;

std::string key(const std::string& name, const std::string& value)
{
    return "     # " + name + "\r\n        " + value + "\r\n";
}

std::string section(const std::string& name, const std::string& body)
{
    return "# BEGIN " + name + " SECTION\r\n" + body + "# END " + name + " SECTION\r\n";
}

class KilledRuns : public ::testing::Test {
public:
    static constexpr int killed = 128 + SIGKILL;

    void SetUp() override
    {
        fs::create_directory(root);
        dbase::TableWriter w(file("ZONES001.DBF"),
                             {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                              dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                              dbase::numeric_field("D", 8, 0)});
        const double p[5][4] = {{0, 0, 90, 89}, {3, 0, 80, 78}, {0, 4, 60, 64}, {6, 8, 44, 43}, {9, 1, 30, 30}};
        const char* labels[] = {"A", "B", "C", "D", "E"};
        for (int k = 0; k < 5; ++k)
            w.append({std::string(labels[k]), p[k][0], p[k][1], p[k][2], p[k][3]});
        w.commit();
    }
    // A table of another command, which remove_gone() changes.
    void other_table()
    {
        dbase::TableWriter other(file("OTHER.DBF"),
                                 {dbase::character_field("NAME", 8), dbase::numeric_field("GONE", 4, 0)});
        other.append({std::string("x"), 1.0});
        other.commit();
    }
    std::string remove_field(const std::string& table, const std::string& field) const
    {
        return section("REMOVE FIELDS", key("DATABASE FILE:", file(table)) +
                                            key("NUMBER OF FIELDS TO BE REMOVED:", "1") +
                                            key("LIST OF FIELDS TO BE REMOVED:", "\"" + field + "\""));
    }
    // A table command on another table of the folder, which ends normally.
    void unrelated_command()
    {
        other_table();
        EXPECT_EQ(run("other", remove_field("OTHER.DBF", "GONE")), 0) << report("other");
    }

    // Replays `body` as `name`.flg with the folder as workspace; `kill` arms
    // a kill point of the run ("commit_rename:3"). Its exit status.
    int run(const std::string& name, const std::string& body, const std::string& kill = {},
            const std::vector<std::string>& extra = {})
    {
        return test::wait_status(start(name, body, kill, extra));
    }
    int start(const std::string& name, const std::string& body, const std::string& kill = {},
              const std::vector<std::string>& extra = {}, const std::string& runtime = {})
    {
        const std::string log = file(name + ".flg");
        test::write_file(log, test::full_log_header + body);
        test::SpawnOptions options;
        if (!kill.empty())
            options.environment.push_back("QUORVAN_KILL_AT=" + kill);
        if (!runtime.empty())
            options.environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        std::vector<std::string> args = {"/DIR", dir(), "/RUN", log, "/MUTE"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::spawn_quorvan(args, folder, name, options);
    }
    std::string report(const std::string& name) const { return test::read_file(file(name + "_run.txt")); }

    std::string open(const std::string& option, const std::string& file) const
    {
        return section("FILE OPEN", key("FILE OPEN OPTION:", option) + key("FILE NAME:", file) +
                                        key("FOLDER NAME:", dir() + "/"));
    }
    std::string zones() const
    {
        return open("open origin file", "ZONES001.DBF") + open("open destination file", "ZONES001.DBF");
    }
    std::string airline(const std::string& table, int shortest) const
    {
        return section("CREATE AIRLINE DISTANCE TABLE",
                       key("SHORTEST DISTANCE:", std::to_string(shortest)) + key("IMPEDANCE UNIT:", "Meters") +
                           key("FOLDER OUTPUT FILE:", dir() + "/") + key("NAME OUTPUT FILE:", table + ".010") +
                           "     # BEGIN QUESTION\r\n        Airline distance matrix " + table +
                           " successfully created.\r\n        \r\n        Do you wish to add the distance matrix to "
                           "the current project?\r\n     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n"
                           "     # END REPLY\r\n");
    }
    // A calibrated model on the table `table`; its beta lands in CALIB.010.
    std::string calibrated(const std::string& table) const
    {
        return zones() + open("open distance table", table + ".011") +
               section("MODEL", key("MODEL OPTION:", "doubly constrained gravity model") +
                                    key("FIELD NAME ORIGIN CONSTRAINTS:", "O") +
                                    key("FIELD NAME DESTINATION CONSTRAINTS:", "D") +
                                    key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                                    key("DISTANCE DECAY PARAMETER:", ".5") + key("BETA VALUE OPTION:", "CALIBRATE") +
                                    key("DISTANCE DECAY PARAMETER:", ".5") + key("MEAN TRIP LENGTH:", "4.5") +
                                    key("CONVERGENCE CRITERION:", ".1") + key("QUORVAN TABLE MODEL RESULTS:", "CALIB"));
    }
    // The beta the calibrated model finds on the table as it stands; NaN
    // when the run fails.
    float model_beta(const std::string& table, const std::vector<std::string>& extra = {})
    {
        const int status = run("model", calibrated(table), {}, extra);
        EXPECT_EQ(status, 0) << report("model");
        if (status != 0)
            return NAN;
        const std::string header = test::read_file(file("CALIB.010"));
        const std::size_t at = header.find("\r\nmodpar.beta\r\n");
        if (at == std::string::npos)
            return NAN;
        const std::size_t from = at + 16;
        return text2single(header.substr(from, header.find("\r\n", from) - from));
    }
    Files files(const std::vector<std::string>& names) const
    {
        Files out;
        for (const std::string& name : names)
            if (fs::exists(file(name)))
                out[name] = test::read_file(file(name));
        return out;
    }
    void put(const Files& wanted, const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            fs::remove(file(name));
        for (const auto& [name, bytes] : wanted)
            test::write_file(file(name), bytes);
    }
    // The commit's leftovers: journals, markers and work files.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(root))
            if (entry.path().filename().string().starts_with(".~"))
                out.push_back(entry.path().filename().string());
        return out;
    }

    // An unconstrained gravity model of decay `decay` over the zones: its
    // fields, the table's backup and its result tables are one result.
    std::string gravity(const char* decay) const
    {
        return zones() + open("open distance table", "ZONES.011") +
               section("MODEL", key("MODEL OPTION:", "unconstrained gravity model") +
                                    key("FIELD NAME ORIGIN ATTRACTIONS:", "O") +
                                    key("FIELD NAME DESTINATION ATTRACTIONS:", "D") +
                                    key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                                    key("DISTANCE DECAY PARAMETER:", decay) + key("BETA VALUE OPTION:", "FIXED") +
                                    key("SCALE VALUE:", "1000") + key("CONVERGENCE CRITERION:", "1") +
                                    key("ORIGIN FIELD NAME SUMMED INTERACTION:", "GravOrig") +
                                    key("ORIGIN FIELD DECIMALS SUMMED INTERACTION:", "3") +
                                    key("DESTINATION FIELD NAME SUMMED INTERACTION:", "GravDest") +
                                    key("DESTINATION FIELD DECIMALS SUMMED INTERACTION:", "3") +
                                    key("DATABASE TABLE MODEL RESULTS:", "GRAVF") +
                                    key("DATABASE TABLE MODEL DECIMALS:", "2") +
                                    key("QUORVAN TABLE MODEL RESULTS:", "GRAV"));
    }
    const std::vector<std::string> gravity_set = {"ZONES001.DBF", "ZONES001.BAK", "GRAVF.DBF", "GRAV.010",
                                                  "GRAV.013"};
    // Two gravity runs: the set after each.
    std::pair<Files, Files> gravity_runs()
    {
        EXPECT_EQ(run("airline", zones() + airline("ZONES", 0)), 0) << report("airline");
        EXPECT_EQ(run("first", gravity(".25")), 0) << report("first");
        const Files before = files(gravity_set);
        EXPECT_EQ(run("second", gravity(".5")), 0) << report("second");
        const Files after = files(gravity_set);
        EXPECT_EQ(after.size(), gravity_set.size());
        for (const std::string& name : gravity_set)
            EXPECT_NE(before.at(name), after.at(name)) << name;
        return {before, after};
    }

    // A grid of squares, small and large, as BNA files of the workspace.
    void write_bnas() const
    {
        const auto grid = [](int side) {
            std::string bna;
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i)
                    bna += "\"S" + std::to_string(i) + "_" + std::to_string(j) + "\",5\r\n" + std::to_string(i) +
                           "," + std::to_string(j) + "\r\n" + std::to_string(i + 1) + "," + std::to_string(j) +
                           "\r\n" + std::to_string(i + 1) + "," + std::to_string(j + 1) + "\r\n" +
                           std::to_string(i) + "," + std::to_string(j + 1) + "\r\n" + std::to_string(i) + "," +
                           std::to_string(j) + "\r\n";
            return bna;
        };
        test::write_file(file("small.bna"), grid(2));
        test::write_file(file("large.bna"), grid(3));
    }
    std::string import(const char* bna) const
    {
        return section("FILE CONVERSION",
                       key("CONVERT OPTION:", "bna -> quorvan") + key("INPUT FOLDER:", dir() + "/") +
                           key("INPUT FILE:", bna) + key("OUTPUT FOLDER:", dir() + "/") +
                           key("OUTPUT FILE:", "map.006") + key("OUTPUT FILE MODE:", "Overwrite") +
                           key("OBJECT TYPE:", "polygon"));
    }
    const std::vector<std::string> map_members = {"map.001", "map.002", "map.003", "map.004", "map.005", "map.006"};
    // The journal of the killed commit: the marker-named file that names
    // no other.
    std::string journal_left() const
    {
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".~") && name.ends_with(".commit") &&
                !test::read_file(entry.path().string()).starts_with("J "))
                return name;
        }
        return {};
    }
    // Every file of `where`, names and bytes.
    static Files listing(const fs::path& where)
    {
        Files out;
        for (const auto& entry : fs::directory_iterator(where))
            if (entry.is_regular_file())
                out[entry.path().filename().string()] = test::read_file(entry.path().string());
        return out;
    }

    // The workspace: a folder of the test's own, which a test may move.
    std::string file(const std::string& name) const { return (root / name).string(); }
    std::string dir() const { return root.string(); }

    test::TempFolder folder;
    fs::path root = folder.path() / "w";
};

std::string members_text(const Files& files)
{
    std::string out;
    for (const auto& [name, bytes] : files)
        out += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return out;
}

// What runs between the kill and the open.
struct Between {
    const char* what;
    const char* name; // the test's
    std::function<void(KilledRuns&, const std::string& table)> step;
};

const std::vector<Between>& betweens()
{
    static const std::vector<Between> all = {
        {"a run that ends in the folder", "RunEnds", [](KilledRuns& k, const std::string&) {
             EXPECT_EQ(k.run("other", ""), 0) << k.report("other");
         }},
        {"a table command on another table", "OtherTableCommand",
         [](KilledRuns& k, const std::string&) { k.unrelated_command(); }},
        {"the same build killed before its own journal", "SameBuildKilled", [](KilledRuns& k, const std::string& t) {
             EXPECT_EQ(k.run("again", k.zones() + k.airline(t, 4), "commit_rename:1", {"NOKILL"}), KilledRuns::killed);
         }},
        {"the folder copied without its times, in its place", "FolderCopied", [](KilledRuns& k, const std::string&) {
             const std::string w = k.dir();
             EXPECT_EQ(std::system(("cp -r " + w + " " + w + ".copy && rm -rf " + w + " && mv " + w + ".copy " + w)
                                       .c_str()),
                       0);
         }},
        {"a member touched", "MemberTouched", [](KilledRuns& k, const std::string& t) {
             EXPECT_EQ(std::system(("touch -d '2001-01-01' " + k.file(t + ".014")).c_str()), 0);
         }},
    };
    return all;
}

// An airline table rebuilt with another shortest distance, killed before the
// journal and before each of its four renames, then one of the betweens: a
// test for each table name and each between.
class KilledRebuild : public KilledRuns,
                      public ::testing::WithParamInterface<std::tuple<const char*, std::size_t>> {};

TEST_P(KilledRebuild, EveryKillLeavesOneWholeTableWhateverRunsNext)
{
    const std::string table = std::get<0>(GetParam());
    const Between& between = betweens().at(std::get<1>(GetParam()));
    const std::vector<std::string> members = {table + ".010", table + ".011", table + ".014", table + ".015"};
    ASSERT_EQ(run("old", zones() + airline(table, 0)), 0) << report("old");
    const Files before = files(members);
    const float old_beta = model_beta(table);
    const std::string rebuild = zones() + airline(table, 4);
    ASSERT_EQ(run("new", rebuild), 0) << report("new");
    const Files after = files(members);
    const float new_beta = model_beta(table);
    for (const std::string& member : {table + ".010", table + ".011"})
        ASSERT_NE(before.at(member), after.at(member)) << member;
    ASSERT_NE(old_beta, new_beta);

    for (int nth = 1; nth <= 5; ++nth) {
        SCOPED_TRACE(std::string(between.what) + ", killed before rename " + std::to_string(nth));
        put(before, members);
        ASSERT_EQ(run("kill", rebuild, "commit_rename:" + std::to_string(nth)), killed);
        between.step(*this, table);
        const float beta = model_beta(table, {"NOKILL"});
        const Files now = files(members);
        // The journal is the point of commit.
        EXPECT_TRUE(now == (nth == 1 ? before : after)) << members_text(now);
        EXPECT_EQ(beta, nth == 1 ? old_beta : new_beta);
    }
    // A whole run leaves nothing of the killed ones behind.
    EXPECT_EQ(run("last", rebuild), 0);
    EXPECT_EQ(files(members), after);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The second copy of the program in the same folder ends while the first is
// stopped in its commit (before its journal, or among the renames): its sweep
// leaves the first one's work files, and a model run then waits for the
// first to finish and reads its table.
TEST_F(KilledRuns, ASecondCopyEndingOrOpeningWhileTheFirstCommitsLeavesItsFilesAlone)
{
    const std::vector<std::string> members = {"ZONES.010", "ZONES.011", "ZONES.014", "ZONES.015"};
    ASSERT_EQ(run("old", zones() + airline("ZONES", 0)), 0) << report("old");
    const Files before = files(members);
    const std::string rebuild = zones() + airline("ZONES", 4);
    ASSERT_EQ(run("new", rebuild), 0) << report("new");
    const Files after = files(members);
    const float new_beta = model_beta("ZONES");
    for (int nth = 1; nth <= 5; ++nth) {
        SCOPED_TRACE("stopped before rename " + std::to_string(nth));
        put(before, members);
        const int first = start("first", rebuild, "commit_rename:" + std::to_string(nth) + ":stop");
        ASSERT_GT(first, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
        ASSERT_TRUE(WIFSTOPPED(status));
        // Another user's copy: a lock folder of its own.
        fs::create_directory(folder.path() / "runtime2");
        fs::permissions(folder.path() / "runtime2", fs::perms::owner_all);
        EXPECT_EQ(test::wait_status(start("second", "", {}, {}, folder.file("runtime2"))), 0) << report("second");
        // A model started now waits for a commit under way.
        const int model = nth > 1 ? start("model", calibrated("ZONES"), {}, {}, folder.file("runtime2")) : 0;
        ::kill(first, SIGCONT);
        EXPECT_EQ(test::wait_status(first), 0) << report("first");
        if (model > 0) {
            EXPECT_EQ(test::wait_status(model), 0) << report("model");
        }
        EXPECT_EQ(files(members), after);
        EXPECT_EQ(model_beta("ZONES"), new_beta);
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A gravity model's second run over the fields, backup and result tables of
// a first, killed before its journal and before each of its five renames,
// then a table command on another table that ends normally: the next open
// finds one run's result whole.
TEST_F(KilledRuns, AModelsFieldsAndResultTablesStayOneRunsResult)
{
    const std::vector<std::string>& set = gravity_set;
    const auto [before, after] = gravity_runs();
    ASSERT_FALSE(HasFailure());
    for (const bool between : {true, false}) {
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(std::string(between ? "another command, " : "") + "killed before rename " +
                         std::to_string(nth));
            put(before, set);
            ASSERT_EQ(run("kill", gravity(".5"), "commit_rename:" + std::to_string(nth)), killed);
            if (between)
                unrelated_command();
            EXPECT_EQ(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0) << report("open");
            const Files now = files(set);
            EXPECT_TRUE(now == (nth == 1 ? before : after)) << members_text(now);
        }
    }
}

// A polygon import over a map file set, killed before its journal and before
// each of its seven renames (the table first); then a run that ends, or a
// table command on the map's own table: the set is one import's, and the
// table command's change is kept.
TEST_F(KilledRuns, AnImportedMapSetStaysOneImportsWhateverRunsNext)
{
    write_bnas();
    const std::vector<std::string>& members = map_members;
    ASSERT_EQ(run("old", import("small.bna")), 0) << report("old");
    const Files before = files(members);
    ASSERT_EQ(run("new", import("large.bna")), 0) << report("new");
    const Files after = files(members);
    ASSERT_NE(before, after);
    for (const bool table_command : {false, true}) {
        for (int nth = 1; nth <= 8; ++nth) {
            SCOPED_TRACE(std::string(table_command ? "Remove Fields on the map's table" : "a run that ends") +
                         ", killed before rename " + std::to_string(nth));
            fs::remove(file("MAP00001.BAK"));
            put(before, members);
            ASSERT_EQ(run("old", import("small.bna")), 0);
            ASSERT_EQ(run("kill", import("large.bna"), "commit_rename:" + std::to_string(nth)), killed);
            if (table_command)
                EXPECT_EQ(run("fields", remove_field("MAP00001.DBF", "SIZE"), {}, {"NOKILL"}), 0)
                    << report("fields");
            else
                EXPECT_EQ(run("other", ""), 0) << report("other");
            EXPECT_EQ(run("open", open("open map file", "map.006"), {}, {"NOKILL"}), 0) << report("open");
            EXPECT_EQ(files(members), nth == 1 ? before : after);
            const dbase::Table table(file("MAP00001.DBF"));
            EXPECT_EQ(table.record_count(), nth == 1 ? 4 : 9);
            bool size_kept = false;
            for (const dbase::Field& field : table.fields())
                size_kept = size_kept || field.name == "SIZE";
            EXPECT_EQ(size_kept, !table_command);
        }
    }
}

// A model's second run killed before its journal and before each of its
// renames, then the folder moved, or copied with its times (cp -a): the next
// open in the new place finds one run's result whole, and in the copy
// changes nothing of the original, which then settles on its own.
TEST_F(KilledRuns, AModelsResultStaysWholeInAFolderMovedOrCopied)
{
    const auto [before, after] = gravity_runs();
    ASSERT_FALSE(HasFailure());
    const fs::path home = root, other = folder.path() / "elsewhere";
    for (const bool copied : {false, true}) {
        for (int nth = 1; nth <= 6; ++nth) {
            SCOPED_TRACE(std::string(copied ? "copied" : "moved") + ", killed before rename " + std::to_string(nth));
            root = home;
            put(before, gravity_set);
            ASSERT_EQ(run("kill", gravity(".5"), "commit_rename:" + std::to_string(nth)), killed);
            if (copied)
                ASSERT_EQ(std::system(("cp -a " + home.string() + " " + other.string()).c_str()), 0);
            else
                fs::rename(home, other);
            const Files original = copied ? listing(home) : Files{};
            root = other;
            EXPECT_EQ(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0) << report("open");
            const Files now = files(gravity_set);
            EXPECT_TRUE(now == (nth == 1 ? before : after)) << members_text(now);
            if (copied) {
                EXPECT_TRUE(listing(home) == original) << "the copy changed the original";
                fs::remove_all(other);
                root = home;
                EXPECT_EQ(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0)
                    << report("open");
                EXPECT_TRUE(files(gravity_set) == (nth == 1 ? before : after)) << members_text(files(gravity_set));
            } else {
                fs::rename(other, home);
            }
        }
    }
}

// A map set's import killed before its journal and each rename, the folder
// moved, and Remove Fields on the map's table in the new place: the set is
// one import's and the table command's change stays.
TEST_F(KilledRuns, AnImportedMapSetInAMovedFolderKeepsATableCommandsChange)
{
    write_bnas();
    ASSERT_EQ(run("old", import("small.bna")), 0) << report("old");
    const Files before = files(map_members);
    ASSERT_EQ(run("new", import("large.bna")), 0) << report("new");
    const Files after = files(map_members);
    const fs::path home = root, other = folder.path() / "moved";
    for (int nth = 1; nth <= 8; ++nth) {
        SCOPED_TRACE("killed before rename " + std::to_string(nth));
        root = home;
        fs::remove(file("MAP00001.BAK"));
        ASSERT_EQ(run("old", import("small.bna")), 0);
        ASSERT_EQ(run("kill", import("large.bna"), "commit_rename:" + std::to_string(nth)), killed);
        fs::rename(home, other);
        root = other;
        EXPECT_EQ(run("fields", remove_field("MAP00001.DBF", "SIZE"), {}, {"NOKILL"}), 0) << report("fields");
        EXPECT_EQ(run("other", ""), 0) << report("other");
        EXPECT_EQ(run("open", open("open map file", "map.006"), {}, {"NOKILL"}), 0) << report("open");
        EXPECT_EQ(files(map_members), nth == 1 ? before : after);
        const dbase::Table table(file("MAP00001.DBF"));
        EXPECT_EQ(table.record_count(), nth == 1 ? 4 : 9);
        for (const dbase::Field& field : table.fields())
            EXPECT_NE(field.name, "SIZE");
        fs::rename(other, home);
    }
}

// A model's journal cut, emptied or overwritten after the kill: nothing of
// it is carried out, the next open and model refuse the set naming the
// journal (never a whole run on a torn set), and the files stay as the kill
// left them.
TEST_F(KilledRuns, ADamagedJournalRefusesItsSetByName)
{
    const auto [before, after] = gravity_runs();
    ASSERT_FALSE(HasFailure());
    struct Damage {
        const char* what;
        std::function<void(const std::string&)> step;
    };
    const std::vector<Damage> damages = {
        {"cut", [](const std::string& p) { fs::resize_file(p, fs::file_size(p) * 2 / 3); }},
        {"emptied", [](const std::string& p) { fs::resize_file(p, 0); }},
        {"overwritten", [](const std::string& p) { test::write_file(p, std::string(fs::file_size(p), 'x')); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        put(before, gravity_set);
        // The journal and two renames done: torn until finished.
        ASSERT_EQ(run("kill", gravity(".5"), "commit_rename:4"), killed);
        const std::string journal = journal_left();
        ASSERT_FALSE(journal.empty());
        damage.step(file(journal));
        const Files torn = files(gravity_set);
        ASSERT_NE(torn, before);
        ASSERT_NE(torn, after);
        EXPECT_NE(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0);
        EXPECT_NE(report("open").find(journal), std::string::npos) << report("open");
        EXPECT_NE(report("open").find("rebuild"), std::string::npos) << report("open");
        EXPECT_NE(run("model", gravity(".5"), {}, {"NOKILL"}), 0);
        EXPECT_EQ(run("other", ""), 0) << report("other");
        EXPECT_TRUE(files(gravity_set) == torn) << members_text(files(gravity_set));
        // Rebuilt as the message says: the journal removed, the model run again.
        fs::remove(file(journal));
        EXPECT_EQ(run("again", gravity(".5")), 0) << report("again");
        EXPECT_EQ(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0) << report("open");
    }
}

// The user copies the old set back over the files (new times) after the
// kill: the next open finds one run's set whole, and what the killed run
// left goes at the next sweep.
TEST_F(KilledRuns, FilesPutBackByHandAfterAKillStay)
{
    const auto [before, after] = gravity_runs();
    ASSERT_FALSE(HasFailure());
    // The killed run's result, had it ended.
    put(after, gravity_set);
    ASSERT_EQ(run("whole", gravity(".25")), 0) << report("whole");
    const Files finished = files(gravity_set);
    for (int nth = 1; nth <= 6; ++nth) {
        SCOPED_TRACE("killed before rename " + std::to_string(nth));
        put(after, gravity_set);
        ASSERT_EQ(run("kill", gravity(".25"), "commit_rename:" + std::to_string(nth)), killed);
        put(after, gravity_set);
        // Before any rename, the files written back are the very bytes the
        // commit found: the same files, whatever their times, so the commit
        // is finished. Once some were renamed, what was put back stays.
        const Files whole = nth == 2 ? finished : after;
        EXPECT_EQ(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0) << report("open");
        EXPECT_TRUE(files(gravity_set) == whole) << members_text(files(gravity_set));
        EXPECT_EQ(run("other", ""), 0) << report("other");
        EXPECT_TRUE(files(gravity_set) == whole);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
}

// A second copy's end-of-run sweep makes its list of what to leave while
// the model's commit is before its journal; the commit then puts its journal
// in place and dies before the sweep looks at its work files: they stay,
// and the next open finds the new result whole.
TEST_F(KilledRuns, ASweepRacingACommitThatDiesLeavesItsWorkFiles)
{
    const auto [before, after] = gravity_runs();
    ASSERT_FALSE(HasFailure());
    put(before, gravity_set);
    const int first = start("first", gravity(".5"), "commit_rename:1:stop-then-kill");
    ASSERT_GT(first, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first);
    ASSERT_TRUE(WIFSTOPPED(status));
    fs::create_directory(folder.path() / "runtime2");
    fs::permissions(folder.path() / "runtime2", fs::perms::owner_all);
    const int second = start("second", "", "sweep:1:stop", {}, folder.file("runtime2"));
    ASSERT_GT(second, 0);
    ASSERT_EQ(::waitpid(second, &status, WUNTRACED), second);
    ASSERT_TRUE(WIFSTOPPED(status));
    ::kill(first, SIGCONT);
    EXPECT_EQ(test::wait_status(first), killed);
    ::kill(second, SIGCONT);
    EXPECT_EQ(test::wait_status(second), 0) << report("second");
    EXPECT_EQ(run("open", open("open origin file", "ZONES001.DBF"), {}, {"NOKILL"}), 0) << report("open");
    EXPECT_TRUE(files(gravity_set) == after) << members_text(files(gravity_set));
}

// Journals and markers crafted in the workspace (naming another folder, a
// link or a pipe at a marker's name) change nothing outside it, and a run
// in the workspace ends, its sweep passing over them.
TEST_F(KilledRuns, CraftedJournalsAndMarkersChangeNothingOutsideAndEveryRunEnds)
{
    const fs::path v = folder.path() / "V";
    fs::create_directory(v);
    test::write_file((v / "DATA2.DBF").string(), "data of V");
    test::write_file((v / ".~DATA2.DBF.commit").string(), "a journal of V");
    const Files outside = listing(v);
    test::write_file(file(".~ZONES001.DBF.commit"),
                     test::journal_sealed("F .\t1:1\nR .~w9-1-ZONES001.DBF.tyd\tZONES001.DBF\t-\t-\nD ../V/.~DATA2.DBF.commit\t*\n"));
    fs::create_symlink("/dev/zero", file(".~ZERO.DBF.commit"));
    ASSERT_EQ(::mkfifo(file(".~PIPE.DBF.commit").c_str(), 0600), 0);
    test::write_file(file(".~OTHER.DBF.commit"), test::journal_sealed("J /dev/zero\n"));
    test::write_file(file("USER.TXT"), "the user's");
    EXPECT_EQ(run("harmless", ""), 0) << report("harmless");
    // A table the crafted journal names is refused, by name, and nothing goes.
    EXPECT_NE(run("open", zones()), 0);
    EXPECT_NE(report("open").find("ZONES001.DBF"), std::string::npos) << report("open");
    EXPECT_EQ(report("open").find("Programming error"), std::string::npos) << report("open");
    EXPECT_EQ(listing(v), outside);
    EXPECT_EQ(test::read_file(file("USER.TXT")), "the user's");
}

INSTANTIATE_TEST_SUITE_P(Tables, KilledRebuild,
                         ::testing::Combine(::testing::Values("ZONES", "Z.G2R", "2024-06-NC"),
                                            ::testing::Range(std::size_t{0}, betweens().size())),
                         [](const auto& info) {
                             const std::string name = std::get<0>(info.param);
                             // A date is shaped like a work file's prefix.
                             const std::string kind = name.find('-') != std::string::npos   ? "DateName"
                                                      : name.find('.') == std::string::npos ? "PlainName"
                                                                                            : "DottedName";
                             return kind + "_" + betweens().at(std::get<1>(info.param)).name;
                         });

} // namespace
} // namespace qv
