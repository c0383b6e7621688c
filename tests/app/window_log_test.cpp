// The Full log at the window records what the window did: a model stopped at
// any stage after its results were named leaves nothing in the log, and the
// log replayed writes the tables the window wrote, no more.
#include "main_road.h"

#include <QCheckBox>
#include <QStatusBar>

#include <memory>
#include <optional>

namespace qv::window_road {
namespace {

// How a Garin-Lowry run at the window ends.
enum class Stop { dialog_cancel, store_cancel, abort_at_start, close_at_start, abort_at_next_cycle, runs };

// The names of its results, as a person types them in Store Model Results.
struct Names {
    QString population, employment;
};

// Runs Models > Integrated Gravity Model once, as `stop` says.
void lowry_run(test::WindowDriver& d, Stop stop, const Names& names, std::vector<std::string>& captions)
{
    d.expect("Lowry model parameters", [stop](QWidget* dialog) {
        test::WindowDriver::later(dialog, [dialog, stop] {
            combo_choose(dialog, "CBXempl", "JOBS");
            combo_choose(dialog, "CBXresi", "POP");
            combo_choose(dialog, "CBXserv", "JOBS");
            test::WindowDriver::click(dialog, "FixedBeta");
            for (auto [box, text] :
                 {std::pair("BasModPR", "2"), std::pair("SrvModSR", "0.3"), std::pair("StopValue", "1")}) {
                auto* edit = dialog->findChild<QLineEdit*>(box);
                ASSERT_NE(edit, nullptr) << box;
                edit->setText(text);
            }
            test::WindowDriver::click(dialog, "Absolute");
            test::WindowDriver::click(dialog, stop == Stop::dialog_cancel ? "Cancel" : "OK");
        });
    });
    if (stop != Stop::dialog_cancel)
        d.expect("Store", [stop, names](QWidget* dialog) {
            test::WindowDriver::later(dialog, [dialog, stop, names] {
                for (auto [box, name] :
                     {std::pair("CBXfiname(0)", names.population), std::pair("CBXfiname(1)", names.employment)}) {
                    auto* combo = dialog->findChild<QComboBox*>(box);
                    ASSERT_NE(combo, nullptr) << box;
                    combo->setEditText(name);
                }
                test::WindowDriver::click(dialog, stop == Stop::store_cancel ? "Cancel" : "Command1");
            });
        });
    if (stop != Stop::dialog_cancel && stop != Stop::store_cancel) {
        // The calibration window: its OK pressed at each pause until the
        // pause where the run is stopped, by Abort or by its close box.
        d.expect("", [stop, &captions](QWidget* window) {
            auto* waiting = new QTimer(window);
            auto stopped = std::make_shared<bool>(false);
            QObject::connect(waiting, &QTimer::timeout, window, [window, waiting, stop, stopped, &captions] {
                auto* ok = window->findChild<QAbstractButton*>("OK");
                auto* cancel = window->findChild<QAbstractButton*>("Cancel");
                if (!ok || !cancel || !ok->isVisible() || !ok->isEnabled())
                    return;
                // A pressed button releases a pause by setting the caption
                // "OK", and the button stays up until the run looks again:
                // that is no wait. The run's own wait at its end shows "OK"
                // once Abort has become Save.
                if (ok->text() == "OK" && cancel->text().remove('&') != "Save")
                    return;
                const QString caption = ok->text().remove('&');
                captions.push_back(caption.toStdString());
                const bool stop_here =
                    !*stopped &&
                    ((caption == "Start" && (stop == Stop::abort_at_start || stop == Stop::close_at_start)) ||
                     (caption == "Next cycle" && stop == Stop::abort_at_next_cycle));
                if (!stop_here) {
                    // The end of a run that went through waits for Ok.
                    if (caption.compare("Ok", Qt::CaseInsensitive) == 0)
                        waiting->stop();
                    ok->click();
                    return;
                }
                *stopped = true;
                if (stop == Stop::close_at_start)
                    window->close();
                else
                    test::WindowDriver::click(window, "Cancel");
            });
            // At every turn of the event loop: each state the window shows
            // at a yield is seen, one that lasts a single yield as well.
            waiting->start(0);
        });
    }
    if (stop == Stop::runs)
        d.expect("Writing of", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
    d.choose("MainModelGravity");
}

// The fields of a table and every value they hold, for two tables to be
// compared.
std::vector<std::string> table_contents(const std::string& path)
{
    const dbase::Table table(path);
    std::vector<std::string> out;
    for (const dbase::Field& field : table.fields())
        out.push_back(field.name);
    for (std::int32_t k = 0; k < table.record_count(); ++k)
        for (int f = 0; f < static_cast<int>(table.fields().size()); ++f) {
            const dbase::Value value = table.value(k, f);
            out.push_back(std::holds_alternative<double>(value)        ? std::to_string(std::get<double>(value))
                          : std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                                       : std::string("(null)"));
        }
    return out;
}

// Integrated Gravity stopped at each of its stages under a Full log: the
// results named then are never written, the log holds none of those runs,
// and the log replayed gives the zones the window left, with the one run
// that went through.
TEST_F(MainRoad, AGarinLowryRunStoppedAtAnyStageLeavesNothingInTheFullLog)
{
    location_file_write(ws.path());
    std::vector<std::vector<std::string>> captions(6);
    std::vector<std::string> shown_first{"(not shown)"};
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "lowry.fpf");
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "lowry.flg"); });
        d.choose("MainOptiIOmode(3)");
        d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
        d.choose("CreaTabl(0)");
        const Stop stops[] = {Stop::dialog_cancel,  Stop::store_cancel,        Stop::abort_at_start,
                              Stop::close_at_start, Stop::abort_at_next_cycle, Stop::runs};
        for (std::size_t k = 0; k < std::size(stops); ++k) {
            const QString n = QString::number(k + 1);
            // A calibration window opens on its own run's report, however
            // far the run before it came.
            std::optional<WhenShown> first_look;
            if (k == 3)
                first_look.emplace("Calibration", [&](QWidget* window) {
                    shown_first.clear();
                    auto* list = window->findChild<QListWidget*>("List1");
                    ASSERT_NE(list, nullptr);
                    for (int i = 0; i < list->count(); ++i)
                        shown_first.push_back(list->item(i)->text().toStdString());
                });
            lowry_run(d, stops[k], stops[k] == Stop::runs ? Names{"LPOK", "LSOK"} : Names{"LP" + n, "LS" + n},
                      captions[k]);
        }
        d.picture(with_title_bar(d.window()), "log-01-after-lowry-runs.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown_first, std::vector<std::string>{});
    // A stop at a pause closes the window: nothing waits for Ok.
    EXPECT_EQ(captions[2], (std::vector<std::string>{"Start"}));
    EXPECT_EQ(captions[3], (std::vector<std::string>{"Start"}));
    EXPECT_EQ(captions[4], (std::vector<std::string>{"Start", "Next cycle"}));
    ASSERT_GE(captions[5].size(), 3u);
    EXPECT_EQ(captions[5].back(), "OK");

    const std::vector<std::string> zones = table_contents(ws.file("ZONES001.DBF"));
    const std::string log = test::read_file(ws.file("lowry.flg"));
    for (const char* stopped : {"LP1", "LP2", "LP3", "LS3", "LP4", "LS4", "LP5", "LS5"}) {
        EXPECT_EQ(std::find(zones.begin(), zones.end(), stopped), zones.end()) << stopped;
        EXPECT_EQ(log.find(std::string("\r\n        ") + stopped + "\r\n"), std::string::npos) << stopped;
    }
    for (const char* written : {"LPOK", "LSOK"})
        EXPECT_NE(std::find(zones.begin(), zones.end(), written), zones.end()) << written;
    std::size_t sections = 0;
    for (std::size_t at = log.find("# BEGIN MODEL SECTION"); at != std::string::npos;
         at = log.find("# BEGIN MODEL SECTION", at + 1))
        ++sections;
    EXPECT_EQ(sections, 1u) << log;
    EXPECT_EQ(log.find("# BEGIN MODEL SECTION"), log.rfind("# BEGIN MODEL SECTION"));

    test::TempFolder again;
    sample_copy(again.path());
    location_file_write(again.path());
    EXPECT_EQ(test::replay_program(again, "lowry.flg", log_moved(log, ws.str(), again.str())), 0)
        << test::read_file(again.file("lowry_run.txt"));
    EXPECT_EQ(table_contents(again.file("ZONES001.DBF")), zones);
}

