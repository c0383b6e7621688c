// Selection by location with injected clicks: each click goes through the
// map picture's mouse handler in its pick-point state, as the window's would.
#include "selection/location.h"
#include "selection/sections.h"
#include "selection/state.h"

#include "mapfiles/state.h"
#include "mapview/mousetools.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/state.h"
#include "shell/state.h"
#include "tables/state.h"
#include "selection_fixture.h"

#include <chrono>
#include <deque>

namespace qv {
namespace {

// A click at a map point, or Escape.
using Click = std::optional<PickedPoint>;
constexpr Click escape{};

class LocationSelection : public Selection {
protected:
    void SetUp() override
    {
        Selection::SetUp();
        replay("");
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        shell.io_mode = io::interactive;
    }
    // Runs the location selection of `command` with `clicks`; returns how
    // many clicks were asked for.
    int run(const std::string& command, std::deque<Click> clicks, int n, int type = 0)
    {
        int asked = 0;
        const QImage before = mapview.picture.image;
        marked = false;
        HookOverride<PickWait> inject(pick_wait_hook(), [&]() -> std::optional<PickedPoint> {
            ++asked;
            marked = marked || mapview.picture.image != before;
            EXPECT_EQ(mousetools.map_tool_state, MapToolState::pick_point);
            if (clicks.empty())
                return std::nullopt;
            const Click click = clicks.front();
            clicks.pop_front();
            if (!click)
                pick_escape();
            else
                Mapview_MouseDown(static_cast<float>(world2screen_x(click->x)),
                                  static_cast<float>(world2screen_y(click->y)));
            return pick_wait_window();
        });
        shell.current_command = command;
        mapview.cutoff_max = static_cast<float>(n);
        mapview.subset_type_flags = {static_cast<std::int16_t>(type == 0 ? -1 : 0), 0};
        mapview.subset_or_expand = static_cast<std::int16_t>(type == 1 ? -1 : 0);
        subset_location_effe();
        return asked;
    }
    static std::string totals(const std::string& code)
    {
        std::string out;
        walk_objects(
            code, [&](std::int32_t, RcRow& row) { out += std::to_string(static_cast<int>(row.total.value_or(-1))); });
        return out;
    }
    bool marked = false; // an earlier click showed on the map picture

