/*
 * Loads one location table and its full distance matrix into a SiteTable, then supplies the steps
 * a model run takes over it: field reading, catchment allocation, result storing, number texts and
 * set keys. site_table_open has to succeed first, because the allocation and storing steps and the
 * label functions rely on the n, labels and result field it fills. Vectors per site run from 1 to
 * n with slot 0 unused, while table records and the distance matrix count from 0. Failures travel
 * as false plus shell.abort_flag, which run_stopped reads together with the project's own abort
 * flag.
 */
#include "servicemodels/sitetable.h"

#include "access/catchregu.h"
#include "access/frame.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/report.h"
#include "project/state.h"
#include "servicewizard/servicemodel.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "tables/dbtable.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <limits>
#include <cmath>

namespace qv {

StringList SoluTree;
StringList ReadyList;

namespace sitetable_detail {
namespace {

// The constant exists for its initialiser, which registers the reset while statics are set up;
// both lists are defined above it and so are constructed by then.
const bool sitetable_registered = register_state_reset([] {
    SoluTree.clear();
    ReadyList.clear();
});

} // namespace
} // namespace sitetable_detail

void StringList::sort()
{
    std::sort(rows.begin(), rows.end());
}

// Returns false in every case, so a caller can report and leave in one statement: return
// model_refuse(...).
bool model_refuse(const std::string& reason)
{
    model_say(reason);
    shell.abort_flag = -1;
    return false;
}

std::string plain_number(double value)
{
    return plain_form(static_cast<float>(value));
}

std::string signed_number(double value)
{
    return signed_form(static_cast<float>(value));
}

// Unlike plain_number and signed_number this keeps the double and does not narrow it to a Single.
// Without the sign only a leading blank is dropped, so a minus survives.
std::string demand_number(double value, bool sign)
{
    const std::string text = print_form(value);
    return sign ? text : text.substr(text[0] == ' ' ? 1 : 0);
}

// The share is a fraction, so 0.125 gives 12.50%; the decimal point is fixed here whatever
// shell.decimal_separator holds.
std::string percent_text(double share)
{
    return format_pattern(share * 100, "##0.00", '.') + "%";
}

bool run_stopped()
{
    return shell.abort_flag != 0 || project.model_abort_flag != 0;
}

bool round_break()
{
    if (shell.io_mode != io::batch_windowless && shell.io_mode != 13 && shell.io_mode != 14)
        ui_driver().yield();
    return run_stopped();
}

// Record k, counted from 0, lands in slot k + 1. An unknown field leaves f negative, the loop
// never starts and the zeros stay; a value that field_single cannot give becomes 0 as well.
std::vector<double> site_field(const SiteTable& t, const std::string& field)
{
    std::vector<double> values(static_cast<std::size_t>(t.n) + 1, 0.0);
    const std::string name = trim_blanks(field);
    if (name.empty())
        return values;
    const dbase::Table table(t.table);
    const int f = table.field_index(name);
    for (std::int32_t k = 0; f >= 0 && k < t.n && k < table.record_count(); ++k)
        values[static_cast<std::size_t>(k) + 1] =
            field_single(table.fields()[static_cast<std::size_t>(f)], table.value(k, f), k + 1, table.path(), true)
                .value_or(0);
    return values;
}

bool site_table_open(SiteTable& t, const std::vector<std::string>& fields, bool weighted)
{
    t.table = path_expand(trim_blanks(mapfiles.destination_file_path));
    t.result_field = to_upper(trim_blanks(service.model_result_field));
    if (t.result_field.empty())
        return model_refuse("No result field given for the model run");
    std::vector<std::string> labels;
    {
        // The inner block ends this table's life before site_field opens the same path again for
        // the weights.
        const dbase::Table table(t.table);
        t.n = table.record_count();
        for (const dbase::Field& f : table.fields())
            if (to_upper(f.name).rfind("ZYXWVU", 0) == 0)
                return model_refuse("The location table holds the field " + f.name +
                                    "; fields beginning with ZYXWVU are the model's own, rename it first");
        for (const std::string& field : fields)
            if (!trim_blanks(field).empty() && table.field_index(trim_blanks(field)) < 0)
                return model_refuse("Field does not exist: " + trim_blanks(field));
        t.labels.assign(static_cast<std::size_t>(t.n) + 1, std::string());
        // Labels come from the first character field alone, hence the break; a table without one
        // keeps empty labels, and set keys built from them no longer tell sites apart.
        for (int f = 0; f < table.field_count(); ++f)
            if (table.fields()[static_cast<std::size_t>(f)].type == dbase::type::character) {
                for (std::int32_t k = 0; k < t.n; ++k) {
                    const dbase::Value v = table.value(k, f);
                    if (const auto* s = std::get_if<std::string>(&v))
                        t.labels[static_cast<std::size_t>(k) + 1] = trim_blanks(*s);
                }
                break;
            }
    }
    // The matrix is square with the same records on both sides, so both counts of the distance
    // table must equal n.
    if (mapfiles.origin_count != t.n || mapfiles.destination_count != t.n)
        return model_refuse("The distance table does not fit the location table");
    const std::string weight_field = trim_blanks(service.model_weight_field);
    t.weight = site_field(t, weighted ? weight_field : std::string());
    t.total = 0;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        double& w = t.weight[static_cast<std::size_t>(k)];
        // Negative weights count as 0, so 5, -2 and 3 total 8. Without a weight field each site
        // weighs 1 and the total is n.
        w = !weighted || weight_field.empty() ? 1.0 : std::max(0.0, w);
        t.total += w;
    }
    // An empty table ends here too, since its total stays 0.
    if (t.total <= 0)
        return model_refuse("Processing halted - weight field " + weight_field + " contains no positive values");
    // Every sum of weights the run makes would be infinite.
    if (t.total > std::numeric_limits<float>::max())
        return model_refuse("Field " + weight_field + " of " + path_filename(t.table) +
                            " holds values too large: together they pass the largest number a Single holds "
                            "(3.402823E+38)");
    t.reach = model.maximum_distance > 0 ? model.maximum_distance : distance.disttable_diameter;
    // The location table plays the client and the site role at once.
    model.run_row_count = t.n;
    model.run_col_count = t.n;
    model.target_table_path = mapfiles.destination_file_path;
    t.cells.assign(static_cast<std::size_t>(t.n) * static_cast<std::size_t>(t.n), 0.0f);
    return computed("site_table_open", [&] {
        // Fills the matrix row by row with the index that SiteTable::d uses: for n = 3, site 2 and
        // client 3 go to (2 - 1) * 3 + 3 - 1 = 5.
        CentreLists lists(CentreLists::Cells::by_client);
        for (std::int32_t c = 1; c <= t.n; ++c)
            for (std::int32_t k = 1; k <= t.n; ++k)
                t.cells[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(t.n) +
                        static_cast<std::size_t>(k - 1)] = lists.distance(c, k);
        lists.close();
        return true;
    });
}

