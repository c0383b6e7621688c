// The map window's page, as the main window shows it and a capture without
// a window draws it: the map picture where view_set placed it, the map
// title, the legend heading, samples and texts, and on top the scalebar and
// the north arrow. The mouse on the page goes to what lies under it: a drag
// of the arrow or the scalebar, a click on a text, else the map picture's
// tools.
#pragma once

#include "shell/mappicture.h"

#include <QImage>
#include <QRect>

namespace qv {

// The page in pixels (page.display_width x display_height twips).
QImage map_page_picture();

// What a page point (pixels) lies on, the topmost first.
enum class PageObject { none, arrow, scalebar, map_title, legend_title, legend_text, map };
struct PageHit {
    PageObject object = PageObject::none;
    int index = 0; // the legend entry of a legend text
};
PageHit map_page_hit(QPoint at);

// The map picture on the page, in pixels; empty while not shown.
QRect map_picture_rect();
// The rectangles the texts take on the page, in pixels; empty while not shown.
QRect map_title_rect();
QRect legend_title_rect();
QRect legend_text_rect(int entry);

// The mouse on the page, in its pixels: what the main window's map area
// passes on. A left press on the arrow or the scalebar starts a drag whose
// outline follows the mouse and which ends where the button is released.
void map_page_mouse(MapMouse event, int buttons, float x, float y);

} // namespace qv
