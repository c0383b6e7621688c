// The Voronoi commands: polygons around origins over the view, cut to the
// areas that hold them, the duplicate report and question, and the node
// rows of a map.
#include "geometry/fixture.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "platform/ui_driver.h"
#include "platform/workers.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tessellation/quortess.h"
#include "tessellation/regulartess.h"
#include "tessellation/tessellation.h"
#include "tessellation/voronoi.h"
#include "tessellation/voronoi_cell.h"
#include "workspace/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

namespace qv {
namespace {

class Voronoi : public test::ProgramTest {
protected:
    // A map of `bna` with origins at `points` (labels P1, P2, ...), opened,
    // and the view 0..100.
    void project(const std::string& bna, const std::vector<std::pair<double, double>>& points)
    {
        test::polygon_map(workspace, bna);
        test::location_table(workspace.file("ORIGS001.DBF"), points);
        test::open_file(open_title::map, workspace.file("regions.006"));
        test::open_file(open_title::origin, workspace.file("ORIGS001.DBF"));
        qv::workspace.view_extent = {0, 0, 100, 100};
        qv::workspace.view_is_set = -1;
    }
    void run(const char* caption, std::int16_t frame, std::int16_t kinds = 1)
    {
        tessellation.tessellation_params = {1, 0, 1, frame, kinds};
        shell.current_command = caption2command(std::string_view(caption));
        shell.input_dataset_name = workspace.file("cells.bna");
        shell.result_file_path = workspace.file("cells.006");
        shell.abort_flag = 0;
        tessellation_effe();
    }
    // Label and points of every record, one line each.
    std::vector<std::string> records()
    {
        std::vector<Tile> tiles;
        std::string why;
        EXPECT_TRUE(tile_file_read(workspace.file("cells.bna"), tiles, why)) << why;
        std::vector<std::string> out;
        for (const Tile& t : tiles) {
            std::string line = t.label + ":";
            for (std::size_t i = 0; i < t.x.size(); ++i)
                line += "(" + tile_number_text(t.x[i]) + "," + tile_number_text(t.y[i]) + ")";
            out.push_back(line);
        }
        return out;
    }
    std::string last_message() const
    {
        const auto shown = ui.events(UiEvent::Kind::message);
        return shown.empty() ? std::string() : shown.back().text;
    }
};

TEST_F(Voronoi, OriginsOverTheViewGiveQuadrantsReachingBeyondIt)
{
    test::l_and_s_project(workspace);
    qv::workspace.view_extent = {0, 0, 100, 100};
    qv::workspace.view_is_set = -1;
    run(voronoi_origins_caption, 0);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(records(), (std::vector<std::string>{
                             "\"P1\":(50,50)(50,-.5)(-.5,-.5)(-.5,50)(50,50)",
                             "\"P2\":(50,100.5)(50,50)(-.5,50)(-.5,100.5)(50,100.5)",
                             "\"P3\":(100.5,50)(100.5,-.5)(50,-.5)(50,50)(100.5,50)",
                             "\"P4\":(100.5,100.5)(100.5,50)(50,50)(50,100.5)(100.5,100.5)",
                         }))
        << "(150,150) lies outside the view";
    EXPECT_EQ(last_message(), "Tessellations completed successfully!");
}

TEST_F(Voronoi, CellsCutToTheirAreasShareTheLinesOfAGridAlignedMap)
{
    struct Case {
        std::int16_t frame;
        std::string s_record;
    };
    const Case cases[] = {
        // Alone in S: the outline of S, clockwise, as its polygon.
        {1, "\"P4\":(50,50)(50,100)(100,100)(100,50)(50,50)"},
        // With every location in some area: the cell cut to S.
        {2, "\"P4\":(50,50)(50,100)(100,100)(100,50)(50,50)"},
    };
    for (const Case& c : cases) {
        test::l_and_s_project(workspace);
        qv::workspace.view_extent = {0, 0, 100, 100};
        qv::workspace.view_is_set = -1;
        run(voronoi_origins_caption, c.frame);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        EXPECT_EQ(records(), (std::vector<std::string>{
                                 "\"P1\":(50,0)(0,0)(0,50)(50,50)(50,0)",
                                 "\"P2\":(0,50)(0,100)(50,100)(50,50)(0,50)",
                                 "\"P3\":(50,50)(100,50)(100,0)(50,0)(50,50)",
                                 c.s_record,
                             }))
            << "frame option " << c.frame;
    }
}

TEST_F(Voronoi, AnIslandGoesWithThePieceThatHoldsItAndACellCutInTwoGivesTwoRecords)
{
    // A lake at 60..80 x 40..60 in the right-hand cell.
    const std::string lake_map = "\"Lake\",\"1\",11\r\n0,0\r\n100,0\r\n100,100\r\n0,100\r\n0,0\r\n60,40\r\n80,40\r\n"
                                 "80,60\r\n60,60\r\n60,40\r\n0,0\r\n";
    project(lake_map, {{10, 50}, {90, 50}});
    run(voronoi_origins_caption, 1);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::vector<std::string> lake = records();
    ASSERT_EQ(lake.size(), 2u);
    EXPECT_EQ(lake[0], "\"P1\":(50,0)(0,0)(0,100)(50,100)(50,0)");
    EXPECT_EQ(lake[1], "\"P2\":(50,100)(100,100)(100,0)(50,0)(50,100)(60,40)(80,40)(80,60)(60,60)(60,40)(50,100)");

    // Alone in its area: the outline, the island joined to its first point.
    project(lake_map, {{10, 50}});
    run(voronoi_origins_caption, 1);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(records(), (std::vector<std::string>{
                             "\"P1\":(0,0)(0,100)(100,100)(100,0)(0,0)(60,40)(80,40)(80,60)(60,60)(60,40)(0,0)"}));

    // A U: the upper cell holds both arms, the lower one the base.
    project("\"U\",\"1\",9\r\n0,0\r\n30,0\r\n30,30\r\n20,30\r\n20,10\r\n10,10\r\n10,30\r\n0,30\r\n0,0\r\n",
            {{5, 2}, {5, 22}});
    run(voronoi_origins_caption, 1);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(records(), (std::vector<std::string>{
                             "\"P1\":(10,12)(10,10)(20,10)(20,12)(30,12)(30,0)(0,0)(0,12)(10,12)",
                             "\"P2\":(0,12)(0,30)(10,30)(10,12)(0,12)",
                             "\"P2\":(20,12)(20,30)(30,30)(30,12)(20,12)",
                         }));
}

TEST_F(Voronoi, ManyCellsOverTheViewAreWrittenInLabelOrderAsEachIsBuiltAlone)
{
    // More locations than one batch of cells, on a fine grid so that many
    // share a row or a column: the file is every cell built alone, in the
    // order of the labels.
    const int n = 33000;
    std::mt19937 random(11);
    std::set<std::pair<int, int>> taken;
    std::vector<std::pair<double, double>> points;
    while (static_cast<int>(points.size()) < n) {
        const int i = static_cast<int>(random() % 1600), k = static_cast<int>(random() % 1600);
        if (taken.insert({i, k}).second)
            points.emplace_back(i / 16.0, k / 16.0);
    }
    test::location_table(workspace.file("ORIGS001.DBF"), points);
    test::open_file(open_title::origin, workspace.file("ORIGS001.DBF"));
    qv::workspace.view_extent = {0, 0, 100, 100};
    qv::workspace.view_is_set = -1;
    run(voronoi_origins_caption, 0);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();

    std::vector<std::pair<std::string, std::size_t>> labels;
    for (std::size_t k = 0; k < points.size(); ++k)
        labels.emplace_back("P" + std::to_string(k + 1), k);
    std::sort(labels.begin(), labels.end());
    std::vector<double> x(1), y(1);
    for (const auto& [label, k] : labels)
        x.push_back(points[k].first), y.push_back(points[k].second);
    const std::vector<std::int32_t> group(x.size(), 1);
    const VoronoiCells cells(x, y, group);
    VoronoiCell cell;
    std::vector<double> cx, cy;
    std::string expected;
    for (std::int32_t j = 1; j <= n; ++j) {
        cells.build(j, FrameBox{-0.5, 100.5, -0.5, 100.5}, 0, 0, cell);
        cell.points(cx, cy);
        expected += piece_record(labels[static_cast<std::size_t>(j - 1)].first, Piece{Ring{cx, cy}, {}});
    }
    EXPECT_TRUE(test::read_file(workspace.file("cells.bna")) == expected);
}

TEST_F(Voronoi, ManyCellsCutToTheirAreasCoverTheAreasOnceInLabelOrder)
{
    // Locations enough for many parts of cells in the L and the S: the pieces
    // come in the order of the labels and every location has its piece. Cut
    // to the area alone they cover both areas exactly once (to the precision
    // of the file's numbers); with all areas, the parts of an area nearer to
    // the other's locations stay uncovered.
    std::mt19937 random(12);
    std::set<std::pair<int, int>> taken;
    std::vector<std::pair<double, double>> points;
    while (points.size() < 3000) {
        const int i = static_cast<int>(random() % 1600), k = static_cast<int>(random() % 1600);
        if (taken.insert({i, k}).second)
            points.emplace_back((i + 0.5) / 16, (k + 0.5) / 16);
    }
    std::set<std::string> labels;
    for (std::size_t k = 1; k <= points.size(); ++k)
        labels.insert("\"P" + std::to_string(k) + "\"");
    for (const std::int16_t frame : {1, 2}) {
        project(test::l_and_s, points);
        run(voronoi_origins_caption, frame);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        std::vector<Tile> tiles;
        std::string why;
        ASSERT_TRUE(tile_file_read(workspace.file("cells.bna"), tiles, why)) << why;
        std::set<std::string> seen;
        double area = 0;
        for (std::size_t t = 0; t < tiles.size(); ++t) {
            ASSERT_TRUE(t == 0 || tiles[t - 1].label <= tiles[t].label) << tiles[t].label << ", frame " << frame;
            seen.insert(tiles[t].label);
            double twice = 0;
            for (std::size_t k = 1; k < tiles[t].x.size(); ++k)
                twice += tiles[t].x[k - 1] * tiles[t].y[k] - tiles[t].x[k] * tiles[t].y[k - 1];
            area += std::abs(twice) / 2;
        }
        EXPECT_EQ(seen, labels) << "frame " << frame;
        if (frame == 1)
            EXPECT_NEAR(area, 10000, 1e-3);
        else
            EXPECT_LT(area, 10000 - 1);
    }
}

TEST_F(Voronoi, DuplicatesAreReportedAndTheAnswerDecides)
{
    // P1 and P4 stand together; P2 lies between them in label order.
    const std::vector<std::pair<double, double>> points{{20, 20}, {60, 70}, {80, 30}, {20, 20}, {60, 70}};
    for (const int answer : {reply::no, reply::yes}) {
        project("\"Sq\",\"1\",5\r\n0,0\r\n100,0\r\n100,100\r\n0,100\r\n0,0\r\n", points);
        std::filesystem::remove(workspace.file("cells.bna"));
        ui.queue_reply(answer);
        run(voronoi_origins_caption, 0);
        const auto questions = ui.events(UiEvent::Kind::question);
        ASSERT_FALSE(questions.empty());
        EXPECT_NE(questions.back().text.find("Duplicate coordinates were found in the Origin file."),
                  std::string::npos);
        EXPECT_EQ(test::read_file(workspace.file("Vor_Dupl.txt")),
                  "LABEL\tXCOOR\tYCOOR\r\nP1\t20\t20\r\nP4\t20\t20\r\nP2\t60\t70\r\nP5\t60\t70\r\n");
        if (answer == reply::no) {
            EXPECT_NE(shell.abort_flag, 0);
            EXPECT_FALSE(std::filesystem::exists(workspace.file("cells.bna")));
            continue;
        }
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        const std::vector<std::string> cells = records();
        ASSERT_EQ(cells.size(), 5u);
        EXPECT_EQ(cells[0].substr(4), cells[3].substr(4)) << "P1 and P4 get the same polygon";
        EXPECT_EQ(cells[1].substr(4), cells[4].substr(4));
    }
}

TEST_F(Voronoi, NodesOfTheMapTakeEachPlaceOnce)
{
    test::l_and_s_project(workspace);
    qv::workspace.view_extent = {-10, -10, 110, 110};
    qv::workspace.view_is_set = -1;
    run(voronoi_nodes_caption, 0);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty()) << "repeated node rows are deleted, not reported";
    std::vector<std::string> labels;
    for (const std::string& r : records())
        labels.push_back(r.substr(0, r.find(':')));
    ASSERT_FALSE(labels.empty());
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
    EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end()) << "each node once";
    EXPECT_NE(std::find(labels.begin(), labels.end(), "\"Node 50 50\""), labels.end());
}

