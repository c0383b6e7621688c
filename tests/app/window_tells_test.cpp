// What the main window tells a person: a distance table named by its header
// opens by its matrix, a field's sum in a dialog is the sum the table holds,
// a check that can compare nothing says why, and a map drawn outside the
// view is said to lie there.
#include "main_road.h"

#include "bna/linemap.h"
#include "mapview/mappage.h"
#include "mapview/view.h"
#include "platform/dbase.h"
#include "shell/numtext.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace qv {
namespace {

using namespace window_road;

// A click with the right button on a control, as a person clears a
// reference of the project window.
void right_click(QWidget* dialog, const char* name)
{
    QWidget* control = dialog->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, control->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(control, &event);
    }
}

QString label_text(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QString("<no ") + name + ">";
}

// The file a reference label names, without its folder.
QString label_file(QWidget* dialog, const char* name)
{
    return QFileInfo(label_text(dialog, name)).fileName();
}

// The sample's log up to its first conversion, whose output goes to
// `folder`, as a copied Full log names its first folder in full.
std::string log_writing_to(const std::string& sample_log, const std::string& folder)
{
    std::string log = test::read_file(sample_log);
    const std::string end_line = "# END FILE CONVERSION SECTION\r\n";
    const std::size_t end = log.find(end_line);
    if (end == std::string::npos)
        return {};
    log = log.substr(0, end + end_line.size());
    const std::string folder_line = "     # OUTPUT FOLDER:\r\n        .\r\n";
    const std::size_t at = log.find(folder_line);
    if (at == std::string::npos)
        return {};
    log.replace(at, folder_line.size(), "     # OUTPUT FOLDER:\r\n        " + folder + "\r\n");
    return log;
}

std::size_t count_of(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A log replayed at the window whose conversion writes into another folder:
// the closing box says how many files went outside the workspace, and where.
TEST_F(MainRoad, AWatchedReplayTellsOfFilesWrittenOutsideTheWorkspace)
{
    test::TempFolder elsewhere;
    const std::string log = log_writing_to(ws.file("region.flg"), elsewhere.str());
    ASSERT_FALSE(log.empty());
    test::write_file(ws.file("copied.flg"), log);
    std::string closing;
    const int status = watch(
        [&](test::WindowDriver& d) {
            d.expect("processing batch file", [&](QWidget* box) {
                closing = test::dialog_account(box);
                d.picture(box->grab().toImage(), "tells-outside-workspace.png");
                test::WindowDriver::press(box, "OK");
            });
        },
        "copied.flg");
    EXPECT_EQ(status, 0) << test::read_file(ws.file("copied_run.txt"));
    ASSERT_TRUE(fs::exists(elsewhere.path() / "region.006"));
    // As many as the report lists.
    const std::string report = test::read_file(ws.file("copied_run.txt"));
    const std::size_t written = count_of(report, "Written outside the workspace");
    EXPECT_GT(written, 1u) << report;
    EXPECT_TRUE(test::holds_across_breaks(closing, "Done processing batch file " + ws.file("copied.flg"))) << closing;
    EXPECT_TRUE(test::holds_across_breaks(closing, std::to_string(written) +
                                                       " files written outside the workspace, in " + elsewhere.str() +
                                                       "; the report lists them"))
        << closing;
}

// Options > Mode of Operation > Run Log in Batchmode with the same log,
// writing into a folder whose name alone is wider than the report: the
// report's closing says the count and the folder as the watched replay's box
// does, and every line of it shows whole, none cut off at the right.
TEST_F(MainRoad, AReplayFromTheMenuTellsOfFilesWrittenOutsideTheWorkspaceWhole)
{
    test::TempFolder elsewhere;
    const fs::path folder =
        elsewhere.path() / "results-of-the-regional-conversion-kept-apart-from-the-workspace-of-this-replay";
    fs::create_directories(folder);
    const std::string log = log_writing_to(ws.file("region.flg"), folder.string());
    ASSERT_FALSE(log.empty());
    test::write_file(ws.file("copied.flg"), log);
    std::vector<std::string> lines;
    std::vector<std::string> cut;
    int viewport_width = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        d.expect("Run Log in Batchmode",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "copied.flg"); });
        d.expect("Progress Report", [&](QWidget* report) {
            auto* waiting = new QTimer(report);
            QObject::connect(waiting, &QTimer::timeout, report, [&, report, waiting] {
                auto* ok = report->findChild<QAbstractButton*>("OK");
                if (!ok || !ok->isEnabled() || ok->text().remove('&') != "Ok")
                    return;
                waiting->stop();
                d.picture(report->grab().toImage(), "tells-outside-workspace-report.png");
                auto* list = report->findChild<QListWidget*>("List1");
                ASSERT_NE(list, nullptr);
                viewport_width = list->viewport()->width();
                const QFontMetrics metrics(list->font());
                for (int i = 0; i < list->count(); ++i) {
                    const QString text = list->item(i)->text();
                    lines.push_back(text.toStdString());
                    // Shown whole: its rows, in the part of the list one
                    // sees, hold its text.
                    list->scrollToItem(list->item(i));
                    const QRect shown = list->visualItemRect(list->item(i));
                    const int rows = std::max(1, shown.height() / metrics.lineSpacing());
                    const int seen = std::min(shown.right(), viewport_width - 1) - std::max(shown.left(), 0) + 1;
                    if (metrics.horizontalAdvance(text) > rows * seen)
                        cut.push_back(text.toStdString());
                }
                test::WindowDriver::press(report, "OK");
            });
            waiting->start(50);
        });
        d.choose("MainOptiIOmode(7)");
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(folder / "region.006"));
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    const std::size_t written = count_of(all, "Written outside the workspace");
    EXPECT_GT(written, 1u) << all;
    // Each file named is there: no work file that came and went.
    const std::string named = "Written outside the workspace " + ws.str() + ": ";
    std::size_t checked = 0;
    for (std::size_t at = all.find(named); at != std::string::npos; at = all.find(named, at + 1), ++checked) {
        const std::size_t from = at + named.size();
        const std::string file = all.substr(from, all.find('\n', from) - from);
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(checked, written) << all;
    EXPECT_EQ(count_of(all, std::to_string(written) + " files written outside the workspace, in " + folder.string() +
                                "; the report lists them"),
              1u)
        << all;
    ASSERT_GT(viewport_width, 0);
    EXPECT_TRUE(cut.empty()) << "cut off at " << viewport_width << " pixels:\n" << ::testing::PrintToString(cut);
}

