/*
 * Holds the table of model commands and takes a chosen command from its dialog to its run. Rows
 * get their dialog, executor and refusal by registration; the gravity and Lowry executors are
 * registered at the end. models_set shows the dialog, then the Store dialog for commands that
 * store results, and hands over to models_effe, which checks that the command can run and calls
 * its executor. A cancelled dialog is signalled through shell.abort_flag, which models_set clears.
 * models_defaults puts the shared model, tables and lowry state back to their starting values.
 */
#include "models/models.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/export.h"
#include "models/gravmod.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "models/oclm.h"
#include "platform/hugepages.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace qv {

// The table is a static inside the function, so it is built on first use and start-up code that
// registers executors finds it ready whatever the order of initialisation. The reference is
// writable because registering means filling a row in place.
std::array<ModelCommand, model_command_count>& model_commands()
{
    using E = ExplorationFlag;
    // E::keep leaves model_flags[1] as it stands, while the other two make models_set write 0 or
    // 255 to it. The bool is stores_results: where it is false, as for the location profiles and
    // the explorations, no Store dialog is shown.
    static std::array<ModelCommand, model_command_count> rows = {{
        {"&Sum Selected Row/Column Totals", E::keep, true, {}, {}},
        {"&Regular Proximity Count", E::keep, true, {}, {}},
        {"&Location Profiles (Individual)", E::keep, false, {}, {}},
        {"&Regular Catchment Areas", E::keep, true, {}, {}},
        {"Second Best Catchment &Distance", E::keep, true, {}, {}},
        {"Second Best Catchment &Statistics", E::keep, true, {}, {}},
        {"Proximity &Coefficients", E::keep, true, {}, {}},
        {"&Regular Threshold Distance", E::keep, true, {}, {}},
        {"&Average Threshold Distance", E::keep, true, {}, {}},
        {"&Proximity Count in Competition", E::keep, true, {}, {}},
        {"&Threshold Distance in Competition", E::keep, true, {}, {}},
        {"Pro&ximity Coefficient in Competition", E::keep, true, {}, {}},
        {"&Average Distance in Competition", E::keep, true, {}, {}},
        {"&Worst Case Distance in Competition", E::keep, true, {}, {}},
        {"Catchment Areas with Linear &Optimization", E::keep, true, {}, {}},
        {"&Lowest Mean Trip Cost Alternate ", E::keep, true, {}, {}},
        {"&Lowest Worst Case Cost Alternate ", E::keep, true, {}, {}},
        {"Trip &End Ranking", E::keep, true, {}, {}},
        {"&Pareto Cover Set", E::keep, true, {}, {}},
        {"&Multi Modal", E::keep, true, {}, {}},
        {"&Gravity Surface", E::keep, true, {}, {}},
        {"&Origin Constrained Potential Model", E::fixed_run, true, {}, {}},
        {"&Destination Constrained Potential Model", E::fixed_run, true, {}, {}},
        {"&Unconstrained Gravity Model", E::fixed_run, true, {}, {}},
        {"&Origin Constrained Gravity Model", E::fixed_run, true, {}, {}},
        {"&Destination Constrained Gravity Model", E::fixed_run, true, {}, {}},
        {"Dou&bly Constrained Gravity Model", E::fixed_run, true, {}, {}},
        {"Exploration &Unconstrained Model", E::exploration, false, {}, {}},
        {"Exploration &Origin Constrained Model", E::exploration, false, {}, {}},
        {"Exploration &Destination Constrained Model", E::exploration, false, {}, {}},
        {"Exploration Dou&bly Constrained Model", E::exploration, false, {}, {}},
        {"Integrated &Gravity Model (Garin-Lowry)", E::keep, true, {}, {}},
    }};
    return rows;
}

// Compares the caption exactly, with its ampersand and any trailing blank, as in "&Lowest Mean
// Trip Cost Alternate ". A caption that matches no row throws; during start-up registration
// nothing catches that, so the program ends at once.
ModelCommand& model_command(const std::string& caption)
{
    for (auto& row : model_commands())
        if (caption == row.caption)
            return row;
    throw std::logic_error("no model command \"" + caption + "\"");
}

// Unlike model_command, this passes both sides through caption2command before comparing. It gives
// nullptr when the current command is not in the table, which callers must test.
ModelCommand* current_model_command()
{
    std::string command = shell.current_command;
    const std::string wanted = caption2command(command);
    for (auto& row : model_commands())
        if (caption2command(std::string_view(row.caption)) == wanted)
            return &row;
    return nullptr;
}

// The hook that makes the log section of a run. While it is empty, models_effe runs commands
// without a section.
ModelSectionHead& model_section_writer()
{
    static ModelSectionHead writer;
    return writer;
}

