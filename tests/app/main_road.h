// The whole program at its main window, as the tests of tests/app start it:
// the sample's files, the screen of the map area, the fixture that runs
// main() with a display and the steps a person takes that several tests
// share.
#pragma once

#include "window_driver.h"

#include "platform/qt_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/report.h"
#include "project/report_window.h"
#include "shell/quormain_window.h"
#include "project/batchstart.h"
#include "shell/startup.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/hooks.h"
#include "workspace/projectrecord.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"
#include "mapfiles/state.h"
#include "mapview/mappage.h"
#include "mapview/state.h"
#include "shell/paths.h"
#include "workspace/projectfile.h"
#include "workspace/referencerepair.h"
#include "platform/dbase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::window_road {

inline fs::path sample_folder()
{
    return fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
}

// The sample's inputs and log, copied into `folder`.
inline void sample_copy(const fs::path& folder)
{
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        fs::copy_file(sample_folder() / name, folder / name);
}

inline QApplication& application()
{
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    // A screen whose maximised main window has a map area of 800 x 600
    // pixels: the page a run without a display lays out.
    // Written whole under another name and moved into place: the tests run
    // in parallel, and one rewriting it in place while another starts would
    // hand that one an empty screen.
    const std::string screen = (fs::temp_directory_path() / "quorvan-test-app-screen.json").string();
    const std::string partial = screen + "." + std::to_string(::getpid());
    test::write_file(partial, R"({"screens": [{"name": "desk", "x": 0, "y": 0, "width": 804, "height": 650,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    fs::rename(partial, screen);
    // On an X server (tests/support/under_x.sh) its screen has that size.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb")
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        reset_program_state();
        sample_copy(ws.path());
        // A project used before on another machine heads the recent list.
        test::write_file(ws.file("Quorvan.fpl"), record_text("/elsewhere/old.fpf", recent_record_length));
        fs::create_directories(ws.path() / "runtime");
        fs::create_directories(ws.path() / "bin");
        runtime.emplace("XDG_RUNTIME_DIR", (ws.path() / "runtime").c_str());
    }

    // Starts the program as main() does with a display, runs `script` once
    // its window is up and waits for events, then chooses File > Exit.
    int run(const std::string& arguments, const std::function<void(test::WindowDriver&)>& script)
    {
        shell.command_line = arguments;
        shell.program_folder = (ws.path() / "bin").string();
        std::unique_ptr<UiDriver> qt = make_qt_ui_driver();
        set_ui_driver(qt.get());
        static const bool windows =
            register_report_window(&report_window_exec) && register_reference_repair(&reference_repair_window);
        (void)windows;
        test::WindowDriver driver;
        bool started = false;
        QTimer start;
        QObject::connect(&start, &QTimer::timeout, [&] {
            QWidget* main = driver.window();
            if (started || !main || !main->isVisible() || QThread::currentThread()->loopLevel() < 1)
                return;
            started = true;
            start.stop();
            script(driver);
            driver.choose("FileExit");
        });
        start.start(20);
        const int status = program_main(&quormain_run, nullptr);
        set_ui_driver(nullptr);
        if (std::getenv("QUORVAN_DIALOGS"))
            for (const std::string& words : driver.seen())
                std::cout << "dialog: " << words << "\n";
        session_checks(driver);
        return status;
    }

    // Starts the program as main() does for "/RUN" on a display, with the
    // log `log` of the workspace (the sample's unless told), and answers its
    // dialogs as `expect` queues them.
    int watch(const std::function<void(test::WindowDriver&)>& expect, const std::string& log = "region.flg")
    {
        shell.command_line = "/DIR " + ws.str() + " /RUN " + ws.file(log);
        shell.program_folder = (ws.path() / "bin").string();
        std::unique_ptr<UiDriver> qt = make_qt_ui_driver();
        set_ui_driver(qt.get());
        test::WindowDriver driver;
        expect(driver);
        const int status = program_main(&quormain_run, nullptr, &quormain_show);
        quormain_close();
        set_ui_driver(nullptr);
        session_checks(driver);
        return status;
    }

    // The log `log` of the workspace replayed by the real program ("/DIR ws
    // /RUN log /MUTE") with a lock folder of its own, as this process still
    // holds the window's; the run's exit status, its output in run.out and
    // run.err of the workspace.
    int replay_apart(const std::string& log) const
    {
        fs::create_directories(ws.path() / "replay");
        test::SpawnOptions options;
        options.environment = {"XDG_RUNTIME_DIR=" + ws.file("replay")};
        return test::wait_status(
            test::spawn_quorvan({"/DIR", ws.str(), "/RUN", ws.file(log), "/MUTE"}, ws, "run", options));
    }

    // What every session at the window shows: each dialog came as queued,
    // each prompt names buttons its dialog has, each disabled text reads, and
    // none lies over the menu bar.
    static void session_checks(const test::WindowDriver& driver)
    {
        EXPECT_TRUE(driver.all_answered()) << driver.unanswered_account();
        for (const std::string& mismatch : driver.prompts_naming_absent_buttons())
            ADD_FAILURE() << mismatch;
        for (const std::string& faint : driver.unreadable_texts())
            ADD_FAILURE() << faint;
        for (const std::string& over : driver.dialogs_over_menu_bar())
            ADD_FAILURE() << over;
    }

    test::TempFolder ws;
    std::optional<test::EnvironmentValue> runtime;
    // The waits the program keeps for a person to read pass at once: the
    // window does nothing meanwhile, and each would cost the test its length.
    SkippedPauses pauses;
    HookOverride<SkippedPauses*> pauses_skipped{skipped_pauses_hook, &pauses};
};

