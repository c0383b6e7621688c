// The loud end of a programming error.
#include "platform/hook.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

void programming_error(std::string_view what)
{
    std::fprintf(stderr, "Quorvan programming error: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace qv
