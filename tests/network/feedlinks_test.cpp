// Feed links: the map's lines cut at the attached locations, with uplinks
// and downlinks, for the selected locations only; and the section's replay.
#include "network/feedlinks.h"

#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "project/batchfile.h"
#include "network/fixture.h"
#include "support/kill_points.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Runs the feed-link command on a small line network and compares the text of the BNA file it
// writes with the exact text expected. SetUp() builds and loads the map, a test then places
// origins and destinations, and run() calls CreaFeed_effe and returns the output. The command
// takes its input from shared state: paths from mapfiles, network fields from distance, output
// path and stop flag from shell. What a test changes there therefore lasts into its next run()
// unless it is set again.
class FeedLinks : public test::NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        TB_init();
        // Two lines: 0..10 and 10..20 on the x axis.
        line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}});
        // line_map() only converts the lines and sets the map path, unlike polygon_map(), which
        // also loads its map. The load is needed here before locations can attach to anything.
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
        distance.network_impedance_field = "LENGTH";
        distance.network_access_field = "LENGTH";
        distance.network_multiplication_factor = 1;
    }
    void origins(const std::vector<std::pair<double, double>>& points)
    {
        // Labels follow the order of the points, so the first origin is A and the second B;
        // destinations() starts again at A in its own file.
        test::place_locations(workspace.file("ORIGS001.DBF"), points);
        mapfiles.origin_file_path = workspace.file("ORIGS001.DBF");
        std::int32_t count = 0;
        dbf1file_load("R", mapfiles.origin_file_path, count);
    }
    void destinations(const std::vector<std::pair<double, double>>& points)
    {
        test::place_locations(workspace.file("DESTS001.DBF"), points);
        mapfiles.destination_file_path = workspace.file("DESTS001.DBF");
        std::int32_t count = 0;
        dbf1file_load("C", mapfiles.destination_file_path, count);
    }
    std::string run()
    {
        // Clears a stop left by an earlier call, so that the flag a test reads after run() belongs
        // to this run alone.
        shell.abort_flag = 0;
        shell.result_file_path = workspace.file("FEED.BNA");
        CreaFeed_effe();
        return test::read_file(workspace.file("FEED.BNA"));
    }
};

TEST_F(FeedLinks, LinesAreCutWhereLocationsAttach)
{
    origins({{2, 1}, {7, -2}});
    destinations({{15, 3}});
    const std::string bna = run();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The origin at (2, 1) attaches at (2, 0) and the one at (7, -2) at (7, 0), so L1 falls into
    // 0..2, 2..7 and 7..10; the destination cuts L2 at 15. Each link stands just before the piece
    // that ends at its attachment point. An uplink runs from location to line, a downlink from
    // line to location, and every piece keeps its line's label.
    EXPECT_EQ(bna, "\"A\",\"uplink\",-2\r\n2,1\r\n2,0\r\n"
                   "\"L1\",\"1\",-2\r\n0,0\r\n2,0\r\n"
                   "\"B\",\"uplink\",-2\r\n7,-2\r\n7,0\r\n"
                   "\"L1\",\"1\",-2\r\n2,0\r\n7,0\r\n"
                   "\"L1\",\"1\",-2\r\n7,0\r\n10,0\r\n"
                   "\"A\",\"downlink\",-2\r\n15,0\r\n15,3\r\n"
                   "\"L2\",\"2\",-2\r\n10,0\r\n15,0\r\n"
                   "\"L2\",\"2\",-2\r\n15,0\r\n20,0\r\n");
    EXPECT_EQ(last_message(),
              "Storage of Original Map plus Feed Links as " + workspace.file("FEED.BNA") + " completed successfully!");
}

