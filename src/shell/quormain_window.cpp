// Main window frame of the interactive run.
#include "shell/quormain_window.h"

#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QMainWindow>

namespace qv {

int quormain_run()
{
    QMainWindow window;
    window.setObjectName("QuorMain");
    shell.quormain.caption = std::string(product_name) + " " + shell.version_text;
    window.setWindowTitle(to_qstring(shell.quormain.caption));
    window.resize(800, 600);
    if (switch_present(Switch::SHELL))
        window.showMinimized();
    else
        window.show();
    frame_refresh();
    statusbar_change(prompt::idle);
    return QApplication::exec();
}

} // namespace qv
