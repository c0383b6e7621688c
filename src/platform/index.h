// Positions in vectors that are counted with the 32-bit numbers of the
// tables and models.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// The vector position of a count or number that is never negative.
inline std::size_t at(std::int32_t k)
{
    return static_cast<std::size_t>(k);
}

} // namespace qv
