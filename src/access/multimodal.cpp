/*
 * Scores each origin by the supply it can reach when several travel modes compete for it. The
 * settings come from a dialog or from the keys of a batch log, and both store them in the shared
 * accessibility state. The computation first sums the decayed demand of each mode at every
 * destination, then shares out the supply with the base mode's decay. Distances and decay sit in
 * shared state that one mode at a time occupies, so each must be loaded before its cells are
 * weighed. The registration at the end ties dialog, executor, log output and log keys to one
 * command.
 */
#include "access/multimodal.h"

#include "platform/folderlist.h"

#include "access/frame.h"
#include "access/numeric.h"
#include "access/state.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/export.h"
#include "models/kernel.h"
#include "models/models.h"
#include "models/modelsection.h"
#include "project/batchfile.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

namespace qv {

namespace multimodal_detail {
namespace {

// Index 0 is the base mode. The dialog and the log key both store the number of modes less one in
// mode_last_index, so 2 to 4 modes are kept as 1 to 3, and loops over the modes run up to and
// including it.
constexpr int modes = 4;
// The characters a mode's distance table name is kept in.
constexpr std::size_t mode_table_width = 32;
// Serves twice: as the frame captions and as the tail of the refusals in CbOK_Click, as in "of the
// Mode 2 Data."
const char* const frame_captions[modes] = {"Base Mode Data", "Mode 2 Data", "Mode 3 Data", "Mode 4 Data"};
// Why a mode's decay parameter below 0 is taken by neither the dialog nor a log.
constexpr const char* mode_parameter_refusal = "a mode's distance decay parameter is a number of 0 or more";

// Reads a field a mode takes from the table at `path` into `target`: a
// blank, a name longer than a field's or a field the table lacks halts the
// run at its key, where the run would have failed far from it.
void field_read(const std::string& key, const std::string& value, const std::string& path, std::string& target)
{
    const std::string name = trim_blanks(value);
    const std::string full = path_expand(trim_blanks(path));
    if (name.empty() || name.size() > dbase::max_name_length) {
        batch_value_invalid(key, value, "a field of " + to_upper(path_filename(full)) + " is named in 1 to " +
                                            std::to_string(dbase::max_name_length) + " characters");
        return;
    }
    // Starts at -1 so that a check which finds nothing counts as a field the table lacks. The
    // target is assigned only after every test has passed, so a refused name leaves the earlier
    // setting in place.
    std::int32_t index = -1;
    dbtable_checkfield(path_directory(full), path_filename(full), name, index);
    if (index < 0 || shell.abort_flag) {
        project.batch_error_code = halt::field_missing;
        project.batch_error_detail = name + " in " + full;
        shell.abort_flag = -1;
        return;
    }
    target = name;
}

// Builds the name of a control in a numbered row, counted from 0: indexed("RBmode", 2) gives
// "RBmode_2".
std::string indexed(const char* name, int k)
{
    return std::string(name) + "_" + std::to_string(k);
}

// The numeric fields of a table as a list's entries.
std::vector<std::string> numeric_fields(const std::string& path)
{
    ListControl list;
    std::int32_t records = 0, fields = 0;
    LoadVarCombo(path_expand(trim_blanks(path)), list, 1, records, fields);
    return list.items;
}

// The active table's name, then every other table of its folder.
std::vector<std::string> tables_beside_active()
{
    // The active table goes in first because Form_Load takes the front entry as the default of
    // every mode. A folder that can't be listed still yields this one name, so the list is never
    // empty.
    const std::string active = path_expand(trim_blanks(mapfiles.distance_table_path));
    std::vector<std::string> names{path_filename(active)};
    std::vector<std::string> found[2];
    for (const FolderEntry& entry : folder_list(path_directory(active)).value_or(std::vector<FolderEntry>{})) {
        const std::string& name = entry.name;
        const std::string ext = to_lower(name.size() > 4 ? name.substr(name.size() - 4) : std::string());
        if (ext == ".011" || ext == ".012")
            found[ext == ".012" ? 1 : 0].push_back(name);
    }
    // Group 0 holds the .011 files and group 1 the .012 files, each sorted by name, so all .011
    // tables come before the .012 ones. The active table is passed over here since it already
    // stands at the front.
    for (auto& group : found) {
        std::sort(group.begin(), group.end());
        for (const std::string& name : group)
            if (name != names.front())
                names.push_back(name);
    }
    return names;
}

// Puts a mode's decay into the shared model, where it stays until the next call. Call it before
// weighing that mode's cells. The caller has to put the model's own values back, as DecayKept does
// in multimodal_accessibility.
void mode_decay(int m)
{
    const AccessState& a = accessibility;
    model.beta = a.mode_decay_parameter[static_cast<std::size_t>(m)];
    model.decay_function = a.mode_decay_exponential[static_cast<std::size_t>(m)] != 0 ? 'E' : 'P';
}

} // namespace
} // namespace multimodal_detail

// Fills the controls for all four modes, whether used or not. Every mode starts with the active
// table, the exponential function and a parameter of 0, while the demand and supply fields start
// blank, so OK is refused until they are chosen. The closing RBmode_Click(0) brings the enabled
// states in line with the preset of two modes.
void QuorShenForm::Form_Load()
{
    const std::vector<std::string> tables_list = multimodal_detail::tables_beside_active();
    const std::vector<std::string> demand = multimodal_detail::numeric_fields(mapfiles.origin_file_path);
    for (int k = 0; k < multimodal_detail::modes; ++k) {
        controls[multimodal_detail::indexed("FRMmode", k)].text = multimodal_detail::frame_captions[k];
        controls[multimodal_detail::indexed("CBXdistab", k)] = {tables_list.front(), true, true, false,
                                                                tables_list,         {}};
        controls[multimodal_detail::indexed("RBexpo", k)] = {"Exponential Function", true, true, true, {}, {}};
        controls[multimodal_detail::indexed("RBpow", k)] = {"Power function", true, true, false, {}, {}};
        controls[multimodal_detail::indexed("TBXdispar", k)].text = "0";
        controls[multimodal_detail::indexed("CBXdemand", k)] = {"", true, true, false, demand, {}};
    }
    controls["CBXtotsup"] = {"", true, true, false, multimodal_detail::numeric_fields(mapfiles.destination_file_path),
                             {}};
    controls["RBmode_0"] = {" 2", true, true, true, {}, {}};
    controls["RBmode_1"] = {" 3", true, true, false, {}, {}};
    controls["RBmode_2"] = {" 4", true, true, false, {}, {}};
    RBmode_Click(0);
}

// The index counts from the choice of two modes: 0, 1 and 2 stand for 2, 3 and 4 modes. Modes 0
// and 1 take part in every choice, so the switching starts at k = 2. With index 1 the limit is 2,
// which turns the third mode on and leaves the fourth off.
void QuorShenForm::RBmode_Click(int index)
{
    for (int k = 0; k < 3; ++k)
        controls[multimodal_detail::indexed("RBmode", k)].value = k == index;
    // Modes beyond the chosen number are switched off with all they hold.
    for (int k = 2; k < multimodal_detail::modes; ++k) {
        const bool on = k <= index + 1;
        for (const char* part : {"FRMmode", "CBXdistab", "RBexpo", "RBpow", "TBXdispar", "CBXdemand"})
            controls[multimodal_detail::indexed(part, k)].enabled = on;
    }
}

// Works in two passes: all entries are checked first, then all are stored. A refusal therefore
// leaves the accessibility settings as they were and the form open for correction.
void QuorShenForm::CbOK_Click()
{
    // The stored value stands only if no button is set. Otherwise button k gives last index k + 1,
    // so the button for 3 modes gives 2.
    int last = accessibility.mode_last_index;
    for (int k = 0; k < 3; ++k)
        if (controls[multimodal_detail::indexed("RBmode", k)].value)
            last = k + 1;
    // Shows the request and moves the focus to the control concerned. Callers return its void
    // result, so the first faulty entry ends the check.
    const auto refuse = [&](const std::string& request, const std::string& control) {
        message_wait(std::string("Insufficient information:\r\n\r\n") + request, kind::retry);
        focus = control;
    };
    std::array<float, multimodal_detail::modes> parameter{};
    for (int m = 0; m <= last; ++m) {
        const std::string of = std::string(" of the ") + multimodal_detail::frame_captions[m] + ".";
        if (trim_blanks(controls[multimodal_detail::indexed("CBXdistab", m)].text).empty())
            return refuse("Please select the Distance Table" + of, multimodal_detail::indexed("CBXdistab", m));
        // The parameters are parsed into a local array, not into the settings, so that a refusal
        // at a later mode changes nothing. Writing the test as !(x >= 0) also turns down a value
        // that is not a number, which x < 0 would let through.
        if (!typed_number(controls[multimodal_detail::indexed("TBXdispar", m)].text,
                          parameter[static_cast<std::size_t>(m)]) ||
            !(parameter[static_cast<std::size_t>(m)] >= 0))
            return refuse("Please enter the Distance Decay Parameter" + of, multimodal_detail::indexed("TBXdispar", m));
        const FormControl& demand = controls[multimodal_detail::indexed("CBXdemand", m)];
        // The text must equal an entry of the list, so a typed name that is no numeric field of
        // the table is refused as well as a blank.
        if (std::find(demand.items.begin(), demand.items.end(), trim_blanks(demand.text)) == demand.items.end())
            return refuse("Please select the Demand for Opportunities" + of,
                          multimodal_detail::indexed("CBXdemand", m));
    }
    const FormControl& supply = controls["CBXtotsup"];
    if (std::find(supply.items.begin(), supply.items.end(), trim_blanks(supply.text)) == supply.items.end())
        return refuse("Please select the Total Supply.", "CBXtotsup");
    AccessState& a = accessibility;
    a.mode_last_index = static_cast<std::int16_t>(last);
    // Modes above the chosen number keep what they held before. That does no harm to the run,
    // since its readers stop at mode_last_index.
    for (int m = 0; m <= last; ++m) {
        const auto k = static_cast<std::size_t>(m);
        a.mode_distance_table[k] = trim_blanks(controls[multimodal_detail::indexed("CBXdistab", m)].text).substr(0, 32);
        // Flags are kept as -1 for true and 0 for false. The readers test for nonzero.
        a.mode_decay_exponential[k] = controls[multimodal_detail::indexed("RBexpo", m)].value ? -1 : 0;
        a.mode_decay_parameter[k] = parameter[k];
        a.mode_demand_field[k] = trim_blanks(controls[multimodal_detail::indexed("CBXdemand", m)].text).substr(0, 10);
    }
    a.total_supply_field = trim_blanks(supply.text).substr(0, 10);
    shell.abort_flag = 0;
    close();
}

void QuorShenForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    close();
}

