// The windows of the profiles and of the dominancy check on the offscreen
// platform: the chart data read back from the charts' series, the buttons
// reaching the picture routines, and a screenshot of each window.
#include "access/catprof.h"
#include "platform/outputpass.h"
#include "access/locaprof.h"
#include "access/profilechart_window.h"
#include "access/quordomi.h"
#include "access/quoraccanalysis.h"
#include "fixture.h"
#include "mapfiles/quorinfo.h"
#include "models/kernel.h"
#include "platform/printer.h"
#include "shell/menutree.h"
#include "support/widgets_app.h"

#include <QComboBox>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtCharts/QValueAxis>

#include <gmock/gmock.h>

#include <filesystem>

namespace qv {
namespace {

using testing::ElementsAre;

// Drives the profile and dominancy windows as real Qt widgets and reads the results back from
// their charts, labels and lists. Answers for dialogs, files and printers are queued first,
// because the menu command or view that follows uses them while it runs. Where a window blocks,
// test::when_shown gets one callback that opens the view and another that works on the shown
// widget and has to close it at the end. The helpers find widgets by object name and save pictures
// for viewing.
class ProfileWindows : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made.
        test::application();
        ProgramTest::SetUp();
        shell.workspace_folder = workspace.str() + "/";
    }
    // A picture of the window for a person to look at.
    static void screenshot(QWidget* window, const char* name)
    {
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        const QString path = QString(QUORVAN_SCREENSHOTS) + "/" + name;
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    static QChartView* chart(QWidget* window, const char* name)
    {
        auto* view = window->findChild<QChartView*>(name);
        // A fatal ASSERT would need a function returning void, so a missing chart is only recorded
        // here and null goes back to the caller.
        EXPECT_NE(view, nullptr) << name;
        return view;
    }
    // The value axis of a chart: its fixed range and its title.
    static void expect_scale(QChartView* view, const std::string& title)
    {
        // The ASSERTs leave only this helper; the calling test goes on after them.
        ASSERT_NE(view, nullptr);
        const auto axes = view->chart()->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        auto* axis = qobject_cast<QValueAxis*>(axes.front());
        ASSERT_NE(axis, nullptr);
        EXPECT_EQ(axis->min(), 0);
        EXPECT_EQ(axis->max(), 100);
        EXPECT_EQ(axis->titleText().toStdString(), title);
    }
    static void click(QWidget* window, const char* name)
    {
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    bool written(const std::string& name) const { return std::filesystem::exists(workspace.file(name)); }
    // A line project whose origins hold DEMAND, and the profile's dialog
    // answered with that field.
    void demand_profile_asked()
    {
        test::line_project(workspace);
        test::place_table(workspace.file("ORIG.DBF"), test::origins3, "DEMAND");
        // The handler plays the user on the form object, without widgets: the field name has to be
        // in the combo box before the two click handlers run, and OK comes last.
        ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
            auto& f = static_cast<QuorAccAnalysisForm&>(base);
            f["Combo1_0"].text = "DEMAND";
            f.Combo1_Click(0);
            f.OK_Click();
        });
    }
};

