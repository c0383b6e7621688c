// Drawing layers on the map picture: the draw command executor and its DRAW
// SECTION, the drawers of map file sets, polygons, location files and BNA
// files, and the legend entry each drawn layer gets.
#pragma once

#include <QLine>
#include <QPoint>
#include <QPainter>
#include <QPolygon>

#include "platform/dbase.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv {

class LogSection;

// Menu captions of the drawing commands.
namespace draw_caption {
inline constexpr const char* origin_file = "Draw &Origin File";
inline constexpr const char* allocation_origin = "Draw &Allocation Lines  from Origin File";
inline constexpr const char* allocation_destination = "Draw Allo&cation Lines from Destination File";
inline constexpr const char* desire_lines = "Draw Desire Lines from &Flow File";
inline constexpr const char* uniform_shading = "&Uniform Shading";
inline constexpr const char* gradient_shading = "&Gradient Shading";
inline constexpr const char* interval_shading = "&Interval Shading";
inline constexpr const char* gradient_drawing = "&Gradient Drawing";
inline constexpr const char* discrete_shading = "&Discrete Shading";
inline constexpr const char* discrete_drawing = "&Discrete Drawing";
inline constexpr const char* destination_file = "Draw &Destination File";
inline constexpr const char* uniform_drawing = "&Uniform Drawing";
inline constexpr const char* register_bitmap = "Register &Bitmap";
inline constexpr const char* import_file = "Draw &Import File";
inline constexpr const char* topological_hull = "Draw &Topological Hull";
inline constexpr const char* attribute_hull = "Draw &Attribute based Hull";
inline constexpr const char* show_topology = "Show &Topology";
inline constexpr const char* remove_top = "&Remove Top Legend entry";
inline constexpr const char* erase_screen = "&Erase Screen";
} // namespace draw_caption

// Whether the current command is the command of a menu caption.
bool command_is(const char* caption);

// Executes current_command with draw_kind and palette_number: prepares the
// layer, draws it, adds its legend entry and records the DRAW SECTION.
void draw_effe();
// Opening lines and keys of the DRAW SECTION; the end line is written by
// the executor's LogSection.
void draw_dump();
// The DRAW SECTION of gradient and interval shading and gradient drawing,
// opened into `section`: the field, the bounds and the range parameters. The
// range executor keeps it open while it draws.
void gradient_dump(std::optional<LogSection>& section);
void draw_load();
// Empties the map window: the layers, the legend, the cosmetics.
void map_window_reset();

// A painter on the map picture for one drawing. Positions are 32-bit picture
// pixels; lines and rings are clipped to a margin around the picture, so
// that what lies in it is drawn however far the rest reaches.
class PictureCanvas {
public:
    PictureCanvas();
    // Whoever takes the painter may change its state: the pen is set anew.
    QPainter& painter()
    {
        applied_.reset();
        return painter_;
    }
    // Sets the painter from the picture's pen; nothing when that is the pen
    // set last.
    void apply_pen();
    void line(QPoint a, QPoint b);
    void polyline(const std::vector<QPoint>& points);
    // The closed ring's sides, clipped, drawn in one call.
    void ring_outline(const std::vector<QPoint>& ring);
    // Fills the rings as one area, alternate rule: islands are cut out.
    void fill_area(std::span<const std::vector<QPoint>> rings, const QBrush& brush);
    std::vector<QPoint> clipped_ring(const std::vector<QPoint>& ring) const;

private:
    // The part of a-b inside the clip box; false when none is drawn.
    bool clipped_line(QPoint a, QPoint b, QLine& part) const;
    bool inside(QPoint p) const { return p.x() >= left_ && p.x() <= right_ && p.y() >= top_ && p.y() <= bottom_; }

    // The painter of fill_area: a second painter over the picture's pixels,
    // unshifted, without a pen; made at the first fill.
    QPainter& fill_painter();

    QPainter painter_;
    double left_, top_, right_, bottom_;
    std::vector<QLine> sides_; // ring_outline's, kept for their capacity
    QPolygon area_;            // fill_area's
    // The picture's pixels as a second image, so that outlines and fills
    // each keep a painter of their own and neither changes its pen or
    // transform between them; both draw at once, in the order called.
    QImage fill_view_;
    std::optional<QPainter> fill_painter_;
    // The fields of the pen painter_setup last set the painter from.
    struct AppliedPen {
        std::int32_t fore_color, fill_color;
        std::int16_t fill_style, draw_style, draw_width;
        bool operator==(const AppliedPen&) const = default;
    };
    std::optional<AppliedPen> applied_;
};

// Picture pixel of a map position; false (and abort_flag 0 again) when it
// cannot be computed.
bool picture_point(float x, float y, QPoint& at);

// The program-wide point list of polygon_fill, element 0 unused.
extern std::vector<QPoint> polygon_points;
// The attribute value of each area (index = area number) for the
// attribute hull, compared for equality.
extern std::vector<dbase::Value> object_values;
// Per-edge counters of the walkers over a map's topology.
extern std::vector<std::int32_t> edge_work;

void mapfile_draw(const std::string& name);
struct PenSettings;
// The symbology entry of class `number` (0 for a negative one) of a family.
std::size_t palette_entry(int family, std::int16_t number);
// A point symbol of half-width w at p: a circle for shape 0, else a box;
// outlined in the symbol colour, filled with the picture's fill.
void point_symbol(QPainter& painter, const PenSettings& pen, std::int32_t color, int shape, double w, QPoint p);
// The topology displays of mapfile_draw (draw_kind 20, 28, 32, 24, -4) on
// the open map file set; false for another kind.
bool topology_draw(std::int16_t kind, PictureCanvas& canvas);
void edge_draw(std::int32_t edge, PictureCanvas& canvas);
void GetEdgeCenter(std::int32_t edge, float& x, float& y);
float segment_angle(float x1, float y1, float x2, float y2);
void mapfile_shade();
// Draws polygon_points(1..n) on the picture of a target code; only the map
// picture (68) and the legend samples (36..67) are targets here.
void polygon_fill(std::int32_t code, std::int16_t n);

void dbf1file_draw(const std::string& path, const std::string& kind);
void bnafile_draw(const std::string& name);

// Adds the legend entry of the layer just drawn.
void legend_update(const std::string& text);

} // namespace qv
