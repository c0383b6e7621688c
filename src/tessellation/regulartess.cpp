// Regular tiles over the view.
#include "tessellation/regulartess.h"

#include "mapfiles/gridframe.h"
#include "platform/files.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "tessellation/state.h"
#include "workspace/state.h"

#include <cmath>

namespace qv {

// Lays triangles, squares, hexagons or bricks over a view as text records and estimates beforehand
// how many there will be. The estimate and the generator use the same column and row pitch. Tiles
// are built column by column, formatted into one string that goes to the file after each column,
// while the shared work_extent grows over their points. The generator converts the estimate to a
// 32-bit integer, so the caller must refuse oversized runs first.
double regular_estimate(std::int16_t tile_type, float side_length, const WorkExtent& view)
{
    const double s = side_length;
    const double h = s / 2;
    const double hh = s * std::sqrt(3.0) / 2;
    const double f = tile_type == tile_type_code::triangle || tile_type == tile_type_code::hexagon ? 1 : 0;
    const double width = static_cast<double>(view.xmax) - view.xmin;
    const double height = static_cast<double>(view.ymax) - view.ymin;
    // The pitch is 2 * hh for hexagons and s for squares and bricks; the 2 extra columns allow for
    // overhang. Squares of side 10 over 100 by 50 give 12 * 7 = 84, while the loops write 11 * 6 =
    // 66.
    const double columns = width / (static_cast<float>(2 * hh * f) + s * (1 - f)) + 2;
    const double rows = height / (static_cast<float>(h * f) + s) + 2;
    double estimate = std::round(columns * rows);
    // Triangles are sixths of a hexagon, so the hexagon count is multiplied after rounding.
    if (tile_type == tile_type_code::triangle)
        estimate *= 6;
    return estimate;
}

std::string tile_number_text(double value)
{
    std::string text = print_form(static_cast<float>(value));
    if (!text.empty() && text[0] == ' ')
        text.erase(0, 1);
    return text;
}

namespace regulartess_detail {
namespace {

// Appends one record of `n` points to `out` and grows work_extent over them.
void tile_record(std::string& out, std::int32_t label, const double* x, const double* y, int n)
{
    out += "\"" + std::to_string(label) + "\"," + std::to_string(n) + "\r\n";
    for (int i = 0; i < n; ++i) {
        out += tile_number_text(x[i]);
        out += ',';
        out += tile_number_text(y[i]);
        out += "\r\n";
        local_minmax(static_cast<float>(x[i]), static_cast<float>(y[i]));
    }
}

} // namespace
} // namespace regulartess_detail

void regulartess(int tile_file_number, std::int32_t& tile_count)
{
    TraceFrame frame("regulartess");
    const TessellationParams& p = tessellation.tessellation_params;
    const WorkExtent view = workspace.view_extent;
    const double s = p.side_length;
    const double h = s / 2;
    const double hh = s * std::sqrt(3.0) / 2;
    // Starts from the view, so the points written can only enlarge the extent.
    mapfiles.work_extent = view;
    trace_at(200);
    const int type = p.tile_type;
    const double f = type == tile_type_code::triangle || type == tile_type_code::hexagon ? 1 : 0;
    const auto estimate = static_cast<std::int32_t>(regular_estimate(p.tile_type, p.side_length, view));
    trace_at(300);

    const double xmin = view.xmin, ymin = view.ymin, xmax = view.xmax, ymax = view.ymax;
    double px[8] = {}, py[8] = {};
    std::string column;
    // Whether three points all lie on or beyond one side of the view.
    const auto outside = [&](int a, int b, double cx, double cy) {
        // Compared in single precision, as the points are written; a triangle that only touches an
        // edge of the view counts as outside.
        const float xs[3] = {static_cast<float>(px[a]), static_cast<float>(px[b]), static_cast<float>(cx)};
        const float ys[3] = {static_cast<float>(py[a]), static_cast<float>(py[b]), static_cast<float>(cy)};
        const auto all = [](const float* v, auto test) { return test(v[0]) && test(v[1]) && test(v[2]); };
        return all(xs, [&](float v) { return v <= view.xmin; }) || all(xs, [&](float v) { return v >= view.xmax; }) ||
               all(ys, [&](float v) { return v <= view.ymin; }) || all(ys, [&](float v) { return v >= view.ymax; });
    };

    // A column is needed while its tiles' left edge, half a tile width before x, is still left of
    // xmax.
    for (double x = xmin; x < xmax + f * hh + (1 - f) * h; x += s * (1 - f) + 2 * hh * f) {
        column.clear();
        int row = 0;
        for (double y = ymin; y < ymax + f * s + (1 - f) * h; y += s + f * h) {
            ++row;
            // Even rows are offset by half a tile: bricks go left by h, hexagons right by hh.
            const double d = row % 2 == 0 && type != tile_type_code::square ? (1 - f) * h + f * hh : 0;
            if (type == tile_type_code::square) {
                const double xs[5] = {x - h, x - h, x + h, x + h, x - h};
                const double ys[5] = {y - h, y + h, y + h, y - h, y - h};
                regulartess_detail::tile_record(column, ++tile_count, xs, ys, 5);
            } else if (type == tile_type_code::brick) {
                const double x0 = x - d;
                // The extra points at x0 halve the long edges where the corners of bricks in the
                // neighbouring rows meet them.
                const double xs[7] = {x0 - h, x0 - h, x0, x0 + h, x0 + h, x0, x0 - h};
                const double ys[7] = {y - h, y + h, y + h, y + h, y - h, y - h, y - h};
                regulartess_detail::tile_record(column, ++tile_count, xs, ys, 7);
            } else if (type == tile_type_code::hexagon || type == tile_type_code::triangle) {
                const double cx = x + d;
                if (cx >= xmax + hh)
                    continue;
                // Corners run clockwise from the bottom one, which is repeated to close the ring.
                const double hx[7] = {cx, cx - hh, cx - hh, cx, cx + hh, cx + hh, cx};
                const double hy[7] = {y - s, y - h, y + h, y + s, y + h, y - h, y - s};
                std::copy(hx, hx + 7, px);
                std::copy(hy, hy + 7, py);
                if (type == tile_type_code::hexagon) {
                    regulartess_detail::tile_record(column, ++tile_count, px, py, 7);
                } else {
                    for (int k = 1; k <= 6; ++k) {
                        // A skipped triangle does not raise tile_count, so labels stay
                        // consecutive.
                        if (outside(k - 1, k, cx, y))
                            continue;
                        const double xs[4] = {cx, px[k - 1], px[k], cx};
                        const double ys[4] = {y, py[k - 1], py[k], y};
                        regulartess_detail::tile_record(column, ++tile_count, xs, ys, 4);
                    }
                }
            }
        }
        file_write(tile_file_number, column);
        // Takes off the starting value of 10000 to get the tiles written so far.
        std::int32_t done = tile_count - 10000;
        std::int32_t total = estimate;
        progress_count(done, total);
        if (shell.abort_flag != 0)
            return;
    }
    trace_at(400);
}

} // namespace qv
