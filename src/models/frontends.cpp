// The menu front ends of the gravity models, their range explorations and
// the Garin-Lowry model: record the command, require a distance table, and
// hand over to models_set.
#include "mapfiles/state.h"
#include "models/models.h"
#include "project/logwriter.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

namespace qv {

namespace frontends_detail {
namespace {

// One menu command. `item` is both the key the command is connected under and part of the label
// given to guarded, and `task` must read on after "In order to" in the refusal message.
struct FrontEnd {
    const char* item;
    const char* caption;
    const char* task; // what the message says the command would do
};

// The connected handlers keep references to these entries, so the array has to stay in static
// storage; a row added here is connected to the menu without further code.
const FrontEnd front_ends[] = {
    {"GravGravUnco", "&Unconstrained Gravity Model", "Run an Unconstrained Gravity Model"},
    {"GravGravOrig", "&Origin Constrained Gravity Model", "Run an Origin Constrained Gravity Model"},
    {"GravGravDest", "&Destination Constrained Gravity Model", "Run a Destination Constrained Gravity Model"},
    {"GravGravDoub", "Dou&bly Constrained Gravity Model", "Run a Doubly Constrained Gravity Model"},
    {"GravRangUnco", "Exploration &Unconstrained Model", "Explore Trip Ranges with an Unconstrained Gravity Model"},
    {"GravRangOrig", "Exploration &Origin Constrained Model",
     "Explore Trip Ranges with an Origin Constrained Gravity Model"},
    {"GravRangDest", "Exploration &Destination Constrained Model",
     "Explore Trip Ranges with a Destination Constrained Gravity Model"},
    {"GravRangDoub", "Exploration Dou&bly Constrained Model",
     "Explore Trip Ranges with a Doubly Constrained Gravity Model"},
};

// The one handler behind every entry of front_ends. The caption is recorded before the distance
// table is checked, so a refused command is recorded too.
void gravity_front_end(const FrontEnd& f)
{
    guarded(std::string("QUORGO:") + f.item + "_Go", [&] {
        menubutton_dump(f.caption);
        // A path made of blanks alone counts as no table.
        if (trim_blanks(mapfiles.distance_table_path).empty()) {
            message_wait(std::string("In order to '") + f.task +
                             "' you must activate a Distance Table in your project!",
                         kind::at);
            return;
        }
        models_set();
    });
}

// Exists for its initialiser, which connects the commands while static objects are being set up.
const bool connected = [] {
    for (const FrontEnd& f : front_ends)
        connect_menu_command(f.item, [&f](int) { gravity_front_end(f); });
    // The menu records the Garin-Lowry command itself.
    connect_menu_command("MainModelGravity", [](int) { MainModel_Go(); });
    return true;
}();

} // namespace
} // namespace frontends_detail

// Makes the same table check as gravity_front_end, but records no caption of its own.
void MainModel_Go()
{
    guarded("QUORGO:MainModel_Go", [] {
        if (trim_blanks(mapfiles.distance_table_path).empty()) {
            message_wait("In order to run any model you must activate a Distance Table in your project!", kind::at);
            return;
        }
        models_set();
    });
}

} // namespace qv
