// The preview of the label settings dialog: a sample label in the chosen
// colour, font and offset on a white and on a black box, with a dotted cross
// at the point the label belongs to.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <string>
#include <vector>

namespace qv {

// What the dialog holds when the preview is redrawn.
struct LabelPreviewValues {
    int red = 0, green = 0, blue = 0;
    std::string x_offset = "0", y_offset = "0"; // screen units, right and up
    std::vector<std::string> fields;
    int selected = -1; // no field chosen
    int screen_unit = 1;
    QSize box{120, 60};
    QFont white_font, black_font;
};

struct LabelPreview {
    QImage white, black;
    QPoint text_at; // top-left corner of the printed text
    std::string text;
};

LabelPreview QuorLBLS_update(const LabelPreviewValues& values);

} // namespace qv
