// Everything that would stop and wait for a person goes through this one
// interface: the Qt driver shows real widgets, the scripted driver answers
// from a queue for tests, and unattended runs never reach it (the shell's
// message and question services answer from the log and the report).
#pragma once

#include <string>

namespace qv {

// Message-box icon styles as the procedures pass them.
namespace icon {
inline constexpr int none = 0;
inline constexpr int stop = 16;
inline constexpr int question = 32;
inline constexpr int exclamation = 48;
inline constexpr int information = 64;
}  // namespace icon

// Question styles and reply codes.
namespace reply {
inline constexpr int style_ok_only = 0;
inline constexpr int style_ok_cancel = 1;
inline constexpr int style_yes_no_cancel = 3;
inline constexpr int style_yes_no = 4;
inline constexpr int style_retry_cancel = 5;

inline constexpr int ok = 1;
inline constexpr int cancel = 2;
inline constexpr int retry = 4;
inline constexpr int yes = 6;
inline constexpr int no = 7;
}  // namespace reply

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
};

// The driver in use. Before any is set, a driver that never waits: it writes
// messages to the standard error stream and answers every question with Cancel.
UiDriver& ui_driver();
// Does not take ownership; nullptr restores the default driver.
void set_ui_driver(UiDriver* driver);

}  // namespace qv
