// The topology displays of a map: nodes by the edge ends that meet them and
// vertices, appended to the display file as point records; centroids only
// on an area map.
#include "mapview/drawing.h"

#include "bna/linemap.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/hooks.h"
#include "mapview/quortopo.h"
#include "mapview/symbology.h"
#include "platform/hook.h"
#include "shell/menutree.h"
#include "mapview_test_support.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/state.h"

#include <QColor>

#include <filesystem>

namespace qv {
namespace {

// Draws topology displays of a small map and checks the point records they append to the display
// file. The usual path converts BNA text to map files, loads them, applies a view, and then calls
// mapfile_draw with draw_kind choosing what is shown: 20 all nodes, 24 vertices, 28 dangling
// nodes, 32 pseudo nodes, -4 centroids. The view and the display file's name must be set before
// drawing. Other tests cover starting, refusing or failing to write that file, and the dialog with
// its log.
class Topology : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        symbology_builtin_load();
    }
    // Three roads meeting at (10, 0): two dangling ends east and north.
    void open_roads()
    {
        std::string input = workspace.file("roads.bna");
        map_ = workspace.file("roads.006");
        // A negative count marks an open line, and its size is the number of points that follow. B
        // and C each have a vertex between their ends, which lets the tests tell nodes from
        // vertices.
        test::write_file(input, "\"A\",-2\r\n0,0\r\n10,0\r\n\"B\",-3\r\n10,0\r\n15,1\r\n20,0\r\n"
                                "\"C\",-3\r\n10,0\r\n10,5\r\n10,10\r\n");
        BNA2QV_line_effe(input, map_);
        ASSERT_EQ(shell.abort_flag, 0);
        mapfiles.map_file_path = map_;
        mapfile_load();
        mapfiles.map_kind = map_kind_code::line; // as the project's activation leaves it
        ASSERT_EQ(test::apply_view(0, -10, 20, 10), ViewOutcome::applied);
    }
    // Returns only what this one drawing wrote: drawings append, so the file is removed first. A
    // drawing that finds nothing may leave no file at all, which comes back as an empty string.
    std::string display(std::int16_t kind)
    {
        const std::string file = workspace.file("display.bna");
        std::filesystem::remove(file);
        qv::workspace.active_export_file = file;
        mapview.draw_kind = kind;
        mapview.palette_number = 0;
        mapfile_draw(map_);
        EXPECT_EQ(shell.abort_flag, 0) << kind;
        return std::filesystem::exists(file) ? test::read_file(file) : "";
    }
    // Path of the map that display() draws; a test must set it, through open_roads or directly,
    // before calling display().
    std::string map_;
};

TEST_F(Topology, NodesByEdgeEndsAndVerticesAreAppendedAsPointRecords)
{
    open_roads();
    // QImage shares its pixels until one copy is painted on, so this copy keeps the blank picture
    // while the drawings change the original.
    const QImage blank = mapview.picture.image;
    const std::string all = display(20);
    // Three header records come first, so A's points are records 4 and 5, B's 6 to 8 and C's 9 to
    // 11. The inner vertices 7 and 10 are no nodes. On a line map each edge end gives its own
    // record, hence (10,0) three times.
    EXPECT_EQ(all, "\"4\",\"\",1\r\n0,0\r\n\"5\",\"\",1\r\n10,0\r\n\"6\",\"\",1\r\n10,0\r\n"
                   "\"8\",\"\",1\r\n20,0\r\n\"9\",\"\",1\r\n10,0\r\n\"11\",\"\",1\r\n10,10\r\n");
    // Records 5, 6 and 9 share (10,0), which leaves the three ends that no other end meets.
    EXPECT_EQ(display(28), "\"4\",\"\",1\r\n0,0\r\n\"8\",\"\",1\r\n20,0\r\n\"11\",\"\",1\r\n10,10\r\n");
    // A pseudo node joins exactly two ends; here three meet at (10,0) and one stands at each outer
    // end.
    EXPECT_EQ(display(32), "");
    const std::string vertices = display(24);
    // The first record, line ends included, is 15 characters long.
    EXPECT_EQ(vertices.substr(0, 15), "\"4\",\"\",1\r\n0,0\r\n");
    EXPECT_NE(vertices.find("\"11\",\"\",1\r\n10,10\r\n"), std::string::npos);
    EXPECT_EQ(vertices.find("\"3\""), std::string::npos) << "header records are not vertices";

    EXPECT_NE(mapview.picture.image, blank) << "the symbols are drawn";
}

TEST_F(Topology, CentroidsOfALineMapDrawNothing)
{
    open_roads();
    const QImage before = mapview.picture.image;
    EXPECT_EQ(display(-4), "");
    EXPECT_EQ(mapview.picture.image, before);
}

TEST_F(Topology, NodesOfAnAreaMapCountTheEdgeEndsAtOnePosition)
{
    // A square: one ring, one edge closing on itself (a pseudo node); the
    // atoll: bridges make nodes of three and four ends.
    const struct {
        // The input, then the records expected for kinds 20 and 32. Unlike the line map, an area
        // map gives one record per position: the square's edge starts and ends at (0,0), so its
        // two ends yield the single record 4.
        std::string bna;
        const char* all;
        const char* pseudo;
    } cases[] = {
        {"\"Square\",5\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n", "\"4\",\"\",1\r\n0,0\r\n",
         "\"4\",\"\",1\r\n0,0\r\n"},
        {test::atoll, "\"4\",\"\",1\r\n0,0\r\n\"10\",\"\",1\r\n2,2\r\n\"17\",\"\",1\r\n4,4\r\n", ""},
    };
    for (const auto& c : cases) {
        test::convert_regions(workspace, c.bna);
        map_ = workspace.file("regions.006");
        mapfiles.map_file_path = map_;
        // Both passes use the same path, so the map has to be loaded again after each conversion.
        mapfile_load();
        ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
        EXPECT_EQ(display(20), c.all);
        EXPECT_EQ(display(32), c.pseudo);
        // No edge end stands alone in either map, so there are no dangling nodes.
        EXPECT_EQ(display(28), "");
    }
}

