/*
 * Ranks the observed trips of a flow file by distance: how many eligible counterparts the sort
 * index lists up to and including the actual trip end, and which eligible one comes first. The
 * menu item checks the flow file, and MainAnalTrip_Go requires a distance table too before it
 * fills the model settings. triprank_effe, registered as the command's executor, matches trip ends
 * to location numbers, ranks them through Ranker grouped by index line, and rebuilds the flow
 * table with up to four result fields. The steps share `model`, `mapfiles`, `tables` and `shell`,
 * so the settings must be in place before the executor runs.
 */
#include "flowstats/triprank.h"

#include "convert/state.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "flowstats/flowfile.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/openfile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/rebuild.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qv {

namespace triprank_detail {
namespace {

constexpr const char* triprank_caption = "Trip &End Ranking";
// The slots are told apart by number alone: 0 the trip's distance, 1 its rank, 2 the distance of
// the closest alternative, 3 that alternative's label. slot_field and value_of both switch on
// these numbers and must change together.
constexpr int slot_count = 4;

// The ranked side's locations by their number, with the first number of
// each label as the walk from the first row finds it (labels compared as
// exact texts).
struct Side {
    LocationIndex where;
    std::unordered_map<std::string, std::int32_t> number;
    explicit Side(const char* code) : where(location_index(code))
    {
        // emplace leaves a label that is already there alone, which is what keeps the first
        // number: labels A, B, A give A the number 1, not 3.
        for (std::int32_t k = 1; k <= where.count(); ++k)
            number.emplace(where.labels[static_cast<std::size_t>(k)], k);
    }
    // Gives 0 for an empty or unknown label; numbers start at 1, so 0 can't be mistaken for a
    // location.
    std::int32_t find(const std::string& label) const
    {
        if (label.empty())
            return 0;
        const auto it = number.find(label);
        return it == number.end() ? 0 : it->second;
    }
};

struct Ranking {
    float distance = 0; // of the actual trip end; -1 none
    // Below 1 there is no ranking, and value_of then leaves the rank, the closest distance and the
    // label empty. It is 0 when no eligible counterpart stands at or before the actual trip end.
    std::int32_t rank = -1;
    float closest = 0; // distance of the closest eligible alternative
    std::int32_t alternative = 0;
};

// One line of the sort index (a row's destinations or a column's origins
// in order of increasing distance), read once for all its flows: where each
// counterpart stands, how many eligible ones stand up to there, and the
// first eligible one.
struct IndexLine {
    // 0 marks a counterpart that the index line does not list.
    std::vector<std::int32_t> position;    // by counterpart number, from 1
    // Indexed by place in the line, not by counterpart number, so a lookup goes through `position`
    // first.
    std::vector<std::int32_t> eligible_to; // eligible entries up to each position
    std::vector<float> distances;          // by counterpart number
    std::int32_t first = 0;                // the first eligible counterpart, 0 none
};

// Holds one index line at a time and rereads whenever the line changes, so callers should ask for
// flows grouped by line_of. Row-wise, a line is an origin and its counterparts are the
// destinations; otherwise the two change places.
class Ranker {
public:
    Ranker(bool row_wise, std::int64_t rows, std::int64_t cols, const std::string& matrix_path,
           const std::string& index_path)
        : row_wise_(row_wise), rows_(rows), cols_(cols),
          matrix_(matrix_path, distfile::RecordFile::read_only, matrix_cellsize(rows, cols) == 4),
          index_(index_path, distfile::RecordFile::read_only)
    {
        // Two records precede the cells in both files. A table of 3 rows and 4 columns needs 14
        // records: row-wise, the last index line starts at (3 - 1) * 4 + 3 = 11 and ends at 14.
        const std::int64_t cells = rows * cols + 2;
        if (matrix_.records() < cells || index_.records() < cells)
            distfile::raise_damaged(matrix_.records() < cells ? matrix_path : index_path,
                                    "its size does not fit the matrix dimensions");
        const std::int64_t n = row_wise ? cols : rows;
        // Without a destination field every counterpart is eligible. With one, all start as
        // ineligible, and only those whose loc_array_c entry holds a double above 0 are let in;
        // entries of another type or past the array's end stay out.
        const bool capacity = !trim_blanks(tables.model_destination_field).empty();
        eligible_.assign(static_cast<std::size_t>(n) + 1, !capacity);
        for (std::int64_t e = 1; capacity && e <= n; ++e) {
            const auto at = static_cast<std::size_t>(e);
            if (at < model.loc_array_c.size())
                if (const double* v = std::get_if<double>(&model.loc_array_c[at]))
                    eligible_[at] = *v > 0;
        }
    }

