// The page layout of a view, the transform and its units, the refusal of
// degenerate extents, and positions beyond the old 16-bit range.
#include "bna/cleanbna.h"
#include "mapview/legend.h"
#include "mapview/mappage.h"
#include "mapview_test_support.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QPainter>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace qv {
namespace {

// Applies views to pages of given sizes and checks what follows from them: where the map picture,
// title and legend stand, how map units convert to pixels and back, and what the main window and
// the cleaning dialog are told. Page size is read when a view is applied, so tests set it first.
// Extents that cannot be shown are tried on top of a good view, to see that its transform or
// picture survives. Failures show in both the returned outcome or position and shell.abort_flag,
// which some tests reset by hand between checks.
class View : public test::ProgramTest {};

// The map fits the page both ways beside a column of 0.32 page heights for
// title and legend, and stands in the middle of the room it leaves.
TEST_F(View, TheMapFitsItsPageBothWaysAndStandsInTheMiddle)
{
    // The numbers follow from page width W and height H. The margin is 0.025 H; the room for the
    // map is 0.95 H high and 0.99 W - 0.37 H wide, the 0.37 being the column and two margins. For
    // 12000 by 9000 that is 8550 both ways, or 570 pixels at 15 twips each. A one to two extent is
    // then 4275 wide and starts at 225 + (8550 - 4275) / 2 = 2362.5. The register begins one
    // margin right of the map: 2362.5 + 4275 + 225 = 6862.5.
    const struct {
        const char* name;
        int page_width, page_height; // twips
        WorkExtent extent;
        double left, top, width, height; // map picture, twips
        int pixels_wide, pixels_high;
        double register_left;
    } cases[] = {
        {"square", 12000, 9000, {0, 0, 2, 2}, 225, 225, 8550, 8550, 570, 570, 9000},
        {"two to one", 12000, 9000, {0, 0, 2, 1}, 225, 2362.5, 8550, 4275, 570, 285, 9000},
        {"one to two", 12000, 9000, {0, 0, 1, 2}, 2362.5, 225, 4275, 8550, 285, 570, 6862.5},
        {"wide page, two to one", 24000, 15000, {0, 0, 2, 1}, 375, 2947.5, 18210, 9105, 1214, 607, 18960},
        {"wide page, square", 24000, 15000, {0, 0, 2, 2}, 2355, 375, 14250, 14250, 950, 950, 16980},
        {"wide page, a long state", 24000, 14025, {0, 0, 32, 10}, 350.6, 4110.8, 18570.7, 5803.4, 1238, 387, 19272},
        {"page higher than wide", 9000, 12000, {0, 0, 2, 2}, 300, 3765, 4470, 4470, 298, 298, 5070},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mapview.page.display_width = c.page_width;
        mapview.page.display_height = c.page_height;
        ASSERT_EQ(test::apply_view(c.extent.xmin, c.extent.ymin, c.extent.xmax, c.extent.ymax), ViewOutcome::applied);
        const MapLayout& l = mapview.layout;
        // The tolerance is one twip, a fifteenth of a pixel; the expected values are themselves
        // rounded.
        EXPECT_NEAR(l.map_left, c.left, 1);
        EXPECT_NEAR(l.map_top, c.top, 1);
        EXPECT_NEAR(l.map_width, c.width, 1);
        EXPECT_NEAR(l.map_height, c.height, 1);
        EXPECT_NEAR(l.register_left, c.register_left, 1);
        EXPECT_NEAR(l.register_top, l.map_top, 0.5);
        EXPECT_NEAR(l.title_width, 0.99 * c.page_width - l.register_left, 0.5);
        // Pixel sizes are rounded to the nearest: 18570.7 / 15 is 1238.05 and gives 1238, 5803.4 /
        // 15 is 386.9 and gives 387.
        EXPECT_EQ(map_picture_width(), c.pixels_wide);
        EXPECT_EQ(map_picture_height(), c.pixels_high);
        EXPECT_EQ(qv::workspace.view_is_set, -1);
        EXPECT_EQ(shell.abort_flag, 0);
    }
}

// On the fixed page of a run without a window and on a wide window's page,
// a full legend of long entries stands beside or below the map, never over
// it, whatever the map's shape.
TEST_F(View, TheLegendNeverLiesOverTheMap)
{
    // Legend texts need the fonts of a GUI application, so it must exist before any are measured
    // or drawn.
    test::application();
    const struct {
        const char* name;
        int page_width, page_height; // pixels
        WorkExtent extent;
    } cases[] = {
        {"fixed page, wide map", 800, 600, {0, 0, 32, 10}},
        {"fixed page, square map", 800, 600, {0, 0, 2, 2}},
        {"fixed page, tall map", 800, 600, {0, 0, 1, 2}},
        {"wide page, wide map", 1600, 935, {0, 0, 32, 10}},
        {"wide page, tall map", 1600, 935, {0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mapview.page.display_width = c.page_width * twips_per_pixel;
        mapview.page.display_height = c.page_height * twips_per_pixel;
        ASSERT_EQ(test::apply_view(c.extent.xmin, c.extent.ymin, c.extent.xmax, c.extent.ymax), ViewOutcome::applied);
        mapview.picture.image.fill(QColor(40, 90, 200));
        // Entries are counted from 1, so twelve of them need thirteen slots; slot 0 is not filled
        // here.
        mapview.legend_entries.resize(13);
        mapview.legend_count = 12;
        for (int k = 1; k <= 12; ++k)
            mapview.legend_entries[static_cast<std::size_t>(k)].text =
                " GvViz012.DBF\r\n  SIZE Range: 0 - 150 step 30 of the interaction matrix " + std::to_string(k);
        legend_resize();
        const MapLayout& l = mapview.layout;
        const QRect map(test::px(l.map_left), test::px(l.map_top), map_picture_width(), map_picture_height());
        EXPECT_FALSE(legend_title_rect().intersects(map));
        for (int k = 1; k <= 12; ++k) {
            const QRect text = legend_text_rect(k);
            ASSERT_FALSE(text.isEmpty()) << k;
            // The rectangle covers the text alone. Widening it to the left by the sample's width
            // and 4 pixels brings the sample beside it into the check.
            EXPECT_FALSE(text.adjusted(-legend_sample_width - 4, 0, 0, 0).intersects(map)) << "entry " << k;
        }
        // The map, blue, shows whole on the page.
        const QImage page = map_page_picture();
        int blue = 0;
        for (int y = map.top(); y <= map.bottom(); ++y)
            for (int x = map.left(); x <= map.right(); ++x)
                blue += page.pixelColor(x, y) == QColor(40, 90, 200) ? 1 : 0;
        // Equality means that not one pixel of the map is painted over, whether by title, legend
        // or frame.
        EXPECT_EQ(blue, map.width() * map.height());
        if (c.page_width == 1600 && c.extent.xmax == 32) {
            std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
            page.save(QString(QUORVAN_SCREENSHOTS) + "/page-wide-map-and-legend.png");
        }
    }
}

TEST_F(View, TheMainWindowShowsThePageOnceAViewIsSet)
{
    ASSERT_TRUE(map_picture_hook());
    // The first pair of parentheses fetches the installed function, the second calls it for the
    // page picture.
    EXPECT_TRUE(map_picture_hook()().isNull()) << "no view, nothing to show";
    ASSERT_EQ(test::apply_view(0, 0, 2, 1), ViewOutcome::applied);
    mapview.picture.image.fill(QColor(40, 90, 200));
    const QImage shown = map_picture_hook()();
    EXPECT_EQ(shown.size(), QSize(800, 600)) << "the whole page";
    const MapLayout& l = mapview.layout;
    // The two to one extent on the 800 by 600 page gives 8550 by 4275 twips, that is 570 by 285
    // pixels.
    const QRect map(test::px(l.map_left), test::px(l.map_top), 570, 285);
    EXPECT_EQ(mapview.picture.image.size(), map.size());
    EXPECT_EQ(shown.copy(map), mapview.picture.image) << "the map picture where the view placed it";
    // The pixel diagonally outside the corner is bare page, so the map is neither shifted nor
    // enlarged towards it.
    EXPECT_EQ(shown.pixelColor(map.topLeft() - QPoint(1, 1)), QColor(Qt::white));
    mapview.legend_count = 3;
    EXPECT_EQ(map_window_facts().legend_count, 3);
}

TEST_F(View, TheCleaningDialogSnapsToTheViewsUnit)
{
    // A unit of 0 tells the dialog that there is nothing to snap to.
    EXPECT_EQ(clean_view_facts().legend_unit, 0.0f) << "no view, no snapping";
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    const CleanViewFacts facts = clean_view_facts();
    // The 570 pixels span 2.05 map units, about 0.0035965 each. Ten pixels, the screen unit of
    // this page, make 0.035965, which is 0.036 at two digits.
    EXPECT_FLOAT_EQ(facts.legend_unit, 0.036f);
    EXPECT_EQ(facts.xmin, 0.0f);
    EXPECT_EQ(facts.xmax, 2.0f);
    EXPECT_EQ(facts.ymax, 2.0f);
}

TEST_F(View, SquareExtentMapsItsCornersIntoTheMargins)
{
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    // The view adds 0.025 map units on each side of the extent. At 0.0035965 units per pixel, x =
    // 0 falls at 0.025 / 0.0035965 = 6.95, rounded to 7, and x = 2 at 2.025 / 0.0035965 = 563.04,
    // rounded to 563. Screen y runs downwards, so the upper edge y = 2 is the one at 7.
    EXPECT_EQ(world2screen_x(0.0f), 7);
    EXPECT_EQ(world2screen_x(2.0f), 563);
    EXPECT_EQ(world2screen_y(2.0f), 7);
    EXPECT_EQ(world2screen_y(0.0f), 563);
    EXPECT_EQ(mapview.screen_unit, 10);
    EXPECT_FLOAT_EQ(mapview.legend_unit_map, 0.036f);
    // Pixel 0 is the picture's edge, not the extent's, so it reads as the extent's corner moved
    // out by the 0.025 margin.
    EXPECT_EQ(screen2world_xtext(0.0f), "-0.025");
    EXPECT_EQ(screen2world_ytext(0.0f), "2.025");
    EXPECT_FLOAT_EQ(mapview.measure_previous_x, -1);
    EXPECT_FLOAT_EQ(mapview.measure_previous_y, -1);

    // The picture is white, and a point drawn at a map corner lands there.
    mapview.smooth_drawing = false;
    const QImage& image = mapview.picture.image;
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb());
    QPainter painter(&mapview.picture.image);
    painter_setup(painter, mapview.picture.pen);
    painter.drawPoint(world2screen_x(2.0f), world2screen_y(0.0f));
    // Ends the painting before the pixels are read.
    painter.end();
    EXPECT_EQ(image.pixel(563, 563), QColor(Qt::black).rgb());
    // The neighbour can be required to be pure white because smoothing is off, so the point does
    // not blend into it.
    EXPECT_EQ(image.pixel(562, 563), QColor(Qt::white).rgb());
}

TEST_F(View, ScreenUnitAndLegendUnitRoundHalvesToEven)
{
    const struct {
        int page_height;
        int screen_unit;
    } pages[] = {{8500, 9}, {9500, 11}, {9000, 10}};
    for (const auto& p : pages) {
        mapview.page.display_height = p.page_height;
        ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
        EXPECT_EQ(mapview.screen_unit, p.screen_unit) << p.page_height;
    }
    // The unit keeps two significant digits: 123.45 becomes 120 and 0.0456 becomes 0.046. 12.5 and
    // 13.5 are exact ties at that precision and go to the even digit, 12 and 14.
    const struct {
        float unit;
        float expected;
    } units[] = {{123.45f, 120}, {0.0456f, 0.046f}, {99.7f, 100}, {12.5f, 12}, {13.5f, 14}};
    for (const auto& u : units)
        EXPECT_FLOAT_EQ(legend_unit_round(u.unit), u.expected) << u.unit;
}

TEST_F(View, DegenerateExtentsAreRefusedAndChangeNothing)
{
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    // A copy by value, so later changes to the transform cannot reach it.
    const ViewTransform before = mapview.view_transform;
    const struct {
        WorkExtent extent;
        const char* told;
    } cases[] = {
        {{1, 1, 1, 1}, "single point"},
        {{3, 0, 3, 5}, "same vertical line"},
        {{0, 4, 5, 4}, "same horizontal line"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the single message counted below belongs to this refusal.
        ui.clear_transcript();
        EXPECT_EQ(test::apply_view(c.extent.xmin, c.extent.ymin, c.extent.xmax, c.extent.ymax), ViewOutcome::refused);
        const auto messages = ui.events(UiEvent::Kind::message);
        // Must stop the test on failure, since the next check reads messages[0].
        ASSERT_EQ(messages.size(), 1u) << c.told;
        EXPECT_NE(messages[0].text.find(c.told), std::string::npos) << messages[0].text;
        EXPECT_EQ(mapview.view_transform.view_y_scale, before.view_y_scale);
        EXPECT_EQ(mapview.view_transform.view_x_offset, before.view_x_offset);
        EXPECT_EQ(qv::workspace.view_is_set, -1);
        EXPECT_EQ(map_picture_width(), 570);
    }

    // The all-zero extent is the empty view: hidden, silently.
    ui.clear_transcript();
    EXPECT_EQ(test::apply_view(0, 0, 0, 0), ViewOutcome::emptied);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
    EXPECT_EQ(qv::workspace.view_is_set, 0);
    EXPECT_FALSE(mapview.picture.visible);
    // Emptying the view sets the abort flag although no message is shown, so silence does not mean
    // the flag is clear.
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(View, PositionsFarOutsideTheViewStillConvert)
{
    // Without a view there is no transform.
    EXPECT_EQ(world2screen_x(1.0f), no_position);
    // A failed conversion is reported twice, by the no_position result and by the flag.
    EXPECT_EQ(shell.abort_flag, -1);

    // The flag still stands at -1 here. Applying the view clears it, as the check for 0 after the
    // conversions relies on.
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    // 200 map units lie about 55,600 pixels off: beyond 16 bits, well within 32.
    EXPECT_EQ(world2screen_x(200.0f),
              static_cast<std::int32_t>(std::nearbyint((200.0f + 0.025f) / mapview.view_transform.view_x_scale)));
    EXPECT_GT(world2screen_x(200.0f), 32767);
    // y = 200 lies above the view, so its pixel is negative: (2.025 - 200) / 0.0035965 is about
    // -55,000.
    EXPECT_LT(world2screen_y(200.0f), -32768);
    EXPECT_EQ(shell.abort_flag, 0);

    // Infinity and NaN have no integer value, and converting them to one is undefined in C++, so
    // they must give no_position instead.
    EXPECT_EQ(world2screen_x(std::numeric_limits<float>::infinity()), no_position);
    EXPECT_EQ(shell.abort_flag, -1);
    // Reset so that the -1 checked next is set by the NaN and not left over from the infinity.
    shell.abort_flag = 0;
    EXPECT_EQ(world2screen_y(std::numeric_limits<float>::quiet_NaN()), no_position);
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(View, CornersOutOfOrderGoToTheErrorHandler)
{
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    // Here xmin 2 lies above xmax 0. This counts as failed, not refused as a degenerate extent is,
    // and the picture keeps the 570 pixels of the view before.
    EXPECT_EQ(test::apply_view(2, 0, 0, 2), ViewOutcome::failed);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(map_picture_width(), 570);
}

} // namespace
} // namespace qv
