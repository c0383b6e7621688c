// The background bitmap: its registration against the map (a linear fit
// for x and for y from four readings on the map picture), the registration
// file beside the bitmap (".fmr"), loading it with a project and painting
// the part that covers the view under the map drawing.
#pragma once

#include "mapview/mousetools.h"
#include "platform/ui_driver.h"

#include <QImage>
#include <QRect>

#include <array>
#include <optional>
#include <string>

namespace qv {

struct BitmapRegistration {
    float bitmap_x_scale = 0, bitmap_y_scale = 0; // both 0: no registration
    float bitmap_x_offset = 0, bitmap_y_offset = 0;
    float registration_view_x_offset = 0, registration_view_x_scale = 0;
    float registration_view_y_offset = 0, registration_view_y_scale = 0;
};

struct BackBitmapState {
    BitmapRegistration registration;
    QImage natural;       // FormBmp(1): the bitmap at its own size
    QImage stretched;     // FormBmp(2): stretched to the registration-size picture
    QRect source, target; // of the last painting with a registration
};
extern BackBitmapState backbitmap;

// Text of the registration file: ten lines of CR LF.
std::string registration_text(const BitmapRegistration& r, int height_twips, int width_twips);
// Reads a registration file's ten lines (either decimal separator); the
// height and width in twips come back in the last two. Raises a run-time
// error naming the file when it cannot be read or is short.
BitmapRegistration registration_read(const std::string& path, int& height_twips, int& width_twips);

// The Register panel: four readings "x / y" in boxes 0 map anchor, 1
// bitmap anchor, 2 map scaling point, 3 bitmap scaling point.
class RegisterForm final : public ModalForm {
public:
    RegisterForm();
    std::string form_name() const override { return "Register"; }
    RegisterBoxes boxes; // TxtReg and the selected OptReg
    // Computes the fit and writes `fmr_path`; a box that is no reading or
    // readings of equal x or y are refused naming the box: the panel stays.
    void CBRegOk_Click();
    void CBRegCancel_Click();
    void close_box() override { CBRegCancel_Click(); }
    std::string fmr_path;
    int height_twips = 0, width_twips = 0;
    QImage stretched; // the new bitmap until OK
    bool accepted = false;
};

// The fit of the four readings, or nothing after a message naming the box.
std::optional<BitmapRegistration> registration_fit(const RegisterBoxes& boxes);

// The menu item "Register &Bitmap".
void maindispbitm_Go();
void backbitmap_set();
void backbitmap_effe();

} // namespace qv