// Pixels that are not white.
inline int marked(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) != 0xffffff ? 1 : 0;
    return count;
}

// The main window with its title bar drawn above it: offscreen windows have
// no frame of their own.
inline QImage with_title_bar(QWidget* window)
{
    const QImage body = window->grab().toImage();
    QImage image(body.width(), body.height() + 24, QImage::Format_RGB32);
    image.fill(QColor(60, 90, 150));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawText(QRect(6, 0, body.width() - 12, 24), Qt::AlignVCenter | Qt::AlignLeft, window->windowTitle());
    painter.drawImage(0, 24, body);
    return image;
}

// Calls `shown` with the first window shown whose title holds `title`, as
// it is shown: before the run behind it takes a step, where the driver's
// polls may come only once that run has gone a long way.
class WhenShown : public QObject {
public:
    WhenShown(QString title, std::function<void(QWidget*)> shown) : title_(std::move(title)), shown_(std::move(shown))
    {
        qApp->installEventFilter(this);
    }
    ~WhenShown() override { qApp->removeEventFilter(this); }
    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (shown_ && event->type() == QEvent::Show)
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget->isWindow() && widget->windowTitle().contains(title_))
                std::exchange(shown_, nullptr)(widget);
        return false;
    }

private:
    QString title_;
    std::function<void(QWidget*)> shown_;
};

// The report window of a replay from the menu: once its run has ended and
// it offers Ok, pictured, its lines added to `lines`, and closed.
inline void report_when_done(test::WindowDriver& d, QWidget* report, const std::string& picture, std::string& lines)
{
    auto* waiting = new QTimer(report);
    QObject::connect(waiting, &QTimer::timeout, report, [&d, &lines, report, waiting, picture] {
        auto* ok = report->findChild<QAbstractButton*>("OK");
        if (!ok || !ok->isEnabled() || ok->text().remove('&').compare("Ok", Qt::CaseInsensitive) != 0)
            return;
        waiting->stop();
        d.picture(report->grab().toImage(), picture);
        if (auto* list = report->findChild<QListWidget*>("List1"))
            for (int i = 0; i < list->count(); ++i)
                lines += list->item(i)->text().toStdString() + "\n";
        test::WindowDriver::press(report, "OK");
    });
    waiting->start(50);
}

