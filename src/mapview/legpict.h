// The cosmetics dialog's pictures and its legend-style sample: the class
// being edited drawn the way a legend entry of the map window shows it.
#pragma once

#include "mapview/state.h"

#include <QImage>

namespace qv {

// WhiteBox, the full-size preview, and LegPict, the legend-style sample;
// in pixels. The dialog sets their sizes and the WhiteBox pen.
struct CosmeticsPictures {
    QImage WhiteBox, LegPict;
    PenSettings WhiteBox_pen, LegPict_pen;
};
extern CosmeticsPictures quorcosm_pictures;

// Target code of LegPict for flow_draw and polygon_fill.
inline constexpr std::int32_t legpict_target = 2;

// Draws the sample of the current palette entry for draw_kind into LegPict
// with the pen of WhiteBox; the dialog has cleared it to cur_back_color.
void legpict_update();

} // namespace qv
