// A table rebuilt on fewer places and killed after its journal is read by
// nobody half renamed: the version check of a project load or an open, the
// header load of the table, View File and a model each finish the commit
// first and read the new table whole, where the old header of more places
// beside the new, smaller matrix read as a damaged table.
#include "mapfiles/fileinfo.h"
#include "mapfiles/versions.h"
#include "support/kill_points.h"
#include "fixture.h"

#include <csignal>
#include <filesystem>
#include <functional>

namespace qv {
namespace {

namespace fs = std::filesystem;

// The first `count` places of a 10 x 10 grid, as many trips out as in.
void places(const std::string& path, int count)
{
    // The record number k gives column k % 10 and row k / 10, ten units apart: k = 57 lies at X
    // 70, Y 50. O and D get the same value, 1 + (7 * k) % 50, which is 7 for k = 8, so their
    // totals agree as a doubly constrained model needs, and no place has zero trips.
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 1),
                                dbase::numeric_field("Y", 8, 1), dbase::numeric_field("O", 6, 0),
                                dbase::numeric_field("D", 6, 0)});
    for (int k = 0; k < count; ++k)
        w.append({"P" + std::to_string(k), 10.0 * (k % 10), 10.0 * (k / 10), 1.0 + (7 * k) % 50,
                  1.0 + (7 * k) % 50});
    w.commit();
}

// Keeps two location tables of different size in the workspace, so that the same distance table
// can be built first large and then small.
class SettledReaders : public test::DistanceTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the location tables are written into its
        // workspace.
        DistanceTest::SetUp();
        places(workspace.file("MANY0001.DBF"), 100);
        places(workspace.file("FEWPL001.DBF"), 60);
    }
    std::map<std::string, std::string> files() { return test::user_files(workspace); }
    // One location table serves as origins and destinations, so the matrix is square: 100 x 100 or
    // 60 x 60. The output name is fixed, which makes a second call replace the table of the first.
    void build_on(const char* locations) { build(locations, locations, "NCG2RAVT.010", reply::no); }
    std::vector<std::string> damaged_messages()
    {
        // The texts themselves are returned rather than a count, so a failed comparison with the
        // empty list shows which message came up.
        std::vector<std::string> out;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            if (e.text.find("damaged") != std::string::npos)
                out.push_back(e.text);
        return out;
    }
};

// A reader of the table and what it makes of it.
struct Reader {
    // Also the key under which the reader's results are kept in old_view and new_view.
    const char* what;
    // Takes the path of the .010 header and gives its finding as text, so that a status, a pair of
    // counts and a whole page can all be compared in the same way.
    std::function<std::string(const std::string& header)> read;
};

TEST_F(SettledReaders, EveryReaderFinishesAKilledRebuildOnFewerPlacesFirst)
{
    const std::vector<Reader> readers = {
        {"the version check of a project load",
         [](const std::string& header) {
             // The matrix has the header's name with the last digit changed: NCG2RAVT.010 gives
             // NCG2RAVT.011.
             const std::string matrix = header.substr(0, header.size() - 1) + "1";
             return std::to_string(static_cast<int>(quorvanfile_check_version("010", matrix)));
         }},
        {"the header load of an open",
         [](const std::string& header) {
             // Cleared first, so that counts left by an earlier load cannot pass for counts read
             // now.
             mapfiles.origin_count = mapfiles.destination_count = 0;
             distance_header_init(header);
             return std::to_string(mapfiles.origin_count) + " x " + std::to_string(mapfiles.destination_count);
         }},
        {"View File and its More button",
         [](const std::string& header) {
             // The header tells More which table it is.
             const std::string shown = info_header_text(header).text;
             return shown + info_full_text(header);
         }},
    };
    // The table on 100 places is built and its files kept as `before`; the rebuild on 60 places
    // under the same name gives `after`. A killed rebuild must end as one of these two states.
    build_on("MANY0001.DBF");
    ASSERT_EQ(shell.abort_flag, 0);
    const auto before = files();
    build_on("FEWPL001.DBF");
    ASSERT_EQ(shell.abort_flag, 0);
    const auto after = files();
    const std::string header = workspace.file("NCG2RAVT.010");
    std::map<std::string, std::string> old_view, new_view;
    // Each round starts with the new files in place: the reader sees them first, then the old
    // ones, and the new ones are put back for the next reader. These undisturbed results are what
    // the killed rebuilds are measured against.
    for (const Reader& reader : readers) {
        new_view[reader.what] = reader.read(header);
        test::restore_files(workspace, before);
        old_view[reader.what] = reader.read(header);
        test::restore_files(workspace, after);
    }
    // Both tables are usable, so the version check answers the same for either. For this reader
    // only the comparison of files further down tells the old table from the new.
    EXPECT_EQ(new_view["the version check of a project load"], old_view["the version check of a project load"]);
    EXPECT_EQ(new_view["the version check of a project load"], std::to_string(static_cast<int>(VersionCheck::usable)));
    EXPECT_NE(new_view["the header load of an open"], old_view["the header load of an open"]);
    EXPECT_NE(new_view["the header load of an open"].find("60 x 60"), std::string::npos);
    EXPECT_NE(new_view["View File and its More button"].find("Number of origin locations: 60"), std::string::npos)
        << new_view["View File and its More button"];

    // The journal, then .011 (60 places beside the header of 100), .015,
    // .014 and the header .010.
    for (const Reader& reader : readers) {
        // The kill comes before rename nth. At 1 the journal is not in place; at 2 it is, but no
        // member has moved; at 3 the new .011 stands beside the old header; at 5 only the header
        // is still to come.
        for (long nth = 1; nth <= 5; ++nth) {
            SCOPED_TRACE(std::string(reader.what) + ", killed before rename " + std::to_string(nth));
            test::restore_files(workspace, before);
            // Asserted, because after a rebuild that was not killed the checks below would look at
            // a table written whole.
            ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { build_on("FEWPL001.DBF"); }));
            // Messages and the abort flag of the rebuild are wiped, so that what is checked next
            // comes from the reader alone.
            ui.clear_transcript();
            shell.abort_flag = 0;
            EXPECT_EQ(reader.read(header), nth == 1 ? old_view[reader.what] : new_view[reader.what]);
            EXPECT_EQ(damaged_messages(), std::vector<std::string>{});
            // The files on disk are compared too: a reader that gave the right answer but left the
            // members half renamed would fail here.
            EXPECT_EQ(files(), nth == 1 ? before : after);
            EXPECT_FALSE(fs::exists(workspace.file(".~NCG2RAVT.table")));
        }
    }
}

