// The symbol settings dialog: its cascades between boxes and options, OK's
// refusals and what it stores, its preview, and the command run through the
// scripted driver from the menu item to the drawn layer.
#include "symbols/quorbars.h"

#include "mapview/labels.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "symbols/state.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

// Drives the symbol settings form without widgets, by calling the handlers that its controls would
// call. The first tests use a form loaded in SetUp and check how its boxes change each other, what
// OK refuses or stores in mapview.symbol_display, and the preview images. SymbolsCommand adds a
// replayed project and goes through the menu, where a handler queued on the scripted driver plays
// the user in the form that the command opens. Outcomes are read from the shared program state and
// the driver's transcript, so a test clears the transcript where earlier messages would count.
class QuorBars : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        mapview.screen_unit = 10;
        form.Form_Load();
    }
    // The messages shown so far.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts.push_back(e.text);
        return texts;
    }
    QuorBarsForm form;
};

TEST_F(QuorBars, LoadingStartsFromBarsSolidAndTheDesignColours)
{
    // Held by reference, so the checks after OK_Click see what it stored.
    const SymbolDisplaySettings& s = mapview.symbol_display;
    EXPECT_EQ(s.symbol_display_type, 0);
    EXPECT_EQ(s.symbol_solid_fill, -1);
    EXPECT_EQ(s.symbol_border, 0);
    EXPECT_TRUE(form.chkSolid);
    EXPECT_FALSE(form.chkBorder);
    EXPECT_FALSE(form.border_enabled);
    EXPECT_EQ(form.Label6, "Largest Bar:");
    EXPECT_EQ(form.TB, (std::array<std::string, 3>{"160", "160", "160"}));
    EXPECT_EQ(form.HSO, (std::array<int, 3>{80, 80, 80}));

    // This command needs no database field, so OK goes through with nothing chosen in the list and
    // the stored field name stays empty.
    shell.current_command = "show intrazonal interaction as symbols";
    form.set_text(form.ScalVal, "400");
    form.OK_Click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(label_rgb, (std::array<std::int32_t, 3>{160, 160, 160}));
    EXPECT_EQ(s.symbol_border_red, 80);
    EXPECT_EQ(s.symbol_field_name, "");
}

TEST_F(QuorBars, BoxesAndOptionsKeepEachOtherConsistent)
{
    // Values outside 0 to 255 are brought to the nearest end in the box, and the bar beside it
    // follows: 300 becomes 255 and -4 becomes 0.
    form.TB_Change(0, "300");
    form.TO_Change(2, "-4");
    EXPECT_EQ(form.TB[0], "255");
    EXPECT_EQ(form.HSB[0], 255);
    EXPECT_EQ(form.TO[2], "0");
    EXPECT_EQ(form.HSO[2], 0);

    // Legend unit x largest size = scale value, the edited box's option chosen.
    form.set_text(form.ScalVal, "500");
    // 500 / 10 gives the legend unit 50; below, 500 / 25 gives the largest size 20. The box being
    // edited stays as typed and the other one is worked out.
    form.LargBar_Change("10");
    EXPECT_EQ(form.LegUnit, "50");
    EXPECT_EQ(form.scaling, 2);
    form.LegUnit_Change("25");
    EXPECT_EQ(form.LargBar, "20");
    EXPECT_EQ(form.scaling, 1);

    // Unscaled: 5 in the box, transparent with a border, and OK stores 0.
    form.Option_Click(3);
    EXPECT_EQ(form.LargBar, "5");
    EXPECT_EQ(form.scaling, 3);
    EXPECT_FALSE(form.chkSolid);
    EXPECT_TRUE(form.chkBorder);
    // Unticking the border ticks solid again.
    form.chkBorder_Click(false);
    EXPECT_TRUE(form.chkSolid);

    form.optSymb_Click(3);
    EXPECT_EQ(form.Frame1, "Scale Circles Using");
    EXPECT_EQ(form.Option2, "Largest Side:");
    form.optSymb_Click(2);
    // The tick alone leaves the stored setting at 0; it is OK that writes the -1.
    form.chkBaseline_Click(true);
    EXPECT_EQ(mapview.symbol_display.symbol_baseline, 0);
    shell.current_command = "show intrazonal interaction as symbols";
    form.OK_Click();
    EXPECT_EQ(mapview.symbol_display.symbol_baseline, -1);
    EXPECT_EQ(mapview.symbol_display.symbol_largest_size, 0);
    EXPECT_FLOAT_EQ(mapview.symbol_display.symbol_scale_value, 500);
}

