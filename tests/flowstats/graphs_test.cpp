// The Graphs menu's chart windows over the fixture of triplength_support.h:
// the front ends' refusals, the windows' options recomputing from the data,
// Save writing the chart's picture, and the real window's widgets.
#include "flowstats/graphs.h"

#include "flowstats/state.h"
#include "platform/ui_driver.h"
#include "support/widgets_app.h"
#include "triplength_support.h"

#include <QListWidget>
#include <QRadioButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qv {
namespace {

using ::testing::HasSubstr;

// Runs the Graphs menu's front ends and checks what the user would get from each, a message or a
// chart window. A test queues a callback under the form's name, then calls the front end. The
// callback works the open form through its click handlers, reads its list lines and chart model,
// and closes it. Since a callback that never ran would check nothing, the tests either set a flag
// in it or check afterwards what it left behind. The last test shows the same kind of form through
// its real Qt view.
class Graphs : public test::TripFixture {};

TEST_F(Graphs, FrontEndsRefuseWithoutTheirFiles)
{
    const struct {
        void (*front_end)();
        const char* cleared;
        const char* message;
    } cases[] = {
        {&MainGrapFreq_Go, "flow", "you must at least activate a Flow File in your project"},
        {&MainGrapActu_Go, "distance", "you must activate a Flow File AND a Distance Table in your project!"},
        // The predicted flows are classed by the distance table too.
        {&MainGrapPred_Go, "distance", "you must activate a Flow File, a Distance Table AND a Flow Table"},
        {&MainGrapPvsA_Go, "table", "you must activate a Flow File, a Distance Table AND a Flow Table"},
    };
    // The file paths are program-wide state. Each round starts from this copy, so exactly one path
    // is missing per case and the message can be put down to that path alone.
    const MapfilesState kept = mapfiles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        mapfiles = kept;
        // A reference into mapfiles, so that clearing it changes the state the front end reads.
        // The tags are compared as std::string because comparing two char pointers would compare
        // addresses.
        std::string& path = std::string(c.cleared) == "flow"       ? mapfiles.flow_file_path
                            : std::string(c.cleared) == "distance" ? mapfiles.distance_table_path
                                                                   : mapfiles.flow_table_path;
        path.clear();
        c.front_end(); // a window would be an unexpected interaction
        EXPECT_THAT(last_message(), HasSubstr(c.message));
    }
}

TEST_F(Graphs, TheTripLengthWindowRecomputesOnTheScale)
{
    bool shown = false;
    ui.queue_form("Quortripstats", [&](ModalForm& base) {
        auto& form = dynamic_cast<QuortripstatsForm&>(base);
        shown = true;
        // The prompt names the button the window has.
        EXPECT_EQ(ui.events(UiEvent::Kind::status).back().text, "Click the 'Done' button to continue");
        // A failed ASSERT leaves just this callback, before List1[16] could be read past the end
        // of a shorter list.
        ASSERT_EQ(form.List1.size(), 17u);
        EXPECT_EQ(form.List1[16], "Non-zero Cells:      4/9");
        EXPECT_EQ(form.MSChart1.series[0].values[23], 10);
        form.Option1_Click(1);
        // -0.6931472 is the natural logarithm of 0.5: the option recomputes the statistics from
        // logarithms of the distances, and the count of 10 moves from class index 23 to 30.
        EXPECT_EQ(form.List1[7], "Minimum:             -0.6931472     -0.6931472");
        EXPECT_EQ(form.MSChart1.series[0].values[30], 10);
        form.CBdone_Click();
    });
    MainGrapActu_Go();
    EXPECT_TRUE(shown);
}

TEST_F(Graphs, TheDifferenceWindowSwapsColumnsAndClosesOnARefusal)
{
    bool shown = false;
    ui.queue_form("Quordifftrip", [&](ModalForm& base) {
        auto& form = dynamic_cast<QuordifftripForm&>(base);
        shown = true;
        EXPECT_EQ(ui.events(UiEvent::Kind::status).back().text, "Click the 'Done' button to continue");
        EXPECT_EQ(form.List1[11], "Sigma:          0.6666667      12.2169");
        EXPECT_EQ(form.MSChart1.series[0].label, "Expected");
        form.Option2_Click(1);
        EXPECT_EQ(form.MSChart1.series[0].label, "Observed");
        EXPECT_EQ(form.MSChart1.series[1].label, "Expected");
        form.Option1_Click(1);
        EXPECT_EQ(form.MSChart1.category_title, "Log(Distance)");
        // The same text as before the clicks: neither the swapped columns nor the logarithmic
        // scale alters the Sigma line.
        EXPECT_EQ(form.List1[11], "Sigma:          0.6666667      12.2169");
        form.CBdone_Click();
    });
    MainGrapPvsA_Go();
    EXPECT_TRUE(shown);

    // A duplicate pair: the message, and no window.
    std::vector<test::Flow> flows = default_flows();
    flows.push_back({"A", "B", 1});
    // The same file name is written again, so this also shows that the front end reads the flows
    // afresh at each call.
    test::write_flows(workspace.file("FLOWS002.DBF"), flows);
    MainGrapPvsA_Go();
    EXPECT_THAT(last_message(), HasSubstr("contains duplicate Origin/Destination combination(s)"));
}