// How a service-location run at the window ends.
enum class RunEnd { abort, close_box, runs };

// Models > Service Location Models > Expansion: the sites of the best
// average distance for `sites` sites, weighed by SIZE with no range, into
// `result`, run continuously; the report window's Abort or its close box
// stops the run at its first yield, or the run goes through. The report's
// lines are added to `lines`.
void expansion_run(test::WindowDriver& d, const char* result, RunEnd end, std::string& lines)
{
    d.expect("Expansion Model Wizard", [result](QWidget* wizard) {
        test::WindowDriver::later(wizard, [wizard, result] {
            test::WindowDriver::click(wizard, "optAlgor_2");
            test::WindowDriver::click(wizard, "cmdNext");
            combo_choose(wizard, "cboFieldWeight", "SIZE");
            wizard->findChild<QLineEdit*>("txtTop")->setText("3");
            test::WindowDriver::click(wizard, "cmdNext");
            test::WindowDriver::click(wizard, "optUse_0");
            test::WindowDriver::click(wizard, "cmdNext");
            wizard->findChild<QComboBox*>("cboFieldOut")->setEditText(result);
            test::WindowDriver::click(wizard, "optIOmode_1");
            test::WindowDriver::click(wizard, "cmdFinish");
        });
    });
    const std::string picture = std::string("log-05-expansion-") + result + ".png";
    d.expect("Progress Report", [&d, end, picture, &lines](QWidget* report) {
        auto stopped = std::make_shared<bool>(end == RunEnd::runs);
        auto* watching = new QTimer(report);
        QObject::connect(watching, &QTimer::timeout, report, [&d, report, watching, stopped, end, picture, &lines] {
            auto* ok = report->findChild<QAbstractButton*>("OK");
            if (!ok || !ok->isEnabled())
                return;
            const QString caption = ok->text().remove('&');
            if (!*stopped && caption == "Abort") {
                *stopped = true;
                if (end == RunEnd::abort)
                    ok->click();
                else
                    report->close();
                return;
            }
            if (caption.compare("Ok", Qt::CaseInsensitive) != 0)
                return;
            watching->stop();
            d.picture(report->grab().toImage(), picture);
            if (auto* list = report->findChild<QListWidget*>("List1"))
                for (int i = 0; i < list->count(); ++i)
                    lines += list->item(i)->text().toStdString() + "\n";
            test::WindowDriver::press(report, "OK");
        });
        watching->start(0);
    });
    d.choose("MainModelServ(1)");
}