// File > Edit Project, Distance Table: the table's header typed where its
// matrix is asked for. The table opens by its matrix, with no word of
// damage, and the project keeps it.
TEST_F(MainRoad, ADistanceTableNamedByItsHeaderOpensByItsMatrix)
{
    std::string cleared;
    std::string opened;
    std::string kept;
    std::vector<std::string> units;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "header.flg");
        d.expect("Edit Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                const auto unit_state = [window] {
                    auto* box = window->findChild<QWidget*>("MapUnit");
                    auto* hint = window->findChild<QLabel*>("UnitHint");
                    return std::string(box && box->isEnabled() ? "unit open" : "unit closed") +
                           (hint && hint->isVisible() ? ", " + hint->text().toStdString() : "");
                };
                units.push_back(unit_state());
                test::WindowDriver::click(window, "ChkMap");
                test::WindowDriver::click(window, "CBset");
                units.push_back(unit_state());
                right_click(window, "DistanceTable");
                cleared = (label_file(window, "DistanceTable") + " | " + label_text(window, "LblDistanceContent"))
                              .toStdString();
                test::WindowDriver::click(window, "DistanceTable");
                opened = (label_file(window, "DistanceTable") + " | " + label_text(window, "LblDistanceContent"))
                             .toStdString();
                d.picture(window->grab().toImage(), "tells-01-table-by-header.png");
                test::WindowDriver::click(window, "Save");
            });
        });
        d.expect("Open Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "REGION.010"); });
        d.choose("MainProjEdit");
        kept = path_filename(mapfiles.distance_table_path);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(cleared, " | No content");
    EXPECT_EQ(opened, "REGION.011 | Airline Distance Table");
    EXPECT_EQ(kept, "REGION.011");
    EXPECT_EQ(units,
              (std::vector<std::string>{"unit closed, Tick a file and press Set to choose the unit", "unit open"}));
}

