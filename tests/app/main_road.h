// What the main-road tests share: the program started at its real main
// window on a copy of the sample, and the gestures a person makes there.
#pragma once

#include "window_driver.h"

#include "support/test_env.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QApplication;

namespace qv {

std::filesystem::path sample_folder();
// The sample's inputs and log, copied into `folder`.
void sample_copy(const std::filesystem::path& folder);
// The one application of the tests, on an 804 x 650 screen.
QApplication& application();

class MainRoad : public ::testing::Test {
protected:
    void SetUp() override;

    // Starts the program as main() does with a display, runs `script` once
    // its window is up and waits for events, then chooses File > Exit.
    int run(const std::string& arguments, const std::function<void(test::WindowDriver&)>& script);
    // Starts the program as main() does for "/RUN" on a display, with the
    // log `log` of the workspace, and answers its dialogs as `expect`
    // queues them.
    int watch(const std::function<void(test::WindowDriver&)>& expect, const std::string& log = "region.flg");

    test::TempFolder ws;
    std::optional<test::EnvironmentValue> runtime;

private:
    // What every run leaves for the test: unexpected dialogs, prompts that
    // name absent buttons, faint texts.
    static void check_driver(const test::WindowDriver& driver);
};

// Pixels that are not white.
int marked(const QImage& image);
// The report window of a replay from the menu: once its run has ended and
// it offers Ok, pictured, its lines added to `lines`, and closed.
void report_when_done(test::WindowDriver& d, QWidget* report, const std::string& picture, std::string& lines);
// A box dragged with the left button over the map area, as a person does.
void drag(test::WindowDriver& d, QPoint from, QPoint to);
// A click with the left button on the map area, as a person clicks.
void click_at(test::WindowDriver& d, QPoint at);
// The symbology picker's first class offered, clicked once the handler has
// returned.
void first_class_click(QWidget* picker);
// The symbology picker: the first class offered.
void first_class_pick(test::WindowDriver& d);
// Maps > Display Outlines & Locations: `typed` in the file dialog, then the
// first symbol class offered.
void outlines_display(test::WindowDriver& d, const QString& typed, bool* picker_below_menus = nullptr);
// A location table as a person brings it: the sample's centres with the
// people living and working there, as ZONES001.DBF of `folder`.
void location_file_write(const std::filesystem::path& folder);
// File > Edit Project: the reference label `label` clicked, `file` chosen in
// the dialog titled with `title`, and the project saved.
void reference_choose(test::WindowDriver& d, const QString& label, const std::string& title, const QString& file);

} // namespace qv
