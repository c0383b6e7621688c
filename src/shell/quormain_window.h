// The main window QuorMain: the menu bar built from the menu tree, the
// scrolling map area and the status strip with its progress bar.
#pragma once

#include <QImage>
#include <QMainWindow>

#include <vector>

class QAction;
class QLabel;

namespace qv {

class ScrollBox;

class QuorMain : public QMainWindow {
public:
    QuorMain();
    ~QuorMain() override;
    // Brings every menu item in line with the live menu state and the frame
    // (menu lock, log state), and the map area with the map window's page.
    void refresh();
    // The map view's page on the map area now, painted at once.
    void map_area_show();
    // The map area as it shows the page.
    QImage map_area_grab() const;
    // The action of the item at a position of the menu tree.
    QAction* item_action(int position) const { return actions_[static_cast<std::size_t>(position)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The rules of a resize: a "/SHELL" run stays minimised; coming back
    // from minimised lays out nothing; in the normal state without window
    // scaling the scaling command is off and the map area scrolls to its
    // far corner.
    void after_resize();
    void build_menus();
    void surface_fit();
    // The page on the surface, as the map view holds it now.
    void picture_show();
    void run(void (*handler)(int), int position);
    // Whether `event` at `receiver` is aimed at the enabled Help title.
    bool help_title_input(QObject* receiver, const QEvent& event) const;

    std::vector<QAction*> actions_;
    ScrollBox* scroll_ = nullptr;
    QLabel* surface_ = nullptr;
    int last_state_ = 0; // 0 normal, 1 minimised, 2 maximised
};

// Shows the main window (minimised with "/SHELL") and runs the event loop
// until the last window closes; returns the exit status.
int quormain_run();
// Shows the main window without running the event loop, for a replay that
// draws in it; the window stays until quormain_close() or quormain_run() ends.
void quormain_show();
void quormain_close();

// The splash window of an interactive start-up: shown at the first value,
// closed at a negative one.
void splash_progress(int value);

} // namespace qv