// File > Edit Project, Distance Table: a map set's name, its files in lower
// case beside the table's in capitals. It is no file of a table: the
// refusal says so and names the matrix beside it as the folder spells it,
// never calls the table damaged, and the box stays as it was.
TEST_F(MainRoad, AMapSetNamedForADistanceTableIsToldToChooseItsMatrix)
{
    std::string refusal;
    std::string refused;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "mapname.flg");
        for (const char* member : {"001", "002", "003", "004", "005", "006"})
            fs::copy_file(ws.file(std::string("REGION.") + member), ws.file(std::string("region.") + member));
        d.expect("Edit Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                right_click(window, "DistanceTable");
                test::WindowDriver::click(window, "DistanceTable");
                refused = (label_file(window, "DistanceTable") + " | " + label_text(window, "LblDistanceContent"))
                              .toStdString();
                test::WindowDriver::click(window, "Save");
            });
        });
        d.expect("Open Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "region.006"); });
        d.expect("is not the matrix", [&](QWidget* box) {
            refusal = test::dialog_words(box);
            d.picture(box->grab().toImage(), "tells-04-map-set-named-for-a-table.png");
            test::WindowDriver::press(box, "OK");
        });
        d.choose("MainProjEdit");
        EXPECT_TRUE(d.all_answered()) << d.unanswered_account();
    });
    EXPECT_EQ(status, 0);
    for (const char* words :
         {"/region.006 is not the matrix of a distance table.", "Please choose its matrix REGION.011."})
        EXPECT_NE(refusal.find(words), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("damaged"), std::string::npos) << refusal;
    EXPECT_EQ(refused, " | No content");
}

// Show Topology with direction indicators, replayed from the menu over a
// line map: the arrowhead of an edge that bends lies along the segment of
// its middle and points along it (right), and an edge one pixel long, whose
// middle has no direction, gets none, here or at the map's origin.
TEST_F(MainRoad, DirectionArrowsPointAlongTheSegmentTheyStandOn)
{
    std::string bna = ws.file("bends.bna");
    std::string set = ws.file("bends.006");
    test::write_file(bna, "\"Bend\",-3\r\n0,0\r\n100,0\r\n100,90\r\n\"Dot\",-2\r\n200,0\r\n200.6,0\r\n");
    BNA2QV_line_effe(bna, set);
    ASSERT_EQ(shell.abort_flag, 0);
    std::string log = test::fixture_log("servicemodel_replay.flg", ws);
    log = log.substr(0, log.find("# MENU BUTTON"));
    log += "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open map file\r\n"
           "     # FILE NAME:\r\n        bends.006\r\n     # FOLDER NAME:\r\n        " +
           ws.str() +
           "/\r\n# END FILE OPEN SECTION\r\n"
           "# BEGIN VIEW SECTION\r\n     # VIEW OPTION:\r\n        zoom in and erase\r\n"
           "     # X-MINIMUM:\r\n        -10\r\n     # Y-MINIMUM:\r\n        -100\r\n"
           "     # X-MAXIMUM:\r\n        310\r\n     # Y-MAXIMUM:\r\n        200\r\n"
           "     # REFERENCE:\r\n        [Manual Zoom In]\r\n\r\n# END VIEW SECTION\r\n"
           "# BEGIN DRAW SECTION\r\n     # DRAW OPTION:\r\n        show topology\r\n"
           "     # TOPOLOGY OPTION:\r\n        direction indicators\r\n# END DRAW SECTION\r\n";
    test::write_file(ws.file("arrows.flg"), log);
    std::string lines;
    QImage map;
    QPoint middle;
    int origin_x = 0, short_x = 0, short_length = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        log_replay(d, "arrows.flg", "tells-06-arrows-report.png", lines);
        map = d.map_area();
        d.picture(d.window()->grab().toImage(), "tells-06-direction-arrows.png");
        // The middle of the bend lies on its first segment, at x 95; the
        // map picture stands on the page at its own place.
        const QPoint page = map_picture_rect().topLeft();
        middle = page + QPoint(world2screen_x(95.0f), world2screen_y(0.0f));
        origin_x = page.x() + world2screen_x(0.0f);
        short_x = page.x() + world2screen_x(200.0f);
        short_length = world2screen_x(200.6f) - world2screen_x(200.0f);
    });
    EXPECT_EQ(status, 0);
    ASSERT_NE(lines.find("processed successfully"), std::string::npos) << lines;
    const auto inked = [&](int x, int y) { return qGray(map.pixel(x, y)) < 128; };
    const int mx = middle.x(), my = middle.y();
    ASSERT_EQ(short_length, 1);
    int head = 0, below = 0, stray = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            head += inked(mx + dx, my + dy) && dx <= 1 && dx >= -9 && std::abs(dy) <= 3;
            below += inked(mx + dx, my + dy) && dy > 3;
            stray += inked(origin_x + dx, my + dy) + inked(short_x + dx, my + dy);
        }
    EXPECT_GE(head, 10) << "a head pointing right, its base 8 pixels left of the middle";
    EXPECT_EQ(below, 0) << "a head pointing up would reach below the middle";
    EXPECT_EQ(stray, 0) << "no head at the origin or at the short edge";
}