// Hands demand and capacity to catchment_allocate through the shared model state, then moves the
// result's vectors into `a`. The model's own maximum distance is replaced for the call only and
// restored before the outcome is tested, so a failed allocation does not leave the temporary reach
// behind.
bool site_allocate(const SiteTable& t, const std::vector<double>& demand, const std::vector<double>& capacity,
                   float reach, Allocation& a)
{
    model.loc_array_a = location_column(demand);
    model.loc_array_c = location_column(capacity);
    const float saved_reach = model.maximum_distance;
    model.maximum_distance = reach;
    CatchmentResult r;
    const bool done = computed("catchment_allocate", [&] { return catchment_allocate(r); });
    model.maximum_distance = saved_reach;
    if (!done) {
        shell.abort_flag = -1;
        return false;
    }
    a.allocated = std::move(r.allocated);
    a.centre = std::move(r.centre);
    a.distance = std::move(r.distance);
    a.remaining = std::move(r.remaining);
    a.covered = 0;
    for (std::int32_t c = 1; c <= t.n; ++c)
        a.covered += a.allocated[static_cast<std::size_t>(c)];
    return true;
}

void site_store(const SiteTable& t, const std::vector<std::optional<double>>& values)
{
    std::vector<dbase::Value> cells(static_cast<std::size_t>(t.n) + 1);
    for (std::int32_t k = 1; k <= t.n; ++k)
        if (const auto& v = values[static_cast<std::size_t>(k)])
            cells[static_cast<std::size_t>(k)] = *v;
    // add_dbf_field takes the field's name from shared table settings, so slot 0 is borrowed for
    // this write and all three settings are put back afterwards.
    const auto saved_names = tables.result_field_names;
    const auto saved_flags = tables.result_field_flags;
    const auto saved_decimals = tables.result_field_decimals;
    tables.result_field_names[0] = t.result_field;
    tables.result_field_flags[0] = -1;
    tables.result_field_decimals[0] = 0;
    // A run the user stopped still stores the set it reached.
    const auto pending = project.model_abort_flag ? shell.abort_flag : std::int16_t{0};
    // Only a stop by the user lifts the abort flag for the write; the flag returns right after, so
    // callers still see the run as stopped. A failure of another kind keeps its flag throughout.
    if (pending)
        shell.abort_flag = 0;
    add_dbf_field(t.table, "Model Result", 0, cells, 0);
    if (pending)
        shell.abort_flag = pending;
    tables.result_field_names = saved_names;
    tables.result_field_flags = saved_flags;
    tables.result_field_decimals = saved_decimals;
}

// With capacities 4, 0, 0 and only site 2 marked as left, the values are 4, 0 and none, which
// keeps a vacated site distinct from one that was never used.
std::vector<std::optional<double>> capacity_values(const SiteTable& t, const std::vector<double>& capacity,
                                                   const std::vector<bool>& left)
{
    std::vector<std::optional<double>> values(static_cast<std::size_t>(t.n) + 1);
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const double c = capacity[static_cast<std::size_t>(k)];
        if (c != 0)
            values[static_cast<std::size_t>(k)] = c;
        else if (left[static_cast<std::size_t>(k)])
            values[static_cast<std::size_t>(k)] = 0.0;
    }
    return values;
}

std::string set_labels(const SiteTable& t, const std::vector<std::int32_t>& sites)
{
    std::string out;
    for (std::int32_t s : sites)
        out += (out.empty() ? "" : "/") + t.labels[static_cast<std::size_t>(s)];
    return out;
}

// Sorts the labels first, so sites 3 and 1 labelled C and A give A/C in either order, where
// set_labels keeps the order given and returns C/A.
std::string set_key(const SiteTable& t, const std::vector<std::int32_t>& sites)
{
    std::vector<std::string> labels;
    for (std::int32_t s : sites)
        labels.push_back(t.labels[static_cast<std::size_t>(s)]);
    std::sort(labels.begin(), labels.end());
    std::string out;
    for (const std::string& l : labels)
        out += (out.empty() ? "" : "/") + l;
    return out;
}

std::vector<std::int32_t> open_sites(const std::vector<double>& capacity)
{
    std::vector<std::int32_t> out;
    for (std::size_t k = 1; k < capacity.size(); ++k)
        if (capacity[k] != 0)
            out.push_back(static_cast<std::int32_t>(k));
    return out;
}

} // namespace qv
