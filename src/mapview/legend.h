// The legend box beside the map picture and the preparation of the picture
// for a new layer: draw_set takes the pen and brush from the palette class
// (a clean sheet once 32 entries are in use), legend_check refuses a command
// while the legend is over-full, legend_clear and view_reset empty the
// legend and the picture, legend_resize and the scroll handlers lay the box
// out. Filling an entry after a layer was drawn is legend_update's.
#pragma once

#include "mapview/state.h"

#include <cstdint>

class QPainter;

namespace qv {

void draw_set();
void legend_check();
void legend_clear();
void view_reset();
void legend_resize();

// Event handlers of the legend box: its size changed; its scroll bar moved.
void picLegBox_Resize();
void VScroll_Change(int position);

// The entry pitch P: the height of a legend entry plus 60 twips.
double legend_pitch();
// The palette family of a drawing kind: its remainder by 4 with the sign of
// the kind (-4 gives 0, -1 gives -1).
int palette_family(std::int16_t kind);

// A painter on the map picture with its pen and brush, smoothed as
// `mapview.smooth_drawing` says (smooth_painter).
void painter_setup(QPainter& painter, const PenSettings& pen);
// Antialiasing on or off as `mapview.smooth_drawing` says. Smoothed, the
// painter is shifted half a pixel, so that a line of width 1 covers the
// pixels it covers unsmoothed instead of half of two rows.
void smooth_painter(QPainter& painter);
// The painter unshifted while a fill is drawn without a pen: a filled area
// then covers exactly the pixels it covers unsmoothed, up to its edges.
class UnshiftedFill {
public:
    explicit UnshiftedFill(QPainter& painter);
    ~UnshiftedFill();
    UnshiftedFill(const UnshiftedFill&) = delete;
    UnshiftedFill& operator=(const UnshiftedFill&) = delete;

private:
    QPainter& painter_;
};
// A colour value (red in the lowest byte) as the picture takes it.
QColor color_of(std::int32_t value);

} // namespace qv
