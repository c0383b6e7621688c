// Smoothed drawing of the map picture and of the page around it: edges
// blend into their background while fills and places stay where the
// unsmoothed drawing puts them, the sample of a displayed map file set, the
// legend's texts drawn whole inside their box, and the cosmetics laid over
// the map without hiding it. Pictures for a person to look at go to
// build/screenshots.
#include "bna/polygonmap.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/mapobjects.h"
#include "mapview/mappage.h"
#include "mapview/symbology.h"
#include "mapview_test_support.h"
#include "project/logwriter.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <string>

namespace qv {
namespace {

// A right triangle: its long side runs across the pixel grid.
const std::string wedge = "\"Wedge\",\"w\",4\r\n0,0\r\n10,0\r\n0,10\r\n0,0\r\n";

class Smoothing : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Text needs the fonts of a GUI application.
        test::application();
        ProgramTest::SetUp();
        symbology_builtin_load();
        test::convert_regions(workspace, wedge);
        mapfiles.map_file_path = workspace.file("regions.006");
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
        ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
    }
    QImage drawn(const char* caption, std::int16_t kind, std::int16_t palette, bool smooth)
    {
        mapview.smooth_drawing = smooth;
        mapview.picture.image.fill(Qt::white);
        menubutton_dump(caption);
        mapview.draw_kind = kind;
        mapview.palette_number = palette;
        draw_effe();
        return mapview.picture.image.copy();
    }
    static void keep(const QImage& image, const char* name)
    {
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        EXPECT_TRUE(image.save(QString(QUORVAN_SCREENSHOTS) + "/" + name));
    }
};

// Colours other than the two given: the blends along smoothed edges.
int blends(const QImage& image, QColor a, QColor b)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c != a && c != b;
        }
    return n;
}

TEST_F(Smoothing, EdgesBlendWhileFillsAndPlacesStay)
{
    const QImage sharp = drawn(draw_caption::uniform_shading, 3, 24, false);
    const QImage smooth = drawn(draw_caption::uniform_shading, 3, 24, true);
    const QColor red(Qt::red), white(Qt::white);
    EXPECT_EQ(blends(sharp, red, white), 0);
    EXPECT_GT(blends(smooth, red, white), 100) << "the long side is smoothed";
    // Every pixel well inside or well outside the unsmoothed area keeps its colour.
    int compared = 0;
    for (int y = 1; y + 1 < sharp.height(); ++y)
        for (int x = 1; x + 1 < sharp.width(); ++x) {
            const QColor c = sharp.pixelColor(x, y);
            if (sharp.pixelColor(x - 1, y) != c || sharp.pixelColor(x + 1, y) != c || sharp.pixelColor(x, y - 1) != c ||
                sharp.pixelColor(x, y + 1) != c)
                continue;
            ++compared;
            ASSERT_EQ(smooth.pixelColor(x, y), c) << x << "," << y;
        }
    EXPECT_GT(compared, 100000);

    // Lines: the smoothed line lies over the unsmoothed one.
    const QImage sharp_lines = drawn(draw_caption::uniform_drawing, 5, 13, false);
    const QImage smooth_lines = drawn(draw_caption::uniform_drawing, 5, 13, true);
    EXPECT_EQ(blends(sharp_lines, Qt::black, white), 0);
    EXPECT_GT(blends(smooth_lines, Qt::black, white), 100);
    int on_line = 0;
    for (int y = 0; y < sharp_lines.height(); ++y)
        for (int x = 0; x < sharp_lines.width(); ++x)
            if (sharp_lines.pixelColor(x, y) == QColor(Qt::black)) {
                ++on_line;
                ASSERT_NE(smooth_lines.pixelColor(x, y), white) << x << "," << y;
            }
    EXPECT_GT(on_line, 500);
    keep(smooth, "smoothed_wedge.png");
}

TEST_F(Smoothing, ADisplayedMapFileSetShowsItsLineInTheLegend)
{
    mapview.picture.pen.fore_color = rgb(200, 0, 0);
    mapview.draw_kind = -3;
    mapview.palette_number = 0;
    legend_update(" regions.00x\r\n  All Edges");
    EXPECT_EQ(mapview.draw_kind, 5);
    const QImage& sample = mapview.legend_entries.at(1).sample_image;
    int ink = 0;
    for (int y = 0; y < sample.height(); ++y)
        for (int x = 0; x < sample.width(); ++x)
            ink += test::inked(sample.pixelColor(x, y), QColor(200, 0, 0), QColor(238, 238, 238));
    EXPECT_GT(ink, sample.width()) << "the zig-zag in the picture's pen colour";
}

// Dark pixels of the page inside a rectangle.
int dark_in(const QImage& page, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(page.pixel(x, y)) < 128;
    return n;
}

TEST_F(Smoothing, LegendTextsStandWholeInsideTheirBox)
{
    drawn(draw_caption::uniform_shading, 3, 24, true);
    drawn(draw_caption::uniform_drawing, 5, 13, true);
    const struct {
        int entry;
        const char* text;
    } cases[] = {
        {1, " File:  REGION.00x\r\n  SIZE Range: 9 - 128.548 step 30"},
        {2, " File:  REGION.00x\r\n  LABEL: Corholm Eldstead Holbury Kelstead Northorpe Ardmere Belford Eldness "
            "Garness Kelmoor Mardale"},
    };
    for (const auto& c : cases)
        mapview.legend_entries.at(static_cast<std::size_t>(c.entry)).text = c.text;
    const QImage page = map_page_picture();
    keep(page, "legend_page.png");
    for (const auto& c : cases) {
        const QRect text = legend_text_rect(c.entry);
        ASSERT_FALSE(text.isEmpty()) << c.entry;
        EXPECT_GT(dark_in(page, text), 40) << c.entry << ": the text is drawn";
        // Ink reaching the box's right edge or the entry's last row is text cut off there.
        EXPECT_EQ(dark_in(page, QRect(text.right() - 1, text.top(), 2, text.height())), 0) << c.entry;
        EXPECT_EQ(dark_in(page, QRect(text.left(), text.bottom(), text.width(), 1)), 0) << c.entry;
    }
}

TEST_F(Smoothing, CosmeticsLetTheMapShowThroughTheirWhite)
{
    drawn(draw_caption::uniform_shading, 3, 24, true);
    QImage bar(60, 20, QImage::Format_RGB32);
    bar.fill(Qt::white);
    QPainter(&bar).fillRect(QRect(10, 10, 40, 2), Qt::black);
    map_objects.scalebar_image = bar;
    const MapLayout& l = mapview.layout;
    // Over the shaded wedge, near its lower left corner.
    map_objects.Scalebar = {l.map_left + 40 * twips_per_pixel,
                            l.map_top + l.map_height - 60 * twips_per_pixel,
                            60.0 * twips_per_pixel,
                            20.0 * twips_per_pixel,
                            60,
                            20,
                            true};
    map_objects.scalebar_border = false;
    const QImage page = map_page_picture();
    const QPoint at(test::px(map_objects.Scalebar.Left), test::px(map_objects.Scalebar.Top));
    ASSERT_EQ(mapview.picture.image.pixelColor(at - QPoint(test::px(l.map_left), test::px(l.map_top))),
              QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(at + QPoint(2, 2)), QColor(Qt::red)) << "the map under the picture's white";
    EXPECT_EQ(page.pixelColor(at + QPoint(20, 10)), QColor(Qt::black)) << "the bar itself";
}

} // namespace
} // namespace qv
