// The SUBSET and UNDO SUBSET sections: writers, readers, and the dispatcher
// of a replayed selection.
#include "selection/sections.h"

#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "selection/state.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/hooks.h"

namespace qv {

// Each row gives a heading and the first and last index of its choices. An index addresses both
// flow_option_captions and flow_selection_options, and the four spans together cover 0 to 10
// without overlap. subset_flow_dump writes from these tables and subset_load matches against them,
// so a changed heading or span changes both what is logged and what a replay accepts.
const FlowOptionFrame flow_option_frames[4] = {
    {" Scale bounds to: ", 5, 8},
    {" Scale bounds in: ", 9, 10},
    {" Flows considered: ", 0, 2},
    {" Intrazonal flows: ", 3, 4},
};
// The position of a caption is its option index, so the order is fixed. "Highest origin total"
// stands at 7, and case 7 in subset_load picks origin_total_max for it.
const char* const flow_option_captions[11] = {
    "To or from any tripend",
    "To or from selected tripends ",
    "Between selected tripends",
    "Included",
    "Excluded",
    "Total of considered flows",
    "Highest destination total",
    "Highest origin total",
    "Largest flow",
    "Absolute numbers",
    "Percentages",
};

namespace sections_detail {
namespace {

const char* const subset_name = "SUBSET";
const char* const undo_name = "UNDO SUBSET";

// Cuts or fills to exactly seven characters: "RANGE" gains two blanks and "MINIMUM" stays as it
// is. Readers trim the blanks before they compare.
std::string padded7(const std::string& text)
{
    std::string t = text.substr(0, 7);
    t.resize(7, ' ');
    return t;
}

bool drawing_command()
{
    return command_is_caption(sele_caption::gradient_shading) || command_is_caption(sele_caption::interval_shading) ||
           command_is_caption(sele_caption::gradient_drawing);
}

// The opening shared by every SUBSET section: the option and the method.
bool subset_opening(std::optional<LogSection>& section, const std::string& method)
{
    // When no log is written the optional is left untouched and false stops the calling writer
    // before its first key.
    if (!log_writing())
        return false;
    // The section is built in the caller's optional, so it outlives this function and the writer
    // can add its own keys after the opening.
    section.emplace(subset_name);
    log_key("SUBSET OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    log_key("SUBSET METHOD:");
    log_text_value(method);
    return true;
}

// The new-selection flag wins over the expand flag. On replay subset_load acts on NEW and EXPAND;
// SUBSET needs no branch there because both flags start at zero.
std::string random_type()
{
    if (mapview.subset_type_flags[0])
        return "NEW";
    return mapview.subset_or_expand ? "EXPAND" : "SUBSET";
}

// Blanks at the end are kept; text of blanks alone gives an empty string.
std::string trim_leading(const std::string& text)
{
    const std::size_t at = text.find_first_not_of(' ');
    return at == std::string::npos ? std::string() : text.substr(at);
}

// The attribute table of the map file as the sections name it.
std::string map_attribute_table()
{
    const std::string path = trim_blanks(mapfiles.map_file_path);
    std::string base = path_filename(path);
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    // The base name is filled with zeros and cut to seven characters, then the kind of map picks
    // the ending. For an area map "town" becomes "town0001.dbf" and "districts" becomes
    // "distric1.dbf"; other kinds end in "3.dbf".
    std::string name =
        (trim_blanks(base) + "000000").substr(0, 7) + (mapfiles.map_kind == map_kind_code::area ? "1.dbf" : "3.dbf");
    // The folder is what remains of the path once the length of its file name is taken off, so it
    // joins the new name with nothing added between them. With no folder the bare name is returned
    // unexpanded.
    const std::string folder = path.substr(0, path.size() - path_filename(path).size());
    if (!folder.empty())
        name = path_expand(folder + name);
    return name;
}

} // namespace
} // namespace sections_detail

void subset_list_dump(std::optional<LogSection>& section)
{
    if (!sections_detail::subset_opening(section, "LIST"))
        return;
    log_key("SUBSET FIELD:");
    log_text_value(trim_blanks(mapview.attribute_field));
    // The count has to come before the list, because subset_load uses it as the limit while it
    // reads the entries.
    log_key("NUMBER OF SELECTED OBJECTS:");
    log_number_value(static_cast<double>(selection.selection_list.size()));
    log_key("LIST OF SELECTED OBJECTS:");
    // The quotes keep an entry that begins with # from looking like a key line; subset_load takes
    // one pair off again.
    for (const std::string& entry : selection.selection_list)
        log_text_value("\"" + entry + "\"");
}

void subset_randomrange_dump(std::optional<LogSection>& section)
{
    // The shading and gradient commands run through the range executor but
    // are logged as drawing.
    if (sections_detail::drawing_command())
        return gradient_dump(section);
    if (!sections_detail::subset_opening(section, sections_detail::padded7(tables.select_method)))
        return;
    // A random selection has no field or lower bound. Its number of objects is held in cutoff_max,
    // which is also where subset_load puts it back.
    if (trim_blanks(tables.select_method) == "RANDOM") {
        log_key("SELECTION TYPE:");
        log_text_value(sections_detail::random_type());
        log_key("NUMBER OF OBJECTS:");
        log_number_value(mapview.cutoff_max);
        return;
    }
    log_key("SUBSET FIELD:");
    log_text_value(trim_blanks(mapview.attribute_field));
    log_key("SUBSET LOWER BOUND:");
    log_number_value(mapview.cutoff_min);
    log_key("SUBSET UPPER BOUND:");
    log_number_value(mapview.cutoff_max);
    log_key("SELECTION TYPE:");
    const bool simple = mapview.subset_type_flags[0] != 0;
    const bool negated = mapview.subset_type_flags[1] != 0;
    log_text_value(simple ? "SIMPLE" : "MULTIPLE");
    // A simple selection that is not negated has nothing to combine, so the key is left out.
    // Otherwise the value is "NOT " alone for a simple one, and "OR", "AND", "NOT OR" or "NOT AND"
    // for a multiple one.
    if (!simple || negated) {
        log_key("COMBINATION METHOD:");
        std::string value = negated ? "NOT " : "";
        if (!simple)
            value += mapview.subset_or_expand ? "OR" : "AND";
        log_text_value(value);
    }
}

void subset_location_dump(std::optional<LogSection>& section)
{
    if (!sections_detail::subset_opening(section, "LOCATIO"))
        return;
    log_key("SELECTION TYPE:");
    log_text_value(sections_detail::random_type());
    log_key("NUMBER OF OBJECTS:");
    log_number_value(mapview.cutoff_max);
}

void subset_flow_dump(std::optional<LogSection>& section)
{
    if (!sections_detail::subset_opening(section, "FLOW"))
        return;
    const auto& o = mapfiles.flow_selection_options;
    // Under each heading come the captions of the options that are set. Entries 11 and 12 follow
    // as the bounds; entry 13 is not logged, since subset_load fills it from the flow totals.
    for (const FlowOptionFrame& frame : flow_option_frames) {
        log_key(to_upper(trim_blanks(frame.caption)));
        for (int i = frame.first; i <= frame.last; ++i)
            if (o[static_cast<std::size_t>(i)] != 0)
                log_text_value(flow_option_captions[i]);
    }
    log_key("SUBSET LOWER BOUND:");
    log_number_value(o[11]);
    log_key("SUBSET UPPER BOUND:");
    log_number_value(o[12]);
}

void undo_subset_dump(std::optional<LogSection>& section)
{
    // No section is opened for file kind "RST", even while the log is being written.
    if (!log_writing() || project.file_kind_code == "RST")
        return;
    section.emplace(sections_detail::undo_name);
    log_key("UNDO SUBSET OPTION:");
    log_text_value(trim_blanks(shell.current_command));
}

// Handles the section key by key, and the order of the keys matters. The option must precede the
// selection type, which depends on the file's flag; the method must precede the bounds, which go
// elsewhere for a flow selection; and the count must precede the list.
void subset_load()
{
    TraceFrame frame("subset_load");
    auto& flags = mapview.subset_type_flags;
    // Both type flags and the expand flag start at zero because the keys below only ever set them.
    // "MULTIPLE" with "AND" therefore needs no branch of its own.
    flags[1] = 0;
    mapview.subset_or_expand = 0;
    flags[0] = 0;
    // The subset flag of the file named by the option. It stays 0 when no option matches, and the
    // selection type is then taken as new.
    std::int16_t active = 0;
    int scale = -1;
    bool flow = false;
    auto& o = mapfiles.flow_selection_options;
    const auto bound = [](const std::string& key, const std::string& value) { return batch_single_of(key, value); };

    const bool read = section_read(sections_detail::subset_name, [&](const std::string& key) {
        if (key == "# SUBSET OPTION:") {
            const std::string value = trim_blanks(batch_value());
            const std::string upper = to_upper(value);
            const auto& slots = mapfiles.active_file_slots;
            if (upper.find("MAP") != std::string::npos) {
                selection.subset_table_file = sections_detail::map_attribute_table();
                active = slots[slot::map_file].subset_flag;
            } else if (upper.find("ORIGIN") != std::string::npos) {
                selection.subset_table_file = mapfiles.origin_file_path;
                active = slots[slot::origin_file].subset_flag;
            } else if (upper.find("DESTINATION") != std::string::npos) {
                selection.subset_table_file = mapfiles.destination_file_path;
                active = slots[slot::destination_file].subset_flag;
            }
            menubutton_dump(value);
        } else if (key == "# SUBSET METHOD:") {
            const std::string value = sections_detail::trim_leading(batch_value());
            // Only seven characters are kept, so "LOCATION" is stored as "LOCATIO", the form
            // subset_effe compares with.
            tables.select_method = value.substr(0, 7);
            const std::string method = trim_blanks(value);
            if (method == "MINIMUM" || method == "MAXIMUM" || method == "LOWPOS")
                flags[0] = -1;
            if (method == "FLOW") {
                flow = true;
                // Clears the choices, so that only captions named in this section count. The
                // bounds in entries 11 and 12 wait for their own keys.
                for (int i = 0; i <= 10; ++i)
                    o[static_cast<std::size_t>(i)] = 0;
            }
        } else if (key == "# SUBSET FIELD:") {
            mapview.attribute_field = sections_detail::trim_leading(batch_value()).substr(0, 25);
        } else if (key == "# NUMBER OF SELECTED OBJECTS:") {
            tables.selected_item_count = static_cast<std::int32_t>(std::nearbyint(bound(key, batch_value())));
        } else if (key == "# SUBSET LOWER BOUND:") {
            const std::string value = batch_value();
            // A word may stand in place of a number. It changes the method instead of the bound,
            // so cutoff_min keeps its earlier value here.
            const std::string upper = to_upper(trim_blanks(value));
            if (flow)
                o[11] = bound(key, value);
            else if (upper == "MINIMUM")
                tables.select_method = "RNGMIN";
            else if (upper == "LOWPOS")
                tables.select_method = "RNGLOW";
            else
                mapview.cutoff_min = bound(key, value);
        } else if (key == "# SUBSET UPPER BOUND:" || key == "# NUMBER OF OBJECTS:") {
            const std::string value = batch_value();
            // The method left by the lower bound decides the combined name: MINIMUM below and
            // MAXIMUM above give "RMINMAX", LOWPOS and MAXIMUM give "RLOWMAX", and a numeric lower
            // bound gives "RNGMAX". The lower bound must therefore be read first.
            const std::string method = trim_blanks(tables.select_method);
            if (flow)
                o[12] = bound(key, value);
            else if (to_upper(trim_blanks(value)) == "MAXIMUM")
                tables.select_method = method == "RNGMIN" ? "RMINMAX" : method == "RNGLOW" ? "RLOWMAX" : "RNGMAX";
            else
                mapview.cutoff_max = bound(key, value);
        } else if (key == "# LIST OF SELECTED OBJECTS:") {
            // The list ends at its count or at the next key line, whichever
            // comes first: a count larger than the list never eats the end line.
            selection.selection_list.clear();
            for (std::int32_t i = 0; i < tables.selected_item_count && batch_read_line(); ++i) {
                const std::string line = trim_blanks(project.batch_line);
                if (!line.empty() && line[0] == '#') {
                    // The line is put back so that it can still be read as the next key.
                    batch_unread_line();
                    break;
                }
                // The length test keeps a single quote mark from counting as both the opening and
                // the closing one. Text without a full pair is stored as it stands.
                const bool quoted = line.size() >= 2 && line.front() == '"' && line.back() == '"';
                selection.selection_list.push_back(quoted ? line.substr(1, line.size() - 2) : line);
            }
        } else if (key == "# SELECTION TYPE:") {
            const std::string value = to_upper(trim_blanks(batch_value()));
            // Only a file whose subset flag is -1 can have its selection narrowed or expanded. For
            // any other the logged type is ignored and the selection starts new.
            if (active == -1) {
                if (value == "NEW" || value == "SIMPLE")
                    flags[0] = -1;
                else if (value == "EXPAND")
                    mapview.subset_or_expand = -1;
            } else {
                flags[0] = -1;
            }
        } else if (key == "# COMBINATION METHOD:") {
            const std::string value = to_upper(batch_value());
            // Both words are looked for separately, so "NOT OR" sets both flags and "AND" sets
            // neither.
            if (value.find("NOT") != std::string::npos)
                flags[1] = -1;
            if (value.find("OR") != std::string::npos)
                mapview.subset_or_expand = -1;
        } else {
            // The remaining keys are compared with the frame headings, rebuilt the way
            // subset_flow_dump writes them. A key that fits none of them returns false.
            const FlowOptionFrame* found = nullptr;
            for (const FlowOptionFrame& f : flow_option_frames)
                if (key == "# " + to_upper(trim_blanks(f.caption)))
                    found = &f;
            if (!found)
                return false;
            // The caption "To or from selected tripends " ends in a blank that
            // the value line loses when it is read: compared without it.
            const std::string value = batch_value();
            // Only captions within the frame's own span are tried, so a caption from another frame
            // is refused.
            int match = -1;
            for (int i = found->first; i <= found->last; ++i)
                if (value == trim_right(flow_option_captions[i]))
                    match = i;
            // A value that names no option of its frame would leave the
            // frame without a choice: refused at its key.
            if (match < 0) {
                // Joins the choices as a phrase, such as "Included or Excluded", with commas
                // before the last pair in longer frames.
                std::string options;
                for (int i = found->first; i <= found->last; ++i)
                    options += std::string(i == found->first  ? ""
                                           : i == found->last ? " or "
                                                              : ", ") +
                               trim_right(flow_option_captions[i]);
                // An abort that is already set is not reported over. The key itself was known, so
                // the handler still returns true.
                if (!shell.abort_flag)
                    batch_value_invalid(key, value, "the option is " + options);
                return true;
            }
            o[static_cast<std::size_t>(match)] = -1;
            // The frame starting at 5 is "Scale bounds to". Its choice is remembered for entry 13,
            // and the flow menu mark set here lets the steps after the reading run.
            if (found->first == 5) {
                scale = match;
                mapfiles.selection_menu_checked[selection_menu::flow] = true;
            }
        }
        return true;
    });
    if (!read || shell.abort_flag)
        return;
    if (!mapfiles.selection_menu_checked[selection_menu::flow])
        return;
    for (std::size_t i = 0; i <= 10; ++i)
        mapfiles.flow_selection_options_edit[i] = o[i] != 0;
    // Runs before the switch below, which copies one of the flow totals. Without a flow file the
    // totals are used as they stand.
    if (!trim_blanks(mapfiles.flow_file_path).empty())
        flow_calc_stat();
    // Stores the total that the chosen caption names. With no scale choice read, scale is still -1
    // and entry 13 keeps its value.
    switch (scale) {
    case 5: o[13] = mapfiles.flow_total; break;
    case 6: o[13] = mapfiles.destination_total_max; break;
    case 7: o[13] = mapfiles.origin_total_max; break;
    case 8: o[13] = mapfiles.flow_size_max; break;
    default: break;
    }
}

void undo_subset_load()
{
    TraceFrame frame("undo_subset_load");
    section_read(sections_detail::undo_name, [](const std::string& key) {
        if (key != "# UNDO SUBSET OPTION:")
            return false;
        menubutton_dump(trim_blanks(batch_value()));
        return true;
    });
}

// Runs the selection by the method subset_load left, including the names it substitutes for bounds
// given as words. All range and extreme-value methods share one executor; a method with no branch,
// such as FLOW, starts nothing here.
void subset_effe()
{
    const std::string method = trim_blanks(tables.select_method);
    if (method == "RANDOM")
        return subset_random_effe();
    for (const char* code :
         {"RANGE", "MINIMUM", "MAXIMUM", "LOWPOS", "RNGMIN", "RNGLOW", "RNGMAX", "RLOWMAX", "RMINMAX"})
        if (method == code)
            return subset_range_effe();
    if (method == "LIST")
        return subset_list_effe();
    if (method == "LOCATIO")
        return subset_location_effe();
}

namespace sections_detail {
namespace {
// The constants exist for their initialisers, which tie each section name to its reader and its
// executor before the program needs them.
const bool subset_row = connect_section(subset_name, &subset_load, &subset_effe);
const bool undo_row = connect_section(undo_name, &undo_subset_load, [] { undo_subset_effe(); });
} // namespace
} // namespace sections_detail

} // namespace qv
