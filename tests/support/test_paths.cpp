// The folders of this build, known only here (tests/CMakeLists.txt), so
// that the other test objects do not depend on where the clone is.
#include "support/test_env.h"

namespace qv::test {

const char* fixtures_folder()
{
    return QUORVAN_FIXTURES_FOLDER;
}

const char* executable_path()
{
    return QUORVAN_EXECUTABLE_PATH;
}

const char* screenshots_folder()
{
    return QUORVAN_SCREENSHOTS_FOLDER;
}

} // namespace qv::test