// Tells its caller the outcome through abort_flag alone: 0 after OK, -1 after Cancel or a failed
// load.
void shen_init()
{
    TraceFrame frame("shen_init");
    QuorShenForm form;
    const bool loaded = guarded("QuorShen:Form_Load", [&] {
        form.Form_Load();
        return true;
    });
    if (!loaded) {
        shell.abort_flag = -1;
        return;
    }
    shell.abort_flag = 0;
    ui_driver().show_form(form);
    // A form still open when show_form returns was neither accepted nor cancelled, so it is
    // treated as cancelled and the run doesn't start on unchecked settings.
    if (form.is_open())
        form.CbCancel_Click();
    statusbar_change(prompt::idle);
}

// First adds up, per destination, weight times demand over all origins and modes. Then each origin
// receives, over all destinations, base weight times supply divided by that sum. Say one
// destination with supply 300 draws demand 100 at weight 0.5 and 200 at weight 0.25 in the base
// mode, and 100 at weight 0.5 in mode 2. The competing demand is 50 + 50 + 50 = 150, and an origin
// with base weight 0.5 scores 0.5 * 300 / 150 = 1. On false the result is not to be used.
bool multimodal_accessibility(std::vector<double>& result, int& left_out)
{
    // Each mode sets its own decay; the model's own comes back on every way
    // out.
    struct DecayKept {
        float beta = model.beta;
        char function = model.decay_function;
        ~DecayKept()
        {
            model.beta = beta;
            model.decay_function = function;
        }
    } kept;
    const AccessState& a = accessibility;
    const std::int32_t rows = mapfiles.origin_count, cols = mapfiles.destination_count;
    const std::string active = path_expand(trim_blanks(mapfiles.distance_table_path));
    // One sum per destination, counted from element 1 and carried across all modes. Element 0 is
    // unused.
    std::vector<float> competing(static_cast<std::size_t>(cols) + 1, 0);
    tables.field_table_order = -1;
    for (int m = 0; m <= a.mode_last_index; ++m) {
        const auto k = static_cast<std::size_t>(m);
        float sum = 0;
        Dbase_Field2Mem(path_expand(trim_blanks(mapfiles.origin_file_path)), trim_blanks(a.mode_demand_field[k]),
                        model.loc_array_a.edit(), sum);
        if (shell.abort_flag != 0)
            return false;
        // A copy is taken at once because loc_array_a is filled anew for the next mode.
        const std::vector<double> demand = location_numbers(model.loc_array_a, rows);
        const std::string table = path_directory(active) + trim_blanks(a.mode_distance_table[k]);
        // A mode's cells are read by the active table's counts and must
        // name the same locations, checked as every table is.
        const TableFit fit = table_fit(table);
        if (!fit.fits() || fit.rows != rows || fit.cols != cols) {
            const std::string what = "Distance table " + to_upper(trim_blanks(a.mode_distance_table[k])) + " of mode" +
                                     number_text(m + 1) + " does not fit the location table";
            message_wait(fit.fits() ? what + crlf + "It holds" + number_text(fit.rows) + " by" + number_text(fit.cols) +
                                          " distances, the project" + number_text(rows) + " origins and" +
                                          number_text(cols) + " destinations"
                                    : table_misfit(fit, what.c_str()),
                         kind::regret);
            // Returning false alone would not mark the run as stopped; the flag does that for
            // whatever runs after this command.
            shell.abort_flag = -1;
            return false;
        }
        matrix_read(table, rows, cols);
        multimodal_detail::mode_decay(m);
        message_init("Processing competing mode" + number_text(m + 1));
        for (std::int32_t i = 1; i <= cols; ++i) {
            float& v = competing[static_cast<std::size_t>(i)];
            for (std::int32_t o = 1; o <= rows; ++o) {
                float dm = 0, f = 0, dm2 = 0;
                // Cells are addressed from 0, the demand and the sums from 1, hence the shifted
                // indexes.
                distance_decay(o - 1, i - 1, dm, f, dm2);
                v += static_cast<float>(f * demand[static_cast<std::size_t>(o)]);
            }
            if (stopped(i, cols))
                return false;
        }
        message_remove();
    }
    float sum = 0;
    Dbase_Field2Mem(path_expand(trim_blanks(mapfiles.destination_file_path)), trim_blanks(a.total_supply_field),
                    model.loc_array_d.edit(), sum);
    if (shell.abort_flag != 0)
        return false;
    const std::vector<double> supply = location_numbers(model.loc_array_d, cols);
    message_init("Calculating accessibility measure");
    // The mode loop leaves the last mode's distances and decay in place, so the active table and
    // the base decay have to be loaded again before the second pass.
    matrix_read(active, rows, cols);
    multimodal_detail::mode_decay(0);
    // Counting starts past element 0, which is always 0 and would add one too many. The test
    // matches the one that skips destinations below, so the number reported is the number skipped.
    left_out = static_cast<int>(std::count(competing.begin() + 1, competing.end(), 0.0f));
    result.assign(static_cast<std::size_t>(rows) + 1, 0.0);
    for (std::int32_t j = 1; j <= rows; ++j) {
        // An origin whose destinations are all left out keeps a measure of 0.
        float measure = 0;
        for (std::int32_t i = 1; i <= cols; ++i) {
            const float v = competing[static_cast<std::size_t>(i)];
            // A destination that no demand competes for is left out.
            if (v == 0)
                continue;
            float dm = 0, f = 0, dm2 = 0;
            distance_decay(j - 1, i - 1, dm, f, dm2);
            measure += static_cast<float>(f * supply[static_cast<std::size_t>(i)] / v);
        }
        result[static_cast<std::size_t>(j)] = measure;
        if (stopped(j, rows))
            return false;
    }
    message_remove();
    return true;
}

