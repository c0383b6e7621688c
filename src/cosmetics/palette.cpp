// Keyword tables, the PALETTE ENTRY section and the cosmetics of a Full log.
#include "cosmetics/palette.h"

#include "mapview/state.h"
#include "platform/run_error.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qv {

// constinit makes the hook ready before any dynamic initialisation, so a static initialiser in
// another file can fill it whatever the order of the files.
constinit Hook<MapCosmeticsDump> map_cosmetics_dump_hook{"map cosmetics dump"};

namespace palette_detail {
namespace {

using WordTable = std::array<const char*, 8>; // nullptr ends a shorter table

// The position of a word is its code, here the family number: Point 0, Outline 1, Flow 2, Polygon
// 3. The slots left over are nullptr. The order must not change, because codes are stored in the
// symbology.
constexpr WordTable palette_types = {"Point", "Outline", "Flow", "Polygon"};
constexpr WordTable fill_styles = {"Solid",           "Transparent",       "Horizontal Line", "Vertical Line",
                                   "Upward Diagonal", "Downward Diagonal", "Cross",           "Diagonal Cross"};
// The words are written to logs and compared letter by letter, uneven dashes and underscores
// included. Another spelling would no longer match the logs already written.
constexpr WordTable line_styles = {"Solid", "Dash", "Dot", "Dash_Dot", "Dash-Dot_Dot", "Transparent", "Inside Solid"};
constexpr WordTable flow_styles = {"No shortening", "Shortening at origin only", "Shortening at destination only",
                                   "Shortening at both ends"};
constexpr WordTable point_shapes = {"Circle", "Diamond", "Square"};
constexpr WordTable flow_shapes = {"Line", "Arc", "Arrow"};
constexpr WordTable no_words = {};

// Keeps the low two bits, so the result is 0 to 3 for any draw_kind: 6 gives 2, and the 4 left
// behind by cosmetics_dump gives 0.
int family()
{
    return mapview.draw_kind & 3;
}

// The same style code means different words by family: code 1 is "Dash" for lines, "Shortening at
// origin only" for flows and "Transparent" for points and areas.
const WordTable& style_table()
{
    switch (family()) {
    case 1: return line_styles;
    case 2: return flow_styles;
    default: return fill_styles;
    }
}

// Lines and areas have no shapes. Their empty table turns each code into an empty word and each
// word into code 0.
const WordTable& shape_table()
{
    switch (family()) {
    case 0: return point_shapes;
    case 2: return flow_shapes;
    default: return no_words;
    }
}

// A code outside the table, or one that falls on an empty slot, gives an empty string. Code 3 of
// the point shapes is such a slot, as only three are named.
std::string word_of(const WordTable& table, int code)
{
    if (code < 0 || code >= static_cast<int>(table.size()) || !table[static_cast<std::size_t>(code)])
        return {};
    return table[static_cast<std::size_t>(code)];
}

// Blanks around the word are dropped, but case counts. An unknown word gives 0, the same as the
// first word of the table, so a caller cannot tell the two apart.
std::int16_t code_of(const WordTable& table, std::string_view text)
{
    const std::string word = trim_blanks(text);
    for (std::size_t i = 0; i < table.size() && table[i]; ++i) {
        if (word == table[i])
            return static_cast<std::int16_t>(i);
    }
    return 0;
}

// Entry index of (family, class); a class outside 0..31 stops the command.
std::size_t entry_of(int index)
{
    if (index < 0 || index >= palette_classes)
        raise_error(err::subscript_out_of_range, "No palette class " + std::to_string(index));
    // Each family owns a run of palette_classes entries. With 32 classes, class 5 of family 2 is
    // entry 69.
    return static_cast<std::size_t>(family() * palette_classes + index);
}

const char* yes_no(bool yes)
{
    return yes ? "Yes" : "No";
}

// A number of the log as a whole number within [low, high].
template <class T> T whole_value(double value)
{
    constexpr double low = std::numeric_limits<T>::min();
    constexpr double high = std::numeric_limits<T>::max();
    // NaN and infinities become 0, since they have no whole number to round to.
    if (!std::isfinite(value))
        return 0;
    // The clamp has to come before the cast, because casting a double that does not fit the
    // integer type is undefined. As a 16-bit value, 40000 becomes 32767.
    return static_cast<T>(std::clamp(std::nearbyint(value), low, high));
}

// The first index is 0 for the background and 1 for the symbol, the second is red, green, blue.
// The keys carry the "# " with which they are compared on reading.
constexpr const char* intensity_keys[2][3] = {
    {"# BACKGROUND COLOR RED INTENSITY (0-255):", "# BACKGROUND COLOR GREEN INTENSITY (0-255):",
     "# BACKGROUND COLOR BLUE INTENSITY (0-255):"},
    {"# SYMBOL COLOR RED INTENSITY (0-255):", "# SYMBOL COLOR GREEN INTENSITY (0-255):",
     "# SYMBOL COLOR BLUE INTENSITY (0-255):"},
};

// The intensities of one colour a section gives, and how often each came.
struct IntensityKeys {
    std::array<int, 3> value{};
    // Counting, rather than a flag, lets complete() refuse a colour with a repeated component as
    // well as one with a missing component.
    std::array<int, 3> count{};
    // The colour when each component came exactly once.
    bool complete() const { return count == std::array<int, 3>{1, 1, 1}; }
    // Red is the lowest byte: 255, 128, 0 gives 255 + 32768 = 33023. The sum is right only for
    // components of 0 to 255, which symbology_load ensures by clamping.
    std::int32_t color() const { return value[0] + 256 * value[1] + 65536 * value[2]; }
};

void intensities_dump(std::int32_t color, int which)
{
    const char* const letters[3] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        // Skips the leading "# ", because log_key is given its keys without it.
        log_key(intensity_keys[which][i] + 2);
        log_number_value(color_intensity(color, letters[i]));
    }
}

} // namespace
} // namespace palette_detail

