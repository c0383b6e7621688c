// QuorLBLS_update: both preview boxes drawn afresh from the dialog's values.
#include "mapview/labelpreview.h"

#include "mapview/drawing.h"
#include "platform/numberread.h"
#include "shell/text.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace qv {

namespace labelpreview_detail {
namespace {

// Renders one label text twice, on a white and on a black image, so that its colour can be judged
// against both. QuorLBLS_update works out the text and its top-left corner once and hands them to
// draw_box, which paints a single box, so the two results differ in background and font alone. The
// finished images, text and position go back to the caller by value.
void draw_box(QImage& box, const QColor& background, const QFont& font, const QColor& ink, QPoint centre, int unit,
              QPoint at, const std::string& text)
{
    box.fill(background);
    QPainter painter(&box);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // The cross in the colour of inactive borders.
    painter.setPen(QPen(QColor(180, 180, 180), 0, Qt::DotLine));
    painter.drawLine(centre - QPoint(unit, 0), centre + QPoint(unit, 0));
    painter.drawLine(centre - QPoint(0, unit), centre + QPoint(0, unit));
    if (text.empty())
        return;
    QFont plain = font;
    plain.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(plain);
    painter.setPen(ink);
    const QFontMetrics metrics(plain);
    // This drawText overload takes a baseline position, so the ascent is added to make at the
    // top-left corner.
    painter.drawText(at + QPoint(0, metrics.ascent()), QString::fromStdString(text));
}

} // namespace
} // namespace labelpreview_detail

LabelPreview QuorLBLS_update(const LabelPreviewValues& values)
{
    LabelPreview preview;
    const QColor ink(std::clamp(values.red, 0, 255), std::clamp(values.green, 0, 255), std::clamp(values.blue, 0, 255));
    const QPoint centre(values.box.width() / 2, values.box.height() / 2);
    const int unit = values.screen_unit;
    // Offsets arrive as text in screen units and become whole pixels: in a 120 by 60 box with unit
    // 10, offsets of 1.5 and 0.5 move the centre (60, 30) to (75, 25). The y part is subtracted
    // below because screen y grows downwards.
    const int dx = static_cast<int>(std::nearbyint(unit * number_read_leading(values.x_offset)));
    const int dy = static_cast<int>(std::nearbyint(unit * number_read_leading(values.y_offset)));
    preview.text_at = centre + QPoint(dx, -dy);
    // A selection outside fields leaves the text empty, and draw_box then stops after the cross.
    if (command_is("Show Intra&zonal interaction as Labels"))
        preview.text = "INTRA";
    else if (values.selected >= 0 && static_cast<std::size_t>(values.selected) < values.fields.size())
        preview.text = values.fields[static_cast<std::size_t>(values.selected)];
    preview.white = QImage(values.box, QImage::Format_RGB32);
    preview.black = QImage(values.box, QImage::Format_RGB32);
    labelpreview_detail::draw_box(preview.white, Qt::white, values.white_font, ink, centre, unit, preview.text_at,
                                  preview.text);
    labelpreview_detail::draw_box(preview.black, Qt::black, values.black_font, ink, centre, unit, preview.text_at,
                                  preview.text);
    return preview;
}

} // namespace qv
