// The round pictures of the relocation models in a visual run, on the five
// unit squares A-E in a row (POP 10, 20, 5, 30, 15; A and E the movable
// centres): the legend of the last picture, and an arrow for every move.
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "servicemodels/fieldsquares.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"

#include <gmock/gmock.h>

#include <map>
#include <optional>

namespace qv {
namespace {

using Values = std::vector<std::optional<double>>;
constexpr std::nullopt_t none = std::nullopt;

const char* const view_section = "# BEGIN VIEW SECTION\r\n     # VIEW OPTION:\r\n        zoom in and erase\r\n"
                                 "     # X-MINIMUM:\r\n        0\r\n     # Y-MINIMUM:\r\n        -2\r\n"
                                 "     # X-MAXIMUM:\r\n        5\r\n     # Y-MAXIMUM:\r\n        3\r\n"
                                 "     # REFERENCE:\r\n        [Manual Zoom In]\r\n\r\n# END VIEW SECTION\r\n";

std::string visual_relocation(const std::string& type, const std::string& range, const std::string& result)
{
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    return "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key("MODEL CATEGORY:", "RELOCATION") +
           key("MODEL TYPE:", type) + key("FIXED LOCATIONS: ", "[NONE]") +
           key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("MOVABLE LOCATIONS: ", "MOVE") + key("WEIGHT:", "POP") +
           key("DISTANCE RANGE:", range) + key("RESULT FIELD:", result) + key("RUN MODE:", "VISUAL") +
           "# END SERVICE LOCATION MODEL SECTION\r\n";
}

// What the map showed before and after each drawing that ended with an
// arrow, and the arrow's colour; the picture last seen with each legend size
// is the one before the next entry.
struct Arrow {
    QImage before, after;
    QRgb colour = 0;
};
std::vector<Arrow> arrows;
std::map<int, QImage> pictures;
void record_picture()
{
    const int n = mapview.legend_count;
    const auto tagged = [n] {
        const auto k = static_cast<std::size_t>(n);
        return n > 0 && k < mapview.legend_entries.size() && mapview.legend_entries[k].tag == "Latest Relocation";
    };
    if (tagged() && pictures.count(n - 1) != 0 && (arrows.empty() || arrows.back().after != mapview.picture.image))
        arrows.push_back({pictures[n - 1], mapview.picture.image,
                          color_of(mapview.current_entry.cur_symbol_color).rgb() & 0xFFFFFF});
    pictures[n] = mapview.picture.image;
}

class RelocationPictures : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::application();
        Symbology_effe();
        test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
        std::string log = test::fixture_log("relocation_replay.flg", workspace);
        log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        setup = log.substr(log.find("# MENU BUTTON")) + view_section;
        arrows.clear();
        pictures.clear();
    }
    std::vector<std::string> legend_tags() const
    {
        std::vector<std::string> tags;
        for (int k = 1; k <= mapview.legend_count; ++k)
            tags.push_back(mapview.legend_entries.at(static_cast<std::size_t>(k)).tag);
        return tags;
    }
    std::string setup;
};

// Whether the picture changed in a pixel of the arrow's colour.
bool drawn_in(const Arrow& a)
{
    if (a.before.size() != a.after.size())
        return false;
    for (int y = 0; y < a.after.height(); ++y)
        for (int x = 0; x < a.after.width(); ++x)
            if (a.before.pixel(x, y) != a.after.pixel(x, y) && (a.after.pixel(x, y) & 0xFFFFFF) == a.colour)
                return true;
    return false;
}

// Each relocation model draws a picture per round, with an arrow for every
// move; the pictures leave the result as a run without them.
TEST_F(RelocationPictures, RelocationModelsDrawTheirRoundsAndAnArrowForEveryMove)
{
    const std::vector<std::string> sites = {"In Reach", "Boundaries", "Original Sites", "Proposed Optimized Sites"};
    std::vector<std::string> with_arrow = sites;
    with_arrow.push_back("Latest Relocation");
    struct Case {
        const char* type;
        const char* range;
        const char* result;
        Values values;
        std::size_t arrows;
        std::vector<std::string> last_legend;
    };
    const Case cases[] = {
        // Round 1 moves A to B and E to D (the 1-medians of their
        // catchments); round 2 is stable and draws no arrow.
        {"BEST AVERAGE OPTIMISATION", "[NONE]", "OPT3", {0.0, 80.0, 0.0, 80.0, 0.0}, 2, sites},
        // A to B covers everything within 1: the one round ends the run.
        {"MAXIMIZE COVERAGE", "1", "COV2", {0.0, 80.0, none, none, 80.0}, 1, with_arrow},
        // A to D, then E to C; round 3 finds no gain.
        {"HOTELLING", "[NONE]", "HOT5", {0.0, none, 150.0, 150.0, 0.0}, 2, sites},
    };
    HookOverride<MapviewService> recorder(map_picture_changed_hook, &record_picture);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        arrows.clear();
        pictures.clear();
        replay_from_menu(setup + visual_relocation(c.type, c.range, c.result));
        ASSERT_TRUE(batch_succeeded()) << report_text();
        EXPECT_EQ(test::field_values(workspace, c.result), c.values);
        EXPECT_EQ(legend_tags(), c.last_legend);
        ASSERT_EQ(arrows.size(), c.arrows);
        for (const Arrow& a : arrows)
            EXPECT_TRUE(drawn_in(a));
    }
}

// The real program replays a visual run's log with its view and ends with
// the result a run without pictures has.
TEST(RelocationPicturesReplay, AVisualRelocationReplaysThroughTheProgram)
{
    test::TempFolder folder;
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    std::string log = test::fixture_log("relocation_replay.flg", folder);
    log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION")) + view_section +
          visual_relocation("HOTELLING", "[NONE]", "HOT5");
    ASSERT_EQ(test::replay_program(folder, "pictures.flg", log), 0)
        << test::read_file(folder.file("run.err")) << test::read_file(folder.file("pictures_run.txt"));
    EXPECT_EQ(test::field_values(folder, "HOT5"), (Values{0.0, none, 150.0, 150.0, 0.0}));
}

} // namespace
} // namespace qv
