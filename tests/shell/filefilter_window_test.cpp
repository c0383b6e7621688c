// The file dialogs of the Qt driver: each filter shows its patterns once,
// whether or not its description already names them.
#include "platform/qt_ui.h"
#include "platform/ui_driver.h"
#include "window_app.h"

#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Opens the Qt driver's file dialog on a bar-separated filter string, reads the resulting name
// filters from a timer firing inside the dialog's event loop, and rejects the dialog so that
// show_open returns false.
class FileFilters : public test::LookedWindowTest {};

TEST_F(FileFilters, EachPatternShowsOnce)
{
    std::unique_ptr<UiDriver> qt = make_qt_ui_driver();
    set_ui_driver(qt.get());
    CmDlg dialog;
    dialog.dialog_title = "Run Log in Batchmode";
    // Descriptions and patterns alternate. "(*.00x)" does not name *.006, so that pattern is
    // appended; the space before a bar is dropped, and semicolons between patterns become spaces.
    dialog.filter = "QuorVan logfile (*.flg)|*.flg|Quorvan Log Files (*.flg) |*.flg|Text files|*.txt|"
                    "Quorvan Map files (*.00x)|*.006|All Info files|*.shp;*.bna";
    dialog.init_dir = workspace.str();
    QStringList shown;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* files = qobject_cast<QFileDialog*>(w);
            if (!files || !files->isVisible())
                continue;
            timer.stop();
            shown = files->nameFilters();
            files->reject();
            return;
        }
        if (++ticks > 200)
            timer.stop();
    });
    timer.start(10);
    EXPECT_FALSE(ui_driver().show_open(dialog));
    // Must come before the local driver is destroyed.
    set_ui_driver(&ui);
    EXPECT_EQ(shown, QStringList({"QuorVan logfile (*.flg)", "Quorvan Log Files (*.flg)", "Text files (*.txt)",
                                  "Quorvan Map files (*.00x) (*.006)", "All Info files (*.shp *.bna)"}));
}

} // namespace
} // namespace qv
