// The main window on Qt's offscreen platform: the menu bar built from the
// menu tree, the map area showing the map picture, a submenu that opens
// through its title's handler, the map cosmetics shown, dragged and clicked
// with the mouse, and pictures of both for a person to look at
// (build/screenshots).
#include "shell/quormain_window.h"

#include "cosmetics/mapcosmetics.h"
#include "mapview/legend.h"
#include "mapview/mappage.h"
#include "mapview/mapobjects.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/state.h"
#include "shell/dialoglook_window.h"
#include "shell/frame.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "support/test_env.h"
#include "window_app.h"
#include "workspace/state.h"

#include <QAction>
#include <QRect>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// Drives the main window as a user would, through menu actions, mouse events and window states,
// and checks both the widgets and the program's shared state. Each test sets the menu tree, map
// objects or hooks first and then builds its own window, which reads them. Qt delivers shows,
// resizes and state changes through its event queue, so the tests process events before they look.
// Dialogs are answered by handlers queued beforehand, and messages are read back from the recorded
// interface events. A second fixture adds a map view with cosmetics and sends mouse events
// straight to the map surface.
class MainWindow : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // No widget can exist without a QApplication, so it comes before the rest of the setup;
        // quormain_init then runs on the state that the base fixture has prepared.
        test::application();
        ProgramTest::SetUp();
        quormain_init();
    }
    static std::string screenshot(const QImage& image, const char* name)
    {
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        const std::string path = std::string(QUORVAN_SCREENSHOTS) + "/" + name;
        // A picture that cannot be saved fails the test but lets its remaining checks run.
        EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
        return path;
    }
};

// The blue shape covers the point (150, 100), which the map area test samples, and leaves white
// around it.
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
    // Declared before the window and so destroyed after it: the window never outlives the picture
    // source it draws from.
    HookOverride picture(map_picture_hook(), MapPictureSource(&test_map));
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();

    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        if (action->isVisible())
            titles << action->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Subset", "&Maps", "&Create", "&Graphs", "&Analysis", "Mo&dels",
                                   "&Options", "&Help"}));
    // Entries that share a name are told apart by index: entry 0 is a plain command, while entry 1
    // opens a submenu.
    EXPECT_EQ(window.item_action(menu_position("MainDispSele", 0))->menu(), nullptr);
    EXPECT_NE(window.item_action(menu_position("MainDispSele", 1))->menu(), nullptr);
    EXPECT_EQ(window.item_action(menu_position("MainProjNew"))->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_FALSE(window.item_action(menu_position("MainProjEdit"))->isEnabled());
    EXPECT_TRUE(window.item_action(menu_position("MainOptiIOmode", 0))->isChecked());
    ASSERT_NE(window.findChild<QObject*>("ProgressBar1"), nullptr);

    const QImage shot = window.grab().toImage();
    auto* surface = window.findChild<QLabel*>("DisplayWindow");
    ASSERT_NE(surface, nullptr);
    // The shot covers the whole window, so the surface's own point (150, 100) has to be translated
    // into window coordinates before its pixel is read.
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
    // The recent project is entered in the menu tree before the window is built, so its caption
    // and visibility are there when the actions are made.
    menu_item("MainProjOld", 1) = {"&1. /work/region.qpf", true, true, false};
    menu_item("FileSepMRU").visible = true;
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    QMenu* file = window.item_action(menu_position("MainFile"))->menu();
    ASSERT_NE(file, nullptr);
    const QRect title = window.menuBar()->actionGeometry(file->menuAction());
    // popup returns at once, where exec would wait for a choice. Showing the menu is what runs the
    // title's handler, which sets the current command checked below.
    file->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
    QApplication::processEvents();
    EXPECT_EQ(shell.current_command, "file");

    QStringList shown;
    // Hidden entries and separators are left out, so the first and last texts are those a user
    // would see at the ends of the menu.
    for (QAction* action : file->actions())
        if (action->isVisible() && !action->isSeparator())
            shown << action->text();
    EXPECT_TRUE(shown.contains("&1. /work/region.qpf"));
    EXPECT_FALSE(shown.contains("2. Project"));
    EXPECT_EQ(shown.first(), "&New Project");
    EXPECT_EQ(shown.last(), "E&xit");

    // The open menu drawn over the window where it pops up.
    QImage shot = window.grab().toImage();
    // An open menu is a window of its own and is missing from the grab, so it is painted in at its
    // place on the screen. The painter has to end before the image is saved.
    QPainter painter(&shot);
    painter.drawImage(window.mapFromGlobal(file->pos()), file->grab().toImage());
    painter.end();
    screenshot(shot, "quormain_file_menu.png");
    file->hide();
}