// The whole road on real widgets: the menu, the selection dialog with a
// typed object, the display window with its charts, Save, Print and Done.
TEST_F(ProfileWindows, LocationProfileFromTheMenuOnRealWindows)
{
    demand_profile_asked();
    std::vector<double> shares, cumulative;
    bool selection_shown = false, display_shown = false;
    ui.queue_form("QuorLPsel", [&](ModalForm& base) {
        // form_view blocks until the dialog closes, so the checks run from inside it and the click
        // on CbOK is what lets the command go on. The result tells whether the dialog came up at
        // all.
        selection_shown = test::when_shown(
            "QuorLPsel",
            [&](QWidget* dialog) {
                EXPECT_EQ(dialog->findChild<QLabel*>("Label1")->text().toStdString(), "Destination File: DEST.DBF");
                auto* attributes = dialog->findChild<QComboBox*>("CBXselattr");
                auto* objects = dialog->findChild<QComboBox*>("CBXselobj");
                ASSERT_NE(objects, nullptr);
                EXPECT_EQ(attributes->currentText().toStdString(), "LABEL");
                EXPECT_EQ(objects->count(), 3);
                EXPECT_EQ(objects->currentText().toStdString(), undefined_object);
                objects->setEditText("D1");
                screenshot(dialog, "quorlpsel.png");
                click(dialog, "CbOK");
            },
            [&] { form_view("QuorLPsel")(base); });
    });
    ui.queue_file(workspace.file("PROFILE.BMP"));
    ui.queue_printer(pdf_printer_name);
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        display_shown = test::when_shown(
            "Quorlocprof",
            [&](QWidget* window) {
                shares = profile_chart_values(chart(window, "MSChart1"));
                cumulative = profile_chart_values(chart(window, "MSChart2"));
                expect_scale(chart(window, "MSChart1"), "DEMAND");
                expect_scale(chart(window, "MSChart2"), "CUMULATIVE DEMAND");
                EXPECT_EQ(window->findChild<QLabel*>("Label1_0")->text().toStdString(),
                          "Location Profile for \"D1\". Profile number 1 out of 3");
                EXPECT_EQ(window->findChild<QLabel*>("Label1_5")->text().toStdString(),
                          "Index 100 = 60 (summed DEMAND).  Distance impedance ranges from 0 to 15");
                screenshot(window, "quorlocprof.png");
                click(window, "CBsave");
                click(window, "CBprint");
                // Done comes last, since it closes the window that Save and Print still need.
                click(window, "CBdone");
            },
            [&] { form_view("Quorlocprof")(base); });
    });
    // This one call runs the whole chain through selection, display, Save and Print, so everything
    // queued above must already be in place.
    menu_click(menu_position("MainGraphs", 2));
    EXPECT_TRUE(selection_shown);
    EXPECT_TRUE(display_shown);
    EXPECT_FALSE(ui.forms_pending());
    // With 40 bins over distances 0 to 15, a bin is 0.375 wide: bin 5 runs from 1.875 to 2.25, bin
    // 7 from 2.625 to 3 and bin 31 from 11.625 to 12. The origins there hold 10, 20 and 30 of the
    // summed 60, which gives 16.7, 33.3 and 50 percent. The running total is therefore 16.7 from
    // bin 5, 50 from bin 7 and 100 from bin 31.
    std::vector<double> expected(40, 0), expected_cumulative(40, 0);
    expected[5] = 100.0 / 6;
    expected[7] = 100.0 / 3;
    expected[31] = 50;
    for (std::size_t k = 5; k < 40; ++k)
        expected_cumulative[k] = k < 7 ? 100.0 / 6 : k < 31 ? 50 : 100;
    EXPECT_THAT(shares, test::ValuesNear(expected, 1e-3));
    EXPECT_THAT(cumulative, test::ValuesNear(expected_cumulative, 1e-3));
    // Save wrote the window's picture; Print went to the PDF printer.
    const QImage picture(QString::fromStdString(workspace.file("PROFILE.BMP")));
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 300);
    EXPECT_TRUE(written("QVprt001.pdf"));
    EXPECT_TRUE(model.graph_done_flag);
}

// Escape in the display ends the command as Done does: the selection does
// not come back.
TEST_F(ProfileWindows, EscapeInTheLocationProfileDisplayEndsTheCommand)
{
    demand_profile_asked();
    int selections = 0;
    // One handler serves both queue entries. The count is raised before the dialog opens, so the
    // first showing is answered with OK and a later one with Cancel.
    const auto select = [&](ModalForm& base) {
        ++selections;
        test::when_shown(
            "QuorLPsel",
            [&](QWidget* dialog) {
                dialog->findChild<QComboBox*>("CBXselobj")->setEditText("D1");
                click(dialog, selections == 1 ? "CbOK" : "CbCancel");
            },
            [&] { form_view("QuorLPsel")(base); });
    };
    ui.queue_form("QuorLPsel", select);
    bool display_shown = false;
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        display_shown = test::when_shown(
            "Quorlocprof",
            [&](QWidget* window) {
                // sendEvent delivers at once and does not take ownership, so the event can live on
                // the stack.
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(window, &escape);
            },
            [&] { form_view("Quorlocprof")(base); });
    });
    // Should the selection come back, it is answered with Cancel.
    ui.queue_form("QuorLPsel", select);
    menu_click(menu_position("MainGraphs", 2));
    EXPECT_TRUE(display_shown);
    // When this holds, the second queued selection is left unused, so forms may still be pending
    // at the end of this test.
    EXPECT_EQ(selections, 1) << "Escape went back to the selection";
    EXPECT_TRUE(model.graph_done_flag);
}

