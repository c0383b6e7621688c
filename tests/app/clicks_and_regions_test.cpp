// At the main window: a selection by clicks on the map replayed from the
// menu and watched in "/RUN", and a Zirodezi regionalisation from its menu
// to its Fusion Report on the map and the replay of both from the Full log.
#include "main_road.h"

#include "mapfiles/state.h"
#include "mapview/mousetools.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "project/state.h"
#include "shell/state.h"
#include "tables/state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;

namespace qv {
namespace {

using namespace window_road;

// Counts the times a window whose title holds `title` is shown.
class ShowCounter : public QObject {
public:
    explicit ShowCounter(QString title) : title_(std::move(title)) { qApp->installEventFilter(this); }
    ~ShowCounter() override { qApp->removeEventFilter(this); }
    ShowCounter(const ShowCounter&) = delete;
    ShowCounter& operator=(const ShowCounter&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget->isWindow() && widget->windowTitle().contains(title_))
                ++shown;
        return false;
    }

    int shown = 0;

private:
    QString title_;
};

// The flows between the sample's zones: each pair once, more between
// neighbours in the list, so that the regionalisation has an order to find.
void zone_flows_write(const fs::path& folder)
{
    std::istringstream centres(test::read_file((sample_folder() / "centres.bna").string()));
    std::vector<std::string> labels;
    std::string head, point;
    while (std::getline(centres, head) && std::getline(centres, point))
        labels.push_back(head.substr(1, head.find('"', 1) - 1));
    dbase::TableWriter table((folder / "FLOWS001.DBF").string(),
                             {dbase::numeric_field("FLOW", 10, 0), dbase::character_field("ORIGIN", 32),
                              dbase::character_field("DESTIN", 32)});
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = 0; j < labels.size(); ++j) {
            const std::size_t apart = i > j ? i - j : j - i;
            const double flow = apart == 0 ? 400.0 : static_cast<double>(300 / apart + 7 * ((i + 2 * j) % 5));
            table.append({flow, labels[i], labels[j]});
        }
    table.commit();
}

