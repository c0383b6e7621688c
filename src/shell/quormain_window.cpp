// Main window frame of the interactive run.
#include "shell/quormain_window.h"
#include "shell/menureplay.h"

#include "shell/cmdline.h"
#include "shell/dialoglook_window.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "shell/scaling.h"
#include "shell/scrollbox_window.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "platform/busy_yield.h"
#include "platform/codepage.h"
#include "platform/control_kind.h"
#include "platform/run_error.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QStatusBar>

#include <functional>
#include <memory>
#include <utility>

namespace qv {

namespace quormain_window_detail {
namespace {

// The main window while it exists; captures grab it when it is on screen.
QuorMain* live_window = nullptr;

const bool grab_filled = main_window_grab_hook().fill([] {
    if (!live_window || !live_window->isVisible() || live_window->isMinimized())
        return WindowShot{};
    // A capture in the middle of a command shows what it has drawn.
    live_window->map_area_show();
    return WindowShot{live_window->grab().toImage(), live_window->isMaximized(), live_window->map_area_grab()};
});

const bool area_filled = register_map_area_refresh([] {
    if (live_window && live_window->isVisible())
        live_window->map_area_show();
});

// The drawing surface: hands the mouse to the map view and shows what it
// changed on the page; a press or release may have run a command, which
// brings the menus up to date too.
class MapSurface final : public QLabel {
public:
    MapSurface(QWidget* parent, std::function<void(MapMouse)> shown) : QLabel(parent), shown_(std::move(shown)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override { pass(MapMouse::down, event); }
    void mouseMoveEvent(QMouseEvent* event) override { pass(MapMouse::move, event); }
    void mouseReleaseEvent(QMouseEvent* event) override { pass(MapMouse::up, event); }

private:
    void pass(MapMouse kind, QMouseEvent* event)
    {
        if (!map_mouse_hook())
            return;
        const QPointF at = event->position();
        map_mouse_hook()(kind, static_cast<int>(event->buttons()), static_cast<float>(at.x()),
                         static_cast<float>(at.y()));
        shown_(kind);
    }
    std::function<void(MapMouse)> shown_;
};

// The Help menu while a command works: the keys that would move on to the
// next title of the menu bar do nothing, as that title takes no input then.
class HelpAlone final : public QObject {
public:
    explicit HelpAlone(QObject* menu) : QObject(menu) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && busy_yielding()) {
            const int key = static_cast<const QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The controls of the main window as its scaling sees them: the named
// widgets in creation order, without the inner parts of the viewport.

class MainWindowScalable final : public ScalableWindow {
public:
    explicit MainWindowScalable(QuorMain& window) : window_(window)
    {
        for (QWidget* control : window.findChildren<QWidget*>()) {
            if (control->objectName().isEmpty() || inside_viewport(control))
                continue;
            controls_.push_back(control);
        }
    }
    int control_count() const override { return static_cast<int>(controls_.size()); }
    ScaleControl control(int index) const override
    {
        const QWidget* w = controls_[static_cast<std::size_t>(index)];
        const QRect g = w->geometry();
        return {control_kind(w),           from_qstring(w->objectName()), double(g.x() * twips),  double(g.y() * twips),
                double(g.width() * twips), double(g.height() * twips),    w->font().pointSizeF(), false};
    }
    void control_set(int index, const ScaleControl& c) override
    {
        QWidget* w = controls_[static_cast<std::size_t>(index)];
        w->setGeometry(pixels(c.left), pixels(c.top), pixels(c.width), pixels(c.height));
        if (c.font_size > 0) {
            QFont font = w->font();
            font.setPointSizeF(c.font_size);
            w->setFont(font);
        }
    }
    WindowPlace place() const override
    {
        const QRect g = window_.geometry();
        return {double(g.x() * twips), double(g.y() * twips), double(g.width() * twips), double(g.height() * twips),
                window_.isMinimized()   ? 1
                : window_.isMaximized() ? 2
                                        : 0};
    }
    void place_set(const WindowPlace& place) override
    {
        if (place.state == 2) {
            window_.showMaximized();
            return;
        }
        window_.showNormal();
        window_.setGeometry(pixels(place.left), pixels(place.top), pixels(place.width), pixels(place.height));
    }
    void maximise_button(bool enabled) override
    {
        const bool shown = window_.isVisible();
        window_.setWindowFlag(Qt::WindowMaximizeButtonHint, enabled);
        if (shown)
            window_.show();
    }

private:
    static constexpr int twips = 15;
    static int pixels(double value) { return static_cast<int>(value / twips + 0.5); }
    static bool inside_viewport(const QWidget* control)
    {
        for (const QWidget* up = control->parentWidget(); up; up = up->parentWidget())
            if (up->objectName() == "ScrollBox1")
                return control->objectName() != "DisplayWindow";
        return false;
    }

    QuorMain& window_;
    std::vector<QWidget*> controls_;
};

// A window besides the main one that is still up after a command: a
// panel that waits without blocking, which keeps its own prompt.
bool other_window_open()
{
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w != live_window && w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            return true;
    }
    return false;
}
const bool scaling_filled = main_window_scaling_hook().fill([]() -> ScalableWindow* {
    static std::unique_ptr<MainWindowScalable> adapter;
    if (!live_window)
        return nullptr;
    adapter = std::make_unique<MainWindowScalable>(*live_window);
    return adapter.get();
});

} // namespace
} // namespace quormain_window_detail

QuorMain::QuorMain()
{
    quormain_window_detail::live_window = this;
    setObjectName("QuorMain");
    setWindowTitle(to_qstring(shell.quormain.caption));
    resize(800, 600);
    scroll_ = new ScrollBox(this);
    scroll_->setObjectName("ScrollBox1");
    surface_ = new quormain_window_detail::MapSurface(scroll_, [this](MapMouse kind) {
        if (kind == MapMouse::move)
            picture_show();
        else
            refresh();
    });
    surface_->setObjectName("DisplayWindow");
    // Escape ends a wait for a picked map point.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [] {
        if (map_escape_hook())
            map_escape_hook()();
    });
    // While a command waits for the map, its clicks and Escape are all it takes.
    busy_input_open(surface_, &map_picture_waits);
    busy_input_open(escape, &map_picture_waits);
    surface_->setProperty("PictureBox", true);
    surface_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    surface_->setAutoFillBackground(true);
    QPalette white = surface_->palette();
    white.setColor(QPalette::Window, Qt::white);
    surface_->setPalette(white);
    scroll_->scrolled_control_set(surface_);
    setCentralWidget(scroll_);