TEST_F(QuorBars, OkRefusesWhatCannotBeDrawnAndKeepsTheDialog)
{
    shell.current_command = "show symbols from origin file";
    form.set_text(form.ScalVal, "400");
    // The cases build on each other: the second chooses the field that the first lacked, and the
    // third sets the scaling option that the second cleared. Their order therefore matters, and a
    // new case starts from what those before it left.
    const struct {
        const char* name;
        std::function<void()> set;
        const char* message;
    } cases[] = {
        {"no field", [] {}, "Select a database field first"},
        {"no option",
         [this] {
             form.List1 = {{"POP"}, 0};
             form.scaling = 0;
         },
         "'Scale bar using' option not set"},
        {"largest 0 of circles",
         [this] {
             form.scaling = 2;
             form.LargBar = "0";
             form.optSymb_Click(2);
         },
         "Scale Value and Largest Diameter Value must be UNequal to zero"},
    };
    for (const auto& c : cases) {
        c.set();
        ui.clear_transcript();
        // A marker value: a refused OK must leave the stored settings alone, so the 7 has to be
        // there afterwards.
        mapview.symbol_display.symbol_bar_width = 7;
        form.OK_Click();
        EXPECT_TRUE(form.is_open()) << c.name;
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_FLOAT_EQ(mapview.symbol_display.symbol_bar_width, 7) << c.name;
    }
}

// The text field SIZE the list offers, holding words only: refused by field,
// type and table as it is clicked, and no choice for Ok.
TEST_F(QuorBars, ASizeFieldOfWordsIsRefusedAsItIsClicked)
{
    shell.current_command = "show symbols from origin file";
    const std::string path = workspace.file("WORDS001.DBF");
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 8), dbase::character_field("SIZE", 16)});
    for (const char* label : {"A", "B"})
        w.append({std::string(label), std::string("large")});
    w.commit();
    shell.input_dataset_name = path;
    form.List1 = {{"SIZE"}, 0};
    form.List1_Click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Field SIZE of WORDS001.DBF is of type Text and holds no numbers"), std::string::npos)
        << messages()[0];
    // The refused click also takes the selection away, which is why OK below answers as if no
    // field had been clicked.
    EXPECT_EQ(form.List1.list_index, -1);
    ui.clear_transcript();
    form.OK_Click();
    EXPECT_TRUE(form.is_open());
    EXPECT_EQ(messages(), std::vector<std::string>{"Select a database field first"});
}

