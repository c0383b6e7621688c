// Fusion lines on the map: the steps of a range drawn in the flow class's
// colour between the locations of the areas, a label with a blank drawn
// too, and reports that do not fit the project refused with nothing drawn.
#include "fixture.h"

#include "convert/quorcutoff.h"
#include "mapfiles/rcdata.h"
#include "mapview/display.h"
#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "mapview/view.h"
#include "platform/scripted_ui.h"
#include "project/state.h"
#include "regions/fusionproc.h"
#include "shell/numtext.h"
#include "workspace/state.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Lays one step line out in the report's fixed columns. Each label is padded, or cut, to 32
// characters, so with a one-digit number the dissolved label starts at offset 5 and the enlarged
// one at 5 + 32 + 4 = 41. A longer number would shift both, as the number itself is not padded.
std::string step(int number, std::string dissolved, std::string enlarged)
{
    dissolved.resize(32, ' ');
    enlarged.resize(32, ' ');
    return "   " + std::to_string(number) + " " + dissolved + " -> " + enlarged + "         165        11.11%\r\n";
}

class FusionDrawTest : public test::ProgramTest {
protected:
    // The four areas are the corners of a square of 10, and the view leaves a margin of 5 around
    // it. A step line between two corners therefore has its midpoint well inside the picture,
    // where the tests sample it.
    void SetUp() override
    {
        ProgramTest::SetUp();
        dbase::TableWriter w(workspace.file("AREAS001.DBF"),
                             {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                              dbase::character_field("YCOORD", 13)});
        w.append({std::string("A"), std::string("0"), std::string("0")});
        w.append({std::string("B"), std::string("10"), std::string("0")});
        w.append({std::string("C"), std::string("10"), std::string("10")});
        w.append({std::string("NEW YORK"), std::string("0"), std::string("10")});
        w.commit();
        // One table serves as origin and destination, so the labels on both sides of a step's
        // arrow are found among the same four areas.
        test::open_as(open_title::origin, workspace.file("AREAS001.DBF"));
        test::open_as(open_title::destination, workspace.file("AREAS001.DBF"));
        test::apply_view(-5, -5, 15, 15);
        symbology_builtin_load();
        // flow_colour reads entry 3 of the flow class, so this number and the index there must
        // change together.
        mapview.palette_number = 3;
        report = workspace.file("IMfus001.txt");
    }

    // The origin file name is the one part that varies, so a test can make the report disagree
    // with the project. The three steps are a horizontal line, another horizontal line and a
    // diagonal, which share no midpoint.
    void write_report(const std::string& origin_file)
    {
        test::write_file(report, "Origin data from:            " + origin_file +
                                     "\r\nDestination data from:       AREAS001.DBF\r\n"
                                     "Flow data from:              FLOWS001.DBF\r\n\r\n"
                                     "Intrazonal interaction:           140\r\n\r\n"
                                     "Step Area............................    Area.............\r\n\r\n" +
                                     step(1, "NEW YORK", "C") + step(2, "B", "A") + step(3, "C", "A"));
    }

    // Takes map coordinates and converts them as the drawing does, so the sampled points do not
    // depend on the size of the picture.
    static QColor at(double x, double y)
    {
        return mapview.picture.image.pixelColor(world2screen_x(static_cast<float>(x)),
                                                world2screen_y(static_cast<float>(y)));
    }

    // The colours stand in blocks of 32 per class, so entry 3 of the flow class is at 2 * 32 + 3 =
    // 67.
    static QColor flow_colour()
    {
        const std::int32_t c = mapview.symbology.symbol_color[2 * 32 + 3];
        // Red is in the lowest byte and blue in the third: a value of 0x0000FF gives QColor(255,
        // 0, 0).
        return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }

    // Joins the messages recorded so far. A test that looks for the text of one call clears the
    // transcript before that call.
    std::string messages() const
    {
        std::string texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts += e.text + "\n";
        return texts;
    }

