// The FILE CONVERSION section: its common keys, the reader of every key the
// conversions write into it, and the passing over of EXPORT FLOWS sections.
#include "bna/bnaconvert.h"
#include "bna/cleanbna_log.h"
#include "convert/convert.h"
#include "convert/quormif.h"
#include "convert/state.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "platform/file_lookup.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace qv {

namespace convertlog_detail {
namespace {

constexpr float maximum_single = 3.402823E+38f;

bool convertlog_is(const std::string& command, const char* caption)
{
    return command == caption2command(std::string_view(caption));
}

std::string fixed(std::string text, std::size_t width)
{
    text.resize(width, ' ');
    return text;
}

void cutoff_dump(const char* key, float value)
{
    log_key(key);
    if (value >= 0)
        log_number_value(value);
    else
        log_text_value("[Inactive]");
}

// A cut-off value: "[Inactive]" or, for the maximum, "MAXIMUM", else a
// number; anything else (a blank line, a word) halts the run at the key
// rather than cutting the pairs at 0.
float cutoff_load(bool maximum)
{
    const std::string key = trim_blanks(project.batch_line);
    const std::string value = batch_value();
    if (value == "[Inactive]")
        return -1;
    if (maximum && value == "MAXIMUM")
        return maximum_single;
    // A negative cut-off would be read as none at all: every pair exported.
    if (!shell.abort_flag && (!text_number(value) || text2single(value) < 0)) {
        batch_value_refused(key, value,
                            maximum ? "a cut-off is a number of 0 or more, MAXIMUM or [Inactive]"
                                    : "a cut-off is a number of 0 or more or [Inactive]");
        return -1;
    }
    return text2single(value);
}

// The target unit by its name; false for a name the unit table does not
// hold and for earth coordinates, which are no planar unit.
bool unit_load(const std::string& value)
{
    const int code = text2unit(value);
    if (to_lower(value) != to_lower(map_unit_names[static_cast<std::size_t>(code)]) || code == 2)
        return false;
    convert.conversion_unit = static_cast<std::int16_t>(code);
    convert.option_text = "?";
    return true;
}

// A folder value with its separator; "." (a log kept with its files) and
// an empty value are the workspace folder, never the root of the file system.
std::string folder_value()
{
    const std::string value = batch_value();
    return value.empty() || value == "." || value == "./" ? std::string() : value + "/";
}

// A folder named in the log that is not there is refused at its key, not
// found out by the conversion halfway under a name the user never gave.
bool folder_found(const std::string& folder)
{
    if (folder.empty())
        return true;
    std::error_code error;
    return std::filesystem::is_directory(file_lookup_nocase(path_expand(folder)), error);
}

// The keys a conversion's dialog logs and the conversion cannot do without.
struct NeededKey {
    const char* caption;
    const char* key;
    const char* why;
    const char* alias = nullptr; // an older name of the key
};
constexpr NeededKey needed_keys[] = {
    {"BNA -> Map&Info (MIF)", "# PROJECTION PARAMETER STRING:", "the conversion writes the MIF file's coordinate system from it"},
    {"BNA Lat/Lon -> BNA &Planar", "# CONVERSION UNIT:", "the conversion writes its coordinates in this unit"},
    {"BNA Lat/Lon -> BNA &Planar", "# LONGITUDE CENTRE:", "the conversion projects around this centre"},
    {"BNA Lat/Lon -> BNA &Planar", "# LATITUDE CENTRE:", "the conversion projects around this centre"},
    {"&dBASE -> Quorvan Table", "# TABLE TYPE:", "the conversion writes a distance table of this type"},
    {"&dBASE -> Quorvan Table", "# ORIGIN FIELD:", "the conversion reads the origins from this field",
     "# NAME ORIGIN REFERENCE FIELD:"},
    {"&dBASE -> Quorvan Table", "# DESTINATION FIELD:", "the conversion reads the destinations from this field",
     "# NAME DESTINATION REFERENCE FIELD:"},
    {"&dBASE -> Quorvan Table", "# IMPEDANCE FIELD:", "the conversion reads the distances from this field",
     "# NAME FLOWSIZE FIELD:"},
};

const bool file_conversion_row = connect_section("FILE CONVERSION", &convert_load, &convert_effe);
const bool export_flows_row = connect_section("EXPORT FLOWS", &export_flows_load);
const bool rows_connected = [] {
    if (!file_conversion_row || !export_flows_row)
        throw std::logic_error("the section table lacks the conversion sections");
    return true;
}();

} // namespace
} // namespace convertlog_detail