// The same through the program: a rebuild killed at each rename, then a
// model run on the places of the table the kill left.
TEST_F(SettledReaders, AModelReplayedAfterAKilledRebuildReadsTheWholeTable)
{
    // One log entry: the key after "#", its value indented on the next line.
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    // A rebuild opens only the locations, since it creates the table; a model also opens the
    // table.
    const auto opens = [&](const std::string& locations, bool table) {
        return test::open_section("open origin file", locations, workspace.str()) +
               test::open_section("open destination file", locations, workspace.str()) +
               (table ? test::open_section("open distance table", "NCG2RAVT.011", workspace.str()) : "");
    };
    const auto rebuild = [&](const std::string& locations) {
        return std::string(test::full_log_header) + opens(locations, false) +
               "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" + key("SHORTEST DISTANCE:", "0") +
               key("IMPEDANCE UNIT:", "Meters") + key("FOLDER OUTPUT FILE:", workspace.str() + "/") +
               key("NAME OUTPUT FILE:", "NCG2RAVT.010") +
               "     # BEGIN QUESTION\r\n        Airline distance matrix NCG2RAVT successfully created.\r\n"
               "        \r\n        Do you wish to add the distance matrix to the current project?\r\n"
               "     # END QUESTION\r\n     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n"
               "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    };
    // The locations must be those the table was built on, or the 60 places of one would meet the
    // 100 of the other.
    const auto model = [&](const std::string& locations) {
        return std::string(test::full_log_header) + opens(locations, true) + "# BEGIN MODEL SECTION\r\n" +
               key("MODEL OPTION:", "doubly constrained gravity model") + key("FIELD NAME ORIGIN CONSTRAINTS:", "O") +
               key("FIELD NAME DESTINATION CONSTRAINTS:", "D") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
               key("DISTANCE DECAY PARAMETER:", ".05") + key("BETA VALUE OPTION:", "FIXED") +
               key("CONVERGENCE CRITERION:", ".1") + key("DATABASE TABLE MODEL RESULTS:", "GRAVF") +
               key("DATABASE TABLE MODEL DECIMALS:", "2") + key("QUORVAN TABLE MODEL RESULTS:", "GRAV") +
               "# END MODEL SECTION\r\n";
    };
    const std::vector<std::string> members = {"NCG2RAVT.010", "NCG2RAVT.011", "NCG2RAVT.014", "NCG2RAVT.015"};
    const auto table = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& m : members)
            out[m] = bytes(m);
        return out;
    };
    const auto report = [&](const std::string& name) { return test::read_file(workspace.file(name + "_run.txt")); };
    ASSERT_EQ(test::replay_program(workspace, "old.flg", rebuild("MANY0001.DBF")), 0) << report("old");
    const auto before = table();
    ASSERT_EQ(test::replay_program(workspace, "new.flg", rebuild("FEWPL001.DBF")), 0) << report("new");
    const auto after = table();
    // If both builds gave the same bytes, the last check of the loop could not tell which table
    // the model had left.
    ASSERT_NE(before, after);
    for (int nth = 1; nth <= 5; ++nth) {
        SCOPED_TRACE("killed before rename " + std::to_string(nth));
        // Puts the old table back, since the previous round may have ended with the new one.
        for (const auto& [name, bytes] : before)
            test::write_file(workspace.file(name), bytes);
        test::write_file(workspace.file("kill.flg"), rebuild("FEWPL001.DBF"));
        test::SpawnOptions options;
        // The kill is asked for through the environment of the spawned program, for example
        // commit_rename:3, so the test's own process lives on.
        options.environment.push_back("QUORVAN_KILL_AT=commit_rename:" + std::to_string(nth));
        // A process ended by a signal is reported as 128 plus its number, here 128 + 9 = 137. Any
        // other status means the rebuild ended some other way than by the kill.
        EXPECT_EQ(test::wait_status(test::spawn_quorvan(
                      {"/DIR", workspace.str(), "/RUN", workspace.file("kill.flg"), "/MUTE"}, workspace, "kill",
                      options)),
                  128 + SIGKILL);
        // Before the journal the old table stands, and a model on its own
        // places reads it; from the journal on, the new one.
        const std::string locations = nth == 1 ? "MANY0001.DBF" : "FEWPL001.DBF";
        // Nothing touches the table between the kill and this run, so the model itself has to
        // finish the commit before it reads.
        EXPECT_EQ(test::replay_program(workspace, "model.flg", model(locations), {"NOKILL"}), 0) << report("model");
        EXPECT_EQ(report("model").find("damaged"), std::string::npos) << report("model");
        // Compared inside EXPECT_TRUE, which keeps a mismatch from printing the binary contents of
        // the members.
        EXPECT_TRUE(table() == (nth == 1 ? before : after));
    }
}

} // namespace
} // namespace qv