TEST_F(Voronoi, AMapFileSetOfTheCellsHasOneEdgePerCommonSide)
{
    test::l_and_s_project(workspace);
    qv::workspace.view_extent = {0, 0, 100, 100};
    qv::workspace.view_is_set = -1;
    run(voronoi_origins_caption, 0, 3);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    mapfile_open(workspace.file("CELLS.006"), mapfile_mode::read);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 4);
    // The four common sides, and the frame in eight pieces between the
    // nodes and its corners: a common side written twice would make 16.
    EXPECT_EQ(member_record_count(mapfile_number::edges), 12);
    mapfile_close();
}

TEST_F(Voronoi, TheMenuItemRunsThroughItsDialog)
{
    test::l_and_s_project(workspace);
    qv::workspace.view_extent = {0, 0, 100, 100};
    qv::workspace.view_is_set = -1;
    const std::string bna = workspace.file("cells.bna");
    ui.queue_form("Quortess", [&](ModalForm& f) {
        auto& form = static_cast<QuortessForm&>(f);
        form.Framopt_Click(1);
        ui.queue_file(bna);
        form.BNA = true;
        form.OK_Click();
    });
    TessVoroOrig_Go();
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_EQ(last_message(), "Tessellations completed successfully!");
    EXPECT_EQ(records().size(), 4u);
    EXPECT_EQ(tessellation.tessellation_params.frame_option, 1);
}

