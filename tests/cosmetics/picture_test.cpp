// The 24-bit picture and its BMP and JPEG files: row padding, the files'
// headers, pixels decoded by a second decoder, and replacing a file safely.
#include "cosmetics/picture.h"
#include "platform/run_error.h"
#include "support/test_env.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace qv {
namespace {

// The sizes are odd and the two blocks differ in colour and sit at opposite corners, so a flipped,
// mirrored or channel-swapped picture shows up. At 37 pixels a 24-bit row has 111 bytes and needs
// one byte of padding.
QImage blocks()
{
    QImage image(37, 23, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            image.setPixelColor(x, y, Qt::red);
            // Mirrors the red block through the centre: x runs over 29..36 and y over 15..22, so
            // the blue block ends exactly at the bottom right corner.
            image.setPixelColor(36 - x, 22 - y, Qt::blue);
        }
    return image;
}

// Reads n bytes, lowest first, as an unsigned number: 36 00 00 00 gives 54. The caller must have
// checked that at + n lies within the string, and n may be at most 4, the size of the result.
std::uint32_t le(const std::string& bytes, std::size_t at, int n)
{
    std::uint32_t value = 0;
    // Goes from the most significant byte down. The cast in the loop keeps a byte such as 0xff
    // from being sign-extended and filling the higher bits.
    for (int i = n - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Samples one pixel well inside each block and one in the white between them. A failed size check
// leaves just this helper, and the calling test goes on.
void expect_blocks(const QImage& image)
{
    ASSERT_EQ(image.size(), QSize(37, 23));
    // JPEG is lossy, so each channel may differ by up to 4 even at quality 100.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 4 && std::abs(a.green() - b.green()) <= 4 &&
               std::abs(a.blue() - b.blue()) <= 4;
    };
    EXPECT_TRUE(near(image.pixelColor(3, 3), Qt::red)) << image.pixelColor(3, 3).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(33, 19), Qt::blue)) << image.pixelColor(33, 19).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(18, 11), Qt::white));
}

TEST(Picture, RowsArePaddedToFourBytes)
{
    // A row is three bytes per pixel rounded up to a multiple of four: width 5 gives 15 bytes,
    // stored as 16 with 1 of padding, while width 4 gives 12 and needs none.
    const struct {
        int width, row, pad;
    } cases[] = {{1, 4, 1}, {4, 12, 0}, {5, 16, 1}};
    for (const auto& c : cases) {
        cQuorJPEG picture;
        ASSERT_TRUE(picture.Create(c.width, 2));
        EXPECT_EQ(picture.BytesPerScanLine(), c.row) << c.width;
        EXPECT_EQ(picture.BytesPerScanLine() - 3 * picture.Width(), c.pad) << c.width;
    }
    cQuorJPEG none;
    // A width of zero is refused through the return value, and the picture stays empty.
    EXPECT_FALSE(none.Create(0, 5));
    EXPECT_TRUE(none.empty());
}

// A picture taken from an image holds the same bytes whatever the image's
// format: every colour channel value in every position, rows bottom-up.
TEST(Picture, SameBytesFromEveryImageFormat)
{
    // At 61 pixels a row is 183 bytes stored as 184, so the comparison of whole rows below covers
    // a padding byte too.
    QImage image(61, 7, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y) % 256, (x * 11 + y * 40) % 256, (255 - x * 3 - y * 9) % 256));
    cQuorJPEG reference;
    reference.CreateFromPicture(image.convertToFormat(QImage::Format_RGB888));
    ASSERT_FALSE(reference.empty());
    const std::size_t size = static_cast<std::size_t>(reference.BytesPerScanLine()) * 7;
    // Copies the pixel memory, padding included, because the reference picture owns it and the
    // later pictures are compared with it as strings.
    const std::string expected(reinterpret_cast<const char*>(reference.DIBSectionBitsPtr()), size);
    // The first bytes in memory belong to the image's last row, in the order blue, green, red.
    // Pixel (0, 6) was set to red 6, green 240 and blue 201, so byte 0 is 201 and byte 2 is 6.
    EXPECT_EQ(static_cast<unsigned char>(expected[0]), qBlue(image.pixel(0, 6)));
    EXPECT_EQ(static_cast<unsigned char>(expected[2]), qRed(image.pixel(0, 6)));
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        cQuorJPEG picture;
        picture.CreateFromPicture(image.convertToFormat(format));
        ASSERT_EQ(picture.BytesPerScanLine(), reference.BytesPerScanLine());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.DIBSectionBitsPtr()), size), expected)
            << "format " << static_cast<int>(format);
    }
}

