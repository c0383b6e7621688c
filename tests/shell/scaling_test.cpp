// The 800 by 600 scaling of the main window: which controls change and how,
// the records ScaleDown keeps, and what ScaleUp gives back.
#include "shell/scaling.h"
#include "shell/state.h"
#include "platform/state_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

// In-memory window that ScaleDown and ScaleUp read and change through the ScalableWindow
// interface, so a test can look at the outcome without a real form. A control's position in the
// vector is its index, the number its scale record begins with. Indexes are not checked: they must
// lie between 0 and control_count() - 1.
class FakeWindow final : public ScalableWindow {
public:
    std::vector<ScaleControl> controls;
    WindowPlace where{150, 300, 15000, 11250, 0};
    bool max_button = true;

    int control_count() const override { return static_cast<int>(controls.size()); }
    ScaleControl control(int index) const override { return controls[static_cast<std::size_t>(index)]; }
    void control_set(int index, const ScaleControl& values) override
    {
        controls[static_cast<std::size_t>(index)] = values;
    }
    WindowPlace place() const override { return where; }
    void place_set(const WindowPlace& place) override { where = place; }
    void maximise_button(bool enabled) override { max_button = enabled; }
};

// The order of the list matters: the expected records and the `want` table below name controls by
// position, so a control put in the middle would shift them. For the line the four numbers are its
// end points X1, Y1, X2, Y2 instead of a place and a size.
FakeWindow main_window()
{
    FakeWindow window;
    using K = ControlKind;
    window.controls = {
        {K::picture_box, "Mapview", 120, 240, 9000, 6000, 8.25, false},
        {K::label, "MapTitle", 300, 150, 3000, 600, 14, false},
        {K::label, "LegText", 9300, 900, 2400, 195, 8.25, false},
        {K::picture_box, "picLegBox", 9300, 1200, 2400, 3000, 8.25, true},
        {K::line, "Line1", 100, 200, 300, 400, 0, false},
        {K::vertical_scroll_bar, "VScroll", 11700, 1200, 255, 3000, 0, false},
        {K::command_button, "CBok", 600, 7800, 1200, 375, 8.25, false},
        {K::other, "StatusBar1", 0, 8700, 12000, 300, 8, false},
    };
    return window;
}

class Scaling : public ::testing::Test {
protected:
    // `shell` outlives a single test, and ScaleDown adds to its records instead of replacing them.
    // Without the reset, records left by an earlier test would spoil the comparison of the whole
    // list.
    void SetUp() override { reset_program_state(); }
};

TEST_F(Scaling, FactorsFromTheScreen)
{
    // The factors are 12000 / width and 9000 / height, and the font's is their sum over 2.25: a
    // screen of 9600 by 7200 gives 1.25 and 1.25, so 2.5 / 2.25.
    const struct {
        double width, height;
        float w, h, f;
    } cases[] = {
        {12000, 9000, 1.0f, 1.0f, 2.0f / 2.25f},
        {24000, 18000, 0.5f, 0.5f, 1.0f / 2.25f},
        {9600, 7200, 1.25f, 1.25f, 2.5f / 2.25f},
    };
    for (const auto& c : cases) {
        const ScaleFactors f = scale_factors(c.width, c.height);
        EXPECT_FLOAT_EQ(f.w, c.w) << c.width;
        EXPECT_FLOAT_EQ(f.h, c.h) << c.width;
        EXPECT_FLOAT_EQ(f.f, c.f) << c.width;
    }
}

