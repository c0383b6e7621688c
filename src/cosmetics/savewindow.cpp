#include "cosmetics/savewindow.h"

#include "cosmetics/picture.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "platform/ui_driver.h"
#include "shell/cmdline.h"
#include "shell/filedialogs.h"
#include "shell/statusbar.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "project/sections.h"

#include <optional>

namespace qv {

CosmeticsState cosmetics;

namespace {

constexpr const char* save_caption = "Save Quorvan &Window";
constexpr const char* print_caption = "&Print Quorvan Window";
constexpr const char* bitmap_section = "SAVE/PRINT BITMAP";
constexpr const char* jpeg_section = "SAVE/PRINT JPEG";
constexpr const char* version_token = "\"#version#\"";

std::string main_caption()
{
    const std::string& caption = shell.quormain.caption;
    return caption.empty() ? std::string(product_name) + " " + shell.version_text : caption;
}

std::string cut_caption(std::string t)
{
    for (const char mark : {'(', '['}) {
        const std::size_t at = t.find(mark);
        if (at != std::string::npos && at > 0)
            t.erase(at);
    }
    return t;
}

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
    if (target == "File")
        result_path_dump();
}

void save_effe(const char* name, const char* section_name, bool jpeg)
{
    std::optional<LogSection> section;
    guarded(name, [&] {
        if (cosmetics.capture_form < 0)
            cosmetics.capture_form = 0;
        save_dump(section_name, section);
        // "/MAP" takes the main window's map picture only.
        cosmetics.geom_option = cosmetics.capture_form == 0 && switch_present(Switch::MAP) ? 2 : 0;
        const CaptureWindow& window = capture_windows().at(static_cast<std::size_t>(cosmetics.capture_form));
        cQuorJPEG picture;
        picture.CreateFromPicture(window.picture(cosmetics.geom_option));
        const std::string target = trim_blanks(cosmetics.save_target);
        if (target == "File") {
            const std::string path = path_expand(shell.result_file_path);
            if (jpeg)
                jpeg_file_write(picture, path, 100);
            else
                bmp_file_write(picture, path);
            message_wait("Image saved in file " + path_filename(path), kind::ok);
        }
    });
}

void save_load(const char* section_name)
{
    TraceFrame frame("SaveWindow_load");
    ResultPathKeys path;
    bool title_missing = false;
    section_read(section_name, [&](const std::string& key) {
        if (key == "# WINDOW TITLE:") {
            const std::string title = window_title_replayed(batch_value());
            cosmetics.capture_form = window_by_title(title);
            if (cosmetics.capture_form < 0) {
                title_missing = true;
                project.batch_error_code = 1002;
                project.batch_error_detail = title;
                batch_errors("SaveWindow_load");
            }
        } else if (key == "# SAVE OPTION:") {
            const std::string value = to_upper(batch_value());
            if (value == "SAVE QUORVAN WINDOW" || value == "SAVE PICTURE")
                menubutton_dump(save_caption);
            else if (value == "PRINT QUORVAN WINDOW" || value == "PRINT PICTURE")
                menubutton_dump(print_caption);
            else
                menubutton_dump(trim_blanks(value));
        } else if (key == "# SAVE MODE:") {
            cosmetics.save_target = batch_value();
        } else if (!path.read(key)) {
            return false;
        }
        return true;
    });
    path.finish();
    if (trim_blanks(cosmetics.save_target) == "File" && shell.abort_flag == 0) {
        std::string where = path_directory(shell.result_file_path);
        std::int16_t no_write_test = 0;
        directory_check(where, no_write_test);
    }
    if (title_missing)
        shell.abort_flag = -1;
}

} // namespace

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
    if (key == "# SAVE IN FOLDER:") {
        folder = batch_value();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
    } else if (key == "# SAVE AS FILE:") {
        file = batch_value();
    } else if (key == "# SAVE AS:") {
        shell.result_file_path = batch_value();
    } else {
        return false;
    }
    return true;
}

void ResultPathKeys::finish() const
{
    if (trim_blanks(shell.result_file_path).empty() && !file.empty())
        shell.result_file_path = path_expand(folder + file);
}

std::vector<CaptureWindow>& capture_windows()
{
    static std::vector<CaptureWindow> windows{{main_caption, [](int) { return map_picture_capture(); }}};
    return windows;
}

int add_capture_window(CaptureWindow window)
{
    capture_windows().push_back(std::move(window));
    return static_cast<int>(capture_windows().size()) - 1;
}

QImage map_picture_capture()
{
    return mapview.picture.image;
}

std::string window_title_logged(const std::string& caption)
{
    std::string t = cut_caption(caption);
    const std::string& version = shell.version_text;
    const std::size_t p = version.empty() ? std::string::npos : t.find(version);
    if (p == std::string::npos)
        return t;
    return t.substr(0, p) + version_token + t.substr(p + version.size());
}

std::string window_title_replayed(const std::string& logged)
{
    std::string t = cut_caption(trim_blanks(logged));
    const std::size_t p = to_lower(t).find("#version#");
    if (p != std::string::npos) {
        const std::string before = p <= 1 ? std::string() : t.substr(0, p - 1);
        const std::string after = p + 10 < t.size() ? t.substr(p + 10) : std::string();
        t = before + shell.version_text + after;
    }
    const std::string lower = to_lower(t);
    for (const char* word : {"alpha", "beta"}) {
        const std::size_t at = lower.find(word);
        if (at != std::string::npos) {
            t = trim_blanks(t.substr(0, at));
            break;
        }
    }
    return trim_blanks(t);
}

int window_by_title(const std::string& title)
{
    const std::string wanted = to_lower(title);
    const std::vector<CaptureWindow>& windows = capture_windows();
    for (std::size_t i = 0; i < windows.size(); ++i) {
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
    dlg = CmDlg{};
    dlg.filter = "Bitmap Files (*.bmp)|*.bmp|JPEG Files (*.jpg)|*.jpg";
    dlg.init_dir = shell.workspace_folder;
    dlg.dialog_title = "Save Window As";
    dlg.flags = cdl::overwrite_prompt;
    statusbar_change(32);
    shell.abort_flag = 0;
    fileshow_save();
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        return;
    }
    shell.current_command = caption2command(std::string_view(save_caption));
    cosmetics.save_target = "File";
    if (dlg.filter_index == 2)
        SaveJPG_effe();
    else
        SaveBMP_effe();
}

void SaveBMP_effe()
{
    save_effe("SaveBMP_effe", bitmap_section, false);
}
void SaveJPG_effe()
{
    save_effe("SaveJPG_effe", jpeg_section, true);
}
void SaveBMP_load()
{
    save_load(bitmap_section);
}
void SaveJPG_load()
{
    save_load(jpeg_section);
}

namespace {
const bool bitmap_row = connect_section(bitmap_section, &SaveBMP_load, &SaveBMP_effe);
const bool jpeg_row = connect_section(jpeg_section, &SaveJPG_load, &SaveJPG_effe);
} // namespace

} // namespace qv
