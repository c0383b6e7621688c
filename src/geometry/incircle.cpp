// The largest inscribed circle: dialog logic, front end, executor and log
// section.
#include "geometry/incircle.h"

#include "geometry/pointtools.h"
#include "geometry/polygonrows.h"
#include "geometry/quorincirc.h"
#include "geometry/state.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/region.h"
#include "mapfiles/state.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "shell/cmdline.h"
#include "shell/filedialogs.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/random.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/utilities.h"

#include <cmath>

namespace qv {

namespace incircle_detail {
namespace {

// Written by InCirc_dump, looked up by InCirc_load and registered at the end of this file, so
// changing the text cuts off every log section already written under it.
constexpr const char* section_name = "CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE";

// One option of the dialog; its place in speeds is the button index. The trial count is also the
// key by which incircle_method_name finds the row again, so no two rows may share one, and it must
// fit 16 bits (at most 32767).
struct Speed {
    std::int16_t trials;
    const char* method; // as the log names it
    const char* head;
    const char* average;
    const char* worst;
    const char* use;
};
// The doubled && is for captions, where a single & would mark an access key. The method field goes
// to the log and is compared on loading, so it carries a plain &.
constexpr std::array<Speed, 4> speeds = {{
    {30, "Q&D", "Fastest processing speed", "Average accurasy: 92.5%", "Worst case accurasy: 80.0%",
     "To be applied when virtually any inside point will do"},
    {300, "Intermediate", "Processing speed 10 times slower than Q&&D alternative", "Average accurasy: 99.3%",
     "Worst case accurasy: 93.0%", "Good enough when creating a Delaunay network"},
    {3000, "Slow", "Processing speed 100 times slower than Q&&D alternative", "Average accurasy: 99.9%",
     "Worst case accurasy: 98.3%", "To be applied when interested in a good estimate of the largest inscribed circle"},
    {30000, "Super Slow", "Processing speed 1000 times slower than Q&&D alternative", "Average accurasy: 99.9%",
     "Worst case accurasy: 99.5%", "To be applied only when time is not an issue"},
}};

// A search that finds no inside point gives up after this many passes of
// 36 draws beyond what its trial count needs.
constexpr std::int32_t spare_passes = 1000;

// A radius of -1 means that no circle has been found yet. InCirc_effe tests for it and also writes
// it to the table as it stands.
struct Circle {
    float x = 0;
    float y = 0;
    float r = -1;
};

// The search over one polygon whose boundary and region are built.
class CircleSearch {
public:
    CircleSearch(const BoundaryTables& t, const Region& region) : t_(t), region_(region) {}

    // Judges a point on the local grid, the same one on which the region's outlines were built, so
    // local_parameters_square must have run for this polygon. A point that the grid cannot map
    // counts as outside.
    bool inside(float x, float y) const
    {
        const std::int16_t gx = local_grid_x(x), gy = local_grid_y(y);
        if (gx == grid_unmapped || gy == grid_unmapped)
            return false;
        return region_.contains({gx, gy});
    }

