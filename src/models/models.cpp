#include "models/models.h"

#include "mapfiles/state.h"
#include "models/export.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "models/gravmod.h"
#include "platform/dbase.h"
#include "shell/paths.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/fieldload.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <stdexcept>

namespace qv {

std::array<ModelCommand, model_command_count>& model_commands()
{
    using E = ExplorationFlag;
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

ModelCommand& model_command(const std::string& caption)
{
    for (auto& row : model_commands())
        if (caption == row.caption)
            return row;
    throw std::logic_error("no model command \"" + caption + "\"");
}

ModelCommand* current_model_command()
{
    std::string command = shell.current_command;
    const std::string wanted = caption2command(command);
    for (auto& row : model_commands())
        if (caption2command(std::string_view(row.caption)) == wanted)
            return &row;
    return nullptr;
}

ModelSectionWriter& model_section_writer()
{
    static ModelSectionWriter writer;
    return writer;
}

void models_defaults()
{
    model.decay_function = ' ';
    model.beta = 0;
    model.scale_value = 0;
    model.model_flags[0] = 255;
    model.model_type = 0;
    tables.cutoff_min = -1;
    tables.cutoff_max = -1;
    for (std::size_t k = 0; k < tables.result_field_flags.size(); ++k) {
        tables.result_field_flags[k] = 0;
        tables.result_field_names[k] = std::string(20, ' ');
        tables.result_field_decimals[k] = 2;
    }
    if (mapfiles.origin_count > 0) {
        model.origin_balancing.assign(static_cast<std::size_t>(mapfiles.origin_count), {});
        setfield(model.origin_balancing, model.origin_balancing.size());
    }
    if (mapfiles.destination_count > 0) {
        model.destination_balancing.assign(static_cast<std::size_t>(mapfiles.destination_count), {});
        setfield(model.destination_balancing, model.destination_balancing.size());
    }
}

void models_set()
{
    ModelCommand* row = current_model_command();
    if (row) {
        if (row->exploration == ExplorationFlag::fixed_run)
            model.model_flags[1] = 0;
        else if (row->exploration == ExplorationFlag::exploration)
            model.model_flags[1] = 255;
        if (row->dialog)
            row->dialog();
    }
    if (shell.abort_flag) {
        shell.abort_flag = 0;
        statusbar_change(prompt::idle);
        return;
    }
    if (!row || row->stores_results) {
        quorsave_init();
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
    if (!row || !row->executor)
        return;
    auto& writer = model_section_writer();
    if (writer.begin)
        writer.begin();
    row->executor();
    if (writer.end)
        writer.end();
}

} // namespace qv

namespace qv {
namespace {

// The gravity models and their explorations run here; their dialog is
// registered by the library that shows it.
const bool gravity_executors = [] {
    for (const char* caption : {"&Unconstrained Gravity Model", "&Origin Constrained Gravity Model",
                                "&Destination Constrained Gravity Model", "Dou&bly Constrained Gravity Model",
                                "Exploration &Unconstrained Model", "Exploration &Origin Constrained Model",
                                "Exploration &Destination Constrained Model", "Exploration Dou&bly Constrained Model"})
        model_command(caption).executor = [] {
            load_model_matrix();
            if (!gravmod_run(gravity_text))
                shell.abort_flag = -1;
        };
    model_command("Integrated &Gravity Model (Garin-Lowry)").executor = [] {
        load_model_matrix();
        LowryFields fields;
        auto field = [](const std::string& path, const std::string& name, std::vector<float>& out) {
            std::vector<dbase::Value> values;
            float total = 0;
            Dbase_Field2Mem(path, trim_blanks(name), values, total);
            for (std::size_t k = 1; k < values.size(); ++k)
                out.push_back(
                    std::holds_alternative<double>(values[k]) ? static_cast<float>(std::get<double>(values[k])) : 0.f);
        };
        const std::string origins = path_expand(mapfiles.origin_file_path);
        const std::string destinations = path_expand(mapfiles.destination_file_path);
        const bool loaded = guarded("lowry_effe", [&] {
            field(origins, gravity_text.model_origin_field, fields.residential);
            field(destinations, gravity_text.model_destination_field, fields.basic);
            field(destinations, model.model_third_field, fields.service);
            return true;
        });
        if (!loaded || !lowry_effe(fields)) {
            shell.abort_flag = -1;
            return;
        }
        export_results(gravity_text);
    };
    return true;
}();

} // namespace
} // namespace qv