TEST_F(MainWindow, AClickRunsTheItemsHandler)
{
    QuorMain window;
    // The window need not be shown, because trigger runs an enabled action directly. With no map
    // or flow file active, the handler answers with a message.
    window.item_action(menu_position("MainDispSele", 0))->trigger();
    const auto messages = ui.events(UiEvent::Kind::message);
    // Stops the test here if nothing was recorded, since messages[0] would otherwise read past the
    // end.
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
    // Tree and action are checked separately: the window has to update the menu state and then
    // carry it over to the Qt action.
    EXPECT_FALSE(menu_item("MainOptiWind").enabled);
    EXPECT_FALSE(window.item_action(menu_position("MainOptiWind"))->isEnabled());
    window.showMaximized();
    QApplication::processEvents();
    // The checks below mean something only if the platform really maximised the window.
    ASSERT_TRUE(window.isMaximized());
    EXPECT_TRUE(menu_item("MainOptiWind").enabled);
    EXPECT_TRUE(window.item_action(menu_position("MainOptiWind"))->isEnabled());
}

TEST_F(MainWindow, AMaximisedWindowsMapAreaIsThePageAndANormalOneKeepsIt)
{
    // Declared before the hook that writes to it by reference, so it is still there for any resize
    // reported while the window closes.
    std::vector<QSize> pages;
    HookOverride resized(map_page_resize_hook(), MapPageResize([&](int w, int h) { pages.emplace_back(w, h); }));
    QuorMain window;
    window.showNormal();
    window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_TRUE(pages.empty()) << "a normal window leaves the page as it is";
    window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    ASSERT_FALSE(pages.empty());
    auto* area = window.findChild<QWidget*>("ScrollBox1");
    ASSERT_NE(area, nullptr);
    // Maximising may report several sizes on the way; the last one has to fit the scroll area.
    EXPECT_EQ(pages.back(), area->size());
    // Wider than the normal window's 700 pixels, so the size comes from the maximised state.
    EXPECT_GT(pages.back().width(), 700);
}

TEST_F(MainWindow, TheMapAreaShowsWhatACommandHasDrawnBeforeItEnds)
{
    QColor fill = Qt::white;
    // The source reads fill by reference each time it is asked, so assigning a new colour changes
    // the next page without setting the hook again.
    HookOverride picture(map_picture_hook(), MapPictureSource([&] {
                             QImage page(200, 100, QImage::Format_RGB32);
                             page.fill(fill);
                             return page;
                         }));
    QuorMain window;
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    auto* surface = window.findChild<QLabel*>("DisplayWindow");
    ASSERT_NE(surface, nullptr);
    // In the middle of a command: no event loop runs, no menu refresh.
    fill = QColor(10, 120, 30);
    // No events are processed after this call, so the refresh itself must fetch the new page and
    // put it into the label; a repaint left in the queue would come too late.
    map_area_refresh();
    EXPECT_EQ(surface->pixmap().toImage().pixelColor(50, 50), fill);
    // The hook returns a function, which is called at once. The inner picture has the page's 200 x
    // 100 pixels, whatever the window's own size of 400 x 300.
    const WindowShot shot = main_window_grab_hook()();
    EXPECT_EQ(shot.inner.size(), QSize(200, 100)) << "the map area is the page as shown";
    EXPECT_EQ(shot.inner.pixelColor(50, 50), fill);
}