    // Draws points spread over the bounding box, measures the clearance of those inside the
    // polygon, tries to improve each by moving to the centre of the circle through its three touch
    // points, and keeps the largest clearance. It returns radius -1 when nothing was found. The
    // caller's touch array is working space and is overwritten.
    Circle run(const AreaRecord& area, std::int32_t trials, TouchPoint touch[3])
    {
        Circle best;
        // A seventh of the box, not a sixth: each of the 6 x 6 cells is two sevenths wide and
        // overlaps its neighbour by half. With draws in 0..1, j = 1 covers sevenths 0 to 2, j = 2
        // covers 1 to 3 and j = 6 covers 5 to 7, so together they span the whole box.
        const float cw = (area.xmax - area.xmin) / 7;
        const float ch = (area.ymax - area.ymin) / 7;
        std::int32_t accepted = 0;
        // For 300 trials this is 300 / 36 + 1 + 1000 = 8 + 1 + 1000 = 1009 passes at most. A trial
        // count of zero or less gives no pass at all, and the circle returned keeps radius -1.
        const std::int32_t passes = trials > 0 ? trials / 36 + 1 + spare_passes : 0;
        // The count of accepted points is looked at only between passes, so every cell gets its
        // draw and a run can overshoot: with 30 trials a single pass may accept up to 36 points.
        for (std::int32_t pass = 0; accepted < trials && pass < passes; ++pass) {
            for (int j = 1; j <= 6; ++j) {
                for (int k = 1; k <= 6; ++k) {
                    // Both numbers are drawn before the inside test, so a rejected point uses up
                    // two draws as well. Separate statements fix which draw goes to x and which to
                    // y.
                    const float u1 = random_unit();
                    const float u2 = random_unit();
                    const float x = area.xmin + ((j - 1) + 2 * u1) * cw;
                    const float y = area.ymin + ((k - 1) + 2 * u2) * ch;
                    if (!inside(x, y))
                        continue;
                    ++accepted;
                    // This probe supplies both the clearance at the drawn point and the three
                    // touch points that the relocation below starts from.
                    const Probe c0 = projectcentre1(x, y, true, t_, touch[0], touch[1], touch[2]);
                    Circle current{x, y, c0.clearance};
                    float cx = 0, cy = 0, r = 0;
                    Calc_circle(touch[0].x, touch[0].y, touch[1].x, touch[1].y, touch[2].x, touch[2].y, cx, cy, r);
                    // The circle through the touch points only proposes a new centre. It is worth
                    // a second probe when it is larger than the clearance already measured and its
                    // centre still lies in the polygon; for a very flat triangle of touch points
                    // the centre can fall far outside.
                    if (r > c0.clearance && inside(cx, cy)) {
                        // Copies, so that the second probe cannot disturb the touch points of the
                        // first.
                        TouchPoint scratch[3] = {touch[0], touch[1], touch[2]};
                        const Probe c1 = projectcentre1(cx, cy, false, t_, scratch[0], scratch[1], scratch[2]);
                        // The new centre is taken only if its measured clearance is better. That
                        // clearance, not r, becomes the radius, because another part of the
                        // boundary may lie nearer than the three touch points.
                        if (c1.clearance > c0.clearance)
                            current = {cx, cy, c1.clearance};
                    }
                    // Strictly greater, so of equal circles the first found stays. A clearance of
                    // zero or less never replaces the initial -1.
                    if (current.r > 0 && current.r > best.r)
                        best = current;
                }
            }
        }
        return best;
    }

private:
    // References only: the tables and the region must outlive the search and stay complete while
    // it runs.
    const BoundaryTables& t_;
    const Region& region_;
};

} // namespace
} // namespace incircle_detail

// Whether `path` may not be written because the project uses it: the one
// refusal of check_outputfile, which deletes nothing here since the table
// is replaced only when complete.
bool output_refused(const std::string& path)
{
    // check_outputfile takes its input from the shell state, so the path and the append flag are
    // lent to it and put back afterwards. The abort flag is not put back: it carries the verdict,
    // and InCirc_load relies on that when it ignores the return value.
    const std::string saved_path = shell.result_file_path;
    const std::int16_t saved_append = shell.append_output_flag;
    shell.result_file_path = path;
    shell.append_output_flag = -1;
    check_outputfile();
    shell.result_file_path = saved_path;
    shell.append_output_flag = saved_append;
    return shell.abort_flag != 0;
}

// An index outside 0..3 throws std::out_of_range, unlike OBspeed_Click, which ignores it.
std::int16_t incircle_trials(int index)
{
    return incircle_detail::speeds.at(static_cast<std::size_t>(index)).trials;
}

// Needs an exact match: 300 gives "Intermediate", while 301 gives an empty string, for which
// InCirc_dump writes the key without a value.
std::string incircle_method_name(std::int16_t trials)
{
    for (const incircle_detail::Speed& s : incircle_detail::speeds)
        if (s.trials == trials)
            return s.method;
    return {};
}

void QrvCircINForm::Form_Load()
{
    OBspeed_Click(0);
    Label2 = std::string("Identification of the center point and radius of the largest inscribed circle of "
                         "complicated polygons can be a lengthy process. In case the number of XYcoordinates pairs "
                         "from the boundary of the polygon is N then the number of permutations is at least N * "
                         "(N-1) * (N-2).") +
             crlf + "This may lead to extremely long execution times";
    Label3 = "As alternative a number of random inside points can be identified. Each point can be used as basis "
             "for an inscribed circle that usually touches only on one side of the polygon in stead of three, but "
             "the base point can be relocated to make the inscribed circle touch the polygon on more than one "
             "side.";
    Label4 = "Still this does not need to be the truely largest inscribed circle, but the more random points are "
             "generated the more accurate the result will be.";
    // The last click decides: the form opens on "Intermediate" and geom_option becomes 300,
    // whatever it held before.
    OBspeed_Click(1);
}

void QrvCircINForm::OBspeed_Click(int index)
{
    if (index < 0 || index >= static_cast<int>(incircle_detail::speeds.size()))
        return;
    // Clearing all buttons first keeps exactly one of them set.
    OBspeed.fill(false);
    OBspeed[static_cast<std::size_t>(index)] = true;
    const incircle_detail::Speed& s = incircle_detail::speeds[static_cast<std::size_t>(index)];
    // The choice takes effect at the click, not at OK, so closing the form by its close box runs
    // with the option last clicked.
    geometry.geom_option = s.trials;
    const std::string statistics = "Statistics calculated by comparing for each polygon the maximum radius found "
                                   "to the radius of true largest inscribed circle:";
    Label1 = std::string(s.head) + crlf + crlf + statistics + crlf + s.average + crlf + s.worst + crlf + crlf + s.use;
}

void QrvCircINForm::CbOK_Click()
{
    shell.abort_flag = 0;
    close();
}

void QrvCircINForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    close();
}

