// Pictures of a megabyte and more held in huge pages (platform/hugepages.h):
// the map picture, the page and the saved bitmap are each written whole
// soon after they are made, and that first touch costs a fault a 4 KiB page
// otherwise.
#pragma once

#include <QImage>

#include <cstddef>

namespace qv {

// Pixel buffers from this size on are worth a huge page of their own.
inline constexpr std::size_t huge_picture_bytes = std::size_t{1} << 20;

// An image of that size and format, its pixels not set, as QImage(width,
// height, format) makes it; in huge pages when it is a large one of 8 bits
// a pixel or more. Copies and detached images get memory of their own.
QImage huge_image(int width, int height, QImage::Format format);

} // namespace qv
