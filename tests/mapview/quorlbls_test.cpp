// The label settings dialog: colour boxes and bars kept in step, offsets in
// either decimal mark, the variants' field lists, the refusals, and a label
// command from the menu that replays from its log.
#include "mapview/quorlbls.h"
#include "mapview/quorlbls_form.h"

#include "mapfiles/state.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>

#include <filesystem>

namespace qv {
namespace {

// Tests the label settings at three levels: the form object alone, the form answered by a queued
// callback while a command has it open, and the Qt widgets built over it. A callback has to be
// queued before the command that opens the form. Set-up converts a single square area into a map
// and cuts from a fixture log the part that opens it, which open_map replays for the tests that
// draw. Results are read from shared program state such as the label parameters, the legend count
// and the abort flag.
class LabelDialog : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before any widget is built.
        test::application();
        ProgramTest::SetUp();
        test::convert_regions(workspace, "\"A\",5\r\n0,0\r\n4,0\r\n4,4\r\n0,4\r\n0,0\r\n");
        std::string full = test::fixture_log("draw_replay.flg", workspace);
        // Keeps the log from its file button up to its maps button. A missing first marker makes
        // substr throw, while a missing second one would keep the rest of the log.
        open_log = full.substr(full.find("# MENU BUTTON: file"));
        open_log = open_log.substr(0, open_log.find("# MENU BUTTON: maps"));
    }
    // Opens the map afresh on each call, so a test that loops over cases does not draw on top of
    // the labels of its previous pass.
    void open_map()
    {
        replay_from_menu(open_log);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    }
    std::string open_log;
};

TEST_F(LabelDialog, ColourBoxesAndBarsKeepInStep)
{
    struct Case {
        const char* typed;
        const char* shown;
        int bar;
    };
    // A box is read as a leading number, cut to a whole one and held within 0 to 255: "12.5" gives
    // 12, "  77x" gives 77 and "abc" gives 0. The bar then moves from 128 and writes its own value
    // back into the box.
    for (const Case& c : {Case{"300", " 255", 255}, Case{"-4", " 0", 0}, Case{"12.5", " 12", 12}, Case{"abc", " 0", 0},
                          Case{"  77x", " 77", 77}}) {
        QuorLBLsForm form;
        EXPECT_EQ(form.HSBcolor[1], 128);
        form.TBcolor_Change(1, c.typed);
        EXPECT_EQ(form.TBcolor[1], c.shown) << c.typed;
        EXPECT_EQ(form.HSBcolor[1], c.bar) << c.typed;
        EXPECT_EQ(form.HSBcolor[0], 128) << "the other colours stay";
    }
    // A box the bar already agrees with keeps its text.
    QuorLBLsForm form;
    // 128.4 is cut to 128, where the bar already stands, so nothing is written back.
    form.TBcolor_Change(2, "128.4");
    EXPECT_EQ(form.TBcolor[2], "128.4");
    EXPECT_EQ(form.HSBcolor[2], 128);
    // The bar writes its value with a leading blank and redraws the preview.
    form.List1 = {"POP"};
    // The preview shows the name of the chosen field, so the list and its index are set before the
    // bar moves.
    form.List1_index = 0;
    form.HSBcolor_Change(0, 255);
    EXPECT_EQ(form.TBcolor[0], " 255");
    EXPECT_EQ(form.preview.text, "POP");
}

TEST_F(LabelDialog, MapLabelsFromTheMenuStoreOffsetsInEitherDecimalMarkAndReplay)
{
    struct Case {
        const char* x;
        float stored;
    };
    for (const Case& c : {Case{"1,5", 1.5f}, Case{"1.5", 1.5f}, Case{"abc", 0}}) {
        open_map();
        ui.queue_form("QuorLBLs", [&](ModalForm& f) {
            // The cast to a reference throws if another form has been opened, so a wrong dialog
            // cannot pass unnoticed.
            auto& form = dynamic_cast<QuorLBLsForm&>(f);
            // A polygon map has one field, chosen at once; the field frame goes.
            ASSERT_EQ(form.List1, std::vector<std::string>{"LABEL"});
            EXPECT_EQ(form.List1_index, 0);
            EXPECT_FALSE(form.Frame2_visible);
            EXPECT_EQ(form.form_height, 5460 - QuorLBLsForm::frame2_height);
            // From the second pass on, label_rgb still holds the 255 of the pass before; the new
            // form does not take it over.
            EXPECT_EQ(form.HSBcolor, (std::array<int, 3>{128, 128, 128})) << "design values every time";
            form.Xoff_Change(c.x);
            form.Yoff_Change("-2");
            form.HSBcolor_Change(0, 255);
            form.OK_Click();
        });
        log_open();
        menu_click(menu_position("DispLabeMap"));
        const std::string log = log_close();
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(trim_blanks(label_params.field), "LABEL");
        EXPECT_FLOAT_EQ(label_params.x_offset, c.stored) << c.x;
        EXPECT_FLOAT_EQ(label_params.y_offset, -2);
        EXPECT_EQ(label_rgb, (std::array<std::int32_t, 3>{255, 128, 128}));
        ASSERT_GE(mapview.legend_count, 1);
        EXPECT_NE(log.find("# BEGIN DISPLAY LABELS SECTION"), std::string::npos) << log;

        // QImage shares its pixels until one side is written to, so this copy keeps the first
        // drawing while the replay paints again.
        const QImage drawn = mapview.picture.image;
        // The log holds just the label command, so the part that opens the map goes in front of
        // it. The two pictures must then agree pixel for pixel.
        replay_from_menu(open_log + log);
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(mapview.picture.image, drawn) << c.x;
    }
}

