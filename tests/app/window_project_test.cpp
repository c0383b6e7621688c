// What File > Edit Project saves is what the program then works with and
// what its log records, also when a choice in the window was refused first.
#include "main_road.h"

#include "mapfiles/state.h"

namespace qv {
namespace {

using namespace window_road;

// A press of the right mouse button on a reference label: it closes the file.
void right_click(QWidget* window, const char* label)
{
    auto* target = window->findChild<QWidget*>(label);
    ASSERT_NE(target, nullptr) << label;
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(4, 4), target->mapToGlobal(QPointF(4, 4)), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

// The Distance Table box given a map file set, whose refusal is accepted.
void distance_table_refused(test::WindowDriver& d, std::string& refusal)
{
    d.expect("Open Distance Table", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "nc.006"); });
    d.expect("", [&d, &refusal](QWidget* box) {
        refusal = test::dialog_words(box);
        d.picture(box->grab().toImage(), "project-02-refusal.png");
        test::WindowDriver::press(box, "OK");
    });
}

struct Seen {
    std::string record;   // the flow file the project file names
    std::string active;   // the flow file the program works with
    bool offered = false; // Subset > Select objects Flow File can be chosen
    std::size_t project_sections = 0;
};

// The project file as saved.
ProjectRecord on_disk(const fs::path& project)
{
    const std::string bytes = test::read_file(project.string());
    ProjectRecordBytes raw{};
    EXPECT_EQ(bytes.size(), raw.size());
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(std::min(bytes.size(), raw.size())), raw.begin());
    return decode_project_record(raw);
}

Seen seen_now(test::WindowDriver& d, const fs::path& project, const fs::path& log)
{
    Seen s;
    s.record = record_field(on_disk(project).flow_file);
    s.active = mapfiles.flow_file_path;
    // Subset > Select objects Flow File: its criteria for an active flow
    // file, the refusal without one.
    std::string words;
    d.expect("", [&words](QWidget* dialog) {
        words = test::dialog_words(dialog);
        test::WindowDriver::press(dialog, words.find("Flow select criteria") != std::string::npos ? "Cancel" : "OK");
    });
    d.choose("MainSeleFlow");
    s.offered = words.find("Flow select criteria") != std::string::npos;
    const std::string text = test::read_file(log.string());
    for (std::size_t at = text.find("# BEGIN PROJECT SECTION"); at != std::string::npos;
         at = text.find("# BEGIN PROJECT SECTION", at + 1))
        ++s.project_sections;
    return s;
}

