// The Maps menu's picker items: their file checks, a class chosen in the
// picker drawn and logged, and the log replayed to the same picture.
#include "convert/state.h"
#include "cosmetics/quorsymb.h"
#include "mapfiles/state.h"
#include "mapview/mapview_test_support.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "tables/state.h"
#include "workspace/quorparam.h"

namespace qv {
namespace {

// Clicks the drawing items of the Maps menu with scripted answers to their forms and checks the
// message, or the picture, the legend and the log. SetUp splits the batch text of a sample flow
// project into its head and the part that opens the files. A drawing test replays the second part
// through open_files, queues its form answers with pick or queue_form, and clicks the item through
// run_logged. The captured log is then replayed and has to give the same image.
class DrawItems : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        const std::string full = test::flow_project(workspace);
        // Everything before the first file menu line is the head. open_log runs from there up to
        // the first maps menu line, which leaves out the drawing commands of the sample, so both
        // lines must be present in the text.
        header = full.substr(0, full.find("# MENU BUTTON: file"));
        open_log = full.substr(header.size(), full.find("# MENU BUTTON: maps") - header.size());
        symbology_builtin_load();
    }
    void open_files()
    {
        replay_from_menu(open_log);
        // ASSERT_TRUE returns from this helper only; the calling test continues with its next
        // statement.
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        // Messages from opening the files would otherwise be counted with those of the item under
        // test.
        ui.clear_transcript();
    }
    // Queues the answer for the next picker form, so it must be called before the click. The
    // palette number is captured by value because the callback runs after this function has
    // returned.
    void pick(int palette)
    {
        ui.queue_form("Quorsymb", [palette](ModalForm& f) { dynamic_cast<QuorsymbForm&>(f).symbpict_Click(palette); });
    }
    // The log is open just for the one click, so the text returned can be replayed on its own once
    // the files are active.
    std::string run_logged(const char* item)
    {
        log_open();
        menu_click(menu_position(item));
        return log_close();
    }

    std::string header, open_log;
};

TEST_F(DrawItems, ItemsWithoutTheirFileSayWhichIsMissing)
{
    const struct {
        const char* item;
        int index;
        // The word that the message puts before "File"; the rest of the sentence is the same for
        // all items.
        const char* file;
    } cases[] = {
        {"MainDispBNA", -1, "Import"},  {"MainDispShad", -1, "Map"},         {"MainDispOrig", -1, "Origin"},
        {"DrawFlowOrig", -1, "Origin"}, {"MainDispDest", -1, "Destination"}, {"DrawFlowDest", -1, "Destination"},
        {"DrawFlowFlow", -1, "Flow"},   {"maindispmap", 0, "Map"},           {"DispShad", 0, "Map"},
    };
    for (const auto& c : cases) {
        ui.clear_transcript();
        // open_files is not called in this test, so no item finds the file it needs.
        menu_click(menu_position(c.item, c.index));
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), 1u) << c.item;
        EXPECT_EQ(messages[0].text,
                  std::string("Sorry, ") + c.file + " File must first be activated in current project")
            << c.item;
        EXPECT_EQ(shell.abort_flag, -1) << c.item;
    }
}

TEST_F(DrawItems, UniformShadingOfALineMapIsRefused)
{
    // With a path set the item gets past the missing-file check, and the refusal comes from the
    // kind of the map.
    mapfiles.map_file_path = workspace.file("roads.006");
    mapfiles.map_kind = map_kind_code::line;
    ui.clear_transcript();
    menu_click(menu_position("MainDispShad"));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Sorry, Current Map File does not contain Polygon-objects");
}

