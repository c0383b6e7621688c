// The label dialog's preview: where the sample stands, what it reads and
// on which box it shows.
#include "mapview/labelpreview.h"

#include "project/logwriter.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QColor>
#include <QGuiApplication>

namespace qv {
namespace {

// Feeds dialog values to QuorLBLS_update and checks the LabelPreview it returns: the text, its
// point, and the sample painted on a black and a white image. The recorded menu command counts as
// input too, so a test sets and clears it. Pixels of an exact colour are counted to tell whether
// the sample shows.
int pixels_of(const QImage& image, const QColor& color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

// Text needs the fonts of a running application.
class LabelPreviewTest : public test::ProgramTest {
protected:
    static void SetUpTestSuite() { test::application(); }
};

TEST_F(LabelPreviewTest, OffsetsMoveTheTextRightAndUpInScreenUnits)
{
    LabelPreviewValues values;
    values.screen_unit = 10;
    values.x_offset = "2";
    values.y_offset = "1abc";
    // From a start of (60, 30), 2 units of 10 go right to 80 and 1 unit goes up to 20. "1abc"
    // counts as 1, and text without a leading number as 0.
    EXPECT_EQ(QuorLBLS_update(values).text_at, QPoint(80, 20));
    values.x_offset = values.y_offset = "none";
    EXPECT_EQ(QuorLBLS_update(values).text_at, QPoint(60, 30));
}

TEST_F(LabelPreviewTest, SampleShowsOnTheBoxItContrastsWith)
{
    LabelPreviewValues values;
    values.fields = {"NAME", "POP"};
    values.selected = 1;
    values.red = values.green = values.blue = 255;
    LabelPreview preview = QuorLBLS_update(values);
    EXPECT_EQ(preview.text, "POP");
    EXPECT_GT(pixels_of(preview.black, Qt::white), 0);
    EXPECT_EQ(pixels_of(preview.white, Qt::black), 0);
    values.red = values.green = values.blue = 0;
    preview = QuorLBLS_update(values);
    EXPECT_GT(pixels_of(preview.white, Qt::black), 0);
    EXPECT_EQ(pixels_of(preview.black, Qt::white), 0);
}

TEST_F(LabelPreviewTest, IntrazonalLabelsReadIntraAndNoFieldShowsOnlyTheCross)
{
    LabelPreviewValues values;
    values.fields = {"NAME"};
    values.selected = 0;
    menubutton_dump("Show Intra&zonal interaction as Labels");
    EXPECT_EQ(QuorLBLS_update(values).text, "INTRA");
    // Left in place, the intrazonal command would still turn the text into INTRA, whatever field
    // is selected.
    shell.current_command.clear();
    values.selected = -1;
    values.red = 255;
    const LabelPreview preview = QuorLBLS_update(values);
    EXPECT_EQ(preview.text, "");
    // Without a field the red sample is absent, and the grey of the cross is what remains.
    EXPECT_EQ(pixels_of(preview.black, QColor(255, 0, 0)), 0);
    EXPECT_GT(pixels_of(preview.black, QColor(180, 180, 180)), 0);
}

} // namespace
} // namespace qv