// A table's bytes without the date of its last change, which a replay on
// another day writes otherwise.
std::string table_bytes(const std::string& path)
{
    std::string bytes = test::read_file(path);
    if (bytes.size() >= 4)
        bytes.replace(1, 3, 3, '\0');
    return bytes;
}

// An expansion stopped by Abort and one stopped by the report window's
// close box, under a Full log: neither stores its sites nor leaves anything
// in the log; the run that goes through is the one section, and the log
// replayed gives the region's table and backup byte for byte.
TEST_F(MainRoad, AServiceLocationRunStoppedUnderAFullLogLeavesNothingTheReplayWouldWrite)
{
    std::vector<std::string> reports(3);
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "svc.flg");
        expansion_run(d, "STOP1", RunEnd::abort, reports[0]);
        expansion_run(d, "STOP2", RunEnd::close_box, reports[1]);
        expansion_run(d, "BEST3", RunEnd::runs, reports[2]);
        d.picture(with_title_bar(d.window()), "log-06-after-expansion-runs.png");
    });
    EXPECT_EQ(status, 0);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NE(reports[k].find("processing aborted by user"), std::string::npos) << reports[k];
        EXPECT_NE(reports[k].find("Nothing is stored while a log is written: REGION01.DBF is left as it was"),
                  std::string::npos)
            << reports[k];
    }
    EXPECT_NE(reports[2].find("Model run ended successfully!"), std::string::npos) << reports[2];
    const std::vector<std::string> region = table_contents(ws.file("REGION01.DBF"));
    const std::string log = test::read_file(ws.file("svc.flg"));
    for (const char* stopped : {"STOP1", "STOP2"}) {
        EXPECT_EQ(std::find(region.begin(), region.end(), stopped), region.end()) << stopped;
        EXPECT_EQ(log.find(stopped), std::string::npos) << log;
    }
    EXPECT_NE(std::find(region.begin(), region.end(), "BEST3"), region.end());
    EXPECT_NE(log.find("# BEGIN SERVICE LOCATION MODEL SECTION"), std::string::npos) << log;
    EXPECT_EQ(log.find("# BEGIN SERVICE LOCATION MODEL SECTION"), log.rfind("# BEGIN SERVICE LOCATION MODEL SECTION"));
    EXPECT_EQ(log.find("# BEGIN MODEL PROGRESS REPORT"), log.rfind("# BEGIN MODEL PROGRESS REPORT"));

    test::TempFolder again;
    sample_copy(again.path());
    ASSERT_EQ(test::replay_program(again, "svc.flg", log_moved(log, ws.str(), again.str())), 0)
        << test::read_file(again.file("svc_run.txt"));
    for (const char* table : {"REGION01.DBF", "REGION01.BAK"}) {
        ASSERT_TRUE(fs::exists(ws.file(table))) << table;
        EXPECT_TRUE(table_bytes(again.file(table)) == table_bytes(ws.file(table))) << table;
    }
}

