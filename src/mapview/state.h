// Program-wide state of the map window: the page it is laid out on, the
// view transform and the units derived from it, the map picture with its pen
// and brush, the legend, the drawing kind and class, and the symbology
// record with its reference copy. One instance, `mapview`;
// reset_program_state() restores it. The view extent itself, the project's
// view and view_is_set are the project's (workspace/state.h).
//
// Who moves what:
//   view_transform, screen_unit,        view_set, only when it applies a view
//     legend_unit_map, layout
//   picture, legend                     view_set, view_reset, legend_clear, draw_set;
//                                       the drawers draw on the picture
//   draw_kind, palette_number           the command front ends and log readers
//   symbology, symbology_reference      Symbology_effe; the editor and log readers
//                                       change the working record only
//   network_option_flag                 the zoom tool, the view menu items and the
//                                       VIEW SECTION reader set it before view_effe
#pragma once

#include "mapview/labels.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int twips_per_pixel = 15;

// The page (DisplayWindow) the map window is laid out on, in twips. Without
// a window the page is fixed: 12000 x 9000 twips (an 800 x 600 window), so
// that runs draw alike on every machine; a window gives its map area.
struct MapPage {
    int display_width = 12000;
    int display_height = 9000;
    int text_line_height = 195; // one line of the legend's text
    int scroll_bar_width = 255;
    int legend_heading_height = 240;
};

struct ViewTransform {
    float view_x_scale = 0;
    float view_y_scale = 0;
    float view_x_offset = 0;
    float view_y_offset = 0;
};

// Where view_set placed the map picture and the panels beside it, in twips.
struct MapLayout {
    double map_left = 0, map_top = 0, map_width = 0, map_height = 0;
    double register_left = 0, register_top = 0, register_width = 0, register_height = 0;
    double title_left = 0, title_width = 0; // MapTitle; Legend and LegPict(0) share its left
    double legend_width = 0;                // Legend, and the legend box picLegBox
    double legtext_width = 0;               // LegText(0)
};

// Pen and brush of a picture, as the drawing commands set them.
struct PenSettings {
    std::int32_t fore_color = 0; // line colour
    std::int32_t fill_color = 0;
    std::int16_t fill_style = 1; // 0 solid .. 7 diagonal cross; 1 transparent
    std::int16_t draw_style = 0; // 0 solid .. 6 inside solid
    std::int16_t draw_width = 1; // pixels
    std::string tag;             // back colour of the class in use, as text
    bool operator==(const PenSettings&) const = default;
};

// The map picture: Mapview element 0.
struct MapPicture {
    QImage image;
    bool visible = false;
    PenSettings pen;
};

// The legend sample picture of an entry, in pixels.
inline constexpr int legend_sample_width = 26;
inline constexpr int legend_sample_height = 26;

// One legend entry (LegPict, LegText and Mapview elements of one index).
struct LegendEntry {
    PenSettings sample; // the sample picture's pen and brush
    QImage sample_image;
    std::string text;
    TextFont font;   // of the text; an empty name: the program's
    std::string tag; // key text of the layer
    // The map picture after the layer was drawn, shared with the picture
    // until the next painter on the picture gives the picture a copy.
    QImage snapshot;
    double top = 0;  // in the box's inner picture, twips
    double text_width = 0;
};

// The legend box and its heading, as legend_resize lays them out (twips).
struct LegendBox {
    bool heading_visible = false; // Legend
    bool box_visible = false;     // picLegBox
    bool inner_visible = false;   // picBox
    int border_style = 0;
    double heading_top = 0, heading_left = 0;
    double box_left = 0, box_top = 0, box_width = 0, box_height = 0;
    double inner_top = 0, inner_left = 0, inner_width = 0, inner_height = 0;
    bool scroll_visible = false;
    int scroll_min = 0, scroll_max = 0, scroll_position = 0;
    double scroll_left = 0, scroll_top = 0, scroll_height = 0;
};

// One palette family of 32 classes, four of them in a record.
inline constexpr int palette_classes = 32;
inline constexpr int palette_entries = 4 * palette_classes;

