// The scalebar figure placed in pixels, and the unit steps of its text.
#include "mapview/scalebar.h"

#include <QColor>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Draws the bar into a plain image and probes its pixels, then runs the unit steps over a table of
// lengths. Both functions get what they need as arguments, so no program fixture is set up. A
// pixel counts as drawn only if it is exactly black.
bool black(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)) == QColor(Qt::black);
}

TEST(Scalebar, BarTicksAndCentreLinesStandWhereTheUnitsSay)
{
    QImage picture(200, 60, QImage::Format_RGB32);
    std::int32_t left = 0;
    float unit = 0;
    // Five segments of 30 pixels make a bar of 150, and (200 - 150) / 2 leaves 25 on the left.
    scalebar_draw(picture, 30, left, unit);
    EXPECT_EQ(left, 25);
    EXPECT_FLOAT_EQ(unit, 2);
    // The box from x 25 to 175, y 10 to 26.
    for (int x : {25, 100, 175}) {
        EXPECT_TRUE(black(picture, x, 10)) << x;
        EXPECT_TRUE(black(picture, x, 26)) << x;
    }
    EXPECT_FALSE(black(picture, 24, 10));
    EXPECT_FALSE(black(picture, 176, 10));
    // The inner ticks stand every 30 pixels from x 25 and end above those at the two ends.
    for (int x : {55, 85, 115, 145}) {
        EXPECT_TRUE(black(picture, x, 32)) << x;
        EXPECT_FALSE(black(picture, x, 34)) << x;
    }
    for (int x : {25, 175}) {
        EXPECT_TRUE(black(picture, x, 50)) << x;
        EXPECT_FALSE(black(picture, x, 52)) << x;
    }
    // Centre lines along segments 0, 2 and 4 only.
    EXPECT_TRUE(black(picture, 40, 18));
    EXPECT_FALSE(black(picture, 70, 18));
    EXPECT_TRUE(black(picture, 100, 18));
    EXPECT_TRUE(black(picture, 160, 18));

    QImage wider(201, 60, QImage::Format_RGB32);
    scalebar_draw(wider, 30, left, unit);
    EXPECT_EQ(left, 26) << "halves to even";
}

TEST(Scalebar, LengthTakesOneStepToALargerUnit)
{
    // The unit is chosen from the length as given, before rounding: 999999 mm becomes 1000 m and
    // is not taken on to 1 km. Halves go to even, so 2500 m is 2 km. A negative length or the unit
    // "M" stays as it is.
    const struct {
        std::int32_t length;
        const char* unit;
        const char* text;
    } cases[] = {
        {2500, "m", "2 km"},      {999, "m", "999 m"},     {250, "cm", "2 m"}, {150000, "cm", "2 km"},
        {999999, "mm", "1000 m"}, {1000000, "mm", "1 km"}, {15, "mm", "2 cm"}, {9, "mm", "9 mm"},
        {5000, "M", "5000 M"},    {-2500, "m", "-2500 m"},
    };
    for (const auto& c : cases) {
        std::int32_t length = c.length;
        std::string unit = c.unit;
        EXPECT_EQ(scalebar_unit_normalise(length, unit), c.text) << c.length << c.unit;
    }
}

} // namespace
} // namespace qv