TEST_F(MainWindow, ScaleWindowsGoesTo800By600AndBack)
{
    QuorMain window;
    window.showMaximized();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized());
    // Screen sizes are in twips, 15 to a pixel. The window is centred: (1600 - 800) / 2 = 400 and
    // (1200 - 600) / 2 = 300 give the corner expected below.
    ui.screen_width = 24000; // 1600 x 1200 pixels
    ui.screen_height = 18000;
    window.item_action(menu_position("MainOptiWind"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(menu_item("MainOptiWind").checked);
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.geometry(), QRect(400, 300, 800, 600));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The window is no longer maximised, which would normally disable the item; while it is
    // checked it must stay enabled, or the scaling could not be undone.
    EXPECT_TRUE(window.item_action(menu_position("MainOptiWind"))->isEnabled()) << "offered to undo";
    window.item_action(menu_position("MainOptiWind"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(menu_item("MainOptiWind").checked);
    EXPECT_TRUE(window.isMaximized());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainWindow, TheSplashShowsItsProgressUntilItIsClosed)
{
    // splash_progress hands back no window, so the splash is looked up by object name among the
    // top-level widgets; a null pointer means that none exists.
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
    // A negative value closes the splash. No events run before the next check, so the window has
    // to be destroyed at once, not merely scheduled for deletion.
    splash_progress(-1);
    EXPECT_EQ(splash(), nullptr);
}

// The map window's page with a view of a 4 x 3 map, a north arrow and a
// scalebar; mouse events sent to the map area in pixels of the page.
class MapCosmeticsOnTheWindow : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The qualified name reaches the program's workspace record; inside a fixture plain
        // workspace is the test folder.
        qv::workspace.view_extent = {0, 0, 4, 3};
        // The view has to be in place before the arrow and scalebar are made, and both before the
        // window, so that its first page already shows them.
        ASSERT_EQ(view_apply(), ViewOutcome::applied);
        qv::workspace.project_record.map_unit = "Meters";
        map_objects.north_arrow_type = 1;
        northarrow_effe();
        menu_click(menu_position("MainOptiBord"));
        ASSERT_TRUE(map_objects.Arrow.Visible && map_objects.Scalebar.Visible);
        // Held as an optional so that it is built here, after the map state, and not together with
        // the fixture.
        window.emplace();
        window->resize(1000, 800);
        window->show();
        QApplication::processEvents();
        surface = window->findChild<QLabel*>("DisplayWindow");
        ASSERT_NE(surface, nullptr);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt lists the buttons still held after the event, so a release reports none while a press
        // or move reports the button.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), surface->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        // sendEvent delivers at once, so the handler has finished, along with any dialog it
        // opened, when this returns.
        QApplication::sendEvent(surface, &event);
    }
    void drag(QPoint from, QPoint to)
    {
        mouse(QEvent::MouseButtonPress, from);
        // A stop halfway makes the drag a real movement of several steps, not a jump from press to
        // release.
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }
    // Rounds to the nearest pixel: at 15 twips each, 100 twips are 6.67 pixels and give 7.
    static int px(double twips) { return static_cast<int>(std::lround(twips / twips_per_pixel)); }
    static QRect on_page(const CosmeticPicture& p, const QImage& image)
    {
        // Takes the size from the image instead of the record's twips, so a piece cut from the
        // page has exactly the image's pixels and the two can be compared directly.
        return {QPoint(px(p.Left), px(p.Top)), image.size()};
    }
    // Reads the label's pixmap, not the screen, so no repaint is needed after a mouse event.
    QImage shown() const { return surface->pixmap().toImage(); }
    // The page point of a map point.
    static QPoint page_point(float x, float y)
    {
        // The map picture's corner on the page is in twips and is converted first; the map point's
        // position inside the picture is already in pixels.
        return {px(mapview.layout.map_left) + world2screen_x(x), px(mapview.layout.map_top) + world2screen_y(y)};
    }
    // The logged value line after `key`, as a number.
    static double logged(const std::string& log, const std::string& key)
    {
        const std::size_t at = log.find(key);
        // ASSERT cannot be used in a function that returns a value, so a missing key is recorded
        // as a failure and the next line returns 0 instead of searching from an invalid position.
        EXPECT_NE(at, std::string::npos) << key << "\n" << log;
        // Skips to the line after the key; stod ignores the indent in front of the number and
        // stops at the line end.
        return at == std::string::npos ? 0 : std::stod(log.substr(log.find('\n', at) + 1));
    }
    std::optional<QuorMain> window;
    QLabel* surface = nullptr;
};

