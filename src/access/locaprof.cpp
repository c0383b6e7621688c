/*
 * Computes and shows, for one location at a time, how the other side's weight spreads over 40
 * distance classes. The executor checks the total weight, prepares a display form and opens the
 * target table for the selection dialog. Each Ok there turns the chosen object into a record
 * number, walks that centre's list, and fills a copy of the display form with the shares and then
 * their running sums. The opened table and `model.graph_done_flag` are shared by both windows:
 * Done unloads the table and raises the flag, so the executor does not unload it again.
 */
#include "access/locaprof.h"

#include "access/catprof.h"
#include "access/frame.h"
#include "cosmetics/savewindow.h"
#include "distance/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/ui_presence.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"

#include <cmath>

namespace qv {

// The shares add up to less than 100 when locations are unconnected or lie beyond the diameter. A
// total of 0 gives all zeros instead of a division by 0.
DistanceClasses location_classes(const std::vector<float>& distances, const std::vector<double>& weights, double total,
                                 float diameter)
{
    DistanceClasses classes{};
    if (total == 0)
        return classes;
    for (std::size_t j = 0; j < distances.size() && j < weights.size(); ++j) {
        const float d = distances[j];
        if (d < 0)
            continue; // not connected: not near at all
        // The factor 39.999 instead of 40 keeps a distance equal to the diameter in class 40. With
        // a diameter of 200, distance 100 gives floor(19.9995) + 1 = 20, distance 200 gives 40,
        // and distance 201 gives 41, which the next test leaves out.
        const int c = diameter > 0 ? static_cast<int>(std::floor(d * 39.999 / diameter)) + 1 : 1;
        if (c >= 1 && c <= 40)
            classes[static_cast<std::size_t>(c)] += static_cast<float>(100 * weights[j] / total);
    }
    return classes;
}

std::optional<float> freq_distrib(DistanceClasses& classes, double total_weight, float capacity)
{
    classes[0] = 0;
    // The running sum comes before the test for zeros, so the caller gets cumulative classes even
    // when no coefficient is returned.
    for (std::size_t j = 1; j <= 40; ++j)
        classes[j] += classes[j - 1];
    if (total_weight == 0 || capacity == 0)
        return std::nullopt;
    // The capacity as a percentage of the total, comparable with the classes. Total 200 and
    // capacity 50 give p = 25. If the cumulative share is 10 in classes 1 to 20 and 30 after that,
    // s = 20 * 10 + 20 * 25 = 700 and the coefficient is 200 * 700 / (50 * 40) = 70.
    const auto p = static_cast<float>(capacity * 100 / total_weight);
    double s = 0;
    for (std::size_t k = 1; k <= 40; ++k)
        s += p < classes[k] ? p : classes[k];
    auto coefficient = static_cast<float>(static_cast<float>(total_weight) * s / (capacity * 40.0));
    // Even the last cumulative share stays below the capacity; the sign tells this apart, while
    // the size still shows how much was gathered and how near.
    if (p > classes[40])
        coefficient = -coefficient;
    return coefficient;
}

namespace locaprof_detail {
namespace {

const char* const profile_command = "&Location Profiles (Individual)";
// "Set options - click the 'Cancel' or 'Ok' button when done"
constexpr int set_options = 18;

std::string series_name()
{
    const std::string field = trim_blanks(tables.model_origin_field);
    return field.empty() ? "Frequency" : field;
}

// A record's value as the object list shows it.
std::string object_text(const dbase::Value& value)
{
    return dbase::is_null(value) ? std::string("[Null]") : value_text(value);
}

} // namespace
} // namespace locaprof_detail

// `done` makes CbOK_Click close the selection dialog too, whereas Next leaves it open for another
// object.
void QuorlocprofForm::CBdone_Click()
{
    model.graph_done_flag = true;
    dbtable_unload();
    done = true;
    close();
}

void QuorlocprofForm::CBprint_Click()
{
    chart_window_capture(capture_index, "&Print", &Quor_PrintForm);
}

void QuorlocprofForm::CBsave_Click()
{
    chart_window_capture(capture_index, "&Save", &Quor_CaptureForm);
}

// Constructor and destructor are defined here because the header only declares CentreLists, and
// deleting through the unique_ptr needs the complete type.
QuorLPselForm::QuorLPselForm() = default;
QuorLPselForm::~QuorLPselForm() = default;

void QuorLPselForm::CBXselattr_Click(int index)
{
    CBXselattr.list_index = index;
    CBXselattr.text = CBXselattr.selected();
    cbxselobj_update();
}

// Adds one item per record in table order, duplicates and Nulls included, because CbOK_Click takes
// the item's position as the record number.
void QuorLPselForm::cbxselobj_update()
{
    guarded("QuorLPsel:cbxselobj_update", [&] {
        CBXselobj.clear();
        dbase::Recordset& table = current_recordset();
        tables.table_record_count = table.record_count();
        const std::string field = CBXselattr.selected();
        if (!field.empty()) {
            const int f = table.table().field_index(field);
            if (f < 0)
                raise_condition("Field " + field + " not found in " + path_filename(table.table().path()));
            table.move_first();
            for (; !table.eof(); table.move_next())
                CBXselobj.add(locaprof_detail::object_text(table.value(f)));
        }
        // Drops the object chosen under the former attribute, so Ok asks for a new choice.
        CBXselobj.text = undefined_object;
    });
}

void QuorLPselForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void QuorLPselForm::CbOK_Click()
{
    const std::string text = CBXselobj.text;
    if (text == undefined_object) {
        message_wait("Select an object first", kind::retry);
        return;
    }
    std::int32_t n = 0;
    // The list position settles which of several equal texts is meant. If items 3 and 7 read the
    // same, list_index 7 gives record 8, while the search by text below stops at item 3 and gives
    // record 4.
    if (CBXselobj.list_index >= 0 && CBXselobj.selected() == text) {
        n = CBXselobj.list_index + 1;
    } else {
        for (std::size_t p = 0; p < CBXselobj.items.size() && n == 0; ++p)
            if (CBXselobj.items[p] == text)
                n = static_cast<std::int32_t>(p) + 1;
        if (n == 0) {
            message_wait("Unknown object: " + text, kind::retry);
            return;
        }
    }
    // A fresh copy per profile starts with `done` false and the prepared labels, whatever the
    // previous window left behind.
    QuorlocprofForm display = prepared;
    const bool drawn = guarded("QuorLPsel:CbOK_Click", [&] {
        // Kept for the life of the dialog, so later profiles reuse the same lists.
        if (!lists_)
            lists_ = std::make_unique<CentreLists>();
        // The record number also serves as the centre number, so it must be within the lists
        // before any entry is read.
        if (n > lists_->centres())
            raise_condition("Object " + std::to_string(n) + " is not a location of the distance table");
        dbase::Recordset& table = current_recordset();
        table.move_first();
        table.move(n - 1);
        // The title takes the record's first field, whichever attribute was used for the
        // selection.
        const std::string label = locaprof_detail::object_text(table.value(0));
        display.Label1[0] = centres_are_columns()
                                ? "Location Profile for \"" + label + "\". Profile number " + std::to_string(n) +
                                      " out of " + std::to_string(model.run_col_count)
                                : "Location Profile for  " + std::to_string(n) + " of (" +
                                      std::to_string(model.run_col_count) + ") - " + label + "  based on " +
                                      locaprof_detail::series_name();
        const std::int32_t length = lists_->length();
        const std::vector<double> weights = location_numbers(model.loc_array_a, length);
        std::vector<float> distances;
        std::vector<double> taken;
        distances.reserve(static_cast<std::size_t>(length));
        taken.reserve(static_cast<std::size_t>(length));
        // Entries come in list order but weights are held by client number, so each weight is
        // fetched through `e.client` to stay paired with its distance.
        for (std::int32_t k = 1; k <= length; ++k) {
            const CentreLists::Entry e = lists_->entry(n, k);
            distances.push_back(e.distance);
            taken.push_back(weights[static_cast<std::size_t>(e.client)]);
        }
        DistanceClasses classes =
            location_classes(distances, taken, model.total_weight, qv::distance.disttable_diameter);
        // The shares must be copied before freq_distrib overwrites them with running sums; begin()
        // + 1 skips the unused class 0.
        display.MSChart1.assign(classes.begin() + 1, classes.end());
        freq_distrib(classes, model.total_weight, model.threshold_capacity);
        display.MSChart2.assign(classes.begin() + 1, classes.end());
        return true;
    });
    // After a failure the selection stays open, and `object_number` and `shown` keep the last
    // profile that was drawn.
    if (!drawn)
        return;
    object_number = n;
    // Each window names its own buttons: the profile its Done, the
    // selection, once Next brought it back, its Cancel and Ok.
    statusbar_window_prompt(prompt::done_to_continue);
    ui_driver().show_form(display);
    shown = display;
    if (display.done)
        close();
    else
        statusbar_window_prompt(locaprof_detail::set_options);
}

void locaprof_effe()
{
    guarded("locaprof_effe", [] {
        trace_at(200);
        const std::string series = locaprof_detail::series_name();
        // Without a weight field the series is "Frequency", so the total is the number of rows.
        if (trim_blanks(tables.model_origin_field).empty())
            model.total_weight = model.run_row_count;
        if (model.total_weight == 0) {
            message_refusal("The weights of the locations add up to 0: there is no location profile to show", kind::at);
            return;
        }
        if (!forms_can_show()) {
            message_wait("Location profiles are shown in their window: without a display this run shows none",
                         kind::at);
            return;
        }
        QuorLPselForm selection;
        QuorlocprofForm& display = selection.prepared;
        const DistanceState& d = qv::distance;
        std::string index = "Index 100 = " + general_text(model.total_weight, 15, shell.decimal_separator) +
                            " (summed " + series + ").  Distance impedance ranges from 0 to " +
                            single2text(d.disttable_diameter);
        if (d.disttable_impunit.find('[') == std::string::npos && !trim_blanks(d.disttable_impunit).empty())
            index += " " + trim_blanks(d.disttable_impunit);
        display.Label1[5] = index;
        display.axis_title1 = to_upper(series);
        display.axis_title2 = to_upper("cumulative " + series);
        model.graph_done_flag = false;

        trace_at(400);
        const std::string target = trim_blanks(model.target_table_path);
        const MapfilesState& m = mapfiles;
        if (names_one_file(m.origin_file_path, m.destination_file_path))
            selection.Label1 = "Data File: " + path_filename(m.origin_file_path);
        else if (!names_one_file(target, m.origin_file_path))
            selection.Label1 = "Destination File: " + path_filename(m.destination_file_path);
        else
            selection.Label1 = "Origin File: " + path_filename(m.origin_file_path);
        // The abort flag is tested after both the loading of the attributes and the opening of the
        // table, so the dialog never appears after either was aborted.
        LoadVarCombo(target, selection.CBXselattr, 0, tables.table_record_count, tables.table_field_count);
        if (shell.abort_flag != 0)
            return;
        dbtable_open(target, tables.table_record_count, tables.table_field_count);
        if (shell.abort_flag != 0)
            return;
        // The selection waits for the person, also in a replay from the
        // menu, whose wait prompt would say otherwise; the prompt names the
        // selection's own buttons.
        statusbar_window_prompt(locaprof_detail::set_options);
        // Selects the first attribute beforehand, so the object list is already filled when the
        // dialog appears.
        if (!selection.CBXselattr.items.empty())
            selection.CBXselattr_Click(0);
        ui_driver().show_form(selection);

        trace_at(600);
        message_remove();
        // Done has already unloaded the table; every other way out of the dialog leaves that to
        // this line.
        if (!model.graph_done_flag)
            dbtable_unload();
    });
}

namespace locaprof_detail {
namespace {

// The constant exists for its initializer, which ties the menu command to its executor during
// static initialization.
const bool locaprof_executor_registered = [] {
    model_command(profile_command).executor = &locaprof_effe;
    return true;
}();

} // namespace
} // namespace locaprof_detail

} // namespace qv
