// The project's program-wide state and its start-up step.
#include "workspace/state.h"

#include "platform/files.h"
#include "platform/state_registry.h"
#include "project/state.h"
#include "shell/startup.h"
#include "workspace/projectfile.h"
#include "workspace/recentprojects.h"
#include "workspace/services.h"
#include "workspace/viewslots.h"

namespace qv {

WorkspaceState workspace;
FlowFields flow_fields;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] {
    if (workspace.project_file_number > 0)
        file_close(workspace.project_file_number);
    workspace = WorkspaceState{};
    flow_fields = FlowFields{};
});

const bool services_filled = [] {
    open_file_services_fill();
    return true;
}();

// After the row/column work database: empty slots, project defaults and the
// recent-projects list. No project is open until the user opens one: the
// list's first entry is only offered in the File menu.
const bool at_startup = register_startup_step([] {
    MBRs_init();
    project_defaults();
    projects_init();
    project.project_file_name.clear();
});
} // namespace
} // namespace state_detail

} // namespace qv
