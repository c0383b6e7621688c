// Orderly end of the program.
#include "shell/finale.h"

#include "shell/state.h"
#include "platform/files.h"
#include "platform/run_error.h"

namespace qv {

void finale()
{
    file_close_all();
    throw ProgramEnd{shell.exit_status};
}

}  // namespace qv
