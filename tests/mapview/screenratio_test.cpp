// The shape of the screen a maximised window stands on decides how a wide
// view is laid out on the page, as it does for the ordinary 4:3 screen of a
// run without a display.
#include "mapview/state.h"
#include "mapview/view.h"
#include "shell/mappicture.h"
#include "support/test_env.h"
#include "workspace/state.h"

namespace qv {
namespace {

class ScreenRatio : public test::ProgramTest {};

TEST_F(ScreenRatio, TheWindowsPageTakesItsScreensShape)
{
    qv::workspace.view_extent = {0, 0, 100, 60}; // a wide view
    float width = 0, height = 0;
    viewpar_calc(width, height);
    EXPECT_FLOAT_EQ(width, 1) << "without a window: a 4:3 screen";
    EXPECT_FLOAT_EQ(height, 0.6f);

    struct Case {
        int screen_width, screen_height; // pixels
        double ratio;
        float width, height;
    } cases[] = {
        {1600, 1000, 1.6, 1.2f, 0.72f},
        {1280, 1024, 1.25, 1, 0.6f},
    };
    ASSERT_TRUE(map_page_resize_hook());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        ui.screen_width = c.screen_width * twips_per_pixel;
        ui.screen_height = c.screen_height * twips_per_pixel;
        map_page_resize_hook()(c.screen_width, c.screen_height - 65);
        EXPECT_DOUBLE_EQ(mapview.page.screen_ratio, c.ratio);
        EXPECT_EQ(mapview.page.display_width, c.screen_width * twips_per_pixel);
        viewpar_calc(width, height);
        EXPECT_FLOAT_EQ(width, c.width);
        EXPECT_FLOAT_EQ(height, c.height);
    }
}

} // namespace
} // namespace qv
