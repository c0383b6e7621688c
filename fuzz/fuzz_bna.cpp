// A BNA file of arbitrary text through the scan and both conversions.
#include "fuzz_support.h"

#include "bna/bnascan.h"
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"

// The scan and both conversions read the same input file in turn, and each conversion writes to an
// output name of its own, so the areas do not overwrite the lines. The scan's statistics are
// discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        std::string input = fuzz::write_member("in.bna", {reinterpret_cast<const char*>(data), size});
        BnaScanStats stats;
        bnafile_scan(input, stats);
        std::string lines = fuzz::workspace_file("lines.006");
        BNA2QV_line_effe(input, lines);
        std::string areas = fuzz::workspace_file("areas.006");
        BNA2QV_polygon_effe(input, areas);
    });
    return 0;
}
