/*
 * Turns the description of a chosen file into a window, a table view or a message, and lets View
 * File go on to the next file. The handler info_header plugs itself into the open-file services
 * during static initialisation, so the file choice reaches it without this code being called by
 * name. The form keeps its whole content in List1, from which parts are cut, printed and saved.
 * MainFileInfo_Go and the windows share one flag, view_file_again: the loop clears it, and closing
 * a window may set it to ask for another round.
 */
#include "mapfiles/quorinfo.h"

#include "platform/filereplace.h"

#include "mapfiles/fileinfo.h"
#include "mapfiles/openfile.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "shell/filedialogs.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/printselect.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/viewtable.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv {

namespace quorinfo_detail {
namespace {

// OK of the window asks View File for the next file.
bool view_file_again = false;

bool is_view_file()
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view("View &File"));
}

// The text is examined first, and its kind picks the display. A table reports through its return
// value whether to go on, while the two Quorinfo cases leave that to OK_Click. After a message or
// nothing the flag stays false, which ends the View File loop.
void info_header(const std::string& path)
{
    const FileInfo info = info_header_text(path);
    switch (info.show) {
    case FileInfo::Show::list: {
        QuorinfoForm form = quorinfo_init();
        form.path = path;
        form.caption = "File Information for " + path;
        form.List1 = info_list_lines(info.text);
        // More needs both consents: the current command must allow it and the file must have more
        // to tell.
        form.More_visible = form.More_visible && info.more;
        ui_driver().show_form(form);
        break;
    }
    case FileInfo::Show::text_file: {
        QuorinfoForm form = quorinfo_init();
        form.path = path;
        form.caption = "File Information for " + path;
        form.LoadFileText(path);
        ui_driver().show_form(form);
        break;
    }
    case FileInfo::Show::table: view_file_again = quordbp_show(path, false); break;
    case FileInfo::Show::message: message_wait(info.text, kind::regret); break;
    case FileInfo::Show::nothing: break;
    }
}

// The initialiser runs for its side effect. Only info_header is filled in, so the other services
// keep theirs; a second registration of this slot would stop the program.
const bool quorinfo_services = [] {
    OpenFileServices given;
    given.info_header = &info_header;
    set_open_file_services(given);
    return true;
}();

} // namespace
} // namespace quorinfo_detail

QuorinfoForm quorinfo_init()
{
    QuorinfoForm form;
    form.info_page_count = 0;
    if (to_lower(trim_blanks(shell.current_command)) ==
        caption2command(std::string_view("&Catchment Profile (Overall)"))) {
        form.More_visible = false;
        form.save_visible = true;
    }
    return form;
}

// List1 receives every line even when the text box shows them, because printing, saving and paging
// read from it.
void QuorinfoForm::LoadFileText(const std::string& file)
{
    TraceFrame frame("LoadFileText");
    const std::vector<std::string> lines = read_text_lines(file);
    info_is_zirodezi = false;
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
        if (lines[i].find(report_marker) != std::string::npos) {
            info_is_zirodezi = true;
            break;
        }
    }
    Text1.clear();
    CBNextPage_visible = CBPrevPage_visible = true;
    save_visible = More_visible = false;
    lblPage_visible = true;
    List1 = lines;
    if (!info_is_zirodezi) {
        for (const std::string& line : lines)
            Text1 += line + "\r\n";
        Text1_visible = true;
        List1_visible = false;
        return;
    }
    // Takes line numbers counted from 1 and gives 0 for a line the file lacks, so short reports
    // need no checks of their own.
    const auto length = [&](std::size_t number) {
        return number <= lines.size() ? static_cast<int>(lines[number - 1].size()) : 0;
    };
    int width = length(1);
    for (const std::size_t number : {6, 7, 8, 17})
        if (length(number) > length(1))
            width = length(number);
    printer_state().print_landscape = length(1) == 80 ? 0 : -1;
    if (lines.size() >= 17 && !lines[16].empty())
        width = length(17);
    // The 2 covers the line ending that LoadDendro appends. With a width of 130, a line takes 132
    // characters and a part holds 65535 / 132 = 496 lines; a report of 1000 lines then needs (1000
    // + 495) / 496 = 3 parts.
    info_line_width = width + 2;
    info_lines_per_page = static_cast<int>(std::nearbyint(65535.0 / info_line_width));
    info_line_count = static_cast<int>(lines.size());
    info_page_count = (info_line_count + info_lines_per_page - 1) / info_lines_per_page;
    if (info_page_count > 1)
        CBprint_caption = "&Print All";
    info_page_number = 1;
    List1_visible = false;
    LoadDendro(1);
}

