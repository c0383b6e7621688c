// Everything that would stop and wait for a person goes through this one
// interface: the Qt driver shows real widgets, the scripted driver answers
// from a queue for tests, and unattended runs never reach it (the shell's
// message and question services answer from the log and the report).
#pragma once

#include "platform/hook.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Message-box icon styles as the procedures pass them.
namespace icon {
inline constexpr int none = 0;
inline constexpr int stop = 16;
inline constexpr int question = 32;
inline constexpr int exclamation = 48;
inline constexpr int information = 64;
} // namespace icon

// Question styles and reply codes.
namespace reply {
inline constexpr int style_ok_only = 0;
inline constexpr int style_ok_cancel = 1;
inline constexpr int style_abort_retry_ignore = 2;
inline constexpr int style_yes_no_cancel = 3;
inline constexpr int style_yes_no = 4;
inline constexpr int style_retry_cancel = 5;

inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int abort = 3;
inline constexpr int retry = 4;
inline constexpr int ignore = 5;
inline constexpr int yes = 6;
inline constexpr int no = 7;
} // namespace reply

// The common file dialog's state: the caller sets title, filter, default
// extension, folder, proposed name and flags; the dialog leaves the chosen
// name in file_name (full path) and file_title (name without folder).
// A filter is pairs of description and pattern, all separated by "|":
// "QuorVan logfile (*.flg)|*.flg".
struct CmDlg {
    std::string dialog_title;
    std::string filter;
    std::string file_name;
    std::string file_title;
    std::string default_ext;
    std::string init_dir;
    std::int32_t flags = 0;
    std::int32_t max_file_size = 260;
    bool cancel_error = false;
    // The filter the user chose, 1 for the first.
    std::int32_t filter_index = 1;
    // Several chosen files (with cdl::allow_multiselect), full paths.
    std::vector<std::string> file_names;
};

// Flag values of the file dialogs.
namespace cdl {
inline constexpr std::int32_t overwrite_prompt = 2;
inline constexpr std::int32_t hide_read_only = 4;
inline constexpr std::int32_t no_change_dir = 8;
inline constexpr std::int32_t allow_multiselect = 512;
inline constexpr std::int32_t path_must_exist = 2048;
inline constexpr std::int32_t file_must_exist = 4096;
inline constexpr std::int32_t no_long_names = 262144;
inline constexpr std::int32_t explorer = 524288;
} // namespace cdl

// The folder browser's outcome: a chosen folder, a cancel, or a choice that
// has no file-system path (path empty, not cancelled).
struct FolderChoice {
    std::string path;
    bool cancelled = false;
};

// The common font dialog's values, preset before it and read back after it.
struct FontChoice {
    bool bold = false;
    bool italic = false;
    std::string name;
    double size = 10; // points
    bool strikethru = false;
    bool underline = false;
};

// The printer dialog: the printers offered and the one preset, with the
// orientation; the dialog leaves the choice in the same fields.
struct PrinterChoice {
    std::vector<std::string> device_names;
    std::string device_name;
    bool landscape = false;
};

// What the main window and the report window show beyond their dialogs: the
// shell keeps this picture and hands it to the driver whenever it changes.
struct FrameView {
    std::string caption;
    std::array<bool, 9> mode_checked{true}; // Options > Mode of Operation items
    bool menus_enabled = true;              // the top-level menus but Help
    bool help_enabled = true;
    bool mapview_enabled = true;   // map picture takes mouse input
    bool graphs_enabled = true;    // "&Graphs", off while a log is written
    bool view_file_enabled = true; // "View &File", likewise
    bool status_simple = false;    // status bar shows one text instead of its panels
    std::string status_simple_text;
    // The selections on, shown beside the prompt while any is ("" for none).
    std::string subset_panel;
    bool progress_visible = false;
    int progress_value = 0;
    bool busy_pointer = false;
    bool report_progress_visible = false; // the report window's bar and percent label
    int report_progress_value = 0;
    std::string report_label = "0 pct";
};

// A dialog's logic: the state its controls show and its handlers, without
// widgets. A driver shows it modally until one of its handlers closes it;
// the Qt driver builds the widgets that a `*_form` file registered under the
// form's name, the scripted driver lets a test act on the logic itself.
class ModalForm {
public:
    virtual ~ModalForm() = default;
    virtual std::string form_name() const = 0;
    // The window's close box: the form decides what that means.
    virtual void close_box() { close(); }
    bool is_open() const { return open_; }
    void close() { open_ = false; }

private:
    bool open_ = true;
};

