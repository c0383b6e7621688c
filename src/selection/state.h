// The selection state that the Select Objects commands write and that
// drawing, labels, symbols and the analyses respect. The per-object flag is
// `selectcode` of "RC data" (mapfiles/rcdata.h); a file's subset record is
// its slot of mapfiles.active_file_slots; its label and menu mark are
// mapfiles' (origin_selection_label ..., selection_menu_checked); the range
// parameters (attribute_field, cutoff_min/max, subset_type_flags,
// subset_or_expand, object_values) are the map view's, as the range dialog
// Quorrang writes them; select_method, field_source_file, range_min/max and
// selected_item_count are the tables'. What is here is the rest.
//
// Who moves what:
//   selectcode, slot subset record,    subset_range_effe, subset_random_effe (select),
//   labels, menu marks                 undo_subset_effe (undo), the loaders (reset)
//   select_method, attribute_field,    QuorAttr, subset_load, the batch preparation
//   cutoff_min/max, type flags         of subset1_set, Quorrang
//   subset_label_list, flag list,      the executors
//   selection_total
//   selection_list                     subset_load (list sections), QuorEnds
//   list_values                        quorends_init, subset_list_effe (batch)
//   flow_selection_options             flowselopt_defaults, subset_load, undo
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Captions of the commands that select or undo.
namespace sele_caption {
inline constexpr const char* map = "Select objects &Map File";
inline constexpr const char* origin = "Select objects &Origin File";
inline constexpr const char* destination = "Select objects &Destination File";
inline constexpr const char* flow = "Select objects &Flow File";
inline constexpr const char* undo_all = "Undo &All Selections";
inline constexpr const char* undo_map = "Undo &Map File selection";
inline constexpr const char* undo_origin = "Undo &Origin File selection";
inline constexpr const char* undo_destination = "Undo &Destination File selection";
inline constexpr const char* undo_flow = "Undo &Flow File selection";
inline constexpr const char* gradient_shading = "&Gradient Shading";
inline constexpr const char* interval_shading = "&Interval Shading";
inline constexpr const char* gradient_drawing = "&Gradient Drawing";
} // namespace sele_caption

struct SelectionState {
    std::string subset_label_list; // labels of the selected objects joined by "/"
    std::string subset_flag_list;  // "1"/"0" per object of the code, in index order
    double selection_total = 0;    // sum of the values of the selected objects, in double
    std::vector<std::string> selection_list;
    // The value texts of the list field for the objects of list_values_code
    // (from element 1), whole: selvar holds only their first 40 characters.
    std::vector<std::optional<std::string>> list_values;
    std::string list_values_code;
    std::string subset_table_file;
    // 0: -1 for the Select Objects commands; 1: the category of a running
    // service-location model (above 0 lifts the label limit).
    std::array<std::int16_t, 2> model_selection{};
};

extern SelectionState selection;

// True when the trimmed, lower-cased current command is the command of `caption`.
bool command_is_caption(const char* caption);

// The file a Select Objects command works on.
struct SelectionFile {
    int slot = 0;     // 1 map, 2 origins, 3 destinations; 0 none
    std::string code; // RCcode: "P", "L", "R" or "C"
    std::string* path = nullptr;
    std::int16_t missing_code = 0; // batch_error_code when the path is empty
    int menu = 0;                  // index of selection_menu_checked
    std::string* label = nullptr;
    std::string noun; // "map objects", "origin locations", "destination locations"
};
// The file of the current command, or slot 0.
SelectionFile selection_file();

// The labels joined by "/" as a message shows them: at most 76 characters,
// cut before the last "/" and followed by "...".
std::string label_text_cut(const std::string& list);

// The flow selection options at their defaults; the flow item unchecked.
void flowselopt_defaults();

} // namespace qv
