// The menu roads: the distance matrix dialog and the save dialogs lead to
// the network table, the feed links and the stop table.
#include "bna/polygonmap.h"
#include "distance/quortabl.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "network/feedlinks.h"
#include "network/netmatrix.h"
#include "network/publtrans.h"
#include "project/questions.h"
#include "network/fixture.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Menu commands run here from start to finish, with queued answers standing in for the user. The
// fixture lays two joined streets from (0,0) to (20,0), one origin at (0,5) and one destination at
// (20,1), and loads both location files so that their paths and counts stand in mapfiles. A test
// queues its form, file and reply answers first and then calls the command, since the command
// blocks for nobody. Results are checked in the files written and in the last message shown.
class FrontEnds : public test::NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        TB_init();
        line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}});
        costs({{10, 10}, {10, 10}});
        test::place_locations(workspace.file("ORIGS001.DBF"), {{0, 5}});
        test::place_locations(workspace.file("DESTS001.DBF"), {{20, 1}});
        mapfiles.origin_file_path = "ORIGS001.DBF";
        mapfiles.destination_file_path = "DESTS001.DBF";
        std::int32_t count = 0;
        dbf1file_load("R", mapfiles.origin_file_path, count);
        // Both loads report through the same variable, so the origin count is stored before the
        // second load overwrites it.
        mapfiles.origin_count = count;
        dbf1file_load("C", mapfiles.destination_file_path, count);
        mapfiles.destination_count = count;
    }
    // OK in the distance matrix dialog with the factor 1 and the OUT field.
    void dialog_ok()
    {
        // The handler is queued before the command starts and fills the form when that form comes
        // up. The cast holds because the queued name "Quortabl" belongs to QuortablForm. Both
        // fields must be set before OK_Click, which reads the form as it stands.
        ui.queue_form("Quortabl", [](ModalForm& form) {
            auto& q = static_cast<QuortablForm&>(form);
            q["Inmult"].text = "1";
            q["CBXImpOutAttr"].text = "OUT";
            q.OK_Click();
        });
    }
};

TEST_F(FrontEnds, TheNetworkTableFromTheMenu)
{
    dialog_ok();
    // The name is chosen with the extension .010, yet the table is expected as ROUTE.012, and
    // distance_table_path has to name that file.
    ui.queue_file(workspace.file("ROUTE.010"));
    ui.queue_reply(reply::yes);
    CreaTablNetw_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The last value is the whole trip with factor 1: 5 to reach the street, 10 + 10 along the two
    // edges and 1 to the destination, so 26.
    EXPECT_EQ(values<double>("ROUTE.012"), (std::vector<double>{1, 1, 26}));
    EXPECT_EQ(mapfiles.distance_table_path, workspace.file("ROUTE.012"));
}

TEST_F(FrontEnds, APolygonMapIsRefused)
{
    // A positive count in the BNA header makes a polygon, whose fourth point repeats the first to
    // close the ring; a negative count, as in the route further down, makes a line.
    test::write_file(workspace.file("area.bna"), "\"A\",4\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n");
    mapfiles.map_kind = map_kind_code::line; // as a stale project would say
    std::string in = workspace.file("area.bna");
    std::string out = workspace.file("AREA.006");
    BNA2QV_polygon_effe(in, out);
    mapfiles.map_file_path = out;
    CreaTablNetw_Go();
    EXPECT_EQ(last_message(), "Mapfile selected must be of type LINE.\r\nPlease open other Map in File menu");
    EXPECT_FALSE(fs::exists(workspace.file("ORI2S001.012")));
}

TEST_F(FrontEnds, FeedLinksFromTheMenu)
{
    dialog_ok();
    ui.queue_file(workspace.file("FDNET.BNA"));
    MainCreaFeed_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto saves = ui.events(UiEvent::Kind::save_dialog);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Save Output File with Feed Links As");
    const std::string bna = test::read_file(workspace.file("FDNET.BNA"));
    // Vertex order carries the direction: the uplink runs from the origin to the street, the
    // downlink from the street to the destination.
    EXPECT_NE(bna.find("\"A\",\"uplink\",-2\r\n0,5\r\n0,0\r\n"), std::string::npos) << bna;
    EXPECT_NE(bna.find("\"A\",\"downlink\",-2\r\n20,0\r\n20,1\r\n"), std::string::npos) << bna;
}

TEST_F(FrontEnds, TheStopTableFromTheMenu)
{
    // The route has its ends exactly on the origin and on the destination. The second stop is
    // still expected as "No match", so in this run a destination does not count as a match.
    test::write_file(workspace.file("routes.bna"), "\"Bus\",\"\",-2\r\n0,5\r\n20,1\r\n");
    mapfiles.bna_file_path = workspace.file("routes.bna");
    mapfiles.view_file_slots[slot::import_file].object_mode = 4;
    ui.queue_file(workspace.file("stops.dbf"));
    PublStop_Go(1);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    dbase::Table stops(workspace.file("STOPS001.DBF"));
    ASSERT_EQ(stops.record_count(), 2);
    EXPECT_EQ(std::get<std::string>(stops.value(0, 5)), "A") << "matched with the origin at (0,5)";
    EXPECT_EQ(std::get<std::string>(stops.value(1, 5)), "No match");
    // Without the import file's lines the command says what it needs.
    mapfiles.view_file_slots[slot::import_file].object_mode = 1;
    PublNetw_Go(0);
    EXPECT_EQ(last_message(), "In order to 'Create a Public Transport network file' you must activate an Import "
                              "File containing curves/lines in your project!");
}

} // namespace
} // namespace qv
