// Drawing layers on the map picture: shading and line drawing of a polygon
// map, location and BNA files, the legend entries and their removal, and
// the DRAW SECTION written and read back.
#include "mapview/drawing.h"

#include "bna/polygonmap.h"
#include "bna/state.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/legend.h"
#include "mapview/symbology.h"
#include "mapview_test_support.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <QColor>

namespace qv {
namespace {

// The island in a hole: 0..10, hole 2..8, island 4..6.
const std::string atoll = "\"Atoll\",\"reef\",17\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n"
                          "2,2\r\n8,2\r\n8,8\r\n2,8\r\n2,2\r\n4,4\r\n6,4\r\n6,6\r\n4,6\r\n4,4\r\n2,2\r\n0,0\r\n";

std::string square(const char* label, int x0, int y0, int x1, int y1)
{
    const auto p = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y) + "\r\n"; };
    return "\"" + std::string(label) + "\",5\r\n" + p(x0, y0) + p(x1, y0) + p(x1, y1) + p(x0, y1) + p(x0, y0);
}

class Draw : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        symbology_builtin_load();
    }
    void open_map(const std::string& bna_text)
    {
        bna_path = workspace.file("in.bna");
        test::write_file(bna_path, bna_text);
        std::string map = workspace.file("regions.006");
        BNA2QV_polygon_effe(bna_path, map);
        ASSERT_EQ(shell.abort_flag, 0);
        mapfiles.map_file_path = map;
        mapfiles.bna_file_path = bna_path;
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
        ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
        ASSERT_EQ(map_picture_width(), 570);
    }
    void run(const char* caption, std::int16_t kind, std::int16_t palette)
    {
        menubutton_dump(caption);
        mapview.draw_kind = kind;
        mapview.palette_number = palette;
        draw_effe();
    }
    static QColor pixel(int x, int y) { return mapview.picture.image.pixelColor(x, y); }
    std::string bna_path;
};

TEST_F(Draw, UniformShadingFillsTheAreaAndCutsOutTheHole)
{
    open_map(atoll);
    run(draw_caption::uniform_shading, 3, 24);
    EXPECT_EQ(pixel(63, 507), QColor(Qt::red));
    EXPECT_EQ(pixel(285, 285), QColor(Qt::red));
    EXPECT_EQ(pixel(174, 396), QColor(Qt::white));
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  regions.00x\r\n  Shades: All polygons");
}

TEST_F(Draw, UniformDrawingDrawsTheEdges)
{
    open_map(atoll);
    run(draw_caption::uniform_drawing, 5, 13);
    EXPECT_EQ(pixel(7, 285), QColor(Qt::black));
    EXPECT_EQ(pixel(118, 285), QColor(Qt::black));
    EXPECT_EQ(pixel(119, 285), QColor(Qt::white));
}

} // namespace
} // namespace qv
