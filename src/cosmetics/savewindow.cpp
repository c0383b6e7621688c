/*
 * Saves a picture of one of the program's windows to a bitmap or JPEG file, or prints it, from a
 * menu command or from a replayed batch section. The interactive commands ask for the file or
 * printer, while the load functions read the same settings from the section; both leave them in
 * the shared cosmetics and shell state. save_effe then does the work for either route: it logs the
 * settings, captures the window and writes or prints the image. Windows are known by their index
 * in one list, with the main window at 0. Failures travel in shell.abort_flag.
 */
#include "cosmetics/savewindow.h"

#include "cosmetics/picture.h"
#include "geometry/state.h"
#include "mapview/mappage.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "platform/codepage.h"
#include "platform/printer.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"
#include "shell/cmdline.h"
#include "shell/filedialogs.h"
#include "shell/statusbar.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/mappicture.h"
#include "shell/paths.h"
#include "shell/printselect.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "project/sections.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <optional>

namespace qv {

// capture_form is an index into capture_windows(), and save_target is "File" or "Print". With any
// other target save_effe still logs and captures, but neither writes nor prints.
CosmeticsState cosmetics;

namespace savewindow_detail {
namespace {

constexpr const char* save_caption = "Save Quorvan &Window";
constexpr const char* print_caption = "&Print Quorvan Window";
constexpr const char* bitmap_section = "SAVE/PRINT BITMAP";
constexpr const char* jpeg_section = "SAVE/PRINT JPEG";
// The quotes belong to the token. window_title_replayed counts on them when it cuts the token out
// again.
constexpr const char* version_token = "\"#version#\"";

// A typed name that ends in a picture format's extension gets that format,
// whatever filter stood in the dialog: a file named ".jpg" holding a bitmap
// opens nowhere that goes by the name. Any other name takes the filter's.
bool jpeg_chosen(const std::string& path, int filter_index)
{
    // The folder is taken off first, so a dot in a folder name isn't read as the start of an
    // extension.
    const std::string name = path_filename(trim_blanks(path));
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "jpg" || extension == "jpeg")
        return true;
    if (extension == "bmp")
        return false;
    // The index counts from 1, and 2 is the JPEG entry in the filter set by Quor_CaptureForm. A
    // name such as "map.png" with that filter is therefore written as JPEG.
    return filter_index == 2;
}

std::string main_caption()
{
    const std::string& caption = shell.quormain.caption;
    return caption.empty() ? std::string(product_name) + " " + shell.version_text : caption;
}

// Cuts the variable tail of a caption: "Map (a) [b]" becomes "Map ", with the blank kept. A
// bracket at position 0 is left alone, so that the title isn't cut to nothing.
std::string cut_caption(std::string t)
{
    for (const char mark : {'(', '['}) {
        const std::size_t at = t.find(mark);
        if (at != std::string::npos && at > 0)
            t.erase(at);
    }
    return t;
}

// The section is built in the caller's optional so that it lives on through the save, not just
// through this function. It stays empty when no log is being written.
void save_dump(const char* name, std::optional<LogSection>& section)
{
    if (!log_writing())
        return;
    section.emplace(name);
    const CaptureWindow& window = capture_windows().at(static_cast<std::size_t>(cosmetics.capture_form));
    log_key("WINDOW TITLE:");
    log_text_value(window_title_logged(window.caption()));
    log_key("SAVE OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    const std::string target = trim_blanks(cosmetics.save_target);
    log_key("SAVE MODE:");
    log_text_value(target);
    if (target == "File") {
        result_path_dump();
    } else if (target == "Print") {
        // The printer, so that a replay prints where the run printed.
        log_key("PRINT DEVICE NAME:");
        log_text_value(printer_device_name());
    }
}

// The buttons hidden for a capture come back on every way out.
class ButtonsHidden {
public:
    // hide_buttons does the hiding and returns the function that undoes it. A window without
    // hide_buttons is captured as it stands.
    explicit ButtonsHidden(const CaptureWindow& window)
    {
        if (window.hide_buttons)
            show_ = window.hide_buttons();
    }
    ~ButtonsHidden()
    {
        if (show_)
            show_();
    }
    // A copy would bring the buttons back twice, the first time perhaps before the capture.
    ButtonsHidden(const ButtonsHidden&) = delete;
    ButtonsHidden& operator=(const ButtonsHidden&) = delete;

private:
    std::function<void()> show_;
};

// With geom 2 the map picture is returned and the window's own functions aren't used. Otherwise a
// maximised window gives its inner picture and any other its whole one; a window lacking that
// function gives a null image.
QImage window_capture(const CaptureWindow& window, int geom)
{
    if (geom == 2)
        return map_picture_capture();
    const bool maximised = window.maximised && window.maximised();
    const auto& capture = maximised ? window.inner : window.whole;
    return capture ? capture() : QImage();
}

void print_picture(const QImage& image)
{
    PrintDocument document;
    PrintPictureToFitPage(document, image);
    // PrintPictureToFitPage reports failure through abort_flag. Outside a replay the flag is
    // cleared once the user has been told, so a failed print doesn't count as a cancelled command;
    // in a replay it stays set.
    if (shell.abort_flag != 0) {
        message_wait("Problem with printer, print job skipped", kind::ok);
        // A replay that printed nothing has not succeeded.
        if (project.batch_file_number <= 0)
            shell.abort_flag = 0;
        return;
    }
    document.end();
    message_wait("Image was sent to printer: " + document.sent_to(), kind::ok);
}

void save_effe(const char* name, const char* section_name, bool jpeg)
{
    // Declared outside the guarded body, so the log section is still open if an error leaves that
    // body.
    std::optional<LogSection> section;
    guarded(name, [&] {
        // An index out of range, or one whose window has been removed and so has no caption, falls
        // back to the main window. This must come before save_dump, which looks the window up and
        // calls its caption.
        if (cosmetics.capture_form < 0 ||
            static_cast<std::size_t>(cosmetics.capture_form) >= capture_windows().size() ||
            !capture_windows()[static_cast<std::size_t>(cosmetics.capture_form)].caption)
            cosmetics.capture_form = 0;
        save_dump(section_name, section);
        // "/MAP" takes the main window's map picture only.
        geometry.geom_option = cosmetics.capture_form == 0 && switch_present(Switch::MAP) ? 2 : 0;
        const CaptureWindow& window = capture_windows().at(static_cast<std::size_t>(cosmetics.capture_form));
        QImage image;
        {
            // The inner block ends the hiding right after the capture, so the buttons are back
            // before any file is written or message shown.
            ButtonsHidden hidden(window);
            image = window_capture(window, geometry.geom_option);
        }
        const std::string target = trim_blanks(cosmetics.save_target);
        if (target == "File") {
            cQuorJPEG picture;
            picture.CreateFromPicture(image);
            // An empty picture raises the error here, before the path is expanded or a JPEG file
            // written.
            if (picture.empty() && jpeg)
                raise_error(jpeg_error, "Failed to save to JPG ");
            const std::string path = path_expand(shell.result_file_path);
            if (jpeg)
                jpeg_file_write(picture, path, 100);
            else
                bmp_file_write(picture, path);
            message_wait("Image saved in file " + path_filename(path), kind::ok);
        } else if (target == "Print") {
            print_picture(image);
        }
    });
}

void save_load(const char* section_name)
{
    TraceFrame frame("SaveWindow_load");
    // The constructor clears shell.result_file_path, so a path left from an earlier save can't
    // pass for one given by this section.
    ResultPathKeys path;
    bool title_missing = false;
    section_read(section_name, [&](const std::string& key) {
        if (key == "# WINDOW TITLE:") {
            const std::string title = window_title_replayed(batch_value());
            cosmetics.capture_form = window_by_title(title);
            if (cosmetics.capture_form < 0) {
                // Only noted here, so that the remaining keys are still read; the flag is set at
                // the end.
                title_missing = true;
                project.batch_error_code = halt::window_title_not_found;
                project.batch_error_detail = title;
                batch_errors("SaveWindow_load");
            }
        } else if (key == "# SAVE OPTION:") {
            // Either wording of the option is accepted and turned into the present menu caption.
            // Any other value is passed on trimmed and in upper case.
            const std::string value = to_upper(batch_value());
            if (value == "SAVE QUORVAN WINDOW" || value == "SAVE PICTURE")
                menubutton_dump(save_caption);
            else if (value == "PRINT QUORVAN WINDOW" || value == "PRINT PICTURE")
                menubutton_dump(print_caption);
            else
                menubutton_dump(trim_blanks(value));
        } else if (key == "# SAVE MODE:") {
            cosmetics.save_target = batch_value();
        } else if (key == "# PRINT DEVICE NAME:") {
            // A printer this machine lacks leaves the current one.
            printer_choose(batch_value());
        } else if (!path.read(key)) {
            return false;
        }
        return true;
    });
    // The folder and file keys may come in either order, so they are joined only after the whole
    // section has been read.
    path.finish();
    if (trim_blanks(cosmetics.save_target) == "File" && shell.abort_flag == 0) {
        std::string where = path_directory(shell.result_file_path);
        std::int16_t no_write_test = 0;
        directory_check(where, no_write_test);
    }
    // save_effe would take the -1 in capture_form for the main window, so this flag is what marks
    // the load as failed instead of letting the wrong window stand in. Coming last, it holds
    // whatever the calls above left in the flag.
    if (title_missing)
        shell.abort_flag = -1;
}

} // namespace
} // namespace savewindow_detail

// Writes the path as the folder and file pair that ResultPathKeys::read takes back, there with "#
// " before each key.
void result_path_dump()
{
    const std::string path = trim_blanks(shell.result_file_path);
    log_key("SAVE IN FOLDER:");
    log_text_value(path_directory(path));
    log_key("SAVE AS FILE:");
    log_text_value(path_filename(path));
}

ResultPathKeys::ResultPathKeys()
{
    shell.result_file_path.clear();
}

bool ResultPathKeys::read(const std::string& key)
{
    // The folder and file are only kept for finish(), while "# SAVE AS:" gives the whole path at
    // once. A false return tells the caller that the key isn't one of these.
    if (key == "# SAVE IN FOLDER:") {
        folder = batch_value();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
    } else if (key == "# SAVE AS FILE:") {
        file = batch_value();
    } else if (key == "# SAVE AS:") {
        shell.result_file_path = batch_value();
        batch_output_name_check(key, shell.result_file_path);
    } else {
        return false;
    }
    return true;
}

void ResultPathKeys::finish() const
{
    // A whole path from "# SAVE AS:" wins over the pair. Without a file name the path stays empty.
    if (trim_blanks(shell.result_file_path).empty() && !file.empty())
        shell.result_file_path = batch_output_path("# SAVE AS FILE:", file, folder);
}

namespace savewindow_detail {
namespace {

QImage main_window_picture()
{
    // Without a grab hook, or when the grab gives a null picture, the map page stands in, so a run
    // without a window still has something to save.
    if (main_window_grab_hook()) {
        WindowShot shot = main_window_grab_hook()();
        if (!shot.picture.isNull())
            return shot.picture;
    }
    return main_window_page();
}

// A maximised window's inside is its map area: the page, the same picture a
// run without a window saves.
QImage main_window_inner_picture()
{
    if (main_window_grab_hook()) {
        WindowShot shot = main_window_grab_hook()();
        if (!shot.inner.isNull())
            return shot.inner;
    }
    return main_window_page();
}

bool main_window_maximised()
{
    // This takes a new shot through the hook just to read the flag. With no hook the window counts
    // as not maximised.
    return main_window_grab_hook() && main_window_grab_hook()().maximised;
}

} // namespace
} // namespace savewindow_detail

std::vector<CaptureWindow>& capture_windows()
{
    // The list is a function's static, so it is built on first use and code running during static
    // initialisation can already add to it. Index 0 is the main window, whose last entry is empty
    // because it has no buttons to hide.
    static std::vector<CaptureWindow> windows{{savewindow_detail::main_caption,
                                               savewindow_detail::main_window_picture,
                                               savewindow_detail::main_window_inner_picture,
                                               savewindow_detail::main_window_maximised,
                                               {}}};
    return windows;
}

int add_capture_window(CaptureWindow window)
{
    // Growing the list can move its entries, so callers should hold the returned index and not a
    // reference to an entry.
    capture_windows().push_back(std::move(window));
    return static_cast<int>(capture_windows().size()) - 1;
}

void remove_capture_window(int index)
{
    std::vector<CaptureWindow>& windows = capture_windows();
    // The entry is emptied rather than erased, so the indexes handed out for later windows stay
    // right. The main window at 0 can't be removed.
    if (index > 0 && static_cast<std::size_t>(index) < windows.size())
        windows[static_cast<std::size_t>(index)] = CaptureWindow{};
}

QImage map_picture_capture()
{
    return mapview.picture.image;
}

QImage main_window_page()
{
    return map_page_picture();
}

// Shrinks a picture to the page with its proportions kept, and never enlarges it. A 400 by 200
// picture on a 200 by 300 page has ratio 2 against 0.67, so the width limits it and it becomes 200
// by 100. One of 300 by 600 has ratio 0.5, so the height limits it and it becomes 150 by 300. The
// landscape mark follows the picture alone, and a square counts as portrait.
PageFit picture_page_fit(double picture_width, double picture_height, double page_width, double page_height)
{
    PageFit fit;
    fit.landscape = picture_height < picture_width;
    fit.width = picture_width;
    fit.height = picture_height;
    if (picture_width <= page_width && picture_height <= page_height)
        return fit;
    const double picture_ratio = picture_width / picture_height;
    if (picture_ratio >= page_width / page_height) {
        fit.width = page_width;
        fit.height = page_width / picture_ratio;
    } else {
        fit.height = page_height;
        fit.width = page_height * picture_ratio;
    }
    fit.scaled = true;
    return fit;
}

void PrintPictureToFitPage(PrintDocument& printer, const QImage& picture)
{
    TraceFrame frame("PrintPictureToFitPage");
    if (picture.isNull()) {
        shell.abort_flag = -1;
        return;
    }
    // A screen pixel is 15 twips: 2540 / 96 HiMetric.
    constexpr double himetric_per_pixel = 2540.0 / 96.0;
    // 960 pixels give 25400 HiMetric, which is 10 inches.
    const double width = picture.width() * himetric_per_pixel;
    const double height = picture.height() * himetric_per_pixel;
    // The orientation is set before the printable sizes are read, because turning the page swaps
    // them.
    printer.set_landscape(height < width);
    try {
        const PageFit fit =
            picture_page_fit(width, height, printer.printable_width_himetric(), printer.printable_height_himetric());
        // An inch is 2540 HiMetric, so at a resolution of 600 a width of 25400 is drawn 6000
        // device pixels wide.
        const double device_per_himetric = printer.resolution() / 2540.0;
        printer.painter().drawImage(QRectF(0, 0, fit.width * device_per_himetric, fit.height * device_per_himetric),
                                    picture);
    } catch (const RunError&) {
        shell.abort_flag = -1;
    }
}

std::string window_title_logged(const std::string& caption)
{
    std::string t = savewindow_detail::cut_caption(caption);
    const std::string& version = shell.version_text;
    // An empty version is ruled out first, as find would match it at position 0 and put the token
    // before the title.
    const std::size_t p = version.empty() ? std::string::npos : t.find(version);
    if (p == std::string::npos)
        return t;
    return t.substr(0, p) + savewindow_detail::version_token + t.substr(p + version.size());
}

// Undoes window_title_logged with the running version: with version text "1.2", the title App
// "#version#" becomes App 1.2. A log can thus be replayed by a build with another version.
std::string window_title_replayed(const std::string& logged)
{
    std::string t = savewindow_detail::cut_caption(trim_blanks(logged));
    const std::size_t p = to_lower(t).find("#version#");
    if (p != std::string::npos) {
        // p is the place of the first "#". The quote before it is dropped by p - 1, and p + 10
        // steps over the nine characters of the mark and the closing quote.
        const std::string before = p <= 1 ? std::string() : t.substr(0, p - 1);
        const std::string after = p + 10 < t.size() ? t.substr(p + 10) : std::string();
        t = before + shell.version_text + after;
    }
    const std::string lower = to_lower(t);
    // The title ends before such a word, so "App 1.2 Beta 3" becomes "App 1.2". window_by_title
    // compares beginnings only, so the shortened title still finds the full caption.
    for (const char* word : {"alpha", "beta"}) {
        const std::size_t at = lower.find(word);
        if (at != std::string::npos) {
            t = trim_blanks(t.substr(0, at));
            break;
        }
    }
    return trim_blanks(t);
}

// Returns the first open window whose caption begins with the title, ignoring case, or -1. An
// empty title therefore matches the first window that has a caption. Short captions are padded
// with blanks, so trailing blanks in the title don't prevent a match.
int window_by_title(const std::string& title)
{
    const std::string wanted = to_lower(title);
    const std::vector<CaptureWindow>& windows = capture_windows();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!windows[i].caption)
            continue; // closed
        std::string caption = to_lower(trim_blanks(windows[i].caption()));
        if (caption.size() < wanted.size())
            caption.resize(wanted.size(), ' ');
        if (caption.compare(0, wanted.size(), wanted) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void Quor_CaptureForm()
{
    TraceFrame frame("Quor_CaptureForm");
    CmDlg& dlg = shell.cmdlg;
    // Starts from a fresh record, so no setting of an earlier dialog carries over into this one.
    dlg = CmDlg{};
    dlg.filter = "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg";
    dlg.init_dir = shell.workspace_folder;
    dlg.dialog_title = "Save Window As";
    dlg.flags = cdl::overwrite_prompt;
    statusbar_change(32);
    // Cleared first, so that a value found after the dialog comes from the dialog and not from an
    // earlier command.
    shell.abort_flag = 0;
    fileshow_save();
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        return;
    }
    // The dialog is gone: the window is saved as it stands, without its prompt.
    statusbar_change(prompt::idle);
    // save_dump logs this command as the save option, so it must be set before the save starts.
    shell.current_command = caption2command(std::string_view(savewindow_detail::save_caption));
    cosmetics.save_target = "File";
    if (savewindow_detail::jpeg_chosen(shell.result_file_path, dlg.filter_index))
        SaveJPG_effe();
    else
        SaveBMP_effe();
}

void Quor_PrintForm()
{
    TraceFrame frame("Quor_PrintForm");
    printer_select();
    if (shell.abort_flag != 0)
        return;
    shell.error_context = 0;
    shell.result_file_path.clear();
    shell.current_command = caption2command(std::string_view(savewindow_detail::print_caption));
    cosmetics.save_target = "Print";
    // The target "Print" makes save_effe print, so no bitmap file is written; the bitmap routine
    // only decides which section the log gets.
    SaveBMP_effe();
}

void SaveBMP_effe()
{
    savewindow_detail::save_effe("SaveBMP_effe", savewindow_detail::bitmap_section, false);
}
void SaveJPG_effe()
{
    savewindow_detail::save_effe("SaveJPG_effe", savewindow_detail::jpeg_section, true);
}
void SaveBMP_load()
{
    savewindow_detail::save_load(savewindow_detail::bitmap_section);
}
void SaveJPG_load()
{
    savewindow_detail::save_load(savewindow_detail::jpeg_section);
}

namespace savewindow_detail {
namespace {
// Each section name is tied to its load and effe functions, so a replay ends in the same code as
// the menu command.
const bool bitmap_row = connect_section(bitmap_section, &SaveBMP_load, &SaveBMP_effe);
const bool jpeg_row = connect_section(jpeg_section, &SaveJPG_load, &SaveJPG_effe);
} // namespace
} // namespace savewindow_detail

} // namespace qv