    std::string report;
};

TEST_F(FusionDrawTest, TheStepsOfTheRangeAreDrawn)
{
    write_report("AREAS001.DBF");
    // Both bounds are inclusive: 1 to 2 draws steps 1 and 2 and leaves out step 3.
    mapview.cutoff_min = 1;
    mapview.cutoff_max = 2;
    fusionreport_draw(report);
    EXPECT_EQ(shell.abort_flag, 0) << messages();
    // NEW YORK lies at (0, 10) and C at (10, 10), so their line passes through (5, 10).
    EXPECT_EQ(at(5, 10), flow_colour()) << "NEW YORK -> C";
    EXPECT_EQ(at(5, 0), flow_colour()) << "B -> A";
    // Neither of the two lines drawn comes near the centre, so white here shows that the diagonal
    // from C to A was left out.
    EXPECT_EQ(at(5, 5), QColor(Qt::white)) << "C -> A is step 3";

    // A range without an upper bound draws the last step as well.
    mapview.cutoff_max = -1;
    fusionreport_draw(report);
    EXPECT_EQ(at(5, 5), flow_colour());
}

TEST_F(FusionDrawTest, TheDisplayCommandDrawsTheStepsChosenAndNamesTheReport)
{
    write_report("AREAS001.DBF");
    shell.cmdlg.file_name = report;
    // Four areas in one file: steps 1 to 4 offered, the last narrowed to 2.
    ui.queue_form("QuorCutOff", [](ModalForm& f) {
        auto& steps = dynamic_cast<QuorCutOffForm&>(f);
        EXPECT_EQ(steps.Label1, "Optionally indicate for which steps fusionlines must be drawn");
        EXPECT_EQ(steps.CutOff[0], "1");
        EXPECT_EQ(steps.CutOff[1], single2text(4));
        // The lower bound stays at the offered 1, so the range becomes 1 to 2.
        steps.CutOff[1] = "2";
        steps.Command1_Click();
    });
    display_effe();
    EXPECT_EQ(shell.abort_flag, 0) << messages();
    EXPECT_EQ(at(5, 0), flow_colour()) << "step 2";
    EXPECT_EQ(at(5, 5), QColor(Qt::white)) << "step 3 is outside the range";
    // The command adds its entry at the end of the legend. Only the end of the text is compared:
    // the report's name without its folder, then the kind of layer.
    const std::string legend = mapview.legend_entries.back().text;
    EXPECT_TRUE(legend.ends_with(" IMfus001.txt\r\n  Fusion Report")) << legend;

    // The range as offered draws every step.
    ui.queue_form("QuorCutOff", [](ModalForm& f) { dynamic_cast<QuorCutOffForm&>(f).Command1_Click(); });
    display_effe();
    EXPECT_EQ(at(5, 5), flow_colour());

    qv::workspace.view_is_set = 0;
    // Without this the messages of the two earlier draws would still be in the text searched
    // below.
    ui.clear_transcript();
    display_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(messages().find("View must be set before fusion report can be drawn"), std::string::npos) << messages();
}

// A DISPLAY section of a report replayed from the menu has no range of
// its own: the person at the window is asked for it, as at the command.
TEST_F(FusionDrawTest, AReplayFromTheMenuOffersTheSteps)
{
    write_report("AREAS001.DBF");
    // The checks inside the queued answer run only if the form opens, so the flag is what proves
    // that the replay asked.
    bool offered = false;
    ui.queue_form("QuorCutOff", [&offered](ModalForm& f) {
        auto& steps = dynamic_cast<QuorCutOffForm&>(f);
        offered = true;
        EXPECT_EQ(steps.CutOff[1], single2text(4));
        steps.CutOff[1] = "2";
        steps.Command1_Click();
    });
    // The section gives the file and the palette number but no bounds for the steps.
    replay_from_menu("# BEGIN DISPLAY SECTION\r\n     # DISPLAY FILE:\r\n        " + report +
                     "\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        3\r\n"
                     "# END DISPLAY SECTION\r\n");
    EXPECT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_TRUE(offered);
    EXPECT_EQ(at(5, 0), flow_colour()) << "step 2";
    EXPECT_EQ(at(5, 5), QColor(Qt::white)) << "step 3 is outside the range chosen";
}

