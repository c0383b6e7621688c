// What the main window keeps and says once a person changes their mind or a
// command has ended: a log left running when a new log's name is cancelled,
// the numbers and names its dialogs show, and what its answers name.
#include "main_road.h"

#include "project/state.h"
#include "shell/state.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <QLabel>
#include <QLineEdit>

namespace qv {
namespace {

using namespace window_road;

// The Escape key pressed in a dialog, as a person presses it.
void escape(QWidget* dialog)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    }
}

// What the window shows of the log at each point noted: its title, the mode,
// and the Full Log item's mark at the last one.
struct LogShown {
    std::vector<std::string> titles;
    std::vector<int> modes;
    bool full_checked = false;

    void note(test::WindowDriver& d)
    {
        titles.push_back(d.window()->windowTitle().toStdString());
        modes.push_back(shell.io_mode);
        for (QAction* item : d.window()->findChildren<QAction*>())
            if (item->objectName() == "MainOptiIOmode(3)")
                full_checked = item->isChecked();
    }
    // The log stayed on at every one of `points`, and `log` holds the break
    // added after them.
    void expect_on(std::size_t points, const std::string& log) const
    {
        ASSERT_EQ(titles.size(), points);
        for (const std::string& title : titles)
            EXPECT_NE(title.find("(Log File on)"), std::string::npos) << title;
        for (const int mode : modes)
            EXPECT_EQ(mode, io::logging);
        EXPECT_TRUE(full_checked) << "the Full Log item keeps its mark";
        EXPECT_NE(log.find("# BREAK"), std::string::npos) << "the log is still written:\n" << log;
    }
};

// A Full log on; Full Log chosen again and its name dialog left with Escape,
// then once more with Cancel: the log that was on stays on, in the
// title, the mode and the menu, the next command is written to it, and it
// replays.
TEST_F(MainRoad, CancellingANewLogsNameLeavesTheRunningLogOn)
{
    location_file_write(ws.path());
    LogShown shown;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "first.flg"); });
        d.choose("MainOptiIOmode(3)");
        shown.note(d);
        d.expect("Open Quorvan Log File", [&d](QWidget* files) {
            d.picture(files->grab().toImage(), "keeps-01-new-log-name.png");
            test::WindowDriver::later(files, [files] { escape(files); });
        });
        d.choose("MainOptiIOmode(3)");
        shown.note(d);
        d.expect("Open Quorvan Log File", [](QWidget* files) { test::WindowDriver::press(files, "Cancel"); });
        d.choose("MainOptiIOmode(3)");
        shown.note(d);
        d.choose("MainOptiIOmode(5)");
        d.picture(with_title_bar(d.window()), "keeps-02-log-still-on.png");
    });
    EXPECT_EQ(status, 0);
    shown.expect_on(3, test::read_file(ws.file("first.flg")));
    // And it replays, the cancelled choices in it.
    EXPECT_EQ(replay_apart("first.flg"), 0) << test::read_file(ws.file("run.err"));
}

// A Full log on; a model wizard left with Cancel, then with Escape: no new
// log is asked for, the log that was on stays on and the next command is
// written to it.
TEST_F(MainRoad, ACancelledModelWizardLeavesTheLogRecording)
{
    LogShown shown;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "model.flg");
        d.expect("Expansion Model Wizard", [&d](QWidget* wizard) {
            d.picture(wizard->grab().toImage(), "keeps-09-wizard-to-cancel.png");
            test::WindowDriver::press(wizard, "cmdCancel");
        });
        d.choose("MainModelServ(1)");
        shown.note(d);
        d.expect("Expansion Model Wizard",
                 [](QWidget* wizard) { test::WindowDriver::later(wizard, [wizard] { escape(wizard); }); });
        d.choose("MainModelServ(1)");
        shown.note(d);
        d.choose("MainOptiIOmode(5)");
        d.picture(with_title_bar(d.window()), "keeps-10-log-on-after-wizard.png");
    });
    EXPECT_EQ(status, 0);
    shown.expect_on(2, test::read_file(ws.file("model.flg")));
    EXPECT_FALSE(fs::exists(ws.path() / "QVlog001.flg"));
}

// A number of hundredths as a table of two decimals holds it: "94.44",
// "5.9", "12".
std::string hundredths_text(long long hundredths)
{
    std::string text = std::to_string(hundredths / 100);
    if (const long long part = hundredths % 100; part != 0) {
        text += "." + std::string(part < 10 ? "0" : "") + std::to_string(part);
        if (text.back() == '0')
            text.pop_back();
    }
    return text;
}

