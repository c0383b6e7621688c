// Start-up steps that need no window.
#include "shell/startup.h"

#include "platform/filekey.h"
#include "shell/cmdline.h"
#include "shell/finale.h"
#include "shell/frame.h"
#include "shell/instance.h"
#include "shell/longops.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include "platform/codepage.h"
#include "platform/file_lookup.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

void start_up()
{
    TraceFrame frame("start_up");
    const int major = 7;
    const int minor = 4;
    // (7 * 10 + 4) / 10.0 is 7.4. The point is passed directly, so the text does not depend on
    // shell.decimal_separator being set yet.
    shell.version_text = format_pattern((major * 10 + minor) / 10.0, "##.0", '.');
    const std::string version = cmdline_switch_value("VERSION");
    // An empty switch value is not taken over, so the version text keeps at least one character,
    // which the substr calls below need.
    if (!version.empty())
        shell.version_text = version;
    // Built from the first and last character of the version: "7.4" gives "TechSup74.txt", and a
    // version switch of "7.12" gives "TechSup72.txt".
    shell.support_text_file =
        "TechSup" + shell.version_text.substr(0, 1) + shell.version_text.substr(shell.version_text.size() - 1) + ".txt";
}

void locale_check()
{
    // Fixed to a point whatever the system's locale says; the scaling records are written with it.
    shell.decimal_separator = '.';
}

namespace startup_detail {
namespace {
// A folder as start-up keeps it: full, normalised, no trailing separator.
std::string folder_normalised(const std::string& folder)
{
    // A relative folder is completed from the current directory, so the result depends on when
    // this is called. With /home/work as the current directory, "jobs/../run/" becomes
    // "/home/work/run". The ".." is resolved on the text alone, without following links.
    return path_strip_backslash(fs::absolute(folder).lexically_normal().string());
}

// The first installed family that begins with `wanted` (leading blanks of
// the family ignored), else the family that the font configuration gives
// for the generic name. A fixed-pitch stand-in must be one Qt reports as
// fixed pitch: the configuration's first choice for "monospace" need not be
// (some monospace families carry no fixed-pitch flag), so the system's fixed
// font and then any installed fixed-pitch family come next.
std::string font_find(const std::string& wanted, const char* generic, QFontDatabase::SystemFont fallback)
{
    // Qt's font database needs a running QGuiApplication; without one the wanted name is returned
    // unchecked.
    if (!QGuiApplication::instance())
        return wanted;
    const QString prefix = to_qstring(wanted);
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        QString name = family;
        while (name.startsWith(' '))
            name.remove(0, 1);
        // The comparison is case-sensitive. "Courier" accepts "Courier New" as well, and the name
        // is returned with its leading blanks, as Qt lists it.
        if (name.startsWith(prefix))
            return from_qstring(family);
    }
    const bool fixed = fallback == QFontDatabase::FixedFont;
    QStringList candidates{QFontInfo(QFont(QString::fromLatin1(generic))).family(),
                           QFontDatabase::systemFont(fallback).family()};
    if (fixed) {
        for (const QString& family : families) {
            if (QFontDatabase::isFixedPitch(family))
                candidates.append(family);
        }
    }
    for (const QString& family : candidates) {
        // QFontInfo can name a family that is not in the list of installed ones; such a name is
        // passed over here.
        if (family.isEmpty() || !families.contains(family))
            continue;
        if (!fixed || QFontDatabase::isFixedPitch(family))
            return from_qstring(family);
    }
    // Nothing passed the tests, so the first candidate with a name is taken, even if it is not
    // fixed pitch.
    for (const QString& family : candidates) {
        if (!family.isEmpty())
            return from_qstring(family);
    }
    return wanted;
}

} // namespace
} // namespace startup_detail

