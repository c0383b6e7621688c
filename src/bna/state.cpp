// The BNA import's program-wide state.
#include "bna/state.h"

#include "bna/bnainfo.h"
#include "mapfiles/fileinfo.h"
#include "platform/state_registry.h"

namespace qv {

BnaState bna;

namespace state_detail {
namespace {
const bool state_registered = register_state_reset([] { bna = BnaState{}; });
// View File's statistics of BNA files come from the scan here.
const bool info_plugged = [] {
    set_bnafile_info(bnafile_info);
    return true;
}();
} // namespace
} // namespace state_detail

} // namespace qv