void models_defaults()
{
    model_parameter_defaults();
    const std::size_t imax = static_cast<std::size_t>(std::max(mapfiles.origin_count, mapfiles.destination_count));
    // B and I hold 0 for each destination, the rest Null.
    const std::size_t size = imax + 2;
    const std::size_t destinations = static_cast<std::size_t>(std::max(mapfiles.destination_count, 0));
    for (auto* a : {&model.loc_array_a, &model.loc_array_c, &model.loc_array_d})
        a->set_defaults(size, 0);
    for (auto* a : {&model.loc_array_b, &model.loc_array_i})
        a->set_defaults(size, destinations);
}

void model_parameter_defaults()
{
    lowry.lowry_halt_flag = false;
    tables.field_source_file = mapfiles.origin_file_path;
    tables.model_origin_field.clear();
    model.target_table_path = mapfiles.destination_file_path;
    tables.model_destination_field.clear();
    model.maximum_distance = distance.disttable_diameter + 1;
    model.threshold_capacity = 0;
    tables.potential_centre_file.clear();
    model.model_third_field.clear();
    model.model_location_field.clear();
    model.model_excluded_field.clear();
    model.beta = 0;
    set_model_type(model_type_code::none);
    model.decay_function = ' ';
    model.scale_value = 0;
    // 255 lets the Lowry calibration loop go on; any other value ends it after one pass.
    model.model_flags[0] = 255;
    model.providers_travel_flag = 0;
    model.run_row_count = mapfiles.origin_count;
    model.run_col_count = mapfiles.destination_count;
    tables.select_method = "[NULL]";
    tables.cutoff_min = -1;
    tables.cutoff_max = -1;
    // A million locations make megabytes of factors: huge pages spare the
    // first touch of each small one.
    for (auto [side, count] : {std::pair{&model.origin_balancing, mapfiles.origin_count},
                               std::pair{&model.destination_balancing, mapfiles.destination_count}}) {
        if (count <= 0)
            continue;
        // Reserves only when the side must grow, so later commands on the same tables reuse the
        // block. The side is emptied first, which leaves reserve_huge no old records to carry
        // over.
        if (side->capacity() < static_cast<std::size_t>(count)) {
            *side = {};
            reserve_huge(*side, static_cast<std::size_t>(count));
        }
        // A fresh record holds the factor and value 1 that balancing starts from.
        side->assign(static_cast<std::size_t>(count), {});
    }
    for (std::size_t k = 0; k < tables.result_field_flags.size(); ++k) {
        tables.result_field_flags[k] = 0;
        tables.result_field_names[k] = std::string(20, ' ');
        tables.result_field_decimals[k] = 2;
    }
    set_model_type(model_type_code::none);
}

// Finds a kind by its menu caption or by its fixed text. The input is trimmed and put in lower
// case first, so fixed_text must be written in lower case to match. Kinds without a fixed text
// hold nullptr there, which is tested before the comparison. A fixed and an exploration command
// can share a type and differ only in the 0 or 255. The table is static, so the returned pointer
// stays valid.
const ModelKind* model_kind(const std::string& command)
{
    static const ModelKind kinds[] = {
        {"&Unconstrained Gravity Model", "unconstrained gravity model", model_type_code::unconstrained, 0,
         "Unconstrained"},
        {"&Origin Constrained Gravity Model", "origin constrained gravity model", model_type_code::origin_constrained,
         0, "Origin constrained"},
        {"&Origin Constrained Potential Model", nullptr, model_type_code::origin_potential, 0, "Origin constrained"},
        {"&Destination Constrained Gravity Model", "destination constrained gravity model",
         model_type_code::destination_constrained, 0, "Destination constrained"},
        {"&Destination Constrained Potential Model", nullptr, model_type_code::destination_potential, 0,
         "Destination constrained"},
        {"Dou&bly Constrained Gravity Model", "doubly constrained gravity model", model_type_code::doubly_constrained,
         0, "Doubly constrained"},
        {"Integrated &Gravity Model (Garin-Lowry)", nullptr, model_type_code::garin_lowry, 0, "Lowry"},
        {"Exploration &Unconstrained Model", nullptr, model_type_code::unconstrained, 255, "Unconstrained"},
        {"Exploration &Origin Constrained Model", nullptr, model_type_code::origin_constrained, 255,
         "Origin constrained"},
        {"Exploration &Destination Constrained Model", nullptr, model_type_code::destination_constrained, 255,
         "Destination constrained"},
        {"Exploration Dou&bly Constrained Model", nullptr, model_type_code::doubly_constrained, 255,
         "Doubly constrained"},
    };
    std::string wanted = trim_blanks(command);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for accented letters.
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const ModelKind& k : kinds)
        if (wanted == caption2command(std::string_view(k.caption)) || (k.fixed_text && wanted == k.fixed_text))
            return &k;
    return nullptr;
}

