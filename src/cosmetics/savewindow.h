// Saving a window as a picture file (BMP or JPEG) or printing it, and the
// "SAVE/PRINT BITMAP" and "SAVE/PRINT JPEG" sections that replay it. The
// windows that can be captured form a collection in creation order; the
// main window is always in it. With "/MAP" the main window gives only its
// map picture, pixel for pixel.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// A window that can be saved or printed.
struct CaptureWindow {
    std::function<std::string()> caption;
    // The window's picture: geom 0 the whole client page, 2 the map picture.
    std::function<QImage(int geom)> picture;
};

struct CosmeticsState {
    int capture_form = -1;   // index into capture_windows(), -1 none
    std::string save_target; // "File" or "Print"
    std::int16_t geom_option = 0;
};
extern CosmeticsState cosmetics;

// The collection, the main window first.
std::vector<CaptureWindow>& capture_windows();
int add_capture_window(CaptureWindow window);

// The page of the main window without a screen: the map picture as the map
// view laid out.
QImage map_picture_capture();

// The caption as the log holds it: cut before "(" and "[", the version
// text replaced by the quoted #version# token; and back.
std::string window_title_logged(const std::string& caption);
std::string window_title_replayed(const std::string& logged);
// The first window whose caption begins with `title` (blanks and case
// ignored), -1 none.
int window_by_title(const std::string& title);

// The output file of the cosmetics' save sections: result_file_path as a
// folder line (ending in "/") and a file line, and the reading of those keys
// (and of the older "# SAVE AS:" with the whole path).
void result_path_dump();
struct ResultPathKeys {
    std::string folder, file;
    // Clears result_file_path: a section gives its own.
    ResultPathKeys();
    // Reads the value of a result key; false for any other key.
    bool read(const std::string& key);
    // result_file_path from the folder and file lines, unless the older key gave it.
    void finish() const;
};

// File > "Save Quorvan Window": the save dialog, then the format of the
// chosen filter (not of the typed extension). `capture_form` is the window.
void Quor_CaptureForm();
void SaveBMP_effe();
void SaveJPG_effe();
void SaveBMP_load();
void SaveJPG_load();

} // namespace qv
