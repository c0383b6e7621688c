// The minimum spanning tree's front end and set-up.
#include "geometry/spanfront.h"

#include "distance/disttable.h"
#include "geometry/quorgeneral.h"
#include "mapfiles/state.h"
#include "network/spantree.h"
#include "project/logwriter.h"
#include "shell/frame.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"

namespace qv {

namespace spanfront_detail {
namespace {
// Starts the minimum spanning tree from its menu item: the active files are checked first, then
// the method dialog is prepared and passed on with the executor. A failed check shows its message
// and returns before any dialog is made.
constexpr const char* menu_caption = "Minimum Spanning &Tree";
constexpr int prompt_choose_method = 18;
} // namespace
} // namespace spanfront_detail

void MainCreaSpan_Go()
{
    menubutton_dump(spanfront_detail::menu_caption);
    const MapfilesState& m = mapfiles;
    // The blank test comes first, so an unset origin file is refused without being compared with
    // the destination.
    if (trim_blanks(m.origin_file_path).empty() || !names_one_file(m.origin_file_path, m.destination_file_path)) {
        message_wait("In order to create a minimum spanning tree the Origin File and the Destination File in your "
                     "project must be identical!",
                     kind::at);
        return;
    }
    if (trim_blanks(m.distance_table_path).empty()) {
        message_wait("In order to create a minimum spanning tree you must activate a Distance Table in your project!",
                     kind::at);
        return;
    }
    spantree_set();
}

void spantree_set()
{
    // Cleared before the dialogs, so that a stop left by an earlier command isn't taken for one of
    // this command.
    shell.abort_flag = 0;
    statusbar_change(spanfront_detail::prompt_choose_method);
    QuorGeneralForm form;
    quorgeneral_init(form);
    // The executor is passed as a function and not called here; the form must be initialised by
    // then.
    form_then_save(form, &spantree_effe);
}

namespace spanfront_detail {
namespace {
const bool spantree_menu = connect_menu_command("MainCreaSpan", [](int) { MainCreaSpan_Go(); });
} // namespace
} // namespace spanfront_detail

} // namespace qv
