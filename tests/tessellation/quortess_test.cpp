// The tessellation dialog's logic and the front ends.
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tessellation/quortess.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

// Drives the tessellation dialog without widgets, by setting the fields of `QuortessForm` and
// calling its click handlers, and then runs the whole menu command. `quortess_init` prepares a
// form from the current command, the view and the open map, so the tests set those first. An
// accepted OK leaves its choices in `tessellation.tessellation_params`. Where `CreaTessRegu_Go`
// opens the dialog itself, the handler and the file names it will ask for are queued on `ui`
// beforehand, and the messages and save dialogs are read back from its transcript.
class Quortess : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::ProgramTest::SetUp();
        // The fixture has a `workspace` of its own, the temporary folder, so the program's state
        // needs the `qv::` prefix.
        qv::workspace.view_extent = {0, 0, 100, 100};
        qv::workspace.view_is_set = -1;
        shell.current_command = caption2command(std::string_view(regular_caption));
    }
    std::string last_message() const
    {
        // With no message shown, the result is an empty string, so a comparison fails cleanly
        // instead of reading past an empty list.
        const auto shown = ui.events(UiEvent::Kind::message);
        return shown.empty() ? std::string() : shown.back().text;
    }
};

TEST_F(Quortess, PreviewShowsTileSizeAndCount)
{
    QuortessForm form;
    quortess_init(form);
    form.areasize = "1000";
    form.Inrad = "10";
    // The count is the area divided by the tile size, rounded to the nearest whole: for type 0
    // 1000 / 43.30 = 23.09 gives 23, and for type 2 1000 / 259.81 = 3.85 gives 4.
    const std::tuple<int, const char*, const char*> cases[] = {
        {1, "10", "100.0"}, {3, "10", "100.0"}, {0, "23", "43.301270"}, {2, "4", "259.80762"}};
    for (const auto& [type, tiles, size] : cases) {
        form.Tesstype.selected = type;
        tiles_update(form);
        EXPECT_EQ(form.Tiles, tiles) << type;
        EXPECT_EQ(form.Size, size) << type;
    }
    // The type is still 2 from the loop above. A length of 0.0001 is positive but would make tens
    // of billions of tiles, so it gets no preview either.
    for (const char* bad : {"0", "x", "-5", "0.0001"}) {
        form.Inrad = bad;
        tiles_update(form);
        EXPECT_EQ(form.Tiles + form.Size, "??") << bad;
    }
}

TEST_F(Quortess, NamesLongerThanTwelveKeepTheirEnds)
{
    std::string name = "abcdefghij.BNA";
    // The first four and the last eight characters are kept, which saves the extension: "abcd" +
    // "ghij.BNA". The argument itself is changed as well as returned.
    EXPECT_EQ(name_shorten12(name), "abcdghij.BNA");
    EXPECT_EQ(name, "abcdghij.BNA");
    name = "tessellation1.006";
    EXPECT_EQ(name_shorten12(name), "tession1.006");
    name = "regions.006";
    EXPECT_EQ(name_shorten12(name), "regions.006");
}

TEST_F(Quortess, TileTypesBoundTheVertexOptions)
{
    QuortessForm form;
    quortess_init(form);
    // Options count from 0 and stand for one vertex more, so index 4 is five vertices. Type 0
    // stops at index 2, type 3 at index 3 and type 2 at index 5.
    form.vertopt.selected = 4;
    form.Tesstype_Click(0);
    EXPECT_EQ(form.vertopt.selected, 2);
    EXPECT_FALSE(form.vertopt.enabled[3]);
    form.Tesstype_Click(2);
    EXPECT_EQ(form.vertopt.selected, 2) << "hexagons enable 4-6 but move nothing";
    EXPECT_TRUE(form.vertopt.enabled[5]);
    form.vertopt.selected = 5;
    form.Tesstype_Click(3);
    EXPECT_EQ(form.vertopt.selected, 3);
    EXPECT_EQ(form.Tiles, "?") << "no preview while the length is still '?'";
    form.Inrad = "10";
    form.Tesstype_Click(1);
    EXPECT_EQ(form.Tiles, "100");
}