// Fusion lines are flows: the report's legend sample is the sample of its
// flow class, whatever layer was drawn before it, at the command and in a
// replay alike.
TEST_F(FusionDrawTest, TheLegendSampleIsTheFlowClassAtTheCommandAndInAReplay)
{
    write_report("AREAS001.DBF");
    // The sample a flow layer of class 3 gets.
    mapview.draw_kind = 2;
    legend_update("REFERENCE");
    // The entry just added is the one at legend_count. The image is kept by value, so it outlives
    // the legend_clear calls in the loop.
    const QImage flow = mapview.legend_entries.at(static_cast<std::size_t>(mapview.legend_count)).sample_image;
    // Returns a null image when no entry ends in the report's kind, which the ASSERT in the loop
    // turns into a failure.
    const auto fusion_sample = [] {
        for (const LegendEntry& entry : mapview.legend_entries)
            if (entry.text.ends_with("Fusion Report"))
                return entry.sample_image;
        return QImage();
    };
    const std::string section = "# BEGIN DISPLAY SECTION\r\n     # DISPLAY FILE:\r\n        " + report +
                                "\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        3\r\n"
                                "# END DISPLAY SECTION\r\n";
    // Three earlier draw kinds, each at the command and in a replay, make six rounds. None of the
    // three is 2, the kind the reference was made with, so a sample that followed the earlier
    // layer would show.
    for (const std::int16_t before : {0, 3, 5}) {
        for (const bool replayed : {false, true}) {
            SCOPED_TRACE(std::string(replayed ? "replayed" : "at the command") + " after draw kind " +
                         std::to_string(before));
            legend_clear();
            mapview.draw_kind = before;
            // The reference was made with palette number 3, so each round starts from it again.
            mapview.palette_number = 3;
            ui.queue_form("QuorCutOff", [](ModalForm& f) { dynamic_cast<QuorCutOffForm&>(f).Command1_Click(); });
            if (replayed) {
                replay_from_menu(section);
                EXPECT_TRUE(project.batch_run_succeeded) << report_text();
            } else {
                shell.cmdlg.file_name = report;
                display_effe();
                EXPECT_EQ(shell.abort_flag, 0) << messages();
            }
            const QImage sample = fusion_sample();
            ASSERT_FALSE(sample.isNull());
            EXPECT_TRUE(sample == flow) << "the flow class's sample";
        }
    }
}

TEST_F(FusionDrawTest, ReportsThatDoNotFitDrawNothing)
{
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    write_report("OTHER001.DBF");
    // write_report writes straight to the file, so the text is read back to become a case of its
    // own.
    const std::string other = test::read_file(report);
    // The first report is complete but names another origin. The second names the right origin and
    // has a well-formed step, but lacks the intrazonal line.
    const std::vector<Case> cases = {
        {"another origin file", other,
         "Origin File in Fusion Report (OTHER001.DBF) does not match origin file in project"},
        {"no intrazonal line", "Origin data from: AREAS001.DBF\r\n" + step(1, "B", "A"),
         "is not a proper fusion report"},
    };
    // The range covers all three steps, so an unchanged picture cannot be the result of a range
    // that selects nothing.
    mapview.cutoff_min = 1;
    mapview.cutoff_max = 3;
    const QImage before = mapview.picture.image.copy();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must produce its own message, not find one left by the case before.
        ui.clear_transcript();
        test::write_file(report, c.text);
        fusionreport_draw(report);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
        EXPECT_TRUE(mapview.picture.image == before);
    }
}

} // namespace
} // namespace qv