TEST_F(FeedLinks, OnlyTheLinksOfTheActiveAndSelectedLocations)
{
    struct Case {
        const char* name;
        bool same_file, only_destinations, unselect_first;
        std::string expected;
    };
    const std::string whole1 = "\"L1\",\"1\",-2\r\n0,0\r\n10,0\r\n";
    const std::string whole2 = "\"L2\",\"2\",-2\r\n10,0\r\n20,0\r\n";
    // B at (15, 0) lies on L2 itself: it cuts the line into 10..15 and 15..20 but has no link of
    // its own. In the last case A is unselected, so it gives neither a link nor a cut and L1 comes
    // out whole.
    const std::vector<Case> cases = {
        {"origins are destinations: uplinks only", true, false, false,
         "\"A\",\"uplink\",-2\r\n2,1\r\n2,0\r\n\"L1\",\"1\",-2\r\n0,0\r\n2,0\r\n\"L1\",\"1\",-2\r\n2,0\r\n10,0\r\n"
         "\"L2\",\"2\",-2\r\n10,0\r\n15,0\r\n\"L2\",\"2\",-2\r\n15,0\r\n20,0\r\n"},
        {"only destinations: downlinks", false, true, false,
         "\"A\",\"downlink\",-2\r\n2,0\r\n2,1\r\n\"L1\",\"1\",-2\r\n0,0\r\n2,0\r\n\"L1\",\"1\",-2\r\n2,0\r\n10,0\r\n" +
             whole2},
        {"an unselected origin gets no link", false, false, true,
         whole1 + "\"L2\",\"2\",-2\r\n10,0\r\n15,0\r\n\"L2\",\"2\",-2\r\n15,0\r\n20,0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TB_init();
        mapfile_load();
        // origins() and destinations() each set only their own path. Without this, the case with
        // only destinations would still have the origin file of the case before it.
        mapfiles.origin_file_path.clear();
        mapfiles.destination_file_path.clear();
        if (c.only_destinations) {
            destinations({{2, 1}});
        } else {
            origins({{2, 1}, {15, 0}});
            // The destinations are loaded from their own file, then the path is pointed at the
            // origin file, so that the two paths are equal as they are when one file serves both
            // roles.
            if (c.same_file)
                destinations({{2, 1}, {15, 0}}), mapfiles.destination_file_path = mapfiles.origin_file_path;
        }
        if (c.unselect_first) {
            rc_table.set_index(RcIndex::Iorder);
            // The key is role and order number, so "R", 1 is origin A. The row is changed in a
            // local copy and takes effect only through update().
            ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", 1));
            RcRow row = rc_table.row();
            row.selectcode = false;
            rc_table.update(row);
        }
        EXPECT_EQ(run(), c.expected);
    }
}

TEST_F(FeedLinks, AStopKeepsTheOldFileAndLeavesNoSection)
{
    origins({{2, 1}});
    const std::string before = run();
    std::vector<std::pair<double, double>> many;
    // A hundred origins from x = 0 to 19.8 make the command long enough to be stopped at many
    // different points.
    for (int k = 0; k < 100; ++k)
        many.push_back({k * .2, 1});
    origins(many);
    // ui.yields counts on from earlier work, so the difference is what this one run used.
    const int first = ui.yields;
    run();
    const int yields = ui.yields - first;
    // With two yields or fewer the loop below would not run at all, and the test would pass
    // without having tried a stop.
    ASSERT_GE(yields, 10);
    // Every yield but the last, which comes with the closing message.
    for (int stop_at = 1; stop_at < yields - 1; ++stop_at) {
        SCOPED_TRACE(stop_at);
        log_open();
        shell.io_mode = io::logging;
        fs::remove(workspace.file("FEED.BNA"));
        // The counting run left the output for a hundred origins here. The one-origin text is put
        // back so that a stopped run can be seen to leave it untouched.
        test::write_file(workspace.file("FEED.BNA"), before);
        // run() clears the flag before it starts the command, so the -1 has to be set from inside
        // the run, at the chosen yield.
        ui.at_yield(stop_at, [] { shell.abort_flag = -1; });
        EXPECT_EQ(run(), before);
        EXPECT_EQ(shell.abort_flag, -1);
        const std::string log = log_close();
        shell.io_mode = io::interactive;
        EXPECT_EQ(log.find("CREATE FEEDLINKS SECTION"), std::string::npos) << log;
        test::expect_no_work_files(workspace);
    }
}

TEST_F(FeedLinks, TheSectionRoundTripsAndReplays)
{
    origins({{2, 1}});
    destinations({{15, 3}});
    log_open();
    shell.io_mode = io::logging;
    const std::string first = run();
    const std::string log = log_close();
    shell.io_mode = io::interactive;
    // Folder and file name are logged apart, the folder with a closing slash, and the field names
    // are filled with blanks to ten characters.
    EXPECT_NE(log.find("# BEGIN CREATE FEEDLINKS SECTION\r\n     # OUTPUT FOLDER:\r\n        " + workspace.str() +
                       "/\r\n     # OUTPUT FILE:\r\n        FEED.BNA\r\n     # FIELD NAME IMPEDANCE ATTRIBUTE:\r\n"
                       "        LENGTH    \r\n     # FIELD NAME ACCESS ATTRIBUTE:\r\n        LENGTH    \r\n"),
              std::string::npos)
        << log;
    // With the file gone, the text compared at the end can only have been written by the replay.
    fs::remove(workspace.file("FEED.BNA"));
    replay_from_menu(log.substr(log.find("# BEGIN CREATE FEEDLINKS")));
    shell.io_mode = io::interactive;
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::read_file(workspace.file("FEED.BNA")), first);
}

} // namespace
} // namespace qv
