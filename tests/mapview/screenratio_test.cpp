// The shape of the page the window gives, not of the screen it stands on,
// decides how wide a view is laid out; without a window the page is 4:3.
#include "mapview/state.h"
#include "mapview/view.h"
#include "shell/mappicture.h"
#include "support/test_env.h"
#include "workspace/state.h"

namespace qv {
namespace {

class ScreenRatio : public test::ProgramTest {};

TEST_F(ScreenRatio, TheMapTakesThePagesShape)
{
    qv::workspace.view_extent = {0, 0, 100, 40}; // a wide view
    float width = 0, height = 0;
    viewpar_calc(width, height);
    EXPECT_NEAR(width, 1, 1e-5) << "without a window: a 4:3 page";
    EXPECT_NEAR(height, 0.4f, 1e-5);

    struct Case {
        int page_width, page_height; // pixels
        float width, height;
    } cases[] = {
        {1600, 935, 1.3938f, 0.5575f},
        {1280, 959, 1.0014f, 0.4006f},
        {600, 800, 0.3921f, 0.1568f},
    };
    ASSERT_TRUE(map_page_resize_hook());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_width);
        // The screen's shape does not count.
        ui.screen_width = 4000 * twips_per_pixel;
        ui.screen_height = 1000 * twips_per_pixel;
        map_page_resize_hook()(c.page_width, c.page_height);
        EXPECT_EQ(mapview.page.display_width, c.page_width * twips_per_pixel);
        viewpar_calc(width, height);
        EXPECT_NEAR(width, c.width, 1e-4);
        EXPECT_NEAR(height, c.height, 1e-4);
    }
}

} // namespace
} // namespace qv