TEST_F(MapCosmeticsOnTheWindow, TheArrowIsDraggedLoggedAndReplayedToTheSamePlace)
{
    QRect arrow = on_page(map_objects.Arrow, map_objects.arrow_image);
    EXPECT_EQ(shown().copy(arrow), map_objects.arrow_image) << "the arrow on the page";
    // One pixel is trimmed on every side of both pictures, because on the page the border covers
    // the image's edge.
    EXPECT_EQ(shown().copy(on_page(map_objects.Scalebar, map_objects.scalebar_image).adjusted(1, 1, -1, -1)),
              map_objects.scalebar_image.copy(map_objects.scalebar_image.rect().adjusted(1, 1, -1, -1)))
        << "the scalebar inside its border";

    const QPoint target = page_point(2.5f, 1.5f);
    // The log is open from before the press until after the release, so it holds the click and the
    // move as one recording.
    log_open();
    mouse(QEvent::MouseButtonPress, arrow.center());
    mouse(QEvent::MouseMove, target);
    // While the button is held an outline follows the mouse; the arrow stays.
    QRect outline(QPoint(), arrow.size());
    outline.moveCenter(target);
    // Counts black pixels along the outline's top edge. The line is dotted, so a third is enough:
    // 13 of the arrow's 40 pixels.
    int dots = 0;
    for (int x = outline.left(); x <= outline.right(); ++x)
        dots += shown().pixelColor(x, outline.top()) == QColor(Qt::black);
    EXPECT_GE(dots, outline.width() / 3) << "a dotted outline";
    // The recorded position must not change before the release; until then only the outline moves.
    EXPECT_EQ(on_page(map_objects.Arrow, map_objects.arrow_image), arrow);
    mouse(QEvent::MouseButtonRelease, target);
    const std::string log = log_close();

    // Its centre on the drop point, and the page shows it there.
    EXPECT_NEAR(map_objects.Arrow.Left + map_objects.Arrow.Width / 2, target.x() * twips_per_pixel, 1);
    // The tolerance is one twip, much finer than a pixel, so the centre has to be computed from
    // the drop point without rounding to whole pixels.
    EXPECT_NEAR(map_objects.Arrow.Top + map_objects.Arrow.Height / 2, target.y() * twips_per_pixel, 1);
    arrow = on_page(map_objects.Arrow, map_objects.arrow_image);
    EXPECT_EQ(shown().copy(arrow), map_objects.arrow_image);
    screenshot(window->grab().toImage(), "quormain_cosmetics.png");

    // The press alone logs a click line, and the move section has to follow it directly; the
    // replay below depends on that order.
    EXPECT_NE(log.find("# OBJECT CLICK: North Arrow\r\n# BEGIN OBJECT MOVE SECTION"), std::string::npos) << log;
    EXPECT_NE(log.find("# OBJECT:\r\n        North Arrow"), std::string::npos) << log;
    // The upper left corner in map units: half the arrow up and left of the drop point.
    const float pixel_x = mapview.view_transform.view_x_scale, pixel_y = mapview.view_transform.view_y_scale;
    // The arrow is 40 x 60 pixels, so its corner lies 20 pixel widths left of 2.5 and 30 pixel
    // heights above 1.5. Map y grows upwards, hence the plus for the top.
    EXPECT_NEAR(logged(log, "# OBJECT LEFT:"), 2.5 - 20 * pixel_x, 1.5 * pixel_x);
    EXPECT_NEAR(logged(log, "# OBJECT TOP:"), 1.5 + 30 * pixel_y, 1.5 * pixel_y);

    const CosmeticPicture dropped = map_objects.Arrow;
    // Puts the arrow in the corner, so that only a working replay can bring it back.
    map_objects.Arrow.Left = map_objects.Arrow.Top = 0;
    replay_from_menu(log); // the click line passed over, the move replayed
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The log holds map units, and converting there and back may cost up to a pixel.
    EXPECT_NEAR(map_objects.Arrow.Left, dropped.Left, twips_per_pixel);
    EXPECT_NEAR(map_objects.Arrow.Top, dropped.Top, twips_per_pixel);
}

