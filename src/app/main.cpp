// Entry point: prepares Qt and hands over to the shell's start-up. Runs
// without a display on Qt's offscreen platform, and unattended runs never
// show a box. Help, the version and an unreadable command line end before
// anything starts.
#include "platform/hugepages.h"
#include "platform/printsystem_window.h"
#include "platform/qt_ui.h"
#include "platform/ui_driver.h"
#include "project/batchstart.h"
#include "project/report.h"
#include "project/report_window.h"
#include "shell/cmdline.h"
#include "shell/instance.h"
#include "shell/quormain_window.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "workspace/hooks.h"
#include "workspace/referencerepair.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <malloc.h>
#include <unistd.h>

namespace {
constexpr int heap_pad = 64 << 20;

QtMessageHandler qt_messages = nullptr;

// The window system's connection broken (the display gone) ends the program
// at once, as a kill would: Qt would end it through exit(), whose clean-up
// of windows and statics on a dead connection crashes. What a command had
// begun stays as a killed run leaves it, work files and lock, for the next
// start to settle.
void display_watch(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qt_messages)
        qt_messages(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        std::fputs("quorvan: the display has gone; Quorvan ends\n", stderr);
        std::fflush(nullptr);
        std::_Exit(1);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Blocks under 16 MiB come from the heap, used again from one step to
    // the next, rather than as fresh pages each time (a table of thousands of
    // places rebuilt for each field a model adds, a little longer each
    // time): the first touch of a page can cost more than filling it. Larger
    // ones are mapped and given back whole, as before.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // The heap grows by 64 MiB at once, and that stretch is advised for huge
    // pages: the tables a run holds and rebuilds step after step are then
    // first touched a 2 MiB page at a time, not 4 KiB.
    mallopt(M_TOP_PAD, heap_pad);
    const auto* const before = static_cast<const char*>(sbrk(0));
    if (void* first = std::malloc(1 << 20)) {
        std::free(first);
        // What the heap grew by, if it did.
        const auto* const end = static_cast<const char*>(sbrk(0));
        if (before != reinterpret_cast<const char*>(-1) && end > before)
            qv::advise_huge_pages(before, static_cast<std::size_t>(end - before));
    }
    qv::shell.command_line = qv::command_line_join(argc, argv);
    // Help, the version and a command line that cannot be read are answered
    // before any window, lock or folder is touched.
    const qv::CommandLineCheck check = qv::command_line_check(qv::shell.command_line);
    switch (check.ask) {
    case qv::CommandLineAsk::help: std::fputs(qv::command_line_help().c_str(), stdout); return 0;
    case qv::CommandLineAsk::version:
        qv::start_up();
        std::printf("%s %s\n", qv::product_name, qv::shell.version_text.c_str());
        return 0;
    case qv::CommandLineAsk::refused: std::fprintf(stderr, "quorvan: %s\n", check.message.c_str()); return 2;
    case qv::CommandLineAsk::start: break;
    }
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
    // Without a display the window could only wait for nobody; a window
    // drawn off screen is there for whoever asks for it by name.
    if (!display && !platform && !unattended) {
        std::fprintf(stderr, "quorvan: Quorvan needs a display for its map window; without one, name a Full log to "
                             "replay: quorvan /RUN log.flg /MUTE (quorvan --help lists the switches)\n");
        return 2;
    }
    if (!boxes && !platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QCoreApplication::setApplicationName("quorvan");
    qv::runtime_folder_settle();

    qt_messages = qInstallMessageHandler(&display_watch);
    QApplication app(argc, argv);
    qv::print_system_connect();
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
    // Taking Qt down makes it read the font configuration that a run without
    // a window may never have needed: an unattended run ends without that
    // (its files are all written and closed by now), and without the
    // destructors of every library's statics either, once what is still
    // buffered for the standard streams is out. A checked build ends through
    // exit, where its leak check runs.
    if (!boxes) {
#if defined(__SANITIZE_ADDRESS__)
        std::exit(status);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        std::exit(status);
#endif
#endif
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
