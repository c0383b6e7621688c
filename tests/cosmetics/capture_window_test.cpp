// Windows of Qt in the capture collection: the kinds of their controls, the
// buttons hidden during a capture and shown again after it, and a closed
// window leaving the collection.
#include "cosmetics/capture_window.h"
#include "cosmetics/savewindow.h"
#include "support/widgets_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace qv {
namespace {

// Both tests work on real widgets, so the application has to exist before the first one is built.
// One passes controls to control_type_code and compares the letters. The other takes a dialog
// through the capture collection: added, found by part of its title, drawn without its buttons,
// restored and destroyed.
TEST(ControlTypeCode, QtClasses)
{
    test::application();
    QWidget window;
    auto* line = new QFrame(&window);
    line->setFrameShape(QFrame::HLine);
    auto* picture = new QLabel(&window);
    picture->setPixmap(QPixmap(4, 4));
    // Classes can share a letter: a text label and a list both give 'L', while a label holding a
    // pixmap gives 'P'. A progress bar gives '?', and a timer, which is no widget, gives '\0'.
    const struct {
        const QObject* control;
        char code;
    } cases[] = {
        {new QTimer(&window), '\0'},
        {new QComboBox(&window), 'B'},
        {new QPushButton(&window), 'C'},
        {new QLabel("text", &window), 'L'},
        {line, 'N'},
        {new QListWidget(&window), 'L'},
        {new QAction(&window), 'M'},
        {picture, 'P'},
        {new QCheckBox(&window), 'H'},
        {new QLineEdit(&window), 'T'},
        {new QProgressBar(&window), '?'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(control_type_code(c.control), c.code) << c.control->metaObject()->className();
}

TEST(CaptureWidget, ButtonsHiddenForTheCaptureOnly)
{
    test::application();
    auto chart = std::make_unique<QDialog>();
    chart->setWindowTitle("Trip length chart");
    chart->resize(200, 120);
    auto* save = new QPushButton("&Save", chart.get());
    auto* print = new QPushButton("&Print", chart.get());
    print->move(100, 0);
    chart->show();
    print->hide();
    const int index = add_capture_widget(chart.get());
    EXPECT_EQ(window_by_title("trip length"), index);

    const CaptureWindow& window = capture_windows().at(static_cast<std::size_t>(index));
    // The returned function undoes the hiding, so it runs only after whole() has drawn the dialog.
    std::function<void()> show_again = window.hide_buttons();
    EXPECT_FALSE(save->isVisible());
    const QImage picture = window.whole();
    EXPECT_EQ(picture.size(), chart->size());
    show_again();
    EXPECT_TRUE(save->isVisible());
    EXPECT_FALSE(print->isVisible()) << "a button hidden before stays hidden";

    // Destroying the dialog is enough to remove its entry, so the reference taken above is not
    // used from here on.
    chart.reset();
    EXPECT_EQ(window_by_title("trip length"), -1);
    EXPECT_EQ(window_by_title(""), 0) << "an empty title matches the first window, the main window";
}

} // namespace
} // namespace qv