// Shows a form's widgets modally over its logic and returns when the form closed.
using FormView = void (*)(ModalForm& form);
// One view per form name; a second registration of a name is a programming
// error and stops the program at start-up.
bool register_form_view(const std::string& form_name, FormView view);
FormView form_view(const std::string& form_name);
// The names of every registered view, in name order.
std::vector<std::string> registered_form_names();

// How many forms a person has answered so far (the Qt driver's windows, a
// test's scripted forms): a replayed command that stops after one was
// stopped by that person, not by its log.
long forms_answered();
void form_answered();

class UiDriver {
public:
    virtual ~UiDriver() = default;

    // A modal box with one OK button; texts are Windows-1252 bytes.
    virtual void show_message(const std::string& text, const std::string& title, int icon_style) = 0;
    // A modal question; `style` is one of reply::style_*, the result a reply code.
    virtual int ask_question(const std::string& text, int style, const std::string& title) = 0;
    // The printed width of `text` in twips, in the named font at `points`.
    virtual double text_width_twips(const std::string& text, const std::string& font_name, double points) = 0;
    virtual int screen_width_twips() = 0;
    virtual int screen_height_twips() = 0;
    // The status bar's prompt panel.
    virtual void show_status(int prompt_number, const std::string& text) = 0;
    virtual void beep() = 0;
    // Lets the window system work; returns the number of open windows.
    virtual int yield() = 0;

    // The services below have a default that never waits for a person, so
    // that a driver wrapping another one only overrides what it changes.
    // The printed height of one line of `text` in twips.
    virtual double text_height_twips(const std::string& text, const std::string& font_name, double points);
    // The open and save dialogs; false when the user cancelled.
    virtual bool show_open(CmDlg& dialog);
    virtual bool show_save(CmDlg& dialog);
    virtual FolderChoice browse_for_folder(const std::string& start_folder, const std::string& title);
    // The font dialog preset from `font`; false, and `font` unchanged, after Cancel.
    virtual bool choose_font(FontChoice& font);
    // The printer dialog; false when the user cancelled.
    virtual bool printer_select(PrinterChoice& choice);
    // Opens a web or mail address with the desktop's default program; the
    // outcome is not reported. Nobody is there by default: nothing opens.
    virtual void open_url(const std::string& url);
    // Shows a form modally; returns once it is closed. Nobody is there by
    // default: the form is closed by its close box.
    virtual void show_form(ModalForm& form);
    // The main and report windows' frame changed.
    virtual void frame_changed(const FrameView& view);
    // The clock: seconds since midnight, and a wait that lets nothing run.
    virtual double timer();
    virtual void pause(double seconds);
};

// The real clock, for the drivers that show windows or none.
double system_timer();
void system_pause(double seconds);
// A clock that lets the pauses pass at once: each pause moves what
// system_timer() reads on by its length. The window tests put one in
// `skipped_pauses_hook` for their scope, so that the waits kept for a
// person to read (a wait text's second) cost them no time and the program
// sees its clock move on as far as it would have.
struct SkippedPauses {
    double seconds = 0;
};
constinit extern Hook<SkippedPauses*> skipped_pauses_hook;

// The driver in use. Before any is set, a driver that never waits: it writes
// messages to the standard error stream and answers every question with Cancel.
// A name typed in a file dialog as the dialog takes it: a relative name is
// read in the workspace folder, whatever folder the dialog shows; an
// absolute one stays as typed. Every driver's dialogs pass what a person
// typed through here. The shell tells where the workspace is; until it
// does, the current folder stands for it.
std::string typed_name_resolve(const std::string& typed);
using TypedNameFolder = std::string (*)();
extern constinit Hook<TypedNameFolder> typed_name_folder_hook;

// The folder a file dialog opens in: that of a proposed name with a
// folder, else `init_dir` (a file's name stands for its folder), when that
// folder is there; else the workspace, where a typed name is read. Every
// driver's open and save dialogs start here.
std::string file_dialog_start(const CmDlg& dialog);

UiDriver& ui_driver();
// Does not take ownership; nullptr restores the default driver.
void set_ui_driver(UiDriver* driver);

} // namespace qv