TEST_F(Voronoi, AFailureOrAnAbortEndsTheRunAndLeavesNoFile)
{
    // The ring records gone once the locations are matched with the areas.
    test::l_and_s_project(workspace);
    qv::workspace.view_extent = {0, 0, 100, 100};
    qv::workspace.view_is_set = -1;
    std::filesystem::resize_file(workspace.file("regions.003"), 0);
    run(voronoi_origins_caption, 1);
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_EQ(last_message(),
              "Due to topological problems with area P1 calculation of voronoi polygons must be aborted");
    EXPECT_FALSE(std::filesystem::exists(workspace.file("cells.bna")));

    // The user's abort among a hundred locations.
    std::vector<std::pair<double, double>> grid;
    for (int i = 0; i < 100; ++i)
        grid.emplace_back(5 + 10 * (i % 10), 5 + 10 * (i / 10));
    project("\"Sq\",\"1\",5\r\n0,0\r\n100,0\r\n100,100\r\n0,100\r\n0,0\r\n", grid);
    ui.at_yield(2, [] { shell.abort_flag = -1; });
    run(voronoi_origins_caption, 0);
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("cells.bna")));
}

// The cells are the same bytes whatever number of cores builds them, over
// the view and cut to the areas: each part builds its own cells, and they
// are written in label order.
TEST_F(Voronoi, TheSameBytesOnOneThreeAndEightCores)
{
    std::mt19937 random(13);
    std::set<std::pair<int, int>> taken;
    std::vector<std::pair<double, double>> points;
    while (points.size() < 20000) {
        const int i = static_cast<int>(random() % 1600), k = static_cast<int>(random() % 1600);
        if (taken.insert({i, k}).second)
            points.emplace_back((i + 0.5) / 16, (k + 0.5) / 16);
    }
    for (const std::int16_t frame : {0, 1}) {
        std::string first;
        for (const char* cores : {"1", "3", "8"}) {
            SCOPED_TRACE("frame " + std::to_string(frame) + ", " + cores + " cores");
            const test::EnvironmentValue count("QUORVAN_CORES", cores);
            ASSERT_EQ(core_count(), std::atol(cores));
            std::filesystem::remove(workspace.file("cells.bna"));
            project(test::l_and_s, points);
            run(voronoi_origins_caption, frame);
            ASSERT_EQ(shell.abort_flag, 0) << last_message();
            const std::string made = test::read_file(workspace.file("cells.bna"));
            ASSERT_GT(made.size(), 100000u);
            if (first.empty())
                first = made;
            else
                EXPECT_TRUE(made == first);
        }
    }
}

} // namespace
} // namespace qv