// Locations whose weights are large numbers of seven digits, as a table of
// areas holds them: a sum of their Singles drifts from the sum of the table.
void weighted_locations_write(const fs::path& folder)
{
    location_file_write(folder);
    const std::string path = (folder / "ZONES001.DBF").string();
    const dbase::Table zones(path);
    std::vector<dbase::Field> fields = zones.fields();
    fields.push_back(dbase::numeric_field("BIG", 14, 0));
    std::vector<std::vector<dbase::Value>> rows;
    const double weights[] = {2450321000, 1234567000, 987654300, 3141593000, 2718282000, 1414214000};
    for (std::int32_t k = 0; k < zones.record_count(); ++k) {
        rows.emplace_back();
        for (int f = 0; f < zones.field_count(); ++f)
            rows.back().push_back(zones.value(k, f));
        rows.back().push_back(weights[static_cast<std::size_t>(k) % std::size(weights)]);
    }
    dbase::TableWriter table((folder / "WEIGHTS.DBF").string(), fields);
    for (const auto& row : rows)
        table.append(row);
    table.commit();
    fs::rename(folder / "WEIGHTS.DBF", path);
}

// The gravity dialog shows a field's sum as Field Statistics does, the sum of
// the values the table holds, and does not widen when the field is picked.
TEST_F(MainRoad, TheGravityDialogShowsTheSumTheTableHolds)
{
    weighted_locations_write(ws.path());
    double sum = 0;
    {
        const dbase::Table zones(ws.file("ZONES001.DBF"));
        const int big = zones.field_index("BIG");
        for (std::int32_t k = 0; k < zones.record_count(); ++k)
            sum += std::get<double>(zones.value(k, big));
    }
    std::string info;
    std::string unit;
    int width_before = 0;
    int width_after = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "sums.fpf");
        // The project has no unit: the table's unit cannot be chosen, and
        // the dialog says where the project's is set.
        d.expect("Airline distance matrix creation", [&](QWidget* dialog) {
            auto* box = dialog->findChild<QWidget*>("AttrUnit");
            auto* hint = dialog->findChild<QLabel*>("UnitHint");
            unit = std::string(box && box->isEnabled() ? "unit open" : "unit closed") + " | " +
                   (hint && hint->isVisible() ? hint->text().toStdString() : "no hint");
            d.picture(dialog->grab().toImage(), "tells-00-airline-unit.png");
            test::WindowDriver::press(dialog, "OK");
        });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
        d.choose("CreaTabl(0)");
        d.expect("doubly constrained gravity model", [&](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&, dialog] {
                width_before = dialog->width();
                combo_choose(dialog, "CBXattr_0", "BIG");
                QApplication::processEvents();
                width_after = dialog->width();
                info = label_text(dialog, "LBLinfo_0").toStdString();
                d.picture(dialog->grab().toImage(), "tells-02-gravity-sum.png");
                test::WindowDriver::click(dialog, "Cancel");
            });
        });
        d.choose("GravGravDoub");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find(". Sum: " + shown_text(sum)), std::string::npos) << info << " against " << shown_text(sum);
    EXPECT_NE(info.find("9.876543E+08 <= Actual Values <= 3.141593E+09"), std::string::npos) << info;
    EXPECT_EQ(width_after, width_before) << info;
    EXPECT_EQ(unit, "unit closed | The project's Measurement Unit is [Unknown]: to make the table in another unit, "
                    "choose a length unit for the project in File > Edit Project (tick a file under View Settings, "
                    "press Set, then pick the Measurement Unit).");
}

