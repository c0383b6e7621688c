// Texts on the map: a label beside each selected origin, destination or map
// object as one layer with one legend entry, and its DISPLAY LABELS SECTION.
#pragma once

#include <QFont>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Menu captions of the label commands.
namespace label_caption {
inline constexpr const char* origin = "Show Lab&els from Origin File";
inline constexpr const char* destination = "Show Labels from Des&tination File";
inline constexpr const char* intrazonal = "Show Intra&zonal interaction as Labels";
inline constexpr const char* flow = "Show Labels from Flo&w File";
inline constexpr const char* map = "Show &Labels from Map File";
} // namespace label_caption

// The field and the offsets in screen units, x to the right, y upwards.
struct LabelParams {
    std::string field;
    float x_offset = 0;
    float y_offset = 0;
};

struct TextFont {
    bool bold = false;
    bool italic = false;
    std::string name;
    std::int32_t size = 10;
    bool strikethru = false;
    bool underline = false;
};

// The font as a picture prints with it (at least 1 point).
QFont font_of(const TextFont& font);

extern LabelParams label_params;
extern std::array<std::int32_t, 3> label_rgb;
extern TextFont text_font;

// Draws the labels of current_command's variant and adds their legend entry.
void QuorLBLS_effe();
// Key lines of the DISPLAY LABELS SECTION; the executor's LogSection closes it.
void QuorLBLS_dump();
// Reads the section and rescales the offsets to the current view.
void QuorLBLS_load();
// Lets the user choose text_font in the font dialog; Cancel leaves it as it
// was and sets abort_flag -1, with no message.
void font_change();
// The map length of one screen unit, rounded; 0 on a view where it is below half a unit.
std::int32_t screen_resolution_unit();
// Offsets logged on a view of `logged_unit` keep their map length on the
// current view; a unit of 0 on either side says nothing about the scale.
void offsets_rescale(float& x, float& y, float logged_unit);

// The keys that place and colour a layer of labels or symbols, shared by
// their sections. offsets_dump writes the view's screen resolution unit and
// the offsets, each as `number` words it; label_rgb_dump the three
// intensities. layer_place_key reads a key of either into x, y, logged_unit
// or label_rgb (an intensity as `intensity` reads the current value) and is
// false for any other key.
void offsets_dump(float x, float y, const std::function<std::string(float)>& number);
void label_rgb_dump();
bool layer_place_key(const std::string& key, float& x, float& y, float& logged_unit,
                     const std::function<std::int32_t()>& intensity);

} // namespace qv
