// The menu front ends of the accessibility and catchment commands and the
// two profile graphs: each records its menu item's caption as the command,
// checks the active files the command needs and hands over to the model
// command family (models_set) or, for the catchment profile, to the field
// dialog of the footprints.
#include "access/frontends.h"
#include "geometry/quorwfld.h"
#include "mapfiles/state.h"
#include "models/models.h"
#include "project/logwriter.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <stdexcept>
#include <string>

namespace qv {

namespace frontends_detail {
namespace {

enum class Needs { distance_table, same_files_and_table, origin_file };

struct FrontEnd {
    const char* item;
    int index; // member of a menu item array, -1 for none
    Needs needs;
    const char* refusal;
};

const char* const table_tail = "' you must activate a Distance Table in your project!";
const std::string competition_tail =
    " you must activate in your project a Distance Table and an Origin File containing the results (distance) of a "
    "previous Catchment Area Analysis";

const FrontEnd front_ends[] = {
    {"AcceCatcRegu", -1, Needs::distance_table, "Calculate Regular Catchment Areas"},
    {"AcceCatcHitc", -1, Needs::distance_table, "Do Hitchcock Optimization of Catchment Areas"},
    {"AcceCatcBest", -1, Needs::same_files_and_table,
     "In order to calculate Alternate Catchment Locations based on lowest mean trip cost, you must activate in your "
     "project a Distance Table AND an Origin File and Destination File must be identical plus the "
     "Origin/Destination File must contain the results(names) of a previous Catchment Area Analysis!"},
    {"AcceCatcWors", -1, Needs::same_files_and_table,
     "In order to calculate Alternate Catchment Locations based on lowest worst case cost, you must activate in your "
     "project a Distance Table AND Origin File and Destination File must be identical plus the Origin/Destination "
     "File must contain the results(names) of a previous Catchment Area Analysis!"},
    {"AcceCatcPare", -1, Needs::distance_table, "Determine Pareto Cover Sets"},
    {"CatcSecoDist", -1, Needs::distance_table,
     "In order to calculate 'Second Best Catchment Distances' you must activate a Distance Table in your project!"},
    {"CatcSecoStat", -1, Needs::distance_table,
     "In order to calculate 'Second Best Catchment Statistics' you must activate a Distance Table in your project!"},
    {"AcceProxRegu", -1, Needs::distance_table,
     "In order 'Calculate Regular Proximity Counts' you must activate a Distance Table in your project!"},
    {"AcceThreRegu", -1, Needs::distance_table, "Calculate Regular Threshold Distances"},
    {"AcceThreAver", -1, Needs::distance_table, "Calculate Average Distances"},
    {"AnalAcceCoef", -1, Needs::distance_table, "Calculate Proximity Coefficients"},
    {"AccePoteOrig", -1, Needs::distance_table, "Calculate Origin Constrained Potential Values"},
    {"AccePoteDest", -1, Needs::distance_table, "Calculate Destination Constrained Potential Values"},
    {"AnalAcceMode", -1, Needs::distance_table, "Calculate a Multi Modal Accessibility"},
    {"AcceProxComp", -1, Needs::distance_table,
     "In order to 'Calculate Proximity Counts in Competition' you must activate in your project both a Distance "
     "Table and an Origin File containing the results (distance) of a previous Catchment Area Analysis!"},
    {"AcceProxCoefComp", -1, Needs::distance_table, "Calculate Proximity Coefficients in Competition"},
    {"AcceAverageComp", -1, Needs::distance_table, "Calculate Average Distances in Competition"},
    {"AcceWorstCaseComp", -1, Needs::distance_table, "Calculate Worst Case Distance in Competition"},
    {"AcceThreComp", -1, Needs::distance_table, "Calculate Threshold Distances in Competition"},
    {"AnalAcceGrav", -1, Needs::distance_table, "Calculate a Gravity Surface"},
    {"MainGraphs", 2, Needs::distance_table, "Display Location Profiles"},
    {"MainGraphs", 1, Needs::origin_file,
     "In order to 'Display a Catchment Profile' you must activate an Origin File in your project containing the "
     "results (distance) of a catchment area analysis!"},
};

// The message of a refused front end: the table's text, or the common
// sentence around the task it names.
std::string refusal_text(const FrontEnd& f)
{
    const std::string text = f.refusal;
    if (text.rfind("In order", 0) == 0)
        return text;
    const std::string item = f.item;
    if (item == "AcceProxCoefComp" || item == "AcceAverageComp" || item == "AcceWorstCaseComp")
        return "In order to '" + text + "'" + competition_tail;
    if (item == "AcceThreComp")
        return "In order to '" + text + "'" + competition_tail + "!";
    return "In order to '" + text + table_tail;
}

bool active(const std::string& path)
{
    return !trim_blanks(path).empty();
}

void front_end(const FrontEnd& f)
{
    std::string procedure = f.item;
    if (f.index >= 0)
        procedure = f.index == 1 ? "MainGrapCatc" : "MainGrapLoca";
    guarded("QUORGO:" + procedure + "_Go", [&] {
        menubutton_dump(menu_item(f.item, f.index).caption);
        const MapfilesState& m = mapfiles;
        bool holds = false;
        switch (f.needs) {
        case Needs::distance_table: holds = active(m.distance_table_path); break;
        case Needs::same_files_and_table:
            holds = names_one_file(m.origin_file_path, m.destination_file_path) && active(m.distance_table_path);
            break;
        case Needs::origin_file: holds = active(m.origin_file_path); break;
        }
        if (!holds) {
            message_wait(refusal_text(f), kind::at);
            return;
        }
        if (f.needs == Needs::origin_file)
            quorwfld_set();
        else
            models_set();
    });
}

const bool connected = [] {
    for (const FrontEnd& f : front_ends)
        if (f.index < 0)
            connect_menu_command(f.item, [&f](int) { front_end(f); });
    return true;
}();

const FrontEnd& graph(int index)
{
    for (const FrontEnd& f : front_ends)
        if (f.index == index)
            return f;
    throw std::logic_error("no graph front end");
}

} // namespace
} // namespace frontends_detail

void MainGrapCatc_Go()
{
    frontends_detail::front_end(frontends_detail::graph(1));
}

void MainGrapLoca_Go()
{
    frontends_detail::front_end(frontends_detail::graph(2));
}

} // namespace qv