void convert_dump()
{
    if (!log_writing())
        return;
    TraceFrame frame("convert_dump");
    logfile();
    const std::string command = to_lower(trim_blanks(shell.current_command));
    const std::string input = trim_blanks(shell.input_dataset_name);
    log_key("CONVERT OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    log_key("INPUT FOLDER:");
    log_text_value(trim_blanks(path_directory(input)));
    log_key("INPUT FILE:");
    log_text_value(trim_blanks(path_filename(input)));
    log_key("OUTPUT FOLDER:");
    log_text_value(path_directory(trim_blanks(shell.result_file_path)));
    log_key("OUTPUT FILE:");
    log_text_value(path_filename(shell.result_file_path));
    log_key("OUTPUT FILE MODE:");
    log_text_value(shell.append_output_flag ? "Append" : "Overwrite");
    if (convertlog_detail::convertlog_is(command, "Convert &Flow File selection to BNA")) {
        log_key("NAME FLOWSIZE FIELD:");
        log_text_value(convertlog_detail::fixed(flow_fields.flowsize_field, 10));
        log_key("NAME ORIGIN REFERENCE FIELD:");
        log_text_value(convertlog_detail::fixed(flow_fields.origin_ref_field, 10));
        log_key("NAME DESTINATION REFERENCE FIELD:");
        log_text_value(convertlog_detail::fixed(flow_fields.destination_ref_field, 10));
    }
    if ((convertlog_detail::convertlog_is(command, "Create &Station/Stop File") ||
         convertlog_detail::convertlog_is(command, "Create &Public Transport Import File")) &&
        (convert.stop_criterion == "R" || convert.stop_criterion == "C")) {
        log_key("MATCHING LOCATIONS FROM:");
        log_text_value(convert.stop_criterion == "R" ? "Origin File" : "Destination File");
    }
    if (convertlog_detail::convertlog_is(command, "Quorvan Distance Table -> &dBASE") ||
        convertlog_detail::convertlog_is(command, "Quorvan Distance Table -> &text file")) {
        convertlog_detail::cutoff_dump("MINIMUM CUTOFF VALUE:", convert.cutoff_min);
        convertlog_detail::cutoff_dump("MAXIMUM CUTOFF VALUE:", convert.cutoff_max);
    }
}

void convert_load()
{
    TraceFrame frame("convert_load");
    convert.label_unique_reply = 0; // none logged
    convert.field_choice_name = std::string(25, ' ');
    convert.option_text.clear(); // a section without a clause: the dialog was cancelled
    flow_fields.origin_ref_field = flow_fields.destination_ref_field = flow_fields.flowsize_field =
        std::string(10, ' ');
    convert.stop_criterion.clear();
    // Stays 0 in a section that logged a cancelled dBASE table conversion.
    convert.dbf_table_type = 0;
    shell.append_output_flag = 0;
    std::string input_folder, input_name, output_folder, output_name;
    bool input_read = false, output_read = false;
    std::vector<std::string> keys_read;

    const bool read = section_read("FILE CONVERSION", [&](const std::string& key) {
        keys_read.push_back(key);
        if (key == "# CONVERT OPTION:") {
            const std::string option = batch_value();
            if (shell.abort_flag)
                return true;
            menubutton_dump(option);
            if (!conversion_available(to_lower(trim_blanks(shell.current_command)))) {
                batch_value_invalid(key, option, "this program holds no such conversion");
                return true;
            }
            // A section without cut-off keys exports every pair.
            const std::string command = to_lower(trim_blanks(shell.current_command));
            if (convertlog_detail::convertlog_is(command, "Quorvan Distance Table -> &dBASE") ||
                convertlog_detail::convertlog_is(command, "Quorvan Distance Table -> &text file"))
                convert.cutoff_min = convert.cutoff_max = -1;
        } else if (key == "# INPUT FOLDER:") {
            input_folder = convertlog_detail::folder_value();
        } else if (key == "# OUTPUT FOLDER:") {
            output_folder = convertlog_detail::folder_value();
            if (!shell.abort_flag && !convertlog_detail::folder_found(output_folder))
                batch_value_invalid(key, trim_blanks(project.batch_line), "there is no such folder");
        } else if (key == "# INPUT FILE:") {
            input_name = batch_value();
            input_read = true;
            if (input_name.empty() && !shell.abort_flag)
                batch_value_invalid(key, input_name, "a conversion reads a file of a name");
        } else if (key == "# OUTPUT FILE:") {
            output_name = batch_value();
            output_read = true;
            // An empty name would write a hidden file of the extension alone.
            if (output_name.empty() && !shell.abort_flag)
                batch_value_invalid(key, output_name, "a conversion writes a file of a name");
        } else if (key == "# OUTPUT FILE MODE:") {
            // Any other word would be read as Overwrite, whatever was meant.
            const std::string value = batch_value();
            const std::string mode = to_upper(value);
            if (!shell.abort_flag && mode != "APPEND" && mode != "OVERWRITE")
                batch_value_invalid(key, value, "the mode is Append or Overwrite");
            shell.append_output_flag = mode == "APPEND" ? -1 : 0;
        } else if (key == "# NAME LABEL ITEM:") {
            const std::string value = batch_value();
            if (value.empty() && !shell.abort_flag)
                batch_value_invalid(key, value, "labels are taken from a field of a name");
            convert.field_choice_name.replace(0, 16, convertlog_detail::fixed(value, 16));
        } else if (key == "# DATA TYPE LABEL ITEM:") {
            // The whole type as written, so that a refusal can show it; the
            // field is chosen by its first letter.
            const std::string value = batch_value();
            if (value.empty() && !shell.abort_flag)
                batch_value_invalid(key, value, "a label field has a data type");
            convert.field_choice_name.replace(16, 9, convertlog_detail::fixed(value, 9));
        } else if (key == "# LABEL ITEM UNIQUE?") {
            convert.label_unique_reply = static_cast<std::int16_t>(text2reply(batch_value()));
        } else if (key == "# OBJECT TYPE:") {
            const std::string value = to_lower(batch_value());
            if (value == "point")
                bnaconv.conversion_object_type = object_type::point;
            else if (value == "line")
                bnaconv.conversion_object_type = object_type::line;
            else if (value == "polygon")
                bnaconv.conversion_object_type = object_type::polygon;
            else if (!shell.abort_flag)
                batch_value_invalid(key, trim_blanks(project.batch_line), "an object type is point, line or polygon");
        } else if (key == "# CONVERSION UNIT:") {
            const std::string value = batch_value();
            if (!convertlog_detail::unit_load(value)) {
                // The halt message names the key with its value.
                project.batch_line = key + " " + value;
                return false;
            }
        } else if (key == "# PROJECTION PARAMETER STRING:") {
            convert.option_text = batch_value();
            const std::string bad = mif_clause_bad_parameter(convert.option_text);
            if (!bad.empty() && !shell.abort_flag)
                batch_value_invalid(key, convert.option_text, "every projection parameter must be a number: " + bad);
        } else if (key == "# LONGITUDE CENTRE:") {
            convert.command_real_value = batch_number();
        } else if (key == "# LATITUDE CENTRE:") {
            convert.centre_latitude = batch_number();
        } else if (key == "# ORIGIN FIELD:" || key == "# NAME ORIGIN REFERENCE FIELD:") {
            flow_fields.origin_ref_field = batch_value();
        } else if (key == "# DESTINATION FIELD:" || key == "# NAME DESTINATION REFERENCE FIELD:") {
            flow_fields.destination_ref_field = batch_value();
        } else if (key == "# IMPEDANCE FIELD:" || key == "# NAME FLOWSIZE FIELD:") {
            flow_fields.flowsize_field = batch_value();
        } else if (key == "# TABLE TYPE:") {
            const std::string value = batch_value();
            if (value == "Airline Distance") {
                convert.dbf_table_type = 11;
            } else if (value == "Network Distance") {
                convert.dbf_table_type = 12;
            } else if (value == "Functional Distance") {
                convert.dbf_table_type = 13;
            } else {
                project.batch_line = key + " " + value;
                return false;
            }
        } else if (key == "# ORIGIN FILE:") {
            convert.origin_ref_file = path_filename(batch_value());
        } else if (key == "# DESTINATION FILE:") {
            convert.destination_ref_file = path_filename(batch_value());
        } else if (key == "# DIRECTIONALITY:") {
            convert.dbf_bidirectional = to_upper(batch_value()) == "YES" ? -1 : 0;
        } else if (key == "# MATCHING LOCATIONS FROM:") {
            const std::string value = batch_value();
            convert.stop_criterion = value == "Origin File" ? "R" : value == "Destination File" ? "C" : "";
        } else if (key == "# MINIMUM CUTOFF VALUE:") {
            convert.cutoff_min = convertlog_detail::cutoff_load(false);
        } else if (key == "# MAXIMUM CUTOFF VALUE:") {
            convert.cutoff_max = convertlog_detail::cutoff_load(true);
        } else {
            return cleanbna_load(key);
        }
        return true;
    });
    if (!read || shell.abort_flag != 0)
        return;
    // A conversion whose dialog gives what it writes cannot do without
    // those keys: it would write nothing, or from what an earlier section
    // left, and say it succeeded.
    const std::string command = to_lower(trim_blanks(shell.current_command));
    const auto was_read = [&](const char* key) {
        return key && std::find(keys_read.begin(), keys_read.end(), key) != keys_read.end();
    };
    for (const convertlog_detail::NeededKey& needed : convertlog_detail::needed_keys) {
        if (convertlog_detail::convertlog_is(command, needed.caption) && !was_read(needed.key) &&
            !was_read(needed.alias)) {
            batch_key_missing(needed.key, needed.why);
            return;
        }
    }

    if (input_read)
        shell.input_dataset_name = name_in_folder(input_folder, input_name);
    // The output is compared with the file it is converted from.
    command_input_note(shell.input_dataset_name);
    // A conversion to BNA may replace the import file (it then clears the
    // selection); no other file the project holds, and no other conversion
    // the import file, whatever its output is named.
    if (conversion_writes_bna(to_lower(trim_blanks(shell.current_command))))
        command_rebuilds_held(Rewriter::conversion_to_bna);
    shell.result_file_path = batch_output_path(
        "# OUTPUT FILE:", output_read ? std::optional<std::string>(output_name) : std::nullopt, output_folder);
    if (shell.abort_flag != 0)
        return;
    float size = 0;
    filename_check(trim_blanks(shell.input_dataset_name), size);
    if (size >= 1) {
        shell.input_file_path = trim_blanks(shell.input_dataset_name);
    } else {
        batch_file_refused(trim_blanks(shell.input_dataset_name));
    }
    const std::string table = trim_blanks(shell.input_dataset_name);
    std::string* fields[] = {&flow_fields.origin_ref_field, &flow_fields.destination_ref_field,
                             &flow_fields.flowsize_field};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = trim_blanks(*fields[i]);
        if (name.empty())
            continue;
        std::int32_t index = -1;
        dbtable_checkfield(path_directory(table), path_filename(table), name, index);
        if (index < 0) {
            project.batch_error_detail = name;
            project.batch_error_code = halt::field_missing;
            batch_errors("CONVERSION SECTION");
            shell.abort_flag = -1;
            return;
        }
        flow_fields.field_list_index[i] = index;
    }
    project.question_slot = 1;
    shell.input_file_path = path_expand(table);
    tables.field_source_file = shell.input_file_path;
    shell.output_file_path = path_expand(trim_blanks(shell.result_file_path));
}

void export_flows_load()
{
    TraceFrame frame("export_flows_load");
    while (batch_read_line()) {
        const std::string line = trim_blanks(project.batch_line);
        if (line.empty() || line[0] != '#')
            continue;
        if (line != "# END EXPORT FLOWS SECTION") {
            project.batch_error_code = halt::illegal_key;
            shell.abort_flag = -1;
        }
        return;
    }
}

} // namespace qv
