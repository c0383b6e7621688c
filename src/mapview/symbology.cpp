// Built-in palettes and symb2arrprop.
#include "mapview/symbology.h"

#include "platform/run_error.h"
#include "shell/trace.h"

#include <string>

namespace qv {

namespace symbology_detail {
namespace {

// The colours shared by the families: classes 0 to 11 by name, then groups
// of four from 12 on.
std::int32_t common_symbol_color(int c)
{
    static const std::int32_t first[12] = {
        rgb(255, 204, 255), rgb(204, 255, 204), rgb(255, 204, 204), rgb(204, 204, 255),
        rgb(255, 255, 204), rgb(204, 255, 255), rgb(255, 255, 255), rgb(221, 221, 221),
        rgb(187, 187, 187), rgb(153, 153, 153), rgb(119, 119, 119), rgb(85, 85, 85),
    };
    static const std::int32_t groups[5] = {rgb(0, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 0, 0),
                                           rgb(255, 0, 255)};
    // Needs c within 0 to 31. Classes 12 to 15 take the first group and 28 to 31 the fifth, so the
    // five groups are just enough.
    return c < 12 ? first[c] : groups[(c - 12) / 4];
}

void point_class(symbology_record& r, std::size_t e, int c)
{
    if (c < 8) {
        r.symbol_size[e] = 2;
        r.symbol_style[e] = 0;
        r.symbol_shape[e] = 0;
        return;
    }
    // The size runs from 1 to 4 within each group of four classes, and even classes get shape 2,
    // which the sample draws as a square.
    r.symbol_size[e] = c % 4 + 1;
    r.symbol_shape[e] = c % 2 == 0 ? 2 : 0;
    // Only the last class of each group has a pattern, a different one each time: class 11 gives
    // style 1, class 15 gives 2 and class 31 gives 6.
    r.symbol_style[e] = c % 4 == 3 ? static_cast<std::int16_t>((c - 11) / 4 + 1) : 0;
}

void line_class(symbology_record& r, std::size_t e, int c)
{
    r.symbol_shape[e] = 0;
    if (c < 12) {
        r.symbol_size[e] = c < 6 ? 2 : 1;
        r.symbol_style[e] = 0;
        return;
    }
    // The first class of each group is a styled line of width 1; the other three are solid with
    // widths 1, 2 and 3. Class 12 has style 2, class 15 width 3.
    r.symbol_style[e] = c % 4 == 0 ? 2 : 0;
    r.symbol_size[e] = c % 4 == 0 ? 1 : c % 4;
}

void area_class(symbology_record& r, std::size_t e, int c)
{
    r.symbol_shape[e] = 0;
    if (c < 12) {
        r.symbol_size[e] = 1;
        r.symbol_style[e] = 0;
        return;
    }
    // For areas the size is the width of the outline, and 0 means none. Both tables are read with
    // the same c % 4, so class 14 gets outline 1 with style 4.
    static const std::int16_t sizes[4] = {0, 0, 1, 2};
    static const std::int16_t styles[4] = {0, 6, 4, 5};
    r.symbol_size[e] = sizes[c % 4];
    r.symbol_style[e] = styles[c % 4];
}

// A flow class where it differs from the common start; `keep` keeps the start.
constexpr int keep = -9999;
// The fields are wide enough for the keep mark, which the float head_size also holds exactly, so
// comparing it with == works.
struct FlowClass {
    int shape, style, size;
    float head_size;
    int head_position, head_stretch, head_indent, directional_offset, classic_wedge;
};
// The row number is the class number, so the order of rows matters. A row left out at the end
// would be filled with zeros, which count as given values and not as keep.
constexpr FlowClass flow_classes[palette_classes] = {
    {0, keep, keep, keep, keep, keep, keep, keep, keep},
    {0, keep, 3, keep, keep, keep, keep, keep, keep},
    {0, keep, 6, keep, keep, keep, keep, keep, keep},
    {0, keep, -5, keep, keep, keep, keep, keep, keep},
    {1, 0, keep, 14, keep, keep, keep, keep, keep},
    {1, keep, 3, 26, keep, keep, keep, keep, keep},
    {1, keep, -3, 14, keep, keep, keep, keep, keep},
    {1, keep, -6, 26, keep, keep, keep, keep, keep},
    {keep, keep, keep, 15, keep, keep, keep, keep, -1},
    {keep, keep, keep, -16, keep, keep, keep, keep, -1},
    {keep, keep, keep, 15, keep, 50, keep, keep, keep},
    {keep, keep, keep, -15, keep, 50, keep, keep, keep},
    {keep, 2, keep, 8, keep, keep, keep, -1, -1},
    {keep, 2, keep, -17, keep, keep, keep, -1, -1},
    {keep, 2, keep, 11, keep, 50, keep, -1, keep},
    {keep, keep, keep, -18, keep, 50, keep, -1, keep},
    {0, 0, keep, keep, keep, keep, keep, keep, keep},
    {0, 1, 3, keep, keep, keep, keep, keep, keep},
    {0, keep, 6, keep, keep, keep, keep, keep, keep},
    {0, keep, -5, -7, keep, keep, keep, keep, keep},
    {keep, 2, keep, -18, keep, keep, 30, keep, keep},
    {keep, 2, -3, -26, keep, 50, keep, keep, keep},
    {keep, 2, keep, 19, 55, 35, keep, keep, keep},
    {keep, keep, keep, -17, keep, keep, keep, keep, -1},
    {keep, 2, keep, 8, keep, keep, 20, -1, keep},
    {keep, 2, keep, -17, keep, keep, 20, -1, keep},
    {keep, 2, keep, -17, 35, 40, 15, keep, keep},
    {keep, keep, keep, -17, keep, keep, keep, keep, keep},
    {keep, 2, 2, 16, 10, 50, keep, -1, keep},
    {keep, 2, -3, -18, 40, 60, keep, -1, keep},
    {keep, 2, keep, 25, keep, 50, 20, keep, keep},
    {keep, keep, keep, -17, keep, keep, keep, keep, -1},
};

// Merges one table row with the common start values. Row 4 gives shape 1, style 0 and head size
// 14, and takes the rest from the start: size 1, stretch 100 and zeros.
void flow_class(symbology_record& r, std::size_t e, int c)
{
    const FlowClass& f = flow_classes[c];
    const auto pick = [](int given, int start) { return static_cast<std::int16_t>(given == keep ? start : given); };
    r.symbol_shape[e] = pick(f.shape, 2);
    r.symbol_style[e] = pick(f.style, 3);
    r.symbol_size[e] = f.size == keep ? 1 : f.size;
    // The start value is negative, which the sample code treats as a varying head and shows with
    // two flows.
    r.head_size[e] = f.head_size == keep ? -12.0f : f.head_size;
    r.head_position[e] = pick(f.head_position, 0);
    r.head_stretch[e] = pick(f.head_stretch, 100);
    r.head_indent[e] = pick(f.head_indent, 0);
    r.directional_offset[e] = pick(f.directional_offset, 0);
    r.classic_wedge[e] = pick(f.classic_wedge, 0);
    // Replaces the common colour for classes 0 to 19 only. From 20 on the colour set by
    // symbology_default stays, blue for class 20, so that assignment has to come before this call.
    static const std::int32_t colors16[4] = {rgb(0, 255, 0), rgb(255, 255, 0), rgb(255, 255, 255), rgb(223, 223, 32)};
    if (c < 16)
        r.symbol_color[e] = 0;
    else if (c < 20)
        r.symbol_color[e] = colors16[c - 16];
}

constexpr int flow_family = 2;
} // namespace
} // namespace symbology_detail

// Resets the 32 classes of the family that draw_kind selects. The head, offset and wedge fields
// are written for the flow family alone; the other families keep what the record held.
void symbology_default(symbology_record& record)
{
    const int family = mapview.draw_kind & 3;
    for (int c = 0; c < palette_classes; ++c) {
        // The four families lie one after another in each array: class 5 of family 1 is entry 37.
        const std::size_t e = static_cast<std::size_t>(family * palette_classes + c);
        record.back_color[e] = rgb(238, 238, 238);
        record.symbol_color[e] = symbology_detail::common_symbol_color(c);
        switch (family) {
        case 0: symbology_detail::point_class(record, e, c); break;
        case 1: symbology_detail::line_class(record, e, c); break;
        case 2: symbology_detail::flow_class(record, e, c); break;
        default: symbology_detail::area_class(record, e, c); break;
        }
    }
    // Has to follow the loop, which gives all classes of the flow family the lighter 238 grey. The
    // entries are 80 to 83.
    for (int c = 16; c <= 19; ++c)
        record.back_color[static_cast<std::size_t>(symbology_detail::flow_family * palette_classes + c)] =
            rgb(159, 159, 159);
}

void symbology_builtin_load()
{
    // symbology_default takes the family from draw_kind, so the loop borrows that variable and the
    // caller's value is put back afterwards.
    const std::int16_t kind = mapview.draw_kind;
    for (std::int16_t family = 0; family < 4; ++family) {
        mapview.draw_kind = family;
        symbology_default(mapview.symbology);
    }
    mapview.draw_kind = kind;
    // Copied once all four families are filled, so the working record and its reference start out
    // equal.
    mapview.symbology_reference = mapview.symbology;
}

// Copies one class from the working record into the shared current entry. All fields are
// overwritten, so no value of an earlier class, nor a head size changed by the flow sample,
// remains.
void symb2arrprop(std::int16_t& index, std::int16_t& family)
{
    guarded("symb2arrprop", [&] {
        const int c = index < 0 ? 0 : index;
        // Raised before any field is written, so the current entry keeps its former class. A
        // negative index does not get here, as it counts as class 0.
        if (c >= palette_classes)
            raise_error(err::subscript_out_of_range, "No palette class " + std::to_string(c));
        // The remainder keeps the sign of the family in C++, hence the correction: -1 becomes 3,
        // and 5 becomes 1.
        int f = family % 4;
        if (f < 0)
            f += 4;
        const std::size_t e = static_cast<std::size_t>(f * palette_classes + c);
        const symbology_record& s = mapview.symbology;
        CurrentPaletteEntry& cur = mapview.current_entry;
        cur.cur_back_color = s.back_color[e];
        cur.cur_symbol_color = s.symbol_color[e];
        cur.cur_symbol_size = s.symbol_size[e];
        cur.cur_symbol_style = s.symbol_style[e];
        cur.cur_symbol_shape = s.symbol_shape[e];
        cur.cur_directional_offset = s.directional_offset[e];
        cur.cur_head_size = s.head_size[e];
        cur.cur_head_position = s.head_position[e];
        cur.cur_head_indent = s.head_indent[e];
        cur.cur_head_stretch = s.head_stretch[e];
        cur.cur_classic_wedge = s.classic_wedge[e];
    });
}

} // namespace qv