TEST_F(LabelDialog, NoFieldIsAskedForCancelDrawsNothingAndAnEmptyClickIsIgnored)
{
    open_map();
    {
        dbase::TableWriter table(workspace.file("TOWNS001.DBF"),
                                 {dbase::character_field("LABEL", 10), dbase::numeric_field("POP", 10, 0)});
        // The empty number must not count as 0: the range shown further down is 7 to 30, taken
        // from the other two records, which stand in descending order.
        table.append({std::string("Zeta"), dbase::Value()});
        table.append({std::string("Alpha"), 30.0});
        table.append({std::string("Beta"), 7.0});
        table.commit();
    }
    // The origins variant lists the fields of this table, not those of the map.
    mapfiles.origin_file_path = workspace.file("TOWNS001.DBF");
    const int legend = mapview.legend_count;
    ui.clear_transcript();
    ui.queue_form("QuorLBLs", [](ModalForm& f) {
        auto& form = dynamic_cast<QuorLBLsForm&>(f);
        EXPECT_EQ(form.List1, (std::vector<std::string>{"LABEL", "POP"}));
        EXPECT_EQ(form.Filename, "TOWNS001.DBF");
        EXPECT_TRUE(form.Frame2_visible);
        form.List1_Click(-1); // nothing selected: nothing happens
        EXPECT_TRUE(form.is_open());
        // The refusal leaves the form open, so the same callback can go on to choose a field. Its
        // message is the only one expected after the command.
        form.OK_Click();
        EXPECT_TRUE(form.is_open()) << "OK without a field";
        form.List1_Click(1);
        EXPECT_EQ(form.LowVal, "7");
        EXPECT_EQ(form.HighVal, "30");
        // Leaves by cancelling, which the command reports as abort flag -1, with no new legend
        // entry.
        form.Command1_Click();
    });
    menu_click(menu_position("DispLabeOrig"));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Select a database field first");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapview.legend_count, legend);
}

TEST_F(LabelDialog, CancelledFontChoiceKeepsTheFontAndStillDraws)
{
    open_map();
    text_font = TextFont{true, false, "Serif", 14, false, false};
    ui.queue_form("QuorLBLs", [](ModalForm& f) {
        auto& form = dynamic_cast<QuorLBLsForm&>(f);
        form.CBfont_Click();
        form.OK_Click();
    });
    // Answers the font dialog that CBfont_Click opens. Cancelling it does not cancel the labels:
    // the abort flag stays 0 and the legend grows by one entry.
    ui.queue_font_cancel();
    const int legend = mapview.legend_count;
    menu_click(menu_position("DispLabeMap"));
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapview.legend_count, legend + 1);
    EXPECT_EQ(trim_blanks(text_font.name), "Serif");
    EXPECT_EQ(text_font.size, 14);
    EXPECT_TRUE(text_font.bold);
}

TEST_F(LabelDialog, IntrazonalLabelsWithoutIntrazonalFlowsAreRefused)
{
    mapfiles.flow_file_path = workspace.file("TRIPS002.DBF");
    // A total of zero and a negative one are both treated as no intrazonal data.
    for (float total : {0.0f, -1.0f}) {
        mapfiles.intrazonal_flow_total = total;
        // QuorLBLS_init picks its variant from the text of the current command, so a test that
        // bypasses the menu has to set it.
        shell.current_command = "show intrazonal interaction as labels";
        ui.clear_transcript();
        QuorLBLS_init(); // a dialog shown here would fail the test
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  "Sorry: Dataset " + mapfiles.flow_file_path + " contains no intrazonal interaction data");
    }
}

TEST_F(LabelDialog, LineMapLabelsListTheLineTable)
{
    // Only the path is needed, and no such map file is written here. The table is found from its
    // name: roadnet.006 leads to ROADNET3.DBF in the same folder.
    const std::string map = workspace.file("roadnet.006");
    {
        dbase::TableWriter table(workspace.file("ROADNET3.DBF"), {dbase::numeric_field("WIDTH", 5, 1)});
        table.append({2.5});
        table.append({0.5});
        table.commit();
    }
    mapfiles.map_file_path = map;
    mapfiles.map_kind = map_kind_code::line;
    shell.current_command = "show labels from map file";
    ui.queue_form("QuorLBLs", [](ModalForm& f) {
        auto& form = dynamic_cast<QuorLBLsForm&>(f);
        EXPECT_EQ(form.List1, std::vector<std::string>{"WIDTH"});
        form.List1_Click(0);
        EXPECT_EQ(form.LowVal, "0.5");
        EXPECT_EQ(form.HighVal, "2.5");
        form.Command1_Click();
    });
    QuorLBLS_init();
    // The dataset name is set although the dialog was cancelled.
    EXPECT_EQ(shell.input_dataset_name, workspace.file("ROADNET3.DBF"));
}

TEST_F(LabelDialog, WidgetsFollowTheFormAndAPictureIsSaved)
{
    // Declared before the dialog and so destroyed after it, since the widgets write their changes
    // into the form.
    QuorLBLsForm form;
    form.List1 = {"LABEL", "POP"};
    form.Filename = "TOWNS001.DBF";
    const auto dialog = quorlbls_dialog(form);
    auto* red = dialog->findChild<QLineEdit*>("TBred");
    ASSERT_NE(red, nullptr);
    red->setText("300");
    // setText does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand.
    Q_EMIT red->textEdited("300");
    EXPECT_EQ(red->text(), " 255");
    EXPECT_EQ(dialog->findChild<QScrollBar*>("HSBred")->value(), 255);
    dialog->findChild<QListWidget*>("List1")->setCurrentRow(1);
    EXPECT_EQ(form.List1_index, 1);
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    const std::string path = std::string(QUORVAN_SCREENSHOTS) + "/quorlbls.png";
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path))) << path;
}

} // namespace
} // namespace qv
