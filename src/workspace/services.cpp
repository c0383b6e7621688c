// The project services that the File Open command reaches.
#include "workspace/services.h"

#include "mapfiles/openfile.h"
#include "workspace/projectfile.h"
#include "workspace/projectopen.h"

namespace qv {

void open_file_services_fill()
{
    OpenFileServices services;
    services.environment_save = [](const std::string& code) { environment_save(code); };
    services.projects_restore = [] { projects_restore(0); };
    services.project_clear = [] {
        project_defaults();
        environment_clear();
    };
    set_open_file_services(services);
}

} // namespace qv
