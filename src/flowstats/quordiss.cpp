/*
 * Fills the field dialog for Aggregate Flows and the Dissolve commands and stores what the user
 * picks. quordiss_init looks at the current command, loads one table or two into the sides and
 * sets the starting choice; CBok_Click later turns the chosen entries into
 * flowstats.attribute_field and aggregation_field. The outcome travels in shell.abort_flag: 0
 * after OK, -1 after Cancel. Entries containing "[" are placeholders and count as no choice, so
 * both list headings must keep their bracket.
 */
#include "flowstats/quordiss.h"

#include "flowstats/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

namespace qv {

namespace quordiss_detail {
namespace {

constexpr const char* none_entry = "[None]";
constexpr const char* select_entry = "[!Select...]";

void fill_side(QuorDissSide& side, const std::string& frame, const std::string& path)
{
    side.frame = frame;
    side.fields.clear();
    // The heading goes in before the fields, so list index 0 means no field and the table's first
    // field has index 1.
    side.fields.add(none_entry);
    side.fields.list_index = 0;
    // Without a path the side shows just its frame and "[None]"; no table is opened.
    if (trim_blanks(path).empty())
        return;
    const dbase::Recordset table = data_table_open(path);
    const std::string full = path_expand(trim_blanks(path));
    side.folder = path_directory(full);
    side.file_name = path_filename(full);
    side.record_count = std::to_string(table.record_count());
    side.field_count = std::to_string(table.field_count());
    for (const dbase::Field& field : table.fields())
        side.fields.add(field.name);
}

} // namespace
} // namespace quordiss_detail

void QuorDissForm::CBok_Click()
{
    // The dissolve use ends inside this block, because its destination side was never filled.
    if (dissolve_use) {
        const std::string field = origin.fields.selected();
        if (field.empty() || field.find('[') != std::string::npos) {
            message_wait("Please try again: First select attribute field to dissolve on", kind::retry);
            // Returning without close() keeps the form open, which lets the view stay up for
            // another try.
            return;
        }
        flowstats.attribute_field = trim_blanks(field).substr(0, 25);
        shell.abort_flag = 0;
        close();
        return;
    }
    const std::string o = origin.fields.selected();
    const std::string d = destination.fields.selected();
    const bool o_none = o.empty() || o.find('[') != std::string::npos;
    const bool d_none = d.empty() || d.find('[') != std::string::npos;
    if (o_none && d_none) {
        message_wait("Please try again: Select at least one attribute field for aggregation", kind::retry);
        return;
    }
    // A side without a choice is stored as the text "[None]" and not as an empty string; one side
    // may be none, but not both.
    flowstats.attribute_field = trim_blanks(o_none ? std::string(quordiss_detail::none_entry) : o).substr(0, 25);
    flowstats.aggregation_field = trim_blanks(d_none ? std::string(quordiss_detail::none_entry) : d).substr(0, 25);
    shell.abort_flag = 0;
    close();
}

void QuorDissForm::CBcancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void quordiss_init(QuorDissForm& form)
{
    guarded("quordiss_init", [&] {
        const std::string command = to_lower(trim_blanks(shell.current_command));
        const bool boundaries = command == caption2command(std::string_view("&Boundaries"));
        if (boundaries || command == caption2command(std::string_view("&Pseudo Nodes"))) {
            form.dissolve_use = true;
            form.Caption =
                boundaries ? "Dissolve boundaries on common attribute" : "Dissolve pseudonodes on common attribute";
            tables.field_source_file =
                data_table_path(attribute_table_name(path_expand(trim_blanks(mapfiles.map_file_path)), boundaries));
            // Only the text of entry 0 is replaced, after fill_side has put it there, so the field
            // indexes do not shift.
            quordiss_detail::fill_side(form.origin, "Map File Information", tables.field_source_file);
            // The placeholder heads the list; the previous choice stays.
            form.origin.fields.items.front() = quordiss_detail::select_entry;
            form.origin.fields.list_index = 0;
            const auto& items = form.origin.fields.items;
            // Starts at 1 to pass over the placeholder. The comparison ignores case; if no field
            // matches the earlier choice, index 0 stays and OK asks for a field.
            for (std::size_t i = 1; i < items.size(); ++i)
                if (to_upper(items[i]) == to_upper(trim_blanks(flowstats.attribute_field)))
                    form.origin.fields.list_index = static_cast<int>(i);
            return;
        }
        form.Caption = "Aggregate Current Flow File";
        tables.field_source_file = mapfiles.origin_file_path;
        shell.target_table_path = mapfiles.destination_file_path;
        quordiss_detail::fill_side(form.origin, "Origin File Information", mapfiles.origin_file_path);
        quordiss_detail::fill_side(form.destination, "Destination File Information", mapfiles.destination_file_path);
    });
}

} // namespace qv