TEST_F(Quortess, AreaFramesNeedARecentPolygonMap)
{
    QuortessForm form;
    quortess_init(form);
    EXPECT_FALSE(form.Framopt.enabled[1]);
    EXPECT_FALSE(form.Framopt.enabled[2]);
    mapfiles.map_kind = map_kind_code::area;
    mapfiles.map_file_version = 5.3f;
    // A second form is needed because `quortess_init` decides which frame options are enabled, and
    // the first form was prepared before there was an area map.
    QuortessForm recent;
    quortess_init(recent);
    EXPECT_TRUE(recent.Framopt.enabled[1]);
    EXPECT_TRUE(recent.Framopt.enabled[2]);
}

TEST_F(Quortess, VoronoiDialogShowsFrameAndOutputsOnly)
{
    shell.current_command = caption2command(std::string_view(voronoi_origins_caption));
    QuortessForm form;
    quortess_init(form);
    form.Form_Activate();
    EXPECT_EQ(form.Caption, "Create Voronoi Polygons");
    std::vector<std::string> shown;
    for (const QuortessFrame& f : form.frames) {
        if (f.visible)
            shown.push_back(f.caption + "@" + std::to_string(f.top));
    }
    // The hidden frames leave no gap: the second visible frame moves up to 855.
    EXPECT_EQ(shown, (std::vector<std::string>{"Tesselation frame@0", "Save as@855"}));
    // The buttons move up by three amounts, 975 + 855 + 1575 = 3405, from 5280 to 1875.
    EXPECT_EQ(form.buttons_top, 5280 - 975 - 855 - 1575);
    form.Map = true;
    // Without an area map options 1 and 2 are disabled, so they are enabled by hand to reach their
    // click handling.
    form.Framopt.enabled.fill(true);
    // Option 1 excludes the map output: it clears the box and locks it until option 0 is chosen
    // again.
    form.Framopt_Click(1);
    EXPECT_FALSE(form.Map);
    EXPECT_FALSE(form.Map_enabled);
    form.Framopt_Click(0);
    EXPECT_TRUE(form.Map_enabled);
    form.Framopt_Click(2);
    EXPECT_EQ(form.Framopt.selected, 0);
    EXPECT_EQ(last_message(), "This option is sceduled to be implemented in a future Quorvan release");
}

TEST_F(Quortess, OkRefusesUntilLengthAndOutputAreGiven)
{
    QuortessForm form;
    quortess_init(form);
    // The length is judged before the outputs. A length of 10 passes that step and so reaches the
    // complaint about the missing output.
    const std::pair<const char*, const char*> cases[] = {{"?", "Please try again: Side length must be specified"},
                                                         {"0", "Please try again: Side length must be specified"},
                                                         {"-5", "Please try again: Side length must be greater than 0"},
                                                         {"10", "Please try again: Output file unspecified"}};
    for (const auto& [length, message] : cases) {
        form.Inrad = length;
        form.OK_Click();
        EXPECT_TRUE(form.is_open()) << length;
        EXPECT_EQ(last_message(), message);
    }
    form.BNA = true;
    form.Inrad = "0.0001";
    form.OK_Click();
    EXPECT_TRUE(form.is_open()) << "too many tiles";
    form.Inrad = "12.5";
    // Set directly instead of through `Tesstype_Click`, so nothing adjusts the vertex option
    // chosen next.
    form.Tesstype.selected = 3;
    form.vertopt.selected = 1;
    EXPECT_TRUE(ui.events(UiEvent::Kind::save_dialog).empty()) << "no name is asked for refused options";
    ui.queue_file("tiles.BNA");
    form.OK_Click();
    EXPECT_FALSE(form.is_open());
    const TessellationParams& p = tessellation.tessellation_params;
    // 12.5 is exact in a float, so plain equality holds.
    EXPECT_EQ(p.side_length, 12.5f);
    EXPECT_EQ(p.tile_type, 3);
    // Option index 1 stands for two vertices.
    EXPECT_EQ(p.vertices_inside_frame, 2);
    EXPECT_EQ(p.output_kinds, 1);
}