TEST_F(QuorBars, PreviewDrawsTheSampleOnBothBoxes)
{
    form.optSymb_Click(3);
    // Two units at the 10 pixels per unit set in SetUp make a side of 20 pixels, so the left edge
    // lies 10 pixels from the centre.
    form.LargBar_Change("2");
    form.chkSolid_Click(false); // ticks the border
    form.set_text(form.BorWid, "0.4");
    form.TO_Change(0, "255");
    form.TO_Change(1, "0");
    form.TO_Change(2, "0");
    // Serves as both x and y, and for both boxes, so the checks count on square boxes of one size.
    const int c = form.WhiteBox.width() / 2;
    // A square of side 2 units around the centre, outlined in one pixel of red.
    for (const QImage* box : {&form.WhiteBox, &form.BlackBox}) {
        EXPECT_EQ(QColor(box->pixel(c - 10, c)), QColor(255, 0, 0));
        // The next pixel inwards is no longer red, so the outline is one pixel thick; the centre
        // check after it shows that the solid fill is off.
        EXPECT_NE(QColor(box->pixel(c - 9, c)), QColor(255, 0, 0));
        EXPECT_NE(QColor(box->pixel(c, c)), QColor(160, 160, 160));
    }
    EXPECT_EQ(QColor(form.WhiteBox.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(form.BlackBox.pixel(0, 0)), QColor(Qt::black));
}

// Brings a project up to a drawn view before each test: converts a square region, copies the two
// tables into the workspace and replays part of a fixture log from the menu. A failed replay is a
// fatal failure in SetUp, for which googletest skips the test body.
class SymbolsCommand : public QuorBars {
protected:
    void SetUp() override
    {
        QuorBars::SetUp();
        test::convert_regions(workspace, "\"Land\",\"all\",5\r\n-3,-2\r\n6,-2\r\n6,7\r\n-3,7\r\n-3,-2\r\n");
        for (const char* name : {"TOWNS001.DBF", "TRIPS002.DBF"})
            std::filesystem::copy_file(test::fixture_path(std::string("mapfiles/") + name), workspace.file(name));
        const std::string full = test::fixture_log("flow_replay.flg", workspace);
        const std::string view_end = "# END VIEW SECTION\n";
        const std::size_t from = full.find("# MENU BUTTON: file");
        // Cuts out the part from the first menu command to the end of the view section, its marker
        // line included; replay_from_menu puts a header of its own in front, so the log's own is
        // left out.
        replay_from_menu(full.substr(from, full.find(view_end) + view_end.size() - from));
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        ui.clear_transcript();
    }
};

TEST_F(SymbolsCommand, TheMenuItemDrawsWhatTheDialogChose)
{
    // The handler is queued before the menu click because the command opens the form and waits for
    // it within that click. An empty queue afterwards proves that the form did open.
    ui.queue_form("QuorBars", [](ModalForm& f) {
        auto& form = static_cast<QuorBarsForm&>(f);
        ASSERT_EQ(form.List1.items, (std::vector<std::string>{"YCOORD", "POP"}));
        EXPECT_EQ(form.Filename, "TOWNS001.DBF");
        form.List1.list_index = 1;
        // Choosing POP fills in its bounds, 100 and 400, and the scale value takes the upper one;
        // a largest bar of 4 then makes the legend unit 400 / 4 = 100.
        form.List1_Click();
        EXPECT_EQ(form.LowVal, "100");
        EXPECT_EQ(form.HighVal, "400");
        EXPECT_EQ(form.ScalVal, "400");
        form.LargBar_Change("4");
        form.OK_Click();
    });
    menu_click(menu_position("DispBarsOrig"));
    EXPECT_FALSE(ui.forms_pending());
    ASSERT_EQ(mapview.legend_count, 1) << report_text();
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  TOWNS001.DBF\r\n  POP: 100 All origins");
    EXPECT_FLOAT_EQ(symbols.origin_values.at(4)[1], 400);
}

TEST_F(SymbolsCommand, ClosingOrClickingAnEmptyListDrawsNothing)
{
    // Both passes run on the same project and the transcript is not cleared between them, so
    // neither may leave a message or a legend entry.
    for (const bool click_first : {false, true}) {
        ui.queue_form("QuorBars", [click_first](ModalForm& f) {
            auto& form = static_cast<QuorBarsForm&>(f);
            form.LargBar_Change("3"); // an edit that once left the flag clear
            if (click_first)
                form.List1_Click();
            form.close_box();
        });
        menu_click(menu_position("DispBarsOrig"));
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(mapview.legend_count, 0);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(messages().empty()) << messages().front();
    }
}

TEST_F(SymbolsCommand, MissingFilesAndDataAreRefusedBeforeTheDialog)
{
    mapfiles.flow_file_path.clear();
    menu_click(menu_position("DispBarsIntr"));
    mapfiles.intrazonal_flow_total = 0;
    // With a file named again the first refusal no longer applies, and the click gets as far as
    // the total of zero. Each click adds one message.
    mapfiles.flow_file_path = workspace.file("TRIPS002.DBF");
    menu_click(menu_position("DispBarsIntr"));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "Sorry, Flow File must first be activated in current project");
    EXPECT_NE(messages()[1].find(" contains only intrazonal scores that equal zero"), std::string::npos);
    EXPECT_EQ(mapview.legend_count, 0);
}

} // namespace
} // namespace qv