// The line of `summary` that begins with `head`, without it.
std::string summary_line(const std::string& summary, const std::string& head)
{
    const std::size_t at = summary.find(head);
    if (at == std::string::npos)
        return "(no line " + head + ")";
    const std::size_t from = at + head.size();
    return summary.substr(from, summary.find_first_of("\r\n", from) - from);
}

// Flows of 0.01 to 0.19 between the sample's places: Subset > Select objects
// Flow File shows their totals as the table's figures add up, and proposes
// the largest flow as the maximum, the end of the range it states.
TEST_F(MainRoad, TheFlowCriteriaShowTheNumbersTheTableHolds)
{
    location_file_write(ws.path());
    const auto hundredths = [](std::size_t o, std::size_t t) { return static_cast<long long>((o * 7 + t * 3) % 19 + 1); };
    flows_write(ws.path(), [&](std::size_t o, std::size_t t) { return static_cast<double>(hundredths(o, t)) / 100; });
    std::size_t places = 0;
    {
        const dbase::Table zones(ws.file("ZONES001.DBF"));
        places = static_cast<std::size_t>(zones.record_count());
    }
    ASSERT_GT(places, 2u);
    long long total = 0, intrazonal = 0, origin_most = 0;
    for (std::size_t o = 0; o < places; ++o) {
        long long out = 0;
        for (std::size_t t = 0; t < places; ++t)
            out += hundredths(o, t);
        total += out;
        intrazonal += hundredths(o, o);
        origin_most = std::max(origin_most, out);
    }
    std::string summary, shown_max, maxval;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        flow_file_choose(d, "TRIPS002.DBF");
        d.expect("Flow select criteria", [&](QWidget* criteria) {
            summary = criteria->findChild<QLabel*>("Label5")->text().toStdString();
            shown_max = criteria->findChild<QLineEdit*>("SelMax")->text().toStdString();
            maxval = criteria->findChild<QLabel*>("Maxval")->text().toStdString();
            d.picture(criteria->grab().toImage(), "keeps-03-flow-criteria.png");
            test::WindowDriver::press(criteria, "Cancel");
        });
        d.choose("MainSeleFlow");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(summary_line(summary, "Overall total amount of flows: "), hundredths_text(total)) << summary;
    EXPECT_EQ(summary_line(summary, "Total amount of intrazonal flows: "), hundredths_text(intrazonal));
    EXPECT_EQ(summary_line(summary, "Highest flow total per origin: "), hundredths_text(origin_most));
    EXPECT_EQ(summary_line(summary, "Flow sizes overall range from: "), "0.01 to 0.19");
    EXPECT_EQ(shown_max, "0.19");
    EXPECT_EQ(maxval, "0.19");
}

// File > Print on "Quorvan PDF": the answer names the file written, which
// holds the page.
TEST_F(MainRoad, APrintNamesTheFileItWrote)
{
    std::string said;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Print", [](QWidget* dialog) {
            combo_choose(dialog, "cboPrinter", "Quorvan PDF");
            test::WindowDriver::press(dialog, "OK");
        });
        d.expect("sent to printer", [&](QWidget* box) {
            said = qobject_cast<QMessageBox*>(box)->text().toStdString();
            d.picture(box->grab().toImage(), "keeps-04-printed.png");
            test::WindowDriver::press(box, "OK");
        });
        d.choose("FilePrint");
    });
    EXPECT_EQ(status, 0);
    const std::string pdf = ws.file("QVprt001.pdf");
    EXPECT_NE(said.find("Image was sent to printer: Quorvan PDF"), std::string::npos) << said;
    EXPECT_TRUE(test::holds_across_breaks(said, "File: " + pdf)) << said;
    EXPECT_EQ(test::read_file(pdf).substr(0, 5), "%PDF-");
}

// The texts of the labels of `dialog`, one a line.
std::string label_texts(QWidget* dialog)
{
    std::string texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts += label->text().toStdString() + "\n";
    return texts;
}

