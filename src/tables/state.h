// Program-wide state of the table services: the current table and its
// counts, the scratch lists of field names, the statistics of the last field
// loaded, the result slots of the Store Model Results dialog and what the
// field writers leave behind. One instance, `tables`.
//
// The current table (`dbf`) is bound by dbtable_open / dbtable_open_select
// and released by dbtable_unload or the next open; only one is bound at a
// time, so a procedure walking it must not open another table meanwhile.
//
// A result-field series: the first add_dbf_field or add_dbf_label of a
// command copies the table to its .BAK and opens the series; add_dbf_report
// closes it. Writes within one series keep that first backup, so the .BAK
// holds the table as it was before the command.
#pragma once

#include "platform/dbase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// A list or combo box as the table services fill it; forms copy it into
// their widgets and back.
struct ListControl {
    std::vector<std::string> items;
    int list_index = -1;         // the selected item, -1 for none
    std::string text;            // the shown text of a combo box
    int index = 0;               // position within a dialog's row of like controls
    bool drop_down_list = false; // a combo box that takes only listed items

    void clear()
    {
        items.clear();
        list_index = -1;
    }
    void add(std::string item) { items.push_back(std::move(item)); }
    std::string selected() const
    {
        return list_index >= 0 && list_index < static_cast<int>(items.size()) ? items[list_index] : std::string();
    }
};

struct CurrentTable {
    std::string connect;
    std::string folder;
    std::string record_source; // a table's base name or a query
    std::optional<dbase::Recordset> recordset;
    std::string copy_path; // a short-name copy to delete on release; this engine needs none
};

inline constexpr int result_slot_count = 6;
inline constexpr std::size_t result_name_width = 20;

struct TablesState {
    std::string dbase_connect_string = "dBASE III;";
    std::string db_extension = "DBF";
    std::int32_t table_record_count = 0;
    std::int32_t table_field_count = 0;
    std::int16_t decimals_detection_flag = 0;
    CurrentTable dbf;

    // Statistics of the last field loaded or written.
    float range_min = 1.0E30f;
    float range_max = -1.0E30f;
    float field_lowest_positive = 1.0E30f;
    std::int32_t field_negative_count = 0;
    std::int32_t field_value_count = 0;
    std::uint8_t field_max_decimals = 0;
    std::uint8_t field_dao_type = 0;
    std::uint8_t field_dao_size = 0;
    std::int16_t field_table_order = -1; // -1 values, 0 labels
    std::int16_t load_field_as_text = 0;

    // The result slots, row i of the Store Model Results dialog in slot i.
    std::array<std::int16_t, result_slot_count> result_field_flags{};
    // At most 20 characters; a text file's name up to its row's limit.
    std::array<std::string, result_slot_count> result_field_names{};
    std::array<std::int16_t, result_slot_count> result_field_decimals{2, 2, 2, 2, 2, 2};

    // Left by the Store Model Results dialog beside the slots: -1 when the
    // results cover only the selected records of their table, and what the
    // others get, "RETAIN" (their values) or "[NULL]".
    std::int16_t store_unselected_flag = 0;
    std::string select_method; // at most 7 characters

    // Parameters of the model and regionalisation commands that the Store
    // Model Results set-up reads; their front ends set them before it.
    std::string potential_centre_file;    // at most 256 characters
    std::int16_t model_type = 0;          // 3 origin-, 5 destination-constrained potential model
    std::string model_kind_text;          // "gravity model" or "potential model"
    std::int16_t cluster_name_option = 0; // Zirodezi cluster names; 255 "Largest Sum of Flows"
    float fusion_step_count = 0;          // fusion steps of a processed fusion report
    // Cut-offs of the gravity models' interaction matrix; -1 inactive.
    float cutoff_min = -1.0f;
    float cutoff_max = -1.0f;

    // Parameters of the Table Manager's Copy Fields and Remove Fields.
    std::string field_source_file;       // at most 256 characters
    std::string model_origin_field;      // at most 10 characters
    std::string model_destination_field; // at most 10 characters
    std::int32_t selected_item_count = 0;

    // The field calculator's target (0 map attribute table, 1 origin file,
    // 2 destination file, 3 a table chosen in the file dialog) and formula.
    std::int16_t calc_target = 3;
    std::string option_text; // at most 256 characters

    std::string written_field_name;
    std::string rewrite_table_base;

    // The result-field series of the running command (see above).
    bool series_open = false;
    std::string series_command;
    std::vector<std::string> series_backups;              // tables backed up in this series
    std::array<bool, result_slot_count> slot_attempted{}; // a writer ran for the slot
    std::array<bool, result_slot_count> slot_written{};   // and replaced the table
};

extern TablesState tables;

} // namespace qv
