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

// A painter on the map picture with its pen and brush, no antialiasing, so
// that the pixels drawn are the same on every machine.
void painter_setup(QPainter& painter, const PenSettings& pen);
// A colour value (red in the lowest byte) as the picture takes it.
QColor color_of(std::int32_t value);

} // namespace qv
