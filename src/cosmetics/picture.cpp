/*
 * Fills a cQuorJPEG from a QImage, turns it back into one, and writes it to disk as JPEG or BMP.
 * CreateFromPicture sizes the buffer through Create, so a refused size or allocation leaves the
 * object empty, and both writers raise an error on an empty object. The JPEG path encodes into
 * memory and the BMP path builds its header in a string; the target is handed to file_replace only
 * once those bytes are complete. Encoder errors leave libjpeg by longjmp and become a raised
 * jpeg_error.
 */
#include "cosmetics/picture.h"

#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

namespace qv {

bool cQuorJPEG::Create(std::int32_t width, std::int32_t height)
{
    // Emptying first means that each false return below leaves an empty object, not the previous
    // picture.
    ClearUp();
    if (width <= 0 || height <= 0)
        return false;
    // A width of 5 gives rows of (15 + 3) & ~3 = 16 bytes, one of them padding.
    const std::size_t size = static_cast<std::size_t>(bytes_per_scan_line(width)) * static_cast<std::size_t>(height);
    try {
        bits_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Set only once the buffer exists, so the size and the bits agree.
    width_ = width;
    height_ = height;
    return true;
}

void cQuorJPEG::CreateFromPicture(const QImage& picture)
{
    if (!Create(picture.width(), picture.height()))
        return;
    const std::int32_t stride = BytesPerScanLine();
    if (picture.format() == QImage::Format_RGB32) {
        // Its pixels are 0xffRRGGBB: read as they stand, with no converted copy.
        for (std::int32_t y = 0; y < height_; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            // Row y of the image goes to row height - 1 - y: with three rows, the top one lands in
            // row 2.
            std::uint8_t* to = bits_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride;
            for (std::int32_t x = 0; x < width_; ++x) {
                to[3 * x] = static_cast<std::uint8_t>(qBlue(from[x]));
                to[3 * x + 1] = static_cast<std::uint8_t>(qGreen(from[x]));
                to[3 * x + 2] = static_cast<std::uint8_t>(qRed(from[x]));
            }
        }
        return;
    }
    // Format_RGB888 stores red first, so bytes 0 and 2 of each pixel change places below.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* from = rgb.constScanLine(y);
        std::uint8_t* to = bits_.data() + static_cast<std::size_t>(height_ - 1 - y) * stride;
        for (std::int32_t x = 0; x < width_; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
}

void cQuorJPEG::ClearUp()
{
    bits_.clear();
    bits_.shrink_to_fit();
    width_ = height_ = 0;
}

QImage cQuorJPEG::to_image() const
{
    QImage image(width_, height_, QImage::Format_RGB888);
    for (std::int32_t y = 0; y < height_; ++y) {
        const std::uint8_t* from = bits_.data() + static_cast<std::size_t>(height_ - 1 - y) * BytesPerScanLine();
        std::uint8_t* to = image.scanLine(y);
        for (std::int32_t x = 0; x < width_; ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return image;
}

namespace picture_detail {
namespace {

// The manager must stay the first member: jpeg_failed casts the library's pointer to it back to
// the whole struct.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, hence the jump back to the setjmp in
// jpeg_file_write.
[[noreturn]] void jpeg_failed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// `bytes` of at most 4.
void put_le(std::string& out, std::uint32_t value, int bytes)
{
    // Lowest byte first: 0x1234 in two bytes gives 0x34, 0x12. More than four bytes would shift a
    // 32-bit value by its full width, which is undefined.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace
} // namespace picture_detail

bool jpeg_file_write(const cQuorJPEG& picture, const std::string& file_name, int quality)
{
    if (picture.empty())
        raise_error(jpeg_error, "Failed to save to JPG ");
    jpeg_compress_struct info{};
    picture_detail::JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    // Comes after jpeg_std_error, which fills in the default handler that ends the process.
    failure.manager.error_exit = picture_detail::jpeg_failed;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Nothing with a destructor lives between setjmp and the encoder's end.
    if (setjmp(failure.jump) != 0) {
        const int code = failure.manager.msg_code;
        jpeg_destroy_compress(&info);
        std::free(buffer);
        raise_error(jpeg_error, "Failed to save to JPG " + std::to_string(code));
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    info.input_components = 3;
    // The colour space must be known before jpeg_set_defaults, which chooses the file's own colour
    // space from it.
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::int32_t stride = picture.BytesPerScanLine();
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        // The rows lie bottom-up: the file's first row is the last in memory.
        JSAMPROW row = const_cast<JSAMPROW>(
            picture.DIBSectionBitsPtr() + static_cast<std::size_t>(picture.Height() - 1 - info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // The buffer and size are final only after this call, which flushes the last bytes to the
    // memory destination.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied so that the malloc'ed buffer is freed before file_replace, which can raise an error.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    file_replace(file_name, bytes, Replaced::keeps_read_only);
    return true;
}

void bmp_file_write(const cQuorJPEG& picture, const std::string& file_name)
{
    if (picture.empty())
        raise_error(err::invalid_call, "Empty picture: " + file_name);
    const std::uint32_t image_size = static_cast<std::uint32_t>(picture.BytesPerScanLine()) * picture.Height();
    std::string out = "BM";
    // A 2 x 2 picture has rows of 8 bytes, so 16 bytes of pixels and a file of 70.
    picture_detail::put_le(out, 54 + image_size, 4);
    picture_detail::put_le(out, 0, 4);
    picture_detail::put_le(out, 54, 4);
    picture_detail::put_le(out, 40, 4);
    picture_detail::put_le(out, static_cast<std::uint32_t>(picture.Width()), 4);
    // A positive height declares bottom-up rows, which is how they lie in memory.
    picture_detail::put_le(out, static_cast<std::uint32_t>(picture.Height()), 4);
    picture_detail::put_le(out, 1, 2);
    picture_detail::put_le(out, 24, 2);
    picture_detail::put_le(out, 0, 4);
    picture_detail::put_le(out, image_size, 4);
    out.append(16, '\0'); // resolutions and colour counts
    // The pixels go as a view beside the header, so they are not copied into the string first.
    file_replace(file_name, out, std::string_view(reinterpret_cast<const char*>(picture.DIBSectionBitsPtr()), image_size),
                 Replaced::keeps_read_only);
}

} // namespace qv