TEST_F(Graphs, TheHistogramWindowOrItsMessage)
{
    // Three of the five flows in the class of size 1: the value axis runs to
    // the five flows, and the classes are marked by the sizes where they end.
    test::write_flows(workspace.file("FLOWS002.DBF"),
                      {{"A", "B", 8}, {"B", "A", 1}, {"C", "C", 1}, {"A", "C", 1}, {"X", "A", 2}});
    // Copied out in the callback, so the checks can run after the front end has returned and its
    // form is gone.
    std::string label;
    ChartModel chart;
    ui.queue_form("Quorhistogram", [&](ModalForm& base) {
        auto& form = dynamic_cast<QuorhistogramForm&>(base);
        EXPECT_EQ(ui.events(UiEvent::Kind::status).back().text, "Click the 'Done' button to continue");
        label = form.Label1;
        chart = form.MSChart1;
        form.Close_Click();
    });
    // The sizes just written add up to 13, yet the label gives 26, because rewriting the file does
    // not recount the project's total.
    MainGrapFreq_Go();
    // The interactions are the project's total, counted when the flow file was made active.
    EXPECT_EQ(label, "FLOWS002.DBF : 26 interactions selected in 5 different flows.");
    ASSERT_EQ(chart.series.size(), 1u);
    // The class width is 8.008 / 40 = 0.2002, and 1 / 0.2002 = 4.995, which falls in index 4. The
    // factor 1.001 keeps the largest size inside the last class: 8 / 0.2002 = 39.96, index 39.
    EXPECT_EQ(chart.series[0].values[4], 3) << "the sizes of 1 in class 5 of width 8.008 / 40";
    EXPECT_EQ(chart.maximum, 5) << "the number of flows, whatever the class counts";
    EXPECT_FLOAT_EQ(static_cast<float>(chart.category_width), 8 * 1.001f / 40);

    // With 0 as the largest size, the class width 0 * 1.001 / 40 would be 0, so there are no
    // classes to count into.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 0}});
    MainGrapFreq_Go();
    EXPECT_THAT(last_message(), HasSubstr("can't create histogram"));
}

TEST_F(Graphs, SaveWritesTheChartAsABitmap)
{
    test::application();
    const std::string bitmap = workspace.file("CHART.BMP");
    ui.queue_form("Quortripstats", [&](ModalForm& base) {
        auto& form = dynamic_cast<QuortripstatsForm&>(base);
        // The file name has to be queued before the click, which asks for it at once.
        ui.queue_file(bitmap);
        form.CBsave_Click();
        form.CBdone_Click();
    });
    MainGrapActu_Go();
    const QImage saved(QString::fromStdString(bitmap));
    // QImage is null both when the file is absent and when it cannot be decoded, so this covers a
    // Save that wrote nothing as well as a damaged picture.
    ASSERT_FALSE(saved.isNull()) << last_message();
    EXPECT_EQ(saved.size(), QSize(720, 360));
}

TEST_F(Graphs, TheRealWindowShowsTheListAndTakesAnOption)
{
    test::application();
    // The chart kind outlives a form, so it is set before Form_Load instead of relying on what ran
    // earlier.
    flowstats.tld_chart_kind = 0;
    QuortripstatsForm form;
    form.Form_Load();
    ASSERT_TRUE(form.is_open());
    // -1 tells a missing list widget from a list that is there but empty.
    int items = -1;
    std::string after;
    const bool shown = test::when_shown(
        "Quortripstats",
        [&](QWidget* window) {
            const auto* list = window->findChild<QListWidget*>("List1");
            items = list ? list->count() : -1;
            if (auto* log = window->findChild<QRadioButton*>("Option1_1"))
                log->click();
            after = list ? list->item(7)->text().toStdString() : "";
            QImage picture(window->size(), QImage::Format_RGB32);
            window->render(&picture);
            EXPECT_FALSE(picture.isNull());
            // Closing the widget must end the modal view and mark the form closed, which is
            // checked after form_view has returned.
            window->close();
        },
        [&] { form_view("Quortripstats")(form); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(items, 17);
    EXPECT_EQ(after, "Minimum:             -0.6931472     -0.6931472");
    EXPECT_FALSE(form.is_open());
}

} // namespace
} // namespace qv