// A box dragged with the left button over the map area, as a person does.
inline void drag(test::WindowDriver& d, QPoint from, QPoint to)
{
    QWidget* surface = d.window()->findChild<QWidget*>("DisplayWindow");
    ASSERT_NE(surface, nullptr);
    const auto send = [surface](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(surface, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    QApplication::processEvents();
}

// A click with the left button on the map area, as a person clicks.
inline void click_at(test::WindowDriver& d, QPoint at)
{
    QWidget* surface = d.window()->findChild<QWidget*>("DisplayWindow");
    ASSERT_NE(surface, nullptr);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(surface, &event);
    }
    QApplication::processEvents();
}

// The symbology picker's first class offered, clicked once the handler has
// returned.
inline void first_class_click(QWidget* picker)
{
    test::WindowDriver::later(picker, [picker] {
        for (QAbstractButton* sample : picker->findChildren<QAbstractButton*>())
            if (sample->objectName().startsWith("symbpict") && sample->isVisible() && sample->isEnabled()) {
                sample->click();
                break;
            }
        if (picker->isVisible())
            test::WindowDriver::click(picker, "Done");
    });
}

// Maps > Display Outlines & Locations: `typed` in the file dialog, then the
// first symbol class offered.
inline void outlines_display(test::WindowDriver& d, const QString& typed, bool* picker_below_menus = nullptr)
{
    d.expect("Select Outlines / Location to Display",
             [typed](QWidget* files) { test::WindowDriver::file_dialog_enter(files, typed); });
    d.expect("Choose Symbology", [&d, picker_below_menus](QWidget* picker) {
        // The picker stands over the map area, not over the menus.
        if (picker_below_menus) {
            const QWidget* bar = d.window()->menuBar();
            *picker_below_menus = picker->frameGeometry().top() >= bar->mapToGlobal(QPoint(0, bar->height())).y();
        }
        first_class_click(picker);
    });
    d.choose("MainDispOutl");
}

// A location table as a person brings it: the sample's centres with the
// people living and working there.
inline void location_file_write(const fs::path& folder)
{
    std::istringstream centres(test::read_file((sample_folder() / "centres.bna").string()));
    dbase::TableWriter table((folder / "ZONES001.DBF").string(),
                             {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                              dbase::character_field("YCOORD", 13), dbase::numeric_field("POP", 8, 0),
                              dbase::numeric_field("JOBS", 8, 0)});
    struct Centre {
        std::string label, x, y;
    };
    std::vector<Centre> rows;
    std::string head;
    std::string point;
    while (std::getline(centres, head) && std::getline(centres, point)) {
        const std::size_t comma = point.find(',');
        std::string y = point.substr(comma + 1);
        if (!y.empty() && y.back() == '\r')
            y.pop_back();
        rows.push_back({head.substr(1, head.find('"', 1) - 1), point.substr(0, comma), y});
    }
    // As many jobs as people, found elsewhere: a doubly constrained model
    // needs equal totals.
    const auto people = [](std::size_t k) { return 100.0 + 37.0 * static_cast<double>(k % 7); };
    for (std::size_t k = 0; k < rows.size(); ++k)
        table.append({rows[k].label, rows[k].x, rows[k].y, people(k), people(rows.size() - 1 - k)});
    table.commit();
}

// TRIPS002.DBF: a flow from each place of `places` to each, itself
// included, of size(origin, destination), in a field of two decimals.
inline void flows_write(const fs::path& folder, const std::function<double(std::size_t, std::size_t)>& size,
                        const char* places = "ZONES001.DBF")
{
    std::vector<std::string> labels;
    {
        const dbase::Table zones((folder / places).string());
        for (std::int32_t k = 0; k < zones.record_count(); ++k)
            labels.push_back(std::get<std::string>(zones.value(k, 0)));
    }
    dbase::TableWriter flows((folder / "TRIPS002.DBF").string(),
                             {dbase::numeric_field("FLOW", 10, 2), dbase::character_field("ORIG", 32),
                              dbase::character_field("DEST", 32)});
    for (std::size_t o = 0; o < labels.size(); ++o)
        for (std::size_t t = 0; t < labels.size(); ++t)
            flows.append({size(o, t), labels[o], labels[t]});
    flows.commit();
}

// The symbology picker: the first class offered.
inline void first_class_pick(test::WindowDriver& d)
{
    d.expect("Choose Symbology", [](QWidget* picker) { first_class_click(picker); });
}

// File > Edit Project: the reference label `label` clicked, `file` chosen in
// the dialog titled with `title`, and the project saved.
inline void reference_choose(test::WindowDriver& d, const QString& label, const std::string& title, const QString& file)
{
    d.expect("Edit Project", [label](QWidget* window) {
        test::WindowDriver::later(window, [window, label] {
            test::WindowDriver::click(window, label);
            test::WindowDriver::click(window, "Save");
        });
    });
    d.expect(title, [file](QWidget* files) { test::WindowDriver::file_dialog_enter(files, file); });
}

// File > Convert Files > BNA > BNA -> Quorvan: `bna` converted into the
// map file set `set`, its success box closed.
inline void bna_convert(test::WindowDriver& d, const QString& bna, const QString& set)
{
    d.expect("Bna -> Quorvan", [bna](QWidget* files) { test::WindowDriver::file_dialog_enter(files, bna); });
    d.expect("Save Converted File As", [set](QWidget* files) { test::WindowDriver::file_dialog_enter(files, set); });
    d.expect("completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
    d.choose("ConvBNA2Quor");
}

// Takes a picture of a window and presses its OK once that shows and may be
// pressed: a run's window shows its OK only when the run has ended.
inline void ok_when_ready(test::WindowDriver& d, QWidget* window, const std::string& picture)
{
    auto* waiting = new QTimer(window);
    QObject::connect(waiting, &QTimer::timeout, window, [&d, window, waiting, picture] {
        auto* ok = window->findChild<QAbstractButton*>("OK");
        if (!ok || !ok->isVisible() || !ok->isEnabled())
            return;
        waiting->stop();
        d.picture(window->grab().toImage(), picture);
        ok->click();
    });
    waiting->start(50);
}

// File > New Project on the sample's region with its centres as origins and
// destinations, saved as `name`.
inline void centres_project_new(test::WindowDriver& d, const char* name)
{
    d.expect("New Project", [](QWidget* window) {
        test::WindowDriver::later(window, [window] {
            for (const char* label : {"ImportFile", "OriginFile", "DestinationFile", "Chkimport", "CBset", "Save As"})
                test::WindowDriver::click(window, label);
        });
    });
    d.expect("Open Import File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.bna"); });
    d.expect("Open Origin File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
    d.expect("Open Destination File",
             [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
    d.expect("Save Quorvan Project File As", [name](QWidget* files) { test::WindowDriver::file_dialog_enter(files, name); });
    d.choose("MainProjNew");
}

// The doubly constrained gravity model's dialog: POP and JOBS as the
// attraction fields, 6 as the mean trip length, then Ok.
inline void gravity_dialog_fill(test::WindowDriver& d)
{
    d.expect("doubly constrained gravity model", [](QWidget* dialog) {
        test::WindowDriver::later(dialog, [dialog] {
            for (auto [name, field] : {std::pair("CBXattr_0", "POP"), std::pair("CBXattr_1", "JOBS")}) {
                auto* combo = dialog->findChild<QComboBox*>(name);
                ASSERT_NE(combo, nullptr);
                combo->setCurrentIndex(combo->findText(field));
                Q_EMIT combo->textActivated(combo->currentText());
            }
            if (auto* mtl = dialog->findChild<QLineEdit*>("txtMTL"))
                mtl->setText("6");
            test::WindowDriver::click(dialog, "OK");
        });
    });
}

// File > Edit Project: `file` chosen as the flow file, its fields ORIG,
// DEST and FLOW, and the project saved.
inline void flow_file_choose(test::WindowDriver& d, const QString& file)
{
    reference_choose(d, "FlowFile", "Flow File", file);
    d.expect("Set fields determining Trip End Labels and Flow Size", [](QWidget* fields) {
        for (auto [box, field] :
             {std::pair("CBXorig", "ORIG"), std::pair("CBXdest", "DEST"), std::pair("CBXsize", "FLOW")}) {
            auto* combo = fields->findChild<QComboBox*>(box);
            ASSERT_NE(combo, nullptr) << box;
            combo->setCurrentIndex(combo->findText(field));
        }
        test::WindowDriver::press(fields, "Ok");
    });
    d.choose("MainProjEdit");
}

// File > New Project on the sample's region, a Full log, the region
// converted and made map, origins and destinations, and an airline table.
// `converted` runs once the region's map set and table are made.
inline void region_project(test::WindowDriver& d, const char* log, const std::function<void()>& converted = {})
{
    d.expect("New Project", [](QWidget* window) {
        test::WindowDriver::later(window, [window] {
            for (const char* label : {"ImportFile", "Chkimport", "CBset", "Save As"})
                test::WindowDriver::click(window, label);
        });
    });
    d.expect("Open Import File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.bna"); });
    d.expect("Save Quorvan Project File As",
             [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "nc.fpf"); });
    d.choose("MainProjNew");
    d.expect("Open Quorvan Log File", [log](QWidget* files) { test::WindowDriver::file_dialog_enter(files, log); });
    d.choose("MainOptiIOmode(3)");
    bna_convert(d, "region.bna", "REGION.006");
    if (converted)
        converted();
    d.expect("Edit Project", [](QWidget* window) {
        test::WindowDriver::later(window, [window] {
            for (const char* label : {"MapFile", "OriginFile", "DestinationFile", "Save"})
                test::WindowDriver::click(window, label);
        });
    });
    d.expect("Map File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION.006"); });
    d.expect("Origin File", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION01.DBF"); });
    d.expect("Destination File",
             [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION01.DBF"); });
    d.choose("MainProjEdit");
    d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
    d.expect("Save Distance Table", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION.010"); });
    d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
    d.choose("CreaTabl(0)");
}

// A Full log of the window's workspace `from` as it reads in the workspace
// `to`: the project records its folder in full.
inline std::string log_moved(std::string log, const std::string& from, const std::string& to)
{
    for (std::size_t at = log.find(from); at != std::string::npos; at = log.find(from, at + to.size()))
        log.replace(at, from.size(), to);
    return log;
}

// Chooses `text` in a combo box as a person does.
inline void combo_choose(QWidget* dialog, const char* name, const QString& text)
{
    auto* combo = dialog->findChild<QComboBox*>(name);
    ASSERT_NE(combo, nullptr) << name;
    const int at = combo->findText(text);
    ASSERT_GE(at, 0) << text.toStdString() << " is not offered in " << name;
    combo->setCurrentIndex(at);
    Q_EMIT combo->textActivated(combo->currentText());
}

// The expansion wizard filled once it shows: the average distance weighed
// by SIZE, `top` sites, no distance range, the sites written to `field`, a
// visual run.
inline void expansion_wizard_fill(QWidget* wizard, const QString& top, const QString& field)
{
    test::WindowDriver::later(wizard, [wizard, top, field] {
        test::WindowDriver::click(wizard, "optAlgor_2");
        test::WindowDriver::click(wizard, "cmdNext");
        combo_choose(wizard, "cboFieldWeight", "SIZE");
        wizard->findChild<QLineEdit*>("txtTop")->setText(top);
        test::WindowDriver::click(wizard, "cmdNext");
        test::WindowDriver::click(wizard, "optUse_0");
        test::WindowDriver::click(wizard, "cmdNext");
        wizard->findChild<QComboBox*>("cboFieldOut")->setEditText(field);
        test::WindowDriver::click(wizard, "optIOmode_3");
        test::WindowDriver::click(wizard, "cmdFinish");
    });
}

// Options > Mode of Operation > Run Log in Batchmode: `log` replayed, its
// report pictured as `report_picture` and its lines added to `lines`.
inline void log_replay(test::WindowDriver& d, const QString& log, const std::string& report_picture,
                       std::string& lines)
{
    d.expect("Run Log in Batchmode", [log](QWidget* files) { test::WindowDriver::file_dialog_enter(files, log); });
    d.expect("Progress Report",
             [&d, report_picture, &lines](QWidget* report) { report_when_done(d, report, report_picture, lines); });
    d.choose("MainOptiIOmode(7)");
}

} // namespace qv::window_road
