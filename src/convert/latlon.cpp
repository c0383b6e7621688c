// "BNA Lat/Lon -> BNA Planar": a BNA file of longitudes and latitudes in
// decimal degrees projected onto the plane about a centre the user chooses,
// after an estimate of how much the projection distorts distances over the
// file's extent.
#include "bna/bna_format.h"
#include "bna/bnascan.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/projection.h"
#include "convert/quordegr.h"
#include "convert/state.h"
#include "mapfiles/state.h"
#include "platform/filekey.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/errors.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <cmath>

namespace qv {

namespace latlon_detail {
namespace {

constexpr int context_general = 200;
constexpr int context_empty = 231;
constexpr int context_bna = 301;

std::string product_text(const char* what)
{
    return std::string(product_name) + " reprojection " + what;
}

// Returns nothing, so that project_file can leave with `return refuse(...)` in one statement. The
// flag is set after the message has been shown.
void refuse(const std::string& reason)
{
    message_wait(product_text("error: ") + reason, kind::ok);
    shell.abort_flag = -1;
}

// The limits themselves are allowed, so 180 and -90 pass. A NaN fails the comparisons and is
// refused.
bool in_degrees(double longitude, double latitude)
{
    return longitude >= -180 && longitude <= 180 && latitude >= -90 && latitude <= 90;
}

std::string point_text(double longitude, double latitude)
{
    return general_text(longitude, 7, '.') + "," + general_text(latitude, 7, '.');
}

// A point with no image: one opposite the centre.
void refuse_opposite(double longitude, double latitude)
{
    refuse("The point " + point_text(longitude, latitude) +
           " lies opposite the central point, where the projection has no plane coordinates");
}

void centre_ask()
{
    // Nothing is returned: after the form has closed, project_file looks at abort_flag and takes
    // the unit and the centre from `convert`.
    QuordegrForm form;
    form.Form_Load();
    for (std::size_t code = 0; code < map_unit_names.size(); ++code) {
        // Code 2 is left out of the list, so a name after it stands one place lower than its code:
        // code 3 is at position 2. A list position must not be used as a unit code without
        // allowing for this.
        if (code != 2)
            form.cbxMapunits.emplace_back(map_unit_names[code]);
    }
    // The first entry stays chosen when the project's unit is blank or not in the list. The search
    // goes by name, ignoring case, since positions and codes differ.
    form.ListIndex = 0;
    const std::string unit = to_lower(trim_blanks(workspace.project_record.map_unit));
    for (std::size_t p = 0; p < form.cbxMapunits.size(); ++p) {
        if (to_lower(form.cbxMapunits[p]) == unit)
            form.ListIndex = static_cast<int>(p);
    }
    const std::string input = trim_blanks(shell.input_dataset_name);
    form.infolder = path_directory(input);
    form.infile = to_upper(path_filename(input));
    statusbar_change(13);
    ui_driver().show_form(form);
    frame_refresh();
}

// The relative and absolute distortion of distances over the extent; false
// (after the message) when a corner lies opposite the centre.
bool distortion(const WorkExtent& e, double lon0, double lat0, const MapUnit& unit, double& relative, double& absolute)
{
    const double x0 = e.xmin / degrees_per_radian, y0 = e.ymin / degrees_per_radian;
    const double x1 = e.xmax / degrees_per_radian, y1 = e.ymax / degrees_per_radian;
    // lower left, lower right, upper right, upper left
    const double corner[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Pairs of indices into `corner`: the two diagonals first, then the four sides of the
    // rectangle.
    const int segments[6][2] = {{0, 2}, {1, 3}, {0, 1}, {1, 2}, {2, 3}, {3, 0}};
    double largest = 0;
    for (const auto& s : segments) {
        const auto& a = corner[s[0]];
        const auto& b = corner[s[1]];
        double error = 0;
        if (!compute_err(a[1], a[0], b[1], b[0], lat0, lon0, error)) {
            float x = 0, y = 0;
            // compute_err does not say which end has no image, so `a` is projected by itself: if
            // that works, `b` must be the point to name. The coordinates it yields are thrown
            // away.
            const auto& far = reproject(a[1], a[0], lat0, lon0, 1, x, y) ? b : a;
            refuse_opposite(far[0] * degrees_per_radian, far[1] * degrees_per_radian);
            return false;
        }
        if (error > largest)
            largest = error;
    }
    // The error was found for a sphere of radius 1; multiplying by the radius in the chosen unit
    // turns it into a distance on the map.
    absolute = largest * unit.radius;
    // The largest angle between the centre and a corner, since the stretching grows with the
    // distance from the centre.
    double theta = 0;
    for (int c : {0, 3, 2, 1})
        theta = std::max(theta, great_circle_angle(lon0, lat0, corner[c][0], corner[c][1]));
    // The equal-area projection stretches distances across the radius by 1 / cos(theta / 2). For a
    // corner 60 degrees away that is 1 / cos 30° = 1.1547, so `relative` is 0.1547 and is shown as
    // 15.47%.
    relative = 1 / std::cos(theta / 2) - 1;
    return true;
}

void project_file(LongOperation& wait)
{
    TraceFrame frame("conv_degr2coord_effe");
    // The context and its detail text follow the stage of the work: general here, then replaced
    // when the file turns out empty or when its BNA text is about to be read.
    shell.error_context = context_general;
    shell.error_detail_text = "General conversion error";
    ConvertState& c = convert;

    std::string input = path_expand(trim_blanks(shell.input_file_path));
    BnaScanStats stats;
    bnafile_scan(input, stats);
    if (shell.abort_flag != 0)
        return;
    const WorkExtent e = mapfiles.work_extent;
    // Written as a negated "all within" test, so an extent holding a NaN is refused as well.
    if (!(e.xmin >= -180 && e.xmax <= 180 && e.ymin >= -90 && e.ymax <= 90)) {
        message_wait(product_text("error: ") + crlf + "Coordinates are out of range (-180, -90)-(180, 90)" + crlf +
                         "Are you sure these are lat/long values in decimal degrees?" + crlf + crlf +
                         "This reprojection is aborted",
                     kind::ok);
        shell.abort_flag = -1;
        return;
    }
    // A replay skips the form and uses the unit and the centre as they already stand in `convert`.
    if (project.batch_file_number == 0) {
        centre_ask();
        if (shell.abort_flag != 0)
            return;
    }
    const MapUnit* unit = map_unit_of(c.conversion_unit);
    // Logged ahead of the checks below, so the log holds the values even when they are then
    // refused. `unit` may still be null here, which is why the name has a substitute text.
    if (log_writing()) {
        log_key("CONVERSION UNIT:");
        log_text_value(unit ? unit->name : "earth coordinates");
        log_key("LONGITUDE CENTRE:");
        log_number_value(c.command_real_value);
        log_key("LATITUDE CENTRE:");
        log_number_value(c.centre_latitude);
    }
    const std::string output = path_expand(trim_blanks(shell.output_file_path));
    // Compared as files: another spelling of the input must not replace it.
    if (same_file(input, output))
        return refuse("The output file must be different from the input file");
    if (!in_degrees(c.command_real_value, c.centre_latitude))
        return refuse("The central point is out of range (-180, -90) - (180, 90)");
    if (!unit)
        return refuse("Earth coordinates are no planar map unit");

    const double lon0 = c.command_real_value / degrees_per_radian;
    const double lat0 = c.centre_latitude / degrees_per_radian;
    const double lon_min = e.xmin / degrees_per_radian, lon_max = e.xmax / degrees_per_radian;
    const double lat_min = e.ymin / degrees_per_radian, lat_max = e.ymax / degrees_per_radian;
    // A centre exactly on the border counts as inside and raises no question.
    if (lon0 > lon_max || lon0 < lon_min || lat0 > lat_max || lat0 < lat_min) {
        const int reply = question_ask("The central point is outside of the map's bounding rectangle."
                                       "This may result in unnecessary distortion of distances."
                                       "Do you want to continue anyway?",
                                       reply::style_yes_no, product_text("warning"));
        if (reply == reply::no) {
            shell.abort_flag = -1;
            return;
        }
    }
    double relative = 0, absolute = 0;
    // distortion has already shown its message and set abort_flag when it returns false.
    if (!distortion(e, lon0, lat0, *unit, relative, absolute))
        return;
    const int answer = question_ask("Relative distance distortion can be up to " +
                                        format_pattern(relative * 100, "0.00", shell.decimal_separator) + "%\n" +
                                        "Absolute distance distortion can be up to " +
                                        single2text(static_cast<float>(absolute)) + " " + unit->name,
                                    reply::style_ok_cancel, product_text("information"));
    if (answer == reply::cancel) {
        shell.abort_flag = -1;
        return;
    }

    // The input is read whole and the result is gathered in `out`; the output path is not written
    // until every object has been projected.
    std::string bytes = file_bytes(input);
    if (bytes.empty()) {
        shell.error_context = context_empty;
        shell.error_detail_text = "File " + trim_blanks(shell.input_file_path) + " is empty";
        error_report();
        shell.abort_flag = -1;
        return;
    }
    shell.error_context = context_bna;
    shell.error_detail_text = trim_blanks(shell.input_file_path);
    wait.open("Reprojecting " + to_upper(path_filename(trim_blanks(shell.input_file_path))) + "...");
    std::string out;
    out.reserve(bytes.size() * 2);
    bool opposite = false;
    BnaVertex opposite_point;
    bna_each_object(bytes, [&](const std::string& line, const bnaio::Header&, const std::vector<BnaVertex>& points) {
        if (opposite)
            return;
        // The header line is copied unchanged. Its count still holds, because each point read
        // gives exactly one line of output.
        out += line;
        out += crlf;
        for (const BnaVertex& p : points) {
            float x = 0, y = 0;
            // The BNA pair has the longitude in x and the latitude in y, while reproject wants the
            // latitude first, in radians; hence the swapped order. The radius gives the result in
            // the chosen map unit.
            if (!reproject(p.y / degrees_per_radian, p.x / degrees_per_radian, lat0, lon0, unit->radius, x, y)) {
                opposite = true;
                opposite_point = p;
                shell.abort_flag = -1; // stops the walk
                return;
            }
            out += bnaio::xy_text(x, y);
            out += crlf;
        }
    });
    // Closed before refuse_opposite shows its message. That call also leaves abort_flag set, so
    // the next test returns before the output is touched.
    wait.close();
    if (opposite)
        refuse_opposite(opposite_point.x, opposite_point.y);
    if (shell.abort_flag != 0)
        return; // stopped: the target stays as it was
    file_replace(output, out);
    shell.error_context = 0;
    // bna_selection_overwritten is called while the message is being put together, after the file
    // has been replaced, so the project's selection is cleared only once the new file is in place.
    message_wait(std::string("BNAfile sucessfully reprojected") + crlf + "from decimal degrees (lat/long)" + crlf +
                     "to " + unit->name + " (Lamberts Equivalent Azimuthal)." + bna_selection_overwritten(output),
                 kind::ok);
}

// The constant exists for the sake of its initialiser, which connects the conversion to its
// caption when the program's static objects are set up.
const bool latlon_row = connect_conversion("BNA Lat/Lon -> BNA &Planar", &conv_degr2coord_effe);

} // namespace
} // namespace latlon_detail

void conv_degr2coord_effe()
{
    // Declared outside the guarded block so that close can be called after it, whichever way
    // project_file ended. On the normal path this is a second close.
    LongOperation wait;
    guarded("conv_degr2coord_effe", [&] { latlon_detail::project_file(wait); });
    wait.close();
    // Reset here as well, because the early returns of project_file leave the context at the stage
    // they had reached.
    shell.error_context = 0;
    statusbar_change(prompt::idle);
}

} // namespace qv