void fonts_check()
{
    TraceFrame frame("fonts_check");
    shell.program_font_name = startup_detail::font_find("MS Sans Serif", "sans-serif", QFontDatabase::GeneralFont);
    shell.courier_font_name = startup_detail::font_find("Courier", "monospace", QFontDatabase::FixedFont);
    // Stays false without a QGuiApplication, so program_font and courier_font search again on
    // later calls until one exists.
    shell.fonts_found = QGuiApplication::instance() != nullptr;
}

const std::string& program_font()
{
    if (!shell.fonts_found)
        fonts_check();
    return shell.program_font_name;
}

const std::string& courier_font()
{
    if (!shell.fonts_found)
        fonts_check();
    return shell.courier_font_name;
}

// Returns true only for a screen wider than high and of at least 9600 x 7200 twips, which is 640 x
// 480 pixels at 15 twips each. A square or upright screen gets the message about its dimensions
// and false.
bool screen_check()
{
    TraceFrame frame("screen_check");
    const int width = ui_driver().screen_width_twips();
    const int height = ui_driver().screen_height_twips();
    if (width > height) {
        if (width >= 9600 && height >= 7200)
            return true;
        ui_driver().show_message("Screen resolution insufficient for running Quorvan " + shell.version_text,
                                 "Quorvan regrets", icon::stop);
        shell.exit_status = 1;
        finale();
    }
    // Numbers carry a blank for the sign, as "( 9600 x 12800 )".
    ui_driver().show_message("Screen dimensions passed on by Windows ( " + std::to_string(width) + " x " +
                                 std::to_string(height) + " ) seem out of order." + crlf +
                                 "Quorvan suggests you reboot your machine!",
                             "Quorvan at your service", icon::exclamation);
    return false;
}

// Settles the folder the run works in and returns whether there is one. The /DIR switch decides if
// present, otherwise workspace_default does. An unwritable /DIR folder ends in false with a
// message, while an unwritable default folder leads to folder_access_dialogue, where another can
// be picked.
bool workspace_choose()
{
    TraceFrame frame("workspace_choose");
    shell.application_folder = shell.program_folder;
    if (switch_present(Switch::TRACE)) {
        // The trace starts empty, put in place like any output; one that
        // cannot be started leaves the run to go on without it.
        try {
            file_replace(path_strip_backslash(program_files_folder()) + "/trace.txt", std::string_view());
        } catch (const RunError&) {
            // the run goes on without a fresh trace
        }
    }
    // Nonzero means writable. directory_check reports through this variable and through
    // shell.abort_flag.
    std::int16_t write_test = -1;
    if (switch_present(Switch::DIR)) {
        shell.io_mode = io::interactive;
        std::string folder = cmdline_switch_value("DIR");
        // A project file holds the workspace whole or not at all: refused
        // here, before the folder is tested or takes any work file.
        if (!folder.empty()) {
            // Measured on the full path with its separator, because a short relative folder can
            // expand to a long one.
            const std::string why =
                path_too_long(path_add_separator(path_expand(startup_detail::folder_normalised(folder))));
            if (!why.empty()) {
                message_wait("Path too long in /DIR switch:" + std::string(crlf) + why, kind::ok);
                shell.exit_status = 1;
                finale();
            }
        }
        shell.application_folder = folder;
        // A /DIR switch without a folder counts as a folder not found; directory_check is not
        // called with an empty name.
        if (folder.empty()) {
            shell.abort_flag = -1;
            write_test = 0;
        } else {
            directory_check(folder, write_test);
        }
        if (shell.abort_flag) {
            message_wait(std::string("Directory defined with /DIR switch not found") + crlf + folder, kind::ok);
            shell.exit_status = 1;
            finale();
        }
        if (!write_test) {
            message_wait(std::string("User does not have write access to the directory defined with /DIR switch:") +
                             crlf + folder,
                         kind::end);
            return false;
        }
    } else {
        shell.application_folder = workspace_default();
        directory_check(shell.application_folder, write_test);
    }
    // Must come before dir_change: a relative folder is completed from the current directory,
    // which that call is there to change.
    shell.application_folder = startup_detail::folder_normalised(shell.application_folder);
    dir_change(shell.application_folder);
    shell.application_folder = path_expand(shell.application_folder);
    // The workspace is set only once the folder has proved writable.
    if (write_test) {
        shell.workspace_folder = shell.application_folder;
        return true;
    }
    return folder_access_dialogue();
}

