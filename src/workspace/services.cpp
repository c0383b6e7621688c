// The project services that the File Open command reaches.
#include "workspace/services.h"

#include "mapfiles/openfile.h"

#include "mapfiles/state.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

namespace qv {

namespace {
// The project named by project_file_name: read and checked, made the first
// recent project, applied, and its saved view slots made live.
void project_open()
{
    guarded("projects_restore", [] {
        if (!projectchange_hook()) {
            message_wait("Applying a project is not available in this program", kind::regret);
            shell.abort_flag = -1;
            return;
        }
        environment_open(false);
        if (shell.abort_flag)
            return;
        for (bool& checked : mapfiles.selection_menu_checked)
            checked = false;
        project_defaults();
        projects_update();
        workspace.project_view_changed = -1;
        projectchange_hook()();
        for (int n = 0; n < 4; ++n)
            view2active_copy(n);
    });
}

} // namespace

void open_file_services_fill()
{
    OpenFileServices services;
    services.environment_save = [](const std::string& code) { environment_save(code); };
    services.projects_restore = project_open;
    services.project_clear = [] {
        project_defaults();
        environment_clear();
    };
    set_open_file_services(services);
}

} // namespace qv
