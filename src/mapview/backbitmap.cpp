// The background bitmap.
#include "mapview/backbitmap.h"
#include "platform/plainfile.h"

#include "platform/filereplace.h"

#include "platform/file_lookup.h"
#include "mapfiles/state.h"
#include "mapview/hooks.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "shell/errors.h"
#include "shell/filedialogs.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/state.h"

#include <QPainter>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace qv {

BackBitmapState backbitmap;

namespace backbitmap_detail {
namespace {

// Indexed like RegisterBoxes::text: even places are map readings, and the odd place after each is
// its counterpart on the bitmap. Messages take the box name from here, so both orders must agree.
constexpr const char* box_heading[4] = {"Anchor location in mapfile", "Anchor location in bitmap",
                                        "Scaling location in mapfile", "Scaling location in bitmap"};

// A number without a minus sign gets a blank in the sign's place. registration_read drops blanks,
// so both forms read back alike.
std::string number_line(float value)
{
    const std::string text = single2text(value);
    return value < 0 ? text : " " + text;
}

// Halves go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
// pixels uses std::lround instead, which takes 2.5 to 3.
int round_even(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

std::string full_path(const std::string& path)
{
    return path_expand(path);
}

// The picture at `path` (any letter case); a null picture where no file
// stands or its bytes are no picture. What is no plain file is refused by
// what it is, never waited on; a file that cannot be read is an I/O error
// naming it.
QImage picture_read(const std::string& path)
{
    const std::optional<std::string> bytes = plain_file_bytes_if_there(file_lookup_nocase(path));
    if (!bytes)
        return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
}

// Pixels of a picture size in twips.
int pixels(int twips)
{
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

} // namespace
} // namespace backbitmap_detail

// The order of the ten values is the file format: the eight members of the registration as
// declared, then height before width. registration_read picks them up by position, so a change
// here must be made there as well.
std::string registration_text(const BitmapRegistration& r, int height_twips, int width_twips)
{
    std::string text;
    for (float v : {r.bitmap_x_scale, r.bitmap_y_scale, r.bitmap_x_offset, r.bitmap_y_offset,
                    r.registration_view_x_offset, r.registration_view_x_scale, r.registration_view_y_offset,
                    r.registration_view_y_scale, static_cast<float>(height_twips), static_cast<float>(width_twips)})
        text += backbitmap_detail::number_line(v) + crlf;
    return text;
}

BitmapRegistration registration_read(const std::string& path, int& height_twips, int& width_twips)
{
    PlainFileInput in(file_lookup_nocase(path));
    std::array<float, 10> v{};
    std::string line;
    int number = 0;
    for (float& value : v) {
        ++number;
        // A short file fails here at the first line it lacks; lines after the tenth are not looked
        // at.
        if (!in || !std::getline(in, line))
            raise_condition("The registration file " + path + " cannot be read.");
        std::string text;
        // getline splits at LF, so the CR of a line is still in it and goes out together with the
        // blanks.
        for (char c : line)
            if (c != ' ' && c != '\r')
                text += c;
        // A line that is no number is refused in an unattended run by its
        // place in the file.
        const NumberSource source("Line " + std::to_string(number) + " of " + path);
        value = text2single(text);
    }
    height_twips = backbitmap_detail::round_even(v[8]);
    width_twips = backbitmap_detail::round_even(v[9]);
    // Filled by position: reordering the members of BitmapRegistration would swap values without a
    // compiler error.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

std::optional<BitmapRegistration> registration_fit(const RegisterBoxes& boxes)
{
    float x[4], y[4];
    // Both map boxes are checked before the bitmap boxes, so the message names a map box first
    // when several are unfilled.
    for (int i : {0, 2, 1, 3}) {
        const std::string& text = boxes.text[static_cast<std::size_t>(i)];
        const std::size_t slash = text.find('/');
        // Without a slash both halves stay empty, as with the form's starting text "Not yet
        // measured".
        const std::string sx = slash == std::string::npos ? "" : trim_blanks(text.substr(0, slash));
        const std::string sy = slash == std::string::npos ? "" : trim_blanks(text.substr(slash + 1));
        const auto number = [](const std::string& s) {
            const std::optional<double> d = text_number(s);
            return d ? std::optional<float>(static_cast<float>(*d)) : std::nullopt;
        };
        const auto px = number(sx);
        const auto py = number(sy);
        if (!px || !py) {
            message_wait(std::string("The box '") + backbitmap_detail::box_heading[i] +
                             "' does not hold a location x / y.",
                         kind::at);
            return std::nullopt;
        }
        x[i] = *px;
        y[i] = *py;
    }
    // The differences of the map readings are the divisors below, so an equal x or y would divide
    // by zero.
    if (x[0] == x[2] || y[0] == y[2]) {
        message_wait(std::string("The box '") + backbitmap_detail::box_heading[2] + "' must differ from the box '" +
                         backbitmap_detail::box_heading[0] + "' in both x and y.",
                     kind::at);
        return std::nullopt;
    }
    BitmapRegistration r;
    // The fit takes a map coordinate m to m * scale + offset on the bitmap. With map x 100 and 300
    // read on the bitmap at 120 and 220, the scale is (120 - 220) / (100 - 300) = 0.5 and the
    // offset 120 - 100 * 0.5 = 70; 300 then gives 220 again.
    r.bitmap_x_scale = (x[1] - x[3]) / (x[0] - x[2]);
    r.bitmap_y_scale = (y[1] - y[3]) / (y[0] - y[2]);
    r.bitmap_x_offset = x[1] - x[0] * r.bitmap_x_scale;
    r.bitmap_y_offset = y[1] - y[0] * r.bitmap_y_scale;
    // The four view members are still 0 here; CBRegOk_Click fills them in.
    return r;
}

RegisterForm::RegisterForm()
{
    boxes.text.fill("Not yet measured");
}

void RegisterForm::CBRegOk_Click()
{
    guarded("CBRegOk_Click", [&] {
        std::optional<BitmapRegistration> fit = registration_fit(boxes);
        if (!fit)
            return;
        // The readings are coordinates of the view shown during registration. Its transform is
        // kept with the fit because backbitmap_effe needs it to turn bitmap coordinates into
        // pixels of the stretched picture, whatever view is set later.
        const ViewTransform& t = mapview.view_transform;
        fit->registration_view_x_offset = t.view_x_offset;
        fit->registration_view_x_scale = t.view_x_scale;
        fit->registration_view_y_offset = t.view_y_offset;
        fit->registration_view_y_scale = t.view_y_scale;
        // Written before the shared state changes: if the write raises, backbitmap keeps its
        // former registration and the form stays unaccepted.
        file_replace(fmr_path, registration_text(*fit, height_twips, width_twips));
        backbitmap.registration = *fit;
        backbitmap.stretched = stretched;
        shell.abort_flag = 0;
        // maindispbitm_Go looks at this once show_form returns and puts the old picture back when
        // it is false.
        accepted = true;
        close();
        message_wait("Bitmap " + trim_blanks(shell.input_file_path) +
                         " has been successfully registred and the matching '*.fmr' file can now be activated in "
                         "your project",
                     kind::ok);
    });
}

void RegisterForm::CBRegCancel_Click()
{
    close();
}

void maindispbitm_Go()
{
    menubutton_dump("Register &Bitmap");
    guarded("maindispbitm_Go", [&] {
        const bool map = !trim_blanks(mapfiles.map_file_path).empty();
        const bool view = workspace.view_is_set != 0;
        if (!map || !view) {
            message_wait(!map && !view ? "In order to register a bitmap you must activate a Map File and set the "
                                         "view in your project!"
                         : !map        ? "In order to register a bitmap you must activate a Map File in your project!"
                                       : "In order to register a bitmap you must set the view first",
                         kind::at);
            return;
        }
        CmDlg& d = shell.cmdlg;
        d.filter = "Bitmap Files (*.bmp)|*.bmp";
        d.file_name = "*.bmp";
        d.init_dir = shell.workspace_folder;
        d.default_ext = ".bmp";
        d.dialog_title = "Select Bitmap for Background";
        statusbar_change(32);
        shell.abort_flag = 0;
        fileshow_open();
        if (shell.abort_flag != 0) {
            // A cancelled file dialog is no failure of the command, so the flag is cleared before
            // leaving.
            shell.abort_flag = 0;
            statusbar_change(1);
            return;
        }
        // A registration that is there, in any letter case, is the one replaced.
        const std::string fmr = file_lookup_nocase(
            backbitmap_detail::full_path(extension_change(trim_blanks(shell.input_file_path), "fmr")));
        std::error_code ignored;
        // With the error code a missing file is a plain false instead of an exception. An empty
        // file holds no registration and is replaced without a question.
        if (std::filesystem::is_regular_file(fmr, ignored) && std::filesystem::file_size(fmr, ignored) > 0) {
            const int answer = question_ask(
                "The bitmap " + trim_blanks(shell.input_file_path) + " was already registered spatially," + crlf +
                    "Do you want to do a new registration using mapfile " + mapfiles.map_file_path + "?",
                reply::style_yes_no, "For your convenience");
            if (answer != reply::yes)
                return statusbar_change(1);
        }
        const QImage natural =
            backbitmap_detail::picture_read(backbitmap_detail::full_path(trim_blanks(shell.input_file_path)));
        if (natural.isNull())
            raise_condition("The bitmap " + trim_blanks(shell.input_file_path) + " cannot be loaded.");
        const int w = map_picture_width();
        const int h = map_picture_height();
        RegisterForm form;
        form.fmr_path = fmr;
        // Stretched without keeping proportions, so one pixel of it is one pixel of the map
        // picture on which the readings are taken. The separate scales for x and y make up for the
        // distortion.
        form.stretched = natural.scaled(w, h, Qt::IgnoreAspectRatio).convertToFormat(QImage::Format_RGB32);
        // The size goes into the file in twips; backbitmap_set turns it back into pixels to
        // rebuild the same stretched picture.
        form.width_twips = static_cast<int>(std::lround(w * twips_per_pixel));
        form.height_twips = static_cast<int>(std::lround(h * twips_per_pixel));
        // The old registration comes back unless OK makes a new one.
        const BitmapRegistration saved = backbitmap.registration;
        QImage& picture = mapview.picture.image;
        // QImage shares its pixels until one side is written to, so this copy keeps the drawing as
        // it was when the painter below changes the picture.
        const QImage drawing = picture;
        {
            // The inner block ends this painter before draw_effe runs, since a QImage takes one
            // painter at a time.
            QPainter painter(&picture);
            painter.drawImage(0, 0, form.stretched);
        }
        mapview.palette_number = 0;
        mapview.draw_kind = 5;
        mapwindow::draw_effe();
        mousetools.map_tool_state = MapToolState::register_bitmap;
        // Points into the local form, so it must be cleared before the form goes out of scope.
        mousetools.register_boxes = &form.boxes;
        statusbar_change(18);
        ui_driver().show_form(form);
        mousetools.register_boxes = nullptr;
        mousetools.map_tool_state = MapToolState::measure;
        if (!form.accepted) {
            // Cancel: the registration and the picture as they were.
            backbitmap.registration = saved;
            picture = drawing;
        }
        mapwindow::legend_clear();
        statusbar_change(1);
    });
}

void backbitmap_set()
{
    if (trim_blanks(mapfiles.active_bitmap_file) == "[None]" || trim_blanks(mapfiles.active_bitmap_file).empty())
        return;
    guarded("backbitmap_set", [&] {
        const std::string fmr = backbitmap_detail::full_path(trim_blanks(mapfiles.active_bitmap_file));
        // The project names the registration file; the bitmap is expected beside it under the same
        // name with the extension bmp.
        shell.input_file_path = extension_change(fmr, "bmp");
        statusbar_change(3);
        const QImage natural = backbitmap_detail::picture_read(shell.input_file_path);
        if (natural.isNull())
            raise_condition("The bitmap " + shell.input_file_path + " cannot be loaded.");
        int height = 0, width = 0;
        const BitmapRegistration r = registration_read(fmr, height, width);
        // Bounds the size before scaling: 0 pixels would give a null picture, and a huge number an
        // enormous allocation. 20000 itself still passes.
        if (backbitmap_detail::pixels(width) <= 0 || backbitmap_detail::pixels(height) <= 0 ||
            backbitmap_detail::pixels(width) > 20000 || backbitmap_detail::pixels(height) > 20000)
            raise_condition("The registration file " + fmr + " gives no picture size.");
        // The picture, the registration and its size have been checked by now, so a failure above
        // leaves the former background in place.
        backbitmap.natural = natural;
        backbitmap.registration = r;
        backbitmap.stretched =
            natural.scaled(backbitmap_detail::pixels(width), backbitmap_detail::pixels(height), Qt::IgnoreAspectRatio)
                .convertToFormat(QImage::Format_RGB32);
    });
}

void backbitmap_effe()
{
    guarded("backbitmap_effe", [&] {
        QImage& picture = mapview.picture.image;
        if (picture.isNull() || backbitmap.stretched.isNull())
            return;
        const BitmapRegistration& r = backbitmap.registration;
        QPainter painter(&picture);
        // With both scales 0 there is no registration, and the bitmap goes unscaled to the top
        // left corner.
        if (r.bitmap_x_scale != 0 || r.bitmap_y_scale != 0) {
            const WorkExtent& e = workspace.view_extent;
            const ViewTransform& t = mapview.view_transform;
            // A view scale of 0 gives infinity or NaN. Converting that, or a number beyond the
            // range of int, to int is undefined, so it is refused first.
            const auto checked = [](double v) {
                if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<int>::max())
                    raise_condition("The background bitmap does not fit the view.");
                return backbitmap_detail::round_even(v);
            };
            const double sx = r.bitmap_x_scale, sy = r.bitmap_y_scale;
            // From map to bitmap coordinate by the fit, then to a pixel by the registration view.
            // With xmin 100, scale 0.5, offset 70, view offset -100 and view scale 2 this is (50 +
            // 70 - 100) / 2 = 10.
            const int sl =
                checked((e.xmin * sx + r.bitmap_x_offset + r.registration_view_x_offset) / r.registration_view_x_scale);
            // The rounded left edge is subtracted before rounding, so the right edge lands on its
            // own nearest pixel: edges 10.4 and 20.6 give left 10 and width 11, which ends at 21.
            const int sw = checked(
                (e.xmax * sx + r.bitmap_x_offset + r.registration_view_x_offset) / r.registration_view_x_scale - sl);
            // Picture y grows downward and map y upward, so the top edge comes from ymax and the
            // coordinate is taken from the offset.
            const int st = checked((r.registration_view_y_offset - (e.ymax * sy + r.bitmap_y_offset)) /
                                   r.registration_view_y_scale);
            const int sh = checked(
                (r.registration_view_y_offset - (e.ymin * sy + r.bitmap_y_offset)) / r.registration_view_y_scale - st);
            // The target uses the current view's transform, not the registration's, so drawImage
            // enlarges or shrinks the source when the two views differ.
            const int tl = checked((t.view_x_offset + e.xmin) / t.view_x_scale);
            const int tw = checked((e.xmax - e.xmin) / t.view_x_scale);
            const int tt = checked((t.view_y_offset - e.ymax) / t.view_y_scale);
            const int th = checked((t.view_y_offset - e.ymin) / t.view_y_scale - tt);
            backbitmap.source = QRect(sl, st, sw, sh);
            backbitmap.target = QRect(tl, tt, tw, th);
            painter.drawImage(backbitmap.target, backbitmap.stretched, backbitmap.source);
        } else {
            painter.drawImage(0, 0, backbitmap.stretched);
        }
        // Painting has to end before the picture is copied. From here on natural holds the painted
        // picture in place of the loaded bitmap.
        painter.end();
        backbitmap.natural = picture;
        mapview.picture.visible = true;
        statusbar_change(1);
    });
    // Stands outside the guarded block, so the hook is also called when there was nothing to
    // paint.
    call_if_filled(map_picture_changed_hook);
}

namespace backbitmap_detail {
namespace {
// Initialising this array as the program starts fills the two hooks and connects the menu command.
const bool bitmap_filled[] = {
    register_backbitmap_set([] { backbitmap_set(); }),
    register_backbitmap_effe([] { backbitmap_effe(); }),
    connect_menu_command("MainDispBitm", [](int) { maindispbitm_Go(); }),
};
} // namespace
} // namespace backbitmap_detail

} // namespace qv