    auto* progress = new QProgressBar(statusBar());
    progress->setObjectName("ProgressBar1");
    progress->setRange(0, 100);
    progress->setVisible(false);
    statusBar()->setObjectName("StatusBar1");
    // The selections on, beside the prompt: a subset made by one command
    // (a model run's too) changes what the next one draws.
    auto* subsets = new QLabel(statusBar());
    subsets->setObjectName("SubsetPanel");
    subsets->setVisible(false);
    statusBar()->addPermanentWidget(subsets);
    statusBar()->addPermanentWidget(progress);

    build_menus();
    // Help stays enabled while a command works, and so reachable: the menu
    // bar takes what is aimed at its Help title then, and nothing else.
    busy_input_open(menuBar(), [this](QObject* receiver, const QEvent* event) {
        return shell.quormain.help_enabled && (!event || help_title_input(receiver, *event));
    });
    refresh();
}

bool QuorMain::help_title_input(QObject* receiver, const QEvent& event) const
{
    QAction* help = item_action(menu_position("MainHelp"));
    if (receiver != menuBar() || !help || !help->isEnabled())
        return false;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return menuBar()->actionAt(static_cast<const QMouseEvent&>(event).position().toPoint()) == help;
    case QEvent::Shortcut:
        return static_cast<const QShortcutEvent&>(event).key() == QKeySequence::mnemonic(help->text());
    default: return false;
    }
}

QuorMain::~QuorMain()
{
    if (quormain_window_detail::live_window == this)
        quormain_window_detail::live_window = nullptr;
}

void QuorMain::build_menus()
{
    const auto tree = menu_tree();
    actions_.assign(tree.size(), nullptr);
    std::vector<QMenu*> menus(tree.size(), nullptr);
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const MenuItemRecord& row = tree[i];
        const int position = static_cast<int>(i);
        QMenu* parent = row.parent >= 0 ? menus[static_cast<std::size_t>(row.parent)] : nullptr;
        QAction* action = nullptr;
        if (row.flags & menu_flag::submenu) {
            auto* menu = new QMenu(to_qstring(row.caption), parent ? static_cast<QWidget*>(parent) : menuBar());
            menus[i] = menu;
            action = menu->menuAction();
            if (parent)
                parent->addAction(action);
            else
                menuBar()->addAction(action);
            connect(menu, &QMenu::aboutToShow, this, [this, position] { run(&menu_open, position); });
        } else if (row.flags & menu_flag::separator) {
            action = parent->addSeparator();
        } else {
            action =
                parent ? parent->addAction(to_qstring(row.caption)) : menuBar()->addAction(to_qstring(row.caption));
            if (*row.shortcut) {
                action->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
                action->setShortcutContext(Qt::ApplicationShortcut);
                // Hidden items keep their keys: the window holds the action.
                addAction(action);
            }
            connect(action, &QAction::triggered, this, [this, position] { run(&menu_click, position); });
        }
        action->setObjectName(QString::fromLatin1(row.name) +
                              (row.index >= 0 ? QString("(%1)").arg(row.index) : QString()));
        actions_[i] = action;
        if (std::string_view(row.name) == "MainHelp")
            menus[i]->installEventFilter(new quormain_window_detail::HelpAlone(menus[i]));
    }
}