// The mask keeps the lookup inside the four captions whatever number is passed, in the same way as
// family().
const char* customize_caption(int f)
{
    static const char* const captions[4] = {"&Customize Point Symbology", "Customize &Line Symbology",
                                            "Customize &Flow Symbology", "Customize &Area Symbology"};
    return captions[f & 3];
}

const char* reset_caption(int f)
{
    static const char* const captions[4] = {"&Reset Point Symbology", "Reset L&ine Symbology", "Reset Flo&w Symbology",
                                            "Reset A&rea Symbology"};
    return captions[f & 3];
}

std::string palette_type_text()
{
    return palette_detail::palette_types[static_cast<std::size_t>(palette_detail::family())];
}

// An unknown type gives 0, the point family.
std::int16_t palette_type_code(std::string_view text)
{
    return palette_detail::code_of(palette_detail::palette_types, text);
}

// The words depend on mapview.draw_kind as well as on the class, so the draw kind has to be set
// before the call. A class out of range raises an error in entry_of.
std::string symbol_style_text(std::int16_t& index)
{
    return palette_detail::word_of(palette_detail::style_table(),
                                   mapview.symbology.symbol_style[palette_detail::entry_of(index)]);
}

std::int16_t symbol_style_code(std::string_view text)
{
    return palette_detail::code_of(palette_detail::style_table(), text);
}

std::string symbol_shape_text(std::int16_t& index)
{
    return palette_detail::word_of(palette_detail::shape_table(),
                                   mapview.symbology.symbol_shape[palette_detail::entry_of(index)]);
}

std::int16_t symbol_shape_code(std::string_view text)
{
    const std::int16_t code = palette_detail::code_of(palette_detail::shape_table(), text);
    // "Wedge" is not in the flow table, so code_of would give 0, a line. For flows it is read as
    // 2, the code of "Arrow"; for the other families it stays 0.
    if (palette_detail::family() == 2 && trim_blanks(text) == "Wedge")
        return 2;
    return code;
}