// File > New Project with the sample's map, ZONES001.DBF as origins and
// destinations, a view of the map, and `flows` as flow file when given.
void project_new(test::WindowDriver& d, const char* project_file, bool flows)
{
    d.expect("New Project", [flows](QWidget* window) {
        test::WindowDriver::later(window, [window, flows] {
            test::WindowDriver::click(window, "ImportFile");
            test::WindowDriver::click(window, "OriginFile");
            test::WindowDriver::click(window, "DestinationFile");
            if (flows)
                test::WindowDriver::click(window, "FlowFile");
            test::WindowDriver::click(window, "Chkimport");
            test::WindowDriver::click(window, "CBset");
            test::WindowDriver::click(window, "Save As");
        });
    });
    d.expect("Open Import File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.bna"); });
    d.expect("Open Origin File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
    d.expect("Open Destination File",
             [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
    if (flows) {
        d.expect("Flow File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "FLOWS001.DBF"); });
        d.expect("Set fields determining Trip End Labels and Flow Size",
                 [](QWidget* fields) { test::WindowDriver::press(fields, "Ok"); });
    }
    d.expect("Save Quorvan Project File As",
             [project_file](QWidget* files) { test::WindowDriver::file_dialog_enter(files, project_file); });
    d.choose("MainProjNew");
}

// Clicks on the map area once the status bar asks for them: the map must
// take them then, with no modal window in front of it. `asked` counts the
// prompts and `blocked` those that came with a modal window over the map.
class PickAnswers {
public:
    explicit PickAnswers(test::WindowDriver& d, const std::string& picture) : d_(d), picture_(picture)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(20);
    }
    int asked = 0;
    int blocked = 0;

private:
    void poll()
    {
        // One click for each pick awaited.
        if (!d_.window() || !d_.status_text().startsWith("Point to") ||
            mousetools.map_tool_state != MapToolState::pick_point)
            return;
        ++asked;
        if (QApplication::activeModalWidget())
            ++blocked;
        if (asked == 1)
            d_.picture(d_.window()->grab().toImage(), picture_);
        // Whatever stood in front, the click is made, so that the run ends.
        const QWidget* area = d_.window()->findChild<QWidget*>("DisplayWindow");
        click_at(d_, QPoint(area->width() / 2, area->height() / 2));
    }
    test::WindowDriver& d_;
    std::string picture_;
    QTimer timer_;
};

// Subset > Select objects Origin File by one click on the map, recorded in
// a Full log; the log replayed from the menu, then in "/RUN" on a display:
// each replay asks for the click on the map and goes on.
TEST_F(MainRoad, ASelectionByClicksReplaysFromTheMenuAndInAWatchedRun)
{
    location_file_write(ws.path());
    std::string selected_at_window;
    std::string report_lines;
    int reports_seen = 0;
    int asked = 0, blocked = 0;
    int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        project_new(d, "pick.fpf", false);
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "pick.flg"); });
        d.choose("MainOptiIOmode(3)");
        outlines_display(d, "ZONES001.DBF");
        const auto location_method = [](QWidget* dialog) {
            test::WindowDriver::later(dialog, [dialog] {
                test::WindowDriver::click(dialog, "LocationMethod");
                if (auto* n = dialog->findChild<QLineEdit*>("CutOff"))
                    n->setText("1");
                test::WindowDriver::click(dialog, "OK");
            });
        };
        d.expect("Origin File", location_method);
        d.expect("origin locations selected", [&](QWidget* box) {
            selected_at_window = test::dialog_words(box);
            test::WindowDriver::press(box, "OK");
        });
        {
            PickAnswers picks(d, "pick-01-at-window.png");
            d.choose("MainSeleOrig");
            EXPECT_EQ(picks.asked, 1);
        }
        d.choose("MainOptiIOmode(0)");

        // The replay from the menu: its report window steps aside for the
        // click and comes back.
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "pick.flg"); });
        d.expect("Progress Report", [&](QWidget* report) {
            report_when_done(d, report, "pick-03-replay-report.png", report_lines);
        });
        // Its comeback is counted as shown, not as polled: a busy machine may
        // hide and show it again between two polls of the driver, which then
        // sees it once or twice.
        d.expect_always("Progress Report", [](QWidget*) {});
        ShowCounter reports("Progress Report");
        PickAnswers picks(d, "pick-02-replay-asks.png");
        d.choose("MainOptiIOmode(7)");
        reports_seen = reports.shown;
        asked = picks.asked;
        blocked = picks.blocked;
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(selected_at_window.find("1 origin locations selected"), std::string::npos) << selected_at_window;
    EXPECT_EQ(asked, 1) << "the replay asks for its one click";
    EXPECT_EQ(blocked, 0) << "no modal window stands in front of the map while it waits for the click";
    EXPECT_EQ(reports_seen, 2) << "the report window comes back after the click";
    EXPECT_NE(report_lines.find("1 origin locations selected"), std::string::npos) << report_lines;
    EXPECT_NE(report_lines.find("successfully"), std::string::npos) << report_lines;
    EXPECT_EQ(mapfiles.origin_selection_label, "  selected by location");

    // "/RUN" on a display: the window is there to take the click.
    reset_program_state();
    std::string closing;
    std::optional<PickAnswers> watched;
    status = watch(
        [&](test::WindowDriver& d) {
            d.expect("processing batch file", [&](QWidget* box) {
                closing = test::dialog_words(box);
                d.picture(d.window()->grab().toImage(), "pick-05-watched-end.png");
                test::WindowDriver::press(box, "OK");
            });
            watched.emplace(d, "pick-04-watched-asks.png");
        },
        "pick.flg");
    const int watched_asked = watched ? watched->asked : 0;
    watched.reset();
    EXPECT_EQ(watched_asked, 1) << "the watched replay asks for its one click";
    EXPECT_EQ(status, 0) << test::read_file(ws.file("pick_run.txt"));
    EXPECT_NE(closing.find("Done processing batch file"), std::string::npos) << closing;
    const std::string report = test::read_file(ws.file("pick_run.txt"));
    EXPECT_NE(report.find("1 origin locations selected"), std::string::npos) << report;
    EXPECT_EQ(report.find("cannot run without it"), std::string::npos) << report;
}

// The legend sample of the newest Fusion Report entry.
QImage fusion_legend_sample()
{
    const auto& entries = mapview.legend_entries;
    for (int k = std::min<int>(mapview.legend_count, static_cast<int>(entries.size()) - 1); k >= 1; --k)
        if (entries[static_cast<std::size_t>(k)].text.ends_with("Fusion Report"))
            return entries[static_cast<std::size_t>(k)].sample_image.copy();
    return QImage();
}