struct symbology_record {
    std::array<std::int32_t, palette_entries> back_color{};
    std::array<std::int32_t, palette_entries> symbol_color{};
    std::array<std::int32_t, palette_entries> symbol_size{};
    std::array<std::int16_t, palette_entries> symbol_style{};
    std::array<std::int16_t, palette_entries> symbol_shape{};
    std::array<std::int16_t, palette_entries> directional_offset{};
    std::array<float, palette_entries> head_size{};
    std::array<std::int16_t, palette_entries> head_position{};
    std::array<std::int16_t, palette_entries> head_indent{};
    std::array<std::int16_t, palette_entries> head_stretch{};
    std::array<std::int16_t, palette_entries> classic_wedge{};
    bool operator==(const symbology_record&) const = default;
};

// The current palette entry (the cur_ values) that symb2arrprop fills.
struct CurrentPaletteEntry {
    std::int32_t cur_back_color = 0;
    std::int32_t cur_symbol_color = 0;
    std::int32_t cur_symbol_size = 0;
    std::int16_t cur_symbol_style = 0;
    std::int16_t cur_symbol_shape = 0;
    std::int16_t cur_directional_offset = 0;
    float cur_head_size = 0;
    std::int16_t cur_head_position = 0;
    std::int16_t cur_head_indent = 0;
    std::int16_t cur_head_stretch = 0;
    std::int16_t cur_classic_wedge = 0;
};

// The proportional symbols at locations: what the symbol dialog, the
// DISPLAY SYMBOLOGY reader and the legend sample share. label_rgb is the
// fill colour.
struct SymbolDisplaySettings {
    std::int16_t symbol_display_type = 0; // 0 bars, 1 bars with baseline, 2 circles, 3 squares
    std::string symbol_field_name;        // at most 25 characters
    float symbol_x_offset = 0;            // bar widths for bars, base units otherwise
    float symbol_y_offset = 0;            // base units, upwards
    float symbol_largest_size = 0;        // base units; 0 unscaled
    float symbol_scale_value = 0;
    float symbol_bar_width = 1;
    std::int16_t symbol_solid_fill = -1;
    std::int16_t symbol_border = 0;
    float symbol_border_width = 1;
    std::int16_t symbol_border_red = 0, symbol_border_green = 0, symbol_border_blue = 0;
    std::int16_t symbol_baseline = 0;
};

struct MapviewState {
    MapPage page;
    ViewTransform view_transform;
    std::int32_t screen_unit = 0;
    float legend_unit_map = 0;
    float measure_previous_x = 0, measure_previous_y = 0;
    MapLayout layout;

    MapPicture picture;
    // Elements 0..n of the legend arrays; element 0 is the template entry.
    std::vector<LegendEntry> legend_entries = std::vector<LegendEntry>(1);
    std::int16_t legend_count = 0;
    std::int16_t legend_top_entry = 0;
    std::int16_t legend_visible_entries = 12;
    LegendBox legend_box;

    std::int16_t draw_kind = 0;
    // The name fields of a point record appended to the display file.
    std::string bna_export_name1, bna_export_name2;
    std::int16_t palette_number = 0;
    float draw_width = 0;

    // Field and range parameters a DRAW SECTION carries to its command.
    std::string attribute_field;
    // The flow table's field names are the conversions' (convert/state.h),
    // which the flow-field dialog fills.
    float cutoff_min = 0, cutoff_max = 0;
    float range_interval_width = 0;
    float gradient_base_width = 1;
    bool gradient_proportional = false;
    std::array<std::int16_t, 6> gradient_rgb{}; // lower end r, g, b; upper end r, g, b
    // The rest of the range dialog's parameters: the bound of a LOWPOS
    // selection, simple (-1) or multiple selection and NOT (-1), OR (-1) or AND.
    float range_lowest_positive = 3.4028231E+38f;
    std::array<std::int16_t, 2> subset_type_flags{-1, 0};
    std::int16_t subset_or_expand = 0;

    SymbolDisplaySettings symbol_display;

    std::int16_t network_option_flag = 0;
    // Check marks of "Zoom &Out (+100%)", "&Zoom In and Erase", "Zoom In and &Repaint".
    std::array<bool, 3> zoom_checked{};

    symbology_record symbology;
    symbology_record symbology_reference;
    CurrentPaletteEntry current_entry;

    // Lines, edges, symbols and text of the map, the legend and the
    // cosmetics are drawn smoothed; a test that compares exact edge pixels
    // turns it off.
    bool smooth_drawing = true;
};

extern MapviewState mapview;

} // namespace qv
