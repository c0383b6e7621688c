// The program's 24-bit picture and its two file writers. A cQuorJPEG holds
// its pixels as a device-independent bitmap does: blue, green, red, rows
// padded to four bytes and lying bottom-up, so the BMP writer writes the
// bytes as they stand and the JPEG writer reads the rows in reverse.
// Both writers write a temporary file beside the target and rename it over
// the old one, which keeps its times and mode: a failed write loses nothing.
#pragma once

#include "platform/hugeimage.h"
#include "platform/hugepages.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// 3 x width rounded up to a multiple of 4 bytes.
inline std::int32_t bytes_per_scan_line(std::int32_t width)
{
    return (3 * width + 3) & ~3;
}

// The writers of the cosmetics' files replace a file through file_replace
// (platform/filereplace.h), keeping its access and modification times and mode.

// Error number of a picture file that cannot be written as JPEG.
inline constexpr int jpeg_error = 26001;

class cQuorJPEG {
public:
    // A picture of width x height pixels, black; false (and empty) when the
    // size is not positive or the memory cannot be had.
    bool Create(std::int32_t width, std::int32_t height);
    // The object the size of the image, holding its pixels.
    void CreateFromPicture(const QImage& picture);
    void ClearUp();
    std::int32_t BytesPerScanLine() const { return bytes_per_scan_line(width_); }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool empty() const { return bits_.empty(); }
    // The pixel bytes, bottom row first.
    const std::uint8_t* DIBSectionBitsPtr() const { return bits_.data(); }
    std::uint8_t* DIBSectionBitsPtr() { return bits_.data(); }
    // The picture upright, as Qt holds it.
    QImage to_image() const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    HugeVector<std::uint8_t, huge_picture_bytes> bits_;
};

// Writes the picture as a JPEG file of its size at `quality` (0..100),
// upright. Raises jpeg_error "Failed to save to JPG " on an empty picture or
// an encoder failure, a file error when the file cannot be written.
bool jpeg_file_write(const cQuorJPEG& picture, const std::string& file_name, int quality);
// Writes the picture as an uncompressed 24-bit bitmap file.
void bmp_file_write(const cQuorJPEG& picture, const std::string& file_name);

} // namespace qv
