// The current view applied to the map window: the page layout of the map
// picture and the panels beside it, the transform between map and picture
// coordinates, and the screen and legend units derived from it. The view
// extent is workspace.view_extent; the view commands that change it are in
// viewcmd.h.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// view_set (workspace/hooks.h, which this library fills with view_apply)
// applies workspace.view_extent: lays out the page, computes the transform,
// empties the map picture and the legend, lays out the scalebar. A
// degenerate extent is refused with a message and changes nothing; the
// all-zero extent hides the picture (view_is_set 0). abort_flag is 0 after
// a view was applied.
// What became of a view given to view_set.
enum class ViewOutcome {
    applied,
    emptied, // the all-zero extent: no view
    refused, // a degenerate extent, told to the user
    failed,  // reported by the error handler, or a picture of no size
};
ViewOutcome view_apply();

void viewpar_calc(float& width_factor, float& height_factor);

// After drawing `name`, whose extent is that of view slot `slot`: when the
// extent lies wholly outside the view, the user is told that nothing of it
// was drawn and how to reach it, since the map and legend alone would read
// as an empty file. True when it was told.
bool outside_view_tell(const std::string& name, int slot);

// The value that stands for a position that cannot be computed.
inline constexpr std::int32_t no_position = -32000;

// Picture pixel of a map coordinate, rounded half to even. no_position and
// abort_flag -1 without a view or for a value that is not finite or does not
// fit 32 bits. Untraced: called once per drawn vertex.
std::int32_t world2screen_x(const float& x);
std::int32_t world2screen_y(const float& y);
// Map coordinate of a picture position, as seven significant digits with a
// full stop.
std::string screen2world_xtext(const float& px);
std::string screen2world_ytext(const float& py);

// A legend unit kept to two significant digits, halves to even (123.45
// gives 120, 12.5 gives 12); 0 for a unit that is not positive.
float legend_unit_round(float unit);

// The map picture's size in pixels (its scale width and height).
int map_picture_width();
int map_picture_height();

} // namespace qv