    std::string last_message() const
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string() : messages.back().text;
    }
};

// Town k (A = 0) stands at (-2 + k / 2, -1 + k / 4).
PickedPoint town(int k, float dx = 0)
{
    return {-2.0f + 0.5f * static_cast<float>(k) + dx, -1.0f + 0.25f * static_cast<float>(k)};
}

TEST_F(LocationSelection, ClicksPickTheNearestLocations)
{
    const QImage before = mapview.picture.image;
    EXPECT_EQ(run(origins, {town(2, 0.1f), town(7), town(0, -0.3f)}, 3), 3);
    EXPECT_EQ(selected("R"), "ACH");
    EXPECT_EQ(totals("R"), "3010000200");
    EXPECT_EQ(last_message(), "3 origin locations selected\r\nLabels: A/C/H\r\n");
    EXPECT_EQ(mapfiles.origin_selection_label, "  selected by location");
    EXPECT_EQ(tables.selected_item_count, 3);
    EXPECT_EQ(mapfiles.active_file_slots[slot::origin_file].subset_count, 3);
    // The clicks were marked; the marks are gone and the tool is back to
    // its normal state.
    EXPECT_TRUE(marked);
    EXPECT_FALSE(mapview.picture.image.isNull());
    EXPECT_TRUE(mapview.picture.image == before);
    EXPECT_EQ(mousetools.map_tool_state, MapToolState::measure);
    EXPECT_EQ(shell.map_tool_state, 0);

    // Two clicks nearest one destination: one object, the later pick number.
    EXPECT_EQ(run(destinations, {town(4, 0.1f), town(4, -0.1f)}, 2), 2);
    EXPECT_EQ(selected("C"), "E");
    EXPECT_EQ(totals("C"), "0000200000");
    EXPECT_EQ(last_message(), "1 destination locations selected\r\nLabel: E\r\n");

    // EXPAND looks only among the unselected: a click on A takes B.
    EXPECT_EQ(run(origins, {town(0)}, 1, 1), 1);
    EXPECT_EQ(selected("R"), "ABCH");
    // SUBSET keeps the picked ones among the selected.
    EXPECT_EQ(run(origins, {town(7, 0.2f)}, 1, 2), 1);
    EXPECT_EQ(selected("R"), "H");
}

TEST_F(LocationSelection, AClickOutsideEveryPolygonIsAskedAgain)
{
    EXPECT_EQ(run("select objects map file", {PickedPoint{20, 20}, PickedPoint{1, 1}}, 1), 2);
    EXPECT_EQ(selected("P"), "Land");
    EXPECT_EQ(last_message(), "1 map objects selected\r\nLabel: Land\r\n");
}

TEST_F(LocationSelection, EscapeLeavesTheSelectionAndTheLog)
{
    replay(range_section(origins, "RANGE  ", "10", "20"));
    shell.io_mode = io::logging;
    log_open();
    const QImage before = mapview.picture.image;
    EXPECT_EQ(run(origins, {town(5), escape}, 3), 2);
    const std::string log = log_close();
    EXPECT_EQ(selected("R"), "ABC");
    EXPECT_EQ(mapfiles.origin_selection_label, "  12 <= pop <= 19");
    EXPECT_EQ(log.find("LOCATIO"), std::string::npos) << log;
    EXPECT_TRUE(mapview.picture.image == before);
    EXPECT_EQ(mousetools.map_tool_state, MapToolState::measure);

    // A finished selection is logged with its message inside the section.
    shell.io_mode = io::logging;
    log_open();
    run(origins, {town(5)}, 1);
    const std::string written = log_close();
    const std::size_t method = written.find("# SUBSET METHOD:\r\n        LOCATIO\r\n");
    const std::size_t message = written.find("1 origin locations selected");
    ASSERT_NE(method, std::string::npos) << written;
    EXPECT_LT(method, message);
    EXPECT_LT(message, written.find("# END SUBSET SECTION"));
}

// A replay watched on a display ("/RUN" without "/MUTE") has its window:
// the clicks are asked for there.
TEST_F(LocationSelection, AWatchedReplayAsksForTheClicks)
{
    shell.command_line = "/RUN " + workspace.file("watched.flg");
    EXPECT_EQ(run(origins, {town(7)}, 1), 1);
    EXPECT_EQ(selected("R"), "H");
    EXPECT_EQ(last_message().find("cannot run without it"), std::string::npos) << last_message();
}

TEST_F(LocationSelection, ALineMapAndAnEmptyChoiceAreRefused)
{
    // SUBSET with nothing selected leaves nothing to pick.
    walk_objects("R", [](std::int32_t, RcRow& row) { row.selectcode = false; });
    EXPECT_EQ(run(origins, {town(1)}, 1, 2), 0);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("left to pick"), std::string::npos) << last_message();
    mapfiles.map_kind = map_kind_code::line;
    EXPECT_EQ(run("select objects map file", {PickedPoint{1, 1}}, 1), 0);
    EXPECT_NE(last_message().find("holds lines"), std::string::npos) << last_message();
}

TEST_F(Selection, ALocationReplayWithoutAWindowEndsAtOnceAsAFailure)
{
    const std::string log = test::full_log_header + prefix + "# BEGIN SUBSET SECTION\n" +
                            key("SUBSET OPTION:", origins) + key("SUBSET METHOD:", "LOCATIO") +
                            key("SELECTION TYPE:", "NEW") + key("NUMBER OF OBJECTS:", "2") + "# END SUBSET SECTION\n";
    // A batch whose driver has no window to click in stops too.
    replay(log.substr(log.find("# BEGIN SUBSET")));
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_TRUE(has(report_text(), "cannot run without it")) << report_text();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(test::replay_program(workspace, "pick.flg", log, {}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_NE(test::read_file(workspace.file("pick_run.txt")).find("cannot run without it"), std::string::npos)
        << test::read_file(workspace.file("pick_run.txt"));
}

} // namespace
} // namespace qv
