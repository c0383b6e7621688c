// The pictures of the relocation and Spatial Pareto models in a visual run,
// mostly on the five unit squares A-E in a row (POP 10, 20, 5, 30, 15; A and
// E the movable centres): the legend of every picture, the arrows drawn, and
// the result a run without pictures has.
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/state.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

namespace qv {
namespace {

using Values = std::vector<std::optional<double>>;
using Legend = std::vector<std::string>;
using test::none;

struct Relocating {
    std::string type, range = "[NONE]", fixed = "[NONE]", nogo = "[NONE]", capacity;
};

std::string pictured_relocation(const Relocating& r, const std::string& result, bool visual)
{
    std::vector<std::pair<std::string, std::string>> rows = {
        {"MODEL CATEGORY:", "RELOCATION"},       {"MODEL TYPE:", r.type},         {"FIXED LOCATIONS: ", r.fixed},
        {"NO-GO LOCATIONS FIELD NAME:", r.nogo}, {"MOVABLE LOCATIONS: ", "MOVE"}, {"WEIGHT:", "POP"}};
    if (!r.capacity.empty())
        rows.emplace_back("THRESHOLD CAPACITY:", r.capacity);
    rows.insert(
        rows.end(),
        {{"DISTANCE RANGE:", r.range}, {"RESULT FIELD:", result}, {"RUN MODE:", visual ? "VISUAL" : "NOT VISUAL"}});
    return test::model_section(rows);
}

std::string pictured_pareto(const std::string& partial, const std::string& result, bool visual)
{
    return test::model_section({{"MODEL CATEGORY:", "COVERAGE"},
                                {"MODEL TYPE:", "SPATIAL PARETO"},
                                {"PARTIAL SOLUTION: ", partial},
                                {"DISTANCE RANGE:", "1"},
                                {"SOLUTION METHOD:", "WIDTH FIRST"},
                                {"RESULT FIELD:", result},
                                {"RUN MODE:", visual ? "VISUAL" : "NOT VISUAL"}});
}

// What the map showed: the legend tags of every picture (taken when the
// next one erases the map, and at the end), and each drawing that changed
// the picture in the colour of a relocation arrow without a legend entry of
// its own, with the head size it was drawn with.
struct Arrow {
    QRgb colour = 0;
    float head = 0;
};
std::vector<Legend> legends;
std::vector<Arrow> arrows;
struct Seen {
    int count = 0;
    Legend tags;
    QImage image;
    std::string selected; // the labels of the last selection drawn
} seen;

Legend legend_tags()
{
    Legend tags;
    for (int k = 1; k <= mapview.legend_count; ++k)
        tags.push_back(mapview.legend_entries.at(static_cast<std::size_t>(k)).tag);
    return tags;
}

// The arrows' entries of the flow palette get colours of their own, which
// nothing else on the map has.
std::size_t flow_entry(int entry)
{
    return static_cast<std::size_t>(2 * 32 + entry);
}
QRgb flow_colour(int entry)
{
    return color_of(mapview.symbology.symbol_color[flow_entry(entry)]).rgb() & 0xFFFFFF;
}

bool changed_in(const QImage& before, const QImage& after, QRgb colour)
{
    if (before.size() != after.size())
        return false;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && (after.pixel(x, y) & 0xFFFFFF) == colour)
                return true;
    return false;
}

void record_picture()
{
    const int n = mapview.legend_count;
    const QImage& image = mapview.picture.image;
    if (n == 0 && seen.count > 0)
        legends.push_back(seen.tags);
    if (n > 0 && n == seen.count) {
        for (int entry : {8, 10})
            if (changed_in(seen.image, image, flow_colour(entry))) {
                arrows.push_back({flow_colour(entry), mapview.current_entry.cur_head_size});
                break;
            }
    }
    seen = {n, legend_tags(), image, selection.subset_label_list};
}

// The last picture, for a person to look at.
void save_picture(const std::string& name)
{
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    const std::string path = std::string(QUORVAN_SCREENSHOTS) + "/" + name;
    EXPECT_TRUE(seen.image.save(QString::fromStdString(path))) << path;
}

class RelocationPictures : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::application();
        Symbology_effe();
        mapview.symbology.symbol_color[flow_entry(8)] = 0x123456;
        mapview.symbology.symbol_color[flow_entry(10)] = 0x654321;
        forget();
    }
    // Starts the record of pictures afresh.
    static void forget()
    {
        legends.clear();
        arrows.clear();
        seen = {};
    }
    // The squares' map, table and distances, then a view of them.
    std::string opening(int x_max) const
    {
        std::string log = test::fixture_log("relocation_replay.flg", workspace);
        log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        return log.substr(log.find("# MENU BUTTON")) + test::view_section(x_max);
    }
    // Runs `visual` with its pictures recorded, then `plain` without: both
    // must succeed and store the same values.
    void run_both(const std::string& visual, const std::string& plain, const std::string& visual_field,
                  const std::string& plain_field)
    {
        {
            HookOverride<MapviewService> recorder(map_picture_changed_hook, &record_picture);
            replay_from_menu(visual);
        }
        ASSERT_TRUE(batch_succeeded()) << report_text();
        legends.push_back(seen.tags);
        EXPECT_FALSE(test::has_temporary_field(workspace));
        replay_from_menu(plain);
        ASSERT_TRUE(batch_succeeded()) << report_text();
        EXPECT_EQ(test::field_values(workspace, visual_field), test::field_values(workspace, plain_field));
    }
};