// The first drawing after the project named the file starts it anew; the
// next one adds to it.
TEST_F(Topology, TheFirstDrawingStartsTheDisplayFileAnew)
{
    open_roads();
    const std::string file = workspace.file("display.bna");
    test::write_file(file, "older drawings\r\n");
    qv::workspace.active_export_file = file;
    // Marks the file as not yet drawn to. The test leaves the flag alone between the two drawings,
    // yet the second one appends.
    qv::workspace.export_file_written = false;
    mapview.draw_kind = 28;
    mapview.palette_number = 0;
    mapfile_draw(map_);
    const std::string once = test::read_file(file);
    EXPECT_EQ(once, "\"4\",\"\",1\r\n0,0\r\n\"8\",\"\",1\r\n20,0\r\n\"11\",\"\",1\r\n10,10\r\n");
    mapfile_draw(map_);
    EXPECT_EQ(test::read_file(file), once + once);
}

TEST_F(Topology, UnwritableDisplayFileIsReported)
{
    open_roads();
    const std::string folder = workspace.file("display.bna");
    // A folder under the display file's name makes the write fail without changing any
    // permissions.
    std::filesystem::create_directory(folder);
    qv::workspace.active_export_file = folder;
    mapview.draw_kind = 20;
    mapfile_draw(map_);
    EXPECT_FALSE(ui.events(UiEvent::Kind::message).empty());
}

// The display file is written beside its name and put in place whole: one
// that names a member of the open map is refused before anything is drawn,
// and the map's files stay as they were.
TEST_F(Topology, ADisplayFileNamingAMemberOfTheOpenMapIsRefusedAndReplacesNothing)
{
    open_roads();
    // The second name differs in case from the map's own roads.006 and must be refused all the
    // same.
    for (const char* member : {"roads.001", "ROADS.006"}) {
        SCOPED_TRACE(member);
        const auto before = test::folder_files(workspace.str());
        qv::workspace.active_export_file = workspace.file(member);
        qv::workspace.export_file_written = false;
        mapview.draw_kind = 20;
        mapfile_draw(map_);
        EXPECT_EQ(shell.abort_flag, -1);
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().text.find(" the project's open Map File"), std::string::npos) << messages.back().text;
        test::expect_files_as_they_were(workspace.str(), before, [](const std::string&) { return false; });
        // Cleared so that the next pass's -1 comes from its own refusal.
        shell.abort_flag = 0;
    }
}

TEST_F(Topology, DanglingNodesDrawnFromTheDialogReplayFromTheirLog)
{
    open_roads();
    const std::string file = workspace.file("display.bna");
    qv::workspace.active_export_file = file;
    const HookOverride<MapviewService> picker(symbology_picker_hook, [] {}); // takes class 0
    mapview.palette_number = 0;
    log_open();
    // The dialog runs inside menu_click, so its actions are queued beforehand. Turning on the
    // second option selects kind 28.
    ui.queue_form("QuorTopo", [](ModalForm& f) {
        auto& topo = dynamic_cast<QuorTopoForm&>(f);
        topo.OptTopo = {false, true};
        topo.CBok_Click();
    });
    menu_click(menu_position("MapsAdvaShow"));
    const std::string log = log_close();
    EXPECT_EQ(mapview.draw_kind, 28);
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  roads.00x\r\n  Dangling nodes");
    const std::string drawn = test::read_file(file);
    EXPECT_NE(log.find("dangling nodes"), std::string::npos) << log;

    // With the file gone and the kind cleared, the file can match again only if the replay draws
    // it.
    std::filesystem::remove(file);
    mapview.draw_kind = 0;
    replay_from_menu(log);
    EXPECT_TRUE(batch_succeeded());
    EXPECT_EQ(test::read_file(file), drawn);
}

int picker_calls = 0;

TEST_F(Topology, DialogDefaultAsksForThePickerCancelDrawsNothing)
{
    open_roads();
    const HookOverride<MapviewService> picker(symbology_picker_hook, [] {
        ++picker_calls;
        shell.abort_flag = -1; // the picker cancelled: nothing drawn
    });
    picker_calls = 0;
    ui.queue_form("QuorTopo", [](ModalForm& f) {
        auto& topo = dynamic_cast<QuorTopoForm&>(f);
        EXPECT_TRUE(topo.OptTopo[0]);
        EXPECT_FALSE(topo.OptTopo_enabled[6]) << "no centroids on a line map";
        topo.CBok_Click();
    });
    menu_click(menu_position("MapsAdvaShow"));
    // The kind is already set when the picker is asked, so cancelling the picker leaves it at 20.
    // Cancelling the dialog itself, below, sets it to 0 and never reaches the picker.
    EXPECT_EQ(mapview.draw_kind, 20);
    EXPECT_EQ(picker_calls, 1);

    ui.queue_form("QuorTopo", [](ModalForm& f) { dynamic_cast<QuorTopoForm&>(f).CBCancel_Click(); });
    menu_click(menu_position("MapsAdvaShow"));
    EXPECT_EQ(mapview.draw_kind, 0);
    EXPECT_EQ(picker_calls, 1);
}

} // namespace
} // namespace qv