// Map file sets named in small letters, whose tables the program names in
// capitals: the network dialog and the Minimum Sum results dialog name the
// attribute tables as they are named on disk.
TEST_F(MainRoad, DialogsNameAttributeTablesAsTheyAreOnDisk)
{
    location_file_write(ws.path());
    std::string network, store;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        bna_convert(d, "roads.bna", "roads.006");
        reference_choose(d, "MapFile", "Map File", "roads.006");
        d.choose("MainProjEdit");
        d.expect("Network distance matrix creation", [&](QWidget* dialog) {
            network = label_texts(dialog);
            d.picture(dialog->grab().toImage(), "keeps-05-network-dialog.png");
            test::WindowDriver::press(dialog, "Cancel");
        });
        d.choose("CreaTabl(1)");

        bna_convert(d, "region.bna", "region.006");
        reference_choose(d, "MapFile", "Map File", "region.006");
        d.choose("MainProjEdit");
        d.expect("Set Spatial Aggregation Parameters", [](QWidget* dialog) {
            auto* fields = dialog->findChild<QComboBox*>("CBXfield");
            ASSERT_NE(fields, nullptr);
            ASSERT_GT(fields->count(), 0);
            fields->setCurrentIndex(fields->count() - 1);
            Q_EMIT fields->activated(fields->count() - 1);
            dialog->findChild<QLineEdit*>("TBXnumber")->setText("3");
            test::WindowDriver::press(dialog, "CbOk");
        });
        d.expect("Store Spatial Aggregation", [&](QWidget* dialog) {
            store = label_texts(dialog);
            d.picture(dialog->grab().toImage(), "keeps-06-minimum-sum-store.png");
            test::WindowDriver::press(dialog, "Cancel");
        });
        d.choose("AnalAggrMini");
    });
    EXPECT_EQ(status, 0);
    for (const char* name : {"ROADS003.DBF", "REGION01.DBF"})
        ASSERT_TRUE(fs::exists(ws.path() / name)) << name;
    EXPECT_NE(network.find("Attribute data: ROADS003.DBF"), std::string::npos) << network;
    EXPECT_NE(store.find("REGION01.DBF"), std::string::npos) << store;
    EXPECT_EQ(store.find("region01"), std::string::npos) << store;
}

// An expansion model from Models > Service Location Models: once its run
// has ended and the report window offers Ok, the status line asks for it,
// not to wait; the report's first range is that of the candidates' averages.
TEST_F(MainRoad, AFinishedModelRunsReportAsksForOk)
{
    std::string lines, status_at_ok;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "model.flg");
        d.expect("Expansion Model Wizard", [](QWidget* wizard) { expansion_wizard_fill(wizard, "2", "BEST2"); });
        d.expect("Progress Report", [&](QWidget* report) {
            // The status line as the Ok comes: looked at before the report is
            // pictured and closed.
            auto* watch = new QTimer(report);
            QObject::connect(watch, &QTimer::timeout, report, [&d, &status_at_ok, report, watch] {
                auto* ok = report->findChild<QAbstractButton*>("OK");
                if (!ok || !ok->isEnabled() || ok->text().remove('&').compare("Ok", Qt::CaseInsensitive) != 0)
                    return;
                status_at_ok = d.status_text().toStdString();
                d.picture(with_title_bar(d.window()), "keeps-07-model-report-done.png");
                watch->stop();
            });
            // At every turn of the event loop: the Ok as it first shows.
            watch->start(0);
            report_when_done(d, report, "keeps-08-model-report.png", lines);
        });
        d.choose("MainModelServ(1)");
    });
    EXPECT_EQ(status, 0);
    ASSERT_NE(lines.find("Model run ended successfully!"), std::string::npos) << lines;
    EXPECT_EQ(status_at_ok, "Click the 'Ok' button to continue");
    // The first round's range runs from the worst candidate's average
    // distance to the best one's, as the table and the weights give them.
    const dbase::Table zones(ws.file("REGION01.DBF"));
    const auto places = static_cast<std::size_t>(zones.record_count());
    const std::string matrix = test::read_file(ws.file("REGION.011"));
    ASSERT_EQ(matrix.size(), (places * places + 2) * sizeof(double));
    std::vector<double> weight;
    for (std::int32_t k = 0; k < zones.record_count(); ++k)
        weight.push_back(std::stod(std::get<std::string>(zones.value(k, zones.field_index("SIZE")))));
    double total = 0;
    for (const double w : weight)
        total += w;
    std::vector<double> average(places, 0.0);
    for (std::size_t i = 0; i < places; ++i)
        for (std::size_t j = 0; j < places; ++j) {
            double d = 0;
            std::memcpy(&d, matrix.data() + (i * places + j + 2) * sizeof(double), sizeof d);
            average[j] += weight[i] * d / total;
        }
    const std::string head = "Average distance range: ";
    const std::size_t at = lines.find(head);
    ASSERT_NE(at, std::string::npos) << lines;
    const std::string range = lines.substr(at + head.size(), lines.find('\n', at) - at - head.size());
    const std::size_t arrow = range.find("->");
    ASSERT_NE(arrow, std::string::npos) << range;
    EXPECT_NEAR(std::stod(range.substr(0, arrow)), *std::max_element(average.begin(), average.end()), 1e-4) << range;
    EXPECT_NEAR(std::stod(range.substr(arrow + 2)), *std::min_element(average.begin(), average.end()), 1e-4) << range;
}

} // namespace
} // namespace qv