// Analysis > Spatial Aggregation > Continuous Zirodezi Analysis on the
// sample's zones, with a Full log: its result rows, its Fusion Report, the
// report drawn on the map for a range of its steps; then the log replayed
// from the menu, which writes the report again and asks for the steps again.
TEST_F(MainRoad, AZirodeziAnalysisRunsFromItsMenuToItsFusionReportAndReplays)
{
    location_file_write(ws.path());
    zone_flows_write(ws.path());
    std::vector<std::string> store_rows;
    std::string written;
    QImage before_fusion, fusion_shown;
    std::string steps_note;
    std::string replay_lines;
    bool replay_steps_asked = false;
    QImage replayed;
    // The legend samples of the Fusion Report, at the window and replayed.
    QImage fusion_sample, replayed_sample;
    int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        project_new(d, "zir.fpf", true);
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "zir.flg"); });
        d.choose("MainOptiIOmode(3)");
        outlines_display(d, "ZONES001.DBF");

        d.expect("Set Zirodezi Parameters", [](QWidget* dialog) { test::WindowDriver::press(dialog, "CBXok"); });
        d.expect("Store Model Results", [&](QWidget* dialog) {
            d.picture(dialog->grab().toImage(), "zirodezi-01-store.png");
            for (QCheckBox* store : dialog->findChildren<QCheckBox*>())
                if (store->isVisible())
                    store_rows.push_back(store->objectName().toStdString() + (store->isChecked() ? " checked" : ""));
            test::WindowDriver::press(dialog, "Command1");
            // A dialog that refuses its Ok would wait for ever: said and left.
            QTimer::singleShot(2000, dialog, [dialog] {
                if (!dialog->isVisible())
                    return;
                ADD_FAILURE() << "Store Model Results stayed open after Ok";
                test::WindowDriver::click(dialog, "Cancel");
            });
        });
        d.expect("preprocessing data", [&](QWidget* box) {
            d.picture(box->grab().toImage(), "zirodezi-02-preprocessing.png");
            test::WindowDriver::press(box, "OK");
        });
        d.expect("report successfully written", [&](QWidget* box) {
            written = test::dialog_words(box);
            test::WindowDriver::press(box, "OK");
        });
        d.choose("AnalIntrCont");

        // Maps > Display Outlines & Locations: the Fusion Report, its first
        // five steps.
        before_fusion = d.map_area();
        d.expect("Select Outlines / Location to Display",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "IMfus001.txt"); });
        first_class_pick(d);
        d.expect("", [&](QWidget* steps) {
            EXPECT_EQ(steps->objectName(), "QuorCutOff");
            if (auto* note = steps->findChild<QLabel*>("Label1"))
                steps_note = note->text().toStdString();
            test::WindowDriver::later(steps, [&d, steps] {
                if (auto* last = steps->findChild<QLineEdit*>("CutOff_1"))
                    last->setText("5");
                d.picture(steps->grab().toImage(), "zirodezi-03-steps.png");
                test::WindowDriver::click(steps, "Command1");
            });
        });
        d.expect("Maximum cutoff value set at 5", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("MainDispOutl");
        fusion_shown = d.map_area();
        fusion_sample = fusion_legend_sample();
        d.picture(d.window()->grab().toImage(), "zirodezi-04-fusion-lines.png");
        d.choose("MainOptiIOmode(0)");

        // Options > Mode of Operation > Run Log in Batchmode: the analysis
        // again, and its DISPLAY step asks for the range of steps again.
        fs::rename(ws.file("IMfus001.txt"), ws.file("IMfus001-window.txt"));
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "zir.flg"); });
        d.expect("Progress Report",
                 [&](QWidget* report) { report_when_done(d, report, "zirodezi-06-replay-report.png", replay_lines); });
        d.expect("", [&](QWidget* steps) {
            replay_steps_asked = steps->objectName() == "QuorCutOff";
            test::WindowDriver::later(steps, [&d, steps] {
                if (auto* last = steps->findChild<QLineEdit*>("CutOff_1"))
                    last->setText("5");
                test::WindowDriver::click(steps, "Command1");
            });
        });
        d.choose("MainOptiIOmode(7)");
        replayed = d.map_area();
        replayed_sample = fusion_legend_sample();
        d.picture(d.window()->grab().toImage(), "zirodezi-05-replayed.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(store_rows.size(), 1u) << "the fusion report's row (the dendrogram's only without largest-flow names)";
    EXPECT_NE(written.find("IMfus001.txt"), std::string::npos) << written;
    const std::string report = test::read_file(ws.file("IMfus001-window.txt"));
    EXPECT_NE(report.find(" -> "), std::string::npos) << report;
    EXPECT_NE(steps_note.find("fusionlines"), std::string::npos) << steps_note;
    EXPECT_FALSE(fusion_shown == before_fusion) << "the fusion lines drew on the map";
    const std::string log = test::read_file(ws.file("zir.flg"));
    EXPECT_NE(log.find("# BEGIN ZIRODEZI SECTION"), std::string::npos) << log;
    EXPECT_NE(log.find("IMfus001.txt"), std::string::npos) << log;
    EXPECT_NE(replay_lines.find("successfully"), std::string::npos) << replay_lines;
    EXPECT_TRUE(replay_steps_asked) << "the replayed display asks for its steps";
    EXPECT_EQ(test::read_file(ws.file("IMfus001.txt")), report) << "the replay writes the same Fusion Report";
    EXPECT_TRUE(replayed == fusion_shown) << "the replay draws the same map";
    // Both legends show the fusion lines with the same flow symbol: a line
    // across the sample, not a point at its centre.
    ASSERT_FALSE(fusion_sample.isNull());
    ASSERT_FALSE(replayed_sample.isNull());
    EXPECT_TRUE(replayed_sample == fusion_sample) << "the replay's legend shows the window's symbol";
    const QRgb back = fusion_sample.pixel(0, 0);
    int left = fusion_sample.width(), right = -1;
    for (int y = 0; y < fusion_sample.height(); ++y)
        for (int x = 0; x < fusion_sample.width(); ++x)
            if (fusion_sample.pixel(x, y) != back) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GE(right - left, fusion_sample.width() / 2) << "a flow symbol across the sample: " << left << ".." << right;
    {
        // The two samples side by side, four times their size, to look at.
        QImage pair(fusion_sample.width() * 8 + 8, fusion_sample.height() * 4, QImage::Format_RGB32);
        pair.fill(Qt::white);
        QPainter painter(&pair);
        painter.drawImage(QRect(0, 0, fusion_sample.width() * 4, fusion_sample.height() * 4), fusion_sample);
        painter.drawImage(QRect(fusion_sample.width() * 4 + 8, 0, replayed_sample.width() * 4,
                                replayed_sample.height() * 4),
                          replayed_sample);
        painter.end();
        test::WindowDriver::picture(pair, "zirodezi-07-legend-samples-window-and-replay.png");
    }
}

