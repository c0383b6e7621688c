// The steps the service-location drivers are made of. Each fills the
// program-wide parameters as the command's dialog would, names the command
// in current_command and runs the command's own executor on the batch path;
// the drivers hold only the control logic. The one location table is the
// client table ("O", origins), the centre table ("D", destinations) and the
// map attribute table ("P"). Intermediate values live in fields named
// "ZYXWVU" + three or four characters, removed at the end of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr float largest_single = 3.402823E38f;

// Number forms of the report lines. Signed: a blank before a number that is
// not negative ("-" before a negative one), up to 7 significant digits for a
// single and 15 for a double. Plain: single2text. Pattern: "0" a digit always
// shown, "#" a digit shown when significant, "." the regional separator,
// "%" multiplies by 100 and shows "%", any other character is copied.
std::string signed_form(float value);
std::string signed_form(double value);
std::string plain_form(float value);
std::string pattern_form(double value, const std::string& pattern);

// Model steps: selection, undo, field calculation, analyses, clean-up.
void runundo_model(const std::string& scope); // "all", "map", "orig", "dest"
// file "O", "D" or "P"; code RND1, RNG, NOT, AND, NAND, OR, MAX, MIN, LOW,
// LST1, SEL; the range is tables.range_min/range_max as the driver set it.
void runsubset_model(const std::string& file, const std::string& code, const std::string& field);
// table 1 map attribute table, 2 client table, 3 centre table; storage
// "[NULL]" or "RETAIN".
void runcalc_model(int table, const std::string& field, const std::string& formula, const std::string& storage);
void runproxcalc_model(float reach, const std::string& weight, const std::string& result);
enum class ThresholdKind { regular, competition };
void runthrescalc_model(ThresholdKind kind, float capacity, const std::string& weight, const std::string& result);
void runcatch_model(float reach, const std::string& client, const std::string& centre);
void runprofile_model(float reach, float value, const std::string& weight, const std::string& result);
void runsecond_model(float reach, const std::string& client, const std::string& centre);
void runpareto_model(float reach);
void runremovefields_model();
// Writes `values` (element k for record k, from 1) into `field` of the
// client table as the analysis steps write their results: worked out
// elsewhere, stored as one field.
void runstore_model(const std::string& field, std::vector<double>& values);

// The shortest allocation distance a client in reach can have: the table's
// minimum, except that a minimum of 0 (held as 2^-100) is 0, the distance
// of a client at its own site.
float shortest_distance();

// The selected count and subset flag of the client view (slot 2).
std::int32_t client_chosen_count();
bool client_subset_active();
std::int32_t client_count();

// Report discipline: a mark is the index of the first report line of a
// section; clean_report_model removes the lines from it on (kept under
// "/full"). In the run modes without a report window (6, 13, 14) nothing is
// marked or removed.
bool report_window_mode();
int report_line_count();
void clean_report_model(int& line_count, int mark);
// A line of the driver itself: written with model_quiet 0 and the quiet
// state restored.
void model_say(const std::string& line);
// A step's title as the drivers write it: a blank line, then the title.
void report_step(const std::string& title);

// Location sets.
std::string flaglist_encode(const std::string& flags);
std::string flaglist_decode(const std::string& code);
std::string strip_spaces(const std::string& text);
// Makes the selection of a view ("O", "D", "P") equal to the flag list
// (selection.subset_flag_list); `view` becomes the row code.
void run_subset_onoff(std::string& view);

struct LocationSet {
    float lowest = 0, highest = 0;           // limited capacities
    std::int32_t limited = 0, unlimited = 0; // L and U
};
// Turns a set field into capacities in the result field (positive: the value
// / 10^n, negative: `capacity`) and reports the inventory.
LocationSet runstartlocations_activate(int mark, const std::string& result_field, const std::string& set_field,
                                       const std::string& set_name, float capacity, std::int32_t n);

} // namespace qv

namespace qv {

// Drawing steps of the visual run modes: each records its command and runs
// the command's executor on the map picture, which adds a legend entry.
void run_draw_erase();
void run_draw_origins(std::int32_t entry);
// A negative entry draws with its absolute value and keeps the legend text.
void run_draw_Destinations(std::int32_t entry);
enum class MapDrawing { uniform_drawing, uniform_shading, attribute_hull };
void run_draw_map(MapDrawing kind, std::int32_t entry, const std::string& field = {});
void run_symbol_Destinations(std::int32_t entry, std::int32_t scale_times_ten);
void run_label_model(std::int32_t file_kind, const std::string& field);
// The newest legend entry becomes " Studyarea" and the text.
void run_change_text_legend(const std::string& text);
// An arrow from the client location `from` to `to` (by label) in entry
// `entry` of the flow palette, its head `head` times the entry's size, with
// no legend entry; false (nothing drawn) when either is not on the map.
bool run_draw_arrow(const std::string& from, const std::string& to, std::int16_t entry, float head = 1);
// The arrow in entry 10 with the legend entry "Latest Relocation".
void run_draw_relocation(const std::string& from, const std::string& to);

} // namespace qv