TEST_F(Quortess, MenuRunsTheDialogAndWritesTheTiles)
{
    const std::string bna = workspace.file("squares.BNA");
    ui.queue_form("Quortess", [&](ModalForm& f) {
        auto& form = static_cast<QuortessForm&>(f);
        // The type is clicked before the length is filled in, as the dialog would be used, and the
        // save name is queued before OK asks for it.
        form.Tesstype_Click(1);
        form.Inrad = "50";
        ui.queue_file(bna);
        form.BNA = true;
        form.OK_Click();
    });
    CreaTessRegu_Go();
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_EQ(last_message(), "Tessellations completed successfully!");
    // A square is written with five points because its first corner is repeated to close the ring.
    EXPECT_EQ(test::read_file(bna).substr(0, 11), "\"10001\",5\r\n");

    // No form is queued for this second call: a missing view has to be refused before the dialog
    // opens.
    qv::workspace.view_is_set = 0;
    CreaTessRegu_Go();
    EXPECT_EQ(last_message(),
              "In order to 'Create Regular Tessellations' you must set a view in your project or via MapDisplay");
}

// The check boxes choose the outputs and OK names them: one OK, the save
// dialog of each output once, in the workspace, and the run. Both outputs
// take one name, the BNA file's, beside which the map file set is made. A
// cancelled save dialog unchecks its box and runs nothing.
TEST_F(Quortess, OneOkNamesTheOutputsAndRuns)
{
    const struct {
        bool bna, map;
        std::vector<std::string> titles;
        std::vector<std::string> written;
    } cases[] = {
        {true, false, {"Save Tessellation Results As BNA File"}, {"tiles.BNA"}},
        {false, true, {"Save Tessellation Results As Quorvan File"}, {"tiles.006", "tiles.001"}},
        {true, true, {"Save Tessellation Results As BNA File"}, {"tiles.BNA", "tiles.006", "tiles.001"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bna) + std::to_string(c.map));
        // Emptied before each case, so that a file found afterwards was written by this case's
        // run.
        for (const auto& entry : std::filesystem::directory_iterator(workspace.path()))
            std::filesystem::remove(entry.path());
        ui.clear_transcript();
        // A name another command left is no source of the tessellation.
        shell.input_dataset_name = workspace.file(c.map && !c.bna ? "tiles.006" : "tiles.BNA");
        int oks = 0;
        ui.queue_form("Quortess", [&](ModalForm& f) {
            auto& form = static_cast<QuortessForm&>(f);
            form.Tesstype_Click(1);
            form.Inrad = "50";
            form.BNA = c.bna;
            form.Map = c.map;
            EXPECT_TRUE(ui.events(UiEvent::Kind::save_dialog).empty()) << "a box asks no name";
            // One name is queued even when both outputs are ticked, so a second save dialog would
            // find nothing to answer it.
            ui.queue_file(c.map && !c.bna ? "tiles.006" : "tiles.BNA");
            form.OK_Click();
            ++oks;
        });
        CreaTessRegu_Go();
        EXPECT_FALSE(ui.forms_pending());
        EXPECT_EQ(oks, 1);
        EXPECT_EQ(last_message(), "Tessellations completed successfully!");
        std::vector<std::string> titles;
        for (const UiEvent& e : ui.events(UiEvent::Kind::save_dialog)) {
            titles.push_back(e.title);
            // The folder that the save dialog starts in is the workspace, not one taken from an
            // earlier command.
            EXPECT_EQ(std::filesystem::path(e.folder), workspace.path());
        }
        EXPECT_EQ(titles, c.titles);
        for (const std::string& name : c.written)
            EXPECT_TRUE(std::filesystem::exists(workspace.file(name))) << name;
    }

    ui.clear_transcript();
    QuortessForm form;
    quortess_init(form);
    form.Inrad = "50";
    // With both boxes ticked the BNA name is asked first. Cancelling it ends OK at once, so the
    // map box stays ticked and one dialog is recorded.
    form.BNA = form.Map = true;
    ui.queue_file_cancel();
    form.OK_Click();
    EXPECT_TRUE(form.is_open());
    EXPECT_FALSE(form.BNA) << "a cancelled save dialog unchecks its box";
    EXPECT_TRUE(form.Map);
    EXPECT_EQ(ui.events(UiEvent::Kind::save_dialog).size(), 1u);
}

TEST_F(Quortess, CancelRunsNothing)
{
    ui.queue_form("Quortess", [](ModalForm& f) { static_cast<QuortessForm&>(f).Cancel_Click(); });
    CreaTessRegu_Go();
    // Cancel is no failure: once the menu command has returned, the abort flag is 0.
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

} // namespace
} // namespace qv
