// The conversion of a BNA file into the program's own files: the driver
// scans the file, refuses what cannot be converted, settles the object type
// (from the replayed log, from the kinds the file holds, or in the Quorconv
// dialog) and runs the point, line or polygon conversion. The point
// conversion itself lives here too; the line and polygon ones in linemap.h
// and polygonmap.h.
//
// A refusal shows its message and leaves abort_flag at -1, so that a batch
// that meets it stops and reports the failure.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

namespace object_type {
inline constexpr std::int16_t point = 0;
inline constexpr std::int16_t line = 1;
inline constexpr std::int16_t polygon = 2;
inline constexpr std::int16_t none = 3;
} // namespace object_type

// The state of the Quorconv dialog between its set-up and OK or Cancel.
struct QuorconvView {
    std::string caption;
    std::array<bool, 3> enabled{}; // objtyp(0..2): Point, Line, Polygon
    int selected = -1;
    std::string message; // the note below the options
    int message_top = 0; // twips
    int height = 0;      // twips
};

struct BnaConvertState {
    // Kept between conversions: a replayed log sets it from its section.
    std::int16_t conversion_object_type = object_type::none;
    // -1 while a command rebuilds a map from a BNA file of its own.
    std::int16_t internal_conversion_flag = 0;
    QuorconvView quorconv;
};

extern BnaConvertState bnaconv;

// The island limit of a single polygon.
inline constexpr std::int32_t max_islands_per_polygon = 1020;

// Converts input_file_path into the file named by result_file_path.
void conv_BNA2QV_effe();
// The point objects of input_file_path as a location file named from
// result_file_path, sorted by label.
void BNA2QV_point_effe();
// The location file a result file name gives: stops.dbf -> <folder>/STOPS001.DBF.
std::string location_file_name(const std::string& result_path);
// The map file set a result file name gives, its stem as given:
// <folder>/regions.bna -> <folder>/regions.006.
std::string map_set_name(const std::string& result_path);

// The Quorconv dialog's logic; its state is bnaconv.quorconv.
void quorconv_init();
void quorconv_effe(int option);
void quorconv_ok();
void quorconv_cancel();

// The dialog as the ui driver shows it (the widgets: quorconv_form.h).
// Only OK clears abort_flag: closing the window any other way cancels.
class QuorconvForm : public ModalForm {
public:
    std::string form_name() const override { return "Quorconv"; }
    void objtyp_Click(int option) { quorconv_effe(option); }
    void OK_Click()
    {
        quorconv_ok();
        close();
    }
    void Cancel_Click()
    {
        quorconv_cancel();
        close();
    }
    void close_box() override { Cancel_Click(); }
};
// Shows the dialog modally over bnaconv.quorconv.
void quorconv_show();

} // namespace qv
