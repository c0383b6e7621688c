// The mouse tools of the map picture: identify and measure, the rubber-band
// zoom box, control-point readings for the bitmap registration and a picked
// map point for a caller that waits for one. The map window's page
// (mappage.h) calls the three handlers with positions in pixels of the map
// picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// What a click on the map picture does.
enum class MapToolState : std::int16_t {
    measure = 0,         // identify the location, distance from the previous click
    zoom_box = 1,        // the next drag is a zoom box
    register_bitmap = 2, // clicks fill the control-point boxes
    pick_point = 3,      // the next click is a map point for a waiting caller
};

// The control-point boxes of the registration panel: the selected option
// takes the next reading.
struct RegisterBoxes {
    std::array<std::string, 4> text;
    int selected = 0;
};

struct MouseToolsState {
    MapToolState map_tool_state = MapToolState::measure;
    RegisterBoxes* register_boxes = nullptr; // the panel while it is shown
};
extern MouseToolsState mousetools;

// The number picture of a distance in a view `view_width` map units wide,
// and a value formatted with such a picture ("#" an optional digit, "0" a
// required one).
std::string measure_pattern(float view_width);
std::string format_picture(double value, const std::string& picture);
// The text the identify click shows for map point (x, y); moves the
// previous point there.
std::string measure_text(float x, float y);

// `buttons` is the mask of the buttons held (0 none).
void Mapview_MouseDown(float x, float y);
void Mapview_MouseMove(int buttons, float x, float y);
void Mapview_MouseUp();
// Inverts the dotted outline of the box in work_extent (pixels) on the map
// picture: drawn twice, the picture is as it was.
void zoombox_draw();

// The zoom menu items, recorded by their click: the next drag on the map
// picture is the zoom box.
void zoom_box_menu();

} // namespace qv
