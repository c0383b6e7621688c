// Flows on the map picture: one flow as a line, band, arc, triangle or arrow
// in the current palette entry, and whole tables of desire and allocation
// lines in one flow class.
#pragma once

#include "platform/files.h"
#include "platform/hook.h"

#include <QPainter>

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

// The map picture; the codes below it are the samples and previews.
inline constexpr std::int32_t map_target = 68;

// The project's export file while a drawing on the map writes its pieces to
// it: the first drawing after the file was named starts it anew, the later
// ones add to it. The pieces go to a work file beside it (opened under
// export_file_number), which the outermost scope puts in place when the
// drawing ends; a drawing that fails leaves the export file as it was. A scope
// inside another (one flow of a table) uses the file already open.
class ExportFileScope {
public:
    ExportFileScope();
    ~ExportFileScope() noexcept(false);
    ExportFileScope(const ExportFileScope&) = delete;
    ExportFileScope& operator=(const ExportFileScope&) = delete;

private:
    std::unique_ptr<OutputBeside> work_;
    std::string target_;
    int failures_ = 0;
};

// Draws one flow with the current palette entry. On the map the ends are map
// positions and come back as picture positions (32-bit, the painter clips).
void flow_draw(std::int32_t target, double& x1, double& y1, double& x2, double& y2);
// The same on any picture, positions in its pixels, pen width `width`.
void flow_draw_on(QPainter& painter, std::int32_t target, int width, double x1, double y1, double x2, double y2);

// How a legend sample draws one flow: flow_draw_on unless a test records the calls.
using SampleFlowDraw = void (*)(QPainter& painter, std::int32_t target, int width, double x1, double y1, double x2,
                                double y2);
extern constinit Hook<SampleFlowDraw> sample_flow_draw_hook;

// The minor arc between two picture points; `q` comes back rescaled.
void draw_arc(QPainter& painter, bool on_map, int scale_sum, double& q, double x1, double x2, double y1, double y2);
// A point-symbol size in map-picture pixels.
double symbol_size_to_map(double size);

// Draws the table named by field_source_file: desire lines for the desire
// line command, else allocation lines (mode becomes 7).
void flows_draw(std::int32_t& mode);

// The pen width of a flow of size f in a proportional class (size < 0):
// the class's full width at the reference size, 1 at 0, at most 32766.
std::int16_t proportional_width(std::int32_t class_size, float f, float reference);

// Brings a scale value into a scroll bar's range: value / factor <= 32000.
// The scroll bar reaches a step beyond the value; the range it sets ends at the
// value itself, written as a bound (it reads back as the value).
struct FlowBounds {
    double value = 0;
    std::int32_t upper_max = 0;
    std::string maxval_caption;
    std::string factor_caption;
};
FlowBounds flowbounds_check(double value);

// The upper bound of a size class as a legend names it: an upper bound at or
// beyond the end of the criteria dialog's range (older logs hold one step
// above the scale reference) is named by the largest flow.
float flow_legend_upper(float upper);

// Set by flows_draw for the legend and the flow labels.
struct FlowDrawState {
    float class_bounds[2] = {0, 0};
    std::string legend_text;
    float cell_value = 0;
    // The names of the BNA records of the flow being drawn.
    std::string export_name1, export_name2;
};
extern FlowDrawState flow_drawing;

} // namespace qv
