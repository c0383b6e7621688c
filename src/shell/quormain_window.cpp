// Main window frame of the interactive run.
#include "shell/quormain_window.h"

#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "platform/codepage.h"
#include "platform/run_error.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

namespace qv {

QuorMain::QuorMain()
{
    setObjectName("QuorMain");
    setWindowTitle(to_qstring(shell.quormain.caption));
    resize(800, 600);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("ScrollBox1");
    surface_ = new QLabel(scroll_);
    surface_->setObjectName("DisplayWindow");
    surface_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    surface_->setAutoFillBackground(true);
    QPalette white = surface_->palette();
    white.setColor(QPalette::Window, Qt::white);
    surface_->setPalette(white);
    scroll_->setWidget(surface_);
    scroll_->setWidgetResizable(true);
    setCentralWidget(scroll_);

    auto* progress = new QProgressBar(statusBar());
    progress->setObjectName("ProgressBar1");
    progress->setRange(0, 100);
    progress->setVisible(false);
    statusBar()->setObjectName("StatusBar1");
    statusBar()->addPermanentWidget(progress);

    build_menus();
    refresh();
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
    }
}

void QuorMain::run(void (*handler)(int), int position)
{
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
    refresh();
}

void QuorMain::refresh()
{
    const auto tree = menu_tree();
    const std::vector<MenuItemState>& state = menu_state();
    const FrameView& frame = shell.quormain;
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
            action->setText(to_qstring(state[i].caption));
        action->setVisible(state[i].visible);
        action->setEnabled(enabled);
        if (!(row.flags & menu_flag::submenu)) {
            action->setCheckable(state[i].checked);
            action->setChecked(state[i].checked);
        }
    }
    setWindowTitle(to_qstring(frame.caption));
    QImage picture = map_picture_hook() ? map_picture_hook()() : QImage();
    surface_->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
}

void QuorMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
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
    MenuItemState& scaling = menu_item("MainOptiWind");
    scaling.enabled = scaling.checked || state != 0;
    if (!scaling.enabled) {
        scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->maximum());
        scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
    }
    last_state_ = state;
    item_action(menu_position("MainOptiWind"))->setEnabled(scaling.enabled);
}

int quormain_run()
{
    QuorMain window;
    shell.quormain_loaded = true;
    if (switch_present(Switch::SHELL))
        window.showMinimized();
    else
        window.showMaximized();
    frame_refresh();
    statusbar_change(prompt::idle);
    const int status = QApplication::exec();
    shell.quormain_loaded = false;
    return status;
}

} // namespace qv
