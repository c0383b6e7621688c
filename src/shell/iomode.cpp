// Menu availability after a change of state, and whether a replay from the
// menu runs.
#include "shell/iomode.h"
#include "shell/menureplay.h"

#include "shell/state.h"

namespace qv {

constinit Hook<EnvironmentChange> environment_change_hook{"environment change"};

bool register_environment_change(EnvironmentChange change)
{
    return environment_change_hook.fill(change);
}

void environment_change()
{
    if (environment_change_hook)
        environment_change_hook();
}

bool report_run_running()
{
    // 3, 5 and 7 to 12: the model run modes of a run with a window (13 and
    // 14 run without one).
    const int mode = shell.io_mode;
    const bool model_run = mode == 3 || mode == 5 || (mode >= 7 && mode <= 12);
    return model_run || menu_replay_running();
}

bool menu_replay_running()
{
    // 11 and 12: a model section's run modes under a replay from the menu.
    return shell.io_mode == io::batch_menu ||
           (shell.io_mode_saved == io::batch_menu && (shell.io_mode == 11 || shell.io_mode == 12));
}

} // namespace qv