// Form, save dialog and executor in turn. Either dialog reports a cancel through shell.abort_flag,
// which is cleared again before leaving so that it does not linger after this command.
void incircle_front_end()
{
    QrvCircINForm form;
    form.Form_Load();
    // The close box goes on with the option shown.
    shell.abort_flag = 0;
    ui_driver().show_form(form);
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        return;
    }
    CmDlg& dlg = shell.cmdlg;
    // Drops the closing character of the connect string, so that "dBASE IV;" reads "dBASE IV" in
    // the file filter. The test is needed because pop_back on an empty string is undefined.
    std::string connect = trim_blanks(tables.dbase_connect_string);
    if (!connect.empty())
        connect.pop_back();
    const std::string extension = tables.db_extension;
    // Seven wildcards and a 1: the form of name that incircle_table_path produces, so the dialog
    // lists the tables of earlier runs.
    dlg.filter = connect + " (*." + extension + ")|???????1." + extension;
    dlg.file_name = "???????1." + extension;
    dlg.default_ext = "." + extension;
    dlg.dialog_title = "Save Inscribed Circle Parameters";
    dlg.cancel_error = true;
    dlg.init_dir = shell.workspace_folder;
    fileshow_save();
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        return;
    }
    InCirc_effe();
}

// Gives the table name the form of seven characters and a 1, in capitals. With extension "dbf",
// "ab.dbf" becomes "AB000001.DBF" and "polygons.dbf" becomes "POLYGON1.DBF". A name already in
// this form comes out unchanged, but names that share their first seven characters end up as the
// same file.
std::string incircle_table_path(const std::string& result_path)
{
    // The seven zeros guarantee that resize only ever cuts; even an empty name yields a full stem.
    std::string stem = extension_strip(path_filename(result_path)) + "0000000";
    stem.resize(7);
    const std::string name = to_upper(stem + "1." + tables.db_extension);
    const std::string folder = path_directory(result_path);
    return folder.empty() ? name : path_strip_backslash(folder) + "/" + name;
}