TEST_F(DrawItems, AChosenClassDrawsAndItsLogReplays)
{
    open_files();
    struct Case {
        const char* item;
        const char* command;
        std::int16_t kind;
    };
    const Case cases[] = {
        {"MainDispShad", "uniform shading", 3},        {"MapsLineUnif", "uniform drawing", 5},
        {"DrawHullTopo", "draw topological hull", 13}, {"MainDispOrig", "draw origin file", 0},
        {"MainDispDest", "draw destination file", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Palette 6 is chosen for all classes and must come back in the log as "6 " with its
        // trailing blank.
        pick(6);
        const std::string log = run_logged(c.item);
        EXPECT_EQ(mapview.draw_kind, c.kind);
        // Holds for the later cases only because each pass ends by erasing again.
        ASSERT_EQ(mapview.legend_count, 1) << report_text();
        EXPECT_NE(log.find(std::string("# DRAW OPTION:\r\n        ") + c.command +
                           "\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        6 \r\n"),
                  std::string::npos)
            << log;
        // A QImage copy keeps its pixels when the original is painted over, so this stays the
        // first picture through the erase and the replay.
        const QImage drawn = mapview.picture.image;
        log_open();
        menu_click(menu_position("MainDispEras"));
        const std::string erase = log_close();
        EXPECT_EQ(mapview.legend_count, 0);
        EXPECT_NE(erase.find("erase screen"), std::string::npos) << erase;
        // The files are opened again before the logged drawing, and the result is compared with
        // the first picture pixel by pixel.
        replay_from_menu(open_log + log);
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(mapview.picture.image, drawn);
        // Replays the logged erase so that the next case starts with an empty legend.
        replay_from_menu(erase);
        ui.clear_transcript();
    }
}

TEST_F(DrawItems, DesireLinesAskForTheFlowFieldsAndReplay)
{
    open_files();
    pick(3);
    ui.queue_form("Quorparam", [](ModalForm& f) {
        auto& param = dynamic_cast<QuorparamForm&>(f);
        // Turns a field name into its list position, since the form's choices are set by index:
        // the third entry gives 2. A missing name is reported and gives the list size.
        const auto at = [&](const char* name) {
            const auto found = std::find(param.fields.begin(), param.fields.end(), name);
            EXPECT_NE(found, param.fields.end()) << name;
            return static_cast<int>(found - param.fields.begin());
        };
        param.CBXorig = at("ORIG");
        param.CBXdest = at("DEST");
        param.CBXsize = at("FLOW");
        // The choices have to be in place before OK is clicked.
        param.CBok_Click();
    });
    const std::string log = run_logged("DrawFlowFlow");
    ASSERT_EQ(mapview.legend_count, 1) << report_text();
    // One Draw, one section: a replay draws the flows once.
    std::size_t sections = 0;
    // The search resumes one character after each hit, so it moves on and stops at npos.
    for (auto at = log.find("# BEGIN DRAW SECTION"); at != std::string::npos;
         at = log.find("# BEGIN DRAW SECTION", at + 1))
        ++sections;
    EXPECT_EQ(sections, 1u) << log;
    // Trimmed on both sides so that blank padding of either path does not count as a difference.
    EXPECT_EQ(trim_blanks(tables.field_source_file), trim_blanks(mapfiles.flow_file_path));
    // Field names are logged padded to ten characters: FLOW and six blanks.
    EXPECT_NE(log.find("# NAME FLOWSIZE FIELD:\r\n        FLOW      \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("# NAME ORIGIN REFERENCE FIELD:\r\n        ORIG      \r\n"), std::string::npos) << log;
    EXPECT_NE(mapview.legend_entries.back().text.find("TRIPS002.DBF"), std::string::npos)
        << mapview.legend_entries.back().text;
    const QImage drawn = mapview.picture.image;

    // Through the program itself, and in process to the same picture.
    EXPECT_EQ(test::replay_program(workspace, "desire.flg", header + open_log + log), 0)
        << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("desire_run.txt"));
    // Blanked to their full width of ten, so the replay has to take the three names from the log.
    convert.flowsize_field = convert.origin_ref_field = convert.destination_ref_field = std::string(10, ' ');
    // Erases first, so that the image compared holds just the replayed flows. The files are still
    // active and need not be opened again.
    replay_from_menu("# MENU BUTTON: maps\r\n   # MENU BUTTON: erase screen\r\n# BEGIN DRAW SECTION\r\n"
                     "     # DRAW OPTION:\r\n        erase screen\r\n# END DRAW SECTION\r\n" +
                     log);
    EXPECT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(mapview.picture.image, drawn);
}

} // namespace
} // namespace qv
