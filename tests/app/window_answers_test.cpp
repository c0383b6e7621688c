// Answers given at the main window that must count as given: a bound typed
// into the flow criteria and left by a click elsewhere, and drawn as chosen.
#include "main_road.h"

#include "mapfiles/state.h"
#include "mapview/flowdraw.h"
#include "platform/dbase.h"
#include "shell/filedialogs.h"

#include <array>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QRadioButton>

namespace qv {
namespace {

using namespace window_road;

// Flows between the sample's centres, one of each place to itself.
void flow_file_write(const fs::path& folder)
{
    flows_write(folder, [](std::size_t o, std::size_t t) {
        return o == t ? 400.0 + static_cast<double>(o) : 10.0 * static_cast<double>((o + 2 * t) % 9 + 1);
    });
}

// Keys typed into a box that has the focus, as a person types them.
void type(QLineEdit* box, const QString& text)
{
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

// A click with the left button on a control of a dialog, near its left
// end, where an option button has its mark.
void mouse_click(QWidget* control)
{
    const QPointF at(control->height() / 2.0, control->height() / 2.0);
    for (const QEvent::Type kind : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(kind, at, control->mapToGlobal(at), Qt::LeftButton,
                          kind == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    }
}

// Subset > Select objects Flow File: a minimum typed, then intrazonal flows
// excluded with a click, then Ok. The typed minimum is the one recorded and
// shown, with the smaller range of the flows that are left.
TEST_F(MainRoad, AMinimumTypedInTheFlowCriteriaOutlivesAClickOnAnOption)
{
    location_file_write(ws.path());
    flow_file_write(ws.path());
    std::string shown_min;
    std::string shown_max;
    std::array<float, 14> recorded{};
    std::string legend;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        flow_file_choose(d, "TRIPS002.DBF");

        d.expect("Flow select criteria", [&](QWidget* criteria) {
            test::WindowDriver::later(criteria, [&, criteria] {
                auto* minimum = criteria->findChild<QLineEdit*>("SelMin");
                auto* excluded = criteria->findChild<QRadioButton*>("Opt(4)");
                ASSERT_NE(minimum, nullptr);
                ASSERT_NE(excluded, nullptr);
                type(minimum, "40");
                mouse_click(excluded);
                shown_min = minimum->text().toStdString();
                shown_max = criteria->findChild<QLineEdit*>("SelMax")->text().toStdString();
                d.picture(criteria->grab().toImage(), "answers-01-flow-criteria.png");
                test::WindowDriver::click(criteria, "OK");
            });
        });
        d.expect("Flow selection criteria activated", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("MainSeleFlow");
        recorded = mapfiles.flow_selection_options;

        // Maps > Draw Desire Lines from Flow File: the legend names the
        // bounds chosen, the largest flow drawn as its upper one.
        first_class_pick(d);
        d.expect("Set fields determining Trip End Labels and Flow Size",
                 [](QWidget* fields) { test::WindowDriver::press(fields, "Ok"); });
        d.choose("DrawFlowFlow");
        legend = flow_drawing.legend_text;
        d.picture(d.window()->grab().toImage(), "answers-02-desire-lines.png");
    });
    EXPECT_EQ(status, 0);
    const auto& o = recorded;
    EXPECT_NE(o[4], 0) << "intrazonal flows excluded";
    EXPECT_FLOAT_EQ(o[11], 40) << "the typed minimum is recorded";
    EXPECT_EQ(shown_min, "40") << "and shown";
    // The largest flow between two places is 90; the largest of all, to
    // itself, 400 and more.
    EXPECT_LT(std::stof(shown_max), 100) << shown_max;
    EXPECT_FLOAT_EQ(o[12], std::stof(shown_max));
    EXPECT_EQ(legend, "   40 - 90") << "the largest flow between two places, not the end of the dialog's range";
}

// A name the driver enters in a file dialog is the one opened, also over the
// dialog's proposal selected once the folder is listed and with the name box
// lacking the keyboard focus as the name comes (a window not yet active on a
// busy display), where the proposal used to be opened instead.
TEST_F(MainRoad, ANameEnteredOverTheListedProposalIsTheOneOpened)
{
    std::unique_ptr<UiDriver> qt = make_qt_ui_driver();
    set_ui_driver(qt.get());
    // A typed name is the workspace's.
    shell.workspace_folder = ws.str();
    shell.cmdlg = CmDlg{};
    shell.cmdlg.dialog_title = "Bna -> Quorvan";
    shell.cmdlg.init_dir = ws.str();
    shell.cmdlg.file_name = ws.file("region.bna");
    bool listed = false;
    int ticks = 0;
    QTimer entering;
    QObject::connect(&entering, &QTimer::timeout, [&] {
        QFileDialog* files = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QFileDialog*>(top); box && box->isVisible())
                files = box;
        if (!files)
            return;
        auto* list = files->findChild<QAbstractItemView*>("listView");
        ASSERT_NE(list, nullptr);
        // The folder listed and its proposal selected; given up after some ten seconds.
        listed = !list->selectionModel()->selectedRows().isEmpty();
        if (!listed && ++ticks < 500)
            return;
        entering.stop();
        files->findChild<QLineEdit*>("fileNameEdit")->clearFocus();
        test::WindowDriver::file_dialog_enter(files, "roads.bna");
    });
    entering.start(20);
    fileshow_open();
    entering.stop();
    set_ui_driver(nullptr);
    EXPECT_TRUE(listed) << "the proposal was never selected in the list";
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(shell.input_dataset_name, ws.file("roads.bna"));
}

} // namespace
} // namespace qv