// Minimum Sum named as the map table's LABEL: asked, naming the label field,
// and declined; the name given next is written, every label as it was.
TEST_F(MainRoad, MinimumSumAsksBeforeItWritesOverTheLabelField)
{
    location_file_write(ws.path());
    std::vector<std::string> before, asked;
    bool stayed = false;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "agg.fpf");
        bna_convert(d, "region.bna", "region.006");
        reference_choose(d, "MapFile", "Map File", "region.006");
        d.choose("MainProjEdit");
        before = table_contents(ws.file("REGION01.DBF"));
        d.expect("Set Spatial Aggregation Parameters", [](QWidget* dialog) {
            auto* fields = dialog->findChild<QComboBox*>("CBXfield");
            ASSERT_NE(fields, nullptr);
            fields->setCurrentIndex(fields->findText("SIZE"));
            ASSERT_GE(fields->currentIndex(), 0);
            Q_EMIT fields->activated(fields->currentIndex());
            dialog->findChild<QLineEdit*>("TBXnumber")->setText("3");
            test::WindowDriver::press(dialog, "CbOk");
        });
        d.expect("Store Spatial Aggregation", [&](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&, dialog] {
                auto* name = dialog->findChild<QComboBox*>("CBXfiname(0)");
                ASSERT_NE(name, nullptr);
                name->setEditText("label");
                test::WindowDriver::click(dialog, "Command1");
                stayed = dialog->isVisible();
                d.picture(dialog->grab().toImage(), "log-02-minimum-sum-declined.png");
                name->setEditText("AGG1");
                test::WindowDriver::click(dialog, "Command1");
            });
        });
        d.expect("already exists", [&](QWidget* box) {
            asked.push_back(test::dialog_words(box));
            d.picture(box->grab().toImage(), "log-03-minimum-sum-label-asked.png");
            test::WindowDriver::press(box, "No");
        });
        d.expect("Writing of field(s) AGG1 completed", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("AnalAggrMini");
        d.picture(with_title_bar(d.window()), "log-04-minimum-sum-done.png");
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("It is the label field of the project's Map File"), std::string::npos) << asked[0];
    const dbase::Table after(ws.file("REGION01.DBF"));
    std::vector<std::string> names;
    for (const dbase::Field& field : after.fields())
        names.push_back(field.name);
    ASSERT_NE(std::find(names.begin(), names.end(), "AGG1"), names.end());
    // Every field that stood before holds what it held.
    const std::vector<std::string> now = table_contents(ws.file("REGION01.DBF"));
    const std::size_t old_fields = names.size() - 1;
    const std::size_t records = static_cast<std::size_t>(after.record_count());
    ASSERT_EQ(before.size(), old_fields + records * old_fields);
    for (std::size_t r = 0; r < records; ++r)
        for (std::size_t f = 0; f < old_fields; ++f)
            EXPECT_EQ(now[names.size() + r * names.size() + f], before[old_fields + r * old_fields + f])
                << "record " << r << " field " << names[f];
}

} // namespace
} // namespace qv::window_road
