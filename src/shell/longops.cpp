// Long operations.
#include "shell/longops.h"

#include "shell/state.h"

namespace qv {

void main_reactivate()
{
    if (shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless ||
        shell.io_mode == io::batch_menu)
        return;
    shell.error_context = 0;
    shell.error_detail_text.clear();
}

}  // namespace qv
