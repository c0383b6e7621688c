// The map window's page: drawn from the map view's state, and the mouse on it.
#include "mapview/mappage.h"

#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/mapobjects.h"
#include "mapview/mousetools.h"
#include "mapview/state.h"
#include "platform/codepage.h"
#include "platform/hugeimage.h"
#include "platform/state_registry.h"
#include "shell/frame.h"
#include "shell/menutree.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace qv {

namespace mappage_detail {
namespace {

int px(double twips)
{
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

// A label's lines: CR LF as the labels hold them, a line break on the page.
QString label_text(const std::string& caption)
{
    QString text = to_qstring(caption);
    text.replace("\r\n", "\n");
    return text;
}

QFont label_font(const TextFont& font, const QFont& otherwise)
{
    return font.name.find_first_not_of(' ') == std::string::npos ? otherwise : font_of(font);
}

// The legend's own type: the program's font at 8 points, as its windows use.
QFont legend_plain_font()
{
    QFont font;
    font.setPointSizeF(8);
    return font;
}

// A font of the page, sized in its pixels (96 dots to the inch), as the
// texts are drawn.
QFont page_font(QFont font)
{
    if (font.pixelSize() <= 0)
        font.setPixelSize(std::max(8, static_cast<int>(std::lround(font.pointSizeF() * 96 / 72))));
    return font;
}

// A text drawn into a box: its font made smaller, a pixel at a time, until
// the text fits, down to the smallest that still reads; lines still too
// long then end in an ellipsis. So an entry shows whole, or visibly
// shortened, rather than cut at the box's edges.
void draw_fitted(QPainter& painter, QFont font, QString text, const QRect& box, int flags)
{
    constexpr int smallest = 8;
    font = page_font(font);
    const QRect room(QPoint(), box.size());
    for (;;) {
        const QRect needed = QFontMetrics(font).boundingRect(room, flags, text);
        if ((needed.width() <= box.width() && needed.height() <= box.height()) || font.pixelSize() <= smallest)
            break;
        font.setPixelSize(font.pixelSize() - 1);
    }
    const QFontMetrics metrics(font);
    if (!(flags & Qt::TextWordWrap)) {
        QStringList lines = text.split('\n');
        for (QString& line : lines)
            line = metrics.elidedText(line, Qt::ElideRight, box.width());
        text = lines.join('\n');
    }
    painter.setFont(font);
    painter.drawText(box, flags, text);
}

QRect picture_rect(const CosmeticPicture& picture, const QImage& image)
{
    if (!picture.Visible || image.isNull())
        return {};
    return {QPoint(px(picture.Left), px(picture.Top)), image.size()};
}

// Between the map and a legend grown towards it.
constexpr int legend_gap = 4;

// The width the widest legend entry needs: its sample, the gap and its
// longest line at its own type.
int legend_entries_width()
{
    const QFont plain = legend_plain_font();
    const auto& entries = mapview.legend_entries;
    int widest = 0;
    for (int k = 1; k <= mapview.legend_count && static_cast<std::size_t>(k) < entries.size(); ++k) {
        const LegendEntry& entry = entries[static_cast<std::size_t>(k)];
        const QFontMetrics metrics(page_font(label_font(entry.font, plain)));
        for (const QString& line : label_text(entry.text).split('\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest == 0 ? 0 : legend_sample_width + 4 + widest + 4;
}

// The legend entries show inside the legend box only. On a narrow page,
// such as the fixed page of a run without a window, the box grows to the
// left until its widest entry shows whole at its own type, as on a wide one,
// but never over the map beside it: what does not fit then is set smaller.
QRect legend_box_rect()
{
    const LegendBox& box = mapview.legend_box;
    if (!box.box_visible)
        return {};
    QRect rect(px(box.box_left), px(box.box_top), px(box.box_width), px(box.box_height));
    const int needed = legend_entries_width();
    if (needed <= rect.width())
        return rect;
    int limit = 0;
    const QRect map = map_picture_rect();
    if (!map.isEmpty() && map.right() < rect.left() && map.top() <= rect.bottom() && map.bottom() >= rect.top())
        limit = map.right() + 1 + legend_gap;
    rect.setLeft(std::max(limit, std::min(rect.left(), rect.right() + 1 - needed)));
    return rect;
}

// A point of the page in a picture's own scale, as a drop receives it.
QPointF own_scale(const CosmeticPicture& target, QPoint at)
{
    if (target.Width == 0 || target.Height == 0)
        return {};
    return {(at.x() * twips_per_pixel - target.Left) * target.ScaleWidth / target.Width,
            (at.y() * twips_per_pixel - target.Top) * target.ScaleHeight / target.Height};
}

CosmeticPicture map_picture_target()
{
    const MapLayout& l = mapview.layout;
    return {l.map_left,
            l.map_top,
            l.map_width,
            l.map_height,
            static_cast<double>(mapview.picture.image.width()),
            static_cast<double>(mapview.picture.image.height()),
            true};
}

// What the mouse holds between a press and its release.
struct PageMouse {
    std::optional<CosmeticObject> dragged;
    QPoint pointer;
    std::optional<PageHit> text; // a text pressed with the left button
    bool map = false;            // pressed on the map picture
};
PageMouse page_mouse;

const bool mouse_reset = register_state_reset([] { page_mouse = PageMouse{}; });

QPointF on_map(QPoint at)
{
    const QRect map = map_picture_rect();
    return QPointF(at - map.topLeft());
}

void drop_at(CosmeticObject dragged, QPoint at)
{
    const PageHit hit = map_page_hit(at);
    switch (hit.object) {
    case PageObject::arrow: {
        const QPointF p = own_scale(map_objects.Arrow, at);
        return Arrow_DragDrop(dragged, static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    case PageObject::scalebar: {
        const QPointF p = own_scale(map_objects.Scalebar, at);
        return Scalebar_DragDrop(dragged, static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    case PageObject::map: {
        const QPointF p = own_scale(map_picture_target(), at);
        return Mapview_DragDrop(dragged, static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    default: return; // anywhere else the object stays where it was
    }
}

void text_clicked(const PageHit& hit)
{
    switch (hit.object) {
    case PageObject::map_title: return MapTitle_Click();
    case PageObject::legend_title: return Legend_Click();
    case PageObject::legend_text: return LegText_Click(hit.index);
    default: return;
    }
}

bool is_text(PageObject object)
{
    return object == PageObject::map_title || object == PageObject::legend_title || object == PageObject::legend_text;
}

} // namespace
} // namespace mappage_detail

QRect map_title_rect()
{
    if (!menu_item("OptiMapCTitl").checked)
        return {};
    const MapLayout& l = mapview.layout;
    const LegendBox& box = mapview.legend_box;
    // Down to a line above the legend heading; at least two lines.
    const double line = mapview.page.text_line_height;
    double height = box.heading_visible ? box.heading_top - l.map_top - line : l.map_height / 2;
    height = std::max(height, 2 * line);
    return {mappage_detail::px(l.title_left), mappage_detail::px(l.map_top), mappage_detail::px(l.title_width),
            mappage_detail::px(height)};
}

QRect legend_title_rect()
{
    const LegendBox& box = mapview.legend_box;
    if (!box.heading_visible)
        return {};
    return {mappage_detail::px(box.heading_left), mappage_detail::px(box.heading_top),
            mappage_detail::px(mapview.layout.title_width), mappage_detail::px(mapview.page.legend_heading_height)};
}

QRect legend_text_rect(int entry)
{
    const QRect inside = mappage_detail::legend_box_rect();
    const auto& entries = mapview.legend_entries;
    if (inside.isEmpty() || entry < 1 || entry > mapview.legend_count ||
        static_cast<std::size_t>(entry) >= entries.size())
        return {};
    const LegendBox& box = mapview.legend_box;
    const int top = mappage_detail::px(box.box_top + box.inner_top + entries[static_cast<std::size_t>(entry)].top);
    const int left = inside.left() + legend_sample_width + 4;
    // The whole pitch of the entry: the text may stand taller than its sample.
    return QRect(left, top, inside.right() - left + 1, mappage_detail::px(legend_pitch())).intersected(inside);
}

QRect map_picture_rect()
{
    const MapPicture& map = mapview.picture;
    if (!map.visible || map.image.isNull())
        return {};
    return {QPoint(mappage_detail::px(mapview.layout.map_left), mappage_detail::px(mapview.layout.map_top)),
            map.image.size()};
}

QImage map_page_picture()
{
    const MapPage& page = mapview.page;
    QImage image = huge_image(page.display_width / twips_per_pixel, page.display_height / twips_per_pixel,
                              QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QFont plain = mappage_detail::legend_plain_font();
    if (const QRect map = map_picture_rect(); !map.isEmpty())
        painter.drawImage(map.topLeft(), mapview.picture.image);

    if (const QRect title = map_title_rect(); !title.isEmpty()) {
        QFont bold = plain;
        bold.setBold(true);
        bold.setPointSizeF(plain.pointSizeF() * 1.5);
        mappage_detail::draw_fitted(painter, mappage_detail::label_font(map_objects.MapTitle_font, bold),
                                    mappage_detail::label_text(map_objects.MapTitle), title,
                                    Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    }
    if (const QRect heading = legend_title_rect(); !heading.isEmpty()) {
        mappage_detail::draw_fitted(painter, mappage_detail::label_font(map_objects.Legend_font, plain),
                                    mappage_detail::label_text(map_objects.Legend), heading,
                                    Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (const QRect inside = mappage_detail::legend_box_rect(); !inside.isEmpty()) {
        // A box grown over the map keeps its entries readable.
        if (inside.left() < mappage_detail::px(mapview.legend_box.box_left))
            painter.fillRect(inside, Qt::white);
        painter.setClipRect(inside);
        const auto& entries = mapview.legend_entries;
        for (int k = 1; k <= mapview.legend_count && static_cast<std::size_t>(k) < entries.size(); ++k) {
            const LegendEntry& entry = entries[static_cast<std::size_t>(k)];
            const QRect text = legend_text_rect(k);
            painter.drawImage(QPoint(inside.left(), text.top()), entry.sample_image);
            mappage_detail::draw_fitted(painter, mappage_detail::label_font(entry.font, plain),
                                        mappage_detail::label_text(entry.text), text, Qt::AlignLeft | Qt::AlignVCenter);
        }
        painter.setClipping(false);
    }

    // The arrow and the scalebar are black figures on white pictures: laid
    // over the map multiplied, the white lets the map show through.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    if (const QRect bar = mappage_detail::picture_rect(map_objects.Scalebar, map_objects.scalebar_image);
        !bar.isEmpty()) {
        painter.drawImage(bar.topLeft(), map_objects.scalebar_image);
        if (map_objects.scalebar_border) {
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(bar.adjusted(0, 0, -1, -1));
        }
    }
    if (const QRect arrow = mappage_detail::picture_rect(map_objects.Arrow, map_objects.arrow_image); !arrow.isEmpty())
        painter.drawImage(arrow.topLeft(), map_objects.arrow_image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The outline of a dragged object, centred where it would be dropped.
    if (mappage_detail::page_mouse.dragged) {
        const bool arrow = *mappage_detail::page_mouse.dragged == CosmeticObject::arrow;
        const QSize size = arrow ? map_objects.arrow_image.size() : map_objects.scalebar_image.size();
        QRect outline(QPoint(), size);
        outline.moveCenter(mappage_detail::page_mouse.pointer);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline);
    }
    return image;
}

PageHit map_page_hit(QPoint at)
{
    if (mappage_detail::picture_rect(map_objects.Arrow, map_objects.arrow_image).contains(at))
        return {PageObject::arrow};
    if (mappage_detail::picture_rect(map_objects.Scalebar, map_objects.scalebar_image).contains(at))
        return {PageObject::scalebar};
    if (map_title_rect().contains(at))
        return {PageObject::map_title};
    if (legend_title_rect().contains(at))
        return {PageObject::legend_title};
    for (int k = 1; k <= mapview.legend_count; ++k)
        if (legend_text_rect(k).contains(at))
            return {PageObject::legend_text, k};
    if (map_picture_rect().contains(at))
        return {PageObject::map};
    return {};
}

void map_page_mouse(MapMouse event, int buttons, float x, float y)
{
    const QPoint at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    mappage_detail::PageMouse& m = mappage_detail::page_mouse;
    switch (event) {
    case MapMouse::down: {
        const PageHit hit = map_page_hit(at);
        m = mappage_detail::PageMouse{};
        if (hit.object == PageObject::arrow || hit.object == PageObject::scalebar) {
            const bool arrow = hit.object == PageObject::arrow;
            const bool drag = arrow ? Arrow_MouseDown(buttons) : Scalebar_MouseDown(buttons);
            if (drag) {
                m.dragged = arrow ? CosmeticObject::arrow : CosmeticObject::scalebar;
                m.pointer = at;
            }
        } else if (mappage_detail::is_text(hit.object)) {
            if (buttons == 1)
                m.text = hit;
        } else if (hit.object == PageObject::map) {
            m.map = true;
            const QPointF p = mappage_detail::on_map(at);
            Mapview_MouseDown(static_cast<float>(p.x()), static_cast<float>(p.y()));
        }
        return;
    }
    case MapMouse::move: {
        if (m.dragged) {
            m.pointer = at;
            return;
        }
        if (map_picture_rect().isEmpty())
            return;
        const QPointF p = mappage_detail::on_map(at);
        Mapview_MouseMove(buttons, static_cast<float>(p.x()), static_cast<float>(p.y()));
        return;
    }
    case MapMouse::up: {
        const mappage_detail::PageMouse pressed = m;
        m = mappage_detail::PageMouse{};
        if (pressed.dragged)
            return mappage_detail::drop_at(*pressed.dragged, at);
        if (pressed.text) {
            const PageHit hit = map_page_hit(at);
            if (hit.object == pressed.text->object && hit.index == pressed.text->index)
                mappage_detail::text_clicked(hit);
            return;
        }
        if (pressed.map)
            Mapview_MouseUp();
        return;
    }
    }
}

namespace mappage_detail {
namespace {

// Nothing to show: no view and no cosmetics.
bool page_empty()
{
    return map_picture_rect().isEmpty() && !map_objects.Arrow.Visible && !map_objects.Scalebar.Visible &&
           map_title_rect().isEmpty() && !mapview.legend_box.heading_visible;
}

const bool page_filled = map_picture_hook().fill([] { return page_empty() ? QImage() : map_page_picture(); });
const bool mouse_filled = map_mouse_hook().fill(&map_page_mouse);
// Every layer, legend entry and cosmetic shows in the window as it is drawn.
// The page is the drawing surface the window gives; the next view is laid
// out on it.
const bool resize_filled = map_page_resize_hook().fill([](int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    mapview.page.display_width = width * twips_per_pixel;
    mapview.page.display_height = height * twips_per_pixel;
});
const bool changed_filled = map_picture_changed_hook.fill(&map_area_refresh);

} // namespace
} // namespace mappage_detail

} // namespace qv