TEST_F(ProfileWindows, CatchmentProfileChartAndViewData)
{
    QuorCatProfForm form;
    // The first three entries lie at distances 2, 1 and 1 with weights 10, 20 and 30; the fourth,
    // weighing 40, has no distance but still counts in the total of 100.
    form.profile = catprof_compute({2.0F, 1.0F, 1.0F, std::nullopt}, {10.0F, 20.0F, 30.0F, 40.0F}, 2, "CADI1", "DEMAND",
                                   unknown_unit);
    form.weight_field = "DEMAND";
    std::vector<std::string> report;
    // Command1 opens this report while the profile window is still up. Its lines are copied before
    // OK_Click ends the form.
    ui.queue_form("Quorinfo", [&](ModalForm& base) {
        auto& info = static_cast<QuorinfoForm&>(base);
        report = info.List1;
        info.OK_Click();
    });
    ui.queue_file(workspace.file("CATCH.BMP"));
    std::vector<double> values;
    EXPECT_TRUE(test::when_shown(
        "QuorCatProf",
        [&](QWidget* window) {
            values = profile_chart_values(chart(window, "MSChart1"));
            expect_scale(chart(window, "MSChart1"), "CUMULATIVE DEMAND");
            EXPECT_EQ(window->findChild<QLabel*>("Label1_5")->text().toStdString(), "Weighed by DEMAND (100% =100)");
            screenshot(window, "quorcatprof.png");
            click(window, "Command1");
            click(window, "CBsave");
            click(window, "CbOK");
        },
        [&] { form_view("QuorCatProf")(form); }));
    std::vector<double> expected(40, 0);
    // At distance 1, half of the range up to 2, the weights 20 and 30 bring the curve to 50 from
    // point 20 on. The 10 at distance 2 lifts only the last point, to 60; the 40 without a
    // distance does not show.
    for (std::size_t k = 20; k < 40; ++k)
        expected[k] = k < 39 ? 50 : 60;
    EXPECT_THAT(values, test::ValuesNear(expected, 1e-3));
    EXPECT_THAT(report, testing::Contains(testing::HasSubstr("Gini Index:")));
    EXPECT_TRUE(written("CATCH.BMP"));
    EXPECT_FALSE(form.is_open());
}

// The dominancy window stays open beside the main window without blocking
// it, and checks on its own copy of the form.
TEST_F(ProfileWindows, DominancyWindowIsModeless)
{
    const std::string path = workspace.file("SETS.DBF");
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(
        path, {dbase::numeric_field("P1", 4, 0), dbase::numeric_field("P2", 4, 0), dbase::numeric_field("P3", 4, 0)});
    // Each row is a record, so the sets are read down the columns: P1 holds 1 in records 1, 2 and
    // 5, P2 in 1 and 2, P3 in 2 and 3.
    const double rows[][3] = {{1, 1, 0}, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    for (const auto& r : rows)
        w.append({r[0], r[1], r[2]});
    w.commit();
    QuorDomiForm form;
    ASSERT_TRUE(form.Form_Load(path));
    form_view("QuorDomi")(form);
    EXPECT_FALSE(form.is_open()) << "the view returns at once";
    QWidget* window = nullptr;
    // The view hands back no widget, so the window is looked up among the top-level ones; the
    // visibility test passes over hidden ones of the same name.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "QuorDomi" && top->isVisible())
            window = top;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    auto* fields = window->findChild<QListWidget*>("List1");
    ASSERT_EQ(fields->count(), 3);
    for (int k = 0; k < 3; ++k)
        fields->item(k)->setSelected(true);
    window->findChild<QLineEdit*>("Text1")->setText("1");
    click(window, "cmdCheck");
    std::vector<std::string> lines;
    auto* results = window->findChild<QListWidget*>("List2");
    for (int k = 0; k < results->count(); ++k)
        lines.push_back(results->item(k)->text().toStdString());
    // Three selected fields give three pairs. P1 and P2 share records 1 and 2 and P1 alone has
    // record 5, hence overlap 2 and unique 1.
    EXPECT_THAT(lines, ElementsAre("P1>P2; overlap 2, unique 1", "P1<>P3; overlap 1, unique 2 / 1",
                                   "P2<>P3; overlap 1, unique 1 / 1"));
    screenshot(window, "quordomi.png");
    window->close();
}

} // namespace
} // namespace qv
