// Selections a command leaves for the next one, at the main window: a
// model run's subsets are named in the status bar and in the legend of the
// desire lines drawn after it, whose sizes are those drawn; and a name typed
// in a file dialog is read in the workspace, whatever folder a save before
// it went to.
#include "main_road.h"

#include "mapfiles/state.h"
#include "mapview/flowdraw.h"
#include "platform/dbase.h"
#include "shell/state.h"

#include <QFileDialog>
#include <QLabel>
#include <QStatusBar>

namespace qv {
namespace {

using namespace window_road;

// What the status bar says of the selections on; "" while it says nothing.
std::string subset_panel(test::WindowDriver& d)
{
    auto* panel = d.window()->statusBar()->findChild<QLabel*>("SubsetPanel");
    return panel && panel->isVisible() ? panel->text().toStdString() : std::string();
}

// Flows between the region's places: from each to the next five.
void region_flows_write(const fs::path& folder)
{
    std::vector<std::string> labels;
    {
        const dbase::Table places((folder / "REGION01.DBF").string());
        const int label = places.field_index("LABEL");
        for (std::int32_t k = 0; label >= 0 && k < places.record_count(); ++k)
            labels.push_back(std::get<std::string>(places.value(k, label)));
    }
    dbase::TableWriter flows((folder / "TRIPS002.DBF").string(),
                             {dbase::numeric_field("FLOW", 10, 2), dbase::character_field("ORIG", 32),
                              dbase::character_field("DEST", 32)});
    for (std::size_t o = 0; o < labels.size(); ++o)
        for (std::size_t step = 1; step <= 5; ++step)
            flows.append({40.0 + static_cast<double>((o * 7 + step * 13) % 97), labels[o],
                          labels[(o + step) % labels.size()]});
    flows.commit();
}

// A visual expansion leaves its supply locations and the map's in-reach
// places selected, as every run keeps its last selections: with no range
// every county is in reach, its sites too, so the map keeps no subset, and
// the status bar names the locations' subsets with the counts the project
// window shows; desire lines drawn next give the sizes of the flows they
// draw and say that a subset is on. Once undone, the status bar says
// nothing of subsets. The Full log of the session replays.
TEST_F(MainRoad, ASubsetLeftByAModelRunIsNamedInTheStatusBarAndTheDesireLinesLegend)
{
    std::string lines;
    std::string after_run;
    std::string map_content;
    std::string legend;
    std::string after_undo = "not looked at";
    std::array<active_file_slot, 4> slots{};
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "sel.flg");
        region_flows_write(ws.path());
        flow_file_choose(d, "TRIPS002.DBF");

        d.expect("Expansion Model Wizard", [](QWidget* wizard) { expansion_wizard_fill(wizard, "3", "BEST3"); });
        d.expect("Progress Report",
                 [&](QWidget* report) { report_when_done(d, report, "subset-01-expansion-report.png", lines); });
        d.choose("MainModelServ(1)");
        after_run = subset_panel(d);
        slots = mapfiles.active_file_slots;
        d.picture(d.window()->grab().toImage(), "subset-02-after-expansion.png");