// A saved project with a flow file, a Full log on. Edit Project: the flow
// file closed, a map file set refused as distance table, Save: the flow file
// is gone from the project file, from the program and its menus, and the
// log has the project as saved. Edit Project again: the flow file chosen
// anew, then the refusal once more, Save: it is saved, active and logged at
// once.
TEST_F(MainRoad, WhatASaveWritesIsActiveAndLoggedAfterARefusal)
{
    location_file_write(ws.path());
    flows_write(ws.path(), [](std::size_t o, std::size_t t) { return static_cast<double>(o + 2 * t + 1); });
    std::string refusals[2];
    Seen before, closed, chosen;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "trips.fpf");
        bna_convert(d, "region.bna", "nc.006");
        flow_file_choose(d, "TRIPS002.DBF");
        d.expect("Open Quorvan Log File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "nc.flg"); });
        d.choose("MainOptiIOmode(3)");
        before = seen_now(d, ws.path() / "trips.fpf", ws.path() / "nc.flg");

        d.expect("Edit Project", [](QWidget* window) {
            test::WindowDriver::later(window, [window] {
                right_click(window, "FlowFile");
                test::WindowDriver::click(window, "DistanceTable");
                test::WindowDriver::click(window, "Save");
            });
        });
        distance_table_refused(d, refusals[0]);
        d.choose("MainProjEdit");
        closed = seen_now(d, ws.path() / "trips.fpf", ws.path() / "nc.flg");

        d.expect("Edit Project", [&d](QWidget* window) {
            test::WindowDriver::later(window, [&d, window] {
                test::WindowDriver::click(window, "FlowFile");
                test::WindowDriver::click(window, "DistanceTable");
                d.picture(window->grab().toImage(), "project-03-flow-file-chosen.png");
                test::WindowDriver::click(window, "Save");
            });
        });
        d.expect("Open Flow File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "TRIPS002.DBF"); });
        d.expect("Set fields determining Trip End Labels and Flow Size", [](QWidget* fields) {
            for (auto [box, field] :
                 {std::pair("CBXorig", "ORIG"), std::pair("CBXdest", "DEST"), std::pair("CBXsize", "FLOW")}) {
                auto* combo = fields->findChild<QComboBox*>(box);
                ASSERT_NE(combo, nullptr) << box;
                combo->setCurrentIndex(combo->findText(field));
            }
            test::WindowDriver::press(fields, "Ok");
        });
        distance_table_refused(d, refusals[1]);
        d.choose("MainProjEdit");
        chosen = seen_now(d, ws.path() / "trips.fpf", ws.path() / "nc.flg");
        d.picture(with_title_bar(d.window()), "project-04-saved.png");
    });
    EXPECT_EQ(status, 0);
    for (const std::string& refusal : refusals)
        EXPECT_FALSE(refusal.empty()) << "the map file set is refused as a distance table";
    // The start: saved, active and offered.
    EXPECT_NE(before.record.find("TRIPS002.DBF"), std::string::npos) << before.record;
    EXPECT_NE(before.active.find("TRIPS002.DBF"), std::string::npos) << before.active;
    EXPECT_TRUE(before.offered);
    // Closed and saved: in none of the three.
    EXPECT_EQ(closed.record, "");
    EXPECT_EQ(closed.active, "") << "the saved project names no flow file";
    EXPECT_FALSE(closed.offered);
    EXPECT_EQ(closed.project_sections, before.project_sections + 1);
    // Chosen and saved: in all three at once.
    EXPECT_NE(chosen.record.find("TRIPS002.DBF"), std::string::npos) << chosen.record;
    EXPECT_EQ(chosen.active, chosen.record);
    EXPECT_TRUE(chosen.offered);
    EXPECT_EQ(chosen.project_sections, closed.project_sections + 1);
}

// File > New Project with ZONES001.DBF as origins and destinations, saved
// as ZONES001.DBF: the program's refusal comes first, never the dialog's
// question whether to replace the file (which no test queues, so it would
// fail the run), the table stays byte for byte, and the next name is saved.
TEST_F(MainRoad, ANewProjectIsNeverSavedOverTheTableItNames)
{
    location_file_write(ws.path());
    const std::string table = test::read_file((ws.path() / "ZONES001.DBF").string());
    std::string refusal;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("New Project", [](QWidget* window) {
            test::WindowDriver::later(window, [window] {
                for (const char* label :
                     {"ImportFile", "OriginFile", "DestinationFile", "Chkimport", "CBset", "Save As"})
                    test::WindowDriver::click(window, label);
            });
        });
        d.expect("Open Import File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.bna"); });
        d.expect("Open Origin File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        d.expect("Open Destination File",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        d.expect("Save Quorvan Project File As",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        d.expect("", [&refusal](QWidget* box) {
            refusal = test::dialog_words(box);
            test::WindowDriver::press(box, "OK");
        });
        d.expect("Save Quorvan Project File As",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "zones.fpf"); });
        d.choose("MainProjNew");
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(test::holds_across_breaks(refusal, "it would replace " + (ws.path() / "ZONES001.DBF").string()))
        << refusal;
    EXPECT_EQ(test::read_file((ws.path() / "ZONES001.DBF").string()), table);
    EXPECT_TRUE(fs::exists(ws.path() / "zones.fpf"));
}

} // namespace
} // namespace qv