TEST_F(MapCosmeticsOnTheWindow, DropsLandOnTheMapOrTheCosmeticsAndNowhereElse)
{
    // A copy, because the scalebar's record changes with each drop while its width and height are
    // needed until the end.
    const CosmeticPicture bar = map_objects.Scalebar;
    const QRect arrow = on_page(map_objects.Arrow, map_objects.arrow_image);
    // A short drag stays over the scalebar itself: it moves by the mouse's step.
    const QPoint grip = on_page(bar, map_objects.scalebar_image).center();
    // Gripped at its centre, the bar's centre follows the mouse exactly, 4 pixels right and 3 up.
    drag(grip, grip + QPoint(4, -3));
    EXPECT_NEAR(map_objects.Scalebar.Left + bar.Width / 2, (grip.x() + 4) * twips_per_pixel, 1);
    EXPECT_NEAR(map_objects.Scalebar.Top + bar.Height / 2, (grip.y() - 3) * twips_per_pixel, 1);

    // Dropped beside the map picture (the page's margin): it stays.
    const CosmeticPicture before = map_objects.Scalebar;
    log_open();
    // The point (2, 2) lies in the page's margin, outside the map picture and off both cosmetics,
    // so the drop is refused.
    drag(on_page(before, map_objects.scalebar_image).center(), QPoint(2, 2));
    const std::string log = log_close();
    EXPECT_DOUBLE_EQ(map_objects.Scalebar.Left, before.Left);
    EXPECT_DOUBLE_EQ(map_objects.Scalebar.Top, before.Top);
    // A refused drop must leave no move section, or a replay would carry out a move that never
    // happened. A click line may still be there, so the search is for the move alone.
    EXPECT_EQ(log.find("OBJECT MOVE"), std::string::npos) << log;

    // Dropped onto the arrow: centred on the point under the mouse.
    drag(on_page(map_objects.Scalebar, map_objects.scalebar_image).center(), arrow.center());
    // The arrow's area is a valid place to drop on even if the map does not lie under it, and
    // cosmetics may overlap.
    EXPECT_NEAR(map_objects.Scalebar.Left + bar.Width / 2, arrow.center().x() * twips_per_pixel, 1);
    EXPECT_EQ(on_page(map_objects.Arrow, map_objects.arrow_image), arrow) << "the arrow stays";
}

TEST_F(MapCosmeticsOnTheWindow, ClicksOnTextsAndRightClicksOpenTheirDialogs)
{
    mapview.legend_count = 1;
    // Legend entries are numbered from 1, so one entry needs two slots and slot 0 is left alone.
    mapview.legend_entries.resize(2);
    mapview.legend_entries[1].text = "Zones";
    legend_resize();
    menu_click(menu_position("OptiMapCTitl"));
    // The title and legend were changed in the program's state, so the page is drawn again before
    // the text rectangles are read and their pixels checked.
    window->refresh();
    const QRect title = map_title_rect(), heading = legend_title_rect(), entry = legend_text_rect(1);
    // An empty rectangle would leave nothing to scan and no real point to click.
    ASSERT_FALSE(title.isEmpty() || heading.isEmpty() || entry.isEmpty());
    for (const QRect& text : {title, heading, entry}) {
        bool inked = false;
        // Looks through the first 40 columns of the text's rectangle and stops at the first pixel
        // that is not white.
        for (int x = text.left(); x < text.left() + 40 && !inked; ++x)
            for (int y = text.top(); y <= text.bottom() && !inked; ++y)
                inked = shown().pixelColor(x, y) != QColor(Qt::white);
        EXPECT_TRUE(inked) << "a text drawn at " << text.x() << "," << text.y();
    }

    std::vector<std::string> captions;
    const auto edit = [&](const char* text) {
        // The answer is queued before the click because the dialog runs inside the mouse event.
        // The new text is captured by value, as the handler runs after edit has returned; captions
        // is shared by reference to collect every dialog in order.
        ui.queue_form("Quortext", [&captions, text](ModalForm& f) {
            auto& form = dynamic_cast<QuortextForm&>(f);
            captions.push_back(form.Caption + ": " + form.Text1);
            form.Text1 = text;
            form.Command1_Click();
        });
    };
    log_open();
    edit("Commuting");
    mouse(QEvent::MouseButtonPress, title.topLeft() + QPoint(3, 3));
    mouse(QEvent::MouseButtonRelease, title.topLeft() + QPoint(3, 3));
    edit("Regions");
    mouse(QEvent::MouseButtonPress, entry.center());
    mouse(QEvent::MouseButtonRelease, entry.center());
    // Pressed on the heading, released elsewhere: no click.
    mouse(QEvent::MouseButtonPress, heading.center());
    // No dialog is queued for the heading, and the list below allows only the two earlier ones, so
    // a click counted here would show up.
    mouse(QEvent::MouseButtonRelease, QPoint(2, 2));
    const std::string log = log_close();
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Edit Map Title Text: ?? Map Title ??", "Edit Legend Entry Text: Zones"}));
    EXPECT_EQ(map_objects.MapTitle, "Commuting");
    EXPECT_EQ(mapview.legend_entries[1].text, "Regions");
    const std::size_t click = log.find("# LABEL CLICK: ");
    // A log without a click line fails too: both searches then give npos, which is not less than
    // itself.
    EXPECT_LT(click, log.find("Zones", click)) << log;

    // The right button on the arrow opens its dialog.
    ui.queue_form("QuorNorth", [](ModalForm& f) {
        // Choice 0 means no arrow, and the command button confirms it, so the arrow is hidden when
        // the right click returns.
        auto& north = dynamic_cast<QuorNorthForm&>(f);
        north.Arropt_Click(0);
        north.Command1_Click();
    });
    const QRect arrow = on_page(map_objects.Arrow, map_objects.arrow_image);
    mouse(QEvent::MouseButtonPress, arrow.center(), Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, arrow.center(), Qt::RightButton);
    EXPECT_FALSE(map_objects.Arrow.Visible);
    EXPECT_NE(shown().copy(arrow), map_objects.arrow_image) << "gone from the page";
}