// An unknown command gives false and leaves the current type, flag and text as they were.
bool model_kind_apply(const std::string& command)
{
    const ModelKind* k = model_kind(command);
    if (!k)
        return false;
    set_model_type(k->type);
    model.model_flags[1] = k->exploration;
    model.model_type_text = k->type_text;
    return true;
}

// model and tables each keep a copy of the type; this writes both together.
void set_model_type(std::int16_t type)
{
    model.model_type = type;
    tables.model_type = type;
}

void models_set()
{
    shell.progress_start_time = 0;
    ModelCommand* row = current_model_command();
    if (row) {
        // Set before the dialog opens, so that the dialog already finds the flag of its command.
        if (row->exploration == ExplorationFlag::fixed_run)
            model.model_flags[1] = 0;
        else if (row->exploration == ExplorationFlag::exploration)
            model.model_flags[1] = 255;
        if (row->dialog)
            row->dialog();
    }
    // A cancel in the dialog ends here. The flag is used up, so it does not stop the next command.
    if (shell.abort_flag) {
        shell.abort_flag = 0;
        statusbar_change(prompt::idle);
        return;
    }
    // A command missing from the table also gets the Store dialog; models_effe then turns it down.
    if (!row || row->stores_results) {
        // The Store dialog names the table this command writes its fields
        // into, not one an earlier command left behind.
        if (!trim_blanks(model.target_table_path).empty())
            shell.target_table_path = model.target_table_path;
        quorsave_init();
        // Set beforehand so that the Store dialog counts as cancelled unless it clears the flag:
        // closing it in any other way leads to the return below.
        shell.abort_flag = -1;
        quorsave_show();
    }
    if (shell.abort_flag) {
        shell.abort_flag = 0;
        return;
    }
    models_effe();
}

void models_effe()
{
    ModelCommand* row = current_model_command();
    if (!row || !row->executor) {
        // A command of the family whose executor is not built: a replay halts
        // on it rather than passing it by as done.
        const std::string command = trim_blanks(shell.current_command);
        // A replay gets an error code and detail instead of a message that would wait for someone
        // to answer.
        if (project.batch_file_number > 0) {
            project.batch_error_code = halt::command_not_built;
            project.batch_error_detail = "MODEL (" + command + ")";
        } else {
            message_wait("The command '" + command + "' is not available in this program", kind::at);
        }
        shell.abort_flag = -1;
        return;
    }
    // Every model reads the active distance table with the location files.
    if (!distance_table_fits())
        return;
    // Asked before the log section is opened and the indent raised, so a refused command leaves
    // neither behind. An empty text means the command may run.
    if (row->refusal) {
        const std::string refusal = row->refusal();
        if (!refusal.empty()) {
            message_wait(refusal, kind::retry);
            shell.abort_flag = -1;
            return;
        }
    }
    // The section stays open while the executor runs and is closed by the reset() below, ahead of
    // the status bar change. It stays empty without a writer and for the row/column totals
    // command.
    std::optional<LogSection> section;
    if (auto& writer = model_section_writer();
        writer && !(std::string_view(row->caption) == "&Sum Selected Row/Column Totals"))
        section.emplace(writer());
    // Lines the executor reports stand 5 further in; the same 5 is taken off afterwards. The casts
    // are there because the sum is an int.
    project.report_indent = static_cast<std::int16_t>(project.report_indent + 5);
    row->executor();
    project.report_indent = static_cast<std::int16_t>(project.report_indent - 5);
    section.reset();
    statusbar_change(prompt::idle);
}

} // namespace qv

namespace qv {
namespace models_detail {
namespace {

// The gravity models and their explorations run here; their dialog is
// registered by the library that shows it.
const bool gravity_executors = [] {
    // Runs at start-up and fills the rows in place, so each caption must equal its row in
    // model_commands() to the letter. The matrix is loaded inside the executor, and thus only
    // after models_effe has checked the distance table and the refusal.
    for (const char* caption :
         {"&Unconstrained Gravity Model", "&Origin Constrained Gravity Model", "&Destination Constrained Gravity Model",
          "Dou&bly Constrained Gravity Model", "Exploration &Unconstrained Model",
          "Exploration &Origin Constrained Model", "Exploration &Destination Constrained Model",
          "Exploration Dou&bly Constrained Model"}) {
        ModelCommand& row = model_command(caption);
        row.executor = [] {
            guarded("gravmod_set", [] {
                load_model_matrix();
                gravmod_set();
            });
        };
        row.refusal = [] { return model_refusal(); };
    }
    ModelCommand& lowry_row = model_command("Integrated &Gravity Model (Garin-Lowry)");
    lowry_row.executor = [] {
        guarded("lowry_set", [] {
            load_model_matrix();
            lowry_set();
        });
    };
    // lowry_effe asks lowry_refusal again itself, so a run started without models_effe is held to
    // the same limits.
    lowry_row.refusal = [] { return lowry_refusal(); };
    return true;
}();

} // namespace
} // namespace models_detail
} // namespace qv