// Store Model Results asks the output rule at its Ok, before the model
// runs: the gravity model's own origin table as its interaction table, or
// the distance table as its matrix, is said and the dialog stays for another
// name; cancelled, nothing has run and nothing is written.
TEST_F(MainRoad, StoreModelResultsRefusesAHeldNameAtItsOkBeforeAnythingRuns)
{
    location_file_write(ws.path());
    std::vector<std::string> told;
    std::vector<bool> stayed;
    std::string origins_before;
    std::set<std::string> files_before;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "held.fpf");
        d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
        d.choose("CreaTabl(0)");
        origins_before = test::read_file(ws.file("ZONES001.DBF"));
        for (const auto& entry : fs::directory_iterator(ws.path()))
            files_before.insert(entry.path().filename().string());

        gravity_dialog_fill(d);
        d.expect("Store", [&](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&, dialog] {
                auto* table = dialog->findChild<QComboBox*>("CBXfiname(2)");
                auto* matrix = dialog->findChild<QComboBox*>("CBXfiname(3)");
                auto* store_matrix = dialog->findChild<QCheckBox*>("Store(3)");
                ASSERT_TRUE(table && matrix && store_matrix);
                table->setEditText("ZONES001.DBF");
                test::WindowDriver::click(dialog, "Command1");
                stayed.push_back(dialog->isVisible());
                table->setEditText("FREE0002.DBF");
                if (!store_matrix->isChecked())
                    store_matrix->click();
                matrix->setEditText("ZONES");
                test::WindowDriver::click(dialog, "Command1");
                stayed.push_back(dialog->isVisible());
                d.picture(dialog->grab().toImage(), "tells-03-store-refused.png");
                if (dialog->isVisible())
                    test::WindowDriver::click(dialog, "Cancel");
            });
        });
        for (int k = 0; k < 2; ++k)
            d.expect("Can't write", [&](QWidget* box) {
                told.push_back(test::dialog_words(box));
                test::WindowDriver::press(box, "OK");
            });
        d.choose("GravGravDoub");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stayed, (std::vector<bool>{true, true}));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(test::holds_across_breaks(told[0], "it would replace " + ws.file("ZONES001.DBF") +
                                                       ", the project's open Origin File"))
        << told[0];
    EXPECT_TRUE(test::holds_across_breaks(told[1], "it would replace " + ws.file("ZONES.010") +
                                                       ", the project's open Distance Table"))
        << told[1];
    // Nothing ran: the origin table as it was, no result file.
    EXPECT_EQ(test::read_file(ws.file("ZONES001.DBF")), origins_before);
    std::set<std::string> files_after;
    for (const auto& entry : fs::directory_iterator(ws.path()))
        files_after.insert(entry.path().filename().string());
    for (const std::string& name : files_after)
        EXPECT_TRUE(files_before.contains(name) || name.ends_with(".flg") || name == "runtime") << name;
}

// Analysis > Catchment Area Analysis > Pareto Dominance Set: Check with one
// field picked says why nothing can be listed; with two it lists the pair.
TEST_F(MainRoad, AParetoDominanceCheckOfOneFieldSaysWhy)
{
    location_file_write(ws.path());
    std::string told;
    int listed_for_one = -1;
    std::vector<std::string> listed_for_two;
    bool closed = false;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "domi.fpf");
        d.expect("Pareto Dominance",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES001.DBF"); });
        d.expect("Check Pareto Dominancy", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                auto* fields = window->findChild<QListWidget*>("List1");
                auto* lines = window->findChild<QListWidget*>("List2");
                ASSERT_NE(fields, nullptr);
                ASSERT_NE(lines, nullptr);
                ASSERT_GE(fields->count(), 2);
                window->findChild<QLineEdit*>("Text1")->setText("100");
                fields->item(0)->setSelected(true);
                d.expect("Select two fields or more", [&](QWidget* box) {
                    told = test::dialog_words(box);
                    d.picture(box->grab().toImage(), "tells-03-pareto-one-field.png");
                    test::WindowDriver::press(box, "OK");
                });
                test::WindowDriver::click(window, "cmdCheck");
                listed_for_one = lines->count();
                fields->item(1)->setSelected(true);
                test::WindowDriver::click(window, "cmdCheck");
                for (int i = 0; i < lines->count(); ++i)
                    listed_for_two.push_back(lines->item(i)->text().toStdString());
                d.picture(window->grab().toImage(), "tells-04-pareto-two-fields.png");
                window->close();
                closed = true;
            });
        });
        d.choose("AcceDomiPare");
        // The window stays beside the main window: the session waits for it.
        for (int wait = 0; wait < 3000 && !closed; ++wait) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(told.find("the check compares the selected fields two by two"), std::string::npos) << told;
    EXPECT_EQ(listed_for_one, 0);
    ASSERT_EQ(listed_for_two.size(), 1u);
    EXPECT_EQ(listed_for_two[0].rfind("POP", 0), 0u) << listed_for_two[0];
}