// Hands the section back still open, so that InCirc_effe can close it once the work is done. The
// keys must keep the spelling that InCirc_load compares with, odd as it is; there they appear with
// "# " in front.
LogSection InCirc_dump()
{
    LogSection section(incircle_detail::section_name);
    if (log_writing()) {
        log_key("ACCURASY METHOD:");
        const std::string method = incircle_method_name(geometry.geom_option);
        if (!method.empty())
            log_text_value(method);
        const std::string result = trim_blanks(shell.result_file_path);
        log_key("OUTPUT FOLDER:");
        log_text_value(path_directory(result));
        log_key("OUTPUT FILE:");
        log_text_value(path_filename(result));
    }
    return section;
}

void InCirc_load()
{
    models_defaults();
    std::string folder;
    // Optional, to tell a missing file key from one that is present with an empty value.
    std::optional<std::string> name;
    const bool read = section_read(incircle_detail::section_name, [&](const std::string& key) {
        if (key == "# ACCURASY METHOD:") {
            // Compared in capitals, so case does not matter. A name that matches no method leaves
            // geom_option as it was.
            const std::string value = to_upper(batch_value());
            for (const incircle_detail::Speed& s : incircle_detail::speeds)
                if (value == to_upper(s.method))
                    geometry.geom_option = s.trials;
        } else if (key == "# OUTPUT FOLDER:") {
            const std::string value = batch_value();
            // An empty folder is the workspace, never the root of the file system.
            folder = value.empty() || value == "." || value == "./" ? std::string()
                                                                     : path_strip_backslash(value) + "/";
        } else if (key == "# OUTPUT FILE:") {
            name = batch_value();
        } else {
            // Tells section_read that the key is not one of this section's.
            return false;
        }
        return true;
    });
    if (!read)
        return;
    menubutton_dump(creapip_caption(0));
    // Folder and file are joined only after the whole section is read, so the two keys may come in
    // either order. An empty result leaves the former path in place.
    if (const std::string path = batch_output_path("# OUTPUT FILE:", name, folder); !path.empty())
        shell.result_file_path = path;
    if (shell.abort_flag != 0)
        return;
    // Called for the abort flag it leaves behind. InCirc_effe asks again, for the name the table
    // finally gets.
    output_refused(shell.result_file_path);
}

