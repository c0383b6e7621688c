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

// A window that can be saved or printed, as the window system shows it.
struct CaptureWindow {
    std::function<std::string()> caption;
    // The whole window (form_capture) and the window less its border
    // (form_capture_inner); where the window system draws the frame itself,
    // both are the window's own area.
    std::function<QImage()> whole;
    std::function<QImage()> inner;
    std::function<bool()> maximised;
    // Hides the window's visible command buttons for the capture and
    // returns what shows them again.
    std::function<std::function<void()>()> hide_buttons;
};

struct CosmeticsState {
    int capture_form = -1;   // index into capture_windows(), -1 none
    std::string save_target; // "File" or "Print"
};
extern CosmeticsState cosmetics;

// The collection in creation order, the main window first. A closed
// window leaves an empty place, so that the places of the others stand.
std::vector<CaptureWindow>& capture_windows();
int add_capture_window(CaptureWindow window);
void remove_capture_window(int index);

// Exactly the main window's map picture, pixel for pixel.
QImage map_picture_capture();
// The main window's client area without a screen: the page the map view
// laid out, with the map picture, the legend and the map cosmetics.
QImage main_window_page();

// How a picture is fitted to the printable area (all sizes in one unit):
// turned to the page's orientation, never enlarged, scaled down keeping
// its aspect ratio when it does not fit.
struct PageFit {
    bool landscape = false;
    double width = 0, height = 0;
    bool scaled = false;
};
PageFit picture_page_fit(double picture_width, double picture_height, double page_width, double page_height);
// Paints the picture on the document's page as picture_page_fit says, at
// the top-left of the printable area, a screen pixel being 15 twips. Does
// not end the document; a printer failure sets abort_flag.
class PrintDocument;
void PrintPictureToFitPage(PrintDocument& printer, const QImage& picture);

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
// File > "Print Quorvan Window": the printer dialog, then the print.
void Quor_PrintForm();
void SaveBMP_effe();
void SaveJPG_effe();
void SaveBMP_load();
void SaveJPG_load();

} // namespace qv