// Asks until a writable folder is chosen or the person gives up. On true, workspace_folder and
// application_folder both name the chosen folder; on false, workspace_folder is left empty. The
// questions go through record_sink, so the sink has to be filled before this runs.
bool folder_access_dialogue()
{
    TraceFrame frame("folder_access_dialogue");
    const std::string title = "Quorvan Folder Access";
    const std::string nl = crlf;
    shell.workspace_folder.clear();
    // This field serves as the folder at which browsing starts.
    shell.input_dataset_name = shell.application_folder;
    if (record_sink().question("The application folder cannot be accessed for writing purposes due to network or user "
                               "restrictions." +
                                   nl + nl + "Current application folder:" + nl +
                                   path_strip_backslash(shell.application_folder) + nl + nl +
                                   "Do you wish to select a different folder and continue?",
                               reply::style_yes_no, title) != reply::yes)
        return false;
    for (;;) {
        std::string chosen = browse_for_folder(trim_blanks(shell.input_dataset_name), "Select a folder:");
        // An empty result has two meanings: with browse_cancelled set the person cancelled and is
        // asked whether to go on, otherwise the choice cannot be used and browsing simply starts
        // again.
        if (chosen.empty() && shell.browse_cancelled) {
            if (record_sink().question("Quorvan needs a writable folder to use as the project workspace." + nl + nl +
                                           "Choose OK to select a different folder or choose Cancel to exit quorvan.",
                                       reply::style_ok_cancel, title) == reply::ok)
                continue;
            return false;
        }
        if (chosen.empty()) {
            message_wait("This folder/drive cannot be used by Quorvan. Please select a different folder.", kind::ok);
            ui_driver().yield();
            continue;
        }
        const std::string folder = path_strip_backslash(trim_blanks(chosen));
        // Picking the unwritable application folder again is caught here, before it is tested a
        // second time.
        if (same_file(folder, path_strip_backslash(trim_blanks(shell.application_folder)))) {
            message_wait("The currently selected folder/drive is the unwritable application folder." + nl + nl +
                             chosen + nl + nl + "Please select a different folder.",
                         kind::ok);
            continue;
        }
        // As with /DIR, the length is checked before directory_check touches the folder.
        if (const std::string refused = workspace_too_long(folder); !refused.empty()) {
            message_wait(refused, kind::ok);
            continue;
        }
        std::int16_t write_test = -1;
        directory_check(chosen, write_test);
        // Both reports must be good: the folder is writable and no abort was flagged.
        if (write_test && !shell.abort_flag) {
            shell.workspace_folder = folder;
            shell.application_folder = folder;
            return true;
        }
        if (record_sink().question("The selected folder/drive cannot be accessed for writing purposes due to" + nl +
                                       "network or user restrictions." + nl + nl + chosen + nl + nl +
                                       "Click OK to select a different folder or click Cancel to exit the program.",
                                   reply::style_ok_cancel, title) != reply::ok)
            return false;
    }
}

namespace startup_detail {
namespace {
std::vector<StartupStep>& startup_steps()
{
    // Created on first use, so a step can be registered from another file's static initialiser,
    // whichever file is initialised first.
    static std::vector<StartupStep> steps;
    return steps;
}
} // namespace
} // namespace startup_detail

bool register_startup_step(StartupStep step)
{
    startup_detail::startup_steps().push_back(step);
    // The constant result lets a registration serve as the initial value of a static variable.
    return true;
}

void startup_steps_run()
{
    // Steps run in the order they were registered. Between static initialisers of different source
    // files that order is not fixed by the language, so such steps must not rely on each other. A
    // step must not register another one during this loop, since push_back can move the vector's
    // elements.
    for (StartupStep step : startup_detail::startup_steps())
        step();
}

} // namespace qv
