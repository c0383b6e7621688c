// Entry point: prepares Qt and hands over to the shell's start-up. Runs
// without a display on Qt's offscreen platform, and unattended runs never
// show a box.
#include "platform/qt_ui.h"
#include "platform/ui_driver.h"
#include "project/report.h"
#include "project/report_window.h"
#include "shell/cmdline.h"
#include "shell/quormain_window.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "workspace/hooks.h"
#include "workspace/referencerepair.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    qv::shell.command_line = qv::command_line_join(argc, argv);
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    qv::shell.program_folder = ec ? std::filesystem::current_path().string() : program.parent_path().string();

    // An unattended run never waits for a person: it shows boxes only for
    // "/RUN" without "/MUTE" on a display (its breaks and closing message).
    const bool run = !qv::cmdline_switch_value("RUN").empty();
    const bool unattended = run || !qv::cmdline_switch_value("SHELL").empty();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen = platform && std::string(platform) == "offscreen";
    const bool display = !offscreen && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"));
    const bool boxes = display && (!unattended || (run && !qv::switch_present(qv::Switch::MUTE)));
    if (!boxes && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    std::unique_ptr<qv::UiDriver> driver;
    if (boxes) {
        driver = qv::make_qt_ui_driver();
        qv::set_ui_driver(driver.get());
        // A batch started from the menu shows its report in the window.
        qv::register_report_window(&qv::report_window_exec);
        qv::register_reference_repair(&qv::reference_repair_window);
    }
    // A "/RUN" replay that a person watches draws in the main window.
    const int status = qv::program_main(&qv::quormain_run, boxes ? &qv::splash_progress : nullptr,
                                        boxes && run ? &qv::quormain_show : nullptr);
    qv::quormain_close();
    qv::set_ui_driver(nullptr);
    return status;
}