TEST_F(Scaling, DownRecordsAndChangesByKind)
{
    FakeWindow window = main_window();
    ScaleDown(window, 24000, 18000); // w = h = 0.5
    // A record reads index, name, then left<top|width>height[font. The line's is different: it has
    // no font and pairs the X values before the Y values, so 100, 200, 300, 400 becomes
    // 100<300|200>400. Controls 2, 5 and 7 are not changed and get no record; the title's font is
    // recorded though it stays as it is.
    EXPECT_EQ(shell.scale_records, (std::vector<std::string>{
                                       "0Mapview=120<240|9000>6000[8.25",
                                       "1MapTitle=300<150|3000>600[14",
                                       "3picLegBox=9300<1200|2400>3000[8.25",
                                       "4Line1=100<300|200>400",
                                       "6CBok=600<7800|1200>375[8.25",
                                   }));
    const struct {
        int index;
        double left, top, width, height, font;
    } want[] = {
        {0, 60, 120, 4500, 3000, 8.25 / 2.25},
        {1, 150, 75, 1500, 300, 14},              // the map title keeps its font
        {2, 9300, 900, 2400, 195, 8.25},          // legend texts are left alone
        {3, 9300, 1200, 2400, 1500, 8.25 / 2.25}, // docked: height and font only
        {4, 50, 100, 150, 200, 0},                // X1, Y1, X2, Y2 halved
        {5, 11700, 1200, 255, 3000, 0},           // the legend's own scroll bar
        {6, 300, 3900, 600, 187.5, 8.25 / 2.25},
        {7, 0, 8700, 12000, 300, 8},
    };
    for (const auto& c : want) {
        const ScaleControl& got = window.controls[static_cast<std::size_t>(c.index)];
        EXPECT_FLOAT_EQ(got.left, c.left) << got.name;
        EXPECT_FLOAT_EQ(got.top, c.top) << got.name;
        EXPECT_FLOAT_EQ(got.width, c.width) << got.name;
        EXPECT_FLOAT_EQ(got.height, c.height) << got.name;
        EXPECT_NEAR(got.font_size, c.font, 1e-5) << got.name;
    }
    // The tag keeps the window's place from before the scaling, in the records' notation with the
    // window state after the @.
    EXPECT_EQ(shell.quormain_tag, "=150<300|15000>11250@0");
    // The window is made 12000 by 9000 and centred on the screen: (24000 - 12000) / 2 = 6000 and
    // (18000 - 9000) / 2 = 4500.
    EXPECT_DOUBLE_EQ(window.where.left, 6000);
    EXPECT_DOUBLE_EQ(window.where.top, 4500);
    EXPECT_DOUBLE_EQ(window.where.width, 12000);
    EXPECT_DOUBLE_EQ(window.where.height, 9000);
}

TEST_F(Scaling, UpRestoresWhatTheFirstDownRecorded)
{
    const FakeWindow original = main_window();
    FakeWindow window = original;
    ScaleDown(window, 24000, 18000);
    ScaleDown(window, 24000, 18000); // a replay scales a scaled window again
    // Five controls are recorded by each of the two calls. The second set holds sizes already
    // halved, such as 4500 for the map view's width, so ScaleUp has to go by the first set to get
    // back to 9000.
    EXPECT_EQ(shell.scale_records.size(), 10u);
    ScaleUp(window);
    for (std::size_t i = 0; i < original.controls.size(); ++i) {
        EXPECT_FLOAT_EQ(window.controls[i].left, original.controls[i].left) << original.controls[i].name;
        EXPECT_FLOAT_EQ(window.controls[i].height, original.controls[i].height) << original.controls[i].name;
        EXPECT_FLOAT_EQ(window.controls[i].font_size, original.controls[i].font_size) << original.controls[i].name;
    }
    // The tag holds the second Scale Down's window: normal at 12000 x 9000.
    EXPECT_EQ(window.where.state, 0);
    EXPECT_DOUBLE_EQ(window.where.width, 12000);
}

TEST_F(Scaling, UpPutsTheWindowBackByItsTag)
{
    // State 0 is a normal window and 2 a maximised one. For a maximised window only the state
    // comes back, and the place stays the one ScaleDown gave it; with a tag that holds no place,
    // ScaleUp leaves the window as it finds it.
    const struct {
        const char* name;
        WindowPlace before;
        bool report_opened;
        WindowPlace want;
    } cases[] = {
        {"normal: its place", {150, 300, 15000, 11250, 0}, false, {150, 300, 15000, 11250, 0}},
        {"maximised: maximised", {0, 0, 24000, 18000, 2}, false, {6000, 4500, 12000, 9000, 2}},
        {"report window took the tag", {150, 300, 15000, 11250, 0}, true, {6000, 4500, 12000, 9000, 0}},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so each case clears the records and the tag of the
        // case before it.
        reset_program_state();
        FakeWindow window = main_window();
        window.where = c.before;
        ScaleDown(window, 24000, 18000);
        if (c.report_opened)
            shell.quormain_tag = "Report";
        ScaleUp(window);
        EXPECT_EQ(window.where.state, c.want.state) << c.name;
        EXPECT_DOUBLE_EQ(window.where.left, c.want.left) << c.name;
        EXPECT_DOUBLE_EQ(window.where.width, c.want.width) << c.name;
    }
}

TEST_F(Scaling, ControlWithoutRecordIsLeftAlone)
{
    FakeWindow window = main_window();
    ScaleDown(window, 24000, 18000);
    // Added after ScaleDown, the control has index 8, for which no record exists.
    window.controls.push_back({ControlKind::text_box, "txtLater", 10, 20, 30, 40, 8, false});
    ScaleUp(window);
    EXPECT_DOUBLE_EQ(window.controls.back().left, 10);
    EXPECT_DOUBLE_EQ(window.controls.back().font_size, 8);
}

} // namespace
} // namespace qv
