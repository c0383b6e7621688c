// Every window keeps its controls inside its edges, the main window's status
// strip along its bottom, after it opens, after it grows and through the 800
// by 600 scaling. Runs on Qt's offscreen platform and, through
// tests/support/under_x.sh, on an X server when one can be started; pictures
// for a person to look at go to build/screenshots, named after the platform.
#include "distance/quortabl.h"
#include "project/logwriter.h"
#include "project/report_window.h"
#include "project/state.h"
#include "shell/dialoglook_window.h"
#include "shell/menutree.h"
#include "shell/quormain_window.h"
#include "shell/scaling.h"
#include "workspace/projectwindow.h"
#include "support/test_env.h"
#include "window_app.h"
#include "window_edges.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QStatusBar>

#include <filesystem>
#include <string>

namespace qv {
namespace {

// Shows the main window, a report window and two dialogs, and expects cut_controls to find no
// visible control that reaches past its parent or its window. check_grown makes that check twice,
// on the window as opened and again after enlarging it, and hands both states to keep, which saves
// a picture. The main window tests also compare the status strip's geometry with the window's,
// after plain resizes and after ScaleDown and ScaleUp. The dialogs are checked from a callback
// given to when_shown, which rejects the dialog once its checks are done.
class WindowEdges : public test::LookedWindowTest {
protected:
    static void keep(QWidget* window, const std::string& name)
    {
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        // The platform's name is part of the file name, so a run on another platform does not
        // overwrite these pictures: "main" becomes edges_main_offscreen.png on the offscreen one.
        const QString path = QString(QUORVAN_SCREENSHOTS) + "/edges_" + QString::fromStdString(name) + "_" +
                             QGuiApplication::platformName() + ".png";
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }
    // Checks `window` as it stands and again grown, keeping a picture of each.
    static void check_grown(QWidget* window, const std::string& name)
    {
        QApplication::processEvents();
        EXPECT_EQ(test::cut_controls(window), "")
            << name << " as it opens, " << window->width() << "x" << window->height();
        keep(window, name);
        const QSize opened = window->size();
        // A window with a capped or fixed size would not follow the resize, so the cap is lifted
        // first. The growth is added to the size it opened with: 640x480 becomes 800x600.
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->resize(opened + QSize(160, 120));
        QApplication::processEvents();
        EXPECT_EQ(test::cut_controls(window), "") << name << " grown to " << window->width() << "x" << window->height();
        keep(window, name + "_grown");
    }
};

TEST_F(WindowEdges, TheStatusStripRunsAlongTheMainWindowsBottom)
{
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    // The sizes go up and then below the first one, so the strip has to follow a shrinking window
    // as well as a growing one.
    for (const QSize size : {QSize(800, 600), QSize(1100, 800), QSize(640, 480)}) {
        window.resize(size);
        QApplication::processEvents();
        const QStatusBar* strip = window.statusBar();
        EXPECT_TRUE(strip->isVisible());
        // QRect::bottom() is the last row inside the rectangle, not the one after it: in a window
        // 600 high, a strip flush with the edge has its bottom at 599.
        EXPECT_EQ(strip->geometry().bottom(), window.height() - 1) << "at " << size.width() << "x" << size.height();
        EXPECT_EQ(strip->width(), window.width());
        EXPECT_GE(strip->height(), strip->sizeHint().height()) << "the strip's text is not cut";
        EXPECT_EQ(test::cut_controls(&window), "") << "at " << size.width() << "x" << size.height();
    }
    check_grown(&window, "main");
    window.close();
}

TEST_F(WindowEdges, TheScaledMainWindowKeepsItsStripWhole)
{
    QuorMain window;
    window.showMaximized();
    QApplication::processEvents();
    ScalableWindow* scalable = main_window_scaling_hook()();
    // An ASSERT, not an EXPECT, since the pointer is dereferenced next and the test must stop on
    // null.
    ASSERT_NE(scalable, nullptr);
    ScaleDown(*scalable, 1600 * 15, 1000 * 15);
    QApplication::processEvents();
    const QStatusBar* strip = window.statusBar();
    EXPECT_EQ(strip->geometry().bottom(), window.height() - 1) << window.width() << "x" << window.height();
    EXPECT_GE(strip->height(), strip->sizeHint().height());
    EXPECT_EQ(test::cut_controls(&window), "");
    keep(&window, "main_scaled");
    ScaleUp(*scalable);
    QApplication::processEvents();
    EXPECT_EQ(strip->geometry().bottom(), window.height() - 1) << window.width() << "x" << window.height();
    EXPECT_GE(strip->height(), strip->sizeHint().height());
    EXPECT_EQ(test::cut_controls(&window), "");
    keep(&window, "main_scaled_back");
    window.close();
}

TEST_F(WindowEdges, DialogsKeepTheirControlsInsideAsTheyGrow)
{
    project.report_print_save_visible = true;
    project.report_ok_caption = "&Ok";
    Quorreport report;
    report.show();
    check_grown(&report, "report");
    report.close();

    menubutton_dump("&Airline Distance");
    QuortablForm form;
    quortabl_init(form);
    // The first callback checks the dialog, the second opens it. The result is kept and expected
    // below because checks inside a callback that is not called would otherwise be missed without
    // a failure.
    const bool shown = test::when_shown(
        "Quortabl",
        [&](QWidget* dialog) {
            check_grown(dialog, "airline");
            static_cast<QDialog*>(dialog)->reject();
        },
        [&] { form_view("Quortabl")(form); });
    EXPECT_TRUE(shown);

    // The largest dialog, with its help text along the bottom.
    QuorProjectForm project_form;
    quorproject_init(project_form);
    const bool project_shown = test::when_shown(
        "QuorProject",
        [&](QWidget* dialog) {
            check_grown(dialog, "project");
            static_cast<QDialog*>(dialog)->reject();
        },
        [&] { form_view("QuorProject")(project_form); });
    EXPECT_TRUE(project_shown);
}

} // namespace
} // namespace qv
