// Single running copy.
#include "shell/instance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qv {

std::string instance_lock_path()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/quorvan.lock";
    return "/tmp/quorvan-" + std::to_string(::getuid()) + ".lock";
}

bool instance_claim()
{
    static int held = -1;
    if (held >= 0)
        return true;
    const int fd = ::open(instance_lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // no lock can be kept here: nothing to compare with
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    held = fd;
    return true;
}

} // namespace qv