void QuorMain::run(void (*handler)(int), int position)
{
    // Inside a command's yield only Help gets here: its items show their
    // windows, while its title, which would start a menu trail in the log,
    // and the prompt and menus are the working command's.
    if (busy_yielding()) {
        if (handler == &menu_click)
            handler(position);
        return;
    }
    try {
        handler(position);
    } catch (const ProgramEnd& end) {
        // The orderly end has run; the event loop ends and main() returns.
        shell.exit_status = end.exit_status;
        QApplication::exit(end.exit_status);
        return;
    }
    // A command that ended with the busy pointer still set leaves the
    // window ready for the next one.
    if (shell.quormain.busy_pointer) {
        statusbar_change(prompt::idle);
        pointer_busy(false);
    }
    // With the command done and no window of its own left open, the
    // program waits for the next menu choice, whatever its last step said.
    if (!report_run_running() && shell.status_prompt != prompt::idle && !quormain_window_detail::other_window_open())
        statusbar_change(prompt::idle);
    refresh();
}

void QuorMain::refresh()
{
    const auto tree = menu_tree();
    const std::vector<MenuItemState>& state = menu_state();
    const FrameView& frame = shell.quormain;
    const std::vector<std::string> shown = menu_display_captions();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const MenuItemRecord& row = tree[i];
        const std::string name = row.name;
        bool enabled = state[i].enabled;
        if (row.parent < 0)
            enabled = enabled && (name == "MainHelp" ? frame.help_enabled : frame.menus_enabled);
        if (name == "MainGraph")
            enabled = enabled && frame.graphs_enabled;
        if (name == "MainFileInfo")
            enabled = enabled && frame.view_file_enabled;
        QAction* action = actions_[i];
        if (!(row.flags & menu_flag::separator))
            action->setText(to_qstring(shown[i]));
        action->setVisible(state[i].visible);
        action->setEnabled(enabled);
        if (!(row.flags & menu_flag::submenu)) {
            action->setCheckable(state[i].checked);
            action->setChecked(state[i].checked);
        }
    }
    setWindowTitle(to_qstring(frame.caption));
    if (auto* subsets = statusBar()->findChild<QLabel*>("SubsetPanel")) {
        subsets->setText(to_qstring(frame.subset_panel));
        subsets->setVisible(!frame.subset_panel.empty());
    }
    picture_show();
}

void QuorMain::picture_show()
{
    QImage picture = map_picture_hook() ? map_picture_hook()() : QImage();
    surface_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
    surface_fit();
}

void QuorMain::map_area_show()
{
    picture_show();
    surface_->repaint();
}

QImage QuorMain::map_area_grab() const
{
    // The page as shown, without the white beyond it.
    const QSize page = surface_->pixmap().isNull() ? QSize() : surface_->pixmap().size();
    if (page.isEmpty())
        return surface_->grab(QRect(QPoint(), scroll_->size())).toImage();
    return surface_->pixmap().toImage();
}

void QuorMain::surface_fit()
{
    // The page is white wherever the map picture does not reach.
    const QSize picture = surface_->pixmap().isNull() ? QSize() : surface_->pixmap().size();
    surface_->resize(picture.expandedTo(scroll_->size()));
}

void QuorMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    surface_fit();
    after_resize();
}

void QuorMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        after_resize();
}

void QuorMain::after_resize()
{
    if (switch_present(Switch::SHELL)) {
        if (!isMinimized())
            showMinimized();
        return;
    }
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    if (state == 1 || last_state_ == 1) {
        last_state_ = state;
        return;
    }
    // Maximised, the drawing surface takes the window's inner size and the
    // map view lays its next page out on it.
    if (state == 2 && map_page_resize_hook())
        map_page_resize_hook()(scroll_->width(), scroll_->height());
    MenuItemState& scaling = menu_item("MainOptiWind");
    scaling.enabled = scaling.checked || state != 0;
    if (!scaling.enabled) {
        scroll_->HScrollValue(scroll_->logic().HScrollMax());
        scroll_->VScrollValue(scroll_->logic().VScrollMax());
    }
    last_state_ = state;
    item_action(menu_position("MainOptiWind"))->setEnabled(scaling.enabled);
}

namespace quormain_window_detail {
namespace {
std::unique_ptr<QuorMain> shown_window;
} // namespace
} // namespace quormain_window_detail

namespace quormain_window_detail {
namespace {
// A window opened over a replay waits with its menus off: the replay's own
// text takes the status bar as it starts, and no idle prompt comes before it.
void window_open(bool for_replay)
{
    if (shown_window)
        return;
    dialog_look_install();
    shown_window = std::make_unique<QuorMain>();
    shell.quormain_loaded = true;
    if (switch_present(Switch::SHELL))
        shown_window->showMinimized();
    else
        shown_window->showMaximized();
    if (for_replay) {
        main_deactivate();
        return;
    }
    frame_refresh();
    statusbar_change(prompt::idle);
}
} // namespace
} // namespace quormain_window_detail

void quormain_show()
{
    quormain_window_detail::window_open(true);
    // No event loop runs during the replay: the window takes its maximised
    // size now, before the first page is laid out on it.
    busy_yield();
}

void quormain_close()
{
    quormain_window_detail::shown_window.reset();
    shell.quormain_loaded = false;
}

int quormain_run()
{
    quormain_window_detail::window_open(false);
    const int status = QApplication::exec();
    quormain_close();
    return status;
}

} // namespace qv