// The windows' own prompts. The location profile display, from the sample's
// log replayed from the menu, asks for its Done and, once Next brought the
// selection back, the selection asks for its own buttons again (the driver
// checks every prompt against the window in front).
TEST_F(MainRoad, TheProfileWindowsPromptForTheirOwnButtons)
{
    static const std::string selection_prompt = "Set options - click the 'Cancel' or 'Ok' button when done";
    std::string display_status;
    std::string selection_status;
    std::string report_lines;
    int selections = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.flg"); });
        d.expect("Progress Report",
                 [&](QWidget* report) { report_when_done(d, report, "prompts-03-report.png", report_lines); });
        const auto choose_first = [&](QWidget* profile) {
            ++selections;
            auto* objects = profile->findChild<QComboBox*>("CBXselobj");
            ASSERT_NE(objects, nullptr);
            objects->setCurrentIndex(1);
            test::WindowDriver::press(profile, "CbOK");
        };
        d.expect("Profile Selection", choose_first);
        d.expect("Location Profile Display", [&](QWidget* chart) {
            display_status = d.status_text().toStdString();
            d.picture(chart->grab().toImage(), "prompts-01-profile-display.png");
            test::WindowDriver::press(chart, "CBnext");
            // The selection, which stayed beneath, takes over again: its
            // prompt is read once it has come back (a busy machine may take
            // a while), for ten seconds at the most, and it is cancelled.
            auto* follow = new QTimer(d.window());
            QObject::connect(follow, &QTimer::timeout, d.window(), [&d, &selection_status, follow, ticks = 0]() mutable {
                const bool last = ++ticks >= 200;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->isVisible() && test::dialog_words(top).find("Profile Selection") != std::string::npos) {
                        selection_status = d.status_text().toStdString();
                        if (selection_status != selection_prompt && !last)
                            return;
                        follow->stop();
                        test::WindowDriver::click(top, "CbCancel");
                        return;
                    }
                if (last)
                    follow->stop();
            });
            follow->start(50);
        });
        d.choose("MainOptiIOmode(7)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(display_status, "Click the 'Done' button to continue");
    EXPECT_EQ(selection_status, selection_prompt);
}

