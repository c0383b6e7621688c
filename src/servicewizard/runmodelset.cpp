// The way from the Models menu to a service-location model run: the menu
// front end, the direction of travel, the wizard and the report window.
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapfiles/state.h"
#include "mapview/mapobjects.h"
#include "models/kernel.h"
#include "project/questions.h"
#include "project/report.h"
#include "project/state.h"
#include "servicewizard/quorwizard.h"
#include "servicewizard/servicemodel.h"
#include "project/iomode.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <array>

namespace qv {

void runmodel_set()
{
    testdist();
    if (shell.abort_flag)
        return;
    if (distance.disttable_bidirectional) {
        const std::string text =
            std::string("The current distance table is or might be bi-directional which affects modelling:\r\n") +
            "By default it is assumed that clients travel towards service locations.\r\n\r\n" +
            "* Press 'Yes' if you want to model 'Clients travelling towards Service Locations'.\r\n" +
            "* Press 'No' if you want to model 'Service Providers travelling towards Client Locations'.\r\n" +
            "* Press 'Cancel' in case you do not want to model afterall.";
        const int answer = question_ask(text, reply::style_yes_no_cancel, "Choose Traveller");
        if (answer == reply::cancel) {
            shell.abort_flag = -1;
            return;
        }
        model.providers_travel_flag = answer == reply::yes ? 0 : -1;
    }
    // Interactive without message stops keeps the wizard's continuous
    // proposal: a stepwise run would stop where the user asked for no stops.
    const std::int16_t mode_before = shell.io_mode;
    if (service.pending_run_mode == 0) {
        switch (shell.io_mode) {
        case io::interactive: service.pending_run_mode = 5; break;
        case io::logging: service.pending_run_mode = 10; break;
        case io::batch_menu: service.pending_run_mode = 12; break;
        case io::batch_windowless: service.pending_run_mode = 14; break;
        default: break;
        }
    }
    // The model's pictures go without north arrow and scale bar.
    map_objects.north_arrow_type = 0;
    map_objects.scalebar_shown = 0;
    menu_item("MainOptiBord").checked = false;
    menu_item("MainOptiScal").checked = false;
    const std::int16_t kept_batch = project.batch_file_number;
    project.batch_file_number = 0;
    {
        QuorWizardForm wizard;
        wizard.Form_Load();
        ui_driver().show_form(wizard);
        if (wizard.is_open())
            wizard.close_box();
    }
    if (shell.abort_flag) {
        project.batch_file_number = kept_batch;
        return;
    }
    // The model runs while the report window is shown, so that its Abort
    // and Resume serve the run.
    project.batch_file_number = 1;
    // The menus wait while the model runs, as they do for any long command.
    main_deactivate();
    statusbar_change(prompt::wait);
    report_window_show(std::string(product_name) + " Progress Report " + " Model");
    project.batch_file_number = kept_batch;
    main_reactivate();
    // Ended or aborted, the run waits no more.
    statusbar_change(prompt::idle);
    // The report told what went wrong; the next command starts afresh.
    shell.abort_flag = 0;
    if (mode_before == io::continuous && shell.io_mode != io::continuous) {
        shell.io_mode = io::continuous;
        shell.io_mode_saved = 0;
        IOmode_effe();
    }
}

namespace runmodelset_detail {
namespace {

// The menu's order of the families: Coverage, Expansion, Combination,
// Relocation, Reduction.
constexpr std::array<std::int16_t, 5> categories = {1, 2, 5, 3, 4};

void service_model_go(int index)
{
    guarded("QUORGO:MainModel_Go", [&] {
        if (trim_blanks(mapfiles.distance_table_path).empty()) {
            message_wait("In order to run any model you must activate a Distance Table in your project!", kind::at);
            return;
        }
        if (trim_blanks(mapfiles.map_file_path).empty() || mapfiles.map_kind != map_kind_code::area) {
            message_wait("In order to run a service location model you must activate a Map File containing polygons "
                         "in your project!",
                         kind::at);
            return;
        }
        // Said before the wizard's first page, not after its last.
        if (!location_tables_are_one()) {
            message_wait("In order to run a service location model the Origin File, the Destination File and the "
                         "attribute table of the Map File must be one table in your project!",
                         kind::at);
            return;
        }
        if (index < 0 || index >= static_cast<int>(categories.size()))
            return;
        service.model_selection[1] = categories[static_cast<std::size_t>(index)];
        runmodel_set();
    });
}

const bool connected = connect_menu_command("MainModelServ", &service_model_go);

} // namespace
} // namespace runmodelset_detail

} // namespace qv