// Any component other than "B" or "G" is read as red. The cast to unsigned keeps a negative colour
// from dragging its sign into the shift. For 33023, "G" gives 128.
int color_intensity(std::int32_t color, std::string_view component)
{
    const int shift = component == "B" ? 16 : component == "G" ? 8 : 0;
    return static_cast<int>((static_cast<std::uint32_t>(color) >> shift) & 0xffu);
}

// Writes one palette entry, with the family taken from mapview.draw_kind. The keys depend on
// family and shape: lines and areas get style and size, points also a shape, flows a proportional
// line, and arrows the head's values. symbology_load has to know each key written here.
void symbology_dump(std::int16_t& index)
{
    if (project.log_quiet || project.model_quiet || !log_writing())
        return;
    guarded("symbology_dump", [&] {
        const std::size_t e = palette_detail::entry_of(index);
        const symbology_record& s = mapview.symbology;
        LogSection section(palette_entry_section);
        log_key("PALETTE TYPE:");
        log_text_value(palette_type_text());
        log_key("PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):");
        log_number_value(index);
        palette_detail::intensities_dump(s.back_color[e], 0);
        palette_detail::intensities_dump(s.symbol_color[e], 1);
        std::string prefix = "SYMBOL";
        bool arrow = false;
        // The even families, points and flows, are the ones with a shape table.
        if (palette_detail::family() % 2 == 0) {
            const std::string shape = symbol_shape_text(index);
            log_key("SYMBOL SHAPE:");
            log_text_value(shape);
            // Decides the wording and number of the keys that follow. As only the flow table holds
            // "Arrow", this stays false for points.
            arrow = shape == "Arrow";
            if (arrow) {
                prefix = "ARROW";
                log_key("DIRECTIONAL OFFSET:");
                log_text_value(palette_detail::yes_no(s.directional_offset[e] != 0));
                log_key("CLASSIC WEDGE:");
                log_text_value(palette_detail::yes_no(s.classic_wedge[e] != 0));
            }
        }
        log_key(prefix + " STYLE:");
        log_text_value(symbol_style_text(index));
        // The style key reads "ARROW STYLE", but the size and proportional keys read "ARROW
        // SHAFT", to keep them apart from those of the head.
        if (arrow)
            prefix = "ARROW SHAFT";
        log_key(prefix + " SIZE (1-25):");
        // The sign of the size is the proportional flag, so the magnitude is logged here and the
        // sign as its own key below. A size of -7 is written as 7 and "Yes". Converting to double
        // first keeps the smallest 32-bit number from overflowing.
        log_number_value(std::fabs(static_cast<double>(s.symbol_size[e])));
        if (palette_detail::family() != 2)
            return;
        log_key(prefix + " PROPORTIONAL:");
        log_text_value(palette_detail::yes_no(s.symbol_size[e] <= 0));
        if (!arrow)
            return;
        log_key("ARROW HEAD SIZE (1-25):");
        log_line(project.log_indent + 2, print_form(std::fabs(s.head_size[e])));
        log_key("ARROW HEAD PROPORTIONAL:");
        // Written as a negated comparison, so that NaN counts as proportional along with zero and
        // the negative sizes.
        log_text_value(palette_detail::yes_no(!(s.head_size[e] > 0)));
        log_key("ARROW HEAD POSITION:");
        log_number_value(s.head_position[e]);
        log_key("ARROW HEAD STRETCH:");
        log_number_value(s.head_stretch[e]);
        log_key("ARROW HEAD INDENTATION:");
        log_number_value(s.head_indent[e]);
    });
}

