// Flows on the map: the geometry of lines, bands, arrows and arcs, tables of
// desire lines in flow classes, and their DRAW SECTIONs replayed.
#include "mapview/flowdraw.h"

#include "bna/polygonmap.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "mapview/view.h"
#include "project/state.h"
#include "support/test_env.h"

#include <QColor>
#include <QImage>

#include <filesystem>

namespace qv {
namespace {

QColor class_color(int family, int palette)
{
    const std::int32_t c = mapview.symbology.symbol_color[static_cast<std::size_t>(family * 32 + palette)];
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

class FlowReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        std::string bna = workspace.file("in.bna");
        test::write_file(bna, "\"Land\",\"all\",5\r\n-3,-2\r\n6,-2\r\n6,7\r\n-3,7\r\n-3,-2\r\n");
        std::string map = workspace.file("regions.006");
        BNA2QV_polygon_effe(bna, map);
        for (const char* name : {"TOWNS001.DBF", "TRIPS002.DBF"})
            std::filesystem::copy_file(test::fixture_path(std::string("mapfiles/") + name), workspace.file(name));
        log = test::read_file(test::fixture_path("logs/flow_replay.flg"));
        for (std::size_t at; (at = log.find("@WORKSPACE@")) != std::string::npos;)
            log.replace(at, 11, workspace.str());
    }
    int run()
    {
        const std::string batch = workspace.file("flow_replay.flg");
        test::write_file(batch, log);
        return test::wait_status(
            test::spawn_quorvan({"/DIR", workspace.str(), "/RUN", batch, "/MUTE"}, workspace, "run"));
    }
    std::string report() const { return test::read_file(workspace.file("flow_replay_run.txt")); }
    // The body after the header, up to the first DRAW section of `palette`.
    std::string body_through_class(int palette) const
    {
        const std::string mark = "# END DRAW SECTION\n";
        const std::size_t end = log.find(mark, log.find("        " + std::to_string(palette) + " \n"));
        const std::size_t from = log.find("# MENU BUTTON: file");
        EXPECT_NE(end, std::string::npos);
        return log.substr(from, end + mark.size() - from);
    }
    static QPoint at(const char* label)
    {
        rc_table.set_index(RcIndex::ldex);
        EXPECT_TRUE(rc_table.seek(SeekCompare::equal, "R", label)) << label;
        const RcRow& row = rc_table.row();
        return QPoint(world2screen_x(static_cast<float>(row.xmin)), world2screen_y(static_cast<float>(row.ymin)));
    }

    std::string log;
};

TEST_F(FlowReplay, FullLogOfDesireLinesInThreeClassesReplays)
{
    EXPECT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();
}

TEST_F(FlowReplay, WithoutAFlowFileTheRunFails)
{
    const std::size_t from = log.find("# MENU BUTTON: file\n   # MENU BUTTON: open\n      # MENU BUTTON: flow file");
    const std::size_t to = log.find("# END FILE OPEN SECTION\n", from);
    ASSERT_NE(from, std::string::npos);
    log.erase(from, to + 24 - from);
    EXPECT_EQ(run(), 1) << test::read_file(workspace.file("run.err"));
    EXPECT_NE(report().find("Flow File not defined in batch file project session"), std::string::npos) << report();
}

TEST_F(FlowReplay, LinesBetweenTownsHaveTheClassColour)
{
    symbology_builtin_load();
    replay_from_menu(body_through_class(3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const QImage& image = mapview.picture.image;
    // Delta -> Alpha, size 0: width 1 in a proportional class.
    const QPoint a = at("Alpha"), d = at("Delta");
    const QPoint middle = (a + d) / 2;
    EXPECT_EQ(image.pixelColor(middle), class_color(2, 3));
    EXPECT_NE(image.pixelColor(middle + QPoint(0, 4)), class_color(2, 3));
    const std::string legend = mapview.legend_entries.back().text;
    EXPECT_TRUE(legend.ends_with("TRIPS002.DBF\r\n  All flowsizes")) << legend;
}

} // namespace
} // namespace qv