// Runs the computation and stores its result with the origins. A stopped or failed computation
// returns before anything is written to the table, and left_out is read only after success.
void shen_effe()
{
    guarded("shen_effe", [] {
        std::vector<double> result;
        int left_out = 0;
        if (!computed("multimodal_accessibility", [&] { return multimodal_accessibility(result, left_out); }))
            return;
        // number_text puts a blank before the number, which suits the joined messages elsewhere.
        // Here the number opens the message, so the blank is cut off.
        if (left_out > 0)
            message_wait(number_text(left_out).substr(1) + " destination(s) without competing demand left out of "
                                                           "the accessibility measure.",
                         kind::at);
        model.loc_array_a = location_column(result);
        std::vector<dbase::Value> column = model.loc_array_a;
        add_dbf_field(path_expand(trim_blanks(mapfiles.origin_file_path)), "Multi Modal Accessibility", 0, column, 2);
        add_dbf_report(0);
    });
}

namespace multimodal_detail {
namespace {

// The MODEL section of "multi modal": the number of modes, per mode its
// table, decay, parameter and demand field, and the supply field.
std::string mode_key(int m, const char* what)
{
    // For m = 0 and "DISTANCE TABLE:" this gives "MODE 1 DISTANCE TABLE:", with the blank before
    // the number coming from number_text.
    return "MODE" + number_text(m + 1) + " " + what;
}

// Registration happens as a side effect of initializing this constant; its value carries no
// information.
const bool multimodal_registered = [] {
    ModelCommand& row = model_command("&Multi Modal");
    row.dialog = shen_init;
    row.executor = shen_effe;
    // The steps take c_str pointers into these strings, so the vector is static and filled
    // completely before the first pointer is taken. Adding an entry later could move the strings
    // and leave the pointers dangling.
    static std::vector<std::string> key_texts;
    for (int m = 0; m < modes; ++m)
        for (const char* what :
             {"DISTANCE TABLE:", "DISTANCE DECAY FUNCTION:", "DISTANCE DECAY PARAMETER:", "DEMAND FIELD NAME:"})
            key_texts.push_back(mode_key(m, what));
    // Makes a condition that is evaluated when it is called, not now, so it follows the number of
    // modes set by then. The lines of mode 3 (m = 2) count only while mode_last_index is at least
    // 2.
    const auto in_use = [](int m) { return [m] { return m <= accessibility.mode_last_index; }; };
    std::vector<BranchStep> steps{{"NUMBER OF MODES:",
                                   ValueKind::text,
                                   [] { return std::to_string(accessibility.mode_last_index + 1); },
                                   {},
                                   {},
                                   {}}};
    for (int m = 0; m < modes; ++m) {
        const auto k = static_cast<std::size_t>(m);
        // Each mode owns four consecutive texts in the order table, function, parameter, demand
        // field. For the third mode (k = 2) the parameter is text 2 * 4 + 2 = 10. The order must
        // stay that of the list that fills key_texts.
        const auto key = [k](std::size_t part) { return key_texts[k * 4 + part].c_str(); };
        steps.push_back(
            {key(0), ValueKind::text, [k] { return accessibility.mode_distance_table[k]; }, {}, in_use(m), {}});
        steps.push_back({key(1),
                         ValueKind::word,
                         [k] { return accessibility.mode_decay_exponential[k] != 0 ? "EXPONENTIAL" : "POWER"; },
                         {},
                         in_use(m),
                         {}});
        steps.push_back({key(2),
                         ValueKind::trimmed_number,
                         {},
                         [k] { return accessibility.mode_decay_parameter[k]; },
                         in_use(m),
                         {}});
        steps.push_back(
            {key(3), ValueKind::text, [k] { return accessibility.mode_demand_field[k]; }, {}, in_use(m), {}});
    }
    steps.push_back(
        {"SUPPLY FIELD NAME:", ValueKind::text, [] { return accessibility.total_supply_field; }, {}, {}, {}});
    const auto stored = [] { return tables.result_field_flags[0] != 0; };
    steps.push_back({"FIELD NAME MODEL RESULTS:",
                     ValueKind::text,
                     [] { return trim_blanks(tables.result_field_names[0]); },
                     {},
                     stored,
                     {}});
    steps.push_back({"FIELD DECIMALS MODEL RESULTS:",
                     ValueKind::decimals,
                     [] { return std::to_string(tables.result_field_decimals[0]); },
                     {},
                     stored,
                     {}});
    // The branch is found by the command form of the same caption used above, so the two captions
    // must stay alike. The steps replace those the branch held.
    const std::string command = caption2command(std::string_view("&Multi Modal"));
    for (ModelBranch& branch : model_section_branches())
        if (std::find(branch.commands.begin(), branch.commands.end(), command) != branch.commands.end())
            branch.steps = steps;

    auto& keys = model_section_keys();
    keys.push_back({{"# NUMBER OF MODES:"}, ValueKind::text, [](const std::string& v) {
                        // A count out of range would run as another number of modes.
                        const std::optional<double> n = text_number(v);
                        // The range is tested in positive form so that a value that is not a
                        // number fails it too. 2.5 passes the range but is stopped by the floor
                        // test; 3 is stored as last index 2.
                        if (!n || !(*n >= 2 && *n <= modes) || *n != std::floor(*n)) {
                            batch_value_invalid("# NUMBER OF MODES:", v,
                                                "a multi-modal model has a whole number of 2 to " +
                                                    std::to_string(modes) + " modes");
                            return;
                        }
                        accessibility.mode_last_index = static_cast<std::int16_t>(*n - 1);
                    }});
    for (int m = 0; m < modes; ++m) {
        const auto k = static_cast<std::size_t>(m);
        // A log key is the matching output text with "# " in front, so reading and writing share
        // one wording. The handlers capture k and the key by value because both end with this turn
        // of the loop.
        const auto line = [&](int part) { return "# " + key_texts[k * 4 + static_cast<std::size_t>(part)]; };
        keys.push_back({{line(0)}, ValueKind::text, [k, key = line(0)](const std::string& v) {
                            // Cut, it would name a table the user never gave.
                            if (v.size() > mode_table_width) {
                                batch_value_invalid(key, v,
                                                    "a mode's distance table is named in at most " +
                                                        std::to_string(mode_table_width) + " characters");
                                return;
                            }
                            // The tables the dialog offers: .011 and .012 files beside the active one.
                            const std::string extension = to_lower(v.substr(v.size() >= 4 ? v.size() - 4 : 0));
                            if (extension != ".011" && extension != ".012") {
                                batch_value_invalid(key, v,
                                                    "a mode's distance table is a .011 or .012 file of the active "
                                                    "table's folder");
                                return;
                            }
                            accessibility.mode_distance_table[k] = v;
                        }});
        keys.push_back({{line(1)}, ValueKind::word, [k, key = line(1)](const std::string& v) {
                            // Any other word would run with the exponential function.
                            const std::string word = to_upper(trim_blanks(v));
                            if (word != "POWER" && word != "EXPONENTIAL") {
                                batch_value_invalid(key, v, "a mode's distance decay function is EXPONENTIAL or POWER");
                                return;
                            }
                            accessibility.mode_decay_exponential[k] = word == "POWER" ? 0 : -1;
                        }});
        keys.push_back({{line(2)}, ValueKind::number, [k, key = line(2)](const std::string& v) {
                            // Below 0 the weight grows with distance, past any Single.
                            const float parameter = text2single(v);
                            if (!(parameter >= 0)) {
                                batch_value_refused(key, v, mode_parameter_refusal);
                                return;
                            }
                            // A weight of 0 (or past any Single) already at the
                            // table's shortest distance leaves the mode no demand.
                            const double shortest = distance.disttable_minimum;
                            // Worked out as a double and then narrowed, since the run weighs in
                            // float. With shortest distance 1 and the exponential function,
                            // parameter 110 gives about 1.7e-48, which becomes 0 and is refused.
                            // With the power function, distance 0.1 and parameter 40 give 1e40,
                            // past the float range. The function is read from the settings, so its
                            // line has to come before the parameter's for the check to use the
                            // right one.
                            const double nearest =
                                accessibility.mode_decay_exponential[k] != 0
                                    ? std::exp(-static_cast<double>(parameter) * shortest)
                                    : std::pow(shortest, -static_cast<double>(parameter));
                            const auto weight = static_cast<float>(nearest);
                            // Distances below 0.00001 are exempt: at 0 the power function is
                            // infinite for every parameter above 0, so each would be refused.
                            if (shortest >= 0.00001 && !(weight > 0 && std::isfinite(weight))) {
                                batch_value_refused(key, v,
                                                    "Distance Decay Parameter too large; conflicts with shortest "
                                                    "distance " +
                                                        trim_blanks(single2text(distance.disttable_minimum)));
                                return;
                            }
                            accessibility.mode_decay_parameter[k] = parameter;
                        }});
        keys.push_back({{line(3)}, ValueKind::text, [k, key = line(3)](const std::string& v) {
                            field_read(key, v, mapfiles.origin_file_path, accessibility.mode_demand_field[k]);
                        }});
    }
    // The supply belongs to the destinations, so its field is looked up in their table, while the
    // demand fields above are looked up in the origins' table.
    keys.push_back({{"# SUPPLY FIELD NAME:"}, ValueKind::text, [](const std::string& v) {
                        field_read("# SUPPLY FIELD NAME:", v, mapfiles.destination_file_path,
                                   accessibility.total_supply_field);
                    }});
    return true;
}();

} // namespace
} // namespace multimodal_detail

} // namespace qv
