// A map file set of arbitrary members (.001 to .006 in that order): the
// version check with every upgrade accepted, then the load.
#include "fuzz_support.h"

#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "shell/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        const auto members = fuzz::split_members(data, size, 6);
        for (std::size_t k = 0; k < members.size(); ++k)
            fuzz::write_member("set.00" + std::to_string(k + 1), members[k]);
        quorvanfile_check_version("006", "set.006");
        if (shell.abort_flag)
            return;
        mapfiles.map_file_path = "set.006";
        mapfile_load();
    });
    return 0;
}