TEST(Picture, JpegIsUprightAtQualityHundred)
{
    test::TempFolder folder;
    const std::string path = folder.file("blocks.jpg");
    cQuorJPEG picture;
    picture.CreateFromPicture(blocks());
    ASSERT_TRUE(jpeg_file_write(picture, path, 100));
    const std::string bytes = test::read_file(path);
    // The frame header gives height then width; every quantiser step is 1.
    const std::size_t sof = bytes.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    // After the two marker bytes come a two-byte length and one byte of sample precision, which
    // puts the height at offsets 5 and 6 and the width at 7 and 8, high byte first.
    EXPECT_EQ((static_cast<unsigned char>(bytes[sof + 5]) << 8) | static_cast<unsigned char>(bytes[sof + 6]), 23);
    EXPECT_EQ((static_cast<unsigned char>(bytes[sof + 7]) << 8) | static_cast<unsigned char>(bytes[sof + 8]), 37);
    // Walks the quantiser segments ahead of the frame header, as the tables may share one segment
    // or have one each.
    for (std::size_t at = bytes.find("\xff\xdb"); at != std::string::npos && at < sof;
         at = bytes.find("\xff\xdb", at + 2)) {
        const std::size_t length = le(bytes, at + 2, 1) << 8 | le(bytes, at + 3, 1);
        // The length counts its own two bytes, so the segment ends at at + 2 + length. A table is
        // one identifying byte and 64 one-byte steps: a length of 67 holds exactly one.
        for (std::size_t table = at + 4; table + 65 <= at + 2 + length; table += 65)
            for (std::size_t i = 1; i <= 64; ++i)
                ASSERT_EQ(static_cast<unsigned char>(bytes[table + i]), 1);
    }
    expect_blocks(QImage(QString::fromStdString(path)));
    // The check by Qt's decoder has already run here, so a machine without djpeg loses just the
    // second opinion.
    if (std::system("command -v djpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "djpeg is not installed";
    const std::string ppm = folder.file("blocks.ppm");
    ASSERT_EQ(std::system(("djpeg -outfile '" + ppm + "' '" + path + "'").c_str()), 0);
    expect_blocks(QImage(QString::fromStdString(ppm)));
}

TEST(Picture, BitmapHeaderAndRows)
{
    test::TempFolder folder;
    const std::string path = folder.file("blocks.bmp");
    cQuorJPEG picture;
    picture.CreateFromPicture(blocks());
    bmp_file_write(picture, path);
    const std::string bytes = test::read_file(path);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    EXPECT_EQ(le(bytes, 10, 4), 54u);
    EXPECT_EQ(le(bytes, 22, 4), 23u); // positive: bottom-up
    EXPECT_EQ(le(bytes, 28, 2), 24u);
    EXPECT_EQ(le(bytes, 30, 4), 0u);
    // Each of the 23 rows takes 112 bytes, 111 of colour and one of padding, which makes 2630
    // bytes in all.
    EXPECT_EQ(bytes.size(), 54u + 23u * 112u);
    // The first row in the file is the bottom row: blue at its right end.
    EXPECT_EQ(bytes.substr(54 + 3 * 36, 3), std::string("\xff\x00\x00", 3));
    // BMP loses nothing, so the decoded image must match exactly. The conversion gives both sides
    // the same pixel format before they are compared.
    const QImage decoded(QString::fromStdString(path));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), blocks());
}

TEST(Picture, ReplacingAFileKeepsItsModeAndTimes)
{
    test::TempFolder folder;
    cQuorJPEG picture;
    picture.CreateFromPicture(blocks());
    for (const char* name : {"old.jpg", "old.bmp"}) {
        const std::string path = folder.file(name);
        test::write_file(path, "old");
        ::chmod(path.c_str(), 0444);
        // Set after the file is written, since writing would move the modification time. The
        // second element is the modification time, the one checked below.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        if (std::string(name).ends_with("jpg"))
            jpeg_file_write(picture, path, 100);
        else
            bmp_file_write(picture, path);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 0777, 0444u) << name;
        EXPECT_EQ(after.st_mtim.tv_sec, 1000000000) << name;
        // Without this, a writer that did nothing would pass the mode and time checks.
        EXPECT_NE(test::read_file(path), "old") << name;
    }
}

TEST(Picture, FailedWritesKeepTheOldFileAndWriteNothing)
{
    test::TempFolder folder;
    cQuorJPEG empty;
    const std::string fresh = folder.file("none.jpg");
    // Caught by hand instead of with EXPECT_THROW because the error's number and text are checked
    // as well.
    try {
        jpeg_file_write(empty, fresh, 100);
        ADD_FAILURE() << "an empty picture was written";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), jpeg_error);
        EXPECT_EQ(error.description(), "Failed to save to JPG ");
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // A directory where the file should be, or a missing folder: an error,
    // and nothing left behind.
    cQuorJPEG picture;
    picture.CreateFromPicture(blocks());
    const std::string dir = folder.file("dir.jpg");
    std::filesystem::create_directory(dir);
    EXPECT_THROW(jpeg_file_write(picture, dir, 100), RunError);
    EXPECT_THROW(bmp_file_write(picture, folder.file("missing/map.bmp")), RunError);
    // The full listing also catches a leftover work file or a newly made "missing" folder, which
    // checks of single names would overlook.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.str()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"dir.jpg"});
}

} // namespace
} // namespace qv