        // File > Edit Project: the map's content as the project window shows it.
        d.expect("Edit Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                if (auto* content = window->findChild<QLabel*>("LblMapContent"))
                    map_content = content->text().toStdString();
                test::WindowDriver::click(window, "Cancel");
            });
        });
        d.choose("MainProjEdit");

        first_class_pick(d);
        d.expect("Set fields determining Trip End Labels and Flow Size",
                 [](QWidget* fields) { test::WindowDriver::press(fields, "Ok"); });
        d.choose("DrawFlowFlow");
        legend = flow_drawing.legend_text;
        d.picture(d.window()->grab().toImage(), "subset-03-desire-lines.png");

        d.expect("undone successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("SeleUnseAll");
        after_undo = subset_panel(d);
        d.picture(d.window()->grab().toImage(), "subset-04-undone.png");
    });
    EXPECT_EQ(status, 0);
    ASSERT_NE(lines.find("Model run ended successfully!"), std::string::npos) << lines;
    const active_file_slot& map = slots[slot::map_file];
    const active_file_slot& origins = slots[slot::origin_file];
    EXPECT_EQ(map.subset_flag, 0) << "every county is in reach of the sites";
    ASSERT_NE(origins.subset_flag, 0) << "the run keeps its supply locations selected";
    const std::string map_counts = std::to_string(map.subset_count) + "/" + std::to_string(map.object_count);
    EXPECT_EQ(map.subset_count, map.object_count);
    EXPECT_EQ(map_content, map_counts + " Polygon-Objects");
    EXPECT_TRUE(after_run.starts_with("Subset on: Origin File " + std::to_string(origins.subset_count) + "/" +
                                      std::to_string(origins.object_count)))
        << after_run;
    EXPECT_TRUE(legend.ends_with(" Subset")) << legend;
    EXPECT_EQ(after_undo, "");

    test::TempFolder again;
    sample_copy(again.path());
    fs::copy_file(ws.path() / "TRIPS002.DBF", again.path() / "TRIPS002.DBF");
    const std::string log = test::read_file(ws.file("sel.flg"));
    EXPECT_NE(log.find("# BEGIN SERVICE LOCATION MODEL SECTION"), std::string::npos) << log;
    ASSERT_EQ(test::replay_program(again, "sel.flg", log_moved(log, ws.str(), again.str())), 0)
        << test::read_file(again.file("sel_run.txt"));
}

// A report saved into another folder, then View Table with the dialog
// showing that folder: a bare name typed is the workspace's table, an
// absolute one the named folder's.
TEST_F(MainRoad, ANameTypedInAFileDialogIsReadInTheWorkspaceAfterASaveElsewhere)
{
    location_file_write(ws.path());
    const fs::path elsewhere = ws.path() / "elsewhere";
    fs::create_directories(elsewhere);
    location_file_write(elsewhere);
    fs::rename(elsewhere / "ZONES001.DBF", elsewhere / "OTHER001.DBF");
    test::write_file(ws.file("empty.flg"), test::full_log_header);
    const QString report = QString::fromStdString((elsewhere / "run.txt").string());
    std::string started_in;
    std::vector<std::string> opened;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "empty.flg"); });
        d.expect("Progress Report", [&](QWidget* window) {
            auto* waiting = new QTimer(window);
            QObject::connect(waiting, &QTimer::timeout, window, [&d, window, waiting, report] {
                auto* ok = window->findChild<QAbstractButton*>("OK");
                auto* save = window->findChild<QAbstractButton*>("SaveList");
                if (!ok || !ok->isEnabled() || !save || !save->isVisible())
                    return;
                waiting->stop();
                d.expect("Save Report As Text",
                         [report](QWidget* files) { test::WindowDriver::file_dialog_enter(files, report); });
                d.expect("Report was saved as", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
                test::WindowDriver::later(window, [window] {
                    test::WindowDriver::click(window, "SaveList");
                    test::WindowDriver::click(window, "OK");
                });
            });
            waiting->start(50);
        });
        d.choose("MainOptiIOmode(7)");

        // Table Manager > View Table twice, the dialog turned to the folder
        // of the report each time before the name is typed.
        for (const QString& typed : {QString("ZONES001.DBF"), QString::fromStdString((elsewhere / "OTHER001.DBF").string())}) {
            d.expect("View Table", [&, typed](QWidget* files) {
                if (started_in.empty())
                    started_in = test::WindowDriver::file_dialog_folder(files).toStdString();
                qobject_cast<QFileDialog*>(files)->setDirectory(QString::fromStdString(elsewhere.string()));
                test::WindowDriver::file_dialog_enter(files, typed);
            });
            d.expect("dBASEfile browser", [&](QWidget* viewer) {
                opened.push_back(shell.input_dataset_name);
                d.picture(viewer->grab().toImage(), "typed-name-table.png");
                test::WindowDriver::press(viewer, "Command1");
            });
            d.choose("MainTablView");
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(elsewhere / "run.txt"));
    std::cout << "View Table's dialog started in " << started_in << "\n";
    EXPECT_EQ(opened, (std::vector<std::string>{ws.file("ZONES001.DBF"), (elsewhere / "OTHER001.DBF").string()}));
}

} // namespace
} // namespace qv
