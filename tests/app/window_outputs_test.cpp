// The dialogs that name a command's outputs, at the main window.
#include "main_road.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>

namespace qv::window_road {
namespace {

// A click on a check box as a person makes it.
void box_click(QWidget* dialog, const char* name)
{
    QWidget* control = dialog->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name;
    // At its box, not the middle of its caption.
    test::WindowDriver::mouse_click(control, QPointF(8, control->height() / 2.0));
}

// Create > Tessellations: the check boxes choose the outputs and one OK
// names them, each save dialog once and in the workspace, and runs: the
// regular tiles as a BNA file and a map file set, the Voronoi cells as a
// map file set.
TEST_F(MainRoad, TheTessellationIsWrittenAtItsOneOk)
{
    location_file_write(ws.path());
    std::vector<std::string> saves;
    int options_shown = 0;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "tiles.fpf");
        const auto options = [&](QWidget* dialog, const char* length, std::vector<const char*> boxes,
                                 const std::string& picture) {
            ++options_shown;
            test::WindowDriver::later(dialog, [&d, dialog, length, boxes, picture] {
                if (auto* box = dialog->findChild<QLineEdit*>("Inrad"); box && box->isVisible()) {
                    box->setText(length);
                    Q_EMIT box->textEdited(box->text());
                }
                for (const char* name : boxes)
                    box_click(dialog, name);
                d.picture(dialog->grab().toImage(), picture);
                test::WindowDriver::click(dialog, "OK");
            });
        };
        const auto save = [&](const char* name, const std::string& picture) {
            return [&saves, &d, name, picture](QWidget* files) {
                saves.push_back(test::dialog_words(files) + " in " +
                                test::WindowDriver::file_dialog_folder(files).toStdString());
                d.picture(files->grab().toImage(), picture);
                test::WindowDriver::file_dialog_enter(files, name);
            };
        };
        d.expect("Tesselation  Parameters", [&](QWidget* dialog) {
            options(dialog, "2", {"BNA", "Map"}, "outputs-01-regular-options.png");
        });
        d.expect("Save Tessellation Results As", save("tiles.bna", "outputs-02-regular-save.png"));
        d.expect("completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("CreaTessRegu");
        d.expect("Create Voronoi Polygons",
                 [&](QWidget* dialog) { options(dialog, "", {"Map"}, "outputs-03-voronoi-options.png"); });
        d.expect("Save Tessellation Results As", save("cells.006", "outputs-04-voronoi-save.png"));
        d.expect("completed successfully", [](QWidget* box) { test::WindowDriver::press(box, "OK"); });
        d.choose("TessVoroOrig");
        // Nothing else comes: no dialog again after a name.
        d.expect_always("Tesselation", [&](QWidget* dialog) {
            ++options_shown;
            test::WindowDriver::press(dialog, "Cancel");
        });
        d.expect_always("Save Tessellation", [&](QWidget* files) {
            saves.push_back(test::dialog_words(files));
            QMetaObject::invokeMethod(files, "reject", Qt::QueuedConnection);
        });
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(options_shown, 2);
    EXPECT_EQ(saves, (std::vector<std::string>{"Save Tessellation Results As BNA File in " + ws.str(),
                                               "Save Tessellation Results As Quorvan File in " + ws.str()}));
    for (const char* name : {"tiles.bna", "tiles.006", "tiles.001", "cells.006", "cells.001"})
        EXPECT_TRUE(fs::exists(ws.file(name))) << name;
}

// Store Model Results at the window: the gravity model's estimations per
// origin and per destination named DUP1 and dup1 are refused naming both, and the
// dialog stays; the origin table's label field is named as such before it
// would be overwritten. Cancelled, nothing is written.
TEST_F(MainRoad, StoreModelResultsRefusesANameGivenTwice)
{
    location_file_write(ws.path());
    std::vector<std::string> told;
    std::vector<bool> stayed;
    std::string origins_before;
    const int status = run("/DIR " + ws.str(), [&](test::WindowDriver& d) {
        centres_project_new(d, "twice.fpf");
        d.expect("Airline distance matrix creation", [](QWidget* dialog) { test::WindowDriver::press(dialog, "OK"); });
        d.expect("Save Distance Table",
                 [](QWidget* files) { test::WindowDriver::file_dialog_enter(files, "ZONES.010"); });
        d.expect("add the distance matrix", [](QWidget* box) { test::WindowDriver::press(box, "Yes"); });
        d.choose("CreaTabl(0)");
        origins_before = test::read_file(ws.file("ZONES001.DBF"));
        gravity_dialog_fill(d);
        d.expect("Store", [&](QWidget* dialog) {
            test::WindowDriver::later(dialog, [&, dialog] {
                auto* origins = dialog->findChild<QComboBox*>("CBXfiname(0)");
                auto* destinations = dialog->findChild<QComboBox*>("CBXfiname(1)");
                ASSERT_TRUE(origins && destinations);
                for (const char* name : {"Store(0)", "Store(1)"}) {
                    auto* store = dialog->findChild<QCheckBox*>(name);
                    ASSERT_NE(store, nullptr) << name;
                    if (!store->isChecked())
                        store->click();
                }
                origins->setEditText("DUP1");
                destinations->setEditText("dup1");
                test::WindowDriver::click(dialog, "Command1");
                stayed.push_back(dialog->isVisible());
                d.picture(dialog->grab().toImage(), "outputs-05-store-twice.png");
                origins->setEditText("label");
                destinations->setEditText("Other1");
                test::WindowDriver::click(dialog, "Command1");
                stayed.push_back(dialog->isVisible());
                if (dialog->isVisible())
                    test::WindowDriver::click(dialog, "Cancel");
            });
        });
        d.expect("name one field", [&](QWidget* box) {
            told.push_back(test::dialog_words(box));
            d.picture(box->grab().toImage(), "outputs-06-store-twice-told.png");
            test::WindowDriver::press(box, "OK");
        });
        d.expect("already exists", [&](QWidget* box) {
            told.push_back(test::dialog_words(box));
            test::WindowDriver::press(box, "No");
        });
        d.choose("GravGravDoub");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stayed, (std::vector<bool>{true, true}));
    ASSERT_EQ(told.size(), 2u);
    for (const char* part :
         {"DUP1 and dup1 name one field:", "Attraction estimation per origin as new column in ZONES001.DBF",
          "Attraction estimation per destination as new column in ZONES001.DBF"})
        EXPECT_NE(told[0].find(part), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("It is the label field of the project's Origin File"), std::string::npos) << told[1];
    EXPECT_EQ(test::read_file(ws.file("ZONES001.DBF")), origins_before) << "nothing is written";
}

} // namespace
} // namespace qv::window_road
