/*
 * Feeds the flow commands with records and locations. for_each_flow resolves the field names once
 * and hands each record to the caller's visitor, which can turn the labels into location numbers
 * with a LocationIndex. Building that index walks the shared rc_table twice and leaves it set to
 * the ldex index. The remaining functions are small text helpers.
 */
#include "flowstats/flowfile.h"

#include "mapfiles/datatable.h"
#include "mapfiles/rcdata.h"
#include "platform/dbase.h"
#include "platform/run_error.h"
#include "shell/paths.h"
#include "shell/text.h"
#include "tables/state.h"

namespace qv {

std::int32_t for_each_flow(const std::string& path, const std::string& size_field, const std::string& origin_field,
                           const std::string& destination_field,
                           const std::function<bool(std::int32_t, std::int32_t, const FlowRecord&)>& visit)
{
    dbase::Recordset file = data_table_open(path);
    const dbase::Table& table = file.table();
    int index[3] = {};
    const std::string names[3] = {trim_blanks(size_field), trim_blanks(origin_field), trim_blanks(destination_field)};
    for (int k = 0; k < 3; ++k) {
        // Only the size field may be left blank; -1 marks it, and every size then reads as 0.
        if (k == 0 && names[k].empty()) {
            index[k] = -1;
            continue;
        }
        index[k] = table.field_index(names[k]);
        if (index[k] < 0)
            dbase::raise_field_missing(names[k], table.path());
    }
    const std::int32_t n = table.record_count();
    FlowRecord flow;
    for (std::int32_t r = 0; r < n; ++r) {
        flow.size = index[0] < 0 ? 0.0f : field_value_single(table, r, index[0]);
        flow.origin = trim_right(value_text(table.value(r, index[1])));
        flow.destination = trim_right(value_text(table.value(r, index[2])));
        if (!visit(r + 1, n, flow))
            break;
    }
    // The count of the whole table, even when the visitor stopped early.
    return n;
}

std::int32_t LocationIndex::find(const std::string& label) const
{
    // The keys were made with rc_text_key, so the label must pass through it too.
    const auto it = by_key.find(rc_text_key(label));
    return it == by_key.end() ? 0 : it->second;
}

LocationIndex location_index(const char* code)
{
    LocationIndex index;
    index.labels.emplace_back();
    index.selected.push_back(false);
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode != code || !row.Iorder || *row.Iorder < 1)
            continue;
        const auto at = static_cast<std::size_t>(*row.Iorder);
        // Sized by the highest number met: Iorder 1 and 4 give five entries and a count() of 4,
        // with the gaps blank and unselected.
        if (at >= index.labels.size()) {
            index.labels.resize(at + 1);
            index.selected.resize(at + 1, false);
        }
        index.labels[at] = row.Label;
        index.selected[at] = row.selectcode;
    }
    // The first row of a label in index order, as a seek on ldex finds it.
    rc_table.set_index(RcIndex::ldex);
    // emplace leaves an existing key alone, so later rows with the same label do not replace the
    // first.
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode == code && row.Iorder && *row.Iorder >= 1)
            index.by_key.emplace(rc_text_key(row.Label), *row.Iorder);
    }
    return index;
}

std::string flow_table_matrix(const std::string& flow_table_path)
{
    std::string file = path_expand(trim_blanks(flow_table_path));
    if (to_lower(file.substr(file.size() >= 4 ? file.size() - 4 : 0)) != ".013")
        file = extension_strip(file) + ".013";
    return file;
}

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

std::string database_kind()
{
    // Drops the last character of the connect string; an empty one is left alone, since pop_back
    // on it is undefined.
    std::string kind_text = trim_blanks(tables.dbase_connect_string);
    if (!kind_text.empty())
        kind_text.pop_back();
    return kind_text;
}

} // namespace qv
