// Choices made at the main window that must count as made: a weight of
// numbers in a text field, a distance range answered No, option pairs that
// are pairs, and a pattern in a save dialog that is never a file name. Each
// run writes a Full log that the real program replays to the same result.
#include "main_road.h"

#include "platform/dbase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QRadioButton>

#include <map>

namespace qv {
namespace {

using namespace window_road;

// The values of `field` in `table`, by label.
std::map<std::string, double> field_by_label(const std::string& table, const std::string& field)
{
    std::map<std::string, double> out;
    const dbase::Table t(table);
    const int f = t.field_index(field);
    const int label = t.field_index("LABEL");
    for (std::int32_t k = 0; f >= 0 && label >= 0 && k < t.record_count(); ++k) {
        const dbase::Value v = t.value(k, f);
        if (const double* d = std::get_if<double>(&v))
            out[std::get<std::string>(t.value(k, label))] = *d;
    }
    return out;
}

// The region's SIZE (a text field of areas, as the conversion writes it)
// weighs the clients of an expansion that minimises the average distance,
// with no distance range: the model runs, reports no range, and the log
// replays to the same sites.
TEST_F(MainRoad, AnExpansionWeighsByATextFieldOfNumbersWithNoDistanceRange)
{
    std::string page3;
    std::string lines;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "nc.flg");
        d.expect("Expansion Model Wizard", [&](QWidget* wizard) {
            test::WindowDriver::later(wizard, [&, wizard] {
                test::WindowDriver::click(wizard, "optAlgor_2");
                test::WindowDriver::click(wizard, "cmdNext");
                combo_choose(wizard, "cboFieldWeight", "SIZE");
                wizard->findChild<QLineEdit*>("txtTop")->setText("3");
                test::WindowDriver::click(wizard, "cmdNext");
                // Page 3: the range's No, shown and clicked.
                auto* no = wizard->findChild<QRadioButton*>("optUse_0");
                ASSERT_NE(no, nullptr);
                test::WindowDriver::click(wizard, "optUse_0");
                page3 = std::string(no->isChecked() ? "No chosen" : "No not chosen") +
                        (wizard->findChild<QLineEdit*>("txtCoverDist")->isEnabled() ? ", range open" : "");
                d.picture(wizard->grab().toImage(), "choices-01-expansion-page3.png");
                test::WindowDriver::click(wizard, "cmdNext");
                wizard->findChild<QComboBox*>("cboFieldOut")->setEditText("BEST3");
                test::WindowDriver::click(wizard, "optIOmode_1");
                test::WindowDriver::click(wizard, "cmdFinish");
            });
        });
        d.expect("Progress Report", [&](QWidget* report) {
            report_when_done(d, report, "choices-02-expansion-report.png", lines);
        });
        d.choose("MainModelServ(1)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page3, "No chosen");
    EXPECT_EQ(lines.find("contains no positive values"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Maximum Distance: [None]"), std::string::npos) << lines;
    const std::map<std::string, double> sites = field_by_label(ws.file("REGION01.DBF"), "BEST3");
    EXPECT_EQ(sites.size(), 3u) << lines;
    const std::string log = test::read_file(ws.file("nc.flg"));
    EXPECT_NE(log.find("# DISTANCE RANGE:\r\n        [NONE]"), std::string::npos) << log;

    // The Full log again, by the real program in a folder of its own.
    test::TempFolder again;
    sample_copy(again.path());
    ASSERT_EQ(test::replay_program(again, "nc.flg", log_moved(log, ws.str(), again.str())), 0) << test::read_file(again.file("nc_run.txt"));
    if (std::getenv("QUORVAN_DIALOGS"))
        std::cout << log << test::read_file(again.file("nc_run.txt"));
    EXPECT_EQ(field_by_label(again.file("REGION01.DBF"), "BEST3"), sites);
}

// A weight field typed into the wizard's combo, not picked from its list, is
// that field: the target share's default and bound are those of the field
// picked. A typed name that is no field is refused by name.
TEST_F(MainRoad, AWeightFieldTypedIntoTheWizardIsThatField)
{
    std::vector<std::string> shares;
    std::string refusal;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "nc.flg");
        d.expect("Expansion Model Wizard", [&](QWidget* wizard) {
            test::WindowDriver::later(wizard, [&, wizard] {
                auto* weight = wizard->findChild<QComboBox*>("cboFieldWeight");
                auto* share = wizard->findChild<QLineEdit*>("txtCoverDist");
                ASSERT_NE(weight, nullptr);
                ASSERT_NE(share, nullptr);
                const auto page3 = [&] {
                    shares.push_back(share->text().toStdString() + " | " + share->toolTip().toStdString());
                    test::WindowDriver::click(wizard, "cmdBack");
                };
                // Add by target market share: optAlgor_5.
                test::WindowDriver::click(wizard, "optAlgor_5");
                test::WindowDriver::click(wizard, "cmdNext");
                weight->setEditText("size");
                test::WindowDriver::click(wizard, "cmdNext");
                d.picture(wizard->grab().toImage(), "choices-03-typed-weight-page3.png");
                page3();
                weight->setEditText("SIZ");
                test::WindowDriver::click(wizard, "cmdNext");
                combo_choose(wizard, "cboFieldWeight", "SIZE");
                test::WindowDriver::click(wizard, "cmdNext");
                page3();
                test::WindowDriver::click(wizard, "cmdCancel");
            });
        });
        d.expect("not found", [&](QWidget* box) {
            refusal = test::dialog_words(box);
            d.picture(box->grab().toImage(), "choices-04-typed-weight-refused.png");
            test::WindowDriver::press(box, "OK");
        });
        d.choose("MainModelServ(1)");
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[0], shares[1]) << "typed and picked alike";
    EXPECT_EQ(shares[0].rfind("0 |", 0), std::string::npos) << shares[0];
    EXPECT_NE(shares[0].find("Maximum Share = "), std::string::npos) << shares[0];
    EXPECT_NE(refusal.find("Field SIZ not found in REGION01.DBF"), std::string::npos) << refusal;
}

// File > New Project on the centres as origins and destinations, a Full
// log, and the roads converted and made the project's map.
void roads_project(test::WindowDriver& d, const char* log)
{
    centres_project_new(d, "roads.fpf");
    d.expect("Open Quorvan Log File", [log](QWidget* files) { test::WindowDriver::file_dialog_enter(files, log); });
    d.choose("MainOptiIOmode(3)");
    bna_convert(d, "roads.bna", "ROADS.006");
    reference_choose(d, "MapFile", "Map File", "ROADS.006");
    d.choose("MainProjEdit");
}

// Which of the network dialog's four options are set, in a word each.
std::string connect_and_direction(QWidget* dialog)
{
    std::string set;
    for (const char* name : {"Node", "OBline", "OByes", "OBno"}) {
        auto* option = dialog->findChild<QRadioButton*>(name);
        if (!option)
            return std::string("no ") + name;
        if (option->isChecked())
            set += (set.empty() ? "" : " ") + std::string(name);
    }
    return set;
}

// Create > Distance Matrices > Network Distance: Nodes and Lines are one
// pair, Yes and No another; Nodes and No are set at first, and a click on
// one pair leaves the other alone. The table is made by nodes, and the log
// replays to the same table.
TEST_F(MainRoad, TheNetworkDialogsConnectAndDirectionOptionsArePairs)
{
    location_file_write(ws.path());
    std::vector<std::string> seen;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        roads_project(d, "net.flg");
        d.expect("Network distance matrix creation", [&](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&, dialog] {
                seen.push_back(connect_and_direction(dialog));
                for (const char* name : {"OBline", "OByes", "Node", "OBno"}) {
                    test::WindowDriver::click(dialog, name);
                    seen.push_back(connect_and_direction(dialog));
                }
                d.picture(dialog->grab().toImage(), "choices-03-network-options.png");
                test::WindowDriver::click(dialog, "OK");
            });
        });
        d.expect("Save Distance Table", [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ROADS.010"); });
        d.expect_always("nearest network node", [](QWidget* box) { test::WindowDriver::press(box, "No"); });
        d.expect_always("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "No"); });
        d.choose("CreaTabl(1)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"Node OBno", "OBline OBno", "OBline OByes", "Node OByes", "Node OBno"}));
    const std::string header = test::read_file(ws.file("ROADS.010"));
    EXPECT_NE(header.find("nodes"), std::string::npos) << header;
    const std::string log = test::read_file(ws.file("net.flg"));
    EXPECT_NE(log.find("# CONNECT METHOD:\r\n        NODES\r\n"), std::string::npos) << log;

    test::TempFolder again;
    sample_copy(again.path());
    location_file_write(again.path());
    ASSERT_EQ(test::replay_program(again, "net.flg", log_moved(log, ws.str(), again.str())), 0) << test::read_file(again.file("net_run.txt"));
    EXPECT_EQ(log_moved(test::read_file(again.file("ROADS.010")), again.str(), ws.str()), header);
}

// A save dialog's name box and list filter as it came; then `pattern`
// typed and Save pressed: the dialog stays, asks for a name, and takes
// `name` next.
void pattern_then_name(QWidget* dialog, const QString& pattern, const QString& name, std::string& record,
                       const std::string& picture)
{
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    auto* edit = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    record = "proposed \"" + edit->text().toStdString() + "\" filter " + files->selectedNameFilter().toStdString();
    edit->setText(pattern);
    QMetaObject::invokeMethod(
        files,
        [files, edit, pattern, name, &record, picture] {
            edit->setText(pattern);
            QMetaObject::invokeMethod(files, "accept", Qt::DirectConnection);
            record += files->isVisible() ? "; stays, asking \"" + edit->placeholderText().toStdString() + "\"" +
                                               (files->focusWidget() == edit ? " with the focus" : " without the focus")
                                         : "; closed";
            test::WindowDriver::picture(files->grab().toImage(), picture);
            if (files->isVisible())
                test::WindowDriver::file_dialog_enter(files, name);
        },
        Qt::QueuedConnection);
}

// A pattern proposed or typed in a save dialog is never a file name:
// Voronoi Origins and Minimum Bounding Circle ask for a name and write under
// the name given, and the log replays to the same files.
TEST_F(MainRoad, APatternInASaveDialogFiltersAndAsksForAName)
{
    location_file_write(ws.path());
    std::string voronoi_dialog;
    std::string circle_dialog;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        roads_project(d, "pattern.flg");
        // Create > Voronoi (Thiessen) Polygons > Voronoi Origins, as a BNA file.
        d.expect("Create Voronoi Polygons", [&](QWidget* form) {
            test::WindowDriver::later(form, [form] {
                test::WindowDriver::click(form, "BNA");
                test::WindowDriver::click(form, "OK");
            });
        });
        d.expect("Save Tessellation Results As", [&](QWidget* files) {
            pattern_then_name(files, "*.BNA", "cells.bna", voronoi_dialog, "choices-04-voronoi-save.png");
        });
        d.expect("Tessellations completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("TessVoroOrig");
        // Create > Footprints > Minimum Bounding Circle from Origin File.
        d.expect("Set MBC parameters", [](QWidget* form) {
            test::WindowDriver::later(form, [form] {
                auto* field = form->findChild<QComboBox*>("Combo1_0");
                ASSERT_NE(field, nullptr);
                ASSERT_GT(field->count(), 0);
                field->setCurrentIndex(0);
                Q_EMIT field->textActivated(field->currentText());
                test::WindowDriver::click(form, "OK");
            });
        });
        d.expect("Save MBC Parameters", [&](QWidget* files) {
            pattern_then_name(files, "???????1.DBF", "circles", circle_dialog, "choices-05-circle-save.png");
        });
        d.expect("completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("CreaFoot(3)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(voronoi_dialog,
              "proposed \"\" filter BNA File Format (*.BNA); stays, asking \"Type a name for the file\" with the focus");
    EXPECT_EQ(circle_dialog,
              "proposed \"\" filter dBASE III (*.DBF) (???????1.DBF); stays, asking \"Type a name for the file\" with the focus");
    for (const auto& entry : fs::directory_iterator(ws.path()))
        EXPECT_EQ(entry.path().filename().string().find_first_of("*?"), std::string::npos) << entry.path();
    const std::string cells = test::read_file(ws.file("cells.bna"));
    EXPECT_NE(cells.find("\""), std::string::npos) << "the cells are written under the name given";
    ASSERT_TRUE(fs::exists(ws.file("CIRCLES1.DBF")));
    const std::string log = test::read_file(ws.file("pattern.flg"));

    test::TempFolder again;
    sample_copy(again.path());
    location_file_write(again.path());
    ASSERT_EQ(test::replay_program(again, "pattern.flg", log_moved(log, ws.str(), again.str())), 0)
        << test::read_file(again.file("pattern_run.txt"));
    EXPECT_EQ(test::read_file(again.file("cells.bna")), cells);
    const std::map<std::string, double> radii = field_by_label(ws.file("CIRCLES1.DBF"), "MBC_RADIUS");
    EXPECT_FALSE(radii.empty());
    EXPECT_EQ(field_by_label(again.file("CIRCLES1.DBF"), "MBC_RADIUS"), radii);
    for (const auto& entry : fs::directory_iterator(again.path()))
        EXPECT_EQ(entry.path().filename().string().find_first_of("*?"), std::string::npos) << entry.path();
}

// Create > Distance Matrices > Overwrite Intrazonal Distance with the
// region's LABEL, a field of words: refused by its type, the table and its
// header as they were.
TEST_F(MainRoad, IntrazonalDistancesFromAFieldOfWordsAreRefusedByItsType)
{
    std::string refusal;
    std::string header_before;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        region_project(d, "words.flg");
        header_before = test::read_file(ws.file("REGION.010"));
        d.expect("Overwriting Intrazonal Distances", [&d](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&d, dialog] {
                auto* fields = dialog->findChild<QListWidget*>("fieldlist");
                ASSERT_NE(fields, nullptr);
                const QList<QListWidgetItem*> label = fields->findItems("LABEL", Qt::MatchExactly);
                ASSERT_EQ(label.size(), 1);
                fields->setCurrentItem(label.front());
                d.picture(dialog->grab().toImage(), "choices-06-intrazonal-field.png");
                test::WindowDriver::click(dialog, "OK");
            });
        });
        d.expect("holds no numbers", [&](QWidget* box) {
            refusal = test::dialog_words(box);
            d.picture(box->grab().toImage(), "choices-07-intrazonal-refused.png");
            test::WindowDriver::press(box, "OK");
        });
        d.choose("CreaTabl(2)");
    });
    EXPECT_EQ(status, 0);
    EXPECT_NE(refusal.find("Field LABEL of REGION01.DBF is of type Text and holds no numbers"), std::string::npos)
        << refusal;
    EXPECT_EQ(test::read_file(ws.file("REGION.010")), header_before) << "no infield$ LABEL";

    // The refused command left nothing in its Full log, which replays to
    // the same table.
    const std::string log = test::read_file(ws.file("words.flg"));
    EXPECT_EQ(log.find("# OVERWRITE FIELD:"), std::string::npos) << log;
    test::TempFolder again;
    sample_copy(again.path());
    EXPECT_EQ(test::replay_program(again, "words.flg", log_moved(log, ws.str(), again.str())), 0);
    const std::string replayed_header = test::read_file(again.file("REGION.010"));
    EXPECT_FALSE(replayed_header.empty());
    EXPECT_EQ(replayed_header.find("LABEL"), std::string::npos) << replayed_header;
}

} // namespace
} // namespace qv