// Parts count from 1, list indexes from 0, and n must lie between 1 and info_page_count. With 496
// lines to a part and 1000 lines, part 3 runs from index 992 to 999; the last index is capped at
// the end of the list, which also disables the next button.
void QuorinfoForm::LoadDendro(int n)
{
    Text1.clear();
    Text1_visible = false;
    const int first = (n - 1) * info_lines_per_page;
    const int last = std::min(first + info_lines_per_page - 1, info_line_count - 1);
    info_part_first_line = first;
    info_part_last_line = last;
    lblPage = "Viewing part: " + std::to_string(n) + " of " + std::to_string(info_page_count);
    CBNextPage_enabled = last < info_line_count - 1;
    CBPrevPage_enabled = first != 0;
    for (int i = first; i <= last; ++i)
        Text1 += List1[static_cast<std::size_t>(i)] + "\r\n";
    Text1_visible = true;
}

void QuorinfoForm::CBNextPage_Click()
{
    // The handler tests the state itself, since a call that doesn't come from the widget would
    // otherwise step past the last part.
    if (!CBNextPage_enabled)
        return;
    pointer_busy(true);
    LoadDendro(++info_page_number);
    pointer_busy(false);
}

void QuorinfoForm::CBPrevPage_Click()
{
    if (!CBPrevPage_enabled)
        return;
    pointer_busy(true);
    LoadDendro(--info_page_number);
    pointer_busy(false);
}

void QuorinfoForm::CBprint_Click()
{
    TraceFrame frame("CBprint_Click");
    if (info_is_zirodezi)
        printer_state().print_landscape = -1;
    // A report prints whole, not only the part shown.
    std::vector<std::string> lines{std::string(), caption, std::string()};
    lines.insert(lines.end(), List1.begin(), List1.end());
    text_document_print(lines, "Courier New", 9);
}

// Appends to the lines already listed. The button is hidden afterwards because a second click
// would add the same text again; when the reading is aborted or gives nothing, it stays and can be
// tried again.
void QuorinfoForm::More_Click()
{
    guarded("More_Click", [this] {
        const std::string more = info_full_text(path);
        if (shell.abort_flag != 0 || more.empty())
            return;
        for (std::string& line : info_list_lines(more))
            List1.push_back(std::move(line));
        More_visible = false;
    });
}

void QuorinfoForm::save_Click()
{
    guarded("save_Click", [this] {
        CmDlg& dlg = shell.cmdlg;
        // The dialog record is shared through shell, so it is reset before its fields are set, or
        // settings of an earlier dialog would linger.
        dlg = CmDlg{};
        dlg.filter = "Text files (*.txt)|*.txt";
        dlg.file_name = "table.txt";
        dlg.init_dir = shell.workspace_folder;
        dlg.default_ext = ".txt";
        dlg.dialog_title = "Save Table As";
        dlg.flags = cdl::overwrite_prompt;
        statusbar_change(32);
        // Cleared first, so that a non-zero value afterwards can only come from the save dialog.
        shell.abort_flag = 0;
        fileshow_save();
        if (shell.abort_flag != 0)
            return;
        const std::string target = shell.result_file_path;
        std::string text;
        for (const std::string& line : List1)
            text += line + "\r\n";
        file_replace(target, text);
    });
}

// Closing the window by its box comes here too, through close_box, so it continues View File just
// as OK does. abort_flag is left at -1 although the user pressed OK.
void QuorinfoForm::OK_Click()
{
    slider_remove();
    statusbar_change(prompt::idle);
    shell.abort_flag = -1;
    close();
    quorinfo_detail::view_file_again = quorinfo_detail::is_view_file();
}

// The flag has to be cleared before every round: a cancelled dialog opens no window that would
// reset it, and an old true would repeat the loop forever.
void MainFileInfo_Go()
{
    do {
        quorinfo_detail::view_file_again = false;
        openfile_set();
    } while (quorinfo_detail::view_file_again);
}

} // namespace qv