const Legend reach_legend = {"Out of Reach", "In Reach", "Boundaries", "Catchment Areas"};
Legend operator+(Legend a, const Legend& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every model draws a picture per round as its own rules say (the
// maximum-coverage relocation also one of the start); the legend of each,
// the arrows of the moves, and the result as a run without pictures.
TEST_F(RelocationPictures, EachModelDrawsItsPicturesAndLeavesTheResultAsWithout)
{
    const Legend moved = {"Relocated New Site", "Relocated Old Site", "Currently Proposed Sites"};
    struct Case {
        const char* what;
        Relocating model;
        Values values;
        std::vector<Legend> legends;
        std::vector<int> arrow_entries; // the flow palette entry of each arrow
    };
    const std::vector<Case> cases = {
        // Round 1 moves A to B and E to D (the 1-medians of their
        // catchments); round 2 is stable.
        {"alternate",
         {"BEST AVERAGE OPTIMISATION"},
         {0.0, 80.0, 0.0, 80.0, 0.0},
         {{"In Reach", "Boundaries", "Catchment Areas", "Original Sites", "Proposed Optimized Sites"},
          {"In Reach", "Boundaries", "Catchment Areas", "Original Sites", "Proposed Optimized Sites"}},
         {}},
        // A to B covers everything within 1: the one round ends the run.
        {"maximum coverage",
         {"MAXIMIZE COVERAGE", "1"},
         {0.0, 80.0, none, none, 80.0},
         {reach_legend + Legend{"Start Locations"},
          reach_legend + Legend{"Latest Relocation", "Start Locations", "Currently Proposed Sites"}},
         {10}},
        // Within 2: E to D, then A to B, then no gain.
        {"proximity coefficient",
         {"LOCATION PROFILE OPTIMISATION", "2", "[NONE]", "[NONE]", "30"},
         {0.0, 30.0, none, 30.0, 0.0},
         {reach_legend + Legend{"Start Locations"},
          reach_legend +
              Legend{"Latest Relocation", "Start locations", "Location of 'New' Site", "Currently Proposed Sites"},
          reach_legend +
              Legend{"Latest Relocation", "Start locations", "Location of 'New' Site", "Currently Proposed Sites"},
          reach_legend + Legend{"Start Locations", "Currently Proposed Sites"}},
         {10, 10}},
        // A to D, then E to C; round 3 finds no gain.
        {"Hotelling",
         {"HOTELLING"},
         {0.0, none, 150.0, 150.0, 0.0},
         {reach_legend + moved, reach_legend + moved,
          reach_legend + Legend{"Original Sites", "Currently Proposed Sites"}},
         {8, 8}},
    };
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    replay_from_menu(opening(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        const std::string field = "R" + std::to_string(&c - cases.data());
        run_both(pictured_relocation(c.model, "V" + field, true), pictured_relocation(c.model, "N" + field, false),
                 "V" + field, "N" + field);
        EXPECT_EQ(test::field_values(workspace, "V" + field), c.values);
        EXPECT_EQ(legends, c.legends);
        save_picture("relocation" + field + ".png");
        ASSERT_EQ(arrows.size(), c.arrow_entries.size());
        for (std::size_t k = 0; k < arrows.size(); ++k) {
            const int entry = c.arrow_entries[k];
            EXPECT_EQ(arrows[k].colour, flow_colour(entry));
            // Hotelling's arrows have half the palette's head.
            const float head = mapview.symbology.head_size[flow_entry(entry)];
            EXPECT_FLOAT_EQ(arrows[k].head, entry == 8 ? head / 2 : head);
        }
    }
}

std::string combination(const std::string& type, const std::string& start, const std::string& result, bool visual)
{
    return test::model_section(
        {{"MODEL CATEGORY:", "COMBINATION"},
         {"MODEL TYPE:", type},
         {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
         {"PARTIAL SOLUTION: ", start},
         {"WEIGHT:", "POP"},
         {"THRESHOLD CAPACITY:", "30"},
         {"DISTANCE RANGE:", "1"},
         {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
         {"STOP CRITERION: ", "Number of identified sites reaches 2"},
         {"RESULT FIELD:", result},
         {"RUN MODE:", visual ? "VISUAL" : "NOT VISUAL"}});
}

// A combination draws the start locations before round 1 (when it has
// some) and the situation after every round; the market type shows its
// sites as symbols of the demand they serve.
// B and D trade sites with A and C until every gain leads back to a set
// already had: the run stores the best set, B and D, and its last picture
// proposes that set, not the last round's.
TEST_F(RelocationPictures, AHotellingRunThatLoopsEndsPicturingTheSetItStores)
{
    test::squares(workspace, {{"POP", {7, 7, 7, 8}}, {"MOVE", {0, 1, 0, 1}}}, {{0, 1}, {4, 0}, {2, 0}, {2, 3}});
    replay_from_menu(opening(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    run_both(pictured_relocation({"HOTELLING"}, "VHOT", true), pictured_relocation({"HOTELLING"}, "NHOT", false),
             "VHOT", "NHOT");
    EXPECT_EQ(test::field_values(workspace, "VHOT"), (Values{none, 32.0, none, 32.0}));
    ASSERT_FALSE(legends.empty());
    EXPECT_EQ(legends.back(), (reach_legend + Legend{"Original Sites", "Currently Proposed Sites"}));
    EXPECT_EQ(seen.selected, "B/D");
    save_picture("relocation-hotelling-loop.png");
    EXPECT_EQ(report_text().find("Show current best locations"), std::string::npos) << "only \"/full\" keeps it";

    // With "/full" the picture's steps stay in the report: a move's new
    // site is shown, and each round's proposed sites.
    shell.command_line = "quorvan /full";
    replay_from_menu(pictured_relocation({"HOTELLING"}, "VHOT", true));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    EXPECT_NE(report_text().find("\nShow new location\n"), std::string::npos) << report_text();
    EXPECT_NE(report_text().find("\nSelect best locations\nShow current best locations\n"), std::string::npos)
        << report_text();
    EXPECT_EQ(test::field_values(workspace, "VHOT"), (Values{none, 32.0, none, 32.0}));
}

TEST_F(RelocationPictures, ACombinationDrawsItsStartAndEveryRound)
{
    struct Case {
        const char* what;
        std::string type, start;
        Values values;
        std::vector<Legend> legends;
    };
    const Legend served = {"Out of Reach", "Fully in reach", "Excluded Locations", "Boundaries", "Catchment Areas"};
    const Legend start = {"Out of Reach", "In Reach", "Excluded Locations", "Boundaries", "Catchment Areas"};
    const std::vector<Case> cases = {
        // C, then D with C moved to B; no start, so no start picture, and
        // the last round has no latest site (the run stops there).
        {"coverage",
         "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE",
         "[NONE]",
         {none, 2.0, none, 2.0, none},
         {served + Legend{"Latest Proposed Site", "Proposed Sites"}, served + Legend{"Proposed Sites"}}},
        {"market",
         "COMBINATION - BEST MARKET POSITION",
         "START",
         {none, 2.0, 0.0, 2.0, none},
         {start + Legend{"Start Locations (legend unit = 10%)"},
          served + Legend{"Proposed Sites (legend unit = 10%)", "Start Locations (legend unit = 10%)",
                          "Latest Proposed Site (legend unit = 10%)"},
          served + Legend{"Proposed Sites (legend unit = 10%)", "Start Locations (legend unit = 10%)"}}},
        // C at capacity 30 serves itself and most of D; B fills 30 within
        // 1, after it no site can within 1.
        {"customer distance",
         "COMBINATION - BEST CUSTOMER DISTANCE",
         "START",
         {none, 1.0, 0.0, none, none},
         {start + Legend{"Start Locations"},
          served + Legend{"Latest Proposed Site", "Proposed Sites", "Start/Fixed Locations"}}},
    };
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"NOGO", {1, 0, 0, 0, 1}}, {"START", {0, 0, -1, 0, 0}}});
    replay_from_menu(opening(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget();
        const std::string field = "C" + std::to_string(&c - cases.data());
        run_both(combination(c.type, c.start, "V" + field, true), combination(c.type, c.start, "N" + field, false),
                 "V" + field, "N" + field);
        EXPECT_EQ(test::field_values(workspace, "V" + field), c.values);
        EXPECT_EQ(legends, c.legends);
        // The market type's proposed sites stand as bars of the demand
        // they serve.
        bool bars = false;
        for (int y = 0; y < seen.image.height() && !bars; ++y)
            for (int x = 0; x < seen.image.width() && !bars; ++x)
                bars = (seen.image.pixel(x, y) & 0xFFFFFF) == 0x800080;
        EXPECT_EQ(bars, c.type == "COMBINATION - BEST MARKET POSITION");
        save_picture("combination" + field + ".png");
    }
}

// The alternate relocation on a longer row: G (no demand) is inactive from
// round 1, H is fixed, C no-go; A moves to B only once F has taken its
// share, so round 2 shows the sites proposed in round 1.
TEST_F(RelocationPictures, TheAlternatePictureShowsNoDemandInactiveFixedAndPreviousSites)
{
    test::squares(workspace,
                  {{"POP", {1, 1, 1, 1, 1, 10, 0, 5}},
                   {"MOVE", {1, 1, 0, 0, 0, 0, 1, 0}},
                   {"FIX", {0, 0, 0, 0, 0, 0, 0, -1}},
                   {"NOGO", {0, 0, 1, 0, 0, 0, 0, 0}}},
                  {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {20, 0}, {30, 0}});
    replay_from_menu(opening(31));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    const Relocating model{"BEST AVERAGE OPTIMISATION", "[NONE]", "FIX", "NOGO"};
    run_both(pictured_relocation(model, "VALT", true), pictured_relocation(model, "NALT", false), "VALT", "NALT");
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("Inactive service centers: 1"));
    const Legend head = {"In Reach",  "Excluded Locations", "Boundaries",
                         "No demand", "Catchment Areas",    "Original Sites"};
    const Legend tail = {"Inactive Sites", "Proposed Optimized Sites", "Fixed Sites"};
    EXPECT_EQ(legends, (std::vector<Legend>{head + tail, head + Legend{"Previously Proposed Optimized Sites"} + tail,
                                            head + tail}));
    // B and F hold the movable capacity (the total demand), H its negated.
    EXPECT_EQ(test::field_values(workspace, "VALT"), (Values{0.0, 20.0, 0.0, 0.0, 0.0, 20.0, 0.0, -20.0}));
}

// The Spatial Pareto picture of every node evaluated: with C as the partial
// solution the width-first search evaluates one node, the cover A, C, D.
TEST_F(RelocationPictures, TheSpatialParetoPictureShowsEveryNode)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"PART", {0, 0, 1, 0, 0}}});
    replay_from_menu(opening(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    run_both(pictured_pareto("PART", "VPAR", true), pictured_pareto("PART", "NPAR", false), "VPAR", "NPAR");
    EXPECT_EQ(test::field_values(workspace, "VPAR"), (Values{99999.0, none, 99999.0, 99999.0, none}));
    EXPECT_EQ(legends, (std::vector<Legend>{
                           reach_legend + Legend{"Covered by start locations", "Proposed sites", "Start locations"}}));
}

// Abort pressed at any moment of a visual run, also while a picture draws
// from its catchment field, ends the run stopped with no field of the
// model's own left in the table.
TEST_F(RelocationPictures, AnAbortAnywhereInAVisualRunLeavesNoFieldOfTheModel)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    replay_from_menu(opening(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    int inside = 0; // aborts while a picture's field was in the table
    for (int k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 1000);
        bool during = false; // pressed before the model ended
        ui.at_yield(k, [&] {
            during = report_text().find("Ready running") == std::string::npos;
            inside += test::has_temporary_field(workspace) ? 1 : 0;
            Quorreport_OK_Click();
        });
        replay_from_menu(pictured_relocation({"HOTELLING"}, "HABORT", true));
        EXPECT_FALSE(test::has_temporary_field(workspace));
        if (!during)
            break;
        EXPECT_FALSE(batch_succeeded());
        EXPECT_THAT(report_text(), testing::HasSubstr("Running Hotelling model stopped"));
    }
    EXPECT_GT(inside, 0);
}

// The real program replays a visual run's log with its view and ends with
// the result a run without pictures has.
TEST(RelocationPicturesReplay, AVisualRelocationReplaysThroughTheProgram)
{
    test::TempFolder folder;
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    std::string log = test::fixture_log("relocation_replay.flg", folder);
    log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION")) + test::view_section(5) +
          pictured_relocation({"HOTELLING"}, "HOT5", true);
    ASSERT_EQ(test::replay_program(folder, "pictures.flg", log), 0)
        << test::read_file(folder.file("run.err")) << test::read_file(folder.file("pictures_run.txt"));
    EXPECT_EQ(test::field_values(folder, "HOT5"), (Values{0.0, none, 150.0, 150.0, 0.0}));
    EXPECT_FALSE(test::has_temporary_field(folder));
}

} // namespace
} // namespace qv