    // The line a flow from origin j to destination l is ranked along.
    std::int32_t line_of(std::int32_t j, std::int32_t l) const { return row_wise_ ? j : l; }

    // The ranking of origin j's trip to destination l: the eligible
    // counterparts met in index order up to and including the actual one.
    Ranking rank(std::int32_t j, std::int32_t l)
    {
        const IndexLine& at = load(line_of(j, l));
        const auto actual = static_cast<std::size_t>(row_wise_ ? l : j);
        Ranking r;
        const std::int32_t k = at.position[actual];
        if (k == 0)
            return r; // not listed: unmatched
        // Taken before the rank is looked at, so a trip to an ineligible counterpart still gets
        // its distance.
        r.distance = at.distances[actual];
        r.rank = at.eligible_to[static_cast<std::size_t>(k)];
        if (r.rank >= 1) {
            r.alternative = at.first;
            r.closest = at.distances[static_cast<std::size_t>(at.first)];
        }
        return r;
    }

private:
    // The reference returned is to the one cached line and its contents change with the next load
    // of another line.
    const IndexLine& load(std::int32_t line)
    {
        if (line == line_number_)
            return line_;
        const std::int64_t n = row_wise_ ? cols_ : rows_;
        const auto size = static_cast<std::size_t>(n) + 1;
        std::vector<std::int32_t> entries(static_cast<std::size_t>(n));
        index_.get((line - 1) * n + 3, entries.data(), n);
        line_.distances.assign(size, 0);
        // A row's cells lie side by side and come in one read, stored from element 1 so that the
        // counterpart number is the subscript. A column's cells lie a row apart and need a read
        // for each row.
        if (row_wise_) {
            matrix_.get(distfile::cell_record(line, 1, cols_), line_.distances.data() + 1, cols_);
        } else {
            for (std::int64_t r = 1; r <= rows_; ++r)
                line_.distances[static_cast<std::size_t>(r)] = matrix_.get(distfile::cell_record(r, line, cols_));
        }
        line_.position.assign(size, 0);
        line_.eligible_to.assign(size, 0);
        line_.first = 0;
        std::int32_t m = 0;
        for (std::size_t k = 1; k <= entries.size(); ++k) {
            const std::int32_t e = entries[k - 1];
            // The entry is used as a subscript just below, so a number outside 1 to n has to stop
            // the run here.
            if (e < 1 || e > n)
                distfile::raise_damaged(index_.path(), "the sort index lists counterpart " + std::to_string(e) +
                                                           " on line " + std::to_string(line));
            // The order of the tests matters: `m` grows only for an entry that is eligible and has
            // a distance of 0 or more, and the first such entry becomes `first`.
            const auto at = static_cast<std::size_t>(e);
            // A counterpart without a path is no alternative.
            if (eligible_[at] && line_.distances[at] >= 0 && ++m == 1)
                line_.first = e;
            // A counterpart listed twice keeps its earlier place.
            if (line_.position[at] == 0)
                line_.position[at] = static_cast<std::int32_t>(k);
            line_.eligible_to[k] = m;
        }
        line_number_ = line;
        return line_;
    }

    bool row_wise_;
    std::int64_t rows_, cols_;
    distfile::MatrixFile matrix_;
    distfile::IndexFile index_;
    std::vector<bool> eligible_;
    std::int32_t line_number_ = 0;
    IndexLine line_;
};

// A result field name: blanks as "_", the first 9 characters, capitals.
std::string slot_name(std::size_t k)
{
    // Outer blanks go before the inner ones become underscores: " Trip Distance " gives TRIP_DIST.
    // A blank name gives an empty text, which triprank_effe treats as a slot switched off.
    return to_upper(blanks2underscore(trim_blanks(tables.result_field_names[k])).substr(0, 9));
}

// Rank is a whole number and the label a text of 32 characters; both distances fall to the
// default, a double.
dbase::Field slot_field(std::size_t k, const std::string& name)
{
    switch (k) {
    case 1: return dbase::field_for_dao(name, dbase::dao::long_integer, 4);
    case 3: return dbase::character_field(name, 32);
    default: return dbase::field_for_dao(name, dbase::dao::double_, 8);
    }
}

// Halves go away from zero: 2.375 with 1 decimal is scaled to 23.75, rounded to 24 and returned as
// 2.4.
double rounded(float value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(static_cast<double>(value) * scale) / scale;
}

} // namespace
} // namespace triprank_detail

