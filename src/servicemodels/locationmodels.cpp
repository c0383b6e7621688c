/*
 * Writes the header of a model run's report and hands the run to the driver for its type.
 * run_service_model looks the type up in a table of ranges, writes the header, then calls the
 * driver with the model's own label selection in place of the current one. The table is filled at
 * static initialisation through add_service_model_driver. The header also settles
 * model.maximum_distance and project.model_quiet, so it has to come before the driver.
 */
#include "servicemodels/locationmodels.h"

#include "distance/state.h"
#include "models/kernel.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/state.h"
#include "servicemodels/modelsteps.h"
#include "servicewizard/servicemodel.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"

#include <algorithm>

namespace qv {

namespace locationmodels_detail {
namespace {

std::string plain(double value)
{
    return single2text(static_cast<float>(value));
}

void say(const std::string& line)
{
    // A negative indent counts as 0; cast to size_t unclamped, it would ask for a string of
    // enormous length.
    model_say(std::string(static_cast<std::size_t>(std::max<int>(project.report_indent, 0)), ' ') + line);
}

} // namespace
} // namespace locationmodels_detail

void reportheader_model(const std::string& category, const std::string& type_name)
{
    const ParameterLabels labels = parameter_labels(type_name);
    const int mode = shell.io_mode;
    const bool logged = project.log_file_number > 0;
    // Modes 11 and 12 skip only the dump and still get the begin line in the log below, while 6,
    // 13 and 14 skip both and take the dashed heading, as does a run without a log file.
    if (logged && mode != 6 && mode != 11 && mode != 12 && mode != 13 && mode != 14)
        run_model_dump(category, type_name, labels);
    if (logged && mode != 6 && mode != 13 && mode != 14) {
        logfile();
        log_line(0, "# BEGIN MODEL PROGRESS REPORT");
    } else {
        locationmodels_detail::say(std::string(40, '-'));
        locationmodels_detail::say("Model parameters");
    }
    const auto field_or_none = [](const std::string& field) {
        const std::string f = trim_blanks(field);
        return f.empty() ? std::string("[None]") : f;
    };
    locationmodels_detail::say("Model Category: " + category);
    locationmodels_detail::say("Model Type: " + type_name);
    if (distance.disttable_bidirectional)
        locationmodels_detail::say(model.providers_travel_flag
                                       ? "Travel Direction: Service Providers travelling towards Client Locations"
                                       : "Travel Direction: Clients travelling towards Service Locations");
    locationmodels_detail::say(labels.location + field_or_none(model.model_location_field));
    if (!labels.fixed.empty())
        locationmodels_detail::say(labels.fixed + field_or_none(service.model_fixed_field));
    if (!labels.nogo.empty())
        locationmodels_detail::say(labels.nogo + field_or_none(model.model_excluded_field));
    if (!trim_blanks(service.model_weight_field).empty())
        locationmodels_detail::say("Weight: " + trim_blanks(service.model_weight_field));
    if (model.threshold_capacity > 0)
        locationmodels_detail::say("Threshold Capacity: " + locationmodels_detail::plain(model.threshold_capacity));
    // A limit of 0 or less, or one that reaches the diameter, is reported as none and replaced by
    // the diameter, so later steps read a definite distance. With a diameter of 50, a limit of 80
    // becomes 50, while 30 is printed and kept.
    if (model.maximum_distance > 0 && model.maximum_distance < distance.disttable_diameter) {
        locationmodels_detail::say("Maximum Distance: " + locationmodels_detail::plain(model.maximum_distance));
    } else {
        locationmodels_detail::say("Maximum Distance: [None]");
        model.maximum_distance = distance.disttable_diameter;
    }
    static const char* methods[] = {"", "One at Random from list", "First (alphabetically) from list", "Whole list"};
    // For this type the tie rule chooses the search order instead, 0 for width first and 1 for
    // depth first; other values print no line.
    if (type_name == "Spatial Pareto") {
        if (service.model_tie_rule == 0 || service.model_tie_rule == 1)
            locationmodels_detail::say(std::string("Solution Method: ") +
                                       (service.model_tie_rule == 0 ? "Width First" : "Depth First"));
    } else if (service.model_tie_rule >= 1 && service.model_tie_rule <= 3) {
        locationmodels_detail::say(std::string("Selection Method (in case of equal scores only): ") +
                                   methods[service.model_tie_rule]);
    }
    const std::string stop = trim_blanks(service.stop_criterion);
    if (stop == "0")
        locationmodels_detail::say(labels.stop + " Full");
    else if (!stop.empty())
        locationmodels_detail::say(labels.stop + stop_criterion_text(category, stop));
    locationmodels_detail::say("Result Field: " + (trim_blanks(service.model_result_field).empty()
                                                       ? std::string(" [None]")
                                                       : trim_blanks(service.model_result_field)));
    if (mode == 11 || mode == 13)
        locationmodels_detail::say("Run mode: Not Visual");
    else if (mode == 12 || mode == 14)
        locationmodels_detail::say("Run mode: Visual");
    if (logged && mode != 6 && mode != 13 && mode != 14)
        locationmodels_detail::say("");
    project.model_quiet = -1;
    locationmodels_detail::say("Preprocessing stage");
}

namespace locationmodels_detail {
namespace {

// The header and the driver of a model type; false for the types whose
// driver this program does not have.
bool run_service_model(const std::string& category, int type)
{
    // Both ends of a range count, so type 13 finds the 8 to 13 row and type 14 the 14 to 19 row.
    // The search does not stop at a match: if ranges overlap, the row added last wins.
    void (*driver)() = nullptr;
    for (const ServiceModelDriver& d : service_model_drivers())
        if (type >= d.first_type && type <= d.last_type)
            driver = d.driver;
    // Leaving before the header means that a type without a driver adds nothing to the report.
    if (!driver)
        return false;
    reportheader_model(category, model_type_name(type));
    // The selections of a model run list every label.
    const auto category_kept = selection.model_selection[1];
    selection.model_selection[1] = service.model_selection[1];
    {
        // One command: the inner steps' bars do not restart the model's.
        const ProgressSpan progress;
        driver();
    }
    selection.model_selection[1] = category_kept;
    return true;
}

const bool locationmodels_registered = register_service_model_run(&run_service_model);
const bool greedy_row = add_service_model_driver({14, 19, &greedy_model});
const bool reduction_row = add_service_model_driver({8, 13, &reversedgreedy_model});

} // namespace
} // namespace locationmodels_detail

// The vector is built on the first call, so static initialisers in other files can add rows
// whatever order the files are initialised in.
std::vector<ServiceModelDriver>& service_model_drivers()
{
    static std::vector<ServiceModelDriver> drivers;
    return drivers;
}

// Returns true so that the call can initialise a namespace-scope constant, which makes it run at
// static initialisation.
bool add_service_model_driver(const ServiceModelDriver& driver)
{
    service_model_drivers().push_back(driver);
    return true;
}

} // namespace qv