// For each selected polygon it builds the boundary tables and the region, runs the search and
// appends one row; the table is committed after the last polygon. A return inside the lambda ends
// only the guarded part, so the section is still closed and the status bar reset.
void InCirc_effe()
{
    LogSection section = InCirc_dump();
    guarded(
        "InCirc_effe",
        [&] {
            const std::string table = incircle_table_path(path_expand(trim_blanks(shell.result_file_path)));
            if (output_refused(table))
                return;
            const double start = ui_driver().timer();
            shell.error_context = 249;
            trace_at(520);
            dbase::TableWriter writer(table, {dbase::field_for_dao("LABEL", dbase::dao::text, 32),
                                              dbase::field_for_dao("XCOORD", dbase::dao::text, 13),
                                              dbase::field_for_dao("YCOORD", dbase::dao::text, 13),
                                              dbase::field_for_dao("RADIUS", dbase::dao::single, 0)});
            shell.error_context = 0;
            loader_display::begin("Estimating location largest inscribed circle...");
            ActiveAreaMap map;
            if (!active_area_map_open(map, incircle_map_refusal))
                return;
            trace_at(200);
            const std::int32_t trials = geometry.geom_option;
            const char separator = shell.decimal_separator;
            TouchPoint touch[3];
            BoundaryTables t;
            std::string missed;
            polygon_rows(map.areas, [&](std::int32_t i) {
                if (!rc_table.row().selectcode)
                    return;
                trace_at(210);
                // The record is also stored in the shared state before the local grid is set up,
                // since local_parameters_square takes no argument. Both must precede the first
                // local_grid_x of this polygon.
                const AreaRecord area = mapfiles.area_rec = area_get(i);
                local_parameters_square();
                // The tables are shared by all polygons to reuse them; without this the boundary
                // of the previous polygon would count as well.
                t.clear();
                Region region;
                for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
                    trace_at(2210);
                    // The sign of a ring reference is dropped: 5 and -5 fetch the same ring.
                    const std::int32_t entry = map.geo.ring_ref(r);
                    const auto [first, last] = map.geo.ring(entry < 0 ? -entry : entry);
                    trace_at(2220);
                    std::vector<GridPoint> outline;
                    // The tables count from 1 and hold all rings one after another. After a first
                    // ring of four points and its closing copy, n is 5 and the next ring starts at
                    // 6.
                    const std::int32_t ring_start = t.n() + 1;
                    std::int32_t k = 0;
                    map.geo.ring_points(first, last, [&](const VertexRecord& p) {
                        ++k;
                        t.append(p.x, p.y);
                        outline.push_back({local_grid_x(p.x), local_grid_y(p.y)});
                        // k counts within the ring and t.n() over all rings, so the slope step can
                        // tell a ring's first point from a continuation. The point must be
                        // appended before the call.
                        calc_slopes2(k, t.n(), t);
                    });
                    // The closing copy of the ring's first point, unless the
                    // last point already reads the same.
                    if (k > 0 &&
                        (!singles_alike(t.x[t.n()], t.x[ring_start]) || !singles_alike(t.y[t.n()], t.y[ring_start]))) {
                        t.append(t.x[ring_start], t.y[ring_start]);
                        calc_slopes2(k, t.n(), t);
                    }
                    trace_at(2230);
                    shell.abort_flag = 0;
                    trace_at(2240);
                    // The first ring fills the region and each further ring flips what it covers:
                    // a hole turns inside to outside, and an island within the hole turns it back.
                    region.add(std::move(outline), r == area.first_ring ? Region::Op::copy : Region::Op::combine_xor);
                }
                trace_at(240);
                // Seeded from the clock for each polygon, so a repeated run may give a slightly
                // different circle.
                random_start(static_cast<std::uint32_t>(ui_driver().timer()));
                incircle_detail::CircleSearch search(t, region);
                const incircle_detail::Circle best = search.run(area, trials, touch);
                // Collected for the closing message only; the row is still written, with centre 0,
                // 0 and radius -1.
                if (trials > 0 && best.r < 0)
                    missed += " " + trim_blanks(rc_table.row().Label);
                trace_at(260);
                // The label is cut to the 32 characters of its field. The coordinates are stored
                // as text with the user's decimal separator, the radius as a number.
                writer.append({rc_table.row().Label.substr(0, 32), general_text(best.x, 7, separator),
                               general_text(best.y, 7, separator), static_cast<double>(best.r)});
                shell.abort_flag = 0;
                shell.error_context = 0;
            });
            trace_at(300);
            // Comes before the message, which reports the file as created.
            writer.commit();
            std::string text = "Succesfully created file " + path_filename(table) + crlf +
                               "containing centers and radius largest inscribed circle";
            if (!missed.empty())
                text += std::string(crlf) + "No inside point was found in polygon(s)" + missed + ": their radius is -1";
            if (switch_present(Switch::DEV)) {
                const auto seconds = static_cast<float>(ui_driver().timer() - start);
                // The sign is written apart from the digits, with a blank in place of a plus.
                text += std::string(crlf) + "in " + (seconds < 0 ? "-" : " ") +
                        general_text(std::fabs(seconds), 7, separator) + " seconds";
            }
            message_wait(text, kind::ok);
            loader_display::end();
        },
        loader_display::end);
    // Also after an early way out without an error.
    loader_display::end();
    section.close();
    statusbar_change(prompt::idle);
}

namespace incircle_detail {
namespace {
// Exists for its initialiser, which connects the section name with its load and run functions at
// program start; the value itself is not used.
const bool incircle_row = connect_section(section_name, &InCirc_load, &InCirc_effe);
} // namespace
} // namespace incircle_detail

} // namespace qv