void MainAnalTrip_Go()
{
    TraceFrame frame("QUORGO:MainAnalTrip_Go");
    menubutton_dump(triprank_detail::triprank_caption);
    const std::string start = "In order to perform 'Trip End Ranking' you must activate a ";
    const bool flows = !trim_blanks(mapfiles.flow_file_path).empty();
    const bool table = !trim_blanks(mapfiles.distance_table_path).empty();
    if (!flows && !table)
        message_wait(start + "Distance Table and a Flow File in your project!", kind::at);
    else if (!table)
        message_wait(start + "Distance Table in your project!", kind::at);
    else if (!flows)
        message_wait(start + "Flow File in your project!", kind::at);
    else {
        quorparam_set();
        if (shell.abort_flag == 0) {
            // triprank_effe reads the flow file by the names in `model`, not by those in
            // flow_fields, so they are copied over here.
            model.origin_ref_field = trim_blanks(flow_fields.origin_ref_field);
            model.destination_ref_field = trim_blanks(flow_fields.destination_ref_field);
            // Row-wise over every destination until the direction dialog
            // sets its own.
            models_defaults();
            models_set();
        }
    }
    // Cleared whichever branch ran, so that an abort here does not carry over into the next
    // command.
    shell.abort_flag = 0;
    statusbar_change(prompt::idle);
}

