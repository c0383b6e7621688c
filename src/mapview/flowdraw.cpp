// flow_draw and its primitives, flows_draw over a table of flows, and the
// scaling of the flow-criteria dialog's bound scroll bars.
#include "mapview/flowdraw.h"
#include "platform/plainfile.h"

#include "convert/state.h"
#include "platform/state_registry.h"

#include "bna/bna_format.h"
#include "mapfiles/datatable.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "mapview/view.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/files.h"
#include "platform/outputpass.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>

namespace qv {

// Draws flows on the map picture and in samples. flows_draw walks a table, finds both ends of a
// flow in rc_table, fits the current palette entry to its size and calls flow_draw, which turns
// map positions into picture positions and passes them to flow_draw_on for the shapes. Each drawn
// piece also goes to the export file while an ExportFileScope holds one open. The stages share
// mapview.current_entry, flow_drawing and shell.abort_flag. flow_draw_on may rewrite the entry's
// head fields, so a caller drawing several flows has to load the class again after each.
FlowDrawState flow_drawing;

namespace flowdraw_detail {
namespace {

// The constant exists only so that its initialiser registers the reset before the program's main
// code runs.
const bool flow_drawing_reset = register_state_reset([] { flow_drawing = FlowDrawState{}; });

constexpr double pi = 3.141593;
constexpr double two_pi = 6.283186;
// This is 3.141593 in single precision, slightly above the true half turn, so two angles exactly
// half a turn apart still count as within it.
constexpr double pi_compare = 3.1415929794311523;
// The widest pen a picture takes.
constexpr double widest_pen = 32766;

// Positions and directions on the picture, where y grows downwards.
struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y};
}
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y};
}
Vec operator*(double k, Vec a)
{
    return {k * a.x, k * a.y};
}

// Halves go to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5 becomes 4.
QPoint rounded(Vec v)
{
    return QPoint(static_cast<int>(std::nearbyint(v.x)), static_cast<int>(std::nearbyint(v.y)));
}

// -1 when the points run up-right or down-left on the picture, else +1.
double side_sign(Vec a, Vec b)
{
    // Horizontal and vertical pairs give +1, and swapping the two points does not change the
    // result.
    return (a.x < b.x && a.y > b.y) || (a.x > b.x && a.y < b.y) ? -1 : 1;
}

// A filled polygon with its one-pixel outline, in the painter's colours.
void fill_polygon(QPainter& painter, const std::vector<QPoint>& points)
{
    QPen pen = painter.pen();
    // Width 0 is Qt's cosmetic pen, one pixel wide at any painter scale. The save and restore
    // around it keep the caller's pen width.
    pen.setWidth(0);
    painter.save();
    painter.setPen(pen);
    painter.drawPolygon(QPolygon(QList<QPoint>(points.begin(), points.end())));
    painter.restore();
}

void one_pixel_line(QPainter& painter, Vec a, Vec b)
{
    QPen pen = painter.pen();
    pen.setWidth(0);
    painter.save();
    painter.setPen(pen);
    painter.drawLine(rounded(a), rounded(b));
    painter.restore();
}

// Writes a drawn piece of a map flow to the export file as a BNA record:
// polygons repeat their first point, lines have a negative count.
void export_piece(std::int32_t target, const std::string& first_name, std::vector<QPoint> points, bool polygon)
{
    const int number = workspace.export_file_number;
    // Samples and previews leave here, as does a map drawing outside an ExportFileScope, which has
    // no file number to write to.
    if (target != map_target || trim_blanks(workspace.active_export_file).empty() || number <= 0)
        return;
    const std::string name1 = trim_blanks(flow_drawing.export_name1);
    const std::string name2 = trim_blanks(flow_drawing.export_name2);
    if (polygon)
        points.push_back(points.front());
    // A triangle is written with count 4 because its first point was added again above; a line
    // here always has two points, hence -2.
    const std::int32_t count = polygon ? static_cast<std::int32_t>(points.size()) : -2;
    // The pair of names is used only when both are set. Otherwise the record carries the caller's
    // own first name and the flow's size.
    if (!name1.empty() && !name2.empty())
        file_print_line(number, bnaio::header_text(name1, name2, count));
    else
        file_print_line(number,
                        bnaio::header_text(first_name, trim_blanks(single2text(flow_drawing.cell_value)), count));
    for (const QPoint& p : points) {
        const float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
        // The positions were already rounded to pixels, so the exported map coordinates are no
        // finer than the picture.
        file_print_line(number, trim_blanks(screen2world_xtext(x)) + "," + trim_blanks(screen2world_ytext(y)));
    }
}

