// The line networks' program-wide state.
#include "network/state.h"

#include "platform/state_registry.h"

namespace qv {

// Holds the one shared network state, registers its reset for a program-wide restore, and sizes
// attachment arrays for indexing from 1.
NetworkState network;

void Attachments::resize(std::size_t n)
{
    // assign also overwrites old values, so every location starts unattached even when the size is
    // unchanged.
    node.assign(n + 1, -1);
    node_b.assign(n + 1, -1);
    leg.assign(n + 1, -1);
    leg_b.assign(n + 1, -1);
    edge.assign(n + 1, -1);
    offnet.assign(n + 1, 0);
    fraction.assign(n + 1, 0);
}

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { network = NetworkState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
