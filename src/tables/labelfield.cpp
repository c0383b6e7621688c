// Writing label fields.
#include "tables/labelfield.h"

#include "tables/dbtable.h"
#include "shell/longops.h"
#include "shell/quorextend.h"
#include "tables/rebuild.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/run_error.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>

namespace qv {

// Checks the request, then has the table rebuilt with one extra text column. The column is passed
// to `rebuild_with_cells` as a pool of encoded labels (`cells`) plus a function giving each
// record's place in that pool, so no text is made per record. Nothing is written when the slot is
// not flagged or an abort is pending.
void add_dbf_label(const std::string& table_path, const std::string& description, std::int32_t slot,
                   const std::vector<std::int32_t>& assignment, const std::string& label_table_path)
{
    (void)description; // shown by the callers' own texts, not stored
    guarded("add_dbf_label", [&] {
        LongOperation wait;
        // Must come before `slot` is used as an index into the flag and written arrays below.
        if (slot < 0 || slot >= result_slot_count)
            raise_error(err::subscript_out_of_range, "Result slot " + std::to_string(slot) + " does not exist");
        const std::string T = file_lookup_nocase(path_expand(table_path));
        const std::string L = file_lookup_nocase(path_expand(label_table_path));
        auto opened = std::make_shared<const dbase::Table>(L);
        const dbase::Table old(T);
        // Labels of the table written (a model's sites among its clients)
        // are read through `old`: a second reader of the held bytes would
        // make their fill in place copy them first.
        const bool same = opened->held() && opened->held() == old.held();
        if (same)
            opened.reset();
        // `labels` refers into `old` or into `*opened`; both must live until the rewrite ends,
        // because the cells are looked up while it runs.
        const dbase::Table& labels = same ? old : *opened;
        tables.field_dao_type = dbase::dao::text;
        tables.field_dao_size = label_field_width;
        trace_at(200);
        // Only a slot flagged -1 is written. The field type and size above are set in the shared
        // state even when this returns.
        if (tables.result_field_flags[static_cast<std::size_t>(slot)] != -1)
            return;
        series_begin(slot);
        const std::string N = result_field_name(slot);
        tables.written_field_name = N;
        trace_at(700);
        // `value_of` takes the label out as a string, so any other field type has to be refused
        // before the first record is read.
        if (labels.fields()[0].type != dbase::type::character)
            raise_error(err::type_mismatch,
                        "The first field of " + path_filename(L) + " holds no labels: it is not a text field");

        // A pending abort writes nothing and stays pending (before the wait
        // text, which clears the flag).
        if (shell.abort_flag != 0)
            return;
        wait.open("Writing field " + N + " to file " + trim_blanks(T) + "...");
        trace_at(800);

        trace_at(1050);
        shell.error_detail_text = T;
        const std::int32_t count = old.record_count();
        // Element 0 is unused, so a table of 3 records needs 4 elements. The comparison is made in
        // 64 bits so that adding 1 cannot overflow.
        if (static_cast<std::int64_t>(assignment.size()) < static_cast<std::int64_t>(count) + 1)
            raise_error(err::subscript_out_of_range,
                        "The assignment covers " + std::to_string(assignment.empty() ? 0 : assignment.size() - 1) +
                            " records, the table " + path_filename(T) + " holds " + std::to_string(count));

        auto value_of = [&](std::int32_t v) -> dbase::Value {
            trace_at(1300);
            const std::int32_t x = assignment[static_cast<std::size_t>(v)];
            if (x <= 0)
                return std::string("No Allocation");
            if (x > labels.record_count())
                raise_error(err::subscript_out_of_range, "Record " + std::to_string(v) + " is assigned to record " +
                                                             std::to_string(x) + " of " + path_filename(L) +
                                                             ", which holds " + std::to_string(labels.record_count()));
            const dbase::Value label = labels.value(x - 1, 0);
            // A Null label stays Null in the new field; "No Allocation" is kept for records with
            // no assignment.
            if (dbase::is_null(label))
                return {};
            std::string text = std::get<std::string>(label);
            // Cut before trimming, so that blanks left at the end by the cut go as well.
            if (text.size() > label_field_width)
                text.resize(label_field_width);
            return trim_right(text);
        };
        // Each label is encoded once, when a record first takes it: the
        // records of one centre share its cell.
        const dbase::Field field = dbase::character_field(N, label_field_width);
        std::string cells;
        // Indexed by label record number, with element 0 for "No Allocation"; -1 means not yet
        // encoded.
        std::vector<std::int32_t> cell_of(static_cast<std::size_t>(labels.record_count()) + 1, -1);
        const auto cell = [&](std::int32_t v) {
            // Negative numbers count as 0, so all unassigned records share one cell.
            const std::int32_t x = std::max(assignment[static_cast<std::size_t>(v)], 0);
            // The range test protects the lookup only. A number beyond the label table goes on to
            // `value_of`, which raises the error before `cell_of` is written.
            if (x <= labels.record_count() && cell_of[static_cast<std::size_t>(x)] >= 0)
                return cell_of[static_cast<std::size_t>(x)];
            cells += dbase::encode_value(field, value_of(v));
            // The cell's position in `cells`, counted from 0: after the second label 64 / 32 - 1 =
            // 1. This needs every encoded value to be exactly `label_field_width` bytes long.
            cell_of[static_cast<std::size_t>(x)] = static_cast<std::int32_t>(cells.size() / label_field_width - 1);
            return cell_of[static_cast<std::size_t>(x)];
        };
        const bool complete = series_rewrite(T, [&] { return rebuild_with_cells(old, field, cells, cell); });
        trace_at(1420);
        dbtable_unload();
        // The slot counts as written only when the rewrite reports completion; the unload above
        // happens in either case.
        if (complete)
            tables.slot_written[static_cast<std::size_t>(slot)] = true;
        trace_at(1500);
        wait.close();
    });
}

} // namespace qv