void triprank_effe()
{
    // A failure names the flow file, which is then left as it was.
    const std::string flow_path = path_expand(trim_blanks(mapfiles.flow_file_path));
    LongOperation wait;
    guarded(
        "triprank_effe",
        [&] {
            const MapfilesState& m = mapfiles;
            std::array<std::string, triprank_detail::slot_count> names;
            bool any = false;
            // From here on an empty name means the slot is off, whether its flag is 0 or its name
            // is blank.
            for (std::size_t k = 0; k < triprank_detail::slot_count; ++k) {
                if (tables.result_field_flags[k] != 0)
                    names[k] = triprank_detail::slot_name(k);
                any = any || !names[k].empty();
            }
            tables.rewrite_table_base = extension_strip(flow_path);
            if (!any)
                return;
            wait.open("Trip End Ranking procedure running...");
            for (std::size_t k = 0; k < triprank_detail::slot_count; ++k)
                if (!names[k].empty())
                    series_begin(static_cast<std::int32_t>(k));

            // Destinations are ranked for a fixed origin only when the target table is the
            // destination file and providers_travel_flag is 0; in every other case origins are
            // ranked for a fixed destination. The choice also picks the index file, .015 or .014,
            // and the side that supplies the labels.
            const bool row_wise =
                names_one_file(model.target_table_path, m.destination_file_path) && model.providers_travel_flag == 0;
            const std::string matrix_path = path_expand(trim_blanks(m.distance_table_path));
            const std::string base = extension_strip(matrix_path);
            distance.disttable_base_path = base;
            triprank_detail::Ranker ranker(row_wise, m.origin_count, m.destination_count, matrix_path,
                                           base + (row_wise ? ".015" : ".014"));
            const triprank_detail::Side origins(rc_code::origin);
            const triprank_detail::Side destinations(rc_code::destination);
            const triprank_detail::Side& ranked = row_wise ? destinations : origins;

            // Every record's trip ends first; then the rankings line by line,
            // each line of the index read once; the table is rewritten after.
            std::vector<std::pair<std::int32_t, std::int32_t>> ends;
            for_each_flow(flow_path, std::string(), model.origin_ref_field, model.destination_ref_field,
                          [&](std::int32_t, std::int32_t, const FlowRecord& flow) {
                              const std::int32_t l = destinations.find(flow.destination);
                              const std::int32_t j = l > 0 ? origins.find(flow.origin) : 0;
                              // A number beyond the table's dimensions counts as unmatched, since
                              // Ranker would otherwise read past the end of its line.
                              const bool matched = j > 0 && l > 0 && j <= m.origin_count && l <= m.destination_count;
                              // Unmatched flows are entered too, as 0 and 0, because a flow's
                              // place in `ends` later serves as its record number in value_of.
                              ends.emplace_back(matched ? j : 0, matched ? l : 0);
                              return true;
                          });
            std::vector<std::int32_t> order;
            for (std::size_t v = 0; v < ends.size(); ++v)
                if (ends[v].first > 0)
                    order.push_back(static_cast<std::int32_t>(v));
            std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
                return ranker.line_of(ends[static_cast<std::size_t>(a)].first,
                                      ends[static_cast<std::size_t>(a)].second) <
                       ranker.line_of(ends[static_cast<std::size_t>(b)].first,
                                      ends[static_cast<std::size_t>(b)].second);
            });
            // An entry left without a value is an unmatched flow, whose result fields stay empty.
            std::vector<std::optional<triprank_detail::Ranking>> results(ends.size());
            const auto total = static_cast<std::int32_t>(order.size());
            for (std::int32_t done = 0; done < total; ++done) {
                const auto v = static_cast<std::size_t>(order[static_cast<std::size_t>(done)]);
                results[v] = ranker.rank(ends[v].first, ends[v].second);
                std::int32_t shown = done + 1;
                progress_count(shown, total);
            }

            const dbase::Table old(flow_path);
            std::vector<dbase::RebuildField> fields;
            std::vector<int> slot_of; // the slot of each new field, -1 taken over
            std::array<bool, triprank_detail::slot_count> placed{};
            for (int i = 0; i < old.field_count(); ++i) {
                const std::string& name = old.fields()[static_cast<std::size_t>(i)].name;
                // An old field with the name of a chosen slot is replaced where it stands, with
                // the slot's type and no source field (-1); the others are carried over from field
                // i.
                int slot = -1;
                for (std::size_t k = 0; k < triprank_detail::slot_count && slot < 0; ++k)
                    if (!names[k].empty() && !placed[k] && dbase::same_name(name, names[k]))
                        slot = static_cast<int>(k);
                if (slot >= 0) {
                    placed[static_cast<std::size_t>(slot)] = true;
                    fields.push_back({triprank_detail::slot_field(static_cast<std::size_t>(slot), name), -1});
                } else {
                    dbase::Field copy = old.fields()[static_cast<std::size_t>(i)];
                    copy.name = clean_field_name(copy.name);
                    fields.push_back({copy, i});
                }
                slot_of.push_back(slot);
            }
            // Slots that met no old field go to the end. slot_of must grow in step with `fields`:
            // old fields ORIG, DEST, RANK with the slots RANK and DIST give ORIG, DEST, RANK, DIST
            // and slot_of -1, -1, 1, 0.
            for (std::size_t k = 0; k < triprank_detail::slot_count; ++k) {
                if (!names[k].empty() && !placed[k]) {
                    fields.push_back({triprank_detail::slot_field(k, names[k]), -1});
                    slot_of.push_back(static_cast<int>(k));
                }
            }
            tables.table_record_count = old.record_count();
            tables.table_field_count = static_cast<std::int32_t>(fields.size());
            const auto value_of = [&](std::int32_t record, int field) -> dbase::Value {
                const auto& result = results.at(static_cast<std::size_t>(record));
                const int slot = slot_of[static_cast<std::size_t>(field)];
                if (!result)
                    return {};
                const triprank_detail::Ranking& r = *result;
                // A field taken over has slot -1; the max only keeps the subscript in range.
                const int decimals = tables.result_field_decimals[static_cast<std::size_t>(std::max(slot, 0))];
                switch (slot) {
                case 0:
                    // A negative distance means no path and is written as an empty value, not as a
                    // number.
                    return r.distance < 0 ? dbase::Value{}
                                          : dbase::Value{triprank_detail::rounded(r.distance, decimals)};
                case 1: return r.rank < 1 ? dbase::Value{} : dbase::Value{static_cast<double>(r.rank)};
                case 2:
                    return r.rank < 1 ? dbase::Value{} : dbase::Value{triprank_detail::rounded(r.closest, decimals)};
                default:
                    // A rank of 1 or more implies that an eligible counterpart was found, so
                    // `alternative` is a real location number here.
                    return r.rank < 1 ? dbase::Value{}
                                      : dbase::Value{ranked.where.labels[static_cast<std::size_t>(r.alternative)]};
                }
            };
            std::int32_t count = old.record_count();
            // The progress callback returns false once abort_flag is set, which tells
            // rebuild_table to stop. The slots count as written only if series_rewrite reports
            // success.
            const bool complete = series_rewrite(flow_path, [&] {
                return dbase::rebuild_table(old, fields, value_of, [&](std::int32_t done) {
                    progress_count(done, count);
                    return shell.abort_flag == 0;
                });
            });
            for (std::size_t k = 0; k < triprank_detail::slot_count; ++k)
                if (!names[k].empty())
                    tables.slot_written[k] = complete;
            wait.close();
            add_dbf_report(3);
        },
        [] {}, FailureReport{std::nullopt, flow_path});
}

namespace triprank_detail {
namespace {

// The constant exists for its initialiser, which ties triprank_effe to the command at program
// start. The caption is the key and must be the same text that MainAnalTrip_Go passes on.
const bool rank_row = [] {
    model_command(triprank_caption).executor = &triprank_effe;
    return true;
}();

const bool rank_item = connect_menu_command("MainAnalTrip", [](int) {
    Flowfile_check();
    // An abort during the check ends the command here, with the flag cleared for the next one.
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        return;
    }
    tables.field_source_file = mapfiles.flow_file_path;
    MainAnalTrip_Go();
});

} // namespace
} // namespace triprank_detail

} // namespace qv
