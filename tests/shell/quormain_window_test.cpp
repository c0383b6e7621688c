// The main window on Qt's offscreen platform: the menu bar built from the
// menu tree, the map area showing the map picture, a submenu that opens
// through its title's handler, and pictures of both for a person to look at
// (build/screenshots).
#include "shell/quormain_window.h"

#include "shell/dialoglook_window.h"
#include "shell/frame.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <QAction>
#include <QRect>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <filesystem>

namespace qv {
namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics are gone by the time a static
    // application would be, once a window has been shown.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MainWindow : public test::ProgramTest {
protected:
    void SetUp() override
    {
        application();
        ProgramTest::SetUp();
        quormain_init();
    }
    static std::string screenshot(const QImage& image, const char* name)
    {
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        const std::string path = std::string(QUORVAN_SCREENSHOTS) + "/" + name;
        EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
        return path;
    }
};

QImage test_map()
{
    QImage map(300, 200, QImage::Format_RGB32);
    map.fill(Qt::white);
    QPainter painter(&map);
    painter.setBrush(QColor(40, 90, 200));
    painter.drawPolygon(QPolygon({{20, 20}, {280, 40}, {200, 180}, {40, 150}}));
    return map;
}

TEST_F(MainWindow, MenuBarMapAreaAndStatusStrip)
{
    HookOverride picture(map_picture_hook(), MapPictureSource(&test_map));
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();

    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        if (action->isVisible())
            titles << action->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Subset", "&Maps", "&Create", "&Graphs", "&Analysis", "&Models",
                                   "&Options", "&Help"}));
    EXPECT_EQ(window.item_action(menu_position("MainDispSele", 0))->menu(), nullptr);
    EXPECT_NE(window.item_action(menu_position("MainDispSele", 1))->menu(), nullptr);
    EXPECT_EQ(window.item_action(menu_position("MainProjNew"))->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_FALSE(window.item_action(menu_position("MainProjEdit"))->isEnabled());
    EXPECT_TRUE(window.item_action(menu_position("MainOptiIOmode", 0))->isChecked());
    ASSERT_NE(window.findChild<QObject*>("ProgressBar1"), nullptr);

    const QImage shot = window.grab().toImage();
    auto* surface = window.findChild<QLabel*>("DisplayWindow");
    ASSERT_NE(surface, nullptr);
    const QPoint inside = surface->mapTo(&window, QPoint(150, 100));
    EXPECT_EQ(shot.pixelColor(inside), QColor(40, 90, 200)) << "the map picture in the map area";
    screenshot(shot, "quormain.png");
}

TEST_F(MainWindow, AnEmptyMapAreaIsWhite)
{
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    auto* surface = window.findChild<QLabel*>("DisplayWindow");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->grab().toImage().pixelColor(100, 100), QColor(Qt::white));
    // The common look keeps it a picture's white, not the window's grey.
    CheckForm(&window);
    EXPECT_EQ(surface->grab().toImage().pixelColor(100, 100), QColor(Qt::white));
}

TEST_F(MainWindow, OpeningAMenuRunsItsTitleAndShowsItsItems)
{
    menu_item("MainProjOld", 1) = {"&1. /work/region.qpf", true, true, false};
    menu_item("FileSepMRU").visible = true;
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    QMenu* file = window.item_action(menu_position("MainFile"))->menu();
    ASSERT_NE(file, nullptr);
    const QRect title = window.menuBar()->actionGeometry(file->menuAction());
    file->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
    QApplication::processEvents();
    EXPECT_EQ(shell.current_command, "file");

    QStringList shown;
    for (QAction* action : file->actions())
        if (action->isVisible() && !action->isSeparator())
            shown << action->text();
    EXPECT_TRUE(shown.contains("&1. /work/region.qpf"));
    EXPECT_FALSE(shown.contains("2. Project"));
    EXPECT_EQ(shown.first(), "&New Project");
    EXPECT_EQ(shown.last(), "E&xit");

    // The open menu drawn over the window where it pops up.
    QImage shot = window.grab().toImage();
    QPainter painter(&shot);
    painter.drawImage(window.mapFromGlobal(file->pos()), file->grab().toImage());
    painter.end();
    screenshot(shot, "quormain_file_menu.png");
    file->hide();
}

TEST_F(MainWindow, AClickRunsTheItemsHandler)
{
    QuorMain window;
    window.item_action(menu_position("MainDispSele", 0))->trigger();
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Subsetting only possible when Map File, Origin File, Destination File or Flow File "
                                "is activated in the current project");
    EXPECT_EQ(shell.current_command, "subset");
}

TEST_F(MainWindow, WindowScalingIsOfferedOnlyForAMaximisedWindow)
{
    QuorMain window;
    window.showNormal();
    window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_FALSE(menu_item("MainOptiWind").enabled);
    EXPECT_FALSE(window.item_action(menu_position("MainOptiWind"))->isEnabled());
    window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    EXPECT_TRUE(menu_item("MainOptiWind").enabled);
    EXPECT_TRUE(window.item_action(menu_position("MainOptiWind"))->isEnabled());
}

TEST_F(MainWindow, ScaleWindowsGoesTo800By600AndBack)
{
    QuorMain window;
    window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    ui.screen_width = 24000; // 1600 x 1200 pixels
    ui.screen_height = 18000;
    window.item_action(menu_position("MainOptiWind"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(menu_item("MainOptiWind").checked);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.geometry(), QRect(400, 300, 800, 600));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.item_action(menu_position("MainOptiWind"))->isEnabled()) << "offered to undo";
    window.item_action(menu_position("MainOptiWind"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(menu_item("MainOptiWind").checked);
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainWindow, TheSplashShowsItsProgressUntilItIsClosed)
{
    const auto splash = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "qrvSplash")
                return widget;
        return static_cast<QWidget*>(nullptr);
    };
    splash_progress(50);
    ASSERT_NE(splash(), nullptr);
    auto* progress = splash()->findChild<QProgressBar*>("ProgressBar1");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->value(), 50);
    EXPECT_EQ(splash()->findChild<QLabel*>("lblVersion")->text(), "Version 7.4");
    screenshot(splash()->grab().toImage(), "splash.png");
    splash_progress(-1);
    EXPECT_EQ(splash(), nullptr);
}

TEST_F(MainWindow, ExitEndsTheEventLoopWithTheProgramsStatus)
{
    QuorMain window;
    window.show();
    shell.exit_status = 0;
    QTimer::singleShot(0, [&] { window.item_action(menu_position("FileExit"))->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(shell.current_command, "exit");
}

TEST_F(MainWindow, ACommandThatLeavesTheBusyPointerIsTidiedUp)
{
    QuorMain window;
    MenuCommandOverride busy("MainDispBitm", [](int) { pointer_busy(true); });
    window.item_action(menu_position("MainDispBitm"))->trigger();
    EXPECT_FALSE(ui.frame().busy_pointer);
    EXPECT_EQ(shell.status_prompt, 1);
}

} // namespace
} // namespace qv