// Reads one entry straight into mapview.symbology, key by key. The order of keys matters: the type
// and the number choose the entry that the later keys write to, and a size has to come before its
// proportional key. Only the separate colour intensities wait until the section has ended.
void symbology_load()
{
    guarded("symbology_load", [] {
        symbology_record& s = mapview.symbology;
        // Class 0 is written to until the section names another one.
        int index = 0;
        std::array<palette_detail::IntensityKeys, 2> colors{};
        const auto whole32 = [] { return palette_detail::whole_value<std::int32_t>(batch_number()); };
        const auto whole16 = [] { return palette_detail::whole_value<std::int16_t>(batch_number()); };
        const auto yes = [] { return batch_value() == "Yes"; };
        const bool ended = section_read(palette_entry_section, [&](const std::string& key) {
            for (int which = 0; which < 2; ++which) {
                for (int i = 0; i < 3; ++i) {
                    if (key != palette_detail::intensity_keys[which][i])
                        continue;
                    palette_detail::IntensityKeys& c = colors[static_cast<std::size_t>(which)];
                    // Out of range would spill into the next component.
                    c.value[static_cast<std::size_t>(i)] = std::clamp(whole32(), 0, 255);
                    // The count goes up even when the value was clamped, so a number out of range
                    // still completes the colour.
                    ++c.count[static_cast<std::size_t>(i)];
                    return true;
                }
            }
            if (key == "# PALETTE TYPE:") {
                // This also changes the tables by which the later shape and style words are
                // decoded. It stays set after the section.
                mapview.draw_kind = palette_type_code(batch_value());
                menubutton_dump(customize_caption(mapview.draw_kind));
            } else if (key == "# PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):" ||
                       key == "# PALETTE NUMBER (TOP-DOWN = 0-7):") {
                // Not checked here; a class out of range raises the error at the next key that
                // goes through entry_of.
                index = whole32();
            } else if (key == "# BACKGROUND COLOR:" || key == "# SYMBOL COLOR:") {
                // A colour given as one number is stored at once, limited to 24 bits. A full set
                // of intensities in the same section replaces it at the end.
                const std::int32_t color = std::clamp(whole32(), 0, 0xffffff);
                (key == "# SYMBOL COLOR:" ? s.symbol_color : s.back_color)[palette_detail::entry_of(index)] = color;
            } else if (key == "# SYMBOL SHAPE:") {
                s.symbol_shape[palette_detail::entry_of(index)] = symbol_shape_code(batch_value());
            } else if (key == "# DIRECTIONAL OFFSET:") {
                // True is stored as -1. Any word other than "Yes" counts as no.
                s.directional_offset[palette_detail::entry_of(index)] = yes() ? -1 : 0;
            } else if (key == "# CLASSIC WEDGE:") {
                s.classic_wedge[palette_detail::entry_of(index)] = yes() ? -1 : 0;
            } else if (key == "# SYMBOL STYLE:" || key == "# ARROW STYLE:") {
                s.symbol_style[palette_detail::entry_of(index)] = symbol_style_code(batch_value());
            } else if (key == "# SYMBOL SIZE (1-25):" || key == "# ARROW SHAFT SIZE (1-25):") {
                s.symbol_size[palette_detail::entry_of(index)] = whole32();
            } else if (key == "# SYMBOL PROPORTIONAL:" || key == "# ARROW SHAFT PROPORTIONAL:") {
                std::int32_t& size = s.symbol_size[palette_detail::entry_of(index)];
                // Turns the size just read into its proportional form, 7 into -7. "No" leaves the
                // size as it is. The smallest 32-bit number is left out because its negation does
                // not fit.
                if (yes() && size != std::numeric_limits<std::int32_t>::min())
                    size = -size;
            } else if (key == "# ARROW HEAD SIZE (1-25):") {
                const float size = batch_number();
                // A size that is not finite is stored as 0, so no NaN or infinity enters the
                // symbology from a log.
                s.head_size[palette_detail::entry_of(index)] = std::isfinite(size) ? size : 0.0f;
            } else if (key == "# ARROW HEAD PROPORTIONAL:") {
                float& size = s.head_size[palette_detail::entry_of(index)];
                if (yes())
                    size = -size;
            } else if (key == "# ARROW HEAD POSITION:") {
                s.head_position[palette_detail::entry_of(index)] = whole16();
            } else if (key == "# ARROW HEAD STRETCH:") {
                s.head_stretch[palette_detail::entry_of(index)] = whole16();
            } else if (key == "# ARROW HEAD INDENTATION:") {
                s.head_indent[palette_detail::entry_of(index)] = whole16();
            } else {
                // Tells section_read that the key is not one of this section's.
                return false;
            }
            return true;
        });
        // A section that did not end properly loses its collected intensities, while the values of
        // the other keys have already been stored.
        if (!ended)
            return;
        // A colour with a missing or repeated component is ignored as a whole, and the entry keeps
        // the colour it had.
        if (colors[0].complete())
            s.back_color[palette_detail::entry_of(index)] = colors[0].color();
        if (colors[1].complete())
            s.symbol_color[palette_detail::entry_of(index)] = colors[1].color();
    });
}