TEST_F(MainWindow, ExitEndsTheEventLoopWithTheProgramsStatus)
{
    QuorMain window;
    window.show();
    shell.exit_status = 0;
    // The zero timer fires only once exec has started its loop; an exit asked for earlier would
    // have no loop to end. If the command did not end it, exec would not return.
    QTimer::singleShot(0, [&] { window.item_action(menu_position("FileExit"))->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(shell.current_command, "exit");
}

TEST_F(MainWindow, ACommandThatLeavesTheBusyPointerIsTidiedUp)
{
    QuorMain window;
    // The replacement handler sets the busy pointer and returns without clearing it, so the
    // cleanup can only come from the code that runs menu commands.
    MenuCommandOverride busy("MainDispBitm", [](int) { pointer_busy(true); });
    window.item_action(menu_position("MainDispBitm"))->trigger();
    EXPECT_FALSE(ui.frame().busy_pointer);
    EXPECT_EQ(shell.status_prompt, 1);
}

TEST_F(MainWindow, NoPromptOutlivesTheCommandThatShowedIt)
{
    QuorMain window;
    window.show();
    QApplication::processEvents();
    // The first case leaves the wait prompt behind, the second an open-dialog prompt; both clear
    // the pointer themselves, so the status text has to be reset even when the pointer is not
    // busy.
    const struct {
        const char* name;
        int prompt;
    } cases[] = {{"wait after a save", prompt::wait}, {"open dialog of a closed window", 37}};
    for (const auto& c : cases) {
        // Each override lasts for one pass of the loop, so it uses its own case and is gone before
        // the next is installed.
        MenuCommandOverride command("MainDispBitm", [&](int) {
            statusbar_change(c.prompt);
            pointer_busy(false);
        });
        window.item_action(menu_position("MainDispBitm"))->trigger();
        EXPECT_EQ(shell.status_panel, status_prompt_text(prompt::idle)) << c.name;
    }
    // A replay from the menu keeps its wait prompt to the end.
    shell.io_mode = io::batch_menu;
    MenuCommandOverride replay("MainDispBitm", [](int) { statusbar_change(prompt::wait); });
    window.item_action(menu_position("MainDispBitm"))->trigger();
    // In menu replay mode the end of one command is not the end of the work, so the usual return
    // to the idle prompt must not happen.
    EXPECT_EQ(shell.status_panel, status_prompt_text(prompt::wait));
    shell.io_mode = io::interactive;
}

} // namespace
} // namespace qv
