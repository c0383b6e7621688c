#include "access/gravsurf.h"

#include "access/frame.h"
#include "access/numeric.h"
#include "distance/disttable.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"
#include "tables/state.h"

namespace qv {

namespace gravsurf_detail {
namespace {

// A table of the two, placed beside the active table, read whole into the
// model's matrix so that the decay service works on it; false after the
// corrupt-table message.
bool table_load(const std::string& name, std::int32_t& rows, std::int32_t& cols)
{
    std::string path = trim_blanks(name);
    add_path(path, path_expand(mapfiles.distance_table_path));
    get_dimensions(path, rows, cols);
    if (shell.abort_flag != 0) {
        message_wait("Distance table " + path + " is corrupt.\r\nProccessing of Gravity Surface aborted", kind::regret);
        shell.abort_flag = -1;
        return false;
    }
    // Its rows are the project's origins, its columns the locations of the
    // file its header names, as they were when it was built.
    const TableFit fit = table_fit(path_expand(path), mapfiles.origin_file_path, std::nullopt);
    if (!fit.fits()) {
        message_wait(table_misfit(fit), kind::retry);
        shell.abort_flag = -1;
        return false;
    }
    matrix_read(path, rows, cols);
    return true;
}

// A weight per location from element 1: 1 each without a field.
std::vector<double> weights(const std::string& field, const std::vector<dbase::Value>& loaded, std::int32_t n)
{
    if (trim_blanks(field).empty())
        return std::vector<double>(static_cast<std::size_t>(n) + 1, 1.0);
    return location_numbers(loaded, n);
}

} // namespace
} // namespace gravsurf_detail

bool gravity_surface(std::vector<double>& captured)
{
    std::int32_t rows = 0, services = 0;
    if (!gravsurf_detail::table_load(model.current_distance_table, rows, services))
        return false;
    const std::vector<double> service =
        gravsurf_detail::weights(tables.model_destination_field, model.loc_array_c, services);
    const std::vector<double> client = gravsurf_detail::weights(tables.model_origin_field, model.loc_array_a, rows);
    std::vector<float> supply(static_cast<std::size_t>(rows) + 1, 0);
    message_init("Gravity surface calculation: cycle 1/2");
    for (std::int32_t j = 1; j <= rows; ++j) {
        float& s = supply[static_cast<std::size_t>(j)];
        for (std::int32_t i = 1; i <= services; ++i) {
            float m = 0, f = 0, m2 = 0;
            distance_decay(j - 1, i - 1, m, f, m2);
            s += static_cast<float>(f * service[static_cast<std::size_t>(i)]);
        }
        if (stopped(j, rows))
            return false;
    }
    message_remove();
    std::int32_t potential_rows = 0, candidates = 0;
    if (!gravsurf_detail::table_load(model.potential_distance_table, potential_rows, candidates))
        return false;
    if (potential_rows != rows) {
        message_wait("Distance table " + trim_blanks(model.potential_distance_table) +
                         " does not start from the clients of " + trim_blanks(model.current_distance_table) +
                         ".\r\nProccessing of Gravity Surface aborted",
                     kind::regret);
        shell.abort_flag = -1;
        return false;
    }
    const std::vector<double> candidate =
        gravsurf_detail::weights(model.model_third_field, model.loc_array_b, candidates);
    captured.assign(static_cast<std::size_t>(candidates) + 1, 0.0);
    message_init("Gravity surface calculation: cycle 2/2");
    for (std::int32_t l = 1; l <= candidates; ++l) {
        float g_sum = 0;
        const auto q = static_cast<float>(candidate[static_cast<std::size_t>(l)]);
        for (std::int32_t j = 1; j <= rows; ++j) {
            float m = 0, g = 0, m2 = 0;
            distance_decay(j - 1, l - 1, m, g, m2);
            const float below = g * q + supply[static_cast<std::size_t>(j)];
            // A client that reaches neither a present service nor the
            // candidate splits nothing.
            if (below == 0)
                continue;
            g_sum += static_cast<float>(client[static_cast<std::size_t>(j)] * q * g / below);
        }
        captured[static_cast<std::size_t>(l)] = g_sum;
        if (stopped(l, candidates))
            return false;
    }
    message_remove();
    return true;
}

void gravsurf_effe()
{
    guarded("gravsurf_effe", [] {
        std::vector<double> captured;
        if (!computed("gravity_surface", [&] { return gravity_surface(captured); }))
            return;
        std::vector<dbase::Value> column = location_column(captured);
        add_dbf_field(path_expand(trim_blanks(tables.potential_centre_file)), "Gravity Surface", 0, column, 2);
        add_dbf_report(0);
    });
}

namespace gravsurf_detail {
namespace {

const bool gravsurf_registered = [] {
    model_command("&Gravity Surface").executor = &gravsurf_effe;
    return true;
}();

} // namespace
} // namespace gravsurf_detail

} // namespace qv
