/*
 * Sums decayed interaction terms over every origin and destination pair and stores one score per
 * location on one side. Row and column totals are gathered in the same pass, and the model type
 * then picks which of them become scores. Balancing values, scale and model type come from the
 * shared model state, and the scale factor used is written back there.
 */
#include "access/potentials.h"

#include "access/frame.h"
#include "mapfiles/state.h"
#include "models/export.h"
#include "models/kernel.h"
#include "models/models.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"

#include <algorithm>

namespace qv {

namespace potentials_detail {
namespace {

// A side with no record for k counts with weight 1, so an empty side leaves the product unchanged.
float side_value(const std::vector<balancing_record>& side, std::int32_t k)
{
    return static_cast<std::size_t>(k) < side.size() ? side[static_cast<std::size_t>(k)].value : 1.0f;
}

// Decides both which totals are taken as scores and which file receives them, so the two choices
// must go on using the same test.
bool origin_constrained()
{
    return model.model_type == model_type_code::origin_potential;
}

} // namespace
} // namespace potentials_detail

bool potential_scores(std::vector<double>& scores)
{
    const std::int32_t rows = mapfiles.origin_count, cols = mapfiles.destination_count;
    load_model_matrix();
    // The previous run leaves its scale factor here; without the reset it would multiply each term
    // below.
    model.interaction_scale = 1;
    std::vector<float> origin_total(static_cast<std::size_t>(rows), 0),
        destination_total(static_cast<std::size_t>(cols), 0);
    float largest_origin = 0, largest_destination = 0;
    message_init("Calculating potential scores...");
    for (std::int32_t j = 0; j < rows; ++j) {
        const float o = potentials_detail::side_value(model.origin_balancing, j);
        for (std::int32_t i = 0; i < cols; ++i) {
            float m = 0, f = 0, m2 = 0;
            distance_decay(j, i, m, f, m2);
            const float t =
                model.interaction_scale * o * potentials_detail::side_value(model.destination_balancing, i) * f;
            origin_total[static_cast<std::size_t>(j)] += t;
            float& d = destination_total[static_cast<std::size_t>(i)];
            d += t;
            // A destination's total grows across the outer loop, so its maximum is followed here,
            // while an origin's total is complete only after its row. With no negative terms, the
            // running maximum ends as the largest total.
            largest_destination = std::max(largest_destination, d);
        }
        largest_origin = std::max(largest_origin, origin_total[static_cast<std::size_t>(j)]);
        if (stopped(j + 1, rows))
            return false;
    }
    message_remove();
    // An origin constrained model scores destinations, hence the column totals; the other type
    // scores origins by the row totals.
    const std::vector<float>& totals = potentials_detail::origin_constrained() ? destination_total : origin_total;
    const float largest = potentials_detail::origin_constrained() ? largest_destination : largest_origin;
    // Scaling needs a score to scale: with every total 0 nothing is written.
    if (model.scale_value != 0 && largest == 0) {
        message_wait("Every potential score is 0: there is no highest score to scale to " +
                         trim_blanks(print_form(model.scale_value)) + ".",
                     kind::regret);
        shell.abort_flag = -1;
        return false;
    }
    // Brings the highest score to scale_value: with a scale of 100 and a largest total of 40 the
    // factor is 2.5, and a total of 10 becomes 25. A scale of 0 keeps the raw totals.
    const float s = model.scale_value != 0 ? model.scale_value / largest : 1.0f;
    // Shifted by one, as location numbers start at 1 and element 0 is unused.
    scores.assign(totals.size() + 1, 0.0);
    for (std::size_t k = 0; k < totals.size(); ++k)
        scores[k + 1] = static_cast<float>(s * totals[k]);
    model.interaction_scale = s;
    return true;
}

// A refusal or stop in the calculation returns before any table is touched.
void potmod_effe()
{
    guarded("potmod_effe", [] {
        std::vector<double> scores;
        if (!computed("potential_scores", [&] { return potential_scores(scores); }))
            return;
        std::vector<dbase::Value> column = location_column(scores);
        if (potentials_detail::origin_constrained()) {
            add_dbf_field(path_expand(mapfiles.destination_file_path), "Potential score", 1, column, 2);
            add_dbf_report(1);
        } else {
            add_dbf_field(path_expand(mapfiles.origin_file_path), "Potential score", 0, column, 2);
            add_dbf_report(0);
        }
    });
}

namespace potentials_detail {
namespace {

// Both commands share one executor, which tells them apart by model.model_type alone; that must be
// set before it runs.
const bool potentials_registered = [] {
    model_command("&Origin Constrained Potential Model").executor = &potmod_effe;
    model_command("&Destination Constrained Potential Model").executor = &potmod_effe;
    return true;
}();

} // namespace
} // namespace potentials_detail

} // namespace qv