// Compares the entry with the reference copy, field by field. The same fields are listed in
// palette_entry_copy, so a new symbology field has to be added to both, and to the dump and load
// if logs are to carry it.
bool palette_entry_differs(std::size_t e)
{
    const symbology_record& a = mapview.symbology;
    const symbology_record& b = mapview.symbology_reference;
    return a.back_color[e] != b.back_color[e] || a.symbol_color[e] != b.symbol_color[e] ||
           a.symbol_size[e] != b.symbol_size[e] || a.symbol_style[e] != b.symbol_style[e] ||
           a.symbol_shape[e] != b.symbol_shape[e] || a.directional_offset[e] != b.directional_offset[e] ||
           a.head_size[e] != b.head_size[e] || a.head_position[e] != b.head_position[e] ||
           a.head_indent[e] != b.head_indent[e] || a.head_stretch[e] != b.head_stretch[e] ||
           a.classic_wedge[e] != b.classic_wedge[e];
}

// Copies one entry between two symbologies, so that palette_entry_differs finds them equal for
// that entry when one is the reference, unless a head size is NaN.
void palette_entry_copy(const symbology_record& from, symbology_record& to, std::size_t e)
{
    to.back_color[e] = from.back_color[e];
    to.symbol_color[e] = from.symbol_color[e];
    to.symbol_size[e] = from.symbol_size[e];
    to.symbol_style[e] = from.symbol_style[e];
    to.symbol_shape[e] = from.symbol_shape[e];
    to.directional_offset[e] = from.directional_offset[e];
    to.head_size[e] = from.head_size[e];
    to.head_position[e] = from.head_position[e];
    to.head_indent[e] = from.head_indent[e];
    to.head_stretch[e] = from.head_stretch[e];
    to.classic_wedge[e] = from.classic_wedge[e];
}

namespace palette_detail {
namespace {

// After a Full log's PROJECT section: the entries that differ from the
// reference copy, class by class and within a class Point, Line, Flow, Area
// (draw_kind is the family counter and holds 4 afterwards), then the map
// cosmetics.
void cosmetics_dump()
{
    if (project.log_quiet || project.model_quiet)
        return;
    for (std::int16_t c = 0; c < palette_classes; ++c) {
        // The loop counts in mapview.draw_kind itself because symbology_dump takes the family from
        // there and receives only the class. Family 3 with class 2 is entry 98 when there are 32
        // classes.
        for (mapview.draw_kind = 0; mapview.draw_kind < 4; ++mapview.draw_kind) {
            if (palette_entry_differs(static_cast<std::size_t>(mapview.draw_kind * palette_classes + c)))
                symbology_dump(c);
        }
    }
    // The hook may be unfilled, in which case the log ends with the palette entries.
    if (map_cosmetics_dump_hook)
        map_cosmetics_dump_hook();
}

// Connected without an effect function: symbology_load has already stored the values by the time
// the section ends.
const bool palette_row = connect_section(palette_entry_section, &symbology_load);
const bool cosmetics_registered = register_cosmetics_dump(&cosmetics_dump);

} // namespace
} // namespace palette_detail

} // namespace qv