// The calibration window of a gravity model shows its Ok before the prompt
// that names it, checked at the very moment the prompt changes.
TEST_F(MainRoad, TheCalibrationWindowShowsItsOkBeforeThePromptNamesIt)
{
    location_file_write(ws.path());
    std::vector<std::string> ok_at_prompt;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        project_new(d, "grav.fpf", false);
        QObject::connect(d.window()->statusBar(), &QStatusBar::messageChanged, d.window(), [&](const QString& text) {
            QWidget* front = QApplication::activeModalWidget();
            if (!front || front->objectName() != "QuorOCLM" || !text.contains("'Ok'"))
                return;
            const auto* ok = front->findChild<QAbstractButton*>("OK");
            ok_at_prompt.push_back(text.toStdString() + (ok && ok->isVisible() ? ": Ok shown" : ": no Ok"));
        });
        d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
        d.choose("CreaTabl(0)");
        gravity_dialog_fill(d);
        d.expect("Store", [](QWidget* dialog) { test::WindowDriver::press(dialog, "Command1"); });
        d.expect("", [&d](QWidget* report) {
            ok_when_ready(d, report, "prompts-04-calibration.png");
        });
        d.expect("Writing of", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("GravGravDoub");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ok_at_prompt, std::vector<std::string>{"Click the 'Ok' button when done: Ok shown"});
}

// The zones' SIZE, a text field the numeric lists offer, holds words: chosen
// in the gravity dialog it is refused by field, type and table, and is no
// choice any more.
TEST_F(MainRoad, AGravityFieldOfWordsIsRefusedByItsType)
{
    location_file_write(ws.path());
    {
        const std::string path = ws.file("ZONES001.DBF");
        const dbase::Table zones(path);
        std::vector<dbase::Field> fields = zones.fields();
        fields.push_back(dbase::character_field("SIZE", 16));
        std::vector<std::vector<dbase::Value>> rows;
        for (std::int32_t k = 0; k < zones.record_count(); ++k) {
            rows.emplace_back();
            for (int f = 0; f < static_cast<int>(zones.fields().size()); ++f)
                rows.back().push_back(zones.value(k, f));
            rows.back().push_back(std::string(k % 2 ? "large" : "small"));
        }
        dbase::TableWriter words(ws.file("WORDS.DBF"), fields);
        for (const auto& row : rows)
            words.append(row);
        words.commit();
    }
    fs::rename(ws.file("WORDS.DBF"), ws.file("ZONES001.DBF"));
    std::string refusal;
    std::string left_chosen = "?";
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        project_new(d, "words.fpf", false);
        d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
        d.choose("CreaTabl(0)");
        d.expect("doubly constrained gravity model", [&](QWidget* dialog) {
            d.expect("holds no numbers", [&d, &refusal](QWidget* box) {
                refusal = test::dialog_words(box);
                d.picture(box->grab().toImage(), "words-02-refusal.png");
                test::WindowDriver::press(box, "OK");
            });
            test::WindowDriver::later(dialog, [&, dialog] {
                auto* combo = dialog->findChild<QComboBox*>("CBXattr_0");
                ASSERT_NE(combo, nullptr);
                combo->setCurrentIndex(combo->findText("SIZE"));
                Q_EMIT combo->textActivated(combo->currentText());
                left_chosen = combo->currentText().toStdString();
                d.picture(dialog->grab().toImage(), "words-01-gravity-refused.png");
                test::WindowDriver::click(dialog, "Cancel");
            });
        });
        d.choose("GravGravDoub");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(refusal.find("Field SIZE of ZONES001.DBF is of type Text and holds no numbers"), std::string::npos)
        << refusal;
    EXPECT_EQ(refusal.find("network"), std::string::npos) << refusal;
    EXPECT_NE(left_chosen, "SIZE") << "the refused field is no choice";
}

} // namespace
} // namespace qv
