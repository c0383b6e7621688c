// A distance table of arbitrary files (header .010, matrix .012, indexes
// .014 and .015 in that order): the version check with every upgrade
// accepted, then the header read of the open command.
#include "fuzz_support.h"

#include "mapfiles/versions.h"
#include "shell/state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        const auto members = fuzz::split_members(data, size, 4);
        const char* extensions[] = {"010", "012", "014", "015"};
        for (std::size_t k = 0; k < members.size(); ++k)
            fuzz::write_member(std::string("dist.") + extensions[k], members[k]);
        quorvanfile_check_version("010", "dist.012");
        if (shell.abort_flag)
            return;
        distance_header_init("dist.012");
    });
    return 0;
}