// Maps > Display Outlines & Locations of a file that lies wholly beyond the
// view: the person is told so and how to reach it, not left with a legend
// over an empty map.
TEST_F(MainRoad, AMapOutsideTheViewIsSaidToLieThere)
{
    location_file_write(ws.path());
    test::write_file(ws.file("far.bna"),
                     "\"Far\",5\r\n1000,1000\r\n1010,1000\r\n1010,1010\r\n1000,1010\r\n1000,1000\r\n");
    std::string told;
    std::string near_told = "none";
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "far.fpf");
        d.expect("Select Outlines / Location to Display",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "far.bna"); });
        first_class_pick(d);
        d.expect("lies outside the view", [&](QWidget* box) {
            told = test::dialog_words(box);
            d.picture(box->grab().toImage(), "tells-05-outside-the-view.png");
            d.picture(d.window()->grab().toImage(), "tells-06-outside-the-view-map.png");
            test::WindowDriver::press(box, "OK");
        });
        d.choose("MainDispOutl");
        // The region in view draws without a word.
        d.expect_always("lies outside the view", [&](QWidget* box) {
            near_told = test::dialog_words(box);
            test::WindowDriver::press(box, "OK");
        });
        outlines_display(d, "region.bna");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(told.find("far.bna lies outside the view: nothing of it could be drawn."), std::string::npos) << told;
    EXPECT_NE(told.find("Zoom Out or Undo Zoom in the Maps menu"), std::string::npos) << told;
    EXPECT_EQ(near_told, "none");
}

// Edit Project's boxes have no caption: an unticked box that can be ticked
// shows a white square, one that cannot the window's grey.
TEST_F(MainRoad, AnUntickedProjectBoxLooksAsOpenAsItIs)
{
    std::vector<int> open, shut; // lightness inside unticked squares
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "header.flg");
        d.expect("Edit Project", [&](QWidget* window) {
            test::WindowDriver::later(window, [&, window] {
                for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
                    if (!box->objectName().startsWith("Chk") || box->isChecked() || !box->isVisible())
                        continue;
                    QStyleOptionButton option;
                    option.initFrom(box);
                    const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                    const int lightness = box->grab().toImage().pixelColor(square.center()).lightness();
                    (box->isEnabled() ? open : shut).push_back(lightness);
                }
                d.picture(window->grab().toImage(), "project-boxes-open-and-shut.png");
                test::WindowDriver::click(window, "Cancel");
            });
        });
        d.choose("MainProjEdit");
    });
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(open.empty());
    ASSERT_FALSE(shut.empty());
    EXPECT_GT(*std::min_element(open.begin(), open.end()), *std::max_element(shut.begin(), shut.end()))
        << ::testing::PrintToString(open) << " " << ::testing::PrintToString(shut);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

using namespace window_road;

// File > Edit Project after a save: a click that opens the Import File
// dialog, Escape, then Save. Every reference of the project stays, in the
// program and in the project file (a report of a destination lost this way
// was not reproduced; this is the road it described).
TEST_F(MainRoad, AnEscapedChooserLosesNoReferenceOfTheProject)
{
    std::string before;
    std::string after;
    std::string origin, destination;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "escape.flg");
        before = test::read_file(ws.file("nc.fpf"));
        d.expect("Edit Project", [](QWidget* window) {
            test::WindowDriver::later(window, [window] {
                test::WindowDriver::click(window, "ImportFile");
                test::WindowDriver::click(window, "Save");
            });
        });
        d.expect("Open Import File", [](QWidget* files) {
            test::WindowDriver::later(files, [files] { qobject_cast<QDialog*>(files)->reject(); });
        });
        d.choose("MainProjEdit");
        after = test::read_file(ws.file("nc.fpf"));
        origin = path_filename(mapfiles.origin_file_path);
        destination = path_filename(mapfiles.destination_file_path);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(origin, "REGION01.DBF");
    EXPECT_EQ(destination, "REGION01.DBF");
    // The file names the same files as before, and the table the save added.
    const auto count = [](const std::string& text, const std::string& name) {
        int n = 0;
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
            ++n;
        return n;
    };
    for (const char* name : {"/region.bna", "/REGION.006", "/REGION01.DBF"})
        EXPECT_EQ(count(after, name), count(before, name)) << name;
    EXPECT_EQ(count(before, "/REGION01.DBF"), 2);
    EXPECT_EQ(count(after, "/REGION.011"), 1);
}

} // namespace
} // namespace qv
