// The cosmetic objects of the map window: the north arrow and the scalebar
// are dragged with the left button and dropped on the map picture or on
// each other, a right click opens their settings, and a click on the map
// title or a legend text opens the text editor. The main window calls these
// handlers; what is logged and edited belongs to the cosmetics subsystem,
// reached through the hooks below.
#pragma once

#include "mapview/labels.h"
#include "platform/hook.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace qv {

// A picture of the main window in the map picture's container: place and
// size in twips, its own scale (pixels for the scalebar) for drop points.
struct CosmeticPicture {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    double ScaleWidth = 0, ScaleHeight = 0;
    bool Visible = false;
};

struct MapObjects {
    CosmeticPicture Arrow, Scalebar;
    QImage arrow_image, scalebar_image; // what the two pictures show
    std::int16_t north_arrow_type = 0;  // 0 none, 1..5 the arrow pictures
    std::int16_t scalebar_shown = 0;    // -1 while a scalebar is shown
    bool scalebar_border = true;
    std::string ScalebarText;
    // The fonts the text edits gave the labels; an empty name: the program's.
    TextFont MapTitle_font, Legend_font, ScalebarText_font;
    std::string MapTitle;          // caption of the map title
    std::string Legend = "Legend"; // caption of the legend title
};
extern MapObjects map_objects;

enum class CosmeticObject { arrow, scalebar };

// The full reset: no north arrow, scalebar or map title, nothing logged.
void map_objects_hide();

// Mouse buttons as the handlers compare them: 1 left, 2 right.
// True when a left press starts a drag of the picture.
bool Arrow_MouseDown(int button);
bool Scalebar_MouseDown(int button);
// A dragged object dropped at (x, y) in the target's own scale.
void Arrow_DragDrop(CosmeticObject source, float x, float y);
void Scalebar_DragDrop(CosmeticObject source, float x, float y);
void Mapview_DragDrop(CosmeticObject source, float x, float y);
void Legend_Click();
void LegText_Click(int index);
void MapTitle_Click();

// The cosmetics subsystem's writers and the text editor.
using ObjectDump = void (*)();
using LabelClickDump = void (*)(const std::string& caption);
// The editor for a text: code -2 the legend title, -3 the map title, else
// the legend entry of that number.
using TextEditorOpen = void (*)(int code);
extern constinit Hook<ObjectDump> object_mousedown_dump_hook;
extern constinit Hook<ObjectDump> object_move_dump_hook;
extern constinit Hook<LabelClickDump> labelclick_dump_hook;
extern constinit Hook<TextEditorOpen> quortext_init_hook;

} // namespace qv
