// The sample pictures of the symbology picker: one per class of the family
// being chosen (or of the mixed kind of import files).
#pragma once

#include <QImage>
#include <QSize>

#include <array>
#include <cstdint>

namespace qv {

struct SymbolSamples {
    QSize size{32, 24};
    std::array<QImage, 32> pictures;
};
extern SymbolSamples symbol_samples;

// Redraws the sample of class `index` (0..31) of family draw_kind And 3.
void quorsymb_set(std::int16_t index);

} // namespace qv