// A value of zero or more gets a blank where a negative one has its minus sign.
std::string str_of(float value)
{
    const std::string text = trim_blanks(single2text(value));
    return value >= 0 ? " " + text : text;
}

} // namespace
} // namespace flowdraw_detail

// With no export file named, or with an outer scope's file already open, work_ stays null and the
// destructor then does nothing.
ExportFileScope::ExportFileScope()
{
    WorkspaceState& w = workspace;
    const std::string file = trim_blanks(w.active_export_file);
    if (file.empty() || w.export_file_number > 0)
        return;
    target_ = path_expand(file);
    {
        // Refused before anything is drawn, as at the end: the export file is
        // the drawing's to write, no other held file.
        const HeldRewrite own(Rewriter::drawing_export);
        output_pass(target_);
    }
    work_ = std::make_unique<OutputBeside>(work_file_beside(target_, ".tyd"));
    // The work file replaces the whole export file at the end, so the pieces of earlier drawings
    // must be copied into it first. The input closes with this block, before the commit.
    if (w.export_file_written) {
        PlainFileInput before(target_);
        const std::string kept((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        if (!kept.empty())
            file_write(work_->number(), kept);
    }
    // Comparing with this count, rather than testing for any exception, lets a scope opened during
    // another exception's unwinding still recognise a failure of its own.
    failures_ = std::uncaught_exceptions();
    // Published last: if a step above raises, the destructor does not run and could not set the
    // number back to 0.
    w.export_file_number = static_cast<std::int16_t>(work_->number());
}

// Raises when the drawing ended well and its file cannot be put in place, so
// that the failure is the command's, as any other write's would be.
ExportFileScope::~ExportFileScope() noexcept(false)
{
    if (!work_)
        return;
    // Cleared before anything can raise, so that the next scope does not take the closed work file
    // for an outer scope's.
    workspace.export_file_number = 0;
    if (std::uncaught_exceptions() > failures_)
        return; // the work file goes with work_; the export file stays as it was
    // The project's export file is this drawing's to write; no other held file.
    const HeldRewrite own(Rewriter::drawing_export);
    work_->commit(target_);
    // Reached only after the commit, so a failed first drawing does not make the next one add to
    // the old contents.
    workspace.export_file_written = true;
}

// The sign is kept, so a negative class size stays negative; flow_draw_on takes the absolute
// value.
double symbol_size_to_map(double size)
{
    // Size 13 is half a legend sample's height; the map picture is in pixels.
    return size / 13 * std::nearbyint(legend_sample_height / 2.0);
}

void draw_arc(QPainter& painter, bool on_map, int scale_sum, double& q, double x1, double x2, double y1, double y2)
{
    // The sign picks the side of the chord on which the centre lies. For a slanted chord that is
    // below it on the picture whichever way the flow runs, so the arc bulges upwards.
    double f = x1 > x2 ? 1 : -1;
    if (!(y2 > y1))
        f = -f;
    const double s = scale_sum;
    // Both rescalings end at 25 for an input of 25; the map's is linear and gives 1 for 0, the
    // samples' is logarithmic and gives 1 for 1.
    q = on_map ? q * 24 / 25 + 1 : std::log(q) * 24 / std::log(25.0) + 1;
    // Distance of the centre from the chord's midpoint. With a sum of 2600, q = 25 gives 100 and a
    // strong bend, q = 1 gives 2500 and a nearly straight line.
    const double d = std::nearbyint(s - s * q / 26);
    const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
    double cx, cy;
    // A horizontal chord has an upright bisector without a finite slope, so its centre is placed
    // directly; below, a vertical chord gets slope 0 for the same reason.
    if (y1 == y2) {
        cx = mx;
        cy = y2 + f * d;
    } else {
        const double k = x1 == x2 ? 0 : -1 / ((y1 - y2) / (x1 - x2));
        const double theta = std::atan(k);
        cx = f * d * std::cos(theta) + mx;
        cy = cx * k + (my - mx * k);
    }
    const double r = std::hypot(x1 - cx, y1 - cy);
    // Angles run counter-clockwise from 0 up to a full turn, as Qt counts them, hence the reversed
    // y.
    auto angle = [&](double x, double y) {
        double a = std::atan2(cy - y, x - cx); // y up
        if (a < 0)
            a += flowdraw_detail::two_pi;
        return a;
    };
    const double a1 = angle(x1, y1), a2 = angle(x2, y2);
    double from, to;
    // Starts at the end from which the counter-clockwise way to the other is the shorter. Angles
    // 0.5 and 6.0 differ by 5.5, so the arc runs from 6.0 to 0.5 and its sweep of -5.5 becomes
    // about 0.78 below.
    if (a2 > a1) {
        from = a2 - a1 < flowdraw_detail::pi_compare ? a1 : a2;
        to = a2 - a1 < flowdraw_detail::pi_compare ? a2 : a1;
    } else {
        from = a1 - a2 <= flowdraw_detail::pi_compare ? a2 : a1;
        to = a1 - a2 <= flowdraw_detail::pi_compare ? a1 : a2;
    }
    double sweep = to - from;
    if (sweep < 0)
        sweep += flowdraw_detail::two_pi;
    const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
    // Qt takes the start and the sweep in sixteenths of a degree.
    painter.drawArc(box, static_cast<int>(std::lround(from * 180 / flowdraw_detail::pi * 16)),
                    static_cast<int>(std::lround(sweep * 180 / flowdraw_detail::pi * 16)));
}

void flow_draw_on(QPainter& painter, std::int32_t target, int width, double x1, double y1, double x2, double y2)
{
    CurrentPaletteEntry& cur = mapview.current_entry;
    const flowdraw_detail::Vec o{x1, y1}, d{x2, y2};
    const double length = std::hypot(x1 - x2, y1 - y2);
    // A flow between equal points has no direction, so it leaves no picture, no record and the
    // abort flag as it was.
    if (length == 0)
        return;
    shell.abort_flag = 0;
    const auto& sizes = mapview.symbology.symbol_size;
    // Gaps to keep free for the symbols at the origin and the destination. On the map they are
    // converted to pixels below; the samples other than target 1 use a gap of 1.
    double so = 1.5 * sizes[0], sd = 1.5 * sizes[1];
    double h = 1;
    const bool on_map = target == map_target;
    if (target == 1) {
        h = length / 70;
    } else if (!on_map) {
        h = length / 45;
        so = sd = 1;
    } else {
        so = std::abs(symbol_size_to_map(so));
        sd = std::abs(symbol_size_to_map(sd));
        if (!cur.cur_classic_wedge) {
            // Stretch and indentation are percentages of the flow's length, so they are rescaled
            // to keep the head's size in pixels. A stretch of 20 on a flow 350 long becomes 4,
            // which is 14 pixels, the same as 20 percent of 70.
            double k = 70 / length;
            if (cur.cur_head_size < 0) {
                // A negative size marks a proportional head, measured against the reference flow
                // instead of 70 pixels. The changed sign and percentages stay in the shared entry
                // after the return.
                cur.cur_head_size = -cur.cur_head_size;
                k = mapfiles.reference_flow_length / length;
            }
            cur.cur_head_stretch = static_cast<std::int16_t>(std::nearbyint(k * cur.cur_head_stretch));
            cur.cur_head_indent = static_cast<std::int16_t>(std::nearbyint(k * cur.cur_head_indent));
            // Position and stretch together may not pass 100 percent, or the head's base would lie
            // behind the flow's start.
            if (cur.cur_head_position + cur.cur_head_stretch > 100)
                cur.cur_head_stretch = static_cast<std::int16_t>(100 - cur.cur_head_position);
        }
    }
    // Direction e along the flow, n across it.
    double a, p;
    if (x1 != x2) {
        const double m = (y1 - y2) / (x1 - x2);
        a = std::atan(m);
        if (m != 0) {
            p = std::atan(-1 / m);
            if (x1 > x2)
                p += flowdraw_detail::pi;
        } else {
            p = flowdraw_detail::pi / 2;
        }
    } else {
        a = y1 > y2 ? flowdraw_detail::pi / 2 : -flowdraw_detail::pi / 2;
        p = 0;
    }
    // For a slanted flow e points to the right on the picture, not always towards the destination,
    // which is why the shortenings below choose their sign by comparing x1 with x2.
    const flowdraw_detail::Vec n{std::cos(p), std::sin(p)}, e{std::cos(a), std::sin(a)};
    const int style = cur.cur_symbol_style;
    flowdraw_detail::Vec s1 = o, s2 = d;
    // Style 1 shortens the flow at its origin, 2 at its destination and 3 at both.
    if (style == 1 || style == 3)
        s1 = x1 >= x2 ? o - so * e : o + so * e;
    if (style == 2 || style == 3)
        s2 = x1 >= x2 ? d + sd * e : d - sd * e;
    // Shortenings that meet or overlap leave nothing to draw.
    if (s1.x != s2.x) {
        // A negative ratio means that the ends have passed each other. For x from 0 to 10 with
        // gaps of 6, s1.x is 6 and s2.x is 4, giving -10 / 2.
        if ((x1 - x2) / (s1.x - s2.x) < 0)
            return;
    } else if (s1.y == s2.y || (y1 - y2) / (s1.y - s2.y) < 0) {
        return;
    }
    // The division is between integers, so widths 4 and 5 both give 2 and width 1 gives 0.
    const double hw = width / 2;
    const bool offset = cur.cur_directional_offset != 0;
    if (offset) {
        // On a slanted flow sigma * n points to the left of travel, so two opposite flows between
        // the same places are drawn apart. Each end moves by its own gap.
        const double sigma = flowdraw_detail::side_sign(o, d);
        s1 = s1 + sigma * so * n;
        s2 = s2 + sigma * sd * n;
    }
    // Taken again from the moved ends, since unequal gaps can change the slope.
    const double tau = flowdraw_detail::side_sign(s1, s2);
    const int shape = cur.cur_symbol_shape;
    if (shape == 1) {
        QPen pen = painter.pen();
        pen.setWidth(width > 1 ? width : 0);
        painter.save();
        painter.setPen(pen);
        // For an arc the head size serves as the curvature, and draw_arc hands it back rescaled
        // for the record.
        double c = std::abs(cur.cur_head_size);
        const QRect window = painter.window();
        draw_arc(painter, on_map, window.width() + window.height(), c, s1.x, s2.x, s1.y, s2.y);
        painter.restore();
        // The arc's record names its rescaled curvature; its points are the chord.
        const std::string name1 = flow_drawing.export_name1, name2 = flow_drawing.export_name2;
        // Clearing one name is enough to make export_piece fall back to the curvature; both are
        // put back for the flow's later users.
        flow_drawing.export_name1.clear();
        flowdraw_detail::export_piece(target, trim_blanks(single2text(static_cast<float>(c))),
                                      {flowdraw_detail::rounded(s1), flowdraw_detail::rounded(s2)}, false);
        flow_drawing.export_name1 = name1;
        flow_drawing.export_name2 = name2;
    } else if (shape == 3) {
        // The triangle is broad at the origin and ends in a point at the destination. With an
        // offset its whole width lies on one side of the line.
        const double t = tau * (offset ? 2 * hw : hw);
        const std::vector<QPoint> points{flowdraw_detail::rounded(s1 + t * n), flowdraw_detail::rounded(s2),
                                         flowdraw_detail::rounded(offset ? s1 : s1 - t * n)};
        flowdraw_detail::fill_polygon(painter, points);
        flowdraw_detail::export_piece(target, "3", points, true);
    } else if (width == 1) {
        flowdraw_detail::one_pixel_line(painter, s1, s2);
        flowdraw_detail::export_piece(target, "1", {flowdraw_detail::rounded(s1), flowdraw_detail::rounded(s2)}, false);
    } else if (offset) {
        // The offset band lies wholly on one side of s1 to s2, so it does not spread back towards
        // the opposite flow.
        const flowdraw_detail::Vec side = 2 * hw * tau * n;
        const std::vector<QPoint> points{flowdraw_detail::rounded(s1 + side), flowdraw_detail::rounded(s2 + side),
                                         flowdraw_detail::rounded(s2), flowdraw_detail::rounded(s1)};
        flowdraw_detail::fill_polygon(painter, points);
        flowdraw_detail::export_piece(target, "2", points, true);
    } else {
        const std::vector<QPoint> points{flowdraw_detail::rounded(s1 + hw * n), flowdraw_detail::rounded(s2 + hw * n),
                                         flowdraw_detail::rounded(s2 - hw * n), flowdraw_detail::rounded(s1 - hw * n)};
        flowdraw_detail::fill_polygon(painter, points);
        flowdraw_detail::export_piece(target, "2", points, true);
    }
    if (shape != 2)
        return;
    // h is 1 on the map; in samples it follows the sample's length.
    const double head = h * std::abs(cur.cur_head_size);
    const double hh = tau * (offset ? head : head / 2);
    const double pos = cur.cur_head_position, str = cur.cur_head_stretch, ind = cur.cur_head_indent;
    // Positions along the head are percentages measured back from the destination. Position 0,
    // stretch 20 and indentation 5 put the tip at s2, the base 20 percent back and the notch 15
    // percent back.
    const flowdraw_detail::Vec tip = s2 + pos / 100 * (s1 - s2);
    const flowdraw_detail::Vec base = s2 + (pos + str) / 100 * (s1 - s2);
    const flowdraw_detail::Vec notch = s2 + (pos + str - ind) / 100 * (s1 - s2);
    std::vector<QPoint> points;
    // With an offset only one half of the head is drawn, and the notch closes it on the line
    // itself.
    if (offset)
        points = {flowdraw_detail::rounded(base + hh * n), flowdraw_detail::rounded(tip),
                  flowdraw_detail::rounded(notch)};
    else {
        points = {flowdraw_detail::rounded(base + hh * n), flowdraw_detail::rounded(tip),
                  flowdraw_detail::rounded(base - hh * n)};
        // At indentation 0 the notch would lie on the base edge and add nothing to the outline.
        if (ind > 0)
            points.push_back(flowdraw_detail::rounded(notch));
    }
    flowdraw_detail::fill_polygon(painter, points);
    flowdraw_detail::export_piece(target, "4", points, true);
}

constinit Hook<SampleFlowDraw> sample_flow_draw_hook("sample_flow_draw", &flow_draw_on);

void flow_draw(std::int32_t target, double& x1, double& y1, double& x2, double& y2)
{
    if (target != map_target)
        return;
    // Declared before the canvas, so painting has ended when the export file is put in place.
    const ExportFileScope export_file;
    MapfilesState& m = mapfiles;
    auto sx = [](double x) { return static_cast<double>(world2screen_x(static_cast<float>(x))); };
    auto sy = [](double y) { return static_cast<double>(world2screen_y(static_cast<float>(y))); };
    const std::int16_t saved = shell.abort_flag;
    // The conversions signal a position out of range through this flag, so it must be 0 before the
    // first one.
    shell.abort_flag = 0;
    x1 = sx(x1);
    y1 = sy(y1);
    x2 = sx(x2);
    y2 = sy(y2);
    const auto& r = m.reference_flow_points;
    // An end beyond the 32-bit positions has no picture point: nothing is drawn.
    const bool placed = shell.abort_flag != -1;
    // Measured at every flow, so proportional heads follow the view in force. The flag was read
    // before this line: reference points out of range do not stop the flow.
    m.reference_flow_length = static_cast<float>(std::hypot(sx(r[0]) - sx(r[2]), sy(r[1]) - sy(r[3])));
    // The caller's value is put back before either way out; flow_draw_on then clears it again for
    // a flow of some length.
    shell.abort_flag = saved;
    if (!placed)
        return;
    PictureCanvas canvas;
    flow_draw_on(canvas.painter(), target, std::max<int>(mapview.picture.pen.draw_width, 1), x1, y1, x2, y2);
}

float flow_legend_upper(float upper)
{
    const float largest = mapfiles.flow_size_max;
    const float reference = mapfiles.flow_selection_options[13];
    // Without a largest flow or a scale reference there is nothing to name the bound by, and it is
    // returned unchanged.
    if (!(largest > 0) || !(reference > 0))
        return upper;
    // With reference 500 and largest flow 320, an upper bound of 501 is named 320 while 400 stays
    // 400. The caption is read back so that the comparison uses the dialog's own rounding.
    const bool range_end = upper >= text2single(flowbounds_check(reference).maxval_caption);
    return range_end ? std::min(upper, largest) : upper;
}

// Bounds, fields and the flow class are settled before the loop; each record then passes the size
// test and the lookup of both ends before it is drawn.
void flows_draw(std::int32_t& mode)
{
    MapfilesState& m = mapfiles;
    const auto& options = m.flow_selection_options;
    const bool desire = command_is(draw_caption::desire_lines);
    const std::string source = trim_blanks(tables.field_source_file);
    // Allocation lines keep these bounds, so flows smaller than 1 are left out.
    float lower = 1, upper = 1e37f;
    if (desire) {
        if (options[9] != 0) {
            lower = options[11];
            upper = options[12];
            flow_drawing.legend_text =
                "  " + flowdraw_detail::str_of(options[11]) + " -" + flowdraw_detail::str_of(flow_legend_upper(upper));
        } else {
            // The bounds are percentages of the scale reference here: 10 and 25 of 2000 select
            // flows from 200 to 500.
            lower = options[13] * options[11] / 100;
            upper = options[13] * options[12] / 100;
            flow_drawing.legend_text =
                "  " + flowdraw_detail::str_of(options[11]) + "% -" + flowdraw_detail::str_of(options[12]) + "%";
        }
        if (options[12] < 0)
            flow_drawing.legend_text = "  All flowsizes";
    } else {
        flow_drawing.legend_text = "  Allocation Lines";
        mode = 7;
    }
    flow_drawing.class_bounds[0] = lower;
    flow_drawing.class_bounds[1] = upper;
    // Set once and then kept, so later classes are drawn to the same width scale.
    if (m.flow_width_reference == 0)
        m.flow_width_reference = options[13];

    LongOperation wait(desire ? "Drawing desire lines from " + path_filename(trim_blanks(m.flow_file_path))
                              : "Drawing allocation lines from " + path_filename(source));
    // Opened before the export scope, so a table that cannot be opened leaves no work file behind.
    dbase::Recordset table = data_table_open(source);
    const ExportFileScope export_file;
    auto field = [&](const std::string& name) {
        const int index = table.table().field_index(trim_blanks(name));
        if (index < 0)
            data_file_error("Field " + trim_blanks(name) + " does not exist in " + path_filename(source));
        return index;
    };
    const int size_field = field(flow_fields.flowsize_field);
    const int origin_field = field(flow_fields.origin_ref_field);
    const int destination_field = field(flow_fields.destination_ref_field);

    // locate seeks by code and label, which needs this index to be the current one.
    rc_table.set_index(RcIndex::ldex);
    std::int16_t palette = mapview.palette_number;
    std::int16_t family = 2;
    CurrentPaletteEntry& cur = mapview.current_entry;
    auto load_class = [&] {
        symb2arrprop(palette, family);
        // Mode 7 draws every line alike: positive sizes switch off the proportional widths and
        // heads.
        if (mode == 7) {
            cur.cur_head_size = std::abs(cur.cur_head_size);
            cur.cur_symbol_size = std::abs(cur.cur_symbol_size);
        }
    };
    load_class();
    const float reference = m.flow_width_reference;
    // Refused before anything is drawn: the widths would divide by zero.
    if ((cur.cur_symbol_size < 0 || cur.cur_head_size < 0) && reference == 0)
        raise_condition("Proportional flow class " + std::to_string(palette) + " needs a reference flow size above 0");
    PenSettings& pen = mapview.picture.pen;
    pen.fill_style = 0;
    pen.fill_color = cur.cur_symbol_color;
    pen.fore_color = cur.cur_symbol_color;
    pen.tag = std::to_string(cur.cur_symbol_size);
    pen.draw_style = 0;
    // A class size of 0 still gets a pen of width 1; a negative one gives the full width at the
    // reference size until the loop replaces it.
    pen.draw_width = static_cast<std::int16_t>(cur.cur_symbol_size == 0 ? 1 : std::abs(cur.cur_symbol_size));

    auto locate = [](const char* code, const std::string& label, double& x, double& y) {
        // A place that is missing or not selected gives false, and x and y keep their values.
        if (!rc_table.seek(SeekCompare::equal, code, label) || !rc_table.row().selectcode)
            return false;
        x = rc_table.row().xmin;
        y = rc_table.row().ymin;
        return true;
    };
    // With origins or destinations selected, the legend gives the sizes of
    // the flows drawn and says that a subset is on: the bounds alone would
    // name flows that the selection leaves out.
    const bool trip_end_subset = desire && (m.active_file_slots[slot::origin_file].subset_flag != 0 ||
                                            m.active_file_slots[slot::destination_file].subset_flag != 0);
    std::int32_t drawn = 0;
    float drawn_min = 0, drawn_max = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        const float f = value_single(table, size_field);
        // Both bounds belong to the class; a negative upper bound lets flows of any size through.
        if (upper >= 0 && (f < lower || f > upper))
            continue;
        const std::string origin = value_text(table.value(origin_field));
        const std::string destination = value_text(table.value(destination_field));
        double ox, oy, dx, dy;
        // A flow is drawn only when both of its ends are found and selected.
        if (!locate(rc_code::origin, origin, ox, oy) || !locate(rc_code::destination, destination, dx, dy))
            continue;
        drawn_min = drawn == 0 ? f : std::min(drawn_min, f);
        drawn_max = drawn == 0 ? f : std::max(drawn_max, f);
        ++drawn;
        if (cur.cur_symbol_size < 0)
            pen.draw_width = proportional_width(cur.cur_symbol_size, f, reference);
        if (cur.cur_head_size < 0) {
            const double s0 = cur.cur_head_stretch;
            const double grown = std::abs(cur.cur_head_size) - 1;
            // A wedge grows in step with the flow, another head by the square root in both width
            // and stretch, so that its area follows the flow. At a quarter of the reference, size
            // -11 becomes -6, stretch 20 becomes 11 and indentation 10 becomes 6. The size stays
            // negative so that flow_draw_on measures against the reference flow.
            if (cur.cur_classic_wedge) {
                cur.cur_head_size = static_cast<float>(-(std::nearbyint(grown * f / reference) + 1));
            } else {
                const double r = std::sqrt(f / reference);
                cur.cur_head_size = static_cast<float>(-(std::nearbyint(grown * r) + 1));
                cur.cur_head_stretch = static_cast<std::int16_t>(std::nearbyint(cur.cur_head_stretch * r) + 1);
            }
            // A head of stretch 0 keeps its indentation.
            if (s0 != 0)
                cur.cur_head_indent =
                    static_cast<std::int16_t>(std::nearbyint(cur.cur_head_indent * cur.cur_head_stretch / s0));
        }
        // export_piece reads the size and names from here, so they must be set before the flow is
        // drawn.
        flow_drawing.cell_value = f;
        flow_drawing.export_name1 = origin;
        flow_drawing.export_name2 = destination;
        flow_draw(map_target, ox, oy, dx, dy);
        // The head fields were scaled for this flow; without a fresh load the next one would be
        // scaled on top of them.
        load_class();
    }
    // Left set, the names would label the records of a later flow drawn outside a table.
    flow_drawing.export_name1.clear();
    flow_drawing.export_name2.clear();
    if (trip_end_subset)
        flow_drawing.legend_text = drawn == 0 ? std::string("  No flows in Subset")
                                              : "  " + flowdraw_detail::str_of(drawn_min) + " -" +
                                                    flowdraw_detail::str_of(drawn_max) + " Subset";
    call_if_filled(map_picture_changed_hook);
}

std::int16_t proportional_width(std::int32_t class_size, float f, float reference)
{
    // Only the part of the width above 1 is proportional: class size -11 at half the reference
    // gives 6. The reference must not be 0, which flows_draw checks beforehand.
    const double w = std::nearbyint((std::abs(class_size) - 1) * static_cast<double>(f) / reference) + 1;
    // Clamped before the cast, since a flow far above the reference would not fit 16 bits.
    return static_cast<std::int16_t>(std::clamp(w, 1.0, flowdraw_detail::widest_pen));
}

FlowBounds flowbounds_check(double value)
{
    FlowBounds b;
    const double reference = value;
    double factor = 1;
    // 1500000 becomes 15000 with factor 100, and the scroll bar then reaches 15001.
    while (value > 32000) {
        value /= 10;
        factor *= 10;
    }
    b.value = value;
    b.upper_max = static_cast<std::int32_t>(std::nearbyint(value + 1));
    // The caption is made from the value before its reduction, so it needs no factor to be read.
    b.maxval_caption = bound_text(static_cast<float>(reference));
    b.factor_caption = trim_blanks(single2text(static_cast<float>(factor)));
    return b;
}

} // namespace qv
