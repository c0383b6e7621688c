// The legend samples that depend on the flow class, the symbol display and
// the range parameters: the flow symbol, the direction-indicator mark, the
// proportional symbol and the colour ramps of gradient and interval
// drawings. legend_update chooses among them.
#pragma once

#include "mapview/state.h"

#include <QImage>

class QPainter;

#include <array>
#include <cstdint>

namespace qv {

// The ramp colour of t (0..255) between the two ends of gradient_rgb.
std::int32_t ramp_color(int t);
// The colour index of each of the 256 bands of the interval ramp: one
// stretch per interval, one colour when the range is empty or below the interval.
std::array<int, 256> interval_ramp_indexes();

// The flow symbol of the current palette entry across a w x h sample: the
// legend's, or the cosmetics dialog's with its own arc and arrow widths.
enum class FlowSampleOf { legend, cosmetics_dialog };
void flow_sample(QPainter& painter, std::int32_t target, double w, double h, FlowSampleOf of);

// Draws the sample of legend entry e for the current kind and command;
// false when no sample of this file belongs to it.
bool legend_special_sample(QImage& sample, PenSettings& pen, std::int16_t e);

} // namespace qv
