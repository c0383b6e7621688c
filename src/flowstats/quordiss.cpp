#include "flowstats/quordiss.h"

#include "flowstats/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

namespace qv {

namespace {

constexpr const char* none_entry = "[None]";

void fill_side(QuorDissSide& side, const std::string& frame, const std::string& path)
{
    side.frame = frame;
    side.fields.clear();
    side.fields.add(none_entry);
    side.fields.list_index = 0;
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

void QuorDissForm::CBok_Click()
{
    const std::string o = origin.fields.selected();
    const std::string d = destination.fields.selected();
    const bool o_none = o.empty() || o.find('[') != std::string::npos;
    const bool d_none = d.empty() || d.find('[') != std::string::npos;
    if (o_none && d_none) {
        message_wait("Please try again: Select at least one attribute field for aggregation", kind::retry);
        return;
    }
    flowstats.attribute_field = trim_blanks(o_none ? std::string(none_entry) : o).substr(0, 25);
    flowstats.aggregation_field = trim_blanks(d_none ? std::string(none_entry) : d).substr(0, 25);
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
        tables.field_source_file = mapfiles.origin_file_path;
        shell.target_table_path = mapfiles.destination_file_path;
        fill_side(form.origin, "Origin File Information", mapfiles.origin_file_path);
        fill_side(form.destination, "Destination File Information", mapfiles.destination_file_path);
    });
}

} // namespace qv
