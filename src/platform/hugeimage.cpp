// Images over memory from map_huge, given back when the last copy goes.
#include "platform/hugeimage.h"

#include "platform/hugepages.h"

#include <climits>
#include <new>

namespace qv {

namespace hugeimage_detail {
namespace {
// Carries a mapping's address and length from huge_image to release: QImage hands the pointer back
// when the last image sharing the buffer goes.
struct Pixels {
    void* data;
    std::size_t bytes;
};

void release(void* info)
{
    auto* pixels = static_cast<Pixels*>(info);
    // Takes the same byte count as map_huge, since both round it up alike: 3 MiB maps and unmaps 4
    // MiB.
    unmap_huge(pixels->data, pixels->bytes);
    delete pixels;
}
} // namespace
} // namespace hugeimage_detail

QImage huge_image(int width, int height, QImage::Format format)
{
    using hugeimage_detail::Pixels;
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid || format == QImage::Format_Indexed8)
        return QImage(width, height, format);
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth < 8)
        return QImage(width, height, format);
    // Rows as QImage lays them out itself: 32-bit aligned.
    const auto line = static_cast<std::size_t>(((static_cast<long long>(width) * depth + 31) >> 5) << 2);
    const std::size_t bytes = line * static_cast<std::size_t>(height);
    // At 32 bits, 500 x 500 needs 1,000,000 bytes and stays with QImage; 600 x 600 needs 1,440,000
    // and is mapped.
    if (bytes < huge_picture_bytes || line > static_cast<std::size_t>(INT_MAX))
        return QImage(width, height, format);
    Pixels* pixels = nullptr;
    try {
        // The record is allocated before map_huge runs, so a failed mapping frees it and leaks
        // nothing.
        pixels = new Pixels{map_huge(bytes), bytes};
    } catch (const std::bad_alloc&) {
        return QImage(width, height, format);
    }
    QImage image(static_cast<uchar*>(pixels->data), width, height, static_cast<qsizetype>(line), format,
                 hugeimage_detail::release, pixels);
    // A null image never took the buffer over and will not call release, so it is given back here.
    if (image.isNull()) {
        hugeimage_detail::release(pixels);
        return QImage(width, height, format);
    }
    return image;
}

} // namespace qv
